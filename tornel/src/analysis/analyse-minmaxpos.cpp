// Peak and minimum lists rebuilt after transient regions got their kept
// spectrum back: runs of transient peaks are replaced by the extrema of the
// restored amplitudes over the run's span.
#include <algorithm>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse-phasesync-fft.h"

const char *version_complet_min_max_positions()
{
  return "complet-min-max-positions 1.2";
}

namespace {

template <class V> bool isSet(const V &v, int k)
{
  return k >= 0 && k < v.length && v[k];
}

// The first index from `from` whose amplitude differs from l (or `last`).
template <class A> int plateauEnd(const A &amp, int from, int last, float l)
{
  int q = from;
  while (q < last && amp[q] == l)
    ++q;
  return q;
}

} // namespace

// Walks first..last and appends alternating peaks and minima; falling is true while the latest
// extremum is a peak and a minimum is due. The caller has already appended the region's lower
// bound as a minimum, so each call must add one more peak than minima.
void updateRegion(const dorix::VectorSlice<float> &amp, dorix::DoriXVector<int> &peaks,
                  dorix::DoriXVector<int> &mins, dorix::DoriXVector<int> &adjMins, int first,
                  int last, dorix::DoriXVectorDC<unsigned char> &sinFlags)
{
  last = std::min(last, amp.length - 1);
  // A span without a second bin has nothing to compare, yet it still needs its one peak.
  if (first >= last) {
    peaks.push_back(last);
    return;
  }
  bool falling = false;
  if (amp[first] > amp[first + 1]) {
    peaks.push_back(first);
    falling = true;
  }
  int e = first + 1;
  while (e < last) {
    const float h = amp[e - 1], l = amp[e], o = amp[e + 1];
    if (falling && h > l) {
      if (o > l) {
        mins.push_back(e);
        adjMins.push_back(e);
        falling = false;
        ++e;
        continue;
      }
      if (o == l) {
        if (e + 2 < last) {
          const int q = plateauEnd(amp, e + 2, last, l);
          if (q < last && amp[q] > l) {
            // A flat stretch counts once, at its middle rounded down: with e = 4 and equal
            // amplitudes at 4, 5 and 6, q is 7 and the minimum goes to (4 + 7 - 1) / 2 = 5.
            mins.push_back((e + q - 1) / 2);
            adjMins.push_back((e + q - 1) / 2);
            falling = false;
          }
          e = q;
        } else {
          e += 2;
        }
        continue;
      }
    } else if (!falling && h < l) {
      if (o < l) {
        peaks.push_back(e);
        falling = true;
        ++e;
        continue;
      }
      if (o == l) {
        if (e + 2 < last) {
          const int q = plateauEnd(amp, e + 2, last, l);
          if (q < last && amp[q] < l) {
            peaks.push_back((e + q - 1) / 2);
            falling = true;
          }
          e = q;
        } else {
          e += 2;
        }
        continue;
      }
    }
    ++e;
  }
  if (falling)
    return;
  if (peaks.length > 0 && adjMins.length > 0 &&
      peaks[peaks.length - 1] < adjMins[adjMins.length - 1] && sinFlags.length > 0 &&
      last >= adjMins[adjMins.length - 1])
    for (int k = adjMins[adjMins.length - 1]; k <= last && k < sinFlags.length; ++k)
      sinFlags[k] = 0;
  // The walk stopped on a minimum or found no extremum, so the last bin closes the region as a
  // peak and restores the alternation.
  peaks.push_back(last);
}

void Fft::completeMinMaxPos(AnaFrame *f)
{
  auto &maxPos = f->mvMaxPos;
  auto &minPos = f->mvMinPos;
  auto &adj = f->mvRegionBounds;
  if (maxPos.length == 0)
    return;
  // An empty adjusted list reads the minima.
  const auto &bounds = adj.length >= minPos.length ? adj : minPos;
  const int P = std::min(maxPos.length, minPos.length - 1);
  mRebuiltMax.resize(0);
  mRebuiltMin.resize(0);
  mRebuiltAdj.resize(0);
  int j = 0;
  while (j < P) {
    mRebuiltMin.push_back(minPos[j]);
    mRebuiltAdj.push_back(bounds[j]);
    if (isSet(f->mvTransientBins, maxPos[j])) {
      int k = j + 1;
      while (k < P && isSet(f->mvTransientBins, maxPos[k]))
        ++k;
      // Adjacent transient peaks collapse into one span: with peaks 1 and 2 flagged, j = 1 and k =
      // 3, and the bins bounds[1]..bounds[3] - 1 are searched anew, which drops the old minimum 2.
      updateRegion(f->mAmp, mRebuiltMax, mRebuiltMin, mRebuiltAdj, bounds[j], bounds[k] - 1,
                   f->mvBinClass);
      j = k;
    } else {
      mRebuiltMax.push_back(maxPos[j]);
      ++j;
    }
  }
  if (minPos.length == 0)
    return;
  mRebuiltMin.push_back(minPos[minPos.length - 1]);
  mRebuiltAdj.push_back(bounds[bounds.length - 1]);
  auto replace = [](dorix::DoriXVectorDC<int> &dst, const dorix::DoriXVector<int> &src) {
    dst.resize(src.length);
    dst.column = src.column;
    for (int i = 0; i < src.length; ++i)
      dst[i] = src[i];
  };
  // The frame's lists are overwritten only now, because bounds refers to minPos or adj itself and
  // was read until just before.
  replace(minPos, mRebuiltMin);
  replace(adj, mRebuiltAdj);
  replace(maxPos, mRebuiltMax);
}
