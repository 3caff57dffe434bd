#pragma once

#include <QPointF>
#include <QPolygonF>

#include <span>
#include <utility>
#include <vector>

// Thins a polyline to the points its stroke needs: the ends, and each point that lies farther
// than a tolerance from the chord between the points kept on either side of it (Douglas and
// Peucker's method). Stroking costs per point, and a curve's 100 short lines seldom need more
// than a dozen or two. Keeps its buffers from one polyline to the next.
class PolylineSimplifier {
 public:
  // The kept points of `polyline`, in order; every dropped point is within `tolerance` of the
  // returned polyline. Valid until the next call.
  const QPolygonF& Simplify(const QPolygonF& polyline, qreal tolerance);
  // The same points, as their indices in `polyline`, ascending. Valid until the next call.
  const std::vector<qsizetype>& KeptIndices(std::span<const QPointF> polyline, qreal tolerance);

 private:
  QPolygonF kept_;
  std::vector<qsizetype> kept_indices_;
  std::vector<char> keep_;
  std::vector<std::pair<qsizetype, qsizetype>> spans_;
};
