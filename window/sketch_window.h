#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include "canvas/canvas_surface.h"
#include "sketch/form1.h"

// The program's one window, "Form1": it hands the pointer's presses and moves to the sketch,
// in centimetres, and shows the canvas the sketch draws on.
class SketchWindow : public QWidget {
 public:
  explicit SketchWindow(QWidget* parent = nullptr);

  // The button and modifier masks the sketch takes, from Qt's flags.
  static std::int16_t ButtonMask(Qt::MouseButtons buttons);
  static std::int16_t ShiftMask(Qt::KeyboardModifiers modifiers);

  const CanvasSurface& Canvas() const { return canvas_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  float ToCentimetresX(qreal x) const;
  float ToCentimetresY(qreal y) const;
  // Strokes what the last event drew and repaints just that part of the window: at once on X11,
  // at the compositor's next frame on Wayland.
  void ShowDrawing();
  // Gives the canvas the window's current device pixel ratio.
  void FollowPixelRatio();
  // Lets the window, and its canvas, grow as far as the screens now show.
  void FollowScreens();
  // Keeps the window manager's resize steps from cutting the window's size.
  void AlignResizeSteps();

  CanvasSurface canvas_;
  bool centred_with_frame_ = false;
  // On Wayland, what is drawn and not yet handed to the compositor, and the window whose frame
  // it waits for.
  const bool paced_by_frames_;
  QRegion unshown_;
  QPointer<QWindow> frame_window_;
  sketch::Form1 sketch_{canvas_};  // raises Initialize here, before the window is shown
};
