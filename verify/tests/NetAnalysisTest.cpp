/*
 * Checks the net analysis helpers on small hand-built circuits: palette colour bands, scale
 * ladders and their labels, the crosstalk and delay node lists, the length histogram, net
 * statistics and the zoom steps of the statistics plot. The circuit() and node() helpers make
 * circuits whose nodes 0 and 1 are vss and vdd, with extra nodes appended from index 2 and lengths
 * given in lambda. Most calls pass 0.5 as the lambda, so 400 lambda becomes 200 um.
 */
#include "verify/NetAnalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

// nodes 0 and 1 are ground and supply; the others plain unless given
ExtractedCircuit circuit(const std::vector<CircuitNode>& extra) {
  // Extra nodes land at index 2 onward, so the third extra node is node 4.
  ExtractedCircuit c;
  c.nodes.resize(2);
  c.nodes[0].kind = 2;
  c.nodes[0].name = "vss";
  c.nodes[1].kind = 0;
  c.nodes[1].name = "vdd";
  for (const CircuitNode& n : extra) c.nodes.push_back(n);
  return c;
}

// The length is in lambda; the calls below turn it into micrometres with their lambda argument.
CircuitNode node(const std::string& name, int lengthLambda, double noise = 0, double rise = 0, double fall = 0) {
  CircuitNode n;
  n.name = name;
  n.length = lengthLambda;
  n.crosstalkNoise = noise;
  n.riseDelay = rise;
  n.fallDelay = fall;
  return n;
}

TEST(PaletteColour, BandsAndSaturation) {
  struct Case {
    int a;
    std::uint32_t colour;
  } cases[] = {{0, 0xFA0000},
               {24, 0xFA0000 - 24 * 652800},
               {25, 127750 - 25 * 2550},
               {49, 127750 - 49 * 2550},
               {50, 50 * 2560 - 127750},
               {74, 74 * 2560 - 127750},
               {75, 75 * 655360 - 49087750},
               {99, 99 * 655360 - 49087750},
               // beyond the scale: the top colour, not blue again
               {100, 99 * 655360 - 49087750},
               {250, 99 * 655360 - 49087750},
               {-5, 0xFA0000}};
  // Colours come in bands of 25 with one linear formula each; 100 and above repeat the colour of
  // 99, and negatives give the colour of 0.
  for (const Case& k : cases) EXPECT_EQ(paletteColour(k.a), k.colour) << k.a;
}

TEST(Scale, LadderAndLabels) {
  // Each ladder stops at its end: lowerScale stays at 50 and higherScale stays at 0.5, while 1.0
  // steps to 2 and 10 steps down to 5.
  EXPECT_EQ(lowerScale(1.0), 2.0);
  EXPECT_EQ(lowerScale(50), 50);
  EXPECT_EQ(lowerScale(3), 3);
  EXPECT_EQ(higherScale(0.5), 0.5);
  EXPECT_EQ(higherScale(10), 5);
  // The expected labels equal 5.0 / 2.0 and 1 / 10.
  EXPECT_EQ(crosstalkScaleText(5.0, 2.0), "2.50V");
  EXPECT_EQ(delayScaleText(10), "0.10n");
}

TEST(CrosstalkList, ThresholdStableOrderSuppliesAndFilter) {
  ExtractedCircuit c = circuit({node("a", 400, 0.2), node("b", 400, 0.0009), node("c", 400, 0.2),
                                node("d", 20, 0.5)});
  c.nodes[1].crosstalkNoise = 0.3;
  // With vdd 5.0 and lambda 0.5, b's 0.0009 V falls below the listed range and the supplies are
  // left out; rows go by falling noise, and a at 0.2 V shows as 4 % of 5 V.
  NodeList l = crosstalkList(c, 5.0, 0.5, {});
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[0].name, "d");
  EXPECT_EQ(l.rows[1].name, "a");  // equal values keep the node order
  EXPECT_EQ(l.rows[2].name, "c");
  EXPECT_EQ(l.rows[1].text, "> 0.200V, ( 4%),  \"a\"");
  EXPECT_EQ(l.status, "The crosstalk node list includes 3 items.");

  NodeListOptions o;
  o.supplyNodesListed = true;
  l = crosstalkList(c, 5.0, 0.5, o);
  // Listing supplies adds vdd (0.3 V), which sorts between d (0.5) and a (0.2).
  ASSERT_EQ(l.rows.size(), 4u);
  EXPECT_EQ(l.rows[1].node, 1);

  o.lengthFilterOn = true;  // d (10 um) and the supply (0 um) fall below the 100 um filter
  l = crosstalkList(c, 5.0, 0.5, o);
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_EQ(l.rows[0].name, "a");
}

TEST(DelayList, PlainNodesAboveThreshold) {
  CircuitNode clock = node("clk", 400, 0, 3, 3);
  clock.kind = 6;
  ExtractedCircuit c = circuit({node("x", 400, 0, 0.004, 0.0049), node("y", 400, 0, 0.1, 0.7), clock,
                                node("z", 400, 0, 0.006, 0)});
  // Rows sort by the larger of rise and fall delay, so y (0.7) comes before z (0.006); x stays
  // below the list, and clk of kind 6 is left out despite its 3 ns.
  NodeList l = delayList(c, 0.5, {});
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_EQ(l.rows[0].text, "> 0.700 ns, \"y\", n\xB0" "3");
  EXPECT_EQ(l.rows[1].node, 5);
  EXPECT_EQ(l.status, "The delay list includes 2 items.");
}

TEST(LengthHistogram, SharesAndFilterMarker) {
  // 5, 150 and 20000 um at lambda 0.5, plus the supply (node 1) of length 0: four nodes
  ExtractedCircuit c = circuit({node("a", 10), node("b", 300), node("c", 40000)});
  const std::vector<std::string> rows = lengthHistogram(c, 0.5, 100);
  const std::vector<std::string> want = {"----Below Filter-------", "0-10\xB5m 25.0 %",    "10-30\xB5m 0.0 %",
                                         "30-100\xB5m 0.0 %",       "----Above Filter-------", "100-300\xB5m 25.0 %",
                                         "300-1000\xB5m 0.0 %",     "1000-3000\xB5m 0.0 %",   "3000-10000\xB5m 0.0 %",
                                         "> 10000\xB5m 25.0 %"};
  EXPECT_EQ(rows, want);
  // no nodes at all: shares of 0
  ExtractedCircuit empty;
  // Only node 0 is present, and it is not counted.
  empty.nodes.resize(1);
  for (const std::string& r : lengthHistogram(empty, 0.5, 100))
    EXPECT_TRUE(r.find("%") == std::string::npos || r.find(" 0.0 %") != std::string::npos) << r;
}

TEST(NetStatistics, ClassesAndAverages) {
  CircuitNode a = node("a", 240);  // 120 um
  a.capacitance = 2e-15;
  a.rPoly = 10;
  a.rMetal = 4;
  CircuitNode b = node("b", 298);  // 149 um
  ExtractedCircuit c = circuit({a, b, node("c", 60000)});  // 30000 um
  const NetStatistics s = computeNetStatistics(c, 0.5);
  // Nodes 1 to 4 are counted; node 0 is not.
  EXPECT_EQ(s.number, 4);
  // The expected keys agree with whole multiples of 60 um: 120 and 149 give 2 and 30000 gives 500.
  EXPECT_EQ(s.classes[2], 2);
  EXPECT_EQ(s.classes[500], 1);
  EXPECT_EQ(s.classes[0], 1);  // the supply of length 0
  EXPECT_DOUBLE_EQ(s.averageLength, (120 + 149 + 30000) / 4.0);
  // Sums divide by all four nodes: 2e-15 / 4, 10 / 4 and 4 / 4.
  EXPECT_DOUBLE_EQ(s.averageCapacitance, 0.5e-15);
  EXPECT_DOUBLE_EQ(s.averageRPoly, 2.5);
  EXPECT_DOUBLE_EQ(s.averageRMetal, 1.0);

  ExtractedCircuit none;
  none.nodes.resize(1);
  const NetStatistics z = computeNetStatistics(none, 0.5);
  // With no counted nodes the averages come out 0 rather than dividing by zero.
  EXPECT_EQ(z.number, 0);
  EXPECT_EQ(z.averageLength, 0);
  EXPECT_EQ(z.averageCapacitance, 0);
}

TEST(NetStatistics, ZoomKeepsARange) {
  int y = 100;
  // Zooming in halves with integer division (100, 50, 25, 12, 6, 3, 1) and stays at 1, where the
  // tick step is also 1.
  const int want[][2] = {{50, 10}, {25, 5}, {12, 2}, {6, 1}, {3, 1}, {1, 1}, {1, 1}};
  for (const auto& w : want) {
    y = zoomInYMax(y);
    EXPECT_EQ(y, w[0]);
    EXPECT_EQ(statisticsYStep(y), w[1]);
  }
  EXPECT_EQ(zoomOutYMax(100), 200);
  EXPECT_EQ(statisticsYStep(200), 50);
}

}  // namespace
}  // namespace quill
