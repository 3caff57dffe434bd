#include "tests/canvas/coverage_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <QRect>
#include <QRectF>

namespace coverage_reference {

double DistanceSquared(double px, double py, QPointF a, QPointF b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((px - a.x()) * dx + (py - a.y()) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double x = px - (a.x() + t * dx), y = py - (a.y() + t * dy);
  return x * x + y * y;
}

namespace {

// The points of the row at height `y` within `r` of the segment ab: the interval [lo, hi],
// empty when lo > hi. The stroke of a segment is convex, so its row is the hull of the rows of
// its end discs and of its rectangle.
struct Interval {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void Hull(double l, double h) {
    if (l > h) return;
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
};

Interval AcrossRow(QPointF a, QPointF b, double r, double y) {
  Interval row;
  for (const QPointF c : {a, b}) {
    const double w2 = r * r - (y - c.y()) * (y - c.y());
    if (w2 >= 0) row.Hull(c.x() - std::sqrt(w2), c.x() + std::sqrt(w2));
  }
  const double dx = b.x() - a.x(), dy = b.y() - a.y(), length = std::hypot(dx, dy);
  if (length > 0) {
    // Along the segment, (p - a).u in [0, length]; across it, (p - a).v in [-r, r]. Each is
    // k x + m on the row.
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    const auto keep = [&](double k, double m, double low, double high) {
      if (std::abs(k) < 1e-12) {
        if (m < low || m > high) lo = 1, hi = 0;
        return;
      }
      const double x0 = (low - m) / k, x1 = (high - m) / k;
      lo = std::max(lo, std::min(x0, x1));
      hi = std::min(hi, std::max(x0, x1));
    };
    const double ux = dx / length, uy = dy / length;
    keep(ux, (y - a.y()) * uy - a.x() * ux, 0, length);
    keep(uy, -(y - a.y()) * ux - a.x() * uy, -r, r);
    row.Hull(lo, hi);
  }
  return row;
}

// Rows per pixel of the reference. The covered length of a row changes continuously with its
// height, but for a step of at most the pixel's width at each horizontal edge, so the
// midpoint rule is within half a row's height of the area there and far closer elsewhere: the
// reference is within 1/512 of a pixel, half a level, of the exact area.
constexpr int kRows = 256;

}  // namespace

Reference::Reference(const QPolygonF& device, double r, QSize size)
    : level(size, QImage::Format_Grayscale8), near(size, QImage::Format_Grayscale8) {
  level.fill(0);
  near.fill(0);
  std::vector<std::pair<QPointF, QPointF>> lines;
  for (qsizetype i = 0; i + 1 < device.size(); ++i) lines.emplace_back(device[i], device[i + 1]);
  if (device.size() == 1) lines.emplace_back(device[0], device[0]);
  const double reach = r + 1;
  std::vector<std::pair<QPointF, QPointF>> close;
  std::vector<std::pair<double, double>> pieces;
  for (int y = 0; y < size.height(); ++y) {
    // Lines within reach of this row of pixels, then of each pixel.
    std::vector<std::pair<QPointF, QPointF>> row_lines;
    for (const auto& [a, b] : lines) {
      if (std::min(a.y(), b.y()) - reach <= y + 1 && std::max(a.y(), b.y()) + reach >= y) {
        row_lines.emplace_back(a, b);
      }
    }
    for (int x = 0; x < size.width(); ++x) {
      close.clear();
      for (const auto& [a, b] : row_lines) {
        if (DistanceSquared(x + 0.5, y + 0.5, a, b) < reach * reach) close.emplace_back(a, b);
      }
      if (close.empty()) continue;
      near.scanLine(y)[x] = 1;
      // Every corner of a pixel lies within sqrt(1/2) of its centre.
      const double inner = r - 0.7072;
      const bool whole =
          inner > 0 && std::any_of(close.begin(), close.end(), [&](const auto& l) {
            return DistanceSquared(x + 0.5, y + 0.5, l.first, l.second) <= inner * inner;
          });
      if (whole) {
        level.scanLine(y)[x] = 255;
        continue;
      }
      double covered = 0;
      for (int j = 0; j < kRows; ++j) {
        const double row_y = y + (j + 0.5) / kRows;
        pieces.clear();
        for (const auto& [a, b] : close) {
          const Interval across = AcrossRow(a, b, r, row_y);
          const double lo = std::max(across.lo, double(x)), hi = std::min(across.hi, x + 1.0);
          if (lo < hi) pieces.emplace_back(lo, hi);
        }
        std::sort(pieces.begin(), pieces.end());
        double end = x;
        for (const auto& [lo, hi] : pieces) {
          if (hi > end) covered += hi - std::max(lo, end), end = hi;
        }
      }
      level.scanLine(y)[x] = static_cast<uchar>(std::lround(covered * 255 / kRows));
    }
  }
}

Difference Compare(const QImage& mask, const QPolygonF& polyline, double width, double ratio) {
  // Of a wide mask, only the columns near the lines are compared, in a window of them.
  const QRectF lines = QRectF(polyline.boundingRect()).adjusted(-9, -9, 9, 9);
  const QRect window = QRectF(lines.topLeft() * ratio, lines.bottomRight() * ratio)
                           .toAlignedRect()
                           .intersected(mask.rect());
  QPolygonF device;
  for (const QPointF p : polyline) device << (p * ratio - window.topLeft());
  const Reference reference(device, 0.5 * width * ratio, window.size());
  Difference difference;
  for (int y = 0; y < mask.height(); ++y) {
    for (int x = 0; x < mask.width(); ++x) {
      const int got = mask.constScanLine(y)[x];
      if (!window.contains(x, y) ||
          !reference.near.constScanLine(y - window.top())[x - window.left()]) {
        difference.beyond += got != 0;
        continue;
      }
      const int want = reference.level.constScanLine(y - window.top())[x - window.left()];
      difference.covered += want > 0;
      if (std::abs(got - want) > difference.most) {
        difference.most = std::abs(got - want);
        difference.x = x, difference.y = y, difference.got = got, difference.want = want;
      }
    }
  }
  return difference;
}

}  // namespace coverage_reference
