#include "sketch/form1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sketch/recording_surface.h"

namespace sketch {
namespace {

constexpr std::int16_t kLeft = Form1::kLeftButton;
constexpr std::int16_t kRight = Form1::kRightButton;
constexpr std::int16_t kMiddle = Form1::kMiddleButton;
constexpr ColourValue kGrey = 0x606060;

using Point = std::pair<float, float>;

// Four samples of a curved segment, oldest first.
const std::vector<Point> kCurvedSegment = {{1.1f, 1.2f}, {1.7f, 2.9f}, {2.3f, 1.6f}, {3.9f, 3.3f}};

struct Event {
  bool down;
  std::int16_t button;
  float x, y;
};

Event Down(std::int16_t button, float x = 0, float y = 0) { return {true, button, x, y}; }
Event Move(float x, float y, std::int16_t button = kLeft) { return {false, button, x, y}; }

class SketchTest : public ::testing::Test {
 protected:
  void Send(const Event& e) {
    if (e.down) {
      sketch.MouseDown(e.button, 0, e.x, e.y);
    } else {
      sketch.MouseMove(e.button, 0, e.x, e.y);
    }
  }

  // Sends the events and returns the positions that became samples, in order.
  std::vector<Point> Accepted(const std::vector<Event>& events) {
    std::vector<Point> accepted;
    for (const auto& e : events) {
      const SketchState before = sketch.State();
      Send(e);
      const SketchState& after = sketch.State();
      if (!e.down && after.NextSlot != before.NextSlot) accepted.emplace_back(e.x, e.y);
    }
    return accepted;
  }

  void MoveThrough(const std::vector<Point>& points) {
    for (const auto& [x, y] : points) sketch.MouseMove(kLeft, 0, x, y);
  }

  RecordingSurface surface;
  Form1 sketch{surface};
};

TEST_F(SketchTest, StartsWithAnEmptyRingAndTheOriginAsLastSample) {
  const SketchState& s = sketch.State();
  EXPECT_EQ(s.NextSlot, 0);
  EXPECT_FALSE(s.RingFull);
  EXPECT_EQ(s.LastX, 0.0f);
  EXPECT_EQ(s.LastY, 0.0f);
  for (std::size_t i = 0; i < kRingSize; ++i) {
    EXPECT_EQ(s.PointX[i], 0.0f);
    EXPECT_EQ(s.PointY[i], 0.0f);
  }
  EXPECT_TRUE(surface.calls.empty());
}

struct ThinningCase {
  const char* name;
  std::vector<Event> events;
  std::vector<Point> accepted;

  friend void PrintTo(const ThinningCase& c, std::ostream* out) { *out << c.name; }
};

class ThinningTest : public SketchTest, public ::testing::WithParamInterface<ThinningCase> {};

TEST_P(ThinningTest, AcceptsFartherThanHalfACentimetre) {
  EXPECT_EQ(Accepted(GetParam().events), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Sampling, ThinningTest,
    ::testing::Values(
        // The first sample is measured from the origin, since nothing was accepted yet.
        ThinningCase{"FirstSampleMeasuredFromOrigin",
                     {Move(0.3f, 0.3f), Move(0.5f, 0), Move(0, -0.5f), Move(0.5f, 0.001f)},
                     {{0.5f, 0.001f}}},
        // Squared in float, 0.3 and 0.4 give exactly 0.25; in double the distance is just
        // over 0.5, so only the double measure accepts it.
        ThinningCase{"DistanceIsMeasuredInDouble", {Move(0.3f, 0.4f)}, {{0.3f, 0.4f}}},
        ThinningCase{"ExactlyHalfACentimetreIsNotEnough",
                     {Move(1, 1), Move(1.5f, 1), Move(1, 1.5f), Move(0.5f, 1), Move(1.5f, 1.001f)},
                     {{1, 1}, {1.5f, 1.001f}}},
        // Small steps add up: the distance is from the last sample, not the last event.
        ThinningCase{"SlowDragAccumulates",
                     {Move(1, 0), Move(1.1f, 0), Move(1.2f, 0), Move(1.3f, 0), Move(1.4f, 0),
                      Move(1.5f, 0), Move(1.6f, 0), Move(1.7f, 0)},
                     {{1, 0}, {1.6f, 0}}},
        ThinningCase{
            "OnlyMovesWithTheLeftButtonHeld",
            {Move(1, 0, 0), Move(2, 0, kRight), Move(3, 0, kMiddle), Move(4, 0, kRight | kMiddle),
             Move(5, 0, kLeft | kRight), Move(6, 0, kLeft | kMiddle), Move(7, 0, -1)},
            {{5, 0}, {6, 0}, {7, 0}}},
        // A press empties the ring but the next stroke is still measured from the last sample.
        ThinningCase{"NewStrokeMeasuredFromPreviousStrokesLastSample",
                     {Move(5, 5), Down(kLeft, 5, 5), Move(5.3f, 5), Move(5, 5.5f), Move(5.6f, 5)},
                     {{5, 5}, {5.6f, 5}}},
        // The press position is not a sample and is not used as a reference.
        ThinningCase{"PressPositionIsNotASample",
                     {Down(kLeft, 3, 3), Move(0.2f, 0.2f), Move(3, 3.4f)},
                     {{3, 3.4f}}},
        // Moves far outside the client area are handled like any other.
        ThinningCase{"NegativeAndFarPositions",
                     {Move(-1, -1), Move(-1e6f, 1e6f), Move(-1e6f, 1e6f)},
                     {{-1, -1}, {-1e6f, 1e6f}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SketchTest, RingFillsInOrderAndWrapsOntoTheOldestSlot) {
  const std::vector<Point> samples = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  const std::int16_t next_slot[] = {1, 2, 3, 0, 1, 2};
  const bool full[] = {false, false, false, true, true, true};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    MoveThrough({samples[k]});
    EXPECT_EQ(sketch.State().NextSlot, next_slot[k]) << "after sample " << k + 1;
    EXPECT_EQ(sketch.State().RingFull, full[k]) << "after sample " << k + 1;
  }
  // The fifth and sixth samples overwrote slots 0 and 1.
  EXPECT_EQ(sketch.State().PointX, (std::array<float, kRingSize>{5, 6, 3, 4}));
  EXPECT_EQ(sketch.State().PointY, (std::array<float, kRingSize>{1, 1, 1, 1}));
}

struct PressCase {
  std::int16_t button;
  bool resets;

  friend void PrintTo(const PressCase& c, std::ostream* out) { *out << "button " << c.button; }
};

class PressTest : public SketchTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressTest, OnlyALeftPressEmptiesTheRing) {
  MoveThrough({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
  const SketchState before = sketch.State();
  sketch.MouseDown(GetParam().button, 0, 9, 9);
  const SketchState& after = sketch.State();
  if (GetParam().resets) {
    EXPECT_EQ(after.NextSlot, 0);
    EXPECT_FALSE(after.RingFull);
    EXPECT_EQ(after.PointX, (std::array<float, kRingSize>{}));
    EXPECT_EQ(after.PointY, (std::array<float, kRingSize>{}));
  } else {
    EXPECT_EQ(after.NextSlot, before.NextSlot);
    EXPECT_EQ(after.RingFull, before.RingFull);
    EXPECT_EQ(after.PointX, before.PointX);
    EXPECT_EQ(after.PointY, before.PointY);
  }
  // The last sample survives every press.
  EXPECT_EQ(after.LastX, 5.0f);
  EXPECT_EQ(after.LastY, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Sampling, PressTest,
                         ::testing::Values(PressCase{kLeft, true}, PressCase{kRight, false},
                                           PressCase{kMiddle, false},
                                           PressCase{kLeft | kRight, true}));

TEST_F(SketchTest, NothingIsDrawnOrSetUntilTheFourthSample) {
  MoveThrough({{1, 1}, {2, 1}, {3, 1}});
  EXPECT_TRUE(surface.calls.empty());
  // A new stroke needs four new samples: the zeros a reset leaves are never drawn.
  sketch.MouseDown(kLeft, 0, 3, 1);
  MoveThrough({{4, 1}, {5, 1}, {6, 1}});
  EXPECT_TRUE(surface.calls.empty());
  MoveThrough({{7, 1}});
  ASSERT_FALSE(surface.calls.empty());
  EXPECT_EQ(surface.Lines().front().x1, 5.0f);
}

// Four equally spaced collinear samples make the cubic a straight line, c(t) = P1 + t.
TEST_F(SketchTest, StraightSegmentDrawsHundredLinesFromP1ToP2) {
  MoveThrough({{1, 1}, {2, 1}, {3, 1}, {4, 1}});

  ASSERT_EQ(surface.calls.size(), 1u + 2 * 100);
  EXPECT_EQ(surface.calls[0], SurfaceCall::Style(0));
  float expected_x = 2;
  double t = 0;
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(surface.calls[1 + 2 * i], SurfaceCall::Width(2)) << "before line " << i + 1;
    t += 0.01;
    const float next_x = i < 99 ? static_cast<float>(2 + t) : 3.0f;
    EXPECT_EQ(surface.calls[2 + 2 * i], SurfaceCall::Line(expected_x, 1, next_x, 1, kGrey))
        << "line " << i + 1;
    expected_x = next_x;
  }
  const auto lines = surface.Lines();
  EXPECT_EQ(lines[0], SurfaceCall::Line(2, 1, 2.01f, 1, kGrey));
  // The hundredth evaluation is at t = 0.9900000000000007, which rounds to the float 2.99.
  EXPECT_EQ(lines[98].x2, 2.99f);
  EXPECT_EQ(lines[99], SurfaceCall::Line(2.99f, 1, 3, 1, kGrey));
}

// Segments of four samples and the 100 lines each must draw, worked out independently by
// tests/data/make_curve_reference.py from the arithmetic rules: a curve, one that doubles back
// and one that mixes large and small coordinates, chosen so that regrouping a coefficient's or
// the cubic's additions, or keeping the coefficients in double, changes some of the lines.
struct ReferenceSegment {
  std::string name;
  std::vector<Point> samples;
  std::vector<SurfaceCall> lines;
};

std::vector<ReferenceSegment> ReadReferenceSegments() {
  std::ifstream in(SKETCH_TEST_DATA_DIR "/curve_reference.txt");
  std::vector<ReferenceSegment> segments;
  std::string kind;
  while (in >> kind) {
    const auto number = [&] {
      std::string text;
      in >> text;
      return std::strtof(text.c_str(), nullptr);
    };
    if (kind == "#") {
      std::getline(in, kind);
    } else if (kind == "segment") {
      segments.emplace_back();
      in >> segments.back().name;
    } else if (kind == "sample") {
      const float x = number();
      segments.back().samples.emplace_back(x, number());
    } else if (kind == "line") {
      const float x1 = number(), y1 = number(), x2 = number();
      segments.back().lines.push_back(SurfaceCall::Line(x1, y1, x2, number(), kGrey));
    }
  }
  return segments;
}

TEST(ReferenceTest, EverySegmentMatchesTheReferenceToTheBit) {
  const auto segments = ReadReferenceSegments();
  ASSERT_EQ(segments.size(), 3u) << "cannot read curve_reference.txt";
  for (const auto& segment : segments) {
    SCOPED_TRACE(segment.name);
    ASSERT_EQ(segment.samples.size(), 4u);
    ASSERT_EQ(segment.lines.size(), 100u);
    RecordingSurface surface;
    Form1 sketch(surface);
    for (const auto& [x, y] : segment.samples) sketch.MouseMove(kLeft, 0, x, y);
    const auto lines = surface.Lines();
    ASSERT_EQ(lines.size(), 100u);
    int differing = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == segment.lines[i]) continue;
      if (differing++ == 0) {
        ADD_FAILURE() << "line " << i + 1 << " is " << lines[i] << ", expected "
                      << segment.lines[i];
      }
    }
    EXPECT_EQ(differing, 0) << "lines that differ";
  }
}

class RingOffsetTest : public SketchTest, public ::testing::WithParamInterface<int> {};

// Only the time order of the samples counts, not which slots hold them.
TEST_P(RingOffsetTest, SameLinesWhateverSlotHoldsTheOldestSample) {
  const std::vector<Point>& segment = kCurvedSegment;
  RecordingSurface reference_surface;
  Form1 reference(reference_surface);
  for (const auto& [x, y] : segment) reference.MouseMove(kLeft, 0, x, y);

  // Earlier samples far away shift where the segment's samples land in the ring.
  for (int k = 0; k < GetParam(); ++k) MoveThrough({{10.0f + k, 10}});
  MoveThrough({segment[0], segment[1], segment[2]});
  EXPECT_EQ(sketch.State().NextSlot, (GetParam() + 3) % 4);
  surface.calls.clear();
  MoveThrough({segment[3]});

  EXPECT_EQ(surface.calls, reference_surface.calls);
}

INSTANTIATE_TEST_SUITE_P(Drawing, RingOffsetTest, ::testing::Values(1, 2, 3, 4, 6));

TEST_F(SketchTest, ConsecutiveSegmentsJoinAtTheSample) {
  MoveThrough({{1, 1}, {2, 3}, {4, 2}, {5, 5}});
  const auto first = surface.Lines();
  surface.calls.clear();
  MoveThrough({{7, 4}});
  const auto second = surface.Lines();
  ASSERT_EQ(first.size(), 100u);
  ASSERT_EQ(second.size(), 100u);
  EXPECT_EQ(first.front().x1, 2.0f);
  EXPECT_EQ(first.front().y1, 3.0f);
  EXPECT_EQ(first.back().x2, 4.0f);
  EXPECT_EQ(first.back().y2, 2.0f);
  EXPECT_EQ(second.front().x1, 4.0f);
  EXPECT_EQ(second.front().y1, 2.0f);
}

// A curve point at the origin is a point like any other: it is joined to its neighbours.
TEST_F(SketchTest, OriginOnTheCurveIsDrawnThrough) {
  MoveThrough({{-3, -3}, {-2, -2}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}});
  const auto lines = surface.Lines();
  ASSERT_EQ(lines.size(), 300u);
  // The second segment ends at the origin and the third starts there.
  EXPECT_EQ(lines[199], SurfaceCall::Line(lines[198].x2, lines[198].y2, 0, 0, kGrey));
  EXPECT_EQ(lines[200].x1, 0.0f);
  EXPECT_EQ(lines[200].y1, 0.0f);
  EXPECT_NE(lines[200].x2, 0.0f);
}

// A sample that doubles back gives a shrunken or reversed tangent, and the segment still
// runs from P1 to P2 without a break.
TEST_F(SketchTest, DoublingBackStillDrawsAContinuousSegment) {
  MoveThrough({{5, 5}, {6, 5}, {5, 5.1f}, {6, 5.1f}});
  const auto lines = surface.Lines();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front().x1, 6.0f);
  EXPECT_EQ(lines.back().x2, 5.0f);
  EXPECT_EQ(lines.back().y2, 5.1f);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].x1, lines[i - 1].x2);
    EXPECT_EQ(lines[i].y1, lines[i - 1].y2);
  }
}

}  // namespace
}  // namespace sketch
