// Spring relaxation space: spreads points uniformly over a region. The points
// are placed inside the region, joined by the short sides of their Delaunay
// triangulation, and moved by iterations of a spring model that only pushes;
// points pushed out are projected back along the gradient of the region's
// signed distance. The triangulation is rebuilt only when the points have
// moved far enough since the last one.
#ifndef TENSA_TENSA_H
#define TENSA_TENSA_H

#include <vector>

#include "tensa/TenSaShape.h"
#include "tensa/hed.h"

namespace TenSaSpace {

class TenSa : public hed::Triangulation {
public:
  TenSa();
  ~TenSa();

  // count points, point k at values[k * stride] and values[k * stride + 1];
  // placed by rank (preUniformize) or by position, then triangulated. The
  // region is not owned and must outlive the space's use.
  void set_points(int count, int stride, const float *values, Shape *region, bool preUniformize);
  // One iteration; true once converged (and from then on).
  bool update();
  // 2 floats per point, mapped back through the region.
  void get_points_scaled(float *out) const;

  // Three values per point; bars from the x-y triangulation.
  void set_points_3D(int count, const float *values, Shape_3D *region, bool preUniformize);
  bool update_3D();
  void get_points_scaled_3D(float *out) const;

  void set_tolerance(float t) { tolerance = t; }
  std::vector<std::vector<int>> get_edges() const { return bars; }

  double euclDistance(int i, int j) const;
  double euclDispl(int i) const;
  double euclDistance_3D(int i, int j) const;
  double euclDispl_3D(int i) const;
  static double sum(const std::vector<double> &v);
  static double fh(double, double) { return 1.0; }
  static double fh_3D(double, double, double) { return 1.0; }

  void getEdgeVector();
  void getEdgeVector_3D();
  void removeDuplicateEdges();
  void resetPhysicalModel();
  void resetPhysicalModel_3D();
  void updatePositions();
  void updatePositions_3D();

  // State, read by tests and callers that watch the relaxation.
  const std::vector<hed::Node> &getNodes() const { return nodes; }
  const std::vector<hed::Node> &getReferenceNodes() const { return referenceNodes; }
  double getMaxDisplacement() const { return maxDisplacement; }
  double getMaxInteriorStep() const { return maxInteriorStep; }

  static constexpr double kTimeStep = 0.2;
  static constexpr double kForceScale = 1.2;
  static constexpr double kGradientStep = 7.450503338701353e-9;
  static constexpr double kInterior = -0.0005;
  static constexpr double kRetriangulate = 0.1;
  static constexpr double kMaxBar = 0.2;

private:
  void load(int count, int stride, const float *values, int dims);
  void retriangulate(bool threeD);

  std::vector<hed::Node *> nodePointers;
  std::vector<hed::Node> nodes;
  std::vector<hed::Node> referenceNodes;
  Shape *shape2D = nullptr;
  Shape_3D *shape3D = nullptr;
  std::vector<std::vector<int>> bars;
  int pointCount = 0;
  std::vector<double> barWeights2D;
  double weightSum2D = 0;
  std::vector<double> barWeights3D;
  double weightSum3D = 0;
  std::vector<double> lengthPowers2D;
  double powerSum2D = 0;
  std::vector<double> lengthPowers3D;
  double powerSum3D = 0;
  std::vector<double> barLengths;
  std::vector<std::vector<double>> forces;
  double maxDisplacement = 0;
  double maxInteriorStep = 0;
  double tolerance = 0.0016;
  int convergedFlag = 0;
};

} // namespace TenSaSpace

#endif
