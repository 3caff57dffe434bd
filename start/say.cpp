#include "start/say.h"

#include <cstdio>

void Say(const QByteArray& line) {
  std::fprintf(stderr, "sketchpad: %s\n", line.constData());
  std::fflush(stderr);
}

int SayCannotOpen(const QByteArray& why) {
  Say("cannot open a window: " + why);
  return 1;
}
