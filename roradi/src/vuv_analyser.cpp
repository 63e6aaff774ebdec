// The voiced/unvoiced analyser over its two engine runs.
#include "roradi/vuv_analyser.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dorix/dorix_reductions.h"
#include "roradi/filterbanks.h"
#include "sizes.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace VUV {

namespace {

// round(x), halves away from zero, truncated to int; 0 for NaN and values
// out of the int range.
int roundToInt(float x)
{
  const float r = std::round(x);
  // 2147483520 is the largest float below 2^31, so whatever passes fits an int.
  if (!(r > -2147483520.0f && r < 2147483520.0f))
    return 0;
  return static_cast<int>(r);
}

} // namespace

Analyser::Analyser(const Preferences::VUVPreferences &p) : RealtimeAnalyser(p)
{
  // Derives the window, transform size and filter bank at once; the two engines are not set up
  // until init.
  setPreferences(p);
}

Analyser::~Analyser() = default;

// Translates a window number of the preferences into the engine's numbering for init. Other
// numbers throw a string literal, which a handler for std::exception does not catch.
int Analyser::windowTypeConverter(int type)
{
  switch (type) {
  case 0:
    return 2;
  case 1:
    return 6;
  case 2:
    return 1;
  default:
    throw "unrecognised window";
  }
}

void Analyser::setPreferences(const Preferences::VUVPreferences &p)
{
  RealtimeAnalyser::setPreferences(p);
  const int a = roundToInt(p.sampleRate * p.windowTime);
  // Makes the length odd: 16000 Hz times 0.025 s is 400 and becomes 401. For negative products the
  // added 1 rounds towards zero first, so -5 gives -3.
  windowLength = (a + (a < 0 ? 1 : 0)) | 1;
  hopLength = roundToInt(p.hopTime * p.sampleRate);
  const long w = std::labs(static_cast<long>(windowLength));
  // The limit keeps the doubling below and the transform size, at most 2^29, within an int.
  if (w > (1L << 28))
    throw std::invalid_argument("roradi:: voiced/unvoiced window too long");
  int pow2 = 1;
  while (pow2 < w)
    pow2 *= 2;
  // Twice the smallest power of two that holds the window: 401 samples give 512 and so a size of
  // 1024.
  fftSize = 2 * pow2;

  DoriXMatrix<float> bank;
  // Types 0 and 1 build the same mel bank apart from one flag, and type 2 a bark bank.
  switch (p.filterBankType) {
  case 0:
  case 1:
    bank = fft2mel(fftSize, p.sampleRate, p.bandCount, 1.0f, p.minFreq, p.maxFreq,
                   p.filterBankType == 1, false);
    break;
  case 2:
    bank = fft2bark(fftSize, p.sampleRate, p.bandCount, 1.0f, p.minFreq, p.maxFreq);
    break;
  default:
    throw "unrecognised filter bank type";
  }
  filterBank = bank;

  const DoriXVector<double> window = windowFunctionForType(p.windowType)(windowLength);
  double sum = 0;
  for (int i = 0; i < window.length; ++i)
    sum += window[i];
  // A sinusoid of amplitude A on a bin has a windowed transform of magnitude A * sum / 2, so this
  // factor brings it back to A.
  amplitudeScale = static_cast<float>(2.0 / sum);
}

void Analyser::init()
{
  // Both engines get the same settings except for the gains: the first lets the sinusoidal part
  // through, the second the noise. Lengths come from setPreferences, so new preferences reach the
  // engines at the next init.
  NoiseSinusAnalyser *runs[2] = {&sinusAnalyser, &noiseAnalyser};
  for (int i = 0; i < 2; ++i) {
    NoiseSinusAnalyserPreferences s;
    s.windowType = windowTypeConverter(preferences.windowType);
    s.sinusGain = i == 0 ? 1.0f : 0.0f;
    s.noiseGain = i == 0 ? 0.0f : 1.0f;
    s.errorLevel = preferences.errorThreshold;
    s.sampleRate = preferences.sampleRate;
    s.windowSize = windowLength;
    // For a window of 401 and a hop of 80 this is 5.0125; a hop of 0 must not be divided by.
    s.oversampling =
        hopLength > 0 ? static_cast<float>(windowLength) / static_cast<float>(hopLength) : 0.0f;
    runs[i]->setPreferences(s);
    runs[i]->init();
  }
}

void Analyser::deinit()
{
  // Both runs are closed, the first failure reported afterwards.
  std::string failure;
  for (NoiseSinusAnalyser *run : {&sinusAnalyser, &noiseAnalyser}) {
    try {
      run->deinit();
    } catch (const std::string &e) {
      // If both runs fail, the second message is dropped.
      if (failure.empty())
        failure = e;
    }
  }
  if (!failure.empty())
    throw failure;
}

float Analyser::approximateDb(float p)
{
  int e = 0;
  // Splits p into m * 2^e with m from 0.5 up to 1; the polynomial approximates log2 of m, and 0.5
  // * 6.0206 turns log2 of a power into dB. For p = 0.25, m = 0.5 and e = -1 give about -5.995 dB
  // against the exact -6.02.
  const double m = std::frexp(static_cast<double>(p), &e);
  return static_cast<float>(
      0.5 * 6.0206 * (e + (-1.35021207747772 * m + 3.99569549843786) * m - 2.65186497567176));
}

std::uint8_t Analyser::levelOf(float p)
{
  if (std::isnan(p))
    return 0;
  if (std::isinf(p))
    return 255;
  // NaN and infinity left earlier because frexp gives no usable exponent for them. Zero needs its
  // own case too, as the polynomial would make it about -8 dB; -128 is clamped to the lowest level
  // instead.
  return levelByte(p == 0.0f ? -128.0f : approximateDb(p));
}

std::uint8_t Analyser::levelByte(float L)
{
  L = std::min(std::max(L, -116.0f), 0.0f);
  // Maps -116..0 dB to 0..255, rounding to the nearest step: -58 dB gives -127.5 + 255.5 = 128.
  const float scaled = (L / -116.0f) * -255.0f;
  return static_cast<std::uint8_t>(static_cast<double>(scaled) + 0.5 + 255.0);
}

void Analyser::convert(NoiseSinusAnalyser &from, std::vector<LevelFrame> &to)
{
  std::vector<DoriXVector<float>> &spectra = from.collected();
  for (const DoriXVector<float> &s : spectra) {
    LevelFrame q(static_cast<std::size_t>(s.length));
    for (int k = 0; k < s.length; ++k) {
      // Squared because approximateDb expects a power, not an amplitude.
      const float a = s[k] * amplitudeScale;
      q[static_cast<std::size_t>(k)] = levelOf(a * a);
    }
    to.push_back(std::move(q));
  }
  // Emptied after the loop, since spectra refers to the engine's own list; otherwise the next call
  // would convert the same frames again.
  from.clearResult();
}

// Both engines get the same samples, so equal positions in the two frame lists belong together.
void Analyser::process(const DoriXVector<float> &samples)
{
  sinusAnalyser.process(samples);
  convert(sinusAnalyser, sinusFrames);
  noiseAnalyser.process(samples);
  convert(noiseAnalyser, noiseFrames);
}

void Analyser::clearResult()
{
  sinusFrames.clear();
  noiseFrames.clear();
}

Return Analyser::getResult() const
{
  Return out;
  // The two runs deliver frames in step; a difference is cut to the shorter.
  const int F = static_cast<int>(std::min(sinusFrames.size(), noiseFrames.size()));
  const int B = filterBank.rows, K = filterBank.cols;
  if (sinusFrames.empty()) {
    out.voicing = DoriXMatrix<float>(0, 0, 0.0f);
    return out;
  }
  // Band weights: each band's largest filter value over the largest of them.
  DoriXVector<float> peaks(B, 0.0f);
  for (int b = 0; b < B; ++b) {
    float m = 0;
    for (int k = 0; k < K; ++k)
      m = std::max(m, filterBank(b, k));
    peaks[b] = m;
  }
  const float wmax = dorix::basic_ops::max(peaks);
  // All frames are checked before the loops below index them by the bins of the filter bank.
  for (int f = 0; f < F; ++f)
    if (sinusFrames[static_cast<std::size_t>(f)].size() != static_cast<std::size_t>(K) ||
        noiseFrames[static_cast<std::size_t>(f)].size() != static_cast<std::size_t>(K))
      throw std::invalid_argument("roradi:: engine spectra do not match the filter bank");
  // Per band, the bins of its non-zero weights.
  std::vector<std::pair<int, int>> bins(static_cast<std::size_t>(B), {0, 0});
  for (int b = 0; b < B; ++b) {
    // A band without weights keeps first = K and last = -1, which gives the range K to 0, so its
    // loop does not run.
    int first = K, last = -1;
    for (int k = 0; k < K; ++k)
      if (filterBank(b, k) != 0.0f) {
        first = std::min(first, k);
        last = k;
      }
    bins[static_cast<std::size_t>(b)] = {first, last + 1};
  }
  roradi::checkedSize(B, F);
  out.voicing = DoriXMatrix<float>(B, F, 0.0f);
  for (int f = 0; f < F; ++f) {
    const LevelFrame &s = sinusFrames[static_cast<std::size_t>(f)];
    const LevelFrame &v = noiseFrames[static_cast<std::size_t>(f)];
    for (int b = 0; b < B; ++b) {
      float es = 0, ev = 0;
      for (int k = bins[static_cast<std::size_t>(b)].first;
           k < bins[static_cast<std::size_t>(b)].second; ++k) {
        // The sums are over squared level bytes, not over the powers they were made from.
        const float qs = s[static_cast<std::size_t>(k)], qv = v[static_cast<std::size_t>(k)];
        es = es + filterBank(b, k) * (qs * qs);
        ev = ev + filterBank(b, k) * (qv * qv);
      }
      // With es = 300 and ev = 100 the ratio is 0.75, and a band whose peak is half the largest
      // gives 0.375. If both sums are 0 the result is NaN, stored as 0.
      float r = es / (es + ev);
      r = r * (peaks[b] / wmax);
      out.voicing(b, f) = std::isnan(r) ? 0.0f : r;
    }
  }
  // Times follow the hop in whole samples: 0.005 s at 22050 Hz is 110 samples, so frame 100 lies
  // at about 0.4989 s, not 0.5.
  const float hop = std::round(preferences.hopTime * preferences.sampleRate);
  out.times = DoriXVector<float>(F, 0.0f);
  for (int f = 0; f < F; ++f)
    out.times[f] = hop * static_cast<float>(f) / preferences.sampleRate;
  return out;
}

} // namespace VUV
