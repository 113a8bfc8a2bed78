/*
 * Tests for reading and writing CIF text against a small in-memory layout. Fixture sets lambda to
 * 0.5 um, the CIF unit to 0.001 um and gives seven layers CIF names; write() puts a file in a
 * temporary directory and written() reads it back as lines, while read() parses text into a
 * cleared layout. boxesOf and labelsOf turn the layout into sorted tuples, so expectations compare
 * content and not insertion order. Round trips write, clear, read the same file back and expect
 * the same boxes; the limit tests feed recursive, huge or malformed input and check what is
 * refused and what is still placed.
 */
#include "exchange/Cif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/Golden.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {

using Box = std::tuple<int, int, int, int, int>;  // layer, x1, y1, x2, y2
using Label = std::tuple<std::string, int, int>;

// Boxes are numbered from 1; deleted ones (state 0) and those with no area are skipped, and
// sorting by layer then corners makes two layouts with the same geometry compare equal.
std::vector<Box> boxesOf(const LayoutDatabase& db) {
  std::vector<Box> v;
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.state != 0 && b.x1 < b.x2 && b.y1 < b.y2) v.emplace_back(b.layer, b.x1, b.y1, b.x2, b.y2);
  }
  std::sort(v.begin(), v.end());
  return v;
}
// Inactive labels are left out; sorting by text, then x, then y makes the comparison independent
// of creation order.
std::vector<Label> labelsOf(const LayoutDatabase& db) {
  std::vector<Label> v;
  for (int i = 1; i <= db.labelCount(); ++i)
    if (db.label(i).active) v.emplace_back(db.label(i).text, db.label(i).x, db.label(i).y);
  std::sort(v.begin(), v.end());
  return v;
}
// Splits at each LF and drops one CR before it, so CRLF and LF files give the same lines; empty
// lines inside are kept, but an empty piece after the last LF is not.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : bytes) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}
bool hasLine(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// db and tech are references into t's context, so direct edits and the file functions work on one
// layout; t is declared before them, so it is built first.
struct Fixture {
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  LayoutDatabase& db = t.ctx.db;
  TechnologyRules& tech = t.ctx.tech;
  Fixture() {
    tech.lambda = 0.5;
    tech.cifUnit = 0.001;
    db.layers[kMetal].cifName = "CMF";
    db.layers[kPoly].cifName = "CPG";
    db.layers[kDiffn].cifName = "CDN";
    db.layers[kDiffp].cifName = "CDP";
    db.layers[kAarea].cifName = "CAA";
    db.layers[kContact].cifName = "CCO";
    db.layers[kMetal2].cifName = "CMS";
  }
  // Any unitUm passed in is replaced by tech.cifUnit, so the scale can only be changed through the
  // technology.
  CifWriteResult write(CifWriteOptions o = {}) {
    if (o.fileName.empty()) o.fileName = dir.file("out.cif");
    o.unitUm = tech.cifUnit;
    return writeCif(db, tech, o, t.status, t.clock);
  }
  std::vector<std::string> written() { return linesOf(quill::testing::readBytes(dir.file("out.cif"))); }
  // reads into an empty layout; unitNm 1 makes one CIF unit 1 nm
  CifReadResult read(const std::string& text, double unitNm = 1, CifReadOptions o = {}) {
    // Each read starts from an empty layout, so boxes from an earlier read in the same fixture
    // never mix into the result.
    db.clear();
    o.unitNm = unitNm;
    return readCifText(db, tech, text, o, t.status, t.clock);
  }
};

// ------------------------------------------------------------------ writer

TEST(CifWriter, PolygonsOveretchAndHeader) {
  // At lambda 0.5 um and a 0.001 um unit, one lambda is 500 units: the 2 by 10 lambda poly box
  // becomes 1000 by 5000.
  Fixture f;
  f.db.addBox(0, 0, 2, 10, kPoly);
  f.t.clock.set("13/12/2026", "10:00:00");
  auto r = f.write();
  ASSERT_TRUE(r.written) << r.message;
  auto lines = f.written();
  EXPECT_EQ(lines[0], "( File : \"" + f.dir.file("out.cif") + "\");");
  EXPECT_EQ(lines[1], "( Conversion from Quillmere 3.0c to CIF);");
  EXPECT_EQ(lines[2], "( Version 13/12/2026,10:00:00);");
  EXPECT_TRUE(hasLine(lines, "DS 1 1 10;"));
  EXPECT_TRUE(hasLine(lines, "9 topcell;"));
  EXPECT_TRUE(hasLine(lines, "L CPG;"));
  EXPECT_TRUE(hasLine(lines, "P 0,0 1000,0 1000,5000 0,5000;"));
  EXPECT_EQ(lines.back(), "E");
  EXPECT_EQ(r.message, "Conversion into CIF file completed. Output file is \"" + f.dir.file("out.cif") + "\".");

  // A CIF number of 0.05 um on poly grows the polygon by 50 units on every side: 0..1000 becomes
  // -50..1050.
  f.db.layers[kPoly].cifNumber = 0.05;
  f.write();
  EXPECT_TRUE(hasLine(f.written(), "P -50,-50 1050,-50 1050,5050 -50,5050;"));
}

TEST(CifWriter, ScaleFractionPerUnit) {
  struct Case {
    double unit;
    std::int64_t a, b;
  } cases[] = {{0.001, 1, 10}, {0.01, 1, 1}, {0.0025, 1, 4}, {0.1, 10, 1}, {0.000125, 1, 80}};
  for (const auto& c : cases) {
    std::int64_t a = 0, b = 0;
    ASSERT_TRUE(cifScaleFraction(c.unit, a, b)) << c.unit;
    EXPECT_EQ(a, c.a) << c.unit;
    EXPECT_EQ(b, c.b) << c.unit;
  }
  Fixture f;
  // At 0.0025 um per unit, 1 um (2 lambda) is 400 units and the 10 lambda side 2000.
  f.tech.cifUnit = 0.0025;
  f.db.addBox(0, 0, 2, 10, kPoly);
  f.write();
  auto lines = f.written();
  EXPECT_TRUE(hasLine(lines, "DS 1 1 4;"));
  EXPECT_TRUE(hasLine(lines, "P 0,0 400,0 400,2000 0,2000;"));
}

TEST(CifWriter, RefusesCoordinatesBeyond53Bits) {
  Fixture f;
  f.tech.cifUnit = 1e-9;  // 1e-6 nm
  // At 1e-9 um per unit, 2e9 lambda is 1e9 um or 1e18 units, more than 2^53, so the whole write is
  // refused and no file is created.
  f.db.addBox(0, 0, 2000000000, 10, kPoly);
  auto r = f.write();
  EXPECT_FALSE(r.written);
  std::ifstream in(f.dir.file("out.cif"));
  EXPECT_FALSE(in.good()) << "nothing may be written";
}

TEST(CifWriter, LabelsCutsAndActiveArea) {
  Fixture f;
  f.tech.ruleRef(R401) = 2;
  f.db.layers[kContact].cifNumber = 0.01;
  // R401 is 2 here, so the 2 by 2 cut has the standard width and is grown by 0.01 um, 10 units per
  // side.
  f.db.addBox(0, 0, 2, 2, kContact);  // standard width: grown by 10
  f.db.addBox(4, 0, 7, 3, kContact);  // off the standard: drawn size
  f.db.addBox(0, 10, 4, 14, kDiffn);
  f.db.addBox(10, 10, 14, 14, kDiffp);
  f.db.addLabel(1, 1, "a b;c");
  int gone = f.db.addLabel(3, 3, "gone");
  f.db.label(gone).active = 0;
  auto r = f.write();
  auto lines = f.written();
  EXPECT_TRUE(hasLine(lines, "P -10,-10 1010,-10 1010,1010 -10,1010;"));
  EXPECT_TRUE(hasLine(lines, "P 2000,0 3500,0 3500,1500 2000,1500;"));
  // Spaces and semicolons in a label become underscores, and the point (1,1) lambda is written as
  // 500,500; the inactive label is not counted.
  EXPECT_TRUE(hasLine(lines, "94 a_b_c 500,500;"));
  for (const auto& l : lines) EXPECT_EQ(l.find("gone"), std::string::npos);
  EXPECT_TRUE(r.labelTextChanged);
  EXPECT_EQ(r.labels, 1);
  // active area around both diffusions, then each diffusion under its own name
  auto at = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
  EXPECT_LT(at("L CAA;"), at("L CDN;"));
  EXPECT_LT(at("L CDN;"), at("L CDP;"));
  // Two cuts, two diffusions and one active-area polygon around each diffusion.
  EXPECT_EQ(r.polygons, 2 + 2 + 2);
  EXPECT_EQ(r.perLayer[kAarea], 2);

  CifWriteOptions o;
  o.makeActiveArea = false;
  f.write(o);
  EXPECT_FALSE(hasLine(f.written(), "L CAA;"));
}

// Two layers with the same CIF name are each written under Q followed by their layer code, with a
// warning.
TEST(CifWriter, SharedNamesAreWrittenWithTheCode) {
  Fixture f;
  f.db.layers[kOption].cifName = "ii";
  f.db.layers[kAarea].cifName = "ii";
  f.db.addBox(0, 0, 4, 4, kDiffn);
  f.db.addBox(0, 0, 9, 9, kOption);
  auto r = f.write();
  auto lines = f.written();
  EXPECT_TRUE(hasLine(lines, "L Q" + f.db.layers[kAarea].code + ";"));
  EXPECT_TRUE(hasLine(lines, "L Q" + f.db.layers[kOption].code + ";"));
  EXPECT_FALSE(r.warnings.empty());
}

TEST(CifWriter, LeavesTheTableAndUndoAlone) {
  Fixture f;
  f.db.addBox(0, 0, 2, 2, kMetal);
  f.db.addBox(0, 0, 2, 2, kPoly);
  // x1 equals x2, so this box has no area.
  f.db.addBox(5, 5, 5, 9, kPoly);  // empty: not written
  f.db.box(1).state = 0;            // deleted: not written
  f.db.undoKind = kUndoRemoveAdded;
  const auto gen = f.db.tableGeneration();
  auto r = f.write();
  // Only the poly box at (0,0) is written; the counts, undo state and table generation show the
  // write left the database untouched.
  EXPECT_EQ(r.polygons, 1);
  EXPECT_EQ(f.db.boxCount(), 3);
  EXPECT_EQ(f.db.undoKind, kUndoRemoveAdded);
  EXPECT_EQ(f.db.tableGeneration(), gen);
}

TEST(CifWriter, GoldenSmallLayout) {
  Fixture f;
  f.tech.ruleRef(R401) = 2;
  f.db.layers[kContact].cifNumber = 0.01;
  f.db.addBox(0, 0, 6, 20, kPoly);
  f.db.addBox(-3, 4, 9, 8, kDiffn);
  f.db.addBox(1, 12, 3, 14, kContact);
  f.db.addBox(0, 11, 4, 15, kMetal);
  f.db.addLabel(2, 13, "out");
  CifWriteOptions o;
  o.fileName = f.dir.file("out.cif");
  f.write(o);
  const std::string got = quill::testing::readBytes(f.dir.file("out.cif"));
  // the first line names the temporary file: compare from the second on
  const std::string body = got.substr(got.find("\r\n") + 2);
  EXPECT_TRUE(quill::testing::matchesGolden("exchange/tests/data/cif_small.cif", body));
}

// ------------------------------------------------------------------ reader

struct GrammarCase {
  const char* name;
  const char* cif;
  std::vector<Box> boxes;
  std::vector<Label> labels;
  // The value r.lossy() must take for the case.
  bool lossy = false;
};

TEST(CifReader, Grammar) {
  // With a 1 nm unit, one lambda is 500 units: a box of size 1000 by 2000 centred at (500,1000)
  // spans 0..2 by 0..4 lambda.
  const GrammarCase cases[] = {
      {"box", "L CMF; B 1000 2000 500 1000;", {{kMetal, 0, 0, 2, 4}}, {}},
      {"metal before any L", "B 1000 1000 500 500;", {{kMetal, 0, 0, 2, 2}}, {}},
      {"wire ends half out", "L CMF; W 1000 0 0 5000 0 5000 5000;", {{kMetal, -1, -1, 11, 1}, {kMetal, 9, -1, 11, 11}}, {}},
      {"98 0 flush ends", "L CMF; 98 0; W 1000 0 0 5000 0 5000 5000;", {{kMetal, 0, -1, 11, 1}, {kMetal, 9, -1, 11, 10}}, {}},
      {"slanted wire segment", "L CMF; W 1000 0 0 5000 5000;", {}, {}, true},
      {"label", "94 my_node 1000,2000;", {}, {{"my_node", 2, 4}}},
      {"quoted label", "94 'my node' 1000 2000;", {}, {{"my node", 2, 4}}},
      {"trailing layer", "94 vdd 1000 2000 CMF; L CPG; B 1000 1000 500 500;", {{kPoly, 0, 0, 2, 2}}, {{"vdd", 2, 4}}},
      {"quarter turn", "DS 2; L CMF; B 1000 1000 1500 500; DF; C 2 R 0 -1 T 0 0;", {{kMetal, 0, -4, 2, -2}}, {}},
      {"direction along y", "L CMF; B 1000 2000 500 1000 0 1;", {{kMetal, -1, 1, 3, 3}}, {}},
      {"DS scale 25/2", "DS 1 25 2; L CMF; B 80 80 40 40; DF; C 1;", {{kMetal, 0, 0, 2, 2}}, {}},
      {"digit extension skipped", "91 leaf_4; L CMF; B 1000 1000 500 500;", {{kMetal, 0, 0, 2, 2}}, {}},
      {"nested comment", "(one (two) three; B 9 9 9 9;) L CMF; B 1000 1000 500 500;", {{kMetal, 0, 0, 2, 2}}, {}},
      {"layer name trimmed", "L  CPG ; B 1000 1000 500 500;", {{kPoly, 0, 0, 2, 2}}, {}},
      {"EOF in a number", "L CMF; B 1000 1000 500 500; B 1000 10", {{kMetal, 0, 0, 2, 2}}, {}, true},
      {"diamond becomes its bounding box", "L CMF; P 1000 0 2000 1000 1000 2000 0 1000;", {{kMetal, 0, 0, 4, 4}}, {}, true},
      {"L polygon", "L CMF; P 0 0 2000 0 2000 1000 1000 1000 1000 2000 0 2000;",
       {{kMetal, 0, 0, 4, 2}, {kMetal, 0, 2, 2, 4}}, {}},
      {"unknown layer dropped", "L XYZ; B 1000 1000 500 500; L CMF; B 1000 1000 500 500;", {{kMetal, 0, 0, 2, 2}}, {}, true},
      {"Magic-style label in a cell", "DS 1; 94 leafnode 2000 2000 CMF; L CMF; B 1000 1000 500 500; DF; C 1 T 1000 0;",
       {{kMetal, 2, 0, 4, 2}}, {{"leafnode", 6, 4}}},
      {"E ends reading", "L CMF; B 1000 1000 500 500; E B 1000 1000 5500 500;", {{kMetal, 0, 0, 2, 2}}, {}},
  };
  // A fresh fixture per case keeps technology and layer changes from leaking between cases.
  for (const auto& c : cases) {
    Fixture f;
    auto r = f.read(c.cif, 1);
    EXPECT_EQ(boxesOf(f.db), c.boxes) << c.name;
    EXPECT_EQ(labelsOf(f.db), c.labels) << c.name;
    EXPECT_EQ(r.lossy(), c.lossy) << c.name;
  }
}

TEST(CifReader, TransformationsApplyLeftToRight) {
  // cell: box (0..2, 0..1) lambda at 500 units per lambda
  const std::string cell = "DS 5; L CMF; B 1000 500 500 250; DF; ";
  // Each transformation acts on the result of the ones before it: for "T 5000 0 R 0 1" the box
  // first moves to x 10..12, then the quarter turn maps (x,y) to (-y,x), giving x -1..0, y 10..12.
  struct Case {
    const char* call;
    Box box;
  } cases[] = {
      {"C 5;", {kMetal, 0, 0, 2, 1}},
      {"C 5 MX;", {kMetal, -2, 0, 0, 1}},
      {"C 5 M X;", {kMetal, -2, 0, 0, 1}},
      {"C 5 MY;", {kMetal, 0, -1, 2, 0}},
      {"C 5 R 0 1;", {kMetal, -1, 0, 0, 2}},
      {"C 5 R 0 5;", {kMetal, -1, 0, 0, 2}},
      {"C 5 R -1 0;", {kMetal, -2, -1, 0, 0}},
      {"C 5 T 5000 0 R 0 1;", {kMetal, -1, 10, 0, 12}},
      {"C 5 R 0 1 T 5000 0;", {kMetal, 9, 0, 10, 2}},
      {"C 5 MX T 5000 0;", {kMetal, 8, 0, 10, 1}},
      {"C 5 T 5000 0 MX;", {kMetal, -12, 0, -10, 1}},
      {"C5 MY R1,0 T10000,0;", {kMetal, 20, -1, 22, 0}},
      {"C 5 MX R 0 -1 T 500 0;", {kMetal, 1, 0, 2, 2}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.read(cell + c.call, 1);
    EXPECT_EQ(boxesOf(f.db), std::vector<Box>{c.box}) << c.call;
  }
  // A direction of (1,1) is not a quarter turn, so the call is refused with reason "rotation" and
  // nothing is placed.
  Fixture f;
  auto r = f.read(cell + "C 5 R 1 1;", 1);
  EXPECT_TRUE(boxesOf(f.db).empty());
  ASSERT_EQ(r.refusedCalls.size(), 1u);
  EXPECT_EQ(r.refusedCalls[0].reason, "rotation");
}

TEST(CifReader, HierarchyAndTopLevel) {
  Fixture f;
  // a cell called from a called cell lands at the sum of both offsets
  f.read("DS 1; L CMF; B 1000 1000 500 500; DF; DS 2; C 1 T 1000 0; DF; C 2 T 0 2000;", 1);
  // The offsets add: 1000 units in x is 2 lambda and 2000 in y is 4 lambda, moving the 0..2 box to
  // 2..4 by 4..6.
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kMetal, 2, 4, 4, 6}}));
  // without a top level every cell no one calls is placed (the leaf last)
  auto r = f.read("DS 1; C 2 T 5000 0; DF; DS 2; L CMF; B 1000 1000 500 500; DF; E", 1);
  // Cell 1, called by no one, is placed and calls cell 2 at 5000 units, 10 lambda.
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kMetal, 10, 0, 12, 2}}));
  EXPECT_EQ(r.cells, 2);
  // two top-level calls
  f.read("DS 3; L CPG; B 1000 1000 500 500; DF; C 3; C 3 T 0 5000;", 1);
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kPoly, 0, 0, 2, 2}, {kPoly, 0, 10, 2, 12}}));
}

TEST(CifReader, UnknownLayerOptions) {
  Fixture f;
  CifReadOptions o;
  o.invalidLayers = CifInvalidLayers::Metal2;
  // With the Metal2 option a box on an unknown layer goes to metal 2, and the layer name is
  // collected for the report.
  auto r = f.read("L XYZ; B 1000 1000 500 500;", 1, o);
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kMetal2, 0, 0, 2, 2}}));
  EXPECT_EQ(r.unknownLayers, std::vector<std::string>{"XYZ"});
  EXPECT_EQ(r.labelMessage, "Unknow layers :XYZ ");
  o.invalidLayers = CifInvalidLayers::Locate;
  f.read("L XYZ; B 1000 1000 500 500;", 1, o);
  // With Locate the unknown layer's name is placed as a label at (0,0) for this box.
  EXPECT_EQ(labelsOf(f.db), (std::vector<Label>{{"XYZ", 0, 0}}));
}

TEST(CifReader, ReportTexts) {
  Fixture f;
  // An unknown layer, a triangle, an empty cell 7 and a diagonal wire segment: each gives its own
  // report block, in the order they are met.
  auto r = f.read("L ABC; B 10 10 5 5; L CMF; P 0 0 1000 0 0 1000; DS 7; DF; W 100 0 0 100 100;", 1);
  const std::vector<std::string> want = {
      "---(Warning)-------------------------", "Warning: unknown layers in this CIF file", "ABC ",
      "---(Error)--------------------------", "Error: 1 geometries with non-90\xB0 angle ignored",
      "---(Error)---------------------------", "Error: cell 7 is empty."};
  EXPECT_EQ(r.report, want);
  EXPECT_EQ(r.ignoredWireSegments, 1);
  EXPECT_EQ(r.message, std::to_string(r.boxes) + " CIF box(es) converted into MSK, 1 ignored");
}

// ------------------------------------------------------------------ round trips

struct RoundTrip {
  Fixture f;
  std::vector<Box> before;
  std::vector<Label> labels;
  CifWriteOptions wo;
  CifReadOptions ro;
  // run() sets ro.unitNm to 10 whatever the case set; with cifUnit 0.001 the writer's DS 1 1 10
  // turns 1 nm units into units of 10 nm.
  void run() {
    before = boxesOf(f.db);
    labels = labelsOf(f.db);
    auto w = f.write(wo);
    ASSERT_TRUE(w.written);
    f.db.clear();
    ro.unitNm = 10;
    auto r = readCif(f.db, f.tech, f.dir.file("out.cif"), ro, f.t.status, f.t.clock);
    // A lossy read means something was dropped or changed, so a round trip must never be lossy.
    EXPECT_FALSE(r.lossy()) << (r.report.empty() ? "" : r.report[0]);
  }
};

TEST(CifRoundTrip, DefaultRulesInverter) {
  RoundTrip t;
  loadRuleFile(t.f.tech, t.f.db.layers, quill::testing::dataDir() + "/default.rul", t.f.t.status, t.f.t.debug);
  openLayout(t.f.t.ctx, quill::testing::dataDir() + "/inverter.msk");
  // The spare-layer box and the bare active area test two cases the inverter layout lacks.
  t.f.db.addBox(0, 60, 5, 65, kSpareLayer);  // layout boxes on layer 30 are boxes, not calls
  t.f.db.addBox(0, 70, 9, 79, kAarea);       // a drawn active area with no diffusion in it
  t.run();
  EXPECT_EQ(boxesOf(t.f.db), t.before);
  EXPECT_EQ(labelsOf(t.f.db), t.labels);
}

TEST(CifRoundTrip, OveretchAndOptions) {
  struct Case {
    const char* name;
    double lambda, diffOveretch, contactOveretch;
    bool activeArea, handle;
  } cases[] = {
      {"0.15 um N+ overetch at lambda 0.25", 0.25, 0.15, 0.0, true, true},
      {"active area off when writing", 0.5, 0.05, 0.01, false, true},
      {"active area not handled when reading", 0.5, 0.0, 0.01, false, false},
      {"contact overetch", 0.5, 0.0, 0.02, true, true},
  };
  // Whatever overetch is added on writing must come off on reading, and the active-area setting on
  // each side must not change the diffusions read back.
  for (const auto& c : cases) {
    RoundTrip t;
    t.f.tech.lambda = c.lambda;
    t.f.tech.ruleRef(R401) = 2;
    t.f.db.layers[kDiffn].cifNumber = c.diffOveretch;
    t.f.db.layers[kDiffp].cifNumber = c.diffOveretch;
    t.f.db.layers[kContact].cifNumber = c.contactOveretch;
    t.f.db.addBox(0, 0, 10, 4, kDiffn);
    t.f.db.addBox(0, 10, 10, 14, kDiffp);
    t.f.db.addBox(2, 11, 4, 13, kContact);
    t.f.db.addBox(6, 10, 9, 14, kContact);
    t.f.db.addBox(4, -2, 6, 16, kPoly);
    t.wo.makeActiveArea = c.activeArea;
    t.ro.handleActiveArea = c.handle;
    t.run();
    EXPECT_EQ(boxesOf(t.f.db), t.before) << c.name;
  }
}

// ------------------------------------------------------------------ limits

TEST(CifLimits, RecursionIsRefusedTheRestRead) {
  Fixture f;
  // Cell 1 calls itself: that call is refused as recursive, but the cell's own box is still placed
  // once.
  auto r = f.read("DS 1; L CMF; B 1000 1000 500 500; C 1 T 5000 0; DF; C 1;", 1);
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kMetal, 0, 0, 2, 2}}));
  ASSERT_EQ(r.refusedCalls.size(), 1u);
  EXPECT_EQ(r.refusedCalls[0].reason, "recursive");
  // Cells 1 and 2 call each other: one call is refused and each cell's box is placed once.
  r = f.read("DS 1; L CMF; B 1000 1000 500 500; C 2; DF; DS 2; L CPG; B 1000 1000 500 500; C 1; DF; C 1;", 1);
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kPoly, 0, 0, 2, 2}, {kMetal, 0, 0, 2, 2}}));
  EXPECT_EQ(r.refusedCalls.size(), 1u);
  // A call to an undefined cell is refused, and the text after it is still read.
  r = f.read("C 9; L CMF; B 1000 1000 500 500;", 1);
  ASSERT_EQ(r.refusedCalls.size(), 1u);
  EXPECT_EQ(r.refusedCalls[0].cell, 9);
  EXPECT_EQ(r.refusedCalls[0].reason, "undefined");
  EXPECT_EQ(boxesOf(f.db).size(), 1u);
}

TEST(CifLimits, HugeHierarchyIsRefusedAtOnce) {
  // 10 boxes, each level calling the one below 10 times: 10^11 boxes
  std::string cif = "DS 1; L CMF;";
  for (int i = 0; i < 10; ++i) cif += " B 1000 1000 " + std::to_string(i * 2000) + " 0;";
  cif += " DF;";
  for (int lvl = 2; lvl <= 11; ++lvl) {
    cif += " DS " + std::to_string(lvl) + ";";
    for (int i = 0; i < 10; ++i) cif += " C " + std::to_string(lvl - 1) + " T 0 " + std::to_string(i * 1000) + ";";
    cif += " DF;";
  }
  cif += " C 11;";
  Fixture f;
  f.db.addBox(0, 0, 1, 1, kPoly);
  // Read without the fixture so the existing box stays; a count of 1 after the read shows the size
  // check refused the whole input before placing anything.
  auto r = readCifText(f.db, f.tech, cif, CifReadOptions{}, f.t.status, f.t.clock);
  EXPECT_TRUE(r.tooLarge);
  EXPECT_EQ(r.needed, 100000000000ull);
  EXPECT_EQ(f.db.boxCount(), 1);
  EXPECT_TRUE(r.lossy());
}

TEST(CifLimits, LabelsCalledBeyondTheTableAreRefused) {
  // a label called 10^6 times at the same point
  std::string cif = "DS 1; 94 n 0 0; DF;";
  for (int lvl = 2; lvl <= 7; ++lvl) {
    cif += " DS " + std::to_string(lvl) + ";";
    for (int i = 0; i < 10; ++i) cif += " C " + std::to_string(lvl - 1) + ";";
    cif += " DF;";
  }
  // The label count alone exceeds the table, so even the top-level box after it is not placed.
  cif += " C 7; L CMF; B 1000 1000 500 500;";
  Fixture f;
  auto r = f.read(cif, 1);
  EXPECT_TRUE(r.tooLarge);
  EXPECT_EQ(f.db.boxCount(), 0);
  EXPECT_EQ(r.report.back(), "Error: the layout needs 1000000 labels, far beyond the label table; nothing placed");
}

TEST(CifLimits, NumbersBeyond64BitsAndFarPoints) {
  Fixture f;
  // A 5000-digit number overflows 64 bits: only that box is dropped and counted as out of range.
  auto r = f.read("L CMF; B " + std::string(5000, '7') + " 1000 500 500; B 1000 1000 500 500;", 1);
  EXPECT_EQ(r.outOfRange, 1);
  EXPECT_EQ(boxesOf(f.db).size(), 1u);
  // 9e18 units of 10 nm is far beyond 2^31 lambda
  r = f.read("L CMF; B 1000 1000 9000000000000000000 0; B 1000 1000 500 500;", 10);
  EXPECT_EQ(r.outOfRange, 1);
  EXPECT_EQ(boxesOf(f.db).size(), 1u);
  // a DS factor of 0 is reported and read as 1/1
  r = f.read("DS 1 0 5; L CMF; B 1000 1000 500 500; DF; C 1;", 1);
  EXPECT_EQ(boxesOf(f.db), (std::vector<Box>{{kMetal, 0, 0, 2, 2}}));
  EXPECT_NE(std::find_if(r.report.begin(), r.report.end(),
                         [](const std::string& s) { return s.find("read as 1/1") != std::string::npos; }),
            r.report.end());
}

// The points go (0,0), then (500i, 500(i-1)) and (500i, 500i) for each step, and close at (0,
// 25000000): 100002 points.
TEST(CifLimits, StaircasePolygonOf100000Points) {
  // 50000 steps of one lambda (500 units): area 50000*50001/2 lambda^2
  const int steps = 50000;
  std::string cif = "L CMF; P 0 0";
  for (int i = 1; i <= steps; ++i) {
    const std::string x = std::to_string(i * 500);
    cif += " " + x + " " + std::to_string((i - 1) * 500) + " " + x + " " + std::to_string(i * 500);
  }
  cif += " 0 " + std::to_string(steps * 500) + ";";
  Fixture f;
  auto r = f.read(cif, 1);
  EXPECT_FALSE(r.lossy());
  long long area = 0;
  // The boxes' total area must equal the staircase's n(n+1)/2 lambda^2, 1250025000 for n 50000;
  // the sum is kept in long long.
  for (const auto& [l, x1, y1, x2, y2] : boxesOf(f.db)) area += static_cast<long long>(x2 - x1) * (y2 - y1);
  EXPECT_EQ(area, static_cast<long long>(steps) * (steps + 1) / 2);
}

TEST(CifPreview, FirstLinesAndSymbolCount) {
  Fixture f;
  // The file mixes CRLF, a bare LF and a bare CR.
  quill::testing::writeBytes(f.dir.file("x.cif"), "(c);\r\nDS 1 1 10;\r\nL CMF;\r\nDF;\nDS 2;\rE\r\n");
  auto p = previewCif(f.dir.file("x.cif"), false, f.t.status);
  ASSERT_TRUE(p.opened);
  // In this mode CR, LF and CRLF each end a line, so six lines result and the two DS lines are
  // counted.
  EXPECT_EQ(p.lines, (std::vector<std::string>{"(c);", "DS 1 1 10;", "L CMF;", "DF;", "DS 2;", "E"}));
  EXPECT_EQ(p.dsCount, 2);
  p = previewCif(f.dir.file("x.cif"), true, f.t.status);
  EXPECT_EQ(p.lines.size(), 5u);
  // In the other mode only LF ends a line and the CRs stay in the text, so the last two commands
  // share one line.
  EXPECT_EQ(p.lines[4], "DS 2;\rE\r");
  EXPECT_EQ(p.dsCount, 2);
  p = previewCif(f.dir.file("none.cif"), false, f.t.status);
  EXPECT_FALSE(p.opened);
  EXPECT_EQ(p.message, "# Error: \"" + f.dir.file("none.cif") + "\" input file open error...");
}

TEST(CifReader, StopEndsTheReadWithWhatWasRead) {
  Fixture f;
  std::string cif = "L CMF;";
  for (int i = 0; i < 20000; ++i) cif += " B 1000 1000 " + std::to_string(i * 2000 + 500) + " 500;";
  // The stop is requested before the read begins; the read must end reporting stopped with fewer
  // boxes than the input holds, and the request is cleared afterwards so later reads are not
  // affected.
  f.t.status.requestStop();
  auto r = f.read(cif, 1);
  f.t.status.clearStop();
  EXPECT_TRUE(r.stopped);
  EXPECT_LT(r.boxes, 20000);
}

}  // namespace
