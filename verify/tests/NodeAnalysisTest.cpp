/*
 * Checks interactive node analysis on layouts: the interconnect search from a point, node and
 * device picking, the property, device, label and option pages, and the crosstalk and delay colour
 * maps. Layout is a bare database with metal capacitances set, so results can be predicted by
 * metalCap, while Inverter loads and extracts the bundled inverter. recursiveWalk is a plain
 * recursive walk used as the reference order for the search on random layouts. The NetPlot tests
 * at the end draw the statistics curve and palette scale into a MemorySurface and read pixels and
 * texts back.
 */
#include "verify/NodeAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/Extract.h"
#include "verify/ExtractGeometry.h"
#include "verify/NetAnalysis.h"
#include "verify/NetPlot.h"
#include "platform/Clock.h"
#include "platform/MemorySurface.h"
#include "platform/StatusMessage.h"

namespace quill {
namespace {

// Bare database with drawing deferred; only metal and metal2 get capacitances, so other layers add
// none to the expected totals.
struct Layout {
  LayoutDatabase db;
  TechnologyRules tech;
  ExtractedCircuit c;
  Layout() {
    db.drawImmediately = false;
    db.layers[kMetal].surfaceCapacitance = 30;
    db.layers[kMetal].perimeterCapacitance = 50;
    db.layers[kMetal2].surfaceCapacitance = 20;
    db.layers[kMetal2].perimeterCapacitance = 45;
  }
  int box(int x1, int y1, int x2, int y2, int layer) { return db.addBox(x1, y1, x2, y2, layer); }
  // Default settings carry no status and no clock.
  InterconnectResult search(int x, int y) { return searchInterconnect(db, tech, c, x, y, InterconnectSettings{}); }
  std::vector<int> layersOf(const InterconnectResult& r) const {
    std::vector<int> l;
    for (const auto& b : r.boxes) l.push_back(b.layer);
    return l;
  }
};

// Area term plus perimeter term; e.g. the 40 x 4 metal gives an area of 160 and a perimeter of 2 *
// (40 + 4) = 88 lambda.
double metalCap(const TechnologyRules& t, double surf, double perim, double w, double h) {
  return w * h * surf * t.capacitancePerLambda2 + perim * t.capacitancePerLambda * 2 * (w + h);
}

TEST(InterconnectSearch, MetalViaMetal2FromEitherEnd) {
  for (bool fromMetal2 : {false, true}) {
    Layout L;
    L.box(0, 0, 40, 4, kMetal);
    L.box(36, 0, 40, 4, kVia);
    L.box(36, 0, 40, 60, kMetal2);
    L.box(100, 100, 110, 110, kMetal);  // elsewhere
    // A stale node and the extracted flag are set so the test can see the search discard them.
    L.c.addNode("stale");
    L.db.extracted = true;
    const InterconnectResult r = fromMetal2 ? L.search(38, 50) : L.search(2, 2);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.count, 3);
    // Each followed box adds its longer side: metal 40, via 4, metal2 60; the box elsewhere is not
    // reached.
    EXPECT_EQ(r.lengthLambda, 40 + 4 + 60);
    EXPECT_DOUBLE_EQ(r.length, 104 * L.tech.lambda);
    // Only the two metal boxes add capacitance; the via layer has none set.
    const double cap = metalCap(L.tech, 30, 50, 40, 4) + metalCap(L.tech, 20, 45, 4, 60);
    EXPECT_NEAR(r.capacitance, cap, cap * 1e-12);
    // the walk starts where it was asked
    EXPECT_EQ(r.boxes.front().layer, fromMetal2 ? kMetal2 : kMetal);
    EXPECT_EQ(r.labelCapa, F(cap * 1e15, 5, 1) + " fF");
    EXPECT_EQ(r.message, "Interconnect at " + std::string(fromMetal2 ? "38,50" : "2,2") + ": length=52 \xB5m, capa = " +
                             F(cap * 1e15, 1, 2) + " fF, 3 boxes, (length<100\xB5m)");
    // the circuit is forgotten down to its two supplies; the net is node 1, the rest dimmed
    EXPECT_EQ(L.c.highestNode(), 1);
    EXPECT_FALSE(L.db.extracted);
    int inNet = 0;
    for (int p = 1; p <= L.db.boxCount(); ++p) {
      const LayoutBox& b = L.db.box(p);
      if (b.node == 1) {
        ++inNet;
        EXPECT_EQ(b.state, 1);
      } else {
        EXPECT_EQ(b.state, 2);
        // Boxes outside the net lose their node as well as being dimmed.
        EXPECT_EQ(b.node, -1);
      }
    }
    EXPECT_EQ(inNet, 3);
  }
}

TEST(InterconnectSearch, DiffusionStopsTheWalkAndShowsThePolyBeside) {
  Layout L;
  L.box(0, 0, 20, 4, kMetal);
  L.box(0, 0, 4, 4, kContact);
  L.box(-10, -2, 10, 6, kDiffn);     // under the contact
  L.box(8, -6, 10, 10, kPoly);       // crosses the diffusion only: not reached
  L.box(-2, 4, 2, 12, kPoly);        // on the contact: walked from it
  L.box(-10, 6, -6, 10, kContact);   // beside the diffusion
  L.box(-12, 8, -8, 20, kPoly);      // on that contact: shown, not walked
  L.box(-10, 10, 0, 14, kMetal);     // on that contact too: not reached
  const InterconnectResult r = L.search(15, 2);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.count, 4);
  std::vector<int> followed, shown;
  // Followed boxes are walked onward; shown boxes are only reported beside them.
  for (const auto& b : r.boxes) (b.followed ? followed : shown).push_back(b.layer);
  // the contact's neighbours in layer order: the diffusion first, then the poly
  EXPECT_EQ(followed, (std::vector<int>{kMetal, kContact, kDiffn, kPoly}));
  EXPECT_EQ(shown, (std::vector<int>{kPoly}));
  for (const auto& b : r.boxes)
    if (!b.followed) EXPECT_EQ(b.r, (Rect{-12, 8, -8, 20}));
  // Metal 20, contact 4, diffusion 20 and poly 8; the shown poly adds nothing.
  EXPECT_EQ(r.lengthLambda, 20 + 4 + 20 + 8);
}

TEST(InterconnectSearch, NoBoxUnderThePoint) {
  Layout L;
  L.box(0, 0, 10, 10, kMetal);
  // A custom state that the search must leave alone when it finds nothing.
  L.db.box(1).state = 3;
  const InterconnectResult r = L.search(50, 50);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.message, "No interconnect found at 50,50. Try again.");
  EXPECT_EQ(L.db.box(1).state, 3);  // nothing else happens
}

TEST(InterconnectSearch, LabelsOnTheNetAreListed) {
  Layout L;
  L.box(0, 0, 20, 4, kMetal);
  L.box(0, 20, 20, 24, kMetal);
  // A label on the box's closed edge still counts as on the net.
  L.db.addLabel(20, 2, "a");   // on the edge
  L.db.addLabel(10, 22, "b");  // another net
  L.db.addLabel(5, 1, "c");
  const InterconnectResult r = L.search(1, 1);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].text, "a (20,2)");
  EXPECT_EQ(r.rows[1].text, "c (5,1)");
  // Labels on the net become active 2 and the others 1; listIndex is the label's row in the
  // result.
  EXPECT_EQ(L.db.label(1).active, 2);
  EXPECT_EQ(L.db.label(2).active, 1);
  EXPECT_EQ(L.db.label(3).listIndex, 2);
}

// the walk as the recursion does it, every box scanned: the order to keep
void recursiveWalk(const std::vector<BoxGeo>& g, int b, std::vector<int>& mark, std::vector<int>& order) {
  mark[static_cast<std::size_t>(b)] = 1;
  order.push_back(b);
  const int from = g[static_cast<std::size_t>(b)].layer;
  for (int L = kDiffp; L <= kMetal6; ++L) {
    if (!layersConnect(from, L)) continue;
    for (int j = 1; j < static_cast<int>(g.size()); ++j) {
      if (g[static_cast<std::size_t>(j)].layer != L || mark[static_cast<std::size_t>(j)] ||
          !touchesClosed(g[static_cast<std::size_t>(j)], g[static_cast<std::size_t>(b)]))
        continue;
      if (from == kNwell || from == kDiffn || from == kDiffp) {
        for (int k = 1; k < static_cast<int>(g.size()); ++k)
          if (g[static_cast<std::size_t>(k)].layer == kPoly && !mark[static_cast<std::size_t>(k)] &&
              touchesClosed(g[static_cast<std::size_t>(k)], g[static_cast<std::size_t>(j)])) {
            mark[static_cast<std::size_t>(k)] = 1;
            order.push_back(-k);
          }
        continue;
      }
      recursiveWalk(g, j, mark, order);
    }
  }
}

TEST(InterconnectSearch, MarksInTheRecursionsOrder) {
  // A fixed seed keeps the 20 random layouts the same on every run.
  std::mt19937 rng(7);
  const int layers[] = {kDiffn, kDiffp, kContact, kPoly, kMetal, kVia, kMetal2, kVia2, kMetal3, kNwell};
  for (int round = 0; round < 20; ++round) {
    Layout L;
    std::uniform_int_distribution<int> pos(0, 120), size(1, 30), layer(0, 9);
    for (int i = 0; i < 300; ++i) {
      const int x = pos(rng), y = pos(rng);
      // Heights of size / 4 + 1 keep the boxes thin, so chains form without covering everything.
      L.box(x, y, x + size(rng), y + size(rng) / 4 + 1, layers[layer(rng)]);
    }
    // Compacting and sorting first makes the snapshot's positions the same ones the search uses.
    L.db.compactBoxes();
    L.db.sortByLayer();
    const std::vector<BoxGeo> g = snapshotBoxes(L.db);
    int seed = 0;
    // The expected start is the highest position whose closed box holds (60,60); zero means
    // nothing is there and the search must report not found.
    for (int p = L.db.boxCount(); p >= 1 && !seed; --p)
      if (containsClosed(g[static_cast<std::size_t>(p)], 60, 60)) seed = p;
    const InterconnectResult r = L.search(60, 60);
    ASSERT_EQ(r.found, seed != 0);
    if (!seed) continue;
    std::vector<int> mark(g.size(), 0), want;
    recursiveWalk(g, seed, mark, want);
    std::vector<int> got;
    // Followed boxes are encoded as +position and shown ones as -position, matching
    // recursiveWalk's encoding.
    for (const auto& b : r.boxes) got.push_back(b.followed ? b.position : -b.position);
    EXPECT_EQ(got, want) << "round " << round;
  }
}

TEST(InterconnectSearch, ALongChainNeedsNoDeepStack) {
  Layout L;
  // a zigzag of 200000 boxes, each touching only the next
  const int n = 200000;
  // Boxes alternate between y 0 and y 2 and touch only their neighbours, so a recursive walk would
  // nest 200000 calls deep.
  for (int i = 0; i < n; ++i) L.box(i * 2, (i % 2) * 2, i * 2 + 2, (i % 2) * 2 + 2, kMetal);
  const InterconnectResult r = L.search(0, 0);
  EXPECT_EQ(r.count, n);
}

TEST(InterconnectSearch, StopRequestEndsTheWalk) {
  Layout L;
  for (int i = 0; i < 1000; ++i) L.box(i * 2, 0, i * 2 + 2, 2, kMetal);
  quill::testing::TestContext t;
  // The stop is requested before the search starts, so it must abort before reaching the end of
  // the 1000-box chain.
  t.status.requestStop();
  InterconnectSettings s;
  s.status = &t.status;
  const InterconnectResult r = searchInterconnect(L.db, L.tech, L.c, 0, 0, s);
  EXPECT_TRUE(r.aborted);
  EXPECT_LT(r.count, 1000);
}

// Records every shown text and counts the progress lines by their prefix.
struct CountingStatus : StatusMessage {
  int progress = 0;
  std::vector<std::string> texts;

 protected:
  void show(int, std::string_view t) override {
    texts.emplace_back(t);
    if (std::string_view(t).starts_with("Interconnect extraction : ")) ++progress;
  }
};

TEST(InterconnectSearch, ProgressTextsFollowTheClock) {
  Layout L;
  for (int i = 0; i < 1000; ++i) L.box(i * 2, 0, i * 2 + 2, 2, kMetal);
  CountingStatus st;
  FakeClock clock;  // never moves: only the first count is shown
  InterconnectSettings s;
  s.status = &st;
  s.clock = &clock;
  InterconnectResult r = searchInterconnect(L.db, L.tech, L.c, 0, 0, s);
  EXPECT_EQ(st.progress, 1);
  EXPECT_EQ(st.texts.front(), "Search interconnect at location 0,0");
  EXPECT_EQ(st.texts.back(), r.message);
  // without a clock, every 64 boxes as the walk counts them
  st.progress = 0;
  s.clock = nullptr;
  r = searchInterconnect(L.db, L.tech, L.c, 0, 0, s);
  // Walking 1000 boxes gives 16 progress texts when no clock is set.
  EXPECT_EQ(st.progress, 16);
}

TEST(NodePick, ToleranceFollowsTheGrid) {
  // Grids up to 10 give tolerance 0, up to 25 give 1, and up to 50 give 3.
  const int cases[][2] = {{5, 0}, {10, 0}, {11, 1}, {25, 1}, {26, 3}, {50, 3}};
  for (const auto& k : cases) EXPECT_EQ(pickTolerance(k[0]), k[1]) << k[0];
  Layout L;
  L.box(0, 0, 10, 10, kMetal);
  L.db.box(1).node = 4;
  // The point lies 2 outside the box's right edge, so tolerances 0 and 1 miss it.
  EXPECT_FALSE(pickNode(L.db, L.c, 12, 5, pickTolerance(5)).found());
  EXPECT_FALSE(pickNode(L.db, L.c, 12, 5, pickTolerance(25)).found());
  // 3 beyond each edge is still within tolerance 3, while 4 beyond is not.
  EXPECT_EQ(pickNode(L.db, L.c, 13, 13, pickTolerance(50)).node, 4);
  EXPECT_FALSE(pickNode(L.db, L.c, 14, 5, pickTolerance(50)).found());
}

struct Inverter {
  quill::testing::TestContext t;
  ExtractionOptions opt;
  ExtractedCircuit c;
  Inverter() {
    const std::string data = quill::testing::dataDir() + "/";
    EXPECT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, data + "default.rul", t.status, t.debug));
    EXPECT_TRUE(openLayout(t.ctx, data + "inverter.msk").opened);
    EXPECT_TRUE(extractCircuit(t.ctx.db, t.ctx.tech, opt, c, t.ctx.services).ok());
  }
  // Linear search over nodes 0 to highestNode; -1 when no node has the name.
  int named(const std::string& n) const {
    for (int k = 0; k <= c.highestNode(); ++k)
      if (c.nodes[static_cast<std::size_t>(k)].name == n) return k;
    return -1;
  }
  Rect gateOf(Polarity p) const { return normalisedRectOf(t.ctx.db.box(c.table(p)[1].gateBox)); }
};

TEST(NodePick, AGateGivesItsDevice) {
  Inverter inv;
  for (Polarity p : {Polarity::N, Polarity::P}) {
    const Rect g = inv.gateOf(p);
    // Picks the centre of the first device's gate with tolerance 0.
    const NodeView v = viewNode(inv.t.ctx.db, inv.t.ctx.tech, inv.c, (g.x1 + g.x2) / 2, (g.y1 + g.y2) / 2, 0);
    ASSERT_TRUE(v.found);
    ASSERT_TRUE(v.pick.device.has_value());
    EXPECT_EQ(v.pick.device->polarity, p);
    EXPECT_EQ(v.pick.device->index, 1);
    EXPECT_EQ(v.pick.node, inv.named("in"));
    // in drives both gates: the page lists them, the one under the point selected
    ASSERT_EQ(v.devices.rows.size(), 2u);
    EXPECT_EQ(v.devices.rows[0].cells[0], "N 1");
    EXPECT_EQ(v.devices.rows[1].cells[0], "P 1");
    EXPECT_EQ(v.devices.selected, p == Polarity::N ? 0 : 1);
    // listRow is 1-based in page order, nMOS first: N1 is row 1 and P1 row 2.
    EXPECT_EQ(inv.c.table(p)[1].listRow, p == Polarity::N ? 1 : 2);
    const MosDevice& d = inv.c.table(p)[1];
    EXPECT_EQ(v.message, std::string(p == Polarity::N ? "There is the nMOS[1] W=" : "There is the pMOS[1] W=") +
                             F(d.width * inv.t.ctx.tech.lambda, 5, 3) + ", L=" +
                             F(d.length * inv.t.ctx.tech.lambda, 5, 3) + "\xB5m(" + std::to_string(d.width) + "x" +
                             std::to_string(d.length) + " lambda) here.");
    // the input label is listed and highlighted, other nodes dimmed
    ASSERT_FALSE(v.rows.empty());
    EXPECT_EQ(v.rows[0].text, "in, visible , clock");
    EXPECT_EQ(v.rows[1].text, "---Node Properties---");
    for (int b = 1; b <= inv.t.ctx.db.boxCount(); ++b) {
      const LayoutBox& box = inv.t.ctx.db.box(b);
      EXPECT_EQ(box.state, box.node == v.pick.node ? 1 : 2);
    }
  }
}

TEST(NodePick, AnOptionBoxOpensItsPageAndNothingClearsAll) {
  Inverter inv;
  LayoutDatabase& db = inv.t.ctx.db;
  // Placed at -40..-30, apart from the inverter's boxes.
  const int opt = db.addBox(-40, -40, -30, -30, kOption);
  db.box(opt).value = 2 | kOptionDiode;
  const NodeView v = viewNode(db, inv.t.ctx.tech, inv.c, -35, -35, 0);
  ASSERT_TRUE(v.found);
  EXPECT_TRUE(v.pick.optionBox);
  EXPECT_EQ(v.pick.box, opt);
  const OptionPage page = optionPage(db, inv.t.ctx.tech, v.pick.box);
  EXPECT_EQ(page.flags.mosKind, 2);
  EXPECT_TRUE(page.flags.diode);

  // A point on nothing finds no node, and every box returns to state 1, undoing the dimming from
  // the first view.
  const NodeView none = viewNode(db, inv.t.ctx.tech, inv.c, -100, -100, 3);
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.props.labelCapa, "0.00 fF");
  for (int b = 1; b <= db.boxCount(); ++b) EXPECT_EQ(db.box(b).state, 1);
}

TEST(PropsPage, InverterOutputWithAnInductorSymbol) {
  Inverter inv;
  const int out = inv.named("out");
  ASSERT_GT(out, 1);
  CircuitNode& n = inv.c.nodes[static_cast<std::size_t>(out)];
  // Coupling and the node's own inductance are zeroed, so only the symbol supplies L.
  n.couplingTotal = 0;
  n.inductance = 0;
  const int s = inv.t.ctx.db.addRlc(0, 0, 4, 4, kRlcInductor, "L1", 1);
  inv.t.ctx.db.rlc(s).value = 1.0;  // nH
  inv.t.ctx.db.rlc(s).node1 = out;
  // 1 nH resonates with 10 fF at 50.3 GHz and with 10 pF at 1.59 GHz
  for (auto [cap, expected] : {std::pair{10e-15, 50.33e9}, std::pair{10e-12, 1.5915e9}}) {
    n.capacitance = cap;
    const PropsPage p = nodeProperties(inv.t.ctx.db, inv.t.ctx.tech, inv.c, out, true);
    // f = 1 / (2 pi sqrt(L C)) with L = 1e-9 H; with 10 fF, sqrt(1e-23) is about 3.16e-12, which
    // gives about 50.3 GHz.
    const double f = 1 / (2 * M_PI * std::sqrt(cap * 1e-9));
    EXPECT_NEAR(f, expected, expected * 1e-3);
    const auto at = std::find(p.breakdown.begin(), p.breakdown.end(), "RESONNANCE:");
    ASSERT_NE(at, p.breakdown.end());
    // The resonance block closes the breakdown with three lines: its header, the frequency and the
    // inductance.
    ASSERT_EQ(p.breakdown.end() - at, 3);
    EXPECT_EQ(*(at + 1), ".freq=" + F(f * 1e-6, 5, 1) + "MHz");
    EXPECT_EQ(*(at + 2), ".L=  1.0nH");
    EXPECT_EQ(p.labelLC, "f(LC)=" + F(f * 1e-6, 5, 1) + "MHz");
    ASSERT_TRUE(p.resonance.has_value());
    EXPECT_NEAR(*p.resonance, f, 1);
    // Z0 stays 0 because the node's own inductance is 0.
    EXPECT_EQ(p.labelZ0, "Z0= 0.0ohm");
    EXPECT_EQ(p.labelName, "Node \"out\"");
    EXPECT_EQ(p.labelProp, "Property: variable");
  }
  n.capacitance = 10e-15;
  EXPECT_EQ(nodeProperties(inv.t.ctx.db, inv.t.ctx.tech, inv.c, out, false).labelCapa, "10.00 fF");

  // the node's own L: Z0 and f(LC); from 10 GHz on the label says so
  inv.t.ctx.db.rlc(s).active = 0;
  n.capacitance = 10e-12;
  n.inductance = 1e-9;
  PropsPage p = nodeProperties(inv.t.ctx.db, inv.t.ctx.tech, inv.c, out, false);
  // With the symbol off, the node's own 1 nH over 10 pF gives Z0 = sqrt(1e-9 / 1e-11) = 10 ohm and
  // f = 1 / (2 pi 1e-10), about 1.59 GHz.
  EXPECT_EQ(p.labelZ0, "Z0=" + F(std::sqrt(1e-9 / 10e-12), 4, 1) + "ohm");
  EXPECT_EQ(p.labelLC, "f(LC)=" + F(1 / (2 * M_PI * std::sqrt(1e-20)) * 1e-6, 5, 1) + "MHz");
  // The breakdown stays empty when the last argument is false.
  EXPECT_TRUE(p.breakdown.empty());
  n.capacitance = 10e-15;
  p = nodeProperties(inv.t.ctx.db, inv.t.ctx.tech, inv.c, out, false);
  // 10 fF raises f to about 50 GHz, past the 10 GHz point, and so does zero capacitance; neither
  // Z0 nor a resonance is given then.
  EXPECT_EQ(p.labelLC, "fr>10GHz");
  n.capacitance = 0;
  p = nodeProperties(inv.t.ctx.db, inv.t.ctx.tech, inv.c, out, false);
  EXPECT_EQ(p.labelLC, "fr>10GHz");
  EXPECT_FALSE(p.z0.has_value());
  EXPECT_FALSE(p.resonance.has_value());
}

TEST(PropsPage, SupplyKindTextAndBreakdown) {
  Inverter inv;
  const int vdd = inv.named("vdd");
  PropsPage p = nodeProperties(inv.t.ctx.db, inv.t.ctx.tech, inv.c, vdd, true);
  // For a supply node the kind text is the supply voltage.
  EXPECT_EQ(p.kindText, F(inv.t.ctx.tech.vdd, 4, 3) + "V");
  ASSERT_GE(p.breakdown.size(), 16u);
  // The breakdown sections sit at fixed positions in the list.
  EXPECT_EQ(p.breakdown[6].substr(0, 11), "RESISTANCE:");
  EXPECT_EQ(p.breakdown[14], "INDUCTANCE:");
  EXPECT_NE(p.status.find(", capa="), std::string::npos);
}

TEST(DevicePage, PChannelOnlyNodeAndAllDevices) {
  Layout L;
  for (int i = 0; i < 3; ++i) L.c.pmos.push_back(MosDevice{});
  L.c.nmos.push_back(MosDevice{});
  L.c.pmos[1].nodeA = 5;
  L.c.pmos[1].width = 8;
  L.c.pmos[1].length = 2;
  L.c.pmos[2].nodeB = 5;
  L.c.pmos[2].floatingGateBox = 1;
  L.c.pmos[3].nodeA = 6;
  // Node 5 touches P1 through nodeA and P2 through nodeB; P2's floating gate makes it "FP2", while
  // P3 on node 6 stays unlisted with listRow 0.
  DevicePage p = devicePage(L.db, L.tech, L.c, 5, 0);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].cells[0], "P 1");
  EXPECT_EQ(p.rows[1].cells[0], "FP2");
  EXPECT_EQ(p.rows[0].cells[3], "8");
  EXPECT_EQ(p.selected, -1);
  EXPECT_EQ(L.c.pmos[3].listRow, 0);
  EXPECT_EQ(locateDeviceText(p.rows[0]), "Locate p-channel P 1,W=" + F(8 * L.tech.lambda, 1, 3) + ",L=" +
                                             F(2 * L.tech.lambda, 1, 3) + "\xB5m(8x2lambda)");
  p = devicePage(L.db, L.tech, L.c, -1, 0);
  // Node -1 lists all four devices, nMOS first, so P3 ends up on row 4.
  EXPECT_EQ(p.rows.size(), 4u);
  EXPECT_EQ(L.c.pmos[3].listRow, 4);
}

TEST(DevicePage, FloatingGateChargeInTheTypeColumn) {
  Layout L;
  const int fg = L.box(0, 0, 4, 4, kPoly2);
  L.c.nmos.push_back(MosDevice{});
  L.c.nmos[1].gate = 3;
  L.c.nmos[1].floatingGateBox = fg;
  // The floating gate box's value holds the charge: 0 and 19 both read as none, and 2000 reads as
  // full.
  for (auto [charge, text] : {std::pair{0, "no e-"}, std::pair{19, "no e-"}, std::pair{2000, "100% e-"}}) {
    L.db.box(fg).value = charge;
    const DevicePage p = devicePage(L.db, L.tech, L.c, 3, 0);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].cells[0], "FN1");
    EXPECT_EQ(p.rows[0].cells[5], text);
  }
}

TEST(LabelList, LabelsThenSymbols) {
  Layout L;
  L.db.addLabel(0, 0, "vdd", kLabelSupply, 5, 5);
  L.db.addLabel(5, 0, "gone");
  L.db.addLabel(9, 0, "clk", kLabelClock, 5, 5);
  L.db.label(2).active = 0;
  L.db.addRlc(0, 0, 4, 4, kRlcInductor, "L1", 1);
  L.db.addRlc(0, 0, 4, 4, kRlcCapacitor, "C1", 1);
  const auto rows = labelList(L.db);
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"---Label List-------", "vdd, supply", "clk, clock", "Self L1", "Capa C1"}));
  // Building the list drops the inactive label, so clk becomes label 2.
  EXPECT_EQ(L.db.labelCount(), 2);  // purged
  EXPECT_EQ(L.db.label(2).listIndex, 3);
  // The fifth row belongs to C1, the second symbol.
  EXPECT_EQ(rows[4].rlc, 2);
}

TEST(OptionFlags, ValueRoundTripAndFram) {
  TechnologyRules all;
  all.embeddedDram = all.embeddedFram = true;
  for (int v = 0; v < 256; ++v) {
    const int mos = v & 7;
    // The round trip holds for every byte except mos kinds 3, 5, 6 and 7 and framDown set without
    // fram.
    if (mos == 3 || mos >= 5) continue;  // not a value the page writes
    if ((v & kOptionFramDown) && !(v & kOptionFram)) continue;
    EXPECT_EQ(encodeOptionValue(decodeOptionValue(v), all), v) << v;
  }
  OptionFlags f;
  f.framDown = true;  // without FRAM on: nothing
  EXPECT_EQ(encodeOptionValue(f, all), 0);
  f.fram = true;
  EXPECT_EQ(encodeOptionValue(f, all), kOptionFram | kOptionFramDown);
  TechnologyRules none;  // no embedded memories: neither is stored
  f.dram = true;
  f.diode = true;
  f.mosKind = 3;
  // Without embedded memories, dram is dropped, and mos kind 3 is stored as 4.
  EXPECT_EQ(encodeOptionValue(f, none), kOptionDiode | 4);

  Layout L;
  const int b = L.box(0, 0, 4, 4, kOption);
  L.db.extracted = true;
  // Storing a value also clears the extracted flag and marks the layout modified.
  EXPECT_EQ(storeOptionValue(L.db, b, 36), "Modify options 36 for box 1");
  EXPECT_EQ(L.db.box(b).value, 36);
  EXPECT_FALSE(L.db.extracted);
  EXPECT_TRUE(L.db.modified);
  none.mosKindNames = {"Std", "Low", "?", "High"};
  const OptionPage page = optionPage(L.db, none, b);
  // The kind named "?" is the one disabled.
  EXPECT_EQ(page.mosEnabled, (std::array<bool, 4>{true, true, false, true}));
  EXPECT_FALSE(page.framEnabled);
}

TEST(Maps, CrosstalkAndDelayColours) {
  Layout L;
  L.c.addNode("a");  // 2
  L.c.addNode("b");  // 3
  L.c.nodes[2].crosstalkNoise = 0.5;
  L.c.nodes[3].crosstalkNoise = 0.0005;
  L.c.nodes[2].riseDelay = 0.03;
  L.c.nodes[3].fallDelay = 5;
  const int a = L.box(0, 0, 4, 4, kMetal), w = L.box(0, 0, 9, 9, kNwell), b = L.box(10, 0, 14, 4, kMetal);
  const int g = L.box(20, 0, 24, 4, kMetal);
  L.db.box(a).node = 2;
  L.db.box(w).node = 2;
  L.db.box(b).node = 3;
  L.db.box(g).node = 0;
  // Node a's 0.5 V of 5 V gives colour 10; b's 0.0005 V and ground are dimmed; an nwell box gets
  // colour 255 whatever its node.
  crosstalkMap(L.db, L.c, 5.0, 1.0);
  EXPECT_EQ(L.db.box(a).state, 3);
  EXPECT_EQ(L.db.box(a).colour, paletteColour(10));
  EXPECT_EQ(L.db.box(w).colour, 255u);
  EXPECT_EQ(L.db.box(b).state, 2);
  EXPECT_EQ(L.db.box(g).state, 2);
  delayMap(L.db, L.c, 10.0);
  // The colour rises with delay, and b's 5 ns saturates at 99.
  EXPECT_EQ(L.db.box(a).colour, paletteColour(30));
  EXPECT_EQ(L.db.box(b).colour, paletteColour(99));  // beyond the scale: saturated
  EXPECT_EQ(L.db.box(g).state, 2);
  // Showing one node lights its boxes and dims the rest.
  EXPECT_EQ(showDelayNode(L.db, L.c, 1.0, 3), "\"b\" rise dly=0.000 ns, fall dly=5.000 ns, l=0\xB5m");
  EXPECT_EQ(L.db.box(b).state, 1);
  EXPECT_EQ(L.db.box(a).state, 2);
  EXPECT_EQ(nodeAt(L.db, 12, 2, 0), 3);
  EXPECT_EQ(nodeAt(L.db, 50, 50, 3), -1);
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

TEST(NetPlot, StatisticsCurveFromClassZeroAndAxes) {
  NetStatistics s;
  s.classes[0] = 50;  // the short nets of a small layout show
  s.classes[1] = 10;
  const int W = 560, H = 330;
  MemorySurface surface(W, H);
  drawNetStatistics(surface, s, 100, 0xF0F0F0);
  // the curve starts at class 0: x = 30, y = H - 50 - 50 * sy
  const double sy = (H - 80) / 100.0;
  EXPECT_EQ(surface.pixel(30, static_cast<int>(H - 50 - 50 * sy)), 0x0000FFu);
  // the frame one pixel outside the area
  EXPECT_EQ(surface.pixel(29, 100), 0u);
  EXPECT_EQ(surface.pixel(W - 29, 100), 0u);
  std::vector<std::string> texts;
  for (const auto& t : surface.texts()) texts.push_back(t.text);
  for (const char* want : {"  0", "1000", "5000", "100", "80", "Length (\xB5m)", "Nbr"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  // zoomed to one node: still a range, ticks every node
  MemorySurface one(W, H);
  // A y range of 0 must still draw; one node per tick is the step there.
  drawNetStatistics(one, s, 0, 0xF0F0F0);
  EXPECT_EQ(statisticsYStep(1), 1);
}

TEST(NetPlot, PaletteScaleFromTheBottom) {
  // Bars stack from the bottom row (139) up, each changing colour 50 pixels apart until the top
  // one at 130 pixels.
  MemorySurface s(34, 140);
  drawPaletteScale(s, 0xF0F0F0);
  EXPECT_EQ(s.pixel(5, 139), 0xFA0000u);                        // the first bar, quietest
  EXPECT_EQ(s.pixel(5, 139 - 50), 64000u);                      // from 50 pixels
  EXPECT_EQ(s.pixel(5, 139 - 100), 250u);                       // from 100 pixels
  EXPECT_EQ(s.pixel(5, 139 - 130), 15u * 2560u + 250u);         // the loudest
  EXPECT_EQ(s.pixel(31, 139), 0xF0F0F0u);                       // bars are 30 wide
}

}  // namespace
}  // namespace quill
