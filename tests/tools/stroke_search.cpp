// Searches random tangles of short lines for the pixels farthest from the exact reference:
// strokes of 2 to 40 lines, each of up to kStep pixels either way, kept within a square of
// kBox pixels (so that some run along its sides, and some points repeat where a stroke runs
// into a corner), stroked alone at each pen and ratio. Prints the largest difference, in grey
// levels over white, for each, and where it was.
// Usage: stroke-search [STROKES [WALK]]   (600, and the random numbers of walk 1, unless given)
#include <QImage>
#include <QPolygonF>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "canvas/stroke_coverage.h"
#include "tests/canvas/coverage_reference.h"

namespace {

constexpr double kStep = 1.5;
constexpr double kBox = 6;
constexpr double kPens[] = {0.5, 1, 1.5, 2, 3};
constexpr double kRatios[] = {1, 1.25, 1.5, 1.75, 2, 3};
constexpr int kMaskPixels = 40;  // device-independent, the box in its middle

// A uniform draw in [0, 1) of the engine's own, the same with every standard library.
double Unit(std::minstd_rand& random) {
  constexpr double range = double(std::minstd_rand::max() - std::minstd_rand::min()) + 1;
  const double low = double(random() - std::minstd_rand::min());
  const double high = double(random() - std::minstd_rand::min());
  return std::min((low + high * range) / (range * range), 0.9999999999999999);
}

struct Worst {
  double grey = 0;
  int stroke = -1, x = 0, y = 0, got = 0, want = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  const int strokes = argc > 1 ? std::atoi(argv[1]) : 600;
  const unsigned walk = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  if (strokes <= 0) {
    std::fputs("usage: stroke-search [STROKES [WALK]]\n", stderr);
    return 64;
  }
  std::minstd_rand random(walk);
  Worst worst[std::size(kPens)][std::size(kRatios)];
  const double low = (kMaskPixels - kBox) / 2, high = low + kBox;
  for (int s = 0; s < strokes; ++s) {
    const int lines = 2 + static_cast<int>(Unit(random) * 39);
    QPolygonF polyline{QPointF(low + kBox / 2 + Unit(random), low + kBox / 2 + Unit(random))};
    for (int i = 0; i < lines; ++i) {
      const QPointF step((2 * Unit(random) - 1) * kStep, (2 * Unit(random) - 1) * kStep);
      const QPointF next = polyline.back() + step;
      polyline << QPointF(std::clamp(next.x(), low, high), std::clamp(next.y(), low, high));
    }
    for (std::size_t p = 0; p < std::size(kPens); ++p) {
      for (std::size_t r = 0; r < std::size(kRatios); ++r) {
        QImage mask(QSize(kMaskPixels, kMaskPixels) * kRatios[r], QImage::Format_Alpha8);
        mask.fill(0);
        StrokeCoverage(polyline, kPens[p], kRatios[r], mask, mask.rect());
        const auto d = coverage_reference::Compare(mask, polyline, kPens[p], kRatios[r]);
        Worst& w = worst[p][r];
        if (coverage_reference::Grey(d.most) > w.grey) {
          w = {coverage_reference::Grey(d.most), s, d.x, d.y, d.got, d.want};
        }
        if (d.beyond > 0) std::printf("stroke %d: %d pixels beyond the pen\n", s, d.beyond);
      }
    }
  }
  std::printf("%d strokes, walk %u: the largest difference in grey levels over white\n", strokes,
              walk);
  std::printf("pen px  ratio  grey  stroke  pixel       got  want\n");
  for (std::size_t p = 0; p < std::size(kPens); ++p) {
    for (std::size_t r = 0; r < std::size(kRatios); ++r) {
      const Worst& w = worst[p][r];
      std::printf("%6.1f  %5.2f  %4.1f  %6d  %4d,%-4d  %4d  %4d\n", kPens[p], kRatios[r], w.grey,
                  w.stroke, w.x, w.y, w.got, w.want);
    }
  }
  return 0;
}
