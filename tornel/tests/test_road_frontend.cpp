// A combined handle: the raw FFT front end reads the samples, and each hop's
// frames go through the frame slots into the post-processor engines, whose
// frame inputs read them.
#include <gtest/gtest.h>

#include "road.h"
#include "road_frames.h"
#include "road_records.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;
using trntest::lastError;

class FrontEnd : public ::testing::Test {
protected:
  void SetUp() override
  {
    trntest::roadInit();
    saved = trn_internal::gTRNFactories;
    trntest::installTestModules();
    trntest::installFrameModules();
  }
  void TearDown() override { trn_internal::gTRNFactories = saved; }
  trn_internal::TRNFactoryTable saved;
};

TEST_F(FrontEnd, PostProcessorsReadTheFrontEndsFrames)
{
  SpectrumParams s;
  VufParams u = trntest::vufRecord();
  TRN_handleS *h = initMultiAnalyses(trntest::segmentationCommon(), trntest::kSegmentationOverlap,
                                     &s, nullptr, nullptr, &u, nullptr, 0, true);
  ASSERT_NE(h, nullptr) << lastError();
  EXPECT_EQ(h->kind, 64);
  ASSERT_EQ(h->postProcessors.size(), 2u);
  EXPECT_EQ(h->postProcessors[0].kind, KIND_SPECTRUM);
  EXPECT_EQ(h->postProcessors[1].kind, KIND_VUF);
  // Each post-processor reads frames, not samples.
  for (const PostProcessor &p : h->postProcessors)
    EXPECT_EQ(static_cast<Globals *>(p.engine)->mInputKind, 1);

  // One second in blocks.
  const int hop = 224, window = 2205, total = 44100;
  std::vector<float> in(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i)
    in[std::size_t(i)] = float(i) / total;
  std::vector<double> times, vufTimes;
  DataFrame *f = createDataFrame();
  P_handle *vufEngine = h->postProcessors[1].engine;
  auto drain = [&] {
    while (getSpectralOutput(h, &f, 1) == 1)
      times.push_back(getInTime(f));
    while (getOutput(vufEngine, &f, 1) == 1)
      vufTimes.push_back(getInTime(f));
  };
  for (int at = 0; at < total; at += 4410) {
    ASSERT_GE(trn_process_f(h, in.data() + at, 4410), 0) << lastError();
    BufferSizes b;
    getOBufSizes(h, b);
    EXPECT_EQ(b.vuf, b.spectrum); // both post-processors got every frame
    drain();
  }
  // The front end's queue is empty: its frames moved on.
  EXPECT_EQ(h->engine->mOutQueue.size(), 0u);
  const int frames = 1 + (total - window) / hop;
  EXPECT_EQ(trntest::TestFrameInput::taken(), 2 * frames);
  ASSERT_EQ(int(times.size()), frames);
  EXPECT_EQ(vufTimes, times);
  for (int k = 0; k < frames; ++k)
    EXPECT_DOUBLE_EQ(times[std::size_t(k)], double(k) * hop / total) << k;
  // To the end: nothing more to come, and the post-processors finish.
  for (int i = 0; i < 10 && trn_finish(h, 1) > 0; ++i)
    drain();
  EXPECT_EQ(trn_finish(h, 1), 0);
  EXPECT_EQ(int(times.size()), frames);
  for (const PostProcessor &p : h->postProcessors)
    EXPECT_EQ(p.engine->mParts[0].mState.load(), -1);
  destroyDataFrame(f);
  trn_deinit(h);
}

} // namespace
