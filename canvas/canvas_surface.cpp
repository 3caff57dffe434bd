#include "canvas/canvas_surface.h"

#include <QTransform>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>

#include "canvas/redraw.h"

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
  const QRect area = ChainArea(polyline_, stroke_.pen, ratio_, size_);
  if (area.isEmpty()) return;
  stroker_.Stroked(polyline_, ratio_, stroked_);
  std::span<const QPolygonF* const> earlier;
  if (kept) {
    try {
      earlier = stroke_.grid.Near(area);
      stroke_.grid.File(stroked_, area);
    } catch (const std::bad_alloc&) {
      GiveUpStrokes();
      earlier = {};
    }
  }
  const StrokeComposer composer(raster_);
  try {
    composer.DrawChain(stroked_, earlier, stroke_.pen, ratio_, area);
  } catch (const std::bad_alloc&) {
    // The union with the chains before may want memory of its own; without them it needs none.
    GiveUpStrokes();
    composer.DrawChain(stroked_, {}, stroke_.pen, ratio_, area);
  }
  stroke_.area |= area;
  dirty_ |= QTransform::fromScale(1 / ratio_, 1 / ratio_).mapRect(QRectF(area)).toAlignedRect();
}

bool CanvasSurface::Keep(std::span<const Drawing::Point> points) {
  try {
    if (!stroke_.kept) {
      drawing_.BeginStroke(stroke_.pen);
      stroke_.kept = true;
    }
    drawing_.AddChain(points, static_cast<std::uint32_t>(extents_.size() - 1));
    return true;
  } catch (const std::bad_alloc&) {
    GiveUpStrokes();
    return false;
  }
}

void CanvasSurface::GiveUpStrokes() {
  if (!keeps_strokes_) return;  // said once
  // Without all of them the drawing cannot be drawn again; their memory is better given back.
  drawing_.Clear();
  stroke_.grid = ChainGrid();
  keeps_strokes_ = false;
  stroke_.kept = false;
  std::fputs(
      "sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the scale it "
      "was drawn at\n",
      stderr);
}

void CanvasSurface::EndStroke() {
  if (!stroke_.area.isEmpty()) StrokeComposer(raster_).ClearCoverage(stroke_.area);
  stroke_.area = QRect();
  stroke_.going = false;
  stroke_.kept = false;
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
  stroke_.area = stroke_area;
  return true;
}
