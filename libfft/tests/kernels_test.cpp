// The mixed-radix and split-radix kernels on their own: factor arrays, twiddle
// tables, small transforms in closed form and the split-radix building blocks.
#include "fft_netlib_complex.h"
#include "fft_splitradix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace nl = libfft_implementation::netlib;
namespace lfi = libfft_implementation;

namespace {

// Returns the used part of the factor array: the size, the number of factors, then the factors.
// For the real transform of 12 this is {12, 2, 4, 3}. The init functions allocate both arrays and
// hand them over through their arguments; the caller releases them with delete[].
std::vector<int> factors(int n, bool complex)
{
  double *w = nullptr;
  int *ifac = nullptr;
  complex ? nl::zffti(n, w, ifac) : nl::dffti(n, w, ifac);
  std::vector<int> f(ifac, ifac + 2 + ifac[1]);
  delete[] w;
  delete[] ifac;
  return f;
}

TEST(LibfftKernels, FactorArrays)
{
  struct Case {
    int n;
    bool complex;
    std::vector<int> expected;
  };
  // The order of factors matters, not just their product, since the stages and twiddles follow it.
  // The real version puts 4 before 3 and the complex one 3 before 4, so 12 gives 4, 3 and 3, 4; a
  // leftover 2 moves to the front in both, as in 24 = 2 * 4 * 3.
  const Case cases[] = {
      {6, false, {6, 2, 2, 3}},
      {12, false, {12, 2, 4, 3}},
      {18, false, {18, 3, 2, 3, 3}},
      {24, false, {24, 3, 2, 4, 3}},
      {96, false, {96, 4, 2, 4, 4, 3}},
      {100, false, {100, 3, 4, 5, 5}},
      {1000, false, {1000, 5, 2, 4, 5, 5, 5}},
      {7, false, {7, 1, 7}},
      {49, false, {49, 2, 7, 7}},
      {6, true, {6, 2, 2, 3}},
      {12, true, {12, 2, 3, 4}},
      {18, true, {18, 3, 2, 3, 3}},
      {96, true, {96, 4, 2, 3, 4, 4}},
      {100, true, {100, 3, 4, 5, 5}},
      {1000, true, {1000, 5, 2, 4, 5, 5, 5}},
      {49, true, {49, 2, 7, 7}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(factors(c.n, c.complex), c.expected) << c.n << (c.complex ? " complex" : " real");
  // More than 13 factors: the factor array is sized from the count.
  const int many = 2 * 1594323; // 2 * 3^13
  // One 2 and thirteen 3s make 14 factors, and the two leading entries bring the array to 16.
  auto f = factors(many, false);
  EXPECT_EQ(f[1], 14);
  EXPECT_EQ(f.size(), 16u);
  double *w = nullptr;
  int *ifac = nullptr;
  EXPECT_THROW(nl::dffti(1 << 30, w, ifac), std::bad_alloc);
  EXPECT_THROW(nl::zffti(1, w, ifac), std::bad_alloc);
}

TEST(LibfftKernels, RealTransformsInClosedForm)
{
  double *w = nullptr;
  int *ifac = nullptr;
  nl::dffti(3, w, ifac);
  // Bin 1 of {1, 2, 3} is -1.5 + 0.866i, and the imaginary part comes first here: slot 1 holds
  // 0.866, slot 2 holds -1.5. The forward transform is unscaled (slot 0 is the sum, 6), so the
  // inverse must divide by 3 to give the input back.
  double r[3] = {1, 2, 3};
  nl::dfftf(3, r, w, ifac);
  EXPECT_NEAR(r[0], 6, 1e-15);
  EXPECT_NEAR(r[1], 0.8660254037844386, 1e-15);
  EXPECT_NEAR(r[2], -1.5, 1e-15);
  nl::dfftb(3, r, w, ifac);
  EXPECT_NEAR(r[0], 1, 1e-15);
  EXPECT_NEAR(r[1], 2, 1e-15);
  EXPECT_NEAR(r[2], 3, 1e-15);
  delete[] w;
  delete[] ifac;

  struct Case {
    int n;
    std::vector<double> expected;
  };
  // Every bin of a unit impulse is 1 + 0i, so the zeros show where imaginary parts are stored:
  // slots 3 and 5 for size 6, but slots 1 and 3 for size 5. Even and odd sizes are therefore
  // packed differently.
  for (const Case &c : {Case{6, {1, 1, 1, 0, 1, 0}}, Case{5, {1, 0, 1, 0, 1}}}) {
    float *wf = nullptr;
    nl::dffti(c.n, wf, ifac);
    std::vector<float> x(static_cast<size_t>(c.n), 0.f);
    x[0] = 1;
    nl::dfftf(c.n, x.data(), wf, ifac);
    for (int i = 0; i < c.n; ++i)
      EXPECT_NEAR(x[i], c.expected[i], 1e-6) << c.n << " slot " << i;
    delete[] wf;
    delete[] ifac;
  }
  // Twiddles of 12 (factors 4, 3): pairs at offsets 0, 3 and 6.
  nl::dffti(12, w, ifac);
  // The twiddles follow the first n entries of the work array.
  const double *wa = w + 12;
  for (int j = 0; j < 3; ++j) {
    // The stride 3 is 12 / 4, what remains after the first factor. For j = 1 the pair at offset 3
    // is cos and sin of pi / 3, that is 0.5 and 0.866.
    EXPECT_NEAR(wa[3 * j], std::cos(M_PI / 6 * (j + 1)), 1e-15);
    EXPECT_NEAR(wa[3 * j + 1], std::sin(M_PI / 6 * (j + 1)), 1e-15);
  }
  delete[] w;
  delete[] ifac;
}

TEST(LibfftKernels, ComplexTwiddlesAndRoundTrip)
{
  double *w = nullptr;
  int *ifac = nullptr;
  nl::zffti(6, w, ifac);
  // The complex table starts after 2n entries, twice as far in as the real one.
  const double *t = w + 12;
  // Angles by position in the table: three steps of 2 pi / 6, then two unit twiddles, then 4 pi /
  // 3. The comparison is by slot, so the same values in another order would fail.
  const double th[6] = {0, M_PI / 3, 2 * M_PI / 3, 0, 0, 4 * M_PI / 3};
  for (int p = 0; p < 6; ++p) {
    EXPECT_NEAR(t[2 * p], std::cos(th[p]), 1e-15) << p;
    EXPECT_NEAR(t[2 * p + 1], std::sin(th[p]), 1e-15) << p;
  }
  delete[] w;
  delete[] ifac;
  nl::zffti(7, w, ifac);
  t = w + 14;
  for (int p = 0; p < 6; ++p) {
    EXPECT_NEAR(t[2 * p], std::cos(2 * M_PI * (p + 1) / 7), 1e-15) << p;
    EXPECT_NEAR(t[2 * p + 1], std::sin(2 * M_PI * (p + 1) / 7), 1e-15) << p;
  }
  // For the single factor 7 the table starts at 2 pi / 7 instead of at a unit twiddle, and its
  // last pair is repeated once; the copy must be exact.
  EXPECT_EQ(t[12], t[10]);
  EXPECT_EQ(t[13], t[11]);
  delete[] w;
  delete[] ifac;
  // A complex exponential of frequency r gives n at bin r, for sizes made of
  // every kind of factor.
  for (int n : {2, 3, 4, 5, 7, 11, 13, 49, 60, 77}) {
    nl::zffti(n, w, ifac);
    // Rounds down, so size 2 tests bin 0 and size 7 tests bin 2. A forward transform with the
    // opposite sign would put the size 7 peak at bin 5.
    const int r = n / 3;
    std::vector<double> c(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      c[2 * k] = std::cos(2 * M_PI * k * r / n);
      c[2 * k + 1] = std::sin(2 * M_PI * k * r / n);
    }
    const auto c0 = c;
    nl::zfftf(n, c.data(), w, ifac);
    for (int q = 0; q < n; ++q) {
      EXPECT_NEAR(c[2 * q], q == r ? n : 0, 1e-12) << n << " bin " << q;
      EXPECT_NEAR(c[2 * q + 1], 0, 1e-12) << n << " bin " << q;
    }
    nl::zfftb(n, c.data(), w, ifac);
    for (size_t i = 0; i < c.size(); ++i)
      EXPECT_NEAR(c[i], c0[i], 1e-14) << n;
    delete[] w;
    delete[] ifac;
  }
}

TEST(LibfftKernels, SplitRadixTables)
{
  std::vector<int> ip(64);
  std::vector<double> w(2 * 512 + 10);
  lfi::makewt(256, ip.data(), w.data());
  // The indices 0 to 7 with their three bits reversed, times 64: 3 is 011, reversed 110 = 6,
  // giving 384.
  const int seeds[8] = {0, 256, 128, 384, 64, 320, 192, 448};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(ip[8 + i], seeds[i]);
  EXPECT_EQ(ip[2], 0);
  EXPECT_EQ(ip[3], 16);
  EXPECT_EQ(ip[0], 256);
  // The cosine table goes right behind the 256 twiddle entries. makewt records its size in ip[0]
  // and makect in ip[1].
  lfi::makect(512, ip.data(), w.data() + 256);
  EXPECT_EQ(ip[1], 512);
  const double *c = w.data() + 256;
  // Entry 0 is a full cosine, while the others checked are halved: c[256] is cos(pi / 4) / 2,
  // about 0.354.
  EXPECT_NEAR(c[0], std::cos(M_PI / 4), 1e-16);
  for (int q : {1, 100, 256, 511})
    EXPECT_NEAR(c[q], std::cos(q * M_PI / 1024) / 2, 1e-16) << q;
}

// cftfsub is the DFT with exponent +i; cftfsub then cftbsub multiplies by N.
template <class T> void check_cft(int n, double tol)
{
  // n counts real values, so the transform has N = n / 2 complex points, and the twiddle table is
  // sized to match.
  const int nw = n / 2;
  std::vector<int> ip(static_cast<size_t>(std::sqrt(double(2 * n))) + 12);
  std::vector<T> w(static_cast<size_t>(nw) + 8);
  lfi::makewt(nw, ip.data(), w.data());
  const int N = n / 2;
  std::vector<T> a(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    a[i] = T(std::sin(0.37 * i + 1) + 0.25 * std::cos(1.7 * i));
  const auto a0 = a;
  lfi::cftfsub(n, a.data(), ip.data(), nw, w.data());
  double err = 0;
  // The direct sum costs N terms per bin, too slow for all bins at large sizes. For N = 8192 the
  // step is 134, which gives 62 bins.
  const int step = N > 512 ? N / 61 : 1; // a spread of bins for the large sizes
  for (int k = 0; k < N; k += step) {
    // Direct sum used as reference. Reducing p * k modulo N keeps the angle below one turn, so
    // that large products do not cost precision.
    std::complex<double> s = 0;
    for (int p = 0; p < N; ++p)
      s += std::complex<double>(a0[2 * p], a0[2 * p + 1]) *
           std::polar(1.0, 2 * M_PI * double((long(p) * k) % N) / N);
    err = std::max(err, std::abs(s - std::complex<double>(a[2 * k], a[2 * k + 1])));
  }
  EXPECT_LE(err, tol * N) << "cftfsub n=" << n;
  lfi::cftbsub(n, a.data(), ip.data(), nw, w.data());
  err = 0;
  // The pair is unscaled, so the result is compared with N times the input.
  for (int i = 0; i < n; ++i)
    err = std::max(err, std::fabs(double(a[i]) - double(N) * a0[i]));
  EXPECT_LE(err, tol * N * 2) << "cftbsub n=" << n;
}

TEST(LibfftKernels, SplitRadixComplexFftAtEveryThreshold)
{
  // Runs from 2 to 8192 complex points in both precisions.
  for (int n = 4; n <= 16384; n *= 2) {
    check_cft<double>(n, 1e-13);
    check_cft<float>(n, 2e-5);
  }
}

TEST(LibfftKernels, DctInClosedForm)
{
  std::vector<int> ip(16);
  std::vector<double> w(2 * 8 + 10);
  // n = 2: DCT-II and DCT-III.
  lfi::makewt(1, ip.data(), w.data());
  // ddct gets only the start of w, so the cosine table must lie directly behind the n / 2 twiddle
  // entries: offset 1 here, offset 4 for n = 8.
  lfi::makect(2, ip.data(), w.data() + 1);
  double a[2] = {3, 1};
  // Sum 3 + 1 = 4 and difference (3 - 1) * cos(pi / 4) = 1.414.
  lfi::ddct(2, 1, a, ip.data(), w.data());
  EXPECT_DOUBLE_EQ(a[0], 4);
  EXPECT_NEAR(a[1], 2 * std::cos(M_PI / 4), 1e-15);
  double b[2] = {3, 1};
  // The first coefficient enters with full weight, not halved: 3 plus and minus 0.707. The two
  // directions are therefore not exact inverses without rescaling.
  lfi::ddct(2, -1, b, ip.data(), w.data());
  EXPECT_NEAR(b[0], 3 + std::cos(M_PI / 4), 1e-15);
  EXPECT_NEAR(b[1], 3 - std::cos(M_PI / 4), 1e-15);
  // n = 8: a constant gives (n u, 0, ...); an impulse's DCT-III is all ones.
  lfi::makewt(4, ip.data(), w.data());
  lfi::makect(8, ip.data(), w.data() + 4);
  double u[8], d[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  for (double &v : u)
    v = 0.5;
  lfi::ddct(8, 1, u, ip.data(), w.data());
  lfi::ddct(8, -1, d, ip.data(), w.data());
  EXPECT_NEAR(u[0], 4, 1e-15);
  for (int k = 1; k < 8; ++k)
    EXPECT_NEAR(u[k], 0, 1e-15);
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(d[k], 1, 1e-15);
}

} // namespace
