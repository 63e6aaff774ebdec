// Frames for the resampler's tests: n time-domain samples as the input
// positions pos ... pos + n at a rate, with two transposition factors and
// dilation 1.
#ifndef TORNEL_TESTS_RESAMPLER_FEED_H
#define TORNEL_TESTS_RESAMPLER_FEED_H

#include <cstdint>

#include "tornel/data/connexion.h"

namespace trntest {

inline void fillFrame(DataFrame &in, const float *x, int n, std::int64_t pos, double rate,
                      double r0, double r1)
{
  FrameHeaderBase &h = in.fhead;
  h.mWindowSize = n;
  for (int i = 0; i < n; ++i)
    in.mBD[i] = x[i];
  h.origTimes.resize(2);
  h.origTimes[0] = double(pos) / rate;
  h.origTimes[1] = double(pos + n) / rate;
  h.mOrigTime = h.origTimes[1];
  h.mInTime = h.mOrigTime;
  h.mvTransposition.resize(2);
  h.mvTransposition[0] = r0;
  h.mvTransposition[1] = r1;
  h.mvDilation.resize(1);
  h.mvDilation[0] = 1;
}

} // namespace trntest

#endif
