#pragma once

// How the Qt that the tools are built with hands a widget the pointer, for the tools and
// benchmarks that work out what the window was given (render-trace, latency). The window itself
// takes what Qt gives it and needs no model of it.

#include <QPointF>
#include <QtGlobal>

namespace qt_versions {

// The pointer's position as a widget gets it (QMouseEvent::position()), from where the
// platform puts it, in device pixels, at Qt's own scale factor (QT_SCALE_FACTOR). Qt scales it
// by the inverse of the factor (QHighDpi::fromNativeLocalPosition); Qt 6.4's QWidgetWindow
// then rounds it to whole pixels (QPointF::toPoint()) before it reaches the widget, where
// Qt 6.8 hands on the fraction.
inline QPointF WidgetPointerPosition(QPointF device, qreal factor) {
  const QPointF position = device * (qreal(1) / factor);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  return position;
#else
  return QPointF(position.toPoint());
#endif
}

}  // namespace qt_versions
