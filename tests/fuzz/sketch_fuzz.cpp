// Fuzzes the sketch with arbitrary sequences of presses and moves and checks, after every call,
// that the ring holds what it should and that the drawing is what it should be. Any violation
// aborts with the name of the broken invariant.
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

// Checks the calls of one event as they come: nothing at all, or one solid style and then 100
// lines of width 2, in the grey, each starting where the one before ended.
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
    Check(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2),
          "line coordinates are finite");
    if (lines_ == 0) {
      first_x_ = x1;
      first_y_ = y1;
    } else {
      Check(x1 == end_x_ && y1 == end_y_, "each line starts where the one before ended");
    }
    end_x_ = x2;
    end_y_ = y2;
    width_pending_ = false;
    ++lines_;
  }

  // Checks what the event drew: nothing, or one whole segment from p1 to p2.
  void CheckNothingDrawn() const {
    Check(styles_ == 0 && lines_ == 0 && !width_pending_, "nothing is drawn or set");
  }
  void CheckSegment(float p1x, float p1y, float p2x, float p2y) const {
    Check(styles_ == 1, "a segment sets the style once");
    Check(lines_ == 100 && !width_pending_, "a segment is 100 lines");
    Check(first_x_ == p1x && first_y_ == p1y, "a segment starts at the second-oldest sample");
    Check(end_x_ == p2x && end_y_ == p2y, "a segment ends at the second-newest sample");
  }
  void Clear() { *this = CheckingSurface(); }

 private:
  int styles_ = 0;
  int lines_ = 0;
  bool width_pending_ = false;
  float first_x_ = 0, first_y_ = 0, end_x_ = 0, end_y_ = 0;
};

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
    switch (op % 6) {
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
    }

    surface.Clear();
    if (op % 6 == 0) {
      sketch.MouseDown(buttons, shift, x, y);
      if (buttons & 1) model.samples = 0;
      surface.CheckNothingDrawn();
    } else {
      const bool accepted = (buttons & 1) && model.Accepts(x, y);
      sketch.MouseMove(buttons, shift, x, y);
      if (accepted) model.Accept(x, y);
      if (accepted && model.samples >= 4) {
        surface.CheckSegment(model.newest_x[1], model.newest_y[1], model.newest_x[2],
                             model.newest_y[2]);
      } else {
        surface.CheckNothingDrawn();
      }
    }
    CheckState(sketch, model);
  }
  return 0;
}
