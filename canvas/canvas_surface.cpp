#include "canvas/canvas_surface.h"

#include <QTransform>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>

#include "canvas/address_space.h"
#include "canvas/redraw.h"

namespace {

// What the canvas holds a device pixel: its image, the coverage, the pixels under the stroke
// and a chain's piece (4 + 1 + 4 + 1 bytes).
constexpr std::size_t kRasterBytesPerPixel = 10;
// What a point kept costs while its stroke goes on, with the stroke's grid of chains (some
// 440 bytes a sample, of 16 points); the grid, copied as it grows, may ask for as much again.
constexpr std::size_t kStrokeBytesPerPoint = 32;
// Kept free of the drawing's strokes, for the chains of a stroke once they are given up: a
// stroke of some 4,000 samples is still joined, and drawn, as it would have been.
constexpr std::size_t kRoomToJoinChains = 2 << 20;
// The address space is looked at again once half of what was left past the room for others
// may have been kept, but never more than so many points apart: it costs a read of the
// process's mappings.
constexpr std::size_t kFewestPointsBetweenLooks = 256;
constexpr std::size_t kMostPointsBetweenLooks = 65536;

std::size_t RasterBytes(QSize pixels) {
  return std::size_t(pixels.width()) * std::size_t(pixels.height()) * kRasterBytesPerPixel;
}

}  // namespace

CanvasSurface::CanvasSurface(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background)
    : background_(background), dpi_(dpi) {
  // A ratio that cannot be drawn at is no screen's real one: the window's own pixels will do.
  const qreal ratio = UsableRatio(pixel_ratio, size) ? pixel_ratio : 1;
  if (UsableRatio(ratio, size) && AllocateRaster(raster_, size * ratio, ratio, background_)) {
    ratio_ = ratio;
    size_ = size;
    extents_.push_back(size);
  }
}

bool CanvasSurface::UsableRatio(qreal ratio, QSize size) {
  return std::isfinite(ratio) && ratio > 0 && !size.isEmpty() &&
         size.width() * ratio <= kMaxDevicePixels && size.height() * ratio <= kMaxDevicePixels;
}

void CanvasSurface::SetDrawStyle(std::int16_t style) {
  if (style != style_) StrokeChain();
  style_ = style;
}

void CanvasSurface::SetDrawWidth(std::int16_t width) {
  if (width != width_) StrokeChain();
  width_ = width;
}

void CanvasSurface::Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) {
  const Pen pen{colour, width_, style_};
  // Exact comparison in centimetres: only a line that starts where the last one ended, with
  // the same pen, continues the stroke.
  const bool continues =
      stroke_.going && pen == stroke_.pen && x1 == stroke_.end_x && y1 == stroke_.end_y;
  if (!continues) {
    StrokeChain();
    EndStroke();
    stroke_.going = true;
    stroke_.pen = pen;
  }
  const auto pixels = [&](float x, float y) {
    return QPointF(units::CentimetresToPixels(x, dpi_.x), units::CentimetresToPixels(y, dpi_.y));
  };
  if (pending_.pixels.isEmpty()) {
    pending_.pixels << pixels(x1, y1);
    pending_.given.push_back({x1, y1});
  }
  pending_.pixels << pixels(x2, y2);
  pending_.given.push_back({x2, y2});
  stroke_.end_x = x2;
  stroke_.end_y = y2;
}

QRect CanvasSurface::Flush() {
  StrokeChain();
  const QRect dirty = dirty_;
  dirty_ = QRect();
  return dirty;
}

void CanvasSurface::StrokeChain() {
  if (pending_.pixels.isEmpty()) return;
  // What is kept is what is stroked, at this ratio and at any other.
  kept_.clear();
  polyline_.clear();
  if (flatness_ > 0) {
    for (const qsizetype i : simplifier_.KeptIndices(pending_.pixels, flatness_)) {
      kept_.push_back(pending_.given[i]);
      polyline_ << pending_.pixels[i];
    }
  } else {
    kept_ = pending_.given;
    polyline_ = pending_.pixels;
  }
  pending_.pixels.clear();
  pending_.given.clear();
  // Whether a chain is kept does not depend on the ratio, so that what is kept is what drawing
  // at any ratio from the start would keep; it is drawn where it touches the image.
  if (!NearCanvas(polyline_, stroke_.pen, size_)) return;
  const bool kept = keeps_strokes_ && Keep(kept_);
  // Once the strokes are given up, the stroke going on still joins its chains within the
  // room kept for that, and is drawn as it would have been.
  const bool joins =
      kept || (!keeps_strokes_ && stroke_.joins &&
               (stroke_.points + kept_.size()) * kStrokeBytesPerPoint <= kRoomToJoinChains);
  if (!joins) StopJoining();
  const QRect area = ChainArea(polyline_, stroke_.pen, ratio_, size_);
  if (area.isEmpty()) return;
  stroker_.Stroked(polyline_, ratio_, stroked_);
  std::span<const QPolygonF* const> earlier;
  if (joins) {
    try {
      earlier = stroke_.grid.Near(area);
      stroke_.grid.File(stroked_, area);
      if (!kept) stroke_.points += kept_.size();
    } catch (const std::bad_alloc&) {
      GiveUpStrokes();
      StopJoining();
      earlier = {};
    }
  }
  const StrokeComposer composer(raster_);
  try {
    composer.DrawChain(stroked_, earlier, stroke_.pen, ratio_, area);
  } catch (const std::bad_alloc&) {
    // The union with the chains before may want memory of its own; without them it needs none.
    GiveUpStrokes();
    StopJoining();
    composer.DrawChain(stroked_, {}, stroke_.pen, ratio_, area);
  }
  stroke_.area |= area;
  dirty_ |= QTransform::fromScale(1 / ratio_, 1 / ratio_).mapRect(QRectF(area)).toAlignedRect();
}

bool CanvasSurface::Keep(std::span<const Drawing::Point> points) {
  if (!StrokesMayGrow(points.size())) {
    GiveUpStrokes();
    return false;
  }
  try {
    if (!stroke_.kept) {
      drawing_.BeginStroke(stroke_.pen);
      stroke_.kept = true;
    }
    drawing_.AddChain(points, static_cast<std::uint32_t>(extents_.size() - 1));
    stroke_.points += points.size();
    return true;
  } catch (const std::bad_alloc&) {
    GiveUpStrokes();
    return false;
  }
}

bool CanvasSurface::StrokesMayGrow(std::size_t points) {
  if (points < points_before_look_) {
    points_before_look_ -= points;
    return true;
  }
  const std::size_t left = AddressSpaceLeft();
  // Besides these points, the stroke's grid may copy itself at once.
  const std::size_t wanted =
      left_for_others_ + kRoomToJoinChains + (stroke_.points + points) * kStrokeBytesPerPoint;
  if (left < wanted) return false;
  points_before_look_ = std::clamp((left - wanted) / 2 / kStrokeBytesPerPoint,
                                   kFewestPointsBetweenLooks, kMostPointsBetweenLooks);
  return true;
}

bool CanvasSurface::AddressSpaceFor(std::size_t bytes, std::size_t given_back) const {
  const std::size_t left = AddressSpaceLeft();
  if (left < bytes) return false;
  return given_back >= left_for_others_ || left - bytes >= left_for_others_ - given_back;
}

void CanvasSurface::GiveUpStrokes() {
  if (!keeps_strokes_) return;  // said once
  // Without all of them the drawing cannot be drawn again; their memory is better given back.
  drawing_.Clear();
  keeps_strokes_ = false;
  stroke_.kept = false;
  points_before_look_ = 0;
  std::fputs(
      "sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the scale it "
      "was drawn at\n",
      stderr);
}

void CanvasSurface::StopJoining() {
  if (!stroke_.joins) return;
  stroke_.grid = ChainGrid();
  stroke_.joins = false;
}

void CanvasSurface::EndStroke() {
  if (!stroke_.area.isEmpty()) StrokeComposer(raster_).ClearCoverage(stroke_.area);
  stroke_.area = QRect();
  stroke_.going = false;
  stroke_.kept = false;
  stroke_.points = 0;
  stroke_.joins = true;
  stroke_.grid.Clear();
}

void CanvasSurface::EnsureSize(QSize size, QSize limit) {
  const QSize wanted = size.boundedTo(limit).expandedTo(size_);
  if (wanted == size_ || !IsValid()) return;
  if (!UsableRatio(ratio_, wanted)) return;
  try {
    extents_.reserve(extents_.size() + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!AddressSpaceFor(RasterBytes(wanted * ratio_), RasterBytes(size_ * ratio_))) return;
  if (!GrowRaster(raster_, wanted * ratio_, background_)) return;
  extents_.push_back(wanted);
  size_ = wanted;
}

void CanvasSurface::SetDevicePixelRatio(qreal ratio) {
  if (!IsValid()) return;
  if (ratio == ratio_) {
    refused_ratio_ = 0;  // back where it was: another try may find the memory
    return;
  }
  if (!keeps_strokes_ || ratio == refused_ratio_ || !UsableRatio(ratio, size_)) return;
  // Drawn aside, so that the canvas is unchanged if memory runs out on the way.
  Raster next;
  ChainGrid grid;
  QRect stroke_area;
  try {
    if (!AddressSpaceFor(RasterBytes(size_ * ratio), RasterBytes(size_ * ratio_))) {
      throw std::bad_alloc();
    }
    if (!AllocateRaster(next, size_ * ratio, ratio, background_)) throw std::bad_alloc();
    RedrawStrokes({drawing_, extents_, dpi_, flatness_ > 0, stroke_.kept}, ratio, next, grid,
                  stroke_area);
  } catch (const std::bad_alloc&) {
    refused_ratio_ = ratio;
    return;
  }
  raster_ = std::move(next);
  ratio_ = ratio;
  stroke_.grid = std::move(grid);
  stroke_.area = stroke_area;
  refused_ratio_ = 0;
}
