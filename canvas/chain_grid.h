#pragma once

#include <QRect>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// The chains of one stroke drawn so far, each as the image pixels it may have touched and its
// number in the drawing, filed in a grid of coarse cells: the chains near a new one are looked
// for only among those filed in the cells it touches, so that finding them costs about as much
// as there are near it, however long the stroke. It keeps no points: what a chain was stroked
// along is the drawing's to give.
class ChainGrid {
 public:
  // Forgets every chain filed, for the next stroke.
  void Clear();
  // Files the next chain of the stroke, the drawing's chain `chain`, which touched the pixels
  // of `area` (not empty, none of them negative). May throw std::bad_alloc.
  void File(const QRect& area, std::uint32_t chain);
  // The chains filed whose areas meet `area`, as their numbers in the order filed (0 the
  // stroke's first); valid until the next call. May throw std::bad_alloc.
  std::span<const std::uint32_t> NearChains(const QRect& area);
  // How many chains are filed, and the drawing's number for the one filed `filed`-th.
  std::size_t Count() const { return filed_.size(); }
  std::uint32_t ChainOf(std::uint32_t filed) const { return filed_[filed].chain; }

 private:
  // Cells about as large as one chain's area, a segment of a curve with its pen.
  static constexpr int kCellPixels = 64;
  static std::uint64_t Key(int column, int row) {
    return std::uint64_t(std::uint32_t(row)) << 32 | std::uint32_t(column);
  }

  struct Filed {
    QRect area;
    std::uint32_t chain;
  };
  std::vector<Filed> filed_;                                             // in the order filed
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;  // indices into filed_
  std::vector<std::uint32_t> seen_;  // per filed chain, the last look-up that met it
  std::uint32_t look_up_ = 0;
  std::vector<std::uint32_t> near_;
};
