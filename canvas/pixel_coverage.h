#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <tuple>
#include <utility>

#include "canvas/stroke_lines.h"

// The closed forms of one pixel's coverage by one line's stroke, and by two lines at a
// moderate turn (the stroke method is described in stroke_coverage.cpp).
namespace coverage {

// The part of a unit square on the near side of a line at offset `s` from its centre, for a
// normal with components of sizes `a` >= `b` (a*a + b*b == 1).
inline double AreaBelow(double s, double a, double b) {
  const double half = 0.5 * (a + b);  // the square's reach along the normal
  const double flat = 0.5 * (a - b);  // where its density stops being flat
  const double t = std::abs(s);
  double beyond;  // the area past offset |s|
  if (t >= half) {
    beyond = 0;
  } else if (t > flat) {
    beyond = (half - t) * (half - t) / (2 * a * b);  // b > 0 here, since t > flat
  } else {
    beyond = 0.5 - t / a;
  }
  return s >= 0 ? 1 - beyond : beyond;
}

// The nearest point of `line` to the point `p`, as t along it, and the offset from it to `p`.
struct Nearest {
  double t, vx, vy, d2;
};
inline __attribute__((always_inline)) Nearest NearestTo(const Line& line, double px, double py) {
  const double rx = px - line.a.x(), ry = py - line.a.y();
  const double t = std::clamp((rx * line.dx + ry * line.dy) * line.inv_length2, 0.0, 1.0);
  const double vx = rx - t * line.dx, vy = ry - t * line.dy;
  return {t, vx, vy, vx * vx + vy * vy};
}

// How far a disc's rim falls short, on average over the pixel, of its tangent at the point
// facing the pixel's centre, at `d` from the end of `line` that is nearest to it. Across the
// tangent, at u from its point, the rim lies u^2 / 2r inside it, as far as the arc goes: to
// the edge of the line on one side, and on the other to the edge of the line joined there, or
// round the end; past that the boundary is that edge, straight, going on from the arc's end
// along its tangent. With the pixel's spread across taken as even over [-1/2, 1/2] (whose
// variance, 1/12, is the square's along any normal), an arc that reaches w across on one side
// falls short over that side by S(w) = (w^3 / 6 - w^2 / 4 + w / 8) / r, or 1 / 48r once
// w >= 1/2: 1 / 24r at a free end, and nothing where the edges go straight on.
inline double RimShortfall(const Line& line, double t, double ex, double ey, double r,
                           double inv_r) {
  const auto reach = [&](const Direction& edge, double sign) {
    // r sin of the angle from `edge`'s normal to e: how far across the arc goes that way.
    if (!edge.known()) return r;
    return r * std::clamp(sign * (ex * edge.x + ey * edge.y), 0.0, 1.0);
  };
  const auto falls_short = [&](double w) {
    return (w >= 0.5 ? 1.0 / 48 : ((w / 6 - 0.25) * w + 0.125) * w) * inv_r;
  };
  // At `a` the line leaves against e, the one before arrives along it; at `b`, the reverse.
  return t == 0 ? falls_short(reach(line.along, -1)) + falls_short(reach(line.before, 1))
                : falls_short(reach(line.along, 1)) + falls_short(reach(line.after, -1));
}

// The coverage, 0 to 255, that `line` alone gives the pixel whose centre is at `n` from it.
inline __attribute__((always_inline)) int LineLevel(const Line& line, const Nearest& n, double r,
                                                    double inv_r, double whole2) {
  if (n.d2 <= whole2) return 255;
  const double d = std::sqrt(n.d2);
  // Beside the segment the normal is its sides' and the edge is straight. Past an end it
  // points from the end to the centre (any normal will do on the end point itself).
  double na = line.side_a, nb = line.side_b, rim = r;
  if (!(n.t > 0 && n.t < 1)) {
    na = 1, nb = 0;
    if (d > 0) {
      const double inv_d = 1 / d;
      const double ex = n.vx * inv_d, ey = n.vy * inv_d;  // from the end to the centre
      std::tie(na, nb) = Sizes(ex, ey);
      rim = r - RimShortfall(line, n.t, ex, ey, r, inv_r);
    }
  }
  // The band's far edge misses the pixel unless the pen is thinner than it.
  const double far_edge = -r - d;
  const double beyond = far_edge > -kHalfDiagonal ? AreaBelow(far_edge, na, nb) : 0;
  const double covered = AreaBelow(rim - d, na, nb) - beyond;
  assert(covered >= -1e-12 && covered <= 1 + 1e-12);
  return static_cast<int>(covered * 255 + 0.5);
}

// What JointLevel gives where both lines' strokes are the joint's disc or its edges beyond.
constexpr int kLargerPart = -2;

// Where `line` goes on from `from` at a moderate turn, the coverage of their union over the
// pixel whose centre `n` is from `line`. Past the end of `from` both strokes are the joint's disc
// or the edge going on from it, and the larger part will do (kLargerPart). Beside both, on the
// inner side of the turn, each line's edge is straight across the pixel, and what its half-plane
// holds past its line's end there the other line's stroke holds too: the union is exactly that
// of the two half-planes. -1 where the pixel reaches either line's far end.
int JointLevel(const Line& from, const Line& line, const Nearest& n, double px, double py,
               double r);

}  // namespace coverage
