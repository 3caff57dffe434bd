#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sketch/drawing_surface.h"

namespace sketch {

// How many of the newest samples the ring holds: the four control points of one spline piece.
inline constexpr std::size_t kRingSize = 4;

// The ring of the newest samples and the last accepted sample, in centimetres.
struct SketchState {
  std::array<float, kRingSize> PointX{};
  std::array<float, kRingSize> PointY{};
  // Where the next sample goes; once the ring is full, also the slot of the oldest sample.
  std::int16_t NextSlot = 0;
  // The last accepted sample. Never cleared, so strokes are thinned against the previous
  // stroke's last sample; before the first sample it reads as the origin.
  float LastX = 0;
  float LastY = 0;
  // Four samples have been accepted since the last reset.
  bool RingFull = false;
};

// The sketching logic of the window: it thins a left-button drag into samples more than
// 0.5 cm apart and, after each one, draws the Catmull-Rom piece between the middle two of the
// four newest samples on the surface it was given.
class Form1 {
 public:
  // Button bits of the masks that MouseDown and MouseMove take.
  static constexpr std::int16_t kLeftButton = 1;
  static constexpr std::int16_t kRightButton = 2;
  static constexpr std::int16_t kMiddleButton = 4;

  // Creating the object raises Initialize, so a new sketch starts with an empty ring.
  explicit Form1(DrawingSurface& surface);

  // Raised once on creation: empties the ring.
  void Initialize();
  // A button press. A left press starts a new stroke; the position is not a sample.
  void MouseDown(std::int16_t button, std::int16_t shift, float x, float y);
  // A pointer move with the buttons held. With the left one held, a position more than 0.5 cm
  // from the last sample becomes the next sample and the newest segment is drawn.
  void MouseMove(std::int16_t button, std::int16_t shift, float x, float y);

  const SketchState& State() const { return state_; }

 private:
  void ResetPoints();
  void DrawSegment();

  DrawingSurface& surface_;
  SketchState state_;
};

}  // namespace sketch
