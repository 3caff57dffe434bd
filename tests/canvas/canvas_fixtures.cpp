// The canvas tests' shared helpers, and the C library's heap set up for the whole binary.
#include "tests/canvas/canvas_fixtures.h"

#include <algorithm>
#include <cmath>

#include <malloc.h>

namespace canvas_testing {
namespace {

// Large buffers mapped and unmapped each time, not kept in the heap after they are freed (as the
// C library does by default once one is freed): so that the tests under an address-space limit
// find no room the tests before them left, when the whole binary runs in one process.
const int kLargeBuffersMapped = mallopt(M_MMAP_THRESHOLD, 128 * 1024);

// One heap for every thread: where a mapping fails, the C library tries the allocation again in
// another thread's heap, and the heaps that the redraw's threads reserved (64 MB each) would
// hold what a test under an address-space limit means to be refused.
const int kOneHeap = mallopt(M_ARENA_MAX, 1);

}  // namespace

QPointF WanderingLoops::Next() {
  angle_ += 0.5 * std::sin(i_++ / 11.0) + 0.05;
  x_ = std::clamp(x_ + 0.6 * std::cos(angle_), 1.0, 16.0);
  y_ = std::clamp(y_ + 0.6 * std::sin(angle_), 1.0, 15.5);
  return QPointF(x_, y_);
}

int Red(const QImage& image, int x, int y) {
  return qRed(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
}

}  // namespace canvas_testing
