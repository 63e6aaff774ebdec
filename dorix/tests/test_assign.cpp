// Assignment into vectors, DC vectors, range views and matrices: shape
// checks, orientation, sizing, self-reading trees and masked writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::matrix;
using dorixtest::values;

namespace {
// The message ends in a newline and is compared whole, so each target class must put its own
// prefix directly in front of this text.
const char kOrient[] =
    "adjustment of orientation failed for 2d argument object Vector<>::operator=(OBJS)\n";

// Taken by reference and templated so that one check serves a vector, a DC vector and a range
// view, and the caller can inspect the target after the failed assignment.
template <class Target> void expectOrientationError(Target &t, const std::string &prefix)
{
  // Neither dimension of a 3x2 tree is 1, so it fits neither a row nor a column.
  const auto m = matrix<float>(3, 2, {1, 2, 3, 4, 5, 6});
  try {
    t = m * 1.0f;
    // Reached only when the assignment returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no throw";
  } catch (const dorix::error &e) {
    EXPECT_EQ(std::string(e.what()), "dorix error: " + prefix + kOrient);
  }
}
} // namespace

TEST(DorixAssign, OrientationAndSize)
{
  auto col = make<DoriXVector<float>>({1, 2}, true);
  struct Case {
    const char *name;
    int rows, cols;
    // Orientation before the assignment. It matters for 1x1, where the shape alone cannot tell a
    // row from a column.
    bool startColumn;
    int length;
    bool column;
  };
  // A single row gives a row, a single column gives a column, and 1x1 keeps what the target had.
  // The zero sizes follow the same rule: 0x1 is an empty column, 1x0 an empty row.
  const Case cases[] = {
      {"1x1 keeps column", 1, 1, true, 1, true}, {"1x1 keeps row", 1, 1, false, 1, false},
      {"1x5 row", 1, 5, true, 5, false},         {"5x1 column", 5, 1, false, 5, true},
      {"0x1 column", 0, 1, false, 0, true},      {"1x0 row", 1, 0, true, 0, false},
  };
  for (const Case &c : cases) {
    // Three elements and a set text flag, so every case has to change the length and clear the
    // flag.
    DoriXVector<float> v(3, 1.0f, c.startColumn, true);
    v = noop(constant_matrix(2.0f, c.rows, c.cols));
    EXPECT_EQ(v.length, c.length) << c.name;
    EXPECT_EQ(v.column, c.column) << c.name;
    EXPECT_FALSE(v.text) << c.name;
    if (c.length == 0) {
      EXPECT_EQ(v.data, nullptr) << c.name;
    }
  }
  DoriXVector<float> v = make<DoriXVector<float>>({7, 8, 9});
  expectOrientationError(v, "DoriXVector:: ");
  // The shape check has to come before any resizing or writing, otherwise the old contents would
  // be lost when the error is thrown.
  EXPECT_EQ(values(v), (std::vector<float>{7, 8, 9}));
  DoriXVectorDC<float> dc = make<DoriXVectorDC<float>>({7, 8, 9});
  // Set beforehand to show that a refused assignment leaves the flag alone too.
  dc.text = true;
  expectOrientationError(dc, "DoriXVectorDC:: ");
  EXPECT_EQ(values(dc), (std::vector<float>{7, 8, 9}));
  EXPECT_TRUE(dc.text);
  // The view writes into v, so its failed assignment is checked through v itself.
  VectorRange<float> r = v(Range<int>(0, 1));
  expectOrientationError(r, "VectorRange:: ");
  EXPECT_EQ(values(v), (std::vector<float>{7, 8, 9}));
  (void)col;
}

TEST(DorixAssign, TargetReadByItsTree)
{
  auto v = make<DoriXVector<float>>({1, 2, 3, 4, 5, 6, 7});
  auto w = make<DoriXVector<float>>({1, 1, 1, 1, 1, 1, 1});
  // Each result element depends only on the same index of v, for example 2 * 4 + 1 = 9 at index 3,
  // so reading and writing one block does no harm.
  v = 2.0f * v + w;
  EXPECT_EQ(values(v), (std::vector<float>{3, 5, 7, 9, 11, 13, 15}));
  auto a = make<DoriXVector<float>>({1, 2});
  auto b = make<DoriXVector<float>>({3, 4, 5});
  // The target grows from 2 to 5 elements while the tree still reads its old 2, so the old block
  // must stay alive until the result is complete.
  a = horzcat(a, b);
  EXPECT_EQ(values(a), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(a.column);
  // A vector of int vectors grown by concatenation keeps deep copies.
  DoriXVector<DoriXVector<int>> lists(1, make<DoriXVector<int>>({1}));
  DoriXVector<DoriXVector<int>> more(1, make<DoriXVector<int>>({2, 3}));
  lists = horzcat(lists, more);
  ASSERT_EQ(lists.length, 2);
  EXPECT_EQ(values(lists[1]), (std::vector<int>{2, 3}));
  // Copying a DoriXVector normally shares its block; equal pointers here would let a write to
  // lists[1] change more[0].
  EXPECT_NE(lists[1].storage, more[0].storage);
  // A shrinking view of the target itself.
  auto s = make<DoriXVector<double>>({1, 2, 3, 4});
  // The result is shorter than the source it reads: elements 1 and 2 land at 0 and 1, and the
  // length drops from 4 to 2.
  s = s(Range<int>(1, 2)) * 1.0;
  EXPECT_EQ(values(s), (std::vector<double>{2, 3}));
}

TEST(DorixAssign, RangeViews)
{
  DoriXVector<float> base(12, 0.0f);
  auto x = make<DoriXVector<float>>({1, 2, 3, 4, 5, 6, 7});
  auto y = make<DoriXVector<float>>({7, 6, 5, 4, 3, 2, 1});
  std::vector<float> expected;
  // Plain scalar reference values: the first is 1 * 0.5 + 7 = 7.5, the last 7 * 0.5 + 1 = 4.5.
  for (int i = 0; i < 7; ++i)
    expected.push_back(x[i] * 0.5f + y[i]);
  // Range ends are inclusive, so both views hold 7 elements. Offset 4 lies 16 bytes into base and
  // offset 1 only 4 bytes.
  VectorRange<float> aligned = base(Range<int>(4, 10));
  VectorRange<float> unaligned = base(Range<int>(1, 7));
  // Asserted rather than expected, because the comparison below is meaningless unless one view is
  // aligned and the other is not.
  ASSERT_TRUE(helper::is_aligned16(aligned.data));
  ASSERT_FALSE(helper::is_aligned16(unaligned.data));
  aligned = x * 0.5f + y;
  EXPECT_EQ(std::vector<float>(aligned.data, aligned.data + 7), expected);
  unaligned = x * 0.5f + y;
  EXPECT_EQ(std::vector<float>(unaligned.data, unaligned.data + 7), expected);
  // Unaligned: the element path, so exp comes from libm everywhere.
  unaligned = exp(x);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(unaligned[i], std::exp(x[i]));
  // A list of 14 values written in order.
  DoriXVector<float> table(14, 0.0f);
  VectorRange<float> all = table(Range<int>(0, 13));
  // Integers and a double are mixed in one nested concatenation; each value ends up as a float in
  // its position.
  all.op_expression(horzcat(20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400),
                    VectorRange<float>::assign_op(), simd::dont_use_simd_tag());
  EXPECT_EQ(values(table),
            (std::vector<float>{20, 25, 31.5f, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400}));
  // A float range into a vector.
  DoriXVector<float> fr;
  // Three points from 0 to 2.5 are 1.25 apart, and the range's column flag passes to the vector.
  fr.op_element_with_size_adjust(Range<float>(0.0f, 2.5f, true), DoriXVector<float>::assign_op(),
                                 container_tag());
  EXPECT_TRUE(fr.column);
  EXPECT_EQ(values(fr), (std::vector<float>{0, 1.25f, 2.5f}));
}

TEST(DorixAssign, Matrices)
{
  auto m = matrix<float>(2, 2, {1, 2, 3, 4});
  auto other = matrix<float>(2, 2, {1, 1, 1, 1});
  // One-element views onto the first and the last element of m, so the tree reads the target's
  // memory without naming m.
  VectorRange<float> first(m.data, 1), last(m.data + 3, 1);
  // Testing both ends catches an overlap check that compares only the start address.
  for (VectorRange<float> *leaf : {&first, &last}) {
    try {
      m = other + *leaf;
      ADD_FAILURE() << "no throw";
    } catch (const dorix::error &e) {
      EXPECT_STREQ(e.what(), "dorix error: unsupported self assignment detected\n");
    }
  }
  // The refusal comes before the first write, so m is unchanged after both attempts.
  EXPECT_EQ(std::vector<float>(m.data, m.data + 4), (std::vector<float>{1, 2, 3, 4}));
  DoriXMatrix<float> n;
  n = other * 2.0f;
  EXPECT_EQ(n.rows, 2);
  EXPECT_EQ(n.cols, 2);
  EXPECT_EQ(std::vector<float>(n.data, n.data + 4), (std::vector<float>{2, 2, 2, 2}));
  // Each column scaled by v / max(v).
  auto v = make<DoriXVector<float>>({1, 2}, true);
  auto s = matrix<float>(2, 3, {1, 1, 2, 2, 3, 3});
  // The operation multiplies into s instead of replacing it: v / 2 is (0.5, 1), so the last column
  // (3, 3) becomes (1.5, 3).
  s.assign(repmat(v / 2.0f, 1, 3), DoriXMatrix<float>::mul_op());
  EXPECT_EQ(std::vector<float>(s.data, s.data + 6), (std::vector<float>{0.5f, 1, 1, 2, 1.5f, 3}));
  // A vector from a matrix.
  DoriXVector<double> dv;
  auto dm = matrix<double>(1, 3, {1, 2, 3});
  // A container source hands its text flag on, unlike the expression trees above, which clear it.
  dm.text = true;
  dv.op_element_with_size_adjust(dm, DoriXVector<double>::assign_op(), container_tag());
  EXPECT_EQ(values(dv), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(dv.text);
  // With two rows and two columns there is no vector shape to adjust to.
  auto bad = matrix<double>(2, 2, {1, 2, 3, 4});
  EXPECT_THROW(
      dv.op_element_with_size_adjust(bad, DoriXVector<double>::assign_op(), container_tag()),
      dorix::error);
}

TEST(DorixAssign, MaskedWritesAndStrings)
{
  const float inf = std::numeric_limits<float>::infinity();
  auto x = make<DoriXVector<float>>({1, -2, 0, 3});
  // The mask picks indices 1 and 2, and the scalar is written through to x itself.
  x(x <= 0) = inf;
  EXPECT_EQ(values(x), (std::vector<float>{1, inf, inf, 3}));
  auto y = make<DoriXVector<float>>({1, 2});
  // No element matches; the write must then do nothing rather than fail.
  y(y <= 0) = inf;
  EXPECT_EQ(values(y), (std::vector<float>{1, 2}));
  DoriXVector<std::string> src(2, "ab"), dst(4, "zz");
  src.column = true;
  src.text = true;
  // Shrinks dst from 4 strings to 2 and takes over both flags of the source.
  dst.op_element_with_size_adjust(src, DoriXVector<std::string>::assign_op(), container_tag());
  EXPECT_EQ(dst.length, 2);
  EXPECT_EQ(dst[1], "ab");
  EXPECT_TRUE(dst.column);
  EXPECT_TRUE(dst.text);
  // Real constants into complex vectors; complex scalar products of views.
  DoriXVector<cplx<float>> z;
  // A real value becomes a complex one with imaginary part 0.
  z = noop(constant_matrix(2.0f, 1, 2));
  EXPECT_EQ(z[1], cplx<float>(2, 0));
  DoriXVector<cplx<float>> w(4, cplx<float>(1, -2));
  // z grows from 2 to 3 elements, each 3 * (1 - 2i) = 3 - 6i.
  z = 3.0f * w(Range<int>(0, 2));
  EXPECT_EQ(z.length, 3);
  EXPECT_EQ(z[2], cplx<float>(3, -6));
}
