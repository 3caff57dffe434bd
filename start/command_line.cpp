#include "start/command_line.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage = "usage: sketchpad [--help | --version] [QT-OPTION...]\n";
// What a command line that cannot be taken ends with (EX_USAGE, sysexits.h).
constexpr int kUsageStatus = 64;

// What was printed to `out` reaches it, or the program says it did not (a full disk, a closed
// pipe): the status to end with.
int Written(std::FILE* out) {
  errno = 0;
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  std::fprintf(stderr, "sketchpad: cannot write the output: %s\n",
               errno != 0 ? std::strerror(errno) : "write error");
  return 1;
}

}  // namespace

std::optional<int> AnswerOwnOptions(int argc, const char* const argv[], const char* version,
                                    std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") {
      std::fprintf(out, "sketchpad %s\n", version);
      return Written(out);
    }
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, out);
      std::fputs(
          "Opens the window \"Form1\": drag across it with the left mouse button held down and\n"
          "a smooth grey curve follows the pointer. Closing the window ends the program.\n"
          "  -h, --help   print this and exit\n"
          "  --version    print the version and exit\n"
          "Qt's own options work as in every Qt program, among them -platform xcb|wayland and\n"
          "-display DISPLAY (X11). See sketchpad(1).\n",
          out);
      return Written(out);
    }
  }
  return std::nullopt;
}

std::optional<int> RefuseArgumentsLeft(int argc, const char* const argv[]) {
  if (argc <= 1) return std::nullopt;
  std::fprintf(stderr, "sketchpad: unknown argument \"%s\" (neither its own nor Qt's)\n%s", argv[1],
               kUsage);
  return kUsageStatus;
}
