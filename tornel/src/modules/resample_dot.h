// The resampler's inner products over a history of floats, in the widest
// vector form the processor runs (AVX2 or the SSE2 baseline), chosen once.
#ifndef TORNEL_MODULES_RESAMPLE_DOT_H
#define TORNEL_MODULES_RESAMPLE_DOT_H

namespace trn_internal {

// Sum of a[i] * c[i] over n floats.
using ResampleDot = float (*)(const float *a, const float *c, int n);
// The sums of a[i] * c[i] and b[i] * c[i] in one pass over c.
using ResampleDot2 = void (*)(const float *a, const float *b, const float *c, int n, float &sa,
                              float &sb);

// out[r] = the sum of a[r][i] * c[r][i] over n floats, for r = 0 .. 3.
using ResampleDot4 = void (*)(const float *const *a, const float *const *c, int n, float *out);

ResampleDot resample_dot();
ResampleDot2 resample_dot2();
ResampleDot4 resample_dot4();

// Each form by itself, so that both can be checked on one machine: the
// baseline (SSE2, or plain C++ off x86) and AVX2, whose functions are null
// where the processor lacks it.
struct ResampleDots {
  ResampleDot dot;
  ResampleDot2 dot2;
  ResampleDot4 dot4;
};
ResampleDots resample_dots_baseline();
ResampleDots resample_dots_avx2();

} // namespace trn_internal

#endif
