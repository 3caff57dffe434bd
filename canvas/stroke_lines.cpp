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

void AddLines(const QPolygonF& polyline, bool drawn, double ratio, double r, const QRect& area,
              std::vector<Line>& lines, int& runs) {
  const std::size_t added = lines.size();
  const double reach = r + kHalfDiagonal;
  const auto clamp_to = [](double v, int low, int high) {
    return static_cast<int>(std::clamp(v, double(low), double(high)));
  };
  const auto add = [&](QPointF a, QPointF b, bool after_line) {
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
    lines.push_back(line);
  };
  // One point is a dot, as a line of no length is. A line with an end that is not finite is
  // not drawn.
  const qsizetype last = polyline.size() - 1;
  bool after_line = false;
  for (qsizetype i = 0; i < std::max<qsizetype>(last, 1); ++i) {
    const QPointF a = polyline[i] * ratio, b = polyline[std::min(i + 1, last)] * ratio;
    const bool finite = IsFinite(a) && IsFinite(b);
    if (finite) add(a, b, after_line);
    after_line = finite;
  }
  if (lines.size() == added) return;

  // The line that each chain of lines goes on from: the line before it, or an earlier
  // polyline's last line that ends where it begins.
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
  for (std::size_t k = lines.size(); k-- > added;) {
    Line& line = lines[k];
    const Line* next = k + 1 < lines.size() && lines[k + 1].after_line ? &lines[k + 1] : nullptr;
    if (next) line.after = next->along.known ? next->along : next->after;
    line.joint_b = next ? next->joint_a : Joint::kFree;
    if (!line.along.known) line.along = line.after;
  }
  // An earlier polyline that this one goes on from has no free end there any more: its last
  // line turns into this one's first as that line turns from it.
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
