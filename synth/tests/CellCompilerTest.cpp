// The cell compiler: the equation checker, the networks it builds, and the
// cells it draws, checked by our rule checker and by KLayout in every
// bundled technology.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RuleFile.h"
#include "editor/GeneratorSettings.h"
#include "synth/CellCompiler.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// Keeps, in order, only the texts shown on the Main panel and drops those of other panels, so a
// test can compare the whole sequence or just the last message.
class RecordingStatus : public StatusMessage {
 public:
  std::vector<std::string> lines;

 protected:
  void show(int panel, std::string_view text) override {
    if (panel == Main) lines.emplace_back(text);
  }
};

// Members are built in declaration order, so gen gets db and tech, grid gets gen, and cc gets grid
// and status. The rules load in the constructor body, after all of them exist.
struct Bench {
  explicit Bench(const std::string& rules = "default.rul") {
    SilentStatus s;
    DebugLog debug;
    // A failed load is only a non-fatal expectation, so the test goes on with whatever the rule
    // file managed to set.
    EXPECT_TRUE(loadRuleFile(tech, db.layers, testing::dataFile(rules), s, debug)) << rules;
  }
  LayoutDatabase db;
  TechnologyRules tech;
  LayoutGenerator gen{db, tech};
  RoutingGrid grid{gen, GeneratorSettings{}.routingPitch};
  RecordingStatus status;
  CellCompiler cc{grid, status};
  // The grid is rebuilt from the database before each equation. A second compile on the same Bench
  // therefore routes around the boxes of the first cell; ConsecutiveCellsSitSideBySide depends on
  // this.
  int compile(const std::string& eq) {
    grid.RebuildGrid();
    return cc.CompileEquation(eq);
  }
  // The node index is cast to size_t without a range check, so n must be a valid index into
  // cc.nodes.
  std::string name(int n) const { return cc.nodes[static_cast<std::size_t>(n)]; }
  // "gate:left|right" per device
  std::string devices(const std::vector<CellDevice>& d) const {
    std::string s;
    // Each device gives "gate:left|right " with a trailing space. For example gate a, left vss and
    // right N5 give "a:vss|N5 ", which is why the expected strings end in a space.
    for (const CellDevice& v : d) s += name(v.gate) + ":" + name(v.left) + "|" + name(v.right) + " ";
    return s;
  }
};

// For each bad equation the test checks the error code, the reason, that no box was drawn, and the
// exact wording of the final error text.
TEST(CellCompiler, EquationCheckerCodesAndReasons) {
  struct Case {
    const char* eq;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {"f=(a&b", 3, "wrong parenthesis count"},
      {"f=a&b)", 3, "wrong parenthesis count"},
      {"f=a&~b", 4, "wrong \"~\" placement"},
      {"f=a#b", 1, "invalid character"},
      {"f=a^b^c", 1, "only out=a^b uses ^"},
      {"f=a^b&c", 1, "only out=a^b uses ^"},
      {"f=", 5, "no input in equation"},
      {"", 2, "\"=\" not found"},
      {"fab", 2, "\"=\" not found"},
      {"f=a=b", 2, "\"=\" not found"},
      // the last error in the order wins
      {"f=(a&~b", 4, "wrong \"~\" placement"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh Bench, so the reason and boxes of one case cannot carry into the
    // next.
    Bench b;
    EXPECT_EQ(b.compile(c.eq), c.error) << c.eq;
    EXPECT_EQ(b.cc.reason, c.reason) << c.eq;
    EXPECT_EQ(b.db.boxCount(), 0) << c.eq << ": nothing is generated";
    // The error text is "Compiler error :" followed by the reason, then " in equation " and the
    // equation in double quotes. There is no space after the colon.
    EXPECT_EQ(b.cc.finalText(c.eq, c.error),
              std::string("Compiler error :") + c.reason + " in equation \"" + c.eq + "\"");
  }
  // 33 inputs: too many devices, nothing generated
  std::string wide = "f=~(i0";
  // This builds f=~(i0&i1&...&i32): 33 inputs joined by &. It must fail with code 6 and draw
  // nothing.
  for (int i = 1; i < 33; ++i) wide += "&i" + std::to_string(i);
  wide += ")";
  Bench b;
  EXPECT_EQ(b.compile(wide), 6);
  EXPECT_EQ(b.cc.reason, "too many devices");
  EXPECT_EQ(b.db.boxCount(), 0);
  // 32 inputs fit when no inverter follows
  std::string fits = "f=~(i0";
  // Here 32 inputs are joined by | under one ~, giving f=~(i0|...|i31), and the equation compiles
  // with code 0.
  for (int i = 1; i < 32; ++i) fits += "|i" + std::to_string(i);
  fits += ")";
  Bench b2;
  EXPECT_EQ(b2.compile(fits), 0);
}

TEST(CellCompiler, XnorForms) {
  // Four spellings of exclusive-nor, including the @ operator. Each gives three n-channel devices
  // and no output inverter.
  for (const char* eq : {"xnor=a~^b", "xnor=a^~b", "xnor=(a~^b)", "x=a@b"}) {
    Bench b;
    EXPECT_EQ(b.compile(eq), 0) << eq << ": " << b.cc.reason;
    EXPECT_EQ(b.cc.nmos.size(), 3u) << eq;
    EXPECT_FALSE(b.cc.inverter) << eq;
  }
}

TEST(CellCompiler, NetworksOfTheExamples) {
  {
    Bench b;
    ASSERT_EQ(b.compile("inv=~in"), 0);
    EXPECT_EQ(b.devices(b.cc.nmos), "in:vss|inv ");
    EXPECT_EQ(b.devices(b.cc.pmos), "in:vdd|inv ");
    EXPECT_FALSE(b.cc.inverter);
    // The last status text reports whether an output inverter was added.
    EXPECT_EQ(b.status.lines.back(), "Compiler : no inverter");
  }
  {
    Bench b;
    ASSERT_EQ(b.compile("and=a&b"), 0);
    // the nand networks into "nand", then the inverter
    EXPECT_EQ(b.devices(b.cc.nmos), "a:vss|N5 b:N5|nand nand:vss|and ");
    EXPECT_EQ(b.devices(b.cc.pmos), "a:vdd|nand b:nand|vdd nand:vdd|and ");
    EXPECT_TRUE(b.cc.inverter);
    EXPECT_EQ(b.status.lines.back(), "Add inverter");
  }
  {
    Bench b;
    ASSERT_EQ(b.compile("nor2=~(a|b)"), 0);
    // parallel n-channel devices, the second flipped to share the output
    EXPECT_EQ(b.devices(b.cc.nmos), "a:vss|nor2 b:nor2|vss ");
    EXPECT_EQ(b.devices(b.cc.pmos), "a:vdd|N5 b:N5|nor2 ");
  }
  {
    Bench b;
    ASSERT_EQ(b.compile("xor=a^b"), 0);
    // xor and xnor differ only in which side's b device has the left node "a" instead of "na": the
    // n-channel side for xor, the p-channel side for xnor.
    EXPECT_EQ(b.devices(b.cc.nmos), "a:vss|na b:a|nb nb:vss|xor ");
    EXPECT_EQ(b.devices(b.cc.pmos), "a:vdd|na b:na|nb nb:vdd|xor ");
  }
  {
    Bench b;
    ASSERT_EQ(b.compile("xnor=a~^b"), 0);
    EXPECT_EQ(b.devices(b.cc.nmos), "a:vss|na b:na|nb nb:vss|xnor ");
    EXPECT_EQ(b.devices(b.cc.pmos), "a:vdd|na b:a|nb nb:vdd|xnor ");
  }
}

TEST(CellCompiler, StatusTextsInOrder) {
  Bench b;
  ASSERT_EQ(b.compile("nand2=~(a&b)"), 0);
  // These are the Main-panel texts in the order a successful nand2 compile shows them, ending with
  // the no-inverter note.
  const std::vector<std::string> want = {"Compile nand2=~(a&b)...", "Cell Compiler with nand2=~(a&b)...",
                                         "Dev:0|5,5|2,", "N:0|5,5|2, P:1|2,2|1,", "Compiler : no inverter"};
  EXPECT_EQ(b.status.lines, want);
  EXPECT_EQ(b.cc.finalText("nand2=~(a&b)", 0), "Cell successfully compiled from \"nand2=~(a&b)\"");
}

TEST(CellCompiler, PassDevicesRegisterTheirDataInput) {
  // Both pass-device codes are tried. The equation y=<code>(x,g) must give one device on the
  // matching side, gated by g between x and y. The internal terminals are registered in the order
  // g, y, x.
  for (const char code : {kPassN, kPassP}) {
    Bench b;
    const std::string eq = std::string("y=") + code + "(x,g)";
    ASSERT_EQ(b.compile(eq), 0) << b.cc.reason;
    const auto& list = code == kPassN ? b.cc.nmos : b.cc.pmos;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(b.devices(list), "g:x|y ");
    std::vector<std::string> names;
    for (const RouteTerminal& t : b.grid.internalTerminals) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"g", "y", "x"}));
    EXPECT_EQ(b.cc.routingFailures, 0);
  }
  // vss as data is the ground rail, not a floating net
  Bench b;
  // When the data input is vss, the device's left node is index 0, and nothing fails to route.
  ASSERT_EQ(b.compile(std::string("n0=") + kPassN + "(vss,r)"), 0);
  EXPECT_EQ(b.cc.nmos[0].left, 0);
  EXPECT_EQ(b.cc.routingFailures, 0);
}

TEST(CellCompiler, ConsecutiveCellsSitSideBySide) {
  Bench b;
  ASSERT_EQ(b.compile("inv=~in"), 0);
  // Right after the first cell, originX equals that cell's width. The origin starts at 0 and moves
  // right by each cell's width.
  const std::int32_t first = b.cc.cellWidth;
  EXPECT_EQ(b.cc.originX, first);
  ASSERT_EQ(b.compile("nand2=~(a&b)"), 0);
  EXPECT_EQ(b.cc.originX, first + b.cc.cellWidth);
  EXPECT_EQ(b.cc.routingFailures, 0);
  SilentStatus s;
  // The rule check runs over both cells together, so it also tests the gap between them.
  DrcResult r = checkDesignRules(b.db, b.tech, s);
  EXPECT_EQ(r.errorCount, 0) << r.message;
}

// every combo equation, in every bundled technology: compiled without a
// failed route, clean under our checker and (all cells of a technology side
// by side in one file) under KLayout's width and space checks
TEST(CellCompiler, ComboEquationsPassTheRuleChecks) {
  testing::TempDir dir;
  for (const std::string& rules : testing::bundledFiles(".rul")) {
    // all only gathers every cell's boxes, shifted side by side. Its rules are loaded for the
    // layer list and lambda used when writing the GDS file.
    Bench all(rules);
    std::vector<std::pair<std::int32_t, std::string>> spans;
    // cursor is the x where the next cell's left edge goes.
    std::int32_t cursor = 0;
    for (const std::string& eq : defaultEquations()) {
      // Each equation is compiled in its own Bench, so our rule checker sees each cell on its own.
      Bench b(rules);
      ASSERT_EQ(b.compile(eq), 0) << rules << " " << eq << ": " << b.cc.reason;
      EXPECT_EQ(b.cc.routingFailures, 0) << rules << " " << eq;
      SilentStatus s;
      DrcLimits every;
      every.allChecks = true;
      DrcResult r = checkDesignRules(b.db, b.tech, s, nullptr, every);
      EXPECT_EQ(r.errorCount, 0) << rules << " " << eq << ": "
                                 << (r.violations.empty() ? r.message : r.violations[0].text);
      b.db.computeBoundingBox();
      const Rect box = b.db.boundingBox();
      // Boxes are numbered from 1 to boxCount inclusive.
      for (int i = 1; i <= b.db.boxCount(); ++i) {
        const LayoutBox& x = b.db.box(i);
        // Only x is shifted, so the cell's left edge lands on cursor. For example, with box.x1 =
        // -10 and cursor = 500, a box starting at -10 now starts at 500.
        all.db.addBox(x.x1 - box.x1 + cursor, x.y1, x.x2 - box.x1 + cursor, x.y2, x.layer);
      }
      spans.emplace_back(cursor, eq);
      // The next cell starts 200 past this one's right edge. A cell 300 wide placed at 0 puts the
      // next one at 500.
      cursor += box.x2 - box.x1 + 200;
    }
    // Without KLayout, only the GDS step is skipped; our own checks above have already run for
    // this technology.
    if (!testing::klayoutAvailable()) continue;
    const std::string gds = dir.file("cells.gds");
    ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(all.db), all.tech.lambda));
    const testing::KLayoutDrc k = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(all.db.layers));
    ASSERT_TRUE(k.ran) << k.output;
    for (const testing::KLayoutViolation& v : k.violations) {
      std::string name = "?";
      // spans is in ascending x, so the last span starting at or left of the violation's x1 names
      // the cell. The name stays "?" when the violation lies left of every cell.
      for (const auto& [x, eq] : spans)
        if (v.x1 >= x) name = eq;
      ADD_FAILURE() << rules << " " << name << ": " << v.text();
    }
  }
  // The skip comes after the loop, so our own rule checks still count in every technology when
  // KLayout is absent.
  if (!testing::klayoutAvailable()) GTEST_SKIP() << testing::klayoutMissing();
}

TEST(CellCompiler, EquationListFromCompilerIni) {
  // With no lines, or with only a first line, the default list of 14 equations is returned.
  EXPECT_EQ(equationList({}, false).size(), 14u);
  EXPECT_EQ(equationList({"header"}, true).size(), 14u);
  const std::vector<std::string> ini = {"# my cells", "x=~(p&q)", std::string(200, 'a')};
  // The first line is dropped like a header whatever it says. The 200-character line is cut to 128
  // characters.
  const auto list = equationList(ini, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "x=~(p&q)");
  EXPECT_EQ(list[1].size(), 128u);
}

}  // namespace
}  // namespace quill
