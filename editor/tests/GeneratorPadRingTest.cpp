// The pad ring: its name list on the pads, the rings and straps where the
// algorithm puts them, VDD/VSS/I/O pads and their labels, routes to the I/O
// pins of a compiled netlist, refusals and full tables that leave the layout
// as it was; every ring passes our checker and KLayout in every bundled
// technology.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/RuleFile.h"
#include "editor/GeneratorPads.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// Loads the named rule file into the technology rules and layer table. A failed load is only a
// non-fatal expectation that names the file, so the test goes on with whatever was read.
struct Tech {
  std::string file;
  TechnologyRules tech;
  LayerTable layers;
  explicit Tech(const std::string& name) : file(name) {
    SilentStatus status;
    DebugLog debug;
    EXPECT_TRUE(loadRuleFile(tech, layers, testing::dataFile(name), status, debug)) << name;
  }
};

// Each ring test runs every case in all three of these rule files. A case that works in one
// technology can still fail in another.
const char* kTechnologies[] = {"default.rul", "cmos5v.rul", "dsm12.rul"};

// a small core: two supply rails and their labels
void addCore(LayoutDatabase& db, const TechnologyRules& t) {
  // The core is 200 wide, with a metal rail across its top (y 150 to 200) and one across its
  // bottom (y 0 to 50). Each label sits inside its rail.
  db.addBox(0, 150, 200, 200, kMetal);
  db.addBox(0, 0, 200, 50, kMetal);
  // The supply test finds the core's VDD and VSS nodes through labels at exactly (20,180) and
  // (20,20). Moving these labels without updating that lookup makes it fail its ASSERT_GE.
  db.addLabel(20, 180, "vdd", kLabelSupply, t.vdd, t.vddHigh);
  db.addLabel(20, 20, "vss", kLabelGround, t.vdd, t.vddHigh);
}

// the first few violations with where they lie
std::string violationList(const DrcResult& r) {
  // Starts from the checker's summary and appends at most eight violations, each with its
  // rectangle, so a failing ring names where the faults lie without flooding the output.
  std::string out = r.message;
  for (std::size_t i = 0; i < r.violations.size() && i < 8; ++i) {
    const DrcViolation& v = r.violations[i];
    out += "\n  " + v.text + " at (" + std::to_string(v.rect.x1) + "," + std::to_string(v.rect.y1) + ")-(" +
           std::to_string(v.rect.x2) + "," + std::to_string(v.rect.y2) + ")";
  }
  return out;
}

// A named ring request with its name records. core says whether addCore draws the two rails first;
// the supply test skips cases where it is false.
struct RingCase {
  std::string name;
  PadRingRequest req;
  PadRecords rec;
  bool core = true;
};

// The cases depend on the technology: the supply grid is tried only with four or more metal
// levels, because the refusal test shows it is refused on fewer.
std::vector<RingCase> ringCases(const TechnologyRules& t) {
  std::vector<RingCase> out;
  out.push_back({"defaults", {}, {}});
  PadRingRequest small;
  small.padsX = 2;
  small.padsY = 2;
  small.pairs = 3;
  // Two pads per side make 8 pads. Three pairs on 8 pads force the third pair off its spot, as the
  // name-list test traces (it wraps to entries 1 and 2).
  out.push_back({"8 pads 3 pairs", small, {}});
  PadRingRequest narrow;
  narrow.ringWidth = 3;
  narrow.supplyVolts = 1.2;
  out.push_back({"3 um ring", narrow, {}});
  // wider than the pads reach: drawn at the widest they do
  PadRingRequest wide;
  // Far beyond what the pads allow, so the plan narrows the rings to the largest width they reach
  // rather than refusing.
  wide.ringWidth = 1000;
  out.push_back({"widest ring", wide, {}});
  if (t.metalLevels >= 4) {
    PadRingRequest grid;
    grid.supplyGrid = true;
    out.push_back({"grid", grid, {}});
  }
  PadRecords named;
  // Nine names for the 12 pads of a 3 by 3 ring; the last three pads get no name from the list.
  // The empty name exercises the VSS default, and this case has no core.
  named.names = {"VDD", "a", "b", "VSS", "", "y", "VDD2", "vss3", "c"};
  PadRingRequest n33;
  n33.padsX = 3;
  n33.padsY = 3;
  out.push_back({"names", n33, named, false});
  // no VSS pad on the west side: the core's VSS reaches the VSS pads all the same
  PadRecords eastern;
  // In ring order, three pads per side: west gets a, b, c; south gets VDD, d, VSS; east gets e, f,
  // VSS; north gets g, h, i. No supply pad sits on the west side.
  eastern.names = {"a", "b", "c", "VDD", "d", "VSS", "e", "f", "VSS", "g", "h", "i"};
  out.push_back({"no west VSS", n33, eastern, true});
  return out;
}

// Each case starts from a fresh database. ASSERT_TRUE stops the whole test at the first refused
// ring, with its message.
TEST(PadRing, EveryRingPassesOurCheckerInEveryTechnology) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (const RingCase& c : ringCases(t.tech)) {
      LayoutDatabase db;
      // The layer table is copied in so the checker and the generator see the rule file's layers,
      // not the database's defaults.
      db.layers = t.layers;
      if (c.core) addCore(db, t.tech);
      LayoutGenerator g(db, t.tech);
      PadRingResult res;
      ASSERT_TRUE(AddPadRing(g, c.req, c.rec, res)) << file << ": " << c.name << ": " << res.message;
      SilentStatus status;
      DrcLimits lim;
      // allChecks turns on every rule, not just the default set, so surface and other optional
      // checks also judge the ring.
      lim.allChecks = true;
      const DrcResult r = checkDesignRules(db, t.tech, status, nullptr, lim);
      EXPECT_EQ(r.errorCount, 0) << file << ": " << c.name << ": " << violationList(r);
    }
  }
}

// The same cases as our checker, written to GDS and judged by KLayout's width and space rules.
TEST(PadRing, EveryRingPassesKLayoutWidthAndSpaceInEveryTechnology) {
  QUILL_REQUIRE_KLAYOUT();
  testing::TempDir dir;
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (const RingCase& c : ringCases(t.tech)) {
      LayoutDatabase db;
      db.layers = t.layers;
      if (c.core) addCore(db, t.tech);
      LayoutGenerator g(db, t.tech);
      PadRingResult res;
      ASSERT_TRUE(AddPadRing(g, c.req, c.rec, res)) << res.message;
      // The path depends only on the technology, so each case overwrites the previous case's file
      // before KLayout reads it.
      const std::string gds = dir.file(std::string(file) + ".gds");
      ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(db), t.tech.lambda));
      const testing::KLayoutDrc r = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(t.layers));
      // r.ran false means KLayout itself did not run. Every violation it does report becomes a
      // separate non-fatal failure naming the case.
      ASSERT_TRUE(r.ran) << file << ": " << r.output;
      for (const testing::KLayoutViolation& v : r.violations) ADD_FAILURE() << file << ": " << c.name << ": " << v.text();
    }
  }
}

// The extracted circuit: every VDD pad on the core's VDD node, every VSS pad
// on its VSS node, and every I/O pad a node of its own.
TEST(PadRing, PadsReachTheirSupplyAndIoPadsStayApart) {
  // Cases without a core are skipped, since the expected nodes come from the core's rail labels.
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (const RingCase& c : ringCases(t.tech)) {
      if (!c.core) continue;
      testing::TestContext tc;
      // The generator below takes tc.ctx.tech, not t.tech, so generation and extraction share one
      // rules object.
      tc.ctx.tech = t.tech;
      tc.ctx.db.layers = t.layers;
      LayoutDatabase& db = tc.ctx.db;
      addCore(db, t.tech);
      LayoutGenerator g(db, tc.ctx.tech);
      PadRingResult res;
      ASSERT_TRUE(AddPadRing(g, c.req, c.rec, res)) << res.message;
      CurrentCircuit current(db, tc.ctx.tech, tc.ctx.services);
      // Labels carry node numbers only after extraction, so nodeAt is meaningful only once this
      // succeeds.
      ASSERT_TRUE(current.ensureExtracted().ok()) << file << ": " << c.name;
      // Returns the node of the first label at exactly (x,y), or -2 when no label sits there. A
      // pad without its label therefore fails ASSERT_GE or the node comparisons.
      auto nodeAt = [&](std::int64_t x, std::int64_t y) {
        for (int i = 1; i <= db.labelCount(); ++i)
          if (db.label(i).x == x && db.label(i).y == y) return db.label(i).node;
        return -2;
      };
      const int vdd = nodeAt(20, 180), vss = nodeAt(20, 20);
      ASSERT_GE(vdd, 0);
      ASSERT_GE(vss, 0);
      EXPECT_NE(vdd, vss) << file << ": " << c.name;
      // io collects the nodes of I/O pads seen so far. A count of zero for each new node means no
      // two I/O pads share a net.
      std::vector<int> io;
      for (const PlacedPad& p : res.pads) {
        const int n = nodeAt(p.x, p.y);
        const std::string where = std::string(file) + ": " + c.name + ": " + p.name + " " + p.side;
        if (p.kind == PadKind::Vdd) EXPECT_EQ(n, vdd) << where;
        else if (p.kind == PadKind::Vss) EXPECT_EQ(n, vss) << where;
        else {
          EXPECT_NE(n, vdd) << where;
          EXPECT_NE(n, vss) << where;
          EXPECT_EQ(std::count(io.begin(), io.end(), n), 0) << where;
          io.push_back(n);
        }
      }
    }
  }
}

// cmos5v.rul with a 1000-wide request: the ring is narrowed, and its width equals the technology's
// maximum for 10.
TEST(PadRing, ARingWiderThanThePadsReachIsDrawnAtTheWidestTheyReach) {
  Tech t("cmos5v.rul");
  LayoutDatabase db;
  db.layers = t.layers;
  LayoutGenerator g(db, t.tech);
  PadRingRequest req;
  req.ringWidth = 1000;
  PadRingResult res;
  ASSERT_TRUE(AddPadRing(g, req, {}, res)) << res.message;
  EXPECT_TRUE(res.plan.narrowed);
  EXPECT_EQ(res.plan.a, maxRingWidth(t.tech, 10));
  // Integer arithmetic: (162 - 20 - 6 - 4) / 2 = 132 / 2 = 66. At cmos5v's 0.5 µm lambda, 66
  // lambda gives the 33.00 µm in the message.
  EXPECT_EQ(res.plan.a, (324 / 2 - 20 - 6 - 4) / 2);
  EXPECT_NE(res.message.find("rings 33.00 \xb5m wide"), std::string::npos) << res.message;
}

// Default request with no names: 20 pads. Pads 4, 5, 12 and 13, counted from one, are the VDD/VSS
// pairs; all the others are I/O.
TEST(PadRing, NamesGoToThePadsInRingOrderWithTheirLabels) {
  Tech t("default.rul");
  LayoutDatabase db;
  db.layers = t.layers;
  LayoutGenerator g(db, t.tech);
  PadRingRequest req;  // 5 by 5 pads, 2 pairs, 2.5 V
  PadRingResult res;
  ASSERT_TRUE(AddPadRing(g, req, {}, res)) << res.message;
  ASSERT_EQ(res.pads.size(), 20u);
  for (std::size_t k = 1; k <= 20; ++k) {
    const PlacedPad& p = res.pads[k - 1];
    const PadKind want = k == 12 || k == 4 ? PadKind::Vdd : k == 13 || k == 5 ? PadKind::Vss : PadKind::Io;
    EXPECT_EQ(p.kind, want) << k;
    // Each pad's label must lie exactly on the pad's point. Its text is the name plus _PAD and the
    // side, and its kind follows the pad kind.
    const int pos = db.labelAt(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
    ASSERT_GT(pos, 0) << k;
    EXPECT_EQ(db.label(pos).text, p.name + "_PAD (" + p.side + ")") << k;
    EXPECT_EQ(db.label(pos).kind, want == PadKind::Vdd ? kLabelSupply : want == PadKind::Vss ? kLabelGround : kLabelName);
    // A VDD label's level1 is 2500 divided by the technology's vdd, rounded to the nearest
    // integer.
    if (want == PadKind::Vdd) EXPECT_EQ(db.label(pos).level1, std::lround(2500 / t.tech.vdd)) << "2.5 V";
  }
  // west top to bottom, then south left to right, east top to bottom, north right to left
  EXPECT_STREQ(res.pads[0].side, "west");
  // Five pads per side, so indices 0–4 are west, 5–9 south, 10–14 east and 15–19 north. Each
  // comparison checks a side's first and last pad.
  EXPECT_GT(res.pads[0].y, res.pads[4].y);
  EXPECT_STREQ(res.pads[5].side, "south");
  EXPECT_LT(res.pads[5].x, res.pads[9].x);
  EXPECT_STREQ(res.pads[10].side, "east");
  EXPECT_GT(res.pads[10].y, res.pads[14].y);
  EXPECT_STREQ(res.pads[15].side, "north");
  EXPECT_GT(res.pads[15].x, res.pads[19].x);
  EXPECT_FALSE(res.plan.shift) << "default.rul leaves the diodes room without moving the pads";
}

// 150 pads per side make 600 pads, while the name list holds at most 512 entries.
TEST(PadRing, EmptyNamesAreVssAndListEndsAreNc) {
  Tech t("default.rul");
  LayoutDatabase db;
  db.layers = t.layers;
  LayoutGenerator g(db, t.tech);
  PadRecords rec;
  rec.names = {"", "a"};
  PadRingRequest req;
  req.padsX = 150;
  req.padsY = 150;  // 600 pads, 512 names
  PadRingResult res;
  ASSERT_TRUE(AddPadRing(g, req, rec, res)) << res.message;
  ASSERT_EQ(res.pads.size(), 600u);
  // An empty name becomes VSS_def with a VSS pad. Its label reads "VSS_def (west)", without the
  // _PAD suffix the default-name test sees on other pads.
  EXPECT_EQ(res.pads[0].name, "VSS_def");
  EXPECT_EQ(res.pads[0].kind, PadKind::Vss);
  EXPECT_EQ(db.label(db.labelAt(std::int32_t(res.pads[0].x), std::int32_t(res.pads[0].y))).text, "VSS_def (west)");
  EXPECT_EQ(res.pads[1].name, "a");
  // The 600th pad lies past the 512-entry list and gets NC.
  EXPECT_EQ(res.pads[599].name, "NC");
}

// padsForPinCount gives 2 by 3 for 9 and 10 pins and 3 by 3 for 11, i.e. 10, 10 and 12 pads. Each
// pin name must land on its pad in order.
TEST(PadRing, IbisPinCountsGetAPadEach) {
  Tech t("cmos5v.rul");
  for (std::size_t count : {9u, 10u, 11u}) {
    PadRecords rec;
    for (std::size_t i = 0; i < count; ++i) rec.names.push_back("p" + std::to_string(i));
    std::int32_t nx = 0, ny = 0;
    padsForPinCount(count, nx, ny);
    LayoutDatabase db;
    db.layers = t.layers;
    LayoutGenerator g(db, t.tech);
    PadRingRequest req;
    req.padsX = nx;
    req.padsY = ny;
    PadRingResult res;
    ASSERT_TRUE(AddPadRing(g, req, rec, res)) << res.message;
    for (std::size_t i = 0; i < count; ++i) {
      // Checked before indexing, so a ring with fewer pads than names fails here instead of
      // reading past res.pads.
      ASSERT_LT(i, res.pads.size()) << count;
      EXPECT_EQ(res.pads[i].name, rec.names[i]) << count;
    }
  }
}

// Pins " A" and "G" route pads a and g (indices 0 and 6). The match therefore tolerates the
// leading blank and the case difference.
TEST(PadRing, AnIoPadReachesItsPinAndAnOtherOnlyItsDiodes) {
  Tech t("default.rul");
  PadRecords rec;
  rec.names = {"a", "b", "c", "d", "e", "f", "g", "h"};  // 2 by 2 pads: west a b, south c d, east e f, north g h
  const std::int32_t pins[][2] = {{-40, 50}, {-30, 120}};
  rec.ioPins = {{" A", pins[0][0], pins[0][1], 0}, {"G", pins[1][0], pins[1][1], 0}};
  rec.trackBottom = -20;
  // Both rings draw the same poly core and the same 2 by 2 ring, so pins are the only difference
  // between routedDb and plainDb.
  auto ring = [&](const PadRecords& r, LayoutDatabase& db, PadRingResult& res) {
    db.layers = t.layers;
    db.addBox(0, 0, 100, 100, kPoly);
    LayoutGenerator g(db, t.tech);
    PadRingRequest req;
    req.padsX = 2;
    req.padsY = 2;
    return AddPadRing(g, req, r, res);
  };
  LayoutDatabase routedDb, plainDb;
  PadRingResult routed, plain;
  ASSERT_TRUE(ring(rec, routedDb, routed)) << routed.message;
  PadRecords noPins = rec;
  noPins.ioPins.clear();
  ASSERT_TRUE(ring(noPins, plainDb, plain)) << plain.message;
  for (std::size_t i = 0; i < routed.pads.size(); ++i)
    EXPECT_EQ(routed.pads[i].routed, i == 0 || i == 6) << routed.pads[i].name;
  // the pins' room inside the ring: two more tracks
  EXPECT_EQ(plain.plan.r - routed.plan.r, 2 * 10);
  // west: a metal2 track from the pin tracks' bottom up to the pad's row; north: down to the pin row
  auto has = [](const LayoutDatabase& db, int layer, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Exact match on layer and all four coordinates.
    for (int i = 1; i <= db.boxCount(); ++i) {
      const LayoutBox& b = db.box(i);
      if (b.layer == layer && b.x1 == x1 && b.y1 == y1 && b.x2 == x2 && b.y2 == y2) return true;
    }
    return false;
  };
  const std::int32_t t2 = (3 + 1) / 2;  // (R701 + 1) div 2
  const PlacedPad& a = routed.pads[0];
  // Pin x −40 with t2 = 2 gives a track from −42 to −38, rising from trackBottom −20 to pad a's y.
  EXPECT_TRUE(has(routedDb, kMetal2, pins[0][0] - t2, -20, pins[0][0] + t2, std::int32_t(a.y)));
  // the north line keeps the track's own width, as the west one does
  bool north = false;
  // Only the x span and the bottom at the pin's y are pinned down; the top depends on where pad g
  // lies.
  for (int i = 1; i <= routedDb.boxCount(); ++i) {
    const LayoutBox& b = routedDb.box(i);
    north = north || (b.layer == kMetal2 && b.x1 == pins[1][0] - t2 && b.x2 == pins[1][0] + t2 && b.y1 == pins[1][1]);
  }
  EXPECT_TRUE(north);
  // the pad without a pin has its pad, label, line and diodes all the same
  EXPECT_GT(routedDb.boxCount(), plainDb.boxCount());
  // Routing adds only boxes; both rings carry the same labels.
  EXPECT_EQ(routedDb.labelCount(), plainDb.labelCount());
}

// Every refusal or full table must leave the database as it was before the call.
TEST(PadRing, RefusalsAndFullTablesLeaveTheLayoutAsItWas) {
  Tech t("cmos5v.rul");
  {
    LayoutDatabase db;
    db.layers = t.layers;
    LayoutGenerator g(db, t.tech);
    PadRingRequest req;
    // cmos5v.rul has fewer than four metal levels, so the grid is refused with a message naming
    // the four levels it needs.
    req.supplyGrid = true;  // two metal levels
    PadRingResult res;
    EXPECT_FALSE(AddPadRing(g, req, {}, res));
    EXPECT_EQ(g.status(), GenStatus::Refused);
    EXPECT_NE(res.message.find("4 metal levels"), std::string::npos) << res.message;
    req = {};
    req.padsX = 2;
    req.padsY = 2;
    // The same generator and database are reused. As with four pairs in the name-list test, no two
    // adjacent free entries remain, and the box count stays zero after both refusals.
    req.pairs = 5;  // 10 pads' worth of pairs on 8 pads... 10 entries, the fifth pair finds none
    EXPECT_FALSE(AddPadRing(g, req, {}, res)) << res.message;
    EXPECT_EQ(db.boxCount(), 0);
  }
  {
    LayoutDatabase db;
    db.layers = t.layers;
    // Only 500 boxes are free, fewer than the default ring needs. After TableFull the box count,
    // the single label and the pad list are all back where they started.
    for (int i = 0; i < kMaxBoxes - 500; ++i) db.addBox(0, 0, 4, 4, kMetal);
    db.addLabel(2, 2, "core");
    LayoutGenerator g(db, t.tech);
    PadRingResult res;
    EXPECT_FALSE(AddPadRing(g, {}, {}, res));
    EXPECT_EQ(g.status(), GenStatus::TableFull);
    EXPECT_EQ(res.message, "Box table full: pad ring not placed");
    EXPECT_EQ(db.boxCount(), kMaxBoxes - 500);
    EXPECT_EQ(db.labelCount(), 1);
    EXPECT_TRUE(res.pads.empty());
  }
  {
    LayoutDatabase db;
    db.layers = t.layers;
    // Three free labels against the default ring's 20 pad labels. Boxes drawn before the label
    // table ran out are gone too (boxCount 0).
    for (int i = 0; i < kMaxLabels - 3; ++i) db.addLabel(i, 0, "l");
    LayoutGenerator g(db, t.tech);
    PadRingResult res;
    EXPECT_FALSE(AddPadRing(g, {}, {}, res));
    EXPECT_EQ(res.message, "Label table full: pad ring not placed");
    EXPECT_EQ(db.boxCount(), 0);
    EXPECT_EQ(db.labelCount(), kMaxLabels - 3);
  }
}

}  // namespace
}  // namespace quill
