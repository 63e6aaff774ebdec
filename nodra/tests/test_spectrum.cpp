// Window, transform, spectra, band measurements and energies of the chain,
// against scipy.signal.windows and numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "chain.h"
#include "libfft/libfft.h"
#include "testing/python.h"

using namespace chain;
namespace u = quenordescriptor_float::utils;

namespace {
// Builds a space without resampling, since the rate is passed for both input and target, with a
// hop of half a frame and one band from 0 to 100 Hz.
std::unique_ptr<ModelingSpace> make(float rate = 22050, float frame = 0.0232f, int padding = 1,
                                    float maxFreq = 11025)
{
  static const float bands[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bands, 2, &ld, 1);
  return std::make_unique<ModelingSpace>(rate, rate, maxFreq, frame, frame / 2,
                                         ModelingSpace::ChromaInit(), false, 4096, padding, 24, b,
                                         14, 12, 20, 0);
}
// The fixed seed makes the values repeatable, so a failure shows up again on the next run.
std::vector<float> noise(int n, unsigned seed, float lo = -1, float hi = 1)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(static_cast<size_t>(n));
  for (auto &x : v)
    x = d(rng);
  return v;
}
} // namespace

// Checks shape, symmetry and gain of each window type. The plain hanning window leaves out the
// zero end points: for n = 5 it is 0.25, 0.75, 1, 0.75, 0.25, with sum 3 and gain 2/3.
TEST(NodraWindow, AgainstScipyWindows)
{
  struct Case {
    windowTypes type;
    // A Python expression in n, evaluated by numpy for each length.
    const char *ref;
  } cases[] = {
      {blackman, "ss.windows.blackman(n)"},      {hamming, "ss.windows.hamming(n)"},
      {hanning, "ss.windows.hann(n + 2)[1:-1]"}, {hanning2, "ss.windows.hann(n)**2"},
      {boxcar, "ss.windows.boxcar(n)"},
  };
  for (int n : {5, 64, 513}) {
    for (const auto &c : cases) {
      dorix::DoriXVector<float> w;
      const float gain = u::FD_Window(c.type, n, w);
      const auto ref = tavotest::numpy(
          "import scipy.signal as ss\nn = " + std::to_string(n) + "\nout = " + c.ref, {});
      ASSERT_EQ(ref.size(), static_cast<size_t>(n));
      ASSERT_EQ(w.length, n);
      float sum = 0;
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(w[i], ref[static_cast<size_t>(i)], 1e-7) << c.ref << " " << i;
        // Symmetry is required bit for bit, not within a tolerance.
        EXPECT_EQ(w[i], w[n - 1 - i]);
        sum += w[i];
      }
      // A sinusoid of amplitude A puts A / 2 times the window sum into its bin, so a factor of 2 /
      // sum makes the magnitude read A.
      EXPECT_FLOAT_EQ(gain, 2 / sum);
      if (c.type == hanning) {
        EXPECT_GT(w[0], 0);
      }
    }
  }
  dorix::DoriXVector<float> w;
  // An empty window has sum 0; the gain must come back as 0 and not as a division by it.
  EXPECT_EQ(u::FD_Window(boxcar, 0, w), 0.0f);
}

TEST(NodraTransform, SizesAndFftAgainstNumpy)
{
  // The size is the smallest power of two that holds the frame, doubled once for a padding of 1.
  // 1024 already fits itself, 1025 needs 2048, an empty frame gives 1, and a padding of -1 acts
  // like 0.
  EXPECT_EQ(u::FD_ForwardFFTSize(1024, 1), 2048);
  EXPECT_EQ(u::FD_ForwardFFTSize(1000, 0), 1024);
  EXPECT_EQ(u::FD_ForwardFFTSize(1025, 0), 2048);
  EXPECT_EQ(u::FD_ForwardFFTSize(0, 0), 1);
  EXPECT_EQ(u::FD_ForwardFFTSize(1024, -1), 1024);

  auto s = make();
  PAS_t pas(s.get(), hamming);
  FFT_t fft(s.get());
  RFT_t rft(s.get());
  Record_t<FFT_t> recFft(s.get());
  Record_t<RFT_t> recRft(s.get());
  MS_t ms(s.get());
  // Variation 0 holds the magnitudes and variation 1 the bin frequencies, recorded one after the
  // other: 1025 values each.
  Record_t<MS_t> recMs(s.get(), {0, 1});
  // The test creates this list, hands it to init and frees it itself.
  fft_list_s *list = lf_create_fft_list(0, 0);
  s->init(list, -1, 0, 0);
  const int L = s->frameLength;
  const auto x = noise(L, 3);
  s->consume(x.data(), static_cast<unsigned>(L));
  ASSERT_EQ(recFft.frames.size(), 1u);
  const auto &X = recFft.frames[0];
  ASSERT_EQ(X.size(), 2048u);
  // The real transform is packed into 2048 values: slot 0 is the real part of bin 0, slot 1 that
  // of bin 1024, and the pairs from slot 2 on are real and imaginary parts of bins 1 to 1023. The
  // 1025 magnitudes follow.
  const auto ref = tavotest::numpy(
      "import scipy.signal as ss\nx = ins[0].astype(np.float64)*ss.windows.hamming(513)\n"
      "X = np.fft.rfft(x, 2048)\np = np.zeros(2048)\np[0] = X[0].real\np[1] = X[1024].real\n"
      "p[2::2] = X[1:1024].real\np[3::2] = X[1:1024].imag\nout = np.concatenate([p, np.abs(X)])",
      {x});
  ASSERT_EQ(ref.size(), 2048u + 1025u);
  // Single-precision FFT errors scale with the loudest values, so the tolerance is relative to the
  // peak and not to each bin.
  double peak = 0;
  for (size_t i = 0; i < 2048; ++i)
    peak = std::max(peak, std::fabs(ref[i]));
  for (size_t i = 0; i < 2048; ++i)
    EXPECT_NEAR(X[i], ref[i], 1e-6 * peak) << i;
  // Reduced transform: the first 2c values with slot 1 cleared.
  ASSERT_EQ(recRft.frames[0].size(), 2048u);
  // Slot 1 would otherwise carry the last bin's real part where a reader of complex pairs expects
  // the imaginary part of bin 0.
  EXPECT_EQ(recRft.frames[0][1], 0.0f);
  EXPECT_EQ(recRft.frames[0][2], X[2]);
  // Magnitude = gain * |rfft|, ends from the real parts; frequencies in column 1.
  ASSERT_EQ(recMs.frames[0].size(), 2u * 1025u);
  for (size_t k = 0; k < 1025; ++k)
    EXPECT_NEAR(recMs.frames[0][k], pas.gain * ref[2048 + k], 1e-6 * pas.gain * peak) << k;
  EXPECT_EQ(recMs.frames[0][1025 + 0], 0.0f);
  // Bin k lies at k * 22050 / 2048, so bin 1 is at about 10.77 Hz and bin 1024 at 11025.
  EXPECT_FLOAT_EQ(recMs.frames[0][1025 + 1], 22050.0f / 2048);
  EXPECT_EQ(recMs.frames[0][1025 + 1024], 11025.0f);
  lf_free_fft_list(list);

  // Zero padding: a frame of 1000 samples in a 1024 transform.
  u::FD_SpectrumEstimation tiny;
  // Leaves out the magnitudes and puts the frequencies in column 0.
  const int map2[2] = {-1, 0};
  // Both sizes must give 0 and 4000 Hz, half of 8000; for 3, a plain 8000 / 3 would give 2666.7.
  for (int n : {2, 3}) {
    tiny.init(1, n, 8000, map2);
    ASSERT_EQ(tiny.frequencies.length, 2);
    EXPECT_EQ(tiny.frequencies[0], 0);
    EXPECT_EQ(tiny.frequencies[1], 4000);
  }
}

TEST(NodraSpectrum, MapsAndMultiSpectrum)
{
  // An entry of -1 is a variation nobody asked for and stays -1; the others are renumbered to
  // consecutive columns in order. The return value is the number of columns, here 3.
  int m[5] = {-1, 0, -1, 0, 0};
  EXPECT_EQ(u::MultiVariationDescriptorBase::complete_map(m, 5), 3);
  EXPECT_EQ(std::vector<int>(m, m + 5), (std::vector<int>{-1, 0, -1, 1, 2}));
  int none[3] = {-1, -1, -1};
  EXPECT_EQ(u::MultiVariationDescriptorBase::complete_map(none, 3), 0);

  // The silent pass checks that a zero amplitude sum gives zeros instead of a division by zero or
  // the logarithm of 0.
  for (bool silence : {false, true}) {
    auto s = make(16000, 0.064f, 0, 8000); // 1025 samples, fft 2048 -> 1025 bins
    PAS_t pas(s.get(), boxcar);
    FFT_t fft(s.get(), 0);
    MS_t ms(s.get());
    LMS_t lms(s.get());
    Record_t<MS_t> recMs(s.get());
    Record_t<LMS_t> rec(s.get(), {0, 1, 2, 3, 4});
    s->init(nullptr, -1, 0, 0);
    ASSERT_EQ(lms.variations, 5);
    // Of the 1025 bins the first and the last are left out, which leaves bins 1 to 1023.
    ASSERT_EQ(lms.dimensions, 1023);
    auto x = noise(s->frameLength, 7);
    if (silence)
      std::fill(x.begin(), x.end(), 0.0f);
    s->consume(x.data(), static_cast<unsigned>(x.size()));
    ASSERT_EQ(rec.frames.size(), 1u);
    const auto &f = rec.frames[0];
    const auto &mag = recMs.frames[0];
    // The record holds two columns of 1025 values, so offsets 1 to 1023 are the inner magnitudes
    // and 1026 to 2048 their frequencies.
    std::vector<float> a(mag.begin() + 1, mag.begin() + 1024),
        fr(mag.begin() + 1026, mag.begin() + 2049);
    // Decibels are taken over a floor of 2^-31 times the amplitude sum, and bins below it read 0.
    // A single bin holding the whole sum would reach 20 * log10(2^31), about 186.6 dB.
    const auto ref = tavotest::numpy(
        "a = ins[0].astype(np.float64); f = ins[1].astype(np.float64)\nS = a.sum()\n"
        "fl = S*2.0**-31\nlg = np.where(a >= fl, 20*np.log10(np.maximum(a, 1e-300)/max(fl, "
        "1e-300)), 0) if S != 0 else 0*a\n"
        "lf = np.where(f > 0, np.log2(np.maximum(f, 1e-30)/1000), 0)\n"
        "out = np.concatenate([a if S != 0 else 0*a, f, a*a if S != 0 else 0*a, lg, lf])",
        {a, fr});
    ASSERT_EQ(ref.size(), 5u * 1023u);
    ASSERT_EQ(f.size(), 5u * 1023u);
    for (size_t i = 0; i < ref.size(); ++i)
      ASSERT_NEAR(f[i], ref[i], 1e-4 * std::max(1.0, std::fabs(ref[i]))) << silence << " " << i;
    // These rows are the decibel amplitudes; the floor keeps them from going negative.
    for (size_t i = 3 * 1023; i < 4 * 1023; ++i)
      EXPECT_GE(f[i], 0.0f);
  }
  // log-freq: 0 at 1000 Hz, 1 at 2000 Hz.
  u::FD_SpectrumEstimation src;
  // The frequencies are set by hand, so the logarithm is tested without running a transform.
  src.frequencies = dorix::DoriXVector<float>(3, 0.0f);
  src.frequencies[1] = 1000;
  src.frequencies[2] = 2000;
  MultiVariationDescriptor<2> srcMap;
  MultiVariationDescriptor<5> own;
  // Only the logarithmic frequency is asked for. The request must still reach the source, which
  // has to supply its frequencies for it, and it has to be made before init.
  own[4] = 0;
  own.complete();
  u::FD_LimitedMultiSpectrum l(false);
  l.request_variations(src, srcMap, own);
  EXPECT_TRUE(src.forceFrequencies);
  l.init(src, srcMap.map, 3);
  // 0 Hz has no logarithm and is defined as 0, the same value as 1000 Hz.
  EXPECT_EQ(l.logFrequencies[0], 0.0f);
  EXPECT_NEAR(l.logFrequencies[1], 0.0f, 1e-6);
  EXPECT_NEAR(l.logFrequencies[2], 1.0f, 1e-6);
}

TEST(NodraSpectrum, FlatnessAndCrest)
{
  // bins: 16000 Hz, fft 2048 -> binCount 1024 at 8000 Hz.
  const std::vector<float> edges{0,    100,  100,  100, 500,    1500, 3000,
                                 8000, 7000, 9000, 200, 200.5f, 1000, 4000};
  dorix::DoriXMatrix<float> bands(2, static_cast<int>(edges.size() / 2), 0.0f);
  for (size_t i = 0; i < edges.size(); ++i)
    bands.data[i] = edges[i];
  auto frame = noise(1025, 11, 0, 1);
  // The last band, 1000 to 4000 Hz, covers bins 128 to 512, which lie inside this range. The value
  // 1e-9 is below the threshold of 2^-26, about 1.5e-8, so the band counts as silent.
  for (int k = 120; k < 520; ++k)
    frame[static_cast<size_t>(k)] = 1e-9f; // the last band is silent
  auto s = make(16000, 0.064f, 0, 8000);
  // Stands in for the measured spectrum, so the audio pushed below only serves to trigger one
  // frame and can be zero.
  Source_t<1> mes(s.get(), 1025, {frame});
  BRM_t brm(s.get(), bands);
  Record_t<BRM_t> rec(s.get(), {0, 1});
  s->init(nullptr, -1, 0, 0);
  const auto &b = brm.meas.bins;
  EXPECT_EQ(b(0, 0), 1);    // 0 Hz -> bin 1
  EXPECT_EQ(b(1, 3), 1023); // >= maximum -> binCount - 1
  EXPECT_EQ(b(1, 4), 1023);
  std::vector<float> x(static_cast<size_t>(s->frameLength), 0.0f);
  s->consume(x.data(), static_cast<unsigned>(x.size()));
  ASSERT_EQ(rec.frames.size(), 1u);
  const auto &f = rec.frames[0];
  const int nb = bands.cols;
  std::vector<float> lo, hi;
  for (int i = 0; i < nb; ++i) {
    // The reference works on the bins the library chose, so an error in the measurement is not
    // mixed up with one in the edge mapping, which is checked above.
    lo.push_back(static_cast<float>(b(0, i)));
    hi.push_back(static_cast<float>(b(1, i)));
  }
  // On the power values, flatness is the geometric mean over the arithmetic mean and crest the
  // maximum over the mean. The result has the flatness of the seven bands first, then their
  // crests.
  const auto ref = tavotest::numpy(
      "x = ins[0].astype(np.float64)\nfl = []; cr = []\n"
      "for lo, hi in zip(ins[1].astype(int), ins[2].astype(int)):\n"
      "  v = x[lo:hi+1]\n"
      "  if len(v) == 0 or not (v > 2.0**-26).any(): fl.append(0); cr.append(0); continue\n"
      "  p = v*v; q = p[p > 0]\n"
      "  fl.append(np.exp(np.log(q).sum()/len(p))/p.mean()); cr.append(p.max()/p.mean())\n"
      "out = np.concatenate([fl, cr])",
      {frame, lo, hi});
  ASSERT_EQ(ref.size(), 2u * static_cast<size_t>(nb));
  for (size_t i = 0; i < ref.size(); ++i)
    EXPECT_NEAR(f[i], ref[i], 1e-4 * std::max(1.0, std::fabs(ref[i]))) << i;
  // The one-bin band (100, 100): flatness 1, crest 1.
  EXPECT_FLOAT_EQ(f[1], 1.0f);
  EXPECT_FLOAT_EQ(f[static_cast<size_t>(nb) + 1], 1.0f);
  EXPECT_EQ(f[static_cast<size_t>(nb) - 1], 0.0f); // silent band
}

TEST(NodraEnergy, TotalHarmonicNoise)
{
  for (bool zeroWindow : {false, true}) {
    auto s = make(22050, 0.0232f);
    PAS_t pas(s.get(), hanning);
    // An all-zero window makes the normalising sum 0, and the total energy must then be 0 rather
    // than the result of 0 / 0.
    if (zeroWindow)
      std::fill(pas.window.begin(), pas.window.end(), 0.0f);
    TE_t te(s.get());
    // Supplies the amplitudes of two successive frames. The harmonic energy is the root of half
    // the sum of squares: (1, 0, 0) gives sqrt(0.5), and (3, 4, 0) gives sqrt(12.5).
    Source_t<2> model(s.get(), 3, {{1, 0, 0}, {3, 4, 0}});
    HE_t he(s.get());
    NE_t ne(s.get());
    Record_t<TE_t> recT(s.get());
    Record_t<HE_t> recH(s.get());
    Record_t<NE_t> recN(s.get());
    s->init(nullptr, -1, 0, 0);
    const double A = 0.8;
    // 513 + 400 samples with a hop of 256 give two frames, one for each set of amplitudes in the
    // model.
    std::vector<float> x(static_cast<size_t>(s->frameLength) + 400);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(A * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 22050));
    s->consume(x.data(), static_cast<unsigned>(x.size()));
    ASSERT_GE(recT.frames.size(), 2u);
    if (zeroWindow) {
      EXPECT_EQ(recT.frames[0][0], 0.0f);
      continue;
    }
    // The window's energy is divided out, so a sine of amplitude 0.8 reads its RMS value, 0.566.
    EXPECT_NEAR(recT.frames[0][0], A / std::sqrt(2.0), 1e-3 * A / std::sqrt(2.0));
    EXPECT_NEAR(recH.frames[0][0], std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(recH.frames[1][0], std::sqrt(0.5 * 25), 1e-6);
    const double T = recT.frames[1][0], H = recH.frames[1][0];
    // For the second frame this is sqrt(|12.5 - 0.32|), about 3.49. The absolute value keeps the
    // root defined when the total exceeds the harmonic part.
    EXPECT_NEAR(recN.frames[1][0], std::sqrt(std::fabs(H * H - T * T)), 1e-5);
  }
}

TEST(NodraSpectrum, BandEdgesStayInsideShortSpectra)
{
  // Spectra of one or two bins: every edge within 0 .. binCount - 1.
  struct Case {
    int binCount;
    std::vector<float> edges; // lower, upper per band
    std::vector<int> bins;    // expected, same order
  } cases[] = {
      {1, {0, 100, 0, 8000}, {0, 0, 0, 0}},
      {2, {0, 100, 0, 8000, 8000, 9000}, {1, 1, 1, 1, 1, 1}},
      {3, {0, 8000}, {1, 2}},
  };
  for (const auto &c : cases) {
    dorix::DoriXMatrix<float> bands(2, static_cast<int>(c.edges.size() / 2), 0.0f);
    for (size_t i = 0; i < c.edges.size(); ++i)
      bands.data[i] = c.edges[i];
    u::FD_SpectrumMeasurement m;
    static const int map[2] = {0, 1};
    m.init(bands, 8000, c.binCount, map);
    for (size_t i = 0; i < c.bins.size(); ++i)
      EXPECT_EQ(m.bins.data[i], c.bins[i]) << c.binCount << " " << i;
  }

  // The whole chain over a one-bin frame reads that bin only: flatness and
  // crest 1 for a value above the floor.
  const std::vector<float> edges{0, 100, 50, 8000};
  dorix::DoriXMatrix<float> bands(2, 2, 0.0f);
  for (size_t i = 0; i < edges.size(); ++i)
    bands.data[i] = edges[i];
  // A frame of one sample without padding makes the smallest spectrum.
  auto s = make(16000, 1.0f / 16000, 0, 8000);
  const int rows =
      AbstractSpectrum::computeLimit(s->sampleRate, s->fftSize, s->maxFrequency, false);
  // The source below supplies a single value, which fits only if the space also counts one bin.
  ASSERT_EQ(rows, 1);
  Source_t<1> mes(s.get(), 1, {std::vector<float>{0.5f}});
  BRM_t brm(s.get(), bands);
  Record_t<BRM_t> rec(s.get(), {0, 1});
  s->init(nullptr, -1, 0, 0);
  std::vector<float> x(static_cast<size_t>(s->frameLength), 0.0f);
  s->consume(x.data(), static_cast<unsigned>(x.size()));
  ASSERT_FALSE(rec.frames.empty());
  // Two flatness values, then two crests. With the single power 0.25 the geometric mean, the mean
  // and the maximum coincide, so each ratio is exactly 1.
  EXPECT_EQ(rec.frames[0], (std::vector<float>{1, 1, 1, 1}));
}
