// The memory sample output channel: the formats it takes, what it stores,
// the clip flag, the duties of the last channel, the start-up oversampling
// and two channels read back interleaved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "road.h"
#include "testing/thrown.h"
#include "tornel/channels/ocanal-mem.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

using namespace trn_2_103_6;

namespace {

struct Out {
  Globals g;
  std::vector<std::unique_ptr<DataFrame>> frames;
  std::vector<std::unique_ptr<Module>> channels;

  explicit Out(int nc, double anaStart = -1, int block = 64)
  {
    trntest::roadInit();
    g.mNumChannels = nc;
    g.mCurrentSampleRate = 44100;
    g.mOutputParams.mSampleSize = 4;
    g.mOutputParams.mSampleCode = 0;
    g.mOSControl.mAnaStart = anaStart;
    for (int c = 0; c < nc; ++c) {
      frames.emplace_back(new_connexion(block, eSIGNAL_REP, false));
      frames.back()->fhead.mSampleRate = 22050;
      channels.emplace_back(new_ocanal_mem(&g, c));
    }
    for (int c = 0; c < nc; ++c)
      channels[c]->connect(frames[c].get());
  }
  // Frame c holds n samples of value v (v + i / 1000 at sample i) at time t.
  int run(int c, int n, float v, double t = 0.5)
  {
    DataFrame &f = *frames[c];
    f.fhead.mWindowSize = n;
    for (int i = 0; i < n; ++i)
      f.mBD[i] = v + float(i) / 1000;
    f.fhead.origTimes.resize(2);
    f.fhead.origTimes[0] = 0;
    f.fhead.origTimes[1] = t;
    return channels[c]->run(true);
  }
};

std::string dieText(Globals &g)
{
  return tavotest::thrownText([&] { std::unique_ptr<Module> m(new_ocanal_mem(&g, 0)); });
}

TEST(MemOutput, OnlyFloat32IsTaken)
{
  trntest::roadInit();
  struct Case {
    int size, code;
    bool taken;
  };
  for (Case c : {Case{2, 1, false}, Case{4, 1, false}, Case{8, 0, false}, Case{2, 0, false},
                 Case{4, 0, true}}) {
    Globals g;
    g.mNumChannels = 1;
    g.mOutputParams.mSampleSize = c.size;
    g.mOutputParams.mSampleCode = c.code;
    const std::string t = dieText(g);
    if (c.taken) {
      EXPECT_EQ(t, "");
      EXPECT_TRUE(g.mMemoryOutput);
    } else {
      EXPECT_EQ(t, std::string("\n*** ERROR: ") + LookupMessage("ocanal-mem:unsupportedpacktype") +
                       "\n")
          << c.size << " " << c.code;
      EXPECT_FALSE(g.mMemoryOutput);
    }
  }
  Out o(1);
  Module &m = *o.channels[0];
  EXPECT_STREQ(m.mName, "ocanal-mem module");
  EXPECT_EQ(m.mType, 0x702);
  EXPECT_EQ(m.mType2, 1);
  EXPECT_EQ(m.mKind, MODULE_FEMALE);
  EXPECT_EQ(m.mOut, nullptr);
  EXPECT_DOUBLE_EQ(o.g.mSampleRate, 22050);
}

TEST(MemOutput, EmptyFrameStoresNothing)
{
  Out o(1, 4);
  EXPECT_FALSE(o.g.mOSControl.mAnaUseStandard);
  EXPECT_EQ(o.run(0, 0, 0.5f), 0);
  EXPECT_EQ(o.g.mOutBuffer.writePosition(0), 0);
  EXPECT_EQ(o.g.mFramesOut, 0);
  EXPECT_FALSE(o.g.mOSControl.mAnaUseStandard);
}

TEST(MemOutput, ClipFlag)
{
  Out o(1);
  EXPECT_EQ(o.run(0, 1, 1.0f), 0);
  EXPECT_FALSE(o.g.mOutputClipped);
  EXPECT_EQ(o.run(0, 1, -1.0f), 0);
  EXPECT_FALSE(o.g.mOutputClipped);
  EXPECT_EQ(o.run(0, 1, 1.0001f), 0);
  EXPECT_TRUE(o.g.mOutputClipped);
  EXPECT_EQ(o.run(0, 4, 0.0f), 0);
  EXPECT_TRUE(o.g.mOutputClipped);
  // Stored as they are: no clipping.
  std::vector<float> back(16);
  ASSERT_EQ(o.g.mOutBuffer.writePosition(0), 7);
  o.g.mOutBuffer.getData(back.data(), 7);
  EXPECT_FLOAT_EQ(back[2], 1.0001f);
  o.channels[0]->reset();
  EXPECT_FALSE(o.g.mOutputClipped);
  EXPECT_EQ(o.g.mOutBuffer.writePosition(0), 0);
}

TEST(MemOutput, NonFiniteSamplesAndTimes)
{
  // Non-finite samples are stored as 0 and do not count as clipping; a
  // non-finite or huge end time leaves the position where it was.
  Out o(1);
  ASSERT_EQ(o.run(0, 1, 0.25f, 1.0), 0);
  ASSERT_EQ(o.g.mFramesOut, 44100);
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (float v : bad) {
    ASSERT_EQ(o.run(0, 2, v, NAN), 0);
    EXPECT_EQ(o.run(0, 1, 0.5f, 1e300), 0);
  }
  EXPECT_FALSE(o.g.mOutputClipped);
  EXPECT_EQ(o.g.mFramesOut, 44100);
  std::vector<float> back(16);
  ASSERT_EQ(o.g.mOutBuffer.writePosition(0), 10);
  o.g.mOutBuffer.getData(back.data(), 10);
  EXPECT_EQ(back,
            (std::vector<float>{0.25f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0}));
}

TEST(MemOutput, StartUpOversampling)
{
  struct Case {
    double start;
    double beforeOutput;
  };
  for (Case c : {Case{4, 4}, Case{8, 8}, Case{-1, 8}}) {
    Out o(1, c.start);
    EXPECT_EQ(o.g.mOSControl.analysis(), c.beforeOutput) << c.start;
    o.run(0, 8, 0.1f);
    EXPECT_EQ(o.g.mOSControl.analysis(), 8) << c.start;
    o.channels[0]->reset();
    EXPECT_EQ(o.g.mOSControl.analysis(), c.beforeOutput) << c.start;
  }
  // One patch per channel: every channel's reset arms the start-up again, as
  // construction does, and the last channel's output ends it.
  Out o(2, 4);
  o.g.mPatches.resize(2, nullptr);
  o.run(0, 8, 0.1f);
  o.run(1, 8, 0.1f);
  EXPECT_EQ(o.g.mOSControl.analysis(), 8);
  for (auto &ch : o.channels)
    ch->reset();
  EXPECT_EQ(o.g.mOSControl.analysis(), 4);
  o.g.mPatches.clear();
}

TEST(MemOutput, TwoChannelsInterleaved)
{
  Out o(2, 4, 32);
  // Only the last channel sized the buffer, with its frame's block length.
  EXPECT_EQ(o.g.mOutBuffer.getNumChannels(), 2);
  EXPECT_EQ(o.g.mOutBuffer.getBufferFrames(), 32);
  // Channel 0 stores only.
  EXPECT_EQ(o.run(0, 20, 0.25f, 0.5), 0);
  EXPECT_EQ(o.g.mFramesOut, 0);
  EXPECT_FALSE(o.g.mOSControl.mAnaUseStandard);
  // The last sets the position (0.5 s at 44.1 kHz) and ends the start-up.
  EXPECT_EQ(o.run(1, 20, -0.5f, 0.5), 0);
  EXPECT_EQ(o.g.mFramesOut, 22050);
  EXPECT_TRUE(o.g.mOSControl.mAnaUseStandard);
  o.run(0, 20, 0.5f, 1.0);
  o.run(1, 20, -0.25f, 1.0);
  // Ties to even: 2.5 samples.
  o.run(0, 1, 0, 2.5 / 44100);
  o.run(1, 1, 0, 2.5 / 44100);
  EXPECT_EQ(o.g.mFramesOut, 2);
  std::vector<float> back(82, 9);
  ASSERT_EQ(o.g.mOutBuffer.getData(back.data(), 41), 41);
  for (int i = 0; i < 20; ++i) {
    EXPECT_FLOAT_EQ(back[2 * i], 0.25f + float(i) / 1000);
    EXPECT_FLOAT_EQ(back[2 * i + 1], -0.5f + float(i) / 1000);
    EXPECT_FLOAT_EQ(back[40 + 2 * i], 0.5f + float(i) / 1000);
    EXPECT_FLOAT_EQ(back[40 + 2 * i + 1], -0.25f + float(i) / 1000);
  }
  // The end: every channel -1, only the last sets the end flags.
  o.frames[0]->fhead.mEndOfStream = true;
  o.frames[1]->fhead.mEndOfStream = true;
  EXPECT_EQ(o.channels[0]->run(true), -1);
  dorix::DoriXVector<int> &flags = o.g.mOutBuffer.endFlags();
  ASSERT_EQ(flags.size(), 2);
  EXPECT_EQ(flags[0] + flags[1], 0);
  EXPECT_EQ(o.channels[1]->run(true), -1);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(o.channels[1]->run(true), -1);
}

TEST(MemOutput, CopiesAtMostTheFrameBuffer)
{
  Out o(1, -1, 8);
  o.frames[0]->fhead.mWindowSize = 1000;
  EXPECT_EQ(o.channels[0]->run(true), 0);
  EXPECT_EQ(o.g.mOutBuffer.writePosition(0), 8);
}

} // namespace
