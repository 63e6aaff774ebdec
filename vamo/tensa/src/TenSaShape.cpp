/*
 * Supplies the default point placement and the closed-form regions. Each constructor only derives
 * the scale, offset and aspect that link world to canonical coordinates; the placement methods and
 * fd_compute() then work purely in canonical ones. Placement treats the axes independently, either
 * by sorted rank, which evens out the spacing, or by linear mapping, which keeps relative
 * distances along an axis. The static distance functions take explicit bounds instead and do not
 * use a region's state.
 */
#include "tensa/TenSaShape.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace TenSaSpace {

// For the values 3, 1, NaN, 1 the sorted node order is 1, 3, 0, 2, giving ranks 2, 0, -1, 1. The
// caller must keep n within nodes.size(), as the placement methods do by clamping it first.
std::vector<int> tensa_ranks(const std::vector<hed::Node> &nodes, int n, double hed::Node::*axis)
{
  const size_t count = static_cast<size_t>(std::max(n, 0));
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t(0));
  // Ascending, equal values in node order: the rank of the first equal entry
  // of the sorted list, that entry then used up. Non-numbers go last.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // Comparing NaN with < alone would not be a valid ordering for the sort. Treating it as
    // greater than every number also leaves the numbers with gapless ranks from 0.
    const double u = nodes[a].*axis, v = nodes[b].*axis;
    if (std::isnan(u))
      return false;
    return std::isnan(v) || u < v;
  });
  std::vector<int> rank(count, -1);
  for (size_t r = 0; r < count; ++r)
    if (!std::isnan(nodes[order[r]].*axis))
      rank[order[r]] = static_cast<int>(r);
  return rank;
}

namespace {

// One axis of the placement square of aspect a (1 for y and z), running
// from a - a / sqrt 2 to a + a / sqrt 2: rank r of n spread evenly. A single
// node, or one without a rank, goes to the centre a.
double placeRank(int r, int n, double a)
{
  if (n < 2 || r < 0)
    return a;
  // With n = 3 and a = 1 the ranks 0, 1, 2 go to about 0.293, 1 and 1.707. In the plane with
  // aspect 1, the corners of that square lie on the unit circle around (1, 1).
  return r * (kSqrt2 * a) / (n - 1) + a - kInvSqrt2 * a;
}

// The nodes' range along one axis mapped onto that side of the placement
// square; an empty range, or a non-finite value, at the centre a.
void placeRange(std::vector<hed::Node> &nodes, int n, double hed::Node::*axis, double a)
{
  double lo = INFINITY, hi = -INFINITY;
  for (int k = 0; k < n; ++k) {
    const double v = nodes[static_cast<size_t>(k)].*axis;
    // Infinite values are kept out of the range, since one of them would make it infinite and send
    // the whole axis to the centre.
    if (std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  const double range = hi - lo;
  for (int k = 0; k < n; ++k) {
    double &v = nodes[static_cast<size_t>(k)].*axis;
    if (!std::isfinite(v) || !(range > 0.0) || !std::isfinite(range))
      v = a;
    else
      v = (v - lo) * (kSqrt2 * a) / range + a - kInvSqrt2 * a;
  }
}

} // namespace

void Shape::preUniformize(std::vector<hed::Node> &nodes, int n)
{
  n = std::min(n, static_cast<int>(nodes.size()));
  if (n <= 0)
    return;
  // Each axis is ranked separately, so nodes sharing an x value still get different x positions,
  // in node order.
  const std::vector<int> rx = tensa_ranks(nodes, n, &hed::Node::x);
  const std::vector<int> ry = tensa_ranks(nodes, n, &hed::Node::y);
  for (int k = 0; k < n; ++k) {
    hed::Node &node = nodes[static_cast<size_t>(k)];
    node.x = placeRank(rx[static_cast<size_t>(k)], n, aspect);
    node.y = placeRank(ry[static_cast<size_t>(k)], n, 1.0);
    node.z = 0.0;
  }
}

void Shape::scale(std::vector<hed::Node> &nodes, int n)
{
  n = std::min(n, static_cast<int>(nodes.size()));
  if (n <= 0)
    return;
  placeRange(nodes, n, &hed::Node::x, aspect);
  placeRange(nodes, n, &hed::Node::y, 1.0);
  for (int k = 0; k < n; ++k)
    nodes[static_cast<size_t>(k)].z = 0.0;
}

// Same placement as in the plane with z ranked too; z has extent 2 in canonical units, so it takes
// the factor 1 where x and y take their aspects.
void Shape_3D::preUniformize(std::vector<hed::Node> &nodes, int n)
{
  n = std::min(n, static_cast<int>(nodes.size()));
  if (n <= 0)
    return;
  const std::vector<int> rx = tensa_ranks(nodes, n, &hed::Node::x);
  const std::vector<int> ry = tensa_ranks(nodes, n, &hed::Node::y);
  const std::vector<int> rz = tensa_ranks(nodes, n, &hed::Node::z);
  for (int k = 0; k < n; ++k) {
    hed::Node &node = nodes[static_cast<size_t>(k)];
    const size_t kk = static_cast<size_t>(k);
    node.x = placeRank(rx[kk], n, aspectX);
    node.y = placeRank(ry[kk], n, aspectY);
    node.z = placeRank(rz[kk], n, 1.0);
  }
}

void Shape_3D::scale(std::vector<hed::Node> &nodes, int n)
{
  n = std::min(n, static_cast<int>(nodes.size()));
  if (n <= 0)
    return;
  placeRange(nodes, n, &hed::Node::x, aspectX);
  placeRange(nodes, n, &hed::Node::y, aspectY);
  placeRange(nodes, n, &hed::Node::z, 1.0);
}

// ---------------------------------------------------------------- regions

Disk::Disk(float r, float cx, float cy)
{
  aspect = 1.0f;
  scaleFactor = r;
  // Canonical 0 to 2 has to cover the diameter: with r = 5 and cx = 10 the offset is 5, so 0, 1
  // and 2 map to 5, 10 and 15.
  offsetX = cx - r;
  offsetY = cy - r;
}

double Disk::fd_compute(double x, double y)
{
  return std::sqrt((x - 1) * (x - 1) + (y - 1) * (y - 1)) - 1;
}

double Disk::fd_disk(double x, double y, double r, double cx, double cy)
{
  return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r;
}

Square::Square(float side, float x0, float y0)
{
  aspect = 1.0f;
  scaleFactor = side * 0.5f;
  offsetX = x0;
  offsetY = y0;
}

double Square::fd_compute(double x, double y)
{
  // The nearest side decides: the centre gives -1 and a point on a side 0. Beyond a corner it is
  // the larger overshoot along one axis, so (2.3, 2.1) gives 0.3.
  return -std::min(std::min(x, 2 - x), std::min(y, 2 - y));
}

Rectangle::Rectangle(float x1, float y1, float x2, float y2)
{
  // The height is the divisor and the unit, so y1 and y2 must differ, and the first corner has to
  // be the lower one on both axes for a positive size. From (0, 0) to (30, 10) the aspect is 3 and
  // scaleFactor 5, a canonical box of 6 by 2.
  aspect = (x2 - x1) / (y2 - y1);
  scaleFactor = (y2 - y1) * 0.5f;
  offsetX = x1;
  offsetY = y1;
}

double Rectangle::fd_compute(double x, double y)
{
  const double w = 2.0f * aspect;
  return -std::min(std::min(x, w - x), std::min(y, 2 - y));
}

double Rectangle::fd_rect(double x, double y, double x1, double y1, double x2, double y2)
{
  return -std::min(std::min(x - x1, x2 - x), std::min(y - y1, y2 - y));
}

Sphere::Sphere(float r, float cx, float cy, float cz)
{
  // Both aspects keep their default of 1, as the canonical sphere spans 0 to 2 on each axis.
  scaleFactor = r;
  offsetX = cx - r;
  offsetY = cy - r;
  offsetZ = cz - r;
}

double Sphere::fd_compute(double x, double y, double z)
{
  return std::sqrt((x - 1) * (x - 1) + (y - 1) * (y - 1) + (z - 1) * (z - 1)) - 1;
}

double Sphere::fd_sphere(double x, double y, double z, double r, double cx, double cy, double cz)
{
  return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz)) - r;
}

Cube::Cube(float side, float x0, float y0, float z0)
{
  scaleFactor = side * 0.5f;
  offsetX = x0;
  offsetY = y0;
  offsetZ = z0;
}

double Cube::fd_compute(double x, double y, double z)
{
  return -std::min({x, 2 - x, y, 2 - y, z, 2 - z});
}

RParallel::RParallel(float x1, float y1, float z1, float x2, float y2, float z2)
{
  // The z extent is the unit for all axes and must not be zero. A box of 30 by 20 by 10 gets
  // aspects 3 and 2 and scaleFactor 5, so it is 6 by 4 by 2 in canonical units.
  aspectX = (x2 - x1) / (z2 - z1);
  aspectY = (y2 - y1) / (z2 - z1);
  scaleFactor = (z2 - z1) * 0.5f;
  offsetX = x1;
  offsetY = y1;
  offsetZ = z1;
}

double RParallel::fd_compute(double x, double y, double z)
{
  const double wx = 2.0f * aspectX, wy = 2.0f * aspectY;
  return -std::min({x, wx - x, y, wy - y, z, 2 - z});
}

double RParallel::fd_rparallel(double x, double y, double z, double x1, double y1, double z1,
                               double x2, double y2, double z2)
{
  // Positive as soon as one coordinate leaves its interval; each lower bound has to be below its
  // upper one for an inside to exist.
  return -std::min({x - x1, x2 - x, y - y1, y2 - y, z - z1, z2 - z});
}

} // namespace TenSaSpace
