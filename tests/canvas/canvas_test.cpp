// The window's drawing surface, offscreen: the units, how lines become strokes, how strokes
// compose, and how the canvas grows. Each test that depends on the device pixel ratio runs at
// the ratios of the usual screens.
#include "canvas/canvas_surface.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/polyline_simplifier.h"
#include "canvas/stroke_coverage.h"
#include "canvas/units.h"
#include "sketch/form1.h"
#include "tests/address_space_limit.h"

namespace {

// Large buffers mapped and unmapped each time, not kept in the heap after they are freed (as the
// C library does by default once one is freed): so that the tests under an address-space limit
// find no room the tests before them left, when the whole binary runs in one process.
const int kLargeBuffersMapped = mallopt(M_MMAP_THRESHOLD, 128 * 1024);

constexpr sketch::ColourValue kGrey = 0x606060;
constexpr double kDpi = 96;
const std::vector<double> kRatios = {1, 1.25, 1.5, 1.75, 2, 3};

std::string RatioName(const testing::TestParamInfo<double>& info) {
  std::string name = "ratio_" + std::to_string(info.param);
  name.erase(name.find_last_not_of('0') + 1);
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

// Passes every call on to a canvas and keeps the lines, in the canvas's device pixels.
class RecordingCanvas : public sketch::DrawingSurface {
 public:
  explicit RecordingCanvas(CanvasSurface& canvas) : canvas_(canvas) {}
  void SetDrawStyle(std::int16_t style) override { canvas_.SetDrawStyle(style); }
  void SetDrawWidth(std::int16_t width) override {
    width_ = width;
    canvas_.SetDrawWidth(width);
  }
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) override {
    const double scale =
        canvas_.Dpi().x / units::kCentimetresPerInch * canvas_.Image().devicePixelRatio();
    lines.push_back({QLineF(x1 * scale, y1 * scale, x2 * scale, y2 * scale), width_});
    canvas_.Line(x1, y1, x2, y2, colour);
  }
  struct Drawn {
    QLineF line;
    int width;
  };
  std::vector<Drawn> lines;

 private:
  CanvasSurface& canvas_;
  int width_ = 1;
};

// A slow figure of wandering loops in centimetres, as a hand would draw, each position a new
// sample; drawn into `surface` and flushed after every move, as the window does.
void DrawLoops(sketch::DrawingSurface& surface, CanvasSurface& canvas) {
  sketch::Form1 sketch(surface);
  double angle = 0, x = 8, y = 8;
  for (int i = 0; i < 400; ++i) {
    angle += 0.5 * std::sin(i / 11.0) + 0.05;
    x = std::clamp(x + 0.6 * std::cos(angle), 1.0, 16.0);
    y = std::clamp(y + 0.6 * std::sin(angle), 1.0, 15.5);
    sketch.MouseMove(sketch::Form1::kLeftButton, 0, static_cast<float>(x), static_cast<float>(y));
    canvas.Flush();
  }
}

// A straight drag through the sketch from (x0, y0) to (x1, y1) cm in small steps, flushed after
// every move, so that the stroke is made of many pieces.
void DragStraight(sketch::DrawingSurface& surface, CanvasSurface& canvas, QPointF from,
                  QPointF to) {
  sketch::Form1 sketch(surface);
  sketch.MouseDown(sketch::Form1::kLeftButton, 0, from.x(), from.y());
  for (int i = 0; i <= 400; ++i) {
    const QPointF at = from + (to - from) * (i / 400.0);
    sketch.MouseMove(sketch::Form1::kLeftButton, 0, static_cast<float>(at.x()),
                     static_cast<float>(at.y()));
    canvas.Flush();
  }
}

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

int Red(const QImage& image, int x, int y) {
  return qRed(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
}

// ---------------------------------------------------------------------------------------------
// Units

struct Conversion {
  double pixels, dpi;
  float centimetres;
};

TEST(Units, PixelsBecomeCentimetresRoundedOnce) {
  const Conversion table[] = {
      {96, 96, 2.54f},
      {0, 96, 0.0f},
      {-48, 96, -1.27f},
      {1, 96, static_cast<float>(2.54 / 96)},
      {144, 144, 2.54f},
      // The exact quotient rounded once; computed in floats, each of these is one bit off.
      {4, 96, 0x1.b17e4cp-4f},
      {15.2, 96, 0x1.9bd194p-2f},
      {4.8, 120, 0x1.a02752p-4f},
      {3.2, 144, 0x1.ce6494p-5f},
  };
  for (const auto& [pixels, dpi, centimetres] : table) {
    EXPECT_EQ(units::PixelsToCentimetres(pixels, dpi), centimetres) << pixels << " at " << dpi;
    // Back to pixels within what the float keeps.
    EXPECT_NEAR(units::CentimetresToPixels(centimetres, dpi), pixels, 1e-4);
  }
}

TEST(Units, ClientAreaInPixels) {
  const std::pair<double, QSize> table[] = {
      {96, QSize(653, 634)}, {120, QSize(816, 793)}, {144, QSize(980, 951)}};
  for (const auto& [dpi, size] : table) {
    EXPECT_EQ(QSize(units::TwipsToPixels(9795, dpi), units::TwipsToPixels(9510, dpi)), size);
  }
}

// ---------------------------------------------------------------------------------------------
// Lines, chains and strokes on a small canvas at 96 dpi

class CanvasTest : public testing::Test {
 protected:
  CanvasSurface canvas{QSize(300, 200), {kDpi, kDpi}, 1, Qt::white};

  void SetUp() override {
    canvas.SetDrawStyle(0);
    canvas.SetDrawWidth(2);
  }
  QColor At(int x, int y) const { return canvas.Image().pixelColor(x, y); }
};

// A pen change ends the chain: the lines before it keep the pen they were drawn with.
TEST_F(CanvasTest, PenChangeEndsTheChain) {
  canvas.Line(0.5f, 1, 2.5f, 1, kGrey);  // horizontal, y = 37.8 px
  canvas.SetDrawWidth(10);
  canvas.Line(2.5f, 1, 2.5f, 4, kGrey);  // vertical, x = 94.5 px
  canvas.Flush();
  EXPECT_EQ(At(40, 37), QColor(0x60, 0x60, 0x60));
  EXPECT_EQ(At(40, 37 - 3), QColor(Qt::white));          // drawn 2 px wide
  EXPECT_EQ(At(94 - 4, 120), QColor(0x60, 0x60, 0x60));  // drawn 10 px wide
}

// A line continues the chain only if it starts exactly where the last one ended, on both axes,
// and in the same colour; otherwise it is a stroke of its own, with no join to it.
TEST_F(CanvasTest, ChainContinuesOnlyFromItsEnd) {
  struct Row {
    const char* name;
    QLineF second;     // centimetres, after a line (1, 1)-(3, 1)
    QPoint on_second;  // a pixel wholly inside the second line
    QPoint off_both;   // a pixel where a join from (3, 1) would run; (-1, -1) for none
    sketch::ColourValue colour;
  };
  // At 96 dpi, 1 cm is 37.8 px: the first line covers rows 36.8 to 38.8 up to x = 113.4.
  const Row rows[] = {
      {"elsewhere", QLineF(1, 4, 3, 4), QPoint(75, 151), QPoint(113, 90), kGrey},
      {"same x, other y", QLineF(3, 3, 3, 4.5), QPoint(113, 160), QPoint(113, 75), kGrey},
      {"same y, other x", QLineF(5, 1, 6, 1), QPoint(208, 37), QPoint(151, 37), kGrey},
      // From the chain's end, in red: the same place, but a new stroke in its own colour.
      {"other colour", QLineF(3, 1, 5, 1), QPoint(151, 37), QPoint(-1, -1), 0x0000FF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CanvasSurface fresh(QSize(300, 200), {kDpi, kDpi}, 1, Qt::white);
    fresh.SetDrawWidth(2);
    fresh.Line(1, 1, 3, 1, kGrey);
    fresh.Line(row.second.x1(), row.second.y1(), row.second.x2(), row.second.y2(), row.colour);
    fresh.Flush();
    const QImage& image = fresh.Image();
    EXPECT_EQ(image.pixelColor(75, 37), QColor(0x60, 0x60, 0x60));
    EXPECT_EQ(image.pixelColor(row.on_second), ColourFor(row.colour));
    if (row.off_both.x() >= 0) {
      EXPECT_EQ(image.pixelColor(row.off_both), QColor(Qt::white));
    }
  }
}

// The packed value's channels: red in the low byte, blue in the high one.
TEST_F(CanvasTest, LinesTakeTheirColoursChannels) {
  const std::pair<sketch::ColourValue, QColor> table[] = {{0x0000FF, QColor(255, 0, 0)},
                                                          {0x00FF00, QColor(0, 255, 0)},
                                                          {0xFF0000, QColor(0, 0, 255)},
                                                          {0x123456, QColor(0x56, 0x34, 0x12)}};
  for (const auto& [value, colour] : table) {
    canvas.Line(1, 1, 3, 1, value);
    canvas.Flush();
    EXPECT_EQ(At(75, 37), colour) << std::hex << value;
  }
}

// The pen's round caps reach half its width past each end of a line, and no farther.
TEST_F(CanvasTest, RoundCapsCoverPastTheEnds) {
  canvas.Line(1, 1, 3, 1, kGrey);  // x from 37.8 to 113.4 px, y from 36.8 to 38.8
  canvas.Flush();
  EXPECT_NE(At(36, 37), QColor(Qt::white));
  EXPECT_NE(At(114, 37), QColor(Qt::white));
  EXPECT_EQ(At(35, 37), QColor(Qt::white));
  EXPECT_EQ(At(115, 37), QColor(Qt::white));
  // Round, not square: the cap's corners are lighter than its middle.
  EXPECT_GT(At(36, 36).red(), At(36, 37).red());
}

// When the larger canvas cannot be had, the canvas keeps what it has and goes on drawing.
TEST_F(CanvasTest, CanvasThatCannotGrowKeepsItsDrawing) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  canvas.Line(1, 1, 3, 2, kGrey);
  canvas.Flush();
  const QImage drawn = canvas.Image();
  // 8000 x 8000 pixels take 256 MB for the image and 576 MB with the stroke's buffers but the
  // last: room for none of them, for the image alone, and for all but the last.
  for (const long headroom : {16L << 20, 300L << 20, 600L << 20}) {
    SCOPED_TRACE("room for " + std::to_string(headroom >> 20) + " MB more");
    {
      AddressSpaceLimit limit(headroom);
      canvas.EnsureSize(QSize(8000, 8000), QSize(32767, 32767));
    }
    EXPECT_EQ(canvas.Size(), QSize(300, 200));
    EXPECT_EQ(canvas.Image(), drawn);
  }
  canvas.Line(3, 2, 5, 1, kGrey);
  EXPECT_FALSE(canvas.Flush().isEmpty());
#endif
}

// However far the window is resized, the canvas grows only to what the screens can show, and
// keeps its drawing.
TEST_F(CanvasTest, CanvasGrowsNoFurtherThanTheScreens) {
  canvas.Line(1, 1, 3, 2, kGrey);
  canvas.Flush();
  const QImage drawn = canvas.Image();
  canvas.EnsureSize(QSize(32767, 32767), QSize(1000, 800));
  EXPECT_EQ(canvas.Size(), QSize(1000, 800));
  EXPECT_EQ(canvas.Image().size(), QSize(1000, 800));
  EXPECT_EQ(canvas.Image().copy(0, 0, 300, 200), drawn);
}

// ---------------------------------------------------------------------------------------------
// Following the window's device pixel ratio

// How two images of the same size differ: the largest difference in any channel, in levels of
// 255, and how many pixels differ by more than 32 levels.
struct Difference {
  int largest = 0;
  long over_32 = 0;
};
Difference Compare(const QImage& a, const QImage& b) {
  Difference difference;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
      difference.largest = std::max(difference.largest, most);
      difference.over_32 += most > 32;
    }
  }
  return difference;
}

// The parts of a drawing, drawn in turn into a canvas: a hand's long stroke of wandering loops
// in two halves (the second goes on with the first), a red stroke across it, and strokes of
// the pens the sketch does not use (dashes, the cosmetic pen, a wide one).
class DrawingParts {
 public:
  explicit DrawingParts(CanvasSurface& canvas) : canvas_(canvas), red_(canvas, 0x0000FF) {}
  void Draw(int part) {
    switch (part) {
      case 0:
      case 1:
        for (int i = part * 200; i < (part + 1) * 200; ++i) {
          angle_ += 0.5 * std::sin(i / 11.0) + 0.05;
          x_ = std::clamp(x_ + 0.6 * std::cos(angle_), 1.0, 16.0);
          y_ = std::clamp(y_ + 0.6 * std::sin(angle_), 1.0, 15.5);
          loops_.MouseMove(sketch::Form1::kLeftButton, 0, static_cast<float>(x_),
                           static_cast<float>(y_));
          canvas_.Flush();
        }
        break;
      case 2:
        red_sketch_.MouseDown(sketch::Form1::kLeftButton, 0, 3, 14);
        for (int i = 0; i <= 120; ++i) {
          red_sketch_.MouseMove(sketch::Form1::kLeftButton, 0, 3 + i * 0.1f,
                                14 - 10 * std::sin(i / 40.0f));
          canvas_.Flush();
        }
        break;
      case 3:
        for (const auto& [style, width] : {std::pair(1, 3), std::pair(0, 0), std::pair(0, 7)}) {
          canvas_.SetDrawStyle(static_cast<std::int16_t>(style));
          canvas_.SetDrawWidth(static_cast<std::int16_t>(width));
          const float y = 2 + width * 0.4f;
          for (int i = 0; i < 12; ++i) {
            canvas_.Line(2 + i * 0.9f, y + (i % 2) * 0.7f, 2.9f + i * 0.9f, y + (i % 2 ? 0 : 0.7f),
                         0x203040);
            if (i % 4 == 3) canvas_.Flush();
          }
          canvas_.Flush();
        }
        canvas_.SetDrawStyle(0);
        canvas_.SetDrawWidth(2);
        break;
    }
  }

 private:
  CanvasSurface& canvas_;
  sketch::Form1 loops_{canvas_};
  InColour red_;  // every call passed on, in red
  sketch::Form1 red_sketch_{red_};
  double angle_ = 0, x_ = 8, y_ = 8;
};

// After any sequence of ratios, with strokes drawn and the canvas grown between them, the image
// is, to the bit, what drawing the same at the last ratio from the start gives: drawn again from
// the strokes, not resampled; strokes over strokes composed as they were; a stroke that goes
// on across a change one stroke.
TEST(CanvasRatio, RatioSequencesDrawAsAFreshCanvasWould) {
  // A step: a ratio to go to (> 0), a part of the drawing to draw (-1 - part), or 0 for the
  // canvas to grow from 400 x 300 to the window's size.
  constexpr double kGrow = 0;
  const auto draw = [](int part) { return -1.0 - part; };
  const auto all = {draw(0), draw(1), draw(2), draw(3)};
  const auto then = [](std::initializer_list<double> a, std::initializer_list<double> b) {
    std::vector<double> steps(a);
    steps.insert(steps.end(), b);
    return steps;
  };
  struct Row {
    const char* name;
    double start;
    std::vector<double> steps;
  };
  const Row rows[] = {
      {"1 -> 2", 1, then(all, {2})},
      {"1 -> 1.25", 1, then(all, {1.25})},
      {"1 -> 3", 1, then(all, {3})},
      {"1.5 -> 3", 1.5, then(all, {3})},
      {"2 -> 1", 2, then(all, {1})},
      {"1 -> 2 -> 1", 1, then(all, {2, 1})},
      {"2 -> 1.25 -> 1.75 -> 1 -> 2", 2, then(all, {1.25, 1.75, 1, 2})},
      {"a stroke going on across 1 -> 2, more at 1.25 and 2",
       1,
       {draw(0), 2, draw(1), draw(2), 1.25, draw(3), 2}},
      {"a stroke going on across 2 -> 1 -> 2", 2, {draw(0), 1, 2, draw(1), draw(2), draw(3)}},
      {"grown in a stroke, between 1.5 and 1",
       1.5,
       {draw(0), 1, kGrow, draw(1), 1.5, draw(2), 1, draw(3)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool grows = std::count(row.steps.begin(), row.steps.end(), kGrow) > 0;
    const QSize first_size = grows ? QSize(400, 300) : QSize(653, 634);
    const double last =
        *std::find_if(row.steps.rbegin(), row.steps.rend(), [](double step) { return step > 0; });
    CanvasSurface moved(first_size, {kDpi, kDpi}, row.start, Qt::white);
    CanvasSurface fresh(first_size, {kDpi, kDpi}, last, Qt::white);
    DrawingParts moved_parts(moved), fresh_parts(fresh);
    for (const double step : row.steps) {
      if (step > 0) {
        moved.SetDevicePixelRatio(step);
        ASSERT_EQ(moved.Image().devicePixelRatio(), step);
      } else if (step == kGrow) {
        moved.EnsureSize(QSize(653, 634), QSize(2000, 2000));
        fresh.EnsureSize(QSize(653, 634), QSize(2000, 2000));
      } else {
        moved_parts.Draw(static_cast<int>(-1 - step));
        fresh_parts.Draw(static_cast<int>(-1 - step));
      }
    }
    ASSERT_EQ(moved.Image().size(), fresh.Image().size());
    const Difference difference = Compare(moved.Image(), fresh.Image());
    EXPECT_EQ(difference.largest, 0) << difference.over_32 << " pixels off by more than 32";
    EXPECT_EQ(moved.Image(), fresh.Image());
  }
}

// A drawing whose strokes no longer fit in memory: nothing drawn is lost, the program says so
// in one line and goes on drawing, the strokes' memory is given back, and the canvas stays at
// its ratio, since it can no longer be drawn again at another.
TEST(CanvasRatio, ADrawingTooLargeForMemoryKeepsWhatIsDrawn) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  // Strokes of 100 samples, each sample's chain some 150 bytes kept, drawn in turns of 1,000.
  const auto draw = [](CanvasSurface& canvas, int from) {
    sketch::Form1 sketch(canvas);
    for (int i = from; i < from + 1000; ++i) {
      const float x = 8 + 6 * std::sin(i / 5.0f) * std::cos(i / 1700.0f);
      const float y = 8 + 6 * std::cos(i / 4.0f);
      if (i % 100 == 0) sketch.MouseDown(sketch::Form1::kLeftButton, 0, x, y);
      sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
      canvas.Flush();
    }
  };
  CanvasSurface canvas(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  draw(canvas, 0);  // the canvas's own buffers, before the limit
  int drawn_to = 1000;
  testing::internal::CaptureStderr();
  {
    // The heap may have room of its own left from before: drawn until the strokes no longer
    // fit, and on for as long again.
    AddressSpaceLimit limit(2 << 20);
    for (; canvas.KeepsStrokes() && drawn_to < 1000000; drawn_to += 1000) draw(canvas, drawn_to);
    for (const int end = 2 * drawn_to; drawn_to < end; drawn_to += 1000) draw(canvas, drawn_to);
    canvas.SetDevicePixelRatio(2);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  CanvasSurface unlimited(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  for (int from = 0; from < drawn_to; from += 1000) draw(unlimited, from);
  EXPECT_EQ(said,
            "sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the "
            "scale it was drawn at\n");
  EXPECT_FALSE(canvas.KeepsStrokes());
  EXPECT_EQ(canvas.Strokes().ChainCount(), 0u);
  EXPECT_EQ(canvas.Image().devicePixelRatio(), 1);
  // Every pixel drawn is there. Past where memory ran out a chain is not given the chains of
  // its stroke before it, so where two of them cover a pixel in part it may take the larger
  // part rather than their union.
  int drawn = 0;
  for (int y = 0; y < canvas.Image().height(); ++y) {
    for (int x = 0; x < canvas.Image().width(); ++x) {
      const int want = Red(unlimited.Image(), x, y), got = Red(canvas.Image(), x, y);
      drawn += want < 255;
      ASSERT_EQ(got == 255, want == 255) << x << "," << y;
      ASSERT_LE(std::abs(got - want), 90) << x << "," << y;
    }
  }
  EXPECT_GT(drawn, 100000);
  // And it goes on drawing, at its ratio.
  canvas.SetDevicePixelRatio(2);
  EXPECT_EQ(canvas.Image().devicePixelRatio(), 1);
  canvas.SetDrawWidth(2);
  canvas.Line(1, 1, 3, 1, 0x0000FF);
  EXPECT_FALSE(canvas.Flush().isEmpty());
  EXPECT_EQ(canvas.Image().pixelColor(75, 37), QColor(255, 0, 0));
#endif
}

// Grown in the middle of a stroke, the canvas lets the stroke go on: where the lines after the
// growth meet those before it, their edges are not blended twice. Within what the canvas was,
// the stroke is as on a canvas that was that large from the start.
TEST(CanvasRatio, AStrokeGoesOnAcrossAGrowth) {
  for (const double ratio : kRatios) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    CanvasSurface grown(QSize(300, 200), {kDpi, kDpi}, ratio, Qt::white);
    CanvasSurface large(QSize(600, 400), {kDpi, kDpi}, ratio, Qt::white);
    sketch::Form1 grown_sketch(grown), large_sketch(large);
    for (int i = 0; i <= 60; ++i) {
      if (i == 30) grown.EnsureSize(QSize(600, 400), QSize(2000, 2000));
      // A slow turn, so that the chains before and after the growth overlap at their joint.
      const float x = 1 + 4 * std::sin(i / 20.0f), y = 1.5f + 2.5f * (1 - std::cos(i / 20.0f));
      grown_sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
      grown.Flush();
      large_sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
      large.Flush();
    }
    const QRect before(QPoint(0, 0), QSize(300, 200) * ratio);
    EXPECT_EQ(grown.Image().copy(before), large.Image().copy(before));
  }
}

// A chain of a stroke wholly off the canvas draws nothing and is not kept, and the next stroke
// does not start from it.
TEST(CanvasRatio, AChainOffTheCanvasIsNeitherKeptNorJoined) {
  for (const double ratio : kRatios) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    CanvasSurface canvas(QSize(300, 200), {kDpi, kDpi}, ratio, Qt::white);
    CanvasSurface inside_only(QSize(300, 200), {kDpi, kDpi}, ratio, Qt::white);
    canvas.SetDrawWidth(2);
    inside_only.SetDrawWidth(2);
    canvas.Line(9, 1, 12, 2, kGrey);  // x from 340 px on, past the canvas's 300
    canvas.Line(12, 2, 15, 1, kGrey);
    EXPECT_TRUE(canvas.Flush().isEmpty());
    for (CanvasSurface* surface : {&canvas, &inside_only}) {
      surface->Line(1, 1, 3, 4, kGrey);
      surface->Line(3, 4, 5, 1, kGrey);
      surface->Flush();
    }
    EXPECT_EQ(canvas.Image(), inside_only.Image());
    EXPECT_EQ(canvas.Strokes().ChainCount(), 1u);
    canvas.SetDevicePixelRatio(ratio * 2);
    inside_only.SetDevicePixelRatio(ratio * 2);
    EXPECT_EQ(canvas.Image(), inside_only.Image());
  }
}

// A ratio that is not finite and positive, or that would make the image larger than a window
// can be, is not taken: the canvas stays as it is. A canvas made with one starts at ratio 1.
TEST(CanvasRatio, RatiosThatCannotBeDrawnAtAreIgnored) {
  const double bad[] = {0, -1, -32768, std::nan(""), INFINITY, 1e300, 60};
  for (const double ratio : bad) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    CanvasSurface canvas(QSize(653, 634), {kDpi, kDpi}, 2, Qt::white);
    canvas.Line(1, 1, 3, 2, kGrey);
    canvas.Flush();
    const QImage drawn = canvas.Image().copy();
    canvas.SetDevicePixelRatio(ratio);
    EXPECT_EQ(canvas.Image(), drawn);
    EXPECT_EQ(canvas.Image().devicePixelRatio(), 2);

    const CanvasSurface started(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
    ASSERT_TRUE(started.IsValid());
    EXPECT_EQ(started.Image().devicePixelRatio(), 1);
    EXPECT_EQ(started.Image().size(), QSize(653, 634));
  }
  EXPECT_FALSE(CanvasSurface(QSize(-653, 634), {kDpi, kDpi}, 1, Qt::white).IsValid());
  EXPECT_FALSE(CanvasSurface(QSize(0, 0), {kDpi, kDpi}, 1, Qt::white).IsValid());
}

// A ratio whose image cannot be had leaves the canvas as it is, and is not tried again at every
// event: a stroke drawn meanwhile goes on as one stroke, as if nothing had been tried.
TEST(CanvasRatio, ARatioThatCannotBeHadIsNotRetriedAtEveryEvent) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  const QSize size(1000, 1000);  // 160 MB of buffers at ratio 4
  CanvasSurface tried(size, {kDpi, kDpi}, 1, Qt::white);
  CanvasSurface untried(size, {kDpi, kDpi}, 1, Qt::white);
  sketch::Form1 tried_sketch(tried), untried_sketch(untried);
  {
    AddressSpaceLimit limit(64 << 20);
    for (int i = 0; i <= 200; ++i) {
      const float x = 1 + i * 0.05f, y = 3 + std::sin(i / 20.0f);
      tried.SetDevicePixelRatio(4);
      tried_sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
      tried.Flush();
      untried_sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
      untried.Flush();
    }
  }
  EXPECT_EQ(tried.Image().devicePixelRatio(), 1);
  EXPECT_EQ(tried.Image(), untried.Image());
  // With the memory back, the ratio is taken once the window has been at another.
  tried.SetDevicePixelRatio(4);
  EXPECT_EQ(tried.Image().devicePixelRatio(), 1);
  tried.SetDevicePixelRatio(1);
  tried.SetDevicePixelRatio(4);
  EXPECT_EQ(tried.Image().devicePixelRatio(), 4);
#endif
}

// ---------------------------------------------------------------------------------------------
// Strokes at each ratio

class CanvasAtRatio : public testing::TestWithParam<double> {
 protected:
  double ratio = GetParam();
  CanvasSurface canvas{QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white};
};

// Everything a flush draws, of each of its strokes, lies in the rectangle it reports for
// repainting, and no more than the lines and their pen does: for the program's pen and for
// thin ones, at places whose edges fall between the window's pixels in different ways.
TEST_P(CanvasAtRatio, FlushReportsWhereItDrew) {
  EXPECT_TRUE(canvas.Flush().isEmpty());
  for (const int width : {2, 1, 0}) {
    // Eight places a ninth of a pixel apart, each drawn over white.
    for (int place = 0; place < 8; ++place) {
      SCOPED_TRACE("width " + std::to_string(width) + ", place " + std::to_string(place));
      CanvasSurface surface(QSize(200, 200), {kDpi, kDpi}, ratio, Qt::white);
      const QImage before = surface.Image().copy();
      const float s = place * 0.0029f;  // centimetres
      // A stroke of two lines, and a stroke of its own in the same flush.
      const std::pair<float, float> ends[] = {
          {1.013f + s, 1.07f + s}, {2 + s, 1.5f + width}, {3.11f + s, 1.03f + s},
          {2.6f, 1.f + width},     {2.9f, 1.2f + width},
      };
      surface.SetDrawWidth(static_cast<std::int16_t>(width));
      surface.Line(ends[0].first, ends[0].second, ends[1].first, ends[1].second, kGrey);
      surface.Line(ends[1].first, ends[1].second, ends[2].first, ends[2].second, kGrey);
      EXPECT_EQ(surface.Image(), before);  // nothing is stroked before the flush
      surface.Line(ends[3].first, ends[3].second, ends[4].first, ends[4].second, kGrey);
      const QRect dirty = surface.Flush();
      ASSERT_FALSE(dirty.isEmpty());
      const QImage& after = surface.Image();
      int drew = 0;
      for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
          if (after.pixel(x, y) == before.pixel(x, y)) continue;
          ++drew;
          const QPoint at(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
          ASSERT_TRUE(dirty.contains(at)) << "device pixel " << x << "," << y << " outside";
        }
      }
      EXPECT_GT(drew, 50);
      // Half the pen (the cosmetic pen's half a device pixel at width 0) and the antialiased
      // edge's device pixel, out to whole device pixels and then whole pixels: so repaints do
      // not grow through a drag.
      QPolygonF lines;
      for (const auto& [x, y] : ends) {
        lines << QPointF(units::CentimetresToPixels(x, kDpi), units::CentimetresToPixels(y, kDpi));
      }
      const qreal margin = std::max(width / 2.0, 0.5 / ratio) + 2 / ratio;
      const QRect most =
          lines.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
      EXPECT_TRUE(most.contains(dirty))
          << "reported " << dirty.left() << "," << dirty.top() << " to " << dirty.right() << ","
          << dirty.bottom() << ", within " << most.left() << "," << most.top() << " to "
          << most.right() << "," << most.bottom() << " at most";
      EXPECT_TRUE(surface.Flush().isEmpty());
    }
  }
}

// A chain is drawn wherever its pen reaches, none of it cut off by the part of the image the
// canvas strokes it in: a chain stroked alone equals its coverage over the whole image (for the
// cosmetic pen of width 0, the painter's over the whole image), blended once over white. For
// pens of several widths, at places whose edges fall between device pixels in different ways.
TEST_P(CanvasAtRatio, AChainIsDrawnWhereverItsPenReaches) {
  for (const int width : {2, 1, 7, 0}) {
    for (int place = 0; place < 8; ++place) {
      SCOPED_TRACE("width " + std::to_string(width) + ", place " + std::to_string(place));
      CanvasSurface surface(QSize(200, 160), {kDpi, kDpi}, ratio, Qt::white);
      surface.SetFlatness(0);  // so that what is stroked is the lines' ends themselves
      surface.SetDrawWidth(static_cast<std::int16_t>(width));
      const float s = place * 0.0029f;  // centimetres, a ninth of a pixel
      const std::pair<float, float> ends[] = {
          {1.013f + s, 1.07f + s}, {2 + s, 2.5f + s}, {3.11f + s, 1.03f - s}, {3.5f, 3.2f + s}};
      QPolygonF polyline;
      for (std::size_t i = 0; i < std::size(ends); ++i) {
        polyline << QPointF(units::CentimetresToPixels(ends[i].first, kDpi),
                            units::CentimetresToPixels(ends[i].second, kDpi));
        if (i > 0) {
          surface.Line(ends[i - 1].first, ends[i - 1].second, ends[i].first, ends[i].second, kGrey);
        }
      }
      surface.Flush();
      QImage coverage(surface.Image().size(), QImage::Format_Alpha8);
      coverage.fill(0);
      if (width > 0) {
        StrokeCoverage(polyline, width, ratio, coverage, coverage.rect());
      } else {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(QPen(Qt::black, 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(polyline);
      }
      const QImage& image = surface.Image();
      int covered = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const int c = coverage.constScanLine(y)[x];
          covered += c > 0;
          const int want = (0x60 * c + 255 * (255 - c) + 127) / 255;
          ASSERT_EQ(Red(image, x, y), want)
              << "device pixel " << x << "," << y << ", covered " << c;
        }
      }
      EXPECT_GT(covered, 100 * ratio);
    }
  }
}

// A straight stroke of many pieces is evenly dark along its length: where two pieces meet,
// their antialiased edges are not painted twice.
TEST_P(CanvasAtRatio, StraightStrokesAreEvenlyDark) {
  for (const double slope : {0.0, 0.3, 1.0}) {
    SCOPED_TRACE("slope " + std::to_string(slope));
    CanvasSurface fresh(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
    DragStraight(fresh, fresh, QPointF(1, 2), QPointF(16, 2 + 15 * slope * 0.9));
    // Columns of the stroke's middle, from 4 cm to 12 cm: each one's darkness, summed down it.
    const QImage& image = fresh.Image();
    const int first = qRound(units::CentimetresToPixels(4, kDpi) * ratio);
    const int last = qRound(units::CentimetresToPixels(12, kDpi) * ratio);
    std::vector<double> darkness;
    for (int x = first; x <= last; ++x) {
      double sum = 0;
      for (int y = 0; y < image.height(); ++y) sum += 255 - Red(image, x, y);
      darkness.push_back(sum);
    }
    std::vector<double> sorted = darkness;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    ASSERT_GT(median, 0);
    for (std::size_t i = 0; i < darkness.size(); ++i) {
      ASSERT_LE(std::abs(darkness[i] / median - 1), 0.05)
          << "column " << first + i << " is " << 100 * darkness[i] / median << " % of the median";
    }
  }
}

// A hand's drawing: no pixel darker than the pen, and every pixel changed within half the pen
// and one device pixel of a line drawn.
TEST_P(CanvasAtRatio, StrokesStayWithinThePen) {
  RecordingCanvas recording(canvas);
  DrawLoops(recording, canvas);
  const QImage& image = canvas.Image();
  ASSERT_GT(recording.lines.size(), 1000u);
  // Mark where the pen may reach.
  QImage allowed(image.size(), QImage::Format_Grayscale8);
  allowed.fill(0);
  for (const auto& [line, width] : recording.lines) {
    const double reach = width / 2.0 * ratio + 1;
    const QRect box = QRectF(line.p1(), line.p2())
                          .normalized()
                          .adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1)
                          .toAlignedRect() &
                      allowed.rect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const QPointF c(x + 0.5, y + 0.5), d = line.p2() - line.p1();
        const double l2 = QPointF::dotProduct(d, d);
        const double t =
            l2 > 0 ? std::clamp(QPointF::dotProduct(c - line.p1(), d) / l2, 0.0, 1.0) : 0;
        const QPointF off = c - (line.p1() + t * d);
        if (QPointF::dotProduct(off, off) <= reach * reach) allowed.scanLine(y)[x] = 1;
      }
    }
  }
  int changed = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (pixel == qRgb(255, 255, 255)) continue;
      ++changed;
      ASSERT_GE(qRed(pixel), 0x60) << x << "," << y;
      ASSERT_EQ(qRed(pixel), qGreen(pixel));
      ASSERT_EQ(qRed(pixel), qBlue(pixel));
      ASSERT_TRUE(allowed.constScanLine(y)[x]) << "pixel " << x << "," << y << " is beyond the pen";
    }
  }
  EXPECT_GT(changed, 10000 * ratio * ratio);
}

// Stroking fewer points changes the picture by a few levels of grey: the same drawing with
// every line's end stroked differs by more than two levels in few of the stroke's pixels, and
// by little even there.
TEST_P(CanvasAtRatio, ThinnedStrokesLookLikeFullOnes) {
  CanvasSurface full(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
  full.SetFlatness(0);
  DrawLoops(canvas, canvas);
  DrawLoops(full, full);
  int stroke = 0, far_off = 0, most = 0;
  for (int y = 0; y < full.Image().height(); ++y) {
    for (int x = 0; x < full.Image().width(); ++x) {
      const int a = Red(full.Image(), x, y), b = Red(canvas.Image(), x, y);
      if (a == 255 && b == 255) continue;
      ++stroke;
      far_off += std::abs(a - b) > 2;
      most = std::max(most, std::abs(a - b));
    }
  }
  EXPECT_GT(stroke, 10000);
  EXPECT_LE(far_off, stroke / 16) << "of " << stroke << " pixels";
  EXPECT_LE(most, 16);
}

// A stroke across an earlier one: the pen's colour replaces the pixels, blended once against
// each pixel as it was before the stroke, which here is the first stroke. So where it crosses
// in the same grey it is never lighter than either stroke alone, and in another colour each
// pixel is that colour over the first stroke by the second's coverage. The first stroke is
// long and drawn in many pieces, and the second crosses its early part, far from column 0.
TEST_P(CanvasAtRatio, CrossingStrokesComposeOverWhatWasThere) {
  const QPointF first_from(2, 8), first_to(16, 9), second_from(4, 3), second_to(5, 14);
  // Each stroke alone, in black: on white its coverage is 255 less its level.
  CanvasSurface first(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
  DragStraight(first, first, first_from, first_to);
  const QImage first_alone = first.Image().copy();
  CanvasSurface second(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
  InColour second_black(second, 0x000000);
  DragStraight(second_black, second, second_from, second_to);
  const QImage& coverage = second.Image();

  struct Row {
    const char* name;
    sketch::ColourValue colour;  // of the second stroke
  };
  for (const Row row : {Row{"same grey", kGrey}, Row{"red", 0x0000FF}}) {
    SCOPED_TRACE(row.name);
    CanvasSurface both(QSize(653, 634), {kDpi, kDpi}, ratio, Qt::white);
    DragStraight(both, both, first_from, first_to);
    struct Recolour : sketch::DrawingSurface {
      Recolour(CanvasSurface& c, sketch::ColourValue v) : canvas(c), colour(v) {}
      void SetDrawStyle(std::int16_t s) override { canvas.SetDrawStyle(s); }
      void SetDrawWidth(std::int16_t w) override { canvas.SetDrawWidth(w); }
      void Line(float x1, float y1, float x2, float y2, sketch::ColourValue) override {
        canvas.Line(x1, y1, x2, y2, colour);
      }
      CanvasSurface& canvas;
      sketch::ColourValue colour;
    } recolour(both, row.colour);
    DragStraight(recolour, both, second_from, second_to);
    const QColor pen = ColourFor(row.colour);
    int crossing = 0;
    for (int y = 0; y < coverage.height(); ++y) {
      for (int x = 0; x < coverage.width(); ++x) {
        const int covered = 255 - Red(coverage, x, y);
        const QColor under = first_alone.pixelColor(x, y), got = both.Image().pixelColor(x, y);
        crossing += covered > 0 && under != QColor(Qt::white);
        const auto mix = [&](int p, int u) { return (p * covered + u * (255 - covered)) / 255.0; };
        const QColor want(qRound(mix(pen.red(), under.red())),
                          qRound(mix(pen.green(), under.green())),
                          qRound(mix(pen.blue(), under.blue())));
        ASSERT_LE(std::abs(got.red() - want.red()), 1) << x << "," << y;
        ASSERT_LE(std::abs(got.green() - want.green()), 1) << x << "," << y;
        ASSERT_LE(std::abs(got.blue() - want.blue()), 1) << x << "," << y;
      }
    }
    EXPECT_GT(crossing, 4 * ratio * ratio);  // the two pens overlap, about two by two pixels
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, CanvasAtRatio, testing::ValuesIn(kRatios), RatioName);

// ---------------------------------------------------------------------------------------------
// The thinning of a chain's points

// Thinned, a polyline keeps its ends and the points that shape it: every point dropped lies
// within the tolerance of the line between the kept points on either side of it.
TEST(PolylineSimplifier, ThinnedPolylinesStayWithinTolerance) {
  constexpr qreal kTolerance = 1.0 / 64;
  QPolygonF straight, arc, back_and_forth, fine_zigzag;
  for (int i = 0; i <= 100; ++i) {
    straight << QPointF(3 + 0.19 * i, 5 + 0.07 * i);
    arc << QPointF(20 * std::cos(i * M_PI / 200), 20 * std::sin(i * M_PI / 200));
    back_and_forth << QPointF(10 - std::abs(i - 50) * 0.2, 4);
    // Each point a sharp turn, a few times the tolerance off its neighbours' chord.
    fine_zigzag << QPointF(2 + 0.01 * i, 3 + (i % 2) * 0.05);
  }
  // A spike among near points: once it is kept, each short span beside it holds a point far
  // from its chord.
  const QPolygonF spike(
      {QPointF(0, 0), QPointF(0.3, 0), QPointF(0.45, 0.9), QPointF(0.6, 0), QPointF(0.9, 0)});
  const std::tuple<const char*, QPolygonF, int> table[] = {
      {"straight", straight, 2},
      {"quarter circle", arc, 34},
      {"there and back", back_and_forth, 3},
      {"a fine zigzag", fine_zigzag, 101},
      {"a spike among near points", spike, 5},
      {"one line", QPolygonF({QPointF(1, 1), QPointF(2, 3)}), 2},
      {"one point", QPolygonF({QPointF(1, 1)}), 1},
      {"none", QPolygonF(), 0},
  };
  PolylineSimplifier simplifier;
  for (const auto& [name, polyline, most_kept] : table) {
    SCOPED_TRACE(name);
    const QPolygonF kept = simplifier.Simplify(polyline, kTolerance);
    EXPECT_LE(kept.size(), most_kept);
    if (polyline.isEmpty()) {
      EXPECT_TRUE(kept.isEmpty());
      continue;
    }
    EXPECT_EQ(kept.front(), polyline.front());
    EXPECT_EQ(kept.back(), polyline.back());
    // The kept points, in order, are points of the polyline; each one between two kept points
    // is near the line between them.
    int next = 0;
    for (int i = 0; i < polyline.size(); ++i) {
      if (next < kept.size() && polyline[i] == kept[next]) {
        ++next;
        continue;
      }
      ASSERT_TRUE(next > 0 && next < kept.size()) << "the ends are kept";
      const QLineF chord(kept[next - 1], kept[next]);
      const QPointF p = polyline[i];
      const qreal t = qBound<qreal>(0,
                                    QPointF::dotProduct(p - chord.p1(), chord.p2() - chord.p1()) /
                                        std::max(chord.length() * chord.length(), 1e-12),
                                    1);
      EXPECT_LE(QLineF(p, chord.pointAt(t)).length(), kTolerance) << "point " << i;
    }
    EXPECT_EQ(next, kept.size());
  }
}

}  // namespace
