// Savitzky-Golay weights against scipy.signal.savgol_coeffs and closed forms,
// and the module's settling, labels and frame times.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/modules/TaVoSavitzkyGolay.h"
#include "testing/python.h"
#include "testing/wait.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

TEST(SavitzkyGolay, WeightsAgreeWithScipy)
{
  struct Case {
    int m, t, n, s;
    std::vector<double> want; // times 35, 10, 7 ... as given
    double den;
  } cases[] = {{2, 0, 2, 0, {-3, 12, 17, 12, -3}, 35},
               {2, 0, 2, 1, {-2, -1, 0, 1, 2}, 10},
               {2, 0, 2, 2, {2, -1, -2, -1, 2}, 7},
               {2, 2, 2, 0, {3, -5, -3, 9, 31}, 35}};
  for (const Case &c : cases) {
    const std::vector<double> w = gram_sg::ComputeWeights(c.m, c.t, c.n, c.s);
    ASSERT_EQ(w.size(), c.want.size());
    for (size_t j = 0; j < w.size(); ++j)
      EXPECT_NEAR(w[j], c.want[j] / c.den, 1e-12) << c.m << c.t << c.n << c.s;
  }
  // Many windows, orders, derivatives and points against scipy (which lists
  // the coefficients for a correlation with the window reversed).
  std::vector<float> spec;
  std::vector<std::vector<double>> mine;
  for (int m = 1; m <= 4; ++m)
    for (int n = 1; n <= 2 * m; n += 2)
      for (int s = 0; s <= std::min(n, 2); ++s)
        for (int t : {-m, 0, m}) {
          spec.insert(spec.end(), {float(m), float(n), float(s), float(t)});
          mine.push_back(gram_sg::ComputeWeights(m, t, n, s));
        }
  const std::vector<double> ref = tavotest::numpy(R"(
from scipy.signal import savgol_coeffs
out = []
for m, n, s, t in ins[0].astype(int).reshape(-1, 4):
    out += list(savgol_coeffs(2 * m + 1, n, deriv=s, pos=m + t, use='dot'))
)",
                                                  {spec});
  size_t at = 0;
  for (const auto &w : mine)
    for (double v : w) {
      ASSERT_LT(at, ref.size());
      EXPECT_NEAR(v, ref[at], 1e-7 * (1 + std::fabs(ref[at]))) << at; // scipy's least squares
      ++at;
    }
  EXPECT_EQ(at, ref.size());
  std::ostringstream text;
  text << gram_sg::SavitzkyGolayFilterConfig{2, 0, 2, 1, 1.0};
  EXPECT_EQ(text.str(), "m                       : 2\nWindow Size (2*m+1)     : 5\n"
                        "n (Order)               :2\ns (Differentiate)       : 1\n"
                        "t: Filter point ([-m,m]): 0\n");
}

TEST(SavitzkyGolay, ModuleSettlingLabelsAndTimes)
{
  struct Case {
    int size, order, derivation, position;
    std::vector<std::string> warnings;
    unsigned int width;
  } cases[] = {
      {4, 2, 0, 0, {"Window size must be odd, changed to: 5"}, 2},
      {1, 2, 0, 0, {"Window size must be >= 3, changed to: 3"}, 2},
      {5, 5, 0, 0, {"Polynomial Order must be < window size, changed to: 4"}, 2},
      {3, 2, -2, 0, {"Will output derivatives 0 to 2"}, 6},
      {3, 2, 3, 0, {"Derivative to calculate must be <= polynomial order, changed to: 2"}, 2},
      {3, 2, 0, 10, {}, 2},
  };
  for (const Case &c : cases) {
    RecordingParent parent;
    Recorder r;
    TaVoSavitzkyGolay sg(&parent, &r);
    sg.sizeAttr.set(0u, c.size);
    sg.orderAttr.set(0u, c.order);
    sg.derivationAttr.set(0u, c.derivation);
    sg.positionAttr.set(0u, c.position);
    const char *labels[2] = {"a", nullptr};
    sg.streamAttributes(false, 100, 0, 2, 1, labels, false, 0, 1);
    EXPECT_EQ(parent.warnings, c.warnings) << c.size << " " << c.order;
    EXPECT_EQ(r.sa.dims[0], c.width);
    EXPECT_EQ(sg.sizeAttr.value, c.size); // the attributes keep their values
    if (c.derivation == -2) {
      EXPECT_EQ(r.labels_[0], "aDeriv0");
      EXPECT_EQ(r.labels_[5], "Col1Deriv2");
    }
    if (c.position == 10) {
      EXPECT_EQ(sg.getFilters()[0].config.t, 1);
    }
  }
  // Defaults: the middle of the last three frames; a block of 4 frames at
  // 100 Hz carries the times time + 0, 10, 20, 30.
  Recorder r;
  TaVoSavitzkyGolay sg(nullptr, &r);
  sg.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 4);
  std::vector<float> x = {1, 4, 9, 16};
  EXPECT_EQ(sg.frames(100, 1, x.data(), 1, 4), 0);
  ASSERT_EQ(r.received.size(), 2u);
  EXPECT_NEAR(r.received[0][0], 4, 1e-5);
  EXPECT_NEAR(r.received[1][0], 9, 1e-5);
  EXPECT_EQ(r.times, (std::vector<double>{120, 130}));
}

// Wide windows and high orders against an independent least-squares fit in
// numpy's Legendre basis on the window scaled to [-1, 1] (well conditioned
// where the powers of scipy's fit are not), and against scipy itself where
// its powers stay small.
TEST(SavitzkyGolay, WideWindowsAgreeWithALegendreFit)
{
  struct Case {
    int m, t, n, s;
  } cases[] = {{512, 0, 32, 0}, {512, 512, 32, 1}, {512, -200, 20, 3}, {16, 16, 32, 0},
               {16, 0, 32, 2},  {50, -50, 20, 2},  {300, 7, 32, 0},    {20, 3, 32, 1}};
  std::vector<float> spec;
  std::vector<std::vector<double>> mine;
  for (const Case &c : cases) {
    spec.insert(spec.end(), {float(c.m), float(c.t), float(c.n), float(c.s)});
    mine.push_back(gram_sg::ComputeWeights(c.m, c.t, c.n, c.s));
  }
  const std::vector<double> ref = tavotest::numpy(R"(
from numpy.polynomial import legendre as L
out = []
for m, t, n, s in ins[0].astype(int).reshape(-1, 4):
    u = np.arange(-m, m + 1) / m
    A = L.legvander(u, n)
    # the s-th derivative at t of the fit, per Legendre polynomial
    d = np.array([L.legval(t / m, L.legder(np.eye(n + 1)[k], s)) for k in range(n + 1)]) / float(m) ** s
    out += list(np.linalg.pinv(A).T @ d)
)",
                                                  {spec});
  size_t at = 0;
  for (size_t c = 0; c < mine.size(); ++c) {
    double largest = 0;
    for (size_t j = 0; j < mine[c].size(); ++j)
      largest = std::max(largest, std::fabs(ref[at + j]));
    for (double v : mine[c]) {
      ASSERT_LT(at, ref.size());
      EXPECT_NEAR(v, ref[at], 1e-6 * largest) << c << " " << at;
      ++at;
    }
  }
  EXPECT_EQ(at, ref.size());
  const std::vector<double> w = gram_sg::ComputeWeights(512, 0, 4, 0);
  const std::vector<double> sp = tavotest::numpy(R"(
from scipy.signal import savgol_coeffs
out = list(savgol_coeffs(1025, 4, pos=512, use='dot'))
)",
                                                 {});
  ASSERT_EQ(sp.size(), w.size());
  for (size_t j = 0; j < w.size(); ++j)
    EXPECT_NEAR(w[j], sp[j], 1e-7) << j; // scipy fits the powers themselves
}

// The largest window with an order beyond what the weights can hold: the
// order is bounded, every derivative comes out finite and a line is
// smoothed to itself. The set-up of all 33 derivatives takes a few
// milliseconds (about 20 under the sanitizers), well under the second it is
// allowed; weights cubic in the order took 0.8 s at order 32 (26 s under the
// sanitizers) and minutes at 1024.
TEST(SavitzkyGolay, LargestWindowWithTheHighestOrder)
{
  for (int derivation : {0, -1024}) {
    RecordingParent parent;
    Recorder r;
    TaVoSavitzkyGolay sg(&parent, &r);
    sg.sizeAttr.set(0u, 1025);
    sg.orderAttr.set(0u, 1024);
    sg.derivationAttr.set(0u, derivation);
    // Processor time, which a busy machine does not stretch.
    const double took = tavotest::cpuSecondsOf(
        [&] { sg.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1); });
    EXPECT_LT(took, 1.0) << "set-up of derivation " << derivation;
    ASSERT_FALSE(parent.warnings.empty());
    EXPECT_EQ(parent.warnings[0], "Polynomial Order must be <= 32, changed to: 32");
    std::vector<float> x(1030);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = 0.5f + 0.001f * float(i);
    EXPECT_EQ(sg.frames(0, 1, x.data(), 1, unsigned(x.size())), 0);
    ASSERT_EQ(r.received.size(), 6u);
    for (size_t f = 0; f < r.received.size(); ++f) {
      for (float v : r.received[f])
        EXPECT_TRUE(std::isfinite(v)) << f;
      EXPECT_NEAR(r.received[f][0], x[f + 512], 1e-4) << f;
      if (derivation < 0) {
        EXPECT_EQ(r.received[f].size(), 33u);
        EXPECT_NEAR(r.received[f][1], 0.001, 1e-5) << f;
      }
    }
  }
}

} // namespace
