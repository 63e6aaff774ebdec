// The finite-difference module: defaults, settling of the settings, labels,
// temporalize and dt.
#include <gtest/gtest.h>

#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/modules/TaVoFiniteDif.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// Two rows by three columns would do as well here: a frame of 2 x 3 values is flattened to six
// output columns, each differentiated by itself over successive frames.
TEST(FiniteDif, DefaultsDelayAndFirstOutput)
{
  Recorder r;
  TaVoFiniteDif m(nullptr, &r);
  const char *labels[2] = {"x", nullptr};
  m.streamAttributes(false, 100, 50, 2, 3, labels, false, 0, 1);
  // The default backward stencil over three frames, oldest first, is 0.5, -2, 1.5, and the vector
  // holds it twice. Its weights sum to zero, so a constant added to a column cancels.
  EXPECT_EQ(m.getWeights(), (std::vector<float>{0.5f, -2, 1.5f, 0.5f, -2, 1.5f}));
  // The offset moves back by two frame periods, 2 * 1000 / 100 = 20 ms, from 50 to 30.
  EXPECT_DOUBLE_EQ(r.sa.offset, 50 - 2000.0 / 100);
  EXPECT_EQ(r.sa.dims[0], 6u);
  EXPECT_EQ(r.sa.dims[1], 1u);
  ASSERT_EQ(r.labels_.size(), 6u);
  EXPECT_EQ(r.labels_[0], "Deltax");
  EXPECT_EQ(r.labels_[1], "Delta");
  std::vector<float> f(6);
  for (int t = 0; t < 4; ++t) {
    for (int c = 0; c < 6; ++c)
      f[c] = static_cast<float>(t * t + c);
    m.frames(t, 1, f.data(), 6, 1);
    // Nothing comes out until three frames fill the stencil: t = 2 gives the first output, t = 3
    // the second.
    EXPECT_EQ(r.received.size(), t < 2 ? 0u : static_cast<size_t>(t - 1));
  }
  // d/dt t^2 at t = 2 and 3, exact for the second-order stencil.
  EXPECT_FLOAT_EQ(r.received[0][0], 4.0f);
  // Column 5 held 6, 9 and 14 at t = 1, 2 and 3: 0.5 * 6 - 2 * 9 + 1.5 * 14 = 6.
  EXPECT_FLOAT_EQ(r.received[1][5], 6.0f);
  // temporalize divides by dt^order.
  m.temporalizeAttr.set(0u, 1);
  m.dtAttr.set(0u, 0.5, true);
  // Without the reset the first new outputs would mix in frames of the run above.
  m.reset();
  for (int t = 0; t < 3; ++t) {
    for (int c = 0; c < 6; ++c)
      f[c] = static_cast<float>(t * t);
    m.frames(t, 1, f.data(), 6, 1);
  }
  // The stencil gives 4 at t = 2 as before, and 4 / 0.5 = 8.
  EXPECT_FLOAT_EQ(r.received.back()[0], 8.0f);
}

TEST(FiniteDif, SettlingWarnings)
{
  struct Step {
    const char *attr;
    double value;
  };
  // In the backward cases size = order + accuracy: size 10 is cut to 7, leaving accuracy 6, and
  // accuracy 3 needs size 4. Centered filters keep size odd and accuracy even.
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> warnings;
    int size, accuracy, order;
  } cases[] = {
      {{{"size", 10}},
       {"filter size must be <=7 for a backward or forward method with derivation order 1, set "
        "to 7",
        "accuracy order updated to 6"},
       7,
       6,
       1},
      {{{"accuracy", 3}}, {"filter size updated to 4"}, 4, 3, 1},
      {{{"method", 1}, {"size", 4}}, {"filter size must be odd: using 3 instead of 4"}, 3, 2, 1},
      {{{"method", 1}, {"accuracy", 5}},
       {"accuracy order must be even for a centered method: using 4 instead of 5",
        "filter size updated to 5"},
       5,
       4,
       1},
      {{{"method", 1}, {"order", 7}},
       {"derivation order must be <= 6 for a centered method, set to 6",
        "filter size must be >= 7 for a centered method with derivation order 6, set to 7"},
       7,
       2,
       6},
  };
  for (const Case &c : cases) {
    RecordingParent parent;
    Recorder r;
    TaVoFiniteDif m(&parent, &r);
    m.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
    for (const Step &s : c.steps) {
      m.getAttr(s.attr)->set(0u, s.value);
      // Describing the stream again after a step settles that change before the next, so the
      // warnings come in step order.
      m.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
    }
    EXPECT_EQ(parent.warnings, c.warnings) << c.steps.back().attr;
    EXPECT_EQ(m.sizeAttr.value, c.size);
    EXPECT_EQ(m.accuracyAttr.value, c.accuracy);
    EXPECT_EQ(m.orderAttr.value, c.order);
  }
  // From centered order 6 to backward: the order is clamped to 4.
  RecordingParent parent;
  TaVoFiniteDif m(&parent);
  m.methodAttr.set("centered");
  m.orderAttr.set(0u, 6);
  m.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  // Warnings from settling the centered filter must go first, or index 0 below would belong to
  // them.
  parent.warnings.clear();
  m.methodAttr.set("backward");
  m.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  ASSERT_FALSE(parent.warnings.empty());
  EXPECT_EQ(parent.warnings[0],
            "derivation order must be <= 4 for a backward or forward method, set to 4");
}

} // namespace
