#include "canvas/resample.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace {

// Of one destination pixel along an axis: the source pixels it covers, from `first`, each with
// the share of the destination pixel that lies on it.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

// The spans of destination pixels `begin` to `end` (exclusive), for `scale` source pixels to
// each destination pixel and `source_count` source pixels in all.
std::vector<Span> Spans(int begin, int end, double scale, int source_count) {
  std::vector<Span> spans;
  spans.reserve(end - begin);
  for (int d = begin; d < end; ++d) {
    // The destination pixel [d, d + 1) covers [d * scale, (d + 1) * scale) of the source, cut
    // to the source's extent; what lies past it is not counted.
    const double low = d * scale, high = std::min((d + 1) * scale, double(source_count));
    Span span;
    span.first = static_cast<int>(std::floor(low));
    double total = 0;
    for (int s = span.first; s < high; ++s) {
      const double part = std::min(high, s + 1.0) - std::max(low, double(s));
      span.weights.push_back(part);
      total += part;
    }
    for (double& w : span.weights) w /= total;
    spans.push_back(std::move(span));
  }
  return spans;
}

}  // namespace

void Resample(const QImage& from, QImage& to, const QRect& area) {
  assert(from.format() == QImage::Format_RGB32 && to.format() == QImage::Format_RGB32);
  assert(!from.isNull() && !to.isNull());
  const double from_ratio = from.devicePixelRatio(), to_ratio = to.devicePixelRatio();
  assert(std::isfinite(from_ratio) && from_ratio > 0 && std::isfinite(to_ratio) && to_ratio > 0);
  const double scale = from_ratio / to_ratio;  // source pixels to each destination pixel
  // The destination pixels the area touches, within what both images hold.
  const QRectF held(0, 0, from.width() / from_ratio, from.height() / from_ratio);
  const QRectF part = QRectF(area) & held;
  if (part.isEmpty()) return;
  const QRect pixels =
      QRectF(part.topLeft() * to_ratio, part.bottomRight() * to_ratio).toAlignedRect() & to.rect();
  if (pixels.isEmpty()) return;
  const std::vector<Span> columns = Spans(pixels.left(), pixels.right() + 1, scale, from.width());
  const std::vector<Span> rows = Spans(pixels.top(), pixels.bottom() + 1, scale, from.height());

  std::vector<double> sums(3 * columns.size());
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    const Span& row = rows[y - pixels.top()];
    if (row.weights.empty()) continue;  // past the source
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t j = 0; j < row.weights.size(); ++j) {
      const auto* line = reinterpret_cast<const QRgb*>(from.constScanLine(row.first + int(j)));
      const double wy = row.weights[j];
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const Span& column = columns[c];
        for (std::size_t i = 0; i < column.weights.size(); ++i) {
          const QRgb p = line[column.first + int(i)];
          const double w = wy * column.weights[i];
          sums[3 * c] += w * qRed(p);
          sums[3 * c + 1] += w * qGreen(p);
          sums[3 * c + 2] += w * qBlue(p);
        }
      }
    }
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].weights.empty()) continue;
      const auto level = [&](int k) { return static_cast<int>(std::lround(sums[3 * c + k])); };
      out[pixels.left() + int(c)] = qRgb(level(0), level(1), level(2));
    }
  }
}
