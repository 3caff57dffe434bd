#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <cstdint>

#include "canvas/canvas_surface.h"
#include "canvas/units.h"
#include "sketch/form1.h"

// The sketch drawing on its canvas: the one way from a pointer event to the pixels. A press or a
// move at a position in the window's pixels goes to Form1 in centimetres, Form1 draws its lines
// on the canvas, and the canvas strokes them at once; what they touched comes back, to be
// repainted.
class SketchCanvas {
 public:
  SketchCanvas(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background);

  // `button` is the button pressed, `buttons` those held, as Form1's masks; `shift` the
  // modifier keys. Each returns the rectangle drawn on, in the window's pixels (empty if none).
  QRect Press(std::int16_t button, std::int16_t shift, QPointF at);
  QRect Move(std::int16_t buttons, std::int16_t shift, QPointF at);

  CanvasSurface& Canvas() { return canvas_; }
  const CanvasSurface& Canvas() const { return canvas_; }
  const sketch::Form1& Sketch() const { return sketch_; }

 private:
  float CentimetresX(qreal x) const { return units::PixelsToCentimetres(x, canvas_.Dpi().x); }
  float CentimetresY(qreal y) const { return units::PixelsToCentimetres(y, canvas_.Dpi().y); }

  CanvasSurface canvas_;
  sketch::Form1 sketch_{canvas_};  // after the canvas, which it draws on from its start
};
