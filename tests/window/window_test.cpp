#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "canvas/address_space.h"
#include "canvas/canvas_surface.h"
#include "canvas/units.h"
#include "sketch/form1.h"
#include "tests/address_space_limit.h"
#include "window/buffers_fit.h"
#include "window/qt_versions.h"
#include "window/sketch_window.h"

namespace {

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

// Moves the window to another screen as a window manager would, and waits for it to take the
// screen's ratio. Qt 6.4 keeps the window's size in its own pixels; Qt 6.8 keeps it in device
// pixels, so that it halves on a screen of twice the ratio: the window is given its size back.
void MoveToScreen(QWidget& window, QScreen* to) {
  const QSize size = window.size();
  window.windowHandle()->setScreen(to);
  window.move(to->geometry().topLeft() + QPoint(20, 20));
  QTRY_COMPARE(window.devicePixelRatioF(), to->devicePixelRatio());
  window.resize(size);
  QTRY_COMPARE(window.size(), size);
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

// Each test gets a new window "Form1", shown and exposed, on the primary screen.
class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SketchWindow> window;

 private slots:
  void init() {
    window = std::make_unique<SketchWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  void cleanup() { window.reset(); }

  // A thread's small allocations come from the program's one heap. A heap of the thread's own
  // would be 64 MB of address space at once, and where a limit leaves no room for that, each
  // allocation is mapped on its own, a page each, as Qt's event thread's X events were. First of
  // the tests: a thread that ends leaves its own heap to the next.
  void ThreadsAllocateFromTheOneHeap_data() {
    QTest::addColumn<long>("headroom");
    QTest::newRow("no room for a heap of the thread's own") << (32L << 20);
    QTest::newRow("room for one") << (256L << 20);
  }
  void ThreadsAllocateFromTheOneHeap() {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer's allocator has heaps of its own");
#else
    constexpr int kBlocks = 1000;
    constexpr std::size_t kBlockBytes = 64;
    QFETCH(long, headroom);
    const AddressSpaceLimit limit(headroom);
    std::size_t taken = 0;
    std::thread([&taken] {
      const std::size_t before = AddressSpaceLeft();
      using Block = std::unique_ptr<char[]>;
      std::vector<Block> blocks;
      blocks.reserve(kBlocks);
      for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::make_unique<char[]>(kBlockBytes));
        blocks.back()[0] = char(i);
      }
      taken = before - AddressSpaceLeft();
    }).join();
    QVERIFY2(taken < (1 << 20),
             qPrintable(QString("%1 small blocks took %2 KiB").arg(kBlocks).arg(taken >> 10)));
#endif
  }

  void ButtonMasks_data() {
    QTest::addColumn<Qt::MouseButtons>("buttons");
    QTest::addColumn<int>("mask");
    QTest::newRow("none") << Qt::MouseButtons(Qt::NoButton) << 0;
    QTest::newRow("left") << Qt::MouseButtons(Qt::LeftButton) << 1;
    QTest::newRow("right") << Qt::MouseButtons(Qt::RightButton) << 2;
    QTest::newRow("middle") << Qt::MouseButtons(Qt::MiddleButton) << 4;
    QTest::newRow("all three") << (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton) << 7;
    QTest::newRow("back, which the sketch knows not") << Qt::MouseButtons(Qt::BackButton) << 0;
  }
  void ButtonMasks() {
    QFETCH(Qt::MouseButtons, buttons);
    QFETCH(int, mask);
    QCOMPARE(SketchWindow::ButtonMask(buttons), mask);
  }

  void ShiftMasks_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("mask");
    QTest::newRow("none") << Qt::KeyboardModifiers(Qt::NoModifier) << 0;
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1;
    QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << 2;
    QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier) << 4;
    QTest::newRow("shift, alt and meta, which the sketch knows not")
        << (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier) << 5;
  }
  void ShiftMasks() {
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, mask);
    QCOMPARE(SketchWindow::ShiftMask(modifiers), mask);
  }

  void WindowSettings() {
    QCOMPARE(window->objectName(), QString("Form1"));
    QCOMPARE(window->windowTitle(), QString("Form1"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize expected(units::TwipsToPixels(9795, screen->logicalDotsPerInchX()),
                         units::TwipsToPixels(9510, screen->logicalDotsPerInchY()));
    QCOMPARE(window->size(), expected);
    // A shown window's place passes through whole device pixels, a logical one apart at most.
    const QPoint off_centre = window->geometry().center() - screen->availableGeometry().center();
    QVERIFY2(std::abs(off_centre.x()) <= 1 && std::abs(off_centre.y()) <= 1,
             qPrintable(QString("%1,%2 off the centre").arg(off_centre.x()).arg(off_centre.y())));
    QCOMPARE(window->Canvas().Image().pixelColor(0, 0), window->palette().color(QPalette::Base));
  }

  // At a scale factor too large for the screen, the window and its canvas are no larger than
  // the screen shows, and it draws. Run by window_tests.scale_25.
  void OpensNoLargerThanTheScreen() {
    const CanvasSurface& canvas = window->Canvas();
    QVERIFY(canvas.IsValid());
    QCOMPARE(canvas.Size(), window->size());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QVERIFY(window->width() <= screen.width() && window->height() <= screen.height());
    QCOMPARE(canvas.Image().size(), canvas.Size() * window->devicePixelRatioF());
    // Round the corners of the small window: each a sample, 0.74 cm from the last.
    Send(*window, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
    for (const QPointF at : {QPointF(30, 2), QPointF(30, 30), QPointF(2, 30), QPointF(2, 2)}) {
      Send(*window, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    QVERIFY(AnyPixelOtherThan(canvas.Image(), canvas.Image().rect(),
                              window->palette().color(QPalette::Base)));
  }

  // The window's device pixels, Qt's size of it times the factor rounded, fit in the screen's
  // own, SKETCHPAD_TEST_SCREEN_PIXELS, where Qt's size of the screen in the window's pixels is
  // rounded and may be larger (at 3 on 1280 x 1024, 427 x 341: 1281 pixels across). Run by
  // window_tests.fits_at_3 and .fits_at_400, at each size as large as fits, and .scale_25.
  void FitsTheScreenInItsOwnPixels() {
    const QStringList given = qEnvironmentVariable("SKETCHPAD_TEST_SCREEN_PIXELS").split('x');
    if (given.size() != 2) QSKIP("needs SKETCHPAD_TEST_SCREEN_PIXELS (window_tests.fits_at_3)");
    const QSize native(given[0].toInt(), given[1].toInt());
    const qreal ratio = window->devicePixelRatioF();
    const QSize pixels(qRound(window->width() * ratio), qRound(window->height() * ratio));
    QVERIFY2(pixels.width() <= native.width() && pixels.height() <= native.height(),
             qPrintable(QString("%1 x %2 device pixels").arg(pixels.width()).arg(pixels.height())));
    // Placed wholly on the screen, where no window manager moves it (at 400 on 1280 x 1024 the
    // window is 1200 x 800 device pixels, and one of its pixels down it would end below).
    const QPoint at(qRound(window->x() * ratio), qRound(window->y() * ratio));
    QVERIFY2(at.x() >= 0 && at.y() >= 0 && at.x() + pixels.width() <= native.width() &&
                 at.y() + pixels.height() <= native.height(),
             qPrintable(QString("placed at %1,%2 device pixels").arg(at.x()).arg(at.y())));
    // And no smaller than that: one more pixel of the window's would not fit.
    const QSize client(units::TwipsToPixels(9795, window->logicalDpiX()),
                       units::TwipsToPixels(9510, window->logicalDpiY()));
    if (window->width() < client.width()) {
      QVERIFY(qRound((window->width() + 1) * ratio) > native.width());
    }
    if (window->height() < client.height()) {
      QVERIFY(qRound((window->height() + 1) * ratio) > native.height());
    }
  }

  // On Wayland the compositor places the window, and the program does not try to: no move to
  // centre its frame once the frame is known, as on X11 (Qt would take it for the window's place
  // and size its own frame again). Run by window_tests.wayland, under weston, where Qt draws the
  // frame: at once with Qt 6.4 and 6.8; Qt 6.11 adds it once weston has configured the window,
  // and tells the window's handle but not the widget, whose frame stays its client area.
  void NotCentredOnWayland() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      QSKIP("needs Wayland (window_tests.wayland)");
    }
    const QWindow& handle = *window->windowHandle();
    QTRY_VERIFY(handle.frameMargins() != QMargins());
    const QPoint placed = window->geometry().topLeft();
    // Frames drawn and shown, and a stroke repainted, with every event handled meanwhile.
    Drag(*window, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(window->geometry().topLeft(), placed);
    const QRect frame = window->geometry().marginsAdded(handle.frameMargins());
    const QRect available = window->screen()->availableGeometry();
    const QPoint centred = available.center() - QRect(QPoint(), frame.size()).center();
    QVERIFY2(frame.topLeft() != centred, "the frame was moved to the centre of the screen");
  }

  // Qt's buffers for a window fit only where both can be had at once: room for one, or one
  // and a half, is not enough.
  void BuffersFitOnlyWhereBothCanBeHad_data() {
    QTest::addColumn<double>("buffers");
    QTest::addColumn<bool>("fit");
    QTest::newRow("room for half a buffer") << 0.5 << false;
    QTest::newRow("room for one and a half") << 1.5 << false;
    QTest::newRow("room for two and a half") << 2.5 << true;
  }
  void BuffersFitOnlyWhereBothCanBeHad() {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#else
    QFETCH(double, buffers);
    QFETCH(bool, fit);
    // 4096 x 4096 device pixels of 4 bytes: 64 MiB a buffer, mapped of its own.
    const QSize pixels(4096, 4096);
    const long buffer = 4096L * 4096 * 4;
    const AddressSpaceLimit limit(static_cast<long>(buffers * buffer));
    QCOMPARE(BuffersFit(pixels), fit);
#endif
  }

  // Repaints, resizes to the same size and moves, which on Qt 6.4 each have the window look at
  // its ratio again, draw nothing again while the ratio stays.
  void EventsAtTheSameRatioDrawNothingAgain() {
    Drag(*window, Qt::LeftButton);
    const std::size_t redraws = window->Canvas().RedrawCount();
    for (int i = 0; i < 20; ++i) {
      window->repaint();
      window->resize(window->size());
      Send(*window, QEvent::MouseMove, QPointF(100 + i, 200), Qt::NoButton, Qt::NoButton);
      QCoreApplication::processEvents();
    }
    Drag(*window, Qt::LeftButton);
    QCOMPARE(window->Canvas().RedrawCount(), redraws);
  }

  void LeftDragDrawsAndTheWindowShowsTheCanvas() {
    const QColor background = window->palette().color(QPalette::Base);
    Drag(*window, Qt::LeftButton);
    const QImage& canvas = window->Canvas().Image();
    QVERIFY(AnyPixelOtherThan(canvas, canvas.rect(), background));
    QCOMPARE(canvas.pixelColor(60, 300), background);  // the press is not a sample
    QCOMPARE(window->grab().toImage().convertToFormat(QImage::Format_RGB32), canvas);
    // What the moves repainted into the window's backing store, as the screen shows it (the
    // offscreen platform grabs as many device pixels as the window is wide and high).
    QImage on_screen = window->screen()
                           ->grabWindow(window->winId())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    QImage canvas_part = canvas.copy(QRect(QPoint(0, 0), on_screen.size()));
    canvas_part.setDevicePixelRatio(1);
    on_screen.setDevicePixelRatio(1);
    QVERIFY(AnyPixelOtherThan(on_screen, on_screen.rect(), background));
    QCOMPARE(on_screen, canvas_part);
  }

  void OtherButtonsDrawNothing() {
    const QImage blank = window->Canvas().Image();
    Drag(*window, Qt::RightButton);
    Drag(*window, Qt::MiddleButton);
    QCOMPARE(window->Canvas().Image(), blank);
  }

  // The drawing outlives a shrink: what was cut off shows again when the window grows back,
  // and new room is background.
  void CanvasSurvivesResizing() {
    Drag(*window, Qt::LeftButton);
    const QImage drawn = window->Canvas().Image();
    const QSize full = window->size();

    window->resize(200, 150);
    window->resize(full + QSize(100, 80));
    QTRY_COMPARE(window->size(), full + QSize(100, 80));
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // In the image's own pixels, which are finer than the window's on a high-DPI screen.
    const QSize old_area = drawn.size();
    QImage kept = shown.copy(QRect(QPoint(0, 0), old_area));
    kept.setDevicePixelRatio(drawn.devicePixelRatio());
    QCOMPARE(kept, drawn);
    const QColor background = window->palette().color(QPalette::Base);
    const QPoint far_corner = shown.rect().bottomRight();
    QVERIFY(!AnyPixelOtherThan(shown, QRect(QPoint(old_area.width(), 0), far_corner), background));
    QVERIFY(!AnyPixelOtherThan(shown, QRect(QPoint(0, old_area.height()), far_corner), background));
  }

  // Asked to grow where its buffers cannot be had, wider, taller or both, the window stays at
  // its size and grows no more.
  void StaysWhereItsBuffersCannotBeHad_data() {
    QTest::addColumn<QSize>("growth");
    QTest::newRow("wider") << QSize(100, 0);
    QTest::newRow("taller") << QSize(0, 100);
    QTest::newRow("both") << QSize(100, 100);
  }
  void StaysWhereItsBuffersCannotBeHad() {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#else
    QFETCH(QSize, growth);
    const QSize before = window->size();
    const QSize larger = before + growth;
    if (larger != larger.boundedTo(window->maximumSize()))
      QSKIP("the screen holds no larger window");
    {
      // Room for one and a half of the two buffers of 4 bytes a device pixel.
      const QSize device = larger * window->devicePixelRatioF();
      const AddressSpaceLimit limit(6L * device.width() * device.height());
      window->resize(larger);
    }
    QCOMPARE(window->size(), before);
    QCOMPARE(window->maximumSize(), before);
    QCOMPARE(window->Canvas().Size(), before);
#endif
  }

  // Where the canvas could not grow with the window (memory for Qt's buffers, not for it), the
  // window shows the canvas and, past it, the background.
  void PastACanvasThatCouldNotGrowIsBackground() {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#else
    Drag(*window, Qt::LeftButton);
    const QImage drawn = window->Canvas().Image().copy();
    const QSize canvas_size = window->Canvas().Size();
    const QSize larger = (window->size() + QSize(300, 250)).boundedTo(window->maximumSize());
    if (larger == window->size()) QSKIP("the screen holds no larger window");
    const qreal ratio = window->devicePixelRatioF();
    {
      // Room for the two buffers of 4 bytes a device pixel, and a megabyte over: not for the
      // canvas's image beside them, nor for what the canvas leaves Qt.
      const QSize device = larger * ratio;
      const AddressSpaceLimit limit(8L * device.width() * device.height() + (1 << 20));
      window->resize(larger);
    }
    QTRY_COMPARE(window->size(), larger);
    QCOMPARE(window->Canvas().Size(), canvas_size);
    QImage shown(larger * ratio, QImage::Format_RGB32);
    shown.setDevicePixelRatio(ratio);
    shown.fill(Qt::red);
    window->render(&shown, QPoint(), QRegion(QRect(QPoint(), larger)), QWidget::DrawChildren);
    QImage kept = shown.copy(drawn.rect());
    kept.setDevicePixelRatio(ratio);
    QCOMPARE(kept, drawn);
    const QColor background = window->palette().color(QPalette::Base);
    const QPoint far_corner = shown.rect().bottomRight();
    QVERIFY(!AnyPixelOtherThan(shown, QRect(QPoint(drawn.width(), 0), far_corner), background));
    QVERIFY(!AnyPixelOtherThan(shown, QRect(QPoint(0, drawn.height()), far_corner), background));
#endif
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

  // Painted in pieces, as exposures come, the window shows exactly the canvas.
  void WindowPaintedInPiecesShowsTheCanvas() {
    Drag(*window, Qt::LeftButton);
    const QImage& canvas = window->Canvas().Image();
    QImage shown(canvas.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(canvas.devicePixelRatio());
    shown.fill(Qt::red);
    // Pieces of odd sizes at odd places, which fall between device pixels at most ratios.
    for (int y = 0; y < window->height(); y += 37) {
      for (int x = 0; x < window->width(); x += 53) {
        const QRect piece(x, y, 53, 37);
        window->render(&shown, piece.topLeft(), QRegion(piece), QWidget::DrawChildren);
      }
    }
    QCOMPARE(shown, canvas);
  }

  // Rendered into another image, at another place and at twice the ratio, the window draws the
  // part asked for from the canvas at that place, each canvas pixel as two by two, and touches
  // nothing else.
  void RenderedElsewhereShowsTheCanvas() {
    Drag(*window, Qt::LeftButton);
    const QImage& canvas = window->Canvas().Image();
    const qreal ratio = canvas.devicePixelRatio();
    // Whole device pixels of the target at twice each of the tested ratios.
    const QPoint offset(8, 16);
    const QRect part(40, 120, 400, 300);
    QImage target((window->size() + QSize(20, 30)) * ratio * 2, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio * 2);
    target.fill(Qt::red);
    window->render(&target, offset, QRegion(part), QWidget::DrawChildren);

    // QWidget::render puts the part's top left corner at the offset.
    const QRect drawn(offset * ratio * 2, part.size() * ratio * 2);
    const QPoint shift = (part.topLeft() - offset) * ratio;  // in canvas pixels
    int stroke = 0;
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        const QRgb got = target.pixel(x, y);
        const QRgb want = drawn.contains(x, y) ? canvas.pixel(x / 2 + shift.x(), y / 2 + shift.y())
                                               : qRgb(255, 0, 0);
        stroke += drawn.contains(x, y) && qRed(want) < 0xC0;
        if (got != want) {
          QFAIL(qPrintable(QString("target pixel %1,%2 is %3, the canvas's %4")
                               .arg(x)
                               .arg(y)
                               .arg(got, 0, 16)
                               .arg(want, 0, 16)));
        }
      }
    }
    QVERIFY(stroke > 1000);
  }

  // Moved to a screen of another scale, the canvas takes the new ratio: the drawing so far is
  // drawn again at it, and new lines are crisp at the new resolution. Run by
  // window_tests.two_screens, on two offscreen screens of ratio 1 and 2: the second of twice
  // the DPI, which Qt scales by 2 itself, as it does an X screen of 192 dpi.
  void FollowsAScreenOfAnotherScale() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) QSKIP("needs two screens (window_tests.two_screens has them)");
    QScreen* to = screens[1];
    Drag(*window, Qt::LeftButton);
    const QImage before = window->Canvas().Image();
    QCOMPARE(before.devicePixelRatio(), screens[0]->devicePixelRatio());
    const auto dark = [](const QImage& image) {
      long count = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qRed(image.pixel(x, y)) < 0xB0;
      }
      return count;
    };

    MoveToScreen(*window, to);
    window->repaint();
    const QImage& after = window->Canvas().Image();
    QCOMPARE(after.devicePixelRatio(), to->devicePixelRatio());
    QCOMPARE(window->Canvas().Size(), QSize(653, 634));
    // The drawing is kept at its size: its dark area grows with the square of the ratio.
    const double expected = dark(before) * std::pow(to->devicePixelRatio(), 2);
    QVERIFY2(
        std::abs(dark(after) / expected - 1) < 0.25,
        qPrintable(QString("%1 dark pixels, expected about %2").arg(dark(after)).arg(expected)));

    // A horizontal line at y = 400 covers 399 to 401: at ratio 2, device rows 798 to 801 whole.
    Send(*window, QEvent::MouseButtonPress, QPointF(100, 400), Qt::LeftButton, Qt::LeftButton);
    for (int x = 100; x <= 500; x += 4) {
      Send(*window, QEvent::MouseMove, QPointF(x, 400), Qt::NoButton, Qt::LeftButton);
    }
    const QImage& crisp = window->Canvas().Image();
    for (int row = 798; row <= 801; ++row) QCOMPARE(crisp.pixelColor(600, row), QColor(0x606060));
    QCOMPARE(crisp.pixelColor(600, 795), QColor(Qt::white));
    QCOMPARE(crisp.pixelColor(600, 804), QColor(Qt::white));
    QCOMPARE(window->grab().toImage().convertToFormat(QImage::Format_RGB32), crisp);
  }

  // To and fro between screens of ratio 1 and 2, ten times, the drawing is as it was. Run by
  // window_tests.two_screens.
  void RoundTripsBetweenScreensKeepTheDrawing() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) QSKIP("needs two screens (window_tests.two_screens has them)");
    Drag(*window, Qt::LeftButton);
    const QImage drawn = window->Canvas().Image().copy();
    for (int trip = 0; trip < 10; ++trip) {
      for (QScreen* to : {screens[1], screens[0]}) {
        MoveToScreen(*window, to);
        window->repaint();
        QCOMPARE(window->Canvas().Image().devicePixelRatio(), to->devicePixelRatio());
      }
    }
    // Where the window grew for a moment on the way (Qt 6.8), its canvas grew with it.
    QCOMPARE(window->Canvas().Image().copy(drawn.rect()), drawn);
  }

  // Moved to a screen of another ratio where no new thread can start, the window follows it and
  // stays responsive: nothing waits on work that never starts. Run by
  // window_tests.two_screens_no_threads, whose stack limit of 1 GiB makes every new thread ask
  // for more address space than the limit below leaves.
  void FollowsAScreenWhenNoThreadCanStart() {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#else
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) QSKIP("needs two screens (window_tests.two_screens_no_threads)");
    Drag(*window, Qt::LeftButton);
    const AddressSpaceLimit limit(256 << 20);
    struct Started : QThread {
      void run() override { started.release(); }
      QSemaphore started;
    } thread;
    QTest::ignoreMessage(qt_versions::kErrnoWarningType,
                         QRegularExpression("^QThread::start: Thread creation error"));
    thread.start();
    QVERIFY2(!thread.started.tryAcquire(1, 1000),
             "a thread started: the test cannot show what it is for");
    QScreen* to = screens[1];
    MoveToScreen(*window, to);
    window->repaint();
    QCOMPARE(window->Canvas().Image().devicePixelRatio(), to->devicePixelRatio());
    // And draws there.
    const QImage before = window->Canvas().Image().copy();
    Drag(*window, Qt::LeftButton);
    QVERIFY(window->Canvas().Image() != before);
#endif
  }

  // A move that draws repaints just the rectangle its segment touched, not the whole window,
  // and before the event returns: at once, not at the event loop's next turn.
  void MovesRepaintWhatTheyDrewAtOnce() {
    QCoreApplication::processEvents();
    PaintRecorder painted;
    window->installEventFilter(&painted);
    Send(*window, QEvent::MouseButtonPress, QPointF(100, 300), Qt::LeftButton, Qt::LeftButton);
    int drawing_moves = 0;
    for (int i = 0; i <= 200; i += 2) {
      const QImage canvas = window->Canvas().Image().copy();
      const qsizetype paints = painted.regions.size();
      Send(*window, QEvent::MouseMove, QPointF(100 + i, 300 + i / 4), Qt::NoButton, Qt::LeftButton);
      if (window->Canvas().Image() != canvas) {
        ++drawing_moves;
        QVERIFY2(painted.regions.size() > paints,
                 qPrintable(QString("move %1 was not shown").arg(i)));
      }
      QCoreApplication::processEvents();
    }
    QVERIFY(drawing_moves >= 5);
    const qreal window_area = window->width() * window->height();
    for (const QRegion& region : painted.regions) {
      const QRect r = region.boundingRect();
      QVERIFY2(r.width() * r.height() < window_area / 20,
               qPrintable(QString("repainted %1x%2").arg(r.width()).arg(r.height())));
    }
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
