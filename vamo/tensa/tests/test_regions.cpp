// Regions: signed distances, mapping back, placement by rank and by position,
// against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tensa/TenSaShape.h"

using namespace TenSaSpace;

namespace {

// The inscribed square of the unit circle about (1, 1), from about 0.2929 to 1.7071. Nodes are
// placed in it before they relax.
const double kLow = 1 - kInvSqrt2, kHigh = 1 + kInvSqrt2;

// Ids follow the order of the input; the three values of an entry are x, y and z.
std::vector<hed::Node> nodesOf(const std::vector<std::array<double, 3>> &p)
{
  std::vector<hed::Node> n;
  for (size_t k = 0; k < p.size(); ++k)
    n.emplace_back(p[k][0], p[k][1], p[k][2], static_cast<int>(k));
  return n;
}

TEST(Regions, ConstructorsAndSignedDistances)
{
  // Side 1 with its corner at (20, 20). The canonical square has side 2, so the scale is 0.5, and
  // a canonical value maps back as offset + scale * value: 20 + 0.5 * 2 = 21.
  const Square sq(1, 20, 20);
  EXPECT_EQ(sq.scaleFactor, 0.5f);
  EXPECT_EQ(sq.offsetX + sq.scaleFactor * 0.0, 20.0);
  EXPECT_EQ(sq.offsetY + sq.scaleFactor * 2.0, 21.0);
  EXPECT_NEAR(sq.offsetX + sq.scaleFactor * kLow, 20.146447, 1e-6);
  EXPECT_NEAR(sq.offsetX + sq.scaleFactor * kHigh, 20.853553, 1e-6);

  // Radius 2 about (5, 5). The member distance is taken in canonical space, where the circle has
  // radius 1 about (1, 1). The offset is the corner of the box around the disk, 5 - 2 = 3.
  Disk disk(2, 5, 5);
  EXPECT_EQ(disk.fd_compute(1, 1), -1.0);
  EXPECT_EQ(disk.fd_compute(2, 1), 0.0);
  EXPECT_EQ(disk.offsetX + disk.scaleFactor * 0.0, 3.0);
  EXPECT_EQ(disk.offsetY, 3.0f);
  // The static form works in world coordinates: (8, 9) is 5 from the centre, less the radius 2.
  EXPECT_DOUBLE_EQ(Disk::fd_disk(8, 9, 2, 5, 5), 3.0);

  // Twice as wide as high, so the canonical box is 4 by 2 and here equals the world box: x = 3.9
  // is 0.1 from the side at 4.
  Rectangle rect(0, 0, 4, 2);
  EXPECT_EQ(rect.aspect, 2.0f);
  EXPECT_EQ(rect.scaleFactor, 1.0f);
  EXPECT_NEAR(rect.fd_compute(3.9, 1), -0.1, 1e-12);
  EXPECT_NEAR(rect.fd_compute(4.5, 1), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(Rectangle::fd_rect(1, 1.5, 0, 0, 4, 2), -0.5);

  Square unit(2, 0, 0);
  struct Case {
    double x, y, fd;
  };
  const Case cases[] = {{1, 1, -1}, {2.1, 1, 0.1}, {0, 0.5, 0}, {-1, 1, 1}, {1, 1.75, -0.25}};
  for (const Case &c : cases)
    EXPECT_NEAR(unit.fd_compute(c.x, c.y), c.fd, 1e-12) << c.x << " " << c.y;
}

TEST(Regions, SolidRegions)
{
  // As for the disk, with z added: (1, 3, 1) is 2 from the canonical centre and so 1 outside the
  // unit sphere.
  Sphere s(2, 5, 5, 5);
  EXPECT_EQ(s.fd_compute(1, 1, 1), -1.0);
  EXPECT_EQ(s.fd_compute(1, 1, 2), 0.0);
  EXPECT_DOUBLE_EQ(s.fd_compute(1, 3, 1), 1.0);
  EXPECT_EQ(s.offsetZ, 3.0f);
  EXPECT_DOUBLE_EQ(Sphere::fd_sphere(5, 5, 9, 2, 5, 5, 5), 2.0);

  Cube c(2, 1, 2, 3);
  EXPECT_EQ(c.scaleFactor, 1.0f);
  EXPECT_EQ(c.offsetY, 2.0f);
  EXPECT_DOUBLE_EQ(c.fd_compute(1, 1, 0.5), -0.5);
  EXPECT_DOUBLE_EQ(c.fd_compute(1, 1, 2.5), 0.5);

  RParallel r(0, 0, 0, 4, 2, 2);
  EXPECT_EQ(r.aspectX, 2.0f);
  EXPECT_EQ(r.aspectY, 1.0f);
  EXPECT_EQ(r.scaleFactor, 1.0f);
  EXPECT_NEAR(r.fd_compute(3.9, 1, 1), -0.1, 1e-12);
  EXPECT_NEAR(r.fd_compute(2, 1, 1.95), -0.05, 1e-12);
  // In the box of 4 x 2 x 3 the point (1, 1, 1) is 1 away from its nearest faces.
  EXPECT_DOUBLE_EQ(RParallel::fd_rparallel(1, 1, 1, 0, 0, 0, 4, 2, 3), -1.0);
}

TEST(Regions, PreUniformizeByRank)
{
  Square sq(1, 20, 20);
  auto n = nodesOf({{5, 0, 9}, {1, 3, 9}, {5, 7, 9}, {2, 2, 9}});
  sq.preUniformize(n, 4);
  // Ranks of x = 5, 1, 5, 2 and of y = 0, 3, 7, 2. The two nodes at x = 5 are ranked by index, 2
  // and then 3.
  const int rx[] = {2, 0, 3, 1}, ry[] = {0, 2, 3, 1};
  for (size_t k = 0; k < 4; ++k) {
    // A rank is spread over n - 1 = 3 steps of the inscribed square: rank 0 lands at 0.2929, rank
    // 2 at 2 * 1.4142 / 3 + 0.2929 = 1.2357, rank 3 at 1.7071.
    EXPECT_DOUBLE_EQ(n[k].x, rx[k] * kSqrt2 / 3 + 1 - kInvSqrt2) << k;
    EXPECT_DOUBLE_EQ(n[k].y, ry[k] * kSqrt2 / 3 + 1 - kInvSqrt2) << k;
    EXPECT_EQ(n[k].z, 0.0);
  }
  EXPECT_NEAR(n[0].x, 1 - 1 / std::sqrt(2.0) + 2 * std::sqrt(2.0) / 3, 1e-15);
  EXPECT_NEAR(n[0].y, 1 - 1 / std::sqrt(2.0), 1e-15);

  // Ties get successive ranks: no two nodes share a coordinate afterwards.
  auto t = nodesOf({{1, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 1, 0}, {1, 1, 0}});
  Rectangle rect(0, 0, 4, 2);
  rect.preUniformize(t, 5);
  std::set<double> xs, ys;
  for (auto &node : t) {
    xs.insert(node.x);
    ys.insert(node.y);
    // In the 4 by 2 box the x range is stretched by the aspect: 2 - 1.414 to 2 + 1.414.
    EXPECT_GE(node.x, 2 - 2 * kInvSqrt2 - 1e-12);
    EXPECT_LE(node.x, 2 + 2 * kInvSqrt2 + 1e-12);
  }
  EXPECT_EQ(xs.size(), 5u);
  EXPECT_EQ(ys.size(), 5u);
}

TEST(Regions, ScaleByPosition)
{
  Square sq(1, 0, 0);
  auto n = nodesOf({{3, -1, 4}, {-2, 5, 4}, {7, 0, 4}});
  sq.scale(n, 3);
  EXPECT_DOUBLE_EQ(n[1].x, kLow);
  EXPECT_DOUBLE_EQ(n[2].x, kHigh);
  // Distances between nodes are kept in proportion, unlike placement by rank: x runs from -2 to 7,
  // so 3 lies (3 + 2) / 9 = 5/9 of the way.
  EXPECT_DOUBLE_EQ(n[0].x, 5 * kSqrt2 / 9 + 1 - kInvSqrt2);
  EXPECT_DOUBLE_EQ(n[0].y, kLow);
  EXPECT_DOUBLE_EQ(n[1].y, kHigh);
  EXPECT_EQ(n[0].z, 0.0);

  RParallel box(0, 0, 0, 4, 2, 2);
  auto s = nodesOf({{0, 0, 0}, {1, 2, 3}, {2, 4, 9}});
  box.scale(s, 3);
  EXPECT_DOUBLE_EQ(s[0].x, 2 - 2 * kInvSqrt2);
  EXPECT_DOUBLE_EQ(s[2].x, 2 * kSqrt2 + 2 - 2 * kInvSqrt2);
  // y runs from 0 to 4, so 2 falls halfway, on the centre.
  EXPECT_DOUBLE_EQ(s[1].y, 1.0);
  EXPECT_DOUBLE_EQ(s[0].z, kLow);
  EXPECT_DOUBLE_EQ(s[2].z, kHigh);
  Cube cube(2, 0, 0, 0);
  auto r = nodesOf({{0, 0, 2}, {1, 1, 0}, {2, 2, 1}});
  cube.preUniformize(r, 3);
  // z is ranked on its own: 2, 0, 1 give ranks 2, 0, 1, that is the high end, the low end and the
  // middle.
  EXPECT_DOUBLE_EQ(r[0].z, kHigh);
  EXPECT_DOUBLE_EQ(r[1].z, kLow);
  EXPECT_DOUBLE_EQ(r[2].z, 1 * kSqrt2 / 2 + 1 - kInvSqrt2);
}

TEST(Regions, DegeneratePlacementsStayFiniteAtTheCentre)
{
  const double nan = std::nan("");
  Rectangle rect(0, 0, 4, 2); // centre of the placement square: (2, 1)
  auto one = nodesOf({{3, 4, 0}});
  // With one node the divisor n - 1 would be 0; the node must go to the centre instead.
  rect.preUniformize(one, 1);
  EXPECT_EQ(one[0].x, 2.0);
  EXPECT_EQ(one[0].y, 1.0);
  auto same = nodesOf({{3, 4, 0}, {3, 5, 0}, {3, 6, 0}});
  rect.scale(same, 3);
  for (auto &n : same)
    EXPECT_EQ(n.x, 2.0) << "a shared x is no range";
  // Axes are independent: y still has a range and is spread as usual while x collapses.
  EXPECT_DOUBLE_EQ(same[0].y, kLow);
  // A NaN in one coordinate must not spread through the minimum and maximum to the other nodes,
  // nor survive in its own.
  auto odd = nodesOf({{nan, 1, 0}, {1, nan, 0}, {2, 3, 0}});
  rect.scale(odd, 3);
  rect.preUniformize(odd, 3);
  for (auto &n : odd)
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
  Sphere sphere(1, 0, 0, 0);
  auto solo = nodesOf({{7, 7, 7}});
  sphere.preUniformize(solo, 1);
  sphere.scale(solo, 1);
  EXPECT_EQ(solo[0].x, 1.0);
  EXPECT_EQ(solo[0].z, 1.0);
}

} // namespace
