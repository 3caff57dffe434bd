/*
 * Measures what two joined strokes cover of a pixel by clipping its square to the part both leave
 * bare.
 */
#include "canvas/pixel_coverage.h"

#include "canvas/convex_clip.h"

namespace coverage {

int JointLevel(const Line& from, const Line& line, const Nearest& n, double px, double py,
               double r) {
  const Nearest m = NearestTo(from, px, py);
  // NearestTo clamps t, so an end compares exactly equal.
  if (m.t == 1 || n.t == 0) return kLargerPart;
  if (m.t * from.length < kHalfDiagonal || (1 - n.t) * line.length < kHalfDiagonal) return -1;
  const double dm = std::sqrt(m.d2), dn = std::sqrt(n.d2);
  const Vertex square[] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  Vertex once[5], twice[6];
  // Coordinates are relative to the pixel's centre, which puts this stroke's edge at r - dm along
  // the normal. Each clip adds at most one vertex, hence room for 5, then 6.
  const int count = KeepAbove(square, 4, m.vx / dm, m.vy / dm, r - dm, once);
  const int outside = count >= 3 ? KeepAbove(once, count, n.vx / dn, n.vy / dn, r - dn, twice) : 0;
  const double covered = 1 - (outside >= 3 ? Area(twice, outside) : 0);
  return static_cast<int>(std::clamp(covered, 0.0, 1.0) * 255 + 0.5);
}

}  // namespace coverage
