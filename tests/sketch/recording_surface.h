#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "sketch/drawing_surface.h"

namespace sketch {

// One call on the drawing surface, as recorded.
struct SurfaceCall {
  enum class Kind { kDrawStyle, kDrawWidth, kLine };
  Kind kind;
  std::int16_t value = 0;  // the style or the width
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ColourValue colour = 0;

  static SurfaceCall Style(std::int16_t v) { return {Kind::kDrawStyle, v}; }
  static SurfaceCall Width(std::int16_t v) { return {Kind::kDrawWidth, v}; }
  static SurfaceCall Line(float x1, float y1, float x2, float y2, ColourValue c) {
    return {Kind::kLine, 0, x1, y1, x2, y2, c};
  }

  // Exact equality of the coordinates: a different rounding must not compare equal.
  friend bool operator==(const SurfaceCall&, const SurfaceCall&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const SurfaceCall& call) {
  switch (call.kind) {
    case SurfaceCall::Kind::kDrawStyle:
      return out << "DrawStyle " << call.value;
    case SurfaceCall::Kind::kDrawWidth:
      return out << "DrawWidth " << call.value;
    case SurfaceCall::Kind::kLine:
      return out << std::hexfloat << "Line " << call.x1 << ' ' << call.y1 << ' ' << call.x2 << ' '
                 << call.y2 << std::defaultfloat << " colour " << call.colour;
  }
  return out;
}

// Keeps every call made on it, in order.
class RecordingSurface : public DrawingSurface {
 public:
  void SetDrawStyle(std::int16_t style) override { calls.push_back(SurfaceCall::Style(style)); }
  void SetDrawWidth(std::int16_t width) override { calls.push_back(SurfaceCall::Width(width)); }
  void Line(float x1, float y1, float x2, float y2, ColourValue colour) override {
    calls.push_back(SurfaceCall::Line(x1, y1, x2, y2, colour));
  }

  // Only the lines, without the pen settings.
  std::vector<SurfaceCall> Lines() const {
    std::vector<SurfaceCall> lines;
    for (const auto& call : calls) {
      if (call.kind == SurfaceCall::Kind::kLine) lines.push_back(call);
    }
    return lines;
  }

  std::vector<SurfaceCall> calls;
};

}  // namespace sketch
