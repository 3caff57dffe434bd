#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "canvas/chain_grid.h"
#include "canvas/drawing.h"
#include "canvas/polyline_simplifier.h"
#include "canvas/raster.h"
#include "canvas/stroke_composer.h"
#include "canvas/stroked_chain.h"
#include "canvas/units.h"
#include "sketch/drawing_surface.h"

// The drawing surface of the window: lines go into a retained image of the client area, which
// is what the window shows. Lines that continue one another with the same pen are collected and
// stroked as one polyline, a chain, when Flush is called, which draws them as one clean curve
// (and is several times cheaper than stroking each piece on its own). A stroke goes on across
// flushes for as long as its lines continue one another; how its chains compose is Raster's.
//
// The drawing is kept as its strokes (`Drawing`), and the image is made from them at the device
// pixel ratio it is shown at: at a new ratio it is drawn again from them, as it would have been
// drawn there from the start.
class CanvasSurface : public sketch::DrawingSurface {
 public:
  // `dpi` converts centimetres to the image's device-independent pixels; `pixel_ratio` is the
  // device pixel ratio of the window's screen, so lines are crisp at its resolution.
  CanvasSurface(QSize size, units::Dpi dpi, qreal pixel_ratio, QColor background);

  void SetDrawStyle(std::int16_t style) override;
  void SetDrawWidth(std::int16_t width) override;
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue colour) override;

  // How far, in device-independent pixels, the polyline kept for a chain may stray from its
  // lines; kThinning unless set. At 0, every line's end is kept and stroked.
  void SetFlatness(qreal pixels) {
    flatness_ = pixels;
    stroker_ = ChainStroker(pixels > 0);
  }
  // A sixty-fourth of a device pixel at ratio 3, the finest of the usual screens, and the same
  // at every ratio, so that what is kept does not depend on where it was drawn.
  static constexpr qreal kThinning = 1.0 / 192;

  // Strokes the collected lines into the image and returns the rectangle they touched, in
  // device-independent pixels, to be repainted; an empty one when nothing was drawn.
  QRect Flush();

  // Makes room for a client area of `size`, but never past `limit`, what the window's screens
  // can show. Growing fills the new part with the background, and what was drawn before stays
  // within the size it was drawn on; shrinking keeps what is outside, so it shows again when the
  // window grows back. A stroke goes on across it. If the larger image cannot be had, the canvas
  // keeps what it has.
  void EnsureSize(QSize size, QSize limit);

  // Follows a new device pixel ratio: the drawing is drawn again from its strokes at the new
  // resolution, exactly as drawing it there from the start would have, and a stroke going on
  // goes on. Centimetres keep their size in device-independent pixels, so what is drawn keeps
  // its size and place. A ratio that is not finite and positive, that would make the image
  // larger than kMaxDevicePixels across, or whose image cannot be had, is not taken (the last
  // is tried again once the ratio has changed); nor is any once the strokes could not be kept.
  void SetDevicePixelRatio(qreal ratio);
  // The same, with the image made for a client area of `size` at the new ratio, smaller or
  // larger than before: what the window will show there. What falls outside it is drawn again
  // from the strokes if the canvas grows back.
  void SetDevicePixelRatio(qreal ratio, QSize size);

  // Whether `ratio` can be drawn at for a canvas of `size`.
  static bool UsableRatio(qreal ratio, QSize size);
  // The most device pixels the image may have across or down, as many as a window may have.
  static constexpr int kMaxDevicePixels = 32767;

  // False when the image could not be had at all: the canvas then draws nothing.
  bool IsValid() const { return !raster_.image.isNull(); }
  const QImage& Image() const { return raster_.image; }
  // The size of the client area the image covers, in device-independent pixels.
  QSize Size() const { return size_; }
  units::Dpi Dpi() const { return dpi_; }
  // The address space the canvas leaves to the rest of the program under the process's limit
  // (RLIMIT_AS), 0 unless set: it keeps no more strokes, and grows its image no more, where that
  // would leave less, so that what others need to go on drawing is still there.
  void LeaveAddressSpace(std::size_t bytes) { left_for_others_ = bytes; }

  // False once memory ran out for the strokes, or the address space left to others was
  // reached: the drawing is then only its image, which stays at its ratio. Said once on
  // standard error.
  bool KeepsStrokes() const { return keeps_strokes_; }
  // How many times the drawing has been drawn again from its strokes, at a new ratio.
  std::size_t RedrawCount() const { return redraws_; }
  const Drawing& Strokes() const { return drawing_; }

 private:
  using Pen = Drawing::Pen;

  // Keeps the chain just drawn: false, and the strokes given up, if there is no memory for it.
  bool Keep(std::span<const Drawing::Point> points);
  // Whether the strokes may grow by `points` and leave what others need, and the room to join
  // a stroke's chains once they are given up: looked at more often as they near it.
  bool StrokesMayGrow(std::size_t points);
  // The stroke going on draws its next chains without those before (which the grid held).
  void StopJoining();
  // Whether `bytes` more can be mapped, held at once with what they replace, and the address
  // space left to others still free once that, `given_back`, is given back.
  bool AddressSpaceFor(std::size_t bytes, std::size_t given_back) const;
  void GiveUpStrokes();
  // Thins the lines collected since the last flush into kept_, as given, and polyline_.
  void ThinPending();
  void StrokeChain();
  // Files the chain just thinned, of `area`, in the stroke's grid, with the polylines of the
  // chains near it into `earlier`: false, and the strokes given up, if memory runs out.
  bool FileChain(const QRect& area, bool kept, std::span<const QPolygonF* const>& earlier);
  void EndStroke();
  // Draws the drawing again into an image of `size` at `ratio`, which it then has: false, the
  // canvas unchanged, if memory runs out on the way.
  bool Redraw(qreal ratio, QSize size);
  // The stroked polylines of the stroke's chains whose areas meet `area`, in the order drawn:
  // those in their slots as they were, the others made again from the drawing as they were
  // made then, and kept in their slots where no other chain given now holds it.
  std::span<const QPolygonF* const> NearPolylines(const QRect& area);
  // Keeps the chain just drawn and filed as stroked, in its slot of those made.
  void Remember(const QPolygonF& stroked);
  // Forgets the polylines made, as the grid's chains or the ratio they were stroked at change.
  void ForgetMade();
  static constexpr std::size_t kMadeSlots = 64;
  static constexpr std::uint32_t kNoneMade = 0xFFFFFFFF;

  Raster raster_;
  qreal ratio_ = 1;
  QSize size_;
  qreal refused_ratio_ = 0;  // whose image could not be had: not tried again at once
  QColor background_;
  const units::Dpi dpi_;

  Drawing drawing_;
  std::vector<QSize> extents_;  // the canvas's sizes, as it changed; chains number them
  QSize reach_;                 // the largest of them, which the strokes may reach
  bool keeps_strokes_ = true;
  std::size_t redraws_ = 0;
  std::size_t left_for_others_ = 0;
  std::size_t points_before_look_ = 0;  // kept before the address space is looked at again

  std::int16_t style_ = 0;
  std::int16_t width_ = 1;
  // The lines collected since the last flush, one chain: their end points in device-independent
  // pixels and as given.
  struct PendingChain {
    std::vector<QPointF> pixels;
    std::vector<Drawing::Point> given;
  } pending_;
  PolylineSimplifier simplifier_;
  qreal flatness_ = kThinning;
  ChainStroker stroker_;
  // The stroke going on, which the next line may continue.
  struct StrokeGoingOn {
    bool going = false;
    Pen pen{};
    bool kept = false;       // it is the drawing's last stroke
    std::size_t points = 0;  // kept of it, or filed in its grid
    bool joins = true;       // its chains are filed in the grid and joined to those before
    float end_x = 0;         // where its last line ended, in centimetres
    float end_y = 0;
    QRect area;      // the image pixels it has covered
    ChainGrid grid;  // its chains drawn so far
    // The polylines its chains were stroked along, each in the slot its order filed in falls
    // in: the chains near a new one are mostly the last ones, or those a stroke going over
    // itself has just been near, so that they need not be made again from the drawing.
    struct Made {
      std::uint32_t filed = kNoneMade;
      std::uint32_t look_up = 0;  // the last NearPolylines that gave it
      QPolygonF stroked;
    };
    std::array<Made, kMadeSlots> made;
    std::uint32_t look_up = 0;
  } stroke_;
  QRect dirty_;

  // Scratch, kept from one chain to the next.
  std::vector<Drawing::Point> kept_;
  QPolygonF polyline_;  // a chain's kept points, in device-independent pixels
  QPolygonF stroked_;
  QPolygonF near_pixels_;
  QPolygonF stroked_spare_;
  std::vector<QPolygonF> near_made_;
  std::vector<const QPolygonF*> near_;
};
