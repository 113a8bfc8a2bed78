// Independent judges of our CIF: KLayout and Magic read what we write with
// the same geometry, and what they write reads here with the geometry
// KLayout's own flattening gives. Each test skips where the tool is missing
// (scripts/install-deps.sh installs both).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "exchange/Cif.h"

using namespace quill;

namespace {

// Asks the shell's command -v whether the program is on the PATH; std::system returns 0 only when
// it was found, and all output is discarded.
bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs cmd with stderr folded into stdout and returns everything it printed, read in 4096-byte
// chunks until fread returns 0; if popen fails the result is empty, and callers then see an empty
// log.
std::string capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

using Comparison = quill::testing::KLayoutLayers;
using Rects = quill::testing::NamedRects;

// The helper has KLayout read the file and compare it with the expected rectangles and texts; the
// result holds per-layer differences, the texts KLayout found and its raw output for failure
// messages.
Comparison compareWithKlayout(const std::string& dir, const std::string& cif, const Rects& boxes,
                              const std::set<std::string>& texts) {
  return quill::testing::klayoutCompareLayers(dir, cif, boxes, texts);
}

// What the file must hold, worked out from the layout: every box under its
// layer's CIF name in nm, grown by that layer's overetch (cuts only at their
// standard width), diffusions also as active area at drawn size.
Rects expectedGeometry(const LayoutDatabase& db, const TechnologyRules& tech) {
  const CifLayerNames names = cifLayerNames(db.layers);
  // lambda is held in micrometres, so l is nanometres per internal unit; with lambda 0.25, l is
  // 250.
  const long long l = std::llround(tech.lambda * 1000);
  Rects out;
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    // Boxes with state 0 and boxes with no area are skipped here, so they are not expected in the
    // file.
    if (b.state == 0 || b.x1 >= b.x2 || b.y1 >= b.y2) continue;
    // The per-layer overetch is kept in cifNumber in micrometres: 0.02 gives g = 20 nm, so with l
    // = 250 a box from x 10 to 12 is expected from 2480 to 3020.
    long long g = std::llround(db.layers[b.layer].cifNumber * 1000);
    // A contact or via whose width differs from its rule's standard cut width is expected at drawn
    // size, with no overetch.
    if (b.layer == kContact && b.x2 - b.x1 != tech.rule(R401)) g = 0;
    if (b.layer == kVia && b.x2 - b.x1 != tech.rule(R601)) g = 0;
    // Keyed by the layer's CIF name so the map lines up with the layers KLayout reports.
    out[names.name[b.layer]].push_back({b.x1 * l - g, b.y1 * l - g, b.x2 * l + g, b.y2 * l + g});
    if (b.layer == kDiffn || b.layer == kDiffp)
      out[names.name[kAarea]].push_back({b.x1 * l, b.y1 * l, b.x2 * l, b.y2 * l});
  }
  return out;
}

// Each active label as "text x y" with coordinates in nm, the form KLayout's texts are compared
// in; being a set, two identical labels count once.
std::set<std::string> labelsInNm(const LayoutDatabase& db, const TechnologyRules& tech) {
  const long long l = std::llround(tech.lambda * 1000);
  std::set<std::string> s;
  for (int i = 1; i <= db.labelCount(); ++i)
    if (db.label(i).active)
      s.insert(db.label(i).text + " " + std::to_string(db.label(i).x * l) + " " + std::to_string(db.label(i).y * l));
  return s;
}

// the boxes of the layout in nm under their CIF names, as they stand
Rects layoutInNm(const LayoutDatabase& db, const TechnologyRules& tech) {
  const CifLayerNames names = cifLayerNames(db.layers);
  const long long l = std::llround(tech.lambda * 1000);
  Rects out;
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.state == 0 || b.x1 >= b.x2) continue;
    // Unlike expectedGeometry, this adds no overetch and no active-area copies: it is used after
    // reading a file, where the database should already hold the file's geometry.
    out[names.name[b.layer]].push_back({b.x1 * l, b.y1 * l, b.x2 * l, b.y2 * l});
  }
  return out;
}

// Each test starts from default.rul loaded into a fresh context, with a temporary directory for
// the files it writes and hands to the tools.
struct Bench {
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  LayoutDatabase& db = t.ctx.db;
  TechnologyRules& tech = t.ctx.tech;
  Bench() { loadRuleFile(tech, db.layers, quill::testing::dataDir() + "/default.rul", t.status, t.debug); }
  // Writes the layout to name inside the temporary directory in the rule file's CIF unit, marks
  // the test failed if nothing was written, and returns the full path.
  std::string write(const std::string& name) {
    CifWriteOptions o;
    o.fileName = dir.file(name);
    o.unitUm = tech.cifUnit;
    auto r = writeCif(db, tech, o, t.status, t.clock);
    EXPECT_TRUE(r.written) << r.message;
    return o.fileName;
  }
};

// Passes when KLayout reports no difference on any layer and found exactly the given number of
// layers; the raw report is shown on failure.
void expectSame(const Comparison& c, size_t layers) {
  EXPECT_TRUE(c.allZero()) << c.raw;
  EXPECT_EQ(c.layers.size(), layers) << c.raw;
}

TEST(CifKlayout, ReadsOurInverter) {
  QUILL_REQUIRE_KLAYOUT();
  Bench s;
  openLayout(s.t.ctx, quill::testing::dataDir() + "/inverter.msk");
  const std::string cif = s.write("inv.cif");
  auto c = compareWithKlayout(s.dir.path(), cif, expectedGeometry(s.db, s.tech), labelsInNm(s.db, s.tech));
  // Seven CIF layers, counting the active area written under each diffusion.
  expectSame(c, 7);
  EXPECT_EQ(c.texts, labelsInNm(s.db, s.tech)) << c.raw;
}

TEST(CifKlayout, ReadsEveryLayerWithOveretch) {
  QUILL_REQUIRE_KLAYOUT();
  Bench s;
  // Different overetches for the two diffusions make their boxes differ from the active area at
  // drawn size beneath them, so a mixed-up layer would show.
  s.db.layers[kDiffn].cifNumber = 0.02;
  s.db.layers[kDiffp].cifNumber = 0.03;
  for (int l = 1; l <= kLayerCount; ++l) {
    // Each layer l gets a 2-wide box at x 10l, the width expectedGeometry compares with the cut
    // rules, and a 5-wide box whose height grows with l so no two layers' shapes look alike.
    s.db.addBox(l * 10, 0, l * 10 + 2, 2, l);        // standard cut width
    s.db.addBox(l * 10, 10, l * 10 + 5, 13 + l, l);  // wider
  }
  s.db.addLabel(3, 4, "a");
  // A negative coordinate and an underscore in the text check that labels keep both.
  s.db.addLabel(-7, 40, "node_7");
  const std::string cif = s.write("all.cif");
  auto c = compareWithKlayout(s.dir.path(), cif, expectedGeometry(s.db, s.tech), labelsInNm(s.db, s.tech));
  expectSame(c, kLayerCount);
  EXPECT_EQ(c.texts, labelsInNm(s.db, s.tech)) << c.raw;
}

// KLayout's file: one cell with a box, an L polygon, a flush path and a
// text, placed in all eight orientations and as an array.
const char* kKlayoutCell = R"(
ly = RBA::Layout.new
ly.dbu = 0.001
leaf = ly.create_cell("leaf")
top = ly.create_cell("top")
m1 = ly.layer(RBA::LayerInfo.new("QM1"))
po = ly.layer(RBA::LayerInfo.new("QPO"))
pt = lambda { |x, y| RBA::Point.new(x, y) }
leaf.shapes(m1).insert(RBA::Box.new(0, 0, 1000, 500))
leaf.shapes(po).insert(RBA::Polygon.new([pt.(0, 0), pt.(2000, 0), pt.(2000, 1000), pt.(1000, 1000), pt.(1000, 2000), pt.(0, 2000)]))
leaf.shapes(m1).insert(RBA::Path.new([pt.(0, 3000), pt.(3000, 3000), pt.(3000, 5000)], 500, 0, 0))
leaf.shapes(m1).insert(RBA::Text.new("leafnode", RBA::Trans.new(250, 250)))
leaf.shapes(po).insert(RBA::Text.new("my node", RBA::Trans.new(1500, 500)))
(0..7).each do |i|
  top.insert(RBA::CellInstArray.new(leaf.cell_index, RBA::Trans.new(i % 4, i >= 4, 10000 * i, 0)))
end
top.insert(RBA::CellInstArray.new(leaf.cell_index, RBA::Trans.new(1, false, 0, 20000), RBA::Vector.new(8000, 0), RBA::Vector.new(0, 8000), 3, 2))
opt = RBA::SaveLayoutOptions.new
opt.format = "CIF"
ly.write($out, opt)
)";

TEST(CifKlayout, TheirFileReadsHere) {
  QUILL_REQUIRE_KLAYOUT();
  Bench s;
  const std::string cif = s.dir.file("theirs.cif");
  // The script writes its layout to the path passed as $out.
  quill::testing::runKLayoutSource(kKlayoutCell, {{"out", cif}});
  CifReadOptions o;  // 10 nm units, as KLayout writes them
  auto r = readCif(s.db, s.tech, cif, o, s.t.status, s.t.clock);
  ASSERT_TRUE(r.opened);
  // On failure the last report line says what was lost.
  EXPECT_FALSE(r.lossy()) << (r.report.empty() ? "" : r.report.back());
  EXPECT_GT(r.boxes, 0);
  // The database is compared with KLayout's own reading of the same file, so both must flatten the
  // references alike.
  auto c = compareWithKlayout(s.dir.path(), cif, layoutInNm(s.db, s.tech), {});
  expectSame(c, 2);
  EXPECT_EQ(c.texts, labelsInNm(s.db, s.tech)) << c.raw;
  // Two texts in the leaf, placed eight times singly and six times in the 3 by 2 array: 14
  // placements give 28 texts.
  EXPECT_EQ(c.texts.size(), 28u);
}

// Call conventions read as KLayout reads them: transformations in any
// order and mix, rotation vectors of any length, and two top-level calls
// (KLayout drops the transformation of a file's only one).
TEST(CifKlayout, CallConventionsAsKlayoutReadsThem) {
  QUILL_REQUIRE_KLAYOUT();
  Bench s;
  // Each call string is followed by T 10000*i 0, so every instance sits in its own column and a
  // wrongly ordered transformation moves its shapes visibly.
  const char* calls[] = {"R 0 5", "R -3 0", "R 0 -1", "MX", "MY", "M X", "MX T 5000 0", "T 5000 0 MX",
                         "T 3000 1000 R 0 1", "R 0 1 T 3000 1000", "MY R 1 0 T 1000 0", "MX R 0 -1 T 500 0",
                         "T 100 200 MX R 0 1 T 300 400 MY"};
  // Symbol 1 holds a box, an L-shaped polygon and a wire on the two layers, the same shapes as the
  // KLayout script's leaf.
  std::string cif = "DS 1 1 2; L QM1; B 1000 500 500 250; L QPO; P 0 0 2000 0 2000 1000 1000 1000 1000 2000 0 2000;"
                    " W 500 0 3000 3000 3000 3000 5000; DF;\nDS 2;";
  int i = 0;
  for (const char* c : calls) {
    cif += " C 1 " + std::string(c) + " T " + std::to_string(10000 * i) + " 0;";
    ++i;
  }
  // Symbol 2 is called twice at the top level, the second time shifted 50000 up.
  cif += " DF;\nC 2; C 2 T 0 50000;\nE\n";
  quill::testing::writeBytes(s.dir.file("calls.cif"), cif);
  auto r = readCif(s.db, s.tech, s.dir.file("calls.cif"), CifReadOptions{}, s.t.status, s.t.clock);
  EXPECT_FALSE(r.lossy()) << (r.report.empty() ? "" : r.report.back());
  auto c = compareWithKlayout(s.dir.path(), s.dir.file("calls.cif"), layoutInNm(s.db, s.tech), {});
  expectSame(c, 2);
}

// A technology of our own for Magic: one plane and type per layer, CIF
// styles under the rule file's names, one lambda per internal unit.
std::string magicTech(const LayoutDatabase& db, const TechnologyRules& tech) {
  const CifLayerNames names = cifLayerNames(db.layers);
  std::ostringstream t;
  // Sections are written in a fixed order; those the test does not use are left empty.
  t << "tech\n  format 35\n  t\nend\n\nversion\n  version 1\n  description \"test\"\nend\n\nplanes\n";
  for (int l = 1; l <= kLayerCount; ++l) t << "  p" << l << "\n";
  t << "end\n\ntypes\n";
  for (int l = 1; l <= kLayerCount; ++l) t << "  p" << l << " t" << l << "\n";
  t << "end\n\ncontact\nend\n\nstyles\n  styletype mos\nend\n\ncompose\nend\n\nconnect\nend\n\n";
  // The scalefactor is lambda in nm, so one Magic unit is one internal unit.
  const long long nm = std::llround(tech.lambda * 1000);
  t << "cifoutput\nstyle t\n  scalefactor " << nm << " nanometers\n";
  // Output style: type t<l> is written under layer l's CIF name along with its labels; the input
  // style below maps each name back to its type.
  for (int l = 1; l <= kLayerCount; ++l) t << "  layer " << names.name[l] << " t" << l << "\n    labels t" << l << "\n";
  t << "end\n\ncifinput\nstyle t\n  scalefactor " << nm << " nanometers\n";
  for (int l = 1; l <= kLayerCount; ++l) t << "  layer t" << l << " " << names.name[l] << "\n    labels " << names.name[l] << "\n";
  t << "end\n\ndrc\nend\n\nextract\nend\n";
  return t.str();
}

// Magic's files, with their label lines (which KLayout cannot read) removed
std::string withoutLabels(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("94 ", 0) != 0) out << line << '\n';
  return out.str();
}

TEST(CifMagic, ReadsOurInverter) {
  QUILL_REQUIRE_KLAYOUT();
  if (!haveTool("magic")) GTEST_SKIP() << "magic is not installed (scripts/install-deps.sh installs it)";
  Bench s;
  // With overetch zero, the expected geometry is just the drawn boxes plus the active area under
  // diffusions.
  for (int l = 1; l <= kLayerCount; ++l) s.db.layers[l].cifNumber = 0;  // Magic snaps to its lambda grid
  openLayout(s.t.ctx, quill::testing::dataDir() + "/inverter.msk");
  s.write("out.cif");
  std::ofstream(s.dir.file("t.tech")) << magicTech(s.db, s.tech);
  // The script reads out.cif in style t, loads topcell and writes it back as magout.cif.
  std::ofstream(s.dir.file("rd.tcl")) << "cif istyle t\ncif read out\nload topcell\ncif ostyle t\ncif write magout\n"
                                         "quit -noprompt\n";
  // timeout stops a hung Magic after 120 seconds; -dnull runs it without graphics.
  const std::string log = capture("cd " + s.dir.path() + " && timeout 120 magic -dnull -noconsole -T ./t.tech rd.tcl");
  // "rror" matches both "Error" and "error" anywhere in the log.
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  const std::string mag = quill::testing::readBytes(s.dir.file("magout.cif"));
  ASSERT_FALSE(mag.empty()) << log;
  // The vdd label must survive the round trip before label lines are stripped for KLayout.
  EXPECT_NE(mag.find("94 vdd"), std::string::npos);
  quill::testing::writeBytes(s.dir.file("mag.cif"), withoutLabels(s.dir.file("magout.cif")));
  // Compared with the geometry our writer was meant to produce, so Magic's copy has to match shape
  // for shape.
  auto c = compareWithKlayout(s.dir.path(), s.dir.file("mag.cif"), expectedGeometry(s.db, s.tech), {});
  expectSame(c, 7);
}

TEST(CifMagic, TheirFileReadsHere) {
  QUILL_REQUIRE_KLAYOUT();
  if (!haveTool("magic")) GTEST_SKIP() << "magic is not installed (scripts/install-deps.sh installs it)";
  Bench s;
  std::ofstream(s.dir.file("t.tech")) << magicTech(s.db, s.tech);
  // Layer numbers double as Magic type suffixes, as magicTech names its types.
  const int m1 = kMetal, po = kPoly;
  std::ostringstream mk;
  // Leaf: a metal box 8 by 4, poly over 16 by 8 with the left 8 by 8 erased, leaving poly from x 8
  // to 16, and a leafnode label at point 2,2.
  mk << "load leaf -force\nbox 0 0 8 4\npaint t" << m1 << "\nbox 0 0 16 8\npaint t" << po << "\nbox 0 0 8 8\nerase t"
     << po << "\nbox 2 2 2 2\nlabel leafnode FreeSans 1 0 0 0 center t" << m1 << "\nsave leaf\nload topcell -force\n";
  const char* orient[] = {"", " 90", " h", " v", " 270h"};
  // Five copies of leaf, 40 units apart along x, each in orient[i]; the empty string is the plain
  // orientation.
  for (int i = 0; i < 5; ++i) mk << "box " << i * 40 << " 0 " << i * 40 << " 0\ngetcell leaf" << orient[i] << "\n";
  mk << "save topcell\ncif ostyle t\ncif write magcell\nquit -noprompt\n";
  std::ofstream(s.dir.file("mk.tcl")) << mk.str();
  const std::string log = capture("cd " + s.dir.path() + " && timeout 120 magic -dnull -noconsole -T ./t.tech mk.tcl");
  const std::string file = s.dir.file("magcell.cif");
  ASSERT_FALSE(quill::testing::readBytes(file).empty()) << log;
  CifReadOptions o;
  auto r = readCif(s.db, s.tech, file, o, s.t.status, s.t.clock);
  EXPECT_FALSE(r.lossy()) << (r.report.empty() ? "" : r.report.back());
  // One label for each of the five copies.
  EXPECT_EQ(r.labels, 5);
  quill::testing::writeBytes(s.dir.file("mag.cif"), withoutLabels(file));
  auto c = compareWithKlayout(s.dir.path(), s.dir.file("mag.cif"), layoutInNm(s.db, s.tech), {});
  // Two layers: metal and poly.
  expectSame(c, 2);
}

}  // namespace
