/*
 * Clips a convex polygon by walking its edges once, and sums cross products around the outline for
 * its area.
 */
#include "canvas/convex_clip.h"

#include <cmath>

namespace coverage {

int KeepAbove(const Vertex* in, int count, double nx, double ny, double e, Vertex* out) {
  int kept = 0;
  // Starting from the last vertex takes in the closing edge.
  Vertex p = in[count - 1];
  double fp = nx * p.x + ny * p.y - e;
  for (int i = 0; i < count; ++i) {
    const Vertex q = in[i];
    const double fq = nx * q.x + ny * q.y - e;
    if ((fp >= 0) != (fq >= 0)) {
      // The signs differ, so the divisor is not zero: fp = 1 and fq = -3 cut a quarter of the way
      // along.
      const double s = fp / (fp - fq);
      out[kept++] = {p.x + s * (q.x - p.x), p.y + s * (q.y - p.y)};
    }
    if (fq >= 0) out[kept++] = q;
    p = q, fp = fq;
  }
  return kept;
}

double Area(const Vertex* polygon, int count) {
  double twice = 0;
  Vertex p = polygon[count - 1];
  for (int i = 0; i < count; ++i) {
    const Vertex q = polygon[i];
    twice += p.x * q.y - q.x * p.y;
    p = q;
  }
  return 0.5 * std::abs(twice);
}

}  // namespace coverage
