// The transient steps allocate nothing per frame once the band history has
// filled: detection with validation, and preservation with clicks.
#include <gtest/gtest.h>

#include <vector>

#include "testing/noalloc.h"
#include "transients_fixture.h"
#include "transients_road.h"

namespace {

// Allocations over 100 frames after `warm` frames, and the closed
// transients among the frames delivered meanwhile.
long countAfterWarmUp(trntest::AnalysisRig &r, const std::vector<float> &x, int warm, int &closed)
{
  for (int i = 0; i < warm; ++i) {
    r.load(x);
    r.push();
  }
  closed = 0;
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 100; ++i) {
    r.load(x);
    if (r.push() == 0)
      closed += r.out().mTransOver;
  }
  return static_cast<long>(counter.count());
}

TEST(TransientNoAlloc, SteadyFramesAllocateNothing)
{
  const trntest::ClickTone c = trntest::clickTone(4.0, 0.05, 0.05);
  struct Row {
    const char *what;
    void (*configure)(trntest::AnalysisRig &);
  };
  const Row rows[] = {
      {"marking", trntest::marking},
      {"preserving", trntest::preserving},
      {"preserving clicks",
       [](trntest::AnalysisRig &a) {
         trntest::preserving(a);
         a.p.mTdDeclick = 0.5f;
         a.p.mTdMinOff = 0.02f;
       }},
  };
  for (const Row &w : rows) {
    trntest::TransientRig r(w.configure, 2048, 4096, 512);
    ASSERT_TRUE(r.fft().mTransProcessing) << w.what;
    int closed = 0;
    EXPECT_EQ(countAfterWarmUp(r, c.x, 80, closed), 0) << w.what;
    EXPECT_GT(closed, 5) << w.what;
  }
}

} // namespace
