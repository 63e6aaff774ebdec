// Levinson recursion, the discrete all-pole model and the complex FIR filter.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dorix/sig_proc/filter.h"
#include "dorix/sig_proc/levinson.h"
#include "dorix/sig_proc/spectral_dap.h"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::values;

namespace {
using CF = cplx<float>;
// Runs the callable and hands back the text of a dorix::error. An empty string means that no such
// error was thrown, so comparing with a message checks both the throw and its wording. Other
// exception types pass through to gtest.
template <class F> std::string errorOf(F &&fn)
{
  try {
    fn();
  } catch (const dorix::error &e) {
    return e.what();
  }
  return "";
}
} // namespace

TEST(DorixLevinson, Cases)
{
  DoriXVector<double> a(2);
  // By hand: the one recursion step has the reflection -0.5 / 1 = -0.5, so a = [1, -0.5] and the
  // error is 1 * (1 - 0.25) = 0.75.
  EXPECT_NEAR(sig_proc::levinson(make<DoriXVector<double>>({1, 0.5}), a), 0.75, 1e-15);
  EXPECT_EQ(values(a), (std::vector<double>{1, -0.5}));
  // The output starts as a column. A call with three coefficients turns it into a row, while the
  // one-element call further down leaves the flag alone, so the orientation depends on the length.
  DoriXVector<double> col(3, 0.0, true);
  sig_proc::levinson(make<DoriXVector<double>>({2, 1, 0.5}), col);
  EXPECT_FALSE(col.column);
  DoriXVector<double> one(1, 0.0, true);
  // With one output element there is no recursion step: the result is r[0] itself and the
  // coefficients are just [1].
  EXPECT_EQ(sig_proc::levinson(make<DoriXVector<double>>({3}), one), 3.0);
  EXPECT_TRUE(one.column);
  EXPECT_EQ(values(one), (std::vector<double>{1}));
  // Silence: zeros after a[0]; a single lag of silence returns r[0].
  DoriXVector<double> s(3, 7.0);
  // s was filled with 7, so the zeros checked next must have been written by the call and are not
  // left over.
  EXPECT_EQ(sig_proc::levinson(make<DoriXVector<double>>({0, 1e-9, 0}), s), -1e-9);
  EXPECT_EQ(values(s), (std::vector<double>{1, 0, 0}));
  DoriXVector<double> s1(1);
  EXPECT_EQ(sig_proc::levinson(make<DoriXVector<double>>({0}), s1), 0.0);
  // The two error texts.
  DoriXVector<double> a3(3), empty;
  // Two lags cannot fill three coefficients; the input must be at least as long as the output,
  // whose length sets the order.
  EXPECT_EQ(errorOf([&] {
              sig_proc::levinson(make<DoriXVector<double>>({1, 0.5}), a3);
            }),
            "dorix error: levinson error: Input autocorr vector needs to contain at least as many "
            "elements as outvec.");
  EXPECT_EQ(errorOf([&] {
              sig_proc::levinson(make<DoriXVector<double>>({1, 0.5}), empty);
            }),
            "dorix error: levinson error: output vector needs to contain at least one element.");
  // A range input gives the same as a vector.
  auto r = make<DoriXVector<double>>({3, 1.2, -0.4, 0.1, 0.05});
  DoriXVector<double> av(5), ar(5);
  const double ev = sig_proc::levinson(r, av);
  // The range includes both ends, so 0 to 4 gives the five lags that ar needs. The comparison is
  // exact, with no tolerance between the two input forms.
  const double er = sig_proc::levinson(r(Range<int>(0, 4)), ar);
  EXPECT_EQ(ev, er);
  EXPECT_EQ(values(av), values(ar));
  // Against scipy.linalg.solve_toeplitz.
  const auto ref = tavotest::numpy("from scipy.linalg import solve_toeplitz\n"
                                   "r = np.array([3, 1.2, -0.4, 0.1, 0.05])\n"
                                   "a = solve_toeplitz(r[:4], -r[1:5])\n"
                                   "out = np.concatenate([[1.0], a, [r[0] + np.dot(a, r[1:5])]])",
                                   {});
  // The reference holds the leading 1, four coefficients and the prediction error r[0] + a .
  // r[1:5]. The length is asserted first because the loop indexes into ref.
  ASSERT_EQ(ref.size(), 6u);
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(av[i], ref[static_cast<size_t>(i)], 1e-13);
  EXPECT_NEAR(ev, ref[5], 1e-13);
}

namespace {
// Harmonic amplitudes of the all-pole model g / |A(f)| at frequencies f.
void harmonics(const std::vector<double> &a, double g, int N, DoriXVector<double> &amp,
               DoriXVector<double> &freq)
{
  // Both outputs are resized here, so callers may pass empty vectors.
  amp.resize(N);
  freq.resize(N);
  for (int m = 0; m < N; ++m) {
    // Frequencies are in cycles per sample and stay strictly between 0 and 0.5. For N = 30 they
    // run from 1/62 to 30/62, so neither DC nor the half rate is sampled.
    const double f = 0.5 * (m + 1) / (N + 1);
    double re = 0, im = 0;
    // Sums a[k] * exp(-2 pi i k f) directly, with the real and imaginary parts kept apart.
    for (size_t k = 0; k < a.size(); ++k) {
      re += a[k] * std::cos(-2 * M_PI * static_cast<double>(k) * f);
      im += a[k] * std::sin(-2 * M_PI * static_cast<double>(k) * f);
    }
    freq[m] = f;
    // A must not vanish at a sampled frequency. The models used here have their roots inside the
    // unit circle, so the divisor stays above zero.
    amp[m] = g / std::sqrt(re * re + im * im);
  }
}
} // namespace

TEST(DorixSpectralDap, EdgeCases)
{
  // No harmonics at all, and an output of the wrong length filled with 3. The call must return -1
  // and still leave order + 1 = 4 coefficients, [1, 0, 0, 0].
  DoriXVector<double> amp, freq, a(7, 3.0);
  int passes = 0;
  EXPECT_EQ(sig_proc::spectral_dap(amp, 3, freq, a, true, 1000, true, true, 1e-7, nullptr, &passes),
            -1.0);
  EXPECT_EQ(values(a), (std::vector<double>{1, 0, 0, 0}));
  // Order -1 is refused before any LAPACK call.
  amp = make<DoriXVector<double>>({1, 2});
  freq = make<DoriXVector<double>>({0.1, 0.2});
  // Both inputs hold two values, so the empty vector named in the message is neither amp nor freq.
  EXPECT_EQ(errorOf([&] {
              sig_proc::spectral_dap(amp, -1, freq, a, false, 1000, false, false, 1e-7, nullptr);
            }),
            "dorix error: min/max_elem called for empty vector \n");
  // Order 0: the model power is the mean power.
  amp = make<DoriXVector<double>>({1, 2, 3});
  freq = make<DoriXVector<double>>({0.1, 0.2, 0.3});
  DoriXVector<double> a0;
  const double g =
      sig_proc::spectral_dap(amp, 0, freq, a0, false, 1000, false, false, 1e-12, nullptr);
  // The mean power is 14 / 3, so g is about 0.463. The returned value is thus the reciprocal of
  // the model's gain, which the recovery test below relies on as well.
  EXPECT_NEAR(g, 1.0 / std::sqrt((1 + 4 + 9) / 3.0), 1e-5);
  EXPECT_EQ(values(a0), (std::vector<double>{1}));
  DoriXVector<double> kept;
  // With the fifth argument true the gain stays in the coefficients and a[0] equals the returned
  // value; with false, as above, a[0] is 1.
  const double g2 =
      sig_proc::spectral_dap(amp, 0, freq, kept, true, 1000, false, false, 1e-12, nullptr);
  EXPECT_EQ(kept[0], g2);
  // Pass counts: at least 4; a limit of 10 on a never-settling error (tolerance -1) gives 12.
  sig_proc::spectral_dap(amp, 0, freq, a0, false, 1, false, false, 1e-7, nullptr, &passes);
  EXPECT_EQ(passes, 4);
  // Both counts exceed the limit passed in, 4 for a limit of 1 and 12 for a limit of 10, so the
  // limit is not an exact bound on the passes.
  sig_proc::spectral_dap(amp, 0, freq, a0, false, 10, false, false, -1.0, nullptr, &passes);
  EXPECT_EQ(passes, 12);
  // Warm start from [1, 0, ...]: the fit still converges to the same model.
  std::vector<double> model{1.0, -0.9, 0.4};
  DoriXVector<double> am, fr;
  harmonics(model, 0.5, 30, am, fr);
  DoriXVector<double> cold, warm(3, 0.0);
  // The warm start reads its coefficients from the output vector, so that vector must already have
  // order + 1 = 3 elements. The cold run may start from an empty one.
  warm[0] = 1;
  sig_proc::spectral_dap(am, 2, fr, cold, false, 1000, false, false, 1e-12, nullptr);
  sig_proc::spectral_dap(am, 2, fr, warm, false, 1000, false, true, 1e-12, nullptr);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(cold[k], warm[k], 1e-4);
}

TEST(DorixSpectralDap, RecoversAStableModel)
{
  // A stable order-10 model sampled at 60 harmonics.
  DoriXVector<cplx<double>> r;
  // Radii below 1 keep the poles inside the unit circle. The angles lie strictly between 0 and pi,
  // so the five pairs are truly complex and give order 10.
  const double rad[5] = {0.9, 0.8, 0.85, 0.7, 0.75}, ang[5] = {0.3, 0.9, 1.5, 2.1, 2.7};
  for (int i = 0; i < 5; ++i) {
    // Each root is pushed together with its conjugate, which makes the expanded polynomial real,
    // as the real output of poly_LO requires.
    r.push_back(cplx<double>(rad[i] * std::cos(ang[i]), rad[i] * std::sin(ang[i])));
    r.push_back(cplx<double>(rad[i] * std::cos(ang[i]), -rad[i] * std::sin(ang[i])));
  }
  DoriXVector<double> c;
  base_algo::poly_LO(r, c);
  std::vector<double> model(c.data, c.data + c.length);
  DoriXVector<double> amp, freq, a;
  harmonics(model, 2.0, 60, amp, freq);
  const double g =
      sig_proc::spectral_dap(amp, 10, freq, a, false, 1000, true, false, 1e-10, nullptr);
  ASSERT_EQ(a.length, 11);
  for (int k = 0; k <= 10; ++k)
    EXPECT_NEAR(a[k], model[static_cast<size_t>(k)], 2e-3) << k;
  // The harmonics were made with gain 2 and g is the reciprocal, hence 1 / g.
  EXPECT_NEAR(1.0 / g, 2.0, 2e-3);
}

TEST(DorixFirFilter, ComplexSequences)
{
  auto b = make<DoriXVector<float>>({1, 1});
  DoriXVector<CF> state(1, CF(0, 0)), y(3);
  // With b = [1, 1] the filter is y[n] = x[n] + x[n-1], so 1, 2, 3 becomes 1, 3, 5. The state
  // holds one past input, one fewer than the coefficients, and ends as 3.
  sig_proc::filter_vec(b, make<DoriXVector<CF>>({CF(1, 0), CF(2, 0), CF(3, 0)}), state, y);
  EXPECT_EQ(values(y), (std::vector<CF>{CF(1, 0), CF(3, 0), CF(5, 0)}));
  EXPECT_EQ(state[0], CF(3, 0));
  DoriXVector<CF> y1(1);
  // The next block continues from that state: 4 + 3 = 7.
  sig_proc::filter_vec(b, make<DoriXVector<CF>>({CF(4, 0)}), state, y1);
  EXPECT_EQ(y1[0], CF(7, 0));
  // One coefficient: a plain gain, the state untouched.
  DoriXVector<CF> st(1, CF(9, 9)), g(2);
  sig_proc::filter_vec(make<DoriXVector<float>>({2}), make<DoriXVector<CF>>({CF(1, 1), CF(2, 0)}),
                       st, g);
  EXPECT_EQ(values(g), (std::vector<CF>{CF(2, 2), CF(4, 0)}));
  EXPECT_EQ(st[0], CF(9, 9));
  // Short output.
  DoriXVector<CF> shortY(2, CF(5, 5));
  // Capturing has to start before the call, because the sizes go to stderr while the exception
  // carries a different, general text.
  testing::internal::CaptureStderr();
  const auto what = errorOf([&] {
    sig_proc::filter_vec(b, make<DoriXVector<CF>>({CF(1, 0), CF(2, 0), CF(3, 0)}), state, shortY);
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "filter_vec:: input size 3 does not fit in output container of size 2 \n");
  EXPECT_EQ(what, "dorix error: ERROR:: output vector size too small \n");
  EXPECT_EQ(values(shortY), (std::vector<CF>{CF(5, 5), CF(5, 5)}));
  // An empty state with two or more coefficients is refused.
  DoriXVector<CF> none, out(3);
  // One input fits the output of three, so the missing state is what gets refused. The wording is
  // left open here; an empty string would mean no error.
  EXPECT_NE(errorOf([&] { sig_proc::filter_vec(b, make<DoriXVector<CF>>({CF(1, 0)}), none, out); }),
            "");
  // Empty input with two coefficients: nothing changes.
  sig_proc::filter_vec(b, DoriXVector<CF>(), state, y);
  EXPECT_EQ(values(y), (std::vector<CF>{CF(1, 0), CF(3, 0), CF(5, 0)}));

  // Random complex input over several calls (views and conjugates) against scipy.
  std::mt19937 gen(6);
  std::uniform_real_distribution<float> u(-1, 1);
  const int n = 50;
  std::vector<float> re(n), im(n);
  DoriXVector<CF> x(n);
  for (int i = 0; i < n; ++i) {
    re[static_cast<size_t>(i)] = u(gen);
    im[static_cast<size_t>(i)] = u(gen);
    x[i] = CF(re[static_cast<size_t>(i)], im[static_cast<size_t>(i)]);
  }
  auto bb = make<DoriXVector<float>>({0.5f, -0.25f, 0.125f, 0.3f});
  DoriXVector<CF> z(3, CF(0, 0)), out1(20), all(n);
  // Four coefficients need a state of three. z carries the last inputs of samples 0 to 19 into the
  // second call, which must therefore come after this one.
  sig_proc::filter_vec(bb, x(Range<int>(0, 19)), z, out1);
  // tail is a view, so the second block lands in elements 20 to 49 of all. Elements 0 to 19 are
  // not filled, which is why the comparison takes those from out1.
  VectorRange<CF> tail = all(Range<int>(20, n - 1));
  sig_proc::filter_vec(bb, VectorSlice<CF>(x.data + 20, n - 20, 1), z, tail);
  const auto ref =
      tavotest::numpy("from scipy.signal import lfilter\n"
                      "x = ins[0].astype(np.float64) + 1j * ins[1].astype(np.float64)\n"
                      "y = lfilter(np.array([0.5, -0.25, 0.125, 0.3]), [1.0], x)\n"
                      "out = np.concatenate([y.real, y.imag])",
                      {re, im});
  // The reference filters the 50 samples in one run, so a match also proves the hand-over between
  // blocks. It lists 50 real parts, then 50 imaginary parts.
  ASSERT_EQ(ref.size(), 2u * n);
  for (int i = 0; i < n; ++i) {
    const CF v = i < 20 ? out1[i] : all[i];
    EXPECT_NEAR(v.re, ref[static_cast<size_t>(i)], 1e-5) << i;
    EXPECT_NEAR(v.im, ref[static_cast<size_t>(n + i)], 1e-5) << i;
  }
  // A conjugated strided input.
  DoriXVector<CF> zc(3, CF(0, 0)), yc(n / 2);
  // Count 25 and stride 2 pick x[0], x[2] up to x[48]. The reference does the same with x[0::2]
  // after negating the imaginary part, and both start from a zero state.
  sig_proc::filter_vec(bb, conj(VectorSlice<CF>(x.data, n / 2, 2)), zc, yc);
  const auto refc =
      tavotest::numpy("from scipy.signal import lfilter\n"
                      "x = ins[0].astype(np.float64) - 1j * ins[1].astype(np.float64)\n"
                      "y = lfilter(np.array([0.5, -0.25, 0.125, 0.3]), [1.0], x[0::2])\n"
                      "out = np.concatenate([y.real, y.imag])",
                      {re, im});
  ASSERT_EQ(refc.size(), static_cast<size_t>(n));
  for (int i = 0; i < n / 2; ++i) {
    EXPECT_NEAR(yc[i].re, refc[static_cast<size_t>(i)], 1e-5);
    EXPECT_NEAR(yc[i].im, refc[static_cast<size_t>(n / 2 + i)], 1e-5);
  }
}
