/*
 * Computes per-bin weights for mixing transients back in, and rebuilds amplitude, phase and
 * frequency from a frame's complex spectrum. prepareTransientRemix leaves its results in
 * mRestartAmpFac, mRemixLevel and mRemixFactors, which the peak scaling reads, so it has to run
 * before it; mRemixDecay carries over from frame to frame. reconstructAPF measures phase changes
 * against the caller's prevPhase and prevDiff and updates both.
 */
#include <cfloat>
#include <cmath>

#include "dorix/base_algo/interp1.h"
#include "libfft/libfft.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/peaks/sinusoid_estimation.h"
#include "tornel/util/TRNError.h"

namespace {

// Time-weighted mean of the time-stretch factors of a frame.
double meanStretch(const FrameHeader &h)
{
  const auto &v = h.mvDilation, &t = h.origTimes;
  if (v.length == 0 || t.length == 0)
    return 0;
  const int n = std::min(v.length, t.length);
  const double span = t[n - 1] - t[0];
  // A factor counts for the time up to the next entry: times 0, 1, 4 with factors 2, 1, 5 give
  // (1*2 + 3*1) / 4 = 1.25, the last factor having no weight. Without a usable span the plain mean
  // is taken.
  if (span >= 2.220446049250313e-16) {
    double s = 0;
    for (int i = 0; i + 1 < n; ++i)
      s += (t[i + 1] - t[i]) * v[i];
    return s / span;
  }
  double s = 0;
  for (int i = 0; i < v.length; ++i)
    s += v[i];
  return s / v.length;
}

} // namespace

float getAmpRestartFac(Globals *g, ParameterHandler<false> &gain, const DataFrameAna &f)
{
  const FrameHeader &h = f.fhead;
  const double stretch = meanStretch(h);
  if (!h.mHasExt)
    h.throwError("getAmpRestartFac", "cannot retrieve extended header info\n");
  const auto &ov = g->mTransCompOverlaps, &fac = g->mTransCompFactors;
  if (ov.length == 0 || fac.length == 0)
    throw trn_2_103_6::InternalError(
        "getAmpRestartFac::error",
        " overlap dependent transient compensation array is not initialized", -1);
  // Window length over the stretched step: a window of 2048, a step of 256 and a stretch of 2 give
  // an overlap of 4, at which the compensation curve is read.
  const float overlap = static_cast<float>(trn_2_103_6::getWindowSize(&f)) /
                        static_cast<float>(stretch * h.mFrameStep);
  const float factor = dorix::base_algo::interp1m(ov, fac, overlap);
  return factor * gain(h.mInTime, h.mvRtParams);
}

void PeakProcessor::prepareTransientRemix(const DataFrameAna &f)
{
  const FrameHeader &h = f.fhead;
  if (!mTransientRemix || f.mZero || h.mNoPeakParams)
    return;
  mRestartAmpFac = getAmpRestartFac(mGlobals, mTrAmpFac, f);
  mRemixDecayMs = -1;
  mRemixLevel = 1;
  // With no relaxation parameter bound, the level stays 1, no decay runs and mRemixFactors keeps
  // what it held.
  if (!mTrRelax.mBound)
    return;
  const auto &rt = h.mvRtParams;
  mRemixDecayMs = mTrRelax(h.mInTime, rt);
  mRemixLevel = mTrRelaxTo(h.mInTime, rt);
  if (mRemixDecayMs < 0)
    return;
  const bool transient = f.mvTransientBins.length > 0;
  if (!mRemixJustReset) {
    if (mRemixDecayMs > 0 && (!transient || !mResetRemixInTransients)) {
      // The decay time is a time constant: 480 samples at 48000 Hz are 10 ms, so a setting of 10
      // gives g = exp(-1), about 0.37 per frame.
      const float g =
          static_cast<float>(std::exp(-1000 * h.mFrameStep / (mSampleRate * mRemixDecayMs)));
      // Values whose product with g would fall below ten times the smallest normal float become 0,
      // which keeps denormals out of the decay.
      const float floor = 10 * 1.1754943508222875e-38f / g;
      for (int i = 0; i < mRemixDecay.length; ++i)
        mRemixDecay[i] = mRemixDecay[i] < floor ? 0.0f : g * mRemixDecay[i];
    } else {
      for (int i = 0; i < mRemixDecay.length; ++i)
        mRemixDecay[i] = 0;
    }
  }
  // A transient peak restarts its whole region: decay 1 and stored amplitude 0 make the factor
  // computed below exactly 1.
  if (transient) {
    const int P = std::min(f.mvMaxPos.length, f.mvRegionBounds.length - 1);
    for (int k = 0; k < P; ++k) {
      const int b = f.mvMaxPos[k];
      if (b < 0 || b >= f.mvTransientBins.length || !f.mvTransientBins[b])
        continue;
      for (int i = std::max(f.mvRegionBounds[k], 0); i < f.mvRegionBounds[k + 1]; ++i) {
        if (i < mTransientAmp.length)
          mTransientAmp[i] = 0;
        if (i < mRemixDecay.length)
          mRemixDecay[i] = 1;
      }
    }
  }
  if (mRemixDecay.length > 0 && mTransientAmp.length > 0) {
    const int n = std::min({mRemixDecay.length, mTransientAmp.length, f.mAmp.length});
    mRemixFactors.resize(std::max(mRemixFactors.length, n));
    for (int i = 0; i < n; ++i) {
      // The share of the amplitude above mTransientAmp, times the decay: decay 0.5, ta 0.25 and
      // amplitude 1 give 0.375. Having ta in the divisor keeps the ratio at 1 or less, and the
      // tiny constant prevents 0 / 0.
      const float ta = mTransientAmp[i];
      mRemixFactors[i] =
          mRemixDecay[i] * (1 - ta / std::max(std::max(ta, 1.4210854715202004e-14f), f.mAmp[i]));
    }
  }
}

void PeakProcessor::reconstructAPF(DataFrameAna &f, dorix::DoriXVector<float> &prevPhase,
                                   dorix::DoriXVector<float> &prevDiff, bool updateFreq,
                                   bool interleaved)
{
  FrameHeader &h = f.fhead;
  if (!h.mHasExt)
    h.throwError("PeakProcessor::reconstructAPF", "cannot retrieve extended header info\n");
  const auto &Ph = f.mPha;
  const bool track = updateFreq && !h.mNoFreqUnwrap;
  const auto copyPhases = [&](dorix::DoriXVector<float> &to) {
    to.column = Ph.column;
    to.text = Ph.text;
    to.resize(Ph.length);
    for (int i = 0; i < Ph.length; ++i)
      to[i] = Ph[i];
  };
  // The old phases have to be saved here, because the conversion below overwrites the data that
  // mPha looks at.
  if (track)
    copyPhases(prevPhase);
  // The amplitude and phase views are strided views of the interleaved
  // data vector, which is what the conversion writes.
  (void)interleaved;
  const int N = mFftSize;
  if (f.mvOriCplx.length * 2 >= N && f.mBD.length >= N + 2) {
    const float *X = reinterpret_cast<const float *>(f.mvOriCplx.data);
    libfft::carpactopol(X, X + N, f.mBD.data);
  }
  h.mApfState = 1;
  h.mvExtCplx.column = mRefCplx.column;
  h.mvExtCplx.text = mRefCplx.text;
  h.mvExtCplx.resize(mRefCplx.length);
  for (int i = 0; i < mRefCplx.length; ++i)
    h.mvExtCplx[i] = mRefCplx[i];
  const int M = Ph.length;
  if (track && M > 0 && prevPhase.length >= M) {
    if (prevDiff.length < M)
      prevDiff.resize(M);
    // Converts radians per input step to Hz: about 29.8 Hz per radian for a step of 256 at 48000
    // Hz.
    const float L = static_cast<float>(mSampleRate / (2 * M_PI * h.mInFrameStep));
    prevPhase[0] = Ph[0];
    for (int i = 1; i + 1 < M && i < f.mFre.length; ++i) {
      const float d = Ph[i] - prevPhase[i];
      // Only what differs from the phase change stored last time moves the frequency, and wrapping
      // makes full turns count as nothing.
      f.mFre[i] += trn_internal::princarg(d - prevDiff[i]) * L;
      prevDiff[i] = d;
      prevPhase[i] = Ph[i];
    }
    // The last bin gets no phase-based correction. If its phase barely moved it is set to half the
    // sample rate, or to 0.1 Hz below that when it had already reached it.
    if (M - 1 < f.mFre.length &&
        std::fabs(trn_internal::princarg(Ph[M - 1] - prevPhase[M - 1])) < 0.1f) {
      const float half = static_cast<float>(mSampleRate / 2);
      f.mFre[M - 1] = half > f.mFre[M - 1] ? half : half - 0.1f;
    }
  } else {
    // Without tracking, the current phases become the new reference and the stored changes restart
    // at 0.
    copyPhases(prevPhase);
    prevDiff.resize(prevPhase.length);
    for (int i = 0; i < prevDiff.length; ++i)
      prevDiff[i] = 0;
  }
  if (f.mKeptFre.length > 0) {
    f.mKeptFre = f.mFre;
    f.mKeptPha.resize(Ph.length);
    for (int i = 0; i < Ph.length; ++i)
      f.mKeptPha[i] = Ph[i];
  }
}
