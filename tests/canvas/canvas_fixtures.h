// What the canvas's tests share: the pen's grey, the screen's resolution, the ratios of the
// usual screens, a surface that draws every line in one colour, and a hand's figure of loops.
#pragma once

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <vector>

#include "canvas/canvas_surface.h"
#include "sketch/drawing_surface.h"

namespace canvas_testing {

inline constexpr sketch::ColourValue kGrey = 0x606060;
inline constexpr double kDpi = 96;
inline const std::vector<double> kRatios = {1, 1.25, 1.5, 1.75, 2, 3};

// Passes every call on to a canvas, each line in one colour of its own.
struct InColour : sketch::DrawingSurface {
  InColour(CanvasSurface& c, sketch::ColourValue v) : canvas(c), colour(v) {}
  void SetDrawStyle(std::int16_t s) override { canvas.SetDrawStyle(s); }
  void SetDrawWidth(std::int16_t w) override { canvas.SetDrawWidth(w); }
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue) override {
    canvas.Line(x1, y1, x2, y2, colour);
  }
  CanvasSurface& canvas;
  sketch::ColourValue colour;
};

// A slow figure of wandering loops in centimetres, as a hand would draw it: each position 0.6 cm
// on from the last, a new sample, within the window.
class WanderingLoops {
 public:
  QPointF Next();

 private:
  int i_ = 0;
  double angle_ = 0, x_ = 8, y_ = 8;
};

// The red level of a pixel of an image in one of Qt's 32-bit formats.
int Red(const QImage& image, int x, int y);

}  // namespace canvas_testing
