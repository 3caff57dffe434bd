#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTransform>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "sketch/form1.h"
#include "window/canvas_surface.h"
#include "window/polyline_simplifier.h"
#include "window/sketch_window.h"
#include "window/stroke_rasterizer.h"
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

// A slow figure of wandering loops in centimetres, as a hand would draw, each position a new
// sample; drawn into `canvas` and flushed after every move, as the window does.
void DrawLoops(CanvasSurface& canvas) {
  sketch::Form1 sketch(canvas);
  double angle = 0, x = 8, y = 8;
  for (int i = 0; i < 400; ++i) {
    angle += 0.5 * std::sin(i / 11.0) + 0.05;
    x = std::clamp(x + 0.6 * std::cos(angle), 1.0, 16.0);
    y = std::clamp(y + 0.6 * std::sin(angle), 1.0, 15.5);
    sketch.MouseMove(sketch::Form1::kLeftButton, 0, static_cast<float>(x), static_cast<float>(y));
    canvas.Flush();
  }
}

// While it lives, the process may map only `headroom` bytes more than it has mapped now.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(long headroom) {
    getrlimit(RLIMIT_AS, &saved_);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit limited{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + headroom),
                         saved_.rlim_max};
    setrlimit(RLIMIT_AS, &limited);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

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
    // What the moves repainted into the window's backing store, as the screen shows it (the
    // offscreen platform grabs as many device pixels as the window is wide and high).
    QImage on_screen =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QImage canvas_part = canvas.copy(QRect(QPoint(0, 0), on_screen.size()));
    canvas_part.setDevicePixelRatio(1);
    on_screen.setDevicePixelRatio(1);
    QVERIFY(AnyPixelOtherThan(on_screen, on_screen.rect(), background));
    QCOMPARE(on_screen, canvas_part);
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
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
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
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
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
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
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
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 3, 1, value);
    canvas.Flush();
    QCOMPARE(canvas.Image().pixelColor(75, 37), colour);
  }

  // The pen's round caps reach half its width past each end of a line.
  void RoundCapsCoverPastTheEnds() {
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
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

  // A straight stroke is evenly dark along its length, at the screen's ratio: where two of its
  // pieces meet, their antialiased edges are not painted twice.
  void StraightStrokesAreEvenlyDark_data() {
    QTest::addColumn<double>("slope");
    QTest::newRow("horizontal") << 0.0;
    QTest::newRow("sloped") << 0.3;
  }
  void StraightStrokesAreEvenlyDark() {
    QFETCH(double, slope);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    CanvasSurface canvas(QSize(653, 634), {96, 96}, ratio, Qt::white);
    sketch::Form1 sketch(canvas);
    sketch.MouseDown(sketch::Form1::kLeftButton, 0, 1, 5);
    for (int i = 0; i <= 400; ++i) {
      const float x = 1 + i * 0.04f;
      sketch.MouseMove(sketch::Form1::kLeftButton, 0, x, static_cast<float>(5 + slope * (x - 1)));
      canvas.Flush();  // as the window does after every event
    }
    // Columns of the stroke's middle, from 3 cm to 13 cm: each one's darkness, summed down it.
    const QImage& image = canvas.Image();
    const int first = qRound(units::CentimetresToPixels(3, 96) * ratio);
    const int last = qRound(units::CentimetresToPixels(13, 96) * ratio);
    QList<double> darkness;
    for (int x = first; x <= last; ++x) {
      double sum = 0;
      for (int y = 0; y < image.height(); ++y) sum += 255 - qRed(image.pixel(x, y));
      darkness << sum;
    }
    QList<double> sorted = darkness;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    QVERIFY(median > 0);
    for (int i = 0; i < darkness.size(); ++i) {
      QVERIFY2(std::abs(darkness[i] / median - 1) <= 0.05,
               qPrintable(QString("column %1 is %2 % of the median")
                              .arg(first + i)
                              .arg(100 * darkness[i] / median, 0, 'f', 1)));
    }
  }

  // Painted in pieces, as exposures come, the window shows exactly the canvas.
  void WindowPaintedInPiecesShowsTheCanvas() {
    SketchWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drag(window, Qt::LeftButton);
    const QImage& canvas = window.Canvas().Image();
    QImage shown(canvas.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(canvas.devicePixelRatio());
    shown.fill(Qt::red);
    // Pieces of odd sizes at odd places, which fall between device pixels at most ratios.
    for (int y = 0; y < window.height(); y += 37) {
      for (int x = 0; x < window.width(); x += 53) {
        const QRect piece(x, y, 53, 37);
        window.render(&shown, piece.topLeft(), QRegion(piece), QWidget::DrawChildren);
      }
    }
    QCOMPARE(shown, canvas);
  }

  // Moved to a screen of another scale, the canvas takes the new ratio: the drawing so far is
  // kept, resampled, and new lines are crisp at the new resolution. Run by
  // window_tests.two_screens, on two offscreen screens of ratio 1 and 2.
  void FollowsAScreenOfAnotherScale() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) QSKIP("needs two screens (window_tests.two_screens has them)");
    QScreen* to = screens[1];
    SketchWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drag(window, Qt::LeftButton);
    const QImage before = window.Canvas().Image();
    QCOMPARE(before.devicePixelRatio(), screens[0]->devicePixelRatio());
    const auto dark = [](const QImage& image) {
      long count = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qRed(image.pixel(x, y)) < 0xB0;
      }
      return count;
    };

    window.windowHandle()->setScreen(to);
    window.move(to->geometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(window.devicePixelRatioF(), to->devicePixelRatio());
    window.repaint();
    const QImage& after = window.Canvas().Image();
    QCOMPARE(after.devicePixelRatio(), to->devicePixelRatio());
    QCOMPARE(window.Canvas().Size(), QSize(653, 634));
    // The drawing is kept at its size: its dark area grows with the square of the ratio.
    const double expected = dark(before) * std::pow(to->devicePixelRatio(), 2);
    QVERIFY2(
        std::abs(dark(after) / expected - 1) < 0.25,
        qPrintable(QString("%1 dark pixels, expected about %2").arg(dark(after)).arg(expected)));

    // A horizontal line at y = 400 covers 399 to 401: at ratio 2, device rows 798 to 801 whole.
    Send(window, QEvent::MouseButtonPress, QPointF(100, 400), Qt::LeftButton, Qt::LeftButton);
    for (int x = 100; x <= 500; x += 4) {
      Send(window, QEvent::MouseMove, QPointF(x, 400), Qt::NoButton, Qt::LeftButton);
    }
    const QImage& crisp = window.Canvas().Image();
    for (int row = 798; row <= 801; ++row) QCOMPARE(crisp.pixelColor(600, row), QColor(0x606060));
    QCOMPARE(crisp.pixelColor(600, 795), QColor(Qt::white));
    QCOMPARE(crisp.pixelColor(600, 804), QColor(Qt::white));
    QCOMPARE(window.grab().toImage().convertToFormat(QImage::Format_RGB32), crisp);
  }

  // However far the window is resized, the canvas grows only to what the screens can show, and
  // keeps its drawing.
  void CanvasGrowsNoFurtherThanTheScreens() {
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 3, 2, kGrey);
    canvas.Flush();
    const QImage drawn = canvas.Image();
    canvas.EnsureSize(QSize(32767, 32767), QSize(1000, 800));
    QCOMPARE(canvas.Size(), QSize(1000, 800));
    QCOMPARE(canvas.Image().size(), QSize(1000, 800));
    QCOMPARE(canvas.Image().copy(0, 0, 300, 200), drawn);
  }

  // When the larger canvas cannot be had, the canvas keeps what it has and goes on drawing.
  void CanvasThatCannotGrowKeepsItsDrawing() {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature) && __has_feature(address_sanitizer)
    QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#else
    CanvasSurface canvas(QSize(300, 200), {96, 96}, 1, Qt::white);
    canvas.SetDrawWidth(2);
    canvas.Line(1, 1, 3, 2, kGrey);
    canvas.Flush();
    const QImage drawn = canvas.Image();
    {
      // Room for 256 MB more than the process has now: far less than 32767 x 32767 pixels.
      AddressSpaceLimit limit(256 << 20);
      canvas.EnsureSize(QSize(32767, 32767), QSize(32767, 32767));
    }
    QCOMPARE(canvas.Size(), QSize(300, 200));
    QCOMPARE(canvas.Image(), drawn);
    canvas.Line(3, 2, 5, 1, kGrey);
    QVERIFY(!canvas.Flush().isEmpty());
#endif
  }

  // Thinned, a polyline keeps its ends and the points that shape it: every point dropped lies
  // within the tolerance of the line between the kept points on either side of it.
  void ThinnedPolylinesStayWithinTolerance_data() {
    QTest::addColumn<QPolygonF>("polyline");
    QTest::addColumn<int>("most_kept");
    QPolygonF straight, arc, back_and_forth;
    for (int i = 0; i <= 100; ++i) {
      straight << QPointF(3 + 0.19 * i, 5 + 0.07 * i);
      arc << QPointF(20 * std::cos(i * M_PI / 200), 20 * std::sin(i * M_PI / 200));
      back_and_forth << QPointF(10 - std::abs(i - 50) * 0.2, 4);
    }
    QTest::newRow("straight") << straight << 2;
    QTest::newRow("quarter circle") << arc << 34;
    QTest::newRow("there and back") << back_and_forth << 3;
    QTest::newRow("one line") << QPolygonF({QPointF(1, 1), QPointF(2, 3)}) << 2;
    QTest::newRow("one point") << QPolygonF({QPointF(1, 1)}) << 1;
    QTest::newRow("none") << QPolygonF() << 0;
  }
  void ThinnedPolylinesStayWithinTolerance() {
    QFETCH(QPolygonF, polyline);
    QFETCH(int, most_kept);
    constexpr qreal kTolerance = 1.0 / 64;
    PolylineSimplifier simplifier;
    const QPolygonF kept = simplifier.Simplify(polyline, kTolerance);
    QVERIFY2(kept.size() <= most_kept, qPrintable(QString("kept %1").arg(kept.size())));
    if (polyline.isEmpty()) {
      QVERIFY(kept.isEmpty());
      return;
    }
    QCOMPARE(kept.front(), polyline.front());
    QCOMPARE(kept.back(), polyline.back());
    // The kept points, in order, are points of the polyline; each one between two kept points
    // is near the line between them.
    int next = 0;
    for (int i = 0; i < polyline.size(); ++i) {
      if (next < kept.size() && polyline[i] == kept[next]) {
        ++next;
        continue;
      }
      QVERIFY2(next > 0 && next < kept.size(), "the ends are kept");
      const QLineF chord(kept[next - 1], kept[next]);
      const QPointF p = polyline[i];
      const qreal t = qBound<qreal>(0,
                                    QPointF::dotProduct(p - chord.p1(), chord.p2() - chord.p1()) /
                                        std::max(chord.length() * chord.length(), 1e-12),
                                    1);
      const qreal off = QLineF(p, chord.pointAt(t)).length();
      QVERIFY2(off <= kTolerance,
               qPrintable(QString("point %1 is %2 px off").arg(i).arg(off, 0, 'g', 3)));
    }
    QCOMPARE(next, kept.size());
  }

  // Stroking fewer points changes the picture by a few levels of grey: the same drawing with
  // every line's end stroked differs by more than two levels in few of the stroke's pixels, and
  // by little even there; at the screen's ratio.
  void ThinnedStrokesLookLikeFullOnes() {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    CanvasSurface thinned(QSize(653, 634), {96, 96}, ratio, Qt::white);
    CanvasSurface full(QSize(653, 634), {96, 96}, ratio, Qt::white);
    full.SetFlatness(0);
    DrawLoops(thinned);
    DrawLoops(full);
    int stroke = 0, far_off = 0, most = 0;
    for (int y = 0; y < full.Image().height(); ++y) {
      for (int x = 0; x < full.Image().width(); ++x) {
        const int a = qRed(full.Image().pixel(x, y)), b = qRed(thinned.Image().pixel(x, y));
        if (a == 255 && b == 255) continue;
        ++stroke;
        far_off += std::abs(a - b) > 2;
        most = std::max(most, std::abs(a - b));
      }
    }
    QVERIFY(stroke > 10000);
    QVERIFY2(far_off <= stroke / 16 && most <= 16,
             qPrintable(QString("%1 of %2 pixels more than 2 levels off, at most %3")
                            .arg(far_off)
                            .arg(stroke)
                            .arg(most)));
  }

  // Without a painter, a stroke covers each pixel as a painter's stroke of it does, to within
  // two levels of 255 and mostly to the level; pixels outside the area it is given keep what
  // they had, and what lies outside still counts for the pixels inside. At several ratios.
  void RasterizedStrokesMatchThePainters_data() {
    QTest::addColumn<QPolygonF>("polyline");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QRectF>("area");  // in device-independent pixels; empty for the whole mask
    QPolygonF curve, back_and_forth, tiny, repeated;
    for (int i = 0; i <= 12; ++i) curve << QPointF(20 + 1.6 * i, 30 + 8 * std::sin(i / 4.0));
    for (int i = 0; i <= 20; ++i) back_and_forth << QPointF(40 - std::abs(i - 10) * 1.5, 20);
    for (int i = 0; i <= 100; ++i) tiny << QPointF(30 + 0.19 * i, 30 + 4 * std::sin(i / 30.0));
    repeated << QPointF(10, 10) << QPointF(10, 10) << QPointF(30, 15) << QPointF(30, 15)
             << QPointF(35, 40);
    const QRectF whole;
    QTest::newRow("straight") << QPolygonF({QPointF(10.3, 20.7), QPointF(60.1, 33.2)}) << 2.0
                              << whole;
    QTest::newRow("curve") << curve << 2.0 << whole;
    QTest::newRow("wide pen") << curve << 5.0 << whole;
    QTest::newRow("sharp turns") << QPolygonF({QPointF(10, 10), QPointF(50, 14), QPointF(12, 20),
                                               QPointF(40, 60)})
                                 << 2.0 << whole;
    QTest::newRow("doubling back") << back_and_forth << 2.0 << whole;
    QTest::newRow("tiny lines") << tiny << 2.0 << whole;
    QTest::newRow("repeated points") << repeated << 2.0 << whole;
    QTest::newRow("past the mask's edges")
        << QPolygonF({QPointF(-20, 5), QPointF(30, -3), QPointF(90, 50), QPointF(40, 95)}) << 3.0
        << whole;
    QTest::newRow("cut by the area") << curve << 2.0 << QRectF(26, 20, 9.3, 30);
    QTest::newRow("one point") << QPolygonF({QPointF(30, 30), QPointF(30, 30)}) << 2.0 << whole;
  }
  void RasterizedStrokesMatchThePainters() {
    QFETCH(QPolygonF, polyline);
    QFETCH(qreal, width);
    QFETCH(QRectF, area);
    constexpr uchar kUntouched = 7;
    StrokeRasterizer rasterizer;
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
      const QSize size = QSize(80, 80) * ratio;
      QImage painted(size, QImage::Format_Alpha8);
      painted.fill(0);
      {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPolyline(polyline);
      }
      const QRect pixels = area.isEmpty()
                               ? painted.rect()
                               : QTransform::fromScale(ratio, ratio).mapRect(area).toAlignedRect();
      QVERIFY(StrokeRasterizer::Handles(width, ratio, polyline.boundingRect()));
      QImage rasterized(size, QImage::Format_Alpha8);
      rasterized.fill(kUntouched);
      rasterizer.Stroke(polyline, width, ratio, rasterized, pixels);
      int covered = 0, off = 0, most = 0;
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          const int got = rasterized.constScanLine(y)[x];
          if (!pixels.contains(x, y)) {
            QVERIFY2(got == kUntouched,
                     qPrintable(QString("(%1, %2) at %3").arg(x).arg(y).arg(ratio)));
            continue;
          }
          const int want = painted.constScanLine(y)[x];
          covered += want > 0;
          off += std::abs(got - want) > 1;
          most = std::max(most, std::abs(got - want));
        }
      }
      const bool nothing = polyline.boundingRect().size().isNull();
      QVERIFY2(nothing ? covered == 0 : covered > 20, qPrintable(QString::number(covered)));
      QVERIFY2(most <= 2 && off <= covered / 50,
               qPrintable(QString("at %1: %2 of %3 pixels off by more than one level, at most %4")
                              .arg(ratio)
                              .arg(off)
                              .arg(covered)
                              .arg(most)));
    }
  }

  // Pens that a painter draws another way, and points too far out for the raster engine to
  // take as they are, are left to a painter.
  void RasterizerLeavesOtherPensToAPainter() {
    const QRectF near(0, 0, 600, 600);
    QVERIFY(StrokeRasterizer::Handles(2, 1, near));
    QVERIFY(StrokeRasterizer::Handles(1, 1.25, near));
    QVERIFY(!StrokeRasterizer::Handles(1, 1, near));  // a hairline
    QVERIFY(!StrokeRasterizer::Handles(0, 2, near));  // a cosmetic pen
    QVERIFY(!StrokeRasterizer::Handles(-2, 1, near));
    QVERIFY(!StrokeRasterizer::Handles(2, 1, QRectF(0, 0, 1e7, 10)));
    QVERIFY(!StrokeRasterizer::Handles(2, 1, QRectF(0, -1e7, 10, 10)));
    QVERIFY(!StrokeRasterizer::Handles(2, 1, QRectF(0, qQNaN(), 10, 10)));
  }

  // A move that draws repaints just the rectangle its segment touched, not the whole window,
  // and before the event returns: at once, not at the event loop's next turn.
  void MovesRepaintWhatTheyDrewAtOnce() {
    SketchWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintRecorder painted;
    window.installEventFilter(&painted);
    Send(window, QEvent::MouseButtonPress, QPointF(100, 300), Qt::LeftButton, Qt::LeftButton);
    int drawing_moves = 0;
    for (int i = 0; i <= 200; i += 2) {
      const QImage canvas = window.Canvas().Image().copy();
      const qsizetype paints = painted.regions.size();
      Send(window, QEvent::MouseMove, QPointF(100 + i, 300 + i / 4), Qt::NoButton, Qt::LeftButton);
      if (window.Canvas().Image() != canvas) {
        ++drawing_moves;
        QVERIFY2(painted.regions.size() > paints,
                 qPrintable(QString("move %1 was not shown").arg(i)));
      }
      QCoreApplication::processEvents();
    }
    QVERIFY(drawing_moves >= 5);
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
