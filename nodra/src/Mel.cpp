/*
 * Folds spectrum bins into overlapping triangular bands on a logarithmic frequency scale, then
 * turns band values into cepstral coefficients with a floored logarithm and a cosine matrix. The
 * MelMap and MfccFromMel constructors precompute the weights and the matrix, so the per-frame
 * calls just apply them. FD_MFCC connects the second step to the descriptor graph; its init must
 * have built the matrix and the scratch buffer before a frame is processed.
 */
#include "nodra/Mel.h"

#include <algorithm>
#include <cmath>

namespace quenorcommon_float {

namespace {
inline float mel(float f)
{
  return std::log(1 + f / 700);
}
} // namespace

MelMap::MelMap(int B, int fftSize, float sampleRate)
    : bandCount(B),
      binWidth(sampleRate / static_cast<float>(fftSize))
{
  const int L = std::max(fftSize / 2 - 1, 0);
  slots.assign(static_cast<std::size_t>(L), Slot());
  // M is the scale value at half the sample rate and s spans two band steps, so even bands fill
  // whole units of p and odd bands sit half a unit later. With B = 3, p runs from 0 to 2: band 0
  // covers 0 to 1, band 1 covers 0.5 to 1.5, band 2 covers 1 to 2.
  const float M = std::log(1 + sampleRate / 1400);
  const float s = 2 * M / static_cast<float>(B + 1);
  for (int i = 0; i < L; ++i) {
    Slot &sl = slots[static_cast<std::size_t>(i)];
    // Slot i stands for bin i + 1, so the zero-frequency bin joins no band.
    const float p = mel(static_cast<float>(i + 1) * binWidth) / s;
    const int h = static_cast<int>(std::floor(p));
    const float g = p - static_cast<float>(h);
    sl.first = 2 * h;
    if (2 * h < B)
      sl.firstWeight = 2 - 4 * std::fabs(0.5f - g);
    // In the lower half of a unit the odd neighbour is the band below, which does not exist for h
    // = 0. At g = 0.25 both weights are 1; where both bands exist they add up to 2.
    if (g < 0.5f) {
      if (h > 0) {
        sl.second = 2 * h - 1;
        sl.secondWeight = 2 - 4 * std::fabs(0.5f - (g + 0.5f));
      }
    } else {
      sl.second = 2 * h + 1;
      if (2 * h + 1 < B)
        sl.secondWeight = 2 - 4 * std::fabs(0.5f - (g - 0.5f));
    }
  }
}

void MelMap::operator()(const dorix::VectorRange<float> &spectrum,
                        dorix::VectorRange<float> &bands) const
{
  std::fill(bands.data, bands.data + bands.length, 0.0f);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot &sl = slots[i];
    const float x = spectrum.data[i + 1];
    if (sl.firstWeight != 0)
      bands.data[sl.first] += sl.firstWeight * x;
    if (sl.secondWeight != 0)
      bands.data[sl.second] += sl.secondWeight * x;
  }
}

void MelMap::centerFrequencies(dorix::VectorRange<float> &out) const
{
  float prev = 0, prevDiff = -1;
  int k = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const float d = std::max(slots[i].firstWeight, slots[i].secondWeight);
    const float diff = d - prev;
    // A peak is noticed one slot late: it lies in slot i - 1, which is bin i.
    if (prevDiff > 0 && diff < 0 && k < out.length && k < bandCount)
      out.data[k++] = static_cast<float>(i) * binWidth;
    prev = d;
    prevDiff = diff;
  }
}

MfccFromMel::MfccFromMel(int N, int K, bool includeFirst, bool norm)
    : normaliseByMax(norm),
      D(std::max(N, 0), std::max(K, 0), 0.0f)
{
  const float piOver2N = static_cast<float>(3.141592653589793 / (2.0 * N));
  for (int j = 0; j < K; ++j) {
    const int k = includeFirst ? j : j + 1;
    // This scaling gives each column unit length as long as k stays below N.
    const float c =
        k == 0 ? 1 / std::sqrt(static_cast<float>(N)) : std::sqrt(2 / static_cast<float>(N));
    for (int n = 0; n < N; ++n)
      D(n, j) = c * std::cos(static_cast<float>((2 * n + 1) * k) * piOver2N);
  }
}

// Overwrites bands with logarithms, which is why FD_MFCC passes a scratch copy of the model frame.
void MfccFromMel::operator()(dorix::VectorRange<float> &bands, dorix::VectorSlice<float> out) const
{
  const int N = bands.length, K = D.cols;
  bool any = false;
  for (int n = 0; n < N; ++n)
    any = any || bands.data[n] != 0;
  if (!any) {
    for (int j = 0; j < K; ++j)
      out[j] = 0;
    return;
  }
  float m = *std::max_element(bands.data, bands.data + N);
  if (normaliseByMax) {
    const float inv = 1 / m;
    for (int n = 0; n < N; ++n)
      bands.data[n] *= inv;
    m = *std::max_element(bands.data, bands.data + N);
  }
  // The floor keeps the logarithm finite for empty bands and limits the range: with a maximum of
  // 1, no value drops below log(0.001), about -6.9.
  const float floor = 0.001f * m;
  for (int n = 0; n < N; ++n)
    bands.data[n] = std::log(std::max(bands.data[n], floor));
  for (int j = 0; j < K; ++j) {
    float s = 0;
    for (int n = 0; n < N && n < D.rows; ++n)
      s += bands.data[n] * D(n, j);
    out[j] = s;
  }
}

} // namespace quenorcommon_float

namespace quenordescriptor_float {
namespace utils {

void FD_MFCC::init(const AbstractDescriptor &self, const AbstractDescriptor &model)
{
  const int N = model.dimensions, K = self.dimensions;
  mfcc.reset();
  mfcc = std::make_unique<quenorcommon_float::MfccFromMel>(N, K, includeFirst, normaliseByMax);
  work.resize(std::max(N, 0));
}

void FD_MFCC::operator()(const ModelingSpace::FrameReader &model,
                         const ModelingSpace::FrameWriter &writer)
{
  const dorix::DoriXMatrix<float> &m = model.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  if (m.rows <= 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  const float mx = *std::max_element(m.data, m.data + m.rows);
  if (mx == 0) {
    std::fill(out.data, out.data + out.rows * out.cols, 0.0f);
    return;
  }
  const int n = std::min(m.rows, work.length);
  std::copy(m.data, m.data + n, work.data);
  dorix::VectorRange<float> bands(work.data, n);
  (*mfcc)(bands, dorix::VectorSlice<float>(out.data, out.rows, 1));
}

} // namespace utils
} // namespace quenordescriptor_float
