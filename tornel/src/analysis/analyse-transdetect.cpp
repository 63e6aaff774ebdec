// Transient detection: per frame, the test of every band for a significant
// rise of its share of transient bins (activity window after the frame
// against the history before it, Wilson score bounds), the state machine of
// attack, decay and close, the copies carried through a transient and its
// strength.
#include "tornel/analysis/analyse-fft.h"

#include "analysis/frame_window.h"
#include "analysis/vector_fill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

#include "tornel/analysis/trans_strength.h"
#include "tornel/util/langmessages.h"

using trn_internal::windowLengthOf;
using trn_internal::zeroFill;

namespace {

// An end time not known yet. It compares as later than a real frame time, so end tests need no
// extra flag.
constexpr double kOpenEnd = 4.611686018427388e18;     // 2^62
// The counterpart for start and hold times: tF < mTransHoldTime is false for it, so an unset hold
// time holds nothing.
constexpr double kUnsetStart = -4.611686018427388e18; // -2^62
constexpr double kTimeEps = 2.220446049250313e-16;

// Printed once per process.
std::atomic<bool> gEmptyStateWarned{false};

double vtimeOf(const AnaFrame &f)
{
  return f.fhead.mInTime;
}

// A missing frame counts as silent, so a caller that sees false may dereference the pointer.
bool silent(const AnaFrame *f)
{
  if (!f || f->mZero)
    return true;
  for (int i = 0; i < f->mAmp.size(); ++i)
    if (f->mAmp[i] != 0.0f)
      return false;
  return true;
}

// A bin beyond the end of the mask reads as off, which lets masks shorter than the spectrum be
// tested directly.
bool on(const dorix::DoriXVectorDC<dorix::BoolEl> &m, int b)
{
  return b < m.size() && m[b].v;
}

// Puts the frame back to "no transient". The pending mask is left alone, so the frame can still
// open an attack from it later.
void resetState(AnaFrame *N)
{
  N->mTransAttack = N->mTransOver = N->mTransDecay = N->mTransRestart = N->mTransAfterSilence =
      false;
  N->mTransStartTime = 0;
  N->mTransEndTime = kOpenEnd;
  N->mTransHoldTime = kUnsetStart;
  N->mvTransientBins.resize(N->mPendingTransMask.size());
  zeroFill(N->mvTransientBins);
  N->mTransStrength = 0;
  N->mTransPeakAmp = 0;
}

template <class V> void copyInto(V &dst, const V &src)
{
  dst.resize(src.size());
  for (int i = 0; i < src.size(); ++i)
    dst[i] = src[i];
}

// For each band, S is the power in transient bins and E that of the whole band; the largest
// finished value over the bands is returned. Unless plain is set, a transient bin counts with its
// rise over mTransAmp: amplitude 5 over a carried 3 enters S as 2, but E as 5. Band ends are
// inclusive.
template <class Eval>
float strengthOver(const Eval &ev, const dorix::DoriXVector<dorix::Range<int>> &bands,
                   const AnaFrame &f, bool plain)
{
  const auto &A = f.mAmp;
  const auto &T = f.mvTransientBins;
  const auto &R = f.mTransAmp;
  const bool increase = !plain && R.size() > 0;
  float best = 0;
  for (int k = 0; k < bands.size(); ++k) {
    const dorix::Range<int> &b = bands[k];
    float E = 0, S = 0;
    for (int i = std::max(b.start, 0); i <= b.end && i < A.size(); ++i) {
      E += ev.power(A[i]);
      if (on(T, i)) {
        const float a = increase ? std::max(A[i] - (i < R.size() ? R[i] : 0.0f), 0.0f) : A[i];
        S += ev.power(a);
      }
    }
    best = std::max(best, ev.finish(S, E));
  }
  return best;
}

} // namespace

float Fft::tdEvalStrength(const AnaFrame *f, bool plain) const
{
  if (std::fabs(mTDEvalExp - 2.0f) < trn_internal::kEvalExpTolerance)
    return strengthOver(trn_internal::EvalStrengthNorm2(mTDEvalExp), mTDEvalBands, *f, plain);
  return strengthOver(trn_internal::EvalStrengthPow(mTDEvalExp), mTDEvalBands, *f, plain);
}

// Returns the squared confidence for the Wilson bounds, lowered near a beat so that a rise there
// is accepted more easily. Outside the beat list, or with fewer than two beats, the plain value is
// returned.
float Fft::tdBeatConfidence(double time)
{
  const float z2 = mTrConfidence2;
  const int n = mTDBeatTimes.size();
  if (n < 2 || time < mTDBeatTimes[0] || time >= mTDBeatTimes[n - 1])
    return z2;
  // The index is kept between calls, so times that move slowly need few steps. It is clamped first
  // because the list may have changed in length.
  int &k = mTDBeatIndex;
  k = std::min(std::max(k, 1), n - 1);
  while (k < n - 1 && time >= mTDBeatTimes[k])
    ++k;
  while (k > 1 && time < mTDBeatTimes[k - 1])
    --k;
  const double lo = mTDBeatTimes[k - 1], delta = mTDBeatTimes[k] - lo;
  double b0 = lo, b1 = mTDBeatTimes[k];
  // Narrows the interval to the subdivision that contains time. Beats at 0 and 1 with two
  // subdivisions and time 0.6 give b0 = 0.5, b1 = 1 and a distance of 0.1.
  if (mTDBeatSubdiv > 1 && delta > 0) {
    b0 = lo + std::floor((time - lo) * mTDBeatSubdiv / delta) * delta / mTDBeatSubdiv;
    b1 = b0 + delta / mTDBeatSubdiv;
  }
  const double d = std::min(b1 - time, time - b0);
  const double x = d / mTDBeatWidth;
  // Continuing with a width of 0.1, a depth of 0.5 and z2 = 4: x = 1, z = 2 - 0.5 * 0.607 = 1.697,
  // and 2.88 is returned.
  const double z = std::sqrt(double(z2)) - mTDBeatDepth * std::exp(-0.5 * x * x);
  return static_cast<float>(z * z);
}

// Lists in tmpind the bands whose lower bound after the frame exceeds the upper bound before it.
// With z2 = 4, 2 hits in 20 trials before give an upper bound of 0.306, and 8 in 10 after give a
// lower bound of 0.484, so the band is listed.
void Fft::tdWilsonBounds(float z2)
{
  tmpind.resize(0);
  for (int b = 0; b < mHistNumBands; ++b) {
    const float aP = mTDPastHits[b], nP = mTDPastTrials[b];
    const float aA = mTDActHits[b], nA = mTDActTrials[b];
    // Without trials on either side the bounds become 1 and 0, which cannot mark the band.
    if (!(nP > 0) || !(nA > 0)) {
      mTDPastUpper[b] = 1;
      mTDActLower[b] = 0;
      continue;
    }
    // Weighted hits may slightly exceed the trials and make the root's argument negative, hence
    // the clamp.
    const float rP = std::sqrt(std::max((1 - aP / nP) * aP * 4 * z2 + z2 * z2, 0.0f));
    const float rA = std::sqrt(std::max((1 - aA / nA) * aA * 4 * z2 + z2 * z2, 0.0f));
    mTDPastUpper[b] = (2 * aP + z2 + rP) / (2 * (nP + z2));
    mTDActLower[b] = (2 * aA + z2 - rA) / (2 * (nA + z2));
    if (mTDActLower[b] > mTDPastUpper[b])
      tmpind.push_back(b);
  }
}

// Fills the hit and trial counts of both sides and leaves the significant bands in tmpind. It
// returns true if a marked column blocks the activity window, in which case no band is listed. c0
// receives the onset's centre time, or stays unset. The early breaks rely on the queue running
// from the oldest column to the newest.
bool Fft::tdBandTest(const AnaFrame *P, const AnaFrame *F, const AnaFrame *N, double actWin,
                     double &c0)
{
  c0 = kUnsetStart;
  tmpind.resize(0);
  if (!(actWin > 0) || mHistNumBands == 0)
    return false;
  const int nb = mHistNumBands;
  const double tF = vtimeOf(*F);
  // The nominal column spacing. A column's weight is its own spacing divided by this, at most 1,
  // so densely placed columns are not counted as full trials.
  const double avt = mAvTransTime * windowLengthOf(*F);
  const auto &Q = mdHistOrderedColIndices.mQueued;
  const float *maxN = HistTrMaxN.data;
  // A marked column is stored as the bitwise complement of its index, so column 0 can be marked as
  // well: -1 stands for 0 and -4 for 3.
  auto colOf = [](int e) { return e < 0 ? ~e : e; };
  auto timeOf = [&](int e) { return mHistColTimes[colOf(e)]; };
  // Weight of a column from the spacing of its neighbours in the queue.
  auto weight = [&](std::list<int>::const_iterator it, bool newest) {
    const double tc = timeOf(*it);
    const bool hasOlder = it != Q.begin();
    const auto older = hasOlder ? std::prev(it) : it;
    const bool olderUsable = hasOlder && *older >= 0;
    const auto newer = std::next(it);
    double span;
    if (newest)
      span = olderUsable ? tc - timeOf(*older) : avt;
    else if (!olderUsable)
      span = newer != Q.end() ? timeOf(*newer) - tc : avt;
    else
      span = newer != Q.end() ? (timeOf(*newer) - timeOf(*older)) / 2 : tc - timeOf(*older);
    return std::min(span / avt, 1.0);
  };
  // Returns the column's largest unweighted count, which the activity loop uses as the weight for
  // the centre time.
  auto addColumn = [&](dorix::DoriXVector<float> &hits, int c, double w) {
    const float *col = HistTrN.data + static_cast<std::size_t>(c) * nb;
    float mx = 0;
    for (int b = 0; b < nb; ++b) {
      hits[b] += static_cast<float>(w) * col[b];
      mx = std::max(mx, col[b]);
    }
    return mx;
  };
  // Activity.
  zeroFill(mTDActHits);
  bool blocked = false;
  double wsum = 0, X = 0, Y = 0;
  bool first = true;
  for (auto it = Q.end(); it != Q.begin();) {
    --it;
    const double tc = timeOf(*it), d = tc - tF;
    // This test comes before the check for d < 0, so a marked column just before the frame blocks
    // too. Clearing the hits gives a lower bound of 0 in every band.
    if (*it < 0 && d <= actWin) {
      zeroFill(mTDActHits);
      wsum = 1;
      blocked = true;
      break;
    }
    if (d < 0)
      break;
    if (d > actWin)
      continue;
    const double w = weight(it, first);
    first = false;
    const float mx = addColumn(mTDActHits, colOf(*it), w);
    wsum += w;
    X += mx;
    Y += tc * mx;
  }
  const double actW = wsum != 0 ? wsum : 1;
  // A band's trials are the summed column weight times the band's maximum count, so hits and
  // trials share one scale.
  for (int b = 0; b < nb; ++b)
    mTDActTrials[b] = static_cast<float>(actW) * maxN[b];
  // Centre time of the onset energy.
  if (X > 1.1920928955078125e-7 && mTDHoldCenter) {
    // Moves the centre on to the first column time after it. The factor just above 1 keeps a frame
    // at exactly that time inside the later test tF < mTransHoldTime.
    c0 = Y / X;
    double next = kOpenEnd;
    for (int e : Q)
      if (timeOf(e) > Y / X)
        next = std::min(next, timeOf(e));
    if (next < kOpenEnd)
      c0 = 1.0000000000000002 * next;
  }
  // History.
  zeroFill(mTDPastHits);
  double psum = 1;
  if (!blocked) {
    // The history length is measured from midway between the previous frame and this one. If the
    // previous frame is silent, half the distance to the next frame is taken back from tF instead:
    // frames at 1.00 and 1.01 give 0.995.
    double tr = tF;
    if (!silent(P) && P->fhead.mFrameCount != 0)
      tr = (vtimeOf(*P) + tF) / 2;
    else if (N)
      tr = tF - (vtimeOf(*N) - tF) / 2;
    const double M = windowLengthOf(*F);
    // Leaves a gap before the frame, so that columns already touched by the onset do not enter the
    // history.
    const double gapEnd = tF - mTDHistOffset * avt + kTimeEps;
    const double low = tr - (mHistTime * M + mTDHistOffset * avt) - kTimeEps;
    psum = 0;
    bool started = false;
    first = true;
    for (auto it = Q.end(); it != Q.begin();) {
      --it;
      if (*it < 0)
        continue;
      const double tc = timeOf(*it);
      if (!started) {
        if (tc > gapEnd)
          continue;
        started = true;
      }
      if (tc < low)
        break;
      const double w = weight(it, first);
      first = false;
      addColumn(mTDPastHits, *it, w);
      psum += w;
    }
    // An empty history counts as one column without hits. The upper bound is then z2 / (nP + z2),
    // for instance 4 / 24 = 0.167, and an onset can still be found.
    if (!(psum > 0))
      psum = 1;
  }
  for (int b = 0; b < nb; ++b)
    mTDPastTrials[b] = static_cast<float>(psum) * maxN[b];
  tdWilsonBounds(tdBeatConfidence(F->fhead.mInTime));
  return blocked;
}

// Works through the frames up to mTransClassIt. The state is decided for frame F, but the next
// frame N is often written as well, so frames must be handled in order. It returns the last frame
// handled or, if there was none, the one before mTransDetIt; an untouched store start gives end().
// With oneFrame it stops after a single frame.
Fft::FrameIt Fft::afpTransdetect(bool oneFrame)
{
  const FrameIt end = mFrameStore.end();
  if (!mTransProcessing) {
    mTransDetIt = mTransClassIt;
    return mTransDetIt;
  }
  const int bins = mFftSize / 2 + 1;
  const double T = mInvSampleRate;
  FrameIt handled = end;
  while (mTransDetIt != mTransClassIt && mTransDetIt != end) {
    const FrameIt itF = mTransDetIt;
    AnaFrame *F = *itF;
    if (F->fhead.mSkip || F->fhead.mEndOfStream) {
      ++mTransDetIt;
      continue;
    }
    AnaFrame *P = itF != mFrameStore.begin() ? *std::prev(itF) : nullptr;
    const FrameIt itN = std::next(itF);
    const int M = windowLengthOf(*F);
    const double tF = vtimeOf(*F);
    // Look-ahead: the next frame and the activity window.
    AnaFrame *N = nullptr;
    double actWin = mActTime * M;
    // Without a following frame the decision waits for the next call, unless silence has been
    // seen. An activity window of 0 then makes tdBandTest return at once with no bands.
    if (itN == end || itN == mTransClassIt) {
      if (!mTDSilenceSeen)
        break;
      actWin = 0;
    } else if ((*itN)->fhead.mSkip || (*itN)->fhead.mEndOfStream) {
      actWin = 0;
    } else {
      N = *itN;
      const double dN = vtimeOf(*N) - tF;
      actWin = std::max(actWin, dN);
      const AnaFrame *L = *std::prev(mTransClassIt);
      // The classified frames must reach the end of the window: for a frame at 1.00 and a window
      // of 0.03, a last frame at 1.02 is too early. Nothing has been written to F at this point,
      // so the next call starts over cleanly.
      if (!mTDSilenceSeen && actWin > dN && vtimeOf(*L) < tF + actWin)
        break;
    }
    F->mTransOver = F->mTransRestart = false;
    F->mTransStrength = 0;
    if (F->mvTransientBins.size() == 0) {
      if (!gEmptyStateWarned.exchange(true))
        ComplexMessage("warning: time %f vtime %f transdetect uninitialized transient state "
                       "vectorzero %d\n",
                       F->fhead.mInTime, tF, int(F->mZero));
      F->mvTransientBins.resize(bins);
      zeroFill(F->mvTransientBins);
    }
    const bool prevSilent = silent(P);
    // At a stream start treated as a transient, the first frame is an attack in all bins, starting
    // half a window before its centre.
    const bool startTrans = mStartWithTrans && mFirstTDFrame;
    if (startTrans) {
      F->mTransAttack = F->mTransAfterSilence = true;
      F->mvTransientBins.resize(bins);
      for (int b = 0; b < bins; ++b)
        F->mvTransientBins[b] = true;
      F->mTransStartTime = tF - M * T / 2;
      F->mTransStrength = tdEvalStrength(F, true);
      float top = 0;
      for (int b = std::max(mTransDetBand.start, 0); b <= mTransDetBand.end && b < F->mAmp.size();
           ++b)
        top = std::max(top, std::fabs(F->mAmp[b]));
      F->mTransPeakAmp = top * F->fhead.mWinNormFact;
    }
    mLastTDTime = tF;
    // 3. Band test.
    double c0 = kUnsetStart;
    const bool blocked = tdBandTest(P, F, N, actWin, c0);
    // 4. Copies of the frame.
    const bool models = envNeedSinPeakModels(mEnvProcessor);
    // Taken while the frame still has its own spectrum; step 7 then replaces the transient bins
    // with the values from before the onset.
    copyInto(F->mTransFre, F->mFre);
    copyInto(F->mTransSinFlags, F->mvBinClass);
    if (models) {
      copyInto(F->mTransCplx, F->mvOriCplx);
      F->mTransPha.resize(F->mPha.size());
      for (int i = 0; i < F->mPha.size(); ++i)
        F->mTransPha[i] = F->mPha[i];
    }
    // 5. State machine.
    auto propagate = [&](bool unite) { N->extendState(*F, mTransDetBand, unite, false); };
    const float *wl = !mTransPreserveVariant && mEqualLoudnessWeights.size() > 0
                          ? mEqualLoudnessWeights.data
                          : nullptr;
    auto weighted = [&](const AnaFrame *f, int b) {
      const float a = b < f->mTransAmp.size() ? f->mTransAmp[b] : 0.0f;
      return wl && b < mEqualLoudnessWeights.size() ? a * wl[b] : a;
    };
    bool toEnd = false;
    // A blocked frame drops its state below, unless transients are preserved; it then runs through
    // the state machine with an empty tmpind.
    if (!blocked || mTransPreserve) {
      if (F->mTransAttack) {
        bool goesOn = false;
        if (N) {
          // Must come before the sums, which read the transient bins of N after F's state has been
          // extended into it.
          propagate(true);
          if (mTDHoldCenter && tF < F->mTransHoldTime) {
            goesOn = true;
          } else {
            double E1 = 0, E2 = 0, E3 = 0, E4 = 0;
            for (int b = 0; b < bins; ++b) {
              const double aN = weighted(N, b);
              const bool inN = on(N->mvTransientBins, b), pend = on(N->mPendingTransMask, b);
              if (inN && pend)
                E1 += aN;
              if (inN)
                E2 += aN;
              if (pend)
                E3 += aN;
              if (on(F->mvTransientBins, b))
                E4 += weighted(F, b);
            }
            // The attack goes on if the pending bins hold at least half of N's transient
            // amplitude, or if they exceed F's transient amplitude. With E1 = 3, E2 = 8, E3 = 5
            // and E4 = 6 both tests fail and the attack ends.
            goesOn = E1 >= E2 / 2 || E3 > E4;
          }
        } else {
          goesOn = mTDHoldCenter && tF < F->mTransHoldTime;
        }
        // A finished attack turns into a decay, and toEnd starts the search for its end time. The
        // forced start frame takes this path straight away.
        if (!goesOn || startTrans) {
          F->mTransDecay = true;
          F->mTransAttack = false;
          toEnd = true;
        }
      } else if (tmpind.size() > 0) {
        // The pending mask becomes the set of transient bins, and c0 from the band test becomes
        // the time up to which the attack is held.
        auto openAttack = [&] {
          F->mTransAfterSilence = prevSilent;
          copyInto(F->mvTransientBins, F->mPendingTransMask);
          F->mTransStartTime = tF;
          F->mTransHoldTime = c0;
        };
        if (!F->mTransDecay) {
          F->mTransRestart = false;
          F->mTransAttack = true;
          F->mTransOver = false;
          openAttack();
          if (N)
            propagate(true);
        } else if (!N) {
          F->mTransDecay = F->mTransAttack = false;
          F->mTransOver = true;
        } else {
          // A new rise during a decay either starts a second transient in N or reopens the present
          // one. The first two overlap tests apply if the present one ends before the midpoint to
          // the next frame; the third applies regardless of the end time.
          bool restart = false;
          if (F->mTransEndTime < tF + N->fhead.mInFrameStep * T / 2) {
            if (N->mTransAmp.size() > 0) {
              double E5 = 0, E6 = 0;
              for (int b = 0; b < bins; ++b)
                if (on(N->mPendingTransMask, b)) {
                  const double a = b < N->mTransAmp.size() ? N->mTransAmp[b] : 0.0;
                  E5 += a;
                  if (on(F->mvTransientBins, b))
                    E6 += a;
                }
              // A restart follows if less than half of N's pending amplitude lies in bins that are
              // already transient.
              restart = restart || E6 < E5 / 2;
            }
            double E9 = 0, E10 = 0;
            for (int b = 0; b < bins; ++b)
              if (on(F->mvTransientBins, b)) {
                const double a = b < F->mTransAmp.size() ? F->mTransAmp[b] : 0.0;
                E9 += a;
                if (on(N->mPendingTransMask, b))
                  E10 += a;
              }
            // The same test from the other side: less than half of F's transient amplitude is
            // still pending in N.
            restart = restart || E10 < E9 / 2;
          }
          if (N->mvTransientBins.size() > 0) {
            double E7 = 0, E8 = 0;
            for (int b = 0; b < bins; ++b) {
              const double a = b < N->mTransAmp.size() ? N->mTransAmp[b] : 0.0;
              if (on(N->mPendingTransMask, b) &&
                  (on(F->mPendingTransMask, b) || on(F->mvTransientBins, b)))
                E7 += a;
              if (on(N->mvTransientBins, b))
                E8 += a;
            }
            restart = restart || E7 < E8 / 2;
          }
          if (restart) {
            // N is cleared first and then filled as a fresh attack; F closes the old transient in
            // the same step.
            resetState(N);
            N->mTransStartTime = vtimeOf(*N);
            N->mTransEndTime = kOpenEnd;
            N->mTransHoldTime = c0;
            copyInto(N->mvTransientBins, N->mPendingTransMask);
            N->mTransAttack = true;
            F->mTransDecay = false;
            F->mTransAttack = F->mTransOver = true;
          } else {
            F->mTransOver = F->mTransDecay = F->mTransRestart = false;
            F->mTransAttack = true;
            // With an open end there is no measured end to keep, so start, bins and hold time are
            // taken afresh.
            if (F->mTransEndTime >= kOpenEnd)
              openAttack();
            propagate(true);
          }
        }
      } else if (F->mTransDecay) {
        const AnaFrame *X = N ? N : F;
        // The transient stays while its end lies at or beyond the midpoint to the next frame. With
        // a step of 480 samples at 48000 Hz the half step is 5 ms: for a frame at 1.000, an end at
        // 1.007 is carried on and one at 1.004 closes here.
        if (F->mTransEndTime >= tF + X->fhead.mInFrameStep * T / 2) {
          F->mTransOver = F->mTransRestart = false;
          if (N)
            propagate(false);
        } else {
          if (N) {
            if (oneFrame)
              propagate(false);
            else
              resetState(N);
          }
          F->mTransDecay = F->mTransAttack = false;
          F->mTransOver = true;
        }
      } else if (N) {
        resetState(N);
      }
    } else {
      if (N)
        resetState(N);
      F->mTransAttack = F->mTransDecay = false;
    }
    // 6. End step.
    if (toEnd) {
      // The step is a tenth of the window and at least one sample, 102 for a window of 1024. With
      // declicking, the time derived from mTDDeclick may shorten it but not lengthen it.
      const int tenth = std::max(static_cast<int>(std::nearbyint(M * 0.1)), 1);
      const int s = mTDDeclick > 0 ? std::min(std::max(static_cast<int>(std::nearbyint(
                                                           mTDDeclick * 0.03333 * mSampleRate)),
                                                       1),
                                              tenth)
                                   : tenth;
      double start = (mTDDeclick > 0 || !mTransPreserve) ? 0 : -1;
      double spread = mTDDeclick > 0 ? 0 : -1;
      double aux = spread;
      double tEnd = tF;
      if (!startTrans)
        tEnd = getTransStartEndPosition(tF, F->mvTransientBins, F->mAmp, F->mPha, F->mvOriCplx,
                                        F->mvMinPos, F->mvMaxPos, s, M, start, aux, spread);
      F->mTransEndTime = tEnd;
      // The measured start can move the start time later, but not earlier than the frame that
      // opened the attack.
      if (!(mTransPreserve && mTDDeclick <= 0))
        F->mTransStartTime = std::max(F->mTransStartTime, start);
      bool open = false;
      if (!mTransPreserve) {
        double newest = kUnsetStart;
        for (int i = 0; i < mHistColTimes.size(); ++i)
          newest = std::max(newest, mHistColTimes[i]);
        const AnaFrame *L = *std::prev(mTransClassIt == end ? end : mTransClassIt);
        const int ML = windowLengthOf(*L);
        const int valid = L->fhead.mValidSamples > 0 ? L->fhead.mValidSamples : ML;
        // An end beyond the data seen so far cannot be relied on. For the last classified frame
        // the limit is its final valid sample: with 1024 valid samples in a window of 1024, that
        // is 512 samples after its centre.
        open = (mTDSilenceSeen && tEnd > newest - F->fhead.mInFrameStep * T) ||
               (!L->fhead.mEndOfStream && tEnd > vtimeOf(*L) + (valid - ML / 2.0) * T);
        if (open) {
          // Both state flags are cleared and the end is left open; since such an end passes the
          // midpoint test below, N receives the same state.
          F->mTransAttack = F->mTransDecay = false;
          F->mTransEndTime = tEnd = kOpenEnd;
        }
      }
      if (!open && mTransPreserve && mTDDeclick > 0 && spread < mTDDeclick) {
        // A click: the state holds until it has left the window.
        tEnd += M / 2.0 * T;
        F->mTransEndTime = tEnd;
      }
      const AnaFrame *X = N ? N : F;
      if (tEnd < tF + X->fhead.mInFrameStep * T / 2) {
        F->mTransDecay = F->mTransAttack = false;
        F->mTransOver = true;
        if (N && (!oneFrame || startTrans))
          resetState(N);
      } else if (N) {
        // Overwrites what propagate gave to N, because the end time and the flags have changed
        // since. The transient bins are not copied here, as propagate has already extended them.
        N->mTransAttack = F->mTransAttack;
        N->mTransOver = F->mTransOver;
        N->mTransDecay = F->mTransDecay;
        N->mTransRestart = F->mTransRestart;
        N->mTransAfterSilence = F->mTransAfterSilence;
        N->mTransStartTime = F->mTransStartTime;
        N->mTransEndTime = F->mTransEndTime;
        N->mTransHoldTime = F->mTransHoldTime;
        N->mTransStrength = F->mTransStrength;
      }
    }
    // 7. Copies carried through a transient: the spectrum before it.
    if (F->mTransAttack || F->mTransDecay || F->mTransOver) {
      // prevSilent is tested first and covers a missing P, so the right-hand side may dereference
      // it. With no sound before the onset, the carried spectrum is zero.
      const bool none = prevSilent || (P->mTransFre.size() == 0 && P->fhead.mInTime <= kUnsetStart);
      if (none) {
        zeroFill(F->mTransAmp);
        zeroFill(F->mTransFre);
        zeroFill(F->mTransSinFlags);
        if (models) {
          zeroFill(F->mTransCplx);
          zeroFill(F->mTransPha);
        }
      } else {
        const auto &S = F->mvTransientBins;
        const bool flags = F->mTransSinFlags.size() > 0 && P->mTransSinFlags.size() > 0;
        const bool cplx = F->mTransCplx.size() > 0 && P->mTransCplx.size() > 0 &&
                          F->mTransPha.size() > 0 && P->mTransPha.size() > 0;
        const double hop = 2 * M_PI * F->fhead.mInFrameStep / mSampleRate;
        // P's copies were replaced in the same way while it was in the transient, so the values
        // from before the onset pass from frame to frame. Bins outside the transient keep F's own
        // values.
        for (int b = 0; b < S.size(); ++b) {
          if (!S[b].v)
            continue;
          if (b < F->mTransAmp.size() && b < P->mTransAmp.size())
            F->mTransAmp[b] = P->mTransAmp[b];
          if (b < F->mTransFre.size() && b < P->mTransFre.size())
            F->mTransFre[b] = P->mTransFre[b];
          if (flags && b < F->mTransSinFlags.size() && b < P->mTransSinFlags.size())
            F->mTransSinFlags[b] = P->mTransSinFlags[b];
          if (cplx && b < F->mTransCplx.size() && b < P->mTransCplx.size() &&
              b < F->mTransPha.size() && b < P->mTransPha.size() && b < P->mTransFre.size()) {
            // The carried partial is turned by its phase advance over one step, so that it
            // continues smoothly: 25 Hz over 480 samples at 48000 Hz is a quarter turn. Phase and
            // complex value take the same angle and stay in agreement.
            const double phi = hop * P->mTransFre[b];
            F->mTransPha[b] = static_cast<float>(P->mTransPha[b] + phi);
            F->mTransCplx[b] =
                P->mTransCplx[b] * dorix::cplx<float>(static_cast<float>(std::cos(phi)),
                                                      static_cast<float>(std::sin(phi)));
          }
        }
      }
    }
    // 8. Strength.
    if (F->mTransOver || F->mTransDecay) {
      // During a decay the strength keeps the largest value so far, starting from the previous
      // frame's if that was decaying too. This runs after step 7, since the rise is measured
      // against the carried mTransAmp.
      float st = !prevSilent && P->mTransDecay ? P->mTransStrength : 0.0f;
      const bool plain = (mTDEvalStrengthMode & 4) != 0 || F->mTransAmp.size() == 0;
      st = std::max(st, tdEvalStrength(F, plain));
      F->mTransStrength = st;
    } else if (!startTrans) {
      F->mTransStrength = 0;
    }
    handled = itF;
    ++mTransDetIt;
    mFirstTDFrame = false;
    if (oneFrame)
      break;
  }
  // No frame was handled in this call, so the last one passed earlier is reported, if there is
  // one.
  if (handled == end && mTransDetIt != mFrameStore.begin())
    handled = std::prev(mTransDetIt);
  return handled;
}
