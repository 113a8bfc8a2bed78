// The bus: plain lines and out-and-back sections that join line for line,
// grids on the levels below and above, widths and spacings raised to the
// layer's rules; every bus passes our checker and KLayout in every bundled
// technology, and each line stays one node of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/RuleFile.h"
#include "editor/GeneratorBus.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"

namespace quill {
namespace {

struct Tech {
  TechnologyRules tech;
  LayerTable layers;
  explicit Tech(const std::string& name) {
    SilentStatus status;
    DebugLog debug;
    EXPECT_TRUE(loadRuleFile(tech, layers, testing::dataFile(name), status, debug)) << name;
  }
};

const char* kTechnologies[] = {"default.rul", "cmos5v.rul", "dsm12.rul"};

std::vector<std::pair<std::string, BusRequest>> busesOf(const TechnologyRules& t) {
  std::vector<std::pair<std::string, BusRequest>> out;
  for (int k = 1; k <= topMetalLevel(t); ++k)
    for (std::int64_t parts : {0, 2, 5})
      for (std::int64_t w : {1, 6}) {
        BusRequest r;
        r.layer = metalLayer(k);
        r.length = 200;
        r.width = w;
        r.spacing = w;
        r.lines = 4;
        r.parts = parts;
        r.lowerGrid = r.upperGrid = true;
        r.gridWidth = 1;
        r.gridSpacing = 1;
        out.push_back({"metal" + std::to_string(k) + " parts " + std::to_string(parts) + " width " + std::to_string(w), r});
      }
  return out;
}

TEST(Bus, PlainLinesAndSectionsFollowTheirPitch) {
  TechnologyRules t;
  t.metalLevels = 3;
  LayoutDatabase db;
  LayoutGenerator g(db, t);
  BusRequest r;
  r.length = 100;
  r.width = 4;
  r.spacing = 6;
  r.lines = 3;
  ASSERT_TRUE(AddBus(g, r, 10, 20));
  ASSERT_EQ(db.boxCount(), 3);
  EXPECT_EQ(db.box(3).y1, 20 + 2 * 10);
  EXPECT_EQ(db.box(3).x2, 110);
  // one section of 3 lines: out, up, back and up to the next section
  LayoutDatabase sdb;
  LayoutGenerator sg(sdb, t);
  r.parts = 3;
  ASSERT_TRUE(AddBus(sg, r, 0, 0));
  ASSERT_EQ(sdb.boxCount(), 12);
  // line 0: starts (N - 1) * P right, returns at u = 2 * P * N, rises by v = 2 * P
  EXPECT_EQ(sdb.box(1).x1, 20);
  EXPECT_EQ(sdb.box(3).y1, 60);
  EXPECT_EQ(sdb.box(4).y2, 80);
  BusPlan p;
  std::string why;
  r.layer = kMetal4;
  EXPECT_FALSE(planBus(t, r, p, why));
  EXPECT_NE(why.find("metal4"), std::string::npos) << why;
}

TEST(Bus, EveryBusPassesOurCheckerAndKLayoutAndKeepsItsLinesApart) {
  const bool klayout = testing::klayoutAvailable();
  testing::TempDir dir;
  for (const char* file : kTechnologies) {
    Tech t(file);
    LayoutDatabase together;
    int index = 0;
    for (const auto& [name, r] : busesOf(t.tech)) {
      testing::TestContext tc;
      tc.ctx.tech = t.tech;
      tc.ctx.db.layers = t.layers;
      LayoutDatabase& db = tc.ctx.db;
      LayoutGenerator g(db, tc.ctx.tech);
      ASSERT_TRUE(AddBus(g, r, 0, 0)) << file << ": " << name << ": " << failureText(g, "bus");
      SilentStatus status;
      const DrcResult d = checkDesignRules(db, t.tech, status);
      EXPECT_EQ(d.errorCount, 0) << file << ": " << name << ": " << (d.violations.empty() ? d.message : d.violations[0].text);
      // every bus of the technology side by side in one file for KLayout
      LayoutGenerator all(together, tc.ctx.tech);
      ASSERT_TRUE(AddBus(all, r, 0, 3000 * std::int64_t(index++)));
      if (r.parts != 5 || r.width != 6) continue;
      // each line one node: a label on every line's right riser in the first
      // section, clear of the grids' bars
      for (int i = 2; i <= 4 * static_cast<int>(r.lines); i += 4)
        db.addLabel(db.box(i).x1 + 1, db.box(i).y1 + 1, "l" + std::to_string(i), kLabelName, 5, 5);
      CurrentCircuit current(db, tc.ctx.tech, tc.ctx.services);
      ASSERT_TRUE(current.ensureExtracted().ok());
      std::set<int> nodes;
      for (int i = 1; i <= db.labelCount(); ++i) nodes.insert(db.label(i).node);
      EXPECT_EQ(nodes.size(), 4u) << file << ": " << name;
    }
    if (klayout) {
      const std::string gds = dir.file("bus.gds");
      ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(together), t.tech.lambda));
      const testing::KLayoutDrc k = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(t.layers));
      ASSERT_TRUE(k.ran) << k.output;
      for (const testing::KLayoutViolation& v : k.violations)
        ADD_FAILURE() << file << ": bus " << v.y1 / 3000 << ": " << v.text();
    }
  }
  if (!klayout) GTEST_SKIP() << testing::klayoutMissing();
}

}  // namespace
}  // namespace quill
