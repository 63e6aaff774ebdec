/*
 * Mixes two spectral frames into a third: amplitudes by a weighted sum plus a product term,
 * frequencies by a weighted sum. Phases and the per-bin marks that go with them can't be blended,
 * so crossMix takes them from the dominant frame when one source clearly outweighs the other, and
 * clears them otherwise. As dominance weakens, the phase-lock offsets, transient marks and
 * sinusoid flags taken over are thinned out, until nothing is left at the threshold. The offsets
 * have to be thinned before the sinusoid flags are cut, because the cut reads the thinned offsets.
 */
#include "tornel/util/crossmix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/vector_moves.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/connexion.h"
#include "tornel/util/langmessages.h"

namespace {

using trn_internal::copyVector;

const float kEps = 1.1920929e-7f;

// The extended vectors and indices of a frame header are used only after this check.
void needExt(const DataFrame *f)
{
  if (!f->fhead.mHasExt)
    f->fhead.throwError("crossMix", "cannot retrieve extended header info\n");
}

// Writes a closed run of phase-lock offsets [first, last] of d to out,
// shortened to about L of its flank.
void writeRun(const dorix::DoriXVectorDC<signed char> &d, dorix::DoriXVectorDC<signed char> &o,
              int first, int last, float L)
{
  // Positive offsets count down towards a centre that follows, so the far end is at the front.
  // With offsets 4 3 2 1 and L = 0.5, keep is 2 and the run becomes 0 0 2 1.
  if (d[first] > 0) {
    const int keep = static_cast<int>(std::nearbyint(d[first] * L));
    bool cut = true;
    for (int i = first; i <= last; ++i) {
      if (d[i] <= keep)
        cut = false;
      o[i] = cut ? 0 : d[i];
    }
  } else {
    // Negative offsets lead away from a centre before them, so the tail goes: -1 -2 -3 -4 with L =
    // 0.5 becomes -1 -2 0 0.
    const int keep = static_cast<int>(std::nearbyint(d[last] * L));
    bool cut = false;
    for (int i = first; i <= last; ++i) {
      if (d[i] < keep)
        cut = true;
      o[i] = cut ? 0 : d[i];
    }
  }
}

// The walk over the dominant frame's phase-lock offsets.
void thinOffsets(const DataFrame *d, DataFrame *out, float L, float M)
{
  const dorix::DoriXVectorDC<signed char> &po = d->mvBinPhaseSync;
  dorix::DoriXVectorDC<signed char> &oo = out->mvBinPhaseSync;
  const int n = std::min(po.size(), oo.size());
  int runStart = -1; // first bin of the open run
  int prev = 1;      // anything but a centre or a negative offset
  for (int i = 0; i < n; ++i) {
    // Transient marks on bins no louder than M are dropped in the same pass.
    if (i < out->mvTransientBins.size() && i < d->mAmp.size() && d->mAmp[i] <= M)
      out->mvTransientBins[i] = false;
    const int v = po[i];
    if (v > 0) {
      // A positive offset straight after a negative run belongs to the next centre, so the
      // negative run is closed first. writeRun relies on a run having one sign.
      if (runStart >= 0 && po[runStart] < 0) {
        writeRun(po, oo, runStart, i - 1, L);
        runStart = -1;
      }
      if (runStart < 0)
        runStart = i;
    } else if (v < 0) {
      // A negative offset must follow a centre or another negative one. As prev starts at 1, a
      // negative offset in bin 0 is refused too.
      if (!(i > 0 && prev <= 0)) {
        std::fprintf(stderr, "mixercross 2 : phase coding error center missing: %d end %d\n", i, n);
        MessageDie("\n*** ERROR: %s\n", LookupMessage("mixercross2"));
      }
      if (runStart < 0)
        runStart = i;
    } else {
      if (runStart >= 0)
        writeRun(po, oo, runStart, i - 1, L);
      runStart = -1;
      oo[i] = 0;
    }
    prev = v;
  }
}

int roundHalfAway(float v)
{
  return static_cast<int>(std::round(v));
}

// An analysis frame is cut at a region boundary after its R-th peak on a
// flagged bin (past the list: the end of the last region).
int peakCut(const DataFrameAna &d, float L)
{
  const auto &flags = d.mvBinClass;
  const auto &peaks = d.mvMaxPos;
  const auto &regions = d.mvRegionBounds;
  auto flagged = [&](int j) {
    const int b = peaks[j];
    return b >= 0 && b < flags.size() && flags[b] != 0;
  };
  int count = 0;
  for (int j = 0; j < peaks.size(); ++j)
    count += flagged(j);
  // The share L of the flagged peaks is kept: 10 peaks and L = 0.6 give R = 6. A share that rounds
  // to zero keeps nothing.
  const int R = roundHalfAway(L * count);
  if (R < 1)
    return 0;
  int j = 0;
  for (int seen = 0; j < peaks.size(); ++j)
    if (flagged(j) && ++seen == R)
      break;
  if (regions.size() == 0)
    return flags.size();
  const int p = j + 2 < regions.size() ? regions[j + 2] : regions[regions.size() - 1];
  // Region bounds come from the frame's data, so the result is forced into the range of the flags.
  return std::clamp(p, 0, flags.size());
}

// The cut position in the dominant frame's sinusoid flags.
int sinusoidCut(const DataFrame *d, const DataFrame *out, float L)
{
  const auto &flags = d->mvBinClass;
  if (L >= 1)
    return flags.size();
  const DataFrameAna *ana = d->isAnalysisFrame() ? dynamic_cast<const DataFrameAna *>(d) : nullptr;
  if (ana)
    return peakCut(*ana, L);
  int set = 0;
  for (int i = 0; i < flags.size(); ++i)
    set += flags[i] != 0;
  const int R = roundHalfAway(L * set);
  if (R < 1)
    return 0;
  int p = flags.size(), seen = 0;
  // The cut falls just behind the R-th flagged bin.
  for (int i = 0; i < flags.size(); ++i)
    if (flags[i] != 0 && ++seen == R) {
      p = i + 1;
      break;
    }
  // A cut inside a phase-locked group is moved: rightwards past the negative offsets that trail a
  // centre, or leftwards out of the positive offsets that lead up to one. These are the offsets of
  // out, already thinned by thinOffsets.
  const auto &po = out->mvBinPhaseSync;
  if (p < po.size()) {
    if (po[p] < 0) {
      while (p < po.size() && po[p] < 0)
        ++p;
    } else if (po[p] > 0) {
      while (p >= 1 && po[p] > 0)
        --p;
      if (p < 1)
        return 0;
    }
  }
  return p;
}

void takeSinusoids(const DataFrame *d, const DataFrame *b, DataFrame *out, float L)
{
  if (d->mvBinClass.size() == 0) {
    out->mvBinClass.resize(0);
    return;
  }
  needExt(out);
  FrameHeaderExt &ext = out->fhead;
  // At or below the threshold no sinusoid survives; the vectors are zeroed, not removed.
  if (L <= 0) {
    clearSinusoids(d, out, ext);
    return;
  }
  const int p = sinusoidCut(d, out, L);
  if (p < 1) {
    clearSinusoids(d, out, ext);
    return;
  }
  const bool fromB = d == b;
  if (p < out->mvBinClass.size()) {
    out->mvBinClass.resize(d->mvBinClass.size());
    for (int i = 0; i < out->mvBinClass.size(); ++i)
      out->mvBinClass[i] = i < p ? d->mvBinClass[i] : 0;
    auto cut = [p, fromB](auto &o, const auto &s) {
      if (o.size() == 0)
        return;
      // o[i] is a reference and cannot be value-initialised, so the type of a sum is used to name
      // a plain zero value.
      for (int i = 0; i < o.size(); ++i)
        o[i] = i < p && fromB && i < s.size() ? s[i] : decltype(o[i] + o[i]){};
    };
    cut(ext.mvExtCplx, b->fhead.mvExtCplx);
    cut(ext.mvExtFloatA, b->fhead.mvExtFloatA);
    cut(ext.mvExtFloatB, b->fhead.mvExtFloatB);
  } else {
    copyVector(out->mvBinClass, d->mvBinClass);
    if (fromB) {
      copyVector(ext.mvExtCplx, b->fhead.mvExtCplx);
      copyVector(ext.mvExtFloatA, b->fhead.mvExtFloatA);
      copyVector(ext.mvExtFloatB, b->fhead.mvExtFloatB);
    }
  }
  // The index must not point past the cut. It restarts at p - 1 and steps down over entries that
  // are zero, ending at -1 when none is left. This reads mvExtCplx after the cut above has been
  // applied to it.
  if (p < ext.mExtIndex) {
    ext.mExtIndex = p - 1;
    while (ext.mExtIndex >= 0 && ext.mExtIndex < ext.mvExtCplx.size() &&
           ext.mvExtCplx[ext.mExtIndex].re == 0 && ext.mvExtCplx[ext.mExtIndex].im == 0)
      --ext.mExtIndex;
  }
}

} // namespace

void clearSinusoids(const DataFrame *src, DataFrame *out, FrameHeaderExt &ext)
{
  needExt(src);
  const int bins = out->mAmp.size();
  out->mvBinClass.resize(bins);
  for (int i = 0; i < bins; ++i)
    out->mvBinClass[i] = 0;
  ext.mExtIndex = -1;
  // The sizes passed in are those of src: a vector that src lacks is left alone in out, the others
  // get one zero per amplitude bin.
  auto zero = [bins](auto &o, int count) {
    if (count == 0)
      return;
    o.resize(bins);
    for (int i = 0; i < bins; ++i)
      o[i] = {};
  };
  zero(ext.mvExtCplx, src->fhead.mvExtCplx.size());
  zero(ext.mvExtFloatA, src->fhead.mvExtFloatA.size());
  zero(ext.mvExtFloatB, src->fhead.mvExtFloatB.size());
}

// Leaves out without phase or lock information, for frames where neither source dominates or the
// encoding carries none to keep.
void clearSynch(const DataFrame *src, DataFrame *out)
{
  for (int i = 0; i < out->mvBinPhaseSync.size(); ++i)
    out->mvBinPhaseSync[i] = 0;
  for (int i = 0; i < out->mPha.size(); ++i)
    out->mPha[i] = 0;
  out->mvBinChannelSync.resize(0);
  out->mvTransientBins.resize(0);
  needExt(out);
  FrameHeaderExt &ext = out->fhead;
  if (ext.mAnaDataKind == 1) {
    ext.mAnaDataKind = 0;
    ext.mvAnaData.resize(0);
  }
  if (src->mvBinClass.size() > 0)
    clearSinusoids(src, out, ext);
}

float crossMix(const DataFrame *a, const DataFrame *b, DataFrame *out, float wa, float wb, float fa,
               float fb, float wp, float x, float g)
{
  // Skips the costly pow when the exponent is practically 1.
  const bool plain = std::fabs(x - 1.0f) < 1.1920929e-6f;
  const int bins = std::min({out->mAmp.size(), a->mAmp.size(), b->mAmp.size()});
  for (int i = 0; i < bins; ++i) {
    const float A = a->mAmp[i], B = b->mAmp[i];
    const float prod = plain ? A * B : std::pow(A * B, x);
    out->mAmp[i] = prod * wp + (B * wb + A * wa);
  }
  out->mAmp.column = b->mAmp.column;

  const int nf = std::min(a->mFre.size(), b->mFre.size());
  out->mFre.resize(b->mFre.size());
  // The result has as many frequencies as b; bins that a lacks get b's share alone.
  for (int i = 0; i < b->mFre.size(); ++i)
    out->mFre[i] = i < nf ? a->mFre[i] * fa + fb * b->mFre[i] : fb * b->mFre[i];
  out->mFre.column = b->mFre.column;

  if ((a->mCode & 0x1f00) == 0x800 && fa + fb > kEps) {
    out->mvBinPhaseSync.resize(std::max(a->mvBinPhaseSync.size(), b->mvBinPhaseSync.size()));
    float w = fa / (fa + fb);
    // For weights that are not negative, w is the share of a, between 0 and 1. With g = 0.25,
    // shares from 0.25 to 0.75 count as undecided and lose their synchronisation.
    if (g <= w && w <= 1 - g) {
      clearSynch(a, out);
    } else {
      const DataFrame *d = a;
      if (!(w > 1 - g)) {
        d = b;
        // From here on w is the share of the dominant frame, whichever it is. The header state has
        // to follow b in this case.
        w = 1 - w;
        needExt(b);
        needExt(out);
        FrameHeaderExt &o = out->fhead;
        const FrameHeaderExt &s = b->fhead;
        o.mPhaseRemapState = s.mPhaseRemapState;
        if (s.mAnaDataKind == 1) {
          o.mAnaDataKind = 1;
          copyVector(o.mvAnaData, s.mvAnaData);
        } else if (o.mAnaDataKind == 1) {
          o.mAnaDataKind = 0;
          o.mvAnaData.resize(0);
        }
        o.mApfState = s.mApfState;
        o.mExtIndex = s.mExtIndex;
      }
      // Runs from 0 at the threshold to 1 at full dominance: w = 0.9 with g = 0.25 gives (0.9 -
      // 0.75) / 0.25 = 0.6. A g of 0 doesn't get here with weights that are not negative, as each
      // share is then undecided.
      const float L = (w - (1 - g)) / g;
      for (int i = 0; i < std::min(out->mPha.size(), d->mPha.size()); ++i)
        out->mPha[i] = d->mPha[i];
      copyVector(out->mvTransientBins, d->mvTransientBins);
      float lo = 0, hi = 0;
      bool any = false;
      for (int i = 0; i < std::min(d->mvTransientBins.size(), d->mAmp.size()); ++i)
        if (d->mvTransientBins[i]) {
          const float v = d->mAmp[i];
          lo = any ? std::min(lo, v) : v;
          hi = any ? std::max(hi, v) : v;
          any = true;
        }
      float M = 0;
      if (any && hi > 0 && lo < hi) {
        const float ln = std::log(std::max(lo, kEps)), lm = std::log(std::max(hi, kEps));
        // Interpolates between the loudest and the quietest transient bin on a log scale: lo =
        // 0.01, hi = 1 and L = 0.5 give M = 0.1. Weaker dominance raises M and so drops more
        // marks.
        M = std::exp(ln + (lm - ln) * (1 - L));
      }
      thinOffsets(d, out, L, M);
      copyVector(out->mvBinChannelSync, d->mvBinChannelSync);
      takeSinusoids(d, b, out, L);
    }
  } else {
    clearSynch(a, out);
  }
  const float first = out->mPha.size() > 0 && a->mPha.size() > 0 && b->mPha.size() > 0
                          ? fa * a->mPha[0] + fb * b->mPha[0]
                          : 0.0f;
  // Written last, since both branches above may have overwritten the phase of bin 0.
  if (out->mPha.size() > 0)
    out->mPha[0] = first;
  return first;
}
