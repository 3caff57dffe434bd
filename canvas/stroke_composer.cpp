#include "canvas/stroke_composer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "canvas/pen.h"
#include "canvas/stroke_coverage.h"

namespace {

// `colour` over `under` where a stroke covers `coverage` of 255 of the pixel.
inline QRgb Blend(QRgb under, QRgb colour, int coverage) {
  const auto mix = [&](int c, int u) { return (c * coverage + u * (255 - coverage) + 127) / 255; };
  return qRgb(mix(qRed(colour), qRed(under)), mix(qGreen(colour), qGreen(under)),
              mix(qBlue(colour), qBlue(under)));
}

}  // namespace

StrokeComposer::StrokeComposer(Raster& raster)
    : raster_(raster),
      coverage_(raster.coverage),
      piece_(raster.piece),
      image_(raster.image.bits()),
      under_(raster.under.bits()),
      rgb_bytes_per_line_(raster.image.bytesPerLine()) {
  assert(raster.image.format() == QImage::Format_RGB32 &&
         raster.under.format() == QImage::Format_RGB32);
  assert(raster.under.size() == raster.image.size() &&
         raster.under.bytesPerLine() == rgb_bytes_per_line_);
}

void StrokeComposer::DrawChain(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                               const Drawing::Pen& pen, qreal ratio, const QRect& area,
                               RowShare share) const {
  // The chain's coverage on its own, round at its joins and ends, so that it closes the joint
  // with the next chain; the piece is clear before and left clear after. The coverage code
  // says which columns of each row it may have written, and only those are composed.
  static thread_local std::vector<ColumnSpan> written;
  written.assign(std::max(area.height(), 0), ColumnSpan{area.left(), area.right()});
  if (IsSolid(pen)) {
    StrokeCoverage(polyline, earlier, pen.width, ratio, piece_, area, share, &coverage_, &written);
  } else {
    // Dashes, and the painter's one-pixel cosmetic pen for a width of 0. An opaque pen on a
    // clear mask leaves its coverage in the alpha; the area holds the whole pen, so the
    // painter needs no clip.
    assert(share.count == 1);
    QPainter painter(&raster_.piece);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.setPen(QPen(Qt::black, pen.width, PenStyleFor(pen.style), Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(polyline);
  }
  // Each pixel keeps the most any chain of the stroke covered it, blended against the pixel
  // from before the stroke.
  const QRgb colour = ColourFor(pen.colour).rgb();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    if (!share.Holds(y)) continue;
    const auto [from, to] = written[y - area.top()];
    if (from > to) continue;
    assert(from >= area.left() && to <= area.right());
    uchar* piece = piece_.Row(y);
    uchar* covered = coverage_.Row(y);
    QRgb* under = UnderRow(y);
    QRgb* pixel = ImageRow(y);
    for (int x = from; x <= to; ++x) {
      if (piece[x] <= covered[x]) continue;
      if (covered[x] == 0) under[x] = pixel[x];
      covered[x] = piece[x];
      pixel[x] = Blend(under[x], colour, piece[x]);
    }
    std::memset(piece + from, 0, to - from + 1);
  }
  if (!IsSolid(pen)) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      std::memset(piece_.Row(y) + area.left(), 0, area.width());
    }
  }
#ifndef NDEBUG
  for (int y = area.top(); y <= area.bottom(); ++y) {
    if (!share.Holds(y)) continue;
    const uchar* piece = piece_.Row(y) + area.left();
    assert(std::all_of(piece, piece + area.width(), [](uchar c) { return c == 0; }));
  }
#endif
}

void StrokeComposer::CoverChain(const QPolygonF& polyline,
                                std::span<const QPolygonF* const> earlier, const Drawing::Pen& pen,
                                qreal ratio, const QRect& area, RowShare share) const {
  assert(IsSolid(pen));
  StrokeCoverage(polyline, earlier, pen.width, ratio, coverage_, area, share, &coverage_);
}

void StrokeComposer::BlendCoverage(const QRect& area, QRgb colour, RowShare share) const {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    if (!share.Holds(y)) continue;
    uchar* covered = coverage_.Row(y);
    QRgb* pixel = ImageRow(y);
    int x = area.left();
    while (x <= area.right()) {
      // Most of an area is bare, or was blended already by the chain before: passed over
      // eight pixels at a time.
      std::uint64_t eight;
      if (x + 8 <= area.right() + 1) {
        std::memcpy(&eight, covered + x, sizeof eight);
        if (eight == 0) {
          x += 8;
          continue;
        }
      }
      if (covered[x] != 0) {
        pixel[x] = Blend(pixel[x], colour, covered[x]);
        covered[x] = 0;
      }
      ++x;
    }
  }
}

void StrokeComposer::ClearCoverage(const QRect& area, RowShare share) const {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    if (share.Holds(y)) std::memset(coverage_.Row(y) + area.left(), 0, area.width());
  }
}
