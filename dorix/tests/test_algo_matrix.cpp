// Products, transposition, diagonal matrices and reductions, with numpy as
// the reference for random data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::matrix;
using dorixtest::values;

namespace {
// The explicit seed makes each run repeatable; the exact numbers may differ between standard
// libraries, so tests compare against a reference computed from the same data.
std::vector<float> randomFloats(int n, unsigned seed, float lo = -1.0f, float hi = 1.0f)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(static_cast<size_t>(n));
  for (auto &x : v)
    x = d(gen);
  return v;
}
// Reads rows * cols consecutive elements, so the matrix must have no gaps between columns;
// expected lists are therefore written column by column.
template <class M> std::vector<typename M::value_type> elems(const M &m)
{
  return std::vector<typename M::value_type>(m.data, m.data + m.rows * m.cols);
}
} // namespace

TEST(DorixMatrixOps, ProductsAgainstNumpy)
{
  auto A = matrix<float>(2, 3, {1, 4, 2, 5, 3, 6}); // [1 2 3; 4 5 6]
  auto b = make<DoriXVector<float>>({1, 0, -1}, true);
  auto P = mtimes(A, b);
  EXPECT_EQ(P.rows, 2);
  EXPECT_EQ(P.cols, 1);
  // Row one gives 1*1 + 2*0 + 3*(-1) = -2, row two 4 - 6 = -2.
  EXPECT_EQ(elems(P), (std::vector<float>{-2, -2}));
  // With an inner dimension of 0 every entry is an empty sum, so the result is a full 2 x 4 matrix
  // of zeros, not an empty one.
  DoriXMatrix<float> A0(2, 0, 0.0f), B0(0, 4, 0.0f);
  auto Z = mtimes(A0, B0);
  EXPECT_EQ(Z.rows, 2);
  EXPECT_EQ(Z.cols, 4);
  EXPECT_EQ(elems(Z), std::vector<float>(8, 0.0f));
  EXPECT_THROW(mtimes(A, A), dorix::error);

  const int n = 64;
  const auto a = randomFloats(n * n, 1), bb = randomFloats(n * n, 2);
  DoriXMatrix<float> Ma(n, n, 0.0f), Mb(n, n, 0.0f);
  std::copy(a.begin(), a.end(), Ma.data);
  std::copy(bb.begin(), bb.end(), Mb.data);
  // The product of a matrix with an element-wise power of a matrix.
  auto R = mtimes(Ma, pow(Mb, 2));
  // order='F' on both the reshape and the ravel keeps numpy in the column-major order of Ma.data
  // and R.data, so the loop below can compare by flat index.
  const auto ref = tavotest::numpy(
      "A = ins[0].reshape(64, 64, order='F'); B = ins[1].reshape(64, 64, order='F')\n"
      "out = np.matmul(A.astype(np.float64), (B * B).astype(np.float64)).ravel(order='F')",
      {a, bb});
  // Must stay a fatal assertion: the loop indexes ref, and a failed script run can leave it empty.
  ASSERT_EQ(ref.size(), static_cast<size_t>(n * n));
  for (int i = 0; i < n * n; ++i)
    ASSERT_NEAR(R.data[i], ref[i], 2e-5) << i;
}

TEST(DorixMatrixOps, TransposeAndDiag)
{
  auto M = matrix<double>(2, 3, {1, 4, 2, 5, 3, 6});
  auto T = transpose_layout(M);
  EXPECT_EQ(T.rows, 3);
  EXPECT_EQ(T.cols, 2);
  EXPECT_EQ(elems(T), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // The result needs its own buffer, and leading_dim, being a pointer, must refer to T's own rows
  // rather than to those of the source or a temporary.
  EXPECT_NE(T.storage, M.storage);
  EXPECT_EQ(T.leading_dim, &T.rows);
  DoriXMatrix<cplx<double>> C(1, 2, cplx<double>());
  C.data[0] = {1, 2};
  C.data[1] = {3, -4};
  auto CT = transpose_layout(C);
  EXPECT_EQ(CT.rows, 2);
  EXPECT_EQ(CT.cols, 1);
  // The imaginary part keeps its sign: this is a plain transpose, without conjugation.
  EXPECT_EQ(CT.data[1], cplx<double>(3, -4));
  DoriXMatrix<double> E(1, 0, 0.0);
  auto ET = transpose_layout(E);
  EXPECT_EQ(ET.rows, 0);
  EXPECT_EQ(ET.cols, 1);
  for (bool column : {false, true}) {
    auto D = diag(make<DoriXVector<float>>({1, 2, 3}, column));
    EXPECT_EQ(elems(D), (std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  }
  auto D0 = diag(DoriXVector<float>());
  EXPECT_EQ(D0.rows, 0);
  EXPECT_EQ(D0.cols, 0);
}

TEST(DorixReductions, EdgeCases)
{
  auto M = matrix<float>(2, 3, {1, 4, 2, 5, 3, 6});
  auto s1 = sum(M);
  EXPECT_EQ(values(s1), (std::vector<float>{5, 7, 9}));
  EXPECT_FALSE(s1.column);
  auto s2 = sum(M, 2);
  EXPECT_EQ(values(s2), (std::vector<float>{6, 15}));
  EXPECT_TRUE(s2.column);
  // A one-row matrix is still summed down its columns and comes back unchanged; only the vector
  // overload in the next check collapses to a scalar.
  EXPECT_EQ(values(sum(matrix<float>(1, 3, {1, 2, 3}))), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(sum(make<DoriXVector<float>>({1, 2, 3})), 6.0f);
  EXPECT_EQ(sum(DoriXVector<int>()), 0);
  // Column sums of a matrix scaled by a replicated vector.
  auto w = make<DoriXVector<float>>({1, 10}, true);
  // Row one is weighted by 1 and row two by 10: 1 + 40, 2 + 50, 3 + 60.
  EXPECT_EQ(values(sum(M * repmat(w, 1, 3))), (std::vector<float>{41, 52, 63}));

  auto X = matrix<float>(2, 2, {1, 7, 5, 2}); // [1 5; 7 2]
  EXPECT_EQ(values(max(X)), (std::vector<float>{7, 5}));
  EXPECT_EQ(values(max(X, 2)), (std::vector<float>{5, 7}));
  EXPECT_EQ(values(min(X)), (std::vector<float>{1, 2}));
  // Three columns without rows have no maximum to report, so this throws; three rows without
  // columns, checked afterwards, just give an empty result.
  try {
    max(DoriXMatrix<float>(0, 3, 0.0f));
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(), "dorix error: min/max_elem called for empty vector \n");
  }
  EXPECT_EQ(max(DoriXMatrix<float>(3, 0, 0.0f)).length, 0);
  auto v = make<DoriXVector<float>>({3, 9, 9, 1});
  // Multiplying by 1 hands over an expression instead of a plain vector; of the two equal maxima
  // at 1 and 2, the first position wins.
  EXPECT_EQ(get_elem(v * 1.0f, comp_max(), position_tag()), 1);
  // Comparisons with NaN are false, so a NaN in the middle never replaces the current best, while
  // a leading NaN, as in the next check, is never replaced and position 0 stays.
  EXPECT_EQ(
      get_elem(make<DoriXVector<float>>({1, std::nanf(""), 3}) + 0.0f, comp_max(), position_tag()),
      2);
  EXPECT_EQ(
      get_elem(make<DoriXVector<float>>({std::nanf(""), 2, 3}) + 0.0f, comp_max(), position_tag()),
      0);
  EXPECT_EQ(max_elem(v), 9.0f);
  EXPECT_EQ(min_elem(v), 1.0f);
  // Wrapping each call in a function delays it until the loop's try block, where its exact message
  // can be checked.
  struct Raise {
    std::function<void()> fn;
    const char *what;
  };
  const Raise raises[] = {
      {[] { max_elem(DoriXVector<float>()); },
       "dorix error: min/max_elem called for empty vector \n"},
      {[] { max_elem(DoriXVector<float>() * 2.0f); },
       "dorix error: min/max_elem called for empty expression \n"},
      {[] { get_elem(DoriXVector<float>() * 2.0f, comp_max(), position_tag()); },
       "dorix error: min/max_elem called for empty expression \n"},
  };
  for (const Raise &r : raises) {
    try {
      r.fn();
      ADD_FAILURE() << r.what;
    } catch (const dorix::error &e) {
      EXPECT_STREQ(e.what(), r.what);
    }
  }

  struct Med {
    std::vector<float> in;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // An even count averages the middle two, (2 + 3) / 2 = 2.5, and empty input gives NaN. NaNs
  // count as the largest values: {2, nan, nan, 1, 3} orders as 1, 2, 3, nan, nan, whose middle is
  // 3.
  const Med meds[] = {{{3, 1, 2}, 2.0f},
                      {{4, 1, 3, 2}, 2.5f},
                      {{}, nan},
                      {{nan, 5, 1}, 5.0f},
                      {{2, nan, nan, 1, 3}, 3.0f}};
  for (const Med &m : meds) {
    DoriXVector<float> in(static_cast<int>(m.in.size()));
    std::copy(m.in.begin(), m.in.end(), in.data);
    float out = 0;
    median(in, out);
    // NaN is unequal to itself, so EXPECT_EQ could not confirm this case.
    if (std::isnan(m.expected)) {
      EXPECT_TRUE(std::isnan(out));
    } else {
      EXPECT_EQ(out, m.expected);
    }
  }

  struct WMed {
    std::vector<std::pair<float, float>> pairs;
    float expected;
  };
  // Pairs are value, then weight. In the second case the weight reaches exactly half the total, 1
  // of 2, after value 1, so the result is the mean of 1 and 3. In the last the NaN's weight still
  // counts: half of 3 is passed at value 2.
  const WMed wmeds[] = {{{{1, 1}, {2, 1}, {3, 1}}, 2.0f},
                        {{{3, 1}, {1, 1}}, 2.0f},
                        {{{5, 2}}, 5.0f},
                        {{{nan, 1}, {2, 1}, {1, 1}}, 2.0f}};
  for (const WMed &m : wmeds) {
    // The table is const and the call takes a writable pointer, so it works on a copy.
    auto pairs = m.pairs;
    float out = -1;
    wmedian_from_pairs(pairs.data(), static_cast<int>(pairs.size()), out);
    EXPECT_EQ(out, m.expected);
  }
  // Weights adding up to zero define no halfway point, so an error is expected; a count of zero
  // must throw too, even with a valid pointer.
  std::vector<std::pair<float, float>> zero{{1, 0}, {2, 0}};
  float out = 0;
  try {
    wmedian_from_pairs(zero.data(), 2, out);
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(), "dorix error: dorix::wmedian::input weights are zero");
  }
  EXPECT_THROW(wmedian_from_pairs(zero.data(), 0, out), dorix::error);

  struct Diff {
    std::vector<float> in;
    bool column;
    int order;
    std::vector<float> expected;
    bool expectedColumn;
  };
  // Order 2 differences 3, 5, 7 again into 2, 2. An order at or above the length gives an empty
  // vector rather than an error, and the orientation follows the input.
  const Diff diffs[] = {{{1, 4, 9, 16}, false, 1, {3, 5, 7}, false},
                        {{1, 4, 9, 16}, false, 2, {2, 2}, false},
                        {{1, 4, 9, 16}, true, 1, {3, 5, 7}, true},
                        {{5}, false, 1, {}, false},
                        {{1, 4, 9}, false, 5, {}, false},
                        {{1, 4, 9, 16}, true, 3, {0}, true}};
  for (const Diff &d : diffs) {
    DoriXVector<float> in(static_cast<int>(d.in.size()), 0.0f, d.column);
    std::copy(d.in.begin(), d.in.end(), in.data);
    auto r = diff(in, d.order);
    EXPECT_EQ(values(r), d.expected);
    EXPECT_EQ(r.column, d.expectedColumn);
  }
  // diff of a slice: every other element.
  auto base = make<DoriXVector<float>>({1, 0, 4, 0, 9});
  // Three elements at stride 2 are 1, 4, 9; ignoring the stride would take 1, 0, 4 and give -1, 4.
  EXPECT_EQ(values(diff(VectorSlice<float>(base.data, 3, 2))), (std::vector<float>{3, 5}));
}

TEST(DorixReductions, RandomAgainstNumpy)
{
  const auto data = randomFloats(3 * 101, 9, -5.0f, 5.0f);
  DoriXMatrix<float> M(101, 3, 0.0f);
  std::copy(data.begin(), data.end(), M.data);
  // v holds the first 101 values, which is column 0 of M, matching M[:, 0] in the script.
  DoriXVector<float> v(101);
  std::copy(data.begin(), data.begin() + 101, v.data);
  const auto ref =
      tavotest::numpy("M = ins[0].reshape(101, 3, order='F')\n"
                      "out = np.concatenate([M.sum(axis=0, dtype=np.float64), M.max(axis=0), "
                      "M.max(axis=1), [np.median(M[:, 0])], np.diff(M[:, 0], 3)])",
                      {data});
  // Layout of ref: column sums at 0 to 2, column maxima at 3 to 5, row maxima at 6 to 106, the
  // median at 107 and the third differences from 108.
  ASSERT_EQ(ref.size(), 3u + 3u + 101u + 1u + 98u);
  const auto s = sum(M);
  for (int j = 0; j < 3; ++j)
    EXPECT_NEAR(s[j], ref[j], 1e-3);
  const auto mx = max(M);
  // A maximum is one of the inputs, and float to double and back loses nothing, so equality is
  // exact here, unlike for the sums.
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(mx[j], static_cast<float>(ref[3 + j]));
  const auto mr = max(M, 2);
  for (int i = 0; i < 101; ++i)
    EXPECT_EQ(mr[i], static_cast<float>(ref[6 + i]));
  float med = 0;
  median(v, med);
  // With an odd count of 101 the median is itself an element, so no averaging can introduce
  // rounding.
  EXPECT_EQ(med, static_cast<float>(ref[107]));
  const auto d = diff(v, 3);
  ASSERT_EQ(d.length, 98);
  for (int i = 0; i < 98; ++i)
    EXPECT_NEAR(d[i], ref[108 + i], 1e-4);
}
