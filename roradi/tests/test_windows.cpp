// Analysis windows by type, against numpy and scipy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorix/sig_proc/window.h"
#include "roradi/filterbanks.h"
#include "testing/python.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using dorix::FalseType;

namespace {

// Windows of lengths 1..64 concatenated, from a numpy expression of n.
std::vector<double> reference(const std::string &expr)
{
  // range(1, 65) ends at 64, in step with the loop in expectWindows.
  return tavotest::numpy(
      "import scipy.signal\nout = np.concatenate([" + expr + " for n in range(1, 65)])\n", {});
}

void expectWindows(WindowFunction fn, const std::vector<double> &ref, double tol)
{
  // 1 + 2 + ... + 64 = 2080 values. The check stops the function before the loop indexes a shorter
  // reference. Window n starts at n(n - 1) / 2, so window 3 starts at 3.
  ASSERT_EQ(ref.size(), 64u * 65u / 2u);
  size_t at = 0;
  for (int n = 1; n <= 64; ++n) {
    const DoriXVector<double> w = fn(n);
    ASSERT_EQ(w.length, n);
    // At length 1 the column flag is set for the Hann function h alone; longer windows set it for
    // the other types too.
    EXPECT_EQ(w.column, n > 1 || fn == h) << n;
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(w[k], ref[at + size_t(k)], tol) << "n " << n << " k " << k;
    for (int k = 0; k < n; ++k)
      EXPECT_EQ(w[k], w[n - 1 - k]) << "n " << n << " k " << k; // exactly mirrored
    at += size_t(n);
  }
}

} // namespace

TEST(Windows, HannWithoutEndPointsIsTheMiddleOfTheLongerWindow)
{
  // For n = 3 the longer window is 0, 0.5, 1, 0.5, 0, and its middle is 0.5, 1, 0.5.
  expectWindows(windowFunctionForType(WindowHanning),
                reference("scipy.signal.windows.hann(n + 2)[1:-1]"), 1e-15);
  EXPECT_EQ(h(1)[0], 1.0);
  const auto h3 = h(3);
  EXPECT_NEAR(h3[0], 0.5, 1e-15);
  EXPECT_NEAR(h3[1], 1.0, 1e-15);
  // The form with end points: zero at both ends.
  const auto w = dorix::sig_proc::hanning(5, false);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_NEAR(w[2], 1.0, 1e-15);
}

TEST(Windows, BlackmanIsNumpysAndSymmetric)
{
  expectWindows(windowFunctionForType(WindowBlackman), reference("np.blackman(n)"), 1e-15);
  const auto b3 = dorix::sig_proc::blackman(3);
  EXPECT_NEAR(b3[0], 0.0, 1e-16);
  EXPECT_NEAR(b3[1], 1.0, 1e-15);
}

// numpy's Bartlett window, odd and even lengths (scipy's triang differs).
TEST(Windows, TriangularIsTheBartlettWindow)
{
  expectWindows(windowFunctionForType(WindowTriangular), reference("np.bartlett(n)"), 1e-15);
  // At length 4 Bartlett gives 0, 2/3, 2/3, 0, while scipy's triang gives 0.25, 0.75, 0.75, 0.25.
  const auto t4 = dorix::sig_proc::triang(4);
  EXPECT_NEAR(t4[1], 2.0 / 3.0, 1e-15);
  EXPECT_EQ(t4[1], t4[2]);
  DoriXVector<float> f;
  EXPECT_EQ(dorix::sig_proc::triang(5, f).length, 5);
  EXPECT_EQ(f[1], 0.5f);
}

TEST(Windows, LengthsBelowOneAreEmpty)
{
  for (int n : {0, -3}) {
    EXPECT_EQ(h(n).length, 0);
    EXPECT_EQ(dorix::sig_proc::blackman(n).length, 0);
    EXPECT_EQ(dorix::sig_proc::triang(n).length, 0);
  }
}

TEST(Windows, UnknownTypesAreRefused)
{
  // One value past the last type and one below the first. The exception is a plain C string, so it
  // is caught as const char *.
  for (int t : {3, -1}) {
    const char *text = nullptr;
    try {
      windowFunctionForType(WindowType(t));
    } catch (const char *e) {
      text = e;
    }
    ASSERT_NE(text, nullptr) << t;
    EXPECT_STREQ(text, "unrecognised window type");
  }
}
