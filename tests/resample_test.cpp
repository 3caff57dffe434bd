// Resampling the drawing from one device pixel ratio to another.
#include "canvas/resample.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A picture of `size` device-independent pixels at `ratio`, every pixel a different colour.
QImage Varied(QSize size, double ratio) {
  QImage image(size * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 73) % 256, (x ^ y) % 256));
    }
  }
  return image;
}

QImage Blank(QSize size, double ratio, QColor colour) {
  QImage image(size * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(colour);
  return image;
}

// Twice the ratio doubles each pixel; half of it averages each two by two, rounded.
TEST(Resample, DoublesAndHalvesExactly) {
  const QSize size(40, 30);
  const QImage one = Varied(size, 1);
  QImage two = Blank(size, 2, Qt::red);
  Resample(one, two, QRect(QPoint(0, 0), size));
  for (int y = 0; y < two.height(); ++y) {
    for (int x = 0; x < two.width(); ++x) ASSERT_EQ(two.pixel(x, y), one.pixel(x / 2, y / 2));
  }

  const QImage fine = Varied(size, 2);
  QImage half = Blank(size, 1, Qt::red);
  Resample(fine, half, QRect(QPoint(0, 0), size));
  for (int y = 0; y < half.height(); ++y) {
    for (int x = 0; x < half.width(); ++x) {
      const auto mean = [&](int (*channel)(QRgb)) {
        int sum = 0;
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) sum += channel(fine.pixel(2 * x + i, 2 * y + j));
        }
        return (sum + 2) / 4;
      };
      ASSERT_EQ(half.pixel(x, y), qRgb(mean(qRed), mean(qGreen), mean(qBlue))) << x << "," << y;
    }
  }
}

// Between any two ratios, an even colour stays that colour to the last level, and only the part
// asked for is written.
TEST(Resample, KeepsAnEvenColourAndWritesOnlyTheArea) {
  const std::pair<double, double> pairs[] = {{1, 1.25}, {1.75, 1}, {3, 2}, {1.5, 1.25}, {1, 3}};
  const QSize size(61, 47);
  const QRect area(7, 5, 30, 20);
  for (const auto& [from_ratio, to_ratio] : pairs) {
    SCOPED_TRACE(std::to_string(from_ratio) + " to " + std::to_string(to_ratio));
    const QImage from = Blank(size, from_ratio, QColor(0x60, 0x61, 0x62));
    QImage to = Blank(size, to_ratio, Qt::red);
    Resample(from, to, area);
    const QRectF device(QPointF(area.topLeft()) * to_ratio, QSizeF(area.size()) * to_ratio);
    for (int y = 0; y < to.height(); ++y) {
      for (int x = 0; x < to.width(); ++x) {
        const QRectF pixel(x, y, 1, 1);
        if (device.contains(pixel)) {
          ASSERT_EQ(to.pixel(x, y), qRgb(0x60, 0x61, 0x62)) << x << "," << y;
        } else if (!device.intersects(pixel)) {
          ASSERT_EQ(to.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
        }
      }
    }
  }
}

// To a whole multiple of the ratio and back gives the picture as it was.
TEST(Resample, ThereAndBackAtWholeMultiplesIsExact) {
  const QSize size(33, 21);
  const QImage one = Varied(size, 1);
  for (const double multiple : {2.0, 3.0}) {
    QImage there = Blank(size, multiple, Qt::red);
    Resample(one, there, QRect(QPoint(0, 0), size));
    QImage back = Blank(size, 1, Qt::red);
    Resample(there, back, QRect(QPoint(0, 0), size));
    EXPECT_EQ(back, one) << "by way of " << multiple;
  }
}

}  // namespace
