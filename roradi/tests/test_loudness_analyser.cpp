// The loudness analyser against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "roradi/filterbanks.h"
#include "roradi/loudness_analyser.h"
#include "roradi_test_support.h"
#include "testing/python.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using roraditest::vec;

namespace {

// 8 kHz, a window of 101 samples (0.0125 s made odd), hop 40, N 256.
Preferences::LoudnessPreferences small(int filterBank = 0)
{
  Preferences p;
  p.setSampleRate(8000);
  p.setLoudnessWindowTime(0.0125f);
  p.setLoudnessMaxFreq(4000);
  p.loudness.bandCount = 12;
  p.loudness.filterBankType = filterBank;
  return p.loudness;
}

std::vector<float> noise(size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> v(n);
  for (auto &x : v)
    x = u(rng);
  return v;
}

} // namespace

TEST(LoudnessAnalyser, DerivedSizes)
{
  const Loudness::Analyser a(Preferences().loudness);
  EXPECT_EQ(a.windowLength, 2205);
  EXPECT_EQ(a.windower.hop, 221u);
  EXPECT_EQ(a.fftSize, 8192);
  EXPECT_EQ(a.binCount, 4097);
  EXPECT_EQ(a.filterBank.rows, 40);
  EXPECT_EQ(a.filterBank.cols, 4097);

  Preferences::LoudnessPreferences p = Preferences().loudness;
  p.windowTime = 2206.0f / 44100.0f;
  EXPECT_EQ(Loudness::Analyser(p).windowLength, 2207);
  p.windowTime = 1.0f / 44100.0f;
  const Loudness::Analyser one(p);
  EXPECT_EQ(one.windowLength, 1);
  EXPECT_EQ(one.fftSize, 2);
  EXPECT_EQ(one.binCount, 2);
}

TEST(LoudnessAnalyser, SpectraTimesAndBandsAgainstNumpy)
{
  for (int type : {0, 1, 2}) {
    Loudness::Analyser a(small(type));
    ASSERT_EQ(a.windowLength, 101);
    ASSERT_EQ(a.fftSize, 256);
    const auto x = noise(500, 4 + unsigned(type));
    a.process(vec(std::vector<float>(x.begin(), x.begin() + 230)));
    a.process(DoriXVector<float>());
    a.process(vec(std::vector<float>(x.begin() + 230, x.end())));
    const size_t F = 1 + (500 - 101) / 40;
    ASSERT_EQ(a.spectra.size(), F);
    for (size_t f = 0; f < F; ++f)
      EXPECT_FLOAT_EQ(a.times[int(f)], float(40 * f + 50 + 1) / 8000.0f) << f;

    std::vector<float> fb(a.filterBank.data, a.filterBank.data + 12 * 129);
    const auto ref = tavotest::numpy(
        "import scipy.signal\n"
        "x = ins[0].astype(np.float64)\n"
        "w = scipy.signal.windows.hann(103)[1:-1]\n"
        "S = np.array([np.abs(np.fft.fft(w * x[40 * f:40 * f + 101], 256)) / w.sum()"
        " for f in range(10)])\n"
        "fb = ins[1].astype(np.float64).reshape(129, 12).T\n"
        "P = np.matmul(fb, (S[:, :129] ** 2).T)\n"
        "out = np.concatenate([S[:, :129].ravel(), (P ** 0.23).T.ravel()])\n",
        {x, fb});
    ASSERT_EQ(ref.size(), F * 129 + F * 12);
    for (size_t f = 0; f < F; ++f) {
      ASSERT_EQ(a.spectra[f].length, 129); // bins up to half the rate only
      for (int k = 0; k < 129; ++k)
        ASSERT_NEAR(a.spectra[f][k], ref[f * 129 + size_t(k)], 1e-5) << f << " " << k;
    }
    const auto r = a.getResult();
    ASSERT_EQ(r.specificLoudness.rows, 12);
    ASSERT_EQ(r.specificLoudness.cols, int(F));
    ASSERT_EQ(r.times.length, int(F));
    for (size_t i = 0; i < F * 12; ++i) {
      const double want = ref[F * 129 + i];
      ASSERT_NEAR(r.specificLoudness.data[i], want, 1e-5 * want + 1e-7) << type << " " << i;
    }
    // The result is a value of its own.
    a.clearResult();
    EXPECT_EQ(r.times.length, int(F));
    EXPECT_EQ(a.getResult().specificLoudness.cols, 0);
    EXPECT_EQ(a.getResult().times.length, 0);
  }
}

TEST(LoudnessAnalyser, ClearSilenceAndMidPhrasePreferences)
{
  Loudness::Analyser a(small());
  a.process(DoriXVector<float>(101, 0.0f));
  auto r = a.getResult();
  ASSERT_EQ(r.specificLoudness.cols, 1);
  for (int b = 0; b < 12; ++b)
    EXPECT_EQ(r.specificLoudness(b, 0), 0.0f);

  // After a clear the first window needs W new samples and counts from 0.
  a.clearResult();
  a.process(DoriXVector<float>(100, 0.5f));
  EXPECT_EQ(a.spectra.size(), 0u);
  a.process(DoriXVector<float>(1, 0.5f));
  ASSERT_EQ(a.spectra.size(), 1u);
  EXPECT_FLOAT_EQ(a.times[0], 51.0f / 8000.0f);

  // New preferences mid-phrase: a shorter window after W new samples, its
  // position continuing the count since the clear; collected windows stay.
  auto p = small();
  p.windowTime = 0.005f; // 40 -> 41 samples
  a.setPreferences(p);
  ASSERT_EQ(a.windowLength, 41);
  a.process(DoriXVector<float>(40, 0.25f));
  EXPECT_EQ(a.spectra.size(), 1u);
  a.process(DoriXVector<float>(1, 0.25f));
  ASSERT_EQ(a.spectra.size(), 2u);
  EXPECT_FLOAT_EQ(a.times[1], float(101 + 41 - 41 + 20 + 1) / 8000.0f);
  EXPECT_EQ(a.spectra[1].length, a.binCount);
}

// The bank of each type is the one its builder gives for the analyser's
// sizes: types 0 and 1 the piecewise and HTK mel banks over the frequency
// limits (unit peaks when the constant amplitude is set), type 2 the Bark
// bank from 0 to half the rate.
TEST(LoudnessAnalyser, FilterBankArguments)
{
  struct {
    int type;
    float constantAmplitude;
    DoriXMatrix<float> want;
  } table[] = {
      {0, 0, fft2mel(256, 8000, 12, 1, 100, 3000, false, false)},
      {0, 1, fft2mel(256, 8000, 12, 1, 100, 3000, false, true)},
      {1, 0, fft2mel(256, 8000, 12, 1, 100, 3000, true, false)},
      {1, 0.5f, fft2mel(256, 8000, 12, 1, 100, 3000, true, true)},
      {2, 0, fft2bark(256, 8000, 12, 1, 0, 4000)},
  };
  for (const auto &c : table) {
    auto p = small(c.type);
    p.minFreq = 100;
    p.maxFreq = 3000;
    p.constantAmplitude = c.constantAmplitude;
    const Loudness::Analyser a(p);
    ASSERT_EQ(a.filterBank.rows, c.want.rows) << c.type;
    ASSERT_EQ(a.filterBank.cols, c.want.cols) << c.type;
    for (int i = 0; i < c.want.rows * c.want.cols; ++i)
      ASSERT_EQ(a.filterBank.data[i], c.want.data[i]) << c.type << " " << c.constantAmplitude;
  }
}

TEST(LoudnessAnalyser, FilterBankChoices)
{
  auto p = small(2);
  const Loudness::Analyser bark(p);
  p.minFreq = 500;
  p.maxFreq = 1500;
  const Loudness::Analyser other(p);
  ASSERT_EQ(bark.filterBank.rows * bark.filterBank.cols,
            other.filterBank.rows * other.filterBank.cols);
  for (int i = 0; i < bark.filterBank.rows * bark.filterBank.cols; ++i)
    ASSERT_EQ(bark.filterBank.data[i], other.filterBank.data[i]);

  Loudness::Analyser a(small());
  const int before = a.windowLength;
  auto bad = small(3);
  bad.windowTime = 0.05f;
  EXPECT_EQ(roraditest::thrownCString([&] { a.setPreferences(bad); }), "fbtype not recognized");
  EXPECT_EQ(roraditest::thrownCString([&] { Loudness::Analyser b(bad); }), "fbtype not recognized");
  EXPECT_EQ(a.windowLength, before); // nothing changed
  bad = small();
  bad.windowType = WindowType(7);
  EXPECT_EQ(roraditest::thrownCString([&] { a.setPreferences(bad); }), "unrecognised window type");
  bad = small();
  bad.windowTime = 0;
  EXPECT_THROW(a.setPreferences(bad), std::invalid_argument);
  EXPECT_EQ(a.windowLength, before);
  // A window whose FFT size would not fit the matrix library's sizes is
  // refused before anything is built (2^29 samples and more).
  bad = small();
  bad.windowTime = 536870912.0f / 8000.0f;
  EXPECT_THROW(a.setPreferences(bad), std::invalid_argument);
  bad.windowTime = 1e6f;
  EXPECT_THROW(a.setPreferences(bad), std::invalid_argument);
  EXPECT_EQ(a.windowLength, before);
}
