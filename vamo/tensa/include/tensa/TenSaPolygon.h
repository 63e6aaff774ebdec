// A region bounded by a closed polygon: its bounding box scaled to height 2
// and width 2 * aspect, the signed distance to the nearest side or vertex
// (negative inside, by winding number), and placement in the square
// inscribed in the largest circle found inside on a grid.
#ifndef TENSA_TENSAPOLYGON_H
#define TENSA_TENSAPOLYGON_H

#include <vector>

#include "tensa/TenSaShape.h"

namespace TenSaSpace {

class Polygon final : public Shape {
public:
  // The square (0, 0), (0, 100), (100, 100), (100, 0).
  Polygon();
  // Vertices in world coordinates, each with x and y first.
  explicit Polygon(const std::vector<std::vector<double>> &vertices);

  // At least three vertices, no two closer than 1e-6 on both axes.
  static bool CheckPolygon(const std::vector<std::vector<double>> &vertices);
  // Appends the first vertex when the ring is not closed yet.
  void close();

  double fd_compute(double x, double y) override;
  static double fd_poly(const std::vector<double> &xl, const std::vector<double> &yl, int n,
                        double x, double y);
  static bool isInPoly(double x, double y, const std::vector<double> &xl,
                       const std::vector<double> &yl);
  static double isLeft(double x0, double y0, double x1, double y1, double x2, double y2);
  // Radius set to 0 first; the centre only when a grid point inside is found.
  void findInscribedCircle(double *cx, double *cy, double *r);

  void preUniformize(std::vector<hed::Node> &nodes, int n) override;
  void scale(std::vector<hed::Node> &nodes, int n) override;

  std::vector<double> xs; // canonical, closing vertex included
  std::vector<double> ys;
  int vertexCount = 0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0; // world bounding box

private:
  void build(const std::vector<std::vector<double>> &vertices);
  // The placement square's centre and side: the inscribed circle's, or the
  // canonical box's centre with side 0 when no grid point is inside.
  void placement(double *cx, double *cy, double *side);
};

} // namespace TenSaSpace

#endif
