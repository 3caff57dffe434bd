#pragma once

#include <vector>

#include "canvas/convex_clip.h"
#include "canvas/stroke_lines.h"

// A contested pixel's coverage, cell by cell: in each cell every line near it is its tangent
// half-plane, and the cell's covered part the union of those half-planes.
namespace coverage {

// A contested pixel's cells across: at least two, and more for a narrow pen, so that the rims'
// error 0.24 / (k^2 r) stays below 0.06 of the pixel (15 levels of coverage, 9.6 of grey over
// white) before their shortfall is taken off where k^2 r >= kRimBound (after it, the reference
// test's strokes come within 4 grey levels at every ratio), and a cell reaches at most a
// quarter of the pen from its centre (no line's far edge enters it) where k >= sqrt(2) / r. The
// 2-px pen gets 2 x 2 cells from ratio 1 up.
constexpr int kLeastCellsAcross = 2;
constexpr double kRimBound = 4;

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
