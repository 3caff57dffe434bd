#include "canvas/chain_grid.h"

#include <gtest/gtest.h>

#include <QPolygonF>
#include <QRect>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint32_t> Near(ChainGrid& grid, const QRect& area) {
  const auto near = grid.NearChains(area);
  return {near.begin(), near.end()};
}

// Chains filed in one cell and across several, at the image's farthest pixels too: each that
// meets the area is found once, in the order filed, and none that only shares a cell with it.
TEST(ChainGrid, FindsEachChainMetOnceInTheOrderFiled) {
  ChainGrid grid;
  grid.File(QRect(0, 0, 10, 10), 7);                      // 0: one cell
  grid.File(QRect(50, 50, 200, 30), 8);                   // 1: across four cells
  grid.File(QRect(20, 20, 10, 10), 9);                    // 2: the first's cell, apart from it
  grid.File(QRect(32700, 32700, 68, 68), 10);             // 3: to the largest image's last pixel
  grid.File(QRect(60, 0, 10, 200), ChainGrid::kNotKept);  // 4: down three cells, crossing 1

  const struct {
    QRect area;
    std::vector<std::uint32_t> near;
  } cases[] = {
      {QRect(5, 5, 1, 1), {0}},
      {QRect(11, 11, 5, 5), {}},  // between 0 and 2, in their cell
      {QRect(0, 0, 300, 300), {0, 1, 2, 4}},
      {QRect(65, 60, 1, 1), {1, 4}},
      {QRect(240, 70, 30, 30), {1}},
      {QRect(32767, 32767, 1, 1), {3}},
      {QRect(1000, 1000, 10, 10), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Near(grid, c.area), c.near) << c.area.x() << "," << c.area.y();
    // A look-up forgets what the last one met.
    EXPECT_EQ(Near(grid, c.area), c.near) << "again at " << c.area.x() << "," << c.area.y();
  }
  EXPECT_EQ(grid.Count(), 5u);
  EXPECT_EQ(grid.ChainOf(1), 8u);
  EXPECT_EQ(grid.ChainOf(4), ChainGrid::kNotKept);
}

// Polylines kept with their chains, and later for chains filed before, each given back as it
// was; a chain whose polyline was not kept says so.
TEST(ChainGrid, GivesBackThePolylinesItKeeps) {
  ChainGrid grid;
  const QPolygonF first{QPointF(1, 2), QPointF(3, 4)};
  const QPolygonF third{QPointF(5, 6), QPointF(7, 8), QPointF(9, 10)};
  grid.File(QRect(0, 0, 5, 5), 0);
  grid.File(QRect(0, 0, 5, 5), 1);
  grid.File(QRect(0, 0, 5, 5), ChainGrid::kNotKept, &third);
  EXPECT_FALSE(grid.Keeps(0));
  grid.Keep(0, first);
  EXPECT_TRUE(grid.Keeps(0));
  EXPECT_FALSE(grid.Keeps(1));
  EXPECT_TRUE(grid.Keeps(2));
  QPolygonF out;
  grid.PolylineOf(0, out);
  EXPECT_EQ(out, first);
  grid.PolylineOf(2, out);
  EXPECT_EQ(out, third);

  grid.Clear();
  EXPECT_EQ(grid.Count(), 0u);
  EXPECT_TRUE(Near(grid, QRect(0, 0, 5, 5)).empty());
}

}  // namespace
