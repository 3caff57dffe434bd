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
  return {dx / length, dy / length};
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
      line.along.known() ? Sizes(line.along.y, line.along.x) : std::pair(1.0, 0.0);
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
    if (before) line.before = before->along.known() ? before->along : before->before;
    line.joined = before ? static_cast<int>(before - lines.data()) : -1;
    // Its run: the line before's if the turn from it is gentle.
    line.run = before ? before->run : runs++;
    line.heading = before ? before->heading : 0;
    line.joint_a = before ? Joint::kGentle : Joint::kFree;
    if (line.along.known() && line.before.known()) {
      const double cross = line.before.x * line.along.y - line.before.y * line.along.x;
      const double dot = line.before.x * line.along.x + line.before.y * line.along.y;
      // Going on the same way and turning by at most kGentleTurn, whose sine is within 2e-4 of
      // it; there the turn is the sine's arcsine, to within 2e-10 of its first two terms.
      if (dot > 0 && std::abs(cross) <= kGentleTurn) {
        line.heading += cross * (1 + cross * cross / 6);
      } else {
        line.run = runs++;
        line.joint_a = before->along.known() && dot >= std::cos(kModerateTurn) ? Joint::kModerate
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
    if (next) line.after = next->along.known() ? next->along : next->after;
    line.joint_b = next ? next->joint_a : Joint::kFree;
    if (!line.along.known()) line.along = line.after;
  }
  for (std::size_t k = added; k < lines.size(); ++k) {
    const Line& line = lines[k];
    if (line.after_line || line.joined < 0) continue;
    const std::size_t j = static_cast<std::size_t>(line.joined);
    if (j + 1 < added && lines[j + 1].after_line) continue;  // it goes on within its polyline
    Line& from = lines[j];
    from.after = line.along;
    from.joint_b = line.joint_a;
    if (!from.along.known()) from.along = from.after;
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

namespace {

// The tiles of the area that lines' reach, a margin wide, may meet: a first, coarse test of
// whether two lines come near one another.
class Tiles {
 public:
  Tiles(const QRect& area, double margin, std::vector<unsigned char>& marks)
      : area_(area),
        margin_(margin),
        columns_((area.width() + kTile - 1) / kTile),
        rows_((area.height() + kTile - 1) / kTile),
        marks_(marks) {
    marks_.assign(std::size_t(columns_) * rows_, 0);
  }
  // Marks, or tells whether any is marked among, the tiles that the box of ab meets.
  void Mark(QPointF a, QPointF b) {
    Each(a, b, [&](std::size_t tile) { return marks_[tile] = 1, false; });
  }
  bool Meets(QPointF a, QPointF b) const {
    return Each(a, b, [&](std::size_t tile) { return marks_[tile] != 0; });
  }

 private:
  template <typename Use>
  bool Each(QPointF a, QPointF b, Use&& use) const {
    const auto tile = [](double v, double origin, int count) {
      return static_cast<int>(std::clamp((v - origin) / kTile, -1.0, double(count)));
    };
    const int c0 = std::max(tile(std::min(a.x(), b.x()) - margin_, area_.left(), columns_), 0);
    const int c1 =
        std::min(tile(std::max(a.x(), b.x()) + margin_, area_.left(), columns_), columns_ - 1);
    const int r0 = std::max(tile(std::min(a.y(), b.y()) - margin_, area_.top(), rows_), 0);
    const int r1 = std::min(tile(std::max(a.y(), b.y()) + margin_, area_.top(), rows_), rows_ - 1);
    for (int row = r0; row <= r1; ++row) {
      for (int column = c0; column <= c1; ++column) {
        if (use(std::size_t(row) * columns_ + column)) return true;
      }
    }
    return false;
  }

  const QRect area_;
  const double margin_;
  const int columns_, rows_;
  std::vector<unsigned char>& marks_;
};

// Calls `use` with each finite line of `polyline` in device pixels until it returns true.
template <typename Use>
bool AnyLine(const QPolygonF& polyline, double ratio, Use&& use) {
  const qsizetype last = polyline.size() - 1;
  for (qsizetype i = 0; i < std::max<qsizetype>(last, 1); ++i) {
    const QPointF a = polyline[i] * ratio, b = polyline[std::min(i + 1, last)] * ratio;
    if (IsFinite(a) && IsFinite(b) && use(a, b)) return true;
  }
  return false;
}

}  // namespace

void NearbyPolylines(const QPolygonF& drawn, std::span<const Line> lines,
                     std::span<const QPolygonF* const> earlier,
                     std::span<const QPolygonF* const> joined, double ratio, double reach,
                     const QRect& area, std::vector<unsigned char>& marks,
                     std::vector<const QPolygonF*>& nearby) {
  Tiles tiles(area, reach + 1, marks);
  AnyLine(drawn, ratio, [&](QPointF a, QPointF b) { return tiles.Mark(a, b), false; });
  // A line of those tiles is near where it comes within two reaches of a drawn line: a pixel
  // within reach of both lies between them.
  const double near2 = 4 * reach * reach * (1 + 1e-9);
  // Lines whose boxes lie farther apart than that, with room to spare for the distance's
  // rounding, are not near: the distance is at least the boxes' gap on either axis.
  const double apart = std::sqrt(near2) * (1 + 1e-6);
  const auto near_drawn = [&](QPointF a, QPointF b) {
    if (!tiles.Meets(a, b)) return false;
    const double left = std::min(a.x(), b.x()) - apart, right = std::max(a.x(), b.x()) + apart;
    const double top = std::min(a.y(), b.y()) - apart, bottom = std::max(a.y(), b.y()) + apart;
    for (const Line& line : lines) {
      if (!line.drawn || line.right < left || line.left > right) continue;
      if (std::max(line.a.y(), line.b.y()) < top || std::min(line.a.y(), line.b.y()) > bottom)
        continue;
      if (SegmentDistance2(a, b, line.a, line.b) <= near2) return true;
    }
    return false;
  };
  nearby.clear();
  for (const QPolygonF* candidate : earlier) {
    const bool goes_on = std::find(joined.begin(), joined.end(), candidate) != joined.end();
    if (goes_on || AnyLine(*candidate, ratio, near_drawn)) nearby.push_back(candidate);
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
        // Most lines end elsewhere across, which one product tells.
        const QPointF end = candidate[std::min(i + 1, last)];
        if (end.x() * ratio != start.x()) continue;
        const QPointF a = candidate[i] * ratio, b = end * ratio;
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
