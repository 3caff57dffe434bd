#include "canvas/cell_union.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "canvas/pixel_coverage.h"

namespace coverage {

namespace {

// The part of the square of side `side`, 1 / `cells`, centred at (cx, cy) that no line of `near`
// covers, each line taken as the half-plane of its stroke's edge nearest the centre: past its edge,
// at r less `shortfall` (a rim's, past an end) from the nearest point, along the normal n from
// there to the centre. `whole` and `partial2` say where a line covers all of the square and
// where none of it.
double Uncovered(double cx, double cy, int cells, double side, const std::vector<const Line*>& near,
                 double r, double shortfall, double whole, double partial2, CellBuffers& scratch) {
  // The first half-plane is kept aside: alone, its part of the square has a closed form.
  double first_nx = 0, first_ny = 0, first_e = 0;
  int partial = 0, count = 0;
  Vertex* outside = scratch.polygon.data();
  Vertex* clipped = scratch.clipped.data();
  for (const Line* line : near) {
    const Nearest n = NearestTo(*line, cx, cy);
    if (n.d2 >= partial2) continue;
    if (n.d2 <= whole * whole) return 0;
    const double d = std::sqrt(n.d2);
    const bool beside = n.t > 0 && n.t < 1;
    const double inv_d = 1 / d;
    const double nx = n.vx * inv_d, ny = n.vy * inv_d, e = (beside ? r : r - shortfall) - d;
    if (++partial == 1) {
      first_nx = nx, first_ny = ny, first_e = e;
      continue;
    }
    if (partial == 2) {
      const double h = 0.5 * side;
      const Vertex square[] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
      count = KeepAbove(square, 4, first_nx, first_ny, first_e, outside);
    }
    if (count >= 3) count = KeepAbove(outside, count, nx, ny, e, clipped);
    std::swap(outside, clipped);
    if (count < 3) return 0;
  }
  if (partial == 0) return side * side;
  if (partial == 1) {
    const auto [a, b] = Sizes(first_nx, first_ny);
    return side * side * (1 - AreaBelow(first_e * cells, a, b));
  }
  return Area(outside, count);
}

int Level(double uncovered) {
  const double covered = std::clamp(1 - uncovered, 0.0, 1.0);
  return static_cast<int>(covered * 255 + 0.5);
}

}  // namespace

int UnionLevel(int x, int y, const std::vector<const Line*>& near, double r, int cells,
               CellBuffers& scratch) {
  // Enough cells that a rim's error stays within its bound and no line's far edge enters one.
  assert(cells >= kLeastCellsAcross && cells * cells * r >= kRimBound * (1 - 1e-12) &&
         kHalfDiagonal / cells <= r / 2 * (1 + 1e-12));
  const double side = 1.0 / cells;
  const double reach = kHalfDiagonal * side;  // of a cell, from its centre
  const double whole = r - reach;             // >= 0, since a cell reaches at most half the pen
  const double partial2 = (r + reach) * (r + reach);
  const double shortfall = side * side / (24 * r);  // a disc's rim over a cell, as over a pixel
  // A convex polygon clipped by a half-plane gains at most one vertex.
  scratch.polygon.resize(4 + near.size());
  scratch.clipped.resize(4 + near.size());
  double uncovered = 0;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const double cx = x + (i + 0.5) * side, cy = y + (j + 0.5) * side;
      uncovered += Uncovered(cx, cy, cells, side, near, r, shortfall, whole, partial2, scratch);
    }
  }
  return Level(uncovered);
}

}  // namespace coverage
