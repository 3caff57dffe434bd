// The thinning of a chain's points: what is dropped stays within the tolerance of what is kept.
#include "canvas/polyline_simplifier.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <QPointF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Thinned, a polyline keeps its ends and the points that shape it: every point dropped lies
// within the tolerance of the line between the kept points on either side of it.
TEST(PolylineSimplifier, ThinnedPolylinesStayWithinTolerance) {
  constexpr qreal kTolerance = 1.0 / 64;
  QPolygonF straight, arc, back_and_forth, back_part_way, behind_start, fine_zigzag;
  for (int i = 0; i <= 100; ++i) {
    straight << QPointF(3 + 0.19 * i, 5 + 0.07 * i);
    arc << QPointF(20 * std::cos(i * M_PI / 200), 20 * std::sin(i * M_PI / 200));
    back_and_forth << QPointF(10 - std::abs(i - 50) * 0.2, 4);
    // Its tip past the end of the chord from its first point to its last, on the chord's line.
    back_part_way << QPointF(i <= 50 ? 0.2 * i : 10 - 0.1 * (i - 50), 4);
    // Its turn a tenth of a pixel behind the start of a long chord, on the chord's line.
    behind_start << QPointF(i <= 10 ? 5 - 0.01 * i : 4.9 + 0.17 * (i - 10), 4);
    // Each point a sharp turn, a few times the tolerance off its neighbours' chord.
    fine_zigzag << QPointF(2 + 0.01 * i, 3 + (i % 2) * 0.05);
  }
  // A spike among near points: once it is kept, each short span beside it holds a point far
  // from its chord.
  const QPolygonF spike(
      {QPointF(0, 0), QPointF(0.3, 0), QPointF(0.45, 0.9), QPointF(0.6, 0), QPointF(0.9, 0)});
  const std::tuple<const char*, QPolygonF, int> table[] = {
      {"straight", straight, 2},
      {"quarter circle", arc, 34},
      {"there and back", back_and_forth, 3},
      {"there and half way back", back_part_way, 3},
      {"back behind its start, then far on", behind_start, 3},
      {"a fine zigzag", fine_zigzag, 101},
      {"a spike among near points", spike, 5},
      {"one line", QPolygonF({QPointF(1, 1), QPointF(2, 3)}), 2},
      {"one point", QPolygonF({QPointF(1, 1)}), 1},
      {"none", QPolygonF(), 0},
  };
  PolylineSimplifier simplifier;
  for (const auto& [name, polyline, most_kept] : table) {
    SCOPED_TRACE(name);
    const QPolygonF kept = simplifier.Simplify(polyline, kTolerance);
    EXPECT_LE(kept.size(), most_kept);
    if (polyline.isEmpty()) {
      EXPECT_TRUE(kept.isEmpty());
      continue;
    }
    EXPECT_EQ(kept.front(), polyline.front());
    EXPECT_EQ(kept.back(), polyline.back());
    // The kept points, in order, are points of the polyline; each one between two kept points
    // is near the line between them.
    int next = 0;
    for (int i = 0; i < polyline.size(); ++i) {
      if (next < kept.size() && polyline[i] == kept[next]) {
        ++next;
        continue;
      }
      ASSERT_TRUE(next > 0 && next < kept.size()) << "the ends are kept";
      const QLineF chord(kept[next - 1], kept[next]);
      const QPointF p = polyline[i];
      const qreal t = qBound<qreal>(0,
                                    QPointF::dotProduct(p - chord.p1(), chord.p2() - chord.p1()) /
                                        std::max(chord.length() * chord.length(), 1e-12),
                                    1);
      EXPECT_LE(QLineF(p, chord.pointAt(t)).length(), kTolerance) << "point " << i;
    }
    EXPECT_EQ(next, kept.size());
  }
}

}  // namespace
