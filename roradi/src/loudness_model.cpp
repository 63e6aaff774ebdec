// The loudness model.
#include "roradi/loudness_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "loudness_pow.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RORADI_SUMS_X86 1
#endif

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace {

// The sum N, the weighted sum S (weights w) and the largest value of
// columns j0 .. j1 - 1 of s (R rows), each from row 0 on.
void sums_scalar(const float *s, int R, const float *w, int j0, int j1, float *N, float *S,
                 float *top)
{
  for (int j = j0; j < j1; ++j) {
    const float *c = s + std::size_t(j) * std::size_t(R);
    float n = 0, h = 0, t = c[0];
    for (int k = 0; k < R; ++k) {
      const float v = c[k];
      n += v;
      h += w[k] * v;
      if (v > t)
        t = v;
    }
    N[j] = n, S[j] = h, top[j] = t;
  }
}

#ifdef RORADI_SUMS_X86

// One row of eight columns into their sums and largest values.
__attribute__((target("avx2"))) inline void add_row(__m256 v, float wk, __m256 &n, __m256 &h,
                                                    __m256 &t)
{
  n = _mm256_add_ps(n, v);
  h = _mm256_add_ps(h, _mm256_mul_ps(_mm256_set1_ps(wk), v));
  t = _mm256_max_ps(v, t); // v > t ? v : t
}

// The same sums of eight columns side by side, one lane each, in the same
// order; rows come eight at a time through a transpose. Returns the
// number of columns done (a multiple of 8).
__attribute__((target("avx2"))) int sums_avx2(const float *s, int R, const float *w, int F,
                                              float *N, float *S, float *top)
{
  int j0 = 0;
  for (; j0 + 8 <= F; j0 += 8) {
    const float *c = s + std::size_t(j0) * std::size_t(R);
    const std::size_t ld = std::size_t(R);
    __m256 n = _mm256_setzero_ps(), h = _mm256_setzero_ps();
    __m256 t = _mm256_set_ps(c[7 * ld], c[6 * ld], c[5 * ld], c[4 * ld], c[3 * ld], c[2 * ld],
                             c[ld], c[0]);
    int k = 0;
    for (; k + 8 <= R; k += 8) {
      __m256 a[8];
      for (int l = 0; l < 8; ++l)
        a[l] = _mm256_loadu_ps(c + std::size_t(l) * ld + std::size_t(k));
      __m256 b[8], d[8];
      for (int l = 0; l < 8; l += 2) {
        b[l] = _mm256_unpacklo_ps(a[l], a[l + 1]);
        b[l + 1] = _mm256_unpackhi_ps(a[l], a[l + 1]);
      }
      for (int l = 0; l < 8; l += 4) {
        d[l] = _mm256_shuffle_ps(b[l], b[l + 2], 0x44);
        d[l + 1] = _mm256_shuffle_ps(b[l], b[l + 2], 0xee);
        d[l + 2] = _mm256_shuffle_ps(b[l + 1], b[l + 3], 0x44);
        d[l + 3] = _mm256_shuffle_ps(b[l + 1], b[l + 3], 0xee);
      }
      // d[l], l < 4: row k + l of columns 0 .. 3 (low half) and row
      // k + l + 4 (high half); d[l + 4] the same of columns 4 .. 7.
      for (int l = 0; l < 4; ++l)
        a[l] = _mm256_permute2f128_ps(d[l], d[l + 4], 0x20);
      for (int l = 0; l < 4; ++l)
        a[l + 4] = _mm256_permute2f128_ps(d[l], d[l + 4], 0x31);
      for (int l = 0; l < 8; ++l)
        add_row(a[l], w[k + l], n, h, t);
    }
    for (; k < R; ++k)
      add_row(_mm256_set_ps(c[7 * ld + k], c[6 * ld + k], c[5 * ld + k], c[4 * ld + k],
                            c[3 * ld + k], c[2 * ld + k], c[ld + k], c[k]),
              w[k], n, h, t);
    _mm256_storeu_ps(N + j0, n);
    _mm256_storeu_ps(S + j0, h);
    _mm256_storeu_ps(top + j0, t);
  }
  return j0;
}

#endif

} // namespace

DoriXVector<float> Fgz(const DoriXVector<float> &z)
{
  DoriXVector<float> g(z.length, 0.0f, z.column);
  for (int i = 0; i < z.length; ++i) {
    if (z[i] < 15.0f)
      g[i] = 1.0f;
    else if (z[i] >= 15.0f)
      g[i] = static_cast<float>(0.066 * std::exp(0.171 * static_cast<double>(z[i])));
  }
  return g;
}

ReturnFsonie Fsonie(const ParameterAmpl_v &input, int, float)
{
  if (input.unit != 0 && input.unit != 1)
    throw "wrong unit";
  const int R = input.ampl.rows, F = input.ampl.cols;
  ReturnFsonie out;
  out.specificLoudness = DoriXMatrix<float>(R, F, 0.0f);
  out.loudness = DoriXVector<float>(F, 0.0f);
  out.sharpness = DoriXVector<float>(F, 0.0f);
  out.spread = DoriXVector<float>(F, 0.0f);
  if (F > 0 && R == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  if (F == 0)
    return out;
  DoriXVector<float> z(R, 0.0f, true);
  for (int k = 0; k < R; ++k)
    z[k] = static_cast<float>(k + 1);
  const DoriXVector<float> g = Fgz(z);
  DoriXVector<float> w(R, 0.0f, true); // z g
  for (int k = 0; k < R; ++k)
    w[k] = z[k] * g[k];
  const auto energy = [&](int k, int j) {
    const float v = input.ampl(k, j);
    return input.unit == 0 ? v * v : v;
  };
  // The energies' powers, a column per frame, in one pass over the matrix.
  const std::size_t all = std::size_t(R) * std::size_t(F);
  float *s = out.specificLoudness.data;
  if (input.unit == 1 && input.ampl.row_inc == 1 && *input.ampl.leading_dim == R) {
    roradi_pow_array(input.ampl.data, 0.23f, s, int(all));
  } else {
    for (int j = 0; j < F; ++j)
      for (int k = 0; k < R; ++k)
        s[std::size_t(j) * std::size_t(R) + std::size_t(k)] = energy(k, j);
    roradi_pow_array(s, 0.23f, s, int(all));
  }
  // N, S and the largest power of every frame, held in the result's
  // vectors until the frame is finished.
  float *N = out.loudness.data, *S = out.sharpness.data, *top = out.spread.data;
  int done = 0;
#ifdef RORADI_SUMS_X86
  if (roradi_has_avx2())
    done = sums_avx2(s, R, w.data, F, N, S, top);
#endif
  sums_scalar(s, R, w.data, done, F, N, S, top);
  for (int j = 0; j < F; ++j) {
    // A frame whose largest absolute energy (from row 0 on) is 0 is silent.
    // Its powers are all 0 and N is 0, unless a NaN follows row 0: N is then
    // NaN and the energies tell.
    bool silent = N[j] == 0.0f;
    if (std::isnan(N[j])) {
      float peak = std::fabs(energy(0, j));
      for (int k = 1; k < R; ++k)
        if (std::fabs(energy(k, j)) > peak)
          peak = std::fabs(energy(k, j));
      silent = peak == 0.0f;
    }
    if (silent) {
      float *col = s + std::size_t(j) * std::size_t(R);
      std::fill(col, col + R, 0.0f);
      N[j] = S[j] = top[j] = 0;
      continue;
    }
    S[j] = static_cast<float>((static_cast<double>(S[j]) * 0.11) / static_cast<double>(N[j]));
    const float r = (N[j] - top[j]) / N[j];
    top[j] = r * r;
  }
  return out;
}
