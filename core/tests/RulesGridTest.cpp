// The Design Rules window's content.
#include <gtest/gtest.h>

#include "core/RulesGrid.h"

using namespace quill;

namespace {

// the row whose first cell is the layer name, or null
const RulesGridRow* rowOf(const RulesGrid& g, const std::string& name) {
  // Starts after the header rows of column titles and units, so a layer name is never matched
  // against them.
  for (std::size_t i = kRulesGridHeaderRows; i < g.rows.size(); ++i)
    if (g.rows[i][0] == name) return &g.rows[i];
  return nullptr;
}

// Collects the first cell of each layer row, top to bottom.
std::vector<std::string> layerColumn(const RulesGrid& g) {
  std::vector<std::string> names;
  for (std::size_t i = kRulesGridHeaderRows; i < g.rows.size(); ++i) names.push_back(g.rows[i][0]);
  return names;
}

}  // namespace

// The caption names the technology, and the techno line adds the file path. Row 0 holds the twelve
// column titles and row 1 their units.
TEST(RulesGrid, CaptionLabelAndHeaderRows) {
  TechnologyRules t;
  LayerTable layers;
  t.technologyName = "cmos012";
  t.ruleFilePath = "rules/cmos012.rul";
  RulesGrid g = buildRulesGrid(t, layers);
  EXPECT_EQ(g.caption, "Design rules for cmos012");
  EXPECT_EQ(g.techno, "Techno: cmos012 loaded from file \"rules/cmos012.rul\"");
  EXPECT_STREQ(kRulesGroupCaption, "Design rules and electrical parameters");
  ASSERT_GE(g.rows.size(), 2u);
  EXPECT_EQ(g.rows[0], (RulesGridRow{"Layer", "Width", "Spacing", "Surface", "Surf capa", "Lin capa", "Ctk capa",
                                     "Res", "Unsalicid", "Thickn", "Height", "Permitt"}));
  // units in CP1252: the micro sign is one byte
  EXPECT_EQ(g.rows[1], (RulesGridRow{"", "lambda", "lambda", "lambda2", "af/\xB5m2", "af/\xB5m", "af/\xB5m", "ohm",
                                     "ohm", "\xB5m", "\xB5m", ""}));
}

// Rows run from nitride and passiv down to oxyde, so names[2] is the top metal. A metalLevels of 1
// gives the same 12 rows as 2, and 0 or 9 give the same 20 as 6. Each level from 3 to 6 adds a via
// row and a metal row, and every row has 12 cells.
TEST(RulesGrid, RowsRunFromTheTopMetalDownToNwell) {
  const std::vector<std::string> twoLevels = {"nitride", "passiv", "metal2", "via", "metal", "poly", "poly2",
                                              "contact", "diffn", "diffp", "nwell", "oxyde"};
  const std::vector<std::string> sixLevels = {"nitride", "passiv", "metal6", "via5", "metal5", "via4", "metal4",
                                              "via3", "metal3", "via2", "metal2", "via", "metal", "poly",
                                              "poly2", "contact", "diffn", "diffp", "nwell", "oxyde"};
  struct Row {
    int metalLevels;
    std::size_t layerRows;
    const char* top;
  };
  const Row rows[] = {{1, 12, "metal2"}, {2, 12, "metal2"}, {3, 14, "metal3"}, {4, 16, "metal4"},
                      {5, 18, "metal5"}, {6, 20, "metal6"}, {0, 20, "metal6"}, {9, 20, "metal6"}};
  LayerTable layers;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.metalLevels);
    TechnologyRules t;
    t.metalLevels = r.metalLevels;
    RulesGrid g = buildRulesGrid(t, layers);
    std::vector<std::string> names = layerColumn(g);
    ASSERT_EQ(names.size(), r.layerRows);
    EXPECT_EQ(names[2], r.top);
    for (const RulesGridRow& row : g.rows) EXPECT_EQ(row.size(), 12u);
    if (r.metalLevels == 2) {
      EXPECT_EQ(names, twoLevels);
    } else if (r.metalLevels == 6) {
      EXPECT_EQ(names, sixLevels);
    }
  }
}

// Setting each rule to 1000 plus its index makes every cell show which rule filled it, so a wrong
// rule code, such as poly's spacing from R304, shows up. Cut rows leave the surface column empty.
TEST(RulesGrid, RuleColumnsComeFromTheRuleTriples) {
  TechnologyRules t;
  t.metalLevels = 6;
  // distinct values so a wrong rule code shows
  for (int r = 0; r < kRuleCount; ++r) t.ruleRef(r) = 1000 + r;
  LayerTable layers;
  RulesGrid g = buildRulesGrid(t, layers);
  struct Row {
    const char* layer;
    int width, spacing, surface;  // -1: empty cell
  };
  const Row rows[] = {
      {"nwell", R101, R102, R110},  {"diffp", R201, R202, R210}, {"diffn", R201, R202, R210},
      {"contact", R401, R402, -1},  {"poly2", R311, R312, R320}, {"poly", R301, R304, R310},
      {"metal", R501, R502, R510},  {"via", R601, R602, -1},     {"metal2", R701, R702, R710},
      {"via2", R801, R802, -1},     {"metal3", R901, R902, R910}, {"via3", RA01, RA02, -1},
      {"metal4", RB01, RB02, RB10}, {"via4", RC01, RC02, -1},    {"metal5", RD01, RD02, RD10},
      {"via5", RE01, RE02, -1},     {"metal6", RF01, RF02, RF10}, {"passiv", RP01, RP02, -1},
  };
  // -1 in the table stands for an empty cell.
  auto cell = [&](int r) { return r < 0 ? std::string() : std::to_string(1000 + r); };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layer);
    const RulesGridRow* row = rowOf(g, r.layer);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[1], cell(r.width));
    EXPECT_EQ((*row)[2], cell(r.spacing));
    EXPECT_EQ((*row)[3], cell(r.surface));
  }
  EXPECT_EQ(g.rows[2][0], "nitride");
  EXPECT_EQ(g.rows[2][1], "0");
  EXPECT_EQ(g.rows[2][2], "0");
  EXPECT_EQ(g.rows[3][0], "passiv");
}

// Columns 4 to 8 print two decimals but stay empty when the value rounds to 0.00, as for 0.004 and
// -0.001. Resistance gets /sq on layers and /via on cuts. Neither the via nor nwell shows its
// unsalicided value. Thickness, height and permittivity always print, even as 0.00. Rows the test
// does not set show LayerTable defaults.
TEST(RulesGrid, PhysicalColumnsWithSuffixesAndEmptyZeros) {
  TechnologyRules t;
  LayerTable layers;
  LayerRecord& poly = layers[kPoly];
  poly.surfaceCapacitance = 85.5;
  poly.perimeterCapacitance = 0.004;  // prints as 0.00
  poly.crosstalkCapacitance = 12.346;
  poly.sheetResistance = 7.5;
  poly.unsalicidedResistance = 120;
  poly.thickness = 0.25;
  poly.height = 0.4;
  poly.permittivity = 3.9;
  LayerRecord& via = layers[kVia];
  via.sheetResistance = 2;
  via.unsalicidedResistance = 5;  // cuts have no unsalicided resistance
  via.surfaceCapacitance = -0.001;  // prints as 0.00 as well
  LayerRecord& metal2 = layers[kMetal2];
  metal2.sheetResistance = 0.001;
  metal2.unsalicidedResistance = 0;
  metal2.thickness = 0;
  layers[kNwell].unsalicidedResistance = 40;
  layers[kContact].sheetResistance = 15;

  RulesGrid g = buildRulesGrid(t, layers);
  struct Row {
    const char* layer;
    RulesGridRow physical;  // columns 4..11 used
  };
  const Row rows[] = {
      {"poly", {"", "", "", "", "85.50", "", "12.35", "7.50/sq", "120.00/sq", "0.25", "0.40", "3.90"}},
      {"via", {"", "", "", "", "", "", "", "2.00/via", "", "0.50", "2.50", "4.00"}},
      {"contact", {"", "", "", "", "", "", "", "15.00/via", "", "0.50", "1.50", "4.00"}},
      {"metal2", {"", "", "", "", "", "", "", "", "", "0.00", "3.00", "4.00"}},
      {"nwell", {"", "", "", "", "", "", "", "100.00/sq", "", "2.00", "0.00", "4.00"}},
      {"nitride", {"", "", "", "", "", "", "", "0.01/sq", "1.00/sq", "0.50", "5.00", "7.00"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layer);
    const RulesGridRow* row = rowOf(g, r.layer);
    ASSERT_NE(row, nullptr);
    // Only the physical columns are compared; the rule-triple test covers columns 1 to 3.
    for (int c = 4; c < 12; ++c) EXPECT_EQ((*row)[static_cast<std::size_t>(c)], r.physical[static_cast<std::size_t>(c)]) << "column " << c;
  }
}

// The oxyde row shows nmos l3Tox[0] in nm, 4.1e-9 as 4.10nm, under thickness, l3Tox[2] in
// parentheses under height, and the gate oxide permittivity. A surface capacitance of 0 leaves its
// cell empty.
TEST(RulesGrid, LastRowIsTheGateOxide) {
  TechnologyRules t;
  LayerTable layers;
  t.nmos.l3Tox[0] = 4.1e-9;
  t.nmos.l3Tox[2] = 7.25e-9;
  t.pmos.l3Tox[0] = 9e-9;  // the p-channel values are not shown
  t.gateOxidePermittivity = 3.9;
  layers[kOxyde].surfaceCapacitance = 8500;
  RulesGrid g = buildRulesGrid(t, layers);
  EXPECT_EQ(g.rows.back(), (RulesGridRow{"oxyde", "", "", "", "8500.00", "", "", "", "", "4.10nm", "(7.25nm)", "3.90"}));
  layers[kOxyde].surfaceCapacitance = 0;
  EXPECT_EQ(buildRulesGrid(t, layers).rows.back()[4], "");
}

// ------------------------------------------------------------- rule codes

#include "core/tests/DrcCodesInSource.h"

// Codes found in the checker's sources must match the catalogue exactly: each code listed once,
// none missing and none extra. The floor of 50 catches a wrong QUILL_SOURCE_DIR that would give an
// empty set.
TEST(RuleCodes, EveryCodeTheCheckerUsesIsListedOnce) {
  const std::set<std::string> used = quill::testing::drcCodesInSource(QUILL_SOURCE_DIR);
  ASSERT_GT(used.size(), 50u) << "the checker's sources were not found";
  std::set<std::string> listed;
  for (const RuleCodeInfo& r : ruleCodeCatalogue()) EXPECT_TRUE(listed.insert(ruleCodeText(r.rule)).second);
  for (const std::string& c : used) EXPECT_TRUE(listed.count(c)) << c << " is printed by the checker but not listed";
  for (const std::string& c : listed) EXPECT_TRUE(used.count(c)) << c << " is listed but the checker never uses it";
}

// Codes are looked up whatever their case and with or without parentheses. Sentences carry the
// rule's value and say when a rule goes unchecked, either because the value is below 1 or because
// the metal level is above metalLevels. Cases with a null value only look for a fragment of the
// sentence.
TEST(RuleCodes, RowsCarryValueSentenceAndWhyARuleIsNotChecked) {
  TechnologyRules t;
  LayerTable layers;
  t.metalLevels = 3;
  t.ruleRef(R307) = 2;
  t.ruleRef(R205) = 0;
  t.ruleRef(R501) = 3;
  const std::vector<RuleCodeRow> rows = buildRuleCodeRows(t, layers);
  ASSERT_EQ(rows.size(), ruleCodeCatalogue().size());
  struct Case {
    const char* asked;
    const char* value;
    const char* sentence;
    bool checked;
  };
  const Case cases[] = {
      {"(r307)", "2", "A poly gate goes on at least 2 lambda beyond each side of the diffusion it crosses (the gate end cap).", true},
      {"r501", "3", "Every box of metal is at least 3 lambda wide.", true},
      {"R205", "0", "diffp and diffn stay at least 0 lambda apart (they may touch, as in a butted contact). Not checked while the value is below 1.", false},
      {"(r805)", nullptr, "metal3 reaches at least", true},
      {"(ra05)", nullptr, "Not checked: this technology has 3 metal levels.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const int k = ruleCodeRowOf(rows, c.asked);
    ASSERT_GE(k, 0);
    const RuleCodeRow& r = rows[static_cast<std::size_t>(k)];
    if (c.value) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.sentence, c.sentence);
    } else {
      EXPECT_NE(r.sentence.find(c.sentence), std::string::npos) << r.sentence;
    }
    EXPECT_EQ(r.checked, c.checked);
  }
  // An unknown code gives -1 from ruleCodeRowOf and null from findRuleCode.
  EXPECT_EQ(ruleCodeRowOf(rows, "(r999)"), -1);
  EXPECT_EQ(findRuleCode("angle"), nullptr);
  // no placeholder is left in any sentence
  for (const RuleCodeRow& r : rows) EXPECT_EQ(r.sentence.find('%'), std::string::npos) << r.code;
}
