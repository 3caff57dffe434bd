// The time per sample of one stroke drawn into the window's canvas, as the stroke grows and as
// it goes over the same place again and again: each move through the sketch, flushed as the
// window does, on a fresh canvas for each stroke.
#include <benchmark/benchmark.h>

#include <QColor>

#include <memory>

#include "bench/drags.h"
#include "canvas/canvas_surface.h"

namespace {

// Draws the drag as one stroke, iteration after iteration, each on a canvas of its own made
// outside the timing; reports the time per sample and the drag's samples.
void TimeStroke(benchmark::State& state, const drags::Drag& drag, double ratio) {
  std::unique_ptr<CanvasSurface> canvas;
  for (auto _ : state) {
    state.PauseTiming();
    canvas.reset();
    canvas = std::make_unique<CanvasSurface>(drag.canvas, units::Dpi{drags::kDpi, drags::kDpi},
                                             ratio, Qt::white);
    state.ResumeTiming();
    drags::Draw(*canvas, drag.samples, drag.samples.size());
  }
  const double samples = static_cast<double>(drag.samples.size());
  state.counters["samples"] = samples;
  state.counters["per sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One stroke of `samples` samples along a spiral that never crosses itself, at a device pixel
// ratio in hundredths: how a sample's cost changes with the stroke's length alone.
void BM_LongStroke(benchmark::State& state) {
  TimeStroke(state, drags::Spiral(static_cast<int>(state.range(0))), state.range(1) / 100.0);
}
BENCHMARK(BM_LongStroke)
    ->ArgNames({"samples", "ratio%"})
    ->ArgsProduct({{100, 1000, 10000, 100000}, {100}})
    ->ArgsProduct({{100, 1000, 10000}, {200}})
    ->Unit(benchmark::kMillisecond);

// One stroke round one circle `passes` times, its radius shrinking by `shrink` hundredths of a
// pixel a pass as a hand's shading does (0: retraced exactly), at a ratio in hundredths: what a
// sample costs where the stroke keeps going over itself, beside BM_LongStroke.
void BM_StrokeOverItself(benchmark::State& state) {
  TimeStroke(state, drags::ShadedCircle(static_cast<int>(state.range(0)), state.range(1) / 100.0),
             state.range(2) / 100.0);
}
BENCHMARK(BM_StrokeOverItself)
    ->ArgNames({"passes", "shrink%", "ratio%"})
    ->ArgsProduct({{32, 200}, {70}, {100, 200}})
    ->ArgsProduct({{32}, {0}, {100, 200}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
