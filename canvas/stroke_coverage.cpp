#include "canvas/stroke_coverage.h"

#include <QPointF>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

// The method. The stroke of one line from A to B is every point within r, half the pen, of the
// segment AB: a rectangle with a half disc at each end. Take a pixel whose centre P lies at
// distance d from the segment, with Q the segment's point nearest to P and n the unit normal
// from Q towards P. Near the pixel, the stroke is taken to be the band of points whose offset
// along n from Q lies within r: that is exact beside the segment, and past its ends it is the
// band tangent to the end's disc. The pixel's coverage is the part of its unit square inside
// that band.
//
// That part follows from how the square's area spreads along n. The offset along n of a point
// spread evenly over the square is the sum of two even offsets, of widths a = |n.x| and
// b = |n.y|, so its density is a trapezoid over [-(a+b)/2, (a+b)/2], flat over [-|a-b|/2,
// |a-b|/2]. With F(s) the area on the near side of the line at offset s from the centre
// (AreaBelow), the band [-d-r, -d+r] covers F(r - d) - F(-r - d) of the pixel.
//
// A polyline's coverage is, at each pixel, the largest of its lines' coverages, as the canvas
// composes a stroke's pieces. So joins and ends are round. What it approximates: a disc's rim
// by its tangent less the rim's mean shortfall over the pixel (exact for a straight edge), and,
// where the strokes of two lines each cover part of a pixel, their union by the larger part,
// which falls short at the inner corner of a turn sharper than about 120 degrees.
//
// Invariants: a pixel whose centre is farther than r + sqrt(1/2) from every line is not
// written (no corner of it reaches the stroke), and coverage never exceeds 255.

namespace {

constexpr double kHalfDiagonal = 0.70710678118654752;  // of a pixel: the farthest its corners lie

// The part of a unit square on the near side of a line at offset `s` from its centre, for a
// normal with components of sizes `a` >= `b` (a*a + b*b == 1).
double AreaBelow(double s, double a, double b) {
  const double half = 0.5 * (a + b);  // the square's reach along the normal
  const double flat = 0.5 * (a - b);  // where its density stops being flat
  const double t = std::abs(s);
  double beyond;  // the area past offset |s|
  if (t >= half) {
    beyond = 0;
  } else if (t > flat) {
    beyond = (half - t) * (half - t) / (2 * a * b);  // b > 0 here, since t > flat
  } else {
    beyond = 0.5 - t / a;
  }
  return s >= 0 ? 1 - beyond : beyond;
}

// A normal's component sizes, larger first.
std::pair<double, double> Sizes(double nx, double ny) {
  const double x = std::abs(nx), y = std::abs(ny);
  return x >= y ? std::pair(x, y) : std::pair(y, x);
}

// Adds the coverage of the stroke of segment `a`-`b` (device pixels) into `mask` within `area`.
// Past each end the rim is taken to fall short of its tangent by `shortfall_a` or `shortfall_b`.
// With `after_line`, the line before ends at `a` with the same shortfall and has covered what
// lies past `a` just as this one would, so those pixels are passed over.
void CoverSegment(QPointF a, QPointF b, double r, double shortfall_a, double shortfall_b,
                  bool after_line, QImage& mask, const QRect& area) {
  const double reach = r + kHalfDiagonal;
  const double reach2 = reach * reach;
  // Centres nearer than this are covered whole; none are when the pen is thinner than a pixel.
  const double whole = r - kHalfDiagonal;
  const double whole2 = whole > 0 ? whole * whole : -1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double length2 = dx * dx + dy * dy;
  const double inv_length2 = length2 > 0 ? 1 / length2 : 0;  // a point: every t is 0
  const double length = std::sqrt(length2);
  const auto [side_a, side_b] = length > 0 ? Sizes(dy / length, dx / length) : std::pair(1.0, 0.0);

  // Rows whose centres lie within `reach` of the segment's height, within the area. The
  // bounds are clamped as doubles, so that far points give no integer overflow.
  const auto clamp_to = [](double v, int low, int high) {
    return static_cast<int>(std::clamp(v, double(low), double(high)));
  };
  const double top = std::ceil(std::min(a.y(), b.y()) - reach - 0.5);
  const double bottom = std::floor(std::max(a.y(), b.y()) + reach - 0.5);
  if (top > area.bottom() || bottom < area.top()) return;
  const int first_row = clamp_to(top, area.top(), area.bottom());
  const int last_row = clamp_to(bottom, area.top(), area.bottom());

  for (int y = first_row; y <= last_row; ++y) {
    const double centre_y = y + 0.5;
    // The part of the segment within `reach` of this row, across; columns within `reach` of it.
    double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    if (dy != 0) {
      double t0 = std::clamp((centre_y - reach - a.y()) / dy, 0.0, 1.0);
      double t1 = std::clamp((centre_y + reach - a.y()) / dy, 0.0, 1.0);
      const double x0 = a.x() + t0 * dx, x1 = a.x() + t1 * dx;
      left = std::min(x0, x1);
      right = std::max(x0, x1);
    }
    const double from = std::ceil(left - reach - 0.5), to = std::floor(right + reach - 0.5);
    if (from > area.right() || to < area.left()) continue;
    const int first_column = clamp_to(from, area.left(), area.right());
    const int last_column = clamp_to(to, area.left(), area.right());

    uchar* row = mask.scanLine(y);
    const double py = centre_y - a.y();
    for (int x = first_column; x <= last_column; ++x) {
      if (row[x] == 255) continue;  // covered whole already, by a line before
      const double px = x + 0.5 - a.x();
      // The nearest point of the segment is a + t (b - a); (vx, vy) runs from it to the centre.
      const double t = std::clamp((px * dx + py * dy) * inv_length2, 0.0, 1.0);
      if (after_line && t == 0) continue;
      const double vx = px - t * dx, vy = py - t * dy;
      const double d2 = vx * vx + vy * vy;
      if (d2 >= reach2) continue;
      int level = 255;
      if (d2 > whole2) {
        const double d = std::sqrt(d2);
        // Beside the segment the normal is its sides' and the edge is straight. Past an end it
        // points from the end to the centre (any normal will do on the end point itself).
        const bool beside = t > 0 && t < 1;
        const auto [na, nb] = beside  ? std::pair(side_a, side_b)
                              : d > 0 ? Sizes(vx / d, vy / d)
                                      : std::pair(1.0, 0.0);
        const double rim = beside ? r : r - (t == 0 ? shortfall_a : shortfall_b);
        // The band's far edge misses the pixel unless the pen is thinner than it.
        const double far_edge = -r - d;
        const double beyond = far_edge > -kHalfDiagonal ? AreaBelow(far_edge, na, nb) : 0;
        const double covered = AreaBelow(rim - d, na, nb) - beyond;  // 0 to 1
        level = static_cast<int>(covered * 255 + 0.5);
      }
      if (level > row[x]) row[x] = static_cast<uchar>(level);
    }
  }
}

bool IsFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// How much of a half disc the round join at `at` shows on the outside of the turn from `from`:
// (1 - cos) / 2 of the turn, 0 going straight on and 1 doubling back (or on a repeated point).
double TurnFraction(QPointF from, QPointF at, QPointF to) {
  const QPointF u = at - from, v = to - at;
  const double lengths = std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y());
  if (!(lengths > 0)) return 1;
  return 0.5 * (1 - QPointF::dotProduct(u, v) / lengths);
}

}  // namespace

void StrokeCoverage(const QPolygonF& polyline, qreal width, qreal ratio, QImage& mask,
                    const QRect& area) {
  StrokeCoverage(polyline, {}, width, ratio, mask, area);
}

void StrokeCoverage(const QPolygonF& polyline, std::span<const QPolygonF> /*earlier*/, qreal width,
                    qreal ratio, QImage& mask, const QRect& area) {
  assert(mask.format() == QImage::Format_Alpha8);
  assert(area.isEmpty() || mask.rect().contains(area));
  assert(std::isfinite(width) && width > 0);
  assert(std::isfinite(ratio) && ratio > 0);
  if (polyline.isEmpty() || area.isEmpty()) return;
  const double r = 0.5 * width * ratio;
  // A disc's rim falls short of its tangent by x^2 / 2r at x across; over a pixel's spread
  // across, whose variance is 1/12 whatever the direction, that is 1/24r at an end. A join
  // shows only part of its disc, and its rim falls short in proportion.
  const double end_shortfall = 1 / (24 * r);
  // One point is a dot, as a line of no length is.
  if (polyline.size() == 1) {
    const QPointF p = polyline[0] * ratio;
    if (IsFinite(p)) CoverSegment(p, p, r, end_shortfall, end_shortfall, false, mask, area);
    return;
  }
  const qsizetype last = polyline.size() - 1;
  double turn_at_a = 1;  // the first point is an end
  bool after_line = false;
  for (qsizetype i = 0; i < last; ++i) {
    const QPointF a = polyline[i] * ratio, b = polyline[i + 1] * ratio;
    const double turn_at_b =
        i + 1 == last ? 1 : TurnFraction(polyline[i], polyline[i + 1], polyline[i + 2]);
    const bool drawn = IsFinite(a) && IsFinite(b);
    if (drawn) {
      CoverSegment(a, b, r, end_shortfall * turn_at_a, end_shortfall * turn_at_b, after_line, mask,
                   area);
    }
    after_line = drawn;
    turn_at_a = turn_at_b;
  }
}
