/*
 * Writes the samples of each channel into one output buffer shared through Globals, with
 * non-finite samples replaced by 0. Work that concerns the channels together, such as sizing the
 * buffer, raising the end flags and updating the frame count, is left to the last channel so that
 * it happens once per round. Clipping is remembered in a shared flag until reset.
 */
#include "tornel/channels/ocanal-mem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

// Nearest integer, ties to even, whatever the rounding mode.
std::int64_t roundHalfEven(double v)
{
  // std::round moves ties away from zero, so they are redone on half the value: 2.5 gives 2 *
  // round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
  double r = std::round(v);
  if (std::fabs(v - std::trunc(v)) == 0.5)
    r = 2 * std::round(v / 2);
  return static_cast<std::int64_t>(r);
}

// Stores finite samples as they are and a non-finite one as 0; with
// `gather`, keeps the largest magnitude of the finite ones.
template <bool gather> struct FiniteOnly {
  float max = 0.0f;
  float operator()(float x)
  {
    if (!std::isfinite(x))
      return 0.0f;
    if (gather && std::fabs(x) > max)
      max = std::fabs(x);
    return x;
  }
  float value() const { return max; }
};

} // namespace

Ocanal_Mem::Ocanal_Mem(Globals *g, int channel)
    : Module("ocanal-mem module", g, 0x702, channel, MODULE_FEMALE)
{
  mType2 = 1;
  // This clears the shared buffer and counters, so the channels have to be constructed before any
  // of them stores sound.
  reset();
}

bool Ocanal_Mem::isLast() const
{
  return mChannel + 1 == mGlobals->mNumChannels;
}

DataFrame *Ocanal_Mem::connect(DataFrame *in)
{
  if (isLast() && in)
    mGlobals->mOutBuffer.initBuffers(in->mConnLimit, mGlobals->mNumChannels);
  Module::connect(in);
  if (in)
    mGlobals->mSampleRate = in->fhead.mSampleRate;
  return in;
}

int Ocanal_Mem::run(bool)
{
  Globals &g = *mGlobals;
  const DataFrame &in = *mIn;
  if (in.fhead.mEndOfStream) {
    if (isLast()) {
      dorix::DoriXVector<int> &flags = g.mOutBuffer.endFlags();
      for (int c = 0; c < flags.size(); ++c)
        flags[c] = 1;
    }
    return -1;
  }
  // At most the frame's buffer.
  const int n = std::min(in.fhead.mWindowSize, in.mBD.length);
  // An empty frame returns here, before the last channel updates the frame count.
  if (n <= 0)
    return 0;
  // Once a peak above 1 has been seen the flag cannot change before reset, so later blocks skip
  // the search for the peak.
  if (!g.mOutputClipped) {
    FiniteOnly<true> mod;
    if (g.mOutBuffer.storeData(in.mBD.data, n, mChannel, mod) > 1.0f)
      g.mOutputClipped = true;
  } else {
    FiniteOnly<false> mod;
    g.mOutBuffer.storeData(in.mBD.data, n, mChannel, mod);
  }
  if (isLast()) {
    g.mOSControl.mAnaUseStandard = true;
    g.mOSControl.mSynUseStandard = true;
    const dorix::DoriXVectorDC<double> &t = in.fhead.origTimes;
    // The last original time in seconds becomes a frame count: 1.5 s at 44100 Hz is 66150. With no
    // times the result is NAN, which fails the comparison below and keeps the old count. The limit
    // also keeps the conversion within 64 bits.
    const double end = t.length > 0 ? t[t.length - 1] * g.mCurrentSampleRate : NAN;
    if (std::fabs(end) < 9.0e18)
      g.mFramesOut = roundHalfEven(end);
  }
  return 0;
}

void Ocanal_Mem::print()
{
  ComplexParamMess(LookupMessage("ocanal-son:srate"), mGlobals->mSampleRate / 1000);
}

void Ocanal_Mem::reset()
{
  Globals &g = *mGlobals;
  g.mOutBuffer.reset();
  g.mOutputClipped = false;
  g.mFramesOut = 0;
  g.mOSControl.useStartOS();
}

Module *new_ocanal_mem(Globals *g, int channel)
{
  const ParametresOcanalSon &o = g->mOutputParams;
  if (o.mSampleCode == 1 || o.mSampleSize != 4)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("ocanal-mem:unsupportedpacktype"));
  std::unique_ptr<Ocanal_Mem> m = std::make_unique<Ocanal_Mem>(g, channel);
  m->mOut = nullptr;
  g->mMemoryOutput = true;
  return m.release();
}

const char *version_ocanalmem()
{
  return "ocanal-mem 1.0";
}
