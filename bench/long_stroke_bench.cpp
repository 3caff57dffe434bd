// The time per sample of one stroke drawn into the window's canvas, as the stroke grows and as
// it goes over the same place again and again: each move through the sketch, flushed as the
// window does.
#include <benchmark/benchmark.h>

#include <QColor>

#include <algorithm>

#include "bench/drags.h"
#include "canvas/canvas_surface.h"

namespace {

// Draws the drag as one stroke, iteration after iteration, on one canvas (a stroke is drawn
// over the last one as over a blank canvas: only its own chains meet); the canvas's buffers for a
// stroke are had beforehand, with a short stroke not timed. Reports the time per sample and the
// drag's samples.
constexpr std::size_t kWarmUpSamples = 100;
void TimeStroke(benchmark::State& state, const drags::Drag& drag, double ratio) {
  CanvasSurface canvas(drag.canvas, units::Dpi{drags::kDpi, drags::kDpi}, ratio, Qt::white);
  const drags::Samples warm_up(
      drag.samples.begin(),
      drag.samples.begin() + static_cast<long>(std::min(kWarmUpSamples, drag.samples.size())));
  drags::Draw(canvas, warm_up, warm_up.size());
  for (auto _ : state) drags::Draw(canvas, drag.samples, drag.samples.size());
  const double samples = static_cast<double>(drag.samples.size());
  state.counters["samples"] = samples;
  state.counters["per sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One stroke of `samples` samples along a zigzag that never crosses itself, at a device pixel
// ratio in hundredths: how a sample's cost changes with the stroke's length alone.
void BM_LongStroke(benchmark::State& state) {
  TimeStroke(state, drags::Zigzag(static_cast<int>(state.range(0))), state.range(1) / 100.0);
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
