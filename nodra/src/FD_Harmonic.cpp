/*
 * Goes from an FFT frame to harmonic descriptors in a chain of frame processors: a fundamental is
 * estimated, spectral peaks are matched to its harmonics, and the resulting table of partials is
 * reduced, rescaled and finally summed up as inharmonicity. The tables are column-major with one
 * row per partial, and maps give the column of each quantity, negative meaning absent. Later
 * stages mark the columns they need through request_variations before init hands over the maps,
 * which must stay valid because several stages keep only the pointer.
 */
#include "nodra/FD_Harmonic.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "libfft/libfft.h"

namespace quenordescriptor_float {
namespace utils {

static_assert(sizeof(QuenorF0::struct_fft) == 2 * sizeof(float),
              "the estimator's bins are read as pairs of floats");

namespace {
// Indices into the column maps: map[kFreq] is the column that holds frequency, or negative when it
// is not stored.
enum { kAmp = 0, kFreq = 1, kPhase = 2 };
enum { kLinAmp = 0, kLinFreq = 1, kPowAmp = 2, kLogAmp = 3, kLogFreq = 4 };
} // namespace

// ---- fundamental frequency

FD_F0::FD_F0(float sampleRate, float maxFreq, float f0Min, float f0Max, float ampThreshold)
{
  // Together these checks demand that 0, f0Min, f0Max, maxFreq and sampleRate never descend in
  // that order, before the estimator is given a value.
  if (maxFreq < 0 || maxFreq > sampleRate)
    throw std::runtime_error("invalid max frequency specified for f0 analysis");
  if (f0Min < 0 || f0Min > maxFreq)
    throw std::runtime_error("invalid min range specified for f0 analysis");
  if (f0Min > f0Max || f0Max < 0 || f0Max > maxFreq)
    throw std::runtime_error("invalid max range specified for f0 analysis");
  if (ampThreshold < 0)
    throw std::runtime_error("invalid amp threshold specified for f0 analysis");
  estimator.initConfig();
  estimator.setUseHistoFlag(true);
  estimator.setDelta_f0Param(0.4f);
  estimator.setSRateParam(sampleRate);
  estimator.setAmpThreshParam(ampThreshold);
  estimator.setSubDivParam(2.0);
  estimator.setScoreParams(0.26, 0.14, 40.0, 1, 0.5);
  estimator.setFreqParams(maxFreq, f0Min, f0Max, -1.0);
  for (auto &row : results)
    for (auto &r : row)
      r = QuenorF0::struct_resultats{};
  for (auto &row : alternatives)
    for (auto &r : row)
      r = QuenorF0::struct_resultats{};
}

FD_F0::~FD_F0() = default;

void FD_F0::init(float sampleRate, int fftSize)
{
  estimator.setFFTSizeParam(fftSize, fftSize / 2 + 1);
  estimator.completeInitialisations();
  estimator.adjustArrays();
  bins.assign(static_cast<std::size_t>(fftSize / 2 + 1), QuenorF0::struct_fft{});
  const double maxFreq = estimator.getF0AnaMax();
  // Counts two floats per bin up to the bin of maxFreq, plus one bin more. With fftSize 1024,
  // 44100 Hz and maxFreq 4000, q is 92, used is 188 (bins 0 to 93) and the padding is 1026 - 188 =
  // 838.
  const double q = std::floor(static_cast<double>(fftSize) * maxFreq / sampleRate);
  const double used = std::fmin(2.0 * q + 4.0, static_cast<double>(fftSize));
  // Clamped at 0 because operator() takes a negative usedFloats to mean that init has not run.
  usedFloats = static_cast<int>(std::fmax(used, 0.0));
  padFloats = fftSize + 2 - usedFloats;
}

float FD_F0::choose(const QuenorF0::struct_resultats (*r)[5])
{
  // Only the first entry of each row is compared, and a tie keeps the lower row: scores 0.4, 0.7,
  // 0.7 pick row 1.
  int row = r[1][0].score > r[0][0].score ? 1 : 0;
  if (r[2][0].score > r[row][0].score)
    row = 2;
  return r[row][0].f0;
}

void FD_F0::operator()(const ModelingSpace::FrameReader &fft,
                       const ModelingSpace::FrameWriter &writer)
{
  if (usedFloats < 0) { // not initialised
    writer.frame().data[0] = 0;
    return;
  }
  const dorix::DoriXMatrix<float> &in = fft.latest();
  float *b = reinterpret_cast<float *>(bins.data());
  const int total = static_cast<int>(2 * bins.size());
  const int n = std::min(in.rows * in.cols, total);
  std::copy(in.data, in.data + n, b);
  std::fill(b + n, b + total, 0.0f);
  libfft::carpactopol(b, b + usedFloats, b);
  // Bins above the used range still hold unconverted input, so they are cleared before the
  // estimator reads the whole array.
  std::fill(b + usedFloats, b + usedFloats + padFloats, 0.0f);
  estimator.f0_sur_un_spectre(0.0, bins.data(), results, alternatives);
  writer.frame().data[0] = choose(results);
}

float FD_F0::min_f0() const
{
  return static_cast<float>(estimator.getF0Min());
}

// ---- harmonic mapping

struct FD_HarmonicMapping::Impl {
  Hd4::PartialSet peaks{256};
  Hd4::PartialSet harmonics{256};
  std::vector<float> spectrum;
  std::vector<float> magnitudes;
  std::vector<float> phases;
  float sampleRate;
  float gain = -1;
  int windowSize;
  int fftSize = 0;
  int maxPartials = 0;
  const int *map = nullptr;
};

FD_HarmonicMapping::FD_HarmonicMapping(const ModelingSpace &space) : impl(new Impl)
{
  impl->sampleRate = space.sampleRate;
  impl->windowSize = space.frameLength;
}

FD_HarmonicMapping::~FD_HarmonicMapping() = default;

void FD_HarmonicMapping::init(int fftSize, float gain, float f0Min, const int *ownMap)
{
  Impl &m = *impl;
  m.fftSize = fftSize;
  m.spectrum.resize(static_cast<std::size_t>(std::max(fftSize, 0)), 0.0f);
  m.gain = gain;
  m.magnitudes.resize(static_cast<std::size_t>(std::max(fftSize / 2, 0)));
  m.phases.resize(static_cast<std::size_t>(std::max(fftSize / 2, 0)));
  m.peaks.reserve(fftSize / 4);
  // In double: an f0 minimum of 0 gives an infinite quotient.
  const double partials = std::nearbyint(static_cast<double>(m.sampleRate) / (2.0 * f0Min));
  // Harmonics of f0Min that fit up to Nyquist, capped by the FFT size: 44100 Hz and f0Min 50 give
  // 441, which fftSize 1024 limits to 256.
  m.maxPartials = static_cast<int>(std::fmin(partials, static_cast<double>(fftSize / 4)));
  m.harmonics.reserve(m.maxPartials);
  m.map = ownMap;
}

int FD_HarmonicMapping::max_partials() const
{
  return impl->maxPartials;
}

// A partial's row is its index in the set, not its ident. Partials in state 2 or 3 are counted,
// and the first one whose ident is count - 1 sets the number of rows; if there is none, the frame
// is a single row of zeros.
void FD_HarmonicMapping::write_frame(const Hd4::PartialSet &harmonics, const int *map,
                                     dorix::DoriXMatrix<float> &out)
{
  const int size = harmonics.size();
  int count = 0;
  for (int i = 0; i < size; ++i)
    if (harmonics[i].state == 2 || harmonics[i].state == 3)
      ++count;
  int last = -1;
  if (count > 0)
    for (int i = 0; i < size; ++i)
      if (harmonics[i].ident == count - 1) {
        last = i;
        break;
      }
  const int cols = out.cols;
  out.resize(last < 0 ? 1 : last + 1, cols, 0.0f);
  std::fill(out.data, out.data + out.rows * cols, 0.0f);
  if (last < 0)
    return;
  const int ld = out.rows;
  for (int j = 1; j < count; ++j)
    for (int k = 0; k <= last; ++k) {
      const Hd4::PartialSet::PartialParam &p = harmonics[k];
      if (p.ident != j)
        continue;
      if (map[kAmp] >= 0)
        out.data[map[kAmp] * ld + k] = p.amp;
      if (map[kFreq] >= 0)
        out.data[map[kFreq] * ld + k] = p.freq;
      if (map[kPhase] >= 0)
        out.data[map[kPhase] * ld + k] = p.phase;
      break;
    }
}

void FD_HarmonicMapping::operator()(const ModelingSpace::FrameReader &fft,
                                    const ModelingSpace::FrameReader &f0,
                                    const ModelingSpace::FrameWriter &writer)
{
  Impl &m = *impl;
  const dorix::DoriXMatrix<float> &in = fft.latest();
  const int n = std::min(in.rows, m.fftSize);
  std::copy(in.data, in.data + n, m.spectrum.begin());
  std::fill(m.spectrum.begin() + n, m.spectrum.end(), 0.0f);
  // In a packed real FFT slot 1 is the Nyquist term, not the imaginary part of bin 0, so it is
  // cleared before peak detection.
  if (m.fftSize > 1)
    m.spectrum[1] = 0;
  Hd4::Hd4DetectSpectralPeaks2(m.spectrum.data(), m.peaks, m.sampleRate, m.fftSize, m.windowSize,
                               m.gain, 0, m.magnitudes, m.phases);
  Hd4::Hd4Seeve(m.peaks, m.harmonics, f0.latest().data[0], 50, m.sampleRate, -1, 0.0);
  write_frame(m.harmonics, m.map, writer.frame());
}

// ---- harmonic model

void FD_HarmonicModel::request_variations(MultiVariationDescriptor<3> &mapping,
                                          MultiVariationDescriptor<3> &own) const
{
  for (int k = 0; k < 3; ++k)
    if (own[k] >= 0)
      mapping[k] = 0;
}

// Lists the source columns in k order and checks whether both maps agree entirely. With mappingMap
// {0, 1, 2} and ownMap {0, -1, 1}, columns becomes {0, 2} and directCopy false, so operator()
// picks columns one by one.
void FD_HarmonicModel::init(const int *mappingMap, const int *ownMap)
{
  columnCount = 0;
  directCopy = true;
  for (int k = 0; k < 3; ++k) {
    if (ownMap[k] >= 0) {
      columns[columnCount++] = mappingMap[k];
      if (mappingMap[k] != ownMap[k])
        directCopy = false;
    } else if (mappingMap[k] >= 0) {
      directCopy = false;
    }
  }
}

void FD_HarmonicModel::operator()(const ModelingSpace::FrameReader &mapping,
                                  const ModelingSpace::FrameWriter &writer) const
{
  const dorix::DoriXMatrix<float> &in = mapping.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  if (directCopy) {
    out.resize(in.rows, in.cols, 0.0f);
    std::copy(in.data, in.data + in.rows * in.cols, out.data);
    return;
  }
  const int cols = out.cols, rows = in.rows;
  out.resize(rows, cols, 0.0f);
  std::fill(out.data, out.data + rows * cols, 0.0f);
  // Output column i takes the i-th wanted source, which relies on own columns being numbered in k
  // order.
  for (int i = 0; i < columnCount && i < cols; ++i) {
    const int c = columns[i];
    if (c < 0 || c >= in.cols)
      continue;
    std::copy(in.data + c * rows, in.data + (c + 1) * rows, out.data + i * rows);
  }
}

// ---- harmonic multi-spectrum

void FD_HarmonicMultiSpectrum::request_variations(MultiVariationDescriptor<3> &model,
                                                  MultiVariationDescriptor<5> &own)
{
  map = own.map;
  if (own[kLinAmp] >= 0 || own[kPowAmp] >= 0 || own[kLogAmp] >= 0) {
    needsAmplitude = true;
    model[kAmp] = 0;
  }
  if (own[kLinFreq] >= 0 || own[kLogFreq] >= 0)
    model[kFreq] = 0;
}

void FD_HarmonicMultiSpectrum::init(int columns, bool, const int *model)
{
  ownColumns = columns;
  modelMap = model;
}

void FD_HarmonicMultiSpectrum::operator()(const ModelingSpace::FrameReader &model,
                                          const ModelingSpace::FrameWriter &writer) const
{
  const dorix::DoriXMatrix<float> &in = model.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = std::max(0, std::min(maxHarmonics, in.rows));
  // Amplitude is taken from column 0 without a map lookup, which relies on it being the model's
  // first column; frequency is looked up and may be absent.
  const float *a = in.data;
  const int fc = modelMap ? modelMap[kFreq] : -1;
  const float *f = fc >= 0 && fc < in.cols ? in.data + fc * in.rows : nullptr;
  float c = 0;
  if (n > 0 && map[kLogAmp] >= 0) {
    float S = 0;
    for (int i = 0; i < n; ++i)
      S += a[i];
    c = S != 0 ? 1.0f / S : 0.0f;
  }
  const int cols = out.cols;
  // Output columns are n apart while input columns stay in.rows apart, even when maxHarmonics cuts
  // the table short.
  out.resize(n, cols, 0.0f);
  std::fill(out.data, out.data + n * cols, 0.0f);
  float *o = out.data;
  for (int i = 0; i < n; ++i) {
    if (needsAmplitude) {
      const float ai = a[i];
      if (map[kLinAmp] >= 0)
        o[map[kLinAmp] * n + i] = ai;
      if (map[kPowAmp] >= 0)
        o[map[kPowAmp] * n + i] = ai * ai;
      if (map[kLogAmp] >= 0) {
        const float r = ai * c;
        // The share of the total is expressed relative to P0, with smaller values floored at 0: r
        // = 100 * P0 gives 40.
        o[map[kLogAmp] * n + i] = (ai == 0 || r < P0) ? 0.0f : 20.0f * std::log10(r / P0);
      }
    }
    if (f) {
      const float fi = f[i];
      // Scaled so that 1000 maps to 0; frequencies of 0 or less also write 0, which keeps them out
      // of log10.
      if (map[kLogFreq] >= 0)
        o[map[kLogFreq] * n + i] = fi > 0 ? std::log10(fi * 0.001f) * LOG2OF10 : 0.0f;
      if (map[kLinFreq] >= 0)
        o[map[kLinFreq] * n + i] = fi;
    }
  }
}

// ---- inharmonicity

void FD_Inharmonicity::request_variations(MultiVariationDescriptor<5> &multiSpectrum)
{
  // Marks both columns as wanted, since operator() uses their map entries without checking for a
  // negative one.
  multiSpectrum[kLinFreq] = 0;
  multiSpectrum[kPowAmp] = 0;
}

void FD_Inharmonicity::init(const int *multiSpectrumMap)
{
  map = multiSpectrumMap;
}

void FD_Inharmonicity::operator()(const ModelingSpace::FrameReader &multiSpectrum,
                                  const ModelingSpace::FrameReader &f0,
                                  const ModelingSpace::FrameWriter &writer) const
{
  const dorix::DoriXMatrix<float> &in = multiSpectrum.latest();
  float &result = writer.frame().data[0];
  const int N = in.rows;
  // Set first, so that an empty table or one whose powers sum to 0 reports 0 and W is never a zero
  // divisor.
  result = 0;
  if (N < 1)
    return;
  const float *f = in.data + map[kLinFreq] * N;
  const float *p = in.data + map[kPowAmp] * N;
  const float F0 = f0.latest().data[0];
  float W = 0;
  for (int i = 0; i < N; ++i)
    W += p[i];
  if (W == 0)
    return;
  // Power-weighted mean distance of row i from (i + 1) * F0, in units of half of F0. With F0 =
  // 100, f = {100, 210} and both powers 1, s is 10 and the result is 0.02 * 10 / 2 = 0.1.
  float s = 0;
  for (int i = 0; i < N; ++i)
    s += std::fabs(f[i] - static_cast<float>(i + 1) * F0) * p[i];
  result = (2.0f / F0) * s / W;
}

} // namespace utils
} // namespace quenordescriptor_float
