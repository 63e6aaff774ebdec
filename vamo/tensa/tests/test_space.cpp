// Spring relaxation space: forces, projection, convergence, bars against
// scipy.spatial.Delaunay, retriangulation, the solid forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tensa/TenSa.h"
#include "testing/python.h"

using namespace TenSaSpace;

namespace {

// The square [0, 2]^2 whose placements keep the points where they are.
class Fixed : public Shape {
public:
  // Negative inside, by the distance to the nearest side: (2.1, 1) gives 0.1. Beyond a corner it
  // is the larger excess of the two axes, so (3, 3) gives 1 and not sqrt(2).
  double fd_compute(double x, double y) override
  {
    return -std::min(std::min(x, 2 - x), std::min(y, 2 - y));
  }
  // Both placements do nothing, so a test chooses the canonical positions itself and can predict
  // forces to the last digits.
  void preUniformize(std::vector<hed::Node> &, int) override {}
  void scale(std::vector<hed::Node> &, int) override {}
};

// The same for the cube [0, 2]^3: z joins the minimum, and the placements leave the nodes alone.
class Fixed3D : public Shape_3D {
public:
  double fd_compute(double x, double y, double z) override
  {
    return -std::min({x, 2 - x, y, 2 - y, z, 2 - z});
  }
  void preUniformize(std::vector<hed::Node> &, int) override {}
  void scale(std::vector<hed::Node> &, int) override {}
};

// n points as 2 * n values, x and y in turn. The seed fixes them, so a test sees the same set on
// each run.
std::vector<float> randomPoints(int n, unsigned seed, float lo = 0, float hi = 1)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v;
  for (int k = 0; k < 2 * n; ++k)
    v.push_back(u(gen));
  return v;
}

TEST(Space, NodeOutsideIsProjectedOntoTheBoundary)
{
  Fixed region;
  TenSa space;
  const float p[] = {2.1f, 1.0f};
  space.set_points(1, 2, p, &region, false);
  // A single point has no triangle and hence no bar, so the move below comes from the projection
  // alone.
  EXPECT_TRUE(space.get_edges().empty());
  space.update();
  float out[2];
  space.get_points_scaled(out);
  EXPECT_NEAR(out[0], 2.0, 1e-6);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
}

TEST(Space, EqualBarsPushWithAFifthOfTheirLength)
{
  Fixed region;
  TenSa space;
  // An equilateral triangle of side 0.1, height 0.0866, far enough from the boundary that no
  // projection interferes.
  const double L = 0.1, h = L * std::sqrt(3.0) / 2;
  const float p[] = {1.0f,
                     1.0f,
                     static_cast<float>(1 + L),
                     1.0f,
                     static_cast<float>(1 + L / 2),
                     static_cast<float>(1 + h)};
  space.set_points(3, 2, p, &region, false);
  // Bars come with the lower id first and in ascending order.
  ASSERT_EQ(space.get_edges(), (std::vector<std::vector<int>>{{0, 1}, {0, 2}, {1, 2}}));
  // A copy, because the update moves the nodes it is compared with.
  std::vector<hed::Node> before = space.getNodes();
  space.update();
  const auto &after = space.getNodes();
  // Each bar pushes with 0.2 L along itself; a step is 0.2 times the force
  // (the float corners make the sides equal to about 1e-8).
  for (int k = 0; k < 3; ++k) {
    // The force on node k is summed over its two bars, each pointing away from the other end.
    double fx = 0, fy = 0;
    for (int j = 0; j < 3; ++j) {
      if (j == k)
        continue;
      const double dx = before[k].x - before[j].x, dy = before[k].y - before[j].y;
      const double len = std::sqrt(dx * dx + dy * dy);
      fx += 0.2 * len * dx / len;
      fy += 0.2 * len * dy / len;
    }
    EXPECT_NEAR(after[k].x, before[k].x + 0.2 * fx, 5e-8) << k;
    EXPECT_NEAR(after[k].y, before[k].y + 0.2 * fy, 5e-8) << k;
  }
  // Two pushes of 0.02 meet at 60 degrees and add up to 0.02 * sqrt(3) = 0.0346; a step of 0.2
  // times that is about 0.0069.
  EXPECT_NEAR(space.getMaxInteriorStep(), 0.2 * 0.2 * L * std::sqrt(3.0), 1e-6);
}

TEST(Space, SparseSetsConvergeAtOnceUnlessToleranceIsZero)
{
  Square sq(2, 0, 0);
  // Four corners and the centre of a square. Placed in the inscribed square, the nearest pairs are
  // 1 apart, five times the bar limit.
  const std::vector<float> p = {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f};
  TenSa a;
  a.set_points(5, 2, p.data(), &sq, false);
  EXPECT_TRUE(a.get_edges().empty()) << "sides of 0.2 or more are no bars";
  const std::vector<hed::Node> placed = a.getNodes();
  // Without bars there is no force and no step, and a largest step of 0 is below the default
  // tolerance.
  EXPECT_TRUE(a.update());
  EXPECT_EQ(a.getMaxInteriorStep(), 0.0);
  for (size_t k = 0; k < placed.size(); ++k) {
    EXPECT_EQ(a.getNodes()[k].x, placed[k].x);
    EXPECT_EQ(a.getNodes()[k].y, placed[k].y);
  }
  // Convergence is remembered: neither a tolerance of 0 nor a new set of points takes it back.
  a.set_tolerance(0);
  EXPECT_TRUE(a.update()) << "converged once, converged for good";
  a.set_points(5, 2, p.data(), &sq, true);
  EXPECT_TRUE(a.update()) << "also across loads";

  TenSa b;
  // Set before the first update, a tolerance of 0 is out of reach, since a step of 0 is not below
  // 0.
  b.set_tolerance(0);
  b.set_points(5, 2, p.data(), &sq, false);
  EXPECT_FALSE(b.update());
  EXPECT_FALSE(b.update());
}

TEST(Space, SharedSidesOnceInThePlaneTwiceInSolids)
{
  Fixed region;
  Fixed3D solid;
  TenSa space;
  // The fourth corner sits at 1.12 rather than 1.1, so the four points share no circle and the
  // diagonal is determined. Both diagonals are shorter than 0.2, so whichever is chosen becomes a
  // bar.
  const float p[] = {1.0f, 1.0f, 1.1f, 1.0f, 1.1f, 1.1f, 1.0f, 1.12f};
  space.set_points(4, 2, p, &region, false);
  const auto bars = space.get_edges();
  // Two triangles have 2 * 3 = 6 sides, and the shared diagonal counts once: 5 bars.
  EXPECT_EQ(bars.size(), 5u);
  const float q[] = {1.0f, 1.0f, 0.5f, 1.1f, 1.0f, 0.5f, 1.1f, 1.1f, 0.5f, 1.0f, 1.12f, 0.5f};
  // The same space is loaded again, now with three values per point. The solid form lists the
  // shared diagonal once per triangle, which gives 6 entries.
  space.set_points_3D(4, q, &solid, false);
  auto bars3 = space.get_edges();
  EXPECT_EQ(bars3.size(), 6u);
  std::sort(bars3.begin(), bars3.end());
  // unique removes neighbouring duplicates only, hence the sort before it.
  EXPECT_EQ(std::unique(bars3.begin(), bars3.end()) - bars3.begin(), 5);
  space.update_3D();
  float out[12];
  space.get_points_scaled_3D(out);
  for (int k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(out[3 * k + 2], 0.5f) << "bars in the plane push in the plane";
}

TEST(Space, BarsAreScipyDelaunaySidesShorterThanAFifth)
{
  Square sq(2, 0, 0); // canonical = world
  const int n = 1000;
  // The range [-3, 5) lies partly outside the square; the placement by position brings the points
  // in.
  const std::vector<float> p = randomPoints(n, 12, -3, 5);
  TenSa space;
  space.set_points(n, 2, p.data(), &sq, false);
  // The same placement in numpy (the same operations in double), then
  // scipy's triangulation and its sides below 0.2.
  const auto ref = tavotest::numpy(
      "from scipy.spatial import Delaunay\n"
      "P = ins[0].astype(np.float64).reshape(-1, 2)\n"
      "lo, hi = P.min(0), P.max(0)\n"
      "P = (P - lo) * (1.4142135623730951 * 1.0) / (hi - lo) + 1.0 - 0.7071067811865476 * 1.0\n"
      "bars = set()\n"
      "for s in Delaunay(P).simplices:\n"
      "  for i, j in ((0, 1), (0, 2), (1, 2)):\n"
      "    a, b = sorted((int(s[i]), int(s[j])))\n"
      "    d = P[a] - P[b]\n"
      "    if np.sqrt(d[0] * d[0] + d[1] * d[1]) < 0.2: bars.add((a, b))\n"
      "out = np.concatenate([P.ravel(), np.array(sorted(bars)).ravel()])",
      {p});
  // The first 2 * n values are coordinates, so a longer result means that bars follow.
  ASSERT_GT(ref.size(), 2u * n);
  for (int k = 0; k < n; ++k) {
    // Compared for equality, not nearness. The script applies its operations in the same order as
    // the placement; a reordered formula could round differently and fail here.
    ASSERT_EQ(space.getNodes()[k].x, ref[2 * k]);
    ASSERT_EQ(space.getNodes()[k].y, ref[2 * k + 1]);
  }
  std::vector<std::vector<int>> expected;
  for (size_t i = 2 * n; i + 1 < ref.size(); i += 2)
    expected.push_back({static_cast<int>(ref[i]), static_cast<int>(ref[i + 1])});
  // Keeps the comparison below from passing on a handful of bars.
  EXPECT_GT(expected.size(), 2000u);
  EXPECT_EQ(space.get_edges(), expected);
}

TEST(Space, SecondUpdateRetriangulatesAfterAMoveAboveAHalfTenth)
{
  Square sq(2, 0, 0);
  const int n = 300;
  const std::vector<float> p = randomPoints(n, 3, 10, 11); // far from the placement
  TenSa space;
  space.set_points(n, 2, p.data(), &sq, true);
  for (int k = 0; k < n; ++k)
    ASSERT_EQ(space.getReferenceNodes()[k].x, p[2 * k]) << "references: the positions passed in";
  space.update();
  // Taken between the updates, because these are the positions the second update should
  // triangulate and keep as references.
  const std::vector<hed::Node> afterFirst = space.getNodes();
  // The move is measured from the references, here the points near 10 to 11, while the placement
  // lies around 1. So the first update leaves a displacement far above the limit.
  EXPECT_GT(2 * space.getMaxDisplacement(), 0.1);
  space.update();
  for (int k = 0; k < n; ++k)
    ASSERT_EQ(space.getReferenceNodes()[k].x, afterFirst[k].x) << "retriangulated";

  // Points passed in where the placement puts them: no retriangulation.
  Fixed still;
  TenSa quiet;
  // The points are at least 1 apart and so have no bars. Nothing moves, and the reference stays at
  // the value passed in.
  const std::vector<float> s = {0.5f, 0.5f, 1.5f, 0.5f, 1.0f, 1.5f};
  quiet.set_points(3, 2, s.data(), &still, false);
  quiet.update();
  quiet.update();
  EXPECT_EQ(quiet.getReferenceNodes()[2].y, 1.5);
}

TEST(Space, DegenerateSetsStayFinite)
{
  Square sq(1, 20, 20);
  struct Case {
    const char *name;
    std::vector<float> points;
  };
  const Case cases[] = {
      {"none", {}},
      {"one", {3, 4}},
      {"two", {3, 4, 5, 6}},
      {"coincident", {1, 1, 1, 1, 1, 1, 2, 2, 2, 2.05f, 2.05f, 2}},
      {"collinear", {0, 0, 1, 1, 2, 2, 3, 3}},
  };
  for (const Case &c : cases) {
    // Both ways of placing must cope, since a shared coordinate is a tie for one and an empty
    // range for the other.
    for (bool pre : {false, true}) {
      TenSa space;
      const int n = static_cast<int>(c.points.size() / 2);
      space.set_points(n, 2, c.points.data(), &sq, pre);
      for (int i = 0; i < 5; ++i)
        space.update();
      // Two spare entries keep the buffer non-empty for the set without points, so data() can be
      // passed on.
      std::vector<float> out(c.points.size() + 2, -1.0f);
      space.get_points_scaled(out.data());
      for (int k = 0; k < 2 * n; ++k) {
        EXPECT_TRUE(std::isfinite(out[k])) << c.name;
        // The world square of this region runs from 20 to 21 on both axes.
        EXPECT_GE(out[k], 20.0f) << c.name;
        EXPECT_LE(out[k], 21.0f) << c.name;
      }
    }
  }
}

TEST(Space, RelaxationSpreadsAClusterAndKeepsItInside)
{
  Square sq(1, 20, 20);
  const int n = 400;
  std::vector<float> p = randomPoints(n, 6);
  // Cubing sends u below 0.794 to less than 0.5, so about 79 percent of the points start in the
  // left half.
  for (int k = 0; k < n; ++k)
    p[2 * k] = p[2 * k] * p[2 * k] * p[2 * k]; // crowded towards x = 0
  TenSa space;
  space.set_points(n, 2, p.data(), &sq, false);
  for (int i = 0; i < 60; ++i)
    space.update();
  std::vector<float> out(2 * n);
  space.get_points_scaled(out.data());
  int left = 0;
  for (int k = 0; k < n; ++k) {
    // Near 20 neighbouring floats are about 1.9e-6 apart, so the slack amounts to one float step.
    EXPECT_GE(out[2 * k], 20.0f - 1e-6f);
    EXPECT_LE(out[2 * k], 21.0f + 1e-6f);
    left += out[2 * k] < 20.5f;
  }
  // The limit is 300 of 400 nodes, against roughly 317 at the start.
  EXPECT_LT(left, n * 0.75) << "the crowd spread out";
}

} // namespace
