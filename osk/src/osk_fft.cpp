// Radix-2 decimation-in-time FFTs over precomputed sine and bit-reversal tables.
#include "osk/osk_fft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

unsigned int osk_ilog2(unsigned int n)
{
  unsigned int l = 0;
  while (n > 1) {
    n >>= 1;
    ++l;
  }
  return l;
}

int osk_imax(int a, int b)
{
  return a > b ? a : b;
}
int osk_imin(int a, int b)
{
  return a < b ? a : b;
}

unsigned int osk_inextpow2(unsigned int n)
{
  if (n == 1)
    return 2;
  // For 0 (and anything above 2^31) this wraps to 0.
  unsigned int v = n - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Floats of the sine table proper; the per-stage twiddle copies follow it.
unsigned int sine_entries(unsigned int N)
{
  return N * 5 / 4 + 1;
}

// Span n (2 <= n <= N/2) has its n cosines and then its n sines contiguous,
// 2(n - 2) floats after the end of the sine table proper.
const float *stage_twiddles(const osk_fft_setup *s, unsigned int n)
{
  return s->sin_table + sine_entries(s->size) + 2 * (n - 2);
}

int tables_new(osk_fft_setup *s)
{
  const unsigned int N = s->size;
  const unsigned int nsin = sine_entries(N);
  const unsigned int nstage = N >= 4 ? 2 * (N - 2) : 0;
  s->sin_table = static_cast<float *>(std::malloc((nsin + nstage) * sizeof(float)));
  if (!s->sin_table)
    return 0;
  s->bitrev = static_cast<unsigned int *>(std::malloc(N * sizeof(unsigned int)));
  if (!s->bitrev) {
    std::free(s->sin_table);
    s->sin_table = nullptr;
    return 0;
  }
  const float w = static_cast<float>(kTwoPi / N);
  for (unsigned int i = 0; i < nsin; ++i)
    s->sin_table[i] = std::sin(static_cast<float>(i) * w);
  s->cos_table = s->sin_table + N / 4;
  // Contiguous copies of the table entries each span reads (entry l * N/(2n)).
  for (unsigned int n = 2; n <= N / 2; n <<= 1) {
    float *t = s->sin_table + nsin + 2 * (n - 2);
    const unsigned int step = N / (2 * n);
    for (unsigned int l = 0; l < n; ++l) {
      t[l] = s->cos_table[l * step];
      t[n + l] = s->sin_table[l * step];
    }
  }
  const unsigned int bits = s->log2_size;
  for (unsigned int i = 0; i < N; ++i) {
    unsigned int r = 0;
    for (unsigned int b = 0; b < bits; ++b)
      r |= ((i >> b) & 1u) << (bits - 1 - b);
    s->bitrev[i] = bits ? r : i;
  }
  return 1;
}

int setup_make(osk_fft_setup **setup, int kind, float *scale, float *input, int input_stride,
               unsigned int input_size, float *output, int output_stride, unsigned int output_size,
               float *nyquist)
{
  if (!setup)
    return 0;
  *setup = nullptr;
  const unsigned int N = osk_inextpow2(output_size);
  if (N == 0 || input_stride < 1 || output_stride < 1)
    return 0;
  osk_fft_setup *s = static_cast<osk_fft_setup *>(std::calloc(1, sizeof(osk_fft_setup)));
  if (!s)
    return 0;
  s->output = output;
  s->output_stride = output_stride;
  s->size = N;
  s->input = input;
  s->input_stride = input_stride;
  s->input_size = input_size;
  s->log2_size = osk_ilog2(N);
  s->kind = kind;
  s->nyquist = nyquist;
  s->scale = scale;
  if (!tables_new(s)) {
    std::free(s);
    return 0;
  }
  *setup = s;
  return 1;
}

// Moves the input into the output buffer, scaled, and zero-pads it. Real
// forward input is N floats; the others are complex values (pairs of floats).
void load(osk_fft_setup *s, float sigma)
{
  const bool scaled = sigma != 1.0f;
  const unsigned int N = s->size;
  const int kind = s->kind;
  const unsigned int total = kind == osk_fft_real_forward   ? N
                             : kind == osk_fft_real_inverse ? N / 2
                                                            : N;
  const unsigned int b = s->input_size < total ? s->input_size : total;
  const size_t is = static_cast<size_t>(s->input_stride);
  const size_t os = static_cast<size_t>(s->output_stride);
  float *in = s->input;
  float *out = s->output;
  const bool realIn = kind == osk_fft_real_forward;

  if (in == out) {
    if (realIn) {
      for (unsigned int i = 0; i < b && scaled; ++i)
        in[i * is] *= sigma;
      for (unsigned int i = b; i < total; ++i)
        in[i * is] = 0.0f;
    } else {
      for (unsigned int i = 0; i < b && scaled; ++i) {
        in[2 * i * is] *= sigma;
        in[2 * i * is + 1] *= sigma;
      }
      for (unsigned int i = b; i < total; ++i)
        in[2 * i * is] = in[2 * i * is + 1] = 0.0f;
    }
    return;
  }

  if (is == 1 && os == 1) {
    const unsigned int nb = realIn ? b : 2 * b;
    const unsigned int nt = realIn ? total : 2 * total;
    if (scaled) {
      for (unsigned int i = 0; i < nb; ++i)
        out[i] = in[i] * sigma;
    } else if (nb) {
      std::memcpy(out, in, nb * sizeof(float));
    }
    if (nt > nb)
      std::memset(out + nb, 0, (nt - nb) * sizeof(float));
    return;
  }

  if (realIn) {
    // Real value i lands in complex slot i/2 of the strided output.
    for (unsigned int i = 0; i < total; ++i) {
      float v = i < b ? (scaled ? in[i * is] * sigma : in[i * is]) : 0.0f;
      out[(i >> 1) * 2 * os + (i & 1u)] = v;
    }
  } else {
    for (unsigned int i = 0; i < total; ++i) {
      float re = 0.0f, im = 0.0f;
      if (i < b) {
        re = in[2 * i * is];
        im = in[2 * i * is + 1];
        if (scaled) {
          re *= sigma;
          im *= sigma;
        }
      }
      out[2 * i * os] = re;
      out[2 * i * os + 1] = im;
    }
  }
}

// Contiguous out-of-place loading straight into bit-reversed order, for the
// kinds whose transform starts with the permutation (the same values as
// loading, then permuting). Complex value k is floats 2k and 2k + 1.
void load_permuted(osk_fft_setup *s, float sigma)
{
  const bool scaled = sigma != 1.0f;
  const bool realIn = s->kind == osk_fft_real_forward;
  const unsigned int N = s->size;
  const unsigned int M = realIn ? N / 2 : N;
  const unsigned int rs = realIn ? 2 : 1;
  const unsigned int b = s->input_size < N ? s->input_size : N; // values taken
  const unsigned int nb = realIn ? b : 2 * b;                   // floats taken
  const float *in = s->input;
  float *out = s->output;
  const unsigned int *rev = s->bitrev;
  const unsigned int full = nb / 2; // complex values read whole
  if (scaled) {
    for (unsigned int k = 0; k < full; ++k) {
      float *d = out + 2 * rev[k * rs];
      d[0] = in[2 * k] * sigma;
      d[1] = in[2 * k + 1] * sigma;
    }
  } else {
    for (unsigned int k = 0; k < full; ++k) {
      float *d = out + 2 * rev[k * rs];
      d[0] = in[2 * k];
      d[1] = in[2 * k + 1];
    }
  }
  for (unsigned int k = full; k < M; ++k) {
    float *d = out + 2 * rev[k * rs];
    d[0] = 2 * k < nb ? (scaled ? in[2 * k] * sigma : in[2 * k]) : 0.0f;
    d[1] = 0.0f;
  }
}

// In-place complex transform of M values stepping by st complex values.
// rs is the step through the bit-reversal table (2 for the real kinds).
template <bool Unit>
void core(const osk_fft_setup *s, float *__restrict x, size_t stride, unsigned int M,
          unsigned int rs, bool inverse, bool permuted)
{
  const size_t st = Unit ? 1 : stride;
  const unsigned int *rev = s->bitrev;
  for (unsigned int k = 0; k < M && !permuted; ++k) {
    const unsigned int r = rev[k * rs];
    if (k < r) {
      float *a = x + 2 * k * st;
      float *b = x + 2 * r * st;
      const float t0 = a[0], t1 = a[1];
      a[0] = b[0];
      a[1] = b[1];
      b[0] = t0;
      b[1] = t1;
    }
  }
  // Span 1: the twiddle is exactly 1.
  if (M > 1) {
    for (unsigned int p = 0; p < M; p += 2) {
      float *a = x + 2 * p * st;
      float *b = x + 2 * (p + 1) * st;
      const float tr = b[0], ti = b[1];
      b[0] = a[0] - tr;
      b[1] = a[1] - ti;
      a[0] += tr;
      a[1] += ti;
    }
  }
  unsigned int n = 2;
#ifdef __SSE2__
  if (Unit && M >= 4) {
    // Two butterflies per vector, each with the operations of the scalar form
    // below; spans n and 2n are done in one pass over the data.
    const __m128 sign =
        inverse ? _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f) : _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
    auto twiddle = [&](const float *cs, const float *sn, unsigned int l, __m128 &C, __m128 &S) {
      const __m128 c2 =
          _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cs + l)));
      const __m128 s2 =
          _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(sn + l)));
      C = _mm_unpacklo_ps(c2, c2);                   // c0 c0 c1 c1
      S = _mm_mul_ps(_mm_unpacklo_ps(s2, s2), sign); // s0 -s0 s1 -s1
    };
    auto butterfly = [](__m128 &A, __m128 &B, __m128 C, __m128 S) {
      const __m128 Bs = _mm_shuffle_ps(B, B, _MM_SHUFFLE(2, 3, 0, 1)); // bi br
      const __m128 T = _mm_add_ps(_mm_mul_ps(C, B), _mm_mul_ps(S, Bs));
      B = _mm_sub_ps(A, T);
      A = _mm_add_ps(A, T);
    };
    for (; 4 * n <= M; n <<= 2) {
      const float *cs1 = stage_twiddles(s, n), *sn1 = cs1 + n;
      const float *cs2 = stage_twiddles(s, 2 * n), *sn2 = cs2 + 2 * n;
      for (unsigned int p0 = 0; p0 < M; p0 += 4 * n) {
        float *q0 = x + 2 * p0, *q1 = q0 + 2 * n, *q2 = q1 + 2 * n, *q3 = q2 + 2 * n;
        for (unsigned int l = 0; l < n; l += 2) {
          __m128 C1, S1, Ca, Sa, Cb, Sb;
          twiddle(cs1, sn1, l, C1, S1);
          twiddle(cs2, sn2, l, Ca, Sa);
          twiddle(cs2, sn2, l + n, Cb, Sb);
          __m128 A0 = _mm_loadu_ps(q0 + 2 * l), A1 = _mm_loadu_ps(q1 + 2 * l);
          __m128 A2 = _mm_loadu_ps(q2 + 2 * l), A3 = _mm_loadu_ps(q3 + 2 * l);
          butterfly(A0, A1, C1, S1);
          butterfly(A2, A3, C1, S1);
          butterfly(A0, A2, Ca, Sa);
          butterfly(A1, A3, Cb, Sb);
          _mm_storeu_ps(q0 + 2 * l, A0);
          _mm_storeu_ps(q1 + 2 * l, A1);
          _mm_storeu_ps(q2 + 2 * l, A2);
          _mm_storeu_ps(q3 + 2 * l, A3);
        }
      }
    }
    if (n < M) {
      const float *cs = stage_twiddles(s, n), *sn = cs + n;
      for (unsigned int p0 = 0; p0 < M; p0 += 2 * n) {
        float *a = x + 2 * p0, *b = a + 2 * n;
        for (unsigned int l = 0; l < n; l += 2) {
          __m128 C, S;
          twiddle(cs, sn, l, C, S);
          __m128 A = _mm_loadu_ps(a + 2 * l), B = _mm_loadu_ps(b + 2 * l);
          butterfly(A, B, C, S);
          _mm_storeu_ps(a + 2 * l, A);
          _mm_storeu_ps(b + 2 * l, B);
        }
      }
    }
    return;
  }
#endif
  // t = w * b with w = c - i s (forward) or c + i s (inverse)
  const float sgn = inverse ? -1.0f : 1.0f;
  for (; n < M; n <<= 1) {
    const float *cs = stage_twiddles(s, n);
    const float *sn = cs + n;
    for (unsigned int p0 = 0; p0 < M; p0 += 2 * n) {
      float *__restrict a = x + 2 * p0 * st;
      float *__restrict b = x + 2 * (p0 + n) * st;
      for (unsigned int l = 0; l < n; ++l) {
        const float c = cs[l];
        const float si = sgn * sn[l];
        float *pa = a + 2 * l * st;
        float *pb = b + 2 * l * st;
        const float tr = c * pb[0] + si * pb[1];
        const float ti = c * pb[1] - si * pb[0];
        pb[0] = pa[0] - tr;
        pb[1] = pa[1] - ti;
        pa[0] += tr;
        pa[1] += ti;
      }
    }
  }
}

template <bool Unit> void real_forward(osk_fft_setup *s, bool permuted)
{
  const unsigned int N = s->size;
  const unsigned int M = N / 2;
  const size_t st = Unit ? 1 : static_cast<size_t>(s->output_stride);
  float *z = s->output;
  core<Unit>(s, z, st, M, 2, false, permuted);
  const float *sinT = s->sin_table;
  const float *cosT = s->cos_table;
  const float r0 = z[0], i0 = z[1];
  z[0] = r0 + i0;
  z[1] = r0 - i0;
  unsigned int k = 1;
#ifdef __SSE2__
  if (Unit) {
    // Four k at a time, real and imaginary parts in separate vectors; the
    // operations are those of the scalar loop below.
    const __m128 half = _mm_set1_ps(0.5f);
    for (; k + 3 < N / 4; k += 4) {
      float *a = z + 2 * k;
      float *b = z + 2 * (M - k - 3); // b[0..7]: z[M-k-3] ... z[M-k]
      const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4);
      const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4);
      const __m128 ar = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 ai = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
      // reversed, so that lane j holds z[M - k - j]
      const __m128 br = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(0, 2, 0, 2));
      const __m128 bi = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(1, 3, 1, 3));
      const __m128 c = _mm_loadu_ps(cosT + k), sn = _mm_loadu_ps(sinT + k);
      const __m128 Y = _mm_mul_ps(_mm_add_ps(ar, br), half);
      const __m128 Z = _mm_mul_ps(_mm_add_ps(ai, bi), half);
      const __m128 T = _mm_mul_ps(_mm_sub_ps(br, ar), half);
      const __m128 D = _mm_mul_ps(_mm_sub_ps(ai, bi), half);
      const __m128 P = _mm_add_ps(_mm_mul_ps(Z, c), _mm_mul_ps(T, sn));
      const __m128 Q = _mm_sub_ps(_mm_mul_ps(T, c), _mm_mul_ps(Z, sn));
      const __m128 nar = _mm_add_ps(Y, P), nai = _mm_add_ps(D, Q);
      const __m128 nbr = _mm_sub_ps(Y, P), nbi = _mm_sub_ps(Q, D);
      _mm_storeu_ps(a, _mm_unpacklo_ps(nar, nai));
      _mm_storeu_ps(a + 4, _mm_unpackhi_ps(nar, nai));
      // lane j goes back to z[M - k - j]: lanes 3, 2 first, then 1, 0
      const __m128 lo = _mm_unpacklo_ps(nbr, nbi); // z[M-k], z[M-k-1]
      const __m128 hi = _mm_unpackhi_ps(nbr, nbi); // z[M-k-2], z[M-k-3]
      _mm_storeu_ps(b, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
      _mm_storeu_ps(b + 4, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    }
  }
#endif
  for (; k < N / 4; ++k) {
    float *a = z + 2 * k * st;
    float *b = z + 2 * (M - k) * st;
    const float c = cosT[k], sn = sinT[k];
    const float Y = (a[0] + b[0]) / 2, Z = (a[1] + b[1]) / 2;
    const float T = (b[0] - a[0]) / 2, D = (a[1] - b[1]) / 2;
    const float P = Z * c + T * sn, Q = T * c - Z * sn;
    a[0] = Y + P;
    a[1] = D + Q;
    b[0] = Y - P;
    b[1] = Q - D;
  }
  // For N = 2 bin N/4 is bin 0, whose imaginary part is the Nyquist value.
  if (N >= 4)
    z[2 * (N / 4) * st + 1] = -z[2 * (N / 4) * st + 1];
  if (s->nyquist)
    *s->nyquist = z[1];
  z[1] = 0.0f;
}

template <bool Unit> void real_inverse(osk_fft_setup *s, float sigma)
{
  const unsigned int N = s->size;
  const unsigned int M = N / 2;
  const size_t st = Unit ? 1 : static_cast<size_t>(s->output_stride);
  float *z = s->output;
  const float *sinT = s->sin_table;
  const float *cosT = s->cos_table;
  float v = s->nyquist ? *s->nyquist : 0.0f;
  if (sigma != 1.0f)
    v *= sigma;
  const float r0 = z[0];
  z[0] = r0 + v;
  z[1] = r0 - v;
  for (unsigned int k = 1; k < N / 4; ++k) {
    float *a = z + 2 * k * st;
    float *b = z + 2 * (M - k) * st;
    const float c = cosT[k], sn = sinT[k];
    const float sIm = a[1] + b[1], dRe = a[0] - b[0];
    const float sRe = a[0] + b[0], dIm = a[1] - b[1];
    const float Z = sIm * c + dRe * sn;
    const float T = dRe * c - sIm * sn;
    a[0] = sRe - Z;
    a[1] = dIm + T;
    b[0] = sRe + Z;
    b[1] = T - dIm;
  }
  if (N >= 4) {
    float *q = z + 2 * (N / 4) * st;
    q[0] = 2.0f * q[0];
    q[1] = -2.0f * q[1];
  }
  core<Unit>(s, z, st, M, 2, true, false);
}

} // namespace

int osk_fft_setup_new(osk_fft_setup **setup, int kind, float *scale, float *input,
                      unsigned int input_size, float *output, unsigned int output_size)
{
  return setup_make(setup, kind, scale, input, 1, input_size, output, 1, output_size, nullptr);
}

int osk_fft_setup_new_stride(osk_fft_setup **setup, int kind, float *scale, float *input,
                             int input_stride, unsigned int input_size, float *output,
                             int output_stride, unsigned int output_size)
{
  return setup_make(setup, kind, scale, input, input_stride, input_size, output, output_stride,
                    output_size, nullptr);
}

int osk_fft_real_setup_new(osk_fft_setup **setup, int kind, float *scale, float *input,
                           unsigned int input_size, float *output, unsigned int output_size,
                           float *nyquist)
{
  return setup_make(setup, kind, scale, input, 1, input_size, output, 1, output_size, nyquist);
}

int osk_fft_real_setup_new_stride(osk_fft_setup **setup, int kind, float *scale, float *input,
                                  int input_stride, unsigned int input_size, float *output,
                                  int output_stride, unsigned int output_size, float *nyquist)
{
  return setup_make(setup, kind, scale, input, input_stride, input_size, output, output_stride,
                    output_size, nyquist);
}

void osk_fft_setup_delete(osk_fft_setup *setup)
{
  if (!setup)
    return;
  std::free(setup->sin_table);
  std::free(setup->bitrev);
  std::free(setup);
}

void osk_fft_execute(float *output, float *input, unsigned int input_size, osk_fft_setup *s)
{
  if (!s)
    return;
  s->output = output;
  s->input = input;
  s->input_size = input_size;
  if (s->kind < osk_fft_real_forward || s->kind > osk_fft_complex_inverse)
    return;
  const float sigma = s->scale ? *s->scale : 1.0f;
  const bool unit = s->output_stride == 1;
  const bool permuted =
      unit && s->input_stride == 1 && s->input != s->output && s->kind != osk_fft_real_inverse;
  if (permuted)
    load_permuted(s, sigma);
  else
    load(s, sigma);
  switch (s->kind) {
  case osk_fft_real_forward:
    unit ? real_forward<true>(s, permuted) : real_forward<false>(s, false);
    break;
  case osk_fft_real_inverse:
    unit ? real_inverse<true>(s, sigma) : real_inverse<false>(s, sigma);
    break;
  default: {
    const bool inv = s->kind == osk_fft_complex_inverse;
    const size_t st = static_cast<size_t>(s->output_stride);
    if (unit)
      core<true>(s, s->output, 1, s->size, 1, inv, permuted);
    else
      core<false>(s, s->output, st, s->size, 1, inv, false);
    break;
  }
  }
}

void osk_fft_real_execute(float *output, float *input, unsigned int input_size, osk_fft_setup *s,
                          float *nyquist)
{
  if (!s)
    return;
  s->nyquist = nyquist;
  osk_fft_execute(output, input, input_size, s);
}
