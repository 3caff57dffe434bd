#pragma once

#include <QRect>
#include <QSize>

#include <span>

#include "canvas/chain_grid.h"
#include "canvas/drawing.h"
#include "canvas/raster.h"
#include "canvas/stroke_composer.h"
#include "canvas/units.h"

// What the canvas needs to draw its drawing again.
struct RedrawSource {
  const Drawing& drawing;
  std::span<const QSize> extents;  // the canvas's sizes as it grew, which chains number
  units::Dpi dpi;
  bool thinned;     // as ChainStroker's
  bool last_going;  // the drawing's last stroke is going on
};

// Draws the whole drawing into `raster`, a fresh one at `ratio`, as drawing its strokes there
// one by one from the start would have, to the bit. The stroke going on, if any, is left going
// on: its chains filed in `grid` and the pixels it covered in `stroke_area` (both left empty
// otherwise). The strokes are made ready in turn on the calling thread and drawn by several
// threads at once, each into its own share of the rows; what a pixel gets depends only on the
// strokes, so the share does not change it. Throws std::bad_alloc if memory runs out.
void RedrawStrokes(const RedrawSource& source, qreal ratio, Raster& raster, ChainGrid& grid,
                   QRect& stroke_area);
