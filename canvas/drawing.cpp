#include "canvas/drawing.h"

#include <cassert>
#include <limits>

void Drawing::BeginStroke(Pen pen) {
  assert(chains_.size() < std::numeric_limits<std::uint32_t>::max());
  strokes_.push_back({pen, static_cast<std::uint32_t>(chains_.size())});
}

void Drawing::AddChain(std::span<const Point> points, std::uint32_t extent) {
  assert(!strokes_.empty());
  assert(points_.size() + points.size() < std::numeric_limits<std::uint32_t>::max());
  const auto first = static_cast<std::uint32_t>(points_.size());
  points_.insert(points_.end(), points.begin(), points.end());
  chains_.push_back({first, static_cast<std::uint32_t>(points.size()), extent});
}

void Drawing::Clear() {
  // Cleared in place: an empty deque of its own would want a block, where memory has run out.
  // Clearing gives back every block but one; the block map follows as memory allows.
  points_.clear();
  chains_.clear();
  strokes_.clear();
  points_.shrink_to_fit();
  chains_.shrink_to_fit();
  strokes_.shrink_to_fit();
}

std::size_t Drawing::ChainsEnd(std::size_t stroke) const {
  return stroke + 1 < strokes_.size() ? strokes_[stroke + 1].first_chain : chains_.size();
}
