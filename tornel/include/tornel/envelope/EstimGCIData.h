// The glottal closure instant of a voiced frame relative to the window
// centre, from the phase of the first harmonic against the envelope phase or
// from the most negative sample of the inverse-filtered frame; and a phase
// spectrum from the causal part of a log spectrum's cepstrum.
#ifndef TORNEL_ENVELOPE_ESTIMGCIDATA_H
#define TORNEL_ENVELOPE_ESTIMGCIDATA_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_error.h"
#include "dorix/sig_proc/fft_bridge.h"
#include "libfft/libfft.h"
#include "tornel/data/SWindow.h"
#include "tornel/envelope/EstimHarmonicsData.h"

namespace trn_internal {

class EstimGCIData {
public:
  EstimGCIData();
  ~EstimGCIData();

  // Delay in seconds of the closure after the window centre. amp, pha: the
  // frame's N/2 + 1 bins; logEnv: the amplitude envelope (natural log);
  // envPha: the phase envelope; shapeDelay: the pulse shape's own closure
  // delay in periods.
  template <class S, class E>
  float getDelay(const S &amp, const S &pha, const dorix::DoriXVectorDC<unsigned char> &marks,
                 const E &logEnv, const E &envPha, const SWindow &win, float sr, float f0,
                 float vuf, float shapeDelay);

  float mSearchWidth = 1.33f;
  float mUpperFreq = 4000.0f;
  dorix::DoriXVector<float> mDetrendedPhase;
  dorix::DoriXVector<dorix::cplx<float>> mWork;
  dorix::DoriXVector<float> mSegment;
  EstimHarmonicsData mHarmEstim;
  int mGCIMethod = 0;
  bool mUnWindow = true;

private:
  template <class E>
  float harmonicPhaseDelay(const E &envPha, float b0, int n, float sr, float f0,
                           float shapeDelay) const;
  // The residual minimum's delay; false when no sample of the search segment
  // lies inside the window and the residual.
  template <class S, class E>
  bool residualDelay(const S &amp, const S &pha, const E &logEnv, const E &envPha,
                     const SWindow &win, int n, float sr, float f0, float &delay);
};

// Brings b within pi of a.
inline float withinPi(float b, float a)
{
  const float pi = static_cast<float>(M_PI);
  if (b - a > pi)
    return b - 2 * pi;
  if (a - b > pi)
    return b + 2 * pi;
  return b;
}

template <class S, class E>
float EstimGCIData::getDelay(const S &amp, const S &pha,
                             const dorix::DoriXVectorDC<unsigned char> &marks, const E &logEnv,
                             const E &envPha, const SWindow &win, float sr, float f0, float vuf,
                             float shapeDelay)
{
  mHarmEstim.mMaxHarmonics = 7;
  int count = 0;
  mHarmEstim.getHarmonics(amp, pha, marks, sr, f0, count, mWork);
  const int n = 2 * (static_cast<int>(amp.size()) - 1);
  const float b0 = mHarmEstim.getBinFreqF0(f0, static_cast<float>(n) / sr);
  bool harmonic;
  if (mGCIMethod == 2) {
    harmonic = false;
  } else if (5 * f0 > vuf || count < 5) {
    harmonic = true;
  } else if (mGCIMethod == 1) {
    harmonic = true;
  } else {
    auto mag = [&](int k) { return std::hypot(mWork[k].re, mWork[k].im); };
    const float h1 = mag(1);
    harmonic = h1 > mag(2) && h1 > mag(3) && h1 > mag(4) && h1 > mag(5);
  }
  float delay = 0;
  if (!harmonic && residualDelay(amp, pha, logEnv, envPha, win, n, sr, f0, delay))
    return delay;
  return harmonicPhaseDelay(envPha, b0, n, sr, f0, shapeDelay);
}

template <class E>
float EstimGCIData::harmonicPhaseDelay(const E &envPha, float b0, int n, float sr, float f0,
                                       float shapeDelay) const
{
  const int bins = static_cast<int>(envPha.size());
  if (mWork.size() < 2 || bins < 2 || !(b0 >= 0))
    return 0.0f;
  const int k = std::min(static_cast<int>(b0), bins - 2);
  const float p0 = envPha[k];
  const float p1 = withinPi(envPha[k + 1], p0);
  const float psi = (static_cast<float>(k) + 1 - b0) * p0 + (b0 - static_cast<float>(k)) * p1;
  const float theta = withinPi(std::atan2(mWork[1].im, mWork[1].re), psi);
  const float f = b0 * sr / static_cast<float>(n);
  float delay = shapeDelay / f - (theta - psi) / (2 * static_cast<float>(M_PI) * f);
  const float t = 1.0f / f0;
  if (!std::isfinite(delay))
    return 0.0f;
  while (delay > t / 2)
    delay -= t;
  while (delay < -t / 2)
    delay += t;
  return delay;
}

template <class S, class E>
bool EstimGCIData::residualDelay(const S &amp, const S &pha, const E &logEnv, const E &envPha,
                                 const SWindow &win, int n, float sr, float f0, float &delay)
{
  const int half = n / 2;
  const double h = std::round(double(mSearchWidth) * 0.5 * sr / f0);
  if (!(h >= 1) || half < 1)
    return false;
  const double first = std::floor(win.mCenter - h) + 1; // first sample of the segment
  const int last = std::min(half, static_cast<int>(std::ceil(double(mUpperFreq) * n / sr)));
  const int lowest = static_cast<int>(std::floor(0.5 * f0 * n / sr));
  // Phases with the time origin at the first window sample.
  mDetrendedPhase.resize(last + 1);
  for (int k = 0; k <= last; ++k)
    mDetrendedPhase[k] = pha[k];
  libfft::phdetrendph(mDetrendedPhase.data, mDetrendedPhase.data + last + 1, 1,
                      mDetrendedPhase.data, 1, win.size(), n, -1);
  mWork.resize(half + 1);
  for (int k = 0; k <= half; ++k)
    mWork[k] = dorix::cplx<float>(0, 0);
  for (int k = std::max(lowest + 1, 0); k <= last; ++k) {
    const float a = amp[k] * std::exp(-logEnv[k]);
    const float ph = mDetrendedPhase[k] - envPha[k];
    mWork[k] = dorix::cplx<float>(a * std::cos(ph), a * std::sin(ph));
  }
  mWork[0].im = mWork[half].re;
  mWork[half] = dorix::cplx<float>(0, 0);
  dorix::sig_proc::realifft_vec(mWork, mWork, n, nullptr);
  const float *res = reinterpret_cast<const float *>(mWork.data);
  // The segment clipped to the window and the residual; samples where the
  // window is 0 never take the minimum.
  const int lo = static_cast<int>(std::max(first, 0.0));
  const int hi = static_cast<int>(std::min(first + 2 * h, double(std::min(win.size(), n))));
  mSegment.resize(std::max(hi - lo, 0));
  int best = -1;
  float bestValue = std::numeric_limits<float>::infinity();
  for (int i = lo; i < hi; ++i) {
    float v = res[i];
    if (mUnWindow) {
      const float w = win.mWin[i];
      v = w != 0 ? v / w : std::numeric_limits<float>::infinity();
    }
    mSegment[i - lo] = v;
    if (v < bestValue) {
      bestValue = v;
      best = i;
    }
  }
  if (best < 0)
    return false;
  delay = static_cast<float>((best - win.mCenter) / sr);
  return true;
}

// Phase of the causal part of the cepstrum of logAmp + i phase (a values):
// replaces phase; 0 at the first and last bins.
template <class C, class R> void CepstralSmoothPhase(const R &logAmp, R &phase, C &w1, C &w2, R &wr)
{
  const int a = logAmp.size();
  if (a < 2) {
    phase.resize(a);
    for (int k = 0; k < a; ++k)
      phase[k] = 0.0f;
    return;
  }
  const int n = 2 * a - 2;
  w1.resize(a);
  for (int k = 0; k < a; ++k)
    w1[k] = typename C::value_type(logAmp[k], phase[k]);
  w1[0].im = w1[a - 1].re;
  wr.resize(n);
  dorix::sig_proc::realifft_vec(w1, wr, n, nullptr);
  wr[n / 2] *= 0.5f;
  w2.resize(a - 1);
  dorix::sig_proc::hh::assign_to_real(n, wr, w2, dorix::container_tag());
  float *r = reinterpret_cast<float *>(w2.data);
  for (int k = n / 2 + 1; k < n; ++k)
    r[k] = 0.0f;
  if (!libfft::realfft(r, r, n, 1, nullptr))
    dorix::DoriXError("realfft_vec:: Error in realfft");
  phase.resize(a);
  phase[0] = 0.0f;
  for (int k = 1; k <= a - 2; ++k)
    phase[k] = r[2 * k + 1];
  phase[a - 1] = 0.0f;
}

} // namespace trn_internal

#endif
