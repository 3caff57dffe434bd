#pragma once

// The drags the canvas benchmarks draw, as the sketch's positions in centimetres, each one a
// sample (more than 0.5 cm from the one before), and the canvas size that holds them.

#include <QSize>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "canvas/canvas_surface.h"
#include "canvas/units.h"
#include "sketch/form1.h"

namespace drags {

inline constexpr double kDpi = 96;
inline const QSize kClientSize(653, 634);
// Each step of a drawn path, in pixels: just over the sketch's 0.5 cm between samples.
inline constexpr double kStepPixels = 20;

using Samples = std::vector<std::pair<float, float>>;

struct Drag {
  Samples samples;
  QSize canvas;  // in device-independent pixels
};

inline std::pair<float, float> Centimetres(double x, double y) {
  return {units::PixelsToCentimetres(x, kDpi), units::PixelsToCentimetres(y, kDpi)};
}

// A long drag across the window, its positions 0.6 cm apart so that every one is a sample:
// a slow figure of wandering loops, as a hand would draw, that keeps crossing itself.
inline Samples Loops(int count) {
  Samples samples;
  double angle = 0;
  double x = 8, y = 8;
  for (int i = 0; i < count; ++i) {
    angle += 0.35 * std::sin(i / 13.0) + 0.05;
    x += 0.6 * std::cos(angle);
    y += 0.6 * std::sin(angle);
    // Stay inside the 17 x 16.7 cm client area by turning back at the edges.
    if (x < 1 || x > 16) angle = M_PI - angle, x = std::clamp(x, 1.0, 16.0);
    if (y < 1 || y > 15.5) angle = -angle, y = std::clamp(y, 1.0, 15.5);
    samples.emplace_back(static_cast<float>(x), static_cast<float>(y));
  }
  return samples;
}

// A drag that never crosses itself however long, the same all along: a zigzag down a canvas
// made tall enough for it, its rows kZigzagRowPixels long and kZigzagRowSpacing apart, so that a
// row's chains do not reach the row beside it, and each turn a step down and back.
inline constexpr double kZigzagRowPixels = 620;
inline constexpr double kZigzagRowSpacing = 9;
inline Drag Zigzag(int count) {
  const double margin = kStepPixels;
  // The step back at a turn that, with the step down, is still a sample's length.
  const double back = std::sqrt(kStepPixels * kStepPixels - kZigzagRowSpacing * kZigzagRowSpacing);
  Drag drag{{}, {}};
  double x = 0, y = 0, direction = 1;
  for (int i = 0; i < count; ++i) {
    drag.samples.push_back(Centimetres(margin + x, margin + y));
    if (x + direction * kStepPixels < 0 || x + direction * kStepPixels > kZigzagRowPixels) {
      direction = -direction;
      x += direction * back, y += kZigzagRowSpacing;
    } else {
      x += direction * kStepPixels;
    }
  }
  drag.canvas = kClientSize.expandedTo(
      QSize(static_cast<int>(kZigzagRowPixels + 2 * margin), static_cast<int>(y + 2 * margin)));
  return drag;
}

// A hand shading with one scribble: round one circle in the middle of the window `passes` times,
// its radius shrinking by `shrink` pixels each pass (0: the same circle retraced exactly).
inline constexpr double kShadingRadiusPixels = 200;
inline Drag ShadedCircle(int passes, double shrink) {
  Drag drag{{}, kClientSize};
  const double cx = kClientSize.width() / 2.0, cy = kClientSize.height() / 2.0;
  for (int pass = 0; pass < passes; ++pass) {
    const double r = kShadingRadiusPixels - shrink * pass;
    // Whole steps a pass, so that an exact retrace goes through the same positions again.
    const int steps = static_cast<int>(2 * M_PI * r / kStepPixels);
    for (int i = 0; i < steps; ++i) {
      const double angle = 2 * M_PI * i / steps;
      drag.samples.push_back(Centimetres(cx + r * std::cos(angle), cy + r * std::sin(angle)));
    }
  }
  return drag;
}

// Draws the samples, a new stroke every `per_stroke` of them, each move flushed as the window
// does.
inline void Draw(CanvasSurface& canvas, const Samples& samples, std::size_t per_stroke) {
  sketch::Form1 sketch(canvas);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto& [x, y] = samples[i];
    if (i % per_stroke == 0) sketch.MouseDown(sketch::Form1::kLeftButton, 0, x, y);
    sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
    canvas.Flush();
  }
}

}  // namespace drags
