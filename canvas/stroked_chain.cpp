#include "canvas/stroked_chain.h"

#include <QRectF>
#include <QTransform>

#include <algorithm>

QRect ChainArea(const QPolygonF& polyline, const Drawing::Pen& pen, qreal ratio, QSize extent) {
  const QRect within(QPoint(0, 0), extent * ratio);
  // Half the pen (the cosmetic pen's half device pixel at width 0) and a pixel for the
  // antialiased edge, on each side, in the image's pixels; cut to the canvas as floating point,
  // so that points far outside cannot overflow a QRect.
  const qreal margin = std::max(pen.width / 2.0 * ratio, 0.5) + 1;
  const QRectF reach = QTransform::fromScale(ratio, ratio)
                           .mapRect(polyline.boundingRect())
                           .adjusted(-margin, -margin, margin, margin) &
                       QRectF(within);
  return reach.isValid() ? reach.toAlignedRect() & within : QRect();
}

bool NearCanvas(const QPolygonF& polyline, const Drawing::Pen& pen, QSize extent) {
  // ChainArea's margin is at most half the pen and 1.5 device pixels, and the canvas's device
  // pixels, rounded, reach at most half a device pixel past its size.
  const qreal reach = std::max(pen.width / 2.0, 0.0) + 2 / kLeastUsualRatio;
  return polyline.boundingRect()
      .adjusted(-reach, -reach, reach, reach)
      .intersects(QRectF(QPointF(0, 0), QSizeF(extent)));
}

void ChainPixels(const Drawing& drawing, std::size_t chain, units::Dpi dpi, QPolygonF& out) {
  const Drawing::Chain& kept = drawing.ChainAt(chain);
  out.clear();
  for (std::size_t i = kept.first; i < std::size_t(kept.first) + kept.count; ++i) {
    const Drawing::Point p = drawing.PointAt(i);
    out << QPointF(units::CentimetresToPixels(p.x, dpi.x), units::CentimetresToPixels(p.y, dpi.y));
  }
}

void ChainStroker::Stroked(const QPolygonF& kept, qreal ratio, QPolygonF& out) {
  out.clear();
  if (!thinned_) {
    out += kept;
    return;
  }
  for (const qsizetype i : simplifier_.KeptIndices(kept, kStrokeFlatness / ratio)) out << kept[i];
}
