#pragma once

// Convex polygons clipped by half-planes, for the parts of a pixel or a cell that several
// lines' strokes leave uncovered.
namespace coverage {

struct Vertex {
  double x, y;
};

// Keeps of the convex polygon `in` (`count` vertices) the part where nx x + ny y >= e, in `out`;
// returns how many vertices that has, at most one more.
int KeepAbove(const Vertex* in, int count, double nx, double ny, double e, Vertex* out);

// The area of a polygon of `count` vertices.
double Area(const Vertex* polygon, int count);

}  // namespace coverage
