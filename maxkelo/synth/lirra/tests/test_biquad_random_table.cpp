// Biquad coefficients and filter forms, the random generator and the
// interpolation table.
#include "lirra/lirra_biquad.h"
#include "lirra/lirra_interpol.h"
#include "lirra/lirra_random.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The value 7 marks a coefficient that biquad_setCoefs has not written. The a array holds a1 and
// a2 only, since a0 is normalised to 1.
struct Coefs {
  double b[3] = {7, 7, 7}, a[2] = {7, 7};
};

TEST(LirraBiquad, CoefficientsOfTheCookbookModes)
{
  // The frequency f counts in units of the Nyquist frequency: 0.5 is a quarter of the sample rate,
  // where the cosine is 0 and so a1 vanishes. With q = sqrt(0.5), alpha is 0.7071, a0 is 1.7071
  // and b0 is 0.5 / 1.7071 = 0.29289.
  struct Case {
    const char *name;
    unsigned mode;
    double f, q, g;
    double b[3], a[2];
    double tolA1;
  } cases[] = {
      {"lowpass",
       1,
       0.5,
       std::sqrt(0.5),
       1.0,
       {0.2928932188134524, 0.5857864376269049, 0.2928932188134524},
       {0.0, 0.17157287525380993},
       1e-15},
      {"lowpass_gain2",
       1,
       0.5,
       std::sqrt(0.5),
       2.0,
       {2 * 0.2928932188134524, 2 * 0.5857864376269049, 2 * 0.2928932188134524},
       {0.0, 0.17157287525380993},
       1e-15},
      {"resonant",
       3,
       0.25,
       2.0,
       1.0,
       {0.30044220964466967, 0.0, -0.30044220964466967},
       {-1.2017688385786789, 0.6995577903553303},
       1e-15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Coefs k;
    biquad_setCoefs(k.b, k.a, c.mode, c.f, c.q, c.g);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(k.b[i], c.b[i], 1e-15) << i;
    EXPECT_NEAR(k.a[0], c.a[0], c.tolA1);
    EXPECT_NEAR(k.a[1], c.a[1], 1e-15);
  }
}

TEST(LirraBiquad, EqualisersAtUnitGainPassAndBadModesWriteNothing)
{
  // At gain 1 the numerator of modes 7 to 9 must equal the denominator, so that b is {1, a1, a2}
  // and the filter passes its input unchanged.
  for (unsigned mode : {7u, 8u, 9u}) {
    SCOPED_TRACE(mode);
    Coefs k;
    biquad_setCoefs(k.b, k.a, mode, 0.3, 0.8, 1.0);
    EXPECT_NEAR(k.b[0], 1.0, 1e-15);
    EXPECT_NEAR(k.b[1], k.a[0], 1e-15);
    EXPECT_NEAR(k.b[2], k.a[1], 1e-15);
  }
  // Modes outside 1 to 9 leave the arrays alone, so the initial 7s must still be there.
  for (unsigned mode : {0u, 10u, 99u}) {
    Coefs k;
    biquad_setCoefs(k.b, k.a, mode, 0.3, 0.8, 2.0);
    EXPECT_EQ(k.b[0], 7);
    EXPECT_EQ(k.b[2], 7);
    EXPECT_EQ(k.a[1], 7);
  }
  // An allpass numerator is the denominator in reverse order; b2 is a0 divided by itself, hence
  // the exact comparison.
  Coefs ap;
  biquad_setCoefs(ap.b, ap.a, 6, 0.3, 0.8, 1.0);
  EXPECT_EQ(ap.b[2], 1.0);
  // A negative frequency acts as 0 and a tiny quality as 1e-6.
  Coefs neg, zero;
  biquad_setCoefs(neg.b, neg.a, 2, -0.5, -3, 1.0);
  biquad_setCoefs(zero.b, zero.a, 2, 0.0, 1e-6, 1.0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(neg.b[i], zero.b[i]);
}

// Every mode's coefficients, checked against the cookbook through scipy's
// frequency response at three frequencies.
TEST(LirraBiquad, FiltersAgreeWithScipyLfilter)
{
  std::vector<float> xf(300);
  for (size_t i = 0; i < xf.size(); ++i)
    xf[i] = static_cast<float>(std::sin(0.05 * i) + 0.5 * std::cos(0.9 * i) + (i == 7 ? 3.0 : 0.0));
  // Taken from the rounded floats, because the script receives xf too; doubles computed afresh
  // would differ from its input by more than the tolerance.
  const std::vector<double> x(xf.begin(), xf.end());
  for (unsigned mode = 1; mode <= 9; ++mode) {
    SCOPED_TRACE(mode);
    Coefs k;
    biquad_setCoefs(k.b, k.a, mode, 0.23, 1.7, 1.8);
    char script[512];
    // The 17 significant digits carry each double over to Python exactly. The result is the full
    // 300 samples followed by a run over the first 100, 400 in all.
    std::snprintf(script, sizeof script,
                  "from scipy import signal\n"
                  "b = [%.17g, %.17g, %.17g]\na = [1.0, %.17g, %.17g]\n"
                  "x = ins[0].astype(np.float64)\ny = signal.lfilter(b, a, x)\n"
                  "zi = signal.lfilter_zi(b, a) * 0.0\n"
                  "y1, _ = signal.lfilter(b, a, x[:100], zi=zi)\n"
                  "out = np.concatenate([y, y1])",
                  k.b[0], k.b[1], k.b[2], k.a[0], k.a[1]);
    const std::vector<double> ref = tavotest::numpy(script, {xf});
    ASSERT_EQ(ref.size(), 400u);
    const int n = static_cast<int>(x.size());
    // The 5.0 fill shows whether a strided filter writes into the slots between its outputs. Each
    // call gets its own zeroed state: four values for direct form 1, two for the transposed form
    // 2.
    std::vector<double> df1(n), df2(n), s1(2 * n, 5.0), s2(3 * n, 5.0), inplace = x;
    double st1[4] = {}, st2[2] = {}, st3[4] = {}, st4[2] = {}, st5[2] = {};
    biquad_calcDF1(df1.data(), x.data(), n, k.b, k.a, st1);
    biquad_calcDF2t(df2.data(), x.data(), n, k.b, k.a, st2);
    std::vector<double> xs(3 * n);
    for (int i = 0; i < n; ++i)
      xs[3 * i] = x[i];
    biquad_calcDF1Stride(s1.data(), 2, xs.data(), 3, n, k.b, k.a, st3);
    biquad_calcDF2tStride(s2.data(), 3, xs.data(), 3, n, k.b, k.a, st4);
    // Input and output are one array here, so the filter has to read each sample before it stores
    // the result there.
    biquad_calcDF2t(inplace.data(), inplace.data(), n, k.b, k.a, st5);
    for (int i = 0; i < n; ++i) {
      const double tol = 1e-12 * (1.0 + std::fabs(ref[i]));
      ASSERT_NEAR(df1[i], ref[i], tol) << i;
      ASSERT_NEAR(df2[i], ref[i], tol) << i;
      ASSERT_NEAR(s1[2 * i], ref[i], tol) << i;
      ASSERT_NEAR(s2[3 * i], ref[i], tol) << i;
      ASSERT_NEAR(inplace[i], ref[i], tol) << i;
      ASSERT_EQ(s1[2 * i + 1], 5.0);
    }
    // The state carries the filter on from one call to the next.
    double st6[2] = {};
    std::vector<double> part(n);
    biquad_calcDF2t(part.data(), x.data(), 120, k.b, k.a, st6);
    biquad_calcDF2t(part.data() + 120, x.data() + 120, n - 120, k.b, k.a, st6);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(part[i], ref[i], 1e-12 * (1.0 + std::fabs(ref[i])));
  }
  // An input stride of 0 filters nothing.
  Coefs k;
  biquad_setCoefs(k.b, k.a, 1, 0.2, 1, 1);
  double y[4] = {9, 9, 9, 9}, st[2] = {};
  biquad_calcDF2tStride(y, 1, x.data(), 0, 4, k.b, k.a, st);
  EXPECT_EQ(y[0], 9);
}

// The seed is shared by the whole process, so the test saves it first and puts it back at the end.
TEST(LirraRandom, ParkMillerSequence)
{
  const int32_t saved = random_getSeed();
  random_setSeed(1);
  EXPECT_DOUBLE_EQ(random_getBipolar(), -0.9999843472614811);
  EXPECT_EQ(random_getSeed(), 16807);
  // One draw was made above, so this loop completes 10000 draws from seed 1, the usual check point
  // of this generator.
  for (int k = 2; k <= 10000; ++k)
    random_getPositive();
  EXPECT_EQ(random_getSeed(), 1043618065);
  // Against Python's pow(16807, k, 2**31 - 1) at a few more states.
  const std::vector<double> ref =
      tavotest::numpy("out = [pow(16807, k, 2**31 - 1) for k in (1, 2, 3, 500, 123456)]", {});
  ASSERT_EQ(ref.size(), 5u);
  random_setSeed(1);
  int k = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const int target = i == 0 ? 1 : i == 1 ? 2 : i == 2 ? 3 : i == 3 ? 500 : 123456;
    // The count runs on from target to target: going from 3 to 500 takes 497 further draws,
    // without seeding again.
    for (; k < target; ++k)
      random_getBipolar();
    EXPECT_EQ(random_getSeed(), static_cast<int32_t>(ref[i])) << target;
  }
  // Ranges of the three draws.
  for (int i = 0; i < 2000; ++i) {
    const double b = random_getBipolar(), p = random_getPositive(),
                 r = random_getInRange(-3.0, 5.0);
    // A valid state lies in 1 .. 2^31 - 2, so these draws never reach their ends. The scaled range
    // may touch its ends through rounding.
    ASSERT_GT(b, -1.0);
    ASSERT_LT(b, 1.0);
    ASSERT_GT(p, 0.0);
    ASSERT_LT(p, 1.0);
    ASSERT_GE(r, -3.0);
    ASSERT_LE(r, 5.0);
  }
  // State 0 maps to itself, as 16807 * 0 is 0, so the draws stay at the lower ends.
  random_setSeed(0);
  EXPECT_EQ(random_getBipolar(), -1.0);
  EXPECT_EQ(random_getPositive(), 0.0);
  random_setSeed(saved);
}

TEST(LirraRandom, InitSeedsFromTheClock)
{
  const int32_t saved = random_getSeed();
  const int64_t now = random_init();
  // The time returned is the one used for the seed, so the expected value needs no second look at
  // the clock.
  EXPECT_EQ(random_getSeed(), static_cast<int32_t>(static_cast<uint32_t>(now) % 0x7FFFFFFFu));
  random_setSeed(saved);
}

TEST(LirraInterpol, TableRows)
{
  interpol_init();
  ASSERT_TRUE(interpol_initialized);
  // Each row has four weights for the fraction j / 1024. Row 512 is the midpoint, with -1/16,
  // 9/16, 9/16 and -1/16.
  const double *r512 = interpol_table4 + 4 * 512;
  EXPECT_NEAR(r512[0], -0.0625, 1e-9);
  EXPECT_NEAR(r512[1], 0.5625, 1e-15);
  EXPECT_NEAR(r512[2], 0.5625, 1e-15);
  EXPECT_NEAR(r512[3], -0.0625, 1e-9);
  // The last row repeats row 0 instead of moving the weight to the next point, so the loop below
  // stops before it.
  for (int j : {0, 1024}) {
    const double *r = interpol_table4 + 4 * j;
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 1.0);
    EXPECT_EQ(r[2], 0.0);
    EXPECT_EQ(r[3], 0.0);
  }
  // Lagrange weights for the points -1, 0, 1, 2 sum to one and reproduce x^3.
  for (int j = 1; j < 1024; j += 37) {
    const double *r = interpol_table4 + 4 * j;
    const double f = j / 1024.0;
    EXPECT_NEAR(r[0] + r[1] + r[2] + r[3], 1.0, 1e-9); // K is 1/6144 to nine digits
    // The cubes at the four points are -1, 0, 1 and 8. Row 512 gives 0.0625 + 0.5625 - 0.5 =
    // 0.125, which is 0.5 cubed.
    EXPECT_NEAR(-r[0] + r[2] + 8 * r[3], f * f * f, 1e-9);
  }
  const std::vector<double> before(interpol_table4, interpol_table4 + 4 * 1025);
  interpol_init();
  EXPECT_EQ(std::vector<double>(interpol_table4, interpol_table4 + 4 * 1025), before);
}

} // namespace
