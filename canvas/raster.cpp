/*
 * Builds the buffers of a raster as locals and moves them into the caller's only once all four
 * exist, so a failed allocation leaves the old raster whole. New QImage memory is uninitialised,
 * so each buffer is filled before it is handed over.
 */
#include "canvas/raster.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

// `image` in a larger one of `pixels`, what it holds copied pixel for pixel, the rest `fill`;
// null if it cannot be had.
QImage Enlarged(const QImage& image, QSize pixels, uint fill) {
  QImage grown(pixels, image.format());
  if (grown.isNull()) return grown;
  grown.setDevicePixelRatio(image.devicePixelRatio());
  // Must come before the copy, which it would otherwise wipe out.
  grown.fill(fill);
  const int rows = std::min(image.height(), pixels.height());
  // Rows are copied singly since the two images' line strides can differ; 100 shared pixels take
  // 400 bytes at depth 32, 100 at depth 8.
  const qsizetype row_bytes =
      qsizetype(std::min(image.width(), pixels.width())) * image.depth() / 8;
  for (int y = 0; y < rows; ++y) std::memcpy(grown.scanLine(y), image.constScanLine(y), row_bytes);
  return grown;
}

}  // namespace

bool AllocateRaster(Raster& raster, QSize pixels, qreal ratio, QColor background) {
  QImage image(pixels, QImage::Format_RGB32);
  QImage coverage(pixels, QImage::Format_Alpha8);
  QImage under(pixels, QImage::Format_RGB32);
  QImage piece(pixels, QImage::Format_Alpha8);
  if (image.isNull() || coverage.isNull() || under.isNull() || piece.isNull()) return false;
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  coverage.fill(0);
  under.fill(0);
  piece.fill(0);
  raster = {std::move(image), std::move(coverage), std::move(under), std::move(piece)};
  return true;
}

bool GrowRaster(Raster& raster, QSize pixels, QColor background) {
  Raster grown{Enlarged(raster.image, pixels, background.rgb()),
               Enlarged(raster.coverage, pixels, 0), Enlarged(raster.under, pixels, 0),
               QImage(pixels, QImage::Format_Alpha8)};
  if (grown.image.isNull() || grown.coverage.isNull() || grown.under.isNull() ||
      grown.piece.isNull()) {
    return false;
  }
  // Not copied from the old raster: a piece is clear between chains.
  grown.piece.fill(0);
  raster = std::move(grown);
  return true;
}
