// The library road's steady path allocates nothing: pushing samples with
// trn_process_f and taking frames with getSpectralOutput, once the queue's
// records and the caller's frame exist.
#include <gtest/gtest.h>

#include <vector>

#include "road.h"
#include "road_frames.h"
#include "road_records.h"
#include "testing/noalloc.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;

int pushAndTake(TRN_handleS *h, const std::vector<float> &in, DataFrame *frame)
{
  int got = 0;
  for (std::size_t pos = 0; pos + 1024 <= in.size(); pos += 1024) {
    trn_process_f(h, in.data() + pos, 1024);
    while (getSpectralOutput(h, &frame, 1) > 0)
      ++got;
  }
  return got;
}

TEST(RoadRig, SteadyPushAndFramesAllocateNothing)
{
  trntest::roadInit();
  trntest::installTestModules(true);
  AnaSyntCommonParams c;
  c.windowType = 6;
  c.windowSize = 2205;
  c.sampleRate = 44100;
  c.transposeMode = 3;
  c.vuRemix = 1;
  SpectrumParams s;
  TRN_handleS *h =
      initMultiAnalyses(c, 2205.0 / 221.0, &s, nullptr, nullptr, nullptr, nullptr, 0, false);
  ASSERT_NE(h, nullptr);
  DataFrame *frame = createDataFrame();
  std::vector<float> in(44032, 0.125f);
  ASSERT_GT(pushAndTake(h, in, frame), 100); // warm up
  {
    tavotest::noalloc::Counter counter;
    const int got = pushAndTake(h, in, frame);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GE(got, 44032 / 221); // one frame per hop
    EXPECT_LE(got, 44032 / 221 + 1);
  }
  destroyDataFrame(frame);
  trn_deinit(h);
}

// A combined handle: the front end's frames go through the frame slots to the
// post-processors without allocating once the records exist.
TEST(RoadRig, FrontEndHandOverAllocatesNothing)
{
  trntest::roadInit();
  trntest::installTestModules();
  trntest::installFrameModules();
  SpectrumParams s;
  VufParams u = trntest::vufRecord();
  TRN_handleS *h = initMultiAnalyses(trntest::segmentationCommon(), trntest::kSegmentationOverlap,
                                     &s, nullptr, nullptr, &u, nullptr, 0, true);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->postProcessors.size(), 2u);
  P_handle *vufEngine = h->postProcessors[1].engine;
  DataFrame *frame = createDataFrame();
  std::vector<float> in(44032, 0.125f);
  auto run = [&] {
    int got = 0;
    for (std::size_t pos = 0; pos + 1024 <= in.size(); pos += 1024) {
      trn_process_f(h, in.data() + pos, 1024);
      while (getSpectralOutput(h, &frame, 1) > 0)
        ++got;
      while (getOutput(vufEngine, &frame, 1) > 0) {
      }
    }
    return got;
  };
  ASSERT_GT(run(), 100); // warm up
  {
    tavotest::noalloc::Counter counter;
    const int got = run();
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GE(got, 44032 / 224);
  }
  destroyDataFrame(frame);
  trn_deinit(h);
}

} // namespace
