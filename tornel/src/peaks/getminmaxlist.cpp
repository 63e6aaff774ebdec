/*
 * Checks that lists of spectral maxima and minima fit together, and instantiates the list search
 * for the vector, slice and range types listed, so that other sources can link to these versions.
 */
#include "tornel/peaks/getminmaxlist.h"

#include "tornel/util/langmessages.h"

namespace trn_internal {
// There must be one minimum more than maxima, as when each maximum lies between two minima: 3
// maxima need 4. The message gives the expected count first, then the actual one.
void checkMinMaxLengths(int maxLen, int minLen)
{
  if (maxLen + 1 != minLen)
    MessageDie(LookupMessage("analyse-fft:updateMinMax"), maxLen + 1, minLen);
}
} // namespace trn_internal

template void getMinMaxLists(const dorix::DoriXVector<float> &, dorix::DoriXVectorDC<int> &,
                             dorix::DoriXVectorDC<int> &);
template void getMinMaxLists(const dorix::VectorSlice<float> &, dorix::DoriXVectorDC<int> &,
                             dorix::DoriXVectorDC<int> &);
template void getMinMaxLists(const dorix::VectorRange<double> &, dorix::DoriXVectorDC<int> &,
                             dorix::DoriXVectorDC<int> &);
template void getMinMaxLists(const dorix::VectorRange<float> &, dorix::DoriXVectorDC<int> &,
                             dorix::DoriXVectorDC<int> &);

const char *version_getminmaxlist()
{
  return "getminmaxlist 1.4";
}
