// Radix-2 decimation-in-time FFTs over precomputed sine and bit-reversal
// tables. Contiguous output buffers take the vector kernels of the processor
// (osk_fft_vector.h); the scalar forms below are the reference order.
#include "osk/osk_fft.h"

#include "osk_fft_vector.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// The record's fields keep their order; the vector path's follow them.
#define OSK_FFT_FIELD_BEFORE(a, b)                                                                 \
  static_assert(offsetof(osk_fft_setup, a) < offsetof(osk_fft_setup, b), #a " before " #b)
static_assert(offsetof(osk_fft_setup, output) == 0, "output first");
OSK_FFT_FIELD_BEFORE(output, output_stride);
OSK_FFT_FIELD_BEFORE(output_stride, size);
OSK_FFT_FIELD_BEFORE(size, input);
OSK_FFT_FIELD_BEFORE(input, input_stride);
OSK_FFT_FIELD_BEFORE(input_stride, input_size);
OSK_FFT_FIELD_BEFORE(input_size, log2_size);
OSK_FFT_FIELD_BEFORE(log2_size, kind);
OSK_FFT_FIELD_BEFORE(kind, nyquist);
OSK_FFT_FIELD_BEFORE(nyquist, scale);
OSK_FFT_FIELD_BEFORE(scale, cos_table);
OSK_FFT_FIELD_BEFORE(cos_table, sin_table);
OSK_FFT_FIELD_BEFORE(sin_table, bitrev);
OSK_FFT_FIELD_BEFORE(bitrev, pass_twiddles);
OSK_FFT_FIELD_BEFORE(pass_twiddles, split_twiddles);
OSK_FFT_FIELD_BEFORE(split_twiddles, group_dest);
OSK_FFT_FIELD_BEFORE(group_dest, work);
OSK_FFT_FIELD_BEFORE(work, path);
OSK_FFT_FIELD_BEFORE(path, wide_twiddles);
#undef OSK_FFT_FIELD_BEFORE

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

bool valid_kind(int kind)
{
  return kind >= osk_fft_real_forward && kind <= osk_fft_complex_inverse;
}

// Complex values the core transforms.
unsigned int core_size(const osk_fft_setup *s)
{
  return s->kind <= osk_fft_real_inverse ? s->size / 2 : s->size;
}

// The AVX2 kernels use FMA too.
bool cpu_has_avx2_fma()
{
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

// The AVX-512 kernels hand small cores to the AVX2 ones.
bool cpu_has_avx512()
{
#if defined(__x86_64__) || defined(__i386__)
  return cpu_has_avx2_fma() && __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

const osk_fft_vector::Kernels *kernels_of(int path)
{
  switch (path) {
  case osk_fft_path_sse2:
    return osk_fft_vector::sse2_kernels();
  case osk_fft_path_avx2:
    return cpu_has_avx2_fma() ? osk_fft_vector::avx2_kernels() : nullptr;
  case osk_fft_path_avx512:
    return cpu_has_avx512() && osk_fft_vector::avx2_kernels() ? osk_fft_vector::avx512_kernels()
                                                              : nullptr;
  default:
    return nullptr;
  }
}

int best_path()
{
  if (kernels_of(osk_fft_path_avx512))
    return osk_fft_path_avx512;
  if (kernels_of(osk_fft_path_avx2))
    return osk_fft_path_avx2;
  if (kernels_of(osk_fft_path_sse2))
    return osk_fft_path_sse2;
  return osk_fft_path_scalar;
}

int tables_new(osk_fft_setup *s)
{
  const unsigned int N = s->size;
  // Sizes as size_t: N * 5 / 4 and 2 N floats pass 2^32 for the largest N.
  const size_t nsin = size_t(N) * 5 / 4 + 1;
  s->sin_table = static_cast<float *>(std::malloc(nsin * sizeof(float)));
  if (!s->sin_table)
    return 0;
  s->bitrev = static_cast<unsigned int *>(std::malloc(N * sizeof(unsigned int)));
  if (!s->bitrev) {
    std::free(s->sin_table);
    s->sin_table = nullptr;
    return 0;
  }
  const float w = static_cast<float>(kTwoPi / N);
  for (size_t i = 0; i < nsin; ++i)
    s->sin_table[i] = std::sin(static_cast<float>(i) * w);
  s->cos_table = s->sin_table + N / 4;
  const unsigned int bits = s->log2_size;
  for (unsigned int i = 0; i < N; ++i) {
    unsigned int r = 0;
    for (unsigned int b = 0; b < bits; ++b)
      r |= ((i >> b) & 1u) << (bits - 1 - b);
    s->bitrev[i] = bits ? r : i;
  }
  return 1;
}

// The vector kernels load their tables whole vectors at a time (up to 64
// bytes, one cache line): a table that starts off a line splits every such
// load across two lines. malloc aligns to 16 bytes only, and the transforms
// took a sixth more time in the processes whose twiddles fell off a line; the
// tables start on a line in every process (the work buffer too, where the
// passes run for an output off a line).
constexpr std::align_val_t kTableAlignment{64};

// count values on a line, or null when their bytes overflow or memory runs
// out; freed by table_free (aligned operator new: no size multiple to round
// to, and every C++17 library has it).
template <class T> T *aligned_table(size_t count)
{
  if (count > std::numeric_limits<size_t>::max() / sizeof(T))
    return nullptr;
  return static_cast<T *>(::operator new(count * sizeof(T), kTableAlignment, std::nothrow));
}

void table_free(void *table)
{
  ::operator delete(table, kTableAlignment);
}

void vector_tables_delete(osk_fft_setup *s)
{
  table_free(s->pass_twiddles);
  table_free(s->split_twiddles);
  table_free(s->group_dest);
  table_free(s->work);
  table_free(s->wide_twiddles);
  s->pass_twiddles = s->split_twiddles = s->work = s->wide_twiddles = nullptr;
  s->group_dest = nullptr;
}

// w(l, m)^k, w(l, m) = exp(-i pi l / m): cosine and sine.
void twiddle_power(const osk_fft_setup *s, unsigned int l, unsigned int m, unsigned int k, float &c,
                   float &sn)
{
  const unsigned int i = k * l * (s->size / (2 * m));
  c = s->cos_table[i];
  sn = s->sin_table[i];
}

// The twiddles of one pass (layout in osk_fft_vector.h).
void put_pass_twiddles(const osk_fft_setup *s, const osk_fft_vector::Layout &lay, float *t,
                       osk_fft_vector::PassKind kind, unsigned int n)
{
  const unsigned int spans = osk_fft_vector::pass_spans(kind);
  const unsigned int m = n << (spans - 1); // u = w(l, m)
  // Split passes form u^3 themselves.
  const unsigned int powers = kind == osk_fft_vector::kSplit4 ? 3u : 1u << spans;
  for (unsigned int l = 0; l < n; ++l) {
    for (unsigned int k = 1; k < powers; ++k) {
      float c, sn;
      twiddle_power(s, l, m, k, c, sn);
      if (kind == osk_fft_vector::kSplit4) {
        const unsigned int C = lay.chunk, l0 = l / C * C;
        unsigned int j = 0;
        while (l0 + osk_fft_vector::split_lane(C, j) != l)
          ++j;
        float *blk = t + l0 / C * osk_fft_vector::split_block_floats(lay) + 2 * C * (k - 1);
        blk[j] = c;
        blk[C + j] = sn;
      } else {
        const unsigned int B = lay.block;
        float *blk =
            t + l / B * osk_fft_vector::interleaved_block_floats(lay, kind) + 4 * B * (k - 1);
        const unsigned int j = 2 * (l % B);
        blk[j] = blk[j + 1] = c;
        blk[2 * B + j] = sn;
        blk[2 * B + j + 1] = -sn;
      }
    }
  }
}

// The plan of a layout for a core of M values, walked pass by pass: the
// floats of its pass twiddles (layout in osk_fft_vector.h), which it writes
// to t unless t is null.
size_t plan_twiddles(const osk_fft_setup *s, const osk_fft_vector::Layout &lay, unsigned int M,
                     float *t)
{
  const unsigned int log2M = osk_ilog2(M);
  size_t total = 0;
  unsigned int n = 1u << osk_fft_vector::first_pass_spans(log2M);
  for (unsigned int left = log2M - osk_fft_vector::first_pass_spans(log2M); left;) {
    const osk_fft_vector::PassKind kind = osk_fft_vector::pass_kind(lay, log2M, n);
    if (t)
      put_pass_twiddles(s, lay, t + total, kind, n);
    total += osk_fft_vector::pass_twiddle_floats(lay, kind, n);
    n <<= osk_fft_vector::pass_spans(kind);
    left -= osk_fft_vector::pass_spans(kind);
  }
  return total;
}

// The vector path's tables, when a vector kernel can run this setup at all;
// the AVX-512 plan's twiddles too on processors that take it.
int vector_tables_new(osk_fft_setup *s)
{
  if (!valid_kind(s->kind) || !osk_fft_vector::sse2_kernels())
    return 1;
  const unsigned int M = core_size(s);
  if (M < osk_fft_vector::kMinCore)
    return 1;
  const bool real = s->kind <= osk_fft_real_inverse;
  const bool wide = M >= osk_fft_vector::kMinWideCore && kernels_of(osk_fft_path_avx512);
  s->pass_twiddles = aligned_table<float>(plan_twiddles(s, osk_fft_vector::kNarrow, M, nullptr));
  if (wide)
    s->wide_twiddles = aligned_table<float>(plan_twiddles(s, osk_fft_vector::kWide, M, nullptr));
  s->group_dest = aligned_table<unsigned int>(M / 4);
  s->work = aligned_table<float>(2 * size_t(M));
  if (real)
    s->split_twiddles = aligned_table<float>(2 * size_t(M));
  if (!s->pass_twiddles || !s->group_dest || !s->work || (real && !s->split_twiddles) ||
      (wide && !s->wide_twiddles)) {
    vector_tables_delete(s);
    return 0;
  }
  plan_twiddles(s, osk_fft_vector::kNarrow, M, s->pass_twiddles);
  if (wide)
    plan_twiddles(s, osk_fft_vector::kWide, M, s->wide_twiddles);
  const unsigned int log2M = osk_ilog2(M);
  const unsigned int first = osk_fft_vector::first_pass_spans(log2M);
  // Groups of the first pass: 2^first values each, at the bit reversal of g.
  const unsigned int groups = M >> first;
  const unsigned int bits = log2M - first;
  for (unsigned int g = 0; g < groups; ++g) {
    unsigned int r = 0;
    for (unsigned int b = 0; b < bits; ++b)
      r |= ((g >> b) & 1u) << (bits - 1 - b);
    s->group_dest[g] = (2u << first) * r;
  }
  if (real) {
    float *cd = s->split_twiddles, *sd = cd + M;
    for (unsigned int k = 0; k < s->size / 4; ++k) {
      cd[2 * k] = cd[2 * k + 1] = s->cos_table[k];
      sd[2 * k] = s->sin_table[k];
      sd[2 * k + 1] = -s->sin_table[k];
    }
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
  if (!vector_tables_new(s)) {
    std::free(s->sin_table);
    std::free(s->bitrev);
    std::free(s);
    return 0;
  }
  s->path = best_path();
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
    const size_t nb = realIn ? b : 2 * size_t(b);
    const size_t nt = realIn ? total : 2 * size_t(total);
    if (scaled) {
      for (size_t i = 0; i < nb; ++i)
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
  const size_t nb = realIn ? b : 2 * size_t(b);                 // floats taken
  const float *in = s->input;
  float *out = s->output;
  const unsigned int *rev = s->bitrev;
  const auto full = static_cast<unsigned int>(nb / 2); // complex values read whole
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
    d[0] = 2 * size_t(k) < nb ? (scaled ? in[2 * size_t(k)] * sigma : in[2 * size_t(k)]) : 0.0f;
    d[1] = 0.0f;
  }
}

// In-place complex transform of M values stepping by st complex values, in
// the reference order. rs is the step through the bit-reversal table (2 for
// the real kinds).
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
  // t = w * b with w = c - i s (forward) or c + i s (inverse)
  const float sgn = inverse ? -1.0f : 1.0f;
  for (unsigned int n = 2; n < M; n <<= 1) {
    const unsigned int step = s->size / (2 * n);
    for (unsigned int p0 = 0; p0 < M; p0 += 2 * n) {
      float *__restrict a = x + 2 * p0 * st;
      float *__restrict b = x + 2 * (p0 + n) * st;
      for (unsigned int l = 0; l < n; ++l) {
        const float c = s->cos_table[l * step];
        const float si = sgn * s->sin_table[l * step];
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

// The real forward split step from k0 on (the vector kernels may have done
// 1 ... k0 - 1), bin N/4, and the Nyquist value.
template <bool Unit> void forward_split(osk_fft_setup *s, float *z, size_t stride, unsigned int k0)
{
  const size_t st = Unit ? 1 : stride;
  const unsigned int N = s->size;
  const unsigned int M = N / 2;
  const float *sinT = s->sin_table;
  const float *cosT = s->cos_table;
  const float r0 = z[0], i0 = z[1];
  z[0] = r0 + i0;
  z[1] = r0 - i0;
  for (unsigned int k = k0; k < N / 4; ++k) {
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

// The real inverse split step of the vector path from k0 on, with bins 0 and
// N/4: src (loaded values, times sigma unless it is 1) into dst, contiguous.
// The Nyquist value takes the execution's scale nyqScale (unless it is 1).
void inverse_split_rest(const osk_fft_setup *s, const float *src, float sigma, float nyqScale,
                        float *dst, unsigned int k0)
{
  const unsigned int N = s->size;
  const unsigned int M = N / 2;
  const bool scaled = sigma != 1.0f;
  const float *sinT = s->sin_table;
  const float *cosT = s->cos_table;
  float v = s->nyquist ? *s->nyquist : 0.0f;
  if (nyqScale != 1.0f)
    v *= nyqScale;
  const float r0 = scaled ? src[0] * sigma : src[0];
  for (unsigned int k = k0; k < N / 4; ++k) {
    const float *a = src + 2 * k, *b = src + 2 * (M - k);
    const float ar = scaled ? a[0] * sigma : a[0], ai = scaled ? a[1] * sigma : a[1];
    const float br = scaled ? b[0] * sigma : b[0], bi = scaled ? b[1] * sigma : b[1];
    const float c = cosT[k], sn = sinT[k];
    const float sIm = ai + bi, dRe = ar - br;
    const float sRe = ar + br, dIm = ai - bi;
    const float Z = sIm * c + dRe * sn;
    const float T = dRe * c - sIm * sn;
    dst[2 * k] = sRe - Z;
    dst[2 * k + 1] = dIm + T;
    dst[2 * (M - k)] = sRe + Z;
    dst[2 * (M - k) + 1] = T - dIm;
  }
  const float *q = src + 2 * (N / 4);
  const float qr = scaled ? q[0] * sigma : q[0], qi = scaled ? q[1] * sigma : q[1];
  dst[2 * (N / 4)] = 2.0f * qr;
  dst[2 * (N / 4) + 1] = -2.0f * qi;
  dst[0] = r0 + v;
  dst[1] = r0 - v;
}

// Contiguous output through the vector kernels. The transform reads the
// input itself when it is contiguous, whole and (forward kinds) a buffer of
// its own; otherwise the loaded values go through the work buffer first.
void execute_vector(osk_fft_setup *s, const osk_fft_vector::Kernels &K, float sigma)
{
  const int kind = s->kind;
  const unsigned int M = core_size(s);
  const bool realIn = kind == osk_fft_real_forward;
  const unsigned int total = realIn ? s->size : M;
  const unsigned int b = s->input_size < total ? s->input_size : total;
  const size_t nb = realIn ? b : 2 * size_t(b); // floats taken
  float *in = s->input, *out = s->output, *work = s->work;
  const float *src = work;
  float sc = 1.0f;
  if (s->input_stride == 1 && b == total && (in != out || kind == osk_fft_real_inverse)) {
    src = in;
    sc = sigma;
  } else if (s->input_stride == 1) {
    if (sigma != 1.0f) {
      for (size_t i = 0; i < nb; ++i)
        work[i] = in[i] * sigma;
    } else if (nb) {
      std::memcpy(work, in, nb * sizeof(float));
    }
    std::memset(work + nb, 0, (2 * size_t(M) - nb) * sizeof(float));
  } else {
    load(s, sigma);
    std::memcpy(work, out, 2 * size_t(M) * sizeof(float));
  }
  if (kind == osk_fft_real_inverse) {
    const unsigned int k = K.split_inverse(s, src, sc, work, M);
    inverse_split_rest(s, src, sc, sigma, work, k);
    K.core(s, work, 1.0f, out, M, true);
  } else {
    K.core(s, src, sc, out, M, kind == osk_fft_complex_inverse);
    if (realIn)
      forward_split<true>(s, out, 1, K.split_forward(s, out, M));
  }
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
  vector_tables_delete(setup);
  std::free(setup->sin_table);
  std::free(setup->bitrev);
  std::free(setup);
}

int osk_fft_setup_path(const osk_fft_setup *setup)
{
  return setup ? setup->path : osk_fft_path_scalar;
}

int osk_fft_setup_set_path(osk_fft_setup *setup, int path)
{
  if (!setup || (path != osk_fft_path_scalar && !kernels_of(path)))
    return 0;
  setup->path = path;
  return 1;
}

void osk_fft_execute(float *output, float *input, unsigned int input_size, osk_fft_setup *s)
{
  if (!s)
    return;
  s->output = output;
  s->input = input;
  s->input_size = input_size;
  if (!valid_kind(s->kind))
    return;
  const float sigma = s->scale ? *s->scale : 1.0f;
  const bool unit = s->output_stride == 1;
  // The vector tables fit the kind they were built for: a record whose kind
  // changed between real and complex since takes the scalar form.
  const bool realKind = s->kind <= osk_fft_real_inverse;
  if (unit && s->work && realKind == (s->split_twiddles != nullptr)) {
    if (const osk_fft_vector::Kernels *K = kernels_of(s->path)) {
      execute_vector(s, *K, sigma);
      return;
    }
  }
  const bool permuted =
      unit && s->input_stride == 1 && s->input != s->output && s->kind != osk_fft_real_inverse;
  if (permuted)
    load_permuted(s, sigma);
  else
    load(s, sigma);
  const size_t st = static_cast<size_t>(s->output_stride);
  switch (s->kind) {
  case osk_fft_real_forward:
    if (unit) {
      core<true>(s, s->output, 1, s->size / 2, 2, false, permuted);
      forward_split<true>(s, s->output, 1, 1);
    } else {
      core<false>(s, s->output, st, s->size / 2, 2, false, false);
      forward_split<false>(s, s->output, st, 1);
    }
    break;
  case osk_fft_real_inverse:
    unit ? real_inverse<true>(s, sigma) : real_inverse<false>(s, sigma);
    break;
  default: {
    const bool inv = s->kind == osk_fft_complex_inverse;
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
