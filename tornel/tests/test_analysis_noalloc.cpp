// The analysis chain allocates nothing per frame once its frame store is
// full: the raw FFT module and the FFT analyser in look-ahead mode.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis_rig.h"
#include "testing/noalloc.h"

namespace {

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
    for (int i = 0; i < 20; ++i) {
      r.load(x);
      r.push();
    }
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 100; ++i) {
      r.load(x);
      r.push();
    }
    EXPECT_EQ(counter.count(), 0) << lookAhead;
  }
}

} // namespace
