// The glottal source of a frame in the envelope step: the pulse model of its
// shape values, smoothed along the harmonics, its removal from the frame's
// envelope with the remaining filter's phase rebuilt as minimum phase, and
// the glottal closure instant.
#include <cmath>
#include <cstdlib>

#include "dorix/dorix_error.h"
#include "libfft/libfft.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/vector_explog.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"

namespace {

using trn_2_103_6::ENV_GLOTTAL;
using trn_2_103_6::ENV_SOURCE;
using trn_2_103_6::ENV_TRACT;

// in read at position p of the grid 0 .. n - 1, the ends held.
inline float readAt(const float *in, int n, float p)
{
  // The negated test also sends a NaN position to the first value. The grid must hold at least one
  // value.
  if (!(p > 0))
    return in[0];
  // Past this test i + 1 is at most n - 1. Position 2.25 then mixes 0.75 of in[2] with 0.25 of
  // in[3].
  if (!(p < float(n - 1)))
    return in[n - 1];
  const int i = static_cast<int>(p);
  const float f = p - float(i);
  return (1 - f) * in[i] + f * in[i + 1];
}

} // namespace

bool Fft::sourceModelWanted() const
{
  // The processor is dereferenced unchecked; afpModifyEnv returns before this call when there is
  // none.
  const trn_internal::EnvelopeProcessor &ep = *mEnvProcessor;
  return ep.mGlottEstimation || (ep.mVuRep && mVufEnabled);
}

// Takes the pulse shape from the frame's Rd if that parameter is bound, else from the separate
// shape parameters, with the defaults below for unbound ones. A te that is not above 0 means no
// pulse, and the source arrays stay as they were.
void Fft::buildGlottalSource(AnaFrame *F)
{
  trn_internal::EnvelopeProcessor &ep = *mEnvProcessor;
  const FrameHeader &h = F->fhead;
  float te = -1.0f, asym = 0.7452f, ta = 0.038f, x = 1.0f, alpha = 0.0f;
  if (ep.mRd.mBound) {
    const double rd = h.mRd;
    // The negated test rejects NaN as well as negative values.
    if (!(rd >= 0))
      throw trn_2_103_6::InternalError("afpModifyEnv::", "invalid rd value in DataFrame", -1);
    if (rd > 0)
      alpha = ep.mGlottModel.getGlottParsFromRd(static_cast<float>(rd), asym, te, ta, x);
    else
      te = 0.0f;
  } else {
    if (ep.mOq.mBound)
      te = ep.mOq(h.mInTime, h.mvRtParams);
    if (ep.mAm.mBound)
      asym = ep.mAm(h.mInTime, h.mvRtParams);
    if (ep.mTa.mBound)
      ta = ep.mTa(h.mInTime, h.mvRtParams);
    // The model has no pulse without an open phase.
    if (te > 0)
      alpha = ep.mGlottModel.getGlottPars(asym, te, ta, x);
  }
  if (!(te > 0))
    return;
  const float f0 = static_cast<float>(h.mF0);
  // The source phase is also needed without envelope phases when mVuRep works together with the
  // voicing limit.
  const bool withPha = ep.mEnvPhase || (ep.mVuRep && mVufEnabled);
  auto &src = F->mExSourceFilAmp;
  ep.createGlottalFormantEnvelope(f0, alpha, asym, te, ta, x, static_cast<float>(h.mVUF),
                                  F->mGlottSourceLevel, src.values(),
                                  withPha ? &F->mExSourcePha.values() : nullptr);
  // The flag tells the smoothing that these amplitudes are linear and still need the logarithm.
  src.mIsLog = false;
  src.mCont = ENV_SOURCE;
  if (withPha)
    F->mExSourcePha.mCont = ENV_SOURCE;
  smoothSourceAlongHarmonics(src, f0);
}

// Reads the log amplitudes at the harmonics and redraws the bins as straight lines between them.
// f0 must be above 0, which voicedForRd has established for the frames that get here.
void Fft::smoothSourceAlongHarmonics(trn_2_103_6::EnvComponent<float, false> &src, float f0)
{
  // Harmonic spacing in bins: 200 Hz with bins 10 Hz wide gives 20, and an mFftSize of 4096 then
  // holds 102 harmonics.
  const float step = f0 / mBinWidth;
  const int L = src.size();
  const float Hf = std::floor(float(mFftSize / 2) / step);
  if (!(Hf >= 1) || L < 2)
    return;
  const int H = static_cast<int>(Hf);
  if (!src.mIsLog) {
    trn_internal::logVector(src.data, src.data, L);
    src.mIsLog = true;
  }
  mEnvWork.resize(H + 1);
  for (int j = 0; j <= H; ++j)
    mEnvWork[j] = readAt(src.data, L, float(j) * step);
  // The value at 0 Hz is replaced by that of the first harmonic, so the bins below f0 come out
  // flat.
  mEnvWork[0] = mEnvWork[1];
  // Bins above the last harmonic hold its value, through the end rule of readAt.
  for (int k = 0; k < L; ++k)
    src[k] = readAt(mEnvWork.data, H + 1, float(k) / step);
  trn_internal::expVector(src.data, src.data, L);
  src.mIsLog = false;
}

void Fft::removeGlottalSource(AnaFrame *F)
{
  // A frame without a source level has nothing to remove and gets the source spectrum of a zero
  // frame instead.
  if (!(F->mGlottSourceLevel > 0)) {
    mEnvProcessor->createSourceSpecForZeroFrames(*F);
    return;
  }
  F->mvEnv.remComponent(F->mExSourceFilAmp, "afpModifyEnv ana->mExSourceFilAmp:");
  // The old phase still includes the source just taken out of the amplitudes, so it is computed
  // anew from what is left.
  if (F->mEnvPha.mCont & ENV_GLOTTAL)
    rebuildMinimumPhase(F);
}

// Derives the phase from the amplitudes alone: log spectrum to real cepstrum, folding onto
// positive times, and back. The imaginary part of the result is the minimum phase.
void Fft::rebuildMinimumPhase(AnaFrame *F)
{
  const auto &env = F->mvEnv;
  if (!env.mIsLog)
    throw trn_2_103_6::InternalError(
        "afpModifyEnv::", "cannot estimate env amplitudes are not in log amplitude representation",
        -1);
  const int N = mFftSize, half = N / 2;
  // The packed spectrum of the log amplitudes (zero imaginary parts).
  mEnvWork.resize(N + 2);
  float *w = mEnvWork.data;
  // Bins past the end of a shorter envelope repeat its last value; the envelope must not be empty.
  const auto logAt = [&](int k) { return k < env.size() ? env[k] : env[env.size() - 1]; };
  // The packed real format keeps the two purely real bins, 0 and N / 2, in the first two slots.
  w[0] = logAt(0);
  w[1] = logAt(half);
  for (int k = 1; k < half; ++k) {
    w[2 * k] = logAt(k);
    w[2 * k + 1] = 0.0f;
  }
  if (!libfft::realfft(w, w, N, -1))
    dorix::DoriXError("realifft_vec:: Error in realfft");
  // The real cepstrum folded onto its causal part.
  for (int i = 1; i <= half; ++i)
    w[i] *= 2.0f;
  // Doubling the positive times and clearing the negative ones yields the causal sequence. Entry N
  // / 2 is doubled too, but it contributes only to real parts, and just the imaginary ones are
  // read.
  for (int i = half + 1; i < N; ++i)
    w[i] = 0.0f;
  if (!libfft::realfft(w, w, N, 1))
    dorix::DoriXError("realfft_vec:: Error in realfft");
  // Moves the real value of bin N / 2 out of slot 1, so that the odd slots hold imaginary parts
  // throughout; the phase is 0 at both end bins.
  w[N] = w[1];
  w[N + 1] = 0.0f;
  w[1] = 0.0f;
  // Checked before the frame's phase is touched, so it is still the old one if this throws.
  if (F->mExSourcePha.mCont != ENV_SOURCE)
    throw trn_2_103_6::InternalError(
        "afpModifyEnv::", "env phase content after source removal is not consistent", -1);
  auto &pha = F->mEnvPha;
  pha.resize(half + 1);
  for (int k = 0; k <= half; ++k)
    pha[k] = w[2 * k + 1];
  pha.mCont = ENV_TRACT;
}

void Fft::estimateGlottalClosure(AnaFrame *F)
{
  trn_internal::EnvelopeProcessor &ep = *mEnvProcessor;
  if (!ep.mEnvPhase)
    throw trn_2_103_6::ParameterError(
        "afpModifyEnv::", "cannot estimate GCI whithout envelope phases", -1);
  const std::vector<SWindow> &windows = globals()->mWindows[mSource];
  if (windows.empty())
    dorix::DoriXError("min/max_elem called for empty expression \n");
  std::size_t best = 0;
  const int W = F->fhead.mWinSize;
  // Picks the analysis window whose length is closest to the frame's. The strict comparison keeps
  // the earlier one on a tie: for 1000, 900 wins over a later 1100.
  for (std::size_t i = 1; i < windows.size(); ++i)
    if (std::abs(windows[i].size() - W) < std::abs(windows[best].size() - W))
      best = i;
  FrameHeader &h = F->fhead;
  const double rd = h.mRd;
  float start = 0.0f;
  const int method = ep.mGCIData.mGCIMethod;
  // A positive Rd supplies the starting delay. Without one the method is switched to 2 for this
  // call only.
  if (rd > 0)
    start = ep.mRdData.getF0GCIDelay(static_cast<float>(rd));
  else
    ep.mGCIData.mGCIMethod = 2;
  float delay;
  try {
    delay =
        ep.mGCIData.getDelay(F->mAmp, F->mPha, F->mvBinClass, F->mvEnv.values(),
                             F->mEnvPha.values(), windows[best], static_cast<float>(h.mSampleRate),
                             static_cast<float>(h.mF0), static_cast<float>(h.mVUF), start);
  } catch (...) {
    // mGCIData outlives the frame, so the configured method is put back on both ways out;
    // otherwise one frame without Rd would change the method for later frames.
    ep.mGCIData.mGCIMethod = method;
    throw;
  }
  ep.mGCIData.mGCIMethod = method;
  // The delay is relative to the frame's time, and the stored instant is absolute.
  h.mGCI = h.mInTime + delay;
}
