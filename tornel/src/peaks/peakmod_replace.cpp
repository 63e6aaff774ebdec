/*
 * Replaces harmonics of a voiced frame that are too weak for an amplitude envelope, or are forced,
 * by shifted copies of stronger ones. findHarmonics locates centres and regions, chooseSources
 * picks a source per harmonic, and replaceHarmonics fits a pulse time to the partials and rewrites
 * amplitude, phase, frequency, class and sync code of the target bins. The steps hand over vectors
 * indexed by harmonic, so they must run in this order. mHarmStatus, mHarmPhases and mReplPrevPhase
 * carry over to the next call, so frames have to arrive in sequence.
 */
#include <algorithm>
#include <cmath>

#include "dorix/base_algo/interp1.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/filterframe.h"

using dorix::Range;

namespace {

void unwrap(dorix::DoriXVector<float> &v)
{
  for (int k = 1; k < v.length; ++k) {
    // The predecessor is already corrected, so shifts accumulate along the vector: 3.0, -3.0 has d
    // = -6, rounds to -1 turn and becomes 3.0, 3.28.
    const float d = v[k] - v[k - 1];
    if (std::fabs(d) > 3.1415927f)
      v[k] = v[k] - std::round(d * 0.15915494f) * 6.2831855f;
  }
}

bool contains(const dorix::DoriXVector<float> &v, float x)
{
  // Exact comparison works for the harmonic numbers searched here, since small whole numbers are
  // exact in a float.
  for (int i = 0; i < v.length; ++i)
    if (v[i] == x)
      return true;
  return false;
}

template <class V> void emptied(V &v)
{
  v.resize(0);
  v.column = false;
  v.text = false;
}

} // namespace

void PeakProcessor::reserveReplacement(int fftSize)
{
  // At most N harmonics, regions and partials of N/2 + 1 bins.
  const int N = std::max(fftSize, 0);
  // These two are sized, not just reserved, because they are indexed by harmonic number. Status 0
  // means that a harmonic has no history to predict from.
  mHarmStatus.resize(N);
  for (int i = 0; i < N; ++i)
    mHarmStatus[i] = 0;
  mHarmPhases.resize(N);
  for (auto *v : {&mHarmPeakBins, &mHarmCentres, &mHarmSources, &mSyncCandidates})
    v->reserve(N);
  for (auto *v : {&mHarmAmps, &mReplPrevPhase, &mPartialPhases, &mPartialFreqs, &mPartialAmps,
                  &mAlignedPhases, &mReplWork, &mPulsPhases})
    v->reserve(N);
  mHarmRanges.reserve(N);
  mTargetRanges.reserve(N);
  mPulsScores.reserve(41);
}

void PeakProcessor::replacePeaks(DataFrameAna *frame, bool prewarp,
                                 const dorix::DoriXVector<float> &ampEnv,
                                 const dorix::DoriXVector<float> &, int, bool, bool, bool)
{
  DataFrameAna &f = *frame;
  FrameHeader &h = f.fhead;
  if (!h.mHasExt)
    h.throwError("PeakProcessor::replacePeaks", "cannot retrieve extended header info\n");
  auto &Ph = f.mPha;
  const int N = mFftSize;
  if (mReplPrevPhase.length == 0)
    mReplPrevPhase.resize(std::max(Ph.length, 0));
  // A changed FFT size drops the history of all harmonics.
  if (mHarmStatus.length != N) {
    mHarmStatus.resize(N);
    for (int i = 0; i < N; ++i)
      mHarmStatus[i] = 0;
  }
  if (mHarmPhases.length != N)
    mHarmPhases.resize(N);
  // An unvoiced frame clears the status, so that phases from before the gap are not used for
  // predictions after it.
  if (h.mVUF > 0 && h.mF0 > 0)
    replaceHarmonics(f, prewarp, ampEnv);
  else
    for (int i = 0; i < mHarmStatus.length; ++i)
      mHarmStatus[i] = 0;
  // Saved after the replacement, so the next call derives its frequencies from the phases this
  // frame really ended up with.
  mReplPrevPhase.column = Ph.column;
  mReplPrevPhase.text = Ph.text;
  mReplPrevPhase.resize(Ph.length);
  for (int i = 0; i < Ph.length; ++i)
    mReplPrevPhase[i] = Ph[i];
}

void PeakProcessor::findHarmonics(DataFrameAna &f, float F, float limit)
{
  const auto &X = f.mvOriCplx;
  const auto &code = f.mvBinPhaseSync;
  const int N = mFftSize, half = N / 2;
  const auto e2 = [&](int b) { return X[b].re * X[b].re + X[b].im * X[b].im; };
  const auto codeAt = [&](int b) { return b >= 0 && b < code.length ? code[b] : 0; };
  for (auto *v : {&mHarmPeakBins, &mHarmCentres})
    emptied(*v);
  emptied(mHarmAmps);
  emptied(mHarmRanges);
  // At most N harmonics: the per-harmonic state holds N entries.
  double hf = F;
  // Harmonic n + 1 is searched half a fundamental to either side. With F 100, N 4800 and 48000 Hz,
  // the second one covers 150 to 250 Hz, which is bins 15 to 24 as hi is excluded.
  for (int n = 0; hf < limit && n < N; ++n, hf += F) {
    auto bound = [&](double x) {
      int b = static_cast<int>(std::rint(x * N * mInvSampleRate));
      if (b < 1)
        b = 1;
      if (b >= half)
        b = half - 1;
      return std::min(b, X.length - 1);
    };
    const int lo = bound(hf - 0.5 * F), hi = bound(hf + 0.5 * F);
    int p = -1;
    float E = 0;
    for (int b = lo; b < hi; ++b)
      if (e2(b) > E) {
        E = e2(b);
        p = b;
      }
    // Placeholders go in before any continue, so the four vectors keep one entry per harmonic even
    // when the band is silent (p = -1) or has no centre.
    mHarmRanges.push_back(Range<int>(0, -1));
    mHarmPeakBins.push_back(p);
    mHarmAmps.push_back(std::sqrt(E));
    mHarmCentres.push_back(-1);
    if (p < 0)
      continue;
    mSyncCandidates.resize(0);
    for (int b = lo + 1; b < hi; ++b) {
      const bool cls = f.mvBinClass.length == 0 || (b < f.mvBinClass.length && f.mvBinClass[b]);
      // A centre candidate has code 0 and touches a positive code below it or a negative one above
      // it; where classes exist, its class must be nonzero too.
      if (codeAt(b) == 0 && cls && (codeAt(b - 1) > 0 || codeAt(b + 1) < 0))
        mSyncCandidates.push_back(b);
    }
    if (mSyncCandidates.length == 0)
      continue;
    int W = mSyncCandidates[0];
    for (int i = 1; i < mSyncCandidates.length; ++i)
      if (e2(mSyncCandidates[i]) > e2(W))
        W = mSyncCandidates[i];
    const auto localMin = [&](int k) { return e2(k) < e2(k + 1) && e2(k) < e2(k - 1); };
    // The region runs from the strongest bin outwards to the nearest local minimum on either side,
    // or to the band edge if there is none.
    int a = lo, e = hi;
    for (int k = p; k >= lo + 1; --k)
      if (localMin(k)) {
        a = k;
        break;
      }
    for (int k = p; k <= hi - 1; ++k)
      if (localMin(k)) {
        e = k;
        break;
      }
    // The centre counts only if it belongs to the same hump as the strongest bin; otherwise the
    // harmonic stays without centre and region.
    if (a <= W && W <= e) {
      mHarmCentres[mHarmCentres.length - 1] = W;
      mHarmRanges[mHarmRanges.length - 1] = Range<int>(a, e);
    }
  }
}

void PeakProcessor::chooseSources(const DataFrameAna &f, const dorix::DoriXVector<float> &ampEnv,
                                  float F, float T)
{
  const int N = mFftSize, H = mHarmCentres.length;
  const double transposition = f.fhead.mEnvTransFactor;
  const double m = static_cast<float>(N * F * T) * mInvSampleRate;
  const auto envAt = [&](double pos, float &u) {
    const double k = std::rint(pos);
    if (!(k >= 0 && k < ampEnv.length))
      return false;
    u = ampEnv[static_cast<int>(k)];
    return true;
  };
  emptied(mHarmSources);
  for (int i = 0; i < H; ++i) {
    float u;
    // Past the envelope the list simply ends, so mHarmSources can be shorter than H and its
    // readers must check the length.
    if (!envAt(N * (i + 1.0) * F * T / mSampleRate, u))
      break;
    const bool forced = contains(mForcedHarmonics, static_cast<float>(i + 1));
    // Source -1 keeps the harmonic. With mPeakReplaceLim 2 and a measured amplitude of 0.3, an
    // envelope value up to 0.6 is still accepted.
    if (mHarmCentres[i] >= 0 && !forced && u <= mHarmAmps[i] * mPeakReplaceLim) {
      mHarmSources.push_back(-1);
      continue;
    }
    // A source must be strong enough for the target's envelope value and for its own, and must not
    // be forced, so it is not a harmonic that needs replacing itself.
    const auto valid = [&](int d) {
      float ud;
      // A source whose own envelope bin lies past the envelope is no source.
      return d != i && mHarmCentres[d] >= 0 && mHarmAmps[d] * mPeakReplaceLim > u &&
             envAt((d + 1) * m, ud) && mHarmAmps[d] * mPeakReplaceLim > ud &&
             !contains(mForcedHarmonics, static_cast<float>(d + 1));
    };
    // The search starts at the harmonic that the transposition maps here: for i = 3 and a factor
    // of 1.5 that is harmonic 6, so down begins at index 5 and up at index 6.
    const int hs = std::max(1, static_cast<int>(std::rint((i + 1) * transposition)));
    const int c = std::min(hs, H);
    int down = -1, up = -1;
    for (int d = c - 1; d >= 0; --d)
      if (valid(d)) {
        down = d;
        break;
      }
    if (hs < H)
      for (int d = c; d < H; ++d)
        if (valid(d)) {
          up = d;
          break;
        }
    // The louder of the two nearest candidates wins, the lower one on a tie; with neither found, r
    // is -1 and nothing is replaced.
    int r = down >= 0 ? down : up;
    if (down >= 0 && up >= 0 && mHarmAmps[up] > mHarmAmps[down])
      r = up;
    mHarmSources.push_back(r);
  }
}

void PeakProcessor::replaceHarmonics(DataFrameAna &f, bool prewarp,
                                     const dorix::DoriXVector<float> &ampEnv)
{
  FrameHeader &h = f.fhead;
  auto &A = f.mAmp;
  auto &Ph = f.mPha;
  auto &code = f.mvBinPhaseSync;
  const int N = mFftSize;
  const float limit =
      getPrewarpedVufPosition(prewarp, static_cast<float>(h.mEnvTransFactor),
                              static_cast<float>(h.mVUF), static_cast<float>(h.mExtValue2));
  const float F = static_cast<float>(h.mF0);
  const float T = static_cast<float>(h.mEnvTransFactor);
  findHarmonics(f, F, limit);
  const int H = mHarmCentres.length;
  chooseSources(f, ampEnv, F, T);

  // Partials of the pulse model: centred harmonics, and predictions for those
  // that had a centre or were replaced in the last call.
  emptied(mPartialPhases);
  emptied(mPartialFreqs);
  emptied(mPartialAmps);
  float Lf = 0, Ln = 0;
  int skipped = 0;
  const double step = h.mInFrameStep;
  for (int i = 0; i < H; ++i) {
    const int c = mHarmCentres[i];
    if (c >= 0 && c < Ph.length && c < f.mFre.length) {
      mPartialPhases.push_back(Ph[c]);
      mPartialFreqs.push_back(f.mFre[c]);
      mPartialAmps.push_back(1.0f);
      Lf = f.mFre[c];
      Ln = static_cast<float>(i + 1);
    } else if (Ln != 0 && (mHarmStatus[i] == 63 || mHarmStatus[i] == 192)) {
      // Extrapolated from the last centred harmonic below: harmonic 4 at 880 Hz predicts 1100 Hz
      // for harmonic 5. The phase stored last time is then advanced by one input step at that
      // frequency.
      const float fr = (i + 1) * Lf / Ln;
      mPartialPhases.push_back(
          static_cast<float>(mHarmPhases[i] + fr * step / mSampleRate * 2 * M_PI));
      mPartialFreqs.push_back(fr);
      mPartialAmps.push_back(1.0f);
    } else if (i < 2) {
      ++skipped;
    }
  }
  // Index of the first partial above harmonic 2. If harmonic 1 gave no partial but harmonic 2 did,
  // skipped is 1 and q is 1.
  const int q = 2 - skipped;
  if (q < 0)
    throw trn_2_103_6::InternalError("PeakProcessor::replacePeaks", "startInd below 0\n", -1);
  const int K = mPartialFreqs.length;
  bool haveT0 = true;
  double t0 = 0;
  // The pulse fit needs two partials from q onwards; half a period bounds its shift. Without a
  // time from either branch nothing is replaced, though status and phases are still recorded.
  if (K - q >= 2)
    t0 = getPulsRefTime(mPartialPhases, mPartialFreqs, mPartialAmps, 0.5 / F, q);
  else if (K > 0 && H > 0 && mHarmCentres[0] >= 0)
    t0 = mPartialPhases[0] / mPartialFreqs[0];
  else
    haveT0 = false;
  if (haveT0) {
    mAlignedPhases.resize(K);
    mAlignedPhases.column = mPartialFreqs.column;
    // Referring the phases to the pulse time t0 takes out their steep slope over frequency, so
    // that unwrapping and the later interpolation work on a smooth curve.
    for (int j = 0; j < K; ++j)
      mAlignedPhases[j] = static_cast<float>(mPartialPhases[j] + mPartialFreqs[j] * t0 * 2 * M_PI);
    unwrap(mAlignedPhases);
  }

  mTargetRanges.resize(H);
  for (int i = 0; i < H; ++i)
    mTargetRanges[i] = Range<int>(0, -1);
  const int M = std::min(A.length, Ph.length);
  for (int i = 0; i < H; ++i) {
    const int ci = mHarmCentres[i];
    // 63 marks a harmonic with a centre and 192, set further down, a replaced one; both allow a
    // prediction in the next call.
    mHarmStatus[i] = ci >= 0 ? 63 : 0;
    mHarmPhases[i] = ci >= 0 ? Ph[ci] : 0.0f;
    if (!haveT0 || i >= mHarmSources.length || mHarmSources[i] < 0)
      continue;
    const int r = mHarmSources[i];
    const int cr = mHarmCentres[r];
    const Range<int> src = mHarmRanges[r];
    // A source replaced earlier in this call has lost its region.
    if (cr < 0 || src.size() == 0)
      continue;
    int bt;
    float D;
    if (ci >= 0) {
      bt = ci;
      D = f.mFre[ci] - f.mFre[cr];
    } else {
      // With no measured target frequency the source is scaled by the ratio of harmonic numbers:
      // harmonic 4 at 800 Hz moved to 6 has g = 1.5 and D = 400 Hz.
      const float g = static_cast<float>(i + 1) / static_cast<float>(r + 1);
      bt = static_cast<int>(std::rint(g * f.mFre[cr] * N / mSampleRate));
      D = (g - 1) * f.mFre[cr];
    }
    const float x = static_cast<float>(D * N / mSampleRate);
    // The shift is split into whole bins and a remainder of at most half a bin, which blends two
    // neighbouring source bins. For x = 3.25 and source bins 10 to 20, the targets are 14 to 23,
    // and bin 14 reads position 10.75: 0.25 of bin 10 and 0.75 of bin 11. A blended target is one
    // bin shorter, so it needs no bin outside the region.
    const int sh = static_cast<int>(std::rint(x));
    const float fr = x - sh;
    const int a = src.start, e = src.end;
    float w1, w2;
    int first, last, s;
    if (std::fabs(fr) <= 1.1920929e-7f) {
      w1 = 1, w2 = 0, first = a + sh, last = e + sh, s = 0;
    } else if (fr > 0) {
      w1 = fr, w2 = 1 - fr, first = a + sh + 1, last = e + sh, s = 1;
    } else {
      w1 = 1 + fr, w2 = -fr, first = a + sh, last = e + sh - 1, s = 1;
    }
    // Targets below bin 0 or past the envelope are not written.
    if (std::max(bt, last) >= ampEnv.length - 1 || first < 0 || bt < 0 || last >= M || last < first)
      continue;
    mTargetRanges[i] = Range<int>(first, last, src.column);
    float peak = A[a];
    for (int k = a + 1; k <= e; ++k)
      peak = std::max(peak, A[k]);
    // Scales the loudest source bin to the envelope value at the target.
    const float G = ampEnv[bt] / peak;
    const int n = last - first + 1;
    // mPartialPhases is free as scratch, since mAlignedPhases has taken over its content. The
    // results are gathered there first because source and target bins may overlap.
    mPartialPhases.resize(std::max(mPartialPhases.length, n));
    const int r2 = s; // second run starts s bins after the first
    for (int j = 0; j < n; ++j) {
      // Amplitudes blend on a log scale, and the lower limit keeps log away from 0.
      const float l1 = std::log(std::max(A[a + j], 1.1920929e-7f));
      const float l2 = std::log(std::max(A[a + j + r2], 1.1920929e-7f));
      mPartialPhases[j] = std::exp(w1 * l1 + w2 * l2) * G;
    }
    for (int j = 0; j < n; ++j)
      A[first + j] = mPartialPhases[j];
    // Positive codes just below the target and negative ones just above it are cleared, so these
    // neighbours no longer attach to the bins overwritten here.
    for (int k = first - 1; k > 0 && k < code.length && code[k] > 0; --k)
      code[k] = 0;
    if (last + 1 < Ph.length)
      for (int k = last + 1; k < code.length && code[k] < 0; ++k)
        code[k] = 0;
    const float ft = D + f.mFre[cr];
    // Reads the aligned phase curve at the target frequency, then takes out the t0 term that was
    // added to it, giving the phase at the frame's own time.
    double P = dorix::base_algo::interp1m(mPartialFreqs, mAlignedPhases, ft) - ft * t0 * 2 * M_PI;
    P = P - std::rint(P * 0.15915494309189535) * 6.283185307179586;
    const float Pf = static_cast<float>(P);
    mHarmStatus[i] = 192;
    mHarmPhases[i] = Pf;
    mReplWork.resize(e - a + 1);
    mReplWork.column = Ph.column;
    for (int k = a; k <= e; ++k)
      mReplWork[k - a] = Ph[k];
    unwrap(mReplWork);
    // Relative to the source centre, only the shape of the phase across the region remains; the
    // target's own phase Pf is added to it.
    const float ref = mReplWork[cr - a];
    for (int k = 0; k < mReplWork.length; ++k)
      mReplWork[k] -= ref;
    for (int j = 0; j < n; ++j)
      Ph[first + j] = mReplWork[j] * w1 + mReplWork[j + s] * w2 + Pf;
    // The low six bits of 255 are 63, which the peak scaling reads as fully sinusoidal.
    if (f.mvBinClass.length > 0)
      for (int k = first; k <= last && k < f.mvBinClass.length; ++k)
        f.mvBinClass[k] = 255;
    // Codes cannot be blended, so they come from the source bin with the larger weight.
    const int from = w2 > w1 ? a + s : a;
    for (int j = 0; j < n && first + j < code.length && from + j < code.length; ++j)
      code[first + j] = code[from + j];
    for (int k = first; k <= last; ++k)
      Ph[k] = Ph[k] - std::round(Ph[k] * 0.15915494f) * 6.2831855f;
    // Phase advance per bin over one step. For a step of 256 and N 2048 it is pi/4, so bin 8
    // advances a full turn; at 48000 Hz, Q turns that into 187.5 Hz. Only the wrapped deviation
    // from this advance is measured.
    const float ph = static_cast<float>(2 * M_PI * step / N);
    const float Q = static_cast<float>(mSampleRate / (2 * M_PI * step));
    float kph = static_cast<float>(first) * ph;
    for (int k = first; k <= last; ++k, kph += ph) {
      const float d = Ph[k] - mReplPrevPhase[k] - kph;
      if (k < f.mFre.length)
        f.mFre[k] = (d - std::rint(d * 0.15915494f) * 6.2831855f + kph) * Q;
    }
    // Without a centre and region, this harmonic can no longer serve as a source for later ones.
    mHarmCentres[i] = -1;
    mHarmRanges[i] = Range<int>(0, -1);
  }
  // Harmonics beyond this frame's count lose their history.
  for (int i = H; i < mHarmStatus.length; ++i)
    mHarmStatus[i] = 0;
  for (int i = 1; i < H; ++i) {
    const Range<int> p = mTargetRanges[i - 1], c = mTargetRanges[i];
    if (p.size() == 0 || c.size() == 0 || !(p.end < c.start - 1))
      continue;
    const int e1 = p.end, a2 = c.start;
    // Gaps between two neighbouring replaced targets get a linear amplitude ramp: between bins 10
    // and 14, bin 11 takes 0.75 of A[10] and 0.25 of A[14]. Phases stay as they are.
    const float z = 1.0f / static_cast<float>(a2 - e1);
    for (int k = e1 + 1; k <= a2 - 1; ++k)
      A[k] = (k - e1) * (A[a2] * z) + (a2 - k) * (A[e1] * z);
  }
}
