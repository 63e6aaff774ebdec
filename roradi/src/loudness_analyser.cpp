// The loudness analyser.
#include "roradi/loudness_analyser.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dorix/sig_proc/fft_bridge.h"
#include "roradi/filterbanks.h"
#include "roradi/loudness_model.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace Loudness {

namespace {

// round(x) as a whole number of samples from 1 up to below `limit`, else the text.
long roundedSamples(float x, float limit, const char *what)
{
  // Halves round away from zero, so 2.5 becomes 3. The negated range test refuses NaN along with
  // 0.4, which rounds to 0.
  const float r = std::round(x);
  if (!(r >= 1.0f && r < limit))
    throw std::invalid_argument(what);
  return static_cast<long>(r);
}

// Windows below 2^29 samples keep the FFT size (twice the next power of
// two) an int.
constexpr float kWindowLimit = 536870912.0f;
constexpr float kHopLimit = 1073741824.0f;

} // namespace

Analyser::Analyser(const Preferences::LoudnessPreferences &p) : RealtimeAnalyser(p)
{
  setPreferences(p);
}

void Analyser::setPreferences(const Preferences::LoudnessPreferences &p)
{
  // Everything is derived into locals first, so that a failure changes nothing.
  const int a = static_cast<int>(
      roundedSamples(p.sampleRate * p.windowTime, kWindowLimit,
                     "Loudness::Analyser:: window outside 1 sample .. 2^29 samples"));
  // Setting the lowest bit makes the length odd, so the window has a middle sample, which process
  // uses for the time stamp: 1024 becomes 1025, and 1023 stays.
  const int W = a | 1;
  const DoriXVector<double> wd = windowFunctionForType(p.windowType)(W);
  int N = 1;
  // Finds the first power of two not below W, then doubles it: W = 1025 gives 2048, then N = 4096
  // and K = 2049 bins.
  while (N < W)
    N *= 2;
  N *= 2;
  const int K = N / 2 + 1;
  const auto H = static_cast<std::size_t>(
      roundedSamples(p.hopTime * p.sampleRate, kHopLimit,
                     "Loudness::Analyser:: hop outside 1 sample .. 2^30 samples"));
  DoriXMatrix<float> bank;
  switch (p.filterBankType) {
  case 0:
  case 1:
    bank = fft2mel(N, p.sampleRate, p.bandCount, 1.0f, p.minFreq, p.maxFreq, p.filterBankType == 1,
                   p.constantAmplitude != 0);
    break;
  case 2:
    bank = fft2bark(N, p.sampleRate, p.bandCount, 1.0f, 0.0f, 0.5f * p.sampleRate);
    break;
  default:
    throw "fbtype not recognized";
  }

  RealtimeAnalyser::setPreferences(p);
  windowLength = W;
  analysisWindow = DoriXVector<float>(W, 0.0f, true);
  windowSum = 0;
  for (int i = 0; i < W; ++i) {
    analysisWindow[i] = static_cast<float>(wd[i]);
    // process divides the magnitudes by this sum, which keeps their level independent of the
    // window's length and scale.
    windowSum += std::fabs(analysisWindow[i]);
  }
  windowed = DoriXVector<float>(W, 0.0f, true);
  fftSize = N;
  binCount = K;
  windower.restart(static_cast<std::size_t>(W), H);
  filterBank = bank;
  bandBins.assign(static_cast<std::size_t>(filterBank.rows), {0, 0});
  for (int r = 0; r < filterBank.rows; ++r) {
    int first = K, last = -1;
    for (int k = 0; k < K; ++k)
      if (filterBank(r, k) != 0.0f) {
        first = std::min(first, k);
        last = k;
      }
    // Stored as a half-open range: weights in bins 3 to 7 give {3, 8}. A row of zeros gives {K,
    // 0}, for which the summing loop in getResult does not run.
    bandBins[static_cast<std::size_t>(r)] = {first, last + 1};
  }
}

void Analyser::process(const DoriXVector<float> &samples)
{
  // All samples go in first, then the finished windows are drained in order, adding one spectrum
  // and one time for each. Samples that do not complete a window wait in the windower for the next
  // call.
  for (int i = 0; i < samples.length; ++i)
    windower.push(samples[i]);
  const float centre = static_cast<float>((windowLength - 1) / 2);
  while (!windower.empty()) {
    const auto &w = windower.front();
    for (int i = 0; i < windowLength; ++i)
      windowed[i] = analysisWindow[i] * w.second[i];
    const DoriXVector<dorix::cplx<float>> X = dorix::sig_proc::hh::fft(windowed, fftSize, nullptr);
    // A new vector is needed for every window, because plain copies share their block: one reused
    // vector would make all stored spectra show the latest window. windowed can be reused, as it
    // is only scratch space.
    DoriXVector<float> magnitude(binCount, 0.0f, true);
    for (int k = 0; k < binCount; ++k)
      magnitude[k] = std::sqrt(X[k].re * X[k].re + X[k].im * X[k].im) / windowSum;
    spectra.push_back(magnitude);
    // Times count samples from 1: for a window of 5 at position 0 the centre is 2, giving 3 /
    // sampleRate.
    times.push_back((static_cast<float>(w.first) + centre + 1.0f) / preferences.sampleRate);
    windower.pop();
  }
}

void Analyser::clearResult()
{
  // Sample positions restart from 0, so later times are relative to this call. The preferences,
  // analysis window and filter bank stay.
  windower.reset();
  spectra.clear();
  // A pause clears every hop: an empty list is kept as it is.
  if (times.length > 0)
    times = DoriXVector<float>();
}

Return Analyser::getResult() const
{
  Return out;
  const int F = static_cast<int>(spectra.size());
  // With no spectra the result still has one row per band, but no columns.
  out.specificLoudness = DoriXMatrix<float>(filterBank.rows, 0, 0.0f);
  if (F == 0)
    return out;
  // Band power: the filter bank times the squared magnitudes, over the bins
  // where each band has weight, in increasing bin order (the zero weights
  // outside add nothing).
  ParameterAmpl_v power;
  // Unit 1 tells Fsonie that the values are already energies; with unit 0 it would square them
  // again.
  power.unit = 1;
  power.ampl = DoriXMatrix<float>(filterBank.rows, F, 0.0f);
  std::vector<float> q(static_cast<std::size_t>(binCount));
  for (int f = 0; f < F; ++f) {
    const DoriXVector<float> &s = spectra[static_cast<std::size_t>(f)];
    // setPreferences does not clear the stored spectra, so their length can differ from binCount:
    // missing bins count as 0 and extra ones are ignored.
    for (int k = 0; k < binCount; ++k)
      q[static_cast<std::size_t>(k)] = k < s.length ? s[k] * s[k] : 0.0f;
    for (int r = 0; r < filterBank.rows; ++r) {
      float acc = 0;
      for (int k = bandBins[static_cast<std::size_t>(r)].first;
           k < bandBins[static_cast<std::size_t>(r)].second; ++k)
        acc = acc + filterBank(r, k) * q[static_cast<std::size_t>(k)];
      power.ampl(r, f) = acc;
    }
  }
  ReturnFsonie L = Fsonie(power, fftSize, preferences.sampleRate);
  out.specificLoudness = L.specificLoudness;
  // The times are copied one by one so that the result does not share a block with the analyser's
  // own list, which keeps growing.
  out.times = DoriXVector<float>(times.length, 0.0f, times.column);
  for (int i = 0; i < times.length; ++i)
    out.times[i] = times[i];
  return out;
}

} // namespace Loudness
