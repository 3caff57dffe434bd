#include "canvas/stroke_coverage.h"

#include <QPointF>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "canvas/cell_union.h"
#include "canvas/pixel_coverage.h"
#include "canvas/stroke_lines.h"

// The method. The stroke of one line from A to B is every point within r, half the pen, of the
// segment AB: a rectangle with a half disc at each end. Take a pixel whose centre P lies at
// distance d from the segment, with Q the segment's point nearest to P and n the unit normal
// from Q towards P. Near the pixel, the stroke is taken to be the band of points whose offset
// along n from Q lies within r: that is exact where the whole square lies beside the segment,
// and past its ends it is the band tangent to the end's disc. The pixel's coverage is the part
// of its unit square inside that band.
//
// That part follows from how the square's area spreads along n. The offset along n of a point
// spread evenly over the square is the sum of two even offsets, of widths a = |n.x| and
// b = |n.y|, so its density is a trapezoid over [-(a+b)/2, (a+b)/2], flat over [-|a-b|/2,
// |a-b|/2]. With F(s) the area on the near side of the line at offset s from the centre
// (AreaBelow), the band [-d-r, -d+r] covers F(r - d) - F(-r - d) of the pixel. A disc's rim is
// taken as its tangent less the rim's mean shortfall over the pixel (RimShortfall), which
// counts only as much of the arc as the stroke's boundary follows there.
//
// Where several lines cover parts of one pixel, the stroke covers their union. The lines are
// taken in order, and each pixel remembers the first that covered part of it:
//  - A later line that covers part of it too, and whose heading differs from that first line's
//    by at most kGentleTurn along a run of gentle turns (a smooth curve's joints), gives the
//    pixel the larger part. Their edges are near-straight within the pixel and at most
//    b = 2 kGentleTurn apart in direction: where they do not cross inside it, one part holds
//    the other; where they cross, the union exceeds the larger part by the smaller of the two
//    opposite wedges between them, each at most b/2 times the square of its reach from the
//    crossing, and the two reaches add up to at most the diagonal, sqrt(2): by at most b / 4,
//    kGentleTurn / 2 of the pixel.
//  - Any other such pair makes the pixel contested: a sharp turn, a stroke crossing or coming
//    back along itself, short lines turning every way. So does a pixel whose square reaches past
//    an end that is free or where the stroke turns more than gently: it holds part of the end's
//    disc, whose rim no band follows across a pixel, and part of what the next line covers,
//    even where the pixel's centre lies before that line's start. Where the turn is moderate
//    and the pen at least two pixels wide, JointLevel finds the union instead. A contested
//    pixel is split into k x k cells, k at least sqrt(2) / r, so that a cell reaches at most
//    r/2 from its centre, and at least sqrt(kRimBound / r). In each cell every line near it is
//    taken as its tangent half-plane, as above (the far edge misses the cell); the cell's covered
//    part is then exactly the union of those half-planes: the cell less the convex polygon outside
//    all of them (Sutherland and Hodgman's clipping). The cells' parts add up to the pixel's.
//    What remains is a disc's rim against its tangent within a cell of side s = 1/k: at most
//    s^3 / (6 sqrt(2) r) of the pixel's area before the rim's shortfall s^2 / 24r is taken off,
//    in the 2k or so cells a rim crosses, so below 0.24 / (k^2 r) of the pixel, which kRimBound
//    keeps below 9.6 levels of grey over white, and much less after. And a line's edge is taken
//    straight past its end by at most the cell's reach.
// Lines of the same stroke drawn earlier count for both rules, and their parts count towards
// the larger part, but they write nothing themselves: a pixel is written only where a drawn
// line reaches it. An earlier line that the drawn ones go on from has no free end there.
//
// Invariants: a pixel whose centre is farther than r + sqrt(1/2) from every line is not
// written (no corner of it reaches the stroke), coverage never exceeds 255, a pixel is only
// ever raised, only pixels of the area are read or written, and what a pixel gets does not
// depend on the area.

namespace {

using namespace coverage;

// What a pixel of the row being drawn has had from the lines so far.
constexpr std::uint32_t kUntouched = 0;
constexpr std::uint32_t kContested = 0xFFFFFFFF;  // otherwise the first line's index + 1

// A line that reaches the row being drawn, and the columns within its reach there.
struct RowLine {
  std::uint32_t index;
  int from, to;
};

// Buffers kept from one stroke to the next, so that a stroke allocates nothing once warm.
struct Scratch {
  std::vector<Line> lines;
  std::vector<std::uint32_t> first;       // per column of the area, in the row being drawn
  std::vector<uchar> held;                // per column: the most an earlier line gave it
  std::vector<uchar> so_far;              // per column: the stroke's coverage before this call
  std::vector<int> contested;             // columns of the row being drawn
  std::vector<const Line*> near;          // lines near a contested pixel
  std::vector<std::uint32_t> active;      // lines that may reach the area
  std::vector<int> row_starts;            // per row drawn, where its lines begin in row_active
  std::vector<std::uint32_t> row_active;  // the active lines that reach each row, in order
  std::vector<RowLine> row_lines;         // the row being drawn's, with their columns
  CellBuffers cells;
  std::vector<const QPolygonF*> joined;  // the earlier polylines the drawn one goes on from
  std::vector<const QPolygonF*> nearby;  // those that may share its pixels
  std::vector<uchar> tiles;
};

}  // namespace

void StrokeCoverage(const QPolygonF& polyline, qreal width, qreal ratio, QImage& mask,
                    const QRect& area) {
  StrokeCoverage(polyline, {}, width, ratio, CoverageMask(mask), area);
}

void StrokeCoverage(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                    qreal width, qreal ratio, QImage& mask, const QRect& area) {
  StrokeCoverage(polyline, earlier, width, ratio, CoverageMask(mask), area);
}

namespace {

// What a pixel of the row being drawn has had from the lines so far, beside kUntouched,
// kContested and a line's index + 1: left for the pass with the earlier lines.
constexpr std::uint32_t kDeferred = 0xFFFFFFFE;

// One call's work: the stroke's lines, the rows they reach, and what each row's pixels had.
class ChainScan {
 public:
  ChainScan(qreal width, qreal ratio, const CoverageMask& mask, const QRect& area, RowShare share,
            const CoverageMask* stroke_so_far, std::vector<ColumnSpan>* written, Scratch& scratch)
      : r_(0.5 * width * ratio),
        reach_(r_ + kHalfDiagonal),
        reach2_(reach_ * reach_),
        whole2_(r_ > kHalfDiagonal ? (r_ - kHalfDiagonal) * (r_ - kHalfDiagonal) : -1),
        narrow_(r_ < kNarrow),
        inv_r_(1 / r_),
        cells_(CellsAcross(r_)),
        ratio_(ratio),
        mask_(mask),
        area_(area),
        share_(share),
        stroke_so_far_(stroke_so_far),
        written_(written),
        s_(scratch) {}

  // The phases, kept apart so that a profile shows what each costs.
  // The lines of `polyline`, with those of the earlier polylines it goes on from, which only
  // tell its joint there; false if none reaches a row of the area.
  [[gnu::noinline]] bool PrepareDrawn(const QPolygonF& polyline,
                                      std::span<const QPolygonF* const> earlier);
  // How the earlier chains' lines are met: not at all (there are none), in the scan with the
  // drawn ones (where they are all in the list already), or after it, at the pixels noted.
  enum class Earlier { kNone, kMetHere, kMetLater };
  // The pixels only the drawn lines decide, row by row, with the earlier ones if they are met
  // here (a scan made for each way, the tests of it out of its loops); those the earlier lines may
  // share are otherwise noted for the next pass. True if some were.
  template <Earlier earlier>
  [[gnu::noinline]] bool ScanDrawn();
  // Whether so few earlier polylines come near the drawn one that their lines are best met in
  // the scan with its own, as they are then made ready: where many do, as where a stroke goes
  // over itself again and again, meeting them only at the pixels they may share costs less.
  // Either way gives each pixel the same.
  bool FewNear(std::span<const QPolygonF* const> earlier, const QPolygonF& polyline) {
    drawn_ = &polyline;
    if (s_.joined.size() == earlier.size()) return true;  // all of them: a smooth drag's case
    Nearby(earlier, s_.nearby);
    if (s_.nearby.size() > s_.joined.size() + kFewNear) return false;
    if (s_.nearby != s_.joined) AddAll(s_.nearby.data(), s_.nearby.size(), polyline);
    return true;
  }
  // Beyond those it goes on from.
  static constexpr std::size_t kFewNear = 4;
  // The noted pixels, each given the union with the earlier lines near (as OnlyJoinedNear found
  // them).
  [[gnu::noinline]] void ResolveShared(const QPolygonF& polyline);

 private:
  struct Pixel {
    int x, y;
  };
  void AddAll(const QPolygonF* const* polylines, std::size_t count, const QPolygonF& polyline);
  bool BuildRows();
  std::span<const std::uint32_t> LinesOfRow(int y) const {
    return {s_.row_active.data() + s_.row_starts[y - first_row_],
            s_.row_active.data() + s_.row_starts[y - first_row_ + 1]};
  }
  // The row's `so_far`: copied before the row is written, since it may be the mask itself.
  const uchar* SoFar(int y);
  // Applies `line` to pixel x of the row at `centre_y`, as the lines before it left it.
  void Apply(std::uint32_t index, int x, double centre_y, uchar* row, std::uint32_t* first,
             uchar* held, const uchar* so_far);
  // A pixel of the area only ever raised, to a coverage of at most 255.
  void Raise(uchar* row, int x, int level) const {
    assert(x >= area_.left() && x <= area_.right() && level >= 0 && level <= 255);
    if (level > row[x]) row[x] = static_cast<uchar>(level);
  }
  // The columns that each of the row's lines reaches, as found for its contested pixels.
  void RowLines(double centre_y, std::span<const std::uint32_t> lines_here) {
    s_.row_lines.clear();
    for (const std::uint32_t index : lines_here) {
      const auto [from, to] =
          ColumnsReached(s_.lines[index], centre_y, reach_, area_.left(), area_.right());
      s_.row_lines.push_back({index, from, to});
    }
  }
  // Only pixels that a drawn line reaches are written, so the earlier lines, where they are met
  // in the row, are followed only between the first and the last column the drawn lines reach
  // there. The drawn lines come last in the row's list, as they come last among the lines.
  std::pair<int, int> DrawnColumns(std::span<const std::uint32_t> lines_here,
                                   double centre_y) const;
  // The contested pixels of row y given the union of the lines near them (with the row lines
  // last found where `lines_here` is empty).
  void ResolveContested(int y, uchar* row, std::span<const std::uint32_t> lines_here,
                        const uchar* so_far);

  const double r_, reach_, reach2_, whole2_;
  const bool narrow_;
  const double inv_r_;
  const int cells_;
  const double ratio_;
  const CoverageMask& mask_;
  const QRect area_;
  const RowShare share_;
  const CoverageMask* const stroke_so_far_;
  std::vector<ColumnSpan>* const written_;
  Scratch& s_;
  int first_row_ = 0, last_row_ = -1;
  std::vector<Pixel> shared_;  // pixels left for the earlier lines, row by row
  const QPolygonF* drawn_ = nullptr;
  void Nearby(std::span<const QPolygonF* const> earlier, std::vector<const QPolygonF*>& nearby) {
    NearbyPolylines(*drawn_, s_.lines, earlier, s_.joined, ratio_, reach_, area_, s_.tiles, nearby);
  }
};

void ChainScan::AddAll(const QPolygonF* const* polylines, std::size_t count,
                       const QPolygonF& polyline) {
  s_.lines.clear();
  int runs = 0;
  for (std::size_t k = 0; k < count; ++k)
    AddLines(*polylines[k], false, ratio_, r_, area_, s_.lines, runs);
  AddLines(polyline, true, ratio_, r_, area_, s_.lines, runs);
}

bool ChainScan::PrepareDrawn(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier) {
  JoinedPolylines(polyline, earlier, ratio_, s_.joined);
  AddAll(s_.joined.data(), s_.joined.size(), polyline);
  // The rows the drawn lines reach.
  first_row_ = area_.bottom() + 1, last_row_ = area_.top() - 1;
  for (const Line& line : s_.lines) {
    if (!line.drawn || line.first_row > line.last_row) continue;
    first_row_ = std::min(first_row_, line.first_row);
    last_row_ = std::max(last_row_, line.last_row);
  }
  return first_row_ <= last_row_;
}

bool ChainScan::BuildRows() {
  const int left_column = area_.left(), right_column = area_.right();
  // The lines that may reach a pixel of the area, in their order: of a long stroke's earlier
  // lines most lie outside it. A pixel more than a pixel short of a line's reach across is
  // reached by none of its rows, whatever their rounding.
  std::vector<std::uint32_t>& active = s_.active;
  active.clear();
  for (std::size_t index = 0; index < s_.lines.size(); ++index) {
    const Line& line = s_.lines[index];
    if (line.first_row > line.last_row) continue;
    const double left = line.left - reach_ - 1;
    const double right = line.right + reach_ + 1;
    if (right < left_column || left > right_column + 1) continue;
    active.push_back(static_cast<std::uint32_t>(index));
  }
  // Each drawn row's active lines, in their order, so that a row visits only the lines that
  // reach it: counted, the counts summed into where each row's lines begin, then filled.
  const int rows = last_row_ - first_row_ + 1;
  std::vector<int>& row_starts = s_.row_starts;
  row_starts.assign(rows + 1, 0);
  const auto rows_of = [&](const Line& line) {
    return std::pair(std::max(line.first_row, first_row_) - first_row_,
                     std::min(line.last_row, last_row_) - first_row_);
  };
  for (const std::uint32_t index : active) {
    const auto [low, high] = rows_of(s_.lines[index]);
    for (int k = low; k <= high; ++k) ++row_starts[k + 1];
  }
  for (int k = 0; k < rows; ++k) row_starts[k + 1] += row_starts[k];
  std::vector<std::uint32_t>& row_active = s_.row_active;
  row_active.resize(row_starts[rows]);
  for (const std::uint32_t index : active) {
    const auto [low, high] = rows_of(s_.lines[index]);
    for (int k = low; k <= high; ++k) row_active[row_starts[k]++] = index;
  }
  // Filling moved each start to the next row's; the first row's lines begin at 0 again.
  for (int k = rows; k > 0; --k) row_starts[k] = row_starts[k - 1];
  row_starts[0] = 0;
  return true;
}

const uchar* ChainScan::SoFar(int y) {
  if (!stroke_so_far_) return nullptr;
  std::copy_n(stroke_so_far_->Row(y) + area_.left(), area_.width(), s_.so_far.data());
  return s_.so_far.data() - area_.left();
}

inline __attribute__((always_inline)) void ChainScan::Apply(std::uint32_t index, int x,
                                                            double centre_y, uchar* row,
                                                            std::uint32_t* first, uchar* held,
                                                            const uchar* so_far) {
  const Line* const line_data = s_.lines.data();
  const Line& line = line_data[index];
  if (so_far && !line.drawn && so_far[x] == 0) return;
  const Nearest n = NearestTo(line, x + 0.5, centre_y);
  // Past a gentle joint the line before covered it; past a sharper one this line's own
  // stroke may reach into the pixel beyond the joint's disc.
  if (line.after_line && n.t == 0 && line.joint_a == Joint::kGentle) return;
  if (n.d2 >= reach2_) return;
  // A square that reaches past such an end holds part of its disc, not the band of its
  // tangent, even where the band misses it.
  if ((HoldsDisc(line.joint_a, narrow_) && n.t * line.length < line.square_reach) ||
      (HoldsDisc(line.joint_b, narrow_) && (1 - n.t) * line.length < line.square_reach)) {
    first[x] = kContested;
    s_.contested.push_back(x);
    return;
  }
  const int level = LineLevel(line, n, r_, inv_r_, whole2_);
  if (level == 0) return;
  int union_level = level;
  if (level < 255 && first[x] != kUntouched) {
    const std::uint32_t owner = first[x] - 1;
    if (!SameRun(line_data[owner], line)) {
      union_level = -1;
      if (!narrow_ && TurnsModerately(line.joint_a) && line.joined == static_cast<int>(owner)) {
        const int joint = JointLevel(line_data[owner], line, n, x + 0.5, centre_y, r_);
        union_level = joint == kLargerPart ? level : joint;
      }
    }
  }
  if (union_level < 0) {
    first[x] = kContested;
    s_.contested.push_back(x);
    return;
  }
  if (first[x] == kUntouched) first[x] = index + 1;
  // An earlier line's part counts towards the larger part as a drawn line's does, but is
  // only written with a drawn line's.
  if (!line.drawn) {
    held[x] = std::max(held[x], static_cast<uchar>(union_level));
  } else {
    union_level = std::max<int>(union_level, held[x]);
    Raise(row, x, union_level);
  }
}

void ChainScan::ResolveContested(int y, uchar* row, std::span<const std::uint32_t> lines_here,
                                 const uchar* so_far) {
  if (s_.contested.empty()) return;
  const double centre_y = y + 0.5;
  if (!lines_here.empty()) RowLines(centre_y, lines_here);
  for (const int x : s_.contested) {
    s_.near.clear();
    bool drawn = false;
    // The row's lines whose columns, a pixel wider whatever their rounding, hold it.
    for (const RowLine& row_line : s_.row_lines) {
      if (x < row_line.from - 1 || x > row_line.to + 1) continue;
      const Line& line = s_.lines[row_line.index];
      if (!line.drawn && so_far && so_far[x] == 0) continue;
      if (NearestTo(line, x + 0.5, centre_y).d2 >= reach2_) continue;
      s_.near.push_back(&line);
      drawn = drawn || line.drawn;
    }
    if (!drawn) continue;
    const int level = UnionLevel(x, y, s_.near, r_, cells_, s_.cells);
    Raise(row, x, level);
  }
}

std::pair<int, int> ChainScan::DrawnColumns(std::span<const std::uint32_t> lines_here,
                                            double centre_y) const {
  const int left_column = area_.left(), right_column = area_.right();
  if (lines_here.empty() || s_.lines[lines_here.front()].drawn) return {left_column, right_column};
  int drawn_from = right_column + 1, drawn_to = left_column - 1;
  for (auto it = lines_here.rbegin(); it != lines_here.rend() && s_.lines[*it].drawn; ++it) {
    const auto [from, to] =
        ColumnsReached(s_.lines[*it], centre_y, reach_, left_column, right_column);
    if (from > to) continue;
    drawn_from = std::min(drawn_from, from);
    drawn_to = std::max(drawn_to, to);
  }
  return {drawn_from, drawn_to};
}

template <ChainScan::Earlier earlier>
bool ChainScan::ScanDrawn() {
  BuildRows();
  const int left_column = area_.left(), right_column = area_.right();
  s_.first.assign(area_.width(), kUntouched);
  s_.held.assign(area_.width(), 0);
  if (stroke_so_far_) s_.so_far.resize(area_.width());
  shared_.clear();
  for (int y = first_row_; y <= last_row_; ++y) {
    if (!share_.Holds(y)) continue;
    assert(y >= area_.top() && y <= area_.bottom());
    uchar* row = mask_.Row(y);
    const uchar* so_far = SoFar(y);
    std::uint32_t* first = s_.first.data() - left_column;
    uchar* held = s_.held.data() - left_column;
    s_.contested.clear();
    int touched_from = right_column + 1, touched_to = left_column - 1;
    const double centre_y = y + 0.5;
    const std::span<const std::uint32_t> lines_here = LinesOfRow(y);
    const auto [drawn_from, drawn_to] = earlier == Earlier::kMetHere
                                            ? DrawnColumns(lines_here, centre_y)
                                            : std::pair(left_column, right_column);
    for (const std::uint32_t index : lines_here) {
      const Line& line = s_.lines[index];
      if (!line.drawn && earlier != Earlier::kMetHere) continue;  // they only told the joint
      const auto [from, to] = ColumnsReached(line, centre_y, reach_, left_column, right_column);
      const int first_column = std::max({from, left_column, drawn_from});
      const int last_column = std::min({to, right_column, drawn_to});
      if (first_column > last_column) continue;
      touched_from = std::min(touched_from, first_column);
      touched_to = std::max(touched_to, last_column);
      for (int x = first_column; x <= last_column; ++x) {
        if (row[x] == 255 || first[x] >= kDeferred) continue;  // whole, or left for later
        if (so_far && so_far[x] == 255) continue;
        // Where the earlier chains covered part of it, their lines may share the pixel.
        if (earlier == Earlier::kMetLater && (!so_far || so_far[x] != 0)) {
          if (NearestTo(line, x + 0.5, centre_y).d2 < reach2_) {
            first[x] = kDeferred;
            shared_.push_back({x, y});
          }
          continue;
        }
        Apply(index, x, centre_y, row, first, held, so_far);
      }
    }
    ResolveContested(y, row, lines_here, so_far);
    // Every pixel written in the row, shared and contested ones too, lies in a drawn line's
    // columns.
    if (written_) (*written_)[y - area_.top()] = {touched_from, touched_to};
    if (touched_from <= touched_to) {
      std::fill(first + touched_from, first + touched_to + 1, kUntouched);
      std::fill(held + touched_from, held + touched_to + 1, uchar{0});
    }
  }
  return !shared_.empty();
}

void ChainScan::ResolveShared(const QPolygonF& polyline) {
  AddAll(s_.nearby.data(), s_.nearby.size(), polyline);  // as OnlyJoinedNear found them
  BuildRows();
  const int left_column = area_.left();
  std::uint32_t* first = s_.first.data() - left_column;
  uchar* held = s_.held.data() - left_column;
  // Row by row, each pixel met by every line that reaches it, in their order.
  for (std::size_t begin = 0; begin < shared_.size();) {
    const int y = shared_[begin].y;
    std::size_t end = begin;
    while (end < shared_.size() && shared_[end].y == y) ++end;
    uchar* row = mask_.Row(y);
    const uchar* so_far = SoFar(y);
    const double centre_y = y + 0.5;
    const std::span<const std::uint32_t> lines_here = LinesOfRow(y);
    RowLines(centre_y, lines_here);
    s_.contested.clear();
    for (std::size_t k = begin; k < end; ++k) {
      const int x = shared_[k].x;
      first[x] = kUntouched;
      held[x] = 0;
      for (const RowLine& row_line : s_.row_lines) {
        if (x < row_line.from || x > row_line.to) continue;
        if (row[x] == 255 || first[x] == kContested) break;
        Apply(row_line.index, x, centre_y, row, first, held, so_far);
      }
    }
    ResolveContested(y, row, {}, so_far);  // with the row's lines just found
    for (std::size_t k = begin; k < end; ++k) {
      first[shared_[k].x] = kUntouched;
      held[shared_[k].x] = 0;
    }
    begin = end;
  }
}

}  // namespace

void StrokeCoverage(const QPolygonF& polyline, std::span<const QPolygonF* const> earlier,
                    qreal width, qreal ratio, const CoverageMask& mask, const QRect& area,
                    RowShare share, const CoverageMask* stroke_so_far,
                    std::vector<ColumnSpan>* written) {
  assert(area.isEmpty() || mask.Rect().contains(area));
  assert(std::isfinite(width) && width > 0);
  assert(std::isfinite(ratio) && ratio > 0);
  assert(share.rows > 0 && share.count > 0 && share.index >= 0 && share.index < share.count);
  if (polyline.isEmpty() || area.isEmpty()) return;
  static thread_local Scratch kept;
  if (written) {
    assert(written->size() == std::size_t(area.height()));
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (share.Holds(y)) (*written)[y - area.top()] = {area.right() + 1, area.right()};
    }
  }
  ChainScan scan(width, ratio, mask, area, share, stroke_so_far, written, kept);
  if (!scan.PrepareDrawn(polyline, earlier)) return;
  using Earlier = ChainScan::Earlier;
  if (earlier.empty()) {
    scan.ScanDrawn<Earlier::kNone>();
  } else if (scan.FewNear(earlier, polyline)) {
    scan.ScanDrawn<Earlier::kMetHere>();
  } else if (scan.ScanDrawn<Earlier::kMetLater>()) {
    scan.ResolveShared(polyline);
  }
}
