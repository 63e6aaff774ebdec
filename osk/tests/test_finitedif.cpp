// Finite-difference stencils against exact Fornberg fractions (Python's
// fractions module) and the closed forms of the small stencils.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "osk/osk_finitedif.h"
#include "testing/python.h"

namespace {

// One stencil to check: size counts the sample points, and order is the derivative it
// approximates, not its accuracy.
struct Stencil {
  int method, order, size;
};

// Lists stencils by derivative d and accuracy a, turning each pair into a size. One-sided stencils
// need d + a points, so d = 2 with a = 3 gives 5.
std::vector<Stencil> coverage()
{
  std::vector<Stencil> all;
  for (int m : {FD_BACKWARD, FD_FORWARD})
    for (int d = 1; d <= 4; ++d)
      for (int a = 1; a <= (d == 4 ? 5 : 6); ++a)
        all.push_back({m, d, d + a});
  // Centred sizes are odd, so accuracy goes up in twos. The integer division gives d = 1 and d = 2
  // the same size, 3 at a = 2, while d = 3 and d = 4 need 5.
  for (int d = 1; d <= 6; ++d)
    for (int a = 2; a <= (d <= 2 ? 8 : (d <= 4 ? 6 : 2)); a += 2)
      all.push_back({FD_CENTERED, d, a + 2 * ((d - 1) / 2) + 1});
  return all;
}

TEST(OskFiniteDif, EveryStencilAgreesWithExactFornberg)
{
  const std::vector<Stencil> all = coverage();
  std::vector<float> spec;
  for (const Stencil &s : all) {
    spec.push_back(static_cast<float>(s.method));
    spec.push_back(static_cast<float>(s.order));
    spec.push_back(static_cast<float>(s.size));
  }
  // The script compares the method with the literals 0 (points ending at 0) and 2 (points starting
  // at 0) and treats anything else as centred, so the enum values must agree with it. Weights come
  // back as one flat list, in the order of the stencils sent.
  const std::vector<double> ref = tavotest::numpy(R"(
from fractions import Fraction
def fornberg(x, x0, M):
    n = len(x) - 1
    C = [[[Fraction(0)] * (n + 1) for _ in range(n + 1)] for _ in range(M + 1)]
    C[0][0][0] = Fraction(1); c1 = Fraction(1); c4 = Fraction(x[0] - x0)
    for i in range(1, n + 1):
        mn = min(i, M); c2 = Fraction(1); c5 = c4; c4 = Fraction(x[i] - x0)
        for j in range(i):
            c3 = Fraction(x[i] - x[j]); c2 *= c3
            if j == i - 1:
                for k in range(mn, 0, -1):
                    C[k][i][i] = c1 * (k * C[k - 1][i - 1][i - 1] - c5 * C[k][i - 1][i - 1]) / c2
                C[0][i][i] = -c1 * c5 * C[0][i - 1][i - 1] / c2
            for k in range(mn, 0, -1):
                C[k][i][j] = (c4 * C[k][i - 1][j] - k * C[k - 1][i - 1][j]) / c3
            C[0][i][j] = c4 * C[0][i - 1][j] / c3
        c1 = c2
    return [C[M][n][j] for j in range(n + 1)]
out = []
s = ins[0].astype(int).reshape(-1, 3)
for m, d, S in s:
    pts = list(range(-(S - 1), 1)) if m == 0 else (list(range(S)) if m == 2 else list(range(-(S // 2), S // 2 + 1)))
    out += [float(w) for w in fornberg(pts, 0, d)]
)",
                                                  {spec});
  // Runs through the flat reference list across all stencils and must advance by exactly s.size
  // for each.
  size_t at = 0;
  for (const Stencil &s : all) {
    const osk_fd_entry *e = osk_fd_entry_of(s.method, s.order, s.size);
    ASSERT_NE(e, nullptr);
    std::vector<float> w(s.size);
    EXPECT_EQ(finitedifferences_weights_by_filtersize(w.data(), s.order, s.size, s.method), 1);
    ASSERT_LE(at + s.size, ref.size());
    for (int j = 0; j < s.size; ++j, ++at) {
      const double exact = static_cast<double>(e->numerators[j]) / e->denominator;
      // The added 1 keeps the tolerance usable where a weight is zero, as at the middle of a
      // centred first derivative. The table's fractions are held to double precision, the float
      // weights below only to 1e-5.
      EXPECT_NEAR(exact, ref[at], 1e-12 * (1 + std::fabs(ref[at])))
          << s.method << " d=" << s.order << " S=" << s.size << " j=" << j;
      EXPECT_NEAR(w[j], ref[at], 1e-5 * (1 + std::fabs(ref[at])));
    }
  }
  // Leftover values would mean that the script and the loop disagree on sizes.
  EXPECT_EQ(at, ref.size());
}

TEST(OskFiniteDif, ClosedFormsAndSizes)
{
  struct Case {
    int method, order, size;
    // Weights run from the lowest sample position to the highest.
    std::vector<double> want;
  } cases[] = {
      {FD_BACKWARD, 1, 2, {-1, 1}},
      {FD_BACKWARD, 1, 3, {0.5, -2, 1.5}},
      {FD_FORWARD, 1, 3, {-1.5, 2, -0.5}},
      {FD_CENTERED, 1, 3, {-0.5, 0, 0.5}},
      {FD_CENTERED, 2, 3, {1, -2, 1}},
      {FD_CENTERED,
       2,
       9,
       {-1.0 / 560, 8.0 / 315, -0.2, 1.6, -205.0 / 72, 1.6, -0.2, 8.0 / 315, -1.0 / 560}},
      {FD_BACKWARD,
       3,
       9,
       {469 / 240.0, -4216 / 240.0, 16830 / 240.0, -39128 / 240.0, 58280 / 240.0, -57384 / 240.0,
        36706 / 240.0, -13960 / 240.0, 2403 / 240.0}},
  };
  for (const Case &c : cases) {
    std::vector<float> w(c.size);
    finitedifferences_weights_by_filtersize(w.data(), c.order, c.size, c.method);
    for (int j = 0; j < c.size; ++j)
      EXPECT_NEAR(w[j], c.want[j], 1e-5 * (1 + std::fabs(c.want[j])));
  }
  // 2 + 2 * ((3 - 1) / 2) + 1 = 5; the next two go from size back to accuracy, 7 - 4 - 1 = 2 and 5
  // - 2 = 3.
  EXPECT_EQ(accuracy_to_filtersize(FD_CENTERED, 3, 2), 5);
  EXPECT_EQ(filtersize_to_accuracy(FD_CENTERED, 6, 7), 2);
  EXPECT_EQ(filtersize_to_accuracy(FD_BACKWARD, 2, 5), 3);
  // Squares of 1, 2 and 3 under the backward first-derivative weights: the sum is 6, the slope of
  // x * x at 3.
  const float x[3] = {1, 4, 9}, w[3] = {0.5f, -2, 1.5f};
  float out;
  finitedifferences(&out, x, w, 3);
  EXPECT_FLOAT_EQ(out, 0.5f - 8 + 13.5f);
}

} // namespace
