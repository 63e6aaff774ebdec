// The frame nearest to a time, shared by the syllable and sub-syllable stages.
#ifndef RORADI_SRC_NEAREST_H
#define RORADI_SRC_NEAREST_H

#include <cmath>

#include "dorix/dorix_dense_vector"
#include "dorix/dorix_error.h"

namespace roradi {

// The first k of t[0..n-1] with the smallest |t[k] - x|, the distances taken
// in precision R; no element throws the matrix library's empty-expression error.
template <class R> int nearestIndex(const float *t, int n, R x)
{
  if (n <= 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  int best = 0;
  R bestDistance = std::fabs(static_cast<R>(t[0]) - x);
  for (int k = 1; k < n; ++k) {
    const R d = std::fabs(static_cast<R>(t[k]) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

// The frames from the one nearest to start to the one nearest to end
// (single-precision distances): none when end's frame comes first.
struct FrameSpan {
  int first = 0, count = 0;
};

inline FrameSpan nearestSpan(const dorix::DoriXVector<float> &t, float start, float end)
{
  FrameSpan s;
  s.first = nearestIndex<float>(t.data, t.length, start);
  const int last = nearestIndex<float>(t.data, t.length, end);
  s.count = last >= s.first ? last - s.first + 1 : 0;
  return s;
}

// The elements of v in the span.
inline dorix::DoriXVector<float> spanOf(const dorix::DoriXVector<float> &v, FrameSpan s)
{
  dorix::DoriXVector<float> out(s.count, 0.0f);
  for (int k = 0; k < s.count; ++k)
    out[k] = v[s.first + k];
  return out;
}

} // namespace roradi

#endif
