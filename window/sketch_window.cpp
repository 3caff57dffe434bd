#include "window/sketch_window.h"

#include <qpa/qplatformscreen.h>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "canvas/units.h"
#include "window/qt_versions.h"

namespace {

// The client area, in twips (1/1440 inch): 653 x 634 pixels at 96 dpi.
constexpr int kClientWidthTwips = 9795;
constexpr int kClientHeightTwips = 9510;

QScreen* StartScreen() { return QGuiApplication::primaryScreen(); }

// The centimetre scale is fixed at start, from the start screen's logical DPI: on another
// screen, or when a screen's scale changes, what is drawn keeps its size and place in the
// window's own pixels, and only the device pixel ratio follows the screen.
units::Dpi StartDpi() {
  return {StartScreen()->logicalDotsPerInchX(), StartScreen()->logicalDotsPerInchY()};
}

QSize ClientSize(units::Dpi dpi) {
  return {units::TwipsToPixels(kClientWidthTwips, dpi.x),
          units::TwipsToPixels(kClientHeightTwips, dpi.y)};
}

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

// The window's device buffers that Qt needs for it, besides the canvas: its backing store, and
// on X11 (without shared memory) the copy of it that a whole-window repaint sends, on Wayland
// the second buffer it draws into while the compositor shows the first.
constexpr int kWindowBuffers = 2;
constexpr std::size_t kBytesPerPixel = 4;

}  // namespace

QSize SketchWindow::ShowableSize() {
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

bool SketchWindow::BuffersFit(QSize device_pixels) {
  if (device_pixels.isEmpty()) return true;
  const std::size_t bytes =
      std::size_t(device_pixels.width()) * std::size_t(device_pixels.height()) * kBytesPerPixel;
  // Held at once, as Qt holds them; volatile, so that the allocations are made.
  void* volatile held[kWindowBuffers] = {};
  bool fit = true;
  for (auto& buffer : held) {
    if (!fit) break;
    buffer = std::malloc(bytes);
    fit = buffer != nullptr;
  }
  for (void* buffer : held) std::free(buffer);
  return fit;
}

namespace {

// The desktop's background for content areas (white on the default style).
QColor Background() { return QGuiApplication::palette().color(QPalette::Base); }

}  // namespace

SketchWindow::SketchWindow(QWidget* parent)
    : QWidget(parent),
      canvas_(ClientSize(StartDpi()).boundedTo(ShowableSize()), StartDpi(),
              StartScreen()->devicePixelRatio(), Background()) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  // Every pointer move reaches the sketch; it ignores those without the left button itself.
  setMouseTracking(true);
  // paintEvent covers what it is asked to from the canvas, and a resize keeps what is shown.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_StaticContents);

  // Screens come, go and change size: the window may then grow as far as they show, and so
  // may its canvas.
  const auto watch = [this](const QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &SketchWindow::FollowScreens);
    connect(screen, &QScreen::virtualGeometryChanged, this, &SketchWindow::FollowScreens);
  };
  for (const QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](const QScreen* screen) {
    watch(screen);
    FollowScreens();
  });
  // Qt 6.8 says a screen is removed while the screens left still count it among their
  // siblings, and says nothing once they no longer do: followed once the removal is done.
  connect(qApp, &QGuiApplication::screenRemoved, this, &SketchWindow::FollowScreens,
          Qt::QueuedConnection);
  setMaximumSize(ShowableSize().expandedTo(QSize(1, 1)));

  resize(ClientSize(StartDpi()).boundedTo(maximumSize()));
  move(StartScreen()->availableGeometry().center() - rect().center());
}

void SketchWindow::AlignResizeSteps() {
  // Under a scale factor Qt 6.4 asks the window manager for resize steps of the factor rounded
  // (2 at 1.5 and 1.75), counted from the base size, and a manager that honours them (openbox)
  // opens the window a device pixel short when its size in device pixels is odd. A base size in
  // step with the size lets the window open whole; Qt scales the base size as it does the size.
  const qreal ratio = screen()->devicePixelRatio();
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
  windowHandle()->setBaseSize(QSize(base_for(width()), base_for(height())));
}

void SketchWindow::FollowScreens() {
  setMaximumSize(ShowableSize().expandedTo(QSize(1, 1)).boundedTo(buffers_limit_));
  canvas_.EnsureSize(size(), maximumSize());
}

std::int16_t SketchWindow::ButtonMask(Qt::MouseButtons buttons) {
  std::int16_t mask = 0;
  if (buttons & Qt::LeftButton) mask |= sketch::Form1::kLeftButton;
  if (buttons & Qt::RightButton) mask |= sketch::Form1::kRightButton;
  if (buttons & Qt::MiddleButton) mask |= sketch::Form1::kMiddleButton;
  return mask;
}

std::int16_t SketchWindow::ShiftMask(Qt::KeyboardModifiers modifiers) {
  constexpr std::int16_t kShift = 1, kCtrl = 2, kAlt = 4;
  std::int16_t mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= kShift;
  if (modifiers & Qt::ControlModifier) mask |= kCtrl;
  if (modifiers & Qt::AltModifier) mask |= kAlt;
  return mask;
}

float SketchWindow::ToCentimetresX(qreal x) const {
  return units::PixelsToCentimetres(x, canvas_.Dpi().x);
}

float SketchWindow::ToCentimetresY(qreal y) const {
  return units::PixelsToCentimetres(y, canvas_.Dpi().y);
}

void SketchWindow::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  sketch_.MouseDown(ButtonMask(event->button()), ShiftMask(event->modifiers()),
                    ToCentimetresX(at.x()), ToCentimetresY(at.y()));
  ShowDrawing();
}

void SketchWindow::mouseMoveEvent(QMouseEvent* event) {
  // Where Qt does not say when the ratio changes, a move may be the first event on a screen of
  // another scale.
  if constexpr (!qt_versions::kSendsPixelRatioChange) FollowPixelRatio();
  const QPointF at = event->position();
  sketch_.MouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()),
                    ToCentimetresX(at.x()), ToCentimetresY(at.y()));
  ShowDrawing();
}

void SketchWindow::ShowDrawing() {
  const QRect dirty = canvas_.Flush();
  // Painted now rather than at the event loop's next turn: the segment reaches the screen with
  // the move that made it, and no repaint request has to be posted and woken up for.
  if (!dirty.isEmpty()) repaint(dirty);
}

void SketchWindow::FollowPixelRatio() { canvas_.SetDevicePixelRatio(devicePixelRatioF()); }

void SketchWindow::paintEvent(QPaintEvent* event) {
  // Where Qt does not say when the ratio changes, a new screen or a new scale reaches the
  // window as a repaint at its new ratio.
  if constexpr (!qt_versions::kSendsPixelRatioChange) FollowPixelRatio();
  // The canvas has the window's device pixels one for one: drawn whole at the origin, and cut
  // by the painter to what is exposed, each device pixel shows its own canvas pixel at any ratio.
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), canvas_.Image());
  // Past the canvas, which stops at what the screens can show, only the background.
  const QRect canvas_area(QPoint(0, 0), canvas_.Size());
  if (canvas_area.contains(event->rect())) return;
  for (const QRect& beyond : event->region().subtracted(canvas_area)) {
    painter.fillRect(beyond, Background());
  }
}

void SketchWindow::showEvent(QShowEvent* event) {
  AlignResizeSteps();  // the window's platform window is made, and not yet shown
  QWidget::showEvent(event);
}

void SketchWindow::moveEvent(QMoveEvent* event) {
  // A window manager's frame is known only once the window is shown, and the window was placed
  // for its client area alone: the first time the frame is known, centre the whole window. A
  // Wayland compositor places windows itself; there a move only has Qt size its own title bar
  // again, at a scale factor now and then a pixel taller.
  if (!centred_with_frame_ && frameGeometry().size() != size() &&
      !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    centred_with_frame_ = true;
    move(screen()->availableGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
  }
  QWidget::moveEvent(event);
}

void SketchWindow::resizeEvent(QResizeEvent* event) {
  if constexpr (!qt_versions::kSendsPixelRatioChange) FollowPixelRatio();
  // Without a window manager the X server grants any size asked for, past the largest, where
  // Qt's buffers would hold memory for what no screen shows. The largest is asked for once Qt
  // has handled this size: asked for within it, it was now and then undone.
  // Not painted meanwhile, which would have Qt make its buffers at this size.
  if (width() > maximumWidth() || height() > maximumHeight()) {
    setUpdatesEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this] {
          resize(size().boundedTo(maximumSize()));
          setUpdatesEnabled(true);
        },
        Qt::QueuedConnection);
    return;
  }
  // A size whose buffers Qt cannot have would show nothing at all: the window stays at the size
  // it had, which it can draw, and grows no more.
  const QSize old = event->oldSize();
  const bool grows = old.isValid() && (width() > old.width() || height() > old.height());
  if (grows && !BuffersFit(size() * devicePixelRatioF())) {
    std::fprintf(stderr,
                 "sketchpad: the window stays %d x %d: no memory for Qt's buffers at %d x %d\n",
                 old.width(), old.height(), width(), height());
    buffers_limit_ = old;
    // At once: a repaint at the new size, before it, would find no buffer to paint in.
    setMaximumSize(maximumSize().boundedTo(buffers_limit_));
    resize(old);
    return;
  }
  canvas_.EnsureSize(size(), maximumSize());
  QWidget::resizeEvent(event);
}

bool SketchWindow::event(QEvent* event) {
  // Qt sends this before it repaints the window at the new ratio.
  if (qt_versions::IsPixelRatioChange(*event)) FollowPixelRatio();
  return QWidget::event(event);
}
