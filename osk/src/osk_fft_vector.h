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

namespace osk_fft_vector {

// Smallest core size (complex values) the vector kernels take; the first
// pass needs four values per lane of an AVX2 vector.
constexpr unsigned int kMinCore = 16;

// The plan of a core of M values (M >= kMinCore): a first pass with the bit
// reversal and the spans 1, 2 (and 4, from M = 32 on), then passes of three
// spans (radix 8) and, last, of two (radix 4) up to span M/2. After a
// three-span first pass, the pass that follows it takes two spans when four
// or more remain: that pass also splits the values (see below), which costs
// a radix-8 pass more (its sixteen split vectors spill registers).
namespace {
inline unsigned int first_pass_spans(unsigned int log2M)
{
  return log2M >= 5 ? 3 : 2;
}
// Spans of the next pass when `left` of the log2M spans remain (never 1).
inline unsigned int next_pass_spans(unsigned int log2M, unsigned int left)
{
  const unsigned int first = first_pass_spans(log2M);
  if (first == 3 && left == log2M - first && left >= 4)
    return 2;
  return left % 3 == 0 || left > 4 ? 3 : 2;
}
} // namespace
// Twiddles of the passes after the first, in execution order. A radix-4
// block of span n holds, for the same l: span n at l, span 2n at l and at
// l + n; a radix-8 block those, then span 4n at l, l + n, l + 2n, l + 3n.
//
// M = 16: interleaved passes, blocks of four l. Per twiddle a block holds 8
// floats of (c, c) pairs, then 8 floats of (s, -s) pairs (the forward signs).
constexpr unsigned int kRadix4Block = 3 * 16;
constexpr unsigned int kRadix8Block = 7 * 16;

// M >= 32 (first pass of three spans): the later passes run on split values.
// Each chunk of eight consecutive complex values (16 floats) holds the eight
// real parts, then the eight imaginary parts, both in the lane order
// kSplitLane: value 8c + kSplitLane[j] has its real part in float 16c + j and
// its imaginary part in float 16c + 8 + j. An AVX2 vector holds half a chunk,
// an SSE2 vector a quarter. The first of these passes splits the first pass's
// interleaved values as it loads them, the last interleaves them as it stores.
// Their twiddle blocks cover eight l (l0 + kSplitLane[j] in lane j): per
// twiddle 8 cosines, then 8 sines.
inline bool split_passes(unsigned int log2M)
{
  return first_pass_spans(log2M) == 3;
}
constexpr unsigned int kChunk = 8;
constexpr unsigned int kSplitLane[kChunk] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr unsigned int kSplitRadix4Block = 3 * 16;
constexpr unsigned int kSplitRadix8Block = 7 * 16;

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
