/*
 * Turns a vertex list into a closed canonical ring and answers distance and placement queries on
 * it. Construction normalises the vertices by their bounding box and closes the ring, and the
 * distance code relies on that closing entry to see the last side. Placement searches a grid with
 * the distance function for the deepest point, then spreads the nodes over a square around it, by
 * rank or by position. The search is repeated on each placement call, as its result is not stored.
 */
#include "tensa/TenSaPolygon.h"

#include <algorithm>
#include <cmath>

namespace TenSaSpace {

Polygon::Polygon()
{
  build({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
}

Polygon::Polygon(const std::vector<std::vector<double>> &vertices)
{
  build(vertices);
}

void Polygon::build(const std::vector<std::vector<double>> &vertices)
{
  xs.clear();
  ys.clear();
  std::vector<std::pair<double, double>> v;
  // Missing coordinates are read as 0, so short entries do not cause an out-of-range access.
  for (const auto &p : vertices)
    v.emplace_back(p.size() > 0 ? p[0] : 0.0, p.size() > 1 ? p[1] : 0.0);
  vertexCount = static_cast<int>(v.size());
  if (v.empty())
    return;
  xmin = xmax = v[0].first;
  ymin = ymax = v[0].second;
  for (const auto &p : v) {
    xmin = std::min(xmin, p.first);
    xmax = std::max(xmax, p.first);
    ymin = std::min(ymin, p.second);
    ymax = std::max(ymax, p.second);
  }
  // A box of zero width or height counts as 1 along that axis, so that its
  // vertices stay finite.
  const double w = xmax - xmin > 0 ? xmax - xmin : 1.0;
  const double h = ymax - ymin > 0 ? ymax - ymin : 1.0;
  // Height is the unit: a box 200 wide and 100 high gets aspect 2 and scaleFactor 50, so its
  // canonical width of 4 maps back to 200.
  aspect = static_cast<float>(w / h);
  scaleFactor = static_cast<float>(h * 0.5);
  offsetX = static_cast<float>(xmin);
  offsetY = static_cast<float>(ymin);
  for (const auto &p : v) {
    xs.push_back(aspect * 2 * (p.first - xmin) / w);
    ys.push_back(2 * (p.second - ymin) / h);
  }
  // Raises vertexCount by one if it appends. The default square thus ends with five entries, (0,
  // 0), (0, 2), (2, 2), (2, 0), (0, 0).
  close();
}

bool Polygon::CheckPolygon(const std::vector<std::vector<double>> &vertices)
{
  if (vertices.size() < 3)
    return false;
  for (const auto &p : vertices)
    if (p.size() < 2)
      return false;
  // Compares every pair, not only neighbours, so a ring whose last vertex repeats the first is
  // rejected here, although build() accepts it.
  for (size_t i = 0; i < vertices.size(); ++i)
    for (size_t j = i + 1; j < vertices.size(); ++j)
      if (std::fabs(vertices[i][0] - vertices[j][0]) < 1e-6 &&
          std::fabs(vertices[i][1] - vertices[j][1]) < 1e-6)
        return false;
  return true;
}

void Polygon::close()
{
  if (xs.empty() || ys.size() != xs.size())
    return;
  // Exact comparison works because equal input vertices go through the same arithmetic. A second
  // call changes nothing.
  if (xs.back() != xs.front() || ys.back() != ys.front()) {
    xs.push_back(xs.front());
    ys.push_back(ys.front());
    ++vertexCount;
  }
}

double Polygon::fd_compute(double x, double y)
{
  return fd_poly(xs, ys, vertexCount, x, y);
}

// Cross product that is positive when (x2, y2) lies left of the direction from the first point to
// the second, negative to the right and 0 on the line. For the line (0, 0) to (0, 2), the point
// (-1, 1) gives 2.
double Polygon::isLeft(double x0, double y0, double x1, double y1, double x2, double y2)
{
  return (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
}

namespace {

// Winding number of the closed ring of the first n entries around (x, y).
int winding(const std::vector<double> &xl, const std::vector<double> &yl, int n, double x, double y)
{
  int wn = 0;
  for (int j = 0; j + 1 < n; ++j) {
    const double x0 = xl[static_cast<size_t>(j)], y0 = yl[static_cast<size_t>(j)];
    const double x1 = xl[static_cast<size_t>(j + 1)], y1 = yl[static_cast<size_t>(j + 1)];
    // The lower end of a side counts and the upper end does not, so a vertex level with the point
    // is not counted for both of its sides, and horizontal sides drop out. For (1, 1) in the
    // default square only the descending side at x = 2 counts, giving -1; callers test for
    // nonzero, so the ring's direction does not matter.
    if (y0 <= y && y < y1 && Polygon::isLeft(x0, y0, x1, y1, x, y) > 0)
      ++wn;
    else if (y1 <= y && y < y0 && Polygon::isLeft(x0, y0, x1, y1, x, y) < 0)
      --wn;
  }
  return wn;
}

bool between(double v, double a, double b)
{
  return (a <= v && v <= b) || (b <= v && v <= a);
}

} // namespace

double Polygon::fd_poly(const std::vector<double> &xl, const std::vector<double> &yl, int n,
                        double x, double y)
{
  n = std::min({n, static_cast<int>(xl.size()), static_cast<int>(yl.size())});
  if (n < 1)
    return INFINITY;
  // Vertices: entries 0 .. n - 2 (the last repeats the first); a single one.
  double d = INFINITY;
  for (int j = 0; j < std::max(n - 1, 1); ++j)
    d = std::min(d, std::hypot(x - xl[static_cast<size_t>(j)], y - yl[static_cast<size_t>(j)]));
  // Feet of the perpendiculars that lie on their sides.
  for (int j = 0; j + 1 < n; ++j) {
    const double x0 = xl[static_cast<size_t>(j)], y0 = yl[static_cast<size_t>(j)];
    const double x1 = xl[static_cast<size_t>(j + 1)], y1 = yl[static_cast<size_t>(j + 1)];
    // The side's line is A * x + B * y + C = 0, and the foot is the point moved along (A, B) by v
    // / norm. For the side (0, 2) to (2, 2) and the point (1, 1), A = 0, B = 2, C = -4 and v = -2,
    // so the foot is (1, 2) at distance 1.
    const double A = -(y1 - y0), B = x1 - x0, C = y1 * x0 - x1 * y0;
    const double norm = A * A + B * B;
    if (norm == 0.0)
      continue; // a side of length 0: its vertex counts
    const double w = 1.0 / norm, v = A * x + B * y + C;
    double fx = x - A * w * v, fy = y - B * w * v;
    // On an axis-parallel side one coordinate range has zero width, and a rounding error in the
    // foot would make between() fail, so that coordinate is set exactly.
    if (B == 0.0)
      fx = x0;
    if (A == 0.0)
      fy = y0;
    if (between(fx, x0, x1) && between(fy, y0, y1))
      d = std::min(d, std::hypot(x - fx, y - fy));
  }
  return winding(xl, yl, n, x, y) != 0 ? -d : d;
}

bool Polygon::isInPoly(double x, double y, const std::vector<double> &xl,
                       const std::vector<double> &yl)
{
  const int n = static_cast<int>(std::min(xl.size(), yl.size()));
  if (n < 2)
    return false;
  return winding(xl, yl, n, x, y) != 0;
}

// Tries a grid of about 100 by 100 points over the canonical box, each costing a pass over all
// sides. The strict comparison keeps the first of equally deep points.
void Polygon::findInscribedCircle(double *cx, double *cy, double *r)
{
  *r = 0.0;
  const float width = 2.0f * aspect;
  if (!(width > 0.0f) || !std::isfinite(width))
    return;
  const double stepX = 0.01 * static_cast<double>(width);
  for (double x = 0.0; x < width; x += stepX)
    for (double y = 0.0; y < 2.0; y += 0.02) {
      const double s = fd_compute(x, y);
      if (s < 0 && -s > *r) {
        *r = -s;
        *cx = x;
        *cy = y;
      }
    }
}

void Polygon::placement(double *cx, double *cy, double *side)
{
  double r = 0.0;
  *cx = aspect;
  *cy = 1.0;
  // The centre is preset because the search leaves it alone when it finds nothing. A square of
  // side sqrt 2 * r has its corners at distance r from the centre, so it just fits the circle.
  findInscribedCircle(cx, cy, &r);
  *side = kSqrt2 * r;
}

void Polygon::preUniformize(std::vector<hed::Node> &nodes, int n)
{
  n = std::min(n, static_cast<int>(nodes.size()));
  if (n <= 0)
    return;
  double cx, cy, side;
  placement(&cx, &cy, &side);
  const std::vector<int> rx = tensa_ranks(nodes, n, &hed::Node::x);
  const std::vector<int> ry = tensa_ranks(nodes, n, &hed::Node::y);
  for (int k = 0; k < n; ++k) {
    hed::Node &node = nodes[static_cast<size_t>(k)];
    const int ix = rx[static_cast<size_t>(k)], iy = ry[static_cast<size_t>(k)];
    // Ranks 0 to n - 1 span the full side: with n = 5, side 1.4 and cx = 1, rank 0 lands at 0.3,
    // rank 2 at 1 and rank 4 at 1.7. The n < 2 case avoids dividing by zero.
    node.x = n < 2 || ix < 0 ? cx : ix * side / (n - 1) + cx - 0.5 * side;
    node.y = n < 2 || iy < 0 ? cy : iy * side / (n - 1) + cy - 0.5 * side;
    node.z = 0.0;
  }
}

void Polygon::scale(std::vector<hed::Node> &nodes, int n)
{
  n = std::min(n, static_cast<int>(nodes.size()));
  if (n <= 0)
    return;
  double cx, cy, side;
  placement(&cx, &cy, &side);
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (int k = 0; k < n; ++k) {
    const hed::Node &node = nodes[static_cast<size_t>(k)];
    if (std::isfinite(node.x)) {
      lo[0] = std::min(lo[0], node.x);
      hi[0] = std::max(hi[0], node.x);
    }
    if (std::isfinite(node.y)) {
      lo[1] = std::min(lo[1], node.y);
      hi[1] = std::max(hi[1], node.y);
    }
  }
  // If an axis has no finite value, this is minus infinity, which fails the > 0 test below and
  // sends the nodes to the centre.
  const double rangeX = hi[0] - lo[0], rangeY = hi[1] - lo[1];
  for (int k = 0; k < n; ++k) {
    hed::Node &node = nodes[static_cast<size_t>(k)];
    node.x = std::isfinite(node.x) && rangeX > 0 && std::isfinite(rangeX)
                 ? (node.x - lo[0]) * side / rangeX + cx - 0.5 * side
                 : cx;
    node.y = std::isfinite(node.y) && rangeY > 0 && std::isfinite(rangeY)
                 ? (node.y - lo[1]) * side / rangeY + cy - 0.5 * side
                 : cy;
    node.z = 0.0;
  }
}

} // namespace TenSaSpace
