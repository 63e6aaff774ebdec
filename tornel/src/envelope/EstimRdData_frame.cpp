// The per-frame Rd search: model spectra from the table, the residual of
// the harmonics, its phase error by either measure.
#include <algorithm>
#include <cmath>

#include "dorix/sig_proc/spectral_utils.h"
#include "tornel/envelope/EstimGCIData.h"
#include "tornel/envelope/EstimRdData.h"

namespace trn_internal {

namespace {

// Pi squared, the squared error of a phase that is off by half a turn; used as the error of
// candidates that are rejected or cannot be measured.
constexpr float kPi2 = 9.869604f;
constexpr float kFltEps = 1.1920929e-07f;

using C = dorix::cplx<float>;

float absOf(C z)
{
  return std::hypot(z.re, z.im);
}

// Four-quadrant angle in (-pi, pi].
float argOf(C z)
{
  if (z.re == 0)
    return z.im > 0 ? static_cast<float>(M_PI / 2)
                    : (z.im < 0 ? static_cast<float>(-M_PI / 2) : 0.0f);
  // atan2 can return -pi for a negative zero imaginary part; mapping it to pi keeps the interval
  // open at its lower end.
  const float a = std::atan2(z.im, z.re);
  return a == static_cast<float>(-M_PI) ? static_cast<float>(M_PI) : a;
}

// max |h[k]| over k = 2 .. last (at least one term).
float maxAbsFrom2(const dorix::DoriXVector<C> &h, int last)
{
  if (last < 2 || h.size() <= 2)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  float m = absOf(h[2]);
  for (int k = 3; k <= last && k < h.size(); ++k)
    m = std::max(m, absOf(h[k]));
  return m;
}

} // namespace

// Returns the grid value with the smallest phase error for the harmonics in mHarm. u is the number
// of usable harmonics. With Viterbi on, the errors of the whole grid are also buffered as
// log-probabilities for decodeRdSequence.
float EstimRdData::getRdFromHarmonics(double time, double step, int u)
{
  // With few harmonics a recent estimate is preferred to a new search. The stored time is not
  // renewed here, so repeated reuse ends once mReplaceTimeDiff has passed.
  if (u < mOptimMinPart + 2 && !mViterbi && mLastRd > 0 &&
      std::fabs(time - mLastRdTime) < mReplaceTimeDiff)
    return static_cast<float>(mLastRd);
  if (mHarm.size() < 2)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  // A frame with too few harmonics gets a fixed ratio of 10 in place of a measured one.
  float h = 1.0f;
  if (mViterbi && mExtremeH1) {
    if (u < mOptimMinPart)
      h = 10.0f;
    else
      h = absOf(mHarm[1]) / maxAbsFrom2(mHarm, std::min(mOptimMaxPart, u));
  }
  mNumOptimParts = std::min(std::max(mOptimMinPart, u), mOptimMaxPart);
  // L bins belong to a transform of 2L - 2 points. If that is no power of two, the spectrum is cut
  // to the next lower one, provided the harmonics in use still fit: 41 bins mean 80 points, cut to
  // 64 and 33 bins when fewer than 32 harmonics are used.
  int L = mHarm.size();
  int S = 2 * L - 2;
  int P = 1;
  while (P * 2 <= S)
    P *= 2;
  if (S > P && std::max(8, 2 * mNumOptimParts) < P) {
    mHarm.resize(P / 2 + 1);
    L = P / 2 + 1;
    S = P;
  }
  // setOptimizationMethod accepts Brent as well, but the search refuses it here.
  if (mOptimMethod != OPTIM_GRID)
    throw trn_2_103_6::ParameterError("getRdFromHarmonics",
                                      "only grid optimization is currently supported", -1);
  // S / 2 is the index of the last bin, so spectra computed off the table match mHarm in length.
  setHarmonicFrequencies(S / 2);
  LogProbsElemType *rec = nullptr;
  if (mViterbi) {
    if (LogProbsElemType *r = mLogProbs.take_recycled()) {
      // A recycled record still holds the values of an earlier segment, so each field is set
      // again.
      r->mH1Ratio = 0.0f;
      r->mFewHarm = false;
      r->mMarked = false;
      r->mLogProb.resize(mGrid.mSize);
      for (int i = 0; i < mGrid.mSize; ++i)
        r->mLogProb[i] = 0.0f;
      mLogProbs.push_back(*r);
    } else {
      LogProbsElemType e;
      e.mLogProb = dorix::DoriXVector<float>(mGrid.mSize, 0.0f);
      mLogProbs.push_back(e);
    }
    rec = &mLogProbs.back();
    if (double *s = mFrameSteps.take_recycled()) {
      *s = step * 1000.0;
      mFrameSteps.push_back(*s);
    } else {
      mFrameSteps.push_back(step * 1000.0);
    }
  }
  // Errors are not negative, so a value below -0.5 means that no candidate has been seen yet.
  float best = -10.0f, bestRd = 0.0f;
  for (int i = 0; i < mGrid.mSize; ++i) {
    const float e = MSPD_err(mGrid.mRd[i], i);
    if (rec)
      rec->mLogProb[i] = e;
    if (best < -0.5f || e < best) {
      best = e;
      bestRd = mGrid.mRd[i];
    }
  }
  if (rec) {
    if (mExtremeH1) {
      rec->mFewHarm = u < mOptimMinPart;
      rec->mH1Ratio = h;
    }
    // Turns errors into log-probabilities once the search is done: with mRdErrStd = 0.1 the factor
    // is -10.13 and an error of 0.5 becomes -5.07.
    const float f =
        -1.0f / ((static_cast<float>(M_PI) * mRdErrStd) * (static_cast<float>(M_PI) * mRdErrStd));
    for (int i = 0; i < rec->mLogProb.size(); ++i)
      rec->mLogProb[i] *= f;
  }
  // MSPD_err leaves the error of the last candidate in mMinErr, so the best one is put back.
  mMinErr = best;
  if (u >= mOptimMinPart + 2) {
    mLastRd = bestRd;
    mLastRdTime = time;
  }
  return bestRd;
}

// Phase error of one candidate, as the minimum over the trial levels of bin 0. i is the grid index
// of rd; the table row is used only when the two agree and the table is wide enough.
float EstimRdData::MSPD_err(float rd, int i)
{
  const int L = mHarm.size();
  const int n = mNumOptimParts;
  if (i >= 0 && i < mGrid.mSize && rd == mGrid.mRd[i] && L <= mModelTable.cols &&
      mModelTable.rows == mGrid.mSize) {
    // Works on a copy, because the noise offset below changes the spectrum and the table must stay
    // as it is.
    mModelSpec.resize(L);
    for (int k = 0; k < L; ++k)
      mModelSpec[k] = mModelTable(i, k);
  } else {
    modelSpectrumOf(rd, mModelSpec);
  }
  // Drops a candidate whose first harmonic is too weak against the observed one. With mExtremeH1
  // the ratio goes to the decoder instead, which applies a penalty.
  if (!mExtremeH1 && mMinRequired_H1H2_att_fac != 0) {
    if (L < 3)
      dorix::DoriXError("min/max_elem called for empty expression \n");
    const float model = absOf(mModelSpec[1]) / absOf(mModelSpec[2]);
    if (model < mMinRequired_H1H2_att_fac * absOf(mHarm[1]) / maxAbsFrom2(mHarm, n)) {
      mMinErr = kPi2;
      return kPi2;
    }
  }
  if (mAddNoise) {
    if (L < 1)
      dorix::DoriXError("min/max_elem called for empty expression \n");
    float m = 0;
    for (int k = 0; k < L; ++k)
      m = std::max(m, absOf(mModelSpec[k]));
    const float c = mHarmDynRatio * m;
    for (int k = 0; k < L; ++k)
      mModelSpec[k].re += c;
  }
  mResidual.resize(L);
  for (int k = 0; k < L; ++k)
    mResidual[k] = mHarm[k] / mModelSpec[k];
  // Taken once before the loop, since the trials change bin 0 alone and its phase is fixed at
  // zero.
  if (mResMethod == RESID_PHASE_DIST) {
    mResidualPhase.resize(L);
    for (int k = 0; k < L; ++k)
      mResidualPhase[k] = k == 0 ? 0.0f : argOf(mResidual[k]);
  }
  mMinErr = -1.0f;
  for (int w = 0; w < mDCWeights.size(); ++w) {
    // Bin 0 is replaced by a real level derived from harmonic 1, so the value measured there does
    // not enter the error.
    if (L >= 2)
      mResidual[0] = C(absOf(mResidual[1]) * mDCWeights[w], 0.0f);
    const float e = mResMethod == RESID_D2I ? d2iError(n) : phaseDistanceError(n);
    if (mMinErr < 0 || e < mMinErr)
      mMinErr = e;
  }
  return mMinErr;
}

// Measures how far the phase left after removing the minimum phase departs from a straight line
// over the harmonics.
float EstimRdData::d2iError(int n)
{
  const int L = mResidual.size();
  Spec2MinPhaseSpec3(mResidual, mResidualMinPhase, mWorkC1, mWorkF, mWorkC2);
  mResidualAllPass.resize(L);
  for (int k = 0; k < L; ++k)
    mResidualAllPass[k] = mResidual[k] / mResidualMinPhase[k];
  if (L > 0 && std::fabs(mResidualAllPass[0].im) > kFltEps)
    throw trn_2_103_6::InternalError("convolutive phase residual does not have a real dc \n", -1);
  // The measure needs harmonics 0 .. n and n >= 2.
  const int m = std::min(n, L - 1);
  if (m < 2)
    return kPi2;
  C u(1, 0), v(1, 0);
  float s0 = 0, s1 = 0, s2 = 0;
  const dorix::DoriXVector<C> &a = mResidualAllPass;
  for (int k = 1; k <= m - 1; ++k) {
    // The angle of q is the second difference of the phase: 0, 0.2, 0.5 give 0 + 0.5 - 0.4 = 0.1.
    // A pure delay has linear phase and cancels, so the position of the frame does not matter.
    const C q = a[k - 1] * a[k + 1] / (a[k] * a[k]);
    const float aq = argOf(q);
    s0 += aq * aq;
    // u collects the second differences into slopes and v the slopes into phases, both relative to
    // the line through harmonics 0 and 1. v uses u from before this step and lags by one, hence
    // the extra term after the loop.
    const C v2 = v * u;
    u = u * q;
    const float au = argOf(u);
    s1 += au * au;
    v = v2;
    const float av = argOf(v);
    s2 += av * av;
  }
  v = v * u;
  const float av = argOf(v);
  s2 += av * av;
  mErrD2I0 = s0 / static_cast<float>(m - 1);
  mErrD2I1 = s1 / static_cast<float>(m - 1);
  mErrD2I2 = s2 / static_cast<float>(m - 1);
  return mWD2I0 * mErrD2I0 + mWD2I1 * mErrD2I1 + mWD2I2 * mErrD2I2;
}

// Compares the residual's phase, freed from its delay and smoothed, with its minimum phase.
float EstimRdData::phaseDistanceError(int n)
{
  const int L = mResidual.size();
  Spec2MinPhaseSpecP(mResidual, mMinPhase, mWorkC1, mWorkF, mWorkC2);
  mLogAmp.resize(L);
  for (int k = 0; k < L; ++k) {
    const C r = mResidual[k];
    // Half the logarithm of the power is the log amplitude; the floor keeps an empty bin at about
    // -7.97 instead of minus infinity.
    mLogAmp[k] = 0.5f * std::log(std::max(r.re * r.re + r.im * r.im, kFltEps));
  }
  mPhase.resize(L);
  for (int k = 0; k < L; ++k)
    mPhase[k] = mResidualPhase[k];
  const float twoPi = static_cast<float>(2 * M_PI), pi = static_cast<float>(M_PI);
  // Unwraps in ascending order, each bin against its already corrected neighbour: 3.0 followed by
  // -3.0 differs by -6, so the second becomes 3.283.
  for (int k = 1; k < L; ++k) {
    const float d = mPhase[k] - mPhase[k - 1];
    if (std::fabs(d) > pi)
      mPhase[k] -= twoPi * std::round(d / twoPi);
  }
  // The measure needs harmonics n - 3 .. n and n >= 3.
  const int m = std::min(n, L - 1);
  if (m < 3)
    return kPi2;
  float num = 0, den = 0;
  // Least-squares slope of a line through the origin over the top four harmonics; for m = 6 den is
  // 9 + 16 + 25 + 36 = 86. Subtracting it removes the delay.
  for (int k = m - 3; k <= m; ++k) {
    num += static_cast<float>(k) * (mPhase[k] - mMinPhase[k]);
    den += static_cast<float>(k * k);
  }
  const float s = num / den;
  for (int k = 0; k <= m; ++k)
    mPhase[k] -= s * static_cast<float>(k);
  // Bins from m upwards take the minimum phase, so unused harmonics add no deviation of their own
  // to the smoothing.
  for (int k = m; k < L; ++k)
    mPhase[k] = mMinPhase[k];
  CepstralSmoothPhase(mLogAmp, mPhase, mWorkC1, mWorkC2, mWorkF);
  float d = 0;
  for (int k = 0; k <= m; ++k)
    d += 1.0f - std::cos(mMinPhase[k] - mPhase[k]);
  // Each term lies between 0 and 2, so q runs from 0 to 1 and the result up to pi squared, the
  // range of a squared phase. A deviation of pi/2 everywhere gives q = 0.5 and 2.47.
  const float q = 0.5f * d / static_cast<float>(m + 1);
  return kPi2 * q * q;
}

float EstimRdData::getF0GCIDelay(float rd) const
{
  const int n = mGCIDelayTable.size();
  if (n == 0 || mGrid.mRd.size() == 0)
    return 0.0f;
  if (n == 1 || mGrid.mSize < 2)
    return mGCIDelayTable[0];
  const float r0 = mGrid.mRd[0], r1 = mGrid.mRd[mGrid.mSize - 1];
  // Fractional index into the table: on the default grid an rd of 1.305 gives 100.5, the mean of
  // entries 100 and 101. NaN takes the first entry, and values past the end take the last, so j +
  // 1 stays inside.
  const float x = (rd - r0) * static_cast<float>(mGrid.mSize - 1) / (r1 - r0);
  if (!(x >= 1))
    return mGCIDelayTable[0];
  if (x >= static_cast<float>(mGrid.mSize - 1))
    return mGCIDelayTable[n - 1];
  const int j = static_cast<int>(x);
  const float t = x - static_cast<float>(j);
  return (1 - t) * mGCIDelayTable[j] + t * mGCIDelayTable[j + 1];
}

} // namespace trn_internal
