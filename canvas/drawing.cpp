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
  // Swapped with empty ones, which hold no blocks, so that the memory goes back at once.
  std::deque<Point>().swap(points_);
  std::deque<Chain>().swap(chains_);
  std::deque<Stroke>().swap(strokes_);
}

std::size_t Drawing::ChainsEnd(std::size_t stroke) const {
  return stroke + 1 < strokes_.size() ? strokes_[stroke + 1].first_chain : chains_.size();
}
