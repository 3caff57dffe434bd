#pragma once

#include <cmath>
#include <utility>

// The pointer benchmark's path: loops over the middle of a window of 653 x 634 logical pixels,
// the `k`th position in device pixels at Qt's scale factor `scale`.
inline std::pair<int, int> PointerPath(long k, double scale) {
  return {static_cast<int>(scale * (326 + 250 * std::sin(k / 97.0))),
          static_cast<int>(scale * (317 + 250 * std::sin(k / 131.0 + 0.5)))};
}
