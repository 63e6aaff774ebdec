// The data road of the segmentation configuration, module by module: the
// memory sample input channel feeding the data output channel under full
// data-frame output, 10 s of seeded noise pushed one hop at a time and the
// frames read back as the library's frame reader does.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "testing/python.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/trn.h"

using namespace trn_2_103_6;

namespace {

constexpr int kRate = 44100, kWindow = 2205, kHop = 221;

struct Read {
  std::vector<double> times;
  std::vector<float> samples; // the windows one after the other
  int groups = 0;
  bool ended = false;
};

// Copies whole queued frame records into the caller's frame and recycles
// them, as getSpectralOutput does for one channel.
void readFrames(Globals &g, DataFrameAna &frame, Read &out)
{
  TRNQueue<IODataTag *> &q = g.mOutQueue;
  while (g.mDataOutputReady && q.size() > 0 && q.front()->tag == trn_2_103_6::TAG_DATAFRAME) {
    frame.assignTo(static_cast<DataFrameTagged *>(q.front())->frame, true);
    q.recycle_front();
    out.times.push_back(frame.fhead.mInTime);
    out.samples.insert(out.samples.end(), frame.mBD.begin(),
                       frame.mBD.begin() + frame.fhead.mWindowSize);
    ++out.groups;
  }
}

Read runChain(const std::vector<float> &x)
{
  Globals g;
  g.mNumChannels = 1;
  g.mOSControl.mAnaStandard = 9.977376;
  g.mFullDataFrameOutput = true;
  ParametresCanal &p = g.mChannelParams[0];
  p.mChannelType = "num-mem";
  p.mSampleRate = kRate;
  p.mWindowSamples = kWindow;
  std::unique_ptr<Canal_Num_Mem> in(new_canal_num_mem(&g, &p, 0, 0));
  std::unique_ptr<Module> out(new_ocanal_data_mem(&g, 0));
  out->connect(in->mOut);
  DataFrameAna frame;
  Read r;
  std::vector<float> &ring = g.mInputRing[0];
  auto runPatch = [&] {
    const int a = in->run(true);
    const int b = out->run(true);
    EXPECT_EQ(a, b);
    return a;
  };
  // One hop of samples per push; the patch runs while the input needs none.
  for (std::size_t pos = 0; pos < x.size(); pos += kHop) {
    for (std::size_t i = pos; i < std::min(x.size(), pos + kHop); ++i) {
      ring[static_cast<std::size_t>(g.mWritePos[0]++)] = x[i];
      if (g.mWritePos[0] >= static_cast<int>(ring.size()))
        g.mWritePos[0] = 0;
      if (--g.mRequiredFrames[0] <= 0) {
        runPatch();
        readFrames(g, frame, r);
      }
    }
  }
  g.mEndOfInput = true;
  for (int guard = 0; guard < 100; ++guard) {
    if (runPatch() < 0) {
      r.ended = in->mOut->fhead.mEndOfStream;
      break;
    }
    readFrames(g, frame, r);
  }
  EXPECT_EQ(g.mOutQueue.size(), 0u);
  return r;
}

TEST(Chain, TenSecondsOfNoiseThroughInputAndDataOutput)
{
  std::mt19937 rng(64);
  std::normal_distribution<float> n(0.0f, 0.3f);
  std::vector<float> x(static_cast<std::size_t>(10 * kRate));
  for (float &v : x)
    v = n(rng);
  const Read a = runChain(x);
  EXPECT_TRUE(a.ended);
  // Every hop of the input and the frame beyond its end.
  const int K = (10 * kRate) / kHop;
  ASSERT_EQ(a.groups, K + 2);
  for (int k = 0; k < a.groups; ++k)
    ASSERT_EQ(a.times[std::size_t(k)], double(kHop) * k / kRate) << k;
  std::vector<float> first;
  for (int k = 0; k < a.groups; ++k)
    first.push_back(float(kHop * k - (kWindow - 1) / 2));
  const std::vector<double> want =
      tavotest::numpy("W = 2205\n"
                      "x = np.concatenate([np.zeros(W, np.float32), ins[0], np.zeros(4 * W, "
                      "np.float32)])\n"
                      "out = np.concatenate([x[int(s) + W:int(s) + 2 * W] for s in ins[1]])",
                      {x, first});
  ASSERT_EQ(want.size(), a.samples.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < want.size(); ++i)
    bad += want[i] != a.samples[i];
  EXPECT_EQ(bad, 0u);
  // A second run gives the same bits.
  const Read b = runChain(x);
  EXPECT_EQ(a.times, b.times);
  EXPECT_EQ(a.samples, b.samples);
}

} // namespace
