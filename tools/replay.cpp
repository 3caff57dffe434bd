#include "tools/replay.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sketch/form1.h"

namespace sketch {

namespace {

// Exit statuses besides 0: the input or the output failed, or a line of the input is bad.
constexpr int kCannotReadOrWrite = 1;
constexpr int kBadInput = 2;
constexpr char kHexDigits[] = "0123456789abcdef";

// Prints each call in a form that reads back exactly: floats in their shortest round-trip
// form, the colour as 0x and six hex digits.
class PrintingSurface : public DrawingSurface {
 public:
  explicit PrintingSurface(std::ostream& out) : out_(out) {}

  void SetDrawStyle(std::int16_t style) override { out_ << "DrawStyle " << style << '\n'; }
  void SetDrawWidth(std::int16_t width) override { out_ << "DrawWidth " << width << '\n'; }
  void Line(float x1, float y1, float x2, float y2, ColourValue colour) override {
    char buffer[128];
    char* end = buffer;
    end = Append(end, "Line ");
    for (float v : {x1, y1, x2, y2}) {
      end = std::to_chars(end, buffer + sizeof buffer, v).ptr;
      *end++ = ' ';
    }
    end = Append(end, "0x");
    const auto rgb = static_cast<std::uint32_t>(colour) & 0xFFFFFF;
    for (int shift = 20; shift >= 0; shift -= 4) *end++ = kHexDigits[(rgb >> shift) & 0xF];
    *end++ = '\n';
    out_.write(buffer, end - buffer);
  }

 private:
  static char* Append(char* at, std::string_view text) {
    for (char c : text) *at++ = c;
    return at;
  }

  std::ostream& out_;
};

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::optional<std::int16_t> ParseInt16(std::string_view text) {
  std::int16_t value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number rounded to the nearest float. Infinities, NaNs and numbers beyond the
// float range are refused; numbers too small for a float round to zero or a subnormal as usual.
std::optional<float> ParseCoordinate(std::string_view text) {
  float value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports underflow like overflow and leaves no value; strtof, given the
    // already checked text, tells them apart and rounds the underflow.
    const float rounded = std::strtof(std::string(text).c_str(), nullptr);
    if (std::isinf(rounded)) return std::nullopt;
    return rounded;
  }
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Quote(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "'";
  for (char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHexDigits[byte >> 4];
      quoted += kHexDigits[byte & 0xF];
    }
  }
  if (text.size() > kShown) quoted += "...";
  return quoted + "'";
}

}  // namespace

int Replay(std::istream& in, std::ostream& out, std::ostream& err) {
  PrintingSurface surface(out);
  Form1 sketch(surface);
  // What the system said when the output failed, kept before anything else can change errno.
  int write_error = 0;
  const auto output_failed = [&] {
    if (out.bad() && write_error == 0) write_error = errno != 0 ? errno : EIO;
    return out.bad();
  };
  const auto cannot_write = [&] {
    err << "sketch-replay: cannot write the output: " << std::strerror(write_error) << '\n';
    return kCannotReadOrWrite;
  };

  std::string line;
  errno = 0;
  for (long number = 1; std::getline(in, line); ++number) {
    if (output_failed()) return cannot_write();
    const auto fail = [&](const std::string& what) {
      out.flush();
      if (output_failed()) return cannot_write();
      err << "sketch-replay: line " << number << ": " << what << '\n';
      return kBadInput;
    };

    const auto fields = SplitFields(line);
    if (fields.empty() || fields[0].front() == '#') continue;

    const bool down = fields[0] == "down";
    if (!down && fields[0] != "move") {
      return fail("unknown event " + Quote(fields[0]) + " (expected 'down' or 'move')");
    }
    if (fields.size() != 5) {
      return fail("expected 4 fields after " + std::string(fields[0]) +
                  " (BUTTON SHIFT X Y), found " + std::to_string(fields.size() - 1));
    }
    const auto button = ParseInt16(fields[1]);
    if (!button) return fail("BUTTON " + Quote(fields[1]) + " is not a 16-bit integer");
    const auto shift = ParseInt16(fields[2]);
    if (!shift) return fail("SHIFT " + Quote(fields[2]) + " is not a 16-bit integer");
    const auto x = ParseCoordinate(fields[3]);
    if (!x) return fail("X " + Quote(fields[3]) + " is not a finite decimal number");
    const auto y = ParseCoordinate(fields[4]);
    if (!y) return fail("Y " + Quote(fields[4]) + " is not a finite decimal number");

    if (down) {
      sketch.MouseDown(*button, *shift, *x, *y);
    } else {
      sketch.MouseMove(*button, *shift, *x, *y);
    }
  }
  // A read error (a directory as the input, a failing disk) also ends getline; only the stream's
  // bad bit tells it from the end of the input.
  if (in.bad()) {
    const int read_error = errno != 0 ? errno : EIO;
    err << "sketch-replay: cannot read the input: " << std::strerror(read_error) << '\n';
    return kCannotReadOrWrite;
  }
  out.flush();
  if (output_failed()) return cannot_write();
  return 0;
}

}  // namespace sketch
