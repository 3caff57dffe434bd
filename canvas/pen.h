#pragma once

#include <QColor>
#include <Qt>

#include "canvas/drawing.h"
#include "sketch/drawing_surface.h"

// The drawing surface's pens as Qt draws them: their colours and line styles.

// The colour of a packed value: red = v & 0xFF, green = (v >> 8) & 0xFF, blue = v >> 16.
QColor ColourFor(sketch::ColourValue value);

// The line style of the drawing surface's style number.
Qt::PenStyle PenStyleFor(std::int16_t style);

// Whether a pen is stroked by the coverage code; other pens (dashes, the cosmetic pen of width
// 0) are stroked with a painter.
bool IsSolid(const Drawing::Pen& pen);
