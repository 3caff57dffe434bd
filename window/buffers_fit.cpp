#include "window/buffers_fit.h"

#include <cstddef>
#include <cstdlib>

namespace {

// The window's device buffers that Qt needs for it, besides the canvas: its backing store, and
// on X11 (without shared memory) the copy of it that a whole-window repaint sends, on Wayland
// the second buffer it draws into while the compositor shows the first.
constexpr int kWindowBuffers = 2;
constexpr std::size_t kBytesPerPixel = 4;

}  // namespace

bool BuffersFit(QSize device_pixels) {
  if (device_pixels.isEmpty()) return true;
  const std::size_t bytes =
      std::size_t(device_pixels.width()) * std::size_t(device_pixels.height()) * kBytesPerPixel;
  // Held at once, as Qt holds them; volatile, so that the allocations are made.
  void* volatile held[kWindowBuffers] = {};
  bool fit = true;
  for (auto& buffer : held) {
    if (!fit) break;
    buffer = std::malloc(bytes);
    fit = buffer != nullptr;
  }
  for (void* buffer : held) std::free(buffer);
  return fit;
}
