// Forced harmonics of the voiced/unvoiced frequency with a harmonic count
// or an f0 past any spectrum: the count is taken as it stands up to the
// last harmonic in the spectrum, the scan ends there, and values past the
// int range saturate instead of wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis_rig.h"
#include "sinpeaks_fixture.h"

namespace {

using trntest::AnalysisRig;

constexpr int kN = 2048;

// Harmonics of 200 Hz up to 1 kHz, classed 63, over wide noise peaks.
void harmonics(Fft &f, AnaFrame &a)
{
  const int nb = kN / 2 + 1;
  std::vector<float> amp(std::size_t(nb), 0.0f);
  for (int c = 3; c + 3 < nb; c += 7)
    trntest::addWide(amp, c, 0.05f);
  std::vector<int> centres;
  for (double fr = 200; fr < 1000; fr += 200) {
    centres.push_back(int(std::lround(fr / f.mBinWidth)));
    trntest::addLobe(amp, centres.back(), 1.0f);
  }
  trntest::fillFrame(f, a, amp, kN);
  a.mvBinClass.resize(nb);
  for (int k = 0; k < nb; ++k)
    a.mvBinClass[k] = 0;
  for (int c : centres)
    for (int k = c - 2; k <= c + 2; ++k)
      a.mvBinClass[k] = 63;
}

struct Result {
  float vuf, forced;
  double low;
};

Result estimate(Fft &f, double f0, float force)
{
  AnaFrame a(kN + 2, 2048, false);
  harmonics(f, a);
  a.fhead.mF0 = f0;
  f.mVuSinPartForce.mBound = true;
  f.mVuSinPartForce.mConstant = force;
  f.mVuSinPartForce.mSlot = -1;
  int first = -1;
  for (int k = 0; k < a.mvBinClass.length && first < 0; ++k)
    if (a.mvBinClass[k] != 0)
      first = k;
  Result r{};
  r.vuf = f.getVufFromSinuoids2(&a, first, r.low, r.forced);
  return r;
}

TEST(VufForce, CountsPastTheSpectrum)
{
  AnalysisRig r(1024, kN, 256, [](AnalysisRig &rig) {
    rig.g.mParams.mShape = 1;
    rig.p.mEncoding = 2048;
  });
  Fft &f = r.fft();
  // 400 harmonics of 200 Hz already reach past the spectrum.
  const Result ref = estimate(f, 200, 400);
  ASSERT_GT(ref.forced, 0.0f);
  struct Case {
    const char *what;
    float force;
  } cases[] = {
      {"a billion", 1e9f},
      {"past int", 1e12f},
      {"infinite", std::numeric_limits<float>::infinity()},
  };
  for (const Case &c : cases) {
    const Result got = estimate(f, 200, c.force);
    EXPECT_EQ(got.forced, ref.forced) << c.what;
    EXPECT_EQ(got.vuf, ref.vuf) << c.what;
  }
  // No count: nothing is forced.
  const Result none = estimate(f, 200, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(none.forced, 0.0f);
  // An infinite f0 puts every harmonic past the spectrum.
  const Result far = estimate(f, std::numeric_limits<double>::infinity(), 4);
  EXPECT_EQ(far.forced, 0.0f);
  EXPECT_TRUE(std::isfinite(far.vuf));
}

} // namespace
