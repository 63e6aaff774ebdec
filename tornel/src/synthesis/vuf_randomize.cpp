#include "tornel/synthesis/vuf_randomize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

using dorix::DoriXVector;
using CplxF = dorix::cplx<float>;

namespace trn_internal {

namespace {

// Engine threads share the process-wide warning.
std::atomic<bool> overflowWarned{false};

constexpr float kEps = 1.1920929e-7f;
constexpr float kTiny = 1.1754944e-38f;

// End (exclusive) of the region starting at `start`: a rising flank (the
// next value not below; a NaN ends it), then a falling one (the next value
// not above).
template <class V> int regionEnd(int start, int n, V value)
{
  int j = start;
  while (j + 1 < n && value(j + 1) >= value(j))
    ++j;
  while (j + 1 < n && !(value(j + 1) > value(j)))
    ++j;
  return j + 1;
}

float compAt(const DoriXVector<float> &comp, int index)
{
  if (comp.length == 0)
    return 1.0f;
  return comp[std::min(index, comp.length - 1)];
}

CplxF rotate(CplxF v, float g, float phase)
{
  const float c = g * std::cos(phase), s = g * std::sin(phase);
  return CplxF(v.re * c - v.im * s, v.re * s + v.im * c);
}

} // namespace

int compensationIndex(float u, const RandomisationSettings &s)
{
  const double q = std::rint(double(u) / double(s.alphaStep));
  int index = q > double(1 << 30) ? (1 << 30) : static_cast<int>(q);
  if (index > s.alphaCount) {
    if (!overflowWarned.exchange(true))
      std::fprintf(stderr, "ampcompensation overflow alpha = %f alind %d \n", double(u), index);
    index = s.alphaCount;
  }
  return std::max(index, 0);
}

bool compensationOverflowWarned()
{
  return overflowWarned.load();
}

void randomizePhase(UniformDraw rng, const RandomisationSettings &s, double sampleRate, CplxF *spec,
                    int nSpec, DoriXVector<float> &outPhase, int lo, float alphaLo,
                    float alphaNoise, float alphaSin, int hi, const DoriXVector<float> &srcPhase,
                    float *curPhase, int nCur, const float *freq, int nFreq,
                    const DoriXVector<float> &comp, const dorix::DoriXVector<unsigned char> &mask,
                    float shift)
{
  outPhase.resize(srcPhase.length);
  const float step = float(2.0 * M_PI * double(shift) / sampleRate);
  for (int i = 0; i < srcPhase.length; ++i)
    outPhase[i] = srcPhase[i] + (i < nFreq ? freq[i] : 0.0f) * step;
  auto power = [&](int j) { return spec[j].re * spec[j].re + spec[j].im * spec[j].im; };
  for (int start = 0; start < nSpec;) {
    const int end = regionEnd(start, nSpec, power);
    float a = 0, o = 0, m = 0;
    for (int j = start; j < end; ++j) {
      const float p = power(j);
      a += p;
      if (j < mask.length && mask[j])
        o += p;
      if (j < outPhase.length && j < nCur)
        m += p * princargf(outPhase[j] - curPhase[j]);
    }
    const bool sinusoidal = o > 0.25f * a;
    float u = alphaNoise;
    if (sinusoidal) {
      u = alphaSin;
      const int w = start + (end - start) / 2;
      if (lo < w)
        u = w >= hi ? 1.0f
                    : std::min(1.0f, alphaLo + float(w - lo) * (1.0f - alphaLo) / float(hi - lo));
    }
    if (u > kEps) {
      const float mbar = a > kTiny ? m / a : 0.0f;
      const int index = compensationIndex(u, s);
      const float phi = float((rng() - 0.5) * 2.0 * double(s.randRange) * double(u));
      const float g = compAt(comp, index);
      if (sinusoidal) {
        for (int j = start; j < end; ++j) {
          if (j < nCur)
            curPhase[j] = princargf(curPhase[j] + mbar * u);
          spec[j] = rotate(spec[j], g, phi + mbar * u);
        }
      } else {
        for (int j = start; j < end; ++j)
          spec[j] = rotate(spec[j], g, phi);
      }
    }
    start = end;
  }
}

void randomizeAmpPhaFrame(UniformDraw rng, const RandomisationSettings &s, double sampleRate,
                          float *amp, int ampStride, int nAmp, float *phases, int phaseStride,
                          int nPhases, DoriXVector<float> &tmp, DoriXVector<float> &out, float r0,
                          float r1, float r2, double advance, int b, int c,
                          const DoriXVector<float> &previous, const float *freq, int nFreq,
                          const DoriXVector<float> &comp, const unsigned char *freeMask, int nFree,
                          bool shapeOn, DoriXVector<float> &adv)
{
  const int n = std::min(nAmp, nPhases);
  auto ph = [&](int k) -> float & { return phases[std::ptrdiff_t(k) * phaseStride]; };
  out.resize(nPhases);
  for (int k = n; k < nPhases; ++k)
    out[k] = ph(k);
  if (shapeOn) {
    adv.resize(n);
    const double f = 2.0 * M_PI * advance / sampleRate;
    for (int k = 0; k < n; ++k) {
      const float fr = k < nFreq ? freq[k] : 0.0f;
      adv[k] = k < previous.length ? float(previous[k] + fr * f) : ph(k);
    }
  }
  auto A = [&](int k) { return amp[std::ptrdiff_t(k) * ampStride]; };
  for (int start = 0; start < n;) {
    const int end = regionEnd(start, n, A);
    float sum = 0, freeSum = 0, dev = 0;
    for (int k = start; k < end; ++k) {
      const float ak = A(k);
      sum += ak;
      if (k < nFree && freeMask[k])
        freeSum += ak;
      if (shapeOn)
        dev += ak * princargf(adv[k] - ph(k));
    }
    const bool isFree = freeSum > 0.5f * sum;
    const int centre = start + (end - start) / 2;
    float u = r1;
    if (isFree) {
      if (centre > b)
        u = centre >= c ? 1.0f
                        : std::min(1.0f, r0 + float(centre - b) * (1.0f - r0) / float(c - b));
      else
        u = r2;
    }
    if (u > kEps) {
      const int index = compensationIndex(u, s);
      const float F = float((rng() - 0.5) * 2.0 * double(s.randRange) * double(u));
      if (isFree && shapeOn) {
        const float J = u * (sum > kTiny ? dev / sum : 0.0f);
        for (int k = start; k < end; ++k) {
          ph(k) = princargf(ph(k) + J);
          if (k < tmp.length)
            tmp[k] = princargf(tmp[k] + J);
        }
      }
      const float g = compAt(comp, index);
      for (int k = start; k < end; ++k) {
        out[k] = ph(k) + F;
        amp[std::ptrdiff_t(k) * ampStride] *= g;
      }
    } else {
      for (int k = start; k < end; ++k)
        out[k] = ph(k);
    }
    start = end;
  }
}

void updateLastSinPhase(DoriXVector<CplxF> &lastSinSpec, const DoriXVector<float> &phases,
                        const dorix::DoriXVectorDC<int> &binMap)
{
  const int n = lastSinSpec.length;
  for (int j = 1; j < n; ++j) {
    const int t = binMap.length > j ? j + binMap[j] : j;
    if (t < 0 || t >= n || j >= phases.length)
      continue;
    const CplxF v = lastSinSpec[t];
    if (v.re == 0.0f && v.im == 0.0f)
      continue;
    const float ar = std::fabs(v.re), ai = std::fabs(v.im);
    const float mx = std::max(ar, ai), mn = std::min(ar, ai);
    const float r = mn / mx;
    const float mag = mx * std::sqrt(1.0f + r * r);
    lastSinSpec[t] = CplxF(mag * std::cos(phases[j]), mag * std::sin(phases[j]));
  }
  if (n > 0)
    lastSinSpec[0] = CplxF(0.0f, 0.0f);
}

} // namespace trn_internal
