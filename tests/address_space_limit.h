#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

// While it lives, the process may map only `headroom` bytes more than it has mapped now: so a
// test can make an allocation, or a thread's stack, fail when it wants.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(long headroom) {
    getrlimit(RLIMIT_AS, &saved_);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit limited{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + headroom),
                         saved_.rlim_max};
    setrlimit(RLIMIT_AS, &limited);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit saved_{};
};

// AddressSanitizer reserves far more address space than any such limit leaves.
#if defined(__SANITIZE_ADDRESS__)
#define SKETCHPAD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKETCHPAD_ADDRESS_SANITIZER 1
#endif
#endif
