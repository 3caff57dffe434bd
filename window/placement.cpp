#include "window/placement.h"

#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// The most of the window's pixels whose device pixels fit in `native` of the platform's, at Qt's
// scale `factor`: Qt makes a window's platform window its size times the factor, rounded, where
// a screen's own size in the window's pixels is rounded too, and may be a device pixel more.
int Fitting(int native, qreal factor) {
  const double fitting = std::floor(native / factor);
  if (!(fitting < QWIDGETSIZE_MAX)) return QWIDGETSIZE_MAX;  // a factor so small that all fits
  int pixels = int(fitting);
  while (pixels > 0 && qRound(pixels * factor) > native) --pixels;
  return pixels;
}

}  // namespace

QSize ShowableSize() {
  QSize showable(0, 0);
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QPlatformScreen* platform = screen->handle();
    // The screen's pixels as the platform has them, and Qt's own scale on top of the platform's.
    const qreal factor = screen->devicePixelRatio() / platform->devicePixelRatio();
    QRect desktop = platform->geometry();
    for (const QPlatformScreen* sibling : platform->virtualSiblings()) {
      desktop |= sibling->geometry();
    }
    for (const QSize native : {platform->geometry().size(), desktop.size()}) {
      showable = showable.expandedTo(
          QSize(Fitting(native.width(), factor), Fitting(native.height(), factor)));
    }
  }
  return showable;
}

bool ScreenKnown(const QScreen& screen) {
  return screen.handle() && !screen.handle()->geometry().isEmpty();
}

QRect AvailableArea(const QScreen& screen) {
  const QPlatformScreen* platform = screen.handle();
  const qreal factor = screen.devicePixelRatio() / platform->devicePixelRatio();
  const QRect native = platform->geometry(), available = platform->availableGeometry();
  // Only the window's pixels that lie wholly on the area: at a scale factor of 400 a 1024-pixel
  // screen is 2 of them high, not 2.56 rounded to 3, where a window 2 high would be placed a
  // pixel down and end 176 device pixels below the screen.
  const QPointF begin = QPointF(available.topLeft() - native.topLeft()) / factor;
  const QPointF end = begin + QPointF(available.width(), available.height()) / factor;
  const QPoint first(int(std::ceil(begin.x())), int(std::ceil(begin.y())));
  const QPoint last(int(std::floor(end.x())), int(std::floor(end.y())));
  return {screen.geometry().topLeft() + first, QSize(last.x() - first.x(), last.y() - first.y())};
}

QPoint CentredOn(const QRect& area, QSize size) {
  return area.center() - QRect(QPoint(), size).center();
}

bool CentreWithFrame(QWidget& window) {
  // There a move only has Qt size its own title bar again, at a scale factor now and then a
  // pixel taller.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  const QSize frame = window.frameGeometry().size();
  if (frame == window.size()) return false;
  window.move(CentredOn(AvailableArea(*window.screen()), frame));
  return true;
}

std::optional<QPoint> PlaceForSize(const QWidget& window, QSize size) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return {};
  const QWindow* handle = window.windowHandle();
  if (!handle || !handle->handle() || !window.screen()) return {};
  const QScreen& screen = *window.screen();
  const QPlatformScreen* platform = screen.handle();
  // In the platform's pixels, where the screens are laid out as X has them.
  const qreal factor = screen.devicePixelRatio() / platform->devicePixelRatio();
  const QRect now = handle->handle()->geometry();
  const QRect screen_area = platform->geometry();
  QRect taken(now.topLeft(), QSize(qRound(size.width() * factor), qRound(size.height() * factor)));
  if (screen_area.contains(taken.center()) || !screen_area.contains(now.center())) return {};
  // Along each side the centre would leave the screen by, it stays where it is.
  const QPoint centred = now.center() - QRect(QPoint(), taken.size()).center();
  const QPoint centre = taken.center();
  if (centre.x() < screen_area.left() || centre.x() > screen_area.right()) {
    taken.moveLeft(centred.x());
  }
  if (centre.y() < screen_area.top() || centre.y() > screen_area.bottom()) {
    taken.moveTop(centred.y());
  }
  const QPointF offset = QPointF(taken.topLeft() - screen_area.topLeft()) / factor;
  return screen.geometry().topLeft() + offset.toPoint();
}

void AlignResizeSteps(QWidget& window, QSize size) {
  // Under a scale factor Qt 6.4 asks the window manager for resize steps of the factor rounded
  // (2 at 1.5 and 1.75), counted from the base size, and a manager that honours them (openbox)
  // opens the window a device pixel short when its size in device pixels is odd. A base size in
  // step with the size lets the window open whole; Qt scales the base size as it does the size.
  const qreal ratio = window.screen()->devicePixelRatio();
  const int step = qRound(ratio);
  if (step <= 1) return;
  const auto base_for = [&](int logical) {
    const int target = qRound(logical * ratio);
    for (int base = 0; base < 2 * step; ++base) {
      if ((target - qRound(base * ratio)) % step == 0) return base;
    }
    return 0;
  };
  // Set on the platform window itself: a widget's base size reaches it only as it is made.
  window.windowHandle()->setBaseSize(QSize(base_for(size.width()), base_for(size.height())));
}
