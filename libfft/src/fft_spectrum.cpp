// Spectrum conversions, linear-phase detrending and analysis windows.
#include "libfft/libfft.h"

#include <cmath>

namespace {

// Converts spectra between cartesian and polar form, removes or adds a linear phase across bins,
// and fills analysis windows with their time-weighted and derivative companions. Templates do the
// arithmetic; thin overloads in libfft and C functions with _f and _d suffixes forward to them.
// Spectra are interleaved pairs in [first, last), either with one pair per bin or packed, where
// the real-valued DC and Nyquist bins share the first pair. The calls keep no state between them,
// sharing only constants and a read-only coefficient table.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
constexpr double kSixPi = 18.84955592153876;
// This is (2 pi)^2, not 2 pi^2: the chain-rule factor for second derivatives of the cosine sums.
constexpr double kTwoPiSquared = 39.47841760435743;

template <class T> constexpr T pi_of()
{
  return T(kPi);
}

template <class T> void cartopol_t(const T *first, const T *last, T *out)
{
  for (; first < last; first += 2, out += 2) {
    // Both parts are read before either output is written, so out may equal first.
    const T re = first[0], im = first[1];
    const T mag = std::sqrt(re * re + im * im);
    out[0] = mag;
    // A zero magnitude gets phase 0 explicitly, because atan2(0, -0.0) would return pi.
    out[1] = mag == T(0) ? T(0) : std::atan2(im, re);
  }
}

template <class T> void poltocar_t(const T *first, const T *last, T *out)
{
  for (; first < last; first += 2, out += 2) {
    const T mag = first[0], ph = first[1];
    out[0] = mag * std::cos(ph);
    out[1] = mag * std::sin(ph);
  }
}

// Expands n packed values to n + 2 polar values, so out needs two more elements than the input.
// With n = 8, the Nyquist pair lands in out[8] and out[9].
template <class T> void carpactopol_t(const T *first, const T *last, T *out)
{
  const long n = last - first;
  // Saved first because an in-place call overwrites slots 0 and 1 before the Nyquist value is
  // used.
  const T dc = first[0], nyq = first[1];
  out[0] = std::fabs(dc);
  // DC and Nyquist are real, so the sign is the entire phase: -3 becomes magnitude 3, phase pi.
  out[1] = dc < T(0) ? pi_of<T>() : T(0);
  cartopol_t(first + 2, last, out + 2);
  out[n] = std::fabs(nyq);
  out[n + 1] = nyq < T(0) ? pi_of<T>() : T(0);
}

template <class T> void poltocarpac_t(const T *first, const T *last, T *out)
{
  // The range includes the separate Nyquist pair, so n is the packed length: 10 input values give
  // n = 8.
  const long n = (last - first) - 2;
  const T m0 = first[0], p0 = first[1], mn = first[n], pn = first[n + 1];
  poltocar_t(first + 2, first + n, out + 2);
  // For phases 0 and pi the cosine restores the sign. Any other phase keeps just the real part, as
  // a packed slot has no room for an imaginary one.
  out[0] = m0 * std::cos(p0);
  out[1] = mn * std::cos(pn);
}

} // namespace

namespace libfft {

void cartopol(const float *f, const float *l, float *o)
{
  cartopol_t(f, l, o);
}
void cartopol(const double *f, const double *l, double *o)
{
  cartopol_t(f, l, o);
}
void poltocar(const float *f, const float *l, float *o)
{
  poltocar_t(f, l, o);
}
void poltocar(const double *f, const double *l, double *o)
{
  poltocar_t(f, l, o);
}
void carpactopol(const float *f, const float *l, float *o)
{
  carpactopol_t(f, l, o);
}
void carpactopol(const double *f, const double *l, double *o)
{
  carpactopol_t(f, l, o);
}
void poltocarpac(const float *f, const float *l, float *o)
{
  poltocarpac_t(f, l, o);
}
void poltocarpac(const double *f, const double *l, double *o)
{
  poltocarpac_t(f, l, o);
}

template <class T>
void phdetrendc(const T *first, const T *last, T *out, int winsize, int fftsize, int dir)
{
  if (first >= last)
    return;
  // Phase step per bin, pi * (winsize - 1) / fftsize: half the window span expressed as a delay.
  // For winsize 5 and fftsize 8 it is pi/2, so with dir >= 0 bin 1 is multiplied by i and bin 2 by
  // -1.
  const double d = double(winsize - 1) * kTwoPi / (2.0 * double(fftsize));
  // Direction enters through the sign of sd alone; the sine recurrence is linear and carries it to
  // later bins.
  const double cd = std::cos(d), sd = (dir >= 0 ? 1.0 : -1.0) * std::sin(d);
  out[0] = first[0];
  out[1] = first[1];
  double c2 = 1, s2 = 0, c1 = cd, s1 = sd; // values at k - 2 and k - 1
  for (long k = 1; first + 2 * k < last; ++k) {
    double c, s;
    if (k == 1) {
      c = cd;
      s = sd;
    } else {
      // cos(kd) = 2 cos(d) cos((k-1)d) - cos((k-2)d), and likewise for sine, so the loop needs no
      // trigonometric calls. It runs in double even for float data, which limits accumulated
      // rounding.
      c = 2 * cd * c1 - c2;
      s = 2 * cd * s1 - s2;
      c2 = c1;
      s2 = s1;
      c1 = c;
      s1 = s;
    }
    const double re = first[2 * k], im = first[2 * k + 1];
    out[2 * k] = T(re * c - im * s);
    out[2 * k + 1] = T(im * c + re * s);
  }
}

// Phase-only counterpart of phdetrendc: adds or subtracts k * d directly. Strides count elements,
// so instride 2 with first on a phase walks the phases of interleaved polar pairs.
template <class T>
void phdetrendph(const T *first, const T *last, int instride, T *out, int outstride, int winsize,
                 int fftsize, int dir)
{
  if (first >= last)
    return;
  const double d = double(winsize - 1) * kTwoPi / (2.0 * double(fftsize));
  // Bin 0 has no shift and is copied without wrapping.
  out[0] = first[0];
  for (long k = 1; first + k * instride < last; ++k) {
    const double ph = first[k * instride];
    const double x = dir >= 0 ? ph + double(k) * d : ph - double(k) * d;
    // Subtracting the nearest whole number of turns brings the phase to about [-pi, pi]. For ph =
    // 3 and d = pi/2 at k = 1, x = 4.571, r = 1 and the result is -1.712.
    const double r = std::nearbyint(x / kTwoPi); // ties to even
    out[k * outstride] = T(x - kTwoPi * r);
  }
}

// The template bodies live in this source file, so other translation units can link only against
// the types instantiated here.
template void phdetrendc<float>(const float *, const float *, float *, int, int, int);
template void phdetrendc<double>(const double *, const double *, double *, int, int, int);
template void phdetrendph<float>(const float *, const float *, int, float *, int, int, int, int);
template void phdetrendph<double>(const double *, const double *, int, double *, int, int, int,
                                  int);

} // namespace libfft

namespace libfft_window {

// Weights of cos(0), cos(x), cos(2x) and cos(3x) with x = 2 pi j / (n - 1); signs are already in
// the coefficients.
struct CosineSum {
  double a[4];
};

// Coefficients a0..a3 of the cosine-sum kinds; a0 < 0 marks the other kinds.
static const CosineSum kCosineSums[18] = {
    {{1, 0, 0, 0}},
    {{-1, 0, 0, 0}}, // triangular
    {{0.5, -0.5, 0, 0}},
    {{0.54, -0.46, 0, 0}},
    {{-1, 0, 0, 0}}, // gaussian
    {{-1, 0, 0, 0}}, // kaiser
    {{0.42, -0.5, 0.08, 0}},
    {{0.42659, -0.49656, 0.07685, 0}},
    {{0.375, -0.5, 0.125, 0}},
    {{0.42323, -0.49755, 0.07922, 0}},
    {{0.44959, -0.49364, 0.05677, 0}},
    {{0.35875, -0.48829, 0.14128, -0.01168}},
    {{0.40217, -0.49703, 0.09392, -0.00183}},
    {{0.40897, -0.5, 0.09103, 0}},
    {{0.375, -0.5, 0.125, 0}},
    {{0.3635819, -0.4891775, 0.1365995, -0.0106411}},
    {{0.338946, -0.481973, 0.161054, -0.018027}},
    {{0.3125, -0.46875, 0.1875, -0.03125}},
};

// Output sink for one window. win is required, the other four arrays may be null, and c is the
// centre index from which time is measured.
template <class T> struct Out {
  T *win, *twin, *dwin, *tdwin, *ddwin;
  double c;
  void put(int j, double w, double dw, double ddw)
  {
    // For n = 4 the centre is 1.5, giving times -1.5, -0.5, 0.5 and 1.5.
    const double t = double(j) - c;
    win[j] = T(w);
    if (twin)
      twin[j] = T(t * w);
    if (dwin)
      dwin[j] = T(dw);
    if (tdwin)
      tdwin[j] = T(t * dw);
    if (ddwin)
      ddwin[j] = T(ddw);
  }
  // Writes sample j and its mirror n - 1 - j (time-weighted and derivative negated).
  void mirror(int j, int n, double w, double dw, double ddw)
  {
    put(j, w, dw, ddw);
    // put recomputes t, so twin changes sign by itself and tdwin, a product of two odd factors,
    // does not. For odd n the middle sample is written twice and the negated slope stays.
    put(n - 1 - j, w, -dw, ddw);
  }
};

// Modified Bessel functions I0 and I1 of 2z by their power series.
static void bessel01(double z, double &i0, double &i1)
{
  // term holds (z^k / k!)^2. Summing it gives I0(2z), and summing k * term / z gives I1(2z).
  double term = 1, s0 = 1, s1 = 0;
  // At z = 0 the other loop would compute 0/0 for I1, whose value there is 0.
  if (z <= 0) {
    for (int k = 1;; ++k) {
      term *= (z / k) * (z / k);
      s0 += term;
      if (term < 1e-21 * s0)
        break;
    }
    i0 = s0;
    i1 = 0;
    return;
  }
  for (int k = 1;; ++k) {
    term *= (z / k) * (z / k);
    s0 += term;
    s1 += k * term / z;
    if (term < 1e-21 * (s0 > s1 ? s0 : s1))
      break;
  }
  i0 = s0;
  i1 = s1;
}

template <class T>
int window(const lf_WindowType &type, const int &n, T *win, T shape, T *twin, T *dwin, T *tdwin,
           T *ddwin)
{
  const int kind = static_cast<int>(type);
  // The kind indexes the 18 table rows directly. Rejected arguments return 0 before anything is
  // written.
  if (kind < 0 || kind > 17)
    return 0;
  // The shape divides n to give sigma, so zero has no usable width.
  if (kind == lf_gaussian && shape == T(0))
    return 0;
  // I0(beta) leaves the double range near 713, and its series would not end
  // for a shape that is not finite.
  if (kind == lf_kaiser && !(std::fabs(double(shape)) <= 700))
    return 0;
  // An empty window counts as success and writes nothing.
  if (n <= 0)
    return 1;
  Out<T> o{win, twin, dwin, tdwin, ddwin, (n - 1) / 2.0};
  // With n = 1 the divisors c and n - 1 are zero. The gaussian divides by neither and its second
  // derivative there is -1/sigma^2, so it takes its normal path.
  if (n == 1 && kind != lf_gaussian) {
    o.put(0, 1, 0, 0); // one point: the window's centre value
    return 1;
  }
  const double c = o.c;
  // Mirroring 0..half covers every sample: n = 4 writes 0, 3, 1, 2.
  const int half = (n - 1) / 2;
  if (kind == lf_triangular) {
    // For n = 5, c = 2 and the values are 0, 0.5, 1, 0.5, 0. Slope 0 at j == half makes both
    // writes of an odd window's peak agree.
    for (int j = 0; j <= half; ++j)
      o.mirror(j, n, j / c, j == half ? 0 : 1 / c, 0);
  } else if (kind == lf_gaussian) {
    // A larger shape narrows the window: n = 8 with shape 4 gives sigma = 2 samples.
    const T sigma = T(n) / shape, s2 = sigma * sigma;
    for (int j = 0; j < n; ++j) {
      const T t = T(j) - T(c);
      const T w = std::exp(-t * t / (T(2) * s2));
      o.put(j, w, -(t / s2) * w, w * (t * t / s2 - T(1)) / s2);
    }
  } else if (kind == lf_kaiser) {
    const double beta = double(shape);
    double i0b, unused;
    // bessel01 evaluates at twice its argument, hence the halving here and below.
    bessel01(beta / 2, i0b, unused);
    // The end samples are left out because B is 0 there and divides the derivatives.
    for (int j = 1; j + 1 < n; ++j) {
      const double u = (j - c) / c, A = 1 - u * u, B = std::sqrt(A);
      double i0, i1;
      bessel01(beta * B / 2, i0, i1);
      const double w = i0 / i0b;
      const double dw = -u * beta * i1 / (c * B * i0b);
      // Uses I1'(x) = I0(x) - I1(x)/x with x = beta * B; the condition avoids 0/0 when beta is 0.
      const double ddw =
          (beta / (c * c * i0b)) *
          (beta * u * u * (i0 - (beta * B > 0 ? i1 / (beta * B) : 0)) / A - i1 / (A * B));
      o.put(j, w, dw, ddw);
    }
    // End values are the limits as B goes to 0, where I1(x)/x tends to 1/2.
    const double w0 = 1 / i0b, d0 = beta * beta / (2 * c * i0b);
    const double dd0 = (beta * beta - 4) * beta * beta / (8 * c * c * i0b);
    o.put(0, w0, d0, dd0);
    o.put(n - 1, w0, -d0, dd0);
  } else {
    // Coefficients at the element type's precision, cosines in double.
    const double *a0 = kCosineSums[kind].a;
    const double a[4] = {double(T(a0[0])), double(T(a0[1])), double(T(a0[2])), double(T(a0[3]))};
    const double m = n - 1;
    // Derivatives are per sample, so each differentiation brings a factor 2 pi / m and the
    // harmonic number. For coefficients 0.5, -0.5 and n = 5, sample 1 has w = 0.5 and dw = pi/4.
    const double k1 = kTwoPi / m, k2 = kTwoPiSquared / (m * m);
    for (int j = 0; j <= half; ++j) {
      const double x1 = kTwoPi * j / m, x2 = kFourPi * j / m, x3 = kSixPi * j / m;
      const double c1 = std::cos(x1), c2 = std::cos(x2), c3 = std::cos(x3);
      const double w = a[0] + a[1] * c1 + a[2] * c2 + a[3] * c3;
      const double dw =
          -k1 * (a[1] * std::sin(x1) + 2 * a[2] * std::sin(x2) + 3 * a[3] * std::sin(x3));
      const double ddw = -k2 * (a[1] * c1 + 4 * a[2] * c2 + 9 * a[3] * c3);
      o.mirror(j, n, w, dw, ddw);
    }
  }
  return 1;
}

} // namespace libfft_window

namespace libfft {
int window(lf_WindowType type, int n, float *win, float shape, float *twin, float *dwin,
           float *tdwin, float *ddwin)
{
  return libfft_window::window<float>(type, n, win, shape, twin, dwin, tdwin, ddwin);
}
int window(lf_WindowType type, int n, double *win, double shape, double *twin, double *dwin,
           double *tdwin, double *ddwin)
{
  return libfft_window::window<double>(type, n, win, shape, twin, dwin, tdwin, ddwin);
}
} // namespace libfft

extern "C" {
// C linkage rules out overloading, so the suffix selects the element type.
void lf_cartopol_f(const float *f, const float *l, float *o)
{
  libfft::cartopol(f, l, o);
}
void lf_cartopol_d(const double *f, const double *l, double *o)
{
  libfft::cartopol(f, l, o);
}
void lf_poltocar_f(const float *f, const float *l, float *o)
{
  libfft::poltocar(f, l, o);
}
void lf_poltocar_d(const double *f, const double *l, double *o)
{
  libfft::poltocar(f, l, o);
}
void lf_carpactopol_f(const float *f, const float *l, float *o)
{
  libfft::carpactopol(f, l, o);
}
void lf_carpactopol_d(const double *f, const double *l, double *o)
{
  libfft::carpactopol(f, l, o);
}
void lf_poltocarpac_f(const float *f, const float *l, float *o)
{
  libfft::poltocarpac(f, l, o);
}
void lf_poltocarpac_d(const double *f, const double *l, double *o)
{
  libfft::poltocarpac(f, l, o);
}
// Turns the packed layout into n/2 + 1 full complex bins, so b must hold n + 2 values. Slot 1 has
// to be copied to slot n before it is cleared.
void lf_unpackrealfft_f(float *b, int n)
{
  b[n] = b[1];
  b[n + 1] = 0;
  b[1] = 0;
}
void lf_unpackrealfft_d(double *b, int n)
{
  b[n] = b[1];
  b[n + 1] = 0;
  b[1] = 0;
}
// Inverse of the unpacking: the Nyquist real part returns to slot 1, replacing the DC imaginary
// part. Slots n and n + 1 are left as they were.
void lf_packrealfft_f(float *b, int n)
{
  b[1] = b[n];
}
void lf_packrealfft_d(double *b, int n)
{
  b[1] = b[n];
}
void lf_phdetrendc_f(const float *f, const float *l, float *o, int w, int s, int d)
{
  libfft::phdetrendc<float>(f, l, o, w, s, d);
}
void lf_phdetrendc_d(const double *f, const double *l, double *o, int w, int s, int d)
{
  libfft::phdetrendc<double>(f, l, o, w, s, d);
}
void lf_phdetrendph_f(const float *f, const float *l, int is, float *o, int os, int w, int s, int d)
{
  libfft::phdetrendph<float>(f, l, is, o, os, w, s, d);
}
void lf_phdetrendph_d(const double *f, const double *l, int is, double *o, int os, int w, int s,
                      int d)
{
  libfft::phdetrendph<double>(f, l, is, o, os, w, s, d);
}
// Passes on the status: 0 for a rejected kind or shape, 1 otherwise.
int lf_window_f(lf_WindowType t, int n, float *w, float s, float *tw, float *dw, float *tdw,
                float *ddw)
{
  return libfft::window(t, n, w, s, tw, dw, tdw, ddw);
}
int lf_window_d(lf_WindowType t, int n, double *w, double s, double *tw, double *dw, double *tdw,
                double *ddw)
{
  return libfft::window(t, n, w, s, tw, dw, tdw, ddw);
}
// Multiplies in place with one factor per array element, so data is treated as n real samples.
void lf_applyWindow_f(float *data, const float *win, int n)
{
  for (int i = 0; i < n; ++i)
    data[i] *= win[i];
}
void lf_applyWindow_d(double *data, const double *win, int n)
{
  for (int i = 0; i < n; ++i)
    data[i] *= win[i];
}
}
