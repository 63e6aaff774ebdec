// Spectrum conversions, phase detrending and the eighteen windows.
#include "libfft/libfft.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using libfft_test::Arrays;

// Checks the library's spectrum helpers and windows against hand-computed values, closed formulas
// and, where those are long, Python references. Conversions and detrending use small literal
// spectra, often followed by the reverse call to show that nothing is lost. The window tests share
// one table of reference expressions, and derivatives are checked apart from it. Both the C++
// overloads and the lf_ functions are called, so the two interfaces are covered together.
TEST(LibfftSpectrum, PackedAndPolarConversions)
{
  // DC = -2, Nyquist = 3, one bin of zeros and one ordinary bin.
  double spec[6] = {-2, 3, 0, 0, 1, -1}, polar[8];
  // Input is a begin and end pointer. Six packed values hold four bins (DC, two ordinary,
  // Nyquist), so the polar result needs 6 + 2 = 8 slots, with Nyquist moved from slot 1 to the
  // last pair.
  libfft::carpactopol(spec, spec + 6, polar);
  EXPECT_EQ(polar[0], 2);
  EXPECT_DOUBLE_EQ(polar[1], M_PI);
  EXPECT_EQ(polar[2], 0);
  EXPECT_EQ(polar[3], 0) << "zero bin has phase exactly 0";
  EXPECT_DOUBLE_EQ(polar[4], std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(polar[5], -M_PI / 4);
  EXPECT_EQ(polar[6], 3);
  EXPECT_EQ(polar[7], 0);
  double back[6];
  // The signs of DC and Nyquist survive only in their phases: magnitude 2 with phase pi comes back
  // as 2 cos(pi) = -2.
  libfft::poltocarpac(polar, polar + 8, back);
  EXPECT_DOUBLE_EQ(back[0], -2);
  EXPECT_DOUBLE_EQ(back[1], 3);
  EXPECT_NEAR(back[4], 1, 1e-15);
  EXPECT_NEAR(back[5], -1, 1e-15);
  // In place, float, negative zero counts as not negative.
  float f[8] = {-0.f, -1.f, 3, 4, 0, 0, 0, 0};
  // Four packed values grow to six in the same buffer, which therefore needs two spare slots. The
  // Nyquist value -1 starts in slot 1, where the DC phase goes, and has to reappear as magnitude 1
  // and phase pi in slots 4 and 5.
  lf_carpactopol_f(f, f + 4, f);
  EXPECT_EQ(f[1], 0.f);
  EXPECT_FLOAT_EQ(f[2], 5);
  EXPECT_FLOAT_EQ(f[3], std::atan2(4.f, 3.f));
  EXPECT_EQ(f[4], 1.f);
  EXPECT_FLOAT_EQ(f[5], float(M_PI));
  // Pairs.
  double c[4] = {0, 0, -1, 0}, p[4];
  lf_cartopol_d(c, c + 4, p);
  EXPECT_EQ(p[1], 0);
  EXPECT_DOUBLE_EQ(p[3], M_PI);
  lf_poltocar_d(p, p + 4, c);
  EXPECT_NEAR(c[2], -1, 1e-15);
  // Unpack then pack restores the packed layout.
  float u[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  // Unpacking 8 values fills 10 slots: the Nyquist value 2 moves from slot 1 to slot 8, and the
  // imaginary parts of DC and Nyquist become 0. The two trailing 9s are overwritten.
  lf_unpackrealfft_f(u, 8);
  EXPECT_EQ(u[1], 0.f);
  EXPECT_EQ(u[8], 2.f);
  EXPECT_EQ(u[9], 0.f);
  lf_packrealfft_f(u, 8);
  EXPECT_EQ(u[1], 2.f);
}

TEST(LibfftSpectrum, PhaseDetrending)
{
  std::vector<double> s(18);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = std::sin(0.7 * double(i)) + 0.1;
  std::vector<double> o(s.size());
  // With winsize 1 the angle step is (1 - 1) pi / 16 = 0, so no bin turns.
  libfft::phdetrendc(s.data(), s.data() + 16, o.data(), 1, 16, 1);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(o[i], s[i], 1e-15) << "winsize 1 leaves the spectrum";
  // Rotation of bin k by k d, d = (winsize - 1) pi / fftsize; dir -1 undoes it.
  libfft::phdetrendc(s.data(), s.data() + 18, o.data(), 9, 16, 1);
  // Here d is pi / 2: bin 1 turns a quarter, bin 2 a half, and bin 4 comes back to where it was.
  const double d = 8 * M_PI / 16;
  for (int k = 1; k < 9; ++k) {
    std::complex<double> z(s[2 * k], s[2 * k + 1]);
    z *= std::polar(1.0, k * d);
    EXPECT_NEAR(o[2 * k], z.real(), 1e-14) << k;
    EXPECT_NEAR(o[2 * k + 1], z.imag(), 1e-14) << k;
  }
  std::vector<double> r(18);
  // The round trip also covers bin 0, which the loop above leaves out.
  lf_phdetrendc_d(o.data(), o.data() + 18, r.data(), 9, 16, -1);
  for (int i = 0; i < 18; ++i)
    EXPECT_NEAR(r[i], s[i], 1e-14);
  // Phases: stride 2 in, 1 out; element 0 copied unwrapped; +-pi stay.
  double ph[8] = {7, 99, 0.5, 99, M_PI - 3 * M_PI / 4, 99, -M_PI + 2 * M_PI * 0, 99};
  double out[4] = {0, 0, 0, 0};
  // The 99s lie between the strided elements and must not be read. Element k gains k d, so element
  // 2 goes from pi/4 to 3 pi/4. The leading 7 is beyond pi and still comes out as 7.
  lf_phdetrendph_d(ph, ph + 8, 2, out, 1, 2, 4, 1); // d = pi/4
  EXPECT_EQ(out[0], 7);
  EXPECT_NEAR(out[1], 0.5 + M_PI / 4, 1e-15);
  EXPECT_DOUBLE_EQ(out[2], M_PI - 3 * M_PI / 4 + M_PI / 2);
  double pi_in[2] = {0, M_PI - M_PI / 4}, pi_out[2];
  lf_phdetrendph_d(pi_in, pi_in + 2, 1, pi_out, 1, 2, 4, 1);
  EXPECT_DOUBLE_EQ(pi_out[1], M_PI) << "pi stays pi";
  double mpi_in[2] = {0, -M_PI + M_PI / 4}, mpi_out[2];
  lf_phdetrendph_d(mpi_in, mpi_in + 2, 1, mpi_out, 1, 2, 4, -1);
  EXPECT_DOUBLE_EQ(mpi_out[1], -M_PI) << "-pi stays -pi";
  double wrap_in[2] = {0, 3.0}, wrap_out[2];
  // 3 + pi/4 is about 3.785, past pi, so one full turn is taken off and about -2.498 remains.
  lf_phdetrendph_d(wrap_in, wrap_in + 2, 1, wrap_out, 1, 2, 4, 1);
  EXPECT_NEAR(wrap_out[1], 3.0 + M_PI / 4 - 2 * M_PI, 1e-15);
}

// One window type with the shape given to both the library and the Python expression. Expressions
// that don't mention shape ignore it.
struct WindowCase {
  lf_WindowType type;
  double shape;
  const char *numpy; // reference expression in n and shape
};

// Nineteen rows cover eighteen types, as Kaiser appears with shapes 5 and 0. A row added here is
// picked up by the test below without further changes.
const WindowCase kWindows[] = {
    {lf_rectangular, 0, "np.ones(n)"},
    {lf_hanning, 0, "np.hanning(n)"},
    {lf_hamming, 0, "np.hamming(n)"},
    {lf_blackman, 0, "np.blackman(n)"},
    {lf_kaiser, 5, "np.kaiser(n, shape)"},
    {lf_kaiser, 0, "np.kaiser(n, shape)"},
    {lf_gaussian, 4, "scipy.signal.windows.gaussian(n, n / shape)"},
    {lf_blackmanharris4_92, 0, "scipy.signal.windows.blackmanharris(n)"},
    {lf_nuttall4_min, 0, "scipy.signal.windows.nuttall(n)"},
    {lf_hanning_squared, 0, "np.hanning(n) ** 2"},
    {lf_nuttall3_c3, 0, "np.hanning(n) ** 2"},
    {lf_triangular, 0, "1 - np.abs(np.arange(n) - (n - 1) / 2) / ((n - 1) / 2)"},
    {lf_exactblackman, 0, "scipy.signal.windows.general_cosine(n, [0.42659, 0.49656, 0.07685])"},
    {lf_nuttall4_c5, 0,
     "scipy.signal.windows.general_cosine(n, [0.3125, 0.46875, 0.1875, 0.03125])"},
    {lf_blackmanharris3_67, 0,
     "scipy.signal.windows.general_cosine(n, [0.42323, 0.49755, 0.07922])"},
    {lf_blackmanharris3_61, 0,
     "scipy.signal.windows.general_cosine(n, [0.44959, 0.49364, 0.05677])"},
    {lf_blackmanharris4_74, 0,
     "scipy.signal.windows.general_cosine(n, [0.40217, 0.49703, 0.09392, 0.00183])"},
    {lf_nuttall3_c1, 0, "scipy.signal.windows.general_cosine(n, [0.40897, 0.5, 0.09103])"},
    {lf_nuttall4_c3, 0,
     "scipy.signal.windows.general_cosine(n, [0.338946, 0.481973, 0.161054, 0.018027])"},
};

TEST(LibfftSpectrum, WindowsMatchNumpyAndScipy)
{
  // Size 1 can't join this list: the triangular expression divides by (n - 1) / 2, which would be
  // 0.
  const int sizes[] = {2, 5, 64, 255};
  std::string body = "refs = []\n";
  // std::to_string writes six decimals, so a shape needing more digits would reach Python rounded
  // and differ from the one the library gets.
  for (const auto &w : kWindows)
    for (int n : sizes)
      body += "n = " + std::to_string(n) + "; shape = " + std::to_string(w.shape) +
              "\nout.append(" + w.numpy + ")\n";
  Arrays refs = libfft_test::numpy(body, {});
  // 19 rows times 4 sizes make 76 arrays. If Python failed there are none, and stopping here keeps
  // refs[r++] within bounds. The loops below must nest in the same order as those that built the
  // body.
  ASSERT_EQ(refs.size(), std::size(kWindows) * std::size(sizes));
  size_t r = 0;
  for (const auto &w : kWindows)
    for (int n : sizes) {
      SCOPED_TRACE(std::string(w.numpy) + " n=" + std::to_string(n));
      const auto &ref = refs[r++];
      std::vector<double> d(static_cast<size_t>(n));
      std::vector<float> f(static_cast<size_t>(n));
      ASSERT_EQ(1, libfft::window(w.type, n, d.data(), w.shape));
      ASSERT_EQ(
          1, lf_window_f(w.type, n, f.data(), float(w.shape), nullptr, nullptr, nullptr, nullptr));
      for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(d[j], ref[j], 1e-13) << j;
        // Float values near 1 are about 6e-8 apart, so this bound allows only a few roundings.
        EXPECT_NEAR(f[j], ref[j], 2e-7) << j;
      }
    }
}

TEST(LibfftSpectrum, WindowDerivativesInClosedForm)
{
  const int n = 33;
  // Time is counted in samples from the centre c = 16, and derivatives are per sample. The
  // optional outputs of window follow the shape in the order time-weighted window, derivative,
  // time-weighted derivative, second derivative.
  const double c = (n - 1) / 2.0, m = n - 1;
  std::vector<double> w(n), tw(n), dw(n), tdw(n), ddw(n);
  // Hann.
  ASSERT_EQ(
      1, libfft::window(lf_hanning, n, w.data(), 0., tw.data(), dw.data(), tdw.data(), ddw.data()));
  // The window is (1 - cos x) / 2 with x = 2 pi j / 32, so each derivative brings out a factor 2
  // pi / 32. At j = 16, x is pi and the slope vanishes.
  for (int j = 0; j < n; ++j) {
    const double x = 2 * M_PI * j / m;
    EXPECT_NEAR(dw[j], 0.5 * (2 * M_PI / m) * std::sin(x), 1e-14) << j;
    EXPECT_NEAR(ddw[j], 0.5 * std::pow(2 * M_PI / m, 2) * std::cos(x), 1e-14) << j;
    EXPECT_NEAR(tw[j], (j - c) * w[j], 1e-14);
    EXPECT_NEAR(tdw[j], (j - c) * dw[j], 1e-14);
  }
  EXPECT_NEAR(dw[16], 0, 1e-15);
  // Gaussian, sigma = n / shape.
  const double sigma = n / 3.0;
  ASSERT_EQ(1,
            libfft::window(lf_gaussian, n, w.data(), 3., nullptr, dw.data(), nullptr, ddw.data()));
  for (int j = 0; j < n; ++j) {
    const double t = j - c, g = std::exp(-t * t / (2 * sigma * sigma));
    EXPECT_NEAR(dw[j], -t / (sigma * sigma) * g, 1e-14);
    EXPECT_NEAR(ddw[j], g * (t * t / (sigma * sigma) - 1) / (sigma * sigma), 1e-14);
  }
  // Kaiser: central differences of the window's own formula (numpy's i0).
  ASSERT_EQ(1, libfft::window(lf_kaiser, n, w.data(), 6., nullptr, dw.data(), nullptr, ddw.data()));
  // The differences run over interior points only, because j - h at the first sample would fall
  // outside the window, where the clamp to 0 bends the formula. The third array holds the edge
  // limits instead. The truncation error of the differences, of order h * h, calls for wider
  // tolerances than the closed forms.
  Arrays ref = libfft_test::numpy(
      "n = 33; c = (n - 1) / 2; b = 6.0; h = 1e-3\n"
      "f = lambda j: np.i0(b * np.sqrt(np.maximum(0, 1 - ((j - c) / c) ** 2))) / np.i0(b)\n"
      "j = np.arange(1, n - 1, dtype=float)\n"
      "out.append((f(j + h) - f(j - h)) / (2 * h))\n"
      "out.append((f(j + h) - 2 * f(j) + f(j - h)) / (h * h))\n"
      "out.append([b * b / (2 * c * np.i0(b)), (b * b - 4) * b * b / (8 * c * c * np.i0(b))])\n",
      {});
  ASSERT_EQ(ref.size(), 3u);
  // The reference arrays start at sample 1, hence the index j - 1.
  for (int j = 1; j < n - 1; ++j) {
    EXPECT_NEAR(dw[j], ref[0][j - 1], 1e-6) << j;
    EXPECT_NEAR(ddw[j], ref[1][j - 1], 1e-4) << j;
  }
  // At the edge the Bessel argument z is 0, and I0(z) = 1 + z^2/4 + z^4/64 + ... gives finite
  // slopes although the square root itself has none. The window is symmetric, so the first
  // derivative changes sign at the other end.
  EXPECT_NEAR(dw[0], ref[2][0], 1e-14);
  EXPECT_NEAR(dw[n - 1], -ref[2][0], 1e-14);
  EXPECT_NEAR(ddw[0], ref[2][1], 1e-14);
  // Triangular: slope 1/c rising, -1/c falling, 0 at the centre.
  ASSERT_EQ(
      1, libfft::window(lf_triangular, n, w.data(), 0., nullptr, dw.data(), nullptr, ddw.data()));
  // With c = 16 the slope is 1/16 per sample. Sample n - 4 = 29 mirrors sample 3.
  EXPECT_DOUBLE_EQ(dw[3], 1 / c);
  EXPECT_DOUBLE_EQ(dw[n - 4], -1 / c);
  EXPECT_EQ(dw[16], 0);
}

TEST(LibfftSpectrum, WindowEdgeCases)
{
  double w[5], d[5];
  ASSERT_EQ(1, libfft::window(lf_hanning, 5, w, 0., nullptr, d));
  const double hann5[5] = {0, 0.5, 1, 0.5, 0};
  for (int j = 0; j < 5; ++j)
    EXPECT_NEAR(w[j], hann5[j], 1e-16);
  EXPECT_NEAR(d[2], 0, 1e-16);
  // Kaiser of shape 0: all ones, zero interior derivatives.
  double dd[5];
  ASSERT_EQ(1, libfft::window(lf_kaiser, 5, w, 0., nullptr, d, nullptr, dd));
  for (int j = 0; j < 5; ++j)
    EXPECT_DOUBLE_EQ(w[j], 1);
  for (int j = 1; j < 4; ++j) {
    EXPECT_EQ(d[j], 0);
    EXPECT_EQ(dd[j], 0);
  }
  // Refused: Gaussian of shape 0, type 18; nothing written.
  double untouched[3] = {7, 7, 7};
  EXPECT_EQ(0, libfft::window(lf_gaussian, 3, untouched, 0.));
  EXPECT_EQ(0, libfft::window(static_cast<lf_WindowType>(18), 3, untouched, 0.));
  // Refused, not looping for ever: Kaiser shapes whose I0 is out of range.
  for (double shape : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 701.0, -701.0})
    EXPECT_EQ(0, libfft::window(lf_kaiser, 3, untouched, shape)) << shape;
  float untouchedF[3] = {7, 7, 7};
  // A NaN compares false with every bound, so a range test written only as shape > limit would let
  // it through.
  EXPECT_EQ(0, libfft::window(lf_kaiser, 3, untouchedF, std::nanf("")));
  EXPECT_EQ(untouchedF[0], 7);
  // The refused double calls share this buffer, so one check covers element 0 for all of them.
  EXPECT_EQ(untouched[0], 7);
  // n <= 0 writes nothing and succeeds; one point is the centre value.
  EXPECT_EQ(1, libfft::window(lf_hamming, 0, untouched, 0.));
  EXPECT_EQ(1, libfft::window(lf_hamming, -3, untouched, 0.));
  EXPECT_EQ(untouched[0], 7);
  // The Hann formula divides by n - 1, which is 0 here, so a single point needs a value of its
  // own.
  EXPECT_EQ(1, libfft::window(lf_hanning, 1, untouched, 0.));
  EXPECT_EQ(untouched[0], 1);
  // Types 8 and 14 agree.
  double a[16], b[16];
  libfft::window(lf_hanning_squared, 16, a, 0.);
  libfft::window(lf_nuttall3_c3, 16, b, 0.);
  // Equality is exact, so two formulas that agree only up to rounding would fail.
  for (int j = 0; j < 16; ++j)
    EXPECT_EQ(a[j], b[j]);
  float data[3] = {1, 2, 3};
  const float win[3] = {0.5f, 2, 0};
  // The product is written back into data: 2 * 2 = 4 and 3 * 0 = 0.
  lf_applyWindow_f(data, win, 3);
  EXPECT_EQ(data[1], 4.f);
  EXPECT_EQ(data[2], 0.f);
}

} // namespace
