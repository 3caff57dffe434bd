#include "window/stroke_rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// How far the control points of a quarter circle's cubic lie from its ends, per radius.
constexpr qreal kKappa = 0.5522847498;

// Outline points are placed on this grid of device pixels, as the raster engine does.
constexpr double kGrid = 64;

// How near a whole number of 1/256 pixel an area must be to count as one.
constexpr double kSlack = 1e-6;

// Device coordinates beyond this the raster engine clips before it fills.
constexpr qreal kCoordinateLimit = (1 << 23) - 1;

struct Cubic {
  QPointF p1, p2, p3, p4;

  // The two halves, split at the middle of the parameter.
  std::pair<Cubic, Cubic> Split() const {
    const auto mid = [](QPointF a, QPointF b) { return (a + b) * .5; };
    const QPointF p12 = mid(p1, p2), p23 = mid(p2, p3), p34 = mid(p3, p4);
    const QPointF p123 = mid(p12, p23), p234 = mid(p23, p34);
    const QPointF m = mid(p123, p234);
    return {{p1, p12, p123, m}, {m, p234, p34, p4}};
  }
};

}  // namespace

bool StrokeRasterizer::Handles(qreal width, qreal ratio, const QRectF& bounds) {
  if (!(width * ratio > 1)) return false;
  const qreal limit = kCoordinateLimit / ratio - width;
  for (const qreal v : {bounds.left(), bounds.right(), bounds.top(), bounds.bottom()}) {
    if (!(std::abs(v) < limit)) return false;  // so also where it is not a number
  }
  return true;
}

void StrokeRasterizer::Stroke(const QPolygonF& points, qreal width, qreal ratio, QImage& mask,
                              const QRect& area) {
  half_width_ = width / 2;
  // The painter flattens curves to a quarter of a device pixel.
  curve_tolerance_ = 0.25 / ratio;
  Outline(points);
  bool finite = true;
  // Halves away from zero, as the engine rounds.
  const auto on_grid = [&](qreal v) {
    const qreal scaled = v * ratio * kGrid;
    return (scaled < 0 ? -std::floor(0.5 - scaled) : std::floor(scaled + 0.5)) / kGrid;
  };
  for (QPointF& p : outline_) {
    p = QPointF(on_grid(p.x()), on_grid(p.y()));
    finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
  }
  // A point that is not a number draws nothing, rather than edges that cannot be placed.
  if (!finite) outline_.clear();

  width_ = area.width();
  height_ = area.height();
  if (width_ <= 0 || height_ <= 0) return;
  deltas_.assign(static_cast<size_t>(width_ + 2) * height_, 0.0);
  const double left = area.left(), top = area.top();
  for (size_t i = 0; i < outline_.size(); ++i) {
    const QPointF a = outline_[i], b = outline_[(i + 1) % outline_.size()];
    AddClippedEdge(a.x() - left, a.y() - top, b.x() - left, b.y() - top);
  }

  for (int y = 0; y < height_; ++y) {
    const double* delta = &deltas_[static_cast<size_t>(width_ + 2) * y];
    uchar* pixel = mask.scanLine(area.top() + y) + area.left();
    double covered = 0;
    for (int x = 0; x < width_; ++x) {
      covered += delta[x];
      // The raster engine keeps 1/256 of a pixel's area and rounds down: a sum that is a whole
      // number of those but for the error of adding doubles counts as that number.
      const double level = covered * 256;
      const double nearest = std::floor(level + 0.5);
      const double whole = std::abs(level - nearest) < kSlack ? nearest : std::floor(level);
      pixel[x] = static_cast<uchar>(std::min(std::abs(whole), 255.0));
    }
  }
}

// The outline Qt's stroker makes for an open polyline: along one side, a round cap at the end,
// back along the other side, and a round cap at the start. Sides are the lines moved out by
// half the pen; on the outside of a turn a straight bevel joins them, on the inside the
// outline goes through the joint itself.
void StrokeRasterizer::Outline(const QPolygonF& points) {
  outline_.clear();
  QLineF start_tangent;
  const auto side = [&](int from, int step, bool cap_first) {
    QPointF prev = points[from];
    bool first = true;
    for (int i = from + step; i >= 0 && i < points.size(); i += step) {
      QLineF line(prev, points[i]);
      if (line.p1() == line.p2()) continue;
      QLineF normal = line.normalVector();
      normal.setLength(half_width_);
      line.translate(normal.dx(), normal.dy());
      if (first) {
        if (cap_first) {
          JoinTo(prev, line, true);
        } else {
          back2_ = back1_;
          back1_ = line.p1();
          outline_.push_back(line.p1());
          start_tangent = line;
        }
        first = false;
      } else {
        JoinTo(prev, line, false);
      }
      LineTo(line.p2());
      prev = points[i];
    }
  };
  if (points.size() < 2) return;
  side(0, 1, false);
  if (outline_.empty()) return;  // no line of any length: a painter draws nothing either
  side(points.size() - 1, -1, true);
  JoinTo(points.front(), start_tangent, true);
}

void StrokeRasterizer::JoinTo(QPointF focal, const QLineF& next, bool cap) {
  if (qFuzzyCompare(back1_.x(), next.x1()) && qFuzzyCompare(back1_.y(), next.y1())) return;
  const QLineF prev(back2_, back1_);
  if (!cap) {
    QPointF crossing;
    const QLineF::IntersectionType type = prev.intersects(next, &crossing);
    // The stroker goes through the joint when the sides cross, or when the last side lies
    // more than a right angle counter-clockwise (on the screen) from the gap to the next one.
    const QPointF gap = next.p1() - prev.p2(), last(prev.dx(), prev.dy());
    const qreal turn = gap.x() * last.y() - gap.y() * last.x();
    const bool within_right_angle = turn <= 0 && QPointF::dotProduct(gap, last) >= 0;
    if (type == QLineF::BoundedIntersection || !within_right_angle) LineTo(focal);
    LineTo(next.p1());
    return;
  }
  // A half circle in two cubics, from where the last side ended to where the next one starts.
  QLineF l1 = prev;
  if (QPointF::dotProduct(QPointF(prev.dx(), prev.dy()), QPointF(next.dx(), next.dy())) > 0) {
    l1 = QLineF(prev.p2(), prev.p1());
  } else {
    l1.translate(l1.dx(), l1.dy());
  }
  l1.setLength(kKappa * half_width_);
  QLineF l2(focal, prev.p2());
  l2.translate(-l2.dy(), l2.dx());
  l2.setLength(kKappa * half_width_);
  CubicTo(l1.p2(), l2.p2(), l2.p1());
  l2 = QLineF(l2.x1(), l2.y1(), l2.x1() - l2.dx(), l2.y1() - l2.dy());
  l1.translate(next.x1() - l1.x1(), next.y1() - l1.y1());
  CubicTo(l2.p2(), l1.p2(), l1.p1());
}

void StrokeRasterizer::LineTo(QPointF p) {
  back2_ = back1_;
  back1_ = p;
  outline_.push_back(p);
}

void StrokeRasterizer::CubicTo(QPointF c1, QPointF c2, QPointF end) {
  // The next join leaves along the last control point that differs from the end.
  const auto at_end = [&](QPointF p) { return p.x() == end.x() && p.y() == end.y(); };
  back2_ = !at_end(c2) ? c2 : !at_end(c1) ? c1 : back1_;
  back1_ = end;
  // Flattened as the painter does: halved until the control points are near enough the chord,
  // at most nine times.
  std::array<Cubic, 10> stack;
  std::array<int, 10> levels;
  stack[0] = {outline_.back(), c1, c2, end};
  levels[0] = 9;
  int top = 0;
  while (top >= 0) {
    Cubic& b = stack[top];
    const qreal dx = b.p4.x() - b.p1.x(), dy = b.p4.y() - b.p1.y();
    qreal length = std::abs(dx) + std::abs(dy);
    qreal off;
    if (length > 1) {
      off = std::abs(dx * (b.p1.y() - b.p2.y()) - dy * (b.p1.x() - b.p2.x())) +
            std::abs(dx * (b.p1.y() - b.p3.y()) - dy * (b.p1.x() - b.p3.x()));
    } else {
      off = std::abs(b.p1.x() - b.p2.x()) + std::abs(b.p1.y() - b.p2.y()) +
            std::abs(b.p1.x() - b.p3.x()) + std::abs(b.p1.y() - b.p3.y());
      length = 1;
    }
    if (off < curve_tolerance_ * length || levels[top] == 0) {
      outline_.push_back(b.p4);
      --top;
    } else {
      std::tie(stack[top + 1], stack[top]) = b.Split();
      levels[top + 1] = --levels[top];
      ++top;
    }
  }
}

// Adds an edge in the area's device pixels. What lies left of the area still counts for the
// pixels to its right, so it is moved onto the area's left side; what lies right of it does
// not count, and goes onto the spare column.
void StrokeRasterizer::AddClippedEdge(double x0, double y0, double x1, double y1) {
  const double right = width_;
  // Where along the edge it crosses the area's sides, in order, then its end.
  std::array<double, 3> at{};
  int cuts = 0;
  for (const double side : {0.0, right}) {
    if ((x0 < side) != (x1 < side)) at[cuts++] = (side - x0) / (x1 - x0);
  }
  if (cuts == 2 && at[0] > at[1]) std::swap(at[0], at[1]);
  at[cuts] = 1;
  double xa = std::clamp(x0, 0.0, right), ya = y0;
  for (int i = 0; i <= cuts; ++i) {
    const double t = at[i];
    const double xb = std::clamp(i == cuts ? x1 : x0 + t * (x1 - x0), 0.0, right);
    const double yb = i == cuts ? y1 : y0 + t * (y1 - y0);
    AddEdge(xa, ya, xb, yb);
    xa = xb;
    ya = yb;
  }
}

// Accumulates the edge's signed area, row by row: each pixel it passes gets the part of the
// row's height it covers to the pixel's right, and the pixel after it the rest, so that a sum
// along the row gives every pixel the area it has inside the outline.
void StrokeRasterizer::AddEdge(double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  const double top = std::max(y0, 0.0), bottom = std::min(y1, double(height_));
  if (top >= bottom) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  const double low = std::min(x0, x1), high = std::max(x0, x1);
  double x = std::clamp(x0 + dxdy * (top - y0), low, high);
  for (int row = static_cast<int>(top); row < bottom; ++row) {
    const double row_bottom = std::min<double>(row + 1, bottom);
    const double row_top = std::max<double>(row, top);
    const double next_x = std::clamp(x0 + dxdy * (row_bottom - y0), low, high);
    const double d = (row_bottom - row_top) * direction;
    double* delta = &deltas_[static_cast<size_t>(width_ + 2) * row];
    const double xa = std::min(x, next_x), xb = std::max(x, next_x);
    const double xa_floor = std::floor(xa), xb_ceil = std::ceil(xb);
    const int ia = static_cast<int>(xa_floor), ib = static_cast<int>(xb_ceil);
    if (ib <= ia + 1) {
      // Within one pixel: the part right of the edge's middle.
      const double middle = 0.5 * (x + next_x) - xa_floor;
      delta[ia] += d - d * middle;
      delta[ia + 1] += d * middle;
    } else {
      const double s = 1 / (xb - xa);
      const double fa = xa - xa_floor;
      const double first = 0.5 * s * (1 - fa) * (1 - fa);
      const double fb = xb - xb_ceil + 1;
      const double last = 0.5 * s * fb * fb;
      delta[ia] += d * first;
      if (ib == ia + 2) {
        delta[ia + 1] += d * (1 - first - last);
      } else {
        const double second = s * (1.5 - fa);
        delta[ia + 1] += d * (second - first);
        for (int i = ia + 2; i < ib - 1; ++i) delta[i] += d * s;
        const double before_last = second + (ib - ia - 3) * s;
        delta[ib - 1] += d * (1 - before_last - last);
      }
      delta[ib] += d * last;
    }
    x = next_x;
  }
}
