#pragma once

#include <QWidget>

#include "canvas/canvas_surface.h"
#include "canvas/sketch_canvas.h"

// The program's one window, "Form1": it hands the pointer's presses and moves to the sketch
// drawing on its canvas, and shows the canvas.
class SketchWindow : public QWidget {
 public:
  explicit SketchWindow(QWidget* parent = nullptr);

  // The button and modifier masks the sketch takes, from Qt's flags.
  static std::int16_t ButtonMask(Qt::MouseButtons buttons);
  static std::int16_t ShiftMask(Qt::KeyboardModifiers modifiers);

  const CanvasSurface& Canvas() const { return drawn_.Canvas(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Repaints just the part of the window the last event drew on, at once.
  void ShowDrawing(const QRect& drawn);
  // Gives the canvas the window's current device pixel ratio, at the size the window keeps.
  void FollowPixelRatio();
  // The device pixel ratio of the window's screen, which may show before the widget's does.
  qreal ScreenRatio() const;
  // Notes a device pixel ratio other than the one the window was last sized at: once Qt has
  // handled the screen change, FollowScreen gives the window its size back.
  void NoteRatio();
  // Gives the window, at its screen's new ratio, the size it keeps in its own pixels, and
  // repaints it whole.
  void FollowScreen();
  // The size the window keeps across screens, within what the screens show.
  QSize KeptSize() const;
  // Lets the window, and its canvas, grow as far as the screens now show.
  void FollowScreens();

  // The sketch and its canvas; the sketch raises Initialize here, before the window is shown.
  SketchCanvas drawn_;
  bool centred_with_frame_ = false;
  // The window's size in its own pixels, as last given it at the ratio it was given at: on a
  // screen of another ratio, X keeps the window's device pixels and Qt scales its size.
  QSize kept_size_;
  qreal kept_ratio_;
  bool follow_queued_ = false;
  bool said_out_of_memory_ = false;
  // The largest size whose buffers could be had, once a larger one could not.
  QSize buffers_limit_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};
