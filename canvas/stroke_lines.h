#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRect>

#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

// A polyline made ready for its stroke's coverage: its lines in device pixels, each with what
// its pixels need and how the stroke turns at its two ends.
namespace coverage {

constexpr double kHalfDiagonal = 0.70710678118654752;  // of a pixel: the farthest its corners lie

// Lines whose headings differ by at most this (radians) share a pixel by the larger part: at
// most kGentleTurn / 2 of the pixel, 4 levels of 255, short of their union.
constexpr double kGentleTurn = 8.0 / 255;

// Two lines that meet at a turn of at most this (radians, 30 degrees) have their inner corner
// found exactly in the pixel, as the union of their two half-planes.
constexpr double kModerateTurn = 0.5235987755982988;

// Half a pen narrower than two pixels: a pixel at a moderate turn holds too much of the
// joint's disc for the band tangent to it, and is contested too.
constexpr double kNarrow = 1;

// A normal's component sizes, larger first.
inline std::pair<double, double> Sizes(double nx, double ny) {
  const double x = std::abs(nx), y = std::abs(ny);
  return x >= y ? std::pair(x, y) : std::pair(y, x);
}

inline bool IsFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A unit direction, or none.
struct Direction {
  double x = 0, y = 0;
  // A unit direction is never (0, 0), so that is none, and a line holds three in 48 bytes.
  bool known() const { return x != 0 || y != 0; }
};

// How the stroke goes on at an end of a line: not at all, turning by at most kGentleTurn (or
// through a point, with no turn to tell), by at most kModerateTurn, or more sharply.
enum class Joint : unsigned char { kFree, kGentle, kModerate, kSharp };

// Whether a pixel whose square reaches past an end holds part of the end's disc, which no band
// follows across it: at a free end or a sharp turn, and at a moderate one where the pen is
// narrow, as a pixel then holds much of the joint's disc.
inline bool HoldsDisc(Joint joint, bool narrow) {
  return joint == Joint::kFree || joint == Joint::kSharp || (narrow && joint == Joint::kModerate);
}

// Whether two lines meeting at `joint` turn by at most kModerateTurn.
inline bool TurnsModerately(Joint joint) {
  return joint == Joint::kGentle || joint == Joint::kModerate;
}

// One line of the stroke, in device pixels, with what its pixels need.
struct Line {
  QPointF a, b;
  double dx, dy, inv_length2;  // b - a, and 1 / |b - a|^2 (0 for a point)
  double inv_dy;               // 1 / dy, or 0 where that is not finite (taken as level)
  double left, right;          // its ends' least and greatest x
  double side_a, side_b;       // the sizes of its sides' normal
  double square_reach;         // how far a pixel's square reaches along it from its centre
  Direction along;             // its own; for a point, the next line's
  Direction before, after;     // of the lines it joins at `a` and at `b`
  bool after_line;             // the line before ends at `a` and has covered what lies past it
  bool drawn;                  // of the polyline drawn now, not an earlier one
  Joint joint_a, joint_b;      // how the stroke turns at each end
  int joined;                  // the index of that line, or -1
  double length;
  int run;                  // lines of a run follow one another at gentle turns
  double heading;           // radians, turned through the run
  int first_row, last_row;  // of the area, within its reach
};

// The lines of `polyline` (device-independent pixels) appended to `lines` in device pixels,
// those of a polyline drawn now `drawn`, with the rows of `area` each reaches; `runs` numbers
// the runs of gentle turns. A polyline that begins where an earlier one of `lines` ended goes
// on from it, and that one's end is no longer free.
void AddLines(const QPolygonF& polyline, bool drawn, double ratio, double r, const QRect& area,
              std::vector<Line>& lines, int& runs);

// The earlier polylines that the lines of `polyline` go on from, and those that these go on
// from in turn, in their order: the last earlier line that ends where a line starts is the one
// it joins, as AddLines finds it.
void JoinedPolylines(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                     double ratio, std::vector<const QPolygonF*>& joined);

// The earlier polylines that may reach a pixel the drawn lines reach, in their order, with
// those the drawn one goes on from: what a pixel gets depends only on the lines within its
// reach and the lines they join, so the others change nothing. Found from the area's tiles that
// the drawn lines' reach may meet, the same for every share of the rows.
void NearbyPolylines(const QPolygonF& drawn, std::span<const Line> lines,
                     std::span<const QPolygonF* const> earlier,
                     std::span<const QPolygonF* const> joined, double ratio, double reach,
                     const QRect& area, std::vector<unsigned char>& tiles,
                     std::vector<const QPolygonF*>& nearby);

// The columns whose centres lie within `reach` of the part of `line` within `reach` of the
// row whose centre is at height `centre_y`, kept within a column of `low` and `high`: empty
// (first past last) where none of those lies between them.
inline std::pair<int, int> ColumnsReached(const Line& line, double centre_y, double reach, int low,
                                          int high) {
  double left = line.left, right = line.right;
  if (line.inv_dy != 0) {  // otherwise the whole line's columns, which hold those
    const double t0 = std::clamp((centre_y - reach - line.a.y()) * line.inv_dy, 0.0, 1.0);
    const double t1 = std::clamp((centre_y + reach - line.a.y()) * line.inv_dy, 0.0, 1.0);
    const double x0 = line.a.x() + t0 * line.dx, x1 = line.a.x() + t1 * line.dx;
    left = std::min(x0, x1);
    right = std::max(x0, x1);
  }
  // Within those bounds the conversion to int, which truncates towards zero, is safe.
  const double from = std::clamp(left - reach - 0.5, low - 1.0, high + 1.0);
  const double to = std::clamp(right + reach - 0.5, low - 1.0, high + 1.0);
  int first = static_cast<int>(from), last = static_cast<int>(to);
  first += first < from;  // rounded up
  last -= last > to;      // rounded down
  return {first, last};
}

// Whether `line` shares a pixel with `first`, the first line that covered part of it, by the
// larger part.
inline bool SameRun(const Line& first, const Line& line) {
  return first.run == line.run && std::abs(line.heading - first.heading) <= kGentleTurn;
}

}  // namespace coverage
