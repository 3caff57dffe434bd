// The pointer-move handler runs for every motion event, so it must not touch the heap. This
// binary counts every allocation made through operator new.
#include <gtest/gtest.h>

#include "sketch/form1.h"
#include "testing/allocation_counter.h"

namespace sketch {
namespace {

// Counts the calls without keeping them, so the surface itself allocates nothing.
class CountingSurface : public DrawingSurface {
 public:
  void SetDrawStyle(std::int16_t) override { ++calls; }
  void SetDrawWidth(std::int16_t) override { ++calls; }
  void Line(float, float, float, float, ColourValue) override { ++calls; }
  long calls = 0;
};

TEST(AllocationTest, PointerEventsAllocateNothing) {
  CountingSurface surface;
  Form1 sketch(surface);
  const long before = AllocationCount();
  sketch.MouseDown(Form1::kLeftButton, 0, 0, 0);
  for (int i = 1; i <= 100; ++i) {
    sketch.MouseMove(Form1::kLeftButton, 0, static_cast<float>(i), 1);         // accepted
    sketch.MouseMove(Form1::kLeftButton, 0, static_cast<float>(i) + 0.1f, 1);  // rejected
  }
  EXPECT_EQ(AllocationCount() - before, 0);
  EXPECT_EQ(surface.calls, 97 * (1 + 2 * 100));  // and the segments were drawn
}

}  // namespace
}  // namespace sketch
