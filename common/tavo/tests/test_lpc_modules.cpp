// LPC and formant modules.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/modules/TaVoLpc.h"

using tavotest::Recorder;

namespace {

TEST(Lpc, SizesBlocksAndSilence)
{
  Recorder r;
  TaVoLpc m(nullptr, &r);
  // The two size arguments are 1 column and 4 rows; the analysis runs down the rows, and the
  // output has one row per coefficient.
  m.streamAttributes(false, 10, 0, 1, 4, nullptr, false, 0.1, 1);
  EXPECT_EQ(r.sa.dims[0], 1u);
  EXPECT_EQ(r.sa.dims[1], 4u); // ncoefs 10 on frames of 4 values
  m.streamAttributes(false, 10, 0, 1, 64, nullptr, false, 0.1, 4);
  EXPECT_EQ(r.sa.dims[1], 10u);
  // Three frames in one block, with a sine in the middle one alone, show that the frames are
  // analysed separately and that silence before or after does not leak in.
  std::vector<float> block(3 * 64, 0.0f);
  for (int i = 64; i < 128; ++i)
    block[i] = static_cast<float>(std::sin(0.3 * i));
  EXPECT_EQ(m.frames(7.0, 1, block.data(), 64, 3), 0);
  ASSERT_EQ(r.received.size(), 3u);
  // Frames of one block share the time of the call; no frame period is added.
  EXPECT_EQ(r.times, (std::vector<double>{7.0, 7.0, 7.0}));
  // Silence keeps the leading 1 of the predictor polynomial and sets the other nine coefficients
  // to 0, so no division by a zero energy shows.
  EXPECT_EQ(r.received[0], (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(r.received[1][1], 0.0f);
  // Frames of fewer than 2 values give the single value 0.
  m.streamAttributes(false, 10, 0, 1, 1, nullptr, false, 0.1, 1);
  float one = 3;
  m.frames(0, 1, &one, 1, 1);
  EXPECT_EQ(r.received.back(), std::vector<float>{0.0f});
}

// An AR(4) process with resonances at 700 Hz and 1800 Hz.
std::vector<float> twoResonances(double sr, unsigned int n)
{
  std::vector<double> a = {1.0};
  for (double f : {700.0, 1800.0}) {
    // A pole radius below 1 keeps the recursion stable, and the angle sets the frequency: 700 Hz
    // at 16000 Hz is about 0.275 rad. Multiplying the two quadratics gives the five coefficients
    // of the denominator.
    const double rho = 0.98, th = 2 * M_PI * f / sr;
    const std::vector<double> q = {1.0, -2 * rho * std::cos(th), rho * rho};
    std::vector<double> c(a.size() + 2, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = 0; j < 3; ++j)
        c[i + j] += a[i] * q[j];
    a = c;
  }
  // The fixed seed makes runs repeatable within one standard library.
  std::mt19937 gen(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> y(n + 200, 0.0);
  // Starting at 4 keeps y[t - k] in range for the four feedback terms.
  for (size_t t = 4; t < y.size(); ++t) {
    double v = noise(gen);
    for (size_t k = 1; k < a.size(); ++k)
      v -= a[k] * y[t - k];
    y[t] = v;
  }
  // The first 200 samples hold the start from zero state and are dropped; n remain.
  return std::vector<float>(y.begin() + 200, y.end());
}

TEST(LpcFormants, TwoResonancesFromTheStreamRate)
{
  Recorder r;
  TaVoLpcFormants m(nullptr, &r);
  m.formants.nFormAttr.set(0u, 2);
  m.formants.samplerateAttr.set(0u, 44100.0); // not used: the stream says 16000
  const unsigned int n = 4096;
  ASSERT_EQ(m.streamAttributes(false, 16000.0 / n, 0, 1, n, nullptr, false, n / 16000.0, 1), 0);
  // Counting the leading 1, seven coefficients make a polynomial of degree 6, two more than the
  // four poles of the signal.
  EXPECT_EQ(m.lpc.ncoefsAttr.value, 7);
  EXPECT_EQ(r.sa.dims[0], 2u);
  EXPECT_EQ(r.sa.dims[1], 2u);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"FormantFrequency", "FormantBandwidth"}));
  std::vector<float> x = twoResonances(16000, n);
  ASSERT_EQ(m.frames(0, 1, x.data(), n, 1), 0);
  ASSERT_EQ(r.received.size(), 1u);
  // Values are interleaved by row, frequency then bandwidth, so index 2 is the second frequency.
  // The tolerances are 5 percent.
  EXPECT_NEAR(r.received[0][0], 700, 35);
  EXPECT_NEAR(r.received[0][2], 1800, 90);
  EXPECT_GT(r.received[0][1], 0.0f);

  // Bandwidth off: one column; silence: every row 0.
  m.formants.bandwidthAttr.set(0u, 0);
  m.formants.nFormAttr.set(0u, 3);
  // The changed column and row counts reach the receiver through a new stream description.
  m.streamAttributes(false, 16000.0 / n, 0, 1, n, nullptr, false, n / 16000.0, 1);
  EXPECT_EQ(r.sa.dims[0], 1u);
  EXPECT_EQ(r.sa.dims[1], 3u);
  std::vector<float> zero(n, 0.0f);
  m.frames(0, 1, zero.data(), n, 1);
  EXPECT_EQ(r.received.back(), (std::vector<float>{0, 0, 0}));
  // A higher order keeps the lowest resonance first.
  m.frames(0, 1, x.data(), n, 1);
  EXPECT_NEAR(r.received.back()[0], 700, 35);
}

TEST(LpcFormants, NegativeRealRootAndOrdering)
{
  // x + 0.5 ... as a polynomial [1, 0.5]: one real root at -0.5, angle pi.
  Recorder r;
  TaVoLpcFormants::TaVoFormants f(nullptr, &r);
  // Used on its own, the formant stage takes the rate from this attribute.
  f.samplerateAttr.set(0u, 1000.0);
  f.streamAttributes(false, 1, 0, 1, 2, nullptr, false, 1, 1);
  float p[2] = {1.0f, 0.5f};
  f.frames(0, 1, p, 2, 1);
  EXPECT_NEAR(r.received.back()[0], 500.0, 1e-3);
  // The radius 0.5 gives 0.6931 * 1000 / (2 * pi) * 0.5, about 55.16 Hz.
  EXPECT_NEAR(r.received.back()[1], std::fabs(std::log(0.5)) * 1000 / 6.2831853 * 0.5, 1e-3);
}

} // namespace
