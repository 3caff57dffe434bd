// The floor to measure sketchpad against: a bare Qt widget of the same size that takes every
// pointer move (mouse tracking on, compression off), built with the same flags.
//   floor            does nothing with a move: what Qt costs to deliver one
//   floor --repaint  repaints a small square at the pointer: Qt's fastest way to pixels
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace {

class Floor : public QWidget {
 public:
  explicit Floor(bool repaint) : repaint_(repaint) {
    setWindowTitle("floor");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(653, 634);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!repaint_) return;
    square_ = QRect(event->position().toPoint() - QPoint(3, 3), QSize(7, 7));
    update(square_);
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.fillRect(square_ & event->rect(), QColor(0x60, 0x60, 0x60));
  }

 private:
  const bool repaint_;
  QRect square_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
  Floor floor(argc > 1 && std::strcmp(argv[1], "--repaint") == 0);
  floor.show();
  return app.exec();
}
