// f0 estimator on synthetic spectra from numpy: harmonic series with falling
// amplitudes and noise, Hann-windowed, 16 kHz, N 1024; and a sawtooth against
// aubio's yinfft.
#include "libfft/QuenorF0.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace QuenorF0;
using libfft_test::Arrays;

namespace {

// Same order as the f0 list inside the numpy script. Both tests on these spectra map spectrum i to
// kF0s[i / 3], so spectrum 7 belongs to 150 Hz; a change to one list, or to the three frames per
// f0, must be made in all these places.
const double kF0s[] = {80, 110, 150, 190};

// Magnitude spectra (513 bins) of one frame per f0, a few frames each.
const Arrays &spectra()
{
  // Filled by the first caller and shared by later tests, so numpy runs once. An empty result is
  // not remembered as done: the next call tries again, and the callers' check for 12 spectra stops
  // them before they index it.
  static Arrays a;
  if (!a.empty())
    return a;
  // The harmonic count keeps partials below 7000 Hz, under the 8000 Hz Nyquist limit: for 80 Hz,
  // int(87.5) = 87 and range stops at 86, so the top partial is 6880 Hz. The fixed seed makes
  // phases and noise repeatable.
  std::string body = "rng = np.random.default_rng(7)\nfs = 16000; N = 1024; t = np.arange(N) / fs\n"
                     "for f0 in [80, 110, 150, 190]:\n"
                     "    for frame in range(3):\n"
                     "        x = np.zeros(N)\n"
                     "        for h in range(1, int(7000 / f0)):\n"
                     "            x += np.sin(2 * np.pi * h * f0 * t + rng.uniform(0, 6.28)) / h\n"
                     "        x += rng.normal(0, 1e-3, N)\n"
                     "        out.append(np.abs(np.fft.rfft(x * np.hanning(N))))\n";
  a = libfft_test::numpy(body, {});
  return a;
}

enum class Mode { Histogram, SpectralMatch, Dip, Viterbi };

struct Estimator {
  F0 f0;
  // The defaults come first, so that the settings below replace them. The mode's own parameters,
  // the sampling rate and the FFT size are all in place before the two closing calls.
  explicit Estimator(Mode m)
  {
    f0.initConfig();
    f0.resetParams();
    f0.setAmpThreshParam(50);
    f0.setUseHistoFlag(m == Mode::Histogram);
    f0.setHarmThreshParam(0.3);
    f0.setDelta_f0Param(0.4f);
    f0.setSubDivParam(4);
    f0.setFreqParams(0, 50, 200, -1);
    if (m == Mode::SpectralMatch)
      f0.setScoreParams(0.26, 0.14, -1, 1, 0.5);
    if (m == Mode::Dip)
      f0.setDIPParams(1, 1, 0.5, 1, 0.5, 229, 1);
    if (m == Mode::Viterbi) {
      // Viterbi mode needs the score parameters as well as its own.
      f0.setScoreParams(0.26, 0.14, -1, 1, 0.25); // a compressive amplitude exponent
      f0.setViterbiparams(0.3, 0.9, 0, 0.5, 1);
    }
    f0.setSRateParam(16000);
    // 513 is 1024 / 2 + 1, the number of bins rfft returns; spectra passed to estimate must have
    // this length.
    f0.setFFTSizeParam(1024, 513);
    f0.completeInitialisations();
    f0.adjustArrays();
  }
  // Converts one magnitude spectrum to the estimator's input and returns the f0 in the first
  // column of the row that max_result picks among the three.
  float estimate(const std::vector<double> &mag)
  {
    std::vector<struct_fft> s(mag.size());
    for (size_t i = 0; i < mag.size(); ++i)
      s[i] = {float(mag[i]), 0};
    struct_resultats r[3][5], p[3][5];
    f0.f0_sur_un_spectre(0, s.data(), r, p);
    return r[max_result(r, 3)][0].f0;
  }
};

TEST(F0Synthetic, WithinOnePercentInEveryMode)
{
  const Arrays &a = spectra();
  ASSERT_EQ(a.size(), 12u);
  // Indexed by int(m), so the order must follow the enumerators of Mode.
  const char *names[] = {"histogram", "spectral match", "DIP", "Viterbi"};
  for (Mode m : {Mode::Histogram, Mode::SpectralMatch, Mode::Dip, Mode::Viterbi}) {
    // One estimator per mode takes all twelve spectra in turn, including the jumps from one f0 to
    // the next.
    Estimator e(m);
    for (size_t i = 0; i < a.size(); ++i) {
      const double want = kF0s[i / 3];
      const float got = e.estimate(a[i]);
      // One percent of 80 Hz is 0.8 Hz, while bins lie 15.625 Hz apart, so picking the nearest bin
      // would not pass.
      EXPECT_NEAR(got, want, 0.01 * want) << names[int(m)] << " f0 " << want << " frame " << i % 3;
    }
  }
}

TEST(F0Synthetic, SawtoothAgreesWithAubioYinfft)
{
  // Band-limited 110 Hz sawtooth (no aliased partials), 1 s at 16 kHz, frames of
  // 1024 every 512 samples.
  Arrays r = libfft_test::numpy(
      "import aubio\n"
      "fs = 16000; N = 1024; hop = 512; f0 = 110.0\n"
      "t = np.arange(fs) / fs\n"
      "x = sum(np.sin(2 * np.pi * h * f0 * t) / h for h in range(1, int(fs / 2 / f0) + 1))\n"
      "x = (-2 / np.pi * x).astype(np.float32)\n"
      "p = aubio.pitch('yinfft', N, hop, fs); p.set_unit('Hz')\n"
      "ya = [p(x[i:i + hop])[0] for i in range(0, len(x) - hop, hop)]\n"
      "out.append([np.median(ya[4:])])\n"
      "w = np.hanning(N)\n"
      "for i in range(0, len(x) - N, hop):\n"
      "    out.append(np.abs(np.fft.rfft(x[i:i + N] * w)))\n",
      {});
  // Row 0 holds only aubio's median, taken without its first four hops; the spectra start at row
  // 1. The check also protects the r[0][0] access below.
  ASSERT_GT(r.size(), 10u);
  const double aubio_median = r[0][0];
  Estimator e(Mode::Histogram);
  std::vector<float> f;
  for (size_t i = 1; i < r.size(); ++i)
    f.push_back(e.estimate(r[i]));
  std::sort(f.begin(), f.end());
  // For an even count this is the upper of the two middle values, not their mean. The median lets
  // a few stray frames pass.
  const double median = f[f.size() / 2];
  EXPECT_NEAR(median, aubio_median, 0.02 * aubio_median);
  EXPECT_NEAR(median, 110, 1.1);
}

} // namespace

namespace {
// A non-positive amplitude exponent (the default among them) is replaced by the
// meaningful 0.5, with one warning, in every mode that weights peaks by it.
TEST(F0Synthetic, NonPositiveExponentFallsBack)
{
  const Arrays &a = spectra();
  ASSERT_EQ(a.size(), 12u);
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*configure)(F0 &);
    bool warns;
    double tolerance; // relative
  } cases[] = {
      {"spectral match, default exponent", [](F0 &) {}, true, 0.01},
      {"spectral match, exponent 0", [](F0 &f) { f.setScoreParams(0.26, 0.14, -1, 1, 0); }, true,
       0.01},
      {"DIP, exponent -1", [](F0 &f) { f.setDIPParams(1, 1, -1, 1, 0.5, 229, 1); }, true, 0.01},
      // The Viterbi match is a little coarser at 0.5 than at 0.25.
      {"Viterbi, default exponent inherited",
       [](F0 &f) { f.setViterbiparams(0.3, 0.9, 0, 0.5, 1); }, false, 0.025},
  };
  for (const auto &c : cases) {
    F0 f0;
    f0.initConfig();
    f0.resetParams();
    f0.setAmpThreshParam(50);
    f0.setUseHistoFlag(false);
    f0.setHarmThreshParam(0.3);
    f0.setDelta_f0Param(0.4f);
    f0.setSubDivParam(4);
    f0.setFreqParams(0, 50, 200, -1);
    // Runs after the common settings and before the closing calls, at the point where Estimator
    // sets its mode parameters.
    c.configure(f0);
    f0.setSRateParam(16000);
    f0.setFFTSizeParam(1024, 513);
    f0.completeInitialisations();
    f0.adjustArrays();
    // Starts after initialisation, so only messages written while estimating are counted.
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < a.size(); ++i) {
      std::vector<struct_fft> s(a[i].size());
      for (size_t k = 0; k < s.size(); ++k)
        s[k] = {float(a[i][k]), 0};
      struct_resultats r[3][5], p[3][5];
      f0.f0_sur_un_spectre(0, s.data(), r, p);
      const double want = kF0s[i / 3];
      EXPECT_NEAR(r[max_result(r, 3)][0].f0, want, c.tolerance * want) << c.what << " f0 " << want;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    size_t count = 0;
    // Counts over all twelve spectra together: a warning repeated for each frame would give 12 and
    // fail.
    for (size_t at = err.find("not meaningful"); at != std::string::npos;
         at = err.find("not meaningful", at + 1))
      ++count;
    EXPECT_EQ(count, c.warns ? 1u : 0u) << c.what << ": " << err;
  }
}
} // namespace
