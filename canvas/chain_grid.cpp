/*
 * Finds which chains of a stroke may touch a rectangle by listing each chain's index under every
 * 64-pixel cell that its area overlaps. File appends the record, then its indices; NearChains
 * walks the cells of the query, tests the exact areas and returns sorted indices. The same index
 * ties a record to its polyline, which lies in one shared point array.
 */
#include "canvas/chain_grid.h"

#include <algorithm>
#include <cassert>

void ChainGrid::Clear() {
  filed_.reset();
  points_.clear();
  kept_.clear();
  cells_.clear();
  // The count can restart, since the records marked with old counts are gone.
  look_up_ = 0;
}

void ChainGrid::File(const QRect& area, std::uint32_t chain, const QPolygonF* stroked) {
  assert(!area.isEmpty() && area.left() >= 0 && area.top() >= 0 && area.right() <= INT16_MAX &&
         area.bottom() <= INT16_MAX);
  if (!filed_) filed_.emplace();
  const auto index = static_cast<std::uint32_t>(filed_->size());
  filed_->push_back({static_cast<std::int16_t>(area.left()), static_cast<std::int16_t>(area.top()),
                     static_cast<std::int16_t>(area.right()),
                     static_cast<std::int16_t>(area.bottom()), chain});
  // Has to follow the push_back, since Keep asserts that the index is below Count().
  if (stroked) Keep(index, *stroked);
  // Both bounds are inclusive: columns 60 to 130 fall in cells 0 to 2 (60 / 64 = 0, 130 / 64 = 2).
  for (int row = area.top() / kCellPixels; row <= area.bottom() / kCellPixels; ++row) {
    for (int column = area.left() / kCellPixels; column <= area.right() / kCellPixels; ++column) {
      cells_[Key(column, row)].push_back(index);
    }
  }
}

std::span<const std::uint32_t> ChainGrid::NearChains(const QRect& area) {
  near_.clear();
  if (Count() == 0 || area.isEmpty()) return {};
  assert(area.left() >= 0 && area.top() >= 0);
  // Each look-up marks the chains it has met, so that one filed in several cells counts once.
  if (++look_up_ == 0) {
    // After the count wraps, an old mark could equal a new count and hide a chain. 0 means not yet
    // met, so counting resumes at 1.
    for (Filed& filed : *filed_) filed.seen = 0;
    look_up_ = 1;
  }
  for (int row = area.top() / kCellPixels; row <= area.bottom() / kCellPixels; ++row) {
    for (int column = area.left() / kCellPixels; column <= area.right() / kCellPixels; ++column) {
      const auto cell = cells_.find(Key(column, row));
      if (cell == cells_.end()) continue;
      for (const std::uint32_t index : cell->second) {
        Filed& filed = (*filed_)[index];
        if (filed.seen == look_up_) continue;
        filed.seen = look_up_;
        if (filed.Meets(area)) near_.push_back(index);
      }
    }
  }
  // Cells are walked row by row, which need not follow the order filed.
  std::sort(near_.begin(), near_.end());
  return near_;
}

void ChainGrid::Keep(std::uint32_t filed, const QPolygonF& stroked) {
  assert(filed < Count() && !Keeps(filed));
  const auto first = static_cast<std::uint32_t>(points_.size());
  // Room first, so that nothing is changed if either cannot grow.
  if (kept_.size() == kept_.capacity()) kept_.reserve(2 * kept_.size() + 8);
  points_.insert(points_.end(), stroked.begin(), stroked.end());
  // Kept in the order filed, as they mostly come.
  const auto at = std::find_if(kept_.rbegin(), kept_.rend(),
                               [filed](const Kept& kept) { return kept.filed < filed; });
  // base() is the place just after the last smaller entry: with 2 and 5 kept, 3 goes before 5.
  // KeptOf's binary search relies on this order.
  kept_.insert(at.base(), {filed, first, static_cast<std::uint32_t>(stroked.size())});
}

std::vector<ChainGrid::Kept>::const_iterator ChainGrid::KeptOf(std::uint32_t filed) const {
  const auto kept = std::lower_bound(kept_.begin(), kept_.end(), filed,
                                     [](const Kept& k, std::uint32_t f) { return k.filed < f; });
  return kept != kept_.end() && kept->filed == filed ? kept : kept_.end();
}

void ChainGrid::PolylineOf(std::uint32_t filed, QPolygonF& out) const {
  const auto kept = KeptOf(filed);
  assert(kept != kept_.end());
  out.resize(kept->point_count);
  std::copy_n(points_.begin() + kept->first_point, kept->point_count, out.begin());
}
