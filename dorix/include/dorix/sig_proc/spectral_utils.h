// Spectral utilities of the analysis engine and the segmentation module,
// written over the fields they read so that the owning classes only forward
// to them: mel to Hz conversion, frame field access, the difference of two
// log-amplitude envelope components, peak lobes from slope tables, critical
// band energies, and the minimum-phase spectrum of a magnitude spectrum.
// Engine failures are thrown as Err(location, message, kind, code).
#ifndef DORIX_SIG_PROC_SPECTRAL_UTILS_H
#define DORIX_SIG_PROC_SPECTRAL_UTILS_H

#include <cfloat>
#include <cmath>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/fft_bridge.h"
#include "libfft/libfft.h"

namespace dorix {
namespace sig_proc {
namespace spectral_utils {

// Kind and code of the engine errors raised here.
constexpr int kEngineErrorKind = 48;
constexpr int kEngineErrorCode = -1;

template <class Err>
[[noreturn]] inline void engine_error(const char *location, const char *message)
{
  throw Err(location, message, kEngineErrorKind, kEngineErrorCode);
}

// Constants of the mel scale (linear below the break frequency).
struct MelConstants {
  static constexpr float f0 = 0.0f;
  static constexpr float fsp = 66.666664f;
  static constexpr float brkfrq = 1000.0f;
  static constexpr float brkpt = 15.000001f;
  static constexpr float logstep = 1.0711703f;
  static constexpr float lnLogstep = 0.06875182f;
};

// Frequencies in Hz of mel values: htk selects 700 (10^(m/2595) - 1).
template <class V> inline DoriXVector<float> mel2hz(const V &mel, bool htk)
{
  DoriXVector<float> out(mel.length, 0.0f, mel.column);
  out.text = mel.text;
  for (int i = 0; i < mel.length; ++i) {
    const float m = mel.data[i];
    float f;
    if (htk) {
      f = (static_cast<float>(std::pow(10.0, static_cast<double>(m / 2595.0f))) - 1.0f) * 700.0f;
    } else if (m < MelConstants::brkpt) {
      f = MelConstants::f0 + MelConstants::fsp * m;
    } else {
      f = MelConstants::brkfrq * std::exp((m - MelConstants::brkpt) * MelConstants::lnLogstep);
    }
    out.data[i] = f;
  }
  return out;
}

// A field of a frame; a null frame is an engine error (one text for the
// amplitude, phase and frequency accessors).
template <class Err, class Frame, class Field>
inline Field &frame_field(Frame *frame, Field Frame::*member)
{
  if (!frame)
    engine_error<Err>("getAmp:: called with uninitialized DataFrame\n", nullptr);
  return frame->*member;
}

// max(x, -FLT_MAX) - max(y, -FLT_MAX) of two log-amplitude components of the
// same component set, as an unevaluated expression over both value vectors.
template <class Err, class V>
inline auto envelope_difference(const V &xValues, int xMask, bool xLog, const V &yValues, int yMask,
                                bool yLog)
{
  if (xMask != yMask)
    engine_error<Err>("EnvComponent::remComponent::",
                      " cannot subtract envelope components that do not match\n");
  if (!xLog || !yLog)
    engine_error<Err>("operator-(const EnvComponent&, const EnvComponent&)",
                      " can only be applied to amplitude components in log representation\n");
  return max(xValues, -FLT_MAX) - max(yValues, -FLT_MAX);
}

namespace detail_peak {
// Slope table selection: one table (wb < 0) or two with weights.
struct TableChoice {
  int a = 0, b = -1;
  float wa = 1, wb = 0;
  bool conj = true;
};

inline TableChoice choose(double slope, double S, int M)
{
  TableChoice t;
  const double o = S > 0 ? std::fabs(slope) / S : 0.0;
  const double fa = std::floor(o), fb = std::ceil(o);
  if (fb >= M || !(fa >= 0)) {
    t.a = fb >= M ? M - 1 : 0;
  } else if (fa == fb) {
    t.a = static_cast<int>(fa);
  } else {
    t.a = static_cast<int>(fa);
    t.b = static_cast<int>(fb);
    t.wa = static_cast<float>(fb - o);
    t.wb = static_cast<float>(o - fa);
  }
  t.conj = slope >= 0; // -0.0 counts as zero; NaN keeps the sign
  return t;
}

template <class Tables> inline cplx<float> value(const Tables &tables, const TableChoice &c, int i)
{
  const auto &ta = tables[c.a];
  cplx<float> v = ta[i];
  if (c.b >= 0) {
    const cplx<float> u = tables[c.b][i];
    v = cplx<float>(v.re * c.wa + u.re * c.wb, v.im * c.wa + u.im * c.wb);
  }
  if (c.conj)
    v.im = -v.im;
  return v;
}
} // namespace detail_peak

// The lobe at integer bin offsets: out[i] = table value at Z + (first + i) V.
// V: oversampling factor, Z: centre index, S: slope step.
template <class Tables, class Out>
inline Out &getPeakCplx(int V, int Z, double S, const Tables &tables, double slope, int first,
                        int /*last*/, Out &out)
{
  if (V == 0)
    DoriXError("Slice<INDEX>:: creating slice with offset 0 is not supported\n");
  const auto c = detail_peak::choose(slope, S, tables.length);
  for (int i = 0; i < out.length; ++i)
    out[i] = detail_peak::value(tables, c, Z + (first + i) * V);
  return out;
}

// The lobe shifted by a fractional bin offset (the peak lies offset bins
// above the bin that first and last refer to).
template <class Tables, class Out>
inline Out &getPeakCplx(int V, int Z, double S, const Tables &tables, double slope, double offset,
                        int first, int /*last*/, Out &out)
{
  const auto c = detail_peak::choose(slope, S, tables.length);
  const double ov = offset * V;
  const double h = std::nearbyint(ov);
  const double r = ov - h;
  int idx = Z + first * V - static_cast<int>(h);
  float phi;
  if (r > 0) {
    --idx;
    phi = static_cast<float>(1.0 - r);
  } else {
    phi = static_cast<float>(-r);
  }
  for (int i = 0; i < out.length; ++i, idx += V) {
    const cplx<float> v0 = detail_peak::value(tables, c, idx);
    if (phi == 0.0f) {
      out[i] = v0;
    } else {
      const cplx<float> v1 = detail_peak::value(tables, c, idx + 1);
      out[i] = cplx<float>((1 - phi) * v0.re + phi * v1.re, (1 - phi) * v0.im + phi * v1.im);
    }
  }
  return out;
}

// Energy per band (first and last bin inclusive) into result.
template <class Bands, class Result, class S>
inline Result &getCritBandEner(const Bands &bands, Result &result, const S &s)
{
  if (result.length != bands.length)
    result.resize(bands.length);
  for (int k = 0; k < bands.length; ++k) {
    float e = 0;
    for (int j = bands[k].start; j <= bands[k].end; ++j)
      e += s[j] * s[j];
    result[k] = e;
  }
  return result;
}

} // namespace spectral_utils
} // namespace sig_proc
} // namespace dorix

namespace trn_internal {

namespace detail_minphase {
// Complex log spectrum (log magnitude, minimum phase) of the magnitudes of
// X (K bins of an even transform size n = 2K - 2), packed in W2.
template <class X, class W1, class C, class W2>
inline int complex_log_spectrum(const X &x, W1 &w1, C &c, W2 &w2)
{
  using dorix::cplx;
  const int K = x.length;
  const int n = 2 * K - 2;
  w1.resize(K);
  const float floor2 = 1.1920929e-07f;
  for (int k = 0; k < K; ++k) {
    const float re = x[k].re, im = x[k].im;
    const float p = re * re + im * im;
    w1[k] = cplx<float>(0.5f * std::log(std::max(p, floor2)), 0.0f);
  }
  w1[0].im = w1[K - 1].re;
  c.resize(n);
  dorix::sig_proc::realifft_vec(w1, c, n, nullptr);
  for (int k = 1; k <= K - 2; ++k)
    c[k] *= 2.0f;
  w2.resize(K - 1);
  float *r = reinterpret_cast<float *>(w2.data);
  for (int k = 0; k < K; ++k)
    r[k] = c[k];
  for (int k = K; k < n; ++k)
    r[k] = 0.0f;
  if (!libfft::realfft(r, r, n, 1, nullptr))
    dorix::DoriXError("realfft_vec:: Error in realfft");
  return K;
}
} // namespace detail_minphase

// Minimum-phase spectrum with the magnitudes of X (K bins).
template <class X, class Out, class W1, class C, class W2>
inline Out &Spec2MinPhaseSpec3(const X &x, Out &out, W1 &w1, C &c, W2 &w2)
{
  using dorix::cplx;
  const int K = x.length;
  out.resize(K);
  if (K < 2) {
    for (int k = 0; k < K; ++k)
      out[k] = cplx<float>(std::hypot(x[k].re, x[k].im), 0.0f);
    return out;
  }
  detail_minphase::complex_log_spectrum(x, w1, c, w2);
  const float *r = reinterpret_cast<const float *>(w2.data);
  out[0] = cplx<float>(std::exp(r[0]), 0.0f);
  out[K - 1] = cplx<float>(std::exp(r[1]), 0.0f);
  for (int k = 1; k <= K - 2; ++k) {
    const float m = std::exp(r[2 * k]);
    out[k] = cplx<float>(m * std::cos(r[2 * k + 1]), m * std::sin(r[2 * k + 1]));
  }
  return out;
}

// Minimum phase of the magnitudes of X (K reals, 0 at DC and Nyquist).
template <class X, class Out, class W1, class C, class W2>
inline Out &Spec2MinPhaseSpecP(const X &x, Out &out, W1 &w1, C &c, W2 &w2)
{
  const int K = x.length;
  out.resize(K);
  if (K < 2) {
    for (int k = 0; k < K; ++k)
      out[k] = 0.0f;
    return out;
  }
  detail_minphase::complex_log_spectrum(x, w1, c, w2);
  const float *r = reinterpret_cast<const float *>(w2.data);
  out[0] = 0.0f;
  out[K - 1] = 0.0f;
  for (int k = 1; k <= K - 2; ++k)
    out[k] = r[2 * k + 1];
  return out;
}

} // namespace trn_internal

#endif
