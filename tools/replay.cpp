#include "tools/replay.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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

// A field holds at most this many characters; a longer one is refused. Every float's exact
// decimal expansion is shorter, so no number that means anything is turned away.
constexpr std::size_t kMaxFieldLength = 256;

struct Field {
  std::string text;  // its first kMaxFieldLength characters
  bool too_long = false;
};

// Reads the input a field at a time and never holds a line whole, so that memory stays bounded
// however long a line is: the caller stops at the first field too many, and a field keeps only
// its first kMaxFieldLength characters.
class FieldReader {
 public:
  explicit FieldReader(std::istream& in) : in_(in), buffer_(*in.rdbuf()) {}

  // Passes over what is left of the current line and starts the next; false at the end of the
  // input or when reading failed.
  bool NextLine() {
    while (!at_line_end_) Take();
    // The sentry shows what the lines so far drew before input is waited for, as getline does.
    const std::istream::sentry ready(in_, true);
    if (!ready || Peek() == EOF) return false;
    at_line_end_ = false;
    return true;
  }

  // Skips the blanks ahead; true when a field of the current line follows them.
  bool MoreFields() {
    while (!at_line_end_ && IsBlank(Peek())) Take();
    return !at_line_end_ && Peek() != EOF && Peek() != '\n';
  }

  // Reads the field that MoreFields found.
  void ReadField(Field& field) {
    field.text.clear();
    field.too_long = false;
    for (int c = Peek(); c != EOF && c != '\n' && !IsBlank(c); c = Peek()) {
      if (field.text.size() < kMaxFieldLength) {
        field.text += static_cast<char>(c);
      } else {
        field.too_long = true;
      }
      Take();
    }
  }

  // What the system said when reading failed, or 0.
  int ReadError() const { return read_error_; }

 private:
  static bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

  int Peek() {
    return Guarded([this] { return buffer_.sgetc(); });
  }

  // Consumes the next character; the end of the input or a newline ends the line.
  void Take() {
    if (Guarded([this] { return buffer_.sbumpc(); }) == '\n' || Peek() == EOF) {
      at_line_end_ = true;
    }
  }

  // A stream buffer reports a read error (a directory as the input, a failing disk) by
  // throwing; the stream's own reads would turn that into its bad bit, and so does this.
  template <typename Read>
  int Guarded(Read read) {
    if (read_error_ != 0) return EOF;
    try {
      const int c = read();
      if (c == EOF) in_.setstate(std::ios::eofbit);
      return c;
    } catch (...) {
      read_error_ = errno != 0 ? errno : EIO;
      in_.setstate(std::ios::badbit);
      return EOF;
    }
  }

  std::istream& in_;
  std::streambuf& buffer_;
  bool at_line_end_ = true;
  int read_error_ = 0;
};

std::optional<std::int16_t> ParseInt16(const Field& field) {
  if (field.too_long) return std::nullopt;
  const std::string_view text = field.text;
  std::int16_t value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number rounded to the nearest float. Infinities, NaNs and numbers beyond the
// float range are refused; numbers too small for a float round to zero or a subnormal as usual.
std::optional<float> ParseCoordinate(const Field& field) {
  if (field.too_long) return std::nullopt;
  const std::string_view text = field.text;
  float value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports underflow like overflow and leaves no value; strtof, given the
    // already checked text, tells them apart and rounds the underflow.
    const float rounded = std::strtof(field.text.c_str(), nullptr);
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

int Replay(std::istream& in, std::ostream& out, std::ostream& err, std::string_view input_name) {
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

  FieldReader reader(in);
  std::array<Field, 5> fields;  // the event and its four numbers
  errno = 0;
  for (long number = 1; reader.NextLine(); ++number) {
    if (output_failed()) return cannot_write();
    const auto fail = [&](const std::string& what) {
      out.flush();
      if (output_failed()) return cannot_write();
      err << "sketch-replay: line " << number << ": " << what << '\n';
      return kBadInput;
    };

    if (!reader.MoreFields()) continue;
    reader.ReadField(fields[0]);
    if (fields[0].text.front() == '#') continue;
    const bool down = fields[0].text == "down";
    if (!down && fields[0].text != "move") {
      return fail("unknown event " + Quote(fields[0].text) + " (expected 'down' or 'move')");
    }
    std::size_t count = 1;
    for (; count < fields.size() && reader.MoreFields(); ++count) reader.ReadField(fields[count]);
    // The first field too many settles it; the rest of the line is not read.
    const bool more = reader.MoreFields();
    if (count != fields.size() || more) {
      return fail("expected 4 fields after " + fields[0].text + " (BUTTON SHIFT X Y), found " +
                  (more ? "more than 4" : std::to_string(count - 1)));
    }
    const auto bad = [&](const char* name, const Field& field, const char* what) {
      return fail(name + (" " + Quote(field.text)) +
                  (field.too_long
                       ? " is longer than " + std::to_string(kMaxFieldLength) + " characters"
                       : what));
    };
    const auto button = ParseInt16(fields[1]);
    if (!button) return bad("BUTTON", fields[1], " is not a 16-bit integer");
    const auto shift = ParseInt16(fields[2]);
    if (!shift) return bad("SHIFT", fields[2], " is not a 16-bit integer");
    const auto x = ParseCoordinate(fields[3]);
    if (!x) return bad("X", fields[3], " is not a finite decimal number");
    const auto y = ParseCoordinate(fields[4]);
    if (!y) return bad("Y", fields[4], " is not a finite decimal number");

    if (down) {
      sketch.MouseDown(*button, *shift, *x, *y);
    } else {
      sketch.MouseMove(*button, *shift, *x, *y);
    }
  }
  if (reader.ReadError() != 0) {
    err << "sketch-replay: cannot read " << input_name << ": " << std::strerror(reader.ReadError())
        << '\n';
    return kCannotReadOrWrite;
  }
  out.flush();
  if (output_failed()) return cannot_write();
  return 0;
}

}  // namespace sketch
