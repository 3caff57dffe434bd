#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QSize>

#include <span>

#include "canvas/drawing.h"
#include "canvas/stroke_coverage.h"

// The canvas's image at one device pixel ratio, and per pixel of it what composing a stroke
// takes: the pen's colour replaces the pixels, each keeping the largest coverage any chain of
// the stroke gave it, blended against the pixel as it was before the stroke, so that where two
// chains meet the antialiased edges are not painted twice.
struct Raster {
  QImage image;     // Format_RGB32: what the window shows
  QImage coverage;  // Format_Alpha8: the most any chain of the stroke going on covered a pixel
  QImage under;     // Format_RGB32: a pixel the stroke has covered, as it was before
  QImage piece;     // Format_Alpha8: one chain's coverage, as it is drawn
};

// A raster of `pixels` at `ratio`, its image all `background`: false, with `raster` unchanged,
// if it cannot be had. Every buffer is written once, so that its memory is mapped before
// strokes need it.
bool AllocateRaster(Raster& raster, QSize pixels, qreal ratio, QColor background);

// The raster grown to `pixels`, what it holds kept where it was and the new part `background`
// (the stroke's coverage and the pixels under it come along, so that it can go on): false,
// changing nothing, if it cannot be.
bool GrowRaster(Raster& raster, QSize pixels, QColor background);

// The colour of a packed value: red = v & 0xFF, green = (v >> 8) & 0xFF, blue = v >> 16.
QColor ColourFor(sketch::ColourValue value);

// Whether a pen is stroked by the coverage code; other pens (dashes, the cosmetic pen of width
// 0) are stroked with a painter.
bool IsSolid(const Drawing::Pen& pen);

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
