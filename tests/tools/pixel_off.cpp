// Writes a copy of a picture with one pixel changed, for the tests of render-trace's comparison:
//   pixel-off IN.png OUT.png X Y
// The pixel at X, Y becomes its colour's complement.
#include <QGuiApplication>
#include <QImage>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: pixel-off IN.png OUT.png X Y\n";
    return 64;
  }
  QImage image(QString::fromLocal8Bit(argv[1]));
  const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  if (image.isNull() || !image.valid(x, y)) {
    std::cerr << "pixel-off: no pixel " << x << "," << y << " in " << argv[1] << "\n";
    return 1;
  }
  image.setPixel(x, y, ~image.pixel(x, y) | 0xFF000000u);
  if (!image.save(QString::fromLocal8Bit(argv[2]))) {
    std::cerr << "pixel-off: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
