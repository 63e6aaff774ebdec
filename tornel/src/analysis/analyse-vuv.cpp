// The voiced/unvoiced frequency: the raw estimate of a frame from its
// classes (a band scan of the sinusoidal share of amplitude, forced up by
// the harmonics of f0), and the finalisation (a median over neighbouring
// frames, scaled, the lower limit and the sinusoidal spectrum below it).
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>

#include "tornel/kernel/trn.h"

namespace {

// Set by exchange, so the message is printed at most once per process even with several threads.
std::atomic<bool> gInconsistencyReported{false};

int windowLengthOf(const DataFrame &f)
{
  return f.fhead.mWinSize > 0 ? f.fhead.mWinSize : f.fhead.mWindowSize;
}

// Rounded and saturated to int; NaN gives 0.
int rintOf(double x)
{
  if (!(x == x))
    return 0;
  const double r = std::rint(x);
  // The range is tested before the cast, because converting an out-of-range double to int is
  // undefined.
  if (r >= 2147483647.0)
    return INT_MAX;
  if (r <= -2147483648.0)
    return INT_MIN;
  return static_cast<int>(r);
}

float magnitude(const dorix::cplx<float> &c)
{
  return std::hypot(c.re, c.im);
}

} // namespace

const char *version_analyse_vuv()
{
  return "analyse-vuv 1.7";
}

namespace {

// The band scan over a mask of sinusoidal amplitudes (steps 7 and 8 of the
// raw estimate); the peak cursor credits peaks below a passing band.
template <class Self>
float bandScan(const Self &s, const AnaFrame *f, const dorix::DoriXVectorDC<float> &mask,
               float lobe)
{
  const auto &amp = f->mAmp;
  const auto &maxPos = f->mvMaxPos;
  const auto &minPos = f->mvMinPos;
  const int nb = amp.length;
  // Peak i uses minPos[i + 1] as its upper edge, so there must be one more minimum than peaks.
  const int P = std::min(maxPos.length, minPos.length - 1);
  if (P <= 0 || minPos.length < 2)
    return 0;
  const float binWidth = s.mBinWidth;
  const Globals *g = s.mOwner->mGlobals;
  const float noise = g->mVuNoiseThresh;
  // The first band starts at the first minimum, or at the second if the first coincides with the
  // first peak. With mVuNumEnt 5 and a lobe of 4 bins, a band reaches 20 bins up and moves on by
  // 8.
  int lo = minPos[0] == maxPos[0] ? minPos[1] : minPos[0];
  int hi = lo + rintOf(s.mVuNumEnt * lobe);
  // At least 1, or the scan would not advance.
  const int step = std::max(1, rintOf(2 * lobe));
  const int kLow = static_cast<int>(s.mVuRthLowFreq * s.mFftSize / s.mSampleRate);
  const int kHigh = static_cast<int>(s.mVuRthHighFreq * s.mFftSize / s.mSampleRate);
  float result = 0;
  int cursor = 0;
  while (hi < nb - 1) {
    float sm = 0, sa = 0;
    for (int k = std::max(lo, 0); k <= hi; ++k) {
      sm += mask[k];
      sa += amp[k];
    }
    const float r = sa > 0 ? sm / sa : 0.0f;
    // Rescales the share so that the noise threshold becomes 0 and a full share stays 1: a share
    // of 0.6 with noise 0.2 gives 0.5.
    const float rr = std::max((r - noise) / (1 - noise), 0.0f);
    const int mid = (lo + hi) / 2;
    if (mid > kHigh)
      break;
    float thr = s.mVuRth;
    // The threshold climbs linearly from mVuRth at kLow to 1 at kHigh: with mVuRth 0.5 and bins
    // 100 and 200, mid 150 needs 0.75. Since mid is above kLow and not above kHigh here, the
    // divisor is positive.
    if (mid > kLow)
      thr = s.mVuRth +
            static_cast<float>(mid - kLow) * (1 - s.mVuRth) / static_cast<float>(kHigh - kLow);
    // The cursor stays put while bands fail, so a later passing band also credits the peaks
    // skipped below it. The result is the upper edge of the last credited peak whose mask is not
    // 0.
    if (rr >= thr)
      for (; cursor < P && maxPos[cursor] < hi; ++cursor)
        if (maxPos[cursor] >= 0 && maxPos[cursor] < nb && mask[maxPos[cursor]] != 0)
          result = static_cast<float>(minPos[cursor + 1]) * binWidth;
    lo += step;
    hi += step;
  }
  return result;
}

} // namespace

// Raw estimate from the bin classes: the larger of the band scan and the forced frequency.
// mSinAmpMask is a shared work buffer, overwritten by each call. An f0 of 0 ends the estimate at 0
// when forcing is bound; a negative f0 only skips the forcing.
float Fft::getVufFromSinuoids2(const AnaFrame *f, int s, double &vufLow, float &forced)
{
  vufLow = 0;
  forced = 0;
  const auto &amp = f->mAmp;
  const auto &cls = f->mvBinClass;
  if (s < 0 || f->mZero || f->mvMaxPos.length == 0)
    return 0;
  const int nb = amp.length;
  mSinAmpMask.resize(nb);
  for (int k = 0; k < nb; ++k)
    mSinAmpMask[k] = 0;
  int limit = nb;
  int forcedBin = 0;
  const float lobe = lobeBinsOf(f);
  const FrameHeader &h = f->fhead;
  if (mVuSinPartForce.mBound) {
    const double f0 = h.mF0;
    if (f0 == 0)
      return 0;
    if (f0 > 0) {
      if (mVuLowSinPartLimit.mBound)
        limit = rintOf(mVuLowSinPartLimit(h.mInTime, h.mvRtParams) * f0 / mBinWidth);
      const int n = rintOf(mVuSinPartForce(h.mInTime, h.mvRtParams));
      const auto &adj = f->mvRegionBounds;
      int j = 0;
      for (int i = 1; i <= n; ++i) {
        const int p = rintOf(i * f0 / mBinWidth);
        if (p >= cls.length)
          break; // this harmonic and the ones above lie past the spectrum
        if (p < 0)
          continue;
        if (cls[p] == 0 || adj.length == 0)
          continue;
        // Harmonics and region bounds both rise, so j carries on from the previous harmonic.
        while (j < adj.length && p >= adj[j])
          ++j;
        const int e = j < adj.length ? adj[j] : adj[adj.length - 1];
        // Half a lobe above the harmonic, but not past its region: bin 66 with a lobe of 4 gives
        // 68, cut to 67 if the region ends there. A higher harmonic replaces the value of a lower
        // one.
        forcedBin = std::min(e, p + rintOf(lobe * 0.5));
      }
    }
  }
  vufLow = lobe * mBinWidth + h.mF0;
  // vufLow is already set at this point, while forced stays 0 even if a harmonic was found.
  if (limit < s)
    return 0;
  // Only class 63 counts for the scan, whereas any class but 0 lets a harmonic force the
  // frequency.
  for (int k = 0; k < nb && k < cls.length; ++k)
    mSinAmpMask[k] = cls[k] == 63 ? amp[k] : 0.0f;
  const float result = bandScan(*this, f, mSinAmpMask, lobe);
  forced = static_cast<float>(forcedBin) * mBinWidth;
  return std::max(forced, result);
}

// As getVufFromSinuoids2, but the sinusoidal bins come from a list of region pairs, start and end
// both included.
float Fft::getVufFromSinuoids(const AnaFrame *f, const dorix::DoriXVector<int> &regions,
                              double &vufLow, float &forced)
{
  vufLow = 0;
  forced = 0;
  const auto &amp = f->mAmp;
  if (f->mZero || regions.length < 2 || f->mvMaxPos.length == 0)
    return 0;
  const int nb = amp.length;
  mSinAmpMask.resize(nb);
  for (int k = 0; k < nb; ++k)
    mSinAmpMask[k] = 0;
  for (int r = 0; r + 1 < regions.length; r += 2)
    for (int k = std::max(regions[r], 0); k <= regions[r + 1] && k < nb; ++k)
      mSinAmpMask[k] = amp[k];
  int limit = nb;
  int forcedBin = 0;
  const float lobe = lobeBinsOf(f);
  const FrameHeader &h = f->fhead;
  if (mVuSinPartForce.mBound) {
    const double f0 = h.mF0;
    if (f0 == 0)
      return 0;
    if (f0 > 0) {
      if (mVuLowSinPartLimit.mBound)
        limit = rintOf(mVuLowSinPartLimit(h.mInTime, h.mvRtParams) * f0 / mBinWidth);
      const int n = rintOf(mVuSinPartForce(h.mInTime, h.mvRtParams));
      // The region of each harmonic that lies in a listed region.
      for (int i = 1; i <= n; ++i) {
        const int p = rintOf(i * f0 / mBinWidth);
        if (p >= nb)
          break;
        for (int r = 0; r + 1 < regions.length; r += 2)
          if (p >= regions[r] && p <= regions[r + 1])
            forcedBin = std::min(regions[r + 1] + 1, p + rintOf(lobe * 0.5));
      }
    }
  }
  vufLow = lobe * mBinWidth + h.mF0;
  if (limit < regions[0])
    return 0;
  const float result = bandScan(*this, f, mSinAmpMask, lobe);
  forced = static_cast<float>(forcedBin) * mBinWidth;
  return std::max(forced, result);
}

// Finalises frames in order until one lacks look-ahead. While frames are being finalised, the
// result is the earliest frame that the last one reached back to, or the head of the store if
// there was none.
Fft::FrameIt Fft::afpFinalizeVUF()
{
  const FrameIt limit = mPhaseSyncDoneIt;
  if (!needVufEstimate()) {
    mVufFinalizeIt = limit;
    return limit;
  }
  if (mVufFinalizeIt == limit)
    return mFrameStore.begin();
  // The look-ahead frame.
  FrameIt ahead = mVufFinalizeIt;
  bool aheadEnd = false;
  for (FrameIt it = mVufFinalizeIt; it != limit; ++it) {
    ahead = it;
    if ((*it)->fhead.mEndOfStream) {
      aheadEnd = true;
      break;
    }
  }
  const double aheadTime = (*ahead)->fhead.mInTime;
  const FrameIt head = mFrameStore.begin();
  const FrameIt end = mFrameStore.end();
  FrameIt earliest = head;
  while (mVufFinalizeIt != limit) {
    AnaFrame *F = *mVufFinalizeIt;
    FrameHeader &H = F->fhead;
    if (H.mEndOfStream) {
      mVufFinalizeIt = limit;
      return limit;
    }
    const double t = H.mInTime;
    // Until it is finalised, a negative mVUF holds the median's reach: -4 gives half a window
    // length to each side. Zero or a positive value gives no neighbours. It must be read before
    // the result overwrites it below.
    const double h = windowLengthOf(*F) * (-0.125) * mInvSampleRate * H.mVUF;
    // Neighbours up to t + h must be in the store before the median is taken; only the end of the
    // stream lifts this.
    if (!aheadEnd && aheadTime < t + h)
      return earliest;
    // A closed transient cuts the median: earlier raw estimates become -1 and are passed over from
    // here on.
    if (mVufEstimated && F->mTransOver)
      for (FrameIt it = head; it != mVufFinalizeIt; ++it)
        (*it)->mVuf = -1;
    mVufWork.resize(0);
    // The frame's own estimate goes in unconditionally, so the median has at least one value.
    mVufWork.push_back(F->mVuf);
    earliest = mVufFinalizeIt == head ? head : std::prev(mVufFinalizeIt);
    if (h > 0) {
      if (mVufFinalizeIt != head && !F->mZero && H.origTimes.length == 0 &&
          !gInconsistencyReported.exchange(true))
        std::fputs("analyse-vuv: internal inconsistency in the VUF finalisation, please report "
                   "the command line and parameter files\n",
                   stderr);
      for (FrameIt it = std::next(mVufFinalizeIt);
           it != end && !(*it)->fhead.mEndOfStream && (*it)->fhead.mInTime - t <= h; ++it)
        if (!(*it)->mZero && (*it)->mVuf >= 0)
          mVufWork.push_back((*it)->mVuf);
      FrameIt it = mVufFinalizeIt;
      while (it != head) {
        --it;
        earliest = it;
        if (t - (*it)->fhead.mInTime > h)
          break;
        if (!(*it)->mZero && (*it)->mVuf >= 0)
          mVufWork.push_back((*it)->mVuf);
      }
    }
    // Median, a zero dropped from an even count.
    int n = mVufWork.length;
    // 0, 300, 400 and 500 become 300, 400 and 500, so the median is 400 and not 350.
    if (n % 2 == 0)
      for (int i = n - 1; i >= 0; --i)
        if (mVufWork[i] == 0) {
          for (int j = i; j + 1 < n; ++j)
            mVufWork[j] = mVufWork[j + 1];
          mVufWork.resize(--n);
          break;
        }
    float *v = mVufWork.data;
    std::nth_element(v, v + n / 2, v + n);
    float m = v[n / 2];
    if (n % 2 == 0) {
      // After nth_element everything before the middle is no larger than it, so the maximum there
      // is the other middle value: 200, 300, 400 and 500 give 350.
      const float below = *std::max_element(v, v + n / 2);
      m = (below + m) / 2;
    }
    H.mVUF = std::max(static_cast<double>(mVuFac * m), static_cast<double>(mVuFac * F->mVufForced));
    // The lower limit.
    const auto &cls = F->mvBinClass;
    const auto &amp = F->mAmp;
    if (cls.length == 0) {
      H.mExtValue2 = 0;
    } else {
      const int top = std::min(std::max(rintOf(H.mVUF / mBinWidth), 0), mFftSize / 2);
      double sw = 0, skw = 0;
      for (int k = 0; k <= top && k < cls.length && k < amp.length; ++k)
        if (cls[k] != 0) {
          const double w = double(amp[k]) * amp[k];
          sw += w;
          skw += k * w;
        }
      // Centre of the classed bins up to the new mVUF, weighted by squared amplitude: amplitudes 2
      // and 1 at bins 10 and 20 give bin 12. It can only raise the lower limit, and mVUF caps it.
      const double fc = sw > 0 ? mBinWidth * skw / sw : 0.0;
      H.mExtValue2 = std::min(std::max(H.mExtValue2, fc), H.mVUF);
    }
    // The sinusoidal spectrum below the frequency.
    auto &S = H.mvExtCplx;
    const auto &maxPos = F->mvMaxPos;
    const auto &minPos = F->mvMinPos;
    const auto &adj = F->mvRegionBounds;
    const auto &C = F->mvOriCplx;
    const int P = std::min({maxPos.length, adj.length - 1, minPos.length - 1});
    if (S.length > 0 && P > 0) {
      // Without mVufEnabled, above stays 0 and the spectrum is cleared from the first region on.
      // With it, -1 means no peak reaches mVUF and nothing is cleared.
      int strongest = 0, above = 0;
      if (mVufEnabled) {
        float best = 0;
        above = -1;
        for (int i = 0; i < P; ++i) {
          const int m = maxPos[i];
          if (!(m * double(mBinWidth) < H.mVUF)) {
            above = i;
            break;
          }
          if (m < amp.length && amp[m] > best) {
            best = amp[m];
            strongest = i;
          }
        }
      }
      if (strongest != 0) {
        const int ms = maxPos[strongest];
        const float xs = ms < C.length ? magnitude(C[ms]) : 0.0f;
        for (int i = minPos[0] == maxPos[0] ? 1 : 0; i < strongest; ++i) {
          const int m = maxPos[i];
          if (m < 0 || m >= cls.length || cls[m] != 0)
            continue;
          const float xp = m < C.length ? magnitude(C[m]) : 0.0f;
          // The square root brings the peak to the geometric mean of both magnitudes: 16 against 4
          // gives gain 2 and a peak of 8. A zero peak gets gain 0, which avoids the division.
          const float gain = xp == 0 ? 0.0f : std::sqrt(xs / xp);
          for (int k = std::max(adj[i], 0); k < adj[i + 1] && k < S.length && k < C.length; ++k)
            S[k] = dorix::cplx<float>(C[k].re * gain, C[k].im * gain);
        }
      }
      if (above >= 0) {
        const int e = std::max(adj[above], 0);
        for (int k = e; k < S.length; ++k)
          S[k] = dorix::cplx<float>(0, 0);
        if (e <= H.mExtIndex) {
          // mExtIndex moves down to the last bin that is not zero, or to -1 if none is left.
          H.mExtIndex = e - 1;
          while (H.mExtIndex >= 0 &&
                 (H.mExtIndex >= S.length || (S[H.mExtIndex].re == 0 && S[H.mExtIndex].im == 0)))
            --H.mExtIndex;
        }
      }
    }
    ++mVufFinalizeIt;
  }
  return earliest;
}
