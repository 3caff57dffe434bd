#include "canvas/chain_grid.h"

#include <algorithm>
#include <cassert>

void ChainGrid::Clear() {
  filed_.clear();
  points_.clear();
  cells_.clear();
  seen_.clear();
  look_up_ = 0;
}

void ChainGrid::File(const QRect& area, std::uint32_t chain, const QPolygonF* stroked) {
  assert(!area.isEmpty() && area.left() >= 0 && area.top() >= 0);
  const auto index = static_cast<std::uint32_t>(filed_.size());
  filed_.push_back({area, chain});
  seen_.push_back(0);
  if (stroked) Keep(index, *stroked);
  for (int row = area.top() / kCellPixels; row <= area.bottom() / kCellPixels; ++row) {
    for (int column = area.left() / kCellPixels; column <= area.right() / kCellPixels; ++column) {
      cells_[Key(column, row)].push_back(index);
    }
  }
}

std::span<const std::uint32_t> ChainGrid::NearChains(const QRect& area) {
  near_.clear();
  if (filed_.empty() || area.isEmpty()) return {};
  assert(area.left() >= 0 && area.top() >= 0);
  // Each look-up marks the chains it has met, so that one filed in several cells counts once.
  if (++look_up_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    look_up_ = 1;
  }
  for (int row = area.top() / kCellPixels; row <= area.bottom() / kCellPixels; ++row) {
    for (int column = area.left() / kCellPixels; column <= area.right() / kCellPixels; ++column) {
      const auto cell = cells_.find(Key(column, row));
      if (cell == cells_.end()) continue;
      for (const std::uint32_t index : cell->second) {
        if (seen_[index] == look_up_) continue;
        seen_[index] = look_up_;
        if (filed_[index].area.intersects(area)) near_.push_back(index);
      }
    }
  }
  std::sort(near_.begin(), near_.end());
  return near_;
}

void ChainGrid::Keep(std::uint32_t filed, const QPolygonF& stroked) {
  Filed& chain = filed_[filed];
  chain.first_point = static_cast<std::uint32_t>(points_.size());
  points_.insert(points_.end(), stroked.begin(), stroked.end());
  chain.point_count = static_cast<std::uint32_t>(stroked.size());
}

void ChainGrid::PolylineOf(std::uint32_t filed, QPolygonF& out) const {
  const Filed& chain = filed_[filed];
  out.resize(chain.point_count);
  std::copy_n(points_.begin() + chain.first_point, chain.point_count, out.begin());
}
