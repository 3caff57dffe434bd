#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>

#include "canvas/canvas_surface.h"
#include "canvas/pen.h"
#include "canvas/units.h"
#include "sketch/drawing_surface.h"

// The straightforward way to draw on a canvas, kept as the benchmarks' baseline: every line is
// drawn at once, with a painter of its own, round caps and antialiasing.
class PerLinePainterSurface : public sketch::DrawingSurface {
 public:
  PerLinePainterSurface(QImage& image, double dpi) : image_(image), dpi_(dpi) {}

  void SetDrawStyle(std::int16_t) override {}
  void SetDrawWidth(std::int16_t width) override { width_ = width; }
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) override {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ColourFor(colour), width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(
        QPointF(units::CentimetresToPixels(x1, dpi_), units::CentimetresToPixels(y1, dpi_)),
        QPointF(units::CentimetresToPixels(x2, dpi_), units::CentimetresToPixels(y2, dpi_)));
  }

 private:
  QImage& image_;
  double dpi_;
  std::int16_t width_ = 1;
};
