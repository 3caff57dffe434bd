// Following the device pixel ratio: the drawing kept as its strokes and drawn again at each new
// ratio, and what a stroke, the canvas's growth and a lack of memory do to that.
#include "canvas/canvas_surface.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QThread>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sketch/form1.h"
#include "tests/address_space_limit.h"
#include "tests/canvas/canvas_fixtures.h"

namespace canvas_testing {
namespace {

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
// in two halves (the second goes on with the first), a red stroke across it, strokes of the
// pens the sketch does not use (dashes, the cosmetic pen, a wide one), a stroke round a small
// circle, and strokes each along the last rows of the one before.
class DrawingParts {
 public:
  explicit DrawingParts(CanvasSurface& canvas) : canvas_(canvas), red_(canvas, 0x0000FF) {}
  void Draw(int part) {
    switch (part) {
      case 0:
      case 1:
        for (int i = 0; i < 200; ++i) {
          const QPointF at = figure_.Next();
          loops_.MouseMove(sketch::Form1::kLeftButton, 0, static_cast<float>(at.x()),
                           static_cast<float>(at.y()));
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
      case 4:
        // Round and round a small circle, a little over four samples a turn and a little
        // wider each time: each chain crosses the one four before it, older than the chains
        // the canvas keeps as they were stroked.
        loops_.MouseDown(sketch::Form1::kLeftButton, 0, 8, 8);
        for (int i = 0; i <= 40; ++i) {
          const double turn = 2 * M_PI * i / 4.2, radius = 1 + 0.01 * i;
          loops_.MouseMove(sketch::Form1::kLeftButton, 0,
                           static_cast<float>(8 + radius * std::cos(turn)),
                           static_cast<float>(8 + radius * std::sin(turn)));
          canvas_.Flush();
        }
        break;
      case 5:
        // Strokes along the last row of the one before, mid-canvas and at the canvas's bottom
        // edge, where that row is covered: each finds its pixels as a stroke of its own, the
        // coverage of the one before cleared to its last row.
        for (const float y : {5.0f, 5.09f, 16.74f, 16.73f}) {
          loops_.MouseDown(sketch::Form1::kLeftButton, 0, 1, y);
          for (int i = 0; i <= 12; ++i) {
            loops_.MouseMove(sketch::Form1::kLeftButton, 0, 1 + 0.6f * i, y);
            canvas_.Flush();
          }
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
  canvas_testing::WanderingLoops figure_;  // the second half going on from the first
};

// After any sequence of ratios, with strokes drawn and the canvas grown between them, the image
// is, to the bit, what drawing the same at the last ratio from the start gives: drawn again from
// the strokes, not resampled; strokes over strokes composed as they were; a stroke that goes
// on across a change one stroke.
TEST(CanvasRatio, RatioSequencesDrawAsAFreshCanvasWould) {
  // A step: to a ratio, a part of the drawing drawn, or the canvas grown from 400 x 300 to the
  // window's size.
  struct Step {
    enum class Kind { kRatio, kDraw, kGrow } kind;
    double ratio = 0;
    int part = 0;
  };
  const auto to = [](double ratio) { return Step{Step::Kind::kRatio, ratio}; };
  const auto draw = [](int part) { return Step{Step::Kind::kDraw, 0, part}; };
  const Step grow{Step::Kind::kGrow};
  const auto all = {draw(0), draw(1), draw(2), draw(3)};
  const auto then = [](std::initializer_list<Step> a, std::initializer_list<Step> b) {
    std::vector<Step> steps(a);
    steps.insert(steps.end(), b);
    return steps;
  };
  struct Row {
    const char* name;
    double start;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"1 -> 2", 1, then(all, {to(2)})},
      {"1 -> 1.25", 1, then(all, {to(1.25)})},
      {"1 -> 3", 1, then(all, {to(3)})},
      {"1.5 -> 3", 1.5, then(all, {to(3)})},
      {"2 -> 1", 2, then(all, {to(1)})},
      {"1 -> 2 -> 1", 1, then(all, {to(2), to(1)})},
      {"2 -> 1.25 -> 1.75 -> 1 -> 2", 2, then(all, {to(1.25), to(1.75), to(1), to(2)})},
      {"a stroke going on across 1 -> 2, more at 1.25 and 2",
       1,
       {draw(0), to(2), draw(1), draw(2), to(1.25), draw(3), to(2)}},
      {"a stroke going on across 2 -> 1 -> 2",
       2,
       {draw(0), to(1), to(2), draw(1), draw(2), draw(3)}},
      {"a tight loop over its own chains, 1 -> 2 -> 1", 1, {draw(4), to(2), to(1)}},
      {"strokes along the last rows of the ones before, 1 -> 2", 1, {draw(5), to(2)}},
      {"strokes along the last rows of the ones before, 2 -> 1", 2, {draw(5), to(1)}},
      // Drawn on after the change and not drawn again: its joints as drawing there gives them.
      {"a stroke going on across 1 -> 2, drawn on at 2", 1, {draw(0), to(2), draw(1)}},
      {"a stroke going on across 2 -> 1.5, drawn on at 1.5", 2, {draw(0), to(1.5), draw(1)}},
      {"grown in a stroke, between 1.5 and 1",
       1.5,
       {draw(0), to(1), grow, draw(1), to(1.5), draw(2), to(1), draw(3)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto is = [](Step::Kind kind) {
      return [kind](const Step& s) { return s.kind == kind; };
    };
    const bool grows = std::any_of(row.steps.begin(), row.steps.end(), is(Step::Kind::kGrow));
    const QSize first_size = grows ? QSize(400, 300) : QSize(653, 634);
    const double last =
        std::find_if(row.steps.rbegin(), row.steps.rend(), is(Step::Kind::kRatio))->ratio;
    CanvasSurface moved(first_size, {kDpi, kDpi}, row.start, Qt::white);
    CanvasSurface fresh(first_size, {kDpi, kDpi}, last, Qt::white);
    DrawingParts moved_parts(moved), fresh_parts(fresh);
    for (const Step& step : row.steps) {
      switch (step.kind) {
        case Step::Kind::kRatio:
          moved.SetDevicePixelRatio(step.ratio);
          ASSERT_EQ(moved.Image().devicePixelRatio(), step.ratio);
          break;
        case Step::Kind::kGrow:
          moved.EnsureSize(QSize(653, 634), QSize(2000, 2000));
          fresh.EnsureSize(QSize(653, 634), QSize(2000, 2000));
          break;
        case Step::Kind::kDraw:
          moved_parts.Draw(step.part);
          fresh_parts.Draw(step.part);
          break;
      }
    }
    ASSERT_EQ(moved.Image().size(), fresh.Image().size());
    const Difference difference = Compare(moved.Image(), fresh.Image());
    EXPECT_EQ(difference.largest, 0) << difference.over_32 << " pixels off by more than 32";
    EXPECT_EQ(moved.Image(), fresh.Image());
  }
}

// While it lives, every new thread asks for a stack larger than a process's whole address
// space, and none can start.
class NoThreadCanStart {
 public:
  NoThreadCanStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t(1) << 47);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoThreadCanStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  NoThreadCanStart(const NoThreadCanStart&) = delete;
  NoThreadCanStart& operator=(const NoThreadCanStart&) = delete;

 private:
  pthread_attr_t saved_{};
};

// Where no thread can start, the calling thread draws every share of the rows itself: the
// image is, to the bit, what a fresh canvas at the new ratio draws.
TEST(CanvasRatio, WhereNoThreadCanStartTheRedrawIsWhole) {
  if (QThread::idealThreadCount() < 2) GTEST_SKIP() << "one processor: the rows are not shared";
  for (const auto& [from, to] : {std::pair(1.0, 2.0), std::pair(2.0, 1.25), std::pair(1.5, 3.0)}) {
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    CanvasSurface moved(QSize(653, 634), {kDpi, kDpi}, from, Qt::white);
    CanvasSurface fresh(QSize(653, 634), {kDpi, kDpi}, to, Qt::white);
    DrawingParts moved_parts(moved), fresh_parts(fresh);
    for (const int part : {0, 1, 2, 5}) {
      moved_parts.Draw(part);
      fresh_parts.Draw(part);
    }
    {
      const NoThreadCanStart no_thread;
      ASSERT_THROW(std::thread([] {}).join(), std::system_error);
      moved.SetDevicePixelRatio(to);
    }
    ASSERT_EQ(moved.Image().devicePixelRatio(), to);
    EXPECT_EQ(moved.Image(), fresh.Image());
  }
}

// Made smaller at a new ratio (the window's size there), the canvas holds an image of that size
// alone, the drawing in it as at that ratio from the start; strokes drawn then stop at it, as
// on a canvas of that size, and grown back, those drawn before show again past it.
TEST(CanvasRatio, ACanvasMadeSmallerAtARatioGrowsBackWithWhatWasDrawn) {
  const QSize large(653, 634), small(300, 200);
  for (const auto& [from, to] : {std::pair(1.0, 2.0), std::pair(2.0, 1.25), std::pair(1.5, 3.0)}) {
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    CanvasSurface moved(large, {kDpi, kDpi}, from, Qt::white);
    CanvasSurface first(large, {kDpi, kDpi}, to, Qt::white);  // the first two parts
    CanvasSurface all(large, {kDpi, kDpi}, to, Qt::white);    // every part
    DrawingParts moved_parts(moved), first_parts(first), all_parts(all);
    for (const int part : {0, 1}) {
      moved_parts.Draw(part);
      first_parts.Draw(part);
      all_parts.Draw(part);
    }
    moved.SetDevicePixelRatio(to, small);
    const QRect within(QPoint(0, 0), small * to);
    ASSERT_EQ(moved.Image().size(), within.size());
    EXPECT_EQ(moved.Size(), small);
    EXPECT_EQ(moved.Image(), first.Image().copy(within));

    for (const int part : {2, 3}) {
      moved_parts.Draw(part);
      all_parts.Draw(part);
    }
    moved.EnsureSize(large, QSize(2000, 2000));
    ASSERT_EQ(moved.Image().size(), all.Image().size());
    QImage expected = first.Image().copy();
    for (int y = 0; y < within.height(); ++y) {
      for (int x = 0; x < within.width(); ++x) expected.setPixel(x, y, all.Image().pixel(x, y));
    }
    const Difference difference = Compare(moved.Image(), expected);
    EXPECT_EQ(difference.largest, 0) << difference.over_32 << " pixels off by more than 32";
  }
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
// The drawing is drawn again at a new ratio, once, and not at the ratio it has.
TEST(CanvasRatio, OnlyANewRatioDrawsAgain) {
  CanvasSurface canvas(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  DrawingParts(canvas).Draw(0);
  for (int i = 0; i < 5; ++i) canvas.SetDevicePixelRatio(1);
  EXPECT_EQ(canvas.RedrawCount(), 0u);
  canvas.SetDevicePixelRatio(2);
  canvas.SetDevicePixelRatio(2);
  EXPECT_EQ(canvas.RedrawCount(), 1u);
  canvas.SetDevicePixelRatio(1);
  EXPECT_EQ(canvas.RedrawCount(), 2u);
}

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
  // As it is once the window has been at a third ratio since.
  {
    AddressSpaceLimit limit(64 << 20);
    untried.SetDevicePixelRatio(4);
  }
  EXPECT_EQ(untried.Image().devicePixelRatio(), 1);
  untried.SetDevicePixelRatio(2);
  EXPECT_EQ(untried.Image().devicePixelRatio(), 2);
  untried.SetDevicePixelRatio(4);
  EXPECT_EQ(untried.Image().devicePixelRatio(), 4);
#endif
}

// A drawing whose strokes no longer fit in memory: nothing drawn is lost, the program says so
// in one line and goes on drawing, the strokes' memory is given back, and the canvas stays at
// its ratio, since it can no longer be drawn again at another.
// Strokes of 100 samples, each sample's chain some 150 bytes kept, drawn in turns of 1,000
// samples from sample `from`.
void DrawTurn(CanvasSurface& canvas, int from) {
  sketch::Form1 sketch(canvas);
  for (int i = from; i < from + 1000; ++i) {
    const float x = 8 + 6 * std::sin(i / 5.0f) * std::cos(i / 1700.0f);
    const float y = 8 + 6 * std::cos(i / 4.0f);
    if (i % 100 == 0) sketch.MouseDown(sketch::Form1::kLeftButton, 0, x, y);
    sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, y);
    canvas.Flush();
  }
}

TEST(CanvasRatio, ADrawingTooLargeForMemoryKeepsWhatIsDrawn) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  const auto draw = DrawTurn;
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
  // And it goes on drawing, at its ratio, whatever ratios come, none of them refused for memory
  // (2 once back at 1, 1.5 never tried): with no strokes to draw again, none wipes the picture.
  const QImage kept = canvas.Image().copy();
  for (const qreal ratio : {2.0, 1.0, 2.0, 1.5}) {
    canvas.SetDevicePixelRatio(ratio);
    EXPECT_EQ(canvas.Image().devicePixelRatio(), 1) << "at " << ratio;
  }
  EXPECT_EQ(canvas.Image(), kept);
  canvas.SetDrawWidth(2);
  canvas.Line(1, 1, 3, 1, 0x0000FF);
  EXPECT_FALSE(canvas.Flush().isEmpty());
  EXPECT_EQ(canvas.Image().pixelColor(75, 37), QColor(255, 0, 0));
#endif
}

// Under a limit, the strokes are given up while the room the canvas is to leave to others is
// still there to be had, and nothing drawn is lost: strokes of 100 samples are still joined
// after, as they were before.
TEST(CanvasRatio, StrokesAreGivenUpWhileTheRoomLeftToOthersIsThere) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  const auto draw = DrawTurn;
  // Room for some 20,000 samples' strokes past what is left to others.
  constexpr std::size_t kLeftToOthers = 16 << 20;
  CanvasSurface canvas(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  canvas.LeaveAddressSpace(kLeftToOthers);
  draw(canvas, 0);
  int drawn_to = 1000;
  testing::internal::CaptureStderr();
  {
    AddressSpaceLimit limit(kLeftToOthers + (4 << 20));
    for (; canvas.KeepsStrokes() && drawn_to < 1000000; drawn_to += 1000) draw(canvas, drawn_to);
    // What others would ask for can still be had, after as much drawing again too.
    for (const int end = 2 * drawn_to; drawn_to < end; drawn_to += 1000) {
      draw(canvas, drawn_to);
      void* const others = std::malloc(kLeftToOthers * 3 / 4);
      EXPECT_NE(others, nullptr) << "after " << drawn_to << " samples";
      std::free(others);
    }
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the "
            "scale it was drawn at\n");
  EXPECT_FALSE(canvas.KeepsStrokes());
  CanvasSurface unlimited(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  for (int from = 0; from < drawn_to; from += 1000) draw(unlimited, from);
  EXPECT_EQ(canvas.Image(), unlimited.Image());
#endif
}

// While it lives, the process maps no more than it has, and every block its heap can still give
// is held: any allocation not served from what is freed meanwhile fails.
class HeapTaken {
 public:
  HeapTaken() : held_(Reserved()), limit_(0) {
    for (std::size_t size = std::size_t(1) << 30; size >= 8; size /= 2) {
      while (held_.size() < kMostBlocks) {
        void* const block = std::malloc(size);
        if (!block) break;
        held_.push_back(block);
      }
    }
  }
  ~HeapTaken() {
    for (void* block : held_) std::free(block);
  }
  HeapTaken(const HeapTaken&) = delete;
  HeapTaken& operator=(const HeapTaken&) = delete;

 private:
  static constexpr std::size_t kMostBlocks = 1 << 20;
  static std::vector<void*> Reserved() {
    std::vector<void*> held;
    held.reserve(kMostBlocks);
    return held;
  }
  std::vector<void*> held_;  // made before the limit
  AddressSpaceLimit limit_;
};

// Memory that runs out again and again once the strokes are given up (each new stroke wants its
// grid of chains) is said once, and what is drawn meanwhile is drawn.
TEST(CanvasRatio, MemoryRunningOutAgainIsSaidOnce) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  CanvasSurface canvas(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  CanvasSurface unlimited(QSize(653, 634), {kDpi, kDpi}, 1, Qt::white);
  // A stroke of its own: 40 lines once round a circle of 2 cm.
  const auto circle = [](CanvasSurface& surface, float cx, float cy) {
    surface.SetDrawWidth(2);
    float x = cx + 2, y = cy;
    for (int i = 1; i <= 40; ++i) {
      const float nx = cx + 2 * std::cos(i * 0.16f), ny = cy + 2 * std::sin(i * 0.16f);
      surface.Line(x, y, nx, ny, kGrey);
      surface.Flush();
      x = nx, y = ny;
    }
  };
  const auto strokes = [&](CanvasSurface& surface) {
    for (int s = 0; s < 12; ++s) circle(surface, 3 + 1.1f * (s % 4), 7 + 2.5f * (s / 4));
  };
  circle(canvas, 3, 3);  // the canvas's scratch, before the limit
  circle(unlimited, 3, 3);
  testing::internal::CaptureStderr();
  {
    const HeapTaken taken;
    strokes(canvas);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the "
            "scale it was drawn at\n");
  EXPECT_FALSE(canvas.KeepsStrokes());
  // Every chain is drawn, if not always as the union with the chains before it: where its
  // chains meet, a stroke drawn without that union may cover the pixels at their edge by a
  // level more or less, but a pixel that either canvas shows half covered the other shows too.
  strokes(unlimited);
  constexpr int kHalfCovered = 255 - (255 - 0x60) / 2;
  for (int y = 0; y < canvas.Image().height(); ++y) {
    for (int x = 0; x < canvas.Image().width(); ++x) {
      const int given_up = Red(canvas.Image(), x, y), kept = Red(unlimited.Image(), x, y);
      if (given_up <= kHalfCovered) ASSERT_LT(kept, 255) << x << "," << y;
      if (kept <= kHalfCovered) ASSERT_LT(given_up, 255) << x << "," << y;
    }
  }
#endif
}

}  // namespace
}  // namespace canvas_testing
