#pragma once

#include <QImage>
#include <QPolygonF>
#include <QRect>

#include <span>
#include <vector>

#include "canvas/coverage_mask.h"

// Writes the coverage of a solid pen's stroke along `polyline` (device-independent pixels, pen
// `width` wide, drawn at `ratio` device pixels to each) into the pixels of `mask` within
// `area`: each pixel keeps the larger of what it had and the stroke's coverage of it, 0 to 255.
// Joins and ends are round: the stroke is every point within half the pen of the polyline, and
// a pixel that several of its lines cover in parts gets the part their union covers. Pixels
// outside `area` are left as they are, and those inside get the same as with any other area.
//
// Preconditions: `mask` is Format_Alpha8 (and not shared), `area` lies within it, `width` and
// `ratio` are finite and positive. Points that are not finite draw nothing.
void StrokeCoverage(const QPolygonF& polyline, qreal width, qreal ratio, QImage& mask,
                    const QRect& area);

// The same, where `earlier` holds polylines of the same stroke drawn before this one (in the
// same units) that may reach into `area`: a pixel that lines of both cover in parts is given
// the part that the stroke as a whole covers, so that the largest of the two calls' coverages
// is the stroke's. Pixels that only `earlier` reaches are left as they are, since they were
// written when those lines were drawn. Only the rows that `share` holds are written.
// `stroke_so_far`, if given, is the stroke's coverage from those earlier polylines (the most
// any of them gave each pixel, as the canvas keeps it; it may be `mask` itself): pixels it holds
// whole are left as they are, and the earlier lines are not looked at where it holds nothing.
// `written`, if given, holds a span per row of the area: each row that `share` holds is set to
// the columns it may have written (from > to for none); the others are left as they are.
void StrokeCoverage(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                    qreal width, qreal ratio, const CoverageMask& mask, const QRect& area,
                    RowShare share = {}, const CoverageMask* stroke_so_far = nullptr,
                    std::vector<ColumnSpan>* written = nullptr);
void StrokeCoverage(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                    qreal width, qreal ratio, QImage& mask, const QRect& area);
