/*
 * Checks the correlation and weighted moment routines, first on inputs small enough to work out by
 * hand, then on seeded random vectors against numpy in double precision. In the random tests the
 * results are collected in a fixed order and the script returns its values in that same order, so
 * a routine added on one side needs its counterpart at the same place on the other. Strided calls
 * are compared with the same formulas on the sliced arrays.
 */
#include "osk/osk_correlation.h"
#include "osk/osk_moments.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A fixed seed repeats the same values in each run with the same library. The moment test raises
// lo to 0, because its values serve as weights and their sum is a divisor.
std::vector<float> randomVector(unsigned int n, unsigned int seed, float lo = -1.0f)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(lo, 1.0f);
  std::vector<float> v(n);
  for (auto &x : v)
    x = dist(gen);
  return v;
}

TEST(OskCorrelation, SmallCases)
{
  const std::vector<float> a = {1, 2, 3, 4, 5}, ones = {1, 1}, x = {1, 2, 3};
  std::vector<float> out(4, -1.0f);
  // Lag k sums a[k + j] * ones[j], so the first is 1 + 2 = 3. Four lags of two terms read all five
  // values of a.
  osk_correlation_fast(out.data(), 4, a.data(), ones.data(), 2);
  EXPECT_EQ(out, (std::vector<float>{3, 5, 7, 9}));
  // With no terms to sum, the lags are written as 0 and not left at their former values.
  osk_correlation_fast(out.data(), 4, a.data(), ones.data(), 0);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0}));

  // The raw form sums only where the two inputs overlap: 1 + 4 + 9 = 14, then 1 * 2 + 2 * 3 = 8,
  // then 1 * 3 = 3.
  osk_correlation_raw(out.data(), 4, x.data(), x.data(), 3); // o = n + 1: last lag 0
  EXPECT_EQ(out, (std::vector<float>{14, 8, 3, 0}));
  osk_correlation_raw_scaled(out.data(), 3, x.data(), x.data(), 3, 0.5f);
  EXPECT_EQ(out[0], 7.0f);
  // Divides each raw sum by its number of overlapping terms, n - k: 14 / 3, 8 / 2 and 3 / 1.
  osk_correlation_unbiased(out.data(), 3, x.data(), x.data(), 3);
  EXPECT_FLOAT_EQ(out[0], 14.0f / 3.0f);
  EXPECT_FLOAT_EQ(out[1], 4.0f);
  EXPECT_FLOAT_EQ(out[2], 3.0f);
  // Lags at or past n are 0 instead of reading outside the inputs.
  std::vector<float> wide(6, -1.0f);
  osk_correlation_unbiased(wide.data(), 6, x.data(), x.data(), 3);
  EXPECT_EQ(wide[3], 0.0f);
  EXPECT_EQ(wide[5], 0.0f);

  // The raw factor is 1 / (n + 1) and the fast one 1 / n, for which length 0 has to give 1 in
  // place of a division by zero.
  EXPECT_FLOAT_EQ(osk_correlation_raw_normalization_factor(4), 0.2f);
  EXPECT_FLOAT_EQ(osk_correlation_fast_normalization_factor(4), 0.25f);
  EXPECT_EQ(osk_correlation_raw_normalization_factor(0), 1.0f);
  EXPECT_EQ(osk_correlation_fast_normalization_factor(0), 1.0f);
}

// Every form, unit and strided, against numpy.correlate on random vectors.
TEST(OskCorrelation, MatchesNumpyCorrelate)
{
  const unsigned int o = 37, c = 300, n = 300;
  const int s1 = 2, s2 = 3, so = 2;
  // The fast form reads o + c - 1 = 336 values of a, the last at index 670 with stride 2, inside
  // the 674 allocated.
  const auto a = randomVector((o + c) * s1, 1), b = randomVector(c * s2, 2);
  const float scale = 0.25f;
  // Rows 0 to 4 hold the unit-stride forms and rows 5 to 9 the strided ones, each in the order of
  // the script's forms list.
  std::vector<std::vector<float>> got(10, std::vector<float>(o * so, 0.0f));
  osk_correlation_fast(got[0].data(), o, a.data(), b.data(), c);
  osk_correlation_fast_scaled(got[1].data(), o, a.data(), b.data(), c, scale);
  osk_correlation_raw(got[2].data(), o, a.data(), b.data(), n);
  osk_correlation_raw_scaled(got[3].data(), o, a.data(), b.data(), n, scale);
  osk_correlation_unbiased(got[4].data(), o, a.data(), b.data(), n);
  osk_correlation_fast_stride(got[5].data(), so, o, a.data(), s1, b.data(), s2, c);
  osk_correlation_fast_scaled_stride(got[6].data(), so, o, a.data(), s1, b.data(), s2, c, scale);
  osk_correlation_raw_stride(got[7].data(), so, o, a.data(), s1, b.data(), s2, n);
  osk_correlation_raw_scaled_stride(got[8].data(), so, o, a.data(), s1, b.data(), s2, n, scale);
  osk_correlation_unbiased_stride(got[9].data(), so, o, a.data(), s1, b.data(), s2, n);

  // The sizes and the scale are repeated as literals and must match the constants above. In
  // numpy's 'full' result, lag 0 sits at index n - 1, which is where the raw slice starts.
  const auto ref = tavotest::numpy("o, c, n, sc = 37, 300, 300, 0.25\n"
                                   "def forms(a, b):\n"
                                   "    fast = np.correlate(a[:o + c - 1], b[:c], 'valid')\n"
                                   "    raw = np.correlate(a[:n], b[:n], 'full')[n - 1:n - 1 + o]\n"
                                   "    unb = raw / (n - np.arange(o))\n"
                                   "    return [fast, sc * fast, raw, sc * raw, unb]\n"
                                   "a, b = ins[0].astype(np.float64), ins[1].astype(np.float64)\n"
                                   "out = np.concatenate(forms(a, b) + forms(a[::2], b[::3]))",
                                   {a, b});
  ASSERT_EQ(ref.size(), 10u * o);
  for (int f = 0; f < 10; ++f) {
    // Strided rows have their lags two floats apart, while the reference is always packed.
    const int step = f < 5 ? 1 : so;
    for (unsigned int k = 0; k < o; ++k)
      ASSERT_NEAR(got[f][k * step], ref[f * o + k], 2e-4) << "form " << f << " lag " << k;
  }
}

TEST(OskMoments, SmallCases)
{
  // The centroid is the sum of i * v[i] divided by the sum of v. If all weights are 0 it falls
  // back to the middle index, (4 - 1) / 2 = 1.5, with a sum of 0.
  struct Case {
    std::vector<float> v;
    float centroid, sum;
  } cases[] = {{{0, 0, 1, 0}, 2.0f, 1.0f}, {{1, 1, 1, 1}, 1.5f, 4.0f}, {{0, 0, 0, 0}, 1.5f, 0.0f}};
  for (const auto &c : cases) {
    float S = -1.0f;
    EXPECT_FLOAT_EQ(osk_weighted_moment_1_indexes(&S, c.v.data(), 4), c.centroid);
    EXPECT_EQ(S, c.sum);
  }
  float S = -1.0f;
  // For n = 0 the expected centroid is half of 4294967295, the value that n - 1 wraps to in 32
  // unsigned bits. The null pointer is allowed here because there is nothing to read.
  EXPECT_FLOAT_EQ(osk_weighted_moment_1_indexes(&S, nullptr, 0), 4294967295.0 * 0.5);
  EXPECT_EQ(S, 0.0f);
  const float v[] = {0, 1, 0, 1};
  // Around centroid 2, the weights at indexes 1 and 3 each contribute 1, and 2 / 2 = 1.
  EXPECT_FLOAT_EQ(osk_weighted_moment_2_indexes(v, 4, 2.0f, 2.0f), 1.0f);
}

// All moment routines, unit and strided, against numpy expressions.
TEST(OskMoments, MatchNumpyExpressions)
{
  const unsigned int n = 513;
  const int stride = 3;
  const auto x = randomVector(n * stride, 11, 0.0f);
  // Holds the same values as the strided view of x, so both passes below expect the same nine
  // results.
  std::vector<float> unit(n);
  for (unsigned int i = 0; i < n; ++i)
    unit[i] = x[i * stride];

  std::vector<double> got;
  for (int strided = 0; strided < 2; ++strided) {
    float S = 0.0f;
    // Centroid and sum come first because the later moments take them as arguments, and the
    // standardised ones also need d, the root of the second moment.
    const float c = strided ? osk_weighted_moment_1_indexes_stride(&S, x.data(), stride, n)
                            : osk_weighted_moment_1_indexes(&S, unit.data(), n);
    const float m2 = strided ? osk_weighted_moment_2_indexes_stride(x.data(), stride, n, c, S)
                             : osk_weighted_moment_2_indexes(unit.data(), n, c, S);
    const float d = std::sqrt(m2);
    const float *p = strided ? x.data() : unit.data();
    const int st = strided ? stride : 1;
    got.push_back(S);
    got.push_back(c);
    got.push_back(m2);
    got.push_back(osk_weighted_moment_3_indexes_stride(p, st, n, c, S));
    got.push_back(osk_weighted_moment_4_indexes_stride(p, st, n, c, S));
    got.push_back(osk_std_weighted_moment_3_indexes_stride(p, st, n, c, S, d));
    got.push_back(osk_std_weighted_moment_4_indexes_stride(p, st, n, c, S, d));
    got.push_back(osk_weighted_moment_indexes_stride(p, st, n, c, S, 6.0f));
    got.push_back(osk_std_weighted_moment_indexes_stride(p, st, n, c, S, d, 6.0f));
    // Only in the first pass do entries 3 to 8 of got belong to the current values; the strided
    // pass appends its own from index 9. The unit functions must equal the strided ones at stride
    // 1 exactly.
    if (!strided) {
      EXPECT_EQ(osk_weighted_moment_3_indexes(p, n, c, S), got[3]);
      EXPECT_EQ(osk_weighted_moment_4_indexes(p, n, c, S), got[4]);
      EXPECT_EQ(osk_std_weighted_moment_3_indexes(p, n, c, S, d), got[5]);
      EXPECT_EQ(osk_std_weighted_moment_4_indexes(p, n, c, S, d), got[6]);
      EXPECT_EQ(osk_weighted_moment_indexes(p, n, c, S, 6.0f), got[7]);
      EXPECT_EQ(osk_std_weighted_moment_indexes(p, n, c, S, d, 6.0f), got[8]);
    }
  }
  // Returns the nine expected values twice, for the two passes, then twice the same moments built
  // from absolute deviations. That second half is used only to size the tolerances.
  const auto ref = tavotest::numpy("v = ins[0].astype(np.float64)[::3]\n"
                                   "i = np.arange(len(v))\n"
                                   "S = v.sum(); c = (i * v).sum() / S\n"
                                   "m = lambda k: ((i - c) ** k * v).sum() / S\n"
                                   "d = np.sqrt(m(2))\n"
                                   "r = [S, c, m(2), m(3), m(4), m(3) / d**3, m(4) / d**4, m(6),\n"
                                   "     m(6) / d**6]\n"
                                   "am = lambda k: (np.abs(i - c) ** k * v).sum() / S\n"
                                   "mag = [S, c, m(2), am(3), am(4), am(3) / d**3, am(4) / d**4,\n"
                                   "       m(6), m(6) / d**6]\n"
                                   "out = r + r + mag + mag",
                                   {x});
  // Odd moments cancel: the tolerance follows the size of the summed terms.
  ASSERT_EQ(ref.size(), 2 * got.size());
  // The magnitude for value i lies got.size() = 18 places after its reference, so value 3 is
  // checked against ref[3] with a tolerance of 1e-4 * ref[21].
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], ref[i], 1e-4 * ref[got.size() + i]) << "value " << i;
}

} // namespace
