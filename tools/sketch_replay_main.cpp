// sketch-replay: runs a recorded sequence of pointer events through the sketch and prints
// every drawing call it makes, so the exact output can be seen and compared without a window.
#include <iostream>

#include "tools/replay.h"

int main() {
  std::ios::sync_with_stdio(false);
  return sketch::Replay(std::cin, std::cout, std::cerr);
}
