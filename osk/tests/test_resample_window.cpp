// Cubic resampling, integer downsampling and window routines.
#include "testing/python.h"
#include "osk/osk_resample.h"
#include "osk/osk_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Feeds deterministic signals to the window and resampling routines and compares the output with
// scipy, numpy, closed forms or the plain variant of the same routine. ramp() supplies most
// inputs: a sine on a slow slope, so neighbouring samples differ and an index error is likely to
// show. Output buffers are often prefilled with a marker value, which reveals both entries that
// were not written and writes past the end. Exact equality is used where both sides should do the
// same float arithmetic, and a tolerance elsewhere.
std::vector<float> ramp(int n, float scale = 1.0f)
{
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = scale * static_cast<float>(std::sin(0.3 * i) + 0.01 * i);
  return x;
}

TEST(OskWindow, AgreesWithScipyPeriodicWindows)
{
  struct Case {
    const char *name;
    unsigned int n;
    float alpha; // < 0: Hann
    const char *scipy;
  } cases[] = {
      {"hann4", 4, -1, "signal.windows.hann(4, sym=False)"},
      {"hann33", 33, -1, "signal.windows.hann(33, sym=False)"},
      {"hamming4", 4, 0.08f, "signal.windows.hamming(4, sym=False)"},
      {"hamming64", 64, 0.08f, "signal.windows.hamming(64, sym=False)"},
      {"hann_as_alpha0", 16, 0.0f, "signal.windows.hann(16, sym=False)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> w(c.n, -7.0f);
    // A negative alpha selects the Hann routine. The row with alpha 0 goes through the Hamming
    // routine yet is compared with scipy's Hann window, since the two coincide there.
    EXPECT_EQ(c.alpha < 0 ? osk_window_hann_weights(w.data(), c.n)
                          : osk_window_hamming_weights(w.data(), c.n, c.alpha),
              1);
    const std::vector<double> ref =
        tavotest::numpy(std::string("from scipy import signal\nout = ") + c.scipy, {});
    ASSERT_EQ(ref.size(), c.n);
    for (unsigned int i = 0; i < c.n; ++i)
      EXPECT_NEAR(w[i], ref[i], 2e-7) << i;
    // The in-place forms multiply by the same weights.
    std::vector<float> v = ramp(c.n);
    // Keeps the samples from before the in-place call, which overwrites v.
    const std::vector<float> x = v;
    if (c.alpha < 0)
      osk_window_hann_apply_in_place(v.data(), c.n);
    else
      osk_window_hamming_apply_in_place(v.data(), c.n, c.alpha);
    for (unsigned int i = 0; i < c.n; ++i)
      EXPECT_EQ(v[i], x[i] * w[i]) << i;
  }
  std::vector<float> h(4);
  osk_window_hann_weights(h.data(), 4);
  // The periodic form divides by n, not n - 1: 0.5 - 0.5 cos(2 pi i / 4) gives 0, 0.5, 1, 0.5,
  // with no closing zero.
  EXPECT_EQ(h, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
}

TEST(OskWindow, StrideOneMatchesPlainAndOtherStridesLeaveGaps)
{
  const unsigned int n = 12;
  const std::vector<float> x = ramp(3 * n), win = ramp(3 * n, 0.5f);
  std::vector<float> plain(n), strided(n), gaps(2 * n, 9.0f);
  osk_window_hamming_weights(plain.data(), n, 0.08f);
  osk_window_hamming_weights_stride(strided.data(), 1, n, 0.08f);
  EXPECT_EQ(plain, strided);
  osk_window_hann_weights_stride(gaps.data(), 2, n);
  osk_window_hann_weights(plain.data(), n);
  for (unsigned int i = 0; i < n; ++i) {
    EXPECT_EQ(gaps[2 * i], plain[i]);
    // The odd cells must keep their marker, as a strided write may touch just its own elements.
    EXPECT_EQ(gaps[2 * i + 1], 9.0f);
  }
  std::vector<float> a(n), b(n);
  osk_window_apply(a.data(), n, x.data(), win.data());
  osk_window_apply_stride(b.data(), 1, n, x.data(), 1, win.data(), 1);
  EXPECT_EQ(a, b);
  osk_window_rounded_apply(a.data(), n, x.data(), win.data(), 7);
  osk_window_rounded_apply_stride(b.data(), 1, n, x.data(), 1, win.data(), 1, 7);
  EXPECT_EQ(a, b);
  std::vector<float> c = x, d = x;
  osk_window_rounded_apply_in_place(c.data(), n, win.data(), 7);
  osk_window_rounded_apply_in_place_stride(d.data(), 1, n, win.data(), 1, 7);
  EXPECT_EQ(c, d);
  // Spells out the rounded lookup: sample i uses window entry lround(7 i / 12). Sample 6 lands on
  // 3.5 and takes entry 4, as lround rounds halves away from zero; sample 11 lands on 6.42 and
  // takes entry 6.
  for (unsigned int i = 0; i < n; ++i)
    EXPECT_EQ(a[i], x[i] * win[static_cast<int>(std::lround(i * 7.0 / n))]) << i;
}

TEST(OskWindow, EmptyOrBadSizesChangeNothing)
{
  std::vector<float> v(4, 3.0f);
  const std::vector<float> before = v;
  // An empty request still returns 1, the same as a filled window, so the result does not tell
  // whether anything was written. A stride of 0 or -1 with a nonzero length likewise leaves the
  // data alone.
  EXPECT_EQ(osk_window_hann_weights(v.data(), 0), 1);
  EXPECT_EQ(osk_window_hann_weights_stride(v.data(), 2, 0), 1);
  EXPECT_EQ(osk_window_hamming_weights(v.data(), 0, 0.08f), 1);
  EXPECT_EQ(osk_window_hamming_weights_stride(v.data(), 0, 4, 0.08f), 1);
  osk_window_hann_apply_in_place(v.data(), 0);
  osk_window_hamming_apply_in_place_stride(v.data(), -1, 4, 0.08f);
  osk_window_apply_in_place(v.data(), 0, before.data());
  osk_window_rounded_apply_in_place(v.data(), 0, before.data(), 3);
  EXPECT_EQ(v, before);
}

TEST(OskResample, FrameCounts)
{
  const std::vector<float> in = ramp(40);
  struct Case {
    const char *name;
    // Input frames, maximum output frames and channels; the counts are in frames, so buffer
    // positions are multiplied by ch.
    int n, m, ch;
    double factor;
    int expected;
  } cases[] = {
      {"factor1_copies", 9, 20, 2, 1.0, 9},      {"factor1_keeps_maximum", 9, 4, 2, 1.0, 4},
      {"factor1_three_frames", 3, 5, 1, 1.0, 3}, {"three_frames", 3, 10, 1, 2.0, 0},
      {"factor2_nine_frames", 9, 5, 1, 2.0, 5},  {"factor2_limited", 9, 3, 1, 2.0, 3},
      {"factor_half", 9, 100, 1, 0.5, 17},       {"zero_factor", 9, 100, 1, 0.0, 0},
      {"negative_factor", 9, 100, 1, -1.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> out(200, 5.0f);
    // Nine frames at factor 2 give (9 - 1) / 2 + 1 = 5 and at 0.5 give 8 / 0.5 + 1 = 17, cut to m
    // when that is smaller. Three frames are too few for the cubic and give 0, but factor 1 merely
    // copies and accepts them.
    EXPECT_EQ(osk_resample_cubic(out.data(), in.data(), c.n, c.m, c.ch, c.factor), c.expected);
    for (size_t i = static_cast<size_t>(c.expected) * c.ch; i < out.size(); ++i) {
      ASSERT_EQ(out[i], 5.0f) << "written past the count at " << i;
    }
    if (c.factor == 1.0) {
      for (int i = 0; i < c.expected * c.ch; ++i)
        EXPECT_EQ(out[i], in[i]);
    }
  }
  std::vector<float> same = ramp(10);
  // Resampling onto the input itself is refused with a count of 0.
  EXPECT_EQ(osk_resample_cubic(same.data(), same.data(), 10, 10, 1, 2.0), 0);
}

TEST(OskResample, IntegerFactorsPickEveryFthFrame)
{
  const int ch = 2, n = 23;
  const std::vector<float> in = ramp(n * ch);
  for (int F : {2, 3, 4, 7}) {
    SCOPED_TRACE(F);
    std::vector<float> out(n * ch);
    const int k = osk_resample_cubic(out.data(), in.data(), n, n, ch, F);
    // With 23 frames and F = 7 the count is 22 / 7 + 1 = 4, taken from input frames 0, 7, 14 and
    // 21. The match is exact because whole positions use table row 0, whose weights are 0, 1, 0,
    // 0.
    ASSERT_EQ(k, (n - 1) / F + 1);
    for (int j = 0; j < k; ++j)
      for (int c = 0; c < ch; ++c)
        EXPECT_EQ(out[j * ch + c], in[j * F * ch + c]);
  }
}

TEST(OskResample, CubicPolynomialIsReproduced)
{
  // y = ((x - 20)^3 - 40 (x - 20)) / 8000 is reproduced by 4-point Lagrange
  // weights, away from the first and last frames where the ends are linear.
  auto poly = [](double x) { return ((x - 20) * (x - 20) * (x - 20) - 40 * (x - 20)) / 8000.0; };
  const int n = 41;
  std::vector<float> in(n);
  for (int i = 0; i < n; ++i)
    in[i] = static_cast<float>(poly(i));
  // The factors are multiples of 1/256, the spacing of the coefficient table, so positions fall on
  // table rows and no rounding of the phase disturbs the comparison.
  for (double factor : {1.0 + 64.0 / 256, 0.75, 2.0 + 3.0 / 256, 1.0 / 256 * 37}) {
    SCOPED_TRACE(factor);
    std::vector<float> out(2000);
    const int k = osk_resample_cubic(out.data(), in.data(), n, 2000, 1, factor);
    ASSERT_EQ(k, static_cast<int>(std::floor((n - 1) / factor)) + 1);
    for (int j = 0; j < k; ++j) {
      const double x = j * factor;
      // Leaves out positions below 1 or above 38, where the interpolation is not cubic.
      if (x < 1 || x > n - 3)
        continue;
      EXPECT_NEAR(out[j], poly(x), 1e-6) << j;
    }
  }
}

TEST(OskResample, CoefficientTableRows)
{
  const float *r0 = osk_cubic_table_row(0);
  EXPECT_EQ(r0[0], 0.0f);
  EXPECT_EQ(r0[1], 1.0f);
  EXPECT_EQ(r0[2], 0.0f);
  EXPECT_EQ(r0[3], 0.0f);
  // Row 128 is the halfway point, where the four Lagrange weights are -1/16, 9/16, 9/16 and -1/16
  // and add up to 1.
  const float *r128 = osk_cubic_table_row(128);
  EXPECT_NEAR(r128[0], -0.0625, 1e-7);
  EXPECT_EQ(r128[1], 0.5625f);
  EXPECT_EQ(r128[2], 0.5625f);
  EXPECT_NEAR(r128[3], -0.0625, 1e-7);
}

TEST(OskDownsample, MeansAndPicks)
{
  const std::vector<float> in = {1, 2, 4, 8, 16, 32, 64};
  struct Case {
    const char *name;
    bool mean;
    int factor, stride;
    std::vector<float> expected;
  } cases[] = {
      {"mean3", true, 3, 1, {7.0f / 3.0f, 56.0f / 3.0f}},
      {"mean8_too_few", true, 8, 1, {}},
      {"mean1", true, 1, 1, {1, 2, 4, 8, 16, 32, 64}},
      {"remove2", false, 2, 1, {1, 4, 16}},
      {"remove8_too_few", false, 8, 1, {}},
      {"mean2_stride2", true, 2, 2, {1.5f, 6.0f, 24.0f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Twice the input length leaves room for stride 2 plus the marker cell checked after the last
    // result.
    std::vector<float> out(2 * in.size(), -1.0f);
    int k;
    if (c.stride == 1)
      k = c.mean ? osk_downsample_int_mean(out.data(), in.data(), 7, c.factor)
                 : osk_downsample_int_remove(out.data(), in.data(), 7, c.factor);
    else
      k = osk_downsample_int_mean_stride(out.data(), c.stride, in.data(), 1, 7, c.factor);
    // An incomplete last group is dropped: seven samples by 3 give 7/3 and 56/3, and the 64 is
    // left out.
    ASSERT_EQ(k, static_cast<int>(c.expected.size()));
    for (int i = 0; i < k; ++i)
      EXPECT_FLOAT_EQ(out[i * c.stride], c.expected[i]) << i;
    EXPECT_EQ(out[k * c.stride], -1.0f);
  }
  // Single-precision group sums times 1/F, as numpy computes them in float32.
  const std::vector<float> x = ramp(30);
  std::vector<float> out(10);
  ASSERT_EQ(osk_downsample_int_mean(out.data(), x.data(), 30, 3), 10);
  // The reference multiplies by a float32 reciprocal, since dividing by 3 could differ in the last
  // bit and the comparison is exact.
  const std::vector<double> ref = tavotest::numpy(
      "x = ins[0].reshape(-1, 3)\nout = (x[:, 0] + x[:, 1] + x[:, 2]) * np.float32(1.0 / 3)", {x});
  ASSERT_EQ(ref.size(), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(out[i], static_cast<float>(ref[i])) << i;
}

} // namespace
