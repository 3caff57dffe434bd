/*
 * Maps pen numbers to Qt's values by a switch and bit masks, with any unlisted style taken as
 * solid.
 */
#include "canvas/pen.h"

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

// For example, 0xFF8000 gives red 0, green 128 and blue 255.
QColor ColourFor(sketch::ColourValue value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

bool IsSolid(const Drawing::Pen& pen) {
  return PenStyleFor(pen.style) == Qt::SolidLine && pen.width > 0;
}
