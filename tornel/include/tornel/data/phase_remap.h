// Phase state that follows moved peaks, and frequency unwrapping inside peak
// regions, for analysis frames. A frame's mvBinOffset (extended header) says
// by how many bins its content was moved; prepPhaseReMap records from one
// frame where each peak (or harmonic) came from, reMapPhaseBins moves a
// per-bin phase vector of a later frame region by region accordingly.
//
// Written over the frame's fields (fhead, mvMaxPos, mvMinPos, mvRegionBounds,
// mvOriCplx_Sin, mFre), so that the analysis frame's members forward here.
// Peaks whose bin or region lies outside the frame's vectors are skipped.
#ifndef TORNEL_DATA_PHASE_REMAP_H
#define TORNEL_DATA_PHASE_REMAP_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dorix/dorix_containers.h"

namespace trn_internal {

namespace remap_detail {

// The checks both remap operations start with (InternalError on failure).
void check(const char *operation, bool hasExt, bool sinEmpty);
// "<prefix> <target> exceeds size <L>\n" on the standard error stream.
void reportOffset(const char *prefix, long target, int size);

// Peak i's bin and region [lo, hi), when they lie inside the frame.
template <class Frame> bool peak(const Frame &f, int i, int &b, int &lo, int &hi)
{
  if (i + 1 >= f.mvRegionBounds.length)
    return false;
  b = f.mvMaxPos[i];
  lo = f.mvRegionBounds[i];
  hi = f.mvRegionBounds[i + 1];
  return b >= 0 && b < f.mvOriCplx_Sin.length && b < f.fhead.mvBinOffset.length;
}

template <class Frame> bool silent(const Frame &f, int b)
{
  const auto &c = f.mvOriCplx_Sin[b];
  return c.re == 0 && c.im == 0;
}

// The harmonic number of bin b, in single precision (ties to even), and
// whether the region [lo, hi) holds that harmonic.
inline bool onHarmonic(int b, int lo, int hi, float binWidth, float f0, int &h)
{
  const float q = static_cast<float>(b) * binWidth / f0;
  if (!(std::fabs(q) < 2e9f))
    return false;
  h = static_cast<int>(std::nearbyint(q));
  const float hf = static_cast<float>(h) * f0;
  return hf >= static_cast<float>(lo) * binWidth && hf <= static_cast<float>(hi) * binWidth;
}

} // namespace remap_detail

// Rebuilds table from frame f: by harmonic number when f has a valid f0
// (entry 0 = -1), else by bin; an entry holds the negated offset of the peak
// recorded there.
template <class Frame>
void prepPhaseReMap(const Frame &f, dorix::DoriXVectorDC<int> &table, float binWidth)
{
  remap_detail::check("prepPhaseReMap", f.fhead.mHasExt, f.mvOriCplx_Sin.length == 0);
  const dorix::DoriXVectorDC<int> &offs = f.fhead.mvBinOffset;
  const int L = offs.length;
  table.resize(L);
  table.column = offs.column;
  for (int i = 0; i < L; ++i)
    table[i] = 0;
  if (L == 0)
    return;
  for (int i = 0; i < L; ++i) {
    const long target = static_cast<long>(i) + offs[i];
    if (target < 0 || target >= L)
      remap_detail::reportOffset("pP binoffset ", target, L);
  }
  const int P = f.mvMaxPos.length;
  int b, lo, hi, h;
  if (f.fhead.mF0 > 0) {
    const float F = static_cast<float>(f.fhead.mF0);
    table[0] = -1;
    for (int i = 0; i < P; ++i) {
      if (!remap_detail::peak(f, i, b, lo, hi) || remap_detail::silent(f, b))
        continue;
      if (!remap_detail::onHarmonic(b, lo, hi, binWidth, F, h))
        continue;
      const int off = offs[b];
      if (hi + off <= L && lo + off > 0 && h >= 0 && h < L)
        table[h] = -off;
    }
    return;
  }
  for (int i = 0; i < P; ++i) {
    if (!remap_detail::peak(f, i, b, lo, hi) || remap_detail::silent(f, b))
      continue;
    const int off = offs[b];
    if (hi + off > L || lo + off <= 0 || hi <= lo)
      continue;
    for (int k = lo + off; k < hi + off; ++k)
      table[k] = -off;
  }
  for (int k = 0; k < L; ++k) {
    const long target = static_cast<long>(k) + table[k];
    if (target < 0 || target >= L)
      remap_detail::reportOffset("pPl binoffset ", target, L);
  }
}

// Moves the values of phases region by region: inside each qualifying peak
// region the phases are taken from where the peak's content lay before the
// move; other bins keep theirs. work is the caller's scratch vector.
template <class Frame, class V>
void reMapPhaseBins(const Frame &f, const dorix::DoriXVectorDC<int> &table, V &phases,
                    dorix::DoriXVector<float> &work, float binWidth)
{
  remap_detail::check("reMapPhaseBins", f.fhead.mHasExt, f.mvOriCplx_Sin.length == 0);
  const int P = f.mvMaxPos.length;
  if (P == 0)
    return;
  const int n = phases.length;
  const int lastBound =
      f.mvRegionBounds.length > 0 ? f.mvRegionBounds[f.mvRegionBounds.length - 1] : 0;
  const int N = std::max(n, lastBound);
  work.resize(N);
  for (int k = 0; k < N; ++k)
    work[k] = k < n ? phases[k] : 0.0f;
  const dorix::DoriXVectorDC<int> &offs = f.fhead.mvBinOffset;
  const bool harmonic = f.fhead.mF0 > 0;
  const float F = static_cast<float>(f.fhead.mF0);
  int b, lo, hi, h;
  for (int i = 0; i < P; ++i) {
    if (!remap_detail::peak(f, i, b, lo, hi) || remap_detail::silent(f, b))
      continue;
    int shift;
    if (harmonic) {
      if (!remap_detail::onHarmonic(b, lo, hi, binWidth, F, h) || h < 0 || h >= table.length)
        continue;
      shift = table[h] + offs[b];
    } else {
      const long at = static_cast<long>(b) + offs[b];
      if (at < 0 || at >= table.length)
        continue;
      shift = offs[b] + table[static_cast<int>(at)];
    }
    if (shift == 0 || lo + shift <= 0 || hi + shift > n)
      continue;
    for (int k = std::max(lo, 0); k < std::min(hi, N); ++k)
      work[k] = phases[k + shift];
  }
  phases.column = work.column;
  phases.text = work.text;
  for (int k = 0; k < n; ++k)
    phases[k] = work[k];
}

// Removes the ambiguity of one frequency period (the sample rate over the
// input step) from the per-bin frequencies of peak regions that reach
// further than half a period in bins from their peak.
template <class Frame> void unwrapFreqs(Frame &f, int fftSize)
{
  auto &fre = f.mFre;
  if (fre.length == 0 || f.fhead.mNoFreqUnwrap)
    return;
  const int P = f.mvMaxPos.length;
  if (P == 0)
    return;
  const int first = f.mvMinPos.length > 0 && f.mvMaxPos[0] == f.mvMinPos[0] ? 1 : 0;
  const double step = std::fabs(f.fhead.mInFrameStep);
  const float E = static_cast<float>(f.fhead.mSampleRate / step);
  const float D = static_cast<float>(fftSize / std::fabs(2 * f.fhead.mInFrameStep));
  const int last = fre.length - 2;
  for (int i = first; i < P && i + 1 < f.mvRegionBounds.length; ++i) {
    const int b = f.mvMaxPos[i], lo = f.mvRegionBounds[i], hi = f.mvRegionBounds[i + 1];
    if (!(static_cast<float>(b - lo) > D || static_cast<float>(hi - b - 1) > D))
      continue;
    if (!(b > 0 && b <= last))
      continue;
    const float slope = std::min(fre[b + 1] - fre[b], fre[b] - fre[b - 1]);
    const float thr = static_cast<float>(std::fabs(slope) + 0.5 * E);
    float prev = fre[b];
    for (int k = b - 1; k >= std::max(lo, 0); --k) {
      float x = fre[k];
      if (prev - x > thr) {
        x = x + E;
        fre[k] = x;
      }
      prev = x;
    }
    const int top = std::min(hi - 1, last);
    prev = fre[b];
    for (int k = b + 1; k <= top; ++k) {
      float x = fre[k];
      if (x - prev > thr) {
        x = x - E;
        fre[k] = x;
      }
      prev = x;
    }
  }
}

} // namespace trn_internal

#endif
