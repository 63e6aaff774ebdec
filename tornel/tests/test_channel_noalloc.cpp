// Steady runs of the sample input channel and of the data output channel
// allocate nothing: windows, hops and records reuse their storage.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/noalloc.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

using namespace trn_2_103_6;

namespace {

// Feeds samples and runs the channel whenever it needs none; frames made.
long feed(Globals &g, Canal_Num_Mem &c, const float *x, int n)
{
  // Samples go in at the write position kept in Globals, so a second call carries on where the
  // first one stopped.
  std::vector<float> &ring = g.mInputRing[0];
  long frames = 0;
  for (int i = 0; i < n; ++i) {
    // The channel runs before the next sample is stored, and again until its run has raised the
    // request above zero. A request that reaches zero on the last sample is therefore served by
    // the next call, not by this one.
    while (g.mRequiredFrames[0] <= 0) {
      c.run(true);
      ++frames;
    }
    ring[static_cast<std::size_t>(g.mWritePos[0]++)] = x[i];
    if (g.mWritePos[0] >= static_cast<int>(ring.size()))
      g.mWritePos[0] = 0;
    --g.mRequiredFrames[0];
  }
  return frames;
}

struct Case {
  const char *what;
  int subSegs;
  bool modulation, dilation;
};

TEST(ChannelRig, SampleInputRunsAllocateNothing)
{
  const Case cases[] = {{"plain", 1, false, false},
                        {"sub-segments, dilation", 3, false, true},
                        {"modulation", 2, true, true}};
  std::vector<float> x(44100);
  // A ramp that repeats every 441 samples, 100 Hz at this rate, from -0.5 up to 440/441 - 0.5,
  // about 0.498.
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = float(i % 441) / 441.0f - 0.5f;
  for (const Case &k : cases) {
    Globals g;
    g.mNumChannels = 1;
    g.mOSControl.mAnaStandard = 9.977376;
    ParametresCanal &p = g.mChannelParams[0];
    p.mChannelType = "num-mem";
    p.mSampleRate = 44100;
    p.mWindowSamples = 2205;
    p.mNumSubSegs = k.subSegs;
    if (k.modulation) {
      g.mPitchModulation = {5, 7, 10, 20, 0.3};
      g.mEnvModulation = {3, 3, 5, 5, 0};
    }
    if (k.dilation) {
      BPF &d = g.mBreakPoints[BP_DILATE];
      // Clearing first leaves the curve with just the two points added here.
      d.clear();
      d.push_back(0.0, 0.5);
      d.push_back(2.0, 3.0);
    }
    std::unique_ptr<Canal_Num_Mem> c(new_canal_num_mem(&g, &p, 0, 0));
    feed(g, *c, x.data(), 4410); // the first frames size the header vectors
    long frames = 0;
    {
      // The counter lives in its own block, so that building the channel and the first 4410
      // samples stay outside the count.
      tavotest::noalloc::Counter counter;
      frames = feed(g, *c, x.data() + 4410, 30000);
      EXPECT_EQ(counter.count(), 0) << k.what;
    }
    // A channel that hardly ran would also allocate nothing, so the zero above counts only with
    // enough runs behind it.
    EXPECT_GT(frames, 40) << k.what;
  }
}

// Supplies the connection that the output channel reads. Its run does nothing: the test fills mOut
// by hand, and the same frame is read in each round.
class Writer : public Module {
public:
  Writer(Globals *g, int code) : Module("writer", g, 256, 0)
  {
    mOut = new_connexion(1026, code, true);
    mOut->mWriter = this;
  }
  int run(bool) override { return 0; }
};

TEST(ChannelRig, DataOutputRefillsWithoutAllocating)
{
  struct Out {
    const char *what;
    int code, spectrumMode, kind;
    bool full;
  } const cases[] = {{"amplitudes", eAMPFREPS_REP, 0, 0, false},
                     {"complex", eCOMPLEX_REP, 0, 0, false},
                     {"dB of a complex spectrum", eCOMPLEX_REP, 8, 0, false},
                     {"dB of amplitudes", eAMPFREQ_REP, 8, 0, false},
                     {"f0", eAMPFREQ_REP, 0, 6, false},
                     {"whole frames", eSIGNAL_REP, 0, 0, true}};
  for (const Out &k : cases) {
    Globals g;
    g.mNumChannels = 1;
    g.mSpectrumOutputMode = k.spectrumMode;
    g.mFullDataFrameOutput = k.full;
    Writer w(&g, k.code);
    // The values start at 0.5 and rise by 0.001 per index, so index 100 holds 0.6. None is zero,
    // which keeps the decibel cases away from the logarithm of zero.
    for (int i = 0; i < w.mOut->mBD.size(); ++i)
      w.mOut->mBD[i] = 0.5f + 0.001f * float(i);
    w.mOut->fhead.mAnaDataKind = k.kind;
    w.mOut->fhead.mvAnaData.resize(8);
    std::unique_ptr<Module> c(new_ocanal_data_mem(&g, 0));
    c->connect(w.mOut);
    // A reader keeps three records in the queue.
    auto round = [&] {
      c->run(true);
      while (g.mOutQueue.size() > 3)
        g.mOutQueue.recycle_front();
    };
    // Warm-up outside the count. If a run queues one record, the queue first exceeds three in the
    // fourth round, so recycling has begun before counting starts.
    for (int i = 0; i < 5; ++i)
      round();
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 1000; ++i)
      round();
    EXPECT_EQ(counter.count(), 0) << k.what;
  }
}

} // namespace
