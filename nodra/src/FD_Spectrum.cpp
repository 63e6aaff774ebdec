/*
 * Builds analysis windows and turns transformed frames into magnitude, power, log and frequency
 * columns, then into flatness and crest values per band. Requests come first: a 0 in a map marks a
 * wanted column, and complete_map turns the marks into column numbers before frames are processed.
 * FD_SpectrumEstimation::init must follow the requests, which may force its frequency table, and
 * must precede FD_LimitedMultiSpectrum::init, which reads that table.
 */
#include "nodra/FD_Spectrum.h"

#include <algorithm>
#include <cmath>

#include "dorix/sig_proc/window.h"
#include "libfft/libfft.h"

namespace quenordescriptor_float {
namespace utils {

// Fills the window and returns 2 / sum, the factor that makes the magnitude of a bin-centred
// sinusoid equal its amplitude. A boxcar of 8 returns 0.25, and a unit sinusoid with magnitude 4
// then scales to 1.
float FD_Window(windowTypes type, int n, dorix::DoriXVector<float> &window)
{
  switch (type) {
  case blackman:
  case hamming:
  case hanning2: {
    window.resize(std::max(n, 0));
    if (n >= 2)
      window.column = true;
    const lf_WindowType t =
        type == blackman ? lf_blackman : (type == hamming ? lf_hamming : lf_hanning_squared);
    if (n > 0)
      libfft::window(t, n, window.data, 0.0f);
    break;
  }
  case hanning:
    dorix::sig_proc::hanning(n, window, true);
    break;
  case boxcar:
    window.resize(std::max(n, 0));
    std::fill(window.begin(), window.end(), 1.0f);
    break;
  // An unlisted type leaves the window as it was passed in, and the factor comes from that
  // content.
  default:
    break;
  }
  float s = 0;
  for (int i = 0; i < window.length; ++i)
    s += window[i];
  // An empty window sums to 0 and gets the factor 0.
  return s == 0 ? 0.0f : 2 / s;
}

void MultiVariationDescriptorBase::fill_map(int *entries, int count, int value)
{
  for (int i = 0; i < count; ++i)
    entries[i] = value;
}

// Numbers the wanted entries from left to right and returns how many there were: 0, -1, 0 becomes
// 0, -1, 1 and returns 2. Run it once per set of requests, because on a finished map only the
// entry 0 still matches and the count returned would be 1.
int MultiVariationDescriptorBase::complete_map(int *entries, int count)
{
  int c = 0;
  for (int i = 0; i < count; ++i)
    if (entries[i] == 0)
      entries[i] = c++;
  return c;
}

void FD_SpectrumEstimation::init(float scale_, int fftSize, float sampleRate, const int *ownMap)
{
  scale = scale_;
  map = ownMap;
  // The table is skipped unless the frequency column is wanted or a dependent stage has set
  // forceFrequencies.
  if (!forceFrequencies && map[1] < 0)
    return;
  const int h = fftSize / 2;
  frequencies.resize(h + 1);
  if (fftSize != 2 && fftSize != 3) {
    const float inv = 1.0f / static_cast<float>(fftSize);
    for (int k = 1; k < h; ++k)
      frequencies[k] = static_cast<float>(k) * inv * sampleRate;
  }
  // The last entry is set straight to half the sample rate. For size 8 at 8000 the loop fills
  // 1000, 2000 and 3000, and this adds 4000.
  frequencies[h] = sampleRate * 0.5f;
}

void FD_SpectrumEstimation::operator()(const ModelingSpace::FrameReader &transform,
                                       const ModelingSpace::FrameWriter &writer) const
{
  const dorix::DoriXMatrix<float> &in = transform.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int R = out.rows;
  const float *x = in.data;
  // Slot 0, when wanted, is the first one complete_map numbers, so magnitudes go to column 0
  // without an offset.
  if (map[0] >= 0 && R >= 1) {
    float *o = out.data;
    // The transform is packed: x[0] and x[1] are the real-valued first and last bins, and bin k
    // between them has its parts at 2k and 2k + 1. The end bins are therefore handled apart, after
    // the loop.
    for (int k = 1; k <= R - 2; ++k) {
      const float re = x[2 * k], im = x[2 * k + 1];
      o[k] = scale * std::sqrt(re * re + im * im);
    }
    o[0] = scale * std::fabs(x[0]);
    if (R >= 2)
      o[R - 1] = scale * std::fabs(x[1]);
  }
  if (map[1] >= 0) {
    float *o = out.data + static_cast<long>(map[1]) * out.rows;
    for (int k = 0; k < R && k < frequencies.length; ++k)
      o[k] = frequencies[k];
  }
}

// Maps own columns to what the source must supply. Linear, power and log amplitudes all derive
// from the source's magnitude column.
void FD_LimitedMultiSpectrum::request_variations(FD_SpectrumEstimation &source,
                                                 MultiVariationDescriptor<2> &sourceMap,
                                                 const MultiVariationDescriptor<5> &ownMap)
{
  map = ownMap.map;
  if (map[0] >= 0 || map[2] >= 0 || map[3] >= 0) {
    needAmplitudes = true;
    sourceMap[0] = 0;
  } else if (needAmplitudes) {
    // needAmplitudes may have been set before this call, and the magnitude column is then
    // requested even if no column here shows it.
    sourceMap[0] = 0;
  }
  if (map[1] >= 0)
    sourceMap[1] = 0;
  // Log frequencies are computed once in init from the source's table and not from a frame column,
  // so the table has to exist.
  if (map[4] >= 0)
    source.forceFrequencies = true;
}

void FD_LimitedMultiSpectrum::init(const FD_SpectrumEstimation &source, const int *srcMap,
                                   int rowCount)
{
  n = rowCount;
  sourceMap = srcMap;
  if (map[4] < 0)
    return;
  logFrequencies.resize(n);
  for (int i = 0; i < n; ++i) {
    const int row = i + firstRow;
    const float f = row < source.frequencies.length ? source.frequencies[row] : 0.0f;
    // The scale is centred on 1000, which maps to 0. Frequencies that are zero or missing from the
    // table also get 0, which avoids the logarithm of 0.
    logFrequencies[i] = f > 0 ? std::log10(f * 0.001f) * LOG2OF10 : 0.0f;
  }
}

void FD_MultiSpectrum::operator()(const ModelingSpace::FrameReader &source,
                                  const ModelingSpace::FrameWriter &writer) const
{
  const dorix::DoriXMatrix<float> &in = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int ld = out.rows;
  // Returns null for unwanted variations, so the code below tests the pointer instead of the map.
  const auto column = [&](int variation) -> float * {
    return map[variation] >= 0 ? out.data + static_cast<long>(map[variation]) * ld : nullptr;
  };
  if (needAmplitudes) {
    const float *x = in.data + firstRow;
    float S = 0;
    for (int k = 0; k < n; ++k)
      S += x[k];
    float *lin = column(0), *pw = column(2), *lg = column(3);
    if (n >= 1 && S != 0) {
      // The log floor is relative to the amplitude sum of this frame's rows, so overall gain
      // cancels out of x / floor. Rows below the floor become 0.
      const float floor = S * P0;
      for (int k = 0; k < n; ++k) {
        if (lin)
          lin[k] = x[k];
        if (pw)
          pw[k] = x[k] * x[k];
        if (lg)
          lg[k] = x[k] >= floor ? 20 * std::log10(x[k] / floor) : 0.0f;
      }
    } else {
      // A silent range has no usable floor, so the wanted amplitude columns are zeroed.
      for (float *c : {lin, pw, lg})
        if (c)
          std::fill(c, c + n, 0.0f);
    }
  }
  if (float *lf = column(1)) {
    const float *f = in.data + static_cast<long>(sourceMap[1]) * in.rows + firstRow;
    std::copy(f, f + n, lf);
  }
  if (float *lgf = column(4))
    std::copy(logFrequencies.begin(), logFrequencies.begin() + std::min(n, logFrequencies.length),
              lgf);
}

// Converts band edges to inclusive bin numbers, with the lower edge in row 0 and the upper in row
// 1. With maxFrequency 8000 and 129 bins, an edge at 1000 gives 16.125 + 0.5, so bin 16.
void FD_SpectrumMeasurement::init(const dorix::DoriXMatrix<float> &bands, float maxFrequency,
                                  int binCount, const int *ownMap)
{
  bins = dorix::DoriXMatrix<int>(2, bands.cols, 0);
  for (int i = 0; i < bands.cols; ++i)
    for (int e = 0; e < 2; ++e) {
      const float f = bands(e, i);
      const int b = static_cast<int>(std::floor(
          std::min(maxFrequency, f) / maxFrequency * static_cast<float>(binCount) + 0.5f));
      // Edge 0 maps to bin 1 and the top to binCount - 1; a spectrum of one
      // bin has bin 0 only, and one without bins gives every band no value.
      const int edge = b == 0 ? 1 : (b >= binCount ? binCount - 1 : b);
      // Without bins the edges become 0 and -1, a band of length 0, for which the per-frame code
      // writes 0.
      bins(e, i) = binCount <= 0 ? -e : std::min(edge, binCount - 1);
    }
  map = ownMap;
}

void FD_SpectrumMeasurement::operator()(const ModelingSpace::FrameReader &source,
                                        const ModelingSpace::FrameWriter &writer) const
{
  const dorix::DoriXMatrix<float> &in = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const float *x = in.data;
  float *flat = map[0] >= 0 ? out.data + static_cast<long>(map[0]) * out.rows : nullptr;
  float *crest = map[1] >= 0 ? out.data + static_cast<long>(map[1]) * out.rows : nullptr;
  for (int i = 0; i < bins.cols; ++i) {
    const int lo = bins(0, i), hi = bins(1, i);
    const int m = hi - lo + 1;
    bool any = false;
    for (int k = lo; k <= hi; ++k)
      any = any || x[k] > 1.4901161e-8f;
    // An empty or practically silent band yields 0 for both values, which also keeps S away from 0
    // in the division below.
    if (m <= 0 || !any) {
      if (flat)
        flat[i] = 0;
      if (crest)
        crest[i] = 0;
      continue;
    }
    float S = 0, M = 0, L = 0;
    for (int k = lo; k <= hi; ++k) {
      const float p = x[k] * x[k];
      S += p;
      M = std::max(M, p);
      // Zero powers stay out of the log sum, since one logarithm of 0 would drive the whole band's
      // flatness to 0.
      if (p > 0)
        L += std::log(p);
    }
    const float r = static_cast<float>(m) / S;
    // Working with logarithms avoids a running product of powers, which could overflow or
    // underflow in wide bands.
    if (flat)
      flat[i] = std::exp(std::log(r) + L / static_cast<float>(m));
    if (crest)
      crest[i] = M * r;
  }
}

} // namespace utils
} // namespace quenordescriptor_float
