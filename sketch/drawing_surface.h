#pragma once

#include <cstdint>

namespace sketch {

// A colour packed as red + 256 * green + 65536 * blue.
using ColourValue = std::int32_t;

// What the sketch draws on: a pen with a line style and a width, and straight lines between
// two positions given in centimetres from the top-left corner of the client area.
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  // Line style for later lines; 0 is solid. Stays set until changed.
  virtual void SetDrawStyle(std::int16_t style) = 0;
  // Pen width in pixels for later lines, whatever the coordinate unit. Stays set until changed.
  virtual void SetDrawWidth(std::int16_t width) = 0;
  // One straight line between two absolute positions, with the current style and width.
  virtual void Line(float x1, float y1, float x2, float y2, ColourValue colour) = 0;
};

}  // namespace sketch
