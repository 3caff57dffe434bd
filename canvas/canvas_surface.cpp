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
// What a point kept may cost while its stroke goes on, with the stroke's grid of chains (some
// 200 bytes a sample of 16 points in all, more once the grid keeps the chains' polylines past
// the strokes given up), and the grid's lists, copied as they grow, as much again.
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
    reach_ = size;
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
  if (pending_.pixels.empty()) {
    pending_.pixels.push_back(pixels(x1, y1));
    pending_.given.push_back({x1, y1});
  }
  pending_.pixels.push_back(pixels(x2, y2));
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

void CanvasSurface::ThinPending() {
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
    for (const QPointF p : pending_.pixels) polyline_ << p;
  }
  pending_.pixels.clear();
  pending_.given.clear();
}

void CanvasSurface::StrokeChain() {
  if (pending_.pixels.empty()) return;
  ThinPending();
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
  const bool filed = joins && FileChain(area, kept, earlier);
  const StrokeComposer composer(raster_);
  try {
    composer.DrawChain(stroked_, earlier, stroke_.pen, ratio_, area);
  } catch (const std::bad_alloc&) {
    // The union with the chains before may want memory of its own; without them it needs none.
    GiveUpStrokes();
    StopJoining();
    composer.DrawChain(stroked_, {}, stroke_.pen, ratio_, area);
  }
  if (filed && stroke_.joins) Remember(stroked_);
  stroke_.area |= area;
  dirty_ |= QTransform::fromScale(1 / ratio_, 1 / ratio_).mapRect(QRectF(area)).toAlignedRect();
}

bool CanvasSurface::FileChain(const QRect& area, bool kept,
                              std::span<const QPolygonF* const>& earlier) {
  try {
    earlier = NearPolylines(area);
    // Once the strokes are given up, the grid keeps what the chain was stroked along.
    if (kept) {
      stroke_.grid.File(area, static_cast<std::uint32_t>(drawing_.ChainCount() - 1));
    } else {
      stroke_.grid.File(area, ChainGrid::kNotKept, &stroked_);
      stroke_.points += kept_.size();
    }
    return true;
  } catch (const std::bad_alloc&) {
    GiveUpStrokes();
    StopJoining();
    earlier = {};
    return false;
  }
}

void CanvasSurface::Remember(const QPolygonF& stroked) {
  // Once drawn, since the chains near this one may be in the slot it takes.
  const auto filed = static_cast<std::uint32_t>(stroke_.grid.Count() - 1);
  auto& slot = stroke_.made[filed % kMadeSlots];
  slot.filed = kNoneMade;
  // Copied, not shared, so that stroking the next chain into stroked_ allocates nothing. What
  // cannot be kept so is made again from the drawing when it is wanted.
  try {
    slot.stroked.resize(stroked.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  std::copy(stroked.cbegin(), stroked.cend(), slot.stroked.begin());
  slot.filed = filed;
}

void CanvasSurface::ForgetMade() {
  for (auto& slot : stroke_.made) slot.filed = kNoneMade;
}

std::span<const QPolygonF* const> CanvasSurface::NearPolylines(const QRect& area) {
  const std::span<const std::uint32_t> chains = stroke_.grid.NearChains(area);
  if (near_made_.size() < chains.size()) near_made_.resize(chains.size());
  near_.clear();
  if (++stroke_.look_up == 0) {
    for (auto& slot : stroke_.made) slot.look_up = 0;
    stroke_.look_up = 1;
  }
  for (std::size_t i = 0; i < chains.size(); ++i) {
    const std::uint32_t chain = chains[i];
    auto& slot = stroke_.made[chain % kMadeSlots];
    if (slot.filed != chain) {
      // A slot that holds another chain given now stays as it is.
      const bool in_slot = slot.look_up != stroke_.look_up;
      QPolygonF& made = in_slot ? slot.stroked : near_made_[i];
      if (in_slot) slot.filed = kNoneMade;
      if (stroke_.grid.Keeps(chain)) {
        stroke_.grid.PolylineOf(chain, made);
      } else {
        ChainPixels(drawing_, stroke_.grid.ChainOf(chain), dpi_, near_pixels_);
        stroker_.Stroked(near_pixels_, ratio_, made);
      }
      if (!in_slot) {
        near_.push_back(&made);
        continue;
      }
      slot.filed = chain;
    }
    slot.look_up = stroke_.look_up;
    near_.push_back(&slot.stroked);
  }
  return near_;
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
  // The stroke going on keeps joining its chains, if they fit the room kept for that: their
  // polylines are kept in its grid, since the drawing will have them no more.
  if (stroke_.joins && stroke_.points * kStrokeBytesPerPoint <= kRoomToJoinChains) {
    try {
      for (std::uint32_t filed = 0; filed < stroke_.grid.Count(); ++filed) {
        if (stroke_.grid.Keeps(filed)) continue;
        ChainPixels(drawing_, stroke_.grid.ChainOf(filed), dpi_, near_pixels_);
        stroker_.Stroked(near_pixels_, ratio_, stroked_spare_);
        stroke_.grid.Keep(filed, stroked_spare_);
      }
    } catch (const std::bad_alloc&) {
      StopJoining();
    }
  } else {
    StopJoining();
  }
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
  ForgetMade();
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
  ForgetMade();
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
  // Past a size given up at a ratio change, strokes drawn before reach again.
  const bool reaches_past = reach_.width() > size_.width() || reach_.height() > size_.height();
  if (reaches_past ? !keeps_strokes_ || !Redraw(ratio_, wanted)
                   : !GrowRaster(raster_, wanted * ratio_, background_)) {
    return;
  }
  extents_.push_back(wanted);
  reach_ = reach_.expandedTo(wanted);
  size_ = wanted;
}

void CanvasSurface::SetDevicePixelRatio(qreal ratio) { SetDevicePixelRatio(ratio, size_); }

void CanvasSurface::SetDevicePixelRatio(qreal ratio, QSize size) {
  if (!IsValid()) return;
  if (ratio == ratio_) {
    refused_ratio_ = 0;  // back where it was: another try may find the memory
    return;
  }
  if (size.isEmpty()) size = size_;
  if (!keeps_strokes_ || ratio == refused_ratio_ || !UsableRatio(ratio, size)) return;
  const bool new_extent = size != size_;
  try {
    if (new_extent) extents_.reserve(extents_.size() + 1);
    if (!AddressSpaceFor(RasterBytes(size * ratio), RasterBytes(size_ * ratio_))) {
      throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    refused_ratio_ = ratio;
    return;
  }
  if (!Redraw(ratio, size)) {
    refused_ratio_ = ratio;
    return;
  }
  if (new_extent) extents_.push_back(size);
  reach_ = reach_.expandedTo(size);
  size_ = size;
  refused_ratio_ = 0;
}

bool CanvasSurface::Redraw(qreal ratio, QSize size) {
  // Drawn aside, so that the canvas is unchanged if memory runs out on the way; each chain cut
  // to the new image as well as to the canvas it was drawn on.
  Raster next;
  ChainGrid grid;
  QRect stroke_area;
  try {
    std::vector<QSize> extents(extents_.begin(), extents_.end());
    for (QSize& extent : extents) extent = extent.boundedTo(size);
    if (!AllocateRaster(next, size * ratio, ratio, background_)) return false;
    RedrawStrokes({drawing_, extents, dpi_, flatness_ > 0, stroke_.kept}, ratio, next, grid,
                  stroke_area);
  } catch (const std::bad_alloc&) {
    return false;
  }
  raster_ = std::move(next);
  ratio_ = ratio;
  stroke_.grid = std::move(grid);
  ForgetMade();  // stroked at the ratio before
  stroke_.area = stroke_area;
  ++redraws_;
  return true;
}
