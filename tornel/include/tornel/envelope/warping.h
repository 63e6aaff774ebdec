// Frequency warping of envelopes: the piecewise-linear resampling of an
// envelope along a list of (target bin, source bin) points, and the peak
// rules the warp limit uses.
#ifndef TORNEL_ENVELOPE_WARPING_H
#define TORNEL_ENVELOPE_WARPING_H

#include "dorix/dorix_containers.h"

namespace trn_internal {

// out[k] for the target bins covering 0 .. L - 1 of in's L values: in read
// at the source position the warp maps k to (linear between the points,
// clamped to the ends). Throws InternalError for point lists of different
// lengths (points < 0) or not covering the axis, ParameterFileError for
// decreasing targets; out must hold L values, and a null out only checks
// the lists.
void freqDistortValues(const float *targets, const float *sources, int points, const float *in,
                       int L, float *out);

// The first peak of n values read with a stride, in bins with its parabolic
// offset; bin 1 for fewer than three values, the last bin when none rises.
float firstPeakBin(const float *v, long stride, int n);

} // namespace trn_internal

// The envelope in resampled into out along the warp points; empty point
// lists copy in. A refused warp leaves out as it was, except that the
// stretches before decreasing targets are written.
template <class InEnv, class OutEnv>
void freqDistort(const dorix::DoriXVector<float> &targets, const dorix::DoriXVector<float> &sources,
                 const InEnv &in, OutEnv &out)
{
  const int points = targets.size() == sources.size() ? targets.size() : -1;
  if (points == 0) {
    out.resize(in.size());
    for (int k = 0; k < in.size(); ++k)
      out[k] = in[k];
    out.column = in.column;
    out.text = in.text;
    return;
  }
  // The list checks, before out changes.
  trn_internal::freqDistortValues(targets.data, sources.data, points, in.data, in.size(), nullptr);
  out.resize(in.size());
  if (in.rows() > 1)
    out.column = true;
  else if (in.cols() > 1)
    out.column = false;
  trn_internal::freqDistortValues(targets.data, sources.data, points, in.data, in.size(), out.data);
}

#endif
