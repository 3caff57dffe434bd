// The canvas surface on a small canvas at 96 dpi: how lines become chains and strokes, their
// pens, caps and colours, and how far the canvas grows.
#include "canvas/canvas_surface.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QLineF>
#include <QPoint>
#include <QSize>

#include <cstddef>
#include <ios>
#include <limits>
#include <string>
#include <utility>

#include "canvas/address_space.h"
#include "canvas/pen.h"
#include "canvas/raster.h"
#include "tests/address_space_limit.h"
#include "tests/canvas/canvas_fixtures.h"

namespace canvas_testing {
namespace {

class CanvasTest : public testing::Test {
 protected:
  CanvasSurface canvas{QSize(300, 200), {kDpi, kDpi}, 1, Qt::white};

  void SetUp() override {
    canvas.SetDrawStyle(0);
    canvas.SetDrawWidth(2);
  }
  QColor At(int x, int y) const { return canvas.Image().pixelColor(x, y); }
};

// A pen change ends the chain: the lines before it keep the pen they were drawn with.
TEST_F(CanvasTest, PenChangeEndsTheChain) {
  canvas.Line(0.5f, 1, 2.5f, 1, kGrey);  // horizontal, y = 37.8 px
  canvas.SetDrawWidth(10);
  canvas.Line(2.5f, 1, 2.5f, 4, kGrey);  // vertical, x = 94.5 px
  canvas.Flush();
  EXPECT_EQ(At(40, 37), QColor(0x60, 0x60, 0x60));
  EXPECT_EQ(At(40, 37 - 3), QColor(Qt::white));          // drawn 2 px wide
  EXPECT_EQ(At(94 - 4, 120), QColor(0x60, 0x60, 0x60));  // drawn 10 px wide
}

// A line continues the chain only if it starts exactly where the last one ended, on both axes,
// and in the same colour; otherwise it is a stroke of its own, with no join to it.
TEST_F(CanvasTest, ChainContinuesOnlyFromItsEnd) {
  struct Row {
    const char* name;
    QLineF second;     // centimetres, after a line (1, 1)-(3, 1)
    QPoint on_second;  // a pixel wholly inside the second line
    QPoint off_both;   // a pixel where a join from (3, 1) would run; (-1, -1) for none
    sketch::ColourValue colour;
  };
  // At 96 dpi, 1 cm is 37.8 px: the first line covers rows 36.8 to 38.8 up to x = 113.4.
  const Row rows[] = {
      {"elsewhere", QLineF(1, 4, 3, 4), QPoint(75, 151), QPoint(113, 90), kGrey},
      {"same x, other y", QLineF(3, 3, 3, 4.5), QPoint(113, 160), QPoint(113, 75), kGrey},
      {"same y, other x", QLineF(5, 1, 6, 1), QPoint(208, 37), QPoint(151, 37), kGrey},
      // From the chain's end, in red: the same place, but a new stroke in its own colour.
      {"other colour", QLineF(3, 1, 5, 1), QPoint(151, 37), QPoint(-1, -1), 0x0000FF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CanvasSurface fresh(QSize(300, 200), {kDpi, kDpi}, 1, Qt::white);
    fresh.SetDrawWidth(2);
    fresh.Line(1, 1, 3, 1, kGrey);
    fresh.Line(row.second.x1(), row.second.y1(), row.second.x2(), row.second.y2(), row.colour);
    fresh.Flush();
    const QImage& image = fresh.Image();
    EXPECT_EQ(image.pixelColor(75, 37), QColor(0x60, 0x60, 0x60));
    EXPECT_EQ(image.pixelColor(row.on_second), ColourFor(row.colour));
    if (row.off_both.x() >= 0) {
      EXPECT_EQ(image.pixelColor(row.off_both), QColor(Qt::white));
    }
  }
}

// The packed value's channels: red in the low byte, blue in the high one.
TEST_F(CanvasTest, LinesTakeTheirColoursChannels) {
  const std::pair<sketch::ColourValue, QColor> table[] = {{0x0000FF, QColor(255, 0, 0)},
                                                          {0x00FF00, QColor(0, 255, 0)},
                                                          {0xFF0000, QColor(0, 0, 255)},
                                                          {0x123456, QColor(0x56, 0x34, 0x12)}};
  for (const auto& [value, colour] : table) {
    canvas.Line(1, 1, 3, 1, value);
    canvas.Flush();
    EXPECT_EQ(At(75, 37), colour) << std::hex << value;
  }
}

// The pen's round caps reach half its width past each end of a line, and no farther.
TEST_F(CanvasTest, RoundCapsCoverPastTheEnds) {
  canvas.Line(1, 1, 3, 1, kGrey);  // x from 37.8 to 113.4 px, y from 36.8 to 38.8
  canvas.Flush();
  EXPECT_NE(At(36, 37), QColor(Qt::white));
  EXPECT_NE(At(114, 37), QColor(Qt::white));
  EXPECT_EQ(At(35, 37), QColor(Qt::white));
  EXPECT_EQ(At(115, 37), QColor(Qt::white));
  // Round, not square: the cap's corners are lighter than its middle.
  EXPECT_GT(At(36, 36).red(), At(36, 37).red());
}

// When the larger canvas cannot be had, the canvas keeps what it has and goes on drawing.
TEST_F(CanvasTest, CanvasThatCannotGrowKeepsItsDrawing) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  canvas.Line(1, 1, 3, 2, kGrey);
  canvas.Flush();
  const QImage drawn = canvas.Image();
  // 8000 x 8000 pixels take 256 MB for the image and 576 MB with the stroke's buffers but the
  // last: room for none of them, for the image alone, and for all but the last.
  for (const long headroom : {16L << 20, 300L << 20, 600L << 20}) {
    SCOPED_TRACE("room for " + std::to_string(headroom >> 20) + " MB more");
    {
      AddressSpaceLimit limit(headroom);
      canvas.EnsureSize(QSize(8000, 8000), QSize(32767, 32767));
    }
    EXPECT_EQ(canvas.Size(), QSize(300, 200));
    EXPECT_EQ(canvas.Image(), drawn);
  }
  canvas.Line(3, 2, 5, 1, kGrey);
  EXPECT_FALSE(canvas.Flush().isEmpty());
#endif
}

// Under a limit, the canvas grows only where that leaves the room it is to leave to others:
// 2000 x 2000 pixels take some 40 MB, with 100 MB of room to map.
TEST_F(CanvasTest, CanvasGrowsOnlyWithinTheRoomLeftToOthers) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  for (const auto& [left_to_others, grows] :
       {std::pair{80L << 20, false}, std::pair{40L << 20, true}}) {
    SCOPED_TRACE("leaving " + std::to_string(left_to_others >> 20) + " MB");
    CanvasSurface grown(QSize(300, 200), {kDpi, kDpi}, 1, Qt::white);
    grown.LeaveAddressSpace(left_to_others);
    {
      AddressSpaceLimit limit(100L << 20);
      EXPECT_GE(AddressSpaceLeft(), std::size_t(99) << 20);
      grown.EnsureSize(QSize(2000, 2000), QSize(32767, 32767));
    }
    EXPECT_EQ(grown.Size(), grows ? QSize(2000, 2000) : QSize(300, 200));
  }
  EXPECT_EQ(AddressSpaceLeft(), std::numeric_limits<std::size_t>::max());
#endif
}

// A new ratio's image is held at once with the old, and the room left to others is what stays
// once the old is given back: at ratio 3 300 x 200 pixels take some 5.4 MB, at 1 some 0.6 MB.
TEST_F(CanvasTest, ARatioIsTakenWhereTheRoomLeftToOthersStays) {
#ifdef SKETCHPAD_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  {
    AddressSpaceLimit limit(40L << 20);
    canvas.LeaveAddressSpace(36L << 20);
    canvas.SetDevicePixelRatio(3);
    EXPECT_EQ(canvas.Image().devicePixelRatio(), 1) << "it would leave some 35 MB";
    canvas.LeaveAddressSpace(30L << 20);
    canvas.SetDevicePixelRatio(2.5);  // some 3.8 MB
    EXPECT_EQ(canvas.Image().devicePixelRatio(), 2.5);
    // Less than the room is now left, but going back gives more back than it takes.
    canvas.LeaveAddressSpace(38L << 20);
    canvas.SetDevicePixelRatio(1);
    EXPECT_EQ(canvas.Image().devicePixelRatio(), 1);
  }
  // Without a limit, any ratio is taken, whatever room is to be left.
  for (const qreal ratio : {2.0, 1.0}) {
    canvas.SetDevicePixelRatio(ratio);
    EXPECT_EQ(canvas.Image().devicePixelRatio(), ratio);
  }
#endif
}

// However far the window is resized, the canvas grows only to what the screens can show, and
// keeps its drawing.
TEST_F(CanvasTest, CanvasGrowsNoFurtherThanTheScreens) {
  canvas.Line(1, 1, 3, 2, kGrey);
  canvas.Flush();
  const QImage drawn = canvas.Image();
  canvas.EnsureSize(QSize(32767, 32767), QSize(1000, 800));
  EXPECT_EQ(canvas.Size(), QSize(1000, 800));
  EXPECT_EQ(canvas.Image().size(), QSize(1000, 800));
  EXPECT_EQ(canvas.Image().copy(0, 0, 300, 200), drawn);
}

}  // namespace
}  // namespace canvas_testing
