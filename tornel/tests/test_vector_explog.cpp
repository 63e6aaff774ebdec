/*
 * Checks the vector exponential and logarithm against a float32 emulation in Python, against numpy
 * and against the single-lane functions. The emulation must match bit for bit, while numpy,
 * rounded from double, bounds the error of the recipe itself. The input generators fill whole
 * groups of four, so the large parameterised test sees only the lane path. The seven-value test
 * then covers the leftover elements, which go through the standard library instead.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "testing/python.h"
#include "tornel/analysis/vector_explog.h"

namespace {

// Python source that loads and runs the emulation script from the source tree; its first input is
// a selector, 0 for exp and 1 for log.
const std::string kRef =
    std::string("exec(open('") + TORNEL_SOURCE_DIR + "/tests/vector_explog_ref.py').read())";

// Maps a float to an integer so that neighbouring floats differ by 1, across zero too: both zeros
// map to 0 and the smallest negative value to -1. The 64-bit result keeps a difference between
// opposite signs from overflowing.
std::int64_t ordered(float x)
{
  std::int32_t i;
  std::memcpy(&i, &x, 4);
  return i < 0 ? -static_cast<std::int64_t>(i & 0x7FFFFFFF) : i;
}

std::int64_t ulps(float a, float b)
{
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// Stricter than == for zeros, as 0.0 and -0.0 differ here, but looser for NaN, where any two match
// whatever their payload.
bool sameBits(float a, float b)
{
  return std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b));
}

std::vector<float> expInputs()
{
  std::mt19937 rng(62);
  std::uniform_real_distribution<float> d(-87.0f, 88.5f);
  std::vector<float> x(100000);
  for (float &v : x)
    v = d(rng);
  // Beside zeros, NaN and infinities, these sit on both sides of the limits where the exponential
  // is clamped.
  const float specials[] = {0.0f, -0.0f,    89.0f,     -88.0f,       88.72283f, 88.7228f,
                            1.0f, -1.0f,    1e-8f,     -87.33654f,   -87.3365f, 0.5f,
                            NAN,  INFINITY, -INFINITY, 3.4028235e38f};
  for (float s : specials)
    x.push_back(s);
  // A remainder would go through the library and miss the emulation's bits. The 16 specials
  // already make 100016 values, so this pads only if the list changes.
  while (x.size() % 4)
    x.push_back(0.25f);
  return x;
}

std::vector<float> logInputs()
{
  std::mt19937 rng(26);
  std::uniform_real_distribution<float> e(-23.0f, 38.0f);
  std::vector<float> x(100000);
  // Exponents are drawn evenly, which spreads the inputs over the decades; about a quarter of the
  // draws fall below the floor and become 1.1920929e-7.
  for (float &v : x)
    v = std::max(std::pow(10.0f, e(rng)), 1.1920929e-7f);
  const float specials[] = {1.0f,
                            2.0f,
                            1.1920929e-7f,
                            1.23f,
                            1.2300001f,
                            0.5f,
                            3.4028235e38f,
                            1e-7f + 0.0f,
                            1.17549435e-38f,
                            10.0f,
                            std::nextafter(1.0f, 2.0f),
                            std::nextafter(1.0f, 0.0f)};
  for (float s : specials)
    x.push_back(s);
  while (x.size() % 4)
    x.push_back(7.0f);
  return x;
}

// The inputs are a function pointer, so the large arrays are built only when the test runs.
struct Case {
  const char *name;
  bool isExp;
  std::vector<float> (*inputs)();
};

class ExpLog : public ::testing::TestWithParam<Case> {};

TEST_P(ExpLog, BitExactAgainstFloat32EmulationAndNearNumpy)
{
  const Case &c = GetParam();
  const std::vector<float> x = c.inputs();
  std::vector<float> y(x.size());
  if (c.isExp)
    trn_internal::expVector(x.data(), y.data(), static_cast<int>(x.size()));
  else
    trn_internal::logVector(x.data(), y.data(), static_cast<int>(x.size()));
  const std::vector<double> ref = tavotest::numpy(kRef, {{c.isExp ? 0.0f : 1.0f}, x});
  const std::vector<double> lib =
      tavotest::numpy(c.isExp ? "out = np.exp(ins[0].astype(np.float64)).astype(np.float32)"
                              : "out = np.log(ins[0].astype(np.float64)).astype(np.float32)",
                      {x});
  ASSERT_EQ(ref.size(), x.size());
  ASSERT_EQ(lib.size(), x.size());
  // The lane recipes' own error: at most 4 units in the last place (the
  // logarithm just above its split at 1.23), more than 2 on a few values.
  int notExact = 0, far = 0, above2 = 0;
  std::int64_t worst = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // This comes before the filters below, so clamped, infinite and NaN results are compared too.
    // The counter rises on each mismatch, but only the first five are printed.
    if (!sameBits(y[i], static_cast<float>(ref[i])) && notExact++ < 5)
      ADD_FAILURE() << c.name << " x " << x[i] << ": " << y[i] << " vs emulation " << ref[i];
    const float l = static_cast<float>(lib[i]);
    // The clamps at the ends of the exponential's range are the recipe's.
    if (c.isExp && !(x[i] < 88.72283f && x[i] > -87.33654f))
      continue;
    // Unit distances say little for infinite, zero or subnormal references.
    if (!std::isfinite(l) || l == 0.0f || std::fabs(l) <= FLT_MIN)
      continue;
    // The logarithm near 1 is taken relative to its argument.
    if (!c.isExp && std::fabs(l) < 1e-3f && std::fabs(y[i] - l) <= 2 * FLT_EPSILON * x[i])
      continue;
    const std::int64_t u = ulps(y[i], l);
    above2 += u > 2;
    worst = std::max(worst, u);
    if (u > 4 && far++ < 5)
      ADD_FAILURE() << c.name << " x " << x[i] << ": " << y[i] << " vs numpy " << l;
  }
  EXPECT_EQ(notExact, 0);
  EXPECT_EQ(far, 0);
  EXPECT_LE(above2, 10) << c.name;
  std::printf("%s: %d of %zu values more than 2 ulp from numpy, at most %lld\n", c.name, above2,
              x.size(), static_cast<long long>(worst));
}

INSTANTIATE_TEST_SUITE_P(Lanes, ExpLog,
                         ::testing::Values(Case{"exp", true, expInputs},
                                           Case{"log", false, logInputs}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExpLog, Specials)
{
  struct Row {
    bool isExp;
    float x;
    float want;
    int maxUlps;
  };
  // A limit of 0 demands the exact value. The true exponential of -88 is about 6e-39, a subnormal,
  // but the recipe gives 0.
  const Row rows[] = {
      {true, 0.0f, 1.0f, 1},  {true, 89.0f, INFINITY, 0},   {true, -88.0f, 0.0f, 0},
      {false, 1.0f, 0.0f, 0}, {false, 2.0f, 0.6931472f, 3}, {false, 1.1920929e-7f, -15.942385f, 2},
  };
  for (const Row &r : rows) {
    float four[4] = {r.x, r.x, r.x, r.x}, y[4];
    if (r.isExp)
      trn_internal::expVector(four, y, 4);
    else
      trn_internal::logVector(four, y, 4);
    if (std::isinf(r.want))
      EXPECT_EQ(y[0], r.want) << r.x;
    else
      EXPECT_LE(ulps(y[0], r.want), r.maxUlps) << r.x << " gives " << y[0];
    EXPECT_TRUE(sameBits(y[0], r.isExp ? trn_internal::expLane(r.x) : trn_internal::logLane(r.x)));
  }
  // NaN in two lanes must not spread to the lane between them.
  float nan4[4] = {NAN, 0.0f, NAN, 1.0f}, y[4];
  trn_internal::expVector(nan4, y, 4);
  EXPECT_TRUE(std::isnan(y[0]) && std::isnan(y[2]));
  EXPECT_EQ(y[1], 1.0f);
}

TEST(ExpLog, SevenValuesTakeFourLanesThenTheLibrary)
{
  // Values where the lane recipe and the library differ in the last bits.
  std::vector<float> x;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(0.3f, 20.0f);
  // Find inputs whose two results differ, for exp and log each.
  for (bool isExp : {true, false}) {
    std::vector<float> v;
    // Only values where both methods differ can show which one produced a result. The search
    // relies on such values existing in the drawn range.
    while (v.size() < 7) {
      const float t = d(rng);
      const float lane = isExp ? trn_internal::expLane(t) : trn_internal::logLane(t);
      const float lib = isExp ? std::exp(t) : std::log(t);
      if (!sameBits(lane, lib))
        v.push_back(t);
    }
    std::vector<float> y(7);
    if (isExp)
      trn_internal::expVector(v.data(), y.data(), 7);
    else
      trn_internal::logVector(v.data(), y.data(), 7);
    // Elements 0 to 3 fill one group of lanes; 4 to 6 are the remainder.
    for (int i = 0; i < 7; ++i) {
      const float lane = isExp ? trn_internal::expLane(v[i]) : trn_internal::logLane(v[i]);
      const float lib = isExp ? std::exp(v[i]) : std::log(v[i]);
      EXPECT_TRUE(sameBits(y[i], i < 4 ? lane : lib)) << (isExp ? "exp " : "log ") << i;
    }
    // In place, and the floored form raises small values first.
    std::vector<float> w = v;
    if (isExp)
      trn_internal::expVector(w.data(), w.data(), 7);
    else
      trn_internal::logVector(w.data(), w.data(), 7);
    for (int i = 0; i < 7; ++i)
      EXPECT_TRUE(sameBits(w[i], y[i]));
  }
  // Zero, negative and tiny inputs are all raised to 1.1920929e-7. Five values put the last one on
  // the library path, where the floor must apply too.
  const float tiny[5] = {0.0f, -1.0f, 1e-30f, 1.0f, 0.0f};
  float out[5];
  trn_internal::logVectorFloored(tiny, out, 5);
  EXPECT_TRUE(sameBits(out[0], trn_internal::logLane(1.1920929e-7f)));
  EXPECT_TRUE(sameBits(out[1], out[0]));
  EXPECT_TRUE(sameBits(out[2], out[0]));
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[4], std::log(1.1920929e-7f));
}

} // namespace
