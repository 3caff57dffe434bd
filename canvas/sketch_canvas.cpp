/*
 * Passes pointer events to the sketch in centimetres, each axis by its own dpi, then flushes the
 * canvas, last because the handler's lines must be there first.
 */
#include "canvas/sketch_canvas.h"

SketchCanvas::SketchCanvas(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background)
    : canvas_(size, dpi, pixel_ratio, background) {}

QRect SketchCanvas::Press(std::int16_t button, std::int16_t shift, QPointF at) {
  sketch_.MouseDown(button, shift, CentimetresX(at.x()), CentimetresY(at.y()));
  return canvas_.Flush();
}

QRect SketchCanvas::Move(std::int16_t buttons, std::int16_t shift, QPointF at) {
  sketch_.MouseMove(buttons, shift, CentimetresX(at.x()), CentimetresY(at.y()));
  return canvas_.Flush();
}
