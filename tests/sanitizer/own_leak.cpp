// Leaks 24 bytes from its own code, for a test that LeakSanitizer still reports a leak of the
// program's own under the settings and suppressions the tests run with.
#include <cstdlib>

void* volatile kept;  // volatile, so that the compiler keeps the allocation

int main() {
  kept = std::malloc(24);
  kept = nullptr;  // the only pointer to it gone: a direct leak
  return 0;
}
