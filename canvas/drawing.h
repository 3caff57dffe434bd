#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "sketch/drawing_surface.h"

// The drawing as its strokes, in the order drawn: each stroke's pen, and the chains of points it
// was stroked along, each point as the sketch gave it (centimetres, 32-bit floats), so that the
// canvas can draw it all again, the same, at any device pixel ratio. Held in blocks
// (std::deque), so that growing it never copies it whole nor needs twice its size at once.
class Drawing {
 public:
  struct Pen {
    sketch::ColourValue colour;
    std::int16_t width;
    std::int16_t style;
    bool operator==(const Pen&) const = default;
  };
  struct Point {
    float x;
    float y;
  };
  // The points [first, first + count) of the drawing; `extent` numbers the canvas's size when
  // the chain was drawn, which bounds what it may show.
  struct Chain {
    std::uint32_t first;
    std::uint32_t count;
    std::uint32_t extent;
  };
  struct Stroke {
    Pen pen;
    std::uint32_t first_chain;
  };

  // Both throw std::bad_alloc when memory runs out; the drawing may then have part of what was
  // added, and only Clear is meant to follow.
  void BeginStroke(Pen pen);
  // Adds a chain to the last stroke. Precondition: a stroke has begun.
  void AddChain(std::span<const Point> points, std::uint32_t extent);
  // Forgets everything and gives its memory back.
  void Clear();

  std::size_t StrokeCount() const { return strokes_.size(); }
  const Stroke& StrokeAt(std::size_t stroke) const { return strokes_[stroke]; }
  // The chains of stroke `stroke` are [StrokeAt(stroke).first_chain, ChainsEnd(stroke)).
  std::size_t ChainsEnd(std::size_t stroke) const;
  std::size_t ChainCount() const { return chains_.size(); }
  const Chain& ChainAt(std::size_t chain) const { return chains_[chain]; }
  Point PointAt(std::size_t point) const { return points_[point]; }

 private:
  std::deque<Point> points_;
  std::deque<Chain> chains_;
  std::deque<Stroke> strokes_;
};
