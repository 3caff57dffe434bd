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

// A field holds at most this many characters; a longer one is refused at the character past
// them. Every float's exact decimal expansion is shorter, so no number that means anything is
// turned away.
constexpr std::size_t kMaxFieldLength = 256;
// How much of a field a message shows.
constexpr std::size_t kShown = 40;
// The fields of a line: the event and its four numbers.
constexpr std::array<const char*, 5> kFieldNames = {"event", "BUTTON", "SHIFT", "X", "Y"};

bool FitsAField(std::string_view text) { return text.size() <= kMaxFieldLength; }

// An event word as far as it is read: still on its way to "down" or "move", or a comment's '#'.
bool CanBecomeAnEvent(std::string_view text) {
  return text == "#" || std::string_view("down").starts_with(text) ||
         std::string_view("move").starts_with(text);
}

// Reads the input a field at a time and never holds a line whole, so that memory stays bounded
// however long a line is; a field is refused at the first character that settles it, so that
// even a line that never ends is refused once it is bad.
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
    return !at_line_end_ && IsFieldCharacter(Peek());
  }

  // Reads the field that MoreFields found into `text` while `fits` takes the text so far. At the
  // first character it does not take, that character ends `text`, the rest of the field is
  // left unread and the answer is false.
  template <typename Fits>
  bool ReadField(std::string& text, Fits fits) {
    text.clear();
    while (IsFieldCharacter(Peek())) {
      text += static_cast<char>(Peek());
      Take();
      if (!fits(std::string_view(text))) return false;
    }
    return true;
  }

  // Adds to `text` what more of its field the input already holds, up to `limit` characters in
  // all, without waiting for more: what a message about a field cut short can show of it.
  void ReadHeld(std::string& text, std::size_t limit) {
    while (text.size() < limit && buffer_.in_avail() > 0 && IsFieldCharacter(Peek())) {
      text += static_cast<char>(Peek());
      Take();
    }
  }

  // What the system said when reading failed, or 0.
  int ReadError() const { return read_error_; }

 private:
  static bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
  static bool IsFieldCharacter(int c) { return c != EOF && c != '\n' && !IsBlank(c); }

  int Peek() {
    return Guarded([this] { return buffer_.sgetc(); });
  }

  // Consumes the next character; a newline or the end of the input ends the line. It does not
  // look ahead, which would wait for input that a refusal does not need.
  void Take() {
    const int c = Guarded([this] { return buffer_.sbumpc(); });
    if (c == '\n' || c == EOF) at_line_end_ = true;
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

std::optional<std::int16_t> ParseInt16(std::string_view text) {
  std::int16_t value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number rounded to the nearest float. Infinities, NaNs and numbers beyond the
// float range are refused; numbers too small for a float round to zero or a subnormal as usual.
std::optional<float> ParseCoordinate(const std::string& text) {
  float value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports underflow like overflow and leaves no value; strtof, given the
    // already checked text, tells them apart and rounds the underflow.
    const float rounded = std::strtof(text.c_str(), nullptr);
    if (std::isinf(rounded)) return std::nullopt;
    return rounded;
  }
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Quote(std::string_view text) {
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
  std::array<std::string, kFieldNames.size()> fields;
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
    const bool whole = reader.ReadField(fields[0], CanBecomeAnEvent);
    if (fields[0].front() == '#') continue;
    const bool down = fields[0] == "down";
    if (!whole || (!down && fields[0] != "move")) {
      reader.ReadHeld(fields[0], kShown + 1);
      return fail("unknown event " + Quote(fields[0]) + " (expected 'down' or 'move')");
    }
    const auto bad = [&](std::size_t field, const std::string& what) {
      return fail(kFieldNames[field] + (" " + Quote(fields[field])) + what);
    };
    std::size_t count = 1;
    for (; count < fields.size() && reader.MoreFields(); ++count) {
      if (!reader.ReadField(fields[count], FitsAField)) {
        return bad(count, " is longer than " + std::to_string(kMaxFieldLength) + " characters");
      }
    }
    // The first field too many settles it; the rest of the line is not read.
    const bool more = reader.MoreFields();
    if (count != fields.size() || more) {
      return fail("expected 4 fields after " + fields[0] + " (BUTTON SHIFT X Y), found " +
                  (more ? "more than 4" : std::to_string(count - 1)));
    }
    const auto button = ParseInt16(fields[1]);
    if (!button) return bad(1, " is not a 16-bit integer");
    const auto shift = ParseInt16(fields[2]);
    if (!shift) return bad(2, " is not a 16-bit integer");
    const auto x = ParseCoordinate(fields[3]);
    if (!x) return bad(3, " is not a finite decimal number");
    const auto y = ParseCoordinate(fields[4]);
    if (!y) return bad(4, " is not a finite decimal number");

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
