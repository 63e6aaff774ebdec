// The vector path of the FFT: the tables it reads and the kernels of each
// instruction set. Private to the osk component (and its tests).
#ifndef OSK_FFT_VECTOR_H
#define OSK_FFT_VECTOR_H

#include "osk/osk_fft.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Implementations an execution can take. The scalar one is the literal
// radix-2 order; the vector ones perform the same butterflies lane by lane.
enum { osk_fft_path_scalar = 0, osk_fft_path_sse2 = 1, osk_fft_path_avx2 = 2 };

// The path executions of this setup take.
int osk_fft_setup_path(const osk_fft_setup *setup);
// Chooses the path; returns 0 (and changes nothing) when this build or this
// processor lacks it.
int osk_fft_setup_set_path(osk_fft_setup *setup, int path);

#ifdef __cplusplus
}

// osk_fft_avx2.cpp, compiled for AVX2, includes this header: every function
// here has internal linkage (anonymous namespace), so that no copy of it made
// there can stand for the one of another file.
namespace osk_fft_vector {

// Smallest core size (complex values) the vector kernels take; the first
// pass needs four values per lane of an AVX2 vector.
constexpr unsigned int kMinCore = 16;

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
enum PassKind { kInterleaved4, kInterleaved8, kSplit4 };
namespace {
inline unsigned int first_pass_spans(unsigned int log2M)
{
  return log2M >= 5 ? 3 : 2;
}
// The pass that starts at span n.
inline PassKind pass_kind(unsigned int log2M, unsigned int n)
{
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
// Interleaved passes: blocks of four l; per power 8 floats of (c, c) pairs,
// then 8 floats of (s, -s) pairs (the forward signs), lane l % 4.
constexpr unsigned int kRadix4Block = 3 * 16;
constexpr unsigned int kRadix8Block = 7 * 16;
//
// Split passes: each chunk of eight consecutive complex values (16 floats)
// holds the eight real parts, then the eight imaginary parts, both in the
// lane order kSplitLane: value 8c + kSplitLane[j] has its real part in float
// 16c + j and its imaginary part in float 16c + 8 + j. An AVX2 vector holds
// half a chunk, an SSE2 vector a quarter. Twiddle blocks cover eight l
// (l0 + kSplitLane[j] in lane j): per power 8 cosines, then 8 sines; the
// radix-4 passes keep u and u^2 only and form u^3 = u u^2 (one table in
// three fewer to read).
constexpr unsigned int kChunk = 8;
constexpr unsigned int kSplitLane[kChunk] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr unsigned int kSplit4Block = 2 * 16;

// Floats of twiddles of the pass of the kind that starts at span n.
inline unsigned int pass_twiddle_floats(PassKind kind, unsigned int n)
{
  return kind == kSplit4 ? n / kChunk * kSplit4Block
                         : n / 4 * (kind == kInterleaved8 ? kRadix8Block : kRadix4Block);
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

} // namespace osk_fft_vector
#endif

#endif
