// Peak processing of the analysis frames the synthesis module takes in when
// it transforms them itself ("-syntr"): scaling or shifting of the peaks,
// then the envelope steps.
#include <algorithm>
#include <cmath>

#include "libfft/libfft.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/TRNError.h"

namespace {

void zero(dorix::DoriXVector<float> &v)
{
  std::fill(v.begin(), v.end(), 0.0f);
}

// The stored spectrum with the window's linear phase removed, once.
void detrend(DataFrameAna &a, int fftSize)
{
  // mOriCplxRefPos is the guard: 0 is refused, 1 means the phase is already removed, and any other
  // value leads to the removal below. Without it a second call would take the linear phase out
  // twice.
  if (a.mOriCplxRefPos == 0)
    throw trn_2_103_6::InternalError("sfpProcessPeaks:: uninitialized ana->mOriCplxRefPos\n", -1);
  if (a.mOriCplxRefPos == 1)
    return;
  const int n = a.mvOriCplx.length;
  if (n > 0) {
    // The complex bins are handed over as 2 * n interleaved floats, and the result overwrites its
    // own input.
    float *d = reinterpret_cast<float *>(a.mvOriCplx.data);
    libfft::phdetrendc(d, d + 2 * n, d, trn_2_103_6::getWindowSize(&a), fftSize, 1);
  }
  a.mOriCplxRefPos = 1;
}

} // namespace

// Changes the analysis frame in place, so it has to run before the frame is decoded into a grain.
// Peaks are either scaled where they are or shifted to new bins, and both ways end in the envelope
// steps. Without -syntr, a frame, peak parameters or a peak processor it does nothing.
void Module_Synthese::sfpProcessPeaks(DataFrameAna *ana)
{
  // 1.
  if (!mSyntr || !ana || ana->fhead.mNoPeakParams || !mPeakProcessor)
    return;
  DataFrameAna &a = *ana;
  FrameHeader &h = a.fhead;
  // 2.
  if (mEnvProcessor)
    mEnvProcessor->prepEnvWeights(a);
  // 3.
  if (!h.mHasExt)
    h.throwError("Module_Synthese::sfpProcessPeaks", "cannot retrieve extended header info\n");
  // Offsets from an earlier pass must not reach this frame. Later lookups in the synthesis module
  // read a missing entry as offset 0.
  h.mvBinOffset.resize(0);
  PeakProcessor &pp = *mPeakProcessor;
  const auto &rt = h.mvRtParams;
  // 4.
  if (mPrevPhase.length == 0) {
    // There is no previous frame yet, so the phase history starts as zeros with the length of this
    // frame's phases.
    mPrevPhase.resize(a.mPha.length);
    mPrevPhaseDiff.resize(a.mPha.length);
    zero(mPrevPhase);
    zero(mPrevPhaseDiff);
  }
  // 5.
  bool shift = false;
  // Request 2 forces shifting and request 0 leaves scaling. Request 1 decides for each frame: a
  // transposition of 2 has the inverse 0.5 and shifts, a transposition of 0.5 has the inverse 2
  // and scales. The limit lies just above 1 so that an untransposed frame still shifts.
  if (mSlopeRequest == 2)
    shift = true;
  else if (mSlopeRequest == 1)
    shift = static_cast<float>(trn_internal::meanInverseTransposition(
                h.mvTransposition, h.origTimes, h.mSampleRate)) < 1.0000001f;
  // An unbound control counts as 1.
  const float noiseMix = mVuNoiseMix.mBound ? mVuNoiseMix(h.mInTime, rt) : 1.0f;
  const float sinMix = mVuSinMix.mBound ? mVuSinMix(h.mInTime, rt) : 1.0f;
  if (!shift) {
    // 6.
    if (mVuSinMix.mBound && mVuMixUseResidual && !a.mZero && a.mvBinClass.length > 0 &&
        a.mOriCplxRefPos != 1)
      detrend(a, mFftSize);
    pp.prepareTransientRemix(a);
    if (a.mZero) {
      // With request 1 the next frame may take either branch, and both read this history, so a
      // silent frame clears it.
      if (mSlopeRequest == 1) {
        zero(mPrevPhase);
        zero(mPrevPhaseDiff);
      }
    } else {
      // The sample rate lies above every bin frequency and so stands for no limit. With a factor
      // of 5 and an F0 of 200 Hz the cutoff is 1000 Hz; a negative result becomes 0.
      double cutoff = mSampleRate;
      if (mMixBelowVuf)
        cutoff = h.mVUF;
      else if (mMixBelowNF0 != 0)
        cutoff = mMixBelowNF0 * h.mF0;
      cutoff = std::max(cutoff, 0.0);
      pp.scalePeaks(a, 0, mVuSinMix.mBound, sinMix, noiseMix, mVuMixUseResidual, cutoff, mPrevPhase,
                    mSlopeRequest == 1 ? &mPrevPhaseDiff : nullptr);
    }
    pp.mRemixJustReset = false;
  } else {
    // 7.
    const double meanT =
        trn_internal::meanTransposition(h.mvTransposition, h.origTimes, mSampleRate);
    // Shifting works on the spectrum without its linear phase. A silent frame skips this, as its
    // spectrum is not used below.
    if (!a.mZero)
      detrend(a, mFftSize);
    const int L = a.mvOriCplx.length + 1;
    if (pp.mShiftedCplx.length == 0)
      pp.mShiftedCplx.resize(L);
    std::fill(pp.mShiftedCplx.begin(), pp.mShiftedCplx.end(), dorix::cplx<float>(0, 0));
    pp.mRefCplx.resize(h.mvExtCplx.length);
    std::fill(pp.mRefCplx.begin(), pp.mRefCplx.end(), dorix::cplx<float>(0, 0));
    const PeakSLInfo2<float> &sl =
        trn_internal::nearestSlopeInfo(mGlobals, 0, trn_2_103_6::getWindowSize(&a));
    if (a.mZero) {
      // The history restarts at zero after silence, in the layout of the current phases.
      mPrevPhase.column = a.mPha.column;
      mPrevPhase.resize(a.mPha.length);
      zero(mPrevPhase);
      zero(mPrevPhaseDiff);
    } else {
      pp.prepareTransientRemix(a);
      // Bin 0 is filled before the peaks are shifted, with its real part alone.
      if (a.mvOriCplx.length > 0 && pp.mShiftedCplx.length > 0)
        pp.mShiftedCplx[0] = dorix::cplx<float>(a.mvOriCplx[0].re * noiseMix, 0);
      const auto &tr = h.mvTransposition;
      const float endFactor = tr.length > 0 ? static_cast<float>(tr[tr.length - 1]) : 1.0f;
      pp.shiftPeaksAS(a, sl, static_cast<float>(meanT), endFactor, noiseMix, sinMix,
                      mVuMixUseResidual, h.mvExcludeBins);
      const int mode = h.mPhaseRemapState;
      if (mode == 1) {
        // The peaks have moved to other bins, so in mode 1 the stored phases must follow them, or
        // the next frame would be compared with the wrong bins. mPhaseWork[0] is the scratch
        // vector here, which is why the loop below starts at 1.
        const float bw = static_cast<float>(mBinWidth);
        dorix::DoriXVector<float> &work = mPhaseWork[0];
        a.reMapPhaseBins(mBinMapWork, mPrevPhase, work, bw);
        a.reMapPhaseBins(mBinMapWork, mPrevPhaseDiff, work, bw);
        for (int i = 1; i < 4; ++i)
          if (mPhaseWork[i].length > 0)
            a.reMapPhaseBins(mBinMapWork, mPhaseWork[i], work, bw);
      } else if (mode == -1) {
        a.prepPhaseReMap(mBinMapWork, static_cast<float>(mBinWidth));
      }
      // reconstructAPF gets the frame after this assignment, so it works from the shifted spectrum
      // and not the one that came in.
      a.mvOriCplx = pp.mShiftedCplx;
      pp.reconstructAPF(a, mPrevPhase, mPrevPhaseDiff, true, true);
      pp.mRemixJustReset = false;
    }
  }
  // 8.
  if (mEnvProcessor) {
    // Runs after the peaks have their final places, using the weights that prepEnvWeights prepared
    // before they were changed.
    mEnvProcessor->transformEnvelope(a, mPeakProcessor, false, false);
    mEnvProcessor->applyEnv(a, nullptr, sinMix, noiseMix);
  }
}
