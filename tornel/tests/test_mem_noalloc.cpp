// Steady runs of the data inputs allocate nothing: the packed-spectrum input
// and the analysis-frame input folding two queued groups per hop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/noalloc.h"
#include "tornel/channels/ica-datamem.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"

namespace {

// Both tests warm a module up with five runs, then start an allocation counter and expect 200
// further runs to leave it at zero. They share this builder for a one-channel setup at 44100 Hz
// whose window and FFT are both 1024 samples. Each test declares its own setup before the module
// built on it, so the module is destroyed first.
std::unique_ptr<Globals> globals()
{
  auto g = std::make_unique<Globals>();
  g->mNumChannels = 1;
  g->mChannelParams[0].mSampleRate = 44100;
  g->mChannelParams[0].mWindowSamples = 1024;
  g->mAnalysisParams[0].mFftSize = 1024;
  g->mWindowTable[0].mMaxLength = g->mWindowTable[0].mMinLength = 1024;
  return g;
}

TEST(DataInputRig, PackedSpectraAllocateNothing)
{
  auto g = globals();
  std::unique_ptr<Module> m(
      new_canal_data_mem(g.get(), &g->mChannelParams[0], &g->mAnalysisParams[0], 0, 0));
  for (int i = 0; i < 5; ++i)
    m->run(true);
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 200; ++i) {
    // One value changes before each run, so the counted runs do not all see the same spectrum.
    g->mDataBuffer[0][i % 1026] = float(i);
    m->run(true);
  }
  EXPECT_EQ(counter.count(), 0);
}

TEST(DataInputRig, FoldingAnalysisFramesAllocatesNothing)
{
  auto g = globals();
  g->mRtParams.resize(4);
  std::unique_ptr<Module> m(new_canal_analysisdata(g.get(), 0, 0, &g->mChannelParams[0]));
  std::vector<std::unique_ptr<DataFrameAna>> frames;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(std::make_unique<DataFrameAna>(1026, eAMPFREQ_REP));
    DataFrameAna &f = *frames.back();
    f.mFre.resize(513);
    for (int k = 0; k < 513; ++k)
      f.mFre[k] = 43.0f * k + float(i);
    f.mUseFreq = true;
    f.fhead.mInFrameStep = 128;
    f.fhead.mFrameStep = 128;
  }
  std::vector<DataFrame *> &slots = g->mFrameSlots[0];
  // Room for three pointers is taken here and clear() keeps it, so the refill in hop cannot
  // allocate and be counted against the module.
  slots.reserve(3);
  auto hop = [&] {
    slots.clear();
    for (auto &f : frames)
      slots.push_back(f.get());
    return m->run(true);
  };
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(hop(), 0);
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 200; ++i)
    hop();
  EXPECT_EQ(counter.count(), 0);
}

} // namespace
