// The cost of one stroke: one curve segment's polyline, thinned as the canvas thins it, drawn
// into a coverage mask by the canvas's own stroke code and, as the baseline, by one painter.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <cstring>
#include <vector>

#include "canvas/polyline_simplifier.h"
#include "canvas/stroke_coverage.h"
#include "canvas/units.h"
#include "sketch/form1.h"

namespace {

constexpr double kDpi = 96;
constexpr qreal kPenWidth = 2;
constexpr qreal kFlatness = 1.0 / 64;  // device pixels, as the canvas thins
const QSize kClientSize(653, 634);

// The lines of one curve segment of a drag, as the sketch draws them, in pixels.
class SegmentRecorder : public sketch::DrawingSurface {
 public:
  void SetDrawStyle(std::int16_t) override {}
  void SetDrawWidth(std::int16_t) override {}
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue) override {
    if (polyline.isEmpty()) polyline << Pixels(x1, y1);
    polyline << Pixels(x2, y2);
  }
  static QPointF Pixels(float x, float y) {
    return QPointF(units::CentimetresToPixels(x, kDpi), units::CentimetresToPixels(y, kDpi));
  }
  QPolygonF polyline;
};

// The segment the sketch draws between the middle two of four samples (centimetres).
QPolygonF OneSegment(const float (&xs)[4], const float (&ys)[4]) {
  SegmentRecorder recorder;
  sketch::Form1 sketch(recorder);
  for (int i = 0; i < 4; ++i) sketch.MouseMove(1, 0, xs[i], ys[i]);
  return recorder.polyline;
}

// A gentle bend across the middle of the window: samples 2 cm apart, the segment between the
// middle two about 2 cm (76 pixels) long, as a brisk hand draws.
QPolygonF GentleBend() { return OneSegment({4, 6, 8, 10}, {7, 7.6f, 8.6f, 10}); }

// A scribble's turn: the hand goes out and comes back the way it came, so the segment bends
// into a hairpin whose legs run side by side, their pixels contested.
QPolygonF Hairpin() { return OneSegment({4, 9, 4.5f, 9.5f}, {7, 7.5f, 7.6f, 8}); }

// What a hand's drag does between two strokes: the rest of the program's work evicts the
// stroke's code and data from the caches. Writing a buffer larger than the last level cache
// does the same.
void EvictCaches() {
  static std::vector<char> buffer(64 << 20);
  static char value = 0;
  std::memset(buffer.data(), ++value, buffer.size());
  benchmark::ClobberMemory();
}

struct Stroke {
  Stroke(qreal ratio, const QPolygonF& segment)
      : ratio(ratio), mask(kClientSize * ratio, QImage::Format_Alpha8) {
    mask.fill(0);
    polyline = simplifier.Simplify(segment, kFlatness / ratio);
    const qreal margin = kPenWidth / 2 * ratio + 1;
    const QRectF device(polyline.boundingRect().topLeft() * ratio,
                        polyline.boundingRect().bottomRight() * ratio);
    area = device.adjusted(-margin, -margin, margin, margin).toAlignedRect() & mask.rect();
  }
  void Clear() {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      std::memset(mask.scanLine(y) + area.left(), 0, area.width());
    }
  }
  void Counters(benchmark::State& state) const {
    state.counters["points"] = polyline.size();
    state.counters["rows"] = area.height();
  }

  qreal ratio;
  QImage mask;
  PolylineSimplifier simplifier;
  QPolygonF polyline;
  QRect area;  // in the mask's pixels: what the stroke may touch
};

// Arguments: the device pixel ratio in hundredths, and 1 for cold caches before each stroke.
void Warm(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"ratio%", "cold"})->Args({100, 0})->Args({200, 0});
}
// The time spent evicting is not counted, so a cold run is given its strokes rather than a time.
void Cold(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"ratio%", "cold"})->Args({100, 1})->Args({200, 1})->Iterations(400);
}

// Times `draw` on a cleared mask, stroke after stroke, with the caches evicted first if cold.
template <typename Draw>
void TimeStrokes(benchmark::State& state, Draw draw, const QPolygonF& segment = GentleBend()) {
  Stroke stroke(state.range(0) / 100.0, segment);
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      EvictCaches();
      state.ResumeTiming();
    }
    stroke.Clear();
    draw(stroke);
    benchmark::DoNotOptimize(stroke.mask.constBits());
  }
  stroke.Counters(state);
}

void BM_StrokeCoverage(benchmark::State& state) {
  TimeStrokes(state, [](Stroke& stroke) {
    StrokeCoverage(stroke.polyline, kPenWidth, stroke.ratio, stroke.mask, stroke.area);
  });
}
BENCHMARK(BM_StrokeCoverage)->Apply(Warm);
BENCHMARK(BM_StrokeCoverage)->Apply(Cold);

// The same for a segment that turns back on itself: the cost of the pixels both legs cover.
void BM_StrokeCoverageHairpin(benchmark::State& state) {
  TimeStrokes(
      state,
      [](Stroke& stroke) {
        StrokeCoverage(stroke.polyline, kPenWidth, stroke.ratio, stroke.mask, stroke.area);
      },
      Hairpin());
}
BENCHMARK(BM_StrokeCoverageHairpin)->Apply(Warm);

// The baseline: the same polyline in one antialiased painter per stroke, round caps and joins,
// on the same mask.
void BM_StrokeOnePainter(benchmark::State& state) {
  TimeStrokes(state, [](Stroke& stroke) {
    QPainter painter(&stroke.mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(stroke.ratio, stroke.ratio);
    painter.setPen(QPen(Qt::black, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(stroke.polyline);
  });
}
BENCHMARK(BM_StrokeOnePainter)->Apply(Warm);
BENCHMARK(BM_StrokeOnePainter)->Apply(Cold);

}  // namespace
