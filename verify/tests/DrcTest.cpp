/*
 * Tests the design-rule checker by drawing small box layouts through a fixture that clears the
 * database, adds the boxes and calls checkDesignRules with optional grid limits. It then compares
 * the first report's text, check index, rule and rectangle with fixed expectations. Several tests
 * run one layout twice and require identical reports: once on a single grid and once with
 * DrcLimits small enough to force tiling, or once more with distant clean boxes added. Others load
 * the bundled examples with default.rul and expect no error, or confirm that a check leaves the
 * box table and its undo marks as they were.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

using namespace quill;

namespace {
// Corner coordinates in lambda, with x1 < x2 and y1 < y2 in every case below, plus the layer
// constant passed to addBox.
struct Box {
  int x1, y1, x2, y2, layer;
};

// Each test edits tech rules or protection flags on the fixture before calling run, so those
// settings apply to every layout it checks.
struct Fixture {
  LayoutDatabase db;
  TechnologyRules tech;
  SilentStatus status;
  DrcResult run(const std::vector<Box>& boxes, const DrcLimits& limits = {}) {
    // Clearing first lets one fixture check several layouts in turn with the same rules, as the
    // abutting-diffusion test does.
    db.clear();
    for (const Box& b : boxes) db.addBox(b.x1, b.y1, b.x2, b.y2, b.layer);
    return checkDesignRules(db, tech, status, nullptr, limits);
  }
};
}  // namespace

// One expected outcome: check is the index of the check that fails first, and text is its first
// report.
struct FirstViolation {
  const char* what;
  std::vector<Box> boxes;
  int check;
  const char* text;  // "" when the layout is clean
};

TEST(Drc, FirstViolationOfSmallGeometries) {
  // Each case breaks one rule. A 4 by 4 metal has surface 16, under the 32 of r510. A 2 wide metal
  // is under the 3 of r501. A contact inside a 6 by 6 metal is covered, so that layout is clean.
  const FirstViolation cases[] = {
      {"narrow metal", {{0, 0, 2, 20, kMetal}}, 6, "The metal width  is less than 3 lambda (r501)"},
      {"metal spacing", {{0, 0, 6, 20, kMetal}, {8, 0, 14, 20, kMetal}}, 6,
       "The  spacing between metal is less than 3 lambda (r502)"},
      {"small metal", {{0, 0, 4, 4, kMetal}}, 6, "The metal surface 16 is less than 32 lambda square (r510)"},
      {"poly corner", {{0, 0, 4, 4, kPoly}, {4, 4, 8, 8, kPoly}}, 4, "The poly angle  is less than 2 lambda (r301)"},
      {"lonely contact", {{0, 0, 2, 2, kContact}}, 14, "contact alone here"},
      {"contact under metal", {{2, 2, 4, 4, kContact}, {0, 0, 6, 6, kMetal}}, 0, ""},
      {"nwell touches diffn", {{0, 0, 12, 12, kNwell}, {12, 0, 16, 6, kDiffn}}, 18,
       "The 0 lambda between nwell and diffn is less than 6 lambda (r204)"},
      {"short gate", {{0, 0, 4, 10, kDiffn}, {-2, 4, 6, 5, kPoly}}, 4, "The poly width  is less than 2 lambda (r301)"},
      {"diffn and diffp overlap", {{0, 0, 10, 10, kDiffn}, {5, 0, 15, 10, kDiffp}}, 34,
       " overlap between diffn and diffp"},
      {"contact surround", {{0, 0, 10, 10, kDiffn}, {1, 4, 3, 6, kContact}, {0, 3, 4, 7, kMetal}}, 6,
       "The metal surface 16 is less than 32 lambda square (r510)"},
  };
  // A fresh fixture per case keeps boxes and rule edits from one case out of the next.
  for (const FirstViolation& c : cases) {
    Fixture f;
    DrcResult r = f.run(c.boxes);
    // For a clean case, any unexpected first report is printed to make the failure readable.
    if (c.text[0] == 0) {
      EXPECT_EQ(r.errorCount, 0) << c.what << ": " << (r.violations.empty() ? "" : r.violations[0].text);
      continue;
    }
    // ASSERT rather than EXPECT, so violations[0] is never read from an empty list.
    ASSERT_GT(r.errorCount, 0) << c.what;
    EXPECT_EQ(r.violations[0].text, c.text) << c.what;
    EXPECT_EQ(r.violations[0].check, c.check) << c.what;
    // Every report carries the first check's index, which shows the checker stops after the first
    // check that finds errors.
    for (const DrcViolation& v : r.violations) EXPECT_EQ(v.check, c.check) << c.what << ": no later check runs";
    EXPECT_EQ(r.message, "Design rule errors detected. See \"Help -> Design rules\"");
  }
}

TEST(Drc, WidthReportsOfANarrowBoxAreHorizontalAndCarryItsRule) {
  Fixture f;
  // Width is measured across x for this 2 by 20 box, so each report is horizontal and spans x 0 to
  // 2.
  DrcResult r = f.run({{0, 0, 2, 20, kMetal}});
  ASSERT_FALSE(r.violations.empty());
  for (const DrcViolation& v : r.violations) {
    EXPECT_FALSE(v.vertical);
    EXPECT_EQ(v.rule, "R501");
    EXPECT_EQ(v.rect.x1, 0);
    EXPECT_EQ(v.rect.x2, 2);
  }
  EXPECT_EQ(f.status.text(StatusMessage::Info), "DRC Errors");
}

TEST(Drc, AbuttingDiffusionsPassTheirSpacingRule) {
  Fixture f;
  // With r205 at 2, diffp and diffn meeting at x 10 are 0 apart yet pass, because this spacing
  // rule does not apply to touching boxes.
  f.tech.ruleRef(R205) = 2;
  DrcResult r = f.run({{0, 0, 10, 10, kDiffp}, {10, 0, 20, 10, kDiffn}});
  EXPECT_EQ(r.errorCount, 0) << (r.violations.empty() ? "" : r.violations[0].text);
  // Moved to x 11, the boxes are 1 lambda apart, so check 19 reports 1 against 2.
  DrcResult apart = f.run({{0, 0, 10, 10, kDiffp}, {11, 0, 21, 10, kDiffn}});
  ASSERT_GT(apart.errorCount, 0);
  EXPECT_EQ(apart.violations[0].check, 19);
  EXPECT_EQ(apart.violations[0].text, "The 1 lambda between diffp and diffn is less than 2 lambda (r205)");
}

TEST(Drc, GateLengthIsCheckedOnEveryGate) {
  Fixture f;
  // r301 and r310 drop to 1 so the 1 wide poly passes its own checks. Only r302, the gate length
  // of 2, fires on the gate it forms over either diffusion.
  f.tech.ruleRef(R301) = 1;  // poly itself may be narrow
  f.tech.ruleRef(R310) = 1;
  f.tech.ruleRef(R302) = 2;
  for (int diff : {kDiffn, kDiffp}) {
    // Poly from y 4 to 5 crosses the 12 high diffusion, making a gate of length 1.
    DrcResult r = f.run({{0, 0, 10, 12, diff}, {-4, 4, 14, 5, kPoly}});
    ASSERT_GT(r.errorCount, 0);
    EXPECT_EQ(r.violations[0].check, 15);
    EXPECT_EQ(r.violations[0].rule, "R302");
    EXPECT_EQ(r.violations[0].text, std::string("The ") + (diff == kDiffn ? "gaten" : "gatep") +
                                        " width  is less than 2 lambda (r302)");
  }
}

TEST(Drc, MetalLevelsAndProtectionGateTheChecks) {
  Fixture f;
  // With two metal levels, the 1 by 1 via2 and the 1 wide metal3 go unchecked. With three, they
  // fail check 10, part 1.
  f.tech.metalLevels = 2;
  DrcResult r = f.run({{0, 0, 1, 1, kVia2}, {0, 0, 1, 30, kMetal3}});
  EXPECT_EQ(r.errorCount, 0);
  EXPECT_TRUE(r.complete);
  f.tech.metalLevels = 3;
  r = f.run({{0, 0, 1, 1, kVia2}, {0, 0, 1, 30, kMetal3}});
  EXPECT_GT(r.errorCount, 0);
  EXPECT_EQ(r.violations[0].check, 10);
  EXPECT_EQ(r.violations[0].part, 1);

  Fixture p;
  // A protected metal layer is skipped, so the 2 wide metal and its contact pass. The result still
  // counts as complete, but the message says the check was partial.
  p.db.layers[kMetal].isProtected = true;
  r = p.run({{0, 0, 2, 20, kMetal}, {0, 0, 2, 2, kContact}});
  EXPECT_EQ(r.errorCount, 0);
  EXPECT_TRUE(r.complete);  // protection is the user's choice, not a gap in the check
  EXPECT_EQ(r.message, "No design rule error. Partial DRC due to protected layers in the palette");
}

TEST(Drc, RulesBelowOneDisableTwoLayerChecks) {
  Fixture f;
  // An r204 of 0 switches off the nwell to diffn spacing check, so the touching pair that fails in
  // the first-violation table passes here.
  f.tech.ruleRef(R204) = 0;
  DrcResult r = f.run({{0, 0, 12, 12, kNwell}, {12, 0, 16, 6, kDiffn}});
  EXPECT_EQ(r.errorCount, 0);
  EXPECT_NE(r.message.find("No design rule error. Congratulations ("), std::string::npos);
  EXPECT_NE(r.message.find("% memory used)"), std::string::npos);
}

TEST(Drc, PastTheGridCapacityTheLayoutIsCheckedInTiles) {
  Fixture f;
  std::vector<Box> boxes;
  // Forty 4 wide boxes at pitch 10 give 80 distinct x coordinates, beyond maxXs of 64, so the
  // layout is checked in tiles. The last of them ends at x 394.
  for (int i = 0; i < 40; ++i) boxes.push_back({i * 10, 0, i * 10 + 4, 40, kMetal});
  // Starting at 395, this box is 1 lambda from the one ending at 394, so the report's rectangle
  // starts at x 394.
  boxes.push_back({395, 0, 397, 40, kMetal});  // the last pair too close, far from the first tile
  DrcLimits small;
  small.maxXs = 64;
  small.maxYs = 64;
  DrcResult r = f.run(boxes, small);
  EXPECT_TRUE(r.complete);
  ASSERT_GT(r.errorCount, 0);
  EXPECT_EQ(r.violations[0].text, "The  spacing between metal is less than 3 lambda (r502)");
  EXPECT_EQ(r.violations[0].rect.x1, 394);
}

TEST(Drc, NotEvenOneColumnFittingIsNeverAPass) {
  Fixture f;
  std::vector<Box> boxes;
  // Forty horizontal boxes stacked at pitch 10 give 80 y coordinates. A single column cannot fit
  // into maxYs of 4, so nothing is checked and the result is incomplete, never a pass.
  for (int i = 0; i < 40; ++i) boxes.push_back({0, i * 10, 40, i * 10 + 4, kMetal});
  DrcLimits tiny;
  tiny.maxXs = 4;
  tiny.maxYs = 4;
  DrcResult r = f.run(boxes, tiny);
  EXPECT_EQ(r.errorCount, 0);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(f.status.text(StatusMessage::Technology), "Drc overflow");
  EXPECT_EQ(r.message.find("No design rule error. Congratulations"), std::string::npos);
}

TEST(Drc, TiledResultsEqualTheSingleGrid) {
  const int layers[] = {kNwell, kDiffp, kDiffn, kPoly, kContact, kMetal, kVia, kMetal2, kPoly2};
  int compared = 0;
  // For each of 120 seeds: 10 to 49 boxes in a 120 by 90 area, each 1 to 14 lambda wide and high.
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::mt19937 gen(seed);
    std::vector<Box> boxes;
    const int n = 10 + static_cast<int>(seed % 40);
    for (int k = 0; k < n; ++k) {
      int x = static_cast<int>(gen() % 120), y = static_cast<int>(gen() % 90);
      int w = 1 + static_cast<int>(gen() % 14), h = 1 + static_cast<int>(gen() % 14);
      // Seeds divisible by 3 draw from all nine layers. The others draw from the first 3 + seed %
      // 6 entries, which is 3 to 8 of them.
      boxes.push_back({x, y, x + w, y + h, layers[gen() % (seed % 3 == 0 ? 9 : 3 + seed % 6)]});
    }
    Fixture one, tiled;
    one.tech.ruleRef(R205) = 2;
    tiled.tech.ruleRef(R205) = 2;
    DrcResult a = one.run(boxes);
    DrcLimits small;
    // Limits of 16 push most of these layouts past one grid, so they are checked in tiles.
    small.maxXs = 16;
    small.maxYs = 16;
    DrcResult b = tiled.run(boxes, small);
    ASSERT_TRUE(b.complete) << "seed " << seed;
    // Count, order, text, rectangle and check of the reports must all match. failedCheck is
    // printed to locate a mismatch.
    ASSERT_EQ(a.violations.size(), b.violations.size()) << "seed " << seed << " check " << a.failedCheck;
    for (std::size_t i = 0; i < a.violations.size(); ++i) {
      ASSERT_EQ(a.violations[i].text, b.violations[i].text) << "seed " << seed << " #" << i;
      ASSERT_EQ(a.violations[i].rect, b.violations[i].rect) << "seed " << seed << " #" << i;
      ASSERT_EQ(a.violations[i].check, b.violations[i].check);
    }
    compared += static_cast<int>(a.violations.size());
  }
  // Over 100 reports compared in total shows the comparison was not made on clean layouts only.
  EXPECT_GT(compared, 100);  // the layouts did fail checks
}

// Past the grid's capacity a lonely contact is found as on one grid: a
// contact inside one metal box, one across two abutting boxes (covered, but
// by neither alone) and one with nothing over it.
TEST(Drc, LonelyContactsPastTheGridCapacity) {
  std::vector<Box> row;
  // Ten 8 wide metal boxes at pitch 12 give 20 x coordinates, more than the maxXs of 16 used
  // below.
  for (int i = 0; i < 10; ++i) row.push_back({i * 12, 0, i * 12 + 8, 20, kMetal});
  struct Case {
    const char* what;
    std::vector<Box> more;
    bool lonely;
  };
  // The second case's contact spans x 203 to 205 over two metal boxes meeting at 204, so it is
  // covered only by their union.
  const Case cases[] = {
      {"each contact inside one box", {{2, 2, 4, 4, kContact}, {14, 12, 16, 14, kContact}}, false},
      {"a contact across two abutting boxes",
       {{2, 2, 4, 4, kContact}, {200, 0, 204, 20, kMetal}, {204, 0, 210, 20, kMetal}, {203, 5, 205, 7, kContact}},
       false},
      {"a contact with nothing over it", {{2, 2, 4, 4, kContact}, {300, 5, 302, 7, kContact}}, true},
  };
  for (const Case& c : cases) {
    std::vector<Box> boxes = row;
    boxes.insert(boxes.end(), c.more.begin(), c.more.end());
    Fixture one, tiled;
    DrcLimits small;
    small.maxXs = 16;
    small.maxYs = 16;
    const DrcResult a = one.run(boxes), b = tiled.run(boxes, small);
    EXPECT_TRUE(b.complete) << c.what;
    // Check 14 fails only for the contact with nothing over it. Otherwise the single-grid run is
    // clean, with a failedCheck of 0.
    EXPECT_EQ(a.failedCheck, c.lonely ? 14 : 0) << c.what;
    ASSERT_EQ(a.violations.size(), b.violations.size()) << c.what;
    for (std::size_t k = 0; k < a.violations.size(); ++k) {
      EXPECT_EQ(a.violations[k].text, b.violations[k].text) << c.what;
      EXPECT_EQ(a.violations[k].rect, b.violations[k].rect) << c.what;
    }
  }
}

TEST(Drc, TheSurfaceScanFindsEveryRegionOfAColumn) {
  Fixture f;
  // With r510 at 40, the 10 by 10 region (100) passes and the 6 by 6 region above it (36) fails.
  // It is still found though it shares columns 0 to 6 with the larger region, and its report
  // starts at y 20.
  f.tech.ruleRef(R510) = 40;
  // a large region with a small one above it in the same columns
  DrcResult r = f.run({{0, 0, 10, 10, kMetal}, {0, 20, 6, 26, kMetal}});
  ASSERT_EQ(r.errorCount, 1);
  EXPECT_EQ(r.violations[0].text, "The metal surface 36 is less than 40 lambda square (r510)");
  EXPECT_EQ(r.violations[0].rect.y1, 20);
}

TEST(Drc, ExampleLayoutsAreRuleClean) {
  // Each bundled example, loaded with default.rul, must pass with a complete check.
  for (const char* name : {"inverter.msk", "nand2.msk", "ring5.msk"}) {
    quill::testing::TestContext t;
    std::string data = quill::testing::dataDir() + "/";
    ASSERT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, data + "default.rul", t.status, t.debug));
    ASSERT_TRUE(openLayout(t.ctx, data + name).opened);
    DrcResult r = checkDesignRules(t.ctx.db, t.ctx.tech, t.status);
    EXPECT_EQ(r.errorCount, 0) << name << ": " << (r.violations.empty() ? "" : r.violations[0].text) << " at "
                               << (r.violations.empty() ? 0 : r.violations[0].rect.x1) << ","
                               << (r.violations.empty() ? 0 : r.violations[0].rect.y1);
    EXPECT_TRUE(r.complete);
  }
}

// A check only reads: it never reorders or purges the user's table, so the
// undo the last store recorded survives it (store, DRC, Undo restores).
TEST(Drc, TheCheckKeepsTheUndo) {
  Fixture f;
  f.db.addBox(0, 0, 10, 10, kMetal);
  // The table holds a live metal, a poly marked deleted at position dead, and another poly. Undo
  // marks are then recorded and a 1 wide metal is stored, which fails check 6.
  const int dead = f.db.addBox(40, 0, 50, 10, kPoly);
  f.db.box(dead).state = 0;  // deleted, not yet compacted
  f.db.addBox(0, 40, 10, 50, kPoly);
  // a store as the editor records it
  f.db.setUndoMarks(kUndoRemoveAdded);
  const int stored = f.db.addBox(20, 0, 21, 10, kMetal);  // too narrow: the check fails
  const std::uint64_t generation = f.db.tableGeneration();
  DrcResult r = checkDesignRules(f.db, f.tech, f.status);
  EXPECT_EQ(r.failedCheck, 6);
  EXPECT_EQ(f.db.undoKind, kUndoRemoveAdded);
  // An unchanged table generation means the check rewrote nothing. The count of 4 still includes
  // the deleted box, and undoBoxMark still points just before the stored box.
  EXPECT_EQ(f.db.tableGeneration(), generation);
  EXPECT_EQ(f.db.boxCount(), 4);
  EXPECT_EQ(f.db.box(dead).state, 0);
  EXPECT_EQ(f.db.box(stored).x1, 20);
  EXPECT_EQ(f.db.undoBoxMark, stored - 1);
}

// Surrounds report every adjacency of the inner layer with the outside, a
// gate must cut its diffusion, and each flush end carries the rule of the
// layer that ends there whatever side it is on.
TEST(Drc, SurroundsAndGatesNameTheRuleBroken) {
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    int check;
    const char* rule;
    std::vector<Rect> at;  // each must be among the reports (edge reports are points)
  };
  // As a worked case, diffp from x -5 to 27 in a well from 0 to 30 is reported as a point where it
  // crosses the well's left edge at x 0, and as the strip from 27 to 30 on the right where the
  // margin is short.
  const Case cases[] = {
      {"flush contacts on two metal boxes",
       {{0, 0, 10, 10, kMetal}, {20, 0, 30, 10, kMetal}, {8, 4, 10, 6, kContact}, {20, 4, 22, 6, kContact}},
       25, "R405", {{10, 4, 10, 4}, {20, 4, 20, 4}}},
      {"diffp across the well's left edge", {{0, 0, 30, 30, kNwell}, {-5, 10, 27, 16, kDiffp}}, 17, "R203",
       {{0, 10, 0, 10}, {27, 10, 30, 16}}},
      {"poly ending inside the diffusion", {{0, 0, 20, 10, kDiffn}, {9, -3, 11, 5, kPoly}}, 22, "R307",
       {{9, 5, 9, 5}}},
      {"poly flush at bottom and top", {{0, 0, 20, 10, kDiffn}, {9, 0, 11, 10, kPoly}}, 22, "R307",
       {{9, 0, 9, 0}, {9, 10, 9, 10}}},
      {"poly flush at left and right", {{0, 0, 10, 20, kDiffn}, {0, 9, 10, 11, kPoly}}, 22, "R307",
       {{0, 9, 0, 9}, {10, 9, 10, 9}}},
      {"diffusion ending flush on the poly", {{9, 0, 20, 10, kDiffn}, {9, -3, 11, 13, kPoly}}, 16, "R306",
       {{9, 0, 9, 0}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    DrcResult r = f.run(c.boxes);
    ASSERT_GT(r.errorCount, 0) << c.what;
    EXPECT_EQ(r.failedCheck, c.check) << c.what << ": " << r.violations[0].text;
    // All reports of one case carry the same rule, whichever side the flush end is on.
    for (const DrcViolation& v : r.violations) EXPECT_EQ(v.rule, c.rule) << c.what;
    for (const Rect& want : c.at) {
      bool found = false;
      // Reports can come in any order, so each expected rectangle is searched among all of them.
      for (const DrcViolation& v : r.violations) found = found || v.rect == want;
      std::string got;
      for (const DrcViolation& v : r.violations)
        got += " (" + std::to_string(v.rect.x1) + "," + std::to_string(v.rect.y1) + " " + std::to_string(v.rect.x2) +
               "," + std::to_string(v.rect.y2) + ")";
      EXPECT_TRUE(found) << c.what << ": nothing at " << want.x1 << "," << want.y1 << " " << want.x2 << ","
                         << want.y2 << "; reports:" << got;
    }
  }
}

// Corners the line scans never measure: facing corners closer than the
// spacing rule (diagonally, or straight with ranges that only touch) and the
// neck of two boxes overlapping at a corner, for one layer and for two.
TEST(Drc, FacingCornersAndCornerNecks) {
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    int check;          // 0: clean
    const char* rule;
    Rect at;
  };
  // Diagonal corners 1 apart, at (6,6) and (7,7), give a report spanning the gap from 6 to 7 on
  // both axes. At 3 apart, the r502 of 3 is met and the layout passes.
  const Case cases[] = {
      {"corners 1 apart diagonally", {{0, 0, 6, 6, kMetal}, {7, 7, 13, 13, kMetal}}, 6, "R502", {6, 6, 7, 7}},
      {"corners 2 apart diagonally", {{0, 0, 6, 6, kMetal}, {8, 8, 14, 14, kMetal}}, 6, "R502", {6, 6, 8, 8}},
      {"corners 2 apart straight up, x ranges touching", {{0, 0, 6, 6, kMetal}, {6, 8, 12, 14, kMetal}}, 6, "R502",
       {6, 6, 6, 8}},
      {"corners 2 apart to the upper left", {{8, 0, 14, 6, kMetal}, {0, 8, 6, 14, kMetal}}, 6, "R502", {6, 6, 8, 8}},
      {"1 x 1 corner overlap", {{0, 0, 6, 6, kMetal}, {5, 5, 11, 11, kMetal}}, 6, "R501", {5, 5, 6, 6}},
      // the neck's corners come from different pairs: (6,4) from the first
      // and second box, (4,6) from the first and third
      {"neck across corners of different box pairs",
       {{0, 0, 6, 6, kMetal}, {6, 4, 12, 10, kMetal}, {4, 6, 10, 12, kMetal}}, 6, "R501", {4, 4, 6, 6}},
      {"staircase neck", {{0, 0, 6, 4, kMetal}, {4, 2, 10, 8, kMetal}, {8, 6, 14, 12, kMetal}}, 6, "R501",
       {8, 6, 10, 8}},
      {"contact beside the metal's inner corner",
       {{2, 8, 9, 12, kMetal}, {4, 7, 13, 15, kMetal}, {5, 10, 7, 12, kContact}}, 25, "R405",
       {4, 12, 5, 12}},
      {"p+ near the inner corner of an L-shaped well",
       {{0, 0, 30, 12, kNwell}, {0, 0, 12, 30, kNwell}, {5, 5, 10, 10, kDiffp}}, 17, "R203", {10, 10, 12, 12}},
      {"corners 3 apart diagonally", {{0, 0, 6, 6, kMetal}, {9, 9, 15, 15, kMetal}}, 0, "", {}},
      {"ranges touching 3 apart", {{0, 0, 6, 6, kMetal}, {9, 6, 15, 12, kMetal}}, 0, "", {}},
      {"nwell and diffn corners", {{0, 0, 12, 12, kNwell}, {14, 14, 20, 20, kDiffn}}, 18, "R204", {12, 12, 14, 14}},
      {"diffp and diffn corners", {{0, 0, 6, 6, kDiffp}, {8, 8, 14, 14, kDiffn}}, 19, "R205", {6, 6, 8, 8}},
  };
  for (const Case& c : cases) {
    Fixture f;
    // r205 at 4 and r405 at 2 set the two-layer cases' limits, and are copied to the far fixture
    // below.
    f.tech.ruleRef(R205) = 4;
    f.tech.ruleRef(R405) = 2;
    DrcResult r = f.run(c.boxes);
    // a clean box of the same layers far away spreads their edges thin:
    // the same reports
    std::vector<Box> spread = c.boxes;
    for (const Box& b : c.boxes)
      if (b.layer != kContact) {
        // Each copy sits 3,000,000 to the right plus 100 per layer and 2,000,000 lower. Each is a
        // 40 by 40 box, clean on its own. Contacts are left out, since a lone contact fails on its
        // own.
        const int x = b.x1 + 3000000 + 100 * b.layer;  // each layer on its own
        spread.push_back({x, b.y1 - 2000000, x + 40, b.y1 - 1999960, b.layer});
      }
    Fixture far;
    far.tech = f.tech;
    const DrcResult rf = far.run(spread);
    // The same count and order of reports shows that extra, distant edges in the grid change no
    // corner measurement.
    ASSERT_EQ(rf.violations.size(), r.violations.size()) << c.what;
    for (std::size_t k = 0; k < r.violations.size(); ++k) {
      EXPECT_EQ(rf.violations[k].rect, r.violations[k].rect) << c.what;
      EXPECT_EQ(rf.violations[k].text, r.violations[k].text) << c.what;
    }
    if (c.check == 0) {
      EXPECT_EQ(r.errorCount, 0) << c.what << ": " << (r.violations.empty() ? "" : r.violations[0].text);
      continue;
    }
    ASSERT_GT(r.errorCount, 0) << c.what;
    EXPECT_EQ(r.failedCheck, c.check) << c.what << ": " << r.violations[0].text;
    bool found = false;
    // A report counts only if both its rectangle and its rule match.
    for (const DrcViolation& v : r.violations) found = found || (v.rect == c.at && v.rule == c.rule);
    EXPECT_TRUE(found) << c.what << ": " << r.violations[0].text << " at " << r.violations[0].rect.x1 << ","
                       << r.violations[0].rect.y1 << " " << r.violations[0].rect.x2 << "," << r.violations[0].rect.y2;
  }
}
