/*
 * Sets up the state for processing spectral peaks: the constructor binds the transient parameters
 * of one channel, setSize makes the work arrays for an FFT size and sample rate, and reset clears
 * the running state without giving up the arrays. The constructor's choices decide which arrays
 * setSize sizes, so the parameters must be bound first.
 */
#include "tornel/analysis/PeakProcessor.h"

#include "analysis/vector_fill.h"

#include "tornel/kernel/trn.h"

using trn_internal::zeroFill;

namespace {

// A length of n; the existing values stay, new ones are 0.
template <class V> void sizeTo(V &v, int n)
{
  v.resize(n < 0 ? 0 : n);
}

// A relaxation that a break-point function or a real-time slot drives.
bool varies(const ParameterHandler<false> &h)
{
  return h.mTimes.size() > 1 || h.mSlot >= 0;
}

} // namespace

PeakProcessor::PeakProcessor(Globals *g, const ParametresAnalyseur &p, int channel, int source)
    : mGlobals(g),
      mSource(source)
{
  mTransPreserve = p.mPSwitch;
  dorix::DoriXVectorDC<double> &rt = g->mRtParams;
  mTrRelax.mSpec = p.mTdRelax;
  if (mTrRelax.init_nosc_from_local(rt, channel, -1.0f)) {
    bool keep = true;
    // A fixed negative relaxation means none is wanted. One that varies is kept whatever it starts
    // with, since its value at time 0 says nothing about later ones.
    if (!varies(mTrRelax) && mTrRelax(0.0, rt) < 0)
      keep = false;
    if (keep) {
      mTrRelaxTo.mSpec = p.mTdRelaxTo;
      mTrRelaxTo.init_from_local(rt, channel, 1.0f);
    } else {
      // The binding is undone completely; mBound in particular must be false, because setSize
      // reads it to decide whether the relaxation arrays are needed.
      bpf_FreeBreakPoint(mTrRelax.mBreakPoint);
      mTrRelax.mBreakPoint = nullptr;
      mTrRelax.mTimes = dorix::VectorRange<float>();
      mTrRelax.mValues = dorix::VectorRange<float>();
      mTrRelax.mConstant = 0;
      mTrRelax.mSlot = -1;
      mTrRelax.mBound = false;
    }
  }
  mTrAmpFac.mSpec = p.mTdAmpFac;
  mTrAmpFac.init_from_local(rt, channel, 1.0f);
  mTdForceRelax = p.mTdForceRelax;
  mPeakReplaceLim = static_cast<float>(p.mPdMinMax);
  mForcedHarmonics.resize(static_cast<int>(p.mVuRepSet.size()));
  for (int i = 0; i < mForcedHarmonics.size(); ++i)
    mForcedHarmonics[i] = p.mVuRepSet[i];
}

PeakProcessor::~PeakProcessor() = default;

void PeakProcessor::setSize(int fftSize, double sampleRate)
{
  const int N = fftSize;
  // A real signal's spectrum has N/2 + 1 distinct bins: N = 4096 gives 2049, spaced about 10.77 Hz
  // apart at 44100 Hz.
  const int bins = N / 2 + 1;
  mFftSize = N;
  mSampleRate = sampleRate;
  mInvSampleRate = 1.0 / sampleRate;
  mBinHz = static_cast<float>(sampleRate / N);
  mFrameTime = 0;
  if (mTransPreserve) {
    if (mTrRelax.mBound) {
      sizeTo(mTransientAmp, bins);
      sizeTo(mRemixDecay, bins);
    }
    sizeTo(mRemixFactors, bins);
  }
  mPeakCplx.reserve(bins);
  mShiftedCplx.reserve(bins);
  mRefCplx.reserve(bins);
  mPeakAmpWork.reserve(bins);
  mPeakFreqWork.reserve(bins);
  mPeakBinWork.reserve(bins);
  sizeTo(mBinFlags, N);
  zeroFill(mBinFlags);
  sizeTo(mBinWork, N);
  mSpecWork.reserve(N + 2);
  mWorkA.reserve(N);
  mWorkB.reserve(N);
  mIndexWork.reserve(N);
  reserveReplacement(N);
}

void PeakProcessor::reset()
{
  // Only the contents are zeroed; the sizes made by setSize stay, so processing can go on without
  // another setSize.
  zeroFill(mTransientAmp);
  zeroFill(mRemixDecay);
  zeroFill(mRemixFactors);
  mPeakCplx.resize(0);
  mRemixJustReset = true;
}
