// An independent reference for a stroke's coverage: the part of each pixel within half the pen
// of a polyline, found row by row across the pixel, exactly along each row; and how far a
// stroke's mask is from it.
#pragma once

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QSize>

namespace coverage_reference {

// A coverage difference shows most on the lightest background: the pen's grey, 96, over white,
// 255, moves a pixel by 159 levels of grey between no coverage and whole.
inline constexpr double kGreyPerCoverageLevel = (255.0 - 96.0) / 255.0;
inline double Grey(int coverage_levels) { return coverage_levels * kGreyPerCoverageLevel; }

// The square of the distance from (px, py) to the segment ab.
double DistanceSquared(double px, double py, QPointF a, QPointF b);

// The reference: the part of each pixel within `r` of the polyline (device pixels). Only
// pixels whose centres lie within r + 1 of a line are found; farther ones are 0, and so must
// the stroke's be.
struct Reference {
  QImage level;  // Format_Grayscale8, the reference's coverage
  QImage near;   // Format_Grayscale8, 1 where the centre lies within r + 1 of the polyline
  Reference(const QPolygonF& device, double r, QSize size);
};

// How far `mask`, the stroke of `polyline` (device-independent pixels) at `ratio`, is from the
// reference, and whether it wrote a pixel beyond the pen's reach.
struct Difference {
  int most = 0;  // levels of coverage
  int x = 0, y = 0, got = 0, want = 0;
  int covered = 0;  // pixels the reference covers in part or whole
  int beyond = 0;   // pixels written farther than the pen's reach
};
Difference Compare(const QImage& mask, const QPolygonF& polyline, double width, double ratio);

}  // namespace coverage_reference
