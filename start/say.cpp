/*
 * Writes the program's lines to standard error, through stdio in the usual case and straight from
 * the caller's memory with writev in the other.
 */
#include "start/say.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>

void Say(const QByteArray& line) {
  std::fprintf(stderr, "sketchpad: %s\n", line.constData());
  std::fflush(stderr);
}

namespace {

constexpr std::string_view kCannotOpen = "cannot open a window: ";

}  // namespace

int SayCannotOpen(const QByteArray& why) {
  Say(QByteArray(kCannotOpen.data(), kCannotOpen.size()) + why);
  return 1;
}

int SayCannotOpenBare(std::initializer_list<std::string_view> why) {
  constexpr std::size_t kMostParts = 8;
  iovec parts[kMostParts + 3];
  std::size_t count = 0;
  const auto add = [&](std::string_view text) {
    parts[count++] = {const_cast<char*>(text.data()), text.size()};
  };
  add("sketchpad: ");
  add(kCannotOpen);
  for (const std::string_view part : why) {
    // The two leading parts and the newline leave room for eight of the caller's; a ninth is
    // dropped, so that the newline still has its slot.
    if (count < kMostParts + 2) add(part);
  }
  add("\n");
  // Nothing is to be done where even this fails.
  [[maybe_unused]] const ssize_t written = writev(STDERR_FILENO, parts, int(count));
  return 1;
}
