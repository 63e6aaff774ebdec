// Equal-loudness tables, peak interpolation against a numpy closed form, the
// clock and the version banner.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "testing/python.h"
#include "tornel/util/EqualLoudness.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/util.h"

namespace {

// The rows are written as double and narrowed to float before comparing, so each table entry must
// be exactly the nearest float and no tolerance is needed.
TEST(EqualLoudnessTables, IsoRows)
{
  // ISO 226:2003, Table 1: frequency, alpha_f, L_U, T_f.
  const double iso[29][4] = {
      {20, 0.532, -31.6, 78.5},    {25, 0.506, -27.2, 68.7},   {31.5, 0.480, -23.0, 59.5},
      {40, 0.455, -19.1, 51.1},    {50, 0.432, -15.9, 44.0},   {63, 0.409, -13.0, 37.5},
      {80, 0.387, -10.3, 31.5},    {100, 0.367, -8.1, 26.5},   {125, 0.349, -6.2, 22.1},
      {160, 0.330, -4.5, 17.9},    {200, 0.315, -3.1, 14.4},   {250, 0.301, -2.0, 11.4},
      {315, 0.288, -1.1, 8.6},     {400, 0.276, -0.4, 6.2},    {500, 0.267, 0.0, 4.4},
      {630, 0.259, 0.3, 3.0},      {800, 0.253, 0.5, 2.2},     {1000, 0.250, 0.0, 2.4},
      {1250, 0.246, -2.7, 3.5},    {1600, 0.244, -4.1, 1.7},   {2000, 0.243, -1.0, -1.3},
      {2500, 0.243, 1.7, -4.2},    {3150, 0.243, 2.5, -6.0},   {4000, 0.242, 1.2, -5.4},
      {5000, 0.242, -2.1, -1.5},   {6300, 0.245, -7.1, 6.0},   {8000, 0.254, -11.2, 12.6},
      {10000, 0.271, -10.7, 13.9}, {12500, 0.301, -3.1, 12.3},
  };
  const EqualLoudness<float> el;
  ASSERT_EQ(el.mFrequencies.size(), 30);
  ASSERT_EQ(el.mExponents.size(), 30);
  ASSERT_EQ(el.mMagnitudes.size(), 30);
  ASSERT_EQ(el.mThresholds.size(), 30);
  EXPECT_TRUE(el.mAf.empty() && el.mLp.empty() && el.mAmpWeights.empty() && el.mPowWeights.empty());
  EXPECT_EQ(el.mFlags, 0u);
  for (int r = 0; r < 30; ++r) {
    // Row 29 has no line in iso: the tables end at 18000 Hz with the exponent, magnitude and
    // threshold of the 20 Hz row.
    const double *row = r < 29 ? iso[r] : iso[0];
    SCOPED_TRACE(r);
    EXPECT_EQ(el.mFrequencies[r], static_cast<float>(r < 29 ? row[0] : 18000.0));
    EXPECT_EQ(el.mExponents[r], static_cast<float>(row[1]));
    EXPECT_EQ(el.mMagnitudes[r], static_cast<float>(row[2]));
    EXPECT_EQ(el.mThresholds[r], static_cast<float>(row[3]));
    if (r > 0) {
      EXPECT_GT(el.mFrequencies[r], el.mFrequencies[r - 1]);
    }
  }
  // The rows the Part gives for checking.
  EXPECT_EQ(el.mExponents[17], 0.250f);
  EXPECT_EQ(el.mThresholds[17], 2.4f);
  EXPECT_EQ(el.mMagnitudes[23], 1.2f);
  EXPECT_EQ(el.mThresholds[23], -5.4f);
  // A contour from the tables: 40 phon at 1000 Hz is 40 dB SPL.
  const double af = el.mExponents[17], lu = el.mMagnitudes[17], tf = el.mThresholds[17];
  // By hand: 0.025 * 40 is 1, so the first term is 4.47e-3 * 8.85 = 0.0396 and the threshold term
  // about 0.0051. The logarithm of 0.0447 is about -1.35; times 10 / 0.25 that is -54, and adding
  // 94 gives about 40.01.
  const double a = 4.47e-3 * (std::pow(10.0, 0.025 * 40) - 1.15) +
                   std::pow(0.4 * std::pow(10.0, (tf + lu) / 10 - 9), af);
  EXPECT_NEAR(10 / af * std::log10(a) - lu + 94, 40.0, 0.05);
}

// Four samples at positions 0 to 3, the expected peak value and position, and whether the
// out-of-range warning must appear.
struct Peak {
  float y[4];
  float value, pos;
  bool warns;
};

TEST(Lagrange, NamedCases)
{
  // All-positive samples are interpolated as logarithms: 1, 2, 2, 1 peaks at exp(1.125 * ln 2) =
  // 2.181, not at the plain parabola's 2.125. The row with zeros is interpolated directly. For 1,
  // 2, 3, 4 the cubic has no extremum, so the larger middle sample is returned silently; for 1, 1,
  // 2, 4 the higher extremum lies near 3.53, beyond the last sample, so the same fallback comes
  // with a warning.
  const Peak cases[] = {
      {{1, 2, 2, 1}, 2.181015f, 1.5f, false},
      {{1, 3, 2, 1}, 3.021275f, 1.099649f, false},
      {{0, 1, 0, 0}, 1.056306f, 0.784750f, false},
      {{1, 2, 3, 4}, 3.0f, 2.0f, false},
      {{1, 1, 2, 4}, 2.0f, 2.0f, true},
  };
  for (const Peak &c : cases) {
    SCOPED_TRACE(c.y[1]);
    trntest::clearCaptured();
    const auto r = trn_internal::lagrange(c.y[0], c.y[1], c.y[2], c.y[3]);
    EXPECT_NEAR(r.first, c.value, 2e-6);
    EXPECT_NEAR(r.second, c.pos, 2e-6);
    EXPECT_EQ(trntest::capturedText(),
              c.warns ? "warn: lagrange replaced peak out of range \n" : "");
  }
  // Four zeros leave no curvature, so the vertex formula -c1 / (2 * c2) becomes 0 / 0 and the
  // position is NaN.
  const auto flat = trn_internal::lagrange(0, 0, 0, 0);
  EXPECT_TRUE(std::isnan(flat.second)); // returned without check
}

TEST(Lagrange, AgainstNumpy)
{
  std::vector<float> ys = {1, 2, 2, 1, 1, 3, 2, 1, 0, 1, 0, 0, 1, 2, 3, 4, 1, 1, 2, 4};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.05f, 4.0f);
  // A zero in every fifth group and negative values in every seventh force the path without
  // logarithms; the other groups are all positive and take the logarithmic one.
  for (int i = 0; i < 150; ++i)
    for (int k = 0; k < 4; ++k)
      ys.push_back((i % 5 == 0 && k == 3) ? 0.0f : (i % 7 == 0 ? -u(rng) : u(rng)));
  // The reference solves for the cubic through the four points, uses the parabola's vertex when
  // the cubic term vanishes, and otherwise takes the extremum with the larger value. It returns
  // one value and one position per group, hence half as many outputs as inputs.
  const auto ref = tavotest::numpy(R"(
y = ins[0].astype(np.float64).reshape(-1, 4)
res = []
for q in y:
    logd = bool(np.all(q > 2.2250738585072014e-308))
    z = np.log(q) if logd else q
    c3, c2, c1, c0 = np.linalg.solve(np.vander([0., 1., 2., 3.], 4), z)
    mid = (z[1], 1.0) if z[1] > z[2] else (z[2], 2.0)
    p = lambda x: c0 + c1 * x + c2 * x * x + c3 * x ** 3
    if abs(c3) < 1e-12:
        x = -c1 / (2 * c2)
        v = p(x)
    else:
        d = c2 * c2 - 3 * c1 * c3
        if d < 0:
            v, x = mid
        else:
            r = np.roots([3 * c3, 2 * c2, c1]).real
            x = max(r, key=p)
            v = p(x)
            if x < 0 or x > 3:
                v, x = mid
    res += [np.exp(v) if logd else v, x]
out = res
)",
                                   {ys});
  ASSERT_EQ(ref.size(), ys.size() / 2);
  for (std::size_t i = 0; i < ys.size() / 4; ++i) {
    SCOPED_TRACE(i);
    const auto r = trn_internal::lagrange(ys[4 * i], ys[4 * i + 1], ys[4 * i + 2], ys[4 * i + 3]);
    EXPECT_NEAR(r.first, ref[2 * i], 1e-5 * std::max(1.0, std::fabs(ref[2 * i])));
    EXPECT_NEAR(r.second, ref[2 * i + 1], 1e-5);
  }
}

TEST(Utilities, BannerAndClock)
{
  trntest::clearCaptured();
  show_version();
  const std::string text = trntest::capturedText();
  // The library's own compile time, "Mmm dd yyyy hh:mm:ss": the library and
  // this test may be compiled on either side of a midnight.
  const std::string dt = get_compile_date_time();
  EXPECT_TRUE(std::regex_match(
      dt, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4} "
                     "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << dt;
  // In "Mmm dd yyyy" the year starts at index 7, as the day always takes two columns.
  const std::string year = dt.substr(7, 4);
  EXPECT_EQ(text.rfind("\n" + std::string(70, '=') + "\n", 0), 0u) << text;
  EXPECT_NE(text.find(year + "\nversion : 2.103.6 (compiled by "), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("  on ") + dt + " )"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 12), " Prec=float\n");

  const double t0 = dtime();
  volatile double sink = 0;
  // The volatile sink keeps the work from being optimised away, and the iteration limit ends the
  // loop even if the clock stands still.
  for (int i = 0; i < 20000000 && dtime() - t0 < 0.02; ++i)
    sink = sink + std::sqrt(static_cast<double>(i));
  EXPECT_GE(dtime(), t0);
  EXPECT_LT(dtime() - t0, 60.0);
}

} // namespace
