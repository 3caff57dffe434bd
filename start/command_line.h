#pragma once

#include <cstdio>
#include <optional>

// The program's own options, answered before Qt or a display is needed: --help (or -h) and
// --version print to `out`, and the program then ends with the status returned: 0, or 1 with a
// line on standard error when `out` cannot be written. Any other argument is left to Qt
// (-platform, -display, ...), and nothing is returned.
std::optional<int> AnswerOwnOptions(int argc, const char* const argv[], const char* version,
                                    std::FILE* out);

// Once Qt has taken its own options out of the arguments (QApplication removes those it knows,
// each platform plugin its own), whatever is left is neither Qt's nor the program's: says so,
// with the usage line, on standard error, and returns the status to end with, 64 (EX_USAGE).
// Returns nothing where no argument is left.
std::optional<int> RefuseArgumentsLeft(int argc, const char* const argv[]);
