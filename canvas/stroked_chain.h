#pragma once

#include <QPolygonF>
#include <QRect>
#include <QSize>

#include <cstddef>

#include "canvas/drawing.h"
#include "canvas/polyline_simplifier.h"
#include "canvas/units.h"

// A chain of a stroke as it is stroked at one device pixel ratio: its points in
// device-independent pixels, the polyline stroked along them, and the image pixels that its
// stroke may touch. The canvas uses the same for a chain drawn at once and drawn again, so that
// both give the same pixels.

// How far, in device pixels, the polyline stroked may stray from what was kept: stroking costs
// per point, and an edge moved by a sixty-fourth of a pixel changes its pixel by two or three
// levels of grey. Thinned so at each ratio from what is kept, it is the same drawn at once as
// drawn again.
inline constexpr qreal kStrokeFlatness = 1.0 / 64;

// The least ratio at which every chain that may touch the canvas is drawn and kept: no screen
// has fewer device pixels than pixels, and half as many leaves room.
inline constexpr qreal kLeastUsualRatio = 0.5;

// The device pixels of the image at `ratio` that the chain `polyline` (device-independent
// pixels), drawn on a canvas of `extent`, may touch with `pen`.
QRect ChainArea(const QPolygonF& polyline, const Drawing::Pen& pen, qreal ratio, QSize extent);

// Whether the chain lies near enough a canvas of `extent` to touch it at any usual ratio: only
// such chains are drawn and kept, at every ratio alike.
bool NearCanvas(const QPolygonF& polyline, const Drawing::Pen& pen, QSize extent);

// The points kept of chain `chain` of `drawing`, in device-independent pixels, into `out`.
void ChainPixels(const Drawing& drawing, std::size_t chain, units::Dpi dpi, QPolygonF& out);

// What is stroked at a ratio of a chain's kept points: thinned to kStrokeFlatness device
// pixels, or every point when `thinned` is false. Keeps its buffers from one chain to the next.
class ChainStroker {
 public:
  explicit ChainStroker(bool thinned = true) : thinned_(thinned) {}
  void Stroked(const QPolygonF& kept, qreal ratio, QPolygonF& out);

 private:
  bool thinned_;
  PolylineSimplifier simplifier_;
};
