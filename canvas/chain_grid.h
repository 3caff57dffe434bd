#pragma once

#include <QRect>

#include <cstdint>
#include <unordered_map>
#include <vector>

// The chains of one stroke drawn so far, filed by the image pixels each may have touched in a
// grid of coarse cells: the chains near a new one are looked for only among those filed in the
// cells it touches, so that finding them costs about as much as there are near it, however long
// the stroke.
class ChainGrid {
 public:
  // Forgets every chain filed, for the next stroke.
  void Clear();
  // Files chain `chain`, which touched the pixels of `area` (not empty, and no pixel of it
  // negative). Chains are filed in the order drawn. May throw std::bad_alloc.
  void File(std::uint32_t chain, const QRect& area);
  // The chains filed whose areas meet `area`, in the order filed; valid until the next call.
  // May throw std::bad_alloc.
  const std::vector<std::uint32_t>& Near(const QRect& area);

 private:
  // Cells about as large as one chain's area, a segment of a curve with its pen.
  static constexpr int kCellPixels = 64;
  static std::uint64_t Key(int column, int row) {
    return std::uint64_t(std::uint32_t(row)) << 32 | std::uint32_t(column);
  }

  struct Filed {
    std::uint32_t chain;
    QRect area;
  };
  std::vector<Filed> filed_;                                             // in the order filed
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;  // indices into filed_
  std::vector<std::uint32_t> seen_;  // per filed chain, the last look-up that met it
  std::uint32_t look_up_ = 0;
  std::vector<std::uint32_t> near_;
};
