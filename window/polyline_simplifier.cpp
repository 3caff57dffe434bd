/*
 * Thins a polyline by the Douglas-Peucker method: a span's inner points are dropped if none lies
 * farther from its chord than the tolerance, else the span is split at the farthest. Spans wait on
 * an explicit stack instead of recursion. The result refers to a member that the next call
 * overwrites.
 */
#include "window/polyline_simplifier.h"

namespace {

// The squared distance from `p` to the line segment from `a` to `b`.
qreal SquaredDistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const qreal length_squared = QPointF::dotProduct(ab, ab);
  // Where both ends coincide, as in a closed outline, the distance is to that point.
  qreal t = length_squared > 0 ? QPointF::dotProduct(p - a, ab) / length_squared : 0;
  t = qBound<qreal>(0, t, 1);
  const QPointF off = p - (a + t * ab);
  return QPointF::dotProduct(off, off);
}

}  // namespace

const QPolygonF& PolylineSimplifier::Simplify(const QPolygonF& polyline, qreal tolerance) {
  kept_.clear();
  const int count = polyline.size();
  if (count <= 2) {
    kept_ += polyline;
    return kept_;
  }
  const qreal tolerance_squared = tolerance * tolerance;
  keep_.assign(count, 0);
  keep_.front() = keep_.back() = 1;
  spans_.clear();
  spans_.emplace_back(0, count - 1);
  while (!spans_.empty()) {
    const auto [first, last] = spans_.back();
    spans_.pop_back();
    int farthest = -1;
    qreal farthest_squared = tolerance_squared;
    for (int i = first + 1; i < last; ++i) {
      const qreal d = SquaredDistanceToSegment(polyline[i], polyline[first], polyline[last]);
      // Strictly farther: at tolerance 1, (5, 1) between (0, 0) and (10, 0) has d = 1 and is
      // dropped.
      if (d > farthest_squared) farthest = i, farthest_squared = d;
    }
    if (farthest < 0) continue;
    keep_[farthest] = 1;
    spans_.emplace_back(first, farthest);
    spans_.emplace_back(farthest, last);
  }
  for (int i = 0; i < count; ++i) {
    if (keep_[i]) kept_ << polyline[i];
  }
  return kept_;
}
