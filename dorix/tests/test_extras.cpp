// Further services the library's callers rely on: matrix views and swaps,
// 1-based indices, reshaping, sin, sinc, mod, the complex logarithm,
// runtime-sized arrays, reserve, the random engine, Hann windows and the
// names under which callers find the algorithms.
#include <gtest/gtest.h>

#include <cmath>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/window.h"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::matrix;
using dorixtest::values;

TEST(DorixExtras, MatrixViewsSwapAndProduct)
{
  auto M = matrix<float>(3, 2, {1, 2, 3, 4, 5, 6}); // [1 4; 2 5; 3 6]
  auto top = M(Range<int>(0, 1), Range<int>(0, 1));
  DoriXMatrix<float> t;
  t = top * 1.0f;
  EXPECT_EQ(t.rows, 2);
  EXPECT_EQ(std::vector<float>(t.data, t.data + 4), (std::vector<float>{1, 2, 4, 5}));
  // A x B with B an element-wise power of a sub-matrix.
  auto A = matrix<float>(1, 2, {1, 1});
  const auto P = A.mtimes(pow(top, 2));
  EXPECT_EQ(std::vector<float>(P.data, P.data + 2), (std::vector<float>{1 + 4, 16 + 25}));
  EXPECT_EQ(values(basic_ops::max(t, 2)), (std::vector<float>{4, 5}));
  // Assigning a vector to a column.
  M.column(1) = make<DoriXVector<float>>({7, 8, 9}, true);
  EXPECT_EQ(std::vector<float>(M.data, M.data + 6), (std::vector<float>{1, 2, 3, 7, 8, 9}));
  auto N = matrix<float>(1, 1, {5});
  M.swap(N);
  EXPECT_EQ(M.rows, 1);
  EXPECT_EQ(N.rows, 3);
  EXPECT_EQ(N.leading_dim, &N.rows);
  EXPECT_EQ(N(2, 1), 9);
  // A read-only view over caller memory, as one column-major sequence.
  const float raw[6] = {1, 2, 0, 3, 4, 0};
  const int ld = 3;
  exDoriXMatrix<const float> ex(raw, 2, &ld, 2);
  EXPECT_EQ(values(sum(ex)), (std::vector<float>{3, 7}));
  // Reshape: the same elements under a new shape.
  DoriXMatrix<int> R;
  R = reshape(Range<int>(0, 5), 2, 3);
  EXPECT_EQ(R.rows, 2);
  EXPECT_EQ(R(1, 2), 5);
}

TEST(DorixExtras, ElementFunctionsAndIndices)
{
  const double pi = 3.141592653589793;
  auto x = make<DoriXVector<double>>({0, 0.5, 1, -1.5});
  DoriXVector<double> y;
  y = sinc(x);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], std::sin(pi * 0.5) / (pi * 0.5));
  y = sin(x);
  EXPECT_EQ(y[3], std::sin(-1.5));
  y = mod(make<DoriXVector<double>>({5, -1, 3, 2.5}), 2.0);
  EXPECT_EQ(values(y), (std::vector<double>{1, 1, 1, 0.5}));
  y = mod(x, 0.0);
  EXPECT_EQ(values(y), values(x));
  DoriXVector<cplx<double>> z = make<DoriXVector<cplx<double>>>({{0, 2}, {-1, 0}, {3, 4}, {0, 0}});
  z = log(z);
  EXPECT_EQ(z[0], cplx<double>(std::log(2.0), pi / 2));
  EXPECT_EQ(z[1], cplx<double>(0, pi));
  EXPECT_NEAR(z[2].re, std::log(5.0), 1e-15);
  EXPECT_EQ(z[3].re, -HUGE_VAL);
  EXPECT_EQ(z[3].im, 0.0);
  // 1-based indices.
  FortranIndex f(2, 1);
  f[1] = 4;
  auto v = make<DoriXVector<float>>({10, 20, 30, 40});
  DoriXVector<float> picked;
  picked = v(f) * 1.0f;
  EXPECT_EQ(values(picked), (std::vector<float>{10, 40}));
  // Runtime-sized array and reserve.
  DoriXVectorAR<int, 0> ar(3, 2);
  EXPECT_EQ(sum(ar), 6);
  DoriXVectorAR<double, 5> ar5;
  EXPECT_EQ(ar5.length, 5);
  DoriXVectorDC<float> r;
  r.reserve(10);
  EXPECT_EQ(r.length, 0);
  EXPECT_GE(r.capacity(), 10);
  // Names used by the callers.
  EXPECT_EQ(basic_ops::max(v), 40.0f);
  EXPECT_EQ(basic_ops::min(v * 2.0f), 20.0f);
  float value = 0;
  EXPECT_EQ(basic_ops::mima_supp::get_elem(v * 1.0f, comp_max(), position_tag(), value), 3);
  EXPECT_EQ(value, 40.0f);
  float med = 0;
  basic_ops::helper_median::median(v, med);
  EXPECT_EQ(med, 25.0f);
  EXPECT_EQ(values(base_algo::find(v > 15.0f)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(matrix_fun::diag(v).rows, 4);
  try {
    basic_ops::max(DoriXVector<float>());
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(), "dorix error: min/max_elem called for empty vector \n");
  }
}

TEST(DorixExtras, RandomEngineAndHann)
{
  random::rand48 e;
  EXPECT_EQ(e.state(), 0x1330Eu);
  const auto s1 = e.step();
  EXPECT_EQ(s1, (0x1330EULL * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1));
  random::rand48 e2;
  random::uniform_01<random::rand48, double> u(e2);
  const double d = u();
  EXPECT_EQ(d, static_cast<double>(static_cast<std::int32_t>(s1 >> 17)) / 2147483648.0);
  for (int i = 0; i < 1000; ++i) {
    const double x = u();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
  // Without end points: the middle points of the generator's (n + 2)-point window.
  DoriXVector<float> w, wn;
  sig_proc::hanning(5, w, false);
  sig_proc::hanning(5, wn, true);
  EXPECT_TRUE(w.column);
  ASSERT_EQ(w.length, 5);
  ASSERT_EQ(wn.length, 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_GT(wn[i], 0.0f);
  std::vector<float> full(7);
  libfft::window(lf_hanning, 7, full.data(), 0.0f);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(wn[i], full[static_cast<size_t>(i + 1)]);
  EXPECT_NEAR(w[2], 1.0f, 1e-6f);
}
