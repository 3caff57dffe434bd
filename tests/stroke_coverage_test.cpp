// The stroke's coverage against an independent reference: the pen's discs and rectangles,
// sampled on a fine grid inside each pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/stroke_coverage.h"

namespace {

// Samples per pixel along each axis: an edge's area is found to within 1/(2 * 32) of a pixel,
// four levels of 255.
constexpr int kSamples = 32;
// How far the stroke may differ from the reference, in levels of 255, where its lines turn by
// less than about 120 degrees: the reference's own sampling error and the approximation of
// round ends by their tangents. A thin pen's short lines, and sharper turns, are given more.
constexpr int kMostOff = 12;
constexpr int kMostOffForShortLines = 20;  // a pixel covered in parts by lines' discs
constexpr int kMostOffForSharpTurns = 90;  // a pixel at a turn's inner corner, likewise

const std::vector<double> kRatios = {1, 1.25, 1.5, 1.75, 2, 3};

double DistanceSquared(double px, double py, QPointF a, QPointF b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((px - a.x()) * dx + (py - a.y()) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double x = px - (a.x() + t * dx), y = py - (a.y() + t * dy);
  return x * x + y * y;
}

// The reference: the part of each pixel within `r` of the polyline (device pixels), that is
// inside some disc of radius r at a point or rectangle of width 2r along a line, found by
// sampling. Only pixels whose centres lie within r + 1 of a line are sampled; farther ones
// are 0, and so must the stroke's be.
struct Reference {
  QImage level;  // Format_Grayscale8, the reference's coverage
  QImage near;   // Format_Grayscale8, 1 where the centre lies within r + 1 of the polyline

  Reference(const QPolygonF& device, double r, QSize size)
      : level(size, QImage::Format_Grayscale8), near(size, QImage::Format_Grayscale8) {
    level.fill(0);
    near.fill(0);
    std::vector<std::pair<QPointF, QPointF>> lines;
    for (qsizetype i = 0; i + 1 < device.size(); ++i) lines.emplace_back(device[i], device[i + 1]);
    if (device.size() == 1) lines.emplace_back(device[0], device[0]);
    const double r2 = r * r, reach = r + 1;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        std::vector<std::pair<QPointF, QPointF>> close;
        for (const auto& [a, b] : lines) {
          if (DistanceSquared(x + 0.5, y + 0.5, a, b) < reach * reach) close.emplace_back(a, b);
        }
        if (close.empty()) continue;
        near.scanLine(y)[x] = 1;
        // Every corner of a pixel lies within sqrt(1/2) of its centre.
        const double inner = r - 0.7072;
        const bool whole =
            inner > 0 && std::any_of(close.begin(), close.end(), [&](const auto& l) {
              return DistanceSquared(x + 0.5, y + 0.5, l.first, l.second) <= inner * inner;
            });
        if (whole) {
          level.scanLine(y)[x] = 255;
          continue;
        }
        int inside = 0;
        for (int j = 0; j < kSamples; ++j) {
          for (int i = 0; i < kSamples; ++i) {
            const double sx = x + (i + 0.5) / kSamples, sy = y + (j + 0.5) / kSamples;
            for (const auto& [a, b] : close) {
              if (DistanceSquared(sx, sy, a, b) <= r2) {
                ++inside;
                break;
              }
            }
          }
        }
        level.scanLine(y)[x] =
            static_cast<uchar>(std::lround(inside * 255.0 / (kSamples * kSamples)));
      }
    }
  }
};

struct Case {
  std::string name;
  QPolygonF polyline;  // device-independent pixels
  double width = 2;
  QSize size{80, 80};  // of the mask, in device-independent pixels
  int most_off = kMostOff;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  QPolygonF hand, zigzag, back, collinear, repeated, tiny;
  // A hand's drag: one curve segment's hundred short lines, as the sketch draws them.
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 100.0;
    hand << QPointF(10 + 55 * t, 40 + 25 * std::sin(3 * t) - 20 * t * t);
  }
  for (int i = 0; i <= 8; ++i) zigzag << QPointF(8 + 8 * i, i % 2 ? 20 : 60);
  back << QPointF(15, 30) << QPointF(60, 45) << QPointF(15, 30) << QPointF(40, 70);
  for (int i = 0; i <= 6; ++i) collinear << QPointF(10 + 10 * i, 12 + 5 * i);
  repeated << QPointF(20, 20) << QPointF(20, 20) << QPointF(50, 35) << QPointF(50, 35)
           << QPointF(50, 35) << QPointF(75, 60);
  for (int i = 0; i <= 60; ++i) tiny << QPointF(30 + 0.05 * i, 30 + 0.2 * std::sin(i / 9.0));
  cases.push_back({"straight", {QPointF(10.3, 20.7), QPointF(66.1, 53.2)}});
  cases.push_back({"horizontal", {QPointF(10, 40), QPointF(70, 40)}});
  cases.push_back({"hand drag", hand});
  cases.push_back({"hand drag, wide pen", hand, 7});
  cases.push_back({"hand drag, thin pen", hand, 1});
  cases.back().most_off = kMostOffForShortLines;
  cases.push_back({"sharp zigzag", zigzag});
  cases.push_back({"right-angle turn", {QPointF(15, 15), QPointF(60, 15), QPointF(60, 65)}});
  cases.push_back({"exact doubling back", back});
  cases.back().most_off = kMostOffForSharpTurns;
  cases.push_back({"collinear points", collinear});
  cases.push_back({"repeated points", repeated});
  cases.push_back({"tiny lines", tiny});
  cases.back().most_off = kMostOffForShortLines;
  cases.push_back({"one point", {QPointF(30.2, 40.7)}});
  cases.push_back({"points far outside", {QPointF(-1e6, 10), QPointF(40, 40), QPointF(1e7, 3e6)}});
  // Near the right edge of the largest window a screen can have, 32767 pixels across.
  cases.push_back({"near the largest coordinates",
                   {QPointF(32700.4, 10.2), QPointF(32740.7, 30.9), QPointF(32766.1, 70.3)},
                   2,
                   {32767, 80}});
  return cases;
}

class StrokeCoverageTest : public testing::TestWithParam<Case> {};

// At each ratio: no pixel is written farther than the pen's reach, and every pixel within the
// case's bound of the reference.
TEST_P(StrokeCoverageTest, MatchesTheSampledPen) {
  const Case& c = GetParam();
  for (const double ratio : kRatios) {
    SCOPED_TRACE("at ratio " + std::to_string(ratio));
    // Of a wide mask, only the columns near the lines are compared, in a window of them.
    const QSize size = c.size * ratio;
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    StrokeCoverage(c.polyline, c.width, ratio, mask, mask.rect());

    const QRectF lines = QRectF(c.polyline.boundingRect()).adjusted(-9, -9, 9, 9);
    const QRect window = QRectF(lines.topLeft() * ratio, lines.bottomRight() * ratio)
                             .toAlignedRect()
                             .intersected(mask.rect());
    QPolygonF device;
    for (const QPointF p : c.polyline) device << (p * ratio - window.topLeft());
    const Reference reference(device, 0.5 * c.width * ratio, window.size());

    int most = 0, covered = 0;
    for (int y = 0; y < mask.height(); ++y) {
      for (int x = 0; x < mask.width(); ++x) {
        const int got = mask.constScanLine(y)[x];
        if (!window.contains(x, y) ||
            !reference.near.constScanLine(y - window.top())[x - window.left()]) {
          ASSERT_EQ(got, 0) << "pixel " << x << "," << y << " is beyond the pen";
          continue;
        }
        const int want = reference.level.constScanLine(y - window.top())[x - window.left()];
        covered += want > 0;
        most = std::max(most, std::abs(got - want));
      }
    }
    EXPECT_GT(covered, 0);
    EXPECT_LE(most, c.most_off);
    RecordProperty(c.name + " at " + std::to_string(ratio), most);
    std::printf("%-30s ratio %.2f: at most %d levels off\n", c.name.c_str(), ratio, most);
  }
}

INSTANTIATE_TEST_SUITE_P(Polylines, StrokeCoverageTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char ch : info.param.name)
                             name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// Pixels outside the area given keep what they had; the stroke's coverage only ever raises a
// pixel, as a stroke's pieces compose.
TEST(StrokeCoverage, WritesOnlyInsideTheAreaAndOnlyUpwards) {
  QImage mask(QSize(80, 80), QImage::Format_Alpha8);
  mask.fill(7);
  const QRect area(20, 10, 25, 50);
  const QPolygonF lines{QPointF(5, 30), QPointF(70, 34), QPointF(30, 75)};
  StrokeCoverage(lines, 4, 1, mask, area);
  QImage whole(QSize(80, 80), QImage::Format_Alpha8);
  whole.fill(0);
  StrokeCoverage(lines, 4, 1, whole, whole.rect());
  int raised = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      const int got = mask.constScanLine(y)[x];
      const int alone = whole.constScanLine(y)[x];
      if (!area.contains(x, y)) {
        ASSERT_EQ(got, 7) << x << "," << y;
      } else {
        ASSERT_EQ(got, std::max(7, alone)) << x << "," << y;
        raised += got > 7;
      }
    }
  }
  EXPECT_GT(raised, 50);
}

// A point that is not a number draws nothing of the lines it ends, and the rest as usual.
TEST(StrokeCoverage, PointsThatAreNotNumbersDrawNothing) {
  QImage mask(QSize(80, 80), QImage::Format_Alpha8);
  mask.fill(0);
  const double nan = std::nan("");
  StrokeCoverage({QPointF(10, 10), QPointF(nan, 20), QPointF(40, 40), QPointF(60, 40)}, 2, 1, mask,
                 mask.rect());
  QImage expected(QSize(80, 80), QImage::Format_Alpha8);
  expected.fill(0);
  StrokeCoverage({QPointF(40, 40), QPointF(60, 40)}, 2, 1, expected, expected.rect());
  EXPECT_EQ(mask, expected);
}

}  // namespace
