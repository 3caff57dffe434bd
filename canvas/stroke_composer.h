#pragma once

#include <QImage>
#include <QPolygonF>
#include <QRect>

#include <span>

#include "canvas/coverage_mask.h"
#include "canvas/drawing.h"
#include "canvas/raster.h"

// Composes strokes on a raster, from its bytes taken once when it is made, on the thread that
// owns the raster: threads that share its rows out (RowShare) then each write theirs through
// one composer without touching the images. The raster must outlive it and keep its buffers.
class StrokeComposer {
 public:
  explicit StrokeComposer(Raster& raster);

  // Strokes the chain `polyline` (device-independent pixels) within `area` and composes it
  // into the image: each pixel keeps the most any chain of the stroke covered it. `earlier` are
  // the polylines of the stroke's chains before it that may reach into the area. A pen that is
  // not solid is drawn with a painter, so only with the whole share, on the owning thread.
  void DrawChain(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                 const Drawing::Pen& pen, qreal ratio, const QRect& area,
                 RowShare share = {}) const;
  // A solid pen's chain of a finished stroke, straight into the coverage: the pixels are
  // blended once, by BlendCoverage, when the stroke is done. Drawing its chains one by one so
  // leaves what DrawChain leaves.
  void CoverChain(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                  const Drawing::Pen& pen, qreal ratio, const QRect& area, RowShare share) const;
  // The coverage within `area` blended into the image in `colour`, and cleared.
  void BlendCoverage(const QRect& area, QRgb colour, RowShare share) const;
  // The coverage within `area` cleared, for the next stroke.
  void ClearCoverage(const QRect& area, RowShare share = {}) const;

 private:
  QRgb* ImageRow(int y) const { return reinterpret_cast<QRgb*>(image_ + y * rgb_bytes_per_line_); }
  QRgb* UnderRow(int y) const { return reinterpret_cast<QRgb*>(under_ + y * rgb_bytes_per_line_); }

  Raster& raster_;  // for a painter's pen only
  CoverageMask coverage_, piece_;
  uchar* image_;
  uchar* under_;
  qsizetype rgb_bytes_per_line_;
};
