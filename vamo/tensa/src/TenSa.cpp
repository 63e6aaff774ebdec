/*
 * Pushes points apart along short bars until the largest step of an interior node is small, in a
 * plane and a solid variant that share the nodes, the bars and the converged flag. Loading copies
 * the points, lets the region place them, triangulates and collects the bars. An update then
 * decides from the previous displacement whether to triangulate again, clears the accumulators and
 * moves the nodes, in that order. The relaxation runs in the region's canonical coordinates; the
 * output methods apply its scale and offset. A node's id equals its index, which is how bars,
 * forces and reference positions line up.
 */
#include "tensa/TenSa.h"

#include <algorithm>
#include <cmath>

namespace TenSaSpace {

TenSa::TenSa() = default;

TenSa::~TenSa()
{
  cleanAll();
}

double TenSa::sum(const std::vector<double> &v)
{
  double s = 0.0;
  for (double x : v)
    s += x;
  return s;
}

double TenSa::euclDistance(int i, int j) const
{
  const hed::Node &a = nodes[static_cast<size_t>(i)], &b = nodes[static_cast<size_t>(j)];
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Distance from the node's reference position, which retriangulate() resets to the current one; it
// therefore accumulates over iterations instead of measuring a single step.
double TenSa::euclDispl(int i) const
{
  const hed::Node &a = nodes[static_cast<size_t>(i)], &b = referenceNodes[static_cast<size_t>(i)];
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

double TenSa::euclDistance_3D(int i, int j) const
{
  const hed::Node &a = nodes[static_cast<size_t>(i)], &b = nodes[static_cast<size_t>(j)];
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

double TenSa::euclDispl_3D(int i) const
{
  const hed::Node &a = nodes[static_cast<size_t>(i)], &b = referenceNodes[static_cast<size_t>(i)];
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

// ---------------------------------------------------------------- loading

void TenSa::load(int count, int stride, const float *values, int dims)
{
  // The half-edges point into nodes, so they are dropped before the resize below can move that
  // storage.
  cleanAll();
  // Unusable input becomes an empty space: with a count of 0 the loop below does not read values,
  // and the later steps find no nodes.
  if (count < 0 || !values || stride < dims)
    count = 0;
  pointCount = count;
  const size_t n = static_cast<size_t>(count);
  nodes.resize(n);
  referenceNodes.resize(n);
  nodePointers.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const float *v = values + k * static_cast<size_t>(stride);
    nodes[k] = hed::Node(v[0], v[1], dims == 3 ? v[2] : 0.0, static_cast<int>(k));
    // Taken before the region places the nodes, so until the first rebuild displacements are
    // measured from the coordinates as loaded.
    referenceNodes[k] = nodes[k];
    // Stays valid because nodes already has its final size here; later code assigns to its
    // elements but must not resize it without refilling these pointers.
    nodePointers[k] = &nodes[k];
  }
  forces.resize(n, std::vector<double>(static_cast<size_t>(dims), 0.0));
}

// Placement has to come before triangulation, since the bars are chosen by canonical length. With
// a null region the loaded coordinates are used as they are.
void TenSa::set_points(int count, int stride, const float *values, Shape *region,
                       bool preUniformize)
{
  shape2D = region;
  load(count, stride, values, 2);
  if (region) {
    if (preUniformize)
      region->preUniformize(nodes, pointCount);
    else
      region->scale(nodes, pointCount);
  }
  createDelaunay(nodePointers.begin(), nodePointers.end());
  getEdgeVector();
}

void TenSa::set_points_3D(int count, const float *values, Shape_3D *region, bool preUniformize)
{
  shape3D = region;
  load(count, 3, values, 3);
  if (region) {
    if (preUniformize)
      region->preUniformize(nodes, pointCount);
    else
      region->scale(nodes, pointCount);
  }
  createDelaunay(nodePointers.begin(), nodePointers.end());
  getEdgeVector_3D();
}

// ---------------------------------------------------------------- bars

void TenSa::getEdgeVector()
{
  // Splits each triangle into its three sides and keeps those shorter than kMaxBar. The smaller
  // index goes first, so a side seen from two triangles as (5, 2) and (2, 5) is stored as {2, 5}
  // both times and can be recognised as a duplicate.
  bars.clear();
  for (hed::Edge *e : getLeadingEdges()) {
    const hed::Edge *e2 = e->getNextEdgeInFace();
    const int a = e->getSourceNode()->id, b = e2->getSourceNode()->id,
              c = e2->getNextEdgeInFace()->getSourceNode()->id;
    const int pairs[3][2] = {{a, b}, {a, c}, {b, c}};
    for (const auto &p : pairs)
      if (euclDistance(p[0], p[1]) < kMaxBar)
        bars.push_back({std::min(p[0], p[1]), std::max(p[0], p[1])});
  }
  removeDuplicateEdges();
}

// Works on the x-y triangulation, and the length limit also ignores z. The centroid test uses
// shape2D, which set_points() sets and set_points_3D() leaves alone.
void TenSa::getEdgeVector_3D()
{
  bars.clear();
  for (hed::Edge *e : getLeadingEdges()) {
    const hed::Edge *e2 = e->getNextEdgeInFace();
    const hed::Node *na = e->getSourceNode(), *nb = e2->getSourceNode(),
                    *nc = e2->getNextEdgeInFace()->getSourceNode();
    // Without a plane region every triangle counts.
    if (shape2D && !(shape2D->fd_compute((na->x + nb->x + nc->x) / 3, (na->y + nb->y + nc->y) / 3) <
                     kInterior))
      continue;
    const int a = na->id, b = nb->id, c = nc->id;
    const int pairs[3][2] = {{a, b}, {a, c}, {b, c}};
    for (const auto &p : pairs)
      if (euclDistance(p[0], p[1]) < kMaxBar)
        bars.push_back({std::min(p[0], p[1]), std::max(p[0], p[1])});
  }
}

void TenSa::removeDuplicateEdges()
{
  // std::unique removes neighbouring equals only, hence the sort. A bar left in twice would push
  // its two nodes twice.
  std::sort(bars.begin(), bars.end());
  bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
}

// ---------------------------------------------------------------- iterations

void TenSa::retriangulate(bool threeD)
{
  // Reads the maximum left by the previous iteration: with kRetriangulate at 0.1, a rebuild needs
  // some node to be more than 0.05 from its reference. The reference positions move along with the
  // rebuild, so the next one is again measured from here.
  if (2 * maxDisplacement > kRetriangulate) {
    referenceNodes = nodes;
    createDelaunay(nodePointers.begin(), nodePointers.end());
    if (threeD)
      getEdgeVector_3D();
    else
      getEdgeVector();
  }
}

bool TenSa::update()
{
  // Has to precede resetPhysicalModel(), which zeroes the displacement this decision rests on.
  retriangulate(false);
  resetPhysicalModel();
  updatePositions();
  // With the default tolerance of 0.0016 this holds once the largest interior step is below
  // 0.0008. It also holds when no node counts as interior, as the maximum then stays 0. The flag
  // keeps later calls returning true, although they still move the nodes.
  if (tolerance > 2 * maxInteriorStep) {
    convergedFlag = 1;
    return true;
  }
  return convergedFlag != 0;
}

bool TenSa::update_3D()
{
  retriangulate(true);
  resetPhysicalModel_3D();
  updatePositions_3D();
  if (tolerance > 2 * maxInteriorStep) {
    convergedFlag = 1;
    return true;
  }
  return convergedFlag != 0;
}

void TenSa::resetPhysicalModel()
{
  maxDisplacement = 0;
  maxInteriorStep = 0;
  // assign() sets the length as well as the zeros, so force vectors left from a load with another
  // dimension get the right size.
  for (size_t k = 0; k < static_cast<size_t>(pointCount); ++k)
    forces[k].assign(2, 0.0);
  barWeights2D.clear();
  barLengths.clear();
  lengthPowers2D.clear();
}

void TenSa::resetPhysicalModel_3D()
{
  maxDisplacement = 0;
  maxInteriorStep = 0;
  for (size_t k = 0; k < static_cast<size_t>(pointCount); ++k)
    forces[k].assign(3, 0.0);
  barWeights3D.clear();
  barLengths.clear();
  lengthPowers3D.clear();
}

// Two passes over the bars are needed because the rest length depends on the sum over all of them;
// forces are gathered completely before any node moves.
void TenSa::updatePositions()
{
  for (const auto &b : bars) {
    const hed::Node &p = nodes[static_cast<size_t>(b[0])], &q = nodes[static_cast<size_t>(b[1])];
    const double dx = p.x - q.x, dy = p.y - q.y;
    const double L = std::sqrt(dx * dx + dy * dy);
    barWeights2D.push_back(fh(p.x, p.y));
    barLengths.push_back(L);
    lengthPowers2D.push_back(L * L);
  }
  weightSum2D = sum(barWeights2D);
  powerSum2D = sum(lengthPowers2D);
  for (size_t i = 0; i < bars.size(); ++i) {
    const double L = barLengths[i];
    if (!(L > 0.0))
      continue; // coincident nodes: no direction to push along
    const size_t a = static_cast<size_t>(bars[i][0]), c = static_cast<size_t>(bars[i][1]);
    // The rest length is 1.2 times the root mean square bar length, as fh() is 1 everywhere. If
    // all bars are 0.1 long, L0 is 0.12 and F is 0.02, which moves a node by 0.004 per bar at time
    // step 0.2. Without bars the loop does not run, so the division by a zero weight sum is not
    // reached.
    const double L0 =
        kForceScale * std::sqrt(barWeights2D[i]) * std::sqrt(powerSum2D / weightSum2D);
    // Bars longer than L0 give no force, so nodes are not pulled together.
    const double F = std::max(0.0, L0 - L);
    const double fx = F * (nodes[a].x - nodes[c].x) / L, fy = F * (nodes[a].y - nodes[c].y) / L;
    forces[a][0] += fx;
    forces[a][1] += fy;
    forces[c][0] -= fx;
    forces[c][1] -= fy;
  }
  for (int k = 0; k < pointCount; ++k) {
    hed::Node &n = nodes[static_cast<size_t>(k)];
    const double sx = kTimeStep * forces[static_cast<size_t>(k)][0],
                 sy = kTimeStep * forces[static_cast<size_t>(k)][1];
    n.x += sx;
    n.y += sy;
    n.z = 0.0;
    // Without a region every node is interior and stays where it goes.
    const double s = shape2D ? shape2D->fd_compute(n.x, n.y) : 2 * kInterior;
    if (s > 0) {
      // Forward differences estimate the gradient, and both are taken before the node moves. On
      // the square, (2.01, 1) has s = 0.01 and a gradient of about (1, 0), which returns it to x =
      // 2.
      const double e = kGradientStep;
      const double gx = (shape2D->fd_compute(n.x + e, n.y) - s) / e;
      const double gy = (shape2D->fd_compute(n.x, n.y + e) - s) / e;
      n.x -= s * gx;
      n.y -= s * gy;
      n.z = 0.0;
    }
    // Measured after the projection, so it reflects where the node ended up. The test below uses s
    // from before it, which keeps projected nodes and those close to the boundary out of the
    // convergence measure.
    const double displacement = euclDispl(k);
    if (s < kInterior)
      maxInteriorStep = std::max(maxInteriorStep, std::sqrt(sx * sx + sy * sy));
    maxDisplacement = std::max(maxDisplacement, displacement);
  }
}

// Solid counterpart of updatePositions(): z takes part in lengths, forces and projection, and is
// kept instead of being zeroed.
void TenSa::updatePositions_3D()
{
  for (const auto &b : bars) {
    const hed::Node &p = nodes[static_cast<size_t>(b[0])], &q = nodes[static_cast<size_t>(b[1])];
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
    barWeights3D.push_back(fh_3D(p.x, p.y, p.z));
    barLengths.push_back(L);
    lengthPowers3D.push_back(L * L * L);
  }
  weightSum3D = sum(barWeights3D);
  powerSum3D = sum(lengthPowers3D);
  for (size_t i = 0; i < bars.size(); ++i) {
    const double L = barLengths[i];
    if (!(L > 0.0))
      continue;
    const size_t a = static_cast<size_t>(bars[i][0]), c = static_cast<size_t>(bars[i][1]);
    // Cubes and cube roots replace squares and square roots, so the result is still a length: bars
    // that are all 0.1 long again give 0.12.
    const double L0 =
        kForceScale * std::cbrt(barWeights3D[i]) * std::cbrt(powerSum3D / weightSum3D);
    const double F = std::max(0.0, L0 - L);
    const double f[3] = {F * (nodes[a].x - nodes[c].x) / L, F * (nodes[a].y - nodes[c].y) / L,
                         F * (nodes[a].z - nodes[c].z) / L};
    for (size_t d = 0; d < 3; ++d) {
      forces[a][d] += f[d];
      forces[c][d] -= f[d];
    }
  }
  for (int k = 0; k < pointCount; ++k) {
    hed::Node &n = nodes[static_cast<size_t>(k)];
    const std::vector<double> &fk = forces[static_cast<size_t>(k)];
    const double sx = kTimeStep * fk[0], sy = kTimeStep * fk[1], sz = kTimeStep * fk[2];
    n.x += sx;
    n.y += sy;
    n.z += sz;
    const double s = shape3D ? shape3D->fd_compute(n.x, n.y, n.z) : 2 * kInterior;
    if (s > 0) {
      const double e = kGradientStep;
      const double gx = (shape3D->fd_compute(n.x + e, n.y, n.z) - s) / e;
      const double gy = (shape3D->fd_compute(n.x, n.y + e, n.z) - s) / e;
      const double gz = (shape3D->fd_compute(n.x, n.y, n.z + e) - s) / e;
      n.x -= s * gx;
      n.y -= s * gy;
      n.z -= s * gz;
    }
    const double displacement = euclDispl_3D(k);
    if (s < kInterior)
      maxInteriorStep = std::max(maxInteriorStep, std::sqrt(sx * sx + sy * sy + sz * sz));
    maxDisplacement = std::max(maxDisplacement, displacement);
  }
}

// ---------------------------------------------------------------- output

void TenSa::get_points_scaled(float *out) const
{
  if (pointCount < 1 || !out)
    return;
  // Without a region the mapping is the identity, matching the loading step that left such points
  // unplaced.
  const double sf = shape2D ? shape2D->scaleFactor : 1.0;
  const double ox = shape2D ? shape2D->offsetX : 0.0, oy = shape2D ? shape2D->offsetY : 0.0;
  for (size_t k = 0; k < static_cast<size_t>(pointCount); ++k) {
    out[2 * k] = static_cast<float>(ox + sf * nodes[k].x);
    out[2 * k + 1] = static_cast<float>(oy + sf * nodes[k].y);
  }
}

void TenSa::get_points_scaled_3D(float *out) const
{
  if (pointCount < 1 || !out)
    return;
  const double sf = shape3D ? shape3D->scaleFactor : 1.0;
  const double ox = shape3D ? shape3D->offsetX : 0.0, oy = shape3D ? shape3D->offsetY : 0.0,
               oz = shape3D ? shape3D->offsetZ : 0.0;
  for (size_t k = 0; k < static_cast<size_t>(pointCount); ++k) {
    out[3 * k] = static_cast<float>(ox + sf * nodes[k].x);
    out[3 * k + 1] = static_cast<float>(oy + sf * nodes[k].y);
    out[3 * k + 2] = static_cast<float>(oz + sf * nodes[k].z);
  }
}

} // namespace TenSaSpace
