// Frequency demodulation along a frame's f0 track: a track holding values
// that are not finite or not positive is not followed (no rate reaches the
// resampler from it), and steady demodulated frames allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis_rig.h"
#include "testing/noalloc.h"

namespace {

using trntest::AnalysisRig;

constexpr double kSr = 44100;

double f0At(double t)
{
  return 200 * (1 + 0.03 * std::sin(2 * M_PI * 6 * t));
}

std::vector<float> vibratoTone()
{
  std::vector<float> x(44100);
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    for (int h = 1; h * 200 <= 8000; ++h)
      v += 0.05 * std::sin(h * phase);
    x[i] = float(v);
    phase += 2 * M_PI * f0At(double(i) / kSr) / kSr;
  }
  return x;
}

void demodRig(AnalysisRig &a, int demod)
{
  a.g.mParams.mShape = 1;
  a.p.mEncoding = 2048;
  a.p.mVuDem = demod;
}

// Loads the next block with a track of 9 points following the vibrato; bad
// >= 0 replaces point `bad` by v.
void loadWithTrack(AnalysisRig &r, const std::vector<float> &x, int bad = -1, double v = 0)
{
  r.load(x);
  const double start = r.in.fhead.mInTime;
  auto &track = r.in.fhead.mvExtDouble;
  track.resize(9);
  for (int p = 0; p < 9; ++p)
    track[p] = p == bad ? v : f0At(start + p * 1023.0 / 8 / kSr);
  r.in.fhead.mF0 = 200;
}

TEST(DemodulationTrack, UnusableTrackIsNotFollowed)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    int bad;
    double v;
  } cases[] = {
      {"NaN inside", 4, nan}, {"NaN first", 0, nan}, {"zero inside", 3, 0},
      {"negative", 5, -200},  {"infinite", 2, inf},
  };
  const std::vector<float> x = vibratoTone();
  for (const Case &c : cases) {
    AnalysisRig r(1024, 2048, 256, [](AnalysisRig &a) { demodRig(a, 1); });
    Fft &f = r.fft();
    ASSERT_NE(f.mDemodResampler, nullptr) << c.what;
    // A good track first: a copy is made.
    for (int i = 0; i < 12; ++i) {
      loadWithTrack(r, x);
      ASSERT_GE(r.push(), 0) << c.what;
    }
    std::vector<float> before;
    for (int k = 0; k < f.mDemodFrame.mAmp.length; ++k)
      before.push_back(f.mDemodFrame.mAmp[k]);
    ASSERT_GT(before.size(), 0u) << c.what;
    // Then unusable ones: the copy stays as it was, and every value the
    // analysis leaves is finite.
    for (int i = 0; i < 6; ++i) {
      loadWithTrack(r, x, c.bad, c.v);
      ASSERT_GE(r.push(), 0) << c.what;
      const AnaFrame &d = f.mDemodFrame;
      ASSERT_EQ(std::size_t(d.mAmp.length), before.size()) << c.what;
      for (int k = 0; k < d.mAmp.length; ++k)
        ASSERT_EQ(d.mAmp[k], before[std::size_t(k)]) << c.what << " bin " << k;
    }
  }
}

TEST(DemodulationTrack, SteadyDemodulatedFramesAllocateNothing)
{
  const std::vector<float> x = vibratoTone();
  for (int demod : {1, 2, 3}) {
    AnalysisRig r(1024, 2048, 256, [demod](AnalysisRig &a) { demodRig(a, demod); });
    for (int i = 0; i < 30; ++i) {
      loadWithTrack(r, x);
      ASSERT_GE(r.push(), 0) << demod;
    }
    long count = 0;
    {
      tavotest::noalloc::Counter counter;
      for (int i = 0; i < 50; ++i) {
        loadWithTrack(r, x);
        r.push();
      }
      count = counter.count();
    }
    EXPECT_EQ(count, 0) << "demodulation bits " << demod;
  }
}

} // namespace
