/*
 * Turns packed FFT frames into chroma vectors by folding energy from different octaves onto pitch
 * classes. FD_Chroma squares a frame into a power spectrum, scales it and hands it to ChromaNote,
 * whose filter bank is read by ComplexChromanoteFilter. That filter thins out its own copy of the
 * spectrum in optional steps, then multiplies it by the bank. FD_Chroma::init has to run before
 * the first frame, since it creates the buffers and objects that the frame path uses.
 */
#include "nodra/Chroma.h"

#include <algorithm>
#include <stdexcept>

#include "dorix/base_algo/iunique.h"
#include "dorix/shf/circshift.h"

namespace quenorcommon_float {

namespace {
// Floored modulo, so -3 by 12 gives 9. The quotient is nudged up by about one float epsilon: an x
// one step below 12 counts as having reached 12, and the result is about -1e-6 instead of
// 11.999999.
inline float libmod(float x, float y)
{
  if (y == 0)
    return x;
  return x - y * std::floor(x * (1 + 1.1920929e-07f) / y);
}
inline float maxOf(const float *p, int n)
{
  if (n <= 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  return *std::max_element(p, p + n);
}
} // namespace

void Fcreatefilter_chromaband(int N, float sr, float fmin, float fmax, float res, float tuning,
                              dorix::DoriXMatrix<float> &out)
{
  const int half = N / 2;
  const int rows = half + 1;
  std::vector<float> f(static_cast<std::size_t>(rows));
  for (int k = 0; k < rows; ++k)
    f[static_cast<std::size_t>(k)] = static_cast<float>(k) / static_cast<float>(N) * sr;
  int i0 = static_cast<int>(std::lower_bound(f.begin(), f.end(), fmin) - f.begin());
  // A bin exactly at fmin is left out too; with fmin 0 this drops bin 0, whose log2 would be minus
  // infinity.
  if (i0 < rows && f[static_cast<std::size_t>(i0)] == fmin)
    ++i0;
  int i1 = half - 1;
  for (int k = i0; k <= half - 1; ++k)
    if (f[static_cast<std::size_t>(k)] >= fmax) {
      i1 = k - 1;
      break;
    }
  const int nb = static_cast<int>(std::round(12 / res));
  std::vector<float> lo, hi, wlo, whi;
  for (int k = i0; k <= i1; ++k) {
    const float m = 69 + 12 * std::log2(f[static_cast<std::size_t>(k)] / tuning);
    // Position on a circle of nb steps: f equal to tuning gives m = 69, remainder 9, hence p = 9
    // for res 1 and p = 18 for res 0.5.
    float p = libmod(m, 12) * (1 / res);
    // The library modulo can fall a hair below 0: such a bin sits at 0.
    if (p < 0)
      p = 0;
    // Each bin is shared by the two nearest classes, weighted by its distance to each. Classes
    // count from 1 and nb wraps to the first: with nb = 12 and p = 11.6, lo is 12 at distance 0.6
    // and hi is 1 at distance 0.4.
    const float l = std::floor(p), h = std::ceil(p);
    wlo.push_back(quenor::shf::common::FLfenetre(p - l));
    whi.push_back(quenor::shf::common::FLfenetre(h - p));
    lo.push_back((static_cast<int>(l) == nb ? 0.0f : l) + 1);
    hi.push_back((static_cast<int>(h) == nb ? 0.0f : h) + 1);
  }
  dorix::DoriXVector<float> U;
  dorix::base_algo::iunique(lo.data(), lo.data() + lo.size(), U);
  out = dorix::DoriXMatrix<float>(rows, std::max(nb, 0), 0.0f);
  // The column of a class is its rank among the distinct lower classes, so class c gets column c -
  // 1 when classes 1 to nb all occur in lo. The search needs U in ascending order.
  const auto position = [&U](float v) {
    return static_cast<int>(std::lower_bound(U.begin(), U.end(), v) - U.begin());
  };
  for (int k = i0; k <= i1; ++k) {
    const std::size_t q = static_cast<std::size_t>(k - i0);
    const int c = position(lo[q]), c2 = position(hi[q]);
    if (c < nb && c < U.length)
      out(k, c) = wlo[q];
    if (c2 < nb && c2 < U.length)
      out(k, c2) = whi[q];
  }
  for (int k = 0; k < rows; ++k) {
    float s = 0;
    for (int c = 0; c < out.cols; ++c)
      s += out(k, c);
    // Rows outside the band are all zero and stay so; the others are scaled to sum to 1.
    if (s != 0)
      for (int c = 0; c < out.cols; ++c)
        out(k, c) /= s;
  }
  if (res != 1) {
    // Half the extra columns per semitone, rounded up: res 0.5 gives 1, res 0.25 gives ceil(1.5) =
    // 2.
    const int s = static_cast<int>(std::ceil((1 / res - 1) * 0.5f));
    dorix::shf::circshift(out, s);
  }
}

// Lists local maxima as ascending 1-based indices. A peak must exceed its left neighbours but only
// equal its right ones, so a plateau reports its first sample: {1, 3, 3, 2} with halfWidth 1 and
// threshold 0 yields 2 alone.
void Fcomparepics2(const dorix::VectorRange<const float> &xr, int halfWidth, int meanHalfWidth,
                   float threshold, dorix::dorix_indices::FortranIndex &peaks)
{
  peaks.resize(0);
  peaks.column = true;
  const float *x = xr.data;
  const int n = xr.length;
  if (n == 0)
    return;
  if (n == 1) {
    peaks.push_back(1);
    return;
  }
  if (n == 2) {
    if (x[0] != x[1])
      peaks.push_back(x[0] > x[1] ? 1 : 2);
    return;
  }
  const float mn = *std::min_element(x, x + n);
  const auto accept = [&](int i) {
    const float v = x[i];
    for (int j = std::max(0, i - halfWidth); j < i; ++j)
      if (!(v > x[j]))
        return false;
    for (int j = i + 1; j <= std::min(n - 1, i + halfWidth); ++j)
      if (!(v >= x[j]))
        return false;
    if (threshold > 0) {
      const int a = std::max(0, i - meanHalfWidth), b = std::min(n - 1, i + meanHalfWidth);
      float s = 0;
      for (int j = a; j <= b; ++j)
        s += x[j];
      if (!(v > threshold * (s / static_cast<float>(b - a + 1) - mn)))
        return false;
    }
    return true;
  };
  if (x[0] > x[1] && accept(0))
    peaks.push_back(1);
  for (int i = 1; i <= n - 2; ++i)
    if (x[i] > x[i - 1] && x[i] >= x[i + 1]) {
      if (accept(i))
        peaks.push_back(i + 1);
      // The next sample is not above this one, so it cannot be a peak, even if this candidate was
      // rejected.
      ++i;
    }
  if (x[n - 1] > x[n - 2] && accept(n - 1))
    peaks.push_back(n);
}

// Keeps only the address of bank, so the matrix must outlive the filter; limits is read here and
// not kept.
ComplexChromanoteFilter::ComplexChromanoteFilter(int fftSize, float sampleRate, bool normSpec,
                                                 int scale_,
                                                 const dorix::VectorRange<const float> *limits,
                                                 float sfm, float floorR, int peakD,
                                                 const dorix::DoriXMatrix<float> &bank,
                                                 bool normOut)
    : filterBank(&bank),
      sfmThreshold(sfm),
      floorRatio(floorR),
      peakDistance(peakD),
      scale(scale_),
      normalizeSpectrum(normSpec),
      normalizeOutput(normOut)
{
  const int half = fftSize / 2;
  if (limits) {
    const float step = sampleRate / static_cast<float>(fftSize);
    std::vector<float> g(static_cast<std::size_t>(half + 1));
    for (int k = 0; k <= half; ++k)
      g[static_cast<std::size_t>(k)] = static_cast<float>(k) * step;
    for (int i = 0; i < limits->length; ++i) {
      const float f = limits->data[i];
      // Snaps a limit to the nearest bin, ties going down: with bins 1000 Hz apart, 2500 lands on
      // bin 2 and 2600 on bin 3.
      int j = static_cast<int>(std::lower_bound(g.begin(), g.end(), f) - g.begin());
      if (j > half)
        j = half;
      else if (j > 0 &&
               g[static_cast<std::size_t>(j)] - f >= f - g[static_cast<std::size_t>(j - 1)])
        j = j - 1;
      bandBins.push_back(j);
    }
  }
  spectrum.resize(half + 1);
  if (peakDistance != 0) {
    peakSpectrum.resize(half + 1);
    peaks.storage->reserve(static_cast<std::size_t>(half / peakDistance + 1));
  }
}

void ComplexChromanoteFilter::compute(const dorix::VectorRange<const float> &S,
                                      dorix::VectorRange<float> chroma)
{
  const int n = std::min(S.length, spectrum.length);
  float *s = spectrum.data;
  std::copy(S.data, S.data + n, s);
  std::fill(chroma.data, chroma.data + chroma.length, 0.0f);
  if (normalizeSpectrum) {
    const float m = maxOf(s, n);
    if (m != 0)
      for (int k = 0; k < n; ++k)
        s[k] /= m;
  }
  if (scale == ChromaNote::Amplitude)
    for (int k = 0; k < n; ++k)
      s[k] = std::sqrt(s[k]);
  else if (scale == ChromaNote::Decibel)
    for (int k = 0; k < n; ++k)
      s[k] = 10 * std::log10(s[k]);
  // Clears bands whose flatness, geometric mean over arithmetic mean, exceeds the threshold. Equal
  // bins give about 1, while bins 1 and 0.01 give 0.1 / 0.505, about 0.2. Neighbouring bands share
  // their edge bin, so one cleared by the first band enters the next as 0.
  for (int c = 0; c + 1 < bandBins.length; ++c) {
    const int b0 = bandBins[c], b1 = std::min(bandBins[c + 1], n - 1);
    if (b1 < b0)
      continue;
    const int L = b1 - b0 + 1;
    float lg = 0, sum = 0;
    for (int k = b0; k <= b1; ++k) {
      lg += std::log(s[k] + 1.1920929e-07f);
      sum += s[k];
    }
    const float flat = std::exp(lg / static_cast<float>(L)) * static_cast<float>(L) / sum;
    if (flat > sfmThreshold)
      std::fill(s + b0, s + b1 + 1, 0.0f);
  }
  if (floorRatio != 0) {
    const float M = maxOf(s, n);
    for (int k = 0; k < n; ++k)
      if (s[k] < floorRatio * M)
        s[k] = 0;
  }
  if (peakDistance != 0) {
    Fcomparepics2(dorix::VectorRange<const float>(s, n), peakDistance, 4 * peakDistance, 0, peaks);
    std::fill(peakSpectrum.begin(), peakSpectrum.end(), 0.0f);
    for (int i = 0; i < peaks.length; ++i)
      peakSpectrum[peaks[i] - 1] = s[peaks[i] - 1];
    // After the swap spectrum.data is the other buffer, so s has to be fetched again before the
    // bank is applied.
    spectrum.swap(peakSpectrum);
    s = spectrum.data;
  }
  const dorix::DoriXMatrix<float> &F = *filterBank;
  const int nc = std::min(chroma.length, F.cols);
  for (int i = 0; i < nc; ++i) {
    float acc = 0;
    for (int k = 0; k < n && k < F.rows; ++k)
      acc += F(k, i) * s[k];
    chroma.data[i] = acc;
  }
  if (normalizeOutput) {
    const float m = maxOf(chroma.data, chroma.length);
    if (m != 0)
      for (int i = 0; i < chroma.length; ++i)
        chroma.data[i] /= m;
  }
}

// Fills the bank before building the filter, which keeps the bank's address. nbChroma becomes a
// step in semitones: 24 columns give 12 / 24 = 0.5.
void ChromaNote::init(int fftSize, float sampleRate, float fmin, float fmax, float nbChroma,
                      bool normalizeSpectrum, Scale scale,
                      const dorix::VectorRange<const float> *bandLimits, float sfmThreshold,
                      float floorRatio, int peakDistance, bool normalizeOutput, float tuning)
{
  Fcreatefilter_chromaband(fftSize, sampleRate, fmin, fmax, 12 / nbChroma, tuning, filterBank);
  filter.reset();
  filter = std::make_unique<ComplexChromanoteFilter>(fftSize, sampleRate, normalizeSpectrum, scale,
                                                     bandLimits, sfmThreshold, floorRatio,
                                                     peakDistance, filterBank, normalizeOutput);
}

void ChromaNote::compute(const dorix::VectorRange<const float> &powerSpectrum,
                         dorix::VectorRange<float> &chroma)
{
  filter->compute(powerSpectrum, chroma);
}

} // namespace quenorcommon_float

namespace quenordescriptor_float {
namespace utils {

void FD_Chroma::init(const ModelingSpace::ChromaInit &c, int chromaCount, int fftSize,
                     float sampleRate, float windowGain)
{
  // A gain of 0 makes operator() scale by the frame's maximum instead; with normalizeSpectrum set,
  // gain is left as it was.
  if (!c.normalizeSpectrum)
    gain = c.scale == 1 ? windowGain * windowGain : windowGain;
  power.resize(fftSize / 2 + 1);
  if (c.scale >= 3 || c.scale < 0)
    throw std::logic_error("Need to sync with ChromaInit::Scale");
  // Converts Hz to bins: 50 Hz with fftSize 4096 at 44100 Hz is 4.64, rounded to 5. Less than half
  // a bin becomes 0, which turns peak picking off.
  const int b =
      c.peakDistance > 0
          ? static_cast<int>(std::round(static_cast<float>(fftSize) * c.peakDistance / sampleRate))
          : 0;
  note.reset();
  note = std::make_unique<quenorcommon_float::ChromaNote>();
  const dorix::VectorRange<const float> bands(c.sfmBands.data, c.sfmBands.length);
  note->init(fftSize, sampleRate, c.lowFrequency, c.highFrequency, static_cast<float>(chromaCount),
             c.normalizeSpectrum, static_cast<quenorcommon_float::ChromaNote::Scale>(c.scale),
             c.sfmThreshold > 0 ? &bands : nullptr, c.sfmThreshold, c.floorRatio, b,
             c.normalizeOutput, c.tuning);
}

void FD_Chroma::operator()(const ModelingSpace::FrameReader &source,
                           const ModelingSpace::FrameWriter &writer)
{
  const dorix::DoriXMatrix<float> &X = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int nb = power.length;
  float *P = power.data;
  // Slot 0 holds the DC term and slot 1 the Nyquist term, both real; the rest are real and
  // imaginary pairs. For an FFT of 8, nb is 5, P[1] to P[3] use slots 2 to 7 and P[4] uses slot 1.
  P[0] = X.data[0] * X.data[0];
  for (int k = 1; k < nb - 1; ++k)
    P[k] = X.data[2 * k] * X.data[2 * k] + X.data[2 * k + 1] * X.data[2 * k + 1];
  if (nb > 1)
    P[nb - 1] = X.data[1] * X.data[1];
  if (gain != 0) {
    for (int k = 0; k < nb; ++k)
      P[k] *= gain;
  } else {
    const float m = *std::max_element(P, P + nb);
    if (m != 0)
      for (int k = 0; k < nb; ++k)
        P[k] *= 1 / m;
  }
  dorix::VectorRange<float> chroma(out.data, out.rows);
  note->compute(dorix::VectorRange<const float>(P, nb), chroma);
}

} // namespace utils
} // namespace quenordescriptor_float
