// Regions of the spring relaxation space. Each works in canonical
// coordinates of its own (a disk of radius 1 centred at (1, 1), the square
// [0, 2]^2, a rectangle [0, 2a] x [0, 2], and their solid counterparts):
// the signed distance to its boundary (negative inside), the placement of
// points inside it by rank (preUniformize) or by position (scale), and the
// mapping back to world coordinates, world = offset + scaleFactor * canonical.
#ifndef TENSA_TENSASHAPE_H
#define TENSA_TENSASHAPE_H

#include <vector>

#include "tensa/hed.h"

namespace TenSaSpace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kInvSqrt2 = 0.7071067811865476;

class Shape {
public:
  virtual double fd_compute(double x, double y) = 0;
  // Place the first n nodes inside the region, z = 0.
  virtual void preUniformize(std::vector<hed::Node> &nodes, int n);
  virtual void scale(std::vector<hed::Node> &nodes, int n);

  float aspect = 1.0f;
  float scaleFactor = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;

protected:
  ~Shape() = default; // deleted through its own type
};

class Shape_3D {
public:
  virtual double fd_compute(double x, double y, double z) = 0;
  virtual void preUniformize(std::vector<hed::Node> &nodes, int n);
  virtual void scale(std::vector<hed::Node> &nodes, int n);

  float aspectX = 1.0f;
  float aspectY = 1.0f;
  float scaleFactor = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float offsetZ = 0.0f;

protected:
  ~Shape_3D() = default;
};

class Disk final : public Shape {
public:
  Disk(float r, float cx, float cy);
  double fd_compute(double x, double y) override;
  static double fd_disk(double x, double y, double r, double cx, double cy);
};

class Square final : public Shape {
public:
  Square(float side, float x0, float y0);
  double fd_compute(double x, double y) override;
};

class Rectangle final : public Shape {
public:
  Rectangle(float x1, float y1, float x2, float y2);
  double fd_compute(double x, double y) override;
  static double fd_rect(double x, double y, double x1, double y1, double x2, double y2);
};

class Sphere final : public Shape_3D {
public:
  Sphere(float r, float cx, float cy, float cz);
  double fd_compute(double x, double y, double z) override;
  static double fd_sphere(double x, double y, double z, double r, double cx, double cy, double cz);
};

class Cube final : public Shape_3D {
public:
  Cube(float side, float x0, float y0, float z0);
  double fd_compute(double x, double y, double z) override;
};

class RParallel final : public Shape_3D {
public:
  RParallel(float x1, float y1, float z1, float x2, float y2, float z2);
  double fd_compute(double x, double y, double z) override;
  static double fd_rparallel(double x, double y, double z, double x1, double y1, double z1,
                             double x2, double y2, double z2);
};

// Rank of every node's coordinate along one axis (ties in node order; a
// non-number gets -1).
std::vector<int> tensa_ranks(const std::vector<hed::Node> &nodes, int n, double hed::Node::*axis);

} // namespace TenSaSpace

#endif
