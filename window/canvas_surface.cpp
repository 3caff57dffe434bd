#include "window/canvas_surface.h"

#include <QPainter>
#include <QPen>

#include "window/units.h"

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

}  // namespace

QColor CanvasSurface::ColourFor(sketch::ColourValue value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

CanvasSurface::CanvasSurface(QSize size, double dpi_x, double dpi_y, qreal pixel_ratio,
                             QColor background)
    : image_(size * pixel_ratio, QImage::Format_RGB32),
      background_(background),
      dpi_x_(dpi_x),
      dpi_y_(dpi_y) {
  image_.setDevicePixelRatio(pixel_ratio);
  image_.fill(background_);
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
  const QColor pen_colour = ColourFor(colour);
  // Exact comparison in centimetres: only a line that starts where the last one ended continues.
  const bool continues =
      !chain_.isEmpty() && x1 == chain_end_x_ && y1 == chain_end_y_ && pen_colour == chain_colour_;
  if (!continues) {
    StrokeChain();
    chain_ << QPointF(units::CentimetresToPixels(x1, dpi_x_),
                      units::CentimetresToPixels(y1, dpi_y_));
    chain_colour_ = pen_colour;
  }
  chain_ << QPointF(units::CentimetresToPixels(x2, dpi_x_), units::CentimetresToPixels(y2, dpi_y_));
  chain_end_x_ = x2;
  chain_end_y_ = y2;
}

QRect CanvasSurface::Flush() {
  StrokeChain();
  const QRect dirty = dirty_;
  dirty_ = QRect();
  return dirty;
}

void CanvasSurface::StrokeChain() {
  if (chain_.isEmpty()) return;
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing);
  // Round caps close the joint with the next stroke; bevel joins look like round ones at the
  // small angles between pieces of a curve and cost far less.
  painter.setPen(QPen(chain_colour_, width_, PenStyleFor(style_), Qt::RoundCap, Qt::BevelJoin));
  painter.drawPolyline(chain_);
  // Half the pen and a pixel for the antialiased edge, on each side.
  const qreal margin = width_ / 2.0 + 1;
  dirty_ |= chain_.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
  chain_.clear();
}

void CanvasSurface::EnsureSize(QSize size) {
  const qreal ratio = image_.devicePixelRatio();
  const QSize needed = (size * ratio).expandedTo(image_.size());
  if (needed == image_.size()) return;
  QImage grown(needed, QImage::Format_RGB32);
  grown.setDevicePixelRatio(ratio);
  grown.fill(background_);
  QPainter(&grown).drawImage(QPoint(0, 0), image_);
  image_ = grown;
}
