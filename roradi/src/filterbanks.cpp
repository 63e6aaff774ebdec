// Windows by type and the Bark and mel filter banks.
#include "roradi/filterbanks.h"

#include <algorithm>
#include <cmath>

#include "dorix/sig_proc/window.h"
#include "sizes.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using dorix::FalseType;

// Builds analysis windows chosen by a type code, and matrices with one row per band and one column
// per FFT bin that turn a spectrum into Bark or mel bands. Both bank builders take their output
// size from zeroBank and return early when it has no rows or columns. The Bark bank evaluates a
// sloped curve at every bin, while the mel bank lays triangles between equally spaced mel points
// and fills only the bins near them. Nothing is remembered between calls.
DoriXVector<double> h(int n)
{
  return dorix::sig_proc::hanning(n, true);
}

namespace {
DoriXVector<double> blackmanWindow(int n)
{
  return dorix::sig_proc::blackman(n);
}
DoriXVector<double> triangWindow(int n)
{
  return dorix::sig_proc::triang(n);
}
// Indexed by the integer value of the window type, so the order matters, and the range test in
// windowFunctionForType must follow the table's size.
const WindowFunction kWindowFunctions[3] = {h, blackmanWindow, triangWindow};

// bands x (N/2 + 1) zeros (no rows for a negative band count).
DoriXMatrix<float> zeroBank(int N, int bands)
{
  const int K = N / 2 + 1 > 0 ? N / 2 + 1 : 0;
  const int B = bands > 0 ? bands : 0;
  roradi::checkedSize(B, K);
  return DoriXMatrix<float>(B, K, 0.0f);
}

// A whole bin position held to 0 .. K.
int binIndex(float x, int K)
{
  // The negated test also sends NaN to 0, since converting NaN to int is undefined. The bound
  // below does the same job for values too large for an int.
  if (!(x > 0))
    return 0;
  return x >= static_cast<float>(K) ? K : static_cast<int>(x);
}
} // namespace

WindowFunction windowFunctionForType(WindowType type)
{
  const int t = static_cast<int>(type);
  if (t < 0 || t > 2)
    throw "unrecognised window type";
  return kWindowFunctions[t];
}

float MelHZConverter::hz2mel(float f, bool htk)
{
  if (htk)
    return 2595.0f * std::log10(1.0f + f / 700.0f);
  // Without htk the scale is linear below brkfrq and logarithmic from there up, starting at brkpt
  // because log(1) is 0.
  if (f < brkfrq)
    return f / fsp;
  return brkpt + std::log(f / brkfrq) / lnLogstep;
}

DoriXMatrix<float> fft2bark(int N, float sampleRate, int bands, float width, float minFreq,
                            float maxFreq)
{
  DoriXMatrix<float> out = zeroBank(N, bands);
  const int B = out.rows, K = out.cols;
  if (B == 0 || K == 0)
    return out;
  std::vector<float> bark(static_cast<std::size_t>(K));
  const float df = sampleRate / static_cast<float>(N);
  float freq = 0;
  for (int k = 0; k < K; ++k) {
    bark[static_cast<std::size_t>(k)] = BarkHZConverter::hz2bark(freq);
    // The frequency is accumulated, so k * df could differ in the last bits.
    freq += df;
  }
  const float zMin = BarkHZConverter::hz2bark(minFreq);
  const float zMax = BarkHZConverter::hz2bark(maxFreq);
  // One band sits at the lower limit.
  const float step = B > 1 ? (zMax - zMin) / static_cast<float>(B - 1) : 0.0f;
  for (int i = 0; i < B; ++i) {
    const float centre = static_cast<float>(i) * step + zMin;
    for (int k = 0; k < K; ++k) {
      const float x = (bark[static_cast<std::size_t>(k)] - centre) / width;
      // The exponent is capped at 0, which gives weight 1 for x from -0.5 to 0.5. At x = 1 it is
      // -1.25 (weight about 0.056), at x = -1 it is -0.5 (about 0.316), so the fall is steeper
      // above the centre.
      const double lower = (static_cast<double>(x) - 0.5) * -2.5;
      const double upper = static_cast<double>(x) + 0.5;
      out(i, k) = static_cast<float>(std::pow(10.0, std::min({lower, upper, 0.0})));
    }
  }
  return out;
}

DoriXMatrix<float> fft2mel(int N, float sampleRate, int bands, float width, float minFreq,
                           float maxFreq, bool htk, bool unitPeak)
{
  DoriXMatrix<float> out = zeroBank(N, bands);
  const int B = out.rows, K = out.cols;
  if (B == 0 || K == 0)
    return out;
  maxFreq = std::min(maxFreq, sampleRate / 2.0f);
  const float melMin = MelHZConverter::hz2mel(minFreq, htk);
  const float melMax = MelHZConverter::hz2mel(maxFreq, htk);
  // Band i uses points i, i + 1 and i + 2 as left edge, centre and right edge, hence two more
  // points than bands.
  DoriXVector<float> mel(B + 2, 0.0f);
  const float melStep = (melMax - melMin) / static_cast<float>(B + 1);
  for (int i = 0; i < B + 2; ++i)
    mel[i] = static_cast<float>(i) * melStep + melMin;
  const DoriXVector<float> edge = MelHZConverter::mel2hz(mel, htk, FalseType());
  const float Nf = static_cast<float>(N);
  for (int i = 0; i < B; ++i) {
    const float c = edge[i + 1];
    // width stretches each side about the centre: edge 900 and centre 1000 with width 2 give 800.
    const float l = (edge[i] - c) * width + c;
    const float u = (edge[i + 2] - c) * width + c;
    if (!(l < c && c < u))
      continue; // an empty triangle (equal limits) keeps its zero row
    // Bins outside 0 .. N/2 (widened or negative edges) are skipped.
    const int a = binIndex(std::floor((l * Nf) / sampleRate), K);
    const int e = binIndex(std::ceil((u * Nf) / sampleRate), K);
    for (int k = a; k < e; ++k) {
      const float f = (static_cast<float>(k) * sampleRate) / Nf;
      const float rise = (f - l) / (c - l);
      const float fall = (u - f) / (u - c);
      // The lower slope wins, and the floor at 0 covers a first bin that lies below l.
      out(i, k) = std::max(0.0f, std::min(rise, fall));
    }
  }
  if (!unitPeak) {
    for (int i = 0; i < B; ++i) {
      // Uses the edges before widening: 900 and 1100 give a gain of 0.01.
      const float span = edge[i + 2] - edge[i];
      const float g = span > 0 ? 2.0f / span : 0.0f;
      for (int k = 0; k < K; ++k)
        out(i, k) = g * out(i, k);
    }
  }
  return out;
}
