#include "start/stack_limit.h"

#include <sys/resource.h>

#include <charconv>
#include <string_view>

#include "start/say.h"

namespace {

// The least stack that a start takes, with room to spare: on Debian 12 the window opened and
// drew with a stack limit of 128 KiB (at 64 KiB it crashed once shown).
constexpr rlim_t kStackToStart = 256 << 10;

}  // namespace

bool SaidStackTooSmall() {
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY ||
      stack.rlim_cur >= kStackToStart) {
    return false;
  }
  char has[24], needs[24];
  const char* has_end = std::to_chars(has, has + sizeof has, stack.rlim_cur >> 10).ptr;
  const char* needs_end = std::to_chars(needs, needs + sizeof needs, kStackToStart >> 10).ptr;
  SayCannotOpenBare({"its stack may grow to ", std::string_view(has, has_end - has),
                     " KiB (ulimit -s), less than the ", std::string_view(needs, needs_end - needs),
                     " KiB it asks for to start"});
  return true;
}
