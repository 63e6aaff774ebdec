// Peak regions of a sequence: the local maxima and, around them, the minima
// that separate neighbouring maxima (one more minimum than maxima; maximum k
// lies between minima k and k + 1). Indices 0 and n - 1 never become extrema;
// a plateau counts once, at its middle.
#ifndef TORNEL_PEAKS_GETMINMAXLIST_H
#define TORNEL_PEAKS_GETMINMAXLIST_H

#include "dorix/dorix_containers.h"
#include "dorix/dorix_error.h"

namespace trn_internal {
// Ends the run with "analyse-fft:updateMinMax" when the list lengths do not
// fit; never for the lists built below.
void checkMinMaxLengths(int maxLen, int minLen);
} // namespace trn_internal

// x: any container with length and operator[] (strided slices included).
template <class X>
void getMinMaxLists(const X &x, dorix::DoriXVectorDC<int> &minList,
                    dorix::DoriXVectorDC<int> &maxList)
{
  const int n = x.length;
  if (n <= 0) {
    maxList.resize(0);
    minList.resize(1);
    minList[0] = 0;
    return;
  }
  if (n <= 3) {
    // Three values would record index 1 as both first and last maximum.
    int best = 0;
    for (int i = 1; i < n; ++i)
      if (x[i] > x[best])
        best = i;
    maxList.resize(1);
    maxList[0] = best;
    minList.resize(2);
    minList[0] = 0;
    minList[1] = n - 1;
    return;
  }
  maxList.resize(n / 2 + 1);
  minList.resize(n / 2 + 2);
  int count = 0;
  minList[0] = 1;
  int i = 2;
  if (x[1] > x[2]) {
    maxList[count++] = 1;
  } else if (x[1] == x[2]) {
    int e = 2;
    while (e < n - 2 && x[e + 1] == x[1])
      ++e;
    if (e == n - 2 || x[e + 1] < x[e])
      maxList[count++] = (1 + e) / 2;
    i = e;
  }
  while (i < n - 2) {
    const auto p = x[i - 1], v = x[i], q = x[i + 1];
    if (v > p && v == q) {
      int j = i + 1;
      while (j < n - 2 && x[j + 1] == v)
        ++j;
      if (x[j + 1] < v)
        maxList[count++] = (i + j) / 2;
      i = j + 1;
      continue;
    }
    if (v < p && v == q) {
      int j = i + 1;
      while (j < n - 2 && x[j + 1] == v)
        ++j;
      if (x[j + 1] > v)
        minList[count] = (i + j) / 2;
      i = j + 1;
      continue;
    }
    if (v > p && v > q)
      maxList[count++] = i;
    else if (v < p && v < q)
      minList[count] = i;
    ++i;
  }
  if (x[n - 2] > x[n - 3])
    maxList[count++] = n - 2;
  minList[count] = n - 2;
  if (count == 0) {
    maxList.resize(1);
    maxList[0] = n / 2;
    minList.resize(2);
    minList[0] = 1;
    minList[1] = n - 1;
  } else {
    minList.resize(count + 1);
    maxList.resize(count);
  }
  trn_internal::checkMinMaxLengths(maxList.length, minList.length);
}

extern template void getMinMaxLists(const dorix::DoriXVector<float> &, dorix::DoriXVectorDC<int> &,
                                    dorix::DoriXVectorDC<int> &);
extern template void getMinMaxLists(const dorix::VectorSlice<float> &, dorix::DoriXVectorDC<int> &,
                                    dorix::DoriXVectorDC<int> &);
extern template void getMinMaxLists(const dorix::VectorRange<double> &, dorix::DoriXVectorDC<int> &,
                                    dorix::DoriXVectorDC<int> &);
extern template void getMinMaxLists(const dorix::VectorRange<float> &, dorix::DoriXVectorDC<int> &,
                                    dorix::DoriXVectorDC<int> &);

const char *version_getminmaxlist();

#endif
