// Radix-2 decimation-in-time FFTs over precomputed sine and bit-reversal tables.
#include "osk_fft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds FFT setups and runs real and complex power-of-two transforms with them. Creation rounds
// the size up, fills the record and computes the sine and bit-reversal tables that executions
// reuse. An execution notes the caller's buffers in the record, brings the input into the output
// buffer scaled and zero-padded, and transforms it there in place. Real kinds use a complex
// transform of half the size, with a split step after it (forward) or a merge step before it
// (inverse).
unsigned int osk_ilog2(unsigned int n)
{
  unsigned int l = 0;
  while (n > 1) {
    n >>= 1;
    ++l;
  }
  return l;
}

int osk_imax(int a, int b) { return a > b ? a : b; }
int osk_imin(int a, int b) { return a < b ? a : b; }

// Copies the top set bit of n - 1 into all lower bits and adds 1, so larger powers of two stay as
// they are: 5 gives 4, 7, then 8, and 8 gives 7, then 8. The special case for 1 keeps N at 2 or
// more, so the real kinds have at least one complex slot.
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

// Returns 0 with neither table left allocated when memory runs out, so the caller has just the
// record to free.
int tables_new(osk_fft_setup *s)
{
  const unsigned int N = s->size;
  const unsigned int nsin = N * 5 / 4 + 1;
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
  for (unsigned int i = 0; i < nsin; ++i)
    s->sin_table[i] = std::sin(static_cast<float>(i) * w);
  // A cosine is a sine a quarter turn ahead, which is why the sine table runs N/4 entries past a
  // full turn: for N = 8, cos_table[0] is sin_table[2] = 1. For N = 2 the offset is 0 and this
  // view holds no cosines, but such transforms never read it.
  s->cos_table = s->sin_table + N / 4;
  const unsigned int bits = s->log2_size;
  // Mirrors the log2(N) low bits of each index: for N = 8, index 3 (011) maps to 6 (110).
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
  // Zeroed memory leaves the table pointers that are not set below at null.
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
  const unsigned int total = kind == osk_fft_real_forward ? N : kind == osk_fft_real_inverse ? N / 2 : N;
  // Input beyond the transform's length is ignored, and a shorter input is filled up with zeros.
  const unsigned int b = s->input_size < total ? s->input_size : total;
  const size_t is = static_cast<size_t>(s->input_stride);
  const size_t os = static_cast<size_t>(s->output_stride);
  float *in = s->input;
  float *out = s->output;
  const bool realIn = kind == osk_fft_real_forward;

  // In place, values are scaled and padded where they lie and never moved, so the input layout
  // must already be the one the transform uses: equal strides for complex data, both strides 1 for
  // real forward input.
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
      // memcpy needs buffers that do not overlap; input and output must be either the same pointer
      // or fully apart. The test on nb skips the call for empty input.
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
      // With an output stride of 2, value 5 goes to slot 2 as its imaginary part, at float 2 * 2 *
      // 2 + 1 = 9.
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

// In-place complex transform of M values stepping by st complex values.
// rs is the step through the bit-reversal table (2 for the real kinds).
template <bool Unit>
void core(float *__restrict x, size_t stride, unsigned int M, unsigned int N, const unsigned int *rev,
          unsigned int rs, const float *sinT, const float *cosT, bool inverse)
{
  const size_t st = Unit ? 1 : stride;
  for (unsigned int k = 0; k < M; ++k) {
    // For the real kinds, entry 2k of the table for N equals the reversal of k for M = N/2, as the
    // extra low zero bit becomes a high zero bit. One table therefore serves both sizes.
    const unsigned int r = rev[k * rs];
    // Reversal is its own inverse, so each pair turns up twice; swapping just when k < r keeps the
    // second visit from undoing the first.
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
  const float sgn = inverse ? -1.0f : 1.0f;
  for (unsigned int n = 2; n < M; n <<= 1) {
    // The tables divide a full turn into N parts, and a butterfly of span n needs steps of 1/(2n)
    // turn. With N = 16 and n = 2 the step is 4, so l = 1 reads cosine 0 and sine 1, a twiddle of
    // -i going forward.
    const unsigned int step = N / (2 * n);
    for (unsigned int p0 = 0; p0 < M; p0 += 2 * n) {
      float *__restrict a = x + 2 * p0 * st;
      float *__restrict b = x + 2 * (p0 + n) * st;
      for (unsigned int l = 0; l < n; ++l) {
        const float c = cosT[l * step];
        const float s = sgn * sinT[l * step];
        float *pa = a + 2 * l * st;
        float *pb = b + 2 * l * st;
        // w = c - i s (forward), c + i s (inverse)
        const float tr = c * pb[0] + s * pb[1];
        const float ti = c * pb[1] - s * pb[0];
        pb[0] = pa[0] - tr;
        pb[1] = pa[1] - ti;
        pa[0] += tr;
        pa[1] += ti;
      }
    }
  }
}

// Even samples sit in the real parts and odd ones in the imaginary parts, so one transform of N/2
// values covers both; the steps after it separate and recombine them. For input 1, 2, 3, 4 the
// core gives 4+6i and -2-2i, which become bin 0 = 10, bin 1 = -2+2i and Nyquist -2.
template <bool Unit>
void real_forward(osk_fft_setup *s)
{
  const unsigned int N = s->size;
  const unsigned int M = N / 2;
  const size_t st = Unit ? 1 : static_cast<size_t>(s->output_stride);
  float *z = s->output;
  core<Unit>(z, st, M, N, s->bitrev, 2, s->sin_table, s->cos_table, false);
  const float *sinT = s->sin_table;
  const float *cosT = s->cos_table;
  const float r0 = z[0], i0 = z[1];
  z[0] = r0 + i0;
  z[1] = r0 - i0;
  for (unsigned int k = 1; k < N / 4; ++k) {
    float *a = z + 2 * k * st;
    float *b = z + 2 * (M - k) * st;
    const float c = cosT[k], sn = sinT[k];
    // (Y, D) is the even samples' spectrum at k, (Z, T) the odd samples', and (P, Q) the latter
    // times the twiddle. Bin M - k is the conjugate of their difference, so both bins must be read
    // before either is written.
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
  // The Nyquist value sits in bin 0's imaginary part until here; it has to be saved before that
  // part is cleared. With a null pointer it is dropped.
  if (s->nyquist)
    *s->nyquist = z[1];
  z[1] = 0.0f;
}

// Undoes the forward split before the inverse core, leaving out the halvings. The result is
// therefore N times the signal unless the scale makes up for it: bins 10 and -2+2i with Nyquist -2
// give 4, 8, 12, 16.
template <bool Unit>
void real_inverse(osk_fft_setup *s, float sigma)
{
  const unsigned int N = s->size;
  const unsigned int M = N / 2;
  const size_t st = Unit ? 1 : static_cast<size_t>(s->output_stride);
  float *z = s->output;
  const float *sinT = s->sin_table;
  const float *cosT = s->cos_table;
  // This value does not pass through load, so the scale is applied to it here. A null pointer
  // counts as 0, and bin 0's imaginary part is overwritten unread.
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
    // Bin N/4 is its own mirror partner, so the loop leaves it out; the merge reduces to twice its
    // conjugate.
    float *q = z + 2 * (N / 4) * st;
    q[0] = 2.0f * q[0];
    q[1] = -2.0f * q[1];
  }
  core<Unit>(z, st, M, N, s->bitrev, 2, sinT, cosT, true);
}

} // namespace

// Without Nyquist storage, a real forward transform drops that bin and a real inverse takes it as
// 0, until osk_fft_real_execute supplies a pointer.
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

// cos_table points into sin_table and must not be freed by itself. The caller's buffers, scale and
// Nyquist storage are left alone.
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
  // Read through the pointer on each run, so the caller can change the scale between executions
  // and must keep it alive; null means 1. Neither direction normalises by itself.
  const float sigma = s->scale ? *s->scale : 1.0f;
  load(s, sigma);
  const bool unit = s->output_stride == 1;
  switch (s->kind) {
  case osk_fft_real_forward:
    unit ? real_forward<true>(s) : real_forward<false>(s);
    break;
  case osk_fft_real_inverse:
    unit ? real_inverse<true>(s, sigma) : real_inverse<false>(s, sigma);
    break;
  default: {
    const bool inv = s->kind == osk_fft_complex_inverse;
    const size_t st = static_cast<size_t>(s->output_stride);
    if (unit)
      core<true>(s->output, 1, s->size, s->size, s->bitrev, 1, s->sin_table, s->cos_table, inv);
    else
      core<false>(s->output, st, s->size, s->size, s->bitrev, 1, s->sin_table, s->cos_table, inv);
    break;
  }
  }
}

void osk_fft_real_execute(float *output, float *input, unsigned int input_size, osk_fft_setup *s,
                          float *nyquist)
{
  if (!s)
    return;
  // The pointer stays in the record, so later plain osk_fft_execute calls on this setup keep using
  // it.
  s->nyquist = nyquist;
  osk_fft_execute(output, input, input_size, s);
}
