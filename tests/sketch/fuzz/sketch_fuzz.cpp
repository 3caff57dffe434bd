// Fuzzes the sketch with arbitrary sequences of presses and moves and checks, after every call,
// that the ring holds what it should and that every line drawn is, to the bit, what a model of
// the curve worked out from the arithmetic rules draws. Any violation aborts with the name of
// the broken invariant.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sketch/form1.h"

namespace {

using sketch::ColourValue;
using sketch::Form1;

[[noreturn]] void Violated(const char* invariant) {
  std::fprintf(stderr, "invariant violated: %s\n", invariant);
  std::abort();
}

void Check(bool holds, const char* invariant) {
  if (!holds) Violated(invariant);
}

// One line as handed to the surface: x1, y1, x2, y2.
using LineEnds = std::array<float, 4>;
constexpr int kSegmentLines = 100;
using Segment = std::array<LineEnds, kSegmentLines>;

bool SameBits(float a, float b) {
  std::uint32_t ua, ub;
  std::memcpy(&ua, &a, sizeof ua);
  std::memcpy(&ub, &b, sizeof ub);
  return ua == ub;
}

// Checks the calls of one event as they come: nothing at all, or one solid style and then 100
// lines of width 2, in the grey, which are kept to be compared with the model.
class CheckingSurface : public sketch::DrawingSurface {
 public:
  void SetDrawStyle(std::int16_t style) override {
    Check(styles_ == 0 && lines_ == 0, "the style is set once per segment, before its lines");
    Check(style == 0, "segments are drawn solid");
    ++styles_;
  }
  void SetDrawWidth(std::int16_t width) override {
    Check(styles_ == 1, "the width is set after the style");
    Check(!width_pending_, "the width is set once before each line");
    Check(width == 2, "lines are 2 pixels wide");
    width_pending_ = true;
  }
  void Line(float x1, float y1, float x2, float y2, ColourValue colour) override {
    Check(width_pending_, "every line is preceded by its width");
    Check(colour == 0x606060, "lines are grey 0x606060");
    Check(lines_ < kSegmentLines, "a segment is at most 100 lines");
    drawn_[lines_++] = {x1, y1, x2, y2};
    width_pending_ = false;
  }

  void CheckNothingDrawn() const {
    Check(styles_ == 0 && lines_ == 0 && !width_pending_, "nothing is drawn or set");
  }
  // The event drew one whole segment, each line's ends the same bits as the model's.
  void CheckSegment(const Segment& expected) const {
    Check(styles_ == 1, "a segment sets the style once");
    Check(lines_ == kSegmentLines && !width_pending_, "a segment is 100 lines");
    for (int i = 0; i < kSegmentLines; ++i) {
      for (int k = 0; k < 4; ++k) {
        Check(SameBits(drawn_[i][k], expected[i][k]), "each line is the model's to the bit");
      }
    }
  }
  void Clear() {
    styles_ = lines_ = 0;
    width_pending_ = false;
  }

 private:
  int styles_ = 0;
  int lines_ = 0;
  bool width_pending_ = false;
  Segment drawn_;
};

// The points of one axis of the segment through four samples s0..s3, worked out from the
// rules rather than taken from the sketch: the tangents and coefficients are 32-bit, each
// operation rounded (here done in double and rounded once, which is the same for one + - * /
// on 32-bit operands); t grows by 0.01 in double while t <= 1; each point
// ((A t^3 + B t^2) + d1 t) + p1 is a double rounded to 32 bits; the last point is p2 itself.
std::array<float, kSegmentLines + 1> ModelAxis(double s0, double p1, double p2, double s3) {
  const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const double d1 = f(f(p2 - s0) / 2);
  const double d2 = f(f(s3 - p1) / 2);
  const double a = f(f(f(f(2 * p1) - f(2 * p2)) + d1) + d2);
  const double b = f(f(f(f(-3 * p1) + f(3 * p2)) - f(2 * d1)) - d2);
  std::array<float, kSegmentLines + 1> points{};
  int n = 0;
  for (double t = 0; t <= 1; t += 0.01) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    points[n++] = static_cast<float>(((a * t3 + b * t2) + d1 * t) + p1);
  }
  Check(n == kSegmentLines, "the model evaluates 100 points");
  points[n] = static_cast<float>(p2);
  return points;
}

Segment ModelSegment(const std::array<float, 4>& xs, const std::array<float, 4>& ys) {
  const auto px = ModelAxis(xs[0], xs[1], xs[2], xs[3]);
  const auto py = ModelAxis(ys[0], ys[1], ys[2], ys[3]);
  Segment segment;
  for (int i = 0; i < kSegmentLines; ++i) segment[i] = {px[i], py[i], px[i + 1], py[i + 1]};
  return segment;
}

// What the sketch should hold, kept independently: the samples since the last press.
struct Model {
  long samples = 0;                             // since the last reset
  std::array<float, 4> newest_x{}, newest_y{};  // the four newest, oldest first
  float last_x = 0, last_y = 0;

  bool Accepts(float x, float y) const {
    const float dx = last_x - x, dy = last_y - y;
    return std::sqrt(double{dx} * dx + double{dy} * dy) > 0.5;
  }
  void Accept(float x, float y) {
    for (int i = 0; i < 3; ++i) {
      newest_x[i] = newest_x[i + 1];
      newest_y[i] = newest_y[i + 1];
    }
    newest_x[3] = x;
    newest_y[3] = y;
    last_x = x;
    last_y = y;
    ++samples;
  }
};

void CheckState(const Form1& sketch, const Model& model) {
  const sketch::SketchState& s = sketch.State();
  Check(s.NextSlot == model.samples % 4, "NextSlot is the number of samples mod 4");
  Check(s.RingFull == (model.samples >= 4), "the ring is full after four samples");
  Check(s.LastX == model.last_x && s.LastY == model.last_y, "LastX, LastY: the last sample");
  if (s.RingFull) {
    for (int j = 0; j < 4; ++j) {
      Check(s.PointX[(s.NextSlot + j) % 4] == model.newest_x[j] &&
                s.PointY[(s.NextSlot + j) % 4] == model.newest_y[j],
            "from NextSlot the ring holds the four newest samples, oldest first");
    }
  }
}

// Reads the input a few bytes at a time; past its end every read is zero.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::int16_t I16() { return static_cast<std::int16_t>(U8() | (U8() << 8)); }
  std::int32_t I32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{U8()} << (8 * i);
    std::int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckingSurface surface;
  Form1 sketch(surface);
  Model model;
  CheckState(sketch, model);
  Bytes in(data, size);

  while (!in.Empty()) {
    const std::uint8_t op = in.U8();
    // Buttons: mostly the usual masks, sometimes any 16-bit value.
    const std::uint8_t b = in.U8();
    const std::int16_t buttons = b & 0x80 ? static_cast<std::int16_t>((b << 8) | b) : b & 7;
    const std::int16_t shift = static_cast<std::int16_t>(op >> 3);
    float x = 0, y = 0;
    switch (op % 7) {
      case 0:  // a press anywhere near
      case 1:  // a move within 32 cm of the origin, to the thousandth
        x = in.I16() / 1000.0f;
        y = in.I16() / 1000.0f;
        break;
      case 2:  // a move anywhere within a million centimetres
        x = static_cast<float>(in.I32() / 2147483648.0 * 1e6);
        y = static_cast<float>(in.I32() / 2147483648.0 * 1e6);
        break;
      case 3:  // exactly where the last sample is
        x = model.last_x;
        y = model.last_y;
        break;
      case 4: {  // exactly half a centimetre from it, along an axis
        const std::uint8_t d = in.U8();
        x = model.last_x + (d & 1 ? 0.5f : 0) * (d & 2 ? -1 : 1);
        y = model.last_y + (d & 1 ? 0 : 0.5f) * (d & 2 ? -1 : 1);
        break;
      }
      case 5:  // a small step from it
        x = model.last_x + static_cast<std::int8_t>(in.U8()) / 100.0f;
        y = model.last_y + static_cast<std::int8_t>(in.U8()) / 100.0f;
        break;
      case 6: {  // on the half-centimetre circle around it, where float and double disagree
        const double angle = in.U8() * (2 * M_PI / 256);
        x = static_cast<float>(model.last_x + 0.5 * std::cos(angle));
        y = static_cast<float>(model.last_y + 0.5 * std::sin(angle));
        break;
      }
    }

    surface.Clear();
    if (op % 7 == 0) {
      sketch.MouseDown(buttons, shift, x, y);
      if (buttons & 1) model.samples = 0;
      surface.CheckNothingDrawn();
    } else {
      const bool accepted = (buttons & 1) && model.Accepts(x, y);
      sketch.MouseMove(buttons, shift, x, y);
      if (accepted) model.Accept(x, y);
      if (accepted && model.samples >= 4) {
        surface.CheckSegment(ModelSegment(model.newest_x, model.newest_y));
      } else {
        surface.CheckNothingDrawn();
      }
    }
    CheckState(sketch, model);
  }
  return 0;
}
