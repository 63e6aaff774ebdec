#include "osk/osk_resample.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

float cubicTable[256][4];
std::once_flag cubicOnce;

void buildCubicTable()
{
  const double c = -0.1666667, h = 0.5;
  for (int k = 0; k < 256; ++k) {
    const double f = static_cast<float>(k / 256.0);
    cubicTable[k][0] = static_cast<float>(c * f * (1.0 - f) * (2.0 - f));
    cubicTable[k][1] = static_cast<float>(h * (1.0 + f) * (1.0 - f) * (2.0 - f));
    cubicTable[k][2] = static_cast<float>(h * (1.0 + f) * f * (2.0 - f));
    cubicTable[k][3] = static_cast<float>(c * f * (1.0 + f) * (1.0 - f));
  }
}

inline float lerp(float a, float b, uint32_t frac)
{
  const float f = static_cast<float>(frac * (1.0 / 4294967296.0));
  return a + (b - a) * f;
}

template <bool Mean>
int downsample(float *out, std::ptrdiff_t os, const float *in, std::ptrdiff_t is, int n, int F)
{
  if (!out || !in || F < 1 || n < F)
    return 0;
  const int count = n / F;
  const float inv = 1.0f / static_cast<float>(F);
  for (int i = 0; i < count; ++i) {
    const float *g = in + static_cast<std::ptrdiff_t>(i) * F * is;
    float v = g[0];
    if (Mean) {
      for (int j = 1; j < F; ++j)
        v += g[j * is];
      v *= inv;
    }
    out[i * os] = v;
  }
  return count;
}

} // namespace

extern "C" {

void osk_cubic_table_init(void)
{
  std::call_once(cubicOnce, buildCubicTable);
}

const float *osk_cubic_table_row(unsigned int k)
{
  osk_cubic_table_init();
  return cubicTable[k & 255u];
}

int osk_resample_cubic(float *output, const float *input, int n, int m, int channels, double factor)
{
  osk_cubic_table_init();
  if (!output || !input || n <= 0 || m <= 0 || channels < 1 || !(factor > 0.0) ||
      !std::isfinite(factor))
    return 0;
  if (factor == 1.0) {
    const int count = n < m ? n : m;
    if (output != input)
      std::memmove(output, input, sizeof(float) * static_cast<size_t>(count) * channels);
    return count;
  }
  if (output == input || n <= 3)
    return 0;
  const double k = std::floor((n - 1) / factor);
  const int count = k + 1 < m ? static_cast<int>(k) + 1 : m;
  const double cubicEndD = std::floor((n - 2) / factor) + 1;
  const int cubicEnd = cubicEndD < m ? static_cast<int>(cubicEndD) : m;

  uint32_t stepInt = static_cast<uint32_t>(std::floor(factor));
  uint64_t stepFrac64 =
      static_cast<uint64_t>(std::llround((factor - std::floor(factor)) * 4294967296.0));
  if (stepFrac64 >= 4294967296ull) {
    stepFrac64 -= 4294967296ull;
    ++stepInt;
  }
  const uint32_t stepFrac = static_cast<uint32_t>(stepFrac64);
  const std::ptrdiff_t ch = channels;

  for (std::ptrdiff_t c = 0; c < ch; ++c) {
    const float *in = input + c;
    float *out = output + c;
    uint64_t pos = 0; // integer input frame
    uint32_t frac = 0;
    for (int j = 0; j < count; ++j) {
      float v;
      if (pos == 0) {
        v = lerp(in[0], in[ch], frac);
      } else if (j < cubicEnd && pos + 2 < static_cast<uint64_t>(n)) {
        // pos + 2 stays inside the input even where floor((n-2)/x) + 1 reaches n - 2.
        const float *w = cubicTable[frac >> 24];
        const float *p = in + static_cast<std::ptrdiff_t>(pos) * ch;
        v = w[0] * p[-ch] + w[1] * p[0] + w[2] * p[ch] + w[3] * p[2 * ch];
      } else if (pos + 1 < static_cast<uint64_t>(n)) {
        const float *p = in + static_cast<std::ptrdiff_t>(pos) * ch;
        v = lerp(p[0], p[ch], frac);
      } else {
        v = in[static_cast<std::ptrdiff_t>(n - 1) * ch];
      }
      out[static_cast<std::ptrdiff_t>(j) * ch] = v;
      const uint32_t before = frac;
      frac += stepFrac;
      pos += stepInt + (frac < before ? 1u : 0u);
    }
  }
  return count;
}

int osk_downsample_int_mean(float *output, const float *input, int n, int factor)
{
  return downsample<true>(output, 1, input, 1, n, factor);
}

int osk_downsample_int_mean_stride(float *output, int output_stride, const float *input,
                                   int input_stride, int n, int factor)
{
  return downsample<true>(output, output_stride, input, input_stride, n, factor);
}

int osk_downsample_int_remove(float *output, const float *input, int n, int factor)
{
  return downsample<false>(output, 1, input, 1, n, factor);
}

int osk_downsample_int_remove_stride(float *output, int output_stride, const float *input,
                                     int input_stride, int n, int factor)
{
  return downsample<false>(output, output_stride, input, input_stride, n, factor);
}

} // extern "C"
