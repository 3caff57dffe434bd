#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "window/canvas_surface.h"
#include "window/sketch_window.h"
#include "window/units.h"

namespace {

constexpr sketch::ColourValue kGrey = 0x606060;

// Whether any pixel of `image` inside `area` differs from `colour`.
bool AnyPixelOtherThan(const QImage& image, const QRect& area, QColor colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) != colour) return true;
    }
  }
  return false;
}

void Send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

// A left (or other) button drag along a sine wave across the window.
void Drag(QWidget& widget, Qt::MouseButton button, int from_x = 60) {
  Send(widget, QEvent::MouseButtonPress, QPointF(from_x, 300), button, button);
  for (int i = 0; i <= 400; ++i) {
    const QPointF at(from_x + i, 300 + 150 * std::sin(i / 40.0));
    Send(widget, QEvent::MouseMove, at, Qt::NoButton, button);
  }
  Send(widget, QEvent::MouseButtonRelease, QPointF(from_x + 400, 300), button, Qt::NoButton);
}

// Keeps the region of every paint event its object receives.
class PaintRecorder : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QList<QRegion> regions;
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void PixelsAndCentimetres_data() {
    QTest::addColumn<double>("pixels");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<float>("centimetres");
    QTest::newRow("one inch at 96 dpi") << 96.0 << 96.0 << 2.54f;
    QTest::newRow("origin") << 0.0 << 96.0 << 0.0f;
    QTest::newRow("left of the window") << -48.0 << 96.0 << -1.27f;
    QTest::newRow("one pixel at 96 dpi") << 1.0 << 96.0 << static_cast<float>(2.54 / 96);
    QTest::newRow("one inch at 144 dpi") << 144.0 << 144.0 << 2.54f;
  }
  void PixelsAndCentimetres() {
    QFETCH(double, pixels);
    QFETCH(double, dpi);
    QFETCH(float, centimetres);
    QCOMPARE(units::PixelsToCentimetres(pixels, dpi), centimetres);
    // Back to pixels within what the float keeps.
    QVERIFY(std::abs(units::CentimetresToPixels(centimetres, dpi) - pixels) < 1e-4);
  }

  void ClientAreaInPixels_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("size");
    QTest::newRow("96 dpi") << 96.0 << QSize(653, 634);
    QTest::newRow("120 dpi") << 120.0 << QSize(816, 793);
    QTest::newRow("144 dpi") << 144.0 << QSize(980, 951);
  }
  void ClientAreaInPixels() {
    QFETCH(double, dpi);
    QFETCH(QSize, size);
    QCOMPARE(QSize(units::TwipsToPixels(9795, dpi), units::TwipsToPixels(9510, dpi)), size);
  }

  void Masks() {
    QCOMPARE(SketchWindow::ButtonMask(Qt::NoButton), 0);
    QCOMPARE(SketchWindow::ButtonMask(Qt::LeftButton), 1);
    QCOMPARE(SketchWindow::ButtonMask(Qt::RightButton), 2);
    QCOMPARE(SketchWindow::ButtonMask(Qt::MiddleButton), 4);
    QCOMPARE(SketchWindow::ButtonMask(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton), 7);
    QCOMPARE(SketchWindow::ButtonMask(Qt::BackButton), 0);
    QCOMPARE(SketchWindow::ShiftMask(Qt::NoModifier), 0);
    QCOMPARE(SketchWindow::ShiftMask(Qt::ShiftModifier), 1);
    QCOMPARE(SketchWindow::ShiftMask(Qt::ControlModifier), 2);
    QCOMPARE(SketchWindow::ShiftMask(Qt::AltModifier), 4);
    QCOMPARE(SketchWindow::ShiftMask(Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier), 5);
  }

  void WindowSettings() {
    SketchWindow window;
    QCOMPARE(window.objectName(), QString("Form1"));
    QCOMPARE(window.windowTitle(), QString("Form1"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize expected(units::TwipsToPixels(9795, screen->logicalDotsPerInchX()),
                         units::TwipsToPixels(9510, screen->logicalDotsPerInchY()));
    QCOMPARE(window.size(), expected);
    QCOMPARE(window.geometry().center(), screen->availableGeometry().center());
    QCOMPARE(window.Canvas().Image().pixelColor(0, 0), window.palette().color(QPalette::Base));
  }

  void LeftDragDrawsAndTheWindowShowsTheCanvas() {
    SketchWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor background = window.palette().color(QPalette::Base);
    Drag(window, Qt::LeftButton);
    const QImage& canvas = window.Canvas().Image();
    QVERIFY(AnyPixelOtherThan(canvas, canvas.rect(), background));
    QCOMPARE(canvas.pixelColor(60, 300), background);  // the press is not a sample
    QCOMPARE(window.grab().toImage().convertToFormat(QImage::Format_RGB32), canvas);
  }

  void OtherButtonsDrawNothing() {
    SketchWindow window;
    const QImage blank = window.Canvas().Image();
    Drag(window, Qt::RightButton);
    Drag(window, Qt::MiddleButton);
    QCOMPARE(window.Canvas().Image(), blank);
  }

  // The drawing outlives a shrink: what was cut off shows again when the window grows back,
  // and new room is background.
  void CanvasSurvivesResizing() {
    SketchWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drag(window, Qt::LeftButton);
    const QImage drawn = window.Canvas().Image();
    const QSize full = window.size();

    window.resize(200, 150);
    window.resize(full + QSize(100, 80));
    QTRY_COMPARE(window.size(), full + QSize(100, 80));
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // In the image's own pixels, which are finer than the window's on a high-DPI screen.
    const QSize old_area = drawn.size();
    QImage kept = shown.copy(QRect(QPoint(0, 0), old_area));
    kept.setDevicePixelRatio(drawn.devicePixelRatio());
    QCOMPARE(kept, drawn);
    const QColor background = window.palette().color(QPalette::Base);
    const QPoint far_corner = shown.rect().bottomRight();
    QVERIFY(!AnyPixelOtherThan(shown, QRect(QPoint(old_area.width(), 0), far_corner), background));
    QVERIFY(!AnyPixelOtherThan(shown, QRect(QPoint(0, old_area.height()), far_corner), background));
  }

  // Everything a flush draws lies in the rectangle it reports for repainting.
  void FlushReportsWhereItDrew() {
    CanvasSurface canvas(QSize(300, 200), 96, 96, 1, Qt::white);
    QVERIFY(canvas.Flush().isEmpty());
    const QImage before = canvas.Image();
    canvas.SetDrawStyle(0);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 2, 1.5f, kGrey);
    canvas.Line(2, 1.5f, 3, 1, kGrey);
    QCOMPARE(canvas.Image(), before);  // nothing is stroked before the flush
    const QRect dirty = canvas.Flush();
    QVERIFY(!dirty.isEmpty());
    const QImage after = canvas.Image();
    bool drew = false;
    for (int y = 0; y < after.height(); ++y) {
      for (int x = 0; x < after.width(); ++x) {
        if (after.pixel(x, y) == before.pixel(x, y)) continue;
        drew = true;
        QVERIFY2(dirty.contains(x, y), qPrintable(QString("pixel %1,%2 outside").arg(x).arg(y)));
      }
    }
    QVERIFY(drew);
  }

  // A pen change ends the chain: the lines before it keep the pen they were drawn with.
  void PenChangeEndsTheChain() {
    CanvasSurface canvas(QSize(300, 200), 96, 96, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(0.5f, 1, 2.5f, 1, kGrey);  // horizontal, y = 37.8 px
    canvas.SetDrawWidth(10);
    canvas.Line(2.5f, 1, 2.5f, 4, kGrey);  // vertical, x = 94.5 px
    canvas.Flush();
    const QImage& image = canvas.Image();
    QCOMPARE(image.pixelColor(40, 37), QColor(0x60, 0x60, 0x60));
    QCOMPARE(image.pixelColor(40, 37 - 3), QColor(Qt::white));          // drawn 2 px wide
    QCOMPARE(image.pixelColor(94 - 4, 120), QColor(0x60, 0x60, 0x60));  // drawn 10 px wide
  }

  // A line continues the chain only if it starts exactly where the last one ended, on both
  // axes, and in the same colour; otherwise it is a stroke of its own, with no join to it.
  void ChainContinuesOnlyFromItsEnd_data() {
    QTest::addColumn<QLineF>("second");     // centimetres, after a line (1, 1)-(3, 1)
    QTest::addColumn<QPoint>("on_second");  // a pixel wholly inside the second line
    QTest::addColumn<QPoint>("off_both");   // a pixel where a join from (3, 1) would run
    QTest::addColumn<sketch::ColourValue>("colour");
    // At 96 dpi, 1 cm is 37.8 px: the first line covers rows 36.8 to 38.8 up to x = 113.4.
    QTest::newRow("elsewhere") << QLineF(1, 4, 3, 4) << QPoint(75, 151) << QPoint(113, 90) << kGrey;
    QTest::newRow("same x, other y")
        << QLineF(3, 3, 3, 4.5) << QPoint(113, 160) << QPoint(113, 75) << kGrey;
    QTest::newRow("same y, other x")
        << QLineF(5, 1, 6, 1) << QPoint(208, 37) << QPoint(151, 37) << kGrey;
    // From the chain's end, in red: the same place, but a new stroke in its own colour.
    QTest::newRow("other colour") << QLineF(3, 1, 5, 1) << QPoint(151, 37) << QPoint(-1, -1)
                                  << sketch::ColourValue{0x0000FF};
  }
  void ChainContinuesOnlyFromItsEnd() {
    QFETCH(QLineF, second);
    QFETCH(QPoint, on_second);
    QFETCH(QPoint, off_both);
    QFETCH(sketch::ColourValue, colour);
    CanvasSurface canvas(QSize(300, 200), 96, 96, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 3, 1, kGrey);
    canvas.Line(second.x1(), second.y1(), second.x2(), second.y2(), colour);
    canvas.Flush();
    const QImage& image = canvas.Image();
    QCOMPARE(image.pixelColor(75, 37), QColor(0x60, 0x60, 0x60));
    QCOMPARE(image.pixelColor(on_second), CanvasSurface::ColourFor(colour));
    if (off_both.x() >= 0) QCOMPARE(image.pixelColor(off_both), QColor(Qt::white));
  }

  // The packed value's channels: red in the low byte, blue in the high one.
  void LinesTakeTheirColoursChannels_data() {
    QTest::addColumn<sketch::ColourValue>("value");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red") << sketch::ColourValue{0x0000FF} << QColor(255, 0, 0);
    QTest::newRow("green") << sketch::ColourValue{0x00FF00} << QColor(0, 255, 0);
    QTest::newRow("blue") << sketch::ColourValue{0xFF0000} << QColor(0, 0, 255);
    QTest::newRow("mixed") << sketch::ColourValue{0x123456} << QColor(0x56, 0x34, 0x12);
  }
  void LinesTakeTheirColoursChannels() {
    QFETCH(sketch::ColourValue, value);
    QFETCH(QColor, colour);
    CanvasSurface canvas(QSize(300, 200), 96, 96, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 3, 1, value);
    canvas.Flush();
    QCOMPARE(canvas.Image().pixelColor(75, 37), colour);
  }

  // The pen's round caps reach half its width past each end of a line.
  void RoundCapsCoverPastTheEnds() {
    CanvasSurface canvas(QSize(300, 200), 96, 96, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 3, 1, kGrey);  // x from 37.8 to 113.4 px
    canvas.Flush();
    const QImage& image = canvas.Image();
    QVERIFY(image.pixelColor(36, 37) != QColor(Qt::white));
    QVERIFY(image.pixelColor(114, 37) != QColor(Qt::white));
    QCOMPARE(image.pixelColor(35, 37), QColor(Qt::white));
    QCOMPARE(image.pixelColor(115, 37), QColor(Qt::white));
  }

  // A press reports the button pressed, not all that are held: a right press in the middle of
  // a left drag does not start a new stroke.
  void RightPressDuringALeftDragKeepsTheStroke() {
    SketchWindow interrupted;
    SketchWindow reference;
    for (SketchWindow* window : {&interrupted, &reference}) {
      Send(*window, QEvent::MouseButtonPress, QPointF(60, 300), Qt::LeftButton, Qt::LeftButton);
      Qt::MouseButtons held = Qt::LeftButton;
      for (int i = 0; i <= 300; ++i) {
        const QPointF at(60 + i, 300 + 100 * std::sin(i / 30.0));
        if (i == 150 && window == &interrupted) {
          held |= Qt::RightButton;
          Send(*window, QEvent::MouseButtonPress, at, Qt::RightButton, held);
        }
        Send(*window, QEvent::MouseMove, at, Qt::NoButton, held);
      }
    }
    QCOMPARE(interrupted.Canvas().Image(), reference.Canvas().Image());
  }

  // A move repaints only the rectangle its segment touched, not the whole window.
  void MovesRepaintOnlyWhatTheyDrew() {
    SketchWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintRecorder painted;
    window.installEventFilter(&painted);
    Send(window, QEvent::MouseButtonPress, QPointF(100, 300), Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i <= 200; i += 2) {
      Send(window, QEvent::MouseMove, QPointF(100 + i, 300 + i / 4), Qt::NoButton, Qt::LeftButton);
      QCoreApplication::processEvents();
    }
    QVERIFY(!painted.regions.isEmpty());
    const qreal window_area = window.width() * window.height();
    for (const QRegion& region : painted.regions) {
      const QRect r = region.boundingRect();
      QVERIFY2(r.width() * r.height() < window_area / 20,
               qPrintable(QString("repainted %1x%2").arg(r.width()).arg(r.height())));
    }
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
