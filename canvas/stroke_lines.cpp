#include "canvas/stroke_lines.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace coverage {

namespace {

Direction DirectionOf(double dx, double dy) {
  double length = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(length)) length = std::hypot(dx, dy);  // squares past 1e308
  if (!(length > 0)) return {};
  return {dx / length, dy / length, true};
}

}  // namespace

namespace {

// A line from a to b (device pixels), with the rows of `area` within `reach` of it.
Line MakeLine(QPointF a, QPointF b, bool after_line, bool drawn, double reach, const QRect& area) {
  const auto clamp_to = [](double v, int low, int high) {
    return static_cast<int>(std::clamp(v, double(low), double(high)));
  };
  Line line{};
  line.a = a;
  line.b = b;
  line.dx = b.x() - a.x();
  line.dy = b.y() - a.y();
  const double length2 = line.dx * line.dx + line.dy * line.dy;
  line.inv_length2 = length2 > 0 ? 1 / length2 : 0;  // a point: every t is 0
  const double inv_dy = 1 / line.dy;
  line.inv_dy = std::isfinite(inv_dy) ? inv_dy : 0;
  line.left = std::min(a.x(), b.x());
  line.right = std::max(a.x(), b.x());
  line.along = DirectionOf(line.dx, line.dy);
  line.length = std::sqrt(length2);
  std::tie(line.side_a, line.side_b) =
      line.along.known ? Sizes(line.along.y, line.along.x) : std::pair(1.0, 0.0);
  line.square_reach = 0.5 * (line.side_a + line.side_b);
  line.after_line = after_line;
  line.drawn = drawn;
  // Rows whose centres lie within `reach` of the segment's height, within the area. The
  // bounds are clamped as doubles, so that far points give no integer overflow.
  const double top = std::ceil(std::min(a.y(), b.y()) - reach - 0.5);
  const double bottom = std::floor(std::max(a.y(), b.y()) + reach - 0.5);
  const bool rows = top <= area.bottom() && bottom >= area.top();
  line.first_row = rows ? clamp_to(top, area.top(), area.bottom()) : 1;
  line.last_row = rows ? clamp_to(bottom, area.top(), area.bottom()) : 0;
  return line;
}

// The joint at the start of each line from `added` on: the line it goes on from (the line
// before it, or an earlier polyline's line that ends where it begins), its run and heading.
void JoinStarts(std::vector<Line>& lines, std::size_t added, int& runs) {
  for (std::size_t k = added; k < lines.size(); ++k) {
    Line& line = lines[k];
    const Line* before = nullptr;
    if (line.after_line) {
      before = &lines[k - 1];
    } else {
      for (std::size_t j = added; j-- > 0;) {
        if (lines[j].b == line.a) {
          before = &lines[j];
          break;
        }
      }
    }
    // A point has the direction of the line after it; a line joins the last one before it
    // that had a direction.
    if (before) line.before = before->along.known ? before->along : before->before;
    line.joined = before ? static_cast<int>(before - lines.data()) : -1;
    // Its run: the line before's if the turn from it is gentle.
    line.run = before ? before->run : runs++;
    line.heading = before ? before->heading : 0;
    line.joint_a = before ? Joint::kGentle : Joint::kFree;
    if (line.along.known && line.before.known) {
      const double cross = line.before.x * line.along.y - line.before.y * line.along.x;
      const double dot = line.before.x * line.along.x + line.before.y * line.along.y;
      // Going on the same way and turning by at most kGentleTurn, whose sine is within 2e-4 of
      // it; there the turn is the sine's arcsine, to within 2e-10 of its first two terms.
      if (dot > 0 && std::abs(cross) <= kGentleTurn) {
        line.heading += cross * (1 + cross * cross / 6);
      } else {
        line.run = runs++;
        line.joint_a = before->along.known && dot >= std::cos(kModerateTurn) ? Joint::kModerate
                                                                             : Joint::kSharp;
      }
    }
  }
}

// The joint at the end of each line from `added` on, as the line after it turns from it; and
// an earlier polyline's line that one of them goes on from has no free end there any more.
void JoinEnds(std::vector<Line>& lines, std::size_t added) {
  for (std::size_t k = lines.size(); k-- > added;) {
    Line& line = lines[k];
    const Line* next = k + 1 < lines.size() && lines[k + 1].after_line ? &lines[k + 1] : nullptr;
    if (next) line.after = next->along.known ? next->along : next->after;
    line.joint_b = next ? next->joint_a : Joint::kFree;
    if (!line.along.known) line.along = line.after;
  }
  for (std::size_t k = added; k < lines.size(); ++k) {
    const Line& line = lines[k];
    if (line.after_line || line.joined < 0) continue;
    const std::size_t j = static_cast<std::size_t>(line.joined);
    if (j + 1 < added && lines[j + 1].after_line) continue;  // it goes on within its polyline
    Line& from = lines[j];
    from.after = line.along;
    from.joint_b = line.joint_a;
    if (!from.along.known) from.along = from.after;
  }
}

}  // namespace

void AddLines(const QPolygonF& polyline, bool drawn, double ratio, double r, const QRect& area,
              std::vector<Line>& lines, int& runs) {
  const std::size_t added = lines.size();
  // One point is a dot, as a line of no length is. A line with an end that is not finite is
  // not drawn.
  const qsizetype last = polyline.size() - 1;
  bool after_line = false;
  for (qsizetype i = 0; i < std::max<qsizetype>(last, 1); ++i) {
    const QPointF a = polyline[i] * ratio, b = polyline[std::min(i + 1, last)] * ratio;
    const bool finite = IsFinite(a) && IsFinite(b);
    if (finite) lines.push_back(MakeLine(a, b, after_line, drawn, r + kHalfDiagonal, area));
    after_line = finite;
  }
  if (lines.size() == added) return;
  JoinStarts(lines, added, runs);
  JoinEnds(lines, added);
}

namespace {

// The square of the least distance between the segments ab and cd.
double SegmentDistance2(QPointF a, QPointF b, QPointF c, QPointF d) {
  const auto to_segment = [](QPointF p, QPointF from, QPointF to) {
    const QPointF along = to - from, off = p - from;
    const double length2 = QPointF::dotProduct(along, along);
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(off, along) / length2, 0.0, 1.0) : 0;
    const QPointF v = off - t * along;
    return QPointF::dotProduct(v, v);
  };
  // Crossing, they meet; otherwise the nearest points include an end of one of them.
  const auto side = [](QPointF p, QPointF q, QPointF r) {
    const double cross = (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
    return (cross > 0) - (cross < 0);
  };
  if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return 0;
  return std::min(
      {to_segment(a, c, d), to_segment(b, c, d), to_segment(c, a, b), to_segment(d, a, b)});
}

// Square tiles of the area, of this many device pixels, that the drawn lines' reach may meet.
constexpr int kTile = 2;

}  // namespace

void NearbyPolylines(const QPolygonF& drawn, std::span<const Line> lines,
                     std::span<const QPolygonF* const> earlier,
                     std::span<const QPolygonF* const> joined, double ratio, double reach,
                     const QRect& area, std::vector<unsigned char>& tiles,
                     std::vector<const QPolygonF*>& nearby) {
  const int columns = (area.width() + kTile - 1) / kTile,
            rows = (area.height() + kTile - 1) / kTile;
  tiles.assign(std::size_t(columns) * rows, 0);
  const double margin = reach + 1;
  // The tiles that a box of device pixels meets, within the area, as [c0, c1] x [r0, r1].
  const auto tiles_of = [&](double left, double top, double right, double bottom, int& c0, int& r0,
                            int& c1, int& r1) {
    const auto tile = [](double v, double origin, int count) {
      return static_cast<int>(std::clamp((v - origin) / kTile, -1.0, double(count)));
    };
    c0 = std::max(tile(left - margin, area.left(), columns), 0);
    c1 = std::min(tile(right + margin, area.left(), columns), columns - 1);
    r0 = std::max(tile(top - margin, area.top(), rows), 0);
    r1 = std::min(tile(bottom + margin, area.top(), rows), rows - 1);
    return c0 <= c1 && r0 <= r1;
  };
  const auto box_of = [&](const QPolygonF& lines, qsizetype i, auto&& use) {
    const qsizetype last = lines.size() - 1;
    const QPointF a = lines[i] * ratio, b = lines[std::min(i + 1, last)] * ratio;
    if (!IsFinite(a) || !IsFinite(b)) return false;
    int c0, r0, c1, r1;
    if (!tiles_of(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                  std::max(a.y(), b.y()), c0, r0, c1, r1)) {
      return false;
    }
    return use(c0, r0, c1, r1);
  };
  const auto each_line = [](const QPolygonF& lines, auto&& use) {
    for (qsizetype i = 0; i < std::max<qsizetype>(lines.size() - 1, 1); ++i) {
      if (use(i)) return true;
    }
    return false;
  };
  each_line(drawn, [&](qsizetype i) {
    box_of(drawn, i, [&](int c0, int r0, int c1, int r1) {
      for (int row = r0; row <= r1; ++row) {
        std::fill_n(tiles.begin() + std::ptrdiff_t(row) * columns + c0, c1 - c0 + 1,
                    static_cast<unsigned char>(1));
      }
      return false;
    });
    return false;
  });
  // A line of the tiles' is near where it comes within two reaches of a drawn line: a pixel
  // within reach of both lies between them.
  const double near2 = 4 * reach * reach * (1 + 1e-9);
  const auto near_drawn = [&](QPointF a, QPointF b) {
    for (const Line& line : lines) {
      if (line.drawn && SegmentDistance2(a, b, line.a, line.b) <= near2) return true;
    }
    return false;
  };
  nearby.clear();
  for (const QPolygonF* candidate : earlier) {
    const bool goes_on = std::find(joined.begin(), joined.end(), candidate) != joined.end();
    const bool near = goes_on || each_line(*candidate, [&](qsizetype i) {
                        return box_of(*candidate, i, [&](int c0, int r0, int c1, int r1) {
                          bool met = false;
                          for (int row = r0; row <= r1 && !met; ++row) {
                            for (int column = c0; column <= c1 && !met; ++column) {
                              met = tiles[std::size_t(row) * columns + column] != 0;
                            }
                          }
                          const qsizetype last = candidate->size() - 1;
                          return met && near_drawn((*candidate)[i] * ratio,
                                                   (*candidate)[std::min(i + 1, last)] * ratio);
                        });
                      });
    if (near) nearby.push_back(candidate);
  }
}

void JoinedPolylines(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                     double ratio, std::vector<const QPolygonF*>& joined) {
  joined.clear();
  const auto last_ending_at = [&](QPointF start, std::size_t before) -> std::ptrdiff_t {
    for (std::size_t k = before; k-- > 0;) {
      const QPolygonF& candidate = *earlier[k];
      const qsizetype last = candidate.size() - 1;
      for (qsizetype i = std::max<qsizetype>(last, 1); i-- > 0;) {
        const QPointF a = candidate[i] * ratio, b = candidate[std::min(i + 1, last)] * ratio;
        if (IsFinite(a) && IsFinite(b) && b == start) return static_cast<std::ptrdiff_t>(k);
      }
    }
    return -1;
  };
  // Every start of a run of finite points looks for the line it joins.
  std::vector<std::size_t> found;
  const auto starts_of = [&](const QPolygonF& lines, std::size_t before) {
    const qsizetype last = lines.size() - 1;
    bool after_line = false;
    for (qsizetype i = 0; i < std::max<qsizetype>(last, 1); ++i) {
      const QPointF a = lines[i] * ratio, b = lines[std::min(i + 1, last)] * ratio;
      const bool finite = IsFinite(a) && IsFinite(b);
      if (finite && !after_line) {
        const std::ptrdiff_t k = last_ending_at(a, before);
        if (k >= 0 && std::find(found.begin(), found.end(), std::size_t(k)) == found.end()) {
          found.push_back(std::size_t(k));
        }
      }
      after_line = finite;
    }
  };
  starts_of(polyline, earlier.size());
  for (std::size_t next = 0; next < found.size(); ++next)
    starts_of(*earlier[found[next]], found[next]);
  std::sort(found.begin(), found.end());
  for (const std::size_t k : found) joined.push_back(earlier[k]);
}

}  // namespace coverage
