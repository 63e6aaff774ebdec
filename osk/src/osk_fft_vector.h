// The vector path of the FFT: the tables it reads and the kernels of each
// instruction set. Private to the osk component (and its tests).
#ifndef OSK_FFT_VECTOR_H
#define OSK_FFT_VECTOR_H

#include "osk/osk_fft.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Implementations an execution can take. The scalar one is the literal
// radix-2 order; the vector ones perform the same butterflies lane by lane.
enum {
  osk_fft_path_scalar = 0,
  osk_fft_path_sse2 = 1,
  osk_fft_path_avx2 = 2,
  osk_fft_path_avx512 = 3
};

// The path executions of this setup take.
int osk_fft_setup_path(const osk_fft_setup *setup);
// Chooses the path; returns 0 (and changes nothing) when this build or this
// processor lacks it.
int osk_fft_setup_set_path(osk_fft_setup *setup, int path);

#ifdef __cplusplus
}

// osk_fft_avx2.cpp and osk_fft_avx512.cpp, compiled for their instruction
// sets, include this header: every function here has internal linkage
// (anonymous namespace), so that no copy of it made there can stand for the
// one of another file.
namespace osk_fft_vector {

// Smallest core size (complex values) the vector kernels take; the first
// pass needs four values per lane of an AVX2 vector.
constexpr unsigned int kMinCore = 16;
// Smallest core the AVX-512 kernels take (their plan, below, holds from it
// on); smaller ones run on the AVX2 kernels.
constexpr unsigned int kMinWideCore = 256;

// The plan of a core of M values (M >= kMinCore): a first pass with the bit
// reversal and the spans 1, 2 and 4 (1 and 2 for M = 16), then passes of
// three spans (radix 8) or two (radix 4) up to span M/2. Radix-8 passes run
// on interleaved values, only first, while their twiddle tables are small;
// radix-4 passes on split values (see below), the first of them splitting
// the values as it loads them and the last interleaving them again as it
// stores (M = 16 has one interleaved radix-4 pass). Split radix-4 passes cost
// less per span than interleaved radix-8 ones (no swaps in their products):
// while the values fit the first level of cache, there are no more radix-8
// passes than the spans need, one when their number is odd (M 512 and 2048
// take about a tenth less time than with two); from M 8192 on, two when it is
// even, for one pass fewer over the memory.
//
// The AVX-512 plan (wide, M >= kMinWideCore) always takes a radix-8 pass at
// span 8, where its split chunks would not fit (below), and one more at span
// 64 when the spans left after it are odd in number; split radix-4 passes
// take the rest.
enum PassKind { kInterleaved4, kInterleaved8, kSplit4 };

// How the twiddles of a vector width are laid out (below): the l of one
// interleaved block and the values of one split chunk, and whose plan runs.
struct Layout {
  unsigned int block;
  unsigned int chunk;
  bool wide;
};
constexpr Layout kNarrow = {4, 8, false}; // SSE2 and AVX2
constexpr Layout kWide = {8, 16, true};   // AVX-512

namespace {
inline unsigned int first_pass_spans(unsigned int log2M)
{
  return log2M >= 5 ? 3 : 2;
}
// The pass that starts at span n.
inline PassKind pass_kind(const Layout &lay, unsigned int log2M, unsigned int n)
{
  if (lay.wide)
    return n == 8 || (n == 64 && (log2M - 6) % 2) ? kInterleaved8 : kSplit4;
  if (log2M < 5)
    return kInterleaved4;
  const unsigned int after = log2M - 3; // spans after the first pass
  const unsigned int radix8 = after % 2 ? 1 : log2M >= 13 ? 2 : 0;
  return (n == 8 && radix8 >= 1) || (n == 64 && radix8 == 2) ? kInterleaved8 : kSplit4;
}
inline unsigned int pass_spans(PassKind kind)
{
  return kind == kInterleaved8 ? 3 : 2;
}
// Twiddles of the passes after the first, in execution order. For the pass
// that starts at span n, with w(l, m) = exp(-i pi l / m) the twiddle of
// butterfly l of span m: a radix-4 pass turns by u, u^2, u^3 for u = w(l, 2n),
// a radix-8 pass by u, u^2, ... u^7 for u = w(l, 4n).
//
// Interleaved passes: blocks of B = lay.block l; per power 2B floats of
// (c, c) pairs, then 2B floats of (s, -s) pairs (the forward signs), lane
// l % B.
//
// Split passes: each chunk of C = lay.chunk consecutive complex values (2C
// floats) holds the C real parts, then the C imaginary parts, both in the
// lane order split_lane: value Cc + split_lane(C, j) has its real part in
// float 2Cc + j and its imaginary part in float 2Cc + C + j. A vector holds
// the real or the imaginary parts of C values (AVX-512), of half of them
// (AVX2, C = 8) or a quarter (SSE2). Twiddle blocks cover C l (l0 +
// split_lane(C, j) in lane j): per power C cosines, then C sines; the
// radix-4 passes keep u and u^2 only and form u^3 = u u^2 (one table in
// three fewer to read).
//
// Lane j of a chunk: the order in which even and odd floats, taken per 128
// bits from the two halves of the interleaved chunk, leave the values.
inline unsigned int split_lane(unsigned int C, unsigned int j)
{
  return (j % 4 >= 2 ? C / 2 : 0) + 2 * (j / 4) + (j & 1u);
}
inline unsigned int interleaved_block_floats(const Layout &lay, PassKind kind)
{
  return (kind == kInterleaved8 ? 7 : 3) * 4 * lay.block;
}
inline unsigned int split_block_floats(const Layout &lay)
{
  return 2 * 2 * lay.chunk;
}

// Floats of twiddles of the pass of the kind that starts at span n.
inline unsigned int pass_twiddle_floats(const Layout &lay, PassKind kind, unsigned int n)
{
  return kind == kSplit4 ? n / lay.chunk * split_block_floats(lay)
                         : n / lay.block * interleaved_block_floats(lay, kind);
}
} // namespace

struct Kernels {
  // Core of M complex values: the bit-reversed first pass from src into dst,
  // every value multiplied by sigma first unless sigma is 1, then the other
  // passes in place. src and dst must not overlap.
  void (*core)(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M,
               bool inverse);
  // Real forward split step on z (M = N/2 values) from k = 1 on, as many
  // whole vectors as fit below N/4; returns the first k left undone.
  unsigned int (*split_forward)(const osk_fft_setup *s, float *z, unsigned int M);
  // Real inverse split step from k = 1 on, reading src (multiplied by sigma
  // unless it is 1) and writing dst, which is src itself or does not overlap
  // it; returns the first k left undone.
  unsigned int (*split_inverse)(const osk_fft_setup *s, const float *src, float sigma, float *dst,
                                unsigned int M);
};

// Null when the build has no such kernels.
const Kernels *sse2_kernels();
const Kernels *avx2_kernels();
const Kernels *avx512_kernels();

} // namespace osk_fft_vector
#endif

#endif
