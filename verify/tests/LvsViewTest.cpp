// The compare window's rows over the bundled nand: each reference net finds
// its layout node, unmatched layout devices find their gate boxes, and a
// row lights exactly its own boxes.
#include "verify/LvsView.h"

#include <gtest/gtest.h>

#include <string>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"

namespace quill {
namespace {

const char* kNandWideN =
    "* nand with a wider pull-down transistor than drawn\n"
    "MP1 y a vdd vdd pch W=1.5u L=0.25u\n"
    "MP2 y b vdd vdd pch W=1.5u L=0.25u\n"
    "MN1 y a mid gnd nch W=0.75u L=0.25u\n"
    "MN2 mid b gnd gnd nch W=1.5u L=0.25u\n";

struct Nand {
  quill::testing::TestContext t;
  CurrentCircuit current{t.ctx.db, t.ctx.tech, t.ctx.services};
  Nand() {
    EXPECT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug));
    EXPECT_TRUE(openLayout(t.ctx, quill::testing::dataFile("nand2.msk")).opened);
    EXPECT_TRUE(current.ensureExtracted().ok());
  }
  const ExtractedCircuit& c() const { return current.circuit(); }
  LvsResult compare(const std::string& text) {
    LvsNetlist ref;
    std::string error;
    EXPECT_TRUE(readLvsSpice(text, ref, error)) << error;
    return compareNetlists(lvsFromCircuit(c(), t.ctx.tech.lambda), ref, 0.01);
  }
  int liveBoxes(int node) const {
    int n = 0;
    for (int p = 1; p <= t.ctx.db.boxCount(); ++p) {
      const LayoutBox& b = std::as_const(t.ctx.db).box(p);
      if (b.state != 0 && (node < 0 || b.node == node)) ++n;
    }
    return n;
  }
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
  ASSERT_EQ(c.deviceCount(Polarity::N), 2);
  // the supplies: the labelled nets that hold the boxes
  for (const char* supply : {"vss", "VDD"}) {
    const int k = lvsLayoutNode(c, supply);
    ASSERT_GE(k, 0) << supply;
    EXPECT_GT(n.liveBoxes(k), 0) << supply;
  }
  const int out = lvsLayoutNode(c, "OUT");
  ASSERT_GE(out, 2);
  EXPECT_EQ(c.nodes[static_cast<std::size_t>(out)].name, "out");
  EXPECT_EQ(lvsLayoutNode(c, "nowhere"), -1);

  const int n1 = c.table(Polarity::N)[1].gateBox, n2 = c.table(Polarity::N)[2].gateBox;
  const int p2 = c.table(Polarity::P)[2].gateBox;
  struct Case {
    std::string name;
    std::vector<int> boxes;
  };
  const Case cases[] = {{"MN1", {n1}},      {"mp2", {p2}},     {"MN1+MN2", {n1, n2}}, {"MN0", {}}, {"MN3", {}},
                        {"MX1", {}},        {"MN", {}},        {"MNx", {}},           {"", {}},
                        {"MN99999999999999", {}}};
  for (const Case& k : cases) EXPECT_EQ(lvsGateBoxes(c, k.name), k.boxes) << k.name;
}

TEST(LvsView, MatchingRowsMapEveryReferenceNetAndLightItsBoxes) {
  Nand n;
  const LvsResult r = n.compare(quill::testing::readBytes(quill::testing::sourceFile("verify/tests/data/lvs/nand2.cir")));
  ASSERT_TRUE(r.match) << r.message;
  const std::vector<LvsRow> rows = lvsRows(r, n.c());
  ASSERT_EQ(rows.size(), r.netMap.size());
  ASSERT_EQ(static_cast<int>(rows.size()), r.referenceNets);
  const int all = n.liveBoxes(-1);
  for (const LvsRow& row : rows) {
    EXPECT_EQ(row.kind, LvsRowKind::Net);
    ASSERT_GE(row.node, 0) << row.reference << " -> " << row.layout;
    const int lit = highlightLvsRow(n.t.ctx.db, row);
    EXPECT_EQ(lit, n.liveBoxes(row.node)) << row.reference;
    EXPECT_GT(lit, 0) << row.reference;
    // the rest dimmed, the node's own boxes drawn as usual
    EXPECT_EQ(n.boxesInState(2), all - lit) << row.reference;
    for (int p = 1; p <= n.t.ctx.db.boxCount(); ++p) {
      const LayoutBox& b = std::as_const(n.t.ctx.db).box(p);
      if (b.state == 1) {
        EXPECT_EQ(b.node, row.node);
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
  clearLvsHighlight(n.t.ctx.db);
  EXPECT_EQ(n.boxesInState(2), 0);
  EXPECT_EQ(n.boxesInState(1), all);
}

TEST(LvsView, AWrongWidthListsTheLayoutDeviceAtItsGate) {
  Nand n;
  const LvsResult r = n.compare(kNandWideN);
  ASSERT_FALSE(r.match);
  const std::vector<LvsRow> rows = lvsRows(r, n.c());
  int layoutDevices = 0, referenceDevices = 0;
  for (const LvsRow& row : rows) {
    if (row.kind == LvsRowKind::UnmatchedReference) {
      ++referenceDevices;
      EXPECT_NE(row.reference.find("W=1.5u"), std::string::npos) << row.reference;
      EXPECT_TRUE(row.layout.empty());
    }
    if (row.kind != LvsRowKind::UnmatchedLayout) continue;
    ++layoutDevices;
    ASSERT_EQ(row.gateBoxes.size(), 1u) << row.layout;
    EXPECT_EQ(row.node, -1);
    EXPECT_EQ(highlightLvsRow(n.t.ctx.db, row), 1);
    EXPECT_EQ(std::as_const(n.t.ctx.db).box(row.gateBoxes[0]).state, 1);
    EXPECT_EQ(n.boxesInState(2), n.liveBoxes(-1) - 1);
  }
  EXPECT_EQ(layoutDevices, 1);
  EXPECT_EQ(referenceDevices, 1);
  // a row with nothing on the drawing leaves every box drawn as usual
  LvsRow none;
  none.kind = LvsRowKind::UnmatchedReference;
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
  const std::vector<LvsRow> rows = lvsRows(r, n.c());
  int nodes = 0;
  for (const LvsRow& row : rows)
    if (row.kind == LvsRowKind::UnmatchedLayout && row.layout.rfind("node ", 0) == 0) {
      ++nodes;
      EXPECT_GE(row.node, 0) << row.layout;
      EXPECT_GT(highlightLvsRow(n.t.ctx.db, row), 0) << row.layout;
    }
  EXPECT_GT(nodes, 0);
}

}  // namespace
}  // namespace quill
