// Phase synchronisation by an absolute frequency tolerance around each
// listed peak (Dolson's locking); transient regions are restored or scaled.
#include <algorithm>
#include <cmath>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse-phasesync-fft.h"

namespace {

// An index outside the vector counts as unset, so callers can probe a bin without first checking
// it against the flag vector's length.
template <class V> bool isSet(const V &v, int k)
{
  return k >= 0 && k < v.length && v[k];
}

} // namespace

const char *version_phasesyn_dl()
{
  return "phase-sync-dl 1.3";
}

// Works region by region: the peak S = P[m] lies between the bounds B[m] and B[m + 1]. A locked
// bin k gets the code S - k, so with S = 10 bin 7 holds 3 and bin 12 holds -2. Bins that do not
// lock keep the code they had on entry.
void Fft::phase_sync_dl(AnaFrame *f, bool attackOrDecay, bool transEnd, float ampFac, float relax,
                        float relaxTo, float tol)
{
  auto &code = f->mvBinPhaseSync;
  auto &amp = f->mAmp;
  auto &fre = f->mFre;
  const auto &T = f->mvTransientBins;
  const int nb = std::min({code.length, amp.length, fre.length});
  const auto &B = f->mvRegionBounds.length > 0 ? f->mvRegionBounds : f->mvMinPos;
  const auto &P = f->mvMaxPos;
  const int regions = std::min(P.length, B.length - 1);
  const bool transients = mTransPreserve && (attackOrDecay || transEnd);
  for (int m = 0; m < regions; ++m) {
    const int S = P[m], pos = B[m];
    // A bound bin opens the next region, so a region stops before its upper bound; the last one
    // has no successor and takes that bin too.
    const int end = std::min(m + 1 == regions ? B[m + 1] + 1 : B[m + 1], nb);
    if (S < 0 || S >= nb || pos < 0)
      continue;
    if (transients && T.length > 0 && isSet(T, S)) {
      // The lower bound bin is shared with the region below and is only touched if it is flagged
      // itself.
      const int first = isSet(T, pos) ? pos : pos + 1;
      if (!transEnd) {
        if (f->mTransAmp.length > 0) {
          for (int k = first; k < end && k < f->mTransAmp.length; ++k)
            amp[k] = f->mTransAmp[k];
          for (int k = first; k < end && k < f->mTransFre.length; ++k)
            fre[k] = f->mTransFre[k];
        } else {
          for (int k = first; k < end; ++k)
            amp[k] = 0;
        }
        auto &env = f->mvEnv.values();
        if (env.length > 0 && mEnvMethod != 260 && mEnvMethod != 269)
          for (int k = first; k < end && k < env.length; ++k)
            env[k] = amp[k];
      } else {
        if (relax >= 0 && double(ampFac) <= 0.1 * double(relaxTo)) {
          for (int k = first; k < end && k < f->mTransFre.length; ++k)
            fre[k] = f->mTransFre[k];
          auto &cls = f->mvBinClass;
          const auto &kept = f->mTransSinFlags;
          if (cls.length > 0 && kept.length > 0)
            for (int k = first; k < end && k < cls.length && k < kept.length; ++k)
              cls[k] = kept[k] ? static_cast<unsigned char>(kept[k] | 0x80) : 0;
        }
        if (relax < 0 && ampFac != 1)
          for (int k = first; k < end; ++k)
            amp[k] *= ampFac;
      }
      // A region whose peak is transient gets no codes.
      continue;
    }
    int lowT = -1, highT = -1;
    if (transients) {
      for (int k = pos; k < S && lowT < 0; ++k)
        if (isSet(T, k))
          lowT = k;
      for (int k = end - 1; k > S && highT < 0; --k)
        if (isSet(T, k))
          highT = k;
    }
    const float U = fre[S];
    auto within = [&](int k) { return std::fabs(U - fre[k]) <= tol; };
    // Offsets stay within the signed byte the code holds.
    const int lo = std::max(pos, S - 127), hi = std::min(end - 1, S + 128);
    if (pos < S && S - 1 >= lo) {
      int k = S - 1;
      // A flagged bin below the peak waives the tolerance down to lowT. With S = 44 and lowT = 40,
      // bins 43 to 40 lock regardless, and bin 39 only if its frequency is within tol.
      if (lowT >= 0 || within(k)) {
        code[k] = 1;
        while (k > lo && (within(k - 1) || (lowT >= 0 && k > lowT))) {
          --k;
          code[k] = static_cast<signed char>(S - k);
        }
      }
    }
    for (int k = S + 1; k <= hi; ++k) {
      // The first bin that fails ends the run, so locked bins stay contiguous with the peak.
      if (!(within(k) || (highT >= 0 && k <= highT)))
        break;
      code[k] = static_cast<signed char>(S - k);
    }
  }
  if (mTransPreserve) {
    if (transEnd && (relax <= 0 || double(ampFac) > 0.1 * double(relaxTo))) {
      f->mSyncTransState.resize(T.length);
      f->mSyncTransState.column = T.column;
      for (int k = 0; k < T.length; ++k)
        f->mSyncTransState[k] = T[k];
    } else {
      f->mSyncTransState.resize(0);
    }
  }
}
