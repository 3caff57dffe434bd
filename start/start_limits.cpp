#include "start/start_limits.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The most files open at once that a start takes, with room to spare: on Debian 12 the window
// opened and drew with 8 files on X11, 16 on Wayland (below, GLib aborts, or Qt crashes).
constexpr int kFilesToStart = 32;

// The address space that Qt's start, and the window at scale 1 with its canvas and buffers,
// take beyond what the program holds as it starts, and the threads whose stacks come on top:
// Qt's X event reader and its D-Bus connection. Beside two stacks of 8 MiB the window opened
// with at most 16 MiB more than at the start of main on Debian 12 (Qt 6.4) and on testing
// (Qt 6.11), and needed some 17.5 MiB on Debian 13 (Qt 6.8); with less, Qt crashed or hung as
// often as it failed with a message. This takes the most, with a margin.
constexpr std::size_t kAddressSpaceToStart = std::size_t(20) << 20;
constexpr int kQtThreadsAtStart = 2;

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

// The stack a new thread is given, as glibc gives it: the stack limit's, or its own default.
std::size_t ThreadStack() {
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (pthread_getattr_default_np(&attributes) != 0) return 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

// Whether `bytes` more of address space can be had, beside what is held now.
bool AddressSpaceLeft(std::size_t bytes) {
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

QByteArray InMiB(std::size_t bytes) { return QByteArray::number(qulonglong(bytes >> 20)); }

}  // namespace

QByteArray ExplainLowLimits() {
  // Those open now (standard input, output and error) count against the limit too.
  if (const int free = FilesThatMayOpen(kFilesToStart); free < kFilesToStart) {
    return "only " + QByteArray::number(free) +
           " more files may be open (ulimit -n), fewer than the " +
           QByteArray::number(kFilesToStart) + " it asks for to start";
  }
  rlimit address_space{};
  if (getrlimit(RLIMIT_AS, &address_space) != 0 || address_space.rlim_cur == RLIM_INFINITY) {
    return {};
  }
  const QByteArray too_little = "its address space may grow to " + InMiB(address_space.rlim_cur) +
                                " MiB (ulimit -v), too little for ";
  if (!AddressSpaceLeft(kAddressSpaceToStart)) {
    return too_little + "the " + InMiB(kAddressSpaceToStart) + " MiB more that Qt's start asks for";
  }
  const std::size_t stack = ThreadStack();
  if (!AddressSpaceLeft(kAddressSpaceToStart + kQtThreadsAtStart * stack)) {
    return "no thread can start: " + too_little + "Qt's " + QByteArray::number(kQtThreadsAtStart) +
           " threads with stacks of " + InMiB(stack) + " MiB (ulimit -s)";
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
