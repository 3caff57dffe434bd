// Qt's buffers for a window fit only where each of them can be had. Every allocation of this
// binary goes through its own malloc, which refuses the one it is told to: so one buffer can be
// refused and the next one given, as no address-space limit can make happen.
#include "window/buffers_fit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

// Of the allocations of `refused_size` bytes from when it is set, counted from 1, the one
// numbered `refused` fails.
std::size_t refused_size = 0;
int refused = 0;
int counted = 0;

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (refused_size != 0 && size == refused_size && ++counted == refused) return nullptr;
  return __libc_malloc(size);
}

namespace {

TEST(BuffersFit, OnlyWhereEveryBufferCanBeHad) {
  const QSize pixels(1000, 500);
  const std::size_t buffer = 1000 * 500 * 4;
  struct Row {
    int refused;  // 0 for none
    bool fit;
  };
  // With the first refused, the second is given: the window still could not have both.
  for (const Row row : {Row{0, true}, Row{1, false}, Row{2, false}}) {
    SCOPED_TRACE("allocation " + std::to_string(row.refused) + " refused");
    counted = 0;
    refused = row.refused;
    refused_size = buffer;
    const bool fit = BuffersFit(pixels);
    refused_size = 0;
    EXPECT_EQ(fit, row.fit);
  }
}

}  // namespace
