// Intra-channel phase synchronisation: per frame, each bin's offset to the
// peak whose phase it follows. Regions between minima lock their bins to
// the region's peak by reassigned frequency (and amplitude for sinusoids);
// transient regions are restored from their kept spectrum or tagged.
#include "tornel/analysis/analyse-phasesync-fft.h"

#include <algorithm>
#include <cmath>

#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/trn.h"

namespace {

// Stands for an id not in use. It sorts below frame times, so the search for the oldest id in
// phase_sync_with_transients picks a free slot first.
constexpr double kNoTime = -4.611686018427388e18; // -2^62
constexpr float kEps = 1.1920929e-7f;

int windowLengthOf(const DataFrame &f)
{
  return f.fhead.mWinSize > 0 ? f.fhead.mWinSize : f.fhead.mWindowSize;
}

template <class V> bool isSet(const V &v, int k)
{
  return k >= 0 && k < v.length && v[k];
}

// The tolerances and sizes both region variants use.
struct RegionSetup {
  float h, G0, H0, G1, H1;
};

// Restores the classes of bins from a kept copy (bit 0x80 marks them).
void restoreClasses(AnaFrame &f, int from, int to)
{
  auto &cls = f.mvBinClass;
  const auto &kept = f.mTransSinFlags;
  if (cls.length == 0 || kept.length == 0)
    return;
  // A kept class of 3 comes back as 0x83, while a kept 0 stays 0, so a plain non-zero test still
  // tells classified bins apart.
  for (int k = std::max(from, 0); k < to && k < cls.length && k < kept.length; ++k)
    cls[k] = kept[k] ? static_cast<unsigned char>(kept[k] | 0x80) : 0;
}

template <class Dst, class Src> void restore(Dst &dst, const Src &src, int from, int to)
{
  for (int k = std::max(from, 0); k < to && k < dst.length && k < src.length; ++k)
    dst[k] = src[k];
}

} // namespace

const char *version_phasesync_fft()
{
  return "analyse-phasesync-fft 1.14";
}

void calcFreqBinDiff(const dorix::DoriXVectorDC<float> &freq, float scale,
                     dorix::DoriXVector<float> &out)
{
  const int n = freq.length;
  out.resize(n);
  for (int i = 0; i + 1 < n; ++i)
    out[i] = std::fabs(freq[i] * scale - static_cast<float>(i));
  if (n > 0)
    out[n - 1] = 0;
}

// Handles regions without a usable peak: flagged bins that have no code yet borrow the code of a
// non-zero neighbour, the louder one if both qualify, moved by one bin so that it still points at
// the same peak. Returns how many of the visited bins stay flagged, from which
// phase_sync_no_transients decides whether to keep the mask.
int forceZeroBinSync(AnaFrame *f, dorix::DoriXVector<dorix::BoolEl> &Z, int pos, int last)
{
  auto &code = f->mvBinPhaseSync;
  const auto &amp = f->mAmp;
  const int n = std::min({Z.length, code.length, amp.length});
  last = std::min(last, n - 1);
  int count = 0;
  auto pending = [&](int k) { return Z[k] && code[k] == 0; };
  auto upd = [&](int k) {
    if (k < 0 || k >= n)
      return;
    // Once a bin is done its flag describes the current frame, ready for the next one.
    Z[k] = f->mSomeZeros ? amp[k] <= 0 : false;
    count += Z[k] ? 1 : 0;
  };
  if (pos < 0 || last < 0)
    return count;
  if (pos > last) {
    upd(last);
    return count;
  }
  bool handled = true;
  if (pending(pos)) {
    handled = pos < last && !Z[pos + 1] && amp[pos + 1] > 0;
    if (handled)
      code[pos] = static_cast<signed char>(code[pos + 1] + 1);
  }
  if (pos > 0)
    upd(pos - 1);
  for (int k = pos; k < last; ++k) {
    bool next = true;
    if (pending(k + 1)) {
      const bool right = k + 1 < last && !Z[k + 2] && amp[k + 2] > 0;
      const bool left = !Z[k] && amp[k] > 0;
      next = right || left;
      if (next) {
        const float ra = right ? amp[k + 2] : 0.0f, la = left ? amp[k] : 0.0f;
        // Codes are peak minus bin. If bin 12 follows peak 10 with -2, bin 13 gets -3 from it;
        // taken from bin 14 with code 4 it gets 5, which points at peak 18 just as bin 14 does.
        code[k + 1] = ra > la ? static_cast<signed char>(code[k + 2] + 1)
                              : static_cast<signed char>(code[k] - 1);
      }
    }
    // The flag of k is refreshed only after bin k + 1 was decided, because that decision reads
    // Z[k] as the earlier frame left it. A bin that found no source keeps its flag and is counted.
    if (handled)
      upd(k);
    else
      ++count;
    handled = next;
  }
  if (handled)
    upd(last);
  else
    ++count;
  return count;
}

namespace {

// Frees the ids older than half a window; true when some id stays live.
bool expireIds(Fft &a, double t, double span)
{
  bool live = false;
  for (int j = 1; j < 16; ++j) {
    if (!(a.mTransIdTimes[j] > kNoTime))
      continue;
    if (t - a.mTransIdTimes[j] > span) {
      a.mTransIdTimes[j] = kNoTime;
      // The bins must lose the id together with its time, since the slot can be handed to a later
      // transient.
      for (int k = 0; k < a.mTransIds.length; ++k)
        if (a.mTransIds[k] == j)
          a.mTransIds[k] = 0;
    } else {
      live = true;
    }
  }
  return live;
}

// h is the allowed deviation in bins. G and H are divided by the same factor, so testing G against
// a frequency difference times H compares that difference in bins with h, whatever the factor is.
// The factor matters only for the other bound in lockRegion.
RegionSetup regionSetup(const Fft &a, const AnaFrame &f, float rho)
{
  const float alpha = a.mPhaseSyncFactor;
  const int M = std::max(1, windowLengthOf(f));
  RegionSetup s;
  // With mPhaseSyncFactor 1, an FFT twice the window length and rho 6, this is 0.5 * min(4, 6) = 2
  // bins.
  s.h = 0.5f * std::min((1 + alpha) * static_cast<float>(a.mFftSize) / static_cast<float>(M), rho);
  const float abar = std::max(alpha, kEps);
  const double NTs = a.mFftSize * a.mInvSampleRate;
  s.G0 = s.h / abar;
  s.H0 = static_cast<float>(NTs / abar);
  s.G1 = s.h / 0.9f;
  s.H1 = static_cast<float>(NTs / double(0.9f));
  return s;
}

// The region's peak by the frequency deviation (u, and whether a scanned bin
// was zero before); the transient tracking of the variant with transients.
struct PeakSearch {
  int u = -1;
  bool zeroSeen = false;
  int lastT = 0, firstT = 0, bestLastT = 0;
};

// Picks the loudest bin that is a local minimum of the deviation r below h and is neither flagged
// zero nor transient; without such a bin the listed peak stays. Only interior bins are candidates,
// and Z must still hold the earlier frame's flags when this runs.
PeakSearch findPeak(const AnaFrame &f, const dorix::DoriXVector<float> &r,
                    const dorix::DoriXVector<dorix::BoolEl> &Z, int pos, int end, int listed,
                    float h, const dorix::DoriXVectorDC<dorix::BoolEl> *T)
{
  PeakSearch s;
  s.u = listed;
  // Starting at pos - 1 says that no transient bin lies below the peak, which the caller tests
  // with bestLastT >= pos.
  s.lastT = T && isSet(*T, pos) ? pos : pos - 1;
  s.firstT = end;
  s.bestLastT = s.lastT;
  if (pos + 1 >= end - 1)
    return s;
  const auto &amp = f.mAmp;
  float prev = h, best = 0;
  bool sawT = false;
  const int n = std::min(r.length, amp.length);
  for (int b = pos + 1; b <= end - 2 && b + 1 < n; ++b) {
    const bool z = isSet(Z, b);
    s.zeroSeen = s.zeroSeen || z;
    const bool t = T && isSet(*T, b);
    if (t) {
      s.lastT = b;
      sawT = true;
      if (s.firstT == end)
        s.firstT = b;
    }
    if (r[b] <= prev && r[b] < h && r[b] <= r[b + 1] && !z && !t && amp[b] > best) {
      best = amp[b];
      s.u = b;
      // Transient bins seen so far now lie below the new peak, so the search for the first one
      // above it starts again and the last one seen becomes bestLastT.
      s.firstT = end;
      if (sawT) {
        s.bestLastT = s.lastT;
        sawT = false;
      }
    }
    prev = r[b];
  }
  return s;
}

// Locks bins of lo..hi around u; the first unlocked bins below and above.
void lockRegion(Fft &a, AnaFrame &f, int pos, int last, int u, bool zeroSeen, const RegionSetup &s,
                int &below, int &above)
{
  auto &code = f.mvBinPhaseSync;
  const auto &amp = f.mAmp;
  const auto &fre = f.mFre;
  const int n = std::min({code.length, amp.length, fre.length});
  // Offsets are stored as signed char: bin u - 127 gets code 127 and bin u + 128 gets -128, the
  // ends of the range.
  const int lo = std::max(pos, u - 127), hi = std::min({last, u + 128, n - 1});
  below = lo - 1;
  above = hi + 1;
  if (zeroSeen) {
    for (int k = lo; k <= hi; ++k)
      if (k != u)
        code[k] = static_cast<signed char>(u - k);
    return;
  }
  const float fp = fre[u];
  const bool tagged = a.mTransIds.length > 0 && u < a.mTransIds.length && a.mTransIds[u] != 0;
  const float G = tagged ? s.G1 : s.G0, H = tagged ? s.H1 : s.H0;
  const bool sinPeak = isSet(f.mvBinClass, u);
  float E = 0;
  if (sinPeak) {
    // A sinusoidal peak also holds bins by level: the threshold sits a tenth of the way from the
    // louder edge to the peak. Edges of 0.1 and 0.2 with a peak of 1.2 give 0.2 + 1.0 * 0.1 = 0.3.
    E = std::max(amp[std::min(last, n - 1)], amp[pos]);
    E = E + (amp[u] - E) * 0.1f;
  }
  for (int k = u - 1; k >= lo; --k) {
    const float X = (fre[k] - fp) * H;
    // In bins, the difference to the peak must stay below h and above minus the distance times the
    // factor: with factor 0.5, a bin 2 below u may lie less than 1 bin under the peak's frequency.
    // The first bin that fails ends the run, so the locked bins form one block around u.
    if (!((sinPeak && amp[k] > E) || (G > X && X > -static_cast<float>(u - k)))) {
      below = k;
      break;
    }
    code[k] = static_cast<signed char>(u - k);
  }
  for (int k = u + 1; k <= hi; ++k) {
    const float X = (fp - fre[k]) * H;
    if (!((sinPeak && amp[k] > E) || (G > X && X > -static_cast<float>(k - u)))) {
      above = k;
      break;
    }
    code[k] = static_cast<signed char>(u - k);
  }
}

// The zero flags of a region after it was coded.
void updateZeroBins(AnaFrame &f, dorix::DoriXVector<dorix::BoolEl> &Z, int pos, int end)
{
  if (Z.length == 0)
    return;
  const int to = std::min({end, Z.length, f.mAmp.length});
  for (int b = std::max(pos, 0); b < to; ++b)
    Z[b] = f.mSomeZeros ? f.mAmp[b] == 0 : false;
}

const dorix::DoriXVectorDC<int> &regionBounds(const AnaFrame &f)
{
  return f.mvRegionBounds.length > 0 ? f.mvRegionBounds : f.mvMinPos;
}

} // namespace

void Fft::phase_sync_no_transients(AnaFrame *f, float, const dorix::DoriXVector<float> &r)
{
  const double t = f->fhead.mInTime;
  const std::vector<SWindow> &w = mOwner->mGlobals->mWindows[mSource];
  const double span = (w.empty() ? 0 : w.back().size()) * 0.5 * mInvSampleRate;
  if (mTransIds.length > 0 && !expireIds(*this, t, span))
    mTransIds.resize(0);
  const float rho = static_cast<float>(lobeBinsOf(f) * mPhaseSyncFactor);
  const RegionSetup s = regionSetup(*this, *f, rho);
  const int nb = f->mPha.length;
  auto &Z = mZeroBinMask;
  if (f->mSomeZeros) {
    const int old = Z.length;
    Z.resize(nb);
    for (int k = old; k < nb; ++k)
      Z[k] = false;
  }
  const auto &B = regionBounds(*f);
  const auto &P = f->mvMaxPos;
  const int regions = std::min(P.length, B.length - 1);
  int forced = 0;
  for (int m = 0; m < regions; ++m) {
    const int pos = B[m], end = std::min(B[m + 1], nb);
    if (pos < 0 || pos >= nb)
      continue;
    const PeakSearch p = findPeak(*f, r, Z, pos, end, P[m], s.h, nullptr);
    if (p.u <= 0 || p.u >= nb) {
      if (Z.length > 0)
        forced += forceZeroBinSync(f, Z, pos, end - 1);
      continue;
    }
    int below, above;
    lockRegion(*this, *f, pos, end - 1, p.u, p.zeroSeen, s, below, above);
    updateZeroBins(*f, Z, pos, end);
  }
  if (forced == 0 && !f->mSomeZeros) {
    Z.resize(0);
  } else if (f->mSomeZeros && Z.length == 0) {
    Z.resize(nb);
    for (int k = 0; k < nb; ++k)
      Z[k] = f->mAmp[k] == 0;
  }
}

void Fft::phase_sync_with_transients(AnaFrame *f, bool transEnd, float ampFac, float relax,
                                     float relaxTo, float, const dorix::DoriXVector<float> &r)
{
  const double t = f->fhead.mInTime;
  const std::vector<SWindow> &w = mOwner->mGlobals->mWindows[mSource];
  const double span = (w.empty() ? 0 : w.back().size()) * 0.5 * mInvSampleRate;
  int current = 0;
  if (transEnd) {
    if (mTransIds.length == 0) {
      mTransIds.resize(f->mFre.length);
      for (int k = 0; k < mTransIds.length; ++k)
        mTransIds[k] = 0;
      for (int j = 1; j < 16; ++j)
        mTransIdTimes[j] = kNoTime;
      current = 1;
    } else {
      expireIds(*this, t, span);
      current = 1;
      // The slot with the lowest time wins: a free one if there is any, else that of the oldest
      // transient, whose id is then reused.
      for (int j = 2; j < 16; ++j)
        if (mTransIdTimes[j] < mTransIdTimes[current])
          current = j;
    }
    mTransIdTimes[current] = t;
  } else if (mTransIds.length > 0 && !expireIds(*this, t, span)) {
    mTransIds.resize(0);
  }
  const float rho = static_cast<float>(lobeBinsOf(f) * mPhaseSyncFactor);
  const RegionSetup s = regionSetup(*this, *f, rho);
  const int nb = f->mPha.length;
  auto &Z = mZeroBinMask;
  if (f->mSomeZeros) {
    const int old = Z.length;
    Z.resize(nb);
    for (int k = old; k < nb; ++k)
      Z[k] = false;
  }
  auto &T = f->mvTransientBins;
  auto &code = f->mvBinPhaseSync;
  const auto &B = regionBounds(*f);
  const auto &P = f->mvMaxPos;
  const int regions = std::min(P.length, B.length - 1);
  for (int m = 0; m < regions; ++m) {
    const int pos = B[m], end = std::min(B[m + 1], nb);
    if (pos < 0 || pos >= nb)
      continue;
    if (isSet(T, P[m])) {
      // A transient region: kept free, restored or tagged.
      if (transEnd) {
        for (int k = pos; k < end && k < mTransIds.length; ++k)
          mTransIds[k] = current;
        // Frequencies and classes return only when relax is not negative and ampFac is at most a
        // tenth of relaxTo: with relaxTo 1, ampFac 0.05 restores and 0.2 does not.
        if (!(relax < 0 || 0.1 * relaxTo < ampFac)) {
          restore(f->mFre, f->mTransFre, pos, end);
          restoreClasses(*f, pos, end);
        }
      } else {
        if (f->mTransAmp.length > 0) {
          restore(f->mAmp, f->mTransAmp, pos, end);
          restore(f->mFre, f->mTransFre, pos, end);
          if (f->mTransCplx.length > 0)
            restore(f->mvOriCplx, f->mTransCplx, pos, end);
          if (f->mTransPha.length > 0)
            restore(f->mPha, f->mTransPha, pos, end);
          restoreClasses(*f, pos, end);
        } else {
          // Nothing was kept, so the bins are turned down to kEps rather than to 0, and tests for
          // a zero amplitude do not catch them.
          for (int k = pos; k < end && k < f->mAmp.length; ++k)
            f->mAmp[k] = kEps;
        }
        for (int k = pos; k < end && k < code.length; ++k)
          code[k] = 0;
      }
      if (Z.length > 0)
        for (int k = pos; k < end && k < Z.length; ++k)
          Z[k] = false;
      continue;
    }
    const PeakSearch p = findPeak(*f, r, Z, pos, end, P[m], s.h, &T);
    // findPeak stops at end - 2, so a transient flag on the region's last bin is picked up here.
    const int firstT = p.firstT == end && isSet(T, end - 1) ? end - 1 : p.firstT;
    if (p.u <= 0 || p.u >= nb) {
      if (Z.length > 0)
        forceZeroBinSync(f, Z, pos, end - 1);
      continue;
    }
    const int u = p.u;
    int below, above;
    lockRegion(*this, *f, pos, end - 1, u, p.zeroSeen, s, below, above);
    // Bins beside transient bins follow across them.
    if (p.bestLastT >= pos) {
      const int m2 = std::min(below, p.bestLastT);
      if (m2 >= pos) {
        // If the bin just above the transient run is locked, the run follows u too, otherwise it
        // follows that bin. With the run ending at 12, u = 15 and pos = 10, bins 12, 11 and 10 get
        // 3, 4 and 5, or 1, 2 and 3 when bin 13 is unlocked.
        const int target =
            p.bestLastT + 1 < code.length && code[p.bestLastT + 1] != 0 ? u : p.bestLastT + 1;
        for (int k = m2; k >= pos; --k)
          code[k] = static_cast<signed char>(std::min(target - k, 127));
      }
    }
    if (firstT < end) {
      const int st = std::max(firstT, above);
      if (st < end) {
        const int target = firstT - 1 >= 0 && code[firstT - 1] != 0 ? u : firstT - 1;
        for (int k = st; k < end; ++k)
          code[k] = static_cast<signed char>(std::max(target - k, -128));
      }
    }
    updateZeroBins(*f, Z, pos, end);
  }
  // Flags past the last region are cleared, since mSyncTransState may be copied from this mask
  // afterwards.
  const int bound = regions >= 0 && B.length > 0 ? B[std::max(regions, 0)] : 0;
  for (int k = std::max(bound, 0); k < T.length; ++k)
    T[k] = false;
  // Only the branch without transEnd rewrites mAmp, so only then do the peak and minimum lists
  // need rebuilding.
  if (!transEnd)
    completeMinMaxPos(f);
}

Fft::FrameIt Fft::afpPhaseSync()
{
  const FrameIt limit = mTransValidIt;
  const FrameIt end = mFrameStore.end();
  // For other output codes no bins are coded; the position still moves to the limit so that later
  // steps can go on.
  if ((mOutputCode & 0x1f00) != CODE_LINAMPFREQPS) {
    mPhaseSyncIt = limit;
    return limit;
  }
  const Globals *g = mOwner->mGlobals;
  const PeakProcessor &pp = *mPeakProcessor;
  while (mPhaseSyncIt != limit && mPhaseSyncIt != end) {
    AnaFrame *f = *mPhaseSyncIt;
    ++mPhaseSyncIt;
    const FrameHeader &h = f->fhead;
    if (h.mEndOfStream)
      continue;
    const bool attackOrDecay = f->mTransAttack || f->mTransDecay;
    const bool transEnd = f->mTransOver;
    auto clearSync = [f] {
      f->mSyncTransState.resize(std::max(f->mvTransientBins.length, 0));
      f->mSyncTransState.column = f->mvTransientBins.column;
      for (int k = 0; k < f->mSyncTransState.length; ++k)
        f->mSyncTransState[k] = false;
    };
    if (f->mZero) {
      if (mTransPreserve && (transEnd || f->mTransRestart))
        clearSync();
      continue;
    }
    const double t = h.mInTime;
    const float ampFac = pp.mTrAmpFac(t, h.mvRtParams);
    // A relax of -1 stands for an unbound parameter and blocks the restoring in
    // phase_sync_with_transients.
    float relax = -1, relaxTo = 0;
    if (pp.mTrRelax.mBound) {
      relax = pp.mTrRelax(t, h.mvRtParams);
      relaxTo = pp.mTrRelaxTo(t, h.mvRtParams);
    }
    const float rho = static_cast<float>(lobeBinsOf(f) * mPhaseSyncFactor);
    const float step = static_cast<float>(2 * M_PI / mFftSize * rho);
    const int nb = f->mPha.length;
    // All codes start at 0 because the region passes write only the bins they lock or restore.
    f->mvBinPhaseSync.resize(nb);
    for (int k = 0; k < nb; ++k)
      f->mvBinPhaseSync[k] = 0;
    if (mDolsonPhaseSync) {
      phase_sync_dl(f, attackOrDecay, transEnd, ampFac, relax, relaxTo, step);
    } else {
      const float s = static_cast<float>(mFftSize * mInvSampleRate);
      if (g->mSimdFloat) {
        calcFreqBinDiff(f->mFre, s, mFreqBinDiff);
      } else {
        mFreqBinDiff.resize(f->mFre.length);
        for (int i = 0; i < f->mFre.length; ++i)
          mFreqBinDiff[i] = std::fabs(f->mFre[i] * s - static_cast<float>(i));
      }
      if ((transEnd || attackOrDecay) && mTransPreserve && f->mvTransientBins.length > 0)
        phase_sync_with_transients(f, transEnd, ampFac, relax, relaxTo, step, mFreqBinDiff);
      else
        phase_sync_no_transients(f, step, mFreqBinDiff);
    }
    if (mTransPreserve) {
      if (transEnd && (relax <= 0 || double(ampFac) > 0.1 * double(relaxTo))) {
        f->mSyncTransState.resize(f->mvTransientBins.length);
        f->mSyncTransState.column = f->mvTransientBins.column;
        for (int k = 0; k < f->mvTransientBins.length; ++k)
          f->mSyncTransState[k] = f->mvTransientBins[k];
      } else if (f->mTransRestart) {
        clearSync();
      } else {
        f->mSyncTransState.resize(0);
      }
    }
  }
  return mPhaseSyncIt;
}
