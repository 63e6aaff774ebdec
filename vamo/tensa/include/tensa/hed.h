// A small half-edge view of a planar Delaunay triangulation: the nodes a
// caller owns, and per finite triangle three half-edges in counter-clockwise
// order. Built over CGAL in one translation unit; no process-wide state.
#ifndef TENSA_HED_H
#define TENSA_HED_H

#include <memory>
#include <vector>

namespace hed {

struct Node {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0; // not triangulated
  int id = 0;

  Node() = default;
  Node(double x_, double y_, double z_ = 0.0, int id_ = 0) : x(x_), y(y_), z(z_), id(id_) {}
};

class Edge {
public:
  // The caller's node the half-edge starts from.
  Node *getSourceNode() const { return source; }
  // The next half-edge of the same triangle, counter-clockwise.
  Edge *getNextEdgeInFace() const { return next; }

private:
  friend class Triangulation;
  Node *source = nullptr;
  Edge *next = nullptr;
};

class Triangulation {
public:
  Triangulation();
  ~Triangulation();
  Triangulation(const Triangulation &) = delete;
  Triangulation &operator=(const Triangulation &) = delete;

  // Drops the old triangulation and triangulates the nodes' x and y as they
  // are now. Nodes with a non-finite coordinate are left out; of coincident
  // nodes one takes part; fewer than three distinct nodes, or all collinear,
  // give no triangles. The same points give the same triangles in the same
  // order.
  void createDelaunay(std::vector<Node *>::iterator first, std::vector<Node *>::iterator last);
  // Drops the triangulation.
  void cleanAll();

  // One half-edge per finite triangle.
  const std::vector<Edge *> &getLeadingEdges() const { return leading; }

private:
  std::vector<Edge> edges; // three per triangle, never reallocated while in use
  std::vector<Edge *> leading;
};

} // namespace hed

#endif
