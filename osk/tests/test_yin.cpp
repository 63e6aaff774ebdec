/*
 * Checks the period detector against sines of known period, against input that leaves it nothing
 * to search, and against noise with a limited store of minima. Each test builds a Yin, passes its
 * setup to osk_yin with a signal, a buffer of A lags and a threshold, and then compares the
 * returned period and the minimum written.
 */
#include "osk/osk_yin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Yin {
  osk_yin_setup *setup = nullptr;
  // m is the room for minima: 0 leaves no store and 1 room for a single one, which the later tests
  // rely on.
  explicit Yin(unsigned int m) { EXPECT_EQ(osk_yin_setup_new(&setup, m), 1); }
  ~Yin() { osk_yin_setup_delete(setup); }
};

std::vector<float> sine(double period, unsigned int n)
{
  std::vector<float> x(n);
  for (unsigned int i = 0; i < n; ++i)
    x[i] = static_cast<float>(std::sin(2.0 * M_PI * i / period));
  return x;
}

TEST(OskYin, SinePeriods)
{
  struct Case {
    double period;
    unsigned int n, A;
  } cases[] = {{20.0, 1024, 200},
               {100.0, 2048, 400},
               {44100.0 / 441.0, 2048, 512},
               {44100.0 / 220.0, 2048, 512},
               {12.5, 512, 100}};
  // One setup serves all the cases in turn, so a result that depended on an earlier call could
  // show up here.
  Yin y(128);
  for (const auto &c : cases) {
    const auto x = sine(c.period, c.n);
    std::vector<float> ac(c.A);
    // Starts below the range checked, so a minimum left unwritten fails EXPECT_GE.
    float minimum = -1.0f;
    const float p = osk_yin(&minimum, ac.data(), c.A, x.data(), c.n, y.setup, 0.1f);
    EXPECT_NEAR(p, c.period, 0.01 * c.period) << c.period;
    EXPECT_LT(minimum, 0.05f) << c.period;
    EXPECT_GE(minimum, 0.0f);
    // The strided form on an interleaved copy gives the same result.
    std::vector<float> x2(2 * c.n), ac2(3 * c.A);
    // The odd elements stay 0, so a read that ignored the input stride would mix zeros into the
    // signal.
    for (unsigned int i = 0; i < c.n; ++i)
      x2[2 * i] = x[i];
    float m2 = -1.0f;
    EXPECT_EQ(osk_yin_stride(&m2, ac2.data(), 3, c.A, x2.data(), 2, c.n, y.setup, 0.1f), p);
    EXPECT_EQ(m2, minimum);
    // With an output stride of 3, lag 1 lands at index 3.
    EXPECT_EQ(ac2[3], ac[1]);
  }
}

// Without a search the period is A - 1.5 and the minimum 1; the routine then
// reads nothing beyond A lags and the input (the vectors are sized exactly).
TEST(OskYin, NoSearchCases)
{
  struct Case {
    const char *name;
    unsigned int A, n, m;
    bool silent;
  } cases[] = {{"A 3", 3, 64, 128, false},
               {"A 1", 1, 64, 128, false},
               {"A 0", 0, 1, 128, false},
               {"no minima store", 64, 256, 0, false},
               {"silent frame", 64, 256, 128, true},
               {"more lags than samples", 40, 16, 128, false}};
  for (const auto &c : cases) {
    Yin y(c.m);
    std::vector<float> x = c.silent ? std::vector<float>(c.n, 0.0f) : sine(8.0, c.n);
    std::vector<float> ac(c.A);
    float minimum = -1.0f;
    const float p = osk_yin(&minimum, ac.data(), c.A, x.data(), c.n, y.setup, 0.68f);
    EXPECT_EQ(p, static_cast<float>(c.A) - 1.5f) << c.name;
    EXPECT_EQ(minimum, 1.0f) << c.name;
  }
}

TEST(OskYin, StoreLimitStopsTheSearch)
{
  // The fixed seed gives the same noise on each run.
  std::mt19937 gen(5);
  std::normal_distribution<float> dist;
  std::vector<float> x(1024);
  for (auto &v : x)
    v = dist(gen);
  std::vector<float> ac(300);
  Yin many(128), one(1);
  float mMany = 0.0f, mOne = 0.0f;
  const float pMany = osk_yin(&mMany, ac.data(), 300, x.data(), 1024, many.setup, 0.68f);
  const float pOne = osk_yin(&mOne, ac.data(), 300, x.data(), 1024, one.setup, 0.68f);
  // White noise has many shallow minima; with room for one the first is taken.
  EXPECT_EQ(pOne, one.setup->minima[0].lag);
  EXPECT_EQ(mOne, one.setup->minima[0].value);
  EXPECT_EQ(many.setup->minima[0].lag, pOne);
  EXPECT_LE(mMany, 1.0f);
  EXPECT_GT(pMany, 1.0f);
}

} // namespace
