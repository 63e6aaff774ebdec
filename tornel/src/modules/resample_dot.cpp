// The resampler's inner products: partial sums in vector lanes, folded to
// four lanes that are added at the end.
#include "resample_dot.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Selects between the vector versions and the plain loops for the whole file; the functions at the
// end hide the choice from callers.
#define TRN_RESAMPLE_X86 1
#endif

namespace trn_internal {

namespace {

// The read start and kernel of the next output; moves the grid on by one.
struct PhaseCursor {
  // The read position is t + j / q in exact integers, so no rounding error builds up however many
  // outputs are made. The cursor expects 0 <= j < q and 0 <= m < q, and next keeps both true as
  // long as rest is below q.
  const PhaseGrid &g;
  const float *history;
  std::int64_t t;
  int j, m;

  void next(const float *&a, const float *&c)
  {
    // The position is rounded up to the next whole sample. With whole = 1, rest = 1 and q = 3,
    // starting from 0, the reads begin at 0, 2, 3 and 4.
    a = history + t + (j > 0 ? 1 : 0);
    // Widened before the multiplication, so a large kernel table cannot overflow int.
    c = g.kernels + std::int64_t(m) * g.stride;
    t += g.whole;
    j += g.rest;
    if (j >= g.q) {
      j -= g.q;
      ++t;
    }
    // The kernel rows are used in turn, one per output, and start over after q of them.
    if (++m == g.q)
      m = 0;
  }
};

// Four outputs at a time through dot4, the rest one by one.
template <void (*Dot4)(const float *const *, const float *const *, int, float *),
          float (*Dot)(const float *, const float *, int)>
void phases_by_four(const PhaseGrid &g, const float *history, std::int64_t t, int j, int m, int n,
                    float *out)
{
  PhaseCursor cur{g, history, t, j, m};
  const float *a[4], *c[4];
  int r = 0;
  // For n = 10 this makes two groups of four, and the loop below makes the last two.
  for (; r + 4 <= n; r += 4) {
    for (int i = 0; i < 4; ++i)
      cur.next(a[i], c[i]);
    // The kernel goes first and the history second; the products are the same either way, so the
    // order has no effect on the sums.
    Dot4(c, a, g.taps, out + r);
  }
  for (; r < n; ++r) {
    cur.next(a[0], c[0]);
    out[r] = Dot(c[0], a[0], g.taps);
  }
}

#ifdef TRN_RESAMPLE_X86

// The k < 4 floats at p, zeros after them.
inline __m128 part(const float *p, int k)
{
  // Loading four floats here could read past the end of the array, so just the k valid ones are
  // touched. For k = 0 nothing is read at all.
  switch (k) {
  case 1:
    return _mm_load_ss(p);
  case 2:
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p));
  case 3:
    // The first two floats fill the low half; the third is loaded alone and moved into the upper
    // half, with a zero above it.
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p)),
                         _mm_load_ss(p + 2));
  default:
    return _mm_setzero_ps();
  }
}

// Lanes (0 + 2) + (1 + 3).
inline float lanes(__m128 s)
{
  // For lanes 1, 2, 3 and 4 the first step leaves 4 and 6 in the low lanes, and the second adds
  // them to 10.
  const __m128 h = _mm_add_ps(s, _mm_movehl_ps(s, s));
  return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
}

// Two four-lane sums run side by side, and the rest is taken in ever smaller steps: n = 15 is done
// as 8, 4 and 3. Unaligned loads are needed because the history start can be any sample.
float dot_sse2(const float *a, const float *c, int n)
{
  __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(c + i)));
    s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(c + i + 4)));
  }
  // Fewer than eight values remain after the loop, so one group of four is the most there can be.
  if (i + 4 <= n) {
    s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(c + i)));
    i += 4;
  }
  // Between 0 and 3 values are left; part fills the missing lanes with zeros, which add nothing.
  s0 = _mm_add_ps(s0, _mm_mul_ps(part(a + i, n - i), part(c + i, n - i)));
  return lanes(_mm_add_ps(s0, s1));
}

// Applies one kernel c to two inputs. Its values are loaded once for both, and the additions for
// each input follow the same order as in dot_sse2.
void dot2_sse2(const float *a, const float *b, const float *c, int n, float &sa, float &sb)
{
  __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
  __m128 b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128 c0 = _mm_loadu_ps(c + i), c1 = _mm_loadu_ps(c + i + 4);
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(a + i), c0));
    a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), c1));
    b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_loadu_ps(b + i), c0));
    b1 = _mm_add_ps(b1, _mm_mul_ps(_mm_loadu_ps(b + i + 4), c1));
  }
  if (i + 4 <= n) {
    const __m128 c0 = _mm_loadu_ps(c + i);
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(a + i), c0));
    b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_loadu_ps(b + i), c0));
    i += 4;
  }
  // The kernel's tail is also shared by both inputs, with zeros beyond n.
  const __m128 ct = part(c + i, n - i);
  a0 = _mm_add_ps(a0, _mm_mul_ps(part(a + i, n - i), ct));
  b0 = _mm_add_ps(b0, _mm_mul_ps(part(b + i, n - i), ct));
  sa = lanes(_mm_add_ps(a0, a1));
  sb = lanes(_mm_add_ps(b0, b1));
}

// The four sums of four-lane partial sums, in one vector.
inline __m128 lanes4(__m128 s0, __m128 s1, __m128 s2, __m128 s3)
{
  // Transposed, then added: lane r is s_r's (0 + 2) + (1 + 3).
  _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
  return _mm_add_ps(_mm_add_ps(s0, s2), _mm_add_ps(s1, s3));
}

// Makes four independent products, each with its own input and kernel. Here an output has a single
// four-lane sum where dot_sse2 has two, so the additions are grouped differently and the last bits
// of a result may differ between them.
void dot4_sse2(const float *const *a, const float *const *c, int n, float *out)
{
  __m128 s[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int r = 0; r < 4; ++r)
      s[r] = _mm_add_ps(s[r], _mm_mul_ps(_mm_loadu_ps(a[r] + i), _mm_loadu_ps(c[r] + i)));
  // For n divisible by four this adds zeros, since part reads nothing for a count of 0.
  for (int r = 0; r < 4; ++r)
    s[r] = _mm_add_ps(s[r], _mm_mul_ps(part(a[r] + i, n - i), part(c[r] + i, n - i)));
  _mm_storeu_ps(out, lanes4(s[0], s[1], s[2], s[3]));
}

// Eight lanes folded to four.
__attribute__((target("avx2"))) inline __m128 fold(__m256 s)
{
  // Lane i of the upper half is added to lane i of the lower half, so the four-lane helpers can
  // finish the sum.
  return _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
}

// The target attribute enables AVX2 for this function alone, so it must be reached only where
// has_avx2 is true. The steps shrink from 16 to 8 to 4 and then the tail: n = 31 is 16 + 8 + 4 +
// 3.
__attribute__((target("avx2"))) float dot_avx2(const float *a, const float *c, int n)
{
  __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(c + i)));
    s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(c + i + 8)));
  }
  // At most one group of eight can be left once the loop has ended.
  if (i + 8 <= n) {
    s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(c + i)));
    i += 8;
  }
  // From here on the work is in four lanes, where the group of four and the tail are added to the
  // folded sum.
  __m128 s = fold(_mm256_add_ps(s0, s1));
  if (i + 4 <= n) {
    s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(c + i)));
    i += 4;
  }
  s = _mm_add_ps(s, _mm_mul_ps(part(a + i, n - i), part(c + i, n - i)));
  return lanes(s);
}

// The two-input form of dot_avx2, with the same steps and order of additions for each input. The
// kernel values are loaded once per step and used for both.
__attribute__((target("avx2"))) void dot2_avx2(const float *a, const float *b, const float *c,
                                               int n, float &sa, float &sb)
{
  __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
  __m256 b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256 c0 = _mm256_loadu_ps(c + i), c1 = _mm256_loadu_ps(c + i + 8);
    a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(a + i), c0));
    a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(a + i + 8), c1));
    b0 = _mm256_add_ps(b0, _mm256_mul_ps(_mm256_loadu_ps(b + i), c0));
    b1 = _mm256_add_ps(b1, _mm256_mul_ps(_mm256_loadu_ps(b + i + 8), c1));
  }
  if (i + 8 <= n) {
    const __m256 c0 = _mm256_loadu_ps(c + i);
    a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(a + i), c0));
    b0 = _mm256_add_ps(b0, _mm256_mul_ps(_mm256_loadu_ps(b + i), c0));
    i += 8;
  }
  // Both sums are folded before the remaining values are added, as in dot_avx2.
  __m128 ra = fold(_mm256_add_ps(a0, a1)), rb = fold(_mm256_add_ps(b0, b1));
  if (i + 4 <= n) {
    const __m128 c0 = _mm_loadu_ps(c + i);
    ra = _mm_add_ps(ra, _mm_mul_ps(_mm_loadu_ps(a + i), c0));
    rb = _mm_add_ps(rb, _mm_mul_ps(_mm_loadu_ps(b + i), c0));
    i += 4;
  }
  const __m128 ct = part(c + i, n - i);
  ra = _mm_add_ps(ra, _mm_mul_ps(part(a + i, n - i), ct));
  rb = _mm_add_ps(rb, _mm_mul_ps(part(b + i, n - i), ct));
  sa = lanes(ra);
  sb = lanes(rb);
}

// Each of the four products has one eight-lane sum, so the loop advances by 8 and not by 16. The
// result is written without any need for alignment of out.
__attribute__((target("avx2"))) void dot4_avx2(const float *const *a, const float *const *c, int n,
                                               float *out)
{
  __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
  __m256 s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
  const float *a0 = a[0], *a1 = a[1], *a2 = a[2], *a3 = a[3];
  const float *c0 = c[0], *c1 = c[1], *c2 = c[2], *c3 = c[3];
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a0 + i), _mm256_loadu_ps(c0 + i)));
    s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(a1 + i), _mm256_loadu_ps(c1 + i)));
    s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_loadu_ps(a2 + i), _mm256_loadu_ps(c2 + i)));
    s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_loadu_ps(a3 + i), _mm256_loadu_ps(c3 + i)));
  }
  __m128 r0 = fold(s0), r1 = fold(s1), r2 = fold(s2), r3 = fold(s3);
  if (i + 4 <= n) {
    r0 = _mm_add_ps(r0, _mm_mul_ps(_mm_loadu_ps(a0 + i), _mm_loadu_ps(c0 + i)));
    r1 = _mm_add_ps(r1, _mm_mul_ps(_mm_loadu_ps(a1 + i), _mm_loadu_ps(c1 + i)));
    r2 = _mm_add_ps(r2, _mm_mul_ps(_mm_loadu_ps(a2 + i), _mm_loadu_ps(c2 + i)));
    r3 = _mm_add_ps(r3, _mm_mul_ps(_mm_loadu_ps(a3 + i), _mm_loadu_ps(c3 + i)));
    i += 4;
  }
  // The count left over, 0 to 3, is the same for all four products because they share n.
  const int k = n - i;
  r0 = _mm_add_ps(r0, _mm_mul_ps(part(a0 + i, k), part(c0 + i, k)));
  r1 = _mm_add_ps(r1, _mm_mul_ps(part(a1 + i, k), part(c1 + i, k)));
  r2 = _mm_add_ps(r2, _mm_mul_ps(part(a2 + i, k), part(c2 + i, k)));
  r3 = _mm_add_ps(r3, _mm_mul_ps(part(a3 + i, k), part(c3 + i, k)));
  _mm_storeu_ps(out, lanes4(r0, r1, r2, r3));
}

// Lanes below the first zero of kMaskFrom + 8 - k are the first k lanes.
alignas(32) const int kMaskFrom[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// Four outputs share one pass: each adds its products in its own eight
// lanes, the last n % 8 through masked loads that read nothing past the
// kernel or the history.
__attribute__((target("avx2"))) void phases_avx2(const PhaseGrid &g, const float *history,
                                                 std::int64_t t, int j, int m, int n, float *out)
{
  PhaseCursor cur{g, history, t, j, m};
  // The kernel is split once for all outputs: 29 taps give n8 = 24 and k = 5.
  const int n8 = g.taps / 8 * 8, k = g.taps - n8;
  // For k = 5 the load starts at entry 3 of the table and takes five entries of -1 and three of 0.
  // The start is not a multiple of eight, so the load must be unaligned.
  const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kMaskFrom + 8 - k));
  int r = 0;
  for (; r + 4 <= n; r += 4) {
    const float *a0, *a1, *a2, *a3, *c0, *c1, *c2, *c3;
    // Each call moves the cursor on, so the four calls must stay in the order of the outputs.
    cur.next(a0, c0);
    cur.next(a1, c1);
    cur.next(a2, c2);
    cur.next(a3, c3);
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
    __m256 s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
    for (int i = 0; i < n8; i += 8) {
      s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a0 + i), _mm256_loadu_ps(c0 + i)));
      s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(a1 + i), _mm256_loadu_ps(c1 + i)));
      s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_loadu_ps(a2 + i), _mm256_loadu_ps(c2 + i)));
      s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_loadu_ps(a3 + i), _mm256_loadu_ps(c3 + i)));
    }
    // With no tail the masked loads are skipped. Otherwise lanes whose mask is 0 are not read and
    // count as zero.
    if (k > 0) {
      s0 = _mm256_add_ps(
          s0, _mm256_mul_ps(_mm256_maskload_ps(a0 + n8, mask), _mm256_maskload_ps(c0 + n8, mask)));
      s1 = _mm256_add_ps(
          s1, _mm256_mul_ps(_mm256_maskload_ps(a1 + n8, mask), _mm256_maskload_ps(c1 + n8, mask)));
      s2 = _mm256_add_ps(
          s2, _mm256_mul_ps(_mm256_maskload_ps(a2 + n8, mask), _mm256_maskload_ps(c2 + n8, mask)));
      s3 = _mm256_add_ps(
          s3, _mm256_mul_ps(_mm256_maskload_ps(a3 + n8, mask), _mm256_maskload_ps(c3 + n8, mask)));
    }
    _mm_storeu_ps(out + r, lanes4(fold(s0), fold(s1), fold(s2), fold(s3)));
  }
  // The last n % 4 outputs use the single product, which groups its additions in its own way.
  for (; r < n; ++r) {
    const float *a, *c;
    cur.next(a, c);
    out[r] = dot_avx2(c, a, g.taps);
  }
}

// Sixteen lanes folded to four.
__attribute__((target("avx512f"))) inline __m128 four(__m512 v)
{
  // (Forms that fill their other lanes with zeros, not left undefined.)
  const __m512 h =
      _mm512_add_ps(v, _mm512_maskz_shuffle_f32x4(0xFFFF, v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  // The first shuffle has paired quarter 0 with 2 and 1 with 3; this one adds the two pairs, so
  // each quarter of g holds the sum of all four.
  const __m512 g =
      _mm512_add_ps(h, _mm512_maskz_shuffle_f32x4(0xFFFF, h, h, _MM_SHUFFLE(2, 3, 0, 1)));
  // All quarters of g are equal now, so taking the lowest is enough.
  return _mm512_maskz_extractf32x4_ps(0xF, g, 0);
}

// As phases_avx2 in sixteen lanes; the tail's lanes masked.
__attribute__((target("avx512f"))) void phases_avx512(const PhaseGrid &g, const float *history,
                                                      std::int64_t t, int j, int m, int n,
                                                      float *out)
{
  PhaseCursor cur{g, history, t, j, m};
  const int n16 = g.taps / 16 * 16, k = g.taps - n16;
  // One bit per valid lane: 29 taps leave k = 13 and the mask 0x1FFF. As k stays below 16, the
  // shift and the cast lose nothing.
  const __mmask16 mask = static_cast<__mmask16>((1u << k) - 1);
  int r = 0;
  for (; r + 4 <= n; r += 4) {
    const float *a0, *a1, *a2, *a3, *c0, *c1, *c2, *c3;
    cur.next(a0, c0);
    cur.next(a1, c1);
    cur.next(a2, c2);
    cur.next(a3, c3);
    __m512 s0 = _mm512_setzero_ps(), s1 = _mm512_setzero_ps();
    __m512 s2 = _mm512_setzero_ps(), s3 = _mm512_setzero_ps();
    for (int i = 0; i < n16; i += 16) {
      s0 = _mm512_add_ps(s0, _mm512_mul_ps(_mm512_loadu_ps(a0 + i), _mm512_loadu_ps(c0 + i)));
      s1 = _mm512_add_ps(s1, _mm512_mul_ps(_mm512_loadu_ps(a1 + i), _mm512_loadu_ps(c1 + i)));
      s2 = _mm512_add_ps(s2, _mm512_mul_ps(_mm512_loadu_ps(a2 + i), _mm512_loadu_ps(c2 + i)));
      s3 = _mm512_add_ps(s3, _mm512_mul_ps(_mm512_loadu_ps(a3 + i), _mm512_loadu_ps(c3 + i)));
    }
    // As in phases_avx2, lanes outside the mask are not read, so the tail stays within the kernel
    // and the history.
    if (k > 0) {
      s0 = _mm512_add_ps(s0, _mm512_mul_ps(_mm512_maskz_loadu_ps(mask, a0 + n16),
                                           _mm512_maskz_loadu_ps(mask, c0 + n16)));
      s1 = _mm512_add_ps(s1, _mm512_mul_ps(_mm512_maskz_loadu_ps(mask, a1 + n16),
                                           _mm512_maskz_loadu_ps(mask, c1 + n16)));
      s2 = _mm512_add_ps(s2, _mm512_mul_ps(_mm512_maskz_loadu_ps(mask, a2 + n16),
                                           _mm512_maskz_loadu_ps(mask, c2 + n16)));
      s3 = _mm512_add_ps(s3, _mm512_mul_ps(_mm512_maskz_loadu_ps(mask, a3 + n16),
                                           _mm512_maskz_loadu_ps(mask, c3 + n16)));
    }
    _mm_storeu_ps(out + r, lanes4(four(s0), four(s1), four(s2), four(s3)));
  }
  for (; r < n; ++r) {
    const float *a, *c;
    cur.next(a, c);
    // Processors with AVX-512F also have AVX2, so the leftover outputs can use the eight-lane
    // product.
    out[r] = dot_avx2(c, a, g.taps);
  }
}

bool has_avx512()
{
  // The check runs during static initialisation, possibly before the runtime has filled in its
  // processor data, so that data is set up explicitly first.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

bool has_avx2()
{
  // Needed here as in has_avx512; calling it again does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#else

// The last n % 4 products go to lanes l[0..3], which are then summed.
float finish(float *l, const float *a, const float *c, int i, int n)
{
  // The callers stop at a multiple of four, so at most three products are left and j stays inside
  // l.
  for (int j = 0; i < n; ++i, ++j)
    l[j] += a[i] * c[i];
  // Added in the same order as in lanes, which matters because float addition depends on its
  // grouping.
  return (l[0] + l[2]) + (l[1] + l[3]);
}

// Keeps four partial sums in the way dot4_sse2 does for one output, so both add the products in
// the same order.
float dot_scalar(const float *a, const float *c, int n)
{
  float l[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int j = 0; j < 4; ++j)
      l[j] += a[i + j] * c[i + j];
  return finish(l, a, c, i, n);
}

void dot4_scalar(const float *const *a, const float *const *c, int n, float *out)
{
  // No work is shared between the four products; this only offers the interface that
  // phases_by_four needs.
  for (int r = 0; r < 4; ++r)
    out[r] = dot_scalar(a[r], c[r], n);
}

void dot2_scalar(const float *a, const float *b, const float *c, int n, float &sa, float &sb)
{
  // Two separate passes over the same kernel, with the results that two single products would
  // give.
  sa = dot_scalar(a, c, n);
  sb = dot_scalar(b, c, n);
}

#endif

// Chosen while the program starts, so that no call takes the guard of a
// local static.
#ifdef TRN_RESAMPLE_X86
const ResampleDot chosen_dot = has_avx2() ? dot_avx2 : dot_sse2;
const ResampleDot2 chosen_dot2 = has_avx2() ? dot2_avx2 : dot2_sse2;
const ResampleDot4 chosen_dot4 = has_avx2() ? dot4_avx2 : dot4_sse2;
// The widest version comes first. Without AVX2 the grouped SSE2 form is used, and its template
// arguments let the compiler call the products directly.
const ResamplePhases chosen_phases = has_avx512() ? phases_avx512
                                     : has_avx2() ? phases_avx2
                                                  : phases_by_four<dot4_sse2, dot_sse2>;
#else
const ResampleDot chosen_dot = dot_scalar;
const ResampleDot2 chosen_dot2 = dot2_scalar;
const ResampleDot4 chosen_dot4 = dot4_scalar;
// Plain function addresses need no test at run time, so on other processors these pointers are
// fixed before any code runs.
const ResamplePhases chosen_phases = phases_by_four<dot4_scalar, dot_scalar>;
#endif

} // namespace

// The pointer is filled in during this file's own initialisation on x86. A static constructor in
// another source file may run earlier and would then get null; the same holds for the three
// functions below.
ResampleDot resample_dot()
{
  return chosen_dot;
}

ResampleDot2 resample_dot2()
{
  return chosen_dot2;
}

ResampleDot4 resample_dot4()
{
  return chosen_dot4;
}

ResamplePhases resample_phases()
{
  return chosen_phases;
}

// Gives null where the processor lacks AVX-512F or the build is not for x86, so the caller must
// test the result before using it.
ResamplePhases resample_phases_avx512()
{
#ifdef TRN_RESAMPLE_X86
  if (has_avx512())
    return phases_avx512;
#endif
  return nullptr;
}

// Returns the versions that need no processor test, whatever the machine offers, and so not always
// the ones chosen at the start.
ResampleDots resample_dots_baseline()
{
#ifdef TRN_RESAMPLE_X86
  return {dot_sse2, dot2_sse2, dot4_sse2, phases_by_four<dot4_sse2, dot_sse2>};
#else
  return {dot_scalar, dot2_scalar, dot4_scalar, phases_by_four<dot4_scalar, dot_scalar>};
#endif
}

// The set is complete or empty: without AVX2 all four pointers are null, so testing one of them is
// enough.
ResampleDots resample_dots_avx2()
{
#ifdef TRN_RESAMPLE_X86
  if (has_avx2())
    return {dot_avx2, dot2_avx2, dot4_avx2, phases_avx2};
#endif
  return {nullptr, nullptr, nullptr, nullptr};
}

} // namespace trn_internal
