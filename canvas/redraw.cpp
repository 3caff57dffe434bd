#include "canvas/redraw.h"

#include <QPolygonF>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "canvas/pen.h"
#include "canvas/stroked_chain.h"

namespace {

// Rows go to the threads in bands of this many, in turn: a chain's area (some 40 to 80 rows at
// ratio 2) falls in two or three, so that few threads make its lines ready, and a drawing's
// chains spread over all of them.
constexpr int kShareRows = 32;
static_assert((kShareRows & (kShareRows - 1)) == 0, "a band's rows found by a mask");
// More threads than this gain little: each makes every chain's lines ready for itself.
constexpr unsigned kMostThreads = 8;
// Strokes are made ready until a batch holds this many chains, then drawn; a stroke is never
// cut, so that its chains can each see the ones before.
constexpr std::size_t kBatchChains = 2048;

struct ReadyChain {
  QPolygonF stroked;  // device-independent pixels
  QRect area;
  std::size_t earlier_from, earlier_to;  // in Batch::earlier
};

struct ReadyStroke {
  Drawing::Pen pen;
  std::size_t chains_from, chains_to;  // in Batch::chains
  bool going;
  QRect area;
};

struct Batch {
  std::vector<ReadyChain> chains;
  std::vector<std::size_t> earlier;  // per chain, the chains of its stroke near it, in order
  std::vector<ReadyStroke> strokes;
  bool painted = false;  // a stroke is drawn with a painter: on one thread
  void Clear() {
    chains.clear();
    earlier.clear();
    strokes.clear();
    painted = false;
  }
};

bool AnyRow(const QRect& area, RowShare share) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    if (share.Holds(y)) return true;
    y |= share.rows - 1;  // on to the next band (kShareRows is a power of two)
  }
  return false;
}

// The batch's strokes, in order, into the rows of `share`.
void DrawBatch(const Batch& batch, qreal ratio, const StrokeComposer& composer, RowShare share) {
  std::vector<const QPolygonF*> earlier;
  for (const ReadyStroke& stroke : batch.strokes) {
    // A finished stroke of a solid pen goes straight into the coverage and is blended once at
    // its end; the stroke going on is drawn as it was, to go on.
    const bool direct = !stroke.going && IsSolid(stroke.pen);
    for (std::size_t c = stroke.chains_from; c < stroke.chains_to; ++c) {
      const ReadyChain& chain = batch.chains[c];
      if (!AnyRow(chain.area, share)) continue;
      earlier.clear();
      for (std::size_t e = chain.earlier_from; e < chain.earlier_to; ++e) {
        earlier.push_back(&batch.chains[batch.earlier[e]].stroked);
      }
      if (direct) {
        composer.CoverChain(chain.stroked, earlier, stroke.pen, ratio, chain.area, share);
      } else {
        composer.DrawChain(chain.stroked, earlier, stroke.pen, ratio, chain.area, share);
      }
    }
    if (direct) {
      const QRgb colour = ColourFor(stroke.pen.colour).rgb();
      for (std::size_t c = stroke.chains_from; c < stroke.chains_to; ++c) {
        composer.BlendCoverage(batch.chains[c].area, colour, share);
      }
    } else if (!stroke.going && !stroke.area.isEmpty()) {
      composer.ClearCoverage(stroke.area, share);
    }
  }
}

// As many as the processors this process may run on (Qt counts its affinity), up to kMostThreads.
unsigned ThreadCount() {
  return static_cast<unsigned>(std::clamp(QThread::idealThreadCount(), 1, int(kMostThreads)));
}

// The batch drawn by `threads` threads, this one among them; where no more can be started,
// this one draws the shares left. Throws std::bad_alloc if any ran out of memory.
void DrawShared(const Batch& batch, qreal ratio, Raster& raster, unsigned threads) {
  const StrokeComposer composer(raster);
  if (batch.painted || threads == 1) {
    DrawBatch(batch, ratio, composer, {});
    return;
  }
  const int count = static_cast<int>(threads);
  std::atomic<bool> out_of_memory = false;
  const auto draw = [&](int index) {
    try {
      DrawBatch(batch, ratio, composer, {kShareRows, index, count});
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  int started = 1;
  try {
    for (; started < count; ++started) workers.emplace_back(draw, started);
  } catch (const std::system_error&) {
  }
  draw(0);
  for (int index = started; index < count; ++index) draw(index);
  for (std::thread& worker : workers) worker.join();
  if (out_of_memory) throw std::bad_alloc();
}

}  // namespace

void RedrawStrokes(const RedrawSource& source, qreal ratio, Raster& raster, ChainGrid& grid,
                   QRect& stroke_area) {
  const Drawing& drawing = source.drawing;
  const unsigned threads = ThreadCount();
  ChainStroker stroker(source.thinned);
  QPolygonF pixels;
  Batch batch;
  for (std::size_t s = 0; s < drawing.StrokeCount(); ++s) {
    const Drawing::Stroke& stroke = drawing.StrokeAt(s);
    ReadyStroke ready{stroke.pen, batch.chains.size(), 0,
                      source.last_going && s + 1 == drawing.StrokeCount(), QRect()};
    grid.Clear();
    for (std::size_t c = stroke.first_chain; c < drawing.ChainsEnd(s); ++c) {
      ChainPixels(drawing, c, source.dpi, pixels);
      const QRect area =
          ChainArea(pixels, stroke.pen, ratio, source.extents[drawing.ChainAt(c).extent]);
      if (area.isEmpty()) continue;
      ReadyChain& chain = batch.chains.emplace_back();
      stroker.Stroked(pixels, ratio, chain.stroked);
      chain.area = area;
      // The grid numbers the stroke's chains as they are filed, as they are made ready here.
      chain.earlier_from = batch.earlier.size();
      for (const std::uint32_t filed : grid.NearChains(area)) {
        batch.earlier.push_back(ready.chains_from + filed);
      }
      chain.earlier_to = batch.earlier.size();
      grid.File(area, static_cast<std::uint32_t>(c));
      ready.area |= area;
    }
    ready.chains_to = batch.chains.size();
    batch.painted = batch.painted || !IsSolid(stroke.pen);
    batch.strokes.push_back(ready);
    stroke_area = ready.area;
    if (batch.chains.size() >= kBatchChains || s + 1 == drawing.StrokeCount()) {
      DrawShared(batch, ratio, raster, threads);
      batch.Clear();
    }
  }
  if (!source.last_going) {
    grid.Clear();
    stroke_area = QRect();
  }
}
