#pragma once

#include <cstddef>

// How many more bytes of address space the process may map before it meets its limit
// (RLIMIT_AS, `prlimit --as`, `ulimit -v`): the limit less what is mapped now. Without a limit,
// the largest size; 0 when what is mapped cannot be read.
std::size_t AddressSpaceLeft();
