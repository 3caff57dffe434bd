#include "sketch/form1.h"

#include <cmath>

namespace sketch {

namespace {

// Samples are accepted only when strictly farther than this from the last one (cm).
constexpr double kMinSampleDistance = 0.5;

// The curve parameter advances by repeated 64-bit addition of this step while it stays at or
// below 1, which yields 100 evaluations (the hundredth at t = 0.9900000000000007).
constexpr double kParameterStep = 0.01;

constexpr std::int16_t kSolidStyle = 0;
constexpr std::int16_t kPenWidth = 2;                           // pixels
constexpr ColourValue kCurveGrey = 96 + 256 * 96 + 65536 * 96;  // 0x606060

// One axis of the cubic Hermite piece from p1 to p2 with tangents d1 and d2, from four
// samples oldest first. The tangents and coefficients are floats, each operation rounded to
// float; the polynomial in t is evaluated in double with its additions grouped as written.
struct HermiteAxis {
  float p1, d1, a, b;

  explicit HermiteAxis(const std::array<float, kRingSize>& s) : p1(s[1]), d1((s[2] - s[0]) / 2) {
    const float p2 = s[2];
    const float d2 = (s[3] - s[1]) / 2;
    a = ((2 * p1 - 2 * p2) + d1) + d2;
    b = ((-3 * p1 + 3 * p2) - 2 * d1) - d2;
  }

  // The square and the cube are products of t, each rounded to double.
  double At(double t) const { return ((a * (t * t * t) + b * (t * t)) + d1 * t) + p1; }
};

}  // namespace

Form1::Form1(DrawingSurface& surface) : surface_(surface) { Initialize(); }

void Form1::Initialize() { ResetPoints(); }

void Form1::ResetPoints() {
  state_.NextSlot = 0;
  state_.RingFull = false;
  for (std::size_t i = 0; i < state_.PointX.size(); ++i) {
    state_.PointX[i] = 0;
    state_.PointY[i] = 0;
  }
}

void Form1::MouseDown(std::int16_t button, std::int16_t /*shift*/, float /*x*/, float /*y*/) {
  if ((button & kLeftButton) != 0) ResetPoints();
}

void Form1::MouseMove(std::int16_t button, std::int16_t /*shift*/, float x, float y) {
  if ((button & kLeftButton) == 0) return;

  // Differences in float, as the positions arrive; their squares, sum and root in double.
  const float dx = state_.LastX - x;
  const float dy = state_.LastY - y;
  const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  if (!(distance > kMinSampleDistance)) return;

  state_.PointX[state_.NextSlot] = x;
  state_.PointY[state_.NextSlot] = y;
  state_.NextSlot = static_cast<std::int16_t>((state_.NextSlot + 1) % state_.PointX.size());
  if (state_.NextSlot == 0) state_.RingFull = true;
  state_.LastX = x;
  state_.LastY = y;

  // NextSlot has moved past the new sample, so it now names the oldest of the four.
  DrawSegment();
}

void Form1::DrawSegment() {
  if (!state_.RingFull) return;

  std::array<float, kRingSize> ax;
  std::array<float, kRingSize> ay;
  for (std::size_t j = 0; j < ax.size(); ++j) {
    ax[j] = state_.PointX[(j + state_.NextSlot) % ax.size()];
    ay[j] = state_.PointY[(j + state_.NextSlot) % ax.size()];
  }
  const HermiteAxis x(ax);
  const HermiteAxis y(ay);

  surface_.SetDrawStyle(kSolidStyle);
  // The first evaluation, at t = 0, only fixes where the chain of lines starts.
  double t = 0;
  double px = x.At(t);
  double py = y.At(t);
  for (t += kParameterStep; t <= 1; t += kParameterStep) {
    const double cx = x.At(t);
    const double cy = y.At(t);
    surface_.SetDrawWidth(kPenWidth);
    surface_.Line(static_cast<float>(px), static_cast<float>(py), static_cast<float>(cx),
                  static_cast<float>(cy), kCurveGrey);
    px = cx;
    py = cy;
  }
  // The parameter stops just short of 1; finish at the segment's end sample so that the next
  // segment, which starts there, joins without a gap.
  surface_.SetDrawWidth(kPenWidth);
  surface_.Line(static_cast<float>(px), static_cast<float>(py), ax[2], ay[2], kCurveGrey);
}

}  // namespace sketch
