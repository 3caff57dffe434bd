#pragma once

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>

#include <vector>

// Strokes a polyline with a solid pen, round caps and bevel joins into an 8-bit coverage mask,
// as a QPainter stroke of it would: the outline is the one Qt's stroker makes, on the same
// 1/64 pixel grid, and each pixel gets the area of it inside the outline, by the non-zero rule.
// It needs no painter, so a short stroke costs a few microseconds, where a painter's set-up,
// stroker and span machinery cost several times that, most of all with cold caches between
// one pointer move and the next. Keeps its buffers from one stroke to the next.
class StrokeRasterizer {
 public:
  // Whether Stroke draws what a painter would: with a pen wider than a device pixel (a painter
  // draws a thinner one as a hairline, another way), for points within `bounds` that the
  // raster engine takes as they are, without clipping them first.
  static bool Handles(qreal width, qreal ratio, const QRectF& bounds);

  // Writes the coverage of the stroke of `points` (device-independent pixels, pen `width`,
  // drawn at `ratio` device pixels to each) into the pixels of `mask` within `area`, which must
  // lie in the mask; other pixels are left as they are. Format_Alpha8.
  void Stroke(const QPolygonF& points, qreal width, qreal ratio, QImage& mask, const QRect& area);

 private:
  void Outline(const QPolygonF& points);
  void JoinTo(QPointF focal, const QLineF& next, bool cap);
  void LineTo(QPointF p);
  void CubicTo(QPointF c1, QPointF c2, QPointF end);
  void AddEdge(double x0, double y0, double x1, double y1);
  void AddClippedEdge(double x0, double y0, double x1, double y1);

  // The outline being built, in device-independent pixels; then each point in device pixels.
  std::vector<QPointF> outline_;
  QPointF back1_, back2_;  // the last two points the stroker put out, for the next join
  qreal half_width_ = 1;
  qreal curve_tolerance_ = 0.25;
  // Per pixel of the area, plus two columns: how much the winding changes there, whose sum
  // along a row is the signed area covered.
  std::vector<double> deltas_;
  int width_ = 0, height_ = 0;
};
