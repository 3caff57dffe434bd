#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// The canvas's image at one device pixel ratio, and per pixel of it what composing a stroke
// takes: the pen's colour replaces the pixels, each keeping the largest coverage any chain of
// the stroke gave it, blended against the pixel as it was before the stroke, so that where two
// chains meet the antialiased edges are not painted twice.
struct Raster {
  QImage image;     // Format_RGB32: what the window shows
  QImage coverage;  // Format_Alpha8: the most any chain of the stroke going on covered a pixel
  QImage under;     // Format_RGB32: a pixel the stroke has covered, as it was before
  QImage piece;     // Format_Alpha8: one chain's coverage, as it is drawn
};

// A raster of `pixels` at `ratio`, its image all `background`: false, with `raster` unchanged,
// if it cannot be had. Every buffer is written once, so that its memory is mapped before
// strokes need it.
bool AllocateRaster(Raster& raster, QSize pixels, qreal ratio, QColor background);

// The raster grown to `pixels`, what it holds kept where it was and the new part `background`
// (the stroke's coverage and the pixels under it come along, so that it can go on): false,
// changing nothing, if it cannot be.
bool GrowRaster(Raster& raster, QSize pixels, QColor background);
