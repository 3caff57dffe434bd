#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRect>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// The chains of one stroke drawn so far, each as the image pixels it may have touched and its
// number in the drawing, filed in a grid of coarse cells: the chains near a new one are looked
// for only among those filed in the cells it touches, so that finding them costs about as much
// as there are near it, however long the stroke. What a chain was stroked along is the
// drawing's to give; only for a chain the drawing does not keep does the grid keep it.
class ChainGrid {
 public:
  // Forgets every chain filed, for the next stroke.
  void Clear();
  // Files the next chain of the stroke, the drawing's chain `chain`, which touched the pixels
  // of `area` (not empty, none of them negative or past an image's largest size), with the polyline
  // it was stroked along where the drawing keeps it not. May throw std::bad_alloc.
  void File(const QRect& area, std::uint32_t chain, const QPolygonF* stroked = nullptr);
  // Keeps the polyline that the chain filed `filed`-th was stroked along, for when the drawing
  // no longer has it. May throw std::bad_alloc.
  void Keep(std::uint32_t filed, const QPolygonF& stroked);
  // Whether the grid keeps that chain's polyline, and the polyline into `out`.
  bool Keeps(std::uint32_t filed) const { return KeptOf(filed) != kept_.end(); }
  void PolylineOf(std::uint32_t filed, QPolygonF& out) const;
  // The chains filed whose areas meet `area`, as their numbers in the order filed (0 the
  // stroke's first); valid until the next call. May throw std::bad_alloc.
  std::span<const std::uint32_t> NearChains(const QRect& area);
  // The number of a chain filed that the drawing does not keep.
  static constexpr std::uint32_t kNotKept = 0xFFFFFFFF;
  // How many chains are filed, and the drawing's number for the one filed `filed`-th.
  std::size_t Count() const { return filed_ ? filed_->size() : 0; }
  std::uint32_t ChainOf(std::uint32_t filed) const { return (*filed_)[filed].chain; }

 private:
  // Cells about as large as one chain's area, a segment of a curve with its pen.
  static constexpr int kCellPixels = 64;
  static std::uint64_t Key(int column, int row) {
    return std::uint64_t(std::uint32_t(row)) << 32 | std::uint32_t(column);
  }

  // 16 bytes a chain, a deque's blocks of them, and its cells' indices: what a long stroke holds
  // besides its points while it is drawn. An image is at most 32767 pixels across, so its
  // pixels' coordinates fit 16 bits.
  struct Filed {
    std::int16_t left, top, right, bottom;  // the area's pixels, inclusive
    std::uint32_t chain;
    std::uint32_t seen = 0;  // the last look-up that met it
    bool Meets(const QRect& area) const {
      return left <= area.right() && right >= area.left() && top <= area.bottom() &&
             bottom >= area.top();
    }
  };
  // A chain's polyline kept, in points_.
  struct Kept {
    std::uint32_t filed, first_point, point_count;
  };
  std::vector<Kept>::const_iterator KeptOf(std::uint32_t filed) const;

  std::vector<QPointF> points_;  // the polylines kept, one after another
  std::vector<Kept> kept_;       // in the order of their chains filed
  // In the order filed; grows without copying what it holds. Made at the first chain, since a
  // deque allocates as it is made: a grid made or cleared where memory has run out must not.
  std::optional<std::deque<Filed>> filed_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;  // indices into filed_
  std::uint32_t look_up_ = 0;
  std::vector<std::uint32_t> near_;
};
