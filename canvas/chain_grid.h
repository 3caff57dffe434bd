#pragma once

#include <QPolygonF>
#include <QRect>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// The chains of one stroke drawn so far, each as the polyline it was stroked along and the
// image pixels it may have touched, filed in a grid of coarse cells: the chains near a new one
// are looked for only among those filed in the cells it touches, so that finding them costs
// about as much as there are near it, however long the stroke.
class ChainGrid {
 public:
  // Forgets every chain filed, for the next stroke.
  void Clear();
  // Files the next chain of the stroke, stroked along `polyline`, which touched the pixels of
  // `area` (not empty, none of them negative). May throw std::bad_alloc.
  void File(const QPolygonF& polyline, const QRect& area);
  // The polylines of the chains filed whose areas meet `area`, in the order filed; valid until
  // the next call. May throw std::bad_alloc.
  std::span<const QPolygonF* const> Near(const QRect& area);
  // The same, as the numbers of the chains in the order filed (0 the stroke's first).
  std::span<const std::uint32_t> NearChains(const QRect& area);

 private:
  // Cells about as large as one chain's area, a segment of a curve with its pen.
  static constexpr int kCellPixels = 64;
  static std::uint64_t Key(int column, int row) {
    return std::uint64_t(std::uint32_t(row)) << 32 | std::uint32_t(column);
  }

  struct Filed {
    QRect area;
    std::size_t first_point;
    std::size_t point_count;
  };
  std::vector<Filed> filed_;     // in the order filed
  std::vector<QPointF> points_;  // their polylines, one after another
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;  // indices into filed_
  std::vector<std::uint32_t> seen_;  // per filed chain, the last look-up that met it
  std::uint32_t look_up_ = 0;
  std::vector<std::uint32_t> near_;
  std::vector<QPolygonF> polylines_;
  std::vector<const QPolygonF*> near_polylines_;
};
