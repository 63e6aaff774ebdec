/*
 * Reduces a spectrum of N bins to B band values and applies cosine transforms, both through weight
 * tables built beforehand. A band weight builder fills one row of N weights per band plus a
 * half-open range of bins, and the band functions then sum inside that range only. The cosine
 * tables have n rows of N weights, which the transforms multiply with their input. Callers supply
 * the buffers, and a table must be applied with the N and the strides it was built with.
 */
#include "osk/osk_bands.h"

#include <cmath>
#include <new>

float osk_hz_to_mel_slaney(float f)
{
  // Both branches meet at 15 mels: 1000 / 66.666664 is 15, and the logarithm is 0 at 1000 Hz. Zero
  // and negative input takes the linear branch, so it never reaches the logarithm.
  if (f < 1000.0f)
    return f / 66.666664f;
  return 15.0f + std::log(f / 1000.0f) / 0.068751775f;
}

float osk_mel_to_hz_slaney(float m)
{
  // The split at 15 mels mirrors the 1000 Hz split of osk_hz_to_mel_slaney, so 7.5 mels gives 500
  // Hz. The constants of both functions must change together or the round trip breaks.
  if (m < 15.0f)
    return m * 66.666664f;
  return 1000.0f * std::exp((m - 15.0f) * 0.068751775f);
}

float osk_hz_to_mel_htk(float f)
{
  // Works in double and rounds once at the end. Adding 1 maps 0 Hz to 0 mels.
  return static_cast<float>(2595.0 * std::log10(static_cast<double>(f) / 700.0 + 1.0));
}

float osk_mel_to_hz_htk(float m)
{
  return static_cast<float>(700.0 * (std::pow(10.0, static_cast<double>(m) / 2595.0) - 1.0));
}

// Builds triangular bands whose edges are evenly spaced on the scale that hzToMel and melToHz
// define. Returns 0 with weights and bounds untouched when the scratch arrays can't be allocated,
// otherwise 1. The strides ws and bs count elements, and normalization has an effect only when it
// is 1.
int osk_spectrum_to_mel_bands_weights_stride(float *weights, int ws, unsigned int *bounds, int bs,
                                             unsigned int N, unsigned int B, float sr, float fmin,
                                             float fmax, float edgeFactor,
                                             osk_scale_function hzToMel, osk_scale_function melToHz,
                                             int normalization)
{
  float *freqs = new (std::nothrow) float[N ? N : 1];
  float *edges = new (std::nothrow) float[B + 2];
  float *shifted = new (std::nothrow) float[B + 2];
  // Some of the three may have succeeded; delete[] accepts null, so all can be released alike.
  if (!freqs || !edges || !shifted) {
    delete[] freqs;
    delete[] edges;
    delete[] shifted;
    return 0;
  }
  const size_t W = static_cast<size_t>(ws), S = static_cast<size_t>(bs);
  // The last bin lies at sr / 2: N = 513 at 48000 Hz gives 46.875 Hz per bin. A single bin has no
  // spacing and would divide by zero.
  for (unsigned int j = 0; j < N; ++j)
    freqs[j] = N > 1 ? static_cast<float>(j) * sr / static_cast<float>(2 * (N - 1)) : 0.0f;
  const float lo = hzToMel(fmin), hi = hzToMel(fmax);
  // Band k uses edges k, k + 1 and k + 2, hence B + 2 edges. With B = 2 and a mel range of 0 to 15
  // they fall at 0, 5, 10 and 15 before conversion back to Hz.
  for (unsigned int i = 0; i < B + 2; ++i) {
    const double pos = lo + static_cast<double>(i) / (B + 1) * (hi - lo);
    edges[i] = melToHz(static_cast<float>(pos));
  }
  // An edgeFactor of 1 keeps edge i in place, 0 moves it onto edge i + 1, and 0.5 puts it halfway.
  // The top edge has no upper neighbour and stays.
  for (unsigned int i = 0; i <= B; ++i)
    shifted[i] = edges[i + 1] + edgeFactor * (edges[i] - edges[i + 1]);
  shifted[B + 1] = edges[B + 1];
  // With N == 0 the index of the last bin would wrap, so empty sizes write nothing.
  if (B > 0 && N > 0) {
    if (N == 1) {
      for (unsigned int k = 0; k < B; ++k) {
        bounds[S * (2 * k)] = 0;
        bounds[S * (2 * k + 1)] = 0;
      }
    } else {
      for (unsigned int k = 0; k < B; ++k) {
        unsigned int first = 0, last = 0;
        bool any = false;
        for (unsigned int j = 0; j + 1 < N; ++j) {
          // The weight is the lower of two slopes. For shifted edges 100, 200 and 300, a bin at
          // 150 has rising 0.5 and falling 1.5 and gets 0.5; a bin at 200 gets the peak, 1.
          const float rising = (freqs[j] - shifted[k]) / (shifted[k + 1] - shifted[k]);
          const float falling = (shifted[k + 2] - freqs[j]) / (shifted[k + 2] - shifted[k + 1]);
          // If the two lower edges coincide on this bin, rising is 0 / 0 and falling decides
          // alone.
          float w = std::isnan(rising) ? falling : (rising < falling ? rising : falling);
          // Written as a negated test so that a NaN weight becomes 0 too.
          if (!(w > 0.0f))
            w = 0.0f;
          weights[W * (static_cast<size_t>(k) * N + j)] = w;
          if (w > 0.0f) {
            if (!any)
              first = j;
            last = j + 1;
            any = true;
          }
        }
        bounds[S * (2 * k)] = any ? first : 0;
        bounds[S * (2 * k + 1)] = any ? last : 0;
        // Multiplies by 2 / width, taken from the edges before shifting: edges 200 Hz apart give
        // 0.01. Bands that caught no bin are skipped.
        if (normalization == 1 && any) {
          const float f = 2.0f / (edges[k + 2] - edges[k]);
          for (unsigned int j = first; j < last; ++j)
            weights[W * (static_cast<size_t>(k) * N + j)] *= f;
        }
      }
    }
    // The loops above stop short of bin N - 1, so its zero weight is written here for every band.
    for (unsigned int k = 0; k < B; ++k)
      weights[W * (static_cast<size_t>(k) * N + N - 1)] = 0.0f;
  }
  delete[] freqs;
  delete[] edges;
  delete[] shifted;
  return 1;
}

// The scale functions come before sr here but after edgeFactor in the strided form.
int osk_spectrum_to_mel_bands_weights(float *weights, unsigned int *bounds, unsigned int N,
                                      unsigned int B, osk_scale_function hzToMel,
                                      osk_scale_function melToHz, float sr, float fmin, float fmax,
                                      float edgeFactor, int normalization)
{
  return osk_spectrum_to_mel_bands_weights_stride(weights, 1, bounds, 1, N, B, sr, fmin, fmax,
                                                  edgeFactor, hzToMel, melToHz, normalization);
}

// Builds rectangular bands from B pairs of low and high limits in Hz.
int osk_spectrum_to_bands_weights(float *weights, unsigned int *bounds, const float *limits,
                                  unsigned int N, unsigned int B, float sr)
{
  if (N == 0)
    return 1;
  // Bin k lies at k * sr / (2 (N - 1)).
  const float binsPerHz = N > 1 ? static_cast<float>(2 * (N - 1)) / sr : 0.0f;
  // Rounds down to a bin: with N = 513 and sr = 48000, 1000 Hz is 21.33 and becomes 21. Negative
  // and NaN positions give 0. The clamp must precede the cast, because converting a float too
  // large for the integer is undefined.
  auto toBin = [&](float f) -> unsigned int {
    const float b = f * binsPerHz;
    if (!(b > 0.0f))
      return 0;
    if (b >= static_cast<float>(N - 1))
      return N - 1;
    return static_cast<unsigned int>(b);
  };
  for (unsigned int k = 0; k < B; ++k) {
    unsigned int lo = toBin(limits[2 * k]), hi = toBin(limits[2 * k + 1]);
    // Reversed limits become an empty band.
    if (hi < lo)
      hi = lo;
    bounds[2 * k] = lo;
    bounds[2 * k + 1] = hi;
    float *row = weights + static_cast<size_t>(k) * N;
    // The limits 1000 and 2000 Hz from the example above give lo = 21 and hi = 42, so bins 21 to
    // 41 count.
    for (unsigned int j = 0; j < N; ++j)
      row[j] = (j >= lo && j < hi) ? 1.0f : 0.0f;
    row[N - 1] = 0.0f;
  }
  return 1;
}

void osk_spectrum_to_bands_abs_stride(float *bands, int bandStride, const float *spectrum,
                                      int spectrumStride, const float *weights, int weightStride,
                                      const unsigned int *bounds, int boundStride, unsigned int N,
                                      unsigned int B)
{
  const size_t ss = static_cast<size_t>(spectrumStride), ws = static_cast<size_t>(weightStride),
               bs = static_cast<size_t>(boundStride);
  for (unsigned int k = 0; k < B; ++k) {
    const unsigned int first = bounds[bs * (2 * k)], last = bounds[bs * (2 * k + 1)];
    float sum = 0.0f;
    // The test against N keeps an oversized bound from running into the next band's row.
    for (unsigned int j = first; j < last && j < N; ++j)
      sum += weights[ws * (static_cast<size_t>(k) * N + j)] * spectrum[ss * j];
    bands[static_cast<size_t>(bandStride) * k] = sum;
  }
}

void osk_spectrum_to_bands_abs(float *bands, const float *spectrum, const float *weights,
                               const unsigned int *bounds, unsigned int N, unsigned int B)
{
  osk_spectrum_to_bands_abs_stride(bands, 1, spectrum, 1, weights, 1, bounds, 1, N, B);
}

// Takes squared magnitudes, sums their weighted roots and squares the total. With weights of 1,
// the values 4 and 9 give (2 + 3)^2 = 25, not 13. Negative input yields NaN.
void osk_spectrum_to_bands_square_abs_stride(float *bands, int bandStride, const float *spectrum,
                                             int spectrumStride, const float *weights,
                                             int weightStride, const unsigned int *bounds,
                                             int boundStride, unsigned int N, unsigned int B)
{
  const size_t ss = static_cast<size_t>(spectrumStride), ws = static_cast<size_t>(weightStride),
               bs = static_cast<size_t>(boundStride);
  for (unsigned int k = 0; k < B; ++k) {
    const unsigned int first = bounds[bs * (2 * k)], last = bounds[bs * (2 * k + 1)];
    float sum = 0.0f;
    for (unsigned int j = first; j < last && j < N; ++j)
      sum += std::sqrt(spectrum[ss * j]) * weights[ws * (static_cast<size_t>(k) * N + j)];
    bands[static_cast<size_t>(bandStride) * k] = sum * sum;
  }
}

void osk_spectrum_to_bands_square_abs(float *bands, const float *spectrum, const float *weights,
                                      const unsigned int *bounds, unsigned int N, unsigned int B)
{
  osk_spectrum_to_bands_square_abs_stride(bands, 1, spectrum, 1, weights, 1, bounds, 1, N, B);
}

// Fills row j, column k with the factor of input k in output j. An unknown type returns 0 and
// writes nothing; an empty size also writes nothing but counts as success.
int osk_dct_weights_stride(float *w, int stride, unsigned int N, unsigned int n, int type)
{
  if (type < 1 || type > 4)
    return 0;
  if (N == 0 || n == 0)
    return 1;
  const size_t s = static_cast<size_t>(stride);
  auto at = [&](unsigned int j, unsigned int k) -> float & {
    return w[s * (static_cast<size_t>(j) * N + k)];
  };
  const double pi = M_PI;
  for (unsigned int j = 0; j < n; ++j) {
    for (unsigned int k = 0; k < N; ++k) {
      double arg;
      switch (type) {
      case 1:
        arg = N > 1 ? pi * j * k / (N - 1) : 0.0;
        at(j, k) =
            static_cast<float>(std::cos(static_cast<float>(arg)) / static_cast<double>(N - 1));
        break;
      case 2:
      case 3:
        // Types 2 and 3 share these weights and differ only in row 0, which the last step rescales
        // for type 2.
        arg = pi * j * (2.0 * k + 1.0) / (2.0 * N);
        at(j, k) = std::sqrt(2.0f / static_cast<float>(N)) * std::cos(static_cast<float>(arg));
        break;
      default:
        arg = pi * j * (k + 1.0) / (N + 1.0);
        at(j, k) = 2.0f * std::cos(static_cast<float>(arg));
        break;
      }
    }
    if (type == 1) {
      // In type 1 the two end inputs count half as much as the inner ones.
      at(j, 0) *= 0.5f;
      at(j, N - 1) *= 0.5f;
    } else if (type == 4) {
      // Type 4 acts as if the first and last inputs were repeated one place outside the range.
      // Their cosines are cos(0) = 1 and cos(pi j) = +1 or -1, added onto the end columns before
      // the division.
      at(j, 0) += 1.0f;
      at(j, N - 1) += (j % 2) ? -1.0f : 1.0f;
      for (unsigned int k = 0; k < N; ++k)
        at(j, k) = static_cast<float>(at(j, k) / (2.0 * (N + 1.0)));
    }
  }
  // Gives row 0 the same norm as the others: for N = 4 its weights go from 0.7071 to 0.5.
  if (type == 2)
    for (unsigned int k = 0; k < N; ++k)
      at(0, k) = static_cast<float>(at(0, k) / std::sqrt(2.0));
  return 1;
}

int osk_dct_weights(float *weights, unsigned int N, unsigned int n, int type)
{
  return osk_dct_weights_stride(weights, 1, N, n, type);
}

// The scale multiplies each product, not the finished sum, so rounding can differ from scaling
// afterwards. The output must not overlap the input, which is read again for each row.
void osk_dct_stride_scaled(float *out, int os, const float *in, int is, const float *w, int ws,
                           float scale, unsigned int N, unsigned int n)
{
  for (unsigned int j = 0; j < n; ++j) {
    float sum = 0.0f;
    for (unsigned int k = 0; k < N; ++k)
      sum += scale * (w[static_cast<size_t>(ws) * (static_cast<size_t>(j) * N + k)] *
                      in[static_cast<size_t>(is) * k]);
    out[static_cast<size_t>(os) * j] = sum;
  }
}

void osk_dct_stride(float *out, int os, const float *in, int is, const float *w, int ws,
                    unsigned int N, unsigned int n)
{
  for (unsigned int j = 0; j < n; ++j) {
    float sum = 0.0f;
    for (unsigned int k = 0; k < N; ++k)
      sum += w[static_cast<size_t>(ws) * (static_cast<size_t>(j) * N + k)] *
             in[static_cast<size_t>(is) * k];
    out[static_cast<size_t>(os) * j] = sum;
  }
}

void osk_dct(float *out, const float *in, const float *weights, unsigned int N, unsigned int n)
{
  osk_dct_stride(out, 1, in, 1, weights, 1, N, n);
}

void osk_dct_scaled(float *out, const float *in, const float *weights, unsigned int N,
                    unsigned int n, float scale)
{
  osk_dct_stride_scaled(out, 1, in, 1, weights, 1, scale, N, n);
}
