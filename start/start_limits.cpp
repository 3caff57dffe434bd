#include "start/start_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <vector>

namespace {

// The least stack and the most files open at once that a start takes, with room to spare: on
// Debian 12 the window opened and drew with a stack limit of 128 KiB (at 64 KiB it crashed once
// shown), and with 8 files on X11, 16 on Wayland (below, GLib aborts, or Qt crashes).
constexpr rlim_t kStackToStart = 256 << 10;
constexpr int kFilesToStart = 32;

// How many more files may be opened, up to `most`.
int FilesThatMayOpen(int most) {
  std::vector<int> opened;
  while (int(opened.size()) < most) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    opened.push_back(fd);
  }
  for (const int fd : opened) close(fd);
  return int(opened.size());
}

}  // namespace

QByteArray ExplainLowLimits() {
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur < kStackToStart) {
    return "its stack may grow to " + QByteArray::number(qulonglong(stack.rlim_cur >> 10)) +
           " KiB (ulimit -s), less than the " +
           QByteArray::number(qulonglong(kStackToStart >> 10)) + " KiB it asks for to start";
  }
  // Those open now (standard input, output and error) count against the limit too.
  if (const int free = FilesThatMayOpen(kFilesToStart); free < kFilesToStart) {
    return "only " + QByteArray::number(free) +
           " more files may be open (ulimit -n), fewer than the " +
           QByteArray::number(kFilesToStart) + " it asks for to start";
  }
  return {};
}

QByteArray ExplainNoThread() {
  try {
    std::thread([] {}).join();
  } catch (const std::system_error& error) {
    return "no thread can start (" + QByteArray(error.code().message().c_str()) + ")";
  }
  return {};
}
