#include "tools/replay.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace sketch {
namespace {

// However long a line, reading it must not take more of the heap than this.
constexpr std::size_t kHeapBound = 1 << 20;

// Serves a text a few kilobytes at a time, as a pipe would, and notes the most the heap held
// beyond what it held at the start while it was read.
class MeteredInput : public std::streambuf {
 public:
  explicit MeteredInput(std::string_view text) : text_(text) {}

  std::size_t HeapGrowth() const { return peak_ - start_; }
  // How many characters of the text have been taken.
  std::size_t Read() const { return gptr() == nullptr ? 0 : gptr() - text_.data(); }
  // Whether more was asked for once the whole text had been served: read from a pipe whose
  // writer holds it open, the replay would be waiting there.
  bool AskedPastTheEnd() const { return asked_past_the_end_; }

 protected:
  int_type underflow() override {
    peak_ = std::max(peak_, HeapInUse());
    if (served_ == text_.size()) {
      asked_past_the_end_ = true;
      return traits_type::eof();
    }
    char* begin = const_cast<char*>(text_.data()) + served_;
    const std::size_t size = std::min<std::size_t>(4096, text_.size() - served_);
    setg(begin, begin, begin + size);
    served_ += size;
    return traits_type::to_int_type(*begin);
  }

 private:
  static std::size_t HeapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
  }

  std::string_view text_;
  std::size_t served_ = 0;
  std::size_t start_ = HeapInUse();
  std::size_t peak_ = start_;
  bool asked_past_the_end_ = false;
};

struct ReplayResult {
  int status;
  std::vector<std::string> out;
  std::string err;
  std::size_t heap_growth;
  std::size_t read;  // characters of the input
  bool asked_past_the_end;
};

ReplayResult ReplayText(const std::string& input) {
  std::ostringstream out;
  std::ostringstream err;
  MeteredInput metered(input);
  std::istream in(&metered);
  const int status = Replay(in, out, err);
  ReplayResult result{
      status, {}, err.str(), metered.HeapGrowth(), metered.Read(), metered.AskedPastTheEnd()};
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) result.out.push_back(line);
  return result;
}

TEST(ReplayTest, PrintsEveryDrawingCallOfTheStraightExample) {
  const auto r = ReplayText("move 1 0 1 1\nmove 1 0 2 1\nmove 1 0 3 1\nmove 1 0 4 1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.size(), 201u);
  EXPECT_EQ(r.out[0], "DrawStyle 0");
  for (std::size_t i = 1; i < r.out.size(); i += 2) EXPECT_EQ(r.out[i], "DrawWidth 2");
  EXPECT_EQ(r.out[2], "Line 2 1 2.01 1 0x606060");
  EXPECT_EQ(r.out[198], "Line 2.98 1 2.99 1 0x606060");
  EXPECT_EQ(r.out[200], "Line 2.99 1 3 1 0x606060");
}

TEST(ReplayTest, PrintsShortestRoundTripFloats) {
  const auto r =
      ReplayText("move 1 0 1.1 1.2\nmove 1 0 1.7 2.9\nmove 1 0 2.3 1.6\nmove 1 0 3.9 3.3\n");
  ASSERT_EQ(r.out.size(), 201u);
  EXPECT_EQ(r.out[2], "Line 1.7 2.9 1.7059505 2.9015532 0x606060");
  EXPECT_EQ(r.out[200], "Line 2.289099 1.5984466 2.3 1.6 0x606060");
}

// Also a comment and a line of blanks of megabytes, passed over without being kept, numbers as
// long as a field may be, and megabytes of blanks after the last line, ended by the input's end.
TEST(ReplayTest, SkipsBlankAndCommentLinesAndAcceptsAnyBlanks) {
  const auto r = ReplayText("# a straight stroke\n\n   \ndown 1 0 0 0\n  #" +
                            std::string(1 << 22, 'x') + "\n" + std::string(1 << 22, ' ') +
                            "\nmove\t1 0  1 1\nmove 1 0 2 1\r\n" + "move 3 1 3 1\nmove 1 0 4e0 1." +
                            std::string(254, '0') + std::string(1 << 22, ' '));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 201u);
  EXPECT_LT(r.heap_growth, kHeapBound);
}

// A press starts a new stroke: the three samples before it draw nothing with the four after it,
// which draw one segment of their own.
TEST(ReplayTest, DownStartsANewStroke) {
  const auto r = ReplayText(
      "move 1 0 1 1\nmove 1 0 2 1\nmove 1 0 3 1\ndown 1 0 0 5\n"
      "move 1 0 1 5\nmove 1 0 2 5\nmove 1 0 3 5\nmove 1 0 4 5\n");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 201u);
  EXPECT_EQ(r.out.back(), "Line 2.99 5 3 5 0x606060");
}

TEST(ReplayTest, EmptyInputPrintsNothing) {
  const auto r = ReplayText("");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, "");
}

struct BadLine {
  const char* name;
  std::string line;
  std::string message;
  // How much of the line is read before it is refused, when that is less than all of it.
  std::size_t read = std::string::npos;

  friend void PrintTo(const BadLine& b, std::ostream* out) { *out << b.name; }
};

class ReplayBadInputTest : public ::testing::TestWithParam<BadLine> {};

// The bad line is the sixth; the segment the four samples before it draw is still printed,
// nothing after it is read, and however long the line it is not held whole.
TEST_P(ReplayBadInputTest, NamesTheLineAndStops) {
  const std::string before =
      "move 1 0 1 1\n# ok so far\nmove 1 0 2 1\nmove 1 0 3 1\nmove 1 0 4 1\n";
  const auto r = ReplayText(before + GetParam().line + "\nmove 1 0 5 1\n");
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(r.out.size(), 201u);
  EXPECT_EQ(r.out.back(), "Line 2.99 1 3 1 0x606060");
  EXPECT_EQ(r.err.rfind("sketch-replay: line 6: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_LT(r.heap_growth, kHeapBound);
  EXPECT_LE(r.read, before.size() + std::min(GetParam().line.size() + 1, GetParam().read));
}

INSTANTIATE_TEST_SUITE_P(
    Replay, ReplayBadInputTest,
    ::testing::Values(BadLine{"UnknownWord", "up 1 0 1 1", "unknown event 'up'"},
                      BadLine{"UpperCaseWord", "MOVE 1 0 1 1", "unknown event 'MOVE'"},
                      BadLine{"MissingField", "move 1 0 1", "found 3"},
                      BadLine{"ExtraField", "down 1 0 1 1 1", "found more than 4"},
                      BadLine{"ButtonNotANumber", "move left 0 1 1", "BUTTON 'left'"},
                      BadLine{"ButtonWithTrailingText", "move 1x 0 1 1", "BUTTON '1x'"},
                      BadLine{"ButtonTooLarge", "move 32768 0 1 1", "BUTTON '32768'"},
                      BadLine{"ShiftTooSmall", "move 1 -32769 1 1", "SHIFT '-32769'"},
                      BadLine{"XNotANumber", "move 1 0 one 1", "X 'one'"},
                      BadLine{"XHexFloat", "move 1 0 0x1p0 1", "X '0x1p0'"},
                      BadLine{"XInfinite", "move 1 0 inf 1", "X 'inf'"},
                      BadLine{"YNotANumber", "move 1 0 1 nan", "Y 'nan'"},
                      BadLine{"YBeyondFloatRange", "move 1 0 1 1e39", "Y '1e39'"},
                      BadLine{"ControlBytesShownEscaped", "move 1 0 1 \x01\xff", "Y '\\x01\\xff'"},
                      BadLine{"NulByteInANumber", std::string("move 1 0 1\0 1", 14), "X '1\\x00'"},
                      BadLine{"NotTextAtAll", "\x7f\x45\x4c\x46\x02\x01",
                              "unknown event '\\x7fELF\\x02\\x01'"},
                      BadLine{"NumberJustTooLong", "move 1 0 1." + std::string(255, '0') + " 1",
                              "X '1.00000000000000000000000000000000000000...' is longer than "
                              "256 characters"},
                      // Megabytes of digits, or of fields: refused, and shown cut short.
                      BadLine{"VeryLongNumber", "move 1 0 1 " + std::string(1 << 22, '7'),
                              "Y '" + std::string(40, '7') + "...' is longer than 256 characters",
                              std::string("move 1 0 1 ").size() + 257},
                      BadLine{"VeryLongWord", std::string(1 << 22, 'w'),
                              "unknown event '" + std::string(40, 'w') + "...'", 257},
                      BadLine{"VeryManyFields",
                              [] {
                                std::string line = "move";
                                for (int i = 0; i < 1 << 21; ++i) line += " 1";
                                return line;
                              }(),
                              "found more than 4", std::string("move 1 1 1 1 1 ").size()}),
    [](const auto& info) { return info.param.name; });

struct UnendedLine {
  const char* name;
  std::string input;
  std::string message;

  friend void PrintTo(const UnendedLine& u, std::ostream* out) { *out << u.name; }
};

class ReplayUnendedLineTest : public ::testing::TestWithParam<UnendedLine> {};

// Input that stops in the middle of its first line, as a pipe whose writer goes on writing
// later, or never ends (/dev/zero): a line is refused as soon as a field passes its bound or the
// event word can no longer become one, without waiting for more.
TEST_P(ReplayUnendedLineTest, IsRefusedWithoutWaitingForMore) {
  const auto r = ReplayText(GetParam().input);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, "sketch-replay: line 1: " + GetParam().message + "\n");
  EXPECT_FALSE(r.asked_past_the_end);
  EXPECT_LT(r.heap_growth, kHeapBound);
}

std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    Replay, ReplayUnendedLineTest,
    ::testing::Values(
        UnendedLine{"NulBytes", std::string(1 << 20, '\0'),
                    "unknown event '" + Repeated("\\x00", 40) + "...' (expected 'down' or 'move')"},
        UnendedLine{"OneLetter", std::string(1 << 20, 'x'),
                    "unknown event '" + std::string(40, 'x') + "...' (expected 'down' or 'move')"},
        // The word as far as the input holds it is shown.
        UnendedLine{"UnknownWord", "up", "unknown event 'up' (expected 'down' or 'move')"},
        UnendedLine{"PastDown", "downx", "unknown event 'downx' (expected 'down' or 'move')"},
        UnendedLine{"Button", "move " + std::string(1 << 20, '1'),
                    "BUTTON '" + std::string(40, '1') + "...' is longer than 256 characters"},
        UnendedLine{"Y", "move 1 0 1 " + std::string(1 << 20, '7'),
                    "Y '" + std::string(40, '7') + "...' is longer than 256 characters"},
        UnendedLine{"SixthField", "move 1 0 1 1 1",
                    "expected 4 fields after move (BUTTON SHIFT X Y), found more than 4"}),
    [](const auto& info) { return info.param.name; });

TEST(ReplayTest, NumbersBelowFloatRangeRoundToZero) {
  const auto r = ReplayText("move 1 0 1 1e-60\nmove 1 0 2 -1e-50\nmove 1 0 3 1\nmove 1 0 4 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 201u);
  EXPECT_EQ(r.out[2].rfind("Line 2 0 ", 0), 0u) << r.out[2];
}

TEST(ReplayTest, ExtremeButtonAndShiftValuesAreAccepted) {
  const auto r =
      ReplayText("move -32768 32767 1 1\nmove -1 -32768 2 1\nmove 1 0 3 1\nmove 32767 0 4 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // -32768 has no left bit, so only three of the four moves become samples.
  EXPECT_TRUE(r.out.empty());
}

// Keeps what is written until it is flushed, then fails as a full disk does.
class FullDisk : public std::streambuf {
 public:
  FullDisk() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

 protected:
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  int sync() override {
    errno = ENOSPC;
    return -1;
  }

 private:
  std::array<char, 1 << 16> buffer_;
};

// What the good lines drew is still held when the bad line comes; that it could not be written
// is the failure to report, not the bad line.
TEST(ReplayTest, WriteFailureBeforeABadLineIsReported) {
  std::istringstream in("move 1 0 1 1\nmove 1 0 2 1\nmove 1 0 3 1\nmove 1 0 4 1\nmove 1 0 x 1\n");
  FullDisk disk;
  std::ostream out(&disk);
  std::ostringstream err;
  EXPECT_EQ(Replay(in, out, err), 1);
  EXPECT_EQ(err.str(), "sketch-replay: cannot write the output: No space left on device\n");
}

}  // namespace
}  // namespace sketch
