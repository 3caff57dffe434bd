// Strokes at each device pixel ratio of the usual screens: what a flush draws and reports, how
// far and how evenly the pen covers, thinned strokes, and strokes over strokes.
#include "canvas/canvas_surface.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "canvas/pen.h"
#include "canvas/stroke_coverage.h"
#include "canvas/units.h"
#include "sketch/form1.h"
#include "tests/canvas/canvas_fixtures.h"

namespace canvas_testing {
namespace {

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
    InColour recolour(both, row.colour);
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

}  // namespace
}  // namespace canvas_testing
