#include "window/sketch_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "window/units.h"

namespace {

// The client area, in twips (1/1440 inch): 653 x 634 pixels at 96 dpi.
constexpr int kClientWidthTwips = 9795;
constexpr int kClientHeightTwips = 9510;

QScreen* StartScreen() { return QGuiApplication::primaryScreen(); }

QSize ClientSize(const QScreen* screen) {
  return {units::TwipsToPixels(kClientWidthTwips, screen->logicalDotsPerInchX()),
          units::TwipsToPixels(kClientHeightTwips, screen->logicalDotsPerInchY())};
}

// The desktop's background for content areas (white on the default style).
QColor Background() { return QGuiApplication::palette().color(QPalette::Base); }

}  // namespace

SketchWindow::SketchWindow(QWidget* parent)
    : QWidget(parent),
      dpi_x_(StartScreen()->logicalDotsPerInchX()),
      dpi_y_(StartScreen()->logicalDotsPerInchY()),
      canvas_(ClientSize(StartScreen()), dpi_x_, dpi_y_, StartScreen()->devicePixelRatio(),
              Background()) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  // Every pointer move reaches the sketch; it ignores those without the left button itself.
  setMouseTracking(true);
  // paintEvent covers what it is asked to from the canvas, and a resize keeps what is shown.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_StaticContents);

  const QScreen* screen = StartScreen();
  resize(ClientSize(screen));
  move(screen->availableGeometry().center() - rect().center());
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

float SketchWindow::ToCentimetresX(qreal x) const { return units::PixelsToCentimetres(x, dpi_x_); }

float SketchWindow::ToCentimetresY(qreal y) const { return units::PixelsToCentimetres(y, dpi_y_); }

void SketchWindow::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  sketch_.MouseDown(ButtonMask(event->button()), ShiftMask(event->modifiers()),
                    ToCentimetresX(at.x()), ToCentimetresY(at.y()));
  ShowDrawing();
}

void SketchWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  sketch_.MouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()),
                    ToCentimetresX(at.x()), ToCentimetresY(at.y()));
  ShowDrawing();
}

void SketchWindow::ShowDrawing() {
  const QRect dirty = canvas_.Flush();
  if (!dirty.isEmpty()) update(dirty);
}

void SketchWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  const qreal ratio = canvas_.Image().devicePixelRatio();
  painter.drawImage(area, canvas_.Image(), QRectF(area.topLeft() * ratio, area.size() * ratio));
}

void SketchWindow::resizeEvent(QResizeEvent* event) {
  canvas_.EnsureSize(size());
  QWidget::resizeEvent(event);
}
