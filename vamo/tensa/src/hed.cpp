// The half-edge layer over CGAL's Delaunay triangulation (exact predicates,
// inexact constructions). Only this file sees CGAL.
#include "tensa/hed.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <utility>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<hed::Node *, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

} // namespace

namespace hed {

Triangulation::Triangulation() = default;
Triangulation::~Triangulation() = default;

void Triangulation::cleanAll()
{
  leading.clear();
  edges.clear();
}

void Triangulation::createDelaunay(std::vector<Node *>::iterator first,
                                   std::vector<Node *>::iterator last)
{
  cleanAll();
  std::vector<std::pair<Kernel::Point_2, Node *>> points;
  for (auto it = first; it != last; ++it) {
    Node *n = *it;
    if (n && std::isfinite(n->x) && std::isfinite(n->y))
      points.emplace_back(Kernel::Point_2(n->x, n->y), n);
  }
  if (points.size() < 3)
    return;
  Delaunay dt;
  // Range insertion sorts the points spatially in a fixed way: the same
  // points give the same triangulation and the same face order.
  dt.insert(points.begin(), points.end());
  if (dt.dimension() < 2)
    return;
  edges.resize(3 * static_cast<size_t>(dt.number_of_faces()));
  leading.reserve(static_cast<size_t>(dt.number_of_faces()));
  size_t at = 0;
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    Edge *e = &edges[at];
    for (int i = 0; i < 3; ++i) {
      e[i].source = f->vertex(i)->info(); // faces list their vertices counter-clockwise
      e[i].next = &e[(i + 1) % 3];
    }
    leading.push_back(e);
    at += 3;
  }
}

} // namespace hed
