#pragma once

#include <QWidget>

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

 private:
  float ToCentimetresX(qreal x) const;
  float ToCentimetresY(qreal y) const;
  // Strokes what the last event drew and repaints just that part of the window, at once.
  void ShowDrawing();
  // Gives the canvas the window's current device pixel ratio.
  void FollowPixelRatio();
  // Lets the window, and its canvas, grow as far as the screens now show.
  void FollowScreens();

  CanvasSurface canvas_;
  bool centred_with_frame_ = false;
  bool said_out_of_memory_ = false;
  // The largest size whose buffers could be had, once a larger one could not.
  QSize buffers_limit_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  sketch::Form1 sketch_{canvas_};  // raises Initialize here, before the window is shown
};
