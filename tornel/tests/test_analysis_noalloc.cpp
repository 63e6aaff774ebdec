// The analysis chain allocates nothing per frame once its frame store is
// full: the raw FFT module and the FFT analyser in look-ahead mode.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis_rig.h"
#include "testing/noalloc.h"

namespace {

// Allocations over 100 frames of x after `warm` frames.
long countAfterWarmUp(trntest::AnalysisRig &r, const std::vector<float> &x, int warm)
{
  for (int i = 0; i < warm; ++i) {
    r.load(x);
    r.push();
  }
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 100; ++i) {
    r.load(x);
    r.push();
  }
  return static_cast<long>(counter.count());
}

TEST(AnalysisNoAlloc, SteadyFramesAllocateNothing)
{
  for (bool lookAhead : {false, true}) {
    trntest::AnalysisRig r(2205, 4096, 221, [&](trntest::AnalysisRig &a) {
      if (lookAhead) {
        a.p.mVuRemix = "1,1";
        a.p.mEncoding = 2048;
      }
      a.g.mRawSpectrumRequest[0] = 0x37C;
    });
    ASSERT_EQ(r.fft().mLookAhead, lookAhead);
    std::mt19937 rng(1);
    std::normal_distribution<float> d(0.0f, 0.3f);
    std::vector<float> x(44100);
    for (float &v : x)
      v = d(rng);
    EXPECT_EQ(countAfterWarmUp(r, x, 20), 0) << lookAhead;
  }
}

// The classification, phase synchronisation and voiced/unvoiced steps per
// frame: the segmentation road's sizes with the remix, and "-shape".
TEST(AnalysisNoAlloc, ClassificationAndVufAllocateNothing)
{
  for (bool shape : {false, true}) {
    trntest::AnalysisRig r(
        2205, 8192, 221,
        [&](trntest::AnalysisRig &a) {
          a.p.mVuRemix = "1,1";
          a.p.mEncoding = 2048;
          a.g.mParams.mShape = shape ? 1 : 0;
        },
        44100, "blackman");
    ASSERT_EQ(r.fft().mVufEnabled, shape);
    std::mt19937 rng(2);
    std::normal_distribution<float> d(0.0f, 0.01f);
    std::vector<float> x(44100);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 44100)) + d(rng);
    EXPECT_EQ(countAfterWarmUp(r, x, 30), 0) << shape;
  }
}

} // namespace
