// The resampler's inner products over a history of floats, in the widest
// vector form the processor runs (AVX2 or the SSE2 baseline; AVX-512 for
// the phase runs), chosen once.
#ifndef TORNEL_MODULES_RESAMPLE_DOT_H
#define TORNEL_MODULES_RESAMPLE_DOT_H

#include <cstdint>

namespace trn_internal {

// Sum of a[i] * c[i] over n floats.
using ResampleDot = float (*)(const float *a, const float *c, int n);
// The sums of a[i] * c[i] and b[i] * c[i] in one pass over c.
using ResampleDot2 = void (*)(const float *a, const float *b, const float *c, int n, float &sa,
                              float &sb);

// out[r] = the sum of a[r][i] * c[r][i] over n floats, for r = 0 .. 3.
using ResampleDot4 = void (*)(const float *const *a, const float *const *c, int n, float *out);

// A run of outputs through q phase kernels, `stride` floats apart, each of
// `taps` floats. Output r reads kernel slot m, m + 1, ... (mod q) against the
// history from t + (j > 0 ? 1 : 0); from one output to the next t advances by
// `whole` and the phase j (0 .. q - 1) by `rest`, t by one more when j
// passes q.
struct PhaseGrid {
  const float *kernels;
  int stride, taps, q;
  std::int64_t whole;
  int rest;
};
using ResamplePhases = void (*)(const PhaseGrid &g, const float *history, std::int64_t t, int j,
                                int m, int n, float *out);

ResampleDot resample_dot();
ResampleDot2 resample_dot2();
ResampleDot4 resample_dot4();
ResamplePhases resample_phases();

// Each form by itself, so that both can be checked on one machine: the
// baseline (SSE2, or plain C++ off x86) and AVX2, whose functions are null
// where the processor lacks it.
struct ResampleDots {
  ResampleDot dot;
  ResampleDot2 dot2;
  ResampleDot4 dot4;
  ResamplePhases phases;
};
ResampleDots resample_dots_baseline();
ResampleDots resample_dots_avx2();
// The phase runs in AVX-512 (F), null where the processor lacks it.
ResamplePhases resample_phases_avx512();

} // namespace trn_internal

#endif
