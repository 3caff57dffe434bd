// The floor to measure sketchpad against: a bare Qt widget of the same size that takes every
// pointer move (mouse tracking on, compression off), built with the same flags.
//   floor               does nothing with a move: what Qt costs to deliver one
//   floor --repaint     asks for a repaint of a small square at the pointer at every move:
//                       Qt's fastest way to pixels
//   floor --at-samples  repaints that square at once on each move that makes sketchpad a new
//                       sample (the same sketch, no stroke): the least a program pays that shows
//                       every sample as it comes
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <utility>

#include "canvas/units.h"
#include "sketch/form1.h"

namespace {

enum class Mode { kNothing, kRepaint, kAtSamples };

// Takes the sketch's lines and only notes that some came.
class LineCounter : public sketch::DrawingSurface {
 public:
  void SetDrawStyle(std::int16_t) override {}
  void SetDrawWidth(std::int16_t) override {}
  void Line(float, float, float, float, sketch::ColourValue) override { lines_ = true; }
  bool TakeLines() { return std::exchange(lines_, false); }

 private:
  bool lines_ = false;
};

class Floor : public QWidget {
 public:
  explicit Floor(Mode mode) : mode_(mode) {
    setWindowTitle("floor");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(653, 634);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (mode_ != Mode::kAtSamples) return;
    sketch_.MouseDown(Buttons(event->button()), 0, CentimetresX(event->position().x()),
                      CentimetresY(event->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (mode_ == Mode::kNothing) return;
    const QPointF at = event->position();
    if (mode_ == Mode::kRepaint) {
      square_ = SquareAt(at);
      update(square_);
      return;
    }
    sketch_.MouseMove(Buttons(event->buttons()), 0, CentimetresX(at.x()), CentimetresY(at.y()));
    if (!lines_.TakeLines()) return;
    square_ = SquareAt(at);
    repaint(square_);  // at once, as sketchpad shows each segment
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.fillRect(square_ & event->rect(), QColor(0x60, 0x60, 0x60));
  }

 private:
  static std::int16_t Buttons(Qt::MouseButtons buttons) {
    return buttons & Qt::LeftButton ? sketch::Form1::kLeftButton : 0;
  }
  static QRect SquareAt(QPointF at) { return {at.toPoint() - QPoint(3, 3), QSize(7, 7)}; }
  // Converted as sketchpad converts its pixels, at the screen's logical dots per inch.
  float CentimetresX(qreal x) const { return units::PixelsToCentimetres(x, logicalDpiX()); }
  float CentimetresY(qreal y) const { return units::PixelsToCentimetres(y, logicalDpiY()); }

  const Mode mode_;
  QRect square_;
  LineCounter lines_;
  sketch::Form1 sketch_{lines_};
};

}  // namespace

int main(int argc, char* argv[]) {
  Mode mode = Mode::kNothing;
  if (argc > 1 && std::strcmp(argv[1], "--repaint") == 0) mode = Mode::kRepaint;
  if (argc > 1 && std::strcmp(argv[1], "--at-samples") == 0) mode = Mode::kAtSamples;
  if (argc > 2 || (argc > 1 && mode == Mode::kNothing)) {
    std::fprintf(stderr, "usage: floor [--repaint | --at-samples]\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
  Floor floor(mode);
  floor.show();
  return app.exec();
}
