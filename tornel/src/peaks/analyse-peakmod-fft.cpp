/*
 * Runs the peak stage of the FFT analysis over the stored frames that are ready, up to the
 * position of the envelope stage. Depending on the transposition mode and the frame's factors, a
 * frame either has its peaks shifted into a new spectrum or scaled in place, and then goes to the
 * envelope processor. When the transform happens at synthesis, only sinusoidal parameters are
 * extracted. Frames must come in order, because phase and phase difference carry over from one to
 * the next. The helpers average the transposition factors and centre the spectrum's phase.
 */
#include <atomic>
#include <cmath>

#include "libfft/libfft.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Once per process, whichever engine thread meets it first.
std::atomic<bool> dilationWarned{false};
std::atomic<bool> transpositionWarned{false};

// The exchange returns the former value, so exactly one thread sees false and prints, even when
// several arrive together.
void warnOnce(std::atomic<bool> &flag)
{
  if (!flag.exchange(true))
    ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
}

bool allEqual(const dorix::DoriXVectorDC<double> &f, int n)
{
  for (int i = 1; i < n; ++i)
    if (f[i] != f[0])
      return false;
  return true;
}

// Time-weighted mean over the transposition factors f of the frame of
// term(f[i-1], f[i]) (times scaled by timeUnit); 0 without factors,
// single(f[0]) for one factor or equal ones. A term below the smallest
// normal double is replaced by f[i] and warns once per process.
template <class Term, class Single>
double meanOverFactors(const FrameHeader &h, double timeUnit, std::atomic<bool> &warned, Term term,
                       Single single)
{
  const auto &f = h.mvTransposition, &t = h.origTimes;
  const int n = std::min(f.length, t.length > 0 ? t.length : f.length);
  if (f.length == 0)
    return 0;
  if (n <= 1 || allEqual(f, n))
    return single(f[0]);
  double s = 0;
  // Each interval between two factors is weighted by its duration. For the mean transposition,
  // factors 1, 2, 2 at times 0, 1, 3 give (1 * 1.5 + 2 * 2) / 3, about 1.83.
  for (int i = 1; i < n; ++i) {
    double v = term(f[i - 1], f[i]);
    if (v < 2.2250738585072014e-308) {
      v = f[i];
      warnOnce(warned);
    }
    s += (t[i] * timeUnit - t[i - 1] * timeUnit) * v;
  }
  const double span = t[n - 1] * timeUnit - t[0] * timeUnit;
  // Without a measurable time span there is nothing to divide by, so the neutral factor 1 is
  // returned.
  return span > 2.220446049250313e-16 ? s / span : 1;
}

// The dilation the transposition implies, and the mean transposition.
double meanDilationOf(const FrameHeader &h)
{
  // Dilation is the reciprocal of the pair's mean factor: 1 and 3 give 2 / 4 = 0.5.
  return meanOverFactors(
      h, h.mSampleRate, dilationWarned, [](double a, double b) { return 2 / (a + b); },
      [](double a) { return 1 / a; });
}

double meanTranspositionOf(const FrameHeader &h, double timeUnit)
{
  return meanOverFactors(
      h, timeUnit, transpositionWarned, [](double a, double b) { return (a + b) / 2; },
      [](double a) { return a; });
}

void zero(dorix::DoriXVector<float> &v)
{
  for (int i = 0; i < v.length; ++i)
    v[i] = 0;
}

// Detrends the spectrum's phase to the window centre once.
void detrend(DataFrameAna &a, int fftSize, bool allBins)
{
  // The reference position is a state: 0 means the spectrum was never set up, 1 that it is already
  // centred. Without the early return for 1, a second call would apply the phase correction twice.
  if (a.mOriCplxRefPos == 0)
    throw trn_2_103_6::InternalError("afpProcessPeaks:: uninitialized ana->mOriCplxRefPos\n", -1);
  if (a.mOriCplxRefPos == 1)
    return;
  // The last bin is left out unless the caller asks for all of them.
  const int n = a.mvOriCplx.length - (allBins ? 0 : 1);
  if (n > 0) {
    // Views the complex bins as interleaved floats, hence 2 * n for the end; input and output are
    // the same memory.
    float *d = reinterpret_cast<float *>(a.mvOriCplx.data);
    libfft::phdetrendc(d, d + 2 * n, d, trn_2_103_6::getWindowSize(&a), fftSize, 1);
  }
  a.mOriCplxRefPos = 1;
}

} // namespace

const char *version_analyse_peakmod_fft()
{
  return "analyse-peakmod-fft 1.21";
}

// The position is a member, so each call resumes where the last one stopped and returns the first
// frame not yet processed.
Fft::FrameIt Fft::afpProcessPeaks()
{
  const FrameIt limit = mEnvTransformIt;
  PeakProcessor &pp = *mPeakProcessor;
  Globals *g = mOwner->mGlobals;
  for (; mPeakProcIt != limit && mPeakProcIt != mFrameStore.end(); ++mPeakProcIt) {
    AnaFrame &a = **mPeakProcIt;
    FrameHeader &h = a.fhead;
    const auto &rt = h.mvRtParams;
    if (mPeakProcessingOff || h.mNoPeakParams)
      continue;
    if (!h.mHasExt)
      h.throwError("Fft::afpProcessPeaks", "cannot retrieve extended header info\n");
    // Drops offsets left from earlier processing before the peaks are handled anew.
    h.mvBinOffset.resize(0);
    if (mPrevPhase.length == 0) {
      mPrevPhase.resize(a.mPha.length);
      mPrevPhaseDiff.resize(a.mPha.length);
    }
    // An unbound mix curve counts as 1, which leaves the level unchanged.
    const float noiseMix = mVuNoiseMix.mBound ? mVuNoiseMix(h.mInTime, rt) : 1.0f;
    const float sinMix = mVuSinMix.mBound ? mVuSinMix(h.mInTime, rt) : 1.0f;
    if (mTransformAtSynthesis) {
      // Parameters are extracted only if something will use them: a residual mix, a transposition,
      // the envelope processor or an explicit request. The frame's shifting, scaling and envelope
      // steps below are skipped in this mode.
      const bool requested = mPeakModelOptions[0] != 0 || mPeakModelOptions[1] != 0 ||
                             mPeakModelOptions[2] != 0 || mShiftSetupModels;
      const bool model = (mVuSinMix.mBound && mVuMixUseResidual) || mTranspositionMode != 0 ||
                         envNeedSinPeakModels(mEnvProcessor) || requested ||
                         envDoClassSinusoids(mEnvProcessor);
      if (!a.mZero && model) {
        detrend(a, mFftSize, false);
        const PeakSLInfo2<float> &sl =
            trn_internal::nearestSlopeInfo(g, mSource, trn_2_103_6::getWindowSize(&a));
        pp.extractSinusoidalParameters(a, &sl, h.mvExcludeBins);
      }
      continue;
    }
    bool shift = false;
    // Mode 2 shifts regardless of the factors, mode 1 only when the mean dilation is not above 1.
    // A constant factor of 1.25 gives a dilation of 0.8 and shifts; 0.8 gives 1.25 and is scaled
    // instead. The small margin keeps a factor of exactly 1 on the shifting side despite rounding.
    if (mSource != 1) {
      if (mTranspositionMode == 2)
        shift = true;
      else if (mTranspositionMode == 1)
        shift = static_cast<float>(meanDilationOf(h)) < 1.0000001f;
    }
    if (shift) {
      const double meanT = meanTranspositionOf(h, h.mSampleRate);
      if (!a.mZero)
        detrend(a, mFftSize, true);
      const int L = a.mvOriCplx.length + 1;
      // Both work spectra are cleared for each frame, so no bins of the previous one remain in
      // them.
      pp.mShiftedCplx.resize(L);
      for (int i = 0; i < L; ++i)
        pp.mShiftedCplx[i] = dorix::cplx<float>(0, 0);
      pp.mRefCplx.resize(h.mvExtCplx.length);
      for (int i = 0; i < pp.mRefCplx.length; ++i)
        pp.mRefCplx[i] = dorix::cplx<float>(0, 0);
      const PeakSLInfo2<float> &sl =
          trn_internal::nearestSlopeInfo(g, mSource, trn_2_103_6::getWindowSize(&a));
      if (!a.mZero) {
        pp.prepareTransientRemix(a);
        // The first bin is set directly, with the noise mix and no imaginary part.
        if (a.mvOriCplx.length > 0)
          pp.mShiftedCplx[0] = dorix::cplx<float>(a.mvOriCplx[0].re * noiseMix, 0);
        const auto &tr = h.mvTransposition;
        const float endFactor = tr.length > 0 ? static_cast<float>(tr[tr.length - 1]) : 1.0f;
        pp.shiftPeaksAS(a, sl, static_cast<float>(meanT), endFactor, noiseMix, sinMix,
                        mVuMixUseResidual, h.mvExcludeBins);
        // The shifted spectrum has to replace the frame's own before reconstructAPF is called, as
        // that call is given the frame and not the work buffer.
        a.mvOriCplx = pp.mShiftedCplx;
        pp.reconstructAPF(a, mPrevPhase, mPrevPhaseDiff, true, true);
        pp.mRemixJustReset = false;
      } else {
        // A silent frame resets the phase history, so that the next sounding one does not continue
        // from phases before the gap.
        mPrevPhase.column = a.mPha.column;
        mPrevPhase.resize(a.mPha.length);
        zero(mPrevPhase);
        zero(mPrevPhaseDiff);
      }
    } else {
      if (mVuSinMix.mBound && mVuMixUseResidual && !a.mZero && a.mvBinClass.length > 0 &&
          a.mOriCplxRefPos != 1)
        detrend(a, mFftSize, true);
      pp.prepareTransientRemix(a);
      if (!a.mZero) {
        // The voiced/unvoiced frequency of the frame takes precedence, then a multiple of its f0,
        // then the fixed cutoff: a multiple of 3 at an f0 of 200 gives 600. Negative results
        // become 0.
        double cutoff = mCutoffFreq;
        if (mVuMixBelowVuf)
          cutoff = h.mVUF;
        else if (mVuMixBelowNf0 != 0)
          cutoff = mVuMixBelowNf0 * h.mF0;
        if (cutoff < 0)
          cutoff = 0;
        // The phase difference history is handed over only in mode 1, the mode that may also take
        // the shifting branch, which uses it too.
        pp.scalePeaks(a, mSource, mVuSinMix.mBound, sinMix, noiseMix, mVuMixUseResidual, cutoff,
                      mPrevPhase, mTranspositionMode == 1 ? &mPrevPhaseDiff : nullptr);
      } else if (mTranspositionMode == 1) {
        zero(mPrevPhase);
        zero(mPrevPhaseDiff);
      }
    }
    // Comes last, so the envelope is applied to the frame after its peaks were shifted or scaled;
    // silent frames are passed on too.
    if (mEnvProcessor)
      mEnvProcessor->applyEnv(a, nullptr, sinMix, noiseMix);
  }
  return mPeakProcIt;
}
