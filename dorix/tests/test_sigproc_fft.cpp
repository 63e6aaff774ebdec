// Hand-over to the FFT library (fills, complex FFT of an expression, inverse
// and forward real FFT) and linear prediction, against numpy and scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dorix/sig_proc/fft_bridge.h"
#include "dorix/sig_proc/lpc.h"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::values;

namespace {
using CF = cplx<float>;
// Returns the text of a dorix::error, or an empty string if none was thrown. The tests below use
// the empty result to assert that a call is accepted.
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

TEST(DorixFftBridge, ComplexFftSizes)
{
  // count is the input length, n the size asked for and N the length the spectrum must have.
  struct Case {
    int count, n, N;
  };
  // With n = 0 the size comes from the input: 5 samples give 8 and an empty input gives 2. A
  // request of 6 is raised to 8, while 4 is kept and cuts the fifth sample.
  const Case cases[] = {{5, 0, 8}, {5, 4, 4}, {0, 0, 2}, {8, 8, 8}, {5, 6, 8}};
  for (const Case &c : cases) {
    DoriXVector<float> a(c.count), b(c.count, 2.0f);
    std::vector<float> in;
    // b is 2 throughout, so in holds the values of the expression a * b for the reference.
    for (int i = 0; i < c.count; ++i) {
      a[i] = 0.5f * static_cast<float>(i) - 1.0f;
      in.push_back(a[i] * 2.0f);
    }
    const auto X = sig_proc::hh::fft(a * b, c.n, nullptr, vector_tag());
    ASSERT_EQ(X.length, c.N) << c.count << "/" << c.n;
    EXPECT_FALSE(X.column);
    // The script copies at most N samples into N zeros, so one reference covers both the padded
    // and the cut cases.
    const auto ref = tavotest::numpy("x = np.zeros(" + std::to_string(c.N) +
                                         ")\nk = min(len(ins[0]), " + std::to_string(c.N) +
                                         ")\nx[:k] = ins[0][:k]\nX = np.fft.fft(x)\n"
                                         "out = np.concatenate([X.real, X.imag])",
                                     {in});
    ASSERT_EQ(ref.size(), 2u * static_cast<size_t>(c.N));
    for (int k = 0; k < c.N; ++k) {
      EXPECT_NEAR(X[k].re, ref[static_cast<size_t>(k)], 1e-5);
      EXPECT_NEAR(X[k].im, ref[static_cast<size_t>(c.N + k)], 1e-5);
    }
  }
  // The orientation of the operands passes through the expression to the spectrum; the row inputs
  // above gave a row.
  DoriXVector<float> col(3, 1.0f, true);
  EXPECT_TRUE(sig_proc::hh::fft(col * col, 0, nullptr).column);
}

TEST(DorixFftBridge, Fills)
{
  const float a = 1, b = 2, c = 3;
  DoriXVector<CF> z(3, CF(9, 9));
  // Six reals fill three complex elements as pairs: (1, 2), then (3, 0), then (0, 0). The fill of
  // 9 would show up if the padding were left out.
  sig_proc::hh::assign_to_real(6, make<DoriXVector<float>>({a, b, c}), z, container_tag());
  EXPECT_EQ(values(z), (std::vector<CF>{CF(a, b), CF(c, 0), CF(0, 0)}));
  DoriXVector<CF> w(3, CF(9, 9));
  const auto two = make<DoriXVector<float>>({a, b});
  // Here each real becomes the real part of its own element with a zero imaginary part, unlike the
  // pairing above, and the third element is padded with zero.
  sig_proc::hh::assign_to_complex(3, two * 1.0f, w, expression_tag());
  EXPECT_EQ(values(w), (std::vector<CF>{CF(a, 0), CF(b, 0), CF(0, 0)}));
  // Shared storage: nothing copied, zeros from L on.
  DoriXVector<float> buf(8, 7.0f);
  // five views the first five elements of buf, so source and destination overlap completely; the
  // sevens must survive and only elements 5 to 7 are cleared.
  VectorRange<float> five(buf.data, 5);
  sig_proc::hh::assign_to_real(8, five, buf, container_tag());
  EXPECT_EQ(values(buf), (std::vector<float>{7, 7, 7, 7, 7, 0, 0, 0}));
  // Cut to n, and n = 0 writes nothing.
  DoriXVector<float> dst(4, 5.0f);
  // n bounds the writes as well as the reads: elements 2 and 3 keep their 5 and are not zeroed.
  sig_proc::hh::assign_to_real(2, make<DoriXVector<float>>({1, 2, 3}), dst, container_tag());
  EXPECT_EQ(values(dst), (std::vector<float>{1, 2, 5, 5}));
  sig_proc::hh::assign_to_real(0, make<DoriXVector<float>>({1, 2, 3}), dst, container_tag());
  EXPECT_EQ(values(dst), (std::vector<float>{1, 2, 5, 5}));
  // Shapes of expression sources.
  DoriXMatrix<float> m34(3, 4, 1.0f), m14(1, 4, 1.0f), m41(4, 1, 1.0f);
  DoriXVector<float> big(16, 0.0f);
  const std::string orient = "dorix error: VectorRange:: adjustment of orientation failed for 2d "
                             "argument object Vector<>::operator=(OBJS)\n";
  // A 3 by 4 expression is no vector. It is refused whether n is below, equal to or above its 12
  // elements, but accepted for n of 0 and 1.
  for (int n : {2, 5, 12, 16})
    EXPECT_EQ(errorOf([&] { sig_proc::hh::assign_to_real(n, m34 * 1.0f, big, expression_tag()); }),
              orient)
        << n;
  for (int n : {0, 1})
    EXPECT_EQ(errorOf([&] { sig_proc::hh::assign_to_real(n, m34 * 1.0f, big, expression_tag()); }),
              "")
        << n;
  // One row or one column counts as a vector in either orientation, for lengths below, at and
  // above its four elements.
  for (int n : {0, 3, 4, 8}) {
    EXPECT_EQ(errorOf([&] { sig_proc::hh::assign_to_real(n, m14 * 1.0f, big, expression_tag()); }),
              "");
    EXPECT_EQ(errorOf([&] { sig_proc::hh::assign_to_real(n, m41 * 1.0f, big, expression_tag()); }),
              "");
  }
  // x * conj(y) into a real buffer seen as complex pairs.
  auto x = make<DoriXVector<CF>>({CF(1, 2), CF(3, -1), CF(0.5f, 0.5f)});
  auto y = make<DoriXVector<CF>>({CF(2, 1), CF(-1, 1), CF(4, 0)});
  // Eight floats are room for four complex values. The three products fill six of them and the
  // last pair must be cleared.
  DoriXVector<float> pairs(8, 9.0f);
  sig_proc::hh::assign_to_complex(4, x * conj(y), pairs, expression_tag());
  // First product by hand: (1 + 2i)(2 - i) = 4 + 3i, so the buffer starts with 4, 3. The second
  // gives -4, -2 and the third 2, 2.
  const std::vector<float> expected{
      1 * 2 + 2 * 1, 2 * 2 - 1 * 1, 3 * -1 + -1 * 1, -1 * -1 - 3 * 1, 2, 2, 0, 0};
  EXPECT_EQ(values(pairs), expected);
}

TEST(DorixFftBridge, InverseRealFft)
{
  // (4, 0) at DC: eight samples of 0.5.
  DoriXVector<float> out(8, 1.0f);
  // The one-element spectrum is extended with zeros, and the inverse includes the factor 1/n: 4 /
  // 8 = 0.5.
  sig_proc::realifft_vec(make<DoriXVector<CF>>({CF(4, 0)}), out, 8, nullptr);
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(out[i], 0.5f, 1e-7);
  // Forward then inverse gives the samples back, through the packed layout.
  const auto x = make<DoriXVector<float>>({1, -2, 3, 0.5f, 0, 7, -1, 2});
  DoriXVector<CF> spec(4);
  // Eight samples have five bins, yet four complex elements suffice: bins 0 and 4 are real and
  // share element 0, as its real and imaginary part. Bins 1 to 3 follow in order.
  sig_proc::realfft_vec(x, spec, 8, nullptr);
  const auto ref = tavotest::numpy(
      "X = np.fft.rfft(ins[0].astype(np.float64))\n"
      "out = [X[0].real, X[4].real] + [v for k in range(1, 4) for v in (X[k].real, X[k].imag)]",
      {std::vector<float>(x.begin(), x.end())});
  ASSERT_EQ(ref.size(), 8u);
  // Reading the elements as floats gives the same flat order as the reference list, since a
  // complex element is two adjacent floats.
  const float *packed = reinterpret_cast<const float *>(spec.data);
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(packed[i], ref[static_cast<size_t>(i)], 1e-5);
  DoriXVector<float> back(8);
  // The inverse reads the same packed layout and does its own scaling, so no factor is applied to
  // the round trip.
  sig_proc::realifft_vec(spec, back, 8, nullptr);
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(back[i], x[i], 1e-6);
  // Odd sizes: the last real comes from element h (or is 0), a shorter spectrum is zero-padded.
  const auto ref7 =
      tavotest::numpy("x = ins[0].astype(np.float64)\n"
                      "pk = [1.0, 0.25, 0.5, -0.5, 2.0, 1.0, 3.0]\n"
                      "X = np.zeros(4, complex); X[0] = pk[0]; X[3] = pk[6] + 1j * pk[1]\n"
                      "X[1] = pk[2] + 1j * pk[3]; X[2] = pk[4] + 1j * pk[5]\n"
                      "a = np.fft.irfft(X, 7)\n"
                      "X[3] = 1j * pk[1]\n"
                      "b = np.fft.irfft(X, 7)\n"
                      "out = np.concatenate([a, b])",
                      {{0.0f}});
  // Seven samples with the full spectrum, then seven with the real part of bin 3 set to zero.
  ASSERT_EQ(ref7.size(), 14u);
  DoriXVector<float> o7(7), o7b(7);
  // For n = 7 bin 3 is complex. Its imaginary part 0.25 sits in the imaginary part of element 0
  // and its real part 3 in element 3; the 99 has to be ignored.
  const auto s4 = make<DoriXVector<CF>>({CF(1, 0.25f), CF(0.5f, -0.5f), CF(2, 1), CF(3, 99)});
  const auto s3 = make<DoriXVector<CF>>({CF(1, 0.25f), CF(0.5f, -0.5f), CF(2, 1)});
  sig_proc::realifft_vec(s4, o7, 7, nullptr);
  sig_proc::realifft_vec(s3, o7b, 7, nullptr);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(o7[i], ref7[static_cast<size_t>(i)], 1e-6);
    EXPECT_NEAR(o7b[i], ref7[static_cast<size_t>(7 + i)], 1e-6);
  }
  // n 8 with a 3-element spectrum: element 3 is zero.
  DoriXVector<float> o8(8);
  // An expression is accepted as the spectrum too. For this even size the 0.25 in element 0 is the
  // real bin 4.
  sig_proc::realifft_vec(s3 * 1.0f, o8, 8, nullptr);
  const float *p8 = o8.data;
  (void)p8;
  const auto ref8 = tavotest::numpy("X = np.zeros(5, complex); X[0] = 1; X[4] = 0.25\n"
                                    "X[1] = 0.5 - 0.5j; X[2] = 2 + 1j\n"
                                    "out = np.fft.irfft(X, 8)",
                                    {{0.0f}});
  ASSERT_EQ(ref8.size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(o8[i], ref8[static_cast<size_t>(i)], 1e-6);
}

TEST(DorixLpc, CasesAndRandomBlocks)
{
  std::mt19937 gen(12);
  std::normal_distribution<double> nd;
  DoriXVector<double> x(100);
  // Each sample is noise plus 0.8 times the one before, which gives clearly non-zero lags; the
  // first sample has no predecessor.
  for (int i = 0; i < 100; ++i)
    x[i] = nd(gen) + (i ? 0.8 * x[i - 1] : 0.0);
  // p 12 by the direct sum, p 13 by FFT: the same first 13 lags.
  DoriXVector<double> a12, w12, a13, w13;
  sig_proc::lpc(x, 12, a12, w12, nullptr);
  // The length of the work vector tells which way was taken: p + 1 = 13 lags for the direct sum,
  // 256 for the transform. In both the lags start at element 0.
  EXPECT_EQ(w12.length, 13);
  sig_proc::lpc(x, 13, a13, w13, nullptr);
  EXPECT_EQ(w13.length, 256);
  for (int k = 0; k < 13; ++k)
    EXPECT_NEAR(w12[k], w13[k], 1e-12);
  DoriXVector<double> a2, w2;
  sig_proc::lpc(x, 2, a2, w2, nullptr);
  EXPECT_EQ(w2.length, 3);
  // Zeros, [1, 1], a block shorter than the order, an empty block.
  DoriXVector<double> z(64, 0.0), az, wz;
  // Silence must give error 0 and [1, 0, 0, 0, 0], although r[0] is zero and cannot serve as a
  // divisor.
  EXPECT_EQ(sig_proc::lpc(z, 4, az, wz, nullptr), 0.0);
  EXPECT_EQ(values(az), (std::vector<double>{1, 0, 0, 0, 0}));
  DoriXVector<double> a1, w1;
  // The lags of [1, 1] divided by the length are [1, 0.5], so a[1] = -0.5 and the error is 0.75. A
  // work length of 4 rather than 2 shows the transform at work despite the low order.
  EXPECT_NEAR(sig_proc::lpc(make<DoriXVector<double>>({1, 1}), 1, a1, w1, nullptr), 0.75, 1e-15);
  EXPECT_EQ(w1.length, 4);
  EXPECT_NEAR(a1[1], -0.5, 1e-15);
  DoriXVector<double> as, ws;
  // Five samples have no products at lags 5 to 10, so those must be zero up to rounding. A
  // transform too short for the order would wrap other lags into them.
  sig_proc::lpc(make<DoriXVector<double>>({1, -2, 3, 1, 0.5}), 10, as, ws, nullptr);
  EXPECT_EQ(ws.length, 32);
  for (int k = 5; k <= 10; ++k)
    EXPECT_NEAR(ws[k], 0.0, 1e-14);
  DoriXVector<double> ae, we;
  EXPECT_EQ(sig_proc::lpc(DoriXVector<double>(), 3, ae, we, nullptr), 0.0);
  EXPECT_EQ(values(ae), (std::vector<double>{1, 0, 0, 0}));
  DoriXVector<double> am, wm;
  // Order -1 leaves no coefficients, and the refusal of the Levinson step reaches the caller
  // unchanged.
  EXPECT_EQ(errorOf([&] { sig_proc::lpc(x, -1, am, wm, nullptr); }),
            "dorix error: levinson error: output vector needs to contain at least one element.");
  // Random blocks against numpy.correlate and scipy.linalg.solve_toeplitz.
  for (int trial = 0; trial < 3; ++trial) {
    // The trials use 200, 500 and 800 samples with orders 6, 13 and 20, on both sides of the
    // change between 12 and 13 seen above.
    const int n = 200 + 300 * trial, p = 6 + 7 * trial;
    std::vector<float> xs(static_cast<size_t>(n));
    DoriXVector<double> xb(n);
    for (int i = 0; i < n; ++i) {
      // Samples are rounded to float before either side uses them, because the reference receives
      // floats; otherwise the inputs would already differ by more than the 1e-9 allowed.
      xs[static_cast<size_t>(i)] = static_cast<float>(nd(gen));
      xb[i] = xs[static_cast<size_t>(i)];
    }
    DoriXVector<double> a, w;
    const double err = sig_proc::lpc(xb, p, a, w, nullptr);
    const auto ref =
        tavotest::numpy("from scipy.linalg import solve_toeplitz\n"
                        "x = ins[0].astype(np.float64); n = len(x); p = " +
                            std::to_string(p) +
                            "\n"
                            "r = np.correlate(x, x, 'full')[n - 1:n + p] / n\n"
                            "a = solve_toeplitz(r[:p], -r[1:p + 1])\n"
                            "out = np.concatenate([[1.0], a, [r[0] + np.dot(a, r[1:p + 1])]])",
                        {xs});
    // The reference divides the correlation by n, as lpc does, and returns the leading 1, p
    // coefficients and the error, p + 2 values in total.
    ASSERT_EQ(ref.size(), static_cast<size_t>(p) + 2);
    for (int k = 0; k <= p; ++k)
      EXPECT_NEAR(a[k], ref[static_cast<size_t>(k)], 1e-9) << trial << " " << k;
    EXPECT_NEAR(err, ref[static_cast<size_t>(p) + 1], 1e-9);
  }
}
