// Test modules for the four factory entries of the segmentation vector: a
// memory input that hands out one frame per hop, two pass-through stages,
// and a data output that queues one record per frame.
#ifndef TORNEL_TESTS_ROAD_MODULES_H
#define TORNEL_TESTS_ROAD_MODULES_H

#include <atomic>
#include <cmath>

#include "tornel/data/connexion.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/IODataTag.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/module.h"
#include "tornel/kernel/trn.h"

namespace trntest {

// Replaces engine stages with stubs, so the frame flow can be tested without real signal
// processing. The input module makes one DataFrame, and connect hands that same pointer through
// the pass stages to the output, so a value, time or end-of-stream mark written by the input is
// seen downstream without copying. Modules meet the feeding side through Globals: the ring, the
// count of samples still required, the end-of-input flag and the output queue. The factory table
// is global, so installTestModules must run before the modules are created.
inline std::atomic<int> &inputRuns()
{
  static std::atomic<int> n{0};
  return n;
}

class TestInput : public Module {
public:
  TestInput(Globals *g, ParametresCanal *p, int ch, int track)
      : Module("ica-num-mem", g, 0x003, ch),
        mTrack(track)
  {
    const int nch = g->mNumChannels > 0 ? g->mNumChannels : 1;
    mWindow = p->mWindowSamples > 0 ? p->mWindowSamples : 64;
    // The lower bound keeps a tiny step from rounding to 0, which would leave no samples required
    // after a frame and let run deliver frames without new input. A step of 220.6 gives 221, 0.3
    // gives 1.
    mHop = std::max(1, int(std::lround(p->mStepSamples)));
    g->mMemoryInput[track] = true;
    g->mInputRing[track].assign(std::size_t(mWindow) * std::size_t(nch), 0.0f);
    // The first frame waits for a whole window, later ones for one hop. The feeding side has to
    // count this down; run only tests and rearms it.
    g->mRequiredFrames[track] = mWindow;
    g->mSampleRate = p->mSampleRate > 0 ? p->mSampleRate : 44100;
    mRate = p->mSampleRate;
    mOut = new_connexion(18, 0x800, true);
    mOut->mWriter = this;
  }
  int run(bool) override
  {
    ++inputRuns();
    // Missing samples are tested before the end of input, so a frame already complete is still
    // delivered, while a partial hop left at the end is dropped.
    if (mGlobals->mRequiredFrames[mTrack] > 0) {
      if (!mGlobals->mEndOfInput.load())
        return 1;
      mOut->fhead.mEndOfStream = true;
      return -1;
    }
    const std::vector<float> &ring = mGlobals->mInputRing[mTrack];
    mOut->mBD[0] = ring.empty() ? 0.0f : ring[0];
    // The first frame has time 0. With hop 221 at 44100 Hz the fourth (mFrames = 3) gets 663 /
    // 44100, about 0.01503 s.
    mOut->fhead.mInTime = double(mFrames) * mHop / mGlobals->mSampleRate;
    ++mFrames;
    mGlobals->mRequiredFrames[mTrack] = mHop;
    return 0;
  }
  int mTrack, mWindow, mHop;
  double mRate;
  long long mFrames = 0;
};

class TestPass : public Module {
public:
  TestPass(const char *name, Globals *g, int ch, int track, int fft) : Module(name, g, 0x100, ch)
  {
    // Zero leaves the track's FFT size alone, so the raw-fft stage does not overwrite the 4096 set
    // by the fft stage.
    if (fft > 0)
      g->mFftSize[track] = fft;
  }
  DataFrame *connect(DataFrame *in) override
  {
    // Input and output are one frame here, which is why the destructor clears mOut: the frame
    // belongs to the input module.
    mIn = mOut = in;
    return in;
  }
  int run(bool) override { return mIn && mIn->fhead.mEndOfStream ? -1 : 0; }
  ~TestPass() override { mOut = nullptr; } // the input's frame
};

class TestDataOut : public Module {
public:
  TestDataOut(Globals *g, int ch) : Module("oca-data-mem", g, 0x803, ch, MODULE_FEMALE)
  {
    g->mMemoryOutput = true;
  }
  DataFrame *connect(DataFrame *in) override
  {
    mIn = in;
    mGlobals->mDataOutputReady = true;
    return nullptr;
  }
  int run(bool) override
  {
    using namespace trn_2_103_6;
    if (mIn && mIn->fhead.mEndOfStream)
      return -1;
    IODataTag *r = nullptr;
    auto recycled = mGlobals->mOutQueue.take_recycled();
    if (recycled)
      r = recycled;
    // The cast is unchecked, so a queue must carry records of one output class only. Each field is
    // set again below because a recycled record still holds old values.
    auto *rec = static_cast<AmpldBSpecInfoTagged *>(r ? r : new AmpldBSpecInfoTagged);
    rec->channel = mChannel;
    rec->time = mIn ? mIn->fhead.mInTime : 0.0;
    rec->amplitudes.assign(1, mIn ? mIn->mBD[0] : 0.0f);
    mGlobals->mOutQueue.push_back(rec);
    return 1;
  }
};

// The same output with whole frames (tag 8) as the memory data-frame output
// delivers them.
class TestFrameOut : public TestDataOut {
public:
  using TestDataOut::TestDataOut;
  int run(bool) override
  {
    using namespace trn_2_103_6;
    if (mIn && mIn->fhead.mEndOfStream)
      return -1;
    IODataTag *r = mGlobals->mOutQueue.take_recycled();
    auto *rec = static_cast<DataFrameTagged *>(r ? r : new DataFrameTagged(18));
    if (mIn)
      rec->frame.assignTo(*mIn, false);
    mGlobals->mOutQueue.push_back(rec);
    return 1;
  }
};

inline Module *makeInput(Globals *g, ParametresCanal *p, int ch, int track)
{
  return new TestInput(g, p, ch, track);
}
inline Module *makeRawFft(Globals *g, int ch, int track, ParametresAnalyseur &, bool)
{
  return new TestPass("raw-fft", g, ch, track, 0);
}
inline Module *makeFft(ParametresAnalyseur *, Globals *g, int ch, int track)
{
  return new TestPass("fft", g, ch, track, 4096);
}
inline Module *makeDataOut(Globals *g, int ch)
{
  return new TestDataOut(g, ch);
}
inline Module *makeFrameOut(Globals *g, int ch)
{
  return new TestFrameOut(g, ch);
}
inline bool isTestInput(Module *m, bool &forward, double &rate)
{
  // Set even when the module is no test input; callers should go by the return value.
  forward = true;
  auto *in = dynamic_cast<TestInput *>(m);
  rate = in ? in->mRate : 0;
  return in != nullptr;
}

// The four entries the segmentation vector reaches.
// frames: the output queues whole frames, else one amplitude per frame.
inline void installTestModules(bool frames = false)
{
  trn_internal::TRNFactoryTable &t = trn_internal::gTRNFactories;
  t.canal_num_mem = makeInput;
  t.raw_fft = makeRawFft;
  t.fft = makeFft;
  t.ocanal_data_mem = frames ? makeFrameOut : makeDataOut;
  t.inputChannel = isTestInput;
}

} // namespace trntest

#endif
