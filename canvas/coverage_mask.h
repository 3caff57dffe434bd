#pragma once

#include <QImage>
#include <QRect>

#include <cassert>

// Which rows of a mask a call writes: those in the bands of `rows` rows, counted from the
// mask's top, numbered `index` modulo `count`. Calls that share the rows out so, each with its
// own index, write together what one call for all of them writes, and no row twice: the
// canvas's threads draw a stroke so.
struct RowShare {
  int rows = 1;
  int index = 0;
  int count = 1;
  bool Holds(int y) const { return (y / rows) % count == index; }
};

// The columns from and to, both included, of a row that a call may have written.
struct ColumnSpan {
  int from, to;
};

// A coverage mask's bytes, taken from a Format_Alpha8 image once: threads that share its rows
// out then write them without each touching the image, whose scanLine counts every detach.
struct CoverageMask {
  explicit CoverageMask(QImage& mask)
      : bits(mask.bits()),
        bytes_per_line(mask.bytesPerLine()),
        width(mask.width()),
        height(mask.height()) {
    assert(mask.format() == QImage::Format_Alpha8);
  }
  uchar* Row(int y) const { return bits + y * bytes_per_line; }
  QRect Rect() const { return QRect(0, 0, width, height); }
  uchar* bits;
  qsizetype bytes_per_line;
  int width, height;
};
