// The one way from a pointer event to the pixels: a press or a move in pixels, as the window
// gets it, drawn by the sketch on its canvas, and the rectangle to repaint.
#include "canvas/sketch_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/units.h"
#include "sketch/form1.h"
#include "tests/canvas/canvas_fixtures.h"

namespace {

using canvas_testing::kDpi;
using canvas_testing::kRatios;

constexpr std::int16_t kLeft = sketch::Form1::kLeftButton;

// A drag along a wave, in the window's pixels.
QPointF Along(int i) { return QPointF(40 + 6.5 * i, 300 + 80 * std::sin(i / 9.0)); }

// Pressed and dragged in pixels, it draws what the sketch draws on a canvas given the same
// positions in centimetres, and every pixel that changed lies in a rectangle it returned.
TEST(SketchCanvas, DrawsWhatTheSketchDrawsAndSaysWhere) {
  for (const double ratio : kRatios) {
    SCOPED_TRACE("at ratio " + std::to_string(ratio));
    SketchCanvas drawn(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
    CanvasSurface canvas(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
    sketch::Form1 sketch(canvas);
    const auto cm = [](qreal pixels) { return units::PixelsToCentimetres(pixels, kDpi); };
    EXPECT_TRUE(drawn.Press(kLeft, 0, Along(0)).isEmpty());
    sketch.MouseDown(kLeft, 0, cm(Along(0).x()), cm(Along(0).y()));
    canvas.Flush();
    int repaints = 0;
    for (int i = 1; i < 90; ++i) {
      const QImage before = drawn.Canvas().Image().copy();
      const QRect dirty = drawn.Move(kLeft, 0, Along(i));
      sketch.MouseMove(kLeft, 0, cm(Along(i).x()), cm(Along(i).y()));
      canvas.Flush();
      const QImage& after = drawn.Canvas().Image();
      const QRect device(dirty.topLeft() * ratio, dirty.size() * ratio);
      for (int y = 0; y < after.height(); ++y) {
        const auto* now = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        if (std::equal(now, now + after.width(), was)) continue;
        for (int x = 0; x < after.width(); ++x) {
          if (now[x] != was[x]) {
            ASSERT_TRUE(device.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
          }
        }
      }
      repaints += !dirty.isEmpty();
    }
    EXPECT_GT(repaints, 20);
    EXPECT_EQ(drawn.Canvas().Image(), canvas.Image());
  }
}

// Moves without the left button, or within half a centimetre of the last sample, draw nothing.
TEST(SketchCanvas, MovesThatMakeNoSampleRepaintNothing) {
  SketchCanvas drawn(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  drawn.Press(kLeft, 0, QPointF(10, 10));
  for (int i = 1; i < 10; ++i) EXPECT_TRUE(drawn.Move(0, 0, QPointF(10 + 30 * i, 10)).isEmpty());
  EXPECT_TRUE(drawn.Move(kLeft, 0, QPointF(11, 11)).isEmpty());
  EXPECT_EQ(drawn.Canvas().Strokes().StrokeCount(), 0u);
}

}  // namespace
