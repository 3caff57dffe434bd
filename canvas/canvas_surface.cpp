#include "canvas/canvas_surface.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "canvas/stroke_coverage.h"

namespace {

// The line styles of the drawing surface, by number.
Qt::PenStyle PenStyleFor(std::int16_t style) {
  switch (style) {
    case 1:
      return Qt::DashLine;
    case 2:
      return Qt::DotLine;
    case 3:
      return Qt::DashDotLine;
    case 4:
      return Qt::DashDotDotLine;
    case 5:
      return Qt::NoPen;
    default:
      return Qt::SolidLine;  // 0 solid, 6 inside solid
  }
}

// Whether a pen is stroked by the coverage code, which keeps each pixel's largest coverage;
// other pens are stroked with a painter.
bool IsSolid(const Drawing::Pen& pen) {
  return PenStyleFor(pen.style) == Qt::SolidLine && pen.width > 0;
}

// `colour` over `under` where a stroke covers `coverage` of 255 of the pixel.
inline QRgb Blend(QRgb under, QRgb colour, int coverage) {
  const auto mix = [&](int c, int u) { return (c * coverage + u * (255 - coverage) + 127) / 255; };
  return qRgb(mix(qRed(colour), qRed(under)), mix(qGreen(colour), qGreen(under)),
              mix(qBlue(colour), qBlue(under)));
}

// The least ratio at which every chain that may touch the canvas is drawn and kept: no screen
// has fewer device pixels than pixels, and half as many leaves room.
constexpr qreal kLeastUsualRatio = 0.5;

void ClearRows(QImage& alpha, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    std::memset(alpha.scanLine(y) + area.left(), 0, area.width());
  }
}

// `image` in a larger one of `pixels`, what it holds copied pixel for pixel, the rest `fill`;
// null if it cannot be had.
QImage Enlarged(const QImage& image, QSize pixels, uint fill) {
  QImage grown(pixels, image.format());
  if (grown.isNull()) return grown;
  grown.setDevicePixelRatio(image.devicePixelRatio());
  grown.fill(fill);
  const int rows = std::min(image.height(), pixels.height());
  const qsizetype row_bytes =
      qsizetype(std::min(image.width(), pixels.width())) * image.depth() / 8;
  for (int y = 0; y < rows; ++y) std::memcpy(grown.scanLine(y), image.constScanLine(y), row_bytes);
  return grown;
}

}  // namespace

QColor CanvasSurface::ColourFor(sketch::ColourValue value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

CanvasSurface::CanvasSurface(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background)
    : background_(background), dpi_(dpi) {
  // A ratio that cannot be drawn at is no screen's real one: the window's own pixels will do.
  const qreal ratio = UsableRatio(pixel_ratio, size) ? pixel_ratio : 1;
  if (UsableRatio(ratio, size) && Allocate(raster_, size * ratio, ratio)) {
    ratio_ = ratio;
    size_ = size;
    extents_.push_back(size);
  }
}

bool CanvasSurface::UsableRatio(qreal ratio, QSize size) {
  return std::isfinite(ratio) && ratio > 0 && !size.isEmpty() &&
         size.width() * ratio <= kMaxDevicePixels && size.height() * ratio <= kMaxDevicePixels;
}

bool CanvasSurface::Allocate(Raster& raster, QSize pixels, qreal ratio, QImage image) const {
  if (image.isNull()) {
    image = QImage(pixels, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.setDevicePixelRatio(ratio);
    image.fill(background_);
  }
  assert(image.size() == pixels && image.devicePixelRatio() == ratio);
  QImage coverage(pixels, QImage::Format_Alpha8);
  QImage under(pixels, QImage::Format_RGB32);
  QImage piece(pixels, QImage::Format_Alpha8);
  if (coverage.isNull() || under.isNull() || piece.isNull()) return false;
  // Every buffer is written once now, so that its memory is mapped before strokes need it.
  coverage.fill(0);
  under.fill(0);
  piece.fill(0);
  raster = {std::move(image), std::move(coverage), std::move(under), std::move(piece)};
  return true;
}

bool CanvasSurface::Grow(QSize pixels) {
  // The stroke's coverage and the pixels under it come along, so that it can go on.
  Raster grown{Enlarged(raster_.image, pixels, background_.rgb()),
               Enlarged(raster_.coverage, pixels, 0), Enlarged(raster_.under, pixels, 0),
               QImage(pixels, QImage::Format_Alpha8)};
  if (grown.image.isNull() || grown.coverage.isNull() || grown.under.isNull() ||
      grown.piece.isNull()) {
    return false;
  }
  grown.piece.fill(0);
  raster_ = std::move(grown);
  return true;
}

void CanvasSurface::SetDrawStyle(std::int16_t style) {
  if (style != style_) StrokeChain();
  style_ = style;
}

void CanvasSurface::SetDrawWidth(std::int16_t width) {
  if (width != width_) StrokeChain();
  width_ = width;
}

void CanvasSurface::Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) {
  const Pen pen{colour, width_, style_};
  // Exact comparison in centimetres: only a line that starts where the last one ended, with
  // the same pen, continues the stroke.
  const bool continues =
      stroking_ && pen == stroke_pen_ && x1 == stroke_end_x_ && y1 == stroke_end_y_;
  if (!continues) {
    StrokeChain();
    EndStroke();
    stroking_ = true;
    stroke_pen_ = pen;
  }
  const auto pixels = [&](float x, float y) {
    return QPointF(units::CentimetresToPixels(x, dpi_.x), units::CentimetresToPixels(y, dpi_.y));
  };
  if (chain_.isEmpty()) {
    chain_ << pixels(x1, y1);
    chain_given_.push_back({x1, y1});
  }
  chain_ << pixels(x2, y2);
  chain_given_.push_back({x2, y2});
  stroke_end_x_ = x2;
  stroke_end_y_ = y2;
}

QRect CanvasSurface::Flush() {
  StrokeChain();
  const QRect dirty = dirty_;
  dirty_ = QRect();
  return dirty;
}

QRect CanvasSurface::ChainArea(const QPolygonF& polyline, const Pen& pen, qreal ratio,
                               QSize extent) {
  const QRect within(QPoint(0, 0), extent * ratio);
  // Half the pen (the cosmetic pen's half device pixel at width 0) and a pixel for the
  // antialiased edge, on each side, in the image's pixels; cut to the canvas as floating point,
  // so that points far outside cannot overflow a QRect.
  const qreal margin = std::max(pen.width / 2.0 * ratio, 0.5) + 1;
  const QRectF reach = QTransform::fromScale(ratio, ratio)
                           .mapRect(polyline.boundingRect())
                           .adjusted(-margin, -margin, margin, margin) &
                       QRectF(within);
  return reach.isValid() ? reach.toAlignedRect() & within : QRect();
}

bool CanvasSurface::NearCanvas(const QPolygonF& polyline, const Pen& pen, QSize extent) {
  // ChainArea's margin is at most half the pen and 1.5 device pixels, and the canvas's device
  // pixels, rounded, reach at most half a device pixel past its size.
  const qreal reach = std::max(pen.width / 2.0, 0.0) + 2 / kLeastUsualRatio;
  return polyline.boundingRect()
      .adjusted(-reach, -reach, reach, reach)
      .intersects(QRectF(QPointF(0, 0), QSizeF(extent)));
}

void CanvasSurface::ChainPixels(std::size_t chain, QPolygonF& out) const {
  const Drawing::Chain& kept = drawing_.ChainAt(chain);
  out.clear();
  for (std::size_t i = kept.first; i < std::size_t(kept.first) + kept.count; ++i) {
    const Drawing::Point p = drawing_.PointAt(i);
    out << QPointF(units::CentimetresToPixels(p.x, dpi_.x),
                   units::CentimetresToPixels(p.y, dpi_.y));
  }
}

void CanvasSurface::StrokedPolyline(const QPolygonF& kept, qreal ratio, QPolygonF& out) {
  out.clear();
  if (flatness_ > 0) {
    for (const qsizetype i : stroke_simplifier_.KeptIndices(kept, kStrokeFlatness / ratio)) {
      out << kept[i];
    }
  } else {
    out += kept;
  }
}

void CanvasSurface::DrawPiece(const QPolygonF& polyline, std::span<const QPolygonF> earlier,
                              const Pen& pen, qreal ratio, const QRect& area, Raster& raster) {
  // The chain's coverage on its own, round at its joins and ends, so that it closes the joint
  // with the next chain.
  ClearRows(raster.piece, area);
  if (IsSolid(pen)) {
    StrokeCoverage(polyline, earlier, pen.width, ratio, raster.piece, area);
  } else {
    // Dashes, and the painter's one-pixel cosmetic pen for a width of 0. An opaque pen on a
    // clear mask leaves its coverage in the alpha; the area holds the whole pen, so the
    // painter needs no clip.
    QPainter painter(&raster.piece);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.setPen(QPen(Qt::black, pen.width, PenStyleFor(pen.style), Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(polyline);
  }
  // Each pixel keeps the most any chain of the stroke covered it, blended against the pixel
  // from before the stroke.
  const QRgb colour = ColourFor(pen.colour).rgb();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const uchar* piece = raster.piece.constScanLine(y);
    uchar* covered = raster.coverage.scanLine(y);
    auto* under = reinterpret_cast<QRgb*>(raster.under.scanLine(y));
    auto* pixel = reinterpret_cast<QRgb*>(raster.image.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      if (piece[x] <= covered[x]) continue;
      if (covered[x] == 0) under[x] = pixel[x];
      covered[x] = piece[x];
      pixel[x] = Blend(under[x], colour, piece[x]);
    }
  }
}

void CanvasSurface::StrokeChain() {
  if (chain_.isEmpty()) return;
  // What is kept is what is stroked, at this ratio and at any other.
  kept_.clear();
  polyline_.clear();
  if (flatness_ > 0) {
    for (const qsizetype i : simplifier_.KeptIndices(chain_, flatness_)) {
      kept_.push_back(chain_given_[i]);
      polyline_ << chain_[i];
    }
  } else {
    kept_ = chain_given_;
    polyline_ = chain_;
  }
  chain_.clear();
  chain_given_.clear();
  // Whether a chain is kept does not depend on the ratio, so that what is kept is what drawing
  // at any ratio from the start would keep; it is drawn where it touches the image.
  if (!NearCanvas(polyline_, stroke_pen_, size_)) return;
  const bool kept = keeps_strokes_ && Keep(kept_);
  const QRect area = ChainArea(polyline_, stroke_pen_, ratio_, size_);
  if (area.isEmpty()) return;
  StrokedPolyline(polyline_, ratio_, stroked_);
  std::span<const QPolygonF> earlier;
  if (kept) {
    try {
      earlier = grid_.Near(area);
      grid_.File(stroked_, area);
    } catch (const std::bad_alloc&) {
      GiveUpStrokes();
      earlier = {};
    }
  }
  try {
    DrawPiece(stroked_, earlier, stroke_pen_, ratio_, area, raster_);
  } catch (const std::bad_alloc&) {
    // The union with the chains before may want memory of its own; without them it needs none.
    GiveUpStrokes();
    DrawPiece(stroked_, {}, stroke_pen_, ratio_, area, raster_);
  }
  stroke_area_ |= area;
  dirty_ |= QTransform::fromScale(1 / ratio_, 1 / ratio_).mapRect(QRectF(area)).toAlignedRect();
}

bool CanvasSurface::Keep(std::span<const Drawing::Point> points) {
  try {
    if (!stroke_kept_) {
      drawing_.BeginStroke(stroke_pen_);
      stroke_kept_ = true;
    }
    drawing_.AddChain(points, static_cast<std::uint32_t>(extents_.size() - 1));
    return true;
  } catch (const std::bad_alloc&) {
    GiveUpStrokes();
    return false;
  }
}

void CanvasSurface::GiveUpStrokes() {
  if (!keeps_strokes_) return;  // said once
  // Without all of them the drawing cannot be drawn again; their memory is better given back.
  drawing_.Clear();
  grid_ = ChainGrid();
  keeps_strokes_ = false;
  stroke_kept_ = false;
  std::fputs(
      "sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the scale it "
      "was drawn at\n",
      stderr);
}

void CanvasSurface::EndStroke() {
  if (!stroke_area_.isEmpty()) ClearRows(raster_.coverage, stroke_area_);
  stroke_area_ = QRect();
  stroking_ = false;
  stroke_kept_ = false;
  grid_.Clear();
}

void CanvasSurface::EnsureSize(QSize size, QSize limit) {
  const QSize wanted = size.boundedTo(limit).expandedTo(size_);
  if (wanted == size_ || !IsValid()) return;
  if (!UsableRatio(ratio_, wanted)) return;
  try {
    extents_.reserve(extents_.size() + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!Grow(wanted * ratio_)) return;
  extents_.push_back(wanted);
  size_ = wanted;
}

bool CanvasSurface::Redraw(Raster& raster, qreal ratio, ChainGrid& grid, QRect& stroke_area) {
  try {
    std::vector<QRect> areas;
    for (std::size_t s = 0; s < drawing_.StrokeCount(); ++s) {
      const Drawing::Stroke& stroke = drawing_.StrokeAt(s);
      const bool going = stroke_kept_ && s + 1 == drawing_.StrokeCount();
      // A finished stroke of a solid pen goes straight into the coverage, each pixel keeping
      // the most any chain covered it, and is blended once at its end: what drawing its chains
      // one by one leaves. The stroke going on is drawn as it was, to go on.
      const bool direct = !going && IsSolid(stroke.pen);
      grid.Clear();
      areas.clear();
      stroke_area = QRect();
      for (std::size_t c = stroke.first_chain; c < drawing_.ChainsEnd(s); ++c) {
        ChainPixels(c, polyline_);
        const QRect area =
            ChainArea(polyline_, stroke.pen, ratio, extents_[drawing_.ChainAt(c).extent]);
        if (area.isEmpty()) continue;
        StrokedPolyline(polyline_, ratio, stroked_);
        const std::span<const QPolygonF> earlier = grid.Near(area);
        grid.File(stroked_, area);
        if (direct) {
          StrokeCoverage(stroked_, earlier, stroke.pen.width, ratio, raster.coverage, area);
          areas.push_back(area);
        } else {
          DrawPiece(stroked_, earlier, stroke.pen, ratio, area, raster);
        }
        stroke_area |= area;
      }
      if (direct) {
        // Each pixel once, its coverage cleared for the next stroke as it is blended.
        const QRgb colour = ColourFor(stroke.pen.colour).rgb();
        for (const QRect& area : areas) {
          for (int y = area.top(); y <= area.bottom(); ++y) {
            uchar* covered = raster.coverage.scanLine(y);
            auto* pixel = reinterpret_cast<QRgb*>(raster.image.scanLine(y));
            int x = area.left();
            while (x <= area.right()) {
              // Most of an area is bare, or was blended already by the chain before: passed
              // over eight pixels at a time.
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
      } else if (!going && !stroke_area.isEmpty()) {
        ClearRows(raster.coverage, stroke_area);
      }
    }
    if (!stroke_kept_) {
      grid.Clear();
      stroke_area = QRect();
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void CanvasSurface::SetDevicePixelRatio(qreal ratio) {
  if (!IsValid()) return;
  if (ratio == ratio_) {
    refused_ratio_ = 0;  // back where it was: another try may find the memory
    return;
  }
  if (!keeps_strokes_ || ratio == refused_ratio_ || !UsableRatio(ratio, size_)) return;
  Raster next;
  ChainGrid grid;
  QRect stroke_area;
  if (!Allocate(next, size_ * ratio, ratio) || !Redraw(next, ratio, grid, stroke_area)) {
    refused_ratio_ = ratio;
    return;
  }
  raster_ = std::move(next);
  ratio_ = ratio;
  grid_ = std::move(grid);
  stroke_area_ = stroke_area;
  refused_ratio_ = 0;
}
