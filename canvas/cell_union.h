#pragma once

#include <vector>

#include "canvas/convex_clip.h"
#include "canvas/stroke_lines.h"

// A contested pixel's coverage, cell by cell: in each cell every line near it is its tangent
// half-plane, and the cell's covered part the union of those half-planes.
namespace coverage {

// A contested pixel's cells across: at least two, and more for a narrow pen, so that the rims'
// error 0.24 / (k^2 r) stays below 0.048 of the pixel (12 levels of coverage, 7.5 of grey
// over white) where k^2 r >= kRimBound, and a cell reaches at most a quarter of the pen from
// its centre (no line's far edge enters it) where k >= sqrt(2) / r.
constexpr int kLeastCellsAcross = 2;
constexpr double kRimBound = 5;

inline int CellsAcross(double r) {
  const double across = std::max(std::sqrt(kRimBound / r), 2 * kHalfDiagonal / r);
  return std::max(kLeastCellsAcross, static_cast<int>(std::ceil(across)));
}

// Kept from one pixel to the next, so that a warm stroke allocates nothing.
struct CellBuffers {
  std::vector<Vertex> polygon, clipped;
};

// The coverage, 0 to 255, of the union of the strokes of `near` (half a pen `r`) over pixel
// (x, y), cell by cell, `cells` across.
int UnionLevel(int x, int y, const std::vector<const Line*>& near, double r, int cells,
               CellBuffers& buffers);

}  // namespace coverage
