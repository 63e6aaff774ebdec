// Means, variances, order statistics and regression deltas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "osk/osk_stats.h"

// Checks selection, delta and mean/variance routines on inputs whose answers can be worked out by
// hand, or by sorting in the case of random medians. Strided variants are run on spread-out copies
// of the same values and must give the same results. Empty and single-element inputs have their
// own expected values.
TEST(OskSelection, RanksOfSmallVectors)
{
  struct Case {
    std::vector<float> x;
    float rank;
    float want;
  };
  const Case cases[] = {
      {{5, 1, 4, 2, 3}, 2.0f, 3.0f},    {{4, 1, 3, 2}, 1.5f, 2.5f},
      {{10, 20, 30}, 1.25f, 22.5f},     {{7}, 0.0f, 7.0f},
      {{3, 3, 3, 1}, 1.5f, 3.0f},       {{9, 8, 7, 6, 5, 4}, 0.0f, 4.0f},
      {{9, 8, 7, 6, 5, 4}, 5.0f, 9.0f}, {{2, 1}, 0.5f, 1.5f},
  };
  for (const Case &c : cases) {
    // Selection takes a mutable buffer, so it gets a copy of the constant case. Ranks count from 0
    // in ascending order and interpolate: rank 1.25 of 10, 20, 30 is 20 + 0.25 * 10 = 22.5.
    std::vector<float> x = c.x;
    EXPECT_FLOAT_EQ(osk_selection(x.data(), static_cast<unsigned int>(x.size()), c.rank), c.want)
        << c.rank;
  }
}

TEST(OskSelection, MediansOfRandomVectorsAgreeWithSortingAlsoStrided)
{
  std::mt19937 gen(1);
  // The eleven possible values force ties in longer vectors and cannot collide with the filler
  // -99.
  std::uniform_int_distribution<int> len(1, 40), val(-5, 5);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = len(gen);
    std::vector<float> x(n), strided(3 * n, -99.0f);
    for (int i = 0; i < n; ++i)
      strided[3 * i] = x[i] = static_cast<float>(val(gen));
    std::vector<float> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    // For n = 4 the rank is 1.5, halfway between the two middle values; for n = 5 it is 2, the
    // middle one.
    const float rank = (n - 1) * 0.5f;
    const float want = n % 2 ? sorted[n / 2] : 0.5f * (sorted[n / 2 - 1] + sorted[n / 2]);
    EXPECT_FLOAT_EQ(osk_selection(x.data(), n, rank), want);
    EXPECT_FLOAT_EQ(osk_selection_stride(strided.data(), 3, n, rank), want);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(strided[3 * i + 1], -99.0f); // cells between elements untouched
  }
}

TEST(OskDelta, WeightsFactorsAndSums)
{
  struct Factor {
    unsigned int size;
    float want;
  };
  for (const Factor &c :
       {Factor{2, 0.5f}, Factor{3, 0.5f}, Factor{5, 0.1f}, Factor{7, 1.0f / 28}, Factor{0, 0.0f}})
    EXPECT_FLOAT_EQ(osk_delta_normalization_factor(c.size), c.want) << c.size;
  // A single weight is 0, so its sum of squares is 0 and the factor becomes infinite.
  EXPECT_TRUE(std::isinf(osk_delta_normalization_factor(1)));

  float w5[5], w4[4];
  osk_delta_weights(w5, 5);
  osk_delta_weights(w4, 4);
  EXPECT_EQ(std::vector<float>(w5, w5 + 5), (std::vector<float>{-2, -1, 0, 1, 2}));
  EXPECT_EQ(std::vector<float>(w4, w4 + 4), (std::vector<float>{-2, -1, 0, 1}));

  const float w[3] = {-1, 0, 1};
  const float frames[3] = {1, 3, 5};
  float d = 0;
  osk_delta(&d, frames, w, 3);
  // The raw sum is -1 + 0 + 5 = 4; scaled by the size-3 factor 0.5 it is 2, the slope of 1, 3, 5.
  EXPECT_FLOAT_EQ(0.5f * d, 2.0f);
  // The middle row is not read: a NaN there changes nothing.
  const float rows[6] = {1, 10, NAN, NAN, 4, 40};
  float out[2];
  osk_delta_vector(out, rows, 2, w, 3);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 30.0f);
}

TEST(OskMeanVariance, EdgeCases)
{
  const float ones[3] = {1, 1, 1};
  float m = -1, v = -1;
  osk_mean_variance(&m, &v, ones, 3);
  EXPECT_EQ(m, 1.0f);
  EXPECT_EQ(v, 0.0f);
  const float one = 2.5f;
  EXPECT_EQ(osk_variance_unbiased(&one, 1, 2.5f), 0.0f);
  // An empty mean is NaN, whereas the unbiased variance of zero or one element is 0.
  EXPECT_TRUE(std::isnan(osk_mean(nullptr, 0)));
  EXPECT_EQ(osk_variance_unbiased(nullptr, 0, 0.0f), 0.0f);
  const float x[4] = {1, 2, 3, 4};
  osk_mean_variance_unbiased(&m, &v, x, 4);
  EXPECT_FLOAT_EQ(m, 2.5f);
  // The squared deviations add up to 5, divided by n - 1 = 3 here and by n = 4 in the biased form
  // below.
  EXPECT_FLOAT_EQ(v, 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(osk_variance(x, 4, 2.5f), 1.25f);
  // The zeros are gaps: reading four neighbouring cells would give a mean of 0.75.
  const float xs[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  EXPECT_FLOAT_EQ(osk_mean_stride(xs, 2, 4), 2.5f);
  EXPECT_FLOAT_EQ(osk_variance_unbiased_stride(xs, 2, 4, 2.5f), 5.0f / 3.0f);
}
