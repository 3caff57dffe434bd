#include "canvas/canvas_surface.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "canvas/resample.h"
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

// `colour` over `under` where a stroke covers `coverage` of 255 of the pixel.
QRgb Blend(QRgb under, QRgb colour, int coverage) {
  const auto mix = [&](int c, int u) { return (c * coverage + u * (255 - coverage) + 127) / 255; };
  return qRgb(mix(qRed(colour), qRed(under)), mix(qGreen(colour), qGreen(under)),
              mix(qBlue(colour), qBlue(under)));
}

// How far, in device pixels, the polyline stroked may stray from the lines it stands for. A
// curve's 100 lines become a dozen or so points, and an edge moved by a sixty-fourth of a pixel
// changes its pixel by two or three levels of grey.
constexpr qreal kFlatness = 1.0 / 64;

void ClearRows(QImage& alpha, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    std::memset(alpha.scanLine(y) + area.left(), 0, area.width());
  }
}

}  // namespace

QColor CanvasSurface::ColourFor(sketch::ColourValue value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

CanvasSurface::CanvasSurface(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background)
    : background_(background), dpi_(dpi), flatness_(kFlatness) {
  // A ratio that cannot be drawn at is no screen's real one: the window's own pixels will do.
  const qreal ratio = UsableRatio(pixel_ratio, size) ? pixel_ratio : 1;
  if (UsableRatio(ratio, size)) Allocate(size, ratio, QImage());
}

bool CanvasSurface::UsableRatio(qreal ratio, QSize size) {
  return std::isfinite(ratio) && ratio > 0 && !size.isEmpty() &&
         size.width() * ratio <= kMaxDevicePixels && size.height() * ratio <= kMaxDevicePixels;
}

bool CanvasSurface::Allocate(QSize size, qreal ratio, QImage image) {
  assert(UsableRatio(ratio, size));
  const QSize pixels = size * ratio;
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
  image_ = std::move(image);
  coverage_ = std::move(coverage);
  under_ = std::move(under);
  piece_ = std::move(piece);
  size_ = size;
  return true;
}

QImage CanvasSurface::Grown(const QImage& image, QSize pixels) const {
  QImage grown(pixels, QImage::Format_RGB32);
  if (grown.isNull()) return grown;
  grown.setDevicePixelRatio(image.devicePixelRatio());
  grown.fill(background_);
  // What there was is copied pixel for pixel, as it was.
  const int rows = std::min(image.height(), pixels.height());
  const int row_bytes = std::min(image.width(), pixels.width()) * 4;
  for (int y = 0; y < rows; ++y) std::memcpy(grown.scanLine(y), image.constScanLine(y), row_bytes);
  return grown;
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
  if (chain_.isEmpty()) chain_ << pixels(x1, y1);
  chain_ << pixels(x2, y2);
  stroke_end_x_ = x2;
  stroke_end_y_ = y2;
}

QRect CanvasSurface::Flush() {
  StrokeChain();
  const QRect dirty = dirty_;
  dirty_ = QRect();
  return dirty;
}

void CanvasSurface::StrokeChain() {
  if (chain_.isEmpty()) return;
  const qreal ratio = image_.devicePixelRatio();
  // Half the pen and a pixel for the antialiased edge, on each side, in the image's pixels; cut
  // to the image as floating point, so that points far outside cannot overflow a QRect.
  const qreal margin = std::max(stroke_pen_.width / 2.0 * ratio, 0.5) + 1;
  const QRectF reach = QTransform::fromScale(ratio, ratio)
                           .mapRect(chain_.boundingRect())
                           .adjusted(-margin, -margin, margin, margin) &
                       QRectF(image_.rect());
  const QRect area = reach.isValid() ? reach.toAlignedRect() & image_.rect() : QRect();
  if (!area.isEmpty()) {
    // The chain's coverage on its own, round at its joins and ends, so that it closes the joint
    // with the next piece.
    const QPolygonF& polyline =
        flatness_ > 0 ? simplifier_.Simplify(chain_, flatness_ / ratio) : chain_;
    const Qt::PenStyle style = PenStyleFor(stroke_pen_.style);
    ClearRows(piece_, area);
    if (style == Qt::SolidLine && stroke_pen_.width > 0) {
      StrokeCoverage(polyline, stroke_pen_.width, ratio, piece_, area);
    } else {
      // Dashes, and the painter's one-pixel cosmetic pen for a width of 0. An opaque pen on a
      // clear mask leaves its coverage in the alpha; the area holds the whole pen, so the
      // painter needs no clip.
      QPainter painter(&piece_);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(ratio, ratio);
      painter.setPen(QPen(Qt::black, stroke_pen_.width, style, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPolyline(polyline);
    }
    // Each pixel keeps the most any piece of the stroke covered it, blended against the pixel
    // from before the stroke.
    const QRgb colour = ColourFor(stroke_pen_.colour).rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const uchar* piece = piece_.constScanLine(y);
      uchar* covered = coverage_.scanLine(y);
      auto* under = reinterpret_cast<QRgb*>(under_.scanLine(y));
      auto* pixel = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int x = area.left(); x <= area.right(); ++x) {
        if (piece[x] <= covered[x]) continue;
        if (covered[x] == 0) under[x] = pixel[x];
        covered[x] = piece[x];
        pixel[x] = Blend(under[x], colour, piece[x]);
      }
    }
    stroke_area_ |= area;
    const QRect drawn =
        QTransform::fromScale(1 / ratio, 1 / ratio).mapRect(QRectF(area)).toAlignedRect();
    dirty_ |= drawn;
    for (Kept& kept : kept_) kept.changed += drawn;
  }
  chain_.clear();
}

void CanvasSurface::EndStroke() {
  if (!stroke_area_.isEmpty()) ClearRows(coverage_, stroke_area_);
  stroke_area_ = QRect();
  stroking_ = false;
}

void CanvasSurface::EnsureSize(QSize size, QSize limit) {
  const QSize wanted = size.boundedTo(limit).expandedTo(size_);
  if (wanted == size_ || !IsValid()) return;
  const qreal ratio = image_.devicePixelRatio();
  if (!UsableRatio(ratio, wanted)) return;
  StrokeChain();
  EndStroke();
  const QImage grown = Grown(image_, wanted * ratio);
  if (grown.isNull() || !Allocate(wanted, ratio, grown)) return;
  // The images kept at other ratios grow too; one that cannot is given up.
  for (auto kept = kept_.begin(); kept != kept_.end();) {
    const qreal at = kept->image.devicePixelRatio();
    kept->image = UsableRatio(at, wanted) ? Grown(kept->image, wanted * at) : QImage();
    kept = kept->image.isNull() ? kept_.erase(kept) : kept + 1;
  }
}

void CanvasSurface::SetDevicePixelRatio(qreal ratio) {
  if (!IsValid()) return;
  if (ratio == image_.devicePixelRatio()) {
    refused_ratio_ = 0;  // back where it was: another try may find the memory
    return;
  }
  if (ratio == refused_ratio_ || !UsableRatio(ratio, size_)) return;
  StrokeChain();
  EndStroke();
  // The image kept at this ratio with what changed since brought over, or a new one of the
  // whole drawing.
  const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) {
    return k.image.devicePixelRatio() == ratio;
  });
  QImage next;
  QRegion changed(QRect(QPoint(0, 0), size_));
  if (kept != kept_.end()) {
    next = std::move(kept->image);
    changed = kept->changed;
    kept_.erase(kept);
  } else {
    next = QImage(size_ * ratio, QImage::Format_RGB32);
    next.setDevicePixelRatio(ratio);
    next.fill(background_);  // where the drawing does not reach, at the far edges
  }
  if (next.isNull()) {
    refused_ratio_ = ratio;
    return;
  }
  for (const QRect& part : changed) Resample(image_, next, part);
  QImage left = image_;
  if (!Allocate(size_, ratio, next)) {
    // Up to date now, it is kept for a later try.
    kept_.push_back({std::move(next), QRegion()});
    if (kept_.size() > kMostKept) kept_.erase(kept_.begin());
    refused_ratio_ = ratio;
    return;
  }
  kept_.push_back({std::move(left), QRegion()});
  if (kept_.size() > kMostKept) kept_.erase(kept_.begin());
  refused_ratio_ = 0;
}
