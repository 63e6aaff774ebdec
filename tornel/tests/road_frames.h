// Test modules of the frame road: a frame input that reads the frame slots,
// the front end's raw FFT output, the analysers of the other analysis kinds
// and a resampler and sound output that pass frames on.
#ifndef TORNEL_TESTS_ROAD_FRAMES_H
#define TORNEL_TESTS_ROAD_FRAMES_H

#include "road_modules.h"
#include "tornel/kernel/IODataFrameTag.h"

namespace trntest {

using trn_2_103_6::FftFrameTagged;
using trn_2_103_6::IODataTag;

// A frame input: takes the frame of its channel from the slots, keeps its
// time and first value, and empties the slot.
class TestFrameInput : public Module {
public:
  TestFrameInput(Globals *g, int ch, int track, ParametresCanal *p)
      : Module("ica-specdata", g, 0x006, ch),
        mTrack(track)
  {
    g->mFrameInput[track] = true;
    g->mSampleRate = p->mSampleRate;
    mOut = new_connexion(18, 0x800, true);
    mOut->mWriter = this;
  }
  int run(bool) override
  {
    auto &slots = mGlobals->mFrameSlots[mTrack];
    const std::size_t c = std::size_t(mChannel);
    if (c < slots.size() && slots[c]) {
      const DataFrame *f = slots[c];
      mOut->fhead.mInTime = f->fhead.mInTime;
      mOut->mBD[0] = f->mBD.size() > 0 ? f->mBD[0] : -1.0f;
      slots[c] = nullptr;
      ++taken();
      return 0;
    }
    if (mGlobals->mEndOfInput.load()) {
      mOut->fhead.mEndOfStream = true;
      return -1;
    }
    return 1;
  }
  static int &taken()
  {
    static int n = 0;
    return n;
  }
  int mTrack;
};

// The front end's output: one raw FFT record per frame, with its time and
// first value.
class TestFftOut : public TestDataOut {
public:
  using TestDataOut::TestDataOut;
  int run(bool) override
  {
    if (mIn && mIn->fhead.mEndOfStream)
      return -1;
    IODataTag *r = mGlobals->mOutQueue.take_recycled();
    auto *rec = static_cast<FftFrameTagged *>(r ? r : new FftFrameTagged(18));
    rec->frame.fhead.mInTime = mIn ? mIn->fhead.mInTime : 0.0;
    if (rec->frame.mBD.size() > 0)
      rec->frame.mBD[0] = mIn ? mIn->mBD[0] : 0.0f;
    mGlobals->mOutQueue.push_back(rec);
    return 1;
  }
};

inline Module *makeFrameInput(Globals *g, int ch, int track, ParametresCanal *p)
{
  return new TestFrameInput(g, ch, track, p);
}

// Frame inputs feed the post-processors, which deliver whole frames; the
// front end delivers raw FFT records.
inline Module *makeOutput(Globals *g, int ch)
{
  if (g->mInputKind == 1)
    return new TestFrameOut(g, ch);
  return new TestFftOut(g, ch);
}

// The analyser binds the real-time slots of its vector with their defaults.
inline Module *makeAnalyser(ParametresAnalyseur *a, Globals *g, int ch, int track)
{
  const int old = g->mRtParams.size();
  if (old < 8) {
    g->mRtParams.resize(8);
    for (int i = old; i < 8; ++i)
      g->mRtParams[i] = 0.0;
  }
  return makeFft(a, g, ch, track);
}

inline bool isInput(Module *m, bool &forward, double &rate)
{
  if (dynamic_cast<TestFrameInput *>(m)) {
    forward = false;
    rate = 0;
    return true;
  }
  return isTestInput(m, forward, rate);
}

inline Module *makeF0(ParametresAnalyseur *, Globals *g, int ch, int track)
{
  return new TestPass("f0", g, ch, track, 4096);
}
inline Module *makeTenv(ParametresAnalyseur *, Globals *g, int ch, int track)
{
  return new TestPass("tenv", g, ch, track, 4096);
}
inline Module *makeLpc(ParametresAnalyseur *, Globals *g, int ch, int track)
{
  return new TestPass("lpc", g, ch, track, 0);
}
inline Module *makeResampler(Globals *g, int ch)
{
  return new TestPass("resampler", g, ch, 0, 0);
}

// A sound output that keeps nothing.
class TestSoundOut : public Module {
public:
  TestSoundOut(Globals *g, int ch) : Module("ocanal-mem", g, 0x802, ch, MODULE_FEMALE)
  {
    g->mMemoryOutput = true;
  }
  DataFrame *connect(DataFrame *in) override
  {
    mIn = in;
    return nullptr;
  }
  int run(bool) override { return mIn && mIn->fhead.mEndOfStream ? -1 : 1; }
};
inline Module *makeSoundOut(Globals *g, int ch)
{
  return new TestSoundOut(g, ch);
}

// After installTestModules: frame inputs, the front end's output, the
// analysers of every analysis kind, the resampler and the sound output.
inline void installFrameModules()
{
  trn_internal::TRNFactoryTable &t = trn_internal::gTRNFactories;
  t.canal_specdata = makeFrameInput;
  t.ocanal_data_mem = makeOutput;
  t.fft = makeAnalyser;
  t.f0 = makeF0;
  t.tenv = makeTenv;
  t.lpc = makeLpc;
  t.resampler = makeResampler;
  t.ocanal_mem = makeSoundOut;
  t.inputChannel = isInput;
  TestFrameInput::taken() = 0;
}

} // namespace trntest

#endif
