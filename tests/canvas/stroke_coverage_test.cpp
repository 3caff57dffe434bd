// The stroke's coverage against an independent reference (coverage_reference.h).
#include <gtest/gtest.h>

#include <QImage>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "canvas/polyline_simplifier.h"
#include "canvas/stroke_coverage.h"
#include "tests/canvas/canvas_fixtures.h"
#include "tests/canvas/coverage_reference.h"

namespace {

// How far any pixel of any stroke may be from the reference, in levels of grey over white.
constexpr double kMostGreyOff = 4;

using coverage_reference::Compare;
using coverage_reference::Difference;
using coverage_reference::DistanceSquared;
using coverage_reference::Grey;

using canvas_testing::kRatios;

// The canvas thins a chain's polyline to a sixty-fourth of a device pixel before stroking it.
constexpr double kCanvasFlatness = 1.0 / 64;

struct Case {
  std::string kind;  // the kind of polyline, for the table of differences
  std::string name;
  QPolygonF polyline;  // device-independent pixels
  double width = 2;
  bool thinned = false;  // as the canvas thins it, at each ratio
  QSize size{80, 80};    // of the mask, in device-independent pixels
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

// Uniform Catmull-Rom pieces between the middle two of each four points, `lines` to a piece,
// as the sketch draws a drag.
QPolygonF CatmullRom(const std::vector<QPointF>& points, int lines) {
  QPolygonF polyline;
  for (std::size_t i = 1; i + 2 < points.size(); ++i) {
    const QPointF p0 = points[i - 1], p1 = points[i], p2 = points[i + 1], p3 = points[i + 2];
    for (int j = polyline.isEmpty() ? 0 : 1; j <= lines; ++j) {
      const double t = double(j) / lines, t2 = t * t, t3 = t2 * t;
      polyline << 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                         (3 * p1 - p0 - 3 * p2 + p3) * t3);
    }
  }
  return polyline;
}

// Numbers spread evenly over [low, high), made from the engine's integers, which the standard
// fixes, as libstdc++ made them up to GCC 15: the library's own distribution is its own to
// choose, and libstdc++ 16 makes other numbers, and so other scribbles and tangles.
class Uniform {
 public:
  Uniform(double low, double high) : low_(low), high_(high) {}
  double operator()(std::minstd_rand& random) const {
    // Two draws of the engine, each a digit in base `range`, give 53 bits and more.
    constexpr double range = double(std::minstd_rand::max() - std::minstd_rand::min()) + 1;
    const double low_digit = double(random() - std::minstd_rand::min());
    const double high_digit = double(random() - std::minstd_rand::min());
    const double unit =
        std::min((low_digit + high_digit * range) / (range * range), std::nextafter(1.0, 0.0));
    return unit * (high_ - low_) + low_;
  }

 private:
  double low_, high_;
};

// Unit vector at `degrees` from the x axis.
QPointF Heading(double degrees) {
  const double radians = degrees * M_PI / 180;
  return QPointF(std::cos(radians), std::sin(radians));
}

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
  cases.push_back({"lines", "straight", {QPointF(10.3, 20.7), QPointF(66.1, 53.2)}});
  cases.push_back({"lines", "horizontal", {QPointF(10, 40), QPointF(70, 40)}});
  cases.push_back({"lines", "collinear points", collinear});
  cases.push_back({"lines", "repeated points", repeated});
  cases.push_back({"lines", "one point", {QPointF(30.2, 40.7)}});
  cases.push_back(
      {"lines", "points far outside", {QPointF(-1e6, 10), QPointF(40, 40), QPointF(1e7, 3e6)}});
  // Near the right edge of the largest window a screen can have, 32767 pixels across.
  cases.push_back({"lines",
                   "near the largest coordinates",
                   {QPointF(32700.4, 10.2), QPointF(32740.7, 30.9), QPointF(32766.1, 70.3)},
                   2,
                   false,
                   {32767, 80}});
  cases.push_back({"hand drag", "hand drag", hand});
  cases.push_back({"hand drag", "hand drag, thinned", hand, 2, true});
  cases.push_back({"hand drag", "hand drag, wide pen", hand, 7});
  cases.push_back({"thin pen", "hand drag, 1-px pen", hand, 1});
  cases.push_back({"thin pen", "hand drag, half-px pen", hand, 0.5});
  cases.push_back({"thin pen", "lines of 1/20 px", tiny});

  // Scribbles: a fast hand's drag, samples far apart in every direction, as the sketch draws
  // them, with its cusps, loops and crossings.
  std::minstd_rand random(20241);
  const Uniform place(14, 66);
  for (int scribble = 0; scribble < 3; ++scribble) {
    std::vector<QPointF> samples;
    for (int i = 0; i < 9; ++i) samples.emplace_back(place(random), place(random));
    const QPolygonF drawn = CatmullRom(samples, 100);
    const std::string name = "scribble " + std::to_string(scribble + 1);
    cases.push_back({"scribble", name, drawn});
    cases.push_back({"scribble", name + ", thinned", drawn, 2, true});
  }
  cases.push_back({"scribble", "scribble, wide pen",
                   CatmullRom({{10, 10}, {20, 60}, {35, 15}, {50, 62}, {68, 20}, {30, 40}}, 100), 7,
                   true});

  // Hairpins: legs that meet at a point and part slowly, a few pixels apart at their far ends.
  for (const double step : {0.5, 2.0, 5.0}) {
    QPolygonF hairpins;
    for (int i = 0; i <= 6; ++i) hairpins << QPointF(20 + step * i, i % 2 ? 15.3 : 64.6);
    cases.push_back(
        {"hairpin", "hairpins " + QString::number(step).toStdString() + " px apart", hairpins});
  }
  cases.push_back({"hairpin", "sharp zigzag", zigzag});
  cases.push_back({"hairpin", "exact doubling back", back});

  // Turns at a vertex inside a pixel, by the angle turned.
  for (int degrees = 0; degrees <= 180; degrees += 15) {
    const QPointF vertex(40.37, 40.61);
    const QPointF in = Heading(17), out = Heading(17 + degrees);
    cases.push_back({"turn",
                     "turn of " + std::to_string(degrees),
                     {vertex - 25 * in, vertex, vertex + 25 * out}});
  }
  // Moderate turns with pens narrower than two device pixels, whose joint's disc fills much of
  // a pixel: at every ratio the 1-px pen is, and at ratio 1 the half-pixel one.
  for (const int degrees : {10, 20, 30}) {
    const QPointF vertex(40.37, 40.61);
    const QPointF in = Heading(17), out = Heading(17 + degrees);
    for (const double width : {1.0, 0.5}) {
      cases.push_back(
          {"thin pen",
           "turn of " + std::to_string(degrees) + ", " + (width == 1 ? "1" : "half") + "-px pen",
           {vertex - 25 * in, vertex, vertex + 25 * out},
           width});
    }
  }
  cases.push_back({"turn",
                   "turn of 150, wide pen",
                   {QPointF(15.2, 40.6), QPointF(60.7, 40.3), QPointF(20.1, 52.9)},
                   7});
  cases.push_back(
      {"turn", "right-angle turn", {QPointF(15, 15), QPointF(60, 15), QPointF(60, 65)}});

  // A stroke that crosses itself at an angle: out along one line, round, and back across it.
  for (const int degrees : {10, 20, 30, 45, 60, 90}) {
    const QPointF crossing(40.29, 40.77);
    const QPointF across = Heading(180 + degrees);
    cases.push_back({"crossing",
                     "crossing at " + std::to_string(degrees),
                     {QPointF(12.4, 40.77), QPointF(70.1, 40.77), QPointF(70.1, 75.2),
                      crossing - 30 * across, crossing + 30 * across}});
  }

  // Tangles: short lines of random lengths and directions, wandering about a small place.
  for (int tangle = 0; tangle < 3; ++tangle) {
    const Uniform length(0.05, 2), turn(-M_PI, M_PI);
    QPolygonF lines{QPointF(40.3, 40.6)};
    double heading = 0;
    for (int i = 0; i < 120; ++i) {
      heading += turn(random);
      QPointF next = lines.back() + length(random) * QPointF(std::cos(heading), std::sin(heading));
      // Kept within a few pixels of where it began.
      next = QPointF(std::clamp(next.x(), 35.0, 46.0), std::clamp(next.y(), 35.0, 46.0));
      lines << next;
    }
    const std::string name = "tangle " + std::to_string(tangle + 1);
    cases.push_back({"tangle", name, lines, tangle == 2 ? 1.0 : 2.0});
  }
  // Three short lines each, whose ends and sharp turns fall inside a pixel: where a pixel
  // reaches past a free end, where the joint's disc fills much of one, and where the second
  // line covers part of a pixel whose centre lies before its start.
  cases.push_back({"tangle",
                   "hairpin tip in a pixel, 1-px pen",
                   {QPointF(44.544546171369426, 40.577000795737547),
                    QPointF(45.150926304730724, 39.998361764068953),
                    QPointF(44.577546286732328, 41.134565776914634)},
                   1});
  cases.push_back({"tangle",
                   "turn of 54 in a pixel, 1-px pen",
                   {QPointF(44.714452264256209, 41.104583246322186),
                    QPointF(44.692858966301721, 44.815088095588322),
                    QPointF(43.47755825001304, 45.687678222717032)},
                   1});
  cases.push_back({"tangle",
                   "free end in a pixel, half-px pen",
                   {QPointF(44.41051919573912, 45.867150440801851),
                    QPointF(40.296809218264578, 45.721700508899758),
                    QPointF(40.365072440645143, 43.435228000464079)},
                   0.5});
  return cases;
}

// The largest difference in levels of grey of each kind of case at each ratio, printed at the
// end for the table in the documentation when SKETCHPAD_STROKE_TABLE is set, with each case's.
bool PrintsTable() { return std::getenv("SKETCHPAD_STROKE_TABLE") != nullptr; }

std::map<std::pair<std::string, double>, double>& LargestByKind() {
  static std::map<std::pair<std::string, double>, double> largest;
  return largest;
}

class StrokeCoverageTest : public testing::TestWithParam<Case> {
 public:
  static void TearDownTestSuite() {
    if (!PrintsTable()) return;
    std::printf("largest difference from the reference, in grey levels over white:\n");
    std::string kind;
    for (const auto& [key, grey] : LargestByKind()) {
      if (key.first != kind) std::printf("%s%-10s", kind.empty() ? "" : "\n", key.first.c_str());
      kind = key.first;
      std::printf(" %4.2f: %4.1f", key.second, grey);
    }
    std::printf("\n");
  }
};

// How many pixels of `mask` are written whose centres lie farther than half the pen and a
// pixel from the lines of `polyline`.
int WrittenBeyond(const QImage& mask, const QPolygonF& polyline, double width, double ratio) {
  const double reach = width / 2 * ratio + 1;
  int beyond = 0;
  for (int y = 0; y < mask.height(); ++y) {
    for (int x = 0; x < mask.width(); ++x) {
      if (mask.constScanLine(y)[x] == 0) continue;
      bool near = false;
      for (qsizetype i = 0; i + 1 < polyline.size() && !near; ++i) {
        near = DistanceSquared(x + 0.5, y + 0.5, polyline[i] * ratio, polyline[i + 1] * ratio) <
               reach * reach;
      }
      beyond += !near;
    }
  }
  return beyond;
}

void ExpectNearTheReference(const Difference& difference) {
  EXPECT_EQ(difference.beyond, 0) << "pixels written beyond the pen";
  EXPECT_GT(difference.covered, 0);
  EXPECT_LE(Grey(difference.most), kMostGreyOff)
      << "at pixel " << difference.x << "," << difference.y << ": " << difference.got << " for "
      << difference.want;
}

// At each ratio: no pixel is written farther than the pen's reach, and every pixel within the
// bound of the reference.
TEST_P(StrokeCoverageTest, MatchesThePensDiscs) {
  const Case& c = GetParam();
  PolylineSimplifier simplifier;
  for (const double ratio : kRatios) {
    SCOPED_TRACE("at ratio " + std::to_string(ratio));
    const QPolygonF& polyline =
        c.thinned ? simplifier.Simplify(c.polyline, kCanvasFlatness / ratio) : c.polyline;
    QImage mask(c.size * ratio, QImage::Format_Alpha8);
    mask.fill(0);
    StrokeCoverage(polyline, c.width, ratio, mask, mask.rect());
    const Difference difference = Compare(mask, polyline, c.width, ratio);
    ExpectNearTheReference(difference);
    double& largest = LargestByKind()[{c.kind, ratio}];
    largest = std::max(largest, Grey(difference.most));
    if (PrintsTable()) {
      std::printf("%-30s ratio %.2f: %5.1f grey levels off (%d of coverage)\n", c.name.c_str(),
                  ratio, Grey(difference.most), difference.most);
    }
  }
}

// The same stroke drawn as the canvas draws it, a chain of lines at a time: each chain's
// coverage alone over the chain's area, given the chains before it, and each pixel keeping the
// most any chain gave it. Where chains cross or meet, the pixel still gets their union.
class StrokeInChainsTest : public StrokeCoverageTest {};

TEST_P(StrokeInChainsTest, MatchesThePensDiscs) {
  const Case& c = GetParam();
  for (const double ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE("at ratio " + std::to_string(ratio));
    const QSize size = c.size * ratio;
    QImage coverage(size, QImage::Format_Alpha8), piece(size, QImage::Format_Alpha8);
    coverage.fill(0);
    const CoverageMask so_far(coverage);
    std::vector<QPolygonF> chains;
    const qsizetype points = std::max<qsizetype>(2, c.polyline.size() / 6);
    for (qsizetype from = 0; from + 1 < c.polyline.size(); from += points - 1) {
      chains.push_back(c.polyline.mid(from, points));
      const QPolygonF& chain = chains.back();
      const double margin = c.width / 2 * ratio + 1;
      const QRectF bounds = chain.boundingRect();
      const QRect area = QRectF(bounds.topLeft() * ratio, bounds.bottomRight() * ratio)
                             .adjusted(-margin, -margin, margin, margin)
                             .toAlignedRect() &
                         coverage.rect();
      piece.fill(0);
      std::vector<const QPolygonF*> earlier;
      for (std::size_t i = 0; i + 1 < chains.size(); ++i) earlier.push_back(&chains[i]);
      // Given what the chains before gave, as the canvas gives it.
      StrokeCoverage(chain, earlier, c.width, ratio, CoverageMask(piece), area, {}, &so_far);
      // Only the chain's own reach is written, however far the earlier ones go.
      EXPECT_EQ(WrittenBeyond(piece, chain, c.width, ratio), 0);
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
          uchar& most = coverage.scanLine(y)[x];
          most = std::max(most, piece.constScanLine(y)[x]);
        }
      }
    }
    ExpectNearTheReference(Compare(coverage, c.polyline, c.width, ratio));
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char ch : info.param.name) name += std::isalnum(ch) ? ch : '_';
  return name;
}

// The strokes long enough to be drawn in several chains, on the canvas-sized field.
std::vector<Case> ChainedCases() {
  std::vector<Case> chained;
  for (const Case& c : Cases()) {
    if (c.polyline.size() >= 4 && c.size == QSize(80, 80)) chained.push_back(c);
  }
  return chained;
}

INSTANTIATE_TEST_SUITE_P(Polylines, StrokeCoverageTest, testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Polylines, StrokeInChainsTest, testing::ValuesIn(ChainedCases()),
                         CaseName);

// Pixels outside the area given keep what they had, on every side of it, however the stroke
// crosses its edges; the stroke's coverage only ever raises a pixel, as a stroke's pieces
// compose, and inside the area it is what the whole stroke gives there.
TEST(StrokeCoverage, WritesOnlyInsideTheAreaAndOnlyUpwards) {
  // Through every side of each area, turning sharply and crossing itself inside them.
  const QPolygonF lines{QPointF(5, 30),  QPointF(70, 34), QPointF(30, 75), QPointF(33, 2),
                        QPointF(36, 76), QPointF(2, 52),  QPointF(78, 49)};
  const std::vector<QRect> areas = {QRect(20, 10, 25, 50), QRect(31, 28, 9, 9),
                                    QRect(0, 0, 80, 33),   QRect(10, 45, 70, 35),
                                    QRect(34, 0, 1, 80),   QRect(0, 50, 80, 1)};
  for (const double ratio : {1.0, 2.0}) {
    const QSize size = QSize(80, 80) * ratio;
    QImage whole(size, QImage::Format_Alpha8);
    whole.fill(0);
    StrokeCoverage(lines, 4, ratio, whole, whole.rect());
    for (const QRect& given : areas) {
      const QRect area(given.topLeft() * ratio, given.size() * ratio);
      SCOPED_TRACE("at ratio " + std::to_string(ratio) + " in an area at " +
                   std::to_string(area.x()) + "," + std::to_string(area.y()));
      QImage mask(size, QImage::Format_Alpha8);
      mask.fill(7);
      StrokeCoverage(lines, 4, ratio, mask, area);
      int raised = 0;
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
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
      EXPECT_GT(raised, 0);
    }
  }
}

// Calls that share the rows out in bands, as the canvas's threads do, each write only their
// own rows, and together what one call for all of them writes.
TEST(StrokeCoverage, RowSharesTogetherWriteTheWholeOnce) {
  const QPolygonF lines{QPointF(5, 30),  QPointF(70, 34), QPointF(30, 75), QPointF(33, 2),
                        QPointF(36, 76), QPointF(2, 52),  QPointF(78, 49)};
  for (const double ratio : {1.0, 1.5}) {
    const QSize size = QSize(80, 80) * ratio;
    QImage whole(size, QImage::Format_Alpha8);
    whole.fill(0);
    StrokeCoverage(lines, 4, ratio, whole, whole.rect());
    for (const RowShare share : {RowShare{1, 0, 2}, RowShare{8, 1, 3}, RowShare{32, 0, 4}}) {
      SCOPED_TRACE("bands of " + std::to_string(share.rows) + " rows in " +
                   std::to_string(share.count) + " at ratio " + std::to_string(ratio));
      QImage shared(size, QImage::Format_Alpha8);
      shared.fill(0);
      for (int index = 0; index < share.count; ++index) {
        QImage own(size, QImage::Format_Alpha8);
        own.fill(0);
        StrokeCoverage(lines, {}, 4, ratio, CoverageMask(own), own.rect(),
                       {share.rows, index, share.count});
        for (int y = 0; y < size.height(); ++y) {
          for (int x = 0; x < size.width(); ++x) {
            const uchar got = own.constScanLine(y)[x];
            if (got == 0) continue;
            ASSERT_EQ((y / share.rows) % share.count, index) << "written at " << x << "," << y;
            shared.scanLine(y)[x] = got;
          }
        }
      }
      EXPECT_EQ(shared, whole);
    }
  }
}

// A point that is not a number draws nothing of the lines it ends, and the rest as usual; a
// single such point draws nothing at all.
TEST(StrokeCoverage, PointsThatAreNotNumbersDrawNothing) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Drawn {
    QPolygonF given, drawn;
  };
  const std::vector<Drawn> cases = {
      {{QPointF(10, 10), QPointF(nan, 20), QPointF(40, 40), QPointF(60, 40)},
       {QPointF(40, 40), QPointF(60, 40)}},
      {{QPointF(10, 10), QPointF(30, inf), QPointF(40, 40), QPointF(60, 40)},
       {QPointF(40, 40), QPointF(60, 40)}},
      {{QPointF(nan, 30)}, {}},
      {{QPointF(30, nan)}, {}},
      {{QPointF(-inf, 30)}, {}},
      {{QPointF(nan, nan), QPointF(nan, nan)}, {}},
  };
  for (const Drawn& c : cases) {
    QImage mask(QSize(80, 80), QImage::Format_Alpha8);
    mask.fill(0);
    StrokeCoverage(c.given, 2, 1, mask, mask.rect());
    QImage expected(QSize(80, 80), QImage::Format_Alpha8);
    expected.fill(0);
    StrokeCoverage(c.drawn, 2, 1, expected, expected.rect());
    EXPECT_EQ(mask, expected) << c.given.size() << " points";
  }
}

}  // namespace
