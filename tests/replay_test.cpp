/*
 * Feeds event text to Replay through string streams and checks the drawing calls it prints, its
 * exit status and its error text. Each test passes a whole script to ReplayText, which splits the
 * output into lines so that calls can be checked by index. A parameterised suite puts one bad line
 * at a time into the same valid script, to show that replay stops there and names the line.
 */
#include "tools/replay.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace sketch {
namespace {

struct ReplayResult {
  int status;
  std::vector<std::string> out;
  std::string err;
};

ReplayResult ReplayText(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  // Braced initialisers run from left to right, so Replay has finished before err.str() is read.
  // With parentheses the order would be unspecified and the error text could be taken too early.
  ReplayResult result{Replay(in, out, err), {}, err.str()};
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) result.out.push_back(line);
  return result;
}

TEST(ReplayTest, PrintsEveryDrawingCallOfTheStraightExample) {
  const auto r = ReplayText("move 1 0 1 1\nmove 1 0 2 1\nmove 1 0 3 1\nmove 1 0 4 1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // One style call, then a width and a line for each of the 100 steps: 1 + 2 * 100 = 201. Line k
  // is therefore at index 2k, with its width just before it.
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

TEST(ReplayTest, SkipsBlankAndCommentLinesAndAcceptsAnyBlanks) {
  // The four moves must all count as samples to give 201 lines. BUTTON 3 still has the left bit
  // set, and the carriage return must not become part of the last number.
  const auto r = ReplayText(
      "# a straight stroke\n\n   \ndown 1 0 0 0\n  # indented comment\n"
      "move\t1 0  1 1\nmove 1 0 2 1\r\nmove 3 1 3 1\nmove 1 0 4e0 1.0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 201u);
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

  // Keeps the test's parameter output to the name, since one of the lines is over a megabyte long.
  friend void PrintTo(const BadLine& b, std::ostream* out) { *out << b.name; }
};

class ReplayBadInputTest : public ::testing::TestWithParam<BadLine> {};

// The bad line is the sixth; the segment the four samples before it draw is still printed,
// and nothing after it is replayed.
TEST_P(ReplayBadInputTest, NamesTheLineAndStops) {
  // The comment line counts towards the line number: four moves and one comment make the bad line
  // number 6.
  const auto r =
      ReplayText("move 1 0 1 1\n# ok so far\nmove 1 0 2 1\nmove 1 0 3 1\nmove 1 0 4 1\n" +
                 GetParam().line + "\nmove 1 0 5 1\n");
  EXPECT_EQ(r.status, 2);
  // The move after the bad line would be a fifth sample and draw a second segment, so exactly 201
  // lines show that replay stopped.
  ASSERT_EQ(r.out.size(), 201u);
  EXPECT_EQ(r.out.back(), "Line 2.99 1 3 1 0x606060");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(r.err.rfind("sketch-replay: line 6: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

// The integer cases lie one step outside the 16-bit range, and 1e39 is above the largest float,
// about 3.4e38. The field count leaves out the event word, so "move 1 0 1" has 3. The string with
// a NUL is given its length, as it would otherwise end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Replay, ReplayBadInputTest,
    ::testing::Values(BadLine{"UnknownWord", "up 1 0 1 1", "unknown event 'up'"},
                      BadLine{"UpperCaseWord", "MOVE 1 0 1 1", "unknown event 'MOVE'"},
                      BadLine{"MissingField", "move 1 0 1", "found 3"},
                      BadLine{"ExtraField", "down 1 0 1 1 1", "found 5"},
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
                      // A megabyte of digits: refused as out of range, and shown cut short.
                      BadLine{"VeryLongNumber", "move 1 0 1 " + std::string(1 << 20, '7'),
                              "Y '" + std::string(40, '7') + "...'"},
                      BadLine{"VeryManyFields",
                              [] {
                                std::string line = "move";
                                for (int i = 0; i < 100000; ++i) line += " 1";
                                return line;
                              }(),
                              "found 100000"}),
    [](const auto& info) { return info.param.name; });

TEST(ReplayTest, NumbersBelowFloatRangeRoundToZero) {
  const auto r = ReplayText("move 1 0 1 1e-60\nmove 1 0 2 -1e-50\nmove 1 0 3 1\nmove 1 0 4 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 201u);
  // The segment starts at the second sample, whose y was -1e-50, so this also checks that it
  // prints as 0 and not -0.
  EXPECT_EQ(r.out[2].rfind("Line 2 0 ", 0), 0u) << r.out[2];
}

TEST(ReplayTest, ExtremeButtonAndShiftValuesAreAccepted) {
  // Both -1 and 32767 have the lowest bit set, so those moves count as made with the left button.
  const auto r =
      ReplayText("move -32768 32767 1 1\nmove -1 -32768 2 1\nmove 1 0 3 1\nmove 32767 0 4 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // -32768 has no left bit, so only three of the four moves become samples.
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace sketch
