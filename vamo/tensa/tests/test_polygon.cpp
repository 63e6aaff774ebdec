// Polygon region: signed distance, ring closing, validity, inscribed circle,
// placement, and fd_poly against a numpy reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tensa/TenSaPolygon.h"
#include "testing/python.h"

using TenSaSpace::Polygon;

namespace {

// The default region is the square of side 2 with its corner at the origin, listed clockwise.
// Distances are negative inside and positive outside, whichever way the ring turns.
TEST(Polygon, DefaultRing)
{
  Polygon p;
  // The count includes the closing vertex that repeats the first.
  EXPECT_EQ(p.vertexCount, 5);
  EXPECT_EQ(p.xs, (std::vector<double>{0, 0, 2, 2, 0}));
  EXPECT_EQ(p.ys, (std::vector<double>{0, 2, 2, 0, 0}));
  EXPECT_EQ(p.aspect, 1.0f);
  EXPECT_EQ(p.scaleFactor, 50.0f);
  EXPECT_EQ(p.offsetX, 0.0f);
  struct Case {
    double x, y, fd;
  };
  // Beyond a corner the distance goes to the corner itself: (3, 3) is sqrt(1 + 1) away from (2,
  // 2). Inside, the nearest side counts: (1, 0.25) lies 0.25 above the bottom, hence -0.25.
  const Case cases[] = {
      {1, 1, -1},    {3, 1, 1}, {3, 3, std::sqrt(2.0)}, {1, 0.25, -0.25}, {-1, -1, std::sqrt(2.0)},
      {1, -0.5, 0.5}};
  for (const Case &c : cases)
    EXPECT_NEAR(p.fd_compute(c.x, c.y), c.fd, 1e-12) << c.x << " " << c.y;
  // Each side covers y from its lower end included to its upper end excluded.
  EXPECT_TRUE(Polygon::isInPoly(1, 0, p.xs, p.ys));
  // Both vertical sides end at y = 2, which they exclude, so no side counts there. At y = 0 they
  // begin, and the point is inside.
  EXPECT_FALSE(Polygon::isInPoly(1, 2, p.xs, p.ys));
  EXPECT_TRUE(Polygon::isInPoly(1, 1, p.xs, p.ys));
  // A ring of one vertex has no side and so holds nothing.
  EXPECT_FALSE(Polygon::isInPoly(1, 1, {0}, {0}));
  // The sign tells the side of the line from the first point to the second: positive to the left,
  // negative to the right, 0 on the line. For (0, 1) the cross product is 1 * 1 - 0 * 0 = 1.
  EXPECT_EQ(Polygon::isLeft(0, 0, 1, 0, 0, 1), 1.0);
  EXPECT_EQ(Polygon::isLeft(0, 0, 1, 0, 0, -1), -1.0);
  EXPECT_EQ(Polygon::isLeft(0, 0, 1, 0, 2, 0), 0.0);
}

TEST(Polygon, ClosingAndValidity)
{
  // Four open vertices gain a closing one, a ring already closed gains none, and closing it again
  // changes nothing. Each way the count is 5.
  Polygon open({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  EXPECT_EQ(open.vertexCount, 5);
  EXPECT_EQ(open.xs.back(), open.xs.front());
  Polygon closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  EXPECT_EQ(closed.vertexCount, 5);
  closed.close();
  EXPECT_EQ(closed.vertexCount, 5);
  struct Case {
    std::vector<std::vector<double>> vertices;
    bool ok;
  };
  // CheckPolygon wants three or more vertices, two coordinates in each, and a last vertex apart
  // from the first. The first case ends 5e-7 from its start on both axes and counts as closed. An
  // explicitly closed triangle is refused here too, although the constructor above takes a closed
  // ring.
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {0.0000005, 0.0000005}}, false},
      {{{0, 0}, {1, 0}, {0, 1}}, true},
      {{{0, 0}, {1, 0}}, false},
      {{{0, 0}, {1, 0}, {0, 1}, {0, 0}}, false},
      {{{0, 0}, {1}, {0, 1}}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Polygon::CheckPolygon(c.vertices), c.ok);
  // A flat ring stays finite.
  Polygon flat({{0, 0}, {1, 0}, {2, 0}});
  // The ring has no height, so dividing by the height of its box would put NaN or infinity here.
  for (double v : flat.ys)
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(flat.fd_compute(0.5, 0.5)));
}

TEST(Polygon, InscribedCircleAndPlacement)
{
  Polygon p;
  // A value no result can take for this square, to show that all three outputs are written.
  double cx = -7, cy = -7, r = -7;
  p.findInscribedCircle(&cx, &cy, &r);
  EXPECT_NEAR(r, 1.0, 1e-9);
  EXPECT_NEAR(cx, 1.0, 1e-9);
  EXPECT_NEAR(cy, 1.0, 1e-9);
  std::vector<hed::Node> n = {{5, 0}, {1, 3}, {5, 7}, {2, 2}};
  p.preUniformize(n, 4);
  // The ends of the square inscribed in the circle of radius 1 about (1, 1), about 0.293 and
  // 1.707.
  const double low = 1 - 1 / std::sqrt(2.0), high = 1 + 1 / std::sqrt(2.0);
  // Placement by rank: n[1] has the smallest x. n[0] and n[2] share x = 5, and the later one gets
  // the last rank and thus the high end.
  EXPECT_NEAR(n[1].x, low, 1e-9);
  EXPECT_NEAR(n[2].x, high, 1e-9);
  EXPECT_NEAR(n[0].y, low, 1e-9);
  // The nodes already span the placement square, so scaling by position leaves the extremes where
  // they are.
  p.scale(n, 4);
  EXPECT_NEAR(n[1].x, low, 1e-9);
  EXPECT_NEAR(n[2].y, high, 1e-9);

  // No grid point inside: the centre of the canonical box, not (0, 0).
  // A sliver below the diagonal of its box: grid points only on its boundary.
  Polygon needle({{0, 0}, {1, 1}, {1, 0.9999}});
  std::vector<hed::Node> m = {{1, 1}, {2, 5}, {3, 2}};
  needle.scale(m, 3);
  for (auto &node : m) {
    // The canonical box is 2 high and 2 * aspect wide, so its centre is (aspect, 1). The cast is
    // there because aspect is a float.
    EXPECT_FLOAT_EQ(static_cast<float>(node.x), needle.aspect);
    EXPECT_EQ(node.y, 1.0);
  }
  double ncx = -7, ncy = -7, nr = -7;
  needle.findInscribedCircle(&ncx, &ncy, &nr);
  // A radius of 0 means no circle was found. The centre outputs carry a result only when the
  // radius is positive.
  EXPECT_EQ(nr, 0.0);
  EXPECT_EQ(ncx, -7.0) << "centre untouched";
}

TEST(Polygon, SignedDistanceAgainstNumpy)
{
  std::mt19937 gen(8);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int polygons = 6, sides = 9, points = 200;
  // The floats sent to numpy and the doubles in xs and ys hold the same values, so both sides
  // compute from equal input and 1e-12 is a fair tolerance.
  std::vector<float> rings, pts;
  std::vector<std::vector<double>> xs(polygons), ys(polygons);
  for (int p = 0; p < polygons; ++p) {
    std::vector<double> angles;
    for (int k = 0; k < sides; ++k)
      angles.push_back(u(gen) * 2 * M_PI);
    // Sorted angles put the vertices in counter-clockwise order about (1, 1).
    std::sort(angles.begin(), angles.end());
    if (p % 2)
      std::reverse(angles.begin(), angles.end()); // clockwise rings too
    for (int k = 0; k <= sides; ++k) {
      // On the closing turn k is 9, and the remainder brings the index back to 0 instead of past
      // the end.
      const double a = angles[static_cast<size_t>(k % sides)];
      const double rr = 0.3 + 0.7 * u(gen);
      // The closing entry repeats the first.
      const float x =
          k == sides ? static_cast<float>(xs[p][0]) : static_cast<float>(1 + rr * std::cos(a));
      const float y =
          k == sides ? static_cast<float>(ys[p][0]) : static_cast<float>(1 + rr * std::sin(a));
      xs[p].push_back(x);
      ys[p].push_back(y);
      rings.push_back(x);
      rings.push_back(y);
    }
  }
  // Points spread over [-0.5, 2.5) on both axes, wider than the rings, which stay within 0 to 2.
  for (int k = 0; k < points; ++k) {
    pts.push_back(static_cast<float>(-0.5 + 3 * u(gen)));
    pts.push_back(static_cast<float>(-0.5 + 3 * u(gen)));
  }
  // Distance to the nearest segment; inside by the crossing rule.
  const auto ref =
      tavotest::numpy("R = ins[0].astype(np.float64).reshape(" + std::to_string(polygons) +
                          ", -1, 2)\n"
                          "P = ins[1].astype(np.float64).reshape(-1, 2)\n"
                          "out = []\n"
                          "for ring in R:\n"
                          "  a, b = ring[:-1], ring[1:]\n"
                          "  ab = b - a\n"
                          "  ap = P[:, None, :] - a[None]\n"
                          "  t = np.clip((ap * ab).sum(2) / (ab * ab).sum(1), 0, 1)\n"
                          "  d = np.linalg.norm(ap - t[..., None] * ab, axis=2).min(1)\n"
                          "  cross = ab[:, 0] * ap[..., 1] - ab[:, 1] * ap[..., 0]\n"
                          "  y = P[:, 1:2]\n"
                          "  up = (a[:, 1] <= y) & (y < b[:, 1]) & (cross > 0)\n"
                          "  down = (b[:, 1] <= y) & (y < a[:, 1]) & (cross < 0)\n"
                          "  w = up.sum(1) - down.sum(1)\n"
                          "  out.append(np.where(w != 0, -d, d))\n",
                      {rings, pts});
  ASSERT_EQ(ref.size(), static_cast<size_t>(polygons * points));
  int inside = 0;
  for (int p = 0; p < polygons; ++p)
    for (int k = 0; k < points; ++k) {
      // The reference runs ring by ring: point 3 of ring 2 is entry 2 * 200 + 3 = 403.
      const double r = ref[static_cast<size_t>(p * points + k)];
      // The vertex count passed includes the closing entry, hence sides + 1.
      const double got = Polygon::fd_poly(xs[p], ys[p], sides + 1, pts[2 * k], pts[2 * k + 1]);
      EXPECT_NEAR(got, r, 1e-12) << "polygon " << p << " point " << k;
      inside += r < 0;
    }
  // Without enough points inside, the sign of the distance would hardly be tested.
  EXPECT_GT(inside, 50) << "the cases cover inside and outside";
}

} // namespace
