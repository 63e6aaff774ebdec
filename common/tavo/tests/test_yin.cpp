/*
 * Feeds synthetic slices to a TaVoYin object and checks the four values it sends on for a slice:
 * frequency, energy, periodicity and AC1. The fixture connects yin to a RecordingParent, which
 * collects errors and warnings, and to a Recorder, which keeps descriptions and frames. A test
 * sets attributes, calls describe, passes samples to frames and then reads the recorder. The order
 * counts: without an accepted description, frames returns -1 and sends nothing. The downsampling
 * functions are static and are tested without the fixture.
 */
#include "tavo/modules/TaVoYin.h"
#include "TaVoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using tavotest::Recorder;
using tavotest::RecordingParent;

struct YinFixture : ::testing::Test {
  // parent and out stand before yin because yin receives pointers to both: members are built in
  // this order and destroyed in reverse.
  RecordingParent parent;
  Recorder out{nullptr, "out"};
  TaVoYin yin{&parent, &out};

  // The slice duration height / rate is the one place where the sample rate enters: 2048 rows at
  // 44100 Hz last about 0.0464 s, and 2048 divided by that gives 44100 back.
  int describe(unsigned int height, double rate = 44100.0, unsigned int width = 1)
  {
    return yin.streamAttributes(false, 86.0, 3.0, width, height, nullptr, false, height / rate, 1);
  }
  static std::vector<float> tone(double f, unsigned int n, double rate = 44100.0)
  {
    std::vector<float> x(n);
    for (unsigned int i = 0; i < n; ++i)
      x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / rate));
    return x;
  }
  // Frequency, Energy, Periodicity, AC1 of the last frame sent
  const std::vector<float> &last() const { return out.received.back(); }
};

TEST_F(YinFixture, LagsAndRates)
{
  // With minfreq 0 the expected lag count A is half the downsampled size L: 1710 / 4 gives 427,
  // half of it 213. Otherwise it is the period of minfreq rounded up plus 2: 11025 / 50 = 220.5
  // gives 223, and 5512.5 / 100 = 55.125 gives 58.
  struct Case {
    double minfreq;
    const char *ds;
    unsigned int height;
    unsigned int L, A;
    double rate;
  } cases[] = {{0, "4x", 2048, 512, 256, 11025},     {50, "4x", 2048, 512, 223, 11025},
               {50, "4x", 1710, 427, 223, 11025},    {0, "4x", 1710, 427, 213, 11025},
               {0, "none", 2048, 2048, 1024, 44100}, {100, "8x", 4096, 512, 58, 5512.5}};
  for (const auto &c : cases) {
    yin.minfreqAttr.set(0u, c.minfreq);
    yin.downsamplingAttr.set(c.ds);
    ASSERT_EQ(describe(c.height), 0) << c.minfreq << c.ds;
    EXPECT_EQ(yin.getDownsampledSize(), c.L);
    EXPECT_EQ(yin.getLags(), c.A);
    EXPECT_DOUBLE_EQ(yin.getDownsampledRate(), c.rate);
  }
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"Frequency", "Energy", "Periodicity", "AC1"}));
  EXPECT_EQ(out.sa.width(), 4u);
  EXPECT_EQ(out.sa.height(), 1u);
  EXPECT_DOUBLE_EQ(out.sa.rate, 86.0);
  EXPECT_DOUBLE_EQ(out.sa.domain, 0.0);
}

TEST_F(YinFixture, RefusedDescriptions)
{
  // At 11025 Hz, 100 Hz needs 113 lags, but 256 rows leave just 64 downsampled samples.
  yin.minfreqAttr.set(0u, 100.0);
  ASSERT_EQ(describe(256), -1);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_EQ(parent.errors[0], "input frame size too small for given minfreq");
  EXPECT_EQ(yin.streamAttributes(false, 1.0, 0.0, 1, 256, nullptr, false, 0.0, 1), -1);
  EXPECT_EQ(parent.errors[1],
            "input stream domain is zero (yin needs sliced audio frames as input)");
  // no description yet: frames are refused
  std::vector<float> x(256);
  EXPECT_EQ(yin.frames(0.0, 1.0, x.data(), 256, 1), -1);
  EXPECT_TRUE(out.calls.empty());
}

TEST_F(YinFixture, PureTonesWithinOnePercent)
{
  // 330 Hz has a period of 33.41 samples at 11025 Hz. The whole lag 33 would give 334.1 Hz, 1.2
  // percent off, so passing needs a period estimate finer than one sample.
  for (double f : {220.0, 441.0, 330.0}) {
    ASSERT_EQ(describe(2048), 0);
    auto x = tone(f, 2048);
    ASSERT_EQ(yin.frames(12.0, 0.3, x.data(), 2048, 1), 0);
    EXPECT_NEAR(last()[0], f, 0.01 * f);
    EXPECT_NEAR(last()[1], 0.5 / std::sqrt(2.0), 0.02); // RMS of the tone
    EXPECT_GT(last()[2], 0.9f);
    EXPECT_GT(last()[3], 0.5f);
    EXPECT_EQ(out.times.back(), 12.0);
    // The 0.3 passed to frames does not come out as the weight.
    EXPECT_EQ(out.weights.back(), 1.0);
  }
  // the old (oldest first) order finds the same tone
  yin.oldAttr.set(0u, 1);
  auto x = tone(220.0, 2048);
  yin.frames(0.0, 1.0, x.data(), 2048, 1);
  EXPECT_NEAR(last()[0], 220.0, 2.2);
}

TEST_F(YinFixture, SilentSlice)
{
  ASSERT_EQ(describe(2048), 0);
  std::vector<float> x(2 * 2048, 0.0f);
  x[2048] = 1.0f; // the second frame is not analysed
  ASSERT_EQ(yin.frames(0.0, 1.0, x.data(), 2048, 2), 0);
  ASSERT_EQ(out.received.size(), 1u);
  // Silence has no period to find, and the expected value is the frequency of lag 254.5, about
  // 43.3 Hz, not 0.
  EXPECT_FLOAT_EQ(last()[0], static_cast<float>(11025.0 / (256 - 1.5)));
  EXPECT_EQ(last()[1], 0.0f);
  EXPECT_EQ(last()[2], 0.0f);
  EXPECT_EQ(last()[3], 0.0f);
}

TEST_F(YinFixture, GatesAndDeprecatedQualityGate)
{
  // describe clips the gate to 1 and writes the clipped value back to the attribute.
  yin.periodicitygateAttr.set(0u, 1.5);
  ASSERT_EQ(describe(2048), 0);
  EXPECT_EQ(yin.periodicitygateAttr.value, 1.0);
  EXPECT_TRUE(parent.warnings.empty());

  yin.periodicitygateAttr.set(0u, 0.0);
  yin.qualitygateAttr.set(0u, 0.5);
  ASSERT_EQ(describe(2048), 0);
  ASSERT_EQ(parent.warnings.size(), 1u);
  EXPECT_EQ(parent.warnings[0],
            "TaVoYin: qualitygate attribute is deprecated. Use periodicitygate instead!");
  std::mt19937 gen(2);
  std::normal_distribution<float> dist;
  std::vector<float> noise(2048);
  for (auto &v : noise)
    v = dist(gen);
  yin.frames(0.0, 1.0, noise.data(), 2048, 1);
  // Makes sure that the noise really falls below the gate, so that the zero frequency checked next
  // comes from gating. The tone after it must pass the same gate.
  ASSERT_LT(last()[2], 0.5f);
  EXPECT_EQ(last()[0], 0.0f);
  auto x = tone(441.0, 2048);
  yin.frames(0.0, 1.0, x.data(), 2048, 1);
  EXPECT_NEAR(last()[0], 441.0f, 4.41f);
}

// Frames of several columns: the first column is analysed, within the
// downsampled buffer.
TEST_F(YinFixture, WideFramesUseTheFirstColumn)
{
  ASSERT_EQ(describe(1024, 44100.0, 3), 0);
  const auto x = tone(441.0, 1024);
  // The other two columns hold 7, so a value read from them would change the result.
  std::vector<float> wide(3 * 1024, 7.0f);
  for (unsigned int i = 0; i < 1024; ++i)
    wide[3 * i] = x[i];
  ASSERT_EQ(yin.frames(0.0, 1.0, wide.data(), 3 * 1024, 1), 0);
  // A copy is needed, since last() refers to an element of out.received, which grows with the next
  // frame.
  const auto wideResult = last();
  ASSERT_EQ(describe(1024), 0);
  auto mono = x;
  ASSERT_EQ(yin.frames(0.0, 1.0, mono.data(), 1024, 1), 0);
  EXPECT_EQ(wideResult, last());
  // more values than described rows: the extra rows are ignored
  std::vector<float> longer(4096, 0.0f);
  std::copy(x.begin(), x.end(), longer.begin());
  ASSERT_EQ(yin.frames(0.0, 1.0, longer.data(), 4096, 1), 0);
  EXPECT_EQ(wideResult, last());
}

// Very short slices leave fewer than 2 lags: no period, no AC1, no reads
// outside the buffers.
TEST_F(YinFixture, FewerThanTwoLags)
{
  struct Case {
    unsigned int height;
    const char *ds;
    unsigned int A;
    float energy;
  } cases[] = {{4, "2x", 1, 2.0f}, {1, "none", 0, 3.0f}, {5, "4x", 0, 3.0f}};
  for (const auto &c : cases) {
    yin.downsamplingAttr.set(c.ds);
    ASSERT_EQ(describe(c.height), 0) << c.height;
    EXPECT_EQ(yin.getLags(), c.A);
    std::vector<float> x(c.height, 3.0f);
    if (c.A == 1)
      x = {2.0f, 2.0f, 5.0f, 5.0f}; // downsampled newest first: 5, 2
    ASSERT_EQ(yin.frames(0.0, 1.0, x.data(), c.height, 1), 0) << c.height;
    EXPECT_EQ(last()[0], 0.0f) << c.height;
    // With A = 1 the energy is that of the newest downsampled value alone, 5. The RMS over both
    // values, 5 and 2, would be about 3.81.
    EXPECT_FLOAT_EQ(last()[1], c.A == 1 ? 5.0f : c.energy) << c.height;
    EXPECT_EQ(last()[2], 0.0f);
    EXPECT_EQ(last()[3], 0.0f);
  }
}

TEST(YinDownsample, MeansInOrderAndReversed)
{
  // e is an exponent: blocks of 2^e samples are averaged, so e = 2 gives 4 and 12. Where a block
  // is longer than the input, the mean of all n samples is expected: {3, 2} gives (1 + 3 + 5) / 3
  // = 3.
  const float x[] = {1, 3, 5, 7, 9, 11, 13, 15};
  float o[8];
  struct Case {
    int n, e;
    bool reverse;
    std::vector<float> want;
  } cases[] = {{8, 1, false, {2, 6, 10, 14}},
               {8, 2, true, {12, 4}},
               {8, 3, false, {8}},
               {3, 2, false, {3}},
               {8, 0, true, {15, 13, 11, 9, 7, 5, 3, 1}},
               {4, 5, false, {4}}};
  for (const auto &c : cases) {
    const int m = c.reverse ? TaVoYin::downsample_reverse(x, c.n, o, c.e)
                            : TaVoYin::downsample(x, c.n, o, c.e);
    ASSERT_EQ(m, static_cast<int>(c.want.size())) << c.n << " " << c.e;
    EXPECT_EQ(std::vector<float>(o, o + m), c.want) << c.n << " " << c.e;
  }
}

} // namespace
