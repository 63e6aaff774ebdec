// Expression nodes: shapes, element values of the operations, concatenation,
// replication, generators and the element iterator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::values;

TEST(DorixExpr, Shapes)
{
  auto row3 = make<DoriXVector<float>>({1, 2, 3});
  auto col4 = make<DoriXVector<float>>({1, 2, 3, 4}, true);
  auto col3 = make<DoriXVector<float>>({1, 2, 3}, true);
  struct Case {
    const char *name;
    // Expected rows and columns, compared with the first pair in the loop below.
    int rows, cols, er, ec;
  };
  // The product of row3 and col3 works element by element and comes out as a 3x1 column, not a 3x3
  // matrix. A negative row count is treated as empty, so that entry compares the product of its
  // dimensions with 0.
  const Case cases[] = {
      {"row3 + 1", (row3 + 1).rows(), (row3 + 1).cols(), 1, 3},
      {"2 * col4", (2 * col4).rows(), (2 * col4).cols(), 4, 1},
      {"row3 * col3", (row3 * col3).rows(), (row3 * col3).cols(), 3, 1},
      {"horzcat(0, 5)", horzcat(0, 5).rows(), horzcat(0, 5).cols(), 1, 2},
      {"horzcat(col3, 1)", horzcat(col3, 1).rows(), horzcat(col3, 1).cols(), 3, 2},
      {"horzcat(row3, 1)", horzcat(row3, 1).rows(), horzcat(row3, 1).cols(), 1, 4},
      {"vertcat(1.0, 2.0)", vertcat(1.0, 2.0).rows(), vertcat(1.0, 2.0).cols(), 2, 1},
      {"repmat(row3, 2, 1)", repmat(row3, 2, 1).rows(), repmat(row3, 2, 1).cols(), 2, 3},
      {"constant(-5)",
       noop(constant_matrix(1.0, -5, 1)).rows() * noop(constant_matrix(1.0, -5, 1)).cols(), 0, 0,
       0},
      {"make_column(row3)", make_handle(make_column(row3)).rows(),
       make_handle(make_column(row3)).cols(), 3, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.rows, c.er) << c.name;
    EXPECT_EQ(c.cols, c.ec) << c.name;
  }
}

TEST(DorixExpr, ConcatenationAndReplication)
{
  auto a = make<DoriXVector<int>>({1, 2, 3});
  DoriXVector<int> out;
  // Scalars count as 1x1 pieces, so they can stand on either side of a row.
  out = horzcat(horzcat(0, a), 1);
  EXPECT_EQ(values(out), (std::vector<int>{0, 1, 2, 3, 1}));
  DoriXVector<double> d;
  // The int and the double meet in a common type, so 2.5 is not cut to 2.
  d = horzcat(1, 2.5);
  EXPECT_EQ(values(d), (std::vector<double>{1, 2.5}));
  DoriXMatrix<int> m;
  // Two copies of the row are stacked, and since storage runs column by column each value appears
  // twice in a row.
  m = repmat(a, 2, 1);
  EXPECT_EQ(m.rows, 2);
  EXPECT_EQ(m.cols, 3);
  EXPECT_EQ(std::vector<int>(m.data, m.data + 6), (std::vector<int>{1, 1, 2, 2, 3, 3}));
  auto c = make<DoriXVector<int>>({1, 2}, true);
  m = repmat(c, 1, 3);
  EXPECT_EQ(std::vector<int>(m.data, m.data + 6), (std::vector<int>{1, 2, 1, 2, 1, 2}));
  // Matrix of frame indices: min(max(repmat(starts) + repmat(offsets), 0), last).
  auto starts = make<DoriXVector<int>>({-1, 3});
  auto offs = make<DoriXVector<int>>({0, 1, 2});
  // The sums are -1, 0, 1 in the first column and 3, 4, 5 in the second; limiting them to 0
  // through 4 gives 0, 0, 1 and 3, 4, 4.
  m = min(max(repmat(starts, 3, 1) + repmat(make_column(offs), 1, 2), 0), 4);
  EXPECT_EQ(std::vector<int>(m.data, m.data + 6), (std::vector<int>{0, 0, 1, 3, 4, 4}));
  DoriXVector<float> z;
  z = noop(constant_matrix(-1.0f, 3, 1));
  EXPECT_EQ(values(z), (std::vector<float>{-1, -1, -1}));
  EXPECT_TRUE(z.column);
}

TEST(DorixExpr, PowersAbsAngle)
{
  auto x = make<DoriXVector<double>>({4.0, 2.0, -3.0});
  DoriXVector<double> y;
  // A negative exponent works on the reciprocal: (1/4) * (1/4) = 0.0625, exact because 4 is a
  // power of two.
  y = pow(x, -2);
  EXPECT_EQ(y[0], 0.0625);
  EXPECT_EQ(y[0], (1.0 / 4.0) * (1.0 / 4.0));
  // An odd power keeps the sign: (-3)^7 = -2187.
  y = pow(x, 7);
  EXPECT_EQ(y[1], 128.0);
  EXPECT_EQ(y[2], -2187.0);
  y = pow(x, 0);
  EXPECT_EQ(values(y), (std::vector<double>{1, 1, 1}));
  auto zero = make<DoriXVector<float>>({0.0f});
  DoriXVector<float> zf;
  // The reciprocal of 0 is infinity in floating point, with no error raised.
  zf = pow(zero, -1);
  EXPECT_EQ(zf[0], std::numeric_limits<float>::infinity());
  auto i = make<DoriXVector<int>>({1, 2, 3});
  DoriXVector<int> yi;
  yi = pow(i, -1);
  EXPECT_EQ(values(yi), (std::vector<int>{0, 0, 0}));
  yi = pow(i, 5);
  EXPECT_EQ(values(yi), (std::vector<int>{1, 32, 243}));
  DoriXVector<float> yf;
  // A fractional exponent must agree with std::pow to the last bit.
  yf = pow(make<DoriXVector<float>>({2.0f}), 0.5f);
  EXPECT_EQ(yf[0], std::pow(2.0f, 0.5f));

  // Picked for the special branches: both imaginary directions, zero, the negative real axis, an
  // exact 3-4-5 triangle, and parts too large to square in float.
  auto z =
      make<DoriXVector<cplx<float>>>({{0, 2}, {0, 0}, {0, -1}, {3, 4}, {1e30f, 1e30f}, {-1, 0}});
  DoriXVector<float> r;
  r = angle(z);
  const float half_pi = static_cast<float>(M_PI / 2);
  EXPECT_EQ(r[0], half_pi);
  EXPECT_EQ(r[1], 0.0f);
  EXPECT_EQ(r[2], -half_pi);
  EXPECT_EQ(r[5], std::atan2(0.0f, -1.0f));
  r = abs(z);
  EXPECT_EQ(r[3], 5.0f);
  // Squaring 1e30 gives 1e60, far above the float limit of about 3.4e38, so the magnitude cannot
  // be formed from plain float squares.
  EXPECT_NEAR(r[4], 1.41421356e30f, 1e24f);
  EXPECT_TRUE(std::isfinite(r[4]));
  // The squared magnitude, without the root: 9 + 16 = 25.
  r = norm2(z);
  EXPECT_EQ(r[3], 25.0f);
  DoriXVector<cplx<float>> w;
  w = conj(z) * 2.0f;
  EXPECT_EQ(w[3], cplx<float>(6, -8));
  // Multiplying by i turns 3 + 4i into -4 + 3i.
  w = z * cplx<float>(0, 1);
  EXPECT_EQ(w[3], cplx<float>(-4, 3));
  // Division rounds, so this result is compared with a tolerance.
  w = z / cplx<float>(3, 4);
  EXPECT_NEAR(w[3].re, 1.0f, 1e-7f);
  EXPECT_NEAR(w[3].im, 0.0f, 1e-7f);
  w = exp_im(make<DoriXVector<float>>({0.5f}));
  EXPECT_EQ(w[0], cplx<float>(std::cos(0.5f), std::sin(0.5f)));
  w = exp(make<DoriXVector<cplx<float>>>({{1.0f, 7.0f}}));
  // The imaginary part 7 is more than a full turn, so the reference reduces it first, to about
  // 0.717. The comparison is exact, and sine and cosine of the unreduced angle could differ in the
  // last bits.
  const float wr = std::fmod(7.0f, 6.2831855f);
  const float mag = static_cast<float>(std::exp(1.0));
  EXPECT_EQ(w[0], cplx<float>(std::cos(wr) * mag, std::sin(wr) * mag));
}

TEST(DorixExpr, ElementOperations)
{
  auto a = make<DoriXVector<float>>({1.4f, -2.5f, 2.5f, 0.0f});
  DoriXVector<float> r;
  // Halves go away from zero: -2.5 becomes -3 and 2.5 becomes 3.
  r = round(a);
  EXPECT_EQ(values(r), (std::vector<float>{1, -3, 3, 0}));
  r = -a;
  EXPECT_EQ(r[0], -1.4f);
  DoriXVector<BoolEl> m;
  // Index 0 passes the first test, index 1 the second, and 0.0 neither.
  m = (a > 0) || (a < -2);
  EXPECT_EQ(m[0].v, 1);
  EXPECT_EQ(m[1].v, 1);
  EXPECT_EQ(m[3].v, 0);
  m = isnan(make<DoriXVector<float>>({std::nanf(""), 1.0f}));
  EXPECT_EQ(m[0].v, 1);
  EXPECT_EQ(m[1].v, 0);
  // A mask factor gives the value or 0.
  r = a * (a > 0);
  EXPECT_EQ(values(r), (std::vector<float>{1.4f, 0, 2.5f, 0}));
  DoriXVector<double> d;
  // A true mask element converts to 1 and a false one to 0.
  d = cast<double>(a > 1);
  EXPECT_EQ(values(d), (std::vector<double>{1, 0, 1, 0}));
  // 200 would turn negative if the byte were read as signed, and the comparison would then fail.
  auto u = make<DoriXVector<unsigned char>>({3, 200});
  m = u > 100;
  EXPECT_EQ(m[1].v, 1);
}

TEST(DorixExpr, RangesAndIterator)
{
  DoriXVector<float> v;
  struct Case {
    float start, end;
    std::vector<float> expected;
  };
  // The point count is the whole part of end - start, plus 1, and the spacing is stretched to hit
  // the end: 0 to 2.5 gives 3 points spaced 2.5 / 2 = 1.25. An end below the start gives no
  // points.
  const Case cases[] = {{0.0f, 2.5f, {0.0f, 1.25f, 2.5f}},
                        {1.0f, 4.0f, {1, 2, 3, 4}},
                        {3.0f, 1.0f, {}},
                        {-1.0f, 1.0f, {-1, 0, 1}}};
  for (const Case &c : cases) {
    v.op_element_with_size_adjust(Range<float>(c.start, c.end), DoriXVector<float>::assign_op(),
                                  container_tag());
    EXPECT_EQ(values(v), c.expected) << c.start << ":" << c.end;
  }
  EXPECT_EQ(Range<double>(0.0, 0.3 - 1e-17).size(), 1);
  // Neither bound has an exact binary form, yet the distance of 3 must still count as 4 points.
  EXPECT_EQ(Range<double>(0.1, 3.1).size(), 4);
  EXPECT_EQ(Range<float>(-0.5f, 2.5f).size(), 4);
  DoriXVector<int> iv;
  iv = Range<int>(2, 5) * 2;
  EXPECT_EQ(values(iv), (std::vector<int>{4, 6, 8, 10}));
  // The integer form of the empty range; assigning it sets the length to 0.
  iv = Range<int>(0, -1);
  EXPECT_EQ(iv.length, 0);
  auto w = make<DoriXVector<float>>({1, 2, 3});
  // The tree is a temporary that is gone after this statement, so the iterator must keep what it
  // needs to compute elements later.
  auto it = helper::make_iterator(w * 2.0f + 1.0f);
  std::vector<float> seen;
  for (int i = 0; i < 3; ++i, ++it)
    seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<float>{3, 5, 7}));
  DoriXVector<float> seq;
  // Start, step-free end and count are not needed to read the result: doubled, the five values run
  // from 0 to 2 in steps of 0.5.
  seq = Slice<float>(0.0f, 1.0f, 5) * 2.0f;
  EXPECT_EQ(values(seq), (std::vector<float>{0, 0.5f, 1, 1.5f, 2}));
}
