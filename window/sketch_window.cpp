#include "window/sketch_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <new>

#include "canvas/units.h"
#include "window/buffers_fit.h"
#include "window/placement.h"
#include "window/qt_versions.h"

namespace {

// The client area, in twips (1/1440 inch): 653 x 634 pixels at 96 dpi.
constexpr int kClientWidthTwips = 9795;
constexpr int kClientHeightTwips = 9510;

// Buffers as large as this or larger are mapped, and unmapped when freed, each on its own: the C
// library otherwise keeps them in its heap once one has been freed, so that the canvas's and
// Qt's images given up on a screen of another ratio held their memory on the others. Set as the
// program starts, before any is allocated.
constexpr int kMappedBufferBytes = 128 * 1024;
const int kLargeBuffersMapped = mallopt(M_MMAP_THRESHOLD, kMappedBufferBytes);

// One heap for every thread. The C library reserves each new thread's heap 64 MB of address
// space at once, which a limit counts whole; where it cannot, each allocation of that thread is
// mapped on its own, a page for a 32-byte X event, and a burst of moves held in Qt's event
// thread ran the program out of memory with most of it unused.
constexpr int kHeaps = 1;
const int kOneHeap = mallopt(M_ARENA_MAX, kHeaps);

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

// The desktop's background for content areas (white on the default style).
QColor Background() { return QGuiApplication::palette().color(QPalette::Base); }

// The address space the canvas leaves under a limit for Qt and the X connection to go on
// with: what their threads allocate, and the events they hold for input not yet handled. The
// window's own buffers are had before it is shown or grows, and a whole-window repaint needs
// no more.
constexpr std::size_t kAddressSpaceForQt = 24 << 20;

}  // namespace

SketchWindow::SketchWindow(QWidget* parent)
    : QWidget(parent),
      drawn_(ClientSize(StartDpi()).boundedTo(ShowableSize()), StartDpi(),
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
  move(CentredOn(AvailableArea(*StartScreen()), size()));
  kept_size_ = size();
  kept_ratio_ = StartScreen()->devicePixelRatio();
  drawn_.Canvas().LeaveAddressSpace(kAddressSpaceForQt);
}

void SketchWindow::FollowScreens() {
  setMaximumSize(ShowableSize().expandedTo(QSize(1, 1)).boundedTo(buffers_limit_));
  // Not to a size Qt scaled for a new screen, which the window is about to leave.
  drawn_.Canvas().EnsureSize(follow_queued_ ? KeptSize() : size(), maximumSize());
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

void SketchWindow::mousePressEvent(QMouseEvent* event) {
  ShowDrawing(
      drawn_.Press(ButtonMask(event->button()), ShiftMask(event->modifiers()), event->position()));
}

void SketchWindow::mouseMoveEvent(QMouseEvent* event) {
  ShowDrawing(
      drawn_.Move(ButtonMask(event->buttons()), ShiftMask(event->modifiers()), event->position()));
}

void SketchWindow::ShowDrawing(const QRect& drawn) {
  // Painted now rather than at the event loop's next turn: the segment reaches the screen with
  // the move that made it, and no repaint request has to be posted and woken up for.
  if (!drawn.isEmpty()) repaint(drawn);
}

QSize SketchWindow::KeptSize() const { return kept_size_.boundedTo(maximumSize()); }

void SketchWindow::FollowPixelRatio() {
  drawn_.Canvas().SetDevicePixelRatio(devicePixelRatioF(), KeptSize());
}

qreal SketchWindow::ScreenRatio() const {
  // The window's screen's: Qt 6.8 moves and resizes the window for a new screen before the
  // widget's own ratio shows it.
  const QWindow* handle = windowHandle();
  return handle && handle->screen() ? handle->screen()->devicePixelRatio() : devicePixelRatioF();
}

void SketchWindow::NoteRatio() {
  if (ScreenRatio() == kept_ratio_ || follow_queued_) return;
  // Queued: Qt tells the widget of its new screen before it has scaled the window's size.
  follow_queued_ = true;
  QMetaObject::invokeMethod(this, &SketchWindow::FollowScreen, Qt::QueuedConnection);
}

void SketchWindow::FollowScreen() {
  follow_queued_ = false;
  if (devicePixelRatioF() == kept_ratio_) return;
  kept_ratio_ = devicePixelRatioF();
  FollowPixelRatio();
  // Maximised or full screen, its size is the window manager's to give: asked for another, the
  // window would leave that state.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    kept_size_ = size();
    drawn_.Canvas().EnsureSize(size(), maximumSize());
    update();
    return;
  }
  // From here each size the window is given, the one asked for or the window manager's own,
  // is kept: the window manager has the last word and is asked once.
  const QSize kept = KeptSize();
  if (windowHandle()) AlignResizeSteps(*this, kept);
  if (size() != kept) {
    if (const std::optional<QPoint> place = PlaceForSize(*this, kept)) {
      setGeometry(QRect(*place, kept));
    } else {
      resize(kept);
    }
  } else if (windowHandle() && windowHandle()->size() != kept) {
    // A screen that went: Qt moved the window to another and left the widget its size, not
    // telling it that its device pixels now make another size.
    windowHandle()->resize(kept);
  }
  // Qt repaints, on a new screen, only what the widget's size was: all of it, at the new ratio.
  update();
}

void SketchWindow::paintEvent(QPaintEvent* event) {
  // The canvas has the window's device pixels one for one: drawn whole at the origin, and cut
  // by the painter to what is exposed, each device pixel shows its own canvas pixel at any ratio.
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), drawn_.Canvas().Image());
  // Past the canvas, which stops at what the screens can show, only the background.
  const QRect canvas_area(QPoint(0, 0), drawn_.Canvas().Size());
  if (canvas_area.contains(event->rect())) return;
  for (const QRect& beyond : event->region().subtracted(canvas_area)) {
    painter.fillRect(beyond, Background());
  }
}

void SketchWindow::showEvent(QShowEvent* event) {
  AlignResizeSteps(*this, size());  // the window's platform window is made, and not yet shown
  // A screen that goes moves the window to another without a resize or a move to show it.
  connect(windowHandle(), &QWindow::screenChanged, this, &SketchWindow::NoteRatio,
          Qt::UniqueConnection);
  QWidget::showEvent(event);
}

void SketchWindow::moveEvent(QMoveEvent* event) {
  if (!centred_with_frame_) centred_with_frame_ = CentreWithFrame(*this);
  QWidget::moveEvent(event);
}

void SketchWindow::resizeEvent(QResizeEvent* event) {
  // On a screen of another ratio Qt scales the window's size from its device pixels; the size
  // it keeps is given it back once Qt is done, and its canvas follows that, not this.
  NoteRatio();
  if (follow_queued_) {
    QWidget::resizeEvent(event);
    return;
  }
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
  kept_size_ = size();
  drawn_.Canvas().EnsureSize(size(), maximumSize());
  QWidget::resizeEvent(event);
}

bool SketchWindow::event(QEvent* event) {
  // Before the event is handled: Qt 6.6 says the ratio changed before it repaints the window at
  // the new one, and on Qt 6.4 a new screen or scale may first show in a repaint, a resize or a
  // move on it.
  if (qt_versions::ShowsPixelRatio(*event)) {
    FollowPixelRatio();
    NoteRatio();
  }
  try {
    return QWidget::event(event);
  } catch (const std::bad_alloc&) {
    // What the event wanted of Qt could not be had; what is drawn is in the canvas, and the
    // window shows it again whole once there is memory to.
    if (!said_out_of_memory_) {
      std::fputs("sketchpad: out of memory for the window: what is drawn stays\n", stderr);
      said_out_of_memory_ = true;
    }
    update();
    return true;
  }
}
