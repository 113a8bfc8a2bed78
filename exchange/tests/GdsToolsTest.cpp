// KLayout judges our GDS: what we write flattens in KLayout to our boxes and
// labels, and what KLayout writes (every orientation, arrays, polygons,
// paths, texts) reads here to KLayout's own flattening. Skipped only where
// KLayout is missing (scripts/install-deps.sh installs it).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "exchange/Gds.h"
#include "testing/DataFiles.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {

// Members dir and t are declared before the references db and tech, so they are built first and
// the references bind into t.ctx. The constructor loads the default rule file into tech and the
// layer table before any test opens or adds layout.
struct Bench {
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  LayoutDatabase& db = t.ctx.db;
  TechnologyRules& tech = t.ctx.tech;
  Bench() { loadRuleFile(tech, db.layers, quill::testing::dataDir() + "/default.rul", t.status, t.debug); }
};

// Layer name in KLayout's layer/datatype form with the datatype always 0, so layer 8 gives "8/0",
// the same layer the script below creates with ly.layer(8, 0).
std::string gdsName(int layer) { return std::to_string(layer) + "/0"; }

// Nanometres per lambda unit is lambda times 1000, rounded. With lambda 0.125 that is 125, so a
// box from x 4 to 10 becomes 500 to 1250. Boxes are indexed from 1 to boxCount, and those with
// state 0 are left out.
quill::testing::NamedRects layoutInNm(const LayoutDatabase& db, double lambda) {
  const long long l = std::llround(lambda * 1000);
  quill::testing::NamedRects out;
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.state == 0) continue;
    out[gdsName(b.layer)].push_back({b.x1 * l, b.y1 * l, b.x2 * l, b.y2 * l});
  }
  return out;
}

// Only active labels are kept, each as "text x y" in nm. A set makes the comparison independent of
// order and merges duplicate labels.
std::set<std::string> labelsInNm(const LayoutDatabase& db, double lambda) {
  const long long l = std::llround(lambda * 1000);
  std::set<std::string> s;
  for (int i = 1; i <= db.labelCount(); ++i)
    if (db.label(i).active)
      s.insert(db.label(i).text + " " + std::to_string(db.label(i).x * l) + " " + std::to_string(db.label(i).y * l));
  return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode writes the GDS bytes with no newline translation.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  // Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GdsKlayout, ReadsOurInverterAndEveryLayer) {
  QUILL_REQUIRE_KLAYOUT();
  Bench s;
  openLayout(s.t.ctx, quill::testing::dataDir() + "/inverter.msk");
  // Adds one box per layer at x 100 + 10l, 5 wide and 3 + l high, so every layer from 1 to
  // kLayerCount holds a shape; layer 2, for example, spans x 120 to 125 and y 0 to 5.
  for (int l = 1; l <= kLayerCount; ++l) s.db.addBox(100 + 10 * l, 0, 105 + 10 * l, 3 + l, l);
  GdsWriteResult w;
  writeFile(s.dir.file("ours.gds"), gdsStream(s.db, s.tech.lambda, GdsLayerMap::defaults(), GdsWriteOptions{}, w));
  auto c = quill::testing::klayoutCompareLayers(s.dir.path(), s.dir.file("ours.gds"), layoutInNm(s.db, s.tech.lambda),
                                                labelsInNm(s.db, s.tech.lambda));
  EXPECT_TRUE(c.allZero()) << c.raw;
  // One entry per layer plus the layer the labels are written on.
  EXPECT_EQ(c.layers.size(), static_cast<std::size_t>(kLayerCount) + 1) << c.raw;  // and the labels' layer
  EXPECT_EQ(c.texts, labelsInNm(s.db, s.tech.lambda)) << c.raw;
  EXPECT_EQ(c.texts.size(), 4u);
}

// KLayout's library: a leaf with a box, an L polygon, a path with square
// ends bent twice and two texts, placed in all eight orientations, as an
// array and inside a rotated array of a mirrored cell. $l is lambda in dbu.
const char* kTheirs = R"(
l = $l.to_i
ly = RBA::Layout.new
ly.dbu = 0.001
leaf = ly.create_cell("leaf")
mid = ly.create_cell("mid")
top = ly.create_cell("top")
m1 = ly.layer(8, 0)
po = ly.layer(7, 0)
pt = lambda { |x, y| RBA::Point.new(x * l, y * l) }
leaf.shapes(m1).insert(RBA::Box.new(0, 0, 8 * l, 4 * l))
leaf.shapes(po).insert(RBA::Polygon.new([pt.(0, 0), pt.(16, 0), pt.(16, 8), pt.(8, 8), pt.(8, 16), pt.(0, 16)]))
leaf.shapes(m1).insert(RBA::Path.new([pt.(0, 24), pt.(24, 24), pt.(24, 40), pt.(30, 40)], 4 * l, 2 * l, 2 * l))
leaf.shapes(m1).insert(RBA::Text.new("leafnode", RBA::Trans.new(2 * l, 2 * l)))
leaf.shapes(po).insert(RBA::Text.new("my node", RBA::Trans.new(12 * l, 4 * l)))
(0..7).each do |i|
  top.insert(RBA::CellInstArray.new(leaf.cell_index, RBA::Trans.new(i % 4, i >= 4, 100 * l * i, 0)))
end
top.insert(RBA::CellInstArray.new(leaf.cell_index, RBA::Trans.new(1, false, 0, 200 * l), RBA::Vector.new(64 * l, 0), RBA::Vector.new(0, 64 * l), 3, 2))
mid.insert(RBA::CellInstArray.new(leaf.cell_index, RBA::Trans.new(0, true, 0, 0), RBA::Vector.new(50 * l, 0), RBA::Vector.new(0, 60 * l), 2, 2))
top.insert(RBA::CellInstArray.new(mid.cell_index, RBA::Trans.new(3, false, 0, -400 * l), RBA::Vector.new(0, 150 * l), RBA::Vector.new(150 * l, 0), 2, 1))
ly.write($out)
)";

TEST(GdsKlayout, TheirFileReadsToTheirFlattening) {
  QUILL_REQUIRE_KLAYOUT();
  Bench s;
  const long long l = std::llround(s.tech.lambda * 1000);
  const std::string gds = s.dir.file("theirs.gds");
  auto run = quill::testing::runKLayoutSource(kTheirs, {{"out", gds}, {"l", std::to_string(l)}});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Reads the file KLayout wrote into our database using the same lambda and default layer map
  // that KLayout's flattening is compared against.
  const GdsReadResult r = readGdsStream(readFile(gds), s.db, s.tech.lambda, GdsLayerMap::defaults(), GdsReadOptions{});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.lossy()) << r.message;
  EXPECT_EQ(r.topCell, "top");
  // References are counted per flattened placement: 8 single leaves, the 3 by 2 array's 6, the 2
  // placements of mid, and the 4 leaves in each of those 2 mids.
  EXPECT_EQ(r.references, 8 + 6 + 2 + 2 * 4);
  // No labels are passed here; the texts are checked on their own against labelsInNm in the next
  // lines.
  auto c = quill::testing::klayoutCompareLayers(s.dir.path(), gds, layoutInNm(s.db, s.tech.lambda), {});
  EXPECT_TRUE(c.allZero()) << c.raw;
  // Two layers only: 8/0 for the box and path, 7/0 for the polygon.
  EXPECT_EQ(c.layers.size(), 2u) << c.raw;
  EXPECT_EQ(c.texts, labelsInNm(s.db, s.tech.lambda)) << c.raw;
  // Each leaf carries 2 texts and is placed 8 + 6 + 8 = 22 times when flattened, which gives 44
  // texts.
  EXPECT_EQ(c.texts.size(), 2u * (8 + 6 + 8));
}

}  // namespace
