#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstddef>
#include <vector>

#include "canvas/polyline_simplifier.h"
#include "canvas/units.h"
#include "sketch/drawing_surface.h"

// The drawing surface of the window: lines go into a retained image of the client area, which
// is what the window shows. Lines that continue one another with the same pen are collected and
// stroked as one polyline when Flush is called, which draws them as one clean curve (and is
// several times cheaper than stroking each piece on its own).
//
// A stroke goes on across flushes for as long as its lines continue one another. The pen's
// colour replaces the pixels: each pixel keeps the largest coverage any piece of the stroke
// gave it, blended once against what was there before the stroke, so where two pieces meet the
// antialiased edges are not painted twice.
class CanvasSurface : public sketch::DrawingSurface {
 public:
  // `dpi` converts centimetres to the image's device-independent pixels; `pixel_ratio` is the
  // device pixel ratio of the window's screen, so lines are crisp at its resolution.
  CanvasSurface(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background);

  void SetDrawStyle(std::int16_t style) override;
  void SetDrawWidth(std::int16_t width) override;
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) override;

  // How far, in device pixels, the polyline stroked for a chain may stray from its lines; a
  // sixty-fourth of a pixel unless set. At 0, every line's end is stroked.
  void SetFlatness(qreal device_pixels) { flatness_ = device_pixels; }

  // Strokes the collected lines into the image and returns the rectangle they touched, in
  // device-independent pixels, to be repainted; an empty one when nothing was drawn.
  QRect Flush();

  // Makes room for a client area of `size`, but never past `limit`, what the window's screens
  // can show. Growing fills the new part with the background; shrinking keeps what is outside,
  // so it shows again when the window grows back. If the larger image cannot be had, the
  // canvas keeps what it has.
  void EnsureSize(QSize size, QSize limit);

  // Follows a new device pixel ratio: new lines are drawn at the new resolution, and the drawing
  // so far is resampled to it. The image at each of the last few ratios is kept, and what is
  // drawn meanwhile is resampled into it, so back at a ratio the drawing is as it was there,
  // however many times the window went to and fro. Centimetres keep their size in
  // device-independent pixels, so what is drawn keeps its size and place. A ratio that is not
  // finite and positive, that would make the image larger than kMaxDevicePixels across, or whose
  // image cannot be had, is not taken (the last is tried again once the ratio has changed).
  void SetDevicePixelRatio(qreal ratio);

  // Whether `ratio` can be drawn at for a canvas of `size`.
  static bool UsableRatio(qreal ratio, QSize size);
  // The most device pixels the image may have across or down, as many as a window may have.
  static constexpr int kMaxDevicePixels = 32767;

  // False when the image could not be had at all: the canvas then draws nothing.
  bool IsValid() const { return !image_.isNull(); }
  const QImage& Image() const { return image_; }
  // The size of the client area the image covers, in device-independent pixels.
  QSize Size() const { return size_; }
  units::Dpi Dpi() const { return dpi_; }

  // The colour of a packed value: red = v & 0xFF, green = (v >> 8) & 0xFF, blue = v >> 16.
  static QColor ColourFor(sketch::ColourValue value);

 private:
  struct Pen {
    sketch::ColourValue colour;
    std::int16_t width;
    std::int16_t style;
    bool operator==(const Pen&) const = default;
  };

  // An image of the drawing at a ratio the canvas was at before, and the part of the drawing
  // changed since, in device-independent pixels.
  struct Kept {
    QImage image;
    QRegion changed;
  };
  // How many such images are kept: two screens and a scale changed on one of them.
  static constexpr std::size_t kMostKept = 2;

  // Takes `image` (`size` at `ratio`, or null to make one filled with the background) and
  // allocates the per-stroke buffers to go with it; false, changing nothing, if it cannot.
  bool Allocate(QSize size, qreal ratio, QImage image);
  // `image` grown to `pixels`, the new part filled with the background; null if it cannot be had.
  QImage Grown(const QImage& image, QSize pixels) const;
  void StrokeChain();
  void EndStroke();

  QImage image_;
  QSize size_;
  std::vector<Kept> kept_;   // most recently left last
  qreal refused_ratio_ = 0;  // whose image could not be had: not tried again at once
  // Per pixel of the image, for the stroke being drawn: the coverage it has reached, and the
  // pixel as it was before the stroke touched it. `piece_` takes one chain's coverage.
  QImage coverage_;
  QImage under_;
  QImage piece_;
  QColor background_;
  const units::Dpi dpi_;

  std::int16_t style_ = 0;
  std::int16_t width_ = 1;
  QPolygonF chain_;  // end points of the pending lines, in device-independent pixels
  PolylineSimplifier simplifier_;
  qreal flatness_;
  bool stroking_ = false;  // a stroke goes on: the next line may continue it
  Pen stroke_pen_;
  float stroke_end_x_ = 0;  // where the stroke's last line ended, in centimetres
  float stroke_end_y_ = 0;
  QRect stroke_area_;  // the image pixels the stroke has covered
  QRect dirty_;
};
