// The single-precision error function and its inverse against
// scipy.special.erf and erfinv over the three ranges of erf and the two of
// the inverse; the fixed points, the saturation and the refusal.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "testing/python.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/erf.h"

namespace {

std::vector<float> grid(float lo, float hi, int n)
{
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    v.push_back(lo + (hi - lo) * float(i) / float(n - 1));
  return v;
}

} // namespace

TEST(Erf, AgreesWithScipyOverEveryRange)
{
  std::vector<float> x = grid(-6.0f, 6.0f, 1201);
  for (float b : {0.46875f, 4.0f, -0.46875f, -4.0f})
    for (float d : {-1e-6f, 0.0f, 1e-6f})
      x.push_back(b + d);
  const std::vector<double> want =
      tavotest::numpy("import scipy.special as sp\nout = sp.erf(ins[0].astype(np.float64))", {x});
  ASSERT_EQ(want.size(), x.size());
  double worst = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(f_erf(x[i]), want[i], 4 * FLT_EPSILON * std::fmax(std::fabs(want[i]), 1e-3))
        << "x " << x[i];
    worst = std::fmax(worst, std::fabs(f_erf(x[i]) - want[i]));
  }
  EXPECT_LE(worst, 2e-7);
}

TEST(Erf, FixedPoints)
{
  EXPECT_EQ(f_erf(0.0f), 0.0f);
  EXPECT_NEAR(f_erf(0.5f), 0.5204999f, 1e-7);
  EXPECT_NEAR(f_erf(-1.0f), -0.8427008f, 1e-7);
  EXPECT_EQ(f_erf(10.0f), 1.0f);
  EXPECT_EQ(f_erf(-10.0f), -1.0f);
}

TEST(Erfinv, AgreesWithScipyBelowOne)
{
  // The inverse's approximation is good to a few parts in 1e7 of its
  // value below 0.7, and to about 3e-3 near 1 (the rational tail).
  std::vector<float> y = grid(-0.7f, 0.999f, 1700);
  y.push_back(0.7f);
  y.push_back(0.70001f);
  const std::vector<double> want = tavotest::numpy(
      "import scipy.special as sp\nout = sp.erfinv(ins[0].astype(np.float64))", {y});
  ASSERT_EQ(want.size(), y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double tol = std::fabs(y[i]) <= 0.7f ? 2e-6 * std::fmax(std::fabs(want[i]), 1e-3)
                                               : 4e-3 * std::fabs(want[i]);
    EXPECT_NEAR(f_erfinv(y[i]), want[i], tol) << "y " << y[i];
  }
}

TEST(Erfinv, EdgesAndRefusal)
{
  EXPECT_EQ(f_erfinv(0.0f), 0.0f);
  EXPECT_NEAR(f_erfinv(0.5f), 0.47693628f, 2e-6);
  EXPECT_NEAR(f_erfinv(-0.5f), -0.47693628f, 2e-6);
  EXPECT_EQ(f_erfinv(1.0f), 3.4028235e38f);
  EXPECT_EQ(f_erfinv(2.0f), 3.4028235e38f);
  // The detection threshold of confidence 0.95.
  EXPECT_NEAR(1.4142135f * f_erfinv(0.95f), 1.959964, 2e-3);
  try {
    f_erfinv(-0.8f);
    FAIL() << "no exception";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_NE(std::string(e.what()).find("erfinv not defined for negative confidence"),
              std::string::npos)
        << e.what();
  }
}
