// The compare window's rows over the bundled nand and the RC filter: each
// reference net finds its layout nodes, unmatched layout devices their gate
// boxes or symbol nodes, and a row lights exactly its own boxes.
#include "verify/LvsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"

namespace quill {
namespace {

// Reference netlist for the wrong-width test, which expects exactly one unmatched reference device
// (its text holding W=1.5u) and one unmatched layout device, an nMOS.
const char* kNandWideN =
    "* nand with a wider pull-down transistor than drawn\n"
    "MP1 y a vdd vdd pch W=1.5u L=0.25u\n"
    "MP2 y b vdd vdd pch W=1.5u L=0.25u\n"
    "MN1 y a mid gnd nch W=0.75u L=0.25u\n"
    "MN2 mid b gnd gnd nch W=1.5u L=0.25u\n";

// Fixture over a layout: it loads the default rules, opens the layout (nand2.msk unless another
// path is given) and extracts it through CurrentCircuit before any test reads rows.
struct Nand {
  quill::testing::TestContext t;
  // Declared after t on purpose, because members are built in declaration order and this one takes
  // references into t.ctx.
  CurrentCircuit current{t.ctx.db, t.ctx.tech, t.ctx.services};
  explicit Nand(const std::string& layout = quill::testing::dataFile("nand2.msk")) {
    EXPECT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug));
    EXPECT_TRUE(openLayout(t.ctx, layout).opened);
    EXPECT_TRUE(current.ensureExtracted().ok());
  }
  const ExtractedCircuit& c() const { return current.circuit(); }
  // Parses the reference text (a parse failure is reported with its error) and compares it against
  // the netlist built from the extracted circuit scaled by the technology's lambda, with 0.01 as
  // the last argument to compareNetlists.
  LvsResult compare(const std::string& text) {
    LvsNetlist ref;
    std::string error;
    EXPECT_TRUE(readLvsSpice(text, ref, error)) << error;
    return compareNetlists(lvsFromCircuit(c(), t.ctx.db, t.ctx.tech.lambda), ref, 0.01);
  }
  std::vector<LvsRow> rows(const LvsResult& r) const { return lvsRows(r, c(), t.ctx.db); }
  // live boxes on these nodes, all live boxes for none
  int liveBoxes(const std::vector<int>& nodes = {}) const {
    // A box counts as live when its state is not 0; box positions run from 1 to boxCount
    // inclusive.
    int n = 0;
    for (int p = 1; p <= t.ctx.db.boxCount(); ++p) {
      // std::as_const picks the const box() overload, so counting only reads the database.
      const LayoutBox& b = std::as_const(t.ctx.db).box(p);
      if (b.state != 0 && (nodes.empty() || std::find(nodes.begin(), nodes.end(), b.node) != nodes.end())) ++n;
    }
    return n;
  }
  // Counts boxes in one exact state; these tests read 1 as drawn normally and 2 as dimmed.
  int boxesInState(int state) const {
    int n = 0;
    for (int p = 1; p <= t.ctx.db.boxCount(); ++p)
      if (std::as_const(t.ctx.db).box(p).state == state) ++n;
    return n;
  }
};

TEST(LvsView, NamesFindNodesAndGateBoxes) {
  Nand n;
  const ExtractedCircuit& c = n.c();
  // Two nMOS devices must exist so that table indices 1 and 2 below are valid.
  ASSERT_EQ(c.deviceCount(Polarity::N), 2);
  // the supplies: node 0 or 1 with the labelled nets that hold the boxes
  for (const char* supply : {"vss", "VDD"}) {
    const std::vector<int> k = lvsLayoutNodes(c, supply);
    ASSERT_GE(k.size(), 2u) << supply;
    // The case of the first letter tells the two apart: "vss" must lead with node 0 and "VDD" with
    // node 1, so the name lookup ignores case.
    EXPECT_EQ(k[0], supply[0] == 'v' ? 0 : 1) << supply;
    // Every entry after the supply node must carry live boxes.
    EXPECT_GT(n.liveBoxes({k.begin() + 1, k.end()}), 0) << supply;
  }
  const std::vector<int> out = lvsLayoutNodes(c, "OUT");
  ASSERT_EQ(out.size(), 1u);
  // "OUT" finds the node named "out", again ignoring case.
  EXPECT_EQ(c.nodes[static_cast<std::size_t>(out[0])].name, "out");
  EXPECT_TRUE(lvsLayoutNodes(c, "nowhere").empty());

  const int n1 = c.table(Polarity::N)[1].gateBox, n2 = c.table(Polarity::N)[2].gateBox;
  const int p2 = c.table(Polarity::P)[2].gateBox;
  struct Case {
    std::string name;
    std::vector<int> boxes;
  };
  // Names ignore case ("mp2"), '+' joins devices, a repeated device gives its box once, indices 0
  // and 3 fall outside the two nMOS, and malformed, empty, overflowing or R/C names (absent from
  // this layout) give no boxes.
  const Case cases[] = {{"MN1", {n1}}, {"mp2", {p2}}, {"MN1+MN2", {n1, n2}}, {"MN2+MN2", {n2}}, {"MN0", {}},
                        {"MN3", {}},   {"MX1", {}},   {"MN", {}},            {"MNx", {}},        {"", {}},
                        {"+", {}},     {"MN99999999999999", {}},             {"Radd1", {}},      {"Cadd", {}}};
  for (const Case& k : cases) {
    std::vector<int> boxes, nodes;
    // The call reports success exactly when it found boxes; MOS names never fill the node list.
    EXPECT_EQ(lvsLayoutDevice(c, n.t.ctx.db, k.name, boxes, nodes), !k.boxes.empty()) << k.name;
    EXPECT_EQ(boxes, k.boxes) << k.name;
    EXPECT_TRUE(nodes.empty()) << k.name;
  }
}

TEST(LvsView, MatchingRowsMapEveryReferenceNetAndLightItsBoxes) {
  Nand n;
  const LvsResult r = n.compare(quill::testing::readBytes(quill::testing::sourceFile("verify/tests/data/lvs/nand2.cir")));
  ASSERT_TRUE(r.match) << r.message;
  const std::vector<LvsRow> rows = n.rows(r);
  // One row per net pairing, and that equals the reference net count, so every reference net gets
  // a row.
  ASSERT_EQ(rows.size(), r.netMap.size());
  ASSERT_EQ(static_cast<int>(rows.size()), r.referenceNets);
  const int all = n.liveBoxes();
  for (const LvsRow& row : rows) {
    EXPECT_EQ(row.kind, LvsRowKind::Net);
    ASSERT_FALSE(row.nodes.empty()) << row.reference << " -> " << row.layout;
    // Rows are lit back to back with no clear between them, so each call must replace the states
    // left by the previous row.
    const int lit = highlightLvsRow(n.t.ctx.db, row);
    EXPECT_EQ(lit, n.liveBoxes(row.nodes)) << row.reference;
    EXPECT_GT(lit, 0) << row.reference;
    // the rest dimmed, the node's own boxes drawn as usual
    EXPECT_EQ(n.boxesInState(2), all - lit) << row.reference;
    // Every normally drawn box must belong to the row's nodes; together with the dimmed count this
    // shows nothing else stays lit.
    for (int p = 1; p <= n.t.ctx.db.boxCount(); ++p) {
      const LayoutBox& b = std::as_const(n.t.ctx.db).box(p);
      if (b.state == 1) {
        EXPECT_NE(std::find(row.nodes.begin(), row.nodes.end(), b.node), row.nodes.end());
      }
    }
  }
  // the output: the reference calls it y, the layout's label out
  bool sawY = false;
  for (const LvsRow& row : rows)
    if (row.reference == "y") {
      sawY = true;
      EXPECT_EQ(row.layout, "out");
    }
  EXPECT_TRUE(sawY);
  // Clearing returns every live box to state 1 and leaves none dimmed.
  clearLvsHighlight(n.t.ctx.db);
  EXPECT_EQ(n.boxesInState(2), 0);
  EXPECT_EQ(n.boxesInState(1), all);
}

TEST(LvsView, AWrongWidthListsTheLayoutDeviceAtItsGate) {
  Nand n;
  const LvsResult r = n.compare(kNandWideN);
  ASSERT_FALSE(r.match);
  const std::vector<LvsRow> rows = n.rows(r);
  int layoutDevices = 0, referenceDevices = 0;
  for (const LvsRow& row : rows) {
    if (row.kind == LvsRowKind::UnmatchedReference) {
      // the reference device shows the layout device it was paired with
      ++referenceDevices;
      EXPECT_NE(row.reference.find("W=1.5u"), std::string::npos) << row.reference;
      ASSERT_EQ(row.gateBoxes.size(), 1u) << row.reference;
      // The layout name minus its two-letter prefix is the device index, e.g. "MN2" gives 2 and so
      // table(N)[2].gateBox.
      EXPECT_EQ(row.gateBoxes[0], n.c().table(Polarity::N)[std::stoi(row.layout.substr(2))].gateBox) << row.layout;
    }
    if (row.kind != LvsRowKind::UnmatchedLayout) continue;
    ++layoutDevices;
    ASSERT_EQ(row.gateBoxes.size(), 1u) << row.layout;
    EXPECT_TRUE(row.nodes.empty());
    // A layout device row lights only its gate box and dims every other live box.
    EXPECT_EQ(highlightLvsRow(n.t.ctx.db, row), 1);
    EXPECT_EQ(std::as_const(n.t.ctx.db).box(row.gateBoxes[0]).state, 1);
    EXPECT_EQ(n.boxesInState(2), n.liveBoxes() - 1);
  }
  EXPECT_EQ(layoutDevices, 1);
  EXPECT_EQ(referenceDevices, 1);
  // a row with nothing on the drawing leaves every box drawn as usual
  LvsRow none;
  none.kind = LvsRowKind::UnmatchedReference;
  // A row with no boxes and no nodes lights nothing and also undoes the dimming left by the loop
  // above.
  EXPECT_EQ(highlightLvsRow(n.t.ctx.db, none), 0);
  EXPECT_EQ(n.boxesInState(2), 0);
}

TEST(LvsView, AMissingDeviceListsNetsAndNodesThatStillShow) {
  Nand n;
  // the second pull-up left out: the comparison cannot pair, it names nets and nodes
  const LvsResult r = n.compare(
      "MP1 y a vdd vdd pch W=1.5u L=0.25u\n"
      "MN1 y a mid 0 nch W=0.75u L=0.25u\n"
      "MN2 mid b 0 0 nch W=0.75u L=0.25u\n");
  ASSERT_FALSE(r.match);
  const std::vector<LvsRow> rows = n.rows(r);
  int nodes = 0;
  for (const LvsRow& row : rows)
    if (row.kind == LvsRowKind::UnmatchedLayout && row.layout.rfind("node ", 0) == 0) {
      ++nodes;
      EXPECT_FALSE(row.nodes.empty()) << row.layout;
      EXPECT_GT(highlightLvsRow(n.t.ctx.db, row), 0) << row.layout;
    }
  EXPECT_GT(nodes, 0);
}

TEST(LvsView, AWrongSymbolValueShowsTheSymbolsNodes) {
  Nand n(quill::testing::sourceFile("verify/tests/data/lvs/rc_filter.msk"));
  std::string ref = quill::testing::readBytes(quill::testing::sourceFile("verify/tests/data/lvs/rc_filter.cir"));
  // The untouched netlist must match first, so the mismatch below comes from the value alone.
  ASSERT_TRUE(n.compare(ref).match);
  // Changes only the first "10k" (three characters) to "12k".
  ref.replace(ref.find("10k"), 3, "12k");
  const LvsResult r = n.compare(ref);
  ASSERT_FALSE(r.match);
  int symbols = 0;
  const std::vector<LvsRow> rows = n.rows(r);
  for (const LvsRow& row : rows) {
    if (row.kind == LvsRowKind::UnmatchedReference) {
      // the reference resistor shows the symbol it was paired with
      EXPECT_EQ(row.layout, "Radd1") << row.reference;
      EXPECT_EQ(row.nodes.size(), 2u) << row.reference;
    }
    if (row.kind != LvsRowKind::UnmatchedLayout) continue;
    ++symbols;
    EXPECT_NE(row.layout.find("Radd"), std::string::npos) << row.layout;
    // the resistor's two ends: out and y
    ASSERT_EQ(row.nodes.size(), 2u) << row.layout;
    EXPECT_TRUE(row.gateBoxes.empty());
    std::vector<std::string> names;
    // Node indices are turned into names and sorted, so the check does not depend on the order of
    // the resistor's ends.
    for (int k : row.nodes) names.push_back(n.c().nodes[static_cast<std::size_t>(k)].name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out", "y"}));
    EXPECT_EQ(highlightLvsRow(n.t.ctx.db, row), n.liveBoxes(row.nodes));
  }
  EXPECT_EQ(symbols, 1);
}

}  // namespace
}  // namespace quill
