// The cost of one pointer move, from the sketch's own arithmetic to the pixels on the canvas.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/drags.h"
#include "bench/per_line_surface.h"
#include "bench/pointer_path.h"
#include "canvas/canvas_surface.h"
#include "canvas/sketch_canvas.h"
#include "canvas/units.h"
#include "sketch/form1.h"
#include "testing/allocation_counter.h"
#include "tools/widget_pointer_position.h"
#include "window/sketch_window.h"

namespace {

using drags::kClientSize;
using drags::kDpi;

class NullSurface : public sketch::DrawingSurface {
 public:
  void SetDrawStyle(std::int16_t) override {}
  void SetDrawWidth(std::int16_t) override {}
  void Line(float x1, float, float, float, sketch::ColourValue) override {
    benchmark::DoNotOptimize(x1);
  }
};

const std::vector<std::pair<float, float>>& Drag() {
  static const auto drag = drags::Loops(4096);
  return drag;
}

void BM_RejectedMove(benchmark::State& state) {
  NullSurface surface;
  sketch::Form1 sketch(surface);
  sketch.MouseMove(1, 0, 5, 5);
  float dx = 0;
  for (auto _ : state) {
    dx = dx > 0.3f ? 0 : dx + 0.01f;  // wanders within the 0.5 cm disc
    sketch.MouseMove(1, 0, 5 + dx, 5);
  }
}
BENCHMARK(BM_RejectedMove);

void BM_AcceptedMoveNullSurface(benchmark::State& state) {
  NullSurface surface;
  sketch::Form1 sketch(surface);
  const auto& drag = Drag();
  std::size_t i = 0;
  for (; i < 4; ++i) sketch.MouseMove(1, 0, drag[i].first, drag[i].second);
  const long before = AllocationCount();
  for (auto _ : state) {
    const auto& [x, y] = drag[i++ % drag.size()];
    sketch.MouseMove(1, 0, x, y);
  }
  state.counters["allocs/event"] =
      benchmark::Counter(static_cast<double>(AllocationCount() - before) / state.iterations());
}
BENCHMARK(BM_AcceptedMoveNullSurface);

// One accepted move drawn into the window's canvas, with the part to repaint worked out, at a
// device pixel ratio in hundredths; with thinned:0, the canvas strokes every line's end rather
// than the thinned polyline. Each pass of the drag is a stroke of its own, as long as a long
// hand's drag, so that the stroke's chains near each new one are as many as in one.
void BM_AcceptedMoveCanvas(benchmark::State& state) {
  CanvasSurface canvas(kClientSize, {kDpi, kDpi}, state.range(1) / 100.0, Qt::white);
  if (state.range(0) == 0) canvas.SetFlatness(0);
  sketch::Form1 sketch(canvas);
  const auto& drag = Drag();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = drag[i++ % drag.size()];
    if (i % drag.size() == 1) sketch.MouseDown(1, 0, x, y);
    sketch.MouseMove(1, 0, x, y);
    benchmark::DoNotOptimize(canvas.Flush());
  }
}
BENCHMARK(BM_AcceptedMoveCanvas)
    ->ArgNames({"thinned", "ratio%"})
    ->Args({1, 100})
    ->Args({0, 100})
    ->Args({1, 200});

// The pointer benchmark's own drag (bench/latency.cpp) into the canvas at a device pixel ratio
// in hundredths, one move an iteration, most of them left behind by the thinning: the program's
// case, where each new segment meets only the chains of its stroke near it. Each stroke is as
// long as that benchmark's, 10,000 moves; "per sample" is the time per move that drew one.
void BM_PointerPathCanvas(benchmark::State& state) {
  constexpr long kMovesPerStroke = 10000;
  const double ratio = state.range(0) / 100.0;
  SketchCanvas drawn(kClientSize, {kDpi, kDpi}, ratio, Qt::white);
  // Where the widget gets the move, as the Qt this is built with hands it over.
  const auto widget = [ratio](std::pair<int, int> device) {
    return qt_versions::WidgetPointerPosition(QPointF(device.first, device.second), ratio);
  };
  long k = 0, moves = 0, samples = 0;
  QPointF last(-1, -1);
  for (auto _ : state) {
    if (moves % kMovesPerStroke == 0) {
      last = widget(PointerPath(k, ratio));
      drawn.Press(sketch::Form1::kLeftButton, 0, last);
    }
    // Never the same position twice in a row, as the benchmark sends them.
    QPointF at;
    do {
      at = widget(PointerPath(++k, ratio));
    } while (at == last);
    last = at;
    ++moves;
    samples += !drawn.Move(sketch::Form1::kLeftButton, 0, at).isEmpty();
  }
  state.counters["per sample"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PointerPathCanvas)->ArgName("ratio%")->Arg(100)->Arg(200);

// The same moves and lines, each line with a painter of its own.
void BM_AcceptedMovePerLinePainter(benchmark::State& state) {
  QImage image(kClientSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  PerLinePainterSurface surface(image, kDpi);
  sketch::Form1 sketch(surface);
  const auto& drag = Drag();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = drag[i++ % drag.size()];
    sketch.MouseMove(1, 0, x, y);
  }
}
BENCHMARK(BM_AcceptedMovePerLinePainter);

// A drawing of `samples` accepted samples, a new stroke every `per_stroke` of them, along the
// crossing loops (`drag` 0) or the zigzag that never crosses itself (1), on a canvas that holds it.
struct SampledDrawing {
  SampledDrawing(int samples, int per_stroke, int drag, double ratio)
      : drag(drag == 0 ? drags::Drag{drags::Loops(samples), kClientSize} : drags::Zigzag(samples)),
        per_stroke(per_stroke),
        canvas(this->drag.canvas, {kDpi, kDpi}, ratio, Qt::white) {}
  void Draw() { drags::Draw(canvas, drag.samples, per_stroke); }

  drags::Drag drag;
  std::size_t per_stroke;
  CanvasSurface canvas;
};

// The heap in use, as the C library counts it: what it handed out and what it mapped alone.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What keeping the drawing as its strokes costs in memory, per accepted sample: the heap it adds
// as it is drawn, the canvas's images made beforehand. The last stroke is still going on, so
// what it holds only while it is drawn counts too.
void BM_StrokesMemory(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    SampledDrawing drawing(samples, static_cast<int>(state.range(1)),
                           static_cast<int>(state.range(2)), 1);
    const std::size_t before = HeapInUse();
    drawing.Draw();
    bytes = static_cast<double>(HeapInUse() - before);
    if (!drawing.canvas.KeepsStrokes()) state.SkipWithError("the strokes were not kept");
  }
  state.counters["bytes/sample"] = bytes / samples;
}
BENCHMARK(BM_StrokesMemory)
    ->ArgNames({"samples", "per_stroke", "zigzag"})
    ->Args({10000, 100, 0})
    ->Args({10000, 10000, 0})
    ->Args({100000, 100, 0})
    ->Args({10000, 100, 1})
    ->Args({10000, 10000, 1})
    ->Args({100000, 100, 1})
    ->Args({100000, 100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A change of device pixel ratio, in hundredths, from `from%` to `to%`, with the drawing drawn
// again from its strokes; the change back is not timed.
void BM_RatioChange(benchmark::State& state) {
  const double from = state.range(1) / 100.0, to = state.range(2) / 100.0;
  SampledDrawing drawing(static_cast<int>(state.range(0)), static_cast<int>(state.range(3)),
                         static_cast<int>(state.range(4)), from);
  drawing.Draw();
  CanvasSurface& canvas = drawing.canvas;
  for (auto _ : state) {
    canvas.SetDevicePixelRatio(to);
    state.PauseTiming();
    if (canvas.Image().devicePixelRatio() != to) state.SkipWithError("the ratio was not taken");
    canvas.SetDevicePixelRatio(from);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RatioChange)
    ->ArgNames({"samples", "from%", "to%", "per_stroke", "zigzag"})
    ->ArgsProduct({{1000, 10000, 100000}, {100}, {200}, {100}, {0}})
    ->ArgsProduct({{1000, 10000, 100000}, {200}, {100}, {100}, {0}})
    ->Args({10000, 100, 200, 10000, 0})
    ->Args({10000, 200, 100, 10000, 0})
    ->Args({10000, 100, 200, 100, 1})
    ->Args({10000, 100, 200, 10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Repainting the window once its canvas holds a long drawing: the rectangle one segment
// touched against the whole client area.
class RepaintFixture : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override {
    window = std::make_unique<SketchWindow>();
    window->show();
    // The drag through the window's own event handlers, and through a twin canvas to learn
    // which rectangle its last segment touched.
    CanvasSurface twin(kClientSize, {kDpi, kDpi}, 1, Qt::white);
    sketch::Form1 twin_sketch(twin);
    const auto send = [&](QEvent::Type type, float x, float y, Qt::MouseButton button) {
      const QPointF at(units::CentimetresToPixels(x, kDpi), units::CentimetresToPixels(y, kDpi));
      QMouseEvent event(type, at, window->mapToGlobal(at), button, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window.get(), &event);
    };
    send(QEvent::MouseButtonPress, Drag()[0].first, Drag()[0].second, Qt::LeftButton);
    for (const auto& [x, y] : Drag()) {
      send(QEvent::MouseMove, x, y, Qt::NoButton);
      twin_sketch.MouseMove(1, 0, x, y);
      segment = twin.Flush();
    }
    QCoreApplication::processEvents();
  }
  void TearDown(benchmark::State&) override { window.reset(); }

  std::unique_ptr<SketchWindow> window;
  QRect segment;
};

BENCHMARK_F(RepaintFixture, BM_RepaintSegment)(benchmark::State& state) {
  for (auto _ : state) window->repaint(segment);
  state.counters["pixels"] = segment.width() * segment.height();
}

BENCHMARK_F(RepaintFixture, BM_RepaintWindow)(benchmark::State& state) {
  for (auto _ : state) window->repaint();
  state.counters["pixels"] = window->width() * window->height();
}

}  // namespace

int main(int argc, char** argv) {
  // The window benchmarks need no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
