/*
 * Computes hearing-related features from spectra: a middle-ear weighting, a mapping of bins to
 * bands, and loudness, specific loudness, sharpness and spread taken from the bands.
 * FD_PerceptualMapping works either with a MelMap or with a sparse bank of user-defined bands,
 * depending on which init was called. Outputs are chosen through index maps, where a negative
 * entry means not requested and other entries name the output column.
 * FD_PerceptualMultiSpectrum::request_variations has to run before the mapping's init, because it
 * may ask for centre frequencies.
 */
#include "nodra/Perceptual.h"

#include <algorithm>
#include <cmath>

#include "dorix/base_algo/interp1.h"

namespace quenordescriptor_float {
namespace utils {

// Paired by index with the table below and kept in ascending order for interpolation. init copies
// both with a literal 23, so a change of length has to be made there too.
const float middleEarFrequencies[23] = {0.0001f, 20,   30,   50,    70,    100,   200,  300,
                                        500,     700,  1000, 1250,  1650,  2000,  2500, 2900,
                                        3650,    5000, 8000, 10000, 11025, 24000, 30000};
const float middleEarAmplitudesDB[23] = {99,   39,    26,    18,    15,   12.5f, 8,     6,
                                         3.5f, 2.75f, 2.5f,  2.75f, 3.5f, 8.5f,  10.5f, 8,
                                         6,    5.5f,  11.5f, 10,    13,   40,    120};

namespace {
// Matrices are stored column by column, so a column is one contiguous run of m.rows values.
inline const float *col(const dorix::DoriXMatrix<float> &m, int c)
{
  return m.data + static_cast<long>(c) * m.rows;
}
inline float *col(dorix::DoriXMatrix<float> &m, int c)
{
  return m.data + static_cast<long>(c) * m.rows;
}
} // namespace

void FD_MiddleEarFiltering::init(int binCount, float maxFrequency, float scale)
{
  const int n = std::max(binCount, 0);
  gains = dorix::DoriXVector<float>(n, 0.0f, true);
  if (n == 0)
    return;
  dorix::DoriXVector<float> fx(23, 0.0f, true), gy(23, 0.0f, true), f(n, 0.0f, true);
  for (int i = 0; i < 23; ++i) {
    fx[i] = middleEarFrequencies[i];
    // The table holds losses in dB, so the sign is flipped to get gains. At 1000 Hz, 2.5 dB of
    // loss becomes 10^(-0.125), about 0.75, before scaling.
    gy[i] = -middleEarAmplitudesDB[i];
  }
  for (int i = 0; i < n; ++i)
    f[i] = static_cast<float>(i) / static_cast<float>(n) * maxFrequency;
  dorix::base_algo::interp1m(fx, gy, f, gains);
  for (int i = 0; i < n; ++i)
    gains[i] = std::pow(10.0f, gains[i] / 20) * scale;
  // Bin 0 lies at 0 Hz, below the first table frequency, so its interpolated value is replaced and
  // the constant part is removed.
  gains[0] = 0;
}

void FD_MiddleEarFiltering::operator()(const Reader &reduced, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = reduced.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  // The source frame interleaves real and imaginary parts, hence two rows per bin.
  const int rows = std::min(out.rows, std::min(gains.length, s.rows / 2));
  for (int k = 0; k < rows; ++k) {
    const float re = s.data[2 * k], im = s.data[2 * k + 1];
    out.data[k] = gains[k] * std::sqrt(re * re + im * im);
  }
}

// Stores the filters back to back in weights, each with its bin count and its start relative to
// the end of the previous filter. With w = 100, a band of 250 to 500 covers bins 3 to 5 and stores
// 3, 3; a following band of 500 to 1000 starts at bin 5 and stores -1, 6.
FD_PerceptualMapping::SparseFilterBank::SparseFilterBank(const dorix::DoriXMatrix<float> &b,
                                                         int binCount, float maxFrequency)
    : SparseFilterBankBase(b.cols)
{
  const float w = maxFrequency / static_cast<float>(binCount);
  int E = 0;
  for (int i = 0; i < b.cols; ++i) {
    const float lo = b(0, i), hi = b(1, i);
    const int K = static_cast<int>(std::ceil(lo / w));
    // The source frame holds bins 0 .. binCount - 1: the last bin is clamped.
    const int J = std::min(static_cast<int>(std::floor(hi / w)), binCount - 1);
    // A band too narrow to contain a bin adds no weights and leaves E alone, so the next offset
    // still counts from the last filter that has bins.
    if (J < K)
      continue;
    bands(0, i) = K - E;
    bands(1, i) = J - K + 1;
    const float ml = std::log(1 + lo / 700), mh = std::log(1 + hi / 700);
    for (int k = K; k <= J; ++k) {
      const float mb = std::log(1 + static_cast<float>(k) * w / 700);
      // A triangle on the logarithmic scale: 0 at both edges and 2 halfway between them.
      weights.push_back(2 - 4 * std::fabs(0.5f - (mb - ml) / (mh - ml)));
    }
    E = J + 1;
  }
}

void FD_PerceptualMapping::init(int bandCount, int binCount, float maxFrequency, const int *ownMap)
{
  map = ownMap;
  sparse.reset();
  mel.reset();
  // Doubling both values keeps the bin width at maxFrequency / binCount: 128 bins up to 4000 Hz
  // give 8000 / 256 = 31.25 Hz.
  mel = std::make_unique<quenorcommon_float::MelMap>(bandCount, 2 * binCount, 2 * maxFrequency);
  if (forceCenters || map[1] >= 0) {
    centerFrequencies = dorix::DoriXVector<float>(bandCount, 0.0f, true);
    dorix::VectorRange<float> out(centerFrequencies.data, centerFrequencies.length);
    mel->centerFrequencies(out);
  }
}

void FD_PerceptualMapping::init(const dorix::DoriXMatrix<float> &b, int binCount,
                                float maxFrequency, const int *ownMap)
{
  map = ownMap;
  mel.reset();
  sparse.reset();
  sparse = std::make_unique<SparseFilterBank>(b, binCount, maxFrequency);
  if (forceCenters || map[1] >= 0) {
    const float w = maxFrequency / static_cast<float>(binCount);
    centerFrequencies = dorix::DoriXVector<float>(b.cols, 0.0f, true);
    int E = 0, at = 0;
    for (int i = 0; i < b.cols; ++i) {
      const int offset = sparse->bands(0, i), count = sparse->bands(1, i);
      int best = -1;
      float bw = 0;
      // Rebuilds absolute bin numbers from the relative offsets, the same way the filter bank
      // constructor produced them.
      const int first = E + offset;
      for (int k = 0; k < count; ++k) {
        const float v = sparse->weights[at + k];
        if (v > 0 && v > bw) {
          bw = v;
          best = first + k;
        }
      }
      // The centre is the bin with the largest weight, the lower one on a tie. A band without such
      // a bin gets a frequency above the last bin.
      centerFrequencies[i] =
          best >= 0 ? static_cast<float>(best) * w : static_cast<float>(binCount + 1) * w;
      if (count > 0)
        E = first + count;
      at += count;
    }
  }
}

void FD_PerceptualMapping::operator()(const Reader &spectrum, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = spectrum.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  // If only the compressed output is wanted, its own column first holds the plain band sums and is
  // then raised to the power in place.
  const int b = map[0] >= 0 ? map[0] : map[2];
  if (map[0] >= 0 || map[2] >= 0) {
    float *dst = col(out, b);
    if (mel) {
      const dorix::VectorRange<float> src(const_cast<float *>(s.data), s.rows);
      dorix::VectorRange<float> bands(dst, out.rows);
      (*mel)(src, bands);
    } else if (sparse) {
      int pos = 0, at = 0;
      for (int r = 0; r < out.rows && r < sparse->bands.cols; ++r) {
        const int offset = sparse->bands(0, r), count = sparse->bands(1, r);
        float sum = 0;
        if (count > 0) {
          // pos follows E from the constructor, so a negative offset steps back into bins shared
          // with the previous band.
          pos += offset;
          for (int k = 0; k < count; ++k)
            sum += sparse->weights[at + k] * s.data[pos + k];
          pos += count;
          at += count;
        }
        dst[r] = sum;
      }
    }
  }
  if (map[2] >= 0) {
    const float *src = col(out, b);
    float *dst = col(out, map[2]);
    for (int r = 0; r < out.rows; ++r)
      dst[r] = std::pow(src[r], 0.46f);
  }
  if (map[1] >= 0)
    std::copy(centerFrequencies.begin(),
              centerFrequencies.begin() + std::min(out.rows, centerFrequencies.length),
              col(out, map[1]));
}

void FD_PerceptualMultiSpectrum::request_variations(FD_PerceptualMapping &mapping,
                                                    MultiVariationDescriptor<3> &modelMap,
                                                    const MultiVariationDescriptor<5> &ownMap)
{
  map = ownMap.map;
  // Entries 0, 2 and 3 are the ones that need band amplitudes, so any of them requests the model's
  // column 0. The branch below does the same when needAmplitudes was already set.
  if (map[0] >= 0 || map[2] >= 0 || map[3] >= 0) {
    needAmplitudes = true;
    modelMap[0] = 0;
  } else if (needAmplitudes) {
    modelMap[0] = 0;
  }
  if (map[1] >= 0)
    modelMap[1] = 0;
  if (map[4] >= 0)
    mapping.forceCenters = true;
}

void FD_PerceptualMultiSpectrum::init(const FD_PerceptualMapping &mapping, const int *modelMap,
                                      int rowCount)
{
  n = rowCount;
  sourceMap = modelMap;
  if (map[4] < 0)
    return;
  logFrequencies.resize(n);
  for (int i = 0; i < n; ++i) {
    // Needs the mapping's centre frequencies, so the mapping must be initialised first. 1000 Hz
    // maps to 0, and a missing or zero centre also gives 0 instead of an infinite logarithm.
    const float f = i < mapping.centerFrequencies.length ? mapping.centerFrequencies[i] : 0.0f;
    logFrequencies[i] = f > 0 ? std::log10(f * 0.001f) * LOG2OF10 : 0.0f;
  }
}

void FD_Loudness::operator()(const Reader &model, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &m = model.latest();
  const float *x = col(m, column);
  float s = 0;
  for (int j = 0; j < m.rows; ++j)
    s += x[j];
  writer.frame().data[0] = s;
}

namespace {
// Replacing a loudness of 0 by 1 lets callers divide without a check; in a silent frame the band
// values of 0 then stay 0.
float loudnessOrOne(const Reader &loudness)
{
  const float N = loudness.latest().data[0];
  return N == 0 ? 1.0f : N;
}
} // namespace

void FD_RelativeSpecificLoudness::operator()(const Reader &loudness, const Reader &model,
                                             const Writer &writer) const
{
  const float N = loudnessOrOne(loudness);
  const dorix::DoriXMatrix<float> &m = model.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const float *x = col(m, column);
  for (int j = 0; j < m.rows && j < out.rows; ++j)
    out.data[j] = x[j] / N;
}

void FD_Sharpness::operator()(const Reader &loudness, const Reader &model,
                              const Writer &writer) const
{
  const float N = loudnessOrOne(loudness);
  const dorix::DoriXMatrix<float> &m = model.latest();
  const float *x = col(m, column);
  float s = 0;
  for (int j = 0; j < m.rows; ++j) {
    const float z = static_cast<float>(j + 1);
    // Bands are weighted by their 1-based number z, with an extra exponential factor from z = 15
    // on: about 0.86 there and 1.02 at z = 16.
    const float g = j <= 13 ? 1.0f : 0.066f * std::exp(0.171f * z);
    s += g * z * x[j] / N;
  }
  writer.frame().data[0] = m.rows > 0 ? 0.11f * s : 0.0f;
}

void FD_TimbralSpread::operator()(const Reader &loudness, const Reader &model,
                                  const Writer &writer) const
{
  const float N = loudnessOrOne(loudness);
  const dorix::DoriXMatrix<float> &m = model.latest();
  if (m.rows <= 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  const float *x = col(m, column);
  const float M = *std::max_element(x, x + m.rows);
  // The share of loudness outside the strongest band. Four equal bands give (4 - 1) / 4 = 0.75,
  // squared 0.5625; a single active band gives 0, and a silent frame gives 1 because N is then
  // taken as 1.
  const float r = (N - M) / N;
  writer.frame().data[0] = r * r;
}

} // namespace utils
} // namespace quenordescriptor_float
