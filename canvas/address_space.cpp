#include "canvas/address_space.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

std::size_t AddressSpaceLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  // Read without allocating: it is asked when memory may be short. The first field is the
  // size of every mapping, in pages, the figure the limit is held against.
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128];
  const ssize_t length = read(file, text, sizeof text - 1);
  close(file);
  if (length <= 0) return 0;
  text[length] = '\0';
  const std::size_t mapped = std::strtoull(text, nullptr, 10) * sysconf(_SC_PAGESIZE);
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}
