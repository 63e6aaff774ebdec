// The half-edge layer over CGAL: triangles, orientation, determinism,
// degenerate input, and the triangles of scipy.spatial.Delaunay.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "tensa/hed.h"
#include "testing/python.h"

namespace {

using Triangle = std::array<int, 3>;

// The nodes live here by value, while ptrs and the source pointers of the edges point into them.
// So nodes must not grow after construction, and a copied Mesh would still have its ptrs on the
// nodes of the first.
struct Mesh {
  std::vector<hed::Node> nodes;
  std::vector<hed::Node *> ptrs;
  hed::Triangulation t;

  explicit Mesh(const std::vector<std::pair<double, double>> &points)
  {
    // The id is the index in the input, so a triangle of ids can index nodes directly.
    for (size_t k = 0; k < points.size(); ++k)
      nodes.emplace_back(points[k].first, points[k].second, 0.0, static_cast<int>(k));
    // Pointers are taken in a second loop, because emplace_back may move the nodes to new storage
    // while the vector grows.
    for (auto &n : nodes)
      ptrs.push_back(&n);
    t.createDelaunay(ptrs.begin(), ptrs.end());
  }
  // Triangles in list order, each as its three ids from the leading edge.
  std::vector<Triangle> triangles() const
  {
    std::vector<Triangle> r;
    for (hed::Edge *e : t.getLeadingEdges()) {
      const hed::Edge *e2 = e->getNextEdgeInFace(), *e3 = e2->getNextEdgeInFace();
      // Three steps along next must lead back to the leading edge; otherwise the face is no closed
      // triangle.
      EXPECT_EQ(e3->getNextEdgeInFace(), e);
      r.push_back({e->getSourceNode()->id, e2->getSourceNode()->id, e3->getSourceNode()->id});
    }
    return r;
  }
  // Twice the signed area: (0,0), (1,0), (0,1) gives 1 * 1 - 0 * 0 = 1. Counter-clockwise
  // triangles are positive, clockwise ones negative and flat ones 0.
  double orientation(const Triangle &tr) const
  {
    const hed::Node &a = nodes[tr[0]], &b = nodes[tr[1]], &c = nodes[tr[2]];
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  }
};

// Drops the starting corner, the orientation and the face order, so two triangulations compare as
// sets: {7, 2, 5} becomes {2, 5, 7}.
std::vector<Triangle> sortedSets(std::vector<Triangle> v)
{
  for (auto &t : v)
    std::sort(t.begin(), t.end());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Hed, SquareWithCentreCounterClockwise)
{
  Mesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}});
  const auto tr = m.triangles();
  // One triangle per side of the square, with the centre as the third corner.
  ASSERT_EQ(tr.size(), 4u);
  for (const auto &t : tr) {
    EXPECT_GT(m.orientation(t), 0.0);
    EXPECT_NE(std::find(t.begin(), t.end(), 4), t.end()) << "every triangle holds the centre";
  }
  m.t.cleanAll();
  EXPECT_TRUE(m.t.getLeadingEdges().empty());
  // Clearing an already empty triangulation must do no harm.
  m.t.cleanAll();
}

TEST(Hed, DegenerateInput)
{
  const double nan = std::nan(""), inf = INFINITY;
  struct Case {
    const char *name;
    std::vector<std::pair<double, double>> points;
    size_t triangles;
  };
  // Two guards are covered. Fewer than three finite points return before CGAL is used; three or
  // more that are collinear or coincide pass that count and stop at the dimension check. In the
  // coincident case four points leave three distinct ones, hence one triangle.
  const Case cases[] = {
      {"none", {}, 0},
      {"two", {{0, 0}, {1, 1}}, 0},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0},
      {"two distinct of three", {{0, 0}, {0, 0}, {1, 1}}, 0},
      {"coincident", {{0, 0}, {1, 0}, {0, 1}, {1, 0}}, 1},
      {"non-finite left out", {{0, 0}, {1, 0}, {nan, 3}, {0, 1}, {inf, 0}}, 1},
      {"all non-finite", {{nan, nan}, {inf, 1}, {1, -inf}}, 0},
  };
  for (const Case &c : cases) {
    Mesh m(c.points);
    const auto tr = m.triangles();
    EXPECT_EQ(tr.size(), c.triangles) << c.name;
    // Ids still refer to the unfiltered input, so a left-out point would show up here as a
    // non-finite node.
    for (const auto &t : tr) {
      EXPECT_GT(m.orientation(t), 0.0) << c.name;
      for (int id : t)
        EXPECT_TRUE(std::isfinite(m.nodes[id].x) && std::isfinite(m.nodes[id].y)) << c.name;
    }
  }
}

TEST(Hed, LatticeIsTriangulatedTheSameWayEveryTime)
{
  // Ranked points: a lattice full of cocircular quadruples.
  std::vector<std::pair<double, double>> pts;
  // 7 and 5 have no common factor with 12, so i * 7 % 12 runs through 0, 7, 2, 9 and so on and
  // meets each of 0 to 11 once. All 144 lattice points occur once, in shuffled order.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      pts.emplace_back((i * 7 % 12) * 0.1, (j * 5 % 12) * 0.1);
  Mesh a(pts), b(pts);
  const auto ta = a.triangles();
  // 11 x 11 cells of two triangles each make 242.
  EXPECT_EQ(ta.size(), 2u * 11 * 11);
  // Compared unsorted, so the face order and the first corner of each face must agree too, not
  // just the set of triangles.
  EXPECT_EQ(ta, b.triangles());
  a.t.createDelaunay(a.ptrs.begin(), a.ptrs.end());
  EXPECT_EQ(a.triangles(), ta) << "again on the same object";
  for (const auto &t : ta)
    EXPECT_GT(a.orientation(t), 0.0);
}

TEST(Hed, TrianglesOfScipyDelaunay)
{
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  std::vector<float> flat;
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k < 500; ++k) {
    // Drawn as float and widened to double without loss, so numpy and the mesh work on identical
    // coordinates.
    const float x = dist(gen), y = dist(gen);
    flat.push_back(x);
    flat.push_back(y);
    pts.emplace_back(x, y);
  }
  // The script sorts the ids within each triangle and then the rows, first column first, which is
  // the order sortedSets produces.
  const auto ref = tavotest::numpy("from scipy.spatial import Delaunay\n"
                                   "p = ins[0].reshape(-1, 2).astype(np.float64)\n"
                                   "s = np.sort(Delaunay(p).simplices, 1)\n"
                                   "out = s[np.lexsort(s.T[::-1])]",
                                   {flat});
  ASSERT_FALSE(ref.empty());
  std::vector<Triangle> expected;
  for (size_t i = 0; i + 2 < ref.size(); i += 3)
    expected.push_back(
        {static_cast<int>(ref[i]), static_cast<int>(ref[i + 1]), static_cast<int>(ref[i + 2])});
  Mesh m(pts);
  EXPECT_EQ(sortedSets(m.triangles()), expected);
}

} // namespace
