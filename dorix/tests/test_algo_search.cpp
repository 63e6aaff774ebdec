// find, sortind, sort and histc, with numpy as the reference for random data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::matrix;
using dorixtest::values;

// find returns zero-based positions of the matching elements, and the orientation of its result is
// checked along with the values.
TEST(DorixSearch, Find)
{
  auto row = make<DoriXVector<float>>({5, 1, 2, 7});
  auto col = make<DoriXVector<float>>({5, 1, 2, 7}, true);
  struct Case {
    const char *name;
    DoriXVector<int> got;
    std::vector<int> expected;
    bool column;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons on a row give a row, even when nothing matches, while a matrix gives a column. A
  // plain int container matches wherever it is nonzero, including -1. The predicate overload
  // returns a column although its input is a row. Positions in a slice count within the slice, not
  // in the data behind it.
  const Case cases[] = {
      {"row < 3", find(row < 3), {1, 2}, false},
      {"col < 3", find(col < 3), {1, 2}, true},
      {"matrix", find(matrix<float>(2, 2, {0, 1, 1, 0}) == 1), {1, 2}, true},
      {"none", find(row > 100), {}, false},
      {"and", find((row > 1) && (row < 7)), {0, 2}, false},
      {"isnan", find(isnan(make<DoriXVector<float>>({nan, 1, nan}))), {0, 2}, false},
      {"int container", find(make<DoriXVector<int>>({0, 3, 0, -1}, true)), {1, 3}, true},
      {"bound predicate",
       find(row, std::bind(std::greater<double>(), std::placeholders::_1, 1.5)),
       {0, 2, 3},
       true},
      {"slice", find(VectorSlice<float>(row.data, 2, 2) > 1), {0, 1}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(values(c.got), c.expected) << c.name;
    EXPECT_EQ(c.got.column, c.column) << c.name;
  }
}

// Covers index sorting and value sorting in both directions, the rejection of in-place calls, and
// the overload that returns a matrix.
TEST(DorixSearch, SortindAndSort)
{
  auto v = make<DoriXVector<float>>({3, 1, 2, 1});
  DoriXVector<int> p;
  // The two 1s at positions 1 and 3 keep their order. p starts empty and is sized by the call.
  base_algo::sortind(v, p, 2, "ascend");
  EXPECT_EQ(values(p), (std::vector<int>{1, 3, 2, 0}));
  // A capitalised mode is accepted. Ties still go by position, so the result ends in 1, 3 and is
  // not the ascending result reversed.
  base_algo::sortind(v, p, 2, "Descend");
  EXPECT_EQ(values(p), (std::vector<int>{0, 2, 1, 3}));
  base_algo::sortind(v, p, 1, "ascend"); // along the other dimension: identity
  EXPECT_EQ(values(p), (std::vector<int>{0, 1, 2, 3}));
  DoriXVector<double> y;
  base_algo::sort(make<DoriXVector<float>>({3, 1, 2}), y, p, "ascend");
  EXPECT_EQ(values(y), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(p), (std::vector<int>{1, 2, 0}));
  DoriXVector<float> yf;
  base_algo::sort(make<DoriXVector<float>>({3, 1, 2}), yf, p, "descend");
  EXPECT_EQ(values(yf), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(values(p), (std::vector<int>{0, 2, 1}));
  base_algo::sort(make<DoriXVector<float>>({4}), yf, p, "ascend");
  EXPECT_EQ(values(p), (std::vector<int>{0}));
  // Into itself: error with its id, nothing changed.
  auto d = make<DoriXVector<double>>({2, 1});
  // sort regards this copy as the same storage as d, which makes the call below an in-place one.
  DoriXVector<double> same(d);
  try {
    base_algo::sort(d, same, p, "ascend");
    // Reached only if sort did not throw, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.getErrId(), "dorix::error");
    EXPECT_STREQ(e.what(), "dorix error: sort (const Tin& datain, Tout& dataout, Tind& outind...) "
                           "called with inplace arguments\n");
  }
  EXPECT_EQ(values(d), (std::vector<double>{2, 1}));
  // An index view as input.
  auto idx = make<DoriXVector<int>>({0, 2});
  // The view holds 3 and 2, and the result indexes the view, not v.
  base_algo::sortind(v(idx), p, 2, "ascend");
  EXPECT_EQ(values(p), (std::vector<int>{1, 0}));
  // Matrix-returning sort.
  auto m = sort(make<DoriXVector<double>>({3, 1, 2}, true));
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(std::vector<double>(m.data, m.data + 3), (std::vector<double>{1, 2, 3}));
  // An empty input gives a matrix with no rows but still one column.
  auto m0 = sort(DoriXVector<double>());
  EXPECT_EQ(m0.rows, 0);
  EXPECT_EQ(m0.cols, 1);
}

TEST(DorixSearch, SortsWithNaN)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 gen(5);
  // Only ten distinct values over 500 elements, so ties are plentiful.
  std::uniform_int_distribution<int> d(0, 9);
  DoriXVector<float> v(500);
  for (int i = 0; i < v.length; ++i)
    v[i] = (i % 7 == 3) ? nan : static_cast<float>(d(gen));
  DoriXVector<int> p;
  DoriXVector<float> y;
  base_algo::sort(v, y, p, "ascend");
  // Numbers ascending, ties by position, every NaN at the end in position order.
  const auto ref = tavotest::numpy("out = np.argsort(ins[0], kind='stable')",
                                   {std::vector<float>(v.begin(), v.end())});
  ASSERT_EQ(ref.size(), 500u);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(p[i], static_cast<int>(ref[i])) << i;
  // numpy has no matching descending stable sort, so the order is checked pair by pair.
  base_algo::sort(v, y, p, "descend");
  for (int i = 1; i < 500; ++i) {
    if (std::isnan(y[i]))
      continue;
    // A number never follows a NaN, which forces all NaNs to the end.
    ASSERT_FALSE(std::isnan(y[i - 1]));
    ASSERT_GE(y[i - 1], y[i]);
    if (y[i - 1] == y[i]) {
      // Equal values must keep their input order in descending mode too.
      ASSERT_LT(p[i - 1], p[i]);
    }
  }
  // The input's last element is a number, since 499 % 7 is 2, so a NaN here was moved by the sort.
  EXPECT_TRUE(std::isnan(y[499]));
  auto m = sort(DoriXVector<double>(make<DoriXVector<double>>({std::nan(""), 2, 1})));
  EXPECT_EQ(m.data[0], 1);
  EXPECT_TRUE(std::isnan(m.data[2]));
}

TEST(DorixSearch, RandomTiesAgainstNumpyArgsort)
{
  std::mt19937 gen(11);
  // 21 possible values guarantee many ties at n = 1000. The reference needs kind='stable', because
  // numpy's default sort does not promise an order among equal elements.
  std::uniform_int_distribution<int> d(0, 20);
  for (int n : {2, 17, 1000}) {
    std::vector<float> in(static_cast<size_t>(n));
    for (auto &x : in)
      x = static_cast<float>(d(gen)) * 0.5f;
    DoriXVector<float> v(n);
    std::copy(in.begin(), in.end(), v.data);
    DoriXVector<int> p;
    base_algo::sortind(v, p, 2, "ascend");
    const auto ref = tavotest::numpy("out = np.argsort(ins[0], kind='stable')", {in});
    ASSERT_EQ(ref.size(), in.size());
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(p[i], static_cast<int>(ref[i]));
  }
}

TEST(DorixSearch, Histc)
{
  auto edges = make<DoriXVector<float>>({0, 1, 2});
  auto data = make<DoriXVector<float>>({0.5f, 1.0f, 2.0f, -1.0f, 2.5f, std::nanf("")});
  // The starting 5s show that the flag true clears old counts. Then 0.5 falls in [0, 1), 1.0 in
  // [1, 2), and 2.0 in the last bin, which holds only values equal to the last edge. -1, 2.5 and
  // NaN are not counted.
  DoriXVector<int> counts(3, 5);
  base_algo::histc(data, edges, counts, true);
  EXPECT_EQ(values(counts), (std::vector<int>{1, 1, 1}));
  // With false the new counts are added to the old ones: 1 + 1 = 2 in each bin.
  base_algo::histc(data, edges, counts, false);
  EXPECT_EQ(values(counts), (std::vector<int>{2, 2, 2}));
  DoriXVector<int> wrong(2, 0);
  try {
    base_algo::histc(data, edges, wrong, true);
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(
        e.what(),
        "dorix error: histc:: edge and output array must have the same number of elements!");
  }
  EXPECT_EQ(values(wrong), (std::vector<int>{0, 0}));
  DoriXVector<int> one(1, 0);
  // A single edge counts only the values equal to it, here one.
  base_algo::histc(data, make<DoriXVector<float>>({1.0f}), one, true);
  EXPECT_EQ(one[0], 1);
  // Random data against searchsorted.
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1.0f, 11.0f);
  std::vector<float> xs(2000);
  for (auto &x : xs)
    x = u(gen);
  // Places one value on the last edge and one on an inner edge, which random draws would rarely
  // do.
  xs[0] = 10.0f;
  xs[1] = 3.0f;
  DoriXVector<float> x(2000), e(11);
  std::copy(xs.begin(), xs.end(), x.data);
  for (int k = 0; k <= 10; ++k)
    e[k] = static_cast<float>(k);
  DoriXVector<int> c(11, 0);
  base_algo::histc(x, e, c, true);
  // side='right' minus 1 picks the last edge not above x, so 3.0 goes to bin 3. The mask must be
  // applied before bincount, which rejects the -1 that values below the first edge produce, and
  // minlength keeps empty bins at the end.
  const auto ref = tavotest::numpy("x = ins[0]; e = ins[1]\n"
                                   "k = np.searchsorted(e, x, side='right') - 1\n"
                                   "k[x == e[-1]] = len(e) - 1\n"
                                   "ok = (x >= e[0]) & (x <= e[-1])\n"
                                   "out = np.bincount(k[ok], minlength=len(e))",
                                   {xs, std::vector<float>(e.begin(), e.end())});
  ASSERT_EQ(ref.size(), 11u);
  for (int k = 0; k < 11; ++k)
    EXPECT_EQ(c[k], static_cast<int>(ref[k])) << k;
}
