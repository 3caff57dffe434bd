// The units: pixels to centimetres and back, rounded once, and the client area's twips in
// pixels.
#include "canvas/units.h"

#include <gtest/gtest.h>

#include <QSize>

#include <utility>

namespace {

struct Conversion {
  double pixels, dpi;
  float centimetres;
};

TEST(Units, PixelsBecomeCentimetresRoundedOnce) {
  const Conversion table[] = {
      {96, 96, 2.54f},
      {0, 96, 0.0f},
      {-48, 96, -1.27f},
      {1, 96, static_cast<float>(2.54 / 96)},
      {144, 144, 2.54f},
      // The exact quotient rounded once; computed in floats, each of these is one bit off.
      {4, 96, 0x1.b17e4cp-4f},
      {15.2, 96, 0x1.9bd194p-2f},
      {4.8, 120, 0x1.a02752p-4f},
      {3.2, 144, 0x1.ce6494p-5f},
  };
  for (const auto& [pixels, dpi, centimetres] : table) {
    EXPECT_EQ(units::PixelsToCentimetres(pixels, dpi), centimetres) << pixels << " at " << dpi;
    // Back to pixels within what the float keeps.
    EXPECT_NEAR(units::CentimetresToPixels(centimetres, dpi), pixels, 1e-4);
  }
}

TEST(Units, ClientAreaInPixels) {
  const std::pair<double, QSize> table[] = {
      {96, QSize(653, 634)}, {120, QSize(816, 793)}, {144, QSize(980, 951)}};
  for (const auto& [dpi, size] : table) {
    EXPECT_EQ(QSize(units::TwipsToPixels(9795, dpi), units::TwipsToPixels(9510, dpi)), size);
  }
}

}  // namespace
