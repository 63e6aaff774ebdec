// Sine and exponential integrals, text and indexed assignment, linear solvers,
// in-place transpose and the least-squares FIR design, against closed forms,
// scipy and numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/dorix_firls"
#include "test_support.h"

using namespace dorix;
using C = cplx<double>;

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793;

// Runs fn and returns the message of a dorix::error, or an empty string if nothing was thrown, so
// tables can write "" for success. Other exceptions pass through and fail the test.
template <class F> std::string errorOf(F &&fn)
{
  try {
    fn();
  } catch (const dorix::error &e) {
    return e.what();
  }
  return "";
}

// Runs a script that needs no input arrays. What the script leaves in out comes back as a flat
// list of doubles.
std::vector<double> py(const std::string &body)
{
  return dorixtest::numpy(body, {});
}

// Writes a Python list literal. Seventeen significant digits bring each double back exactly, and
// Python accepts the trailing comma, as in [3,]. The values must be finite, because inf and nan
// would be printed as bare names that the scripts do not define.
std::string list(const std::vector<double> &v)
{
  std::string s = "[";
  char buf[40];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, "%.17g,", x);
    s += buf;
  }
  return s + "]";
}

// Makes a matrix of one row. An empty list would give 1 x 0, so the error test passes a default
// matrix where it wants an empty argument.
DoriXMatrix<double> row(const std::vector<double> &v)
{
  DoriXMatrix<double> m(1, static_cast<int>(v.size()), 0.0);
  for (size_t i = 0; i < v.size(); ++i)
    m.data[i] = v[i];
  return m;
}

// Copies the elements in storage order, which is column by column: a 2 x 2 matrix comes out as
// (0,0), (1,0), (0,1), (1,1).
std::vector<double> taps(const DoriXMatrix<double> &h)
{
  return std::vector<double>(h.data, h.data + h.rows * h.cols);
}
} // namespace

// ---------------------------------------------------------------- integrals

TEST(DorixIntegrals, ExpintAgainstScipyInBothRegions)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> re(-10, 20), im(-20, 20);
  // The fixed arguments are real, so i starts with as many zeros and the random complex points are
  // appended to both lists together. The entry -5 lies on the negative real axis, where the result
  // still has an imaginary part.
  std::vector<double> r{3.0, 3.02, 1.0, 5.0, 0.5, 8.0, 30.0, -5.0};
  std::vector<double> i(r.size(), 0.0);
  for (int k = 0; k < 60; ++k) {
    r.push_back(re(rng));
    i.push_back(im(rng));
  }
  // The input is a column so that the orientation check below shows that the result takes it over.
  DoriXVector<C> z(static_cast<int>(r.size()), C(), true), e;
  for (size_t k = 0; k < r.size(); ++k)
    z[static_cast<int>(k)] = C(r[k], i[k]);
  sig_proc::expint(z, e);
  // Stacking the two parts as columns interleaves them in the flat result: the real part of point
  // k is at 2k and the imaginary part at 2k + 1.
  const auto ref = py("import scipy.special as sp\nz = np.array(" + list(r) + ") + 1j*np.array(" +
                      list(i) + ")\nv = sp.exp1(z)\nout = np.column_stack([v.real, v.imag])");
  ASSERT_EQ(ref.size(), 2 * r.size());
  ASSERT_EQ(e.length, static_cast<int>(r.size()));
  EXPECT_TRUE(e.column);
  for (size_t k = 0; k < r.size(); ++k) {
    // The tolerance follows the size of the whole complex number. One part can be almost zero
    // while the other is not, and a bound relative to that part alone would be too strict.
    const double mag = std::hypot(ref[2 * k], ref[2 * k + 1]);
    EXPECT_NEAR(e[static_cast<int>(k)].re, ref[2 * k], 1e-12 * mag) << r[k] << " " << i[k];
    EXPECT_NEAR(e[static_cast<int>(k)].im, ref[2 * k + 1], 1e-12 * mag) << r[k] << " " << i[k];
  }
}

TEST(DorixIntegrals, ExpintEdgeCases)
{
  // Negative real arguments give an imaginary part of -pi, zero gives plus infinity, and a NaN in
  // either the real or the imaginary part gives 0 rather than NaN.
  struct Case {
    C z;
    double re, im;
  } cases[] = {
      {C(1.0), 0.21938393439552029, 0},
      {C(5.0), 0.0011482955912753257, 0},
      {C(-1.0), -1.8951178163559368, -kPi},
      {C(-40.0), -6.0397182636112415e15, -kPi},
      {C(0.0), kInf, 0},
      {C(kNaN), 0, 0},
      {C(0.0, kNaN), 0, 0},
  };
  for (const auto &c : cases) {
    DoriXVector<C> z(1, c.z, true), e;
    sig_proc::expint(z, e);
    ASSERT_EQ(e.length, 1);
    // Infinity needs an exact comparison, because the difference of two infinities is NaN and no
    // tolerance accepts it. For finite values the bound is relative; the added 1e-300 only keeps
    // it above zero where 0 is expected.
    if (std::isinf(c.re))
      EXPECT_EQ(e[0].re, kInf);
    else
      EXPECT_NEAR(e[0].re, c.re, 1e-12 * std::fabs(c.re) + 1e-300) << c.z.re;
    EXPECT_NEAR(e[0].im, c.im, 1e-12) << c.z.re;
  }
  // The result starts with three elements, so a length of 0 shows that an empty input shrinks it
  // rather than leaving old values behind.
  DoriXVector<C> none, e(3, C(1.0));
  sig_proc::expint(none, e);
  EXPECT_EQ(e.length, 0);
}

TEST(DorixIntegrals, SineintAgainstScipyAndEdges)
{
  const int n = 1001;
  DoriXVector<double> x(n, 0.0), si;
  // The grid runs from -50 to 50 in steps of 0.1. The script forms it with the same expression, so
  // both sides evaluate at the same doubles and rounding of x adds no error.
  for (int k = 0; k < n; ++k)
    x[k] = -50 + 0.1 * k;
  sig_proc::firls_helper::sineint(x, si);
  const auto ref = py("import scipy.special as sp\nout = sp.sici(-50 + 0.1*np.arange(1001))[0]");
  ASSERT_EQ(ref.size(), static_cast<size_t>(n));
  ASSERT_EQ(si.length, n);
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(si[k], ref[k], 1e-13) << x[k];

  DoriXVector<double> edges = dorixtest::make<DoriXVector<double>>(
      {0.0, 1.0, 10.0, -1.0, kInf, -kInf, kNaN, 8.267661952366478});
  sig_proc::firls_helper::sineint(edges, si);
  // The sine integral is odd and tends to pi/2 and -pi/2 at the infinities. A NaN argument is
  // expected to give pi/2, not NaN.
  const double want[] = {
      0, 0.946083070367183, 1.658347594218874, -0.946083070367183, kPi / 2, -kPi / 2, kPi / 2};
  for (int k = 0; k < 7; ++k)
    EXPECT_NEAR(si[k], want[k], 1e-14) << k;
  EXPECT_FALSE(si.column);

  // The matrix form keeps any shape; the vector form refuses a 2-d argument.
  DoriXMatrix<double> m = dorixtest::matrix<double>(2, 2, {1, -1, 10, 0}), sm;
  sig_proc::firls_helper::sineint(m, sm);
  EXPECT_EQ(sm.rows, 2);
  EXPECT_EQ(sm.cols, 2);
  EXPECT_NEAR(sm(1, 0), -0.946083070367183, 1e-14);
  EXPECT_NEAR(sm(0, 1), 1.658347594218874, 1e-14);
  // Holds known contents before the refused call, to show that a failed assignment changes neither
  // length nor values.
  DoriXVector<double> keep = dorixtest::make<DoriXVector<double>>({5, 6});
  EXPECT_EQ(errorOf([&] { sig_proc::firls_helper::sineint(m, keep); }),
            "dorix error: DoriXVector:: adjustment of orientation failed for 2d argument object "
            "Vector<>::operator=(OBJS)\n");
  EXPECT_EQ(keep.length, 2);
  EXPECT_EQ(keep[0], 5);
}

// ---------------------------------------------------------- text and index

TEST(DorixText, AssignmentAndLower)
{
  const std::string bracketError =
      "dorix error: DoriX::string assignments starting with [ needs to be quoted into matlab "
      "strings using '. If you need to assign vectors from strings that are in matlab compatible "
      "representation [...] then you need to define DORIX_MATLAB_COMPATIBLE_ASSIGNMENT";
  // The flag lower selects assignment through basic_ops::lower instead of op_element. One pair of
  // enclosing quotes is removed, while a leading blank is kept as text. Blanks followed by [ are
  // refused, but a tab before [ is not skipped, so that string is stored as it is.
  struct Case {
    std::string in;
    bool lower;
    std::string want;
    std::string error;
  } cases[] = {
      {"'abc'", false, "abc", ""},
      {"''", false, "", ""},
      {" abc", false, " abc", ""},
      {"", false, "", ""},
      {"Hilbert", true, "hilbert", ""},
      {"'H'", true, "h", ""},
      {"", true, "", ""},
      {"  [1 2]", true, "", bracketError},
      {"[1 2]", false, "", bracketError},
      {"\t[", true, "\t[", ""},
  };
  for (const auto &c : cases) {
    // Starting from a column of two elements makes both outcomes visible: a refused string must
    // leave length and orientation alone, and an accepted one must turn the vector into a text
    // row.
    DoriXVector<char> v(2, 'x', true, false);
    std::string err;
    if (c.lower)
      err = errorOf([&] { v = basic_ops::lower(c.in); });
    else
      err = errorOf([&] { v.op_element(c.in); });
    EXPECT_EQ(err, c.error) << c.in;
    if (!c.error.empty()) {
      EXPECT_EQ(v.length, 2) << c.in; // unchanged
      EXPECT_TRUE(v.column);
      continue;
    }
    // An empty result may have a null data pointer, so the string is then built from an empty
    // literal.
    EXPECT_EQ(std::string(v.data ? v.data : "", static_cast<size_t>(v.length)), c.want) << c.in;
    EXPECT_FALSE(v.column) << c.in;
    EXPECT_TRUE(v.text) << c.in;
  }
}

TEST(DorixText, ComplexIndexedAssignment)
{
  // The view writes through to v in the order of the index: with {3, 0}, src[0] lands in v[3] and
  // src[1] in v[0], and the other elements keep their 9.
  DoriXVector<C> v(5, C(9.0), false);
  const DoriXVector<int> idx = dorixtest::make<DoriXVector<int>>({3, 0}, true);
  DoriXVector<C> src(2, C(), true);
  src[0] = C(1, 2);
  src[1] = C(3, 4);
  auto view = v(idx);
  // Set by hand so that the assignment can be seen to clear it. The view also becomes a column
  // like src, although v is a row.
  view.text = true;
  view = src;
  EXPECT_EQ(v[3], C(1, 2));
  EXPECT_EQ(v[0], C(3, 4));
  EXPECT_EQ(v[1], C(9.0));
  EXPECT_TRUE(view.column);
  EXPECT_FALSE(view.text);

  // With an empty index the two elements of src cause no length error. Nothing is written to v,
  // but the view still takes the orientation of its source.
  const DoriXVector<int> empty;
  auto none = v(empty);
  none = src;
  EXPECT_EQ(v[2], C(9.0));
  EXPECT_TRUE(none.column);

  // A 2 x 2 source has no vector orientation. It must be refused before any element is written, so
  // d[3], which the index selects, is still 0 afterwards.
  DoriXMatrix<double> m2(2, 2, 1.0);
  DoriXVector<double> d(4, 0.0);
  auto dv = d(idx);
  EXPECT_EQ(errorOf([&] { dv = m2; }),
            "dorix error: VectorIndex:: adjustment of orientation failed for 2d argument object "
            "Vector<>::operator=(OBJS)\n");
  EXPECT_EQ(d[3], 0.0);
}

// --------------------------------------------------------------- solvers

TEST(DorixSolvers, MldivideCases)
{
  const DoriXMatrix<double> A = dorixtest::matrix<double>(2, 2, {2, 0, 0, 4});
  DoriXVector<double> b = dorixtest::make<DoriXVector<double>>({2, 8}, true), x;
  // The solution is stored in x, and the returned vector refers to the same storage, so later
  // writes through one show in the other. A and b must come out unchanged.
  DoriXVector<double> r = matrix_fun::mldivide(A, b, x);
  EXPECT_EQ(dorixtest::values(x), (std::vector<double>{1, 2}));
  EXPECT_EQ(r.data, x.data);
  EXPECT_EQ(A.data[0], 2); // A untouched
  EXPECT_EQ(b.data[1], 8);

  // In turn: a row as right-hand side, a singular matrix, an empty system, a right-hand side of
  // length 2 for three rows, and a row of length 3 for a matrix with one row. The last fails in a
  // vector resize, so its message comes from the container and not from the solver.
  struct Case {
    DoriXMatrix<double> A;
    DoriXVector<double> b;
    std::string error;
  } cases[] = {
      {A, dorixtest::make<DoriXVector<double>>({2, 8}, false),
       "dorix error: mldivide :: argument error in mldivide info = -100\n"},
      {DoriXMatrix<double>(2, 2, 0.0), dorixtest::make<DoriXVector<double>>({1, 1}, true),
       "dorix error: mldivide :: solution is badly conditioned \n"},
      {DoriXMatrix<double>(0, 0, 0.0), DoriXVector<double>(0, 0.0, true),
       "dorix error: mldivide :: argument error in mldivide info = -4\n"},
      {DoriXMatrix<double>(3, 2, 1.0), dorixtest::make<DoriXVector<double>>({1, 2}, true),
       "dorix error: mldivide :: argument error in mldivide info = -100\n"},
      {DoriXMatrix<double>(1, 3, 1.0), dorixtest::make<DoriXVector<double>>({1, 2, 3}, false),
       "dorix error: in file dorix_dense_vector 1020\n2d resize of vector requested."},
  };
  for (auto &c : cases) {
    DoriXVector<double> out = dorixtest::make<DoriXVector<double>>({7});
    EXPECT_EQ(errorOf([&] { matrix_fun::mldivide(c.A, c.b, out); }), c.error);
  }
}

TEST(DorixSolvers, AgainstNumpy)
{
  std::mt19937 rng(3);
  std::normal_distribution<double> g;
  // Covers more rows than columns, fewer rows than columns, and square systems down to 1 x 1. The
  // solution has one entry per column in each case.
  struct Shape {
    int m, n;
  } shapes[] = {{3, 2}, {2, 3}, {5, 5}, {8, 8}, {1, 1}, {6, 3}, {3, 7}};
  for (const auto &s : shapes) {
    DoriXMatrix<double> A(s.m, s.n, 0.0);
    std::vector<double> av, bv;
    // The inner assignment stores the random value in A and hands the same value to the list for
    // the script, so both hold the matrix in storage order.
    for (int i = 0; i < s.m * s.n; ++i)
      av.push_back(A.data[i] = g(rng));
    DoriXVector<double> b(s.m, 0.0, true), x;
    for (int i = 0; i < s.m; ++i)
      bv.push_back(b[i] = g(rng));
    matrix_fun::mldivide(A, b, x);
    // The list is in column order while numpy fills by rows. Reshaping to (n, m) and transposing
    // restores the m x n matrix: for 3 x 2 it reads two rows of three and turns them into columns.
    // Non-square systems are compared with lstsq, which picks the solution of smallest norm when
    // there are many.
    const auto ref = py("A = np.array(" + list(av) + ").reshape((" + std::to_string(s.n) + "," +
                        std::to_string(s.m) + ")).T\nb = np.array(" + list(bv) +
                        ")\nout = np.linalg.solve(A, b) if A.shape[0] == A.shape[1] else "
                        "np.linalg.lstsq(A, b, rcond=None)[0]");
    ASSERT_EQ(ref.size(), static_cast<size_t>(s.n));
    ASSERT_EQ(x.length, s.n);
    for (int i = 0; i < s.n; ++i)
      EXPECT_NEAR(x[i], ref[i], 1e-10) << s.m << "x" << s.n;
  }
}

TEST(DorixSolvers, TransposeInPlace)
{
  // Stored by columns, the matrix has the rows 1 3 5 and 2 4 6. After the transpose those rows are
  // the columns, so the storage reads 1, 3, 5, 2, 4, 6. A second transpose must restore the first
  // state.
  DoriXMatrix<double> m = dorixtest::matrix<double>(2, 3, {1, 2, 3, 4, 5, 6});
  m.transpose();
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cols, 2);
  EXPECT_EQ(taps(m), (std::vector<double>{1, 3, 5, 2, 4, 6}));
  m.transpose();
  EXPECT_EQ(taps(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.rows, 2);

  // A single row and a single column have the same storage order, so only the dimensions swap and
  // the data pointer must stay the same.
  DoriXMatrix<float> r(1, 4, 2.0f);
  const float *d = r.data;
  r.transpose();
  EXPECT_EQ(r.rows, 4);
  EXPECT_EQ(r.cols, 1);
  EXPECT_EQ(r.data, d);

  std::mt19937 rng(11);
  std::uniform_int_distribution<int> dim(1, 9);
  for (int t = 0; t < 12; ++t) {
    const int nr = dim(rng), nc = dim(rng);
    DoriXMatrix<double> a(nr, nc, 0.0);
    // Each element holds its own index, so all values differ and one wrongly placed element is
    // enough to fail the comparison.
    std::vector<double> v;
    for (int i = 0; i < nr * nc; ++i)
      v.push_back(a.data[i] = i);
    a.transpose();
    const auto ref = py("a = np.array(" + list(v) + ").reshape((" + std::to_string(nc) + "," +
                        std::to_string(nr) + ")).T\nout = a.T.ravel(order='F')");
    EXPECT_EQ(taps(a), ref) << nr << "x" << nc;
    EXPECT_EQ(a.rows, nc);
  }
}

// -------------------------------------------------------------- FIR design

TEST(DorixFirls, OddTapCountsAgainstScipy)
{
  // N is the filter order, so a design has N + 1 taps, and the even orders here give odd counts. F
  // lists band edges in pairs as fractions of the Nyquist frequency, A the wanted gain at each
  // edge, and W one weight per band. An empty W means no weights, which must match scipy's
  // default.
  struct Case {
    int N;
    std::vector<double> F, A, W;
  } cases[] = {
      {20, {0, 0.4, 0.5, 1}, {1, 1, 0, 0}, {1, 3}},
      {20, {0, 0.4, 0.5, 1}, {1, 1, 0, 0}, {3, 3}},
      {30, {0, 0.3, 0.3, 0.6, 0.6, 1}, {1, 1, 0.5, 0.5, 0, 0}, {1, 1, 2}},
      {16, {0, 1}, {1, 0.2}, {}},
      {24, {0, 0.4, 0.4, 1}, {1, 1, 0, 0}, {}},
  };
  for (const auto &c : cases) {
    DoriXMatrix<double> h;
    DoriXVector<double> W(static_cast<int>(c.W.size()), 0.0, true);
    for (size_t i = 0; i < c.W.size(); ++i)
      W[static_cast<int>(i)] = c.W[i];
    sig_proc::firls_impl(c.N, row(c.F), row(c.A), h, W, "");
    const auto ref = py("import scipy.signal as ss\nout = ss.firls(" + std::to_string(c.N + 1) +
                        ", " + list(c.F) + ", " + list(c.A) +
                        (c.W.empty() ? std::string() : ", weight=" + list(c.W)) + ")");
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.N + 1));
    EXPECT_EQ(h.rows, 1);
    ASSERT_EQ(h.cols, c.N + 1);
    // Closeness to scipy has a tolerance, but the symmetry is exact: taps i and N - i must be the
    // same double.
    for (int i = 0; i <= c.N; ++i) {
      EXPECT_NEAR(h.data[i], ref[i], 1e-9) << c.N << " tap " << i;
      EXPECT_EQ(h.data[i], h.data[c.N - i]);
    }
  }
}

TEST(DorixFirls, ResamplerDesignIsTheIdealLowPass)
{
  for (int m : {2, 3, 7, 147}) {
    // The cutoff 1/m is computed in float and then widened, so for m = 3 it is about 0.33333334
    // and not the nearest double to 1/3. The expected taps below use this same x; a cutoff
    // computed in double would miss the 1e-12 bound.
    const double x = static_cast<double>((0.5f / static_cast<float>(m)) * 2);
    DoriXMatrix<double> h;
    // The bands meet at x with no gap and have equal weight, so the fit covers the whole frequency
    // range. The cosines are orthogonal there, and the optimum is the Fourier series of the ideal
    // low-pass cut to this length, which gives the closed form below.
    sig_proc::firls(20 * m, row({0, x, x, 1}), row({1, 1, 0, 0}), h);
    ASSERT_EQ(h.cols, 20 * m + 1);
    for (int n = -10 * m; n <= 10 * m; ++n) {
      const double px = kPi * x * n;
      // The centre tap is the limit of sin(px) / px times x, taken separately because n = 0 would
      // divide zero by zero.
      const double want = n == 0 ? x : x * std::sin(px) / px;
      EXPECT_NEAR(h.data[n + 10 * m], want, 1e-12) << m << " " << n;
    }
  }
}

// Types II to IV against the weighted least-squares optimum of the cost
// sum_j W_j integral over band j of (H(f) - D(f))^2 (1/f^2 for a weighted
// differentiator band), built by numerical integration.
TEST(DorixFirls, OtherTypesAgainstTheLeastSquaresOptimum)
{
  // An odd N with an empty type gives an even number of symmetric taps; the named types give
  // antisymmetric filters for both parities of N. The type strings also cover single letters, both
  // cases and a quoted form, which must select the same designs as the full names.
  struct Case {
    int N;
    std::vector<double> F, A, W;
    std::string type;
  } cases[] = {
      {11, {0, 0.4, 0.5, 0.9}, {1, 1, 0, 0}, {1, 2}, ""},
      {13, {0, 0.5, 0.6, 1}, {1, 1, 0, 0}, {}, ""},
      {10, {0.1, 0.9}, {1, 1}, {}, "hilbert"},
      {11, {0.05, 1}, {1, 1}, {}, "H"},
      {12, {0.1, 0.45, 0.55, 0.9}, {1, 1, 1, 1}, {}, "'h'"},
      {10, {0, 0.8}, {0, 1}, {}, "differentiator"},
      {11, {0, 1}, {0, 1}, {}, "d"},
      {11, {0.2, 0.7}, {0.5, 1}, {2}, "D"},
  };
  for (const auto &c : cases) {
    DoriXMatrix<double> h;
    DoriXVector<double> W(static_cast<int>(c.W.size()), 0.0, true);
    for (size_t i = 0; i < c.W.size(); ++i)
      W[static_cast<int>(i)] = c.W[i];
    // None of these designs may have its order raised. The captured stream must be empty, and the
    // number of taps is checked again below.
    testing::internal::CaptureStderr();
    sig_proc::firls_impl(c.N, row(c.F), row(c.A), h, W, c.type);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Strips quotes and case from the type, so that the test can tell on its own whether the taps
    // are antisymmetric and whether the 1/f^2 weighting of a differentiator applies.
    std::string lowered;
    for (char ch : c.type)
      if (ch != '\'')
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool anti = !lowered.empty();
    const bool diffr = lowered == "d" || lowered == "differentiator";
    // The script solves the normal equations G a = b, with one basis function per free
    // coefficient. For N = 10 and an antisymmetric filter these are the sines 1 to 5, since the
    // centre tap is zero; for N = 11 they are the six half-integer ones from 0.5 to 5.5. F is
    // halved to get cycles per sample. A weighted band starting at 0 begins at 1e-5 instead,
    // because 1/f^2 has no finite value at zero.
    const std::string code =
        "from scipy.integrate import quad\n"
        "N = " +
        std::to_string(c.N) + "\nF = np.array(" + list(c.F) + ")/2\nA = np.array(" + list(c.A) +
        ")\nW = " +
        (c.W.empty() ? std::string("np.ones(len(F)//2)") : "np.array(" + list(c.W) + ")") +
        "\nanti = " + (anti ? "True" : "False") + "\ndiffr = " + (diffr ? "True" : "False") +
        "\n"
        "L = N // 2\nodd = (N + 1) % 2\n"
        "if anti: m = np.arange(1, L + 1) if odd else np.arange(L + 1) + 0.5\n"
        "else: m = np.arange(L + 1) if odd else np.arange(L + 1) + 0.5\n"
        "phi = (lambda k, f: np.sin(2*np.pi*k*f)) if anti else (lambda k, f: np.cos(2*np.pi*k*f))\n"
        "n = len(m)\nG = np.zeros((n, n))\nb = np.zeros(n)\n"
        "for j in range(len(F)//2):\n"
        "  f1, f2, a1, a2 = F[2*j], F[2*j+1], A[2*j], A[2*j+1]\n"
        "  wt = diffr and abs(a1) + abs(a2) > 0\n"
        "  if wt and f1 == 0: f1 = 1e-5\n"
        "  s = (a2 - a1)/(f2 - f1); c = a1 - f1*s\n"
        "  wf = (lambda f: 1/f**2) if wt else (lambda f: 1.0)\n"
        "  for p in range(n):\n"
        "    b[p] += W[j]*quad(lambda f: phi(m[p], f)*(s*f + c)*wf(f), f1, f2, epsabs=1e-14, "
        "epsrel=1e-13, limit=400)[0]\n"
        "    for q in range(n):\n"
        "      G[p, q] += W[j]*quad(lambda f: phi(m[p], f)*phi(m[q], f)*wf(f), f1, f2, "
        "epsabs=1e-14, epsrel=1e-13, limit=400)[0]\n"
        "a = np.linalg.solve(G, b)\n"
        "if not anti:\n"
        "  out = np.concatenate([a[::-1]/2, a[1:]/2]) if odd else np.concatenate([a[::-1], a])/2\n"
        "  if odd: out[L] = a[0]\n"
        "else:\n"
        "  out = np.concatenate([-a[::-1], [0], a])/2 if odd else np.concatenate([-a[::-1], a])/2\n"
        "  if diffr: out = -out\n";
    // The coefficients are mirrored into N + 1 taps, each half carrying half the amplitude.
    // Differentiators have the opposite sign to Hilbert filters, so the script negates them at the
    // end.
    const auto ref = py(code);
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.N + 1)) << c.type;
    ASSERT_EQ(h.cols, c.N + 1) << c.type;
    for (int i = 0; i <= c.N; ++i) {
      EXPECT_NEAR(h.data[i], ref[i], 1e-6) << c.N << " " << c.type << " tap " << i;
      // The mirror relation is exact. With an odd number of antisymmetric taps it also forces the
      // centre one to zero, as it must equal its own negative.
      EXPECT_EQ(h.data[i], (anti ? -1 : 1) * h.data[c.N - i]) << c.type << " tap " << i;
    }
  }
}

TEST(DorixFirls, OrderRaisedWithTheWarning)
{
  DoriXMatrix<double> h;
  testing::internal::CaptureStderr();
  // Order 1 with gain 1 at the Nyquist frequency cannot be met by an even number of symmetric
  // taps, so the order goes up to 2 and the result has three taps.
  sig_proc::firls(1, row({0, 1}), row({1, 1}), h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Odd order symmetric FIR filters must have a gain of zero \nat the Nyquist frequency. "
            "The order is being increased by one.\r\nAlternatively, you can pass a trailing ''h'' "
            "argument,\r'as in firls(N,F,A,W,''h''), to design a type 4 linear phase filter.");
  EXPECT_EQ(h.rows, 1);
  EXPECT_EQ(h.cols, 3);

  testing::internal::CaptureStderr();
  // Here the gain at the Nyquist frequency is 0, so the odd order 5 is kept, with six taps and
  // nothing printed.
  sig_proc::firls(5, row({0, 0.5, 0.6, 1}), row({1, 1, 0, 0}), h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(h.cols, 6);
}

TEST(DorixFirls, Errors)
{
  // Messages with a location start with this text and then continue to the end of the line. That
  // remainder is skipped when comparing, so it can change without breaking the test.
  const std::string file = "dorix error: in file dorix/sig_proc/dorix_firls ";
  // Some rows break more than one rule and so fix the order of the checks: {0, 1.2, 1.3} is out of
  // range, has an odd number of edges and does not match A in length, yet the range message is the
  // one expected.
  struct Case {
    int N;
    std::vector<double> F, A, W;
    std::string type, want; // want: the message after the location, or the whole text
    bool located;
  } cases[] = {
      {10, {}, {}, {}, "", "dorix error: min/max_elem called for empty vector \n", false},
      {10, {0, 1.2, 1.3}, {1, 1}, {}, "", "firls:: Frequencies in F must be in range [0,1].", true},
      {10, {-0.1, 1}, {1, 1}, {}, "", "firls:: Frequencies in F must be in range [0,1].", true},
      {10, {0, 0.5, 1}, {1, 1, 1}, {}, "", "firls::F must have even length.", true},
      {10, {0, 1}, {1, 1, 0}, {}, "", "firls:: F and A must be equal lengths.", true},
      {10,
       {0, 1},
       {1, 1},
       {},
       "hilb",
       "dorix error: Requires symmetry to be \"Hilbert\" or \"differentiator\".",
       false},
      {10,
       {0, 1},
       {1, 1},
       {},
       "''",
       "dorix error: Requires symmetry to be \"Hilbert\" or \"differentiator\".",
       false},
      {10,
       {0, 1},
       {1, 1},
       {},
       " [h]",
       "dorix error: DoriX::string assignments starting with [ needs to be quoted into matlab "
       "strings using '. If you need to assign vectors from strings that are in matlab "
       "compatible representation [...] then you need to define "
       "DORIX_MATLAB_COMPATIBLE_ASSIGNMENT",
       false},
      {0,
       {0, 1},
       {1, 1},
       {},
       "",
       "dorix error: Filter order must be a real, positive integer.",
       false},
      {-3,
       {0, 1},
       {1, 1},
       {},
       "h",
       "dorix error: Filter order must be a real, positive integer.",
       false},
      {10,
       {0, 0.5, 0.6, 1},
       {1, 1, 0, 0},
       {1},
       "",
       "FIRLS :: There should be one weight per band.",
       true},
      {10,
       {0, 0.5, 0.4, 1},
       {1, 1, 0, 0},
       {},
       "",
       "FIRLS:: Frequencies in F must be nondecreasing.",
       true},
  };
  for (const auto &c : cases) {
    // The output starts with two known taps, which must still be there after each failure.
    DoriXMatrix<double> h = row({7, 8});
    DoriXVector<double> W(static_cast<int>(c.W.size()), 1.0, true);
    const std::string err = errorOf([&] {
      sig_proc::firls_impl(c.N, c.F.empty() ? DoriXMatrix<double>() : row(c.F),
                           c.A.empty() ? DoriXMatrix<double>() : row(c.A), h, W, c.type);
    });
    if (c.located) {
      EXPECT_EQ(err.rfind(file, 0), 0u) << err;
      // Takes the text after the first newline, which is where the message begins once the
      // location is over.
      EXPECT_EQ(err.substr(err.find('\n') + 1), c.want);
    } else {
      EXPECT_EQ(err, c.want);
    }
    EXPECT_EQ(taps(h), (std::vector<double>{7, 8})) << c.want;
  }
  // A 2-d F is refused by the vector assignment.
  DoriXMatrix<double> h;
  // Only a fragment is searched for, so this check does not depend on the name of the container
  // that reports the error.
  EXPECT_NE(errorOf([&] {
              sig_proc::firls(4, DoriXMatrix<double>(2, 2, 0.5), row({1, 1, 0, 0}), h);
            }).find("adjustment of orientation failed"),
            std::string::npos);
}
