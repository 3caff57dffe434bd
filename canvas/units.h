#pragma once

#include <cmath>

// The window's coordinates are centimetres; the screen's are pixels at its logical DPI.
namespace units {

inline constexpr double kCentimetresPerInch = 2.54;
inline constexpr double kTwipsPerInch = 1440;

// The screen's logical dots per inch, across and down.
struct Dpi {
  double x;
  double y;
};

// A pointer position as the sketch sees it: a float, rounded once from the exact quotient.
inline float PixelsToCentimetres(double pixels, double dpi) {
  return static_cast<float>(pixels * kCentimetresPerInch / dpi);
}

inline double CentimetresToPixels(float centimetres, double dpi) {
  return centimetres * dpi / kCentimetresPerInch;
}

inline int TwipsToPixels(int twips, double dpi) {
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

}  // namespace units
