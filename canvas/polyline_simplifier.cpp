/*
 * Splits the polyline at its farthest point, again and again, with a stack of index pairs in place
 * of recursion. Points to keep are flagged by index, so the order in which spans are worked does
 * not matter: a last pass reads the flags in ascending order.
 */
#include "canvas/polyline_simplifier.h"

const QPolygonF& PolylineSimplifier::Simplify(const QPolygonF& polyline, qreal tolerance) {
  kept_.clear();
  for (const qsizetype i : KeptIndices(polyline, tolerance)) kept_ << polyline[i];
  return kept_;
}

const std::vector<qsizetype>& PolylineSimplifier::KeptIndices(std::span<const QPointF> polyline,
                                                              qreal tolerance) {
  kept_indices_.clear();
  const auto count = static_cast<qsizetype>(polyline.size());
  // Also keeps an empty polyline from reaching front() and back() below.
  if (count <= 2) {
    for (qsizetype i = 0; i < count; ++i) kept_indices_.push_back(i);
    return kept_indices_;
  }
  keep_.assign(count, 0);
  keep_.front() = keep_.back() = 1;
  spans_.clear();
  spans_.emplace_back(0, count - 1);
  while (!spans_.empty()) {
    const auto [first, last] = spans_.back();
    spans_.pop_back();
    // Distances to the chord from `a` to `b`, squared and, to save a division per point,
    // multiplied by the chord's squared length (taken as 1 when the chord has none).
    const QPointF a = polyline[first], b = polyline[last], ab = b - a;
    const qreal length_squared = QPointF::dotProduct(ab, ab);
    const qreal scale = length_squared > 0 ? length_squared : 1;
    // Starting at the scaled tolerance makes one strict comparison serve both tests; a point
    // exactly at the tolerance is dropped. For a chord (0,0) to (10,0) and tolerance 1 this is
    // 100; point (5,2) gives across -20, so 400, and is kept.
    qreal farthest_distance = tolerance * tolerance * scale;
    qsizetype farthest = -1;
    for (qsizetype i = first + 1; i < last; ++i) {
      const QPointF ap = polyline[i] - a;
      const qreal along = QPointF::dotProduct(ap, ab);
      qreal distance;
      if (along <= 0) {
        distance = QPointF::dotProduct(ap, ap) * scale;  // nearest to `a`
      } else if (along >= length_squared) {
        const QPointF bp = polyline[i] - b;
        distance = QPointF::dotProduct(bp, bp) * scale;  // nearest to `b`
      } else {
        const qreal across = ap.x() * ab.y() - ap.y() * ab.x();
        distance = across * across;
      }
      if (distance > farthest_distance) farthest = i, farthest_distance = distance;
    }
    if (farthest < 0) continue;
    keep_[farthest] = 1;
    spans_.emplace_back(first, farthest);
    spans_.emplace_back(farthest, last);
  }
  for (qsizetype i = 0; i < count; ++i) {
    if (keep_[i]) kept_indices_.push_back(i);
  }
  return kept_indices_;
}
