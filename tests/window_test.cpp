#include <QMouseEvent>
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

  // A line that does not start where the last one ended is a separate stroke, not a join.
  void UnconnectedLinesStaySeparate() {
    CanvasSurface canvas(QSize(300, 200), 96, 96, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(0.5f, 1, 2, 1, kGrey);
    canvas.Line(0.5f, 4, 2, 4, kGrey);
    canvas.Flush();
    const QImage& image = canvas.Image();
    // Rows 37 and 151 lie wholly inside the 2-px lines at y = 37.8 and 151.2 px.
    QCOMPARE(image.pixelColor(50, 37), QColor(0x60, 0x60, 0x60));
    QCOMPARE(image.pixelColor(50, 151), QColor(0x60, 0x60, 0x60));
    // Nothing between them, where a join from the first line's end would run.
    QVERIFY(!AnyPixelOtherThan(image, QRect(60, 50, 20, 80), Qt::white));
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
