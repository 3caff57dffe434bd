#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QSize>

#include "sketch/drawing_surface.h"

// The drawing surface of the window: lines go into a retained image of the client area, which
// is what the window shows. Lines that continue one another with the same pen are collected and
// stroked as one polyline when Flush is called, which draws them as one clean curve (and is
// several times cheaper than stroking each piece on its own).
class CanvasSurface : public sketch::DrawingSurface {
 public:
  // `dpi` converts centimetres to the image's device-independent pixels; `pixel_ratio` is the
  // screen's device pixel ratio, so lines stay crisp on a high-DPI screen.
  CanvasSurface(QSize size, double dpi_x, double dpi_y, qreal pixel_ratio, QColor background);

  void SetDrawStyle(std::int16_t style) override;
  void SetDrawWidth(std::int16_t width) override;
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) override;

  // Strokes the collected lines into the image and returns the rectangle they touched, in
  // device-independent pixels, to be repainted; an empty one when nothing was drawn.
  QRect Flush();

  // Makes room for a client area of `size`. Growing fills the new part with the background;
  // shrinking keeps what is outside, so it shows again when the window grows back.
  void EnsureSize(QSize size);

  const QImage& Image() const { return image_; }

  // The colour of a packed value: red = v & 0xFF, green = (v >> 8) & 0xFF, blue = v >> 16.
  static QColor ColourFor(sketch::ColourValue value);

 private:
  void StrokeChain();

  QImage image_;
  QColor background_;
  double dpi_x_;
  double dpi_y_;
  std::int16_t style_ = 0;
  std::int16_t width_ = 1;
  QColor chain_colour_;
  QPolygonF chain_;        // end points of the pending lines, in pixels
  float chain_end_x_ = 0;  // where the last pending line ended, in centimetres
  float chain_end_y_ = 0;
  QRect dirty_;
};
