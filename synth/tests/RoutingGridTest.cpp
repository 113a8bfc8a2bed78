// The routing grid and its router on small synthetic grids.
#include <gtest/gtest.h>

#include "core/RuleFile.h"
#include "synth/RoutingGrid.h"
#include "testing/DataFiles.h"

namespace quill {
namespace {

struct Grid {
  Grid() {
    SilentStatus s;
    DebugLog debug;
    EXPECT_TRUE(loadRuleFile(tech, db.layers, testing::dataFile("default.rul"), s, debug));
  }
  LayoutDatabase db;
  TechnologyRules tech;
  LayoutGenerator gen{db, tech};
  RoutingGrid g{gen, 10};
};

TEST(RoutingGrid, MarkBoxMixesCodes) {
  struct Case {
    int first, second;
    int code;
  };
  const Case cases[] = {
      {kMetal, 0, 1},        {kDiffp, 0, 3},         {kDiffn, 0, 5},        {kContact, 0, 4},
      {kMetal3, 0, 1},       {kVia2, 0, 4},          {kMetal, kMetal, 1},   {kMetal, kDiffn, 6},
      {kDiffp, kMetal, 6},   {kMetal, kPoly, 6},     {kPoly, 0, 0},         {kNwell, 0, 0},
      {kMetal2, 0, 0},       {kDiffn, kDiffp, 4},    {kMetal, kContact, 4}, {kDiffn, kDiffn, 5},
  };
  for (const Case& c : cases) {
    Grid t;
    t.g.MarkBox(Rect{20, 20, 20, 20}, c.first, 0);
    if (c.second) t.g.MarkBox(Rect{20, 20, 20, 20}, c.second, 0);
    EXPECT_EQ(t.g.at(2, 2), c.code) << c.first << "+" << c.second;
  }
  // the margin widens the covered points: round((x1 - m) / q) .. round((x2 + m) / q)
  Grid t;
  t.g.MarkBox(Rect{16, 20, 16, 20}, kMetal, 0);
  EXPECT_EQ(t.g.at(1, 2), 0);
  EXPECT_EQ(t.g.at(2, 2), 1);
  t.g.MarkBox(Rect{16, 20, 16, 20}, kMetal, 1);
  EXPECT_EQ(t.g.at(1, 2), 0);  // 1.5 rounds to 2 (halves to even)
  t.g.MarkBox(Rect{16, 20, 16, 20}, kMetal, 2);
  EXPECT_EQ(t.g.at(1, 2), 1);
}

TEST(RoutingGrid, RebuildMarksEveryBoxAndForgetsTheRest) {
  Grid t;
  t.g.set(7, 7, 4);
  t.db.addBox(0, 0, 30, 4, kMetal);
  t.g.RebuildGrid();
  EXPECT_EQ(t.g.at(7, 7), 0);
  EXPECT_EQ(t.g.at(0, 0), 1);
  EXPECT_EQ(t.g.at(3, 0), 1);
  EXPECT_EQ(t.g.at(4, 0), 0);
}

TEST(RoutingGrid, RouteGoesAroundBlockedMiddles) {
  Grid t;
  // between (0,0) and (6,4) the middle row 2 and the middle column 3 are
  // blocked; the next candidate, a horizontal middle on row 3, is free
  for (int x = 1; x <= 5; ++x) t.g.set(x, 2, 4);
  EXPECT_TRUE(t.g.GridRoute(0, 0, kMetal, 6, 4, kMetal, 2));
  EXPECT_EQ(t.g.routingFailures, 0);
  EXPECT_EQ(t.db.boxCount(), 3);  // one box per straight run
  EXPECT_EQ(t.g.at(0, 1), 1);
  EXPECT_EQ(t.g.at(3, 3), 1);
  EXPECT_EQ(t.g.at(3, 2), 4);
}

TEST(RoutingGrid, ModesRejectMiddlesAboveOrBelow) {
  struct Case {
    int mode;
    bool routed;
    int row;  // the middle used
  };
  // ends on row 5; the row itself is blocked between them; rows 4 and 6 free
  const Case cases[] = {{0, true, 6}, {1, true, 4}, {2, true, 6}};
  for (const Case& c : cases) {
    Grid t;
    t.g.set(3, 5, 4);
    t.g.set(5, 4, 4);  // row 4 is blocked too, except for mode 1 to fail below
    if (c.mode == 1) t.g.set(5, 4, 0);
    ASSERT_EQ(t.g.GridRoute(0, 5, kMetal, 6, 5, kMetal, c.mode), c.routed) << c.mode;
    EXPECT_EQ(t.g.at(3, c.row), 1) << "mode " << c.mode;
  }
  // mode 1 may not go above: with row 4 and below blocked it fails
  Grid t;
  for (int y = -50; y <= 5; ++y) t.g.set(3, y, 4);
  EXPECT_FALSE(t.g.GridRoute(0, 5, kMetal, 6, 5, kMetal, 1));
  EXPECT_EQ(t.g.routingFailures, 1);
  EXPECT_TRUE(t.g.GridRoute(0, 5, kMetal, 6, 5, kMetal, 0));
}

TEST(RoutingGrid, FailingRouteTriesEachRowAndColumnOnce) {
  Grid t;
  // a wall around (0,0): no path can leave it
  for (int i = -2; i <= 2; ++i) {
    t.g.set(i, 2, 4), t.g.set(i, -2, 4), t.g.set(2, i, 4), t.g.set(-2, i, 4);
  }
  t.g.candidatesTried = 0;
  EXPECT_FALSE(t.g.GridRoute(0, 0, kMetal, 3000, 2000, kMetal, 2));
  EXPECT_EQ(t.g.routingFailures, 1);
  // at most every row and every column of the grid, not |dx|*|dy| + 5 rounds
  const long rows = RoutingGrid::kMaxY - RoutingGrid::kMinY + 1, cols = RoutingGrid::kMaxX - RoutingGrid::kMinX + 1;
  EXPECT_LE(t.g.candidatesTried, rows + cols);
  EXPECT_EQ(t.db.boxCount(), 0);
}

TEST(RoutingGrid, OffGridEndsAndClampedWiresFailAndCount) {
  Grid t;
  EXPECT_FALSE(t.g.GridRoute(0, 0, kMetal, 6000, 0, kMetal, 2));
  EXPECT_EQ(t.g.routingFailures, 1);
  EXPECT_FALSE(t.g.StraightWire(0, 0, kMetal, kMetal, 0, 60000));
  EXPECT_EQ(t.g.routingFailures, 2);
  EXPECT_EQ(t.db.boxCount(), 0);
  // candidates beyond the grid's edge are skipped, not read
  EXPECT_TRUE(t.g.GridRoute(RoutingGrid::kMaxX, RoutingGrid::kMaxY, kMetal, RoutingGrid::kMaxX - 3,
                            RoutingGrid::kMaxY - 2, kMetal, 2));
}

TEST(RoutingGrid, BridgeFindsTheFirstFreeRowBothWays) {
  Grid t;
  for (int x = 1; x <= 5; ++x) t.g.set(x, 3, 1);  // row 3 taken between the ends
  auto up = t.g.Bridge(0, 60, 30, 1);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(*up, 40);
  Grid d;
  for (int x = 1; x <= 5; ++x) d.g.set(x, 3, 1);
  auto down = d.g.Bridge(0, 60, 30, -1);
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(*down, 20);
  EXPECT_GT(d.db.boxCount(), 0);  // the downward search draws too
  // no free row within 128: not found, nothing drawn
  Grid n;
  for (int y = -50; y <= 3000; ++y) n.g.set(2, y, 1);
  EXPECT_FALSE(n.g.Bridge(0, 60, 30, 1).has_value());
  EXPECT_EQ(n.db.boxCount(), 0);
}

TEST(RoutingGrid, TerminalsGoToTheirList) {
  Grid t;
  t.g.ioNames = {"a", "y"};
  t.g.RegisterTerminal(0, -10, 90, "a");
  t.g.collectIo = true;
  t.g.RegisterTerminal(10, -10, 90, "a");
  t.g.RegisterTerminal(20, -10, 90, "n1");
  ASSERT_EQ(t.g.ioTerminals.size(), 1u);
  EXPECT_EQ(t.g.ioTerminals[0].x, 10);
  EXPECT_EQ(t.g.internalTerminals.size(), 2u);
  for (int i = 0; i < 2100; ++i) t.g.RegisterTerminal(i, 0, 1, "n");
  EXPECT_EQ(t.g.internalTerminals.size(), 2000u);
}

}  // namespace
}  // namespace quill
