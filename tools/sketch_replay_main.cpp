// sketch-replay: runs a recorded sequence of pointer events through the sketch and prints
// every drawing call it makes, so the exact output can be seen and compared without a window.
#include <sysexits.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

#include "tools/replay.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  constexpr char kUsage[] = "usage: sketch-replay [FILE | -]\n";
  const std::string_view input = argc > 1 ? argv[1] : "-";

  if (argc == 2 && input == "--help") {
    std::cout << kUsage << std::flush;
    if (std::cout) return 0;
    std::cerr << "sketch-replay: cannot write the output: " << std::strerror(errno) << '\n';
    return 1;
  }
  // Any other word starting with '-' is an option it does not have; a file of such a name can
  // still be given as ./-name.
  if (argc > 2 || (input.size() > 1 && input.front() == '-')) {
    std::cerr << kUsage;
    return EX_USAGE;
  }
  if (input == "-") return sketch::Replay(std::cin, std::cout, std::cerr);

  errno = 0;
  std::ifstream file(argv[1], std::ios::binary);
  if (!file.is_open()) {
    std::cerr << "sketch-replay: cannot read " << input << ": "
              << std::strerror(errno != 0 ? errno : EIO) << '\n';
    return 1;
  }
  return sketch::Replay(file, std::cout, std::cerr, input);
}
