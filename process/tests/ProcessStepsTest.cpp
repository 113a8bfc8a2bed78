/*
 * Tests the list of process steps, the automatic stepping through it, the grid that CoupeLoadBase
 * builds from the boxes of a region, and the pictures drawn by drawProcessStep. Each test builds a
 * ProcessFixture, changes its technology or adds boxes, then checks the output. The grid is built
 * first and drawing only reads it, which the undo test confirms by leaving the box table unchanged
 * after loading and drawing three times.
 */
#include "process/ProcessSteps.h"

#include <gtest/gtest.h>

#include "process/tests/ProcessFixture.h"

namespace quill {
namespace {

using testing::pixelAt;
using testing::ProcessFixture;
using testing::rgbText;

// The list depends on the metal count, on whether the second MOS kind has a name ("?" counts as
// none) and on embedded DRAM or FRAM: 15 steps with two metals and none of these, 25 with six
// metals, a named kind and FRAM.
TEST(ProcessSteps, ListFollowsTheTechnology) {
  ProcessFixture f;
  f.tech.metalLevels = 2;
  f.tech.mosKindNames[1] = "?";
  f.tech.embeddedDram = f.tech.embeddedFram = false;
  auto list = processStepList(f.tech);
  ASSERT_EQ(list.size(), 15u);
  EXPECT_EQ(list.front().text, "01 Initial substrate");
  // Step numbers skip values: the tenth entry is step 18, and its number matches the digits at the
  // start of its text.
  EXPECT_EQ(list[9].text, "18 Metal Deposit & etch");
  EXPECT_EQ(list[9].number, 18);
  EXPECT_EQ(list.back().number, 99);

  f.tech.metalLevels = 6;
  f.tech.mosKindNames[1] = "Low Vt";
  f.tech.embeddedFram = true;
  list = processStepList(f.tech);
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[4].text, "06 Thin oxide reduction for high speed MOS");
  EXPECT_EQ(list[8].text, "14 Embbeded DRAM or FRAM");
  EXPECT_EQ(list[22].text, "40 Passivation oxide deposit");
  // Numbers rise strictly through the whole list.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].number, list[i].number);
  // A text that does not start with digits gives step number 0.
  EXPECT_EQ(processStepNumber("x1 odd"), 0);
}

TEST(ProcessSteps, AutoTickFollowsTheListAndStartsAgainAfterTheEnd) {
  ProcessFixture f;
  const auto list = processStepList(f.tech);
  // A tick from row 0 moves to row 1, which in the default fixture is step 03.
  ProcessTick t = processAutoTick(list, 0);
  EXPECT_EQ(t.selected, 1);
  EXPECT_EQ(t.step, 3);
  EXPECT_FALSE(t.restarted);
  EXPECT_EQ(t.status, "Process step 03 N- diffusion");
  // the tick after "99 End of process": the bare substrate again
  t = processAutoTick(list, static_cast<int>(list.size()) - 1);
  EXPECT_TRUE(t.restarted);
  EXPECT_EQ(t.selected, 0);
  EXPECT_EQ(t.step, 1);
  EXPECT_EQ(t.status, "Process step 01 Initial substrate");
  // An empty list gives step 0 whatever row it starts from.
  EXPECT_EQ(processAutoTick({}, 3).step, 0);
}

TEST(ProcessGridTest, CutsAndCellsOfTheRegion) {
  ProcessFixture f;
  f.box(0, 0, 10, 5, kDiffn);
  f.box(4, -3, 6, 8, kPoly);
  f.box(-100, -100, 100, 100, kNwell);  // wider than the region on every side
  f.box(2, 2, 3, 3, kNitride);           // not extruded
  f.box(50, 50, 60, 60, kMetal);         // outside
  // x cuts are the region's edges 0 and 20, a margin of 2 beyond each (-2 and 22), and the edges
  // of extruded boxes inside (0, 4, 6, 10). The nitride's edges 2 and 3 add no cut, and the metal
  // lies outside. The 7x6 size counts cuts, so there are 6 by 5 cells.
  const ProcessGrid g = CoupeLoadBase(f.db, {0, 0, 20, 10});
  EXPECT_EQ(g.xCuts, (std::vector<std::int32_t>{-2, 0, 4, 6, 10, 20, 22}));
  EXPECT_EQ(g.yCuts, (std::vector<std::int32_t>{-2, 0, 5, 8, 10, 12}));
  EXPECT_EQ(g.sizeText(), "7x6");
  EXPECT_TRUE(g.complete);
  for (int j = 0; j + 1 < g.ny(); ++j)
    for (int i = 0; i + 1 < g.nx(); ++i) EXPECT_TRUE(g.has(i, j, kNwell)) << i << "," << j;
  EXPECT_TRUE(g.has(1, 1, kDiffn));
  EXPECT_TRUE(g.has(2, 1, kPoly) && g.has(2, 1, kDiffn));
  // Cell (2,0) spans x 4..6 and y -2..0; the poly reaches y -3, so it fills the margin row.
  EXPECT_TRUE(g.has(2, 0, kPoly));  // from below the region: clipped at its edge
  EXPECT_FALSE(g.has(2, 3, kPoly));
  // Cell (4,1) spans x 10..20, beyond the diffusion's right edge at 10.
  EXPECT_FALSE(g.has(4, 1, kDiffn));
  for (int j = 0; j + 1 < g.ny(); ++j)
    for (int i = 0; i + 1 < g.nx(); ++i) EXPECT_FALSE(g.has(i, j, kNitride) || g.has(i, j, kMetal));
}

TEST(ProcessGridTest, MoreThan200PositionsIsSaidNotHidden) {
  ProcessFixture f;
  // 101 metal strips one unit wide with one-unit gaps: far more x edges than a grid may keep.
  for (int i = 0; i <= 100; ++i) f.box(2 * i, 0, 2 * i + 1, 4, kMetal);
  const ProcessGrid g = CoupeLoadBase(f.db, {0, 0, 210, 4});
  EXPECT_FALSE(g.complete);
  // wantedX reports how many x positions were needed, while nx is capped at kMaxCellCuts; the kept
  // cuts start at the left margin, and the message asks the user to zoom in.
  EXPECT_EQ(g.wantedX, 204);
  ASSERT_EQ(g.nx(), kMaxCellCuts);
  EXPECT_EQ(g.xCuts.front(), -2);
  EXPECT_EQ(g.xCuts.back(), 198);
  EXPECT_NE(incompleteGridMessage(g).find("zoom in"), std::string::npos);
  // Half the width needs fewer cuts than the cap, so the grid is complete.
  const ProcessGrid ok = CoupeLoadBase(f.db, {0, 0, 100, 4});
  EXPECT_TRUE(ok.complete);
}

TEST(ProcessGridTest, TheBoxTableAndItsUndoAreLeftAlone) {
  ProcessFixture f;
  f.box(0, 0, 10, 10, kMetal);
  // Added after the metal, so it is out of layer order in the table.
  f.box(0, 0, 10, 10, kNwell);  // out of layer order
  f.db.setUndoMarks(kUndoRemoveAdded);
  f.db.undoKind = kUndoRemoveAdded;
  const auto generation = f.db.tableGeneration();
  MemorySurface s(400, 300);
  for (int k = 0; k < 3; ++k) {
    const ProcessGrid g = CoupeLoadBase(f.db, {0, 0, 10, 10});
    drawProcessStep(s, g, f.tech, f.db.layers, 99, {});
  }
  EXPECT_EQ(f.db.undoKind, kUndoRemoveAdded);
  EXPECT_EQ(f.db.tableGeneration(), generation);
  // The first box added is still the metal, so loading did not reorder the table.
  EXPECT_EQ(f.db.box(1).layer, kMetal);
}

// Draws the grid at a given step onto a 1200x800 surface and reads the colour where processPixel
// places a point given as x, y and height in µm. It redraws on every call, so probes at different
// steps do not affect one another.
struct Picture {
  ProcessFixture& f;
  ProcessGrid g;
  MemorySurface s{1200, 800};
  Picture(ProcessFixture& fx, Rect region) : f(fx), g(CoupeLoadBase(fx.db, region)) {}
  Colour at(int step, double x, std::int32_t y, double um) {
    drawProcessStep(s, g, f.tech, f.db.layers, step, {});
    const ProcessPixel p = processPixel(g, s.width(), s.height(), f.tech, x, y, um);
    return pixelAt(s, p.column, p.row);
  }
};

TEST(ProcessPicture, LayersAppearAtTheirSteps) {
  ProcessFixture f;  // two metal levels
  f.box(5, 5, 15, 15, kMetal);
  f.box(25, 5, 35, 15, kVia2);
  f.box(45, 5, 55, 15, kPoly);
  Picture p(f, {0, 0, 60, 20});
  const auto& L = f.db.layers;
  // The middle of the metal's thickness, so the probe hits the metal's front face and not an edge.
  const double metalMid = L[kMetal].height + L[kMetal].thickness / 2;
  const Colour metalFront = rgb(158, 158, 174);
  struct Probe {
    int step;
    double x, um;
    Colour want;
    const char* what;
    bool shown = true;  // false: the colour must not be there yet
  };
  // Via2 sits on top of metal2, so its middle is metal2's height plus metal2's thickness plus half
  // the via's own thickness.
  const double via2Mid = L[kMetal2].height + L[kMetal2].thickness + L[kVia2].thickness / 2;
  const double polyMid = L[kPoly].height + L[kPoly].thickness / 2;
  const Probe probes[] = {
      {16, 10, metalMid, metalFront, "no metal before its step", false},
      {18, 10, metalMid, metalFront, "metal front at 18 Metal Deposit & etch"},
      {99, 10, metalMid, metalFront, "metal at the end"},
      {22, 30, via2Mid, rgb(188, 188, 204), "via2 has no step of its own with two metals", false},
      {40, 30, via2Mid, rgb(188, 188, 204), "via2 at 40 Passivation oxide deposit"},
      {5, 50, polyMid, rgb(255, 160, 160), "no poly before its step", false},
      {10, 50, polyMid, rgb(255, 160, 160), "poly front over the field oxide"},
      {1, 30, -3.0, rgb(192, 192, 192), "the substrate's front"},
  };
  for (const Probe& pr : probes) {
    if (pr.shown) EXPECT_EQ(rgbText(p.at(pr.step, pr.x, 5, pr.um)), rgbText(pr.want)) << pr.what;
    else EXPECT_NE(rgbText(p.at(pr.step, pr.x, 5, pr.um)), rgbText(pr.want)) << pr.what;
  }
  // the black background option
  drawProcessStep(p.s, p.g, f.tech, L, 1, {false});
  EXPECT_EQ(p.s.pixel(2, 2), rgb(0, 0, 0));
}

TEST(ProcessPicture, WellWiderThanTheRegionIsClippedNotLost) {
  ProcessFixture f;
  // A well 1000 units wide around a region of 40x20.
  f.box(-500, -500, 500, 500, kNwell);
  Picture p(f, {0, 0, 40, 20});
  // the well's front face on the front row, below the surface
  const double depth = -f.db.layers[kNwell].thickness / 2;
  // At step 03 the well's colour shows on the front margin row (y -2), half the well's depth below
  // the surface; at step 01 the same point shows the substrate's grey.
  EXPECT_EQ(rgbText(p.at(3, 20, -2, depth)), rgbText(rgb(64, 128, 32)));
  EXPECT_EQ(rgbText(p.at(1, 20, -2, depth)), rgbText(rgb(192, 192, 192)));
}

}  // namespace
}  // namespace quill
