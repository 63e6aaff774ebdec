/*
 * Checks the statistical moments of a frame's values over their positions, and the sum or mean of
 * a frame. Both modules sit between a recording parent, which collects attribute changes, and a
 * recorder, which keeps the stream description and the frames sent to it. The attributes are set
 * first, then the stream is described, then frames are sent, and the expectations are read from
 * the recorder. Expected numbers are worked out by hand, including those for silent and empty
 * frames.
 */
#include "tavo/modules/TaVoMoments.h"
#include "tavo/modules/TaVoSum.h"
#include "TaVoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tavotest::Recorder;
using tavotest::RecordingParent;

// Parent and recorder are declared before the module because it is built with their addresses;
// members are destroyed in reverse order, so both outlive it. GoogleTest builds a new fixture for
// each test.
struct MomentsFixture : ::testing::Test {
  RecordingParent parent;
  Recorder out{nullptr, "out"};
  TaVoMoments moments{&parent, &out};

  std::vector<float> run(std::vector<float> frame, double domain = 0.0)
  {
    const auto n = static_cast<unsigned int>(frame.size());
    // The frame is one column of n rows. EXPECT is used since ASSERT needs a function returning
    // void.
    EXPECT_EQ(moments.streamAttributes(false, 10.0, 1.0, 1, n, nullptr, false, domain, 1), 0);
    EXPECT_EQ(moments.frames(4.0, 0.5, frame.data(), n, 1), 0);
    return out.received.back();
  }
};

TEST_F(MomentsFixture, DistributionsOverPositions)
{
  // For {0, 1, 3, 0} the centroid is (1 * 1 + 2 * 3) / 4 = 1.75 and the spread (0.5625 + 3 *
  // 0.0625) / 4 = 0.1875. Standardising divides the kurtosis by the squared spread: 5.0625 /
  // 2.25^2 = 1 for {1, 0, 0, 1}. A silent frame puts the centroid at the middle, 3.5.
  struct Case {
    std::vector<float> frame;
    bool standard;
    std::vector<float> want; // centroid, spread, skewness, kurtosis
  } cases[] = {{{0, 0, 1, 0}, true, {2, 0, 0, 2}},
               {{1, 0, 0, 1}, true, {1.5f, 2.25f, 0, 1}},
               {std::vector<float>(8, 0.0f), true, {3.5f, 8, 0, 2}},
               {std::vector<float>(8, 0.0f), false, {3.5f, 8, 0, 0}},
               {{1, 0, 0, 1}, false, {1.5f, 2.25f, 0, 2.25f * 2.25f}},
               {{0, 1, 3, 0}, false, {1.75f, 0.1875f, -0.09375f, 0.08203125f}}};
  for (const auto &c : cases) {
    moments.stdAttr.set(0u, c.standard ? 1 : 0);
    const auto got = run(c.frame);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-5) << "moment " << i << " std " << c.standard;
  }
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"Centroid", "Spread", "Skewness", "Kurtosis"}));
  EXPECT_EQ(out.times.back(), 4.0);
  EXPECT_EQ(out.weights.back(), 0.5);
}

TEST_F(MomentsFixture, OrderIsClampedAndHigherMomentsOfSilence)
{
  // Orders settle into 1 to 16, and the width follows the settled order.
  struct Case {
    int order;
    unsigned int width;
  } cases[] = {{0, 1}, {-3, 1}, {2, 2}, {6, 6}, {20, 16}};
  for (const auto &c : cases) {
    moments.orderAttr.set(0u, c.order);
    const auto got = run(std::vector<float>(8, 0.0f));
    EXPECT_EQ(out.sa.width(), c.width) << c.order;
    EXPECT_EQ(got.size(), c.width) << c.order;
  }
  // The last case asked for order 20, so labels and values below are those of order 16. Names stop
  // after the fourth moment.
  ASSERT_EQ(out.labels_.size(), 16u);
  EXPECT_EQ(out.labels_[3], "Kurtosis");
  EXPECT_EQ(out.labels_[4], "");
  const auto got = out.received.back();
  EXPECT_EQ(got[4], 0.0f); // order 5, standardised, silent frame
  EXPECT_EQ(got[5], 6.0f); // order 6
  EXPECT_EQ(got[15], 16.0f);
}

TEST_F(MomentsFixture, Scaling)
{
  std::vector<float> spectrum(513, 0.0f);
  spectrum[100] = 1.0f;
  spectrum[110] = 1.0f;
  moments.scalingAttr.set("Domain");
  auto got = run(spectrum, 22050.0);
  // 513 values span 512 steps, so one position is 22050 / 512, about 43.07, wide. Peaks at 100 and
  // 110 have centroid 105 and spread 25 in positions, which scale by q and q^2.
  const double q = static_cast<float>(22050.0) / 512.0f;
  EXPECT_NEAR(got[0], 105.0 * q, 1e-3);
  EXPECT_NEAR(got[1], 25.0 * q * q, 1e-1);
  EXPECT_NEAR(got[2], 0.0, 1e-6);
  EXPECT_NEAR(got[3], 1.0, 1e-6);

  moments.scalingAttr.set("Normalized");
  got = run(spectrum, 22050.0);
  EXPECT_NEAR(got[0], 105.0 / 512.0, 1e-6);
  EXPECT_NEAR(got[1], 25.0 / (512.0 * 512.0), 1e-9);
  // About 1.46e-11, hence the tolerance of 1e-15.
  EXPECT_NEAR(got[3], 1.0 / std::pow(512.0, 4), 1e-15);
}

TEST(Sum, ValuesAndLabels)
{
  struct Case {
    const char *colname, *outcolnames;
    bool norm;
    const char *label; // null: no labels
  } cases[] = {{"", "", false, nullptr},
               {"Loudness", "", true, "Loudness"},
               {"Loudness", "Level", false, "Level"},
               {"", "Level", true, "Level"}};
  for (const auto &c : cases) {
    RecordingParent parent;
    Recorder out;
    TaVoSum sum(&parent, &out);
    sum.colnameAttr.set(0u, c.colname);
    sum.outcolnamesAttr.set(0u, c.outcolnames);
    sum.normAttr.set(0u, c.norm ? 1 : 0);
    EXPECT_EQ(parent.changes.size(), 2u); // norm does not change the stream
    ASSERT_EQ(sum.streamAttributes(true, 5.0, 2.0, 2, 2, nullptr, false, 3.0, 1), 0);
    EXPECT_EQ(out.hadLabels, c.label != nullptr);
    if (c.label) {
      EXPECT_EQ(out.labels_, (std::vector<std::string>{c.label}));
    }
    EXPECT_TRUE(out.sa.hasTimeTags);
    EXPECT_EQ(out.sa.width(), 1u);
    EXPECT_EQ(out.sa.height(), 1u);
    // The domain of 3 is not carried over: a single value has no extent.
    EXPECT_EQ(out.sa.domain, 0.0);

    std::vector<float> x = {1, 2, 3, 4, 10, 10, 10, 10, 0, 0, 0, 1};
    ASSERT_EQ(sum.frames(9.0, 1.0, x.data(), 4, 3), 0);
    ASSERT_EQ(out.received.size(), 3u);
    // 1 + 2 + 3 + 4 = 10, or 2.5 over four values.
    EXPECT_EQ(out.received[0][0], c.norm ? 2.5f : 10.0f);
    EXPECT_EQ(out.received[1][0], c.norm ? 10.0f : 40.0f);
    EXPECT_EQ(out.times, (std::vector<double>{9.0, 9.0, 9.0}));
    // A frame of no values still gives an output: the sum is 0, the mean 0 / 0.
    EXPECT_EQ(sum.frames(9.0, 1.0, x.data(), 0, 1), 0);
    if (c.norm) {
      EXPECT_TRUE(std::isnan(out.received.back()[0]));
    } else {
      EXPECT_EQ(out.received.back()[0], 0.0f);
    }
    EXPECT_EQ(sum.frames(9.0, 1.0, x.data(), 4, 0), 0);
    // Zero frames add nothing to the three frames and the empty one.
    EXPECT_EQ(out.received.size(), 4u);
  }
  TaVoSum alone;
  float v = 1.0f;
  // With no receiver the call reports -1.
  EXPECT_EQ(alone.frames(0.0, 1.0, &v, 1, 1), -1);
}

} // namespace
