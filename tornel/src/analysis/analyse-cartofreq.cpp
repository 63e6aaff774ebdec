/*
 * Converts packed real FFT spectra into amplitude and phase pairs, plain amplitudes, or amplitude,
 * phase and frequency. The packed input holds the real DC value in X[0], the real Nyquist value in
 * X[1] and then complex pairs, while the paired output gives Nyquist its own pair at N. The
 * false_tag forms go bin by bin, the true_tag forms four bins at a time, patching the two real
 * bins afterwards. Frequencies come either from a correction spectrum (cartofreqR) or from the
 * phase advance since the previous frame (cartofreqVS), which keeps its phases in prev between
 * calls.
 */
#include "tornel/analysis/analyse-cartofreq.h"

#include <cmath>

#include "analysis/lanes4.h"
#include "tornel/util/langmessages.h"

using dorix::false_tag;
using dorix::true_tag;
using trn_internal::F4;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kTwoPiD = 6.283185307179586;

inline float wrap(float x)
{
  // 0.15915494 is 1/(2 pi), so the nearest whole number of turns is removed: 7 is about 1.11 turns
  // and becomes 0.717, and 4 becomes -2.283.
  return x - std::nearbyint(x * 0.15915494f) * kTwoPi;
}

// The phase step of the window centre per bin.
inline float centreStep(int W, int N)
{
  // A delay of (W - 1)/2 samples turns the phase by 2 pi / N times that delay per bin. W = 1025
  // with N = 2048 gives pi/2.
  return static_cast<float>((W - 1) * kTwoPiD / (2.0 * N));
}

} // namespace

template <> void carToPol<false_tag>(int N, const float *X, float *out)
{
  out[0] = std::fabs(X[0]);
  out[1] = X[0] > 0 ? 0.0f : kPi;
  for (int k = 1; k < N / 2; ++k) {
    const float re = X[2 * k], im = X[2 * k + 1];
    const float a = std::sqrt(re * re + im * im);
    out[2 * k] = a;
    // A bin without energy has no meaningful angle and gets phase 0.
    out[2 * k + 1] = a != 0 ? std::atan2(im, re) : 0.0f;
  }
  out[N] = std::fabs(X[1]);
  out[N + 1] = X[1] > 0 ? 0.0f : kPi;
}

template <> void carToPol<true_tag>(int N, const float *X, float *out)
{
  const float x0 = X[0], xN = X[1];
  const F4 zero = F4::set1(0.0f);
  // Whole groups of four are read and written, so N/2 should be a multiple of 4: with N/2 = 6 the
  // second group would reach bins 6 and 7. Lane 0 of the first group combines DC and Nyquist as if
  // they were one complex value, which is why both are saved before and written after the loop.
  for (int k = 0; k < N / 2; k += 4) {
    F4 re, im;
    F4::loadComplex(X + 2 * k, re, im);
    const F4 a = sqrt(re * re + im * im);
    const F4 ph = select(greater(a, zero), trn_internal::atan2_4(im, re), zero);
    storeInterleaved(out + 2 * k, a, ph);
  }
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  out[N] = std::fabs(xN);
  out[N + 1] = xN > 0 ? 0.0f : kPi;
}

void carToPolDetrend(int W, int N, const float *X, float *out)
{
  const float theta = centreStep(W, N);
  // Both real bins are read before anything is written, and each pair is read before its own
  // output, so out may be the same buffer as X.
  const float x0 = X[0], xN = X[1];
  float c = 0;
  for (int k = 1; k < N / 2; ++k) {
    const float re = X[2 * k], im = X[2 * k + 1];
    const float a = std::sqrt(re * re + im * im);
    // The trend is accumulated and wrapped at every bin instead of being computed as k * theta,
    // which keeps it small and its float error low at high bins.
    const float c1 = c + theta;
    out[2 * k] = a;
    out[2 * k + 1] = a > 0 ? wrap(std::atan2(im, re) + wrap(c1)) : 0.0f;
    c = wrap(c1);
  }
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  out[N] = std::fabs(xN);
  out[N + 1] = xN >= 0 ? 0.0f : kPi;
}

template <> void carToPolDetrend<false_tag>(int W, int N, const float *X, float *out)
{
  carToPolDetrend(W, N, X, out);
}

// x wrapped into [-pi, pi] as the running trend steps it: the rounding by
// adding 2^23 is nearbyint's for these small values.
static float wrapStep(float x)
{
  // From 2^23 on, floats have no fractional bits, so the addition itself rounds: 0.7 becomes
  // 8388609 and then 1. The offset takes the sign of y to stay in that range. Arithmetic that
  // regroups (y + t) - t into y would remove the rounding.
  const float y = x * 0.15915494f, t = y < 0 ? -8388608.0f : 8388608.0f;
  return x - ((y + t) - t) * kTwoPi;
}

template <> void carToPolDetrend<true_tag>(int W, int N, const float *X, float *out)
{
  const float theta = centreStep(W, N);
  const float x0 = X[0], xN = X[1];
  const F4 zero = F4::set1(0.0f);
  // The running trend as the scalar form has it.
  float c = 0;
  for (int k = 0; k < N / 2; k += 4) {
    alignas(16) float cs[4];
    // Each trend value depends on the one before, so the lanes are filled serially and c carries
    // over from group to group. Bin 0 takes no step.
    for (int j = 0; j < 4; ++j) {
      if (k + j == 0) {
        cs[j] = 0;
        continue;
      }
      c = wrapStep(c + theta);
      cs[j] = c;
    }
    F4 re, im;
    F4::loadComplex(X + 2 * k, re, im);
    const F4 a = sqrt(re * re + im * im);
    const F4 ph = select(greater(a, zero),
                         trn_internal::wrap4(trn_internal::atan2_4(im, re) + F4::load(cs)), zero);
    storeInterleaved(out + 2 * k, a, ph);
  }
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  out[N] = std::fabs(xN);
  out[N + 1] = xN >= 0 ? 0.0f : kPi;
}

// Stores the trend that carToPolDetrend<true_tag> steps through, using the same recurrence. It
// depends on W and N only, so one table of N/2 values serves every frame of that shape in
// carToPolDetrendSteps.
void detrendSteps(int W, int N, float *trend)
{
  const float theta = centreStep(W, N);
  float c = 0;
  if (N / 2 > 0)
    trend[0] = 0;
  for (int k = 1; k < N / 2; ++k) {
    c = wrapStep(c + theta);
    trend[k] = c;
  }
}

void carToPolDetrendSteps(int N, const float *X, const float *trend, float *out)
{
  const float x0 = X[0], xN = X[1];
  const F4 zero = F4::set1(0.0f);
  for (int k = 0; k < N / 2; k += 4) {
    F4 re, im;
    F4::loadComplex(X + 2 * k, re, im);
    const F4 a = sqrt(re * re + im * im);
    // The table replaces the serial trend loop; a bin with zero amplitude still gets phase 0, not
    // the trend.
    const F4 ph =
        select(greater(a, zero),
               trn_internal::wrap4(trn_internal::atan2_4(im, re) + F4::load(trend + k)), zero);
    storeInterleaved(out + 2 * k, a, ph);
  }
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  out[N] = std::fabs(xN);
  out[N + 1] = xN >= 0 ? 0.0f : kPi;
}

template <> void carToAmpP0<false_tag>(int N, const float *X, float *out)
{
  const float x0 = X[0], xN = X[1];
  for (int k = 1; k < N / 2; ++k) {
    const float re = X[2 * k], im = X[2 * k + 1];
    out[2 * k] = std::sqrt(re * re + im * im);
    out[2 * k + 1] = 0.0f;
  }
  out[0] = std::fabs(x0);
  out[1] = 0.0f;
  out[N] = std::fabs(xN);
  out[N + 1] = 0.0f;
}

template <> void carToAmpP0<true_tag>(int N, const float *X, float *out)
{
  const float x0 = X[0], xN = X[1];
  const F4 zero = F4::set1(0.0f);
  for (int k = 0; k < N / 2; k += 4) {
    F4 re, im;
    F4::loadComplex(X + 2 * k, re, im);
    storeInterleaved(out + 2 * k, sqrt(re * re + im * im), zero);
  }
  out[0] = std::fabs(x0);
  out[N] = std::fabs(xN);
  out[N + 1] = 0.0f;
}

template <> void carToAmpNP<false_tag>(int M, const float *Z, float *out)
{
  if (M < 1)
    return;
  // Here Z holds plain complex pairs rather than the packed form, but bin 0 is taken as real and
  // Z[1] is ignored. The output is one amplitude per bin.
  out[0] = std::fabs(Z[0]);
  for (int k = 1; k < M; ++k)
    out[k] = std::sqrt(Z[2 * k] * Z[2 * k] + Z[2 * k + 1] * Z[2 * k + 1]);
}

template <> void carToAmpNP<true_tag>(int M, const float *Z, float *out)
{
  if (M < 1)
    return;
  // Saved because the first group's store overwrites Z[0] when out is the same buffer.
  const float z0 = Z[0];
  int k = 0;
  for (; k + 4 <= M; k += 4) {
    F4 re, im;
    F4::loadComplex(Z + 2 * k, re, im);
    sqrt(re * re + im * im).store(out + k);
  }
  // Takes the bins left over from the groups of four: M = 10 leaves bins 8 and 9.
  for (; k < M; ++k)
    out[k] = std::sqrt(Z[2 * k] * Z[2 * k] + Z[2 * k + 1] * Z[2 * k + 1]);
  out[0] = std::fabs(z0);
}

bool cartofreqR(int W, int N, double sr, const float *X, float *out, float *freq, const float *FR)
{
  // X[N] is a reference phase for the Nyquist bin, so X must hold at least N + 1 values. It is
  // read first because out[N] may be the same place.
  const float x0 = X[0], xN = X[1], after = X[N];
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  freq[0] = 0;
  bool zero = false;
  if (N >= 4) {
    const float theta = centreStep(W, N);
    const float binHz = static_cast<float>(sr / N);
    const float s = static_cast<float>(sr / kTwoPiD);
    float c = 0;
    for (int k = 1; k < N / 2; ++k) {
      c = wrap(c + theta);
      const float re = X[2 * k], im = X[2 * k + 1];
      const float p = re * re + im * im;
      const float a = std::sqrt(p);
      out[2 * k] = a;
      if (a > 0) {
        out[2 * k + 1] = wrap(std::atan2(im, re) + c);
        // The bin's centre frequency is corrected by FR[k] over the bin's power, which s converts
        // from radians per sample to Hz. A bin with zero power would divide by zero; it keeps the
        // centre frequency and makes the function return true.
        freq[k] = static_cast<float>(k) * binHz - FR[k] / p * s;
      } else {
        out[2 * k + 1] = c;
        freq[k] = static_cast<float>(k) * binHz;
        zero = true;
      }
    }
  }
  const float phiN = xN >= 0 ? 0.0f : kPi;
  out[N] = std::fabs(xN);
  out[N + 1] = phiN;
  const float half = static_cast<float>(sr * 0.5);
  // Half the sample rate is reported when the phase matches the reference within 0.1 radians,
  // otherwise 0.1 Hz less: 22050 or 22049.9 at 44100 Hz.
  freq[N / 2] = std::fabs(wrap(phiN - after)) < 0.1f ? half : static_cast<float>(sr * 0.5 - 0.1);
  return zero;
}

namespace {

struct VSConstants {
  // g is the phase advance expected per bin over one step, hz turns an advance into a frequency,
  // and rad is its inverse. N = 1024 and step = 256 at 44100 Hz give g = pi/2 and hz of about
  // 27.42.
  float theta, g, hz, rad;
  VSConstants(int W, int N, double sr, double step)
      : theta(centreStep(W, N)),
        g(static_cast<float>(kTwoPiD * step / N)),
        hz(static_cast<float>(sr / (kTwoPiD * step))),
        rad(static_cast<float>(kTwoPiD * step / sr))
  {}
};

void checkStep(double step)
{
  // Must run before VSConstants is built, whose hz divides by the step.
  if (step == 0)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("analyse-fft:inputstep0"));
}

// The Nyquist bin of the phase-advance form.
void nyquistVS(int N, double sr, float xN, float *out, float *freq, float *prev)
{
  const float phiN = xN >= 0 ? 0.0f : kPi;
  out[N] = std::fabs(xN);
  out[N + 1] = phiN;
  // The test needs the previous frame's phase, so prev[N/2] is replaced only afterwards; prev
  // therefore holds N/2 + 1 values.
  freq[N / 2] =
      static_cast<float>(sr * 0.5 + (std::fabs(wrap(phiN - prev[N / 2])) < 0.1f ? 0.0 : -0.1));
  prev[N / 2] = phiN;
}

} // namespace

template <>
bool cartofreqVS<false_tag>(int W, int N, double sr, const float *X, double step, float *out,
                            float *freq, float *prev)
{
  checkStep(step);
  const VSConstants k4(W, N, sr, step);
  const float x0 = X[0], xN = X[1];
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  freq[0] = 0;
  bool zero = false;
  float c = 0, E = 0;
  for (int k = 1; k < N / 2; ++k) {
    const float re = X[2 * k], im = X[2 * k + 1];
    const float a = std::sqrt(re * re + im * im);
    out[2 * k] = a;
    c = c + k4.theta;
    // One subtraction is enough because theta is at most pi as long as W does not exceed N.
    if (c > kTwoPi)
      c = c - kTwoPi;
    float ang;
    if (a > 0) {
      ang = std::atan2(im, re) + c;
    } else {
      // A silent bin takes the trend as its phase, so a frequency still results, and the caller
      // learns of it through the return value.
      ang = c;
      zero = true;
    }
    E = E + k4.g;
    // D is how far the measured advance departs from the expected one. Only this departure is
    // wrapped; adding E back restores the full turns. With g = pi/2, bin 10 has E = 15.708, and D
    // = 0.2 gives 15.908 * 27.417, about 436.2 Hz, against a bin centre of 430.7 Hz.
    const float D = ang - prev[k] - E;
    const float f = (wrap(D) + E) * k4.hz;
    freq[k] = f;
    // The phase is rebuilt from the frequency, so the stored phase and the reported frequency
    // agree and the next frame measures from it.
    const float phase = wrap(f * k4.rad + prev[k]);
    prev[k] = phase;
    out[2 * k + 1] = phase;
  }
  nyquistVS(N, sr, xN, out, freq, prev);
  return zero;
}

template <>
bool cartofreqVS<true_tag>(int W, int N, double sr, const float *X, double step, float *out,
                           float *freq, float *prev)
{
  checkStep(step);
  const VSConstants k4(W, N, sr, step);
  const float x0 = X[0], xN = X[1];
  const F4 hz = F4::set1(k4.hz), rad = F4::set1(k4.rad), zero4 = F4::set1(0.0f);
  // Keeps the smallest amplitude per lane, so the zero test needs no branch per bin and is settled
  // once after the loop.
  F4 minAmp = F4::set1(INFINITY);
  float c = 0, E = 0;
  for (int k = 0; k < N / 2; k += 4) {
    // The trend and expected advance run on bin by bin as in the scalar form.
    float cs[4], es[4];
    for (int j = 0; j < 4; ++j) {
      if (k + j > 0) {
        c = c + k4.theta;
        if (c >= kTwoPi)
          c = c - kTwoPi;
        E = E + k4.g;
      }
      cs[j] = c;
      es[j] = E;
    }
    F4 re, im;
    F4::loadComplex(X + 2 * k, re, im);
    const F4 a = sqrt(re * re + im * im);
    const F4 cv = F4::load(cs), ev = F4::load(es);
    const F4 ang = select(greater(a, zero4), trn_internal::atan2_4(im, re) + cv, cv);
    const F4 pv = F4::load(prev + k);
    const F4 D = (ang - pv) - ev;
    const F4 f = (trn_internal::wrap4(D) + ev) * hz;
    const F4 phase = trn_internal::wrap4(f * rad + pv);
    f.store(freq + k);
    phase.store(prev + k);
    storeInterleaved(out + 2 * k, a, phase);
    if (k == 0) {
      float av[4];
      a.store(av);
      // Lane 0 of the first group is not a real bin, so infinity keeps it from influencing the
      // zero result.
      av[0] = INFINITY;
      minAmp = min(minAmp, F4::load(av));
    } else {
      minAmp = min(minAmp, a);
    }
  }
  float m[4];
  minAmp.store(m);
  const bool zero = m[0] <= 0 || m[1] <= 0 || m[2] <= 0 || m[3] <= 0;
  out[0] = std::fabs(x0);
  out[1] = x0 >= 0 ? 0.0f : kPi;
  freq[0] = 0;
  // The loop stored a meaningless phase for bin 0, so it is replaced by the DC phase.
  prev[0] = out[1];
  nyquistVS(N, sr, xN, out, freq, prev);
  return zero;
}

const char *version_cartofreq()
{
  return "analyse-cartofreq 1.0";
}
