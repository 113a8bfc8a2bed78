/*
 * Turns an extracted circuit into the per-node figures the analysis windows show: palette colours,
 * sorted crosstalk and delay lists, a length histogram and averaged interconnect statistics. Each
 * list and statistic multiplies node lengths in lambda by the given lambda to get micrometres, and
 * reads nodes from index 1 upward, so node 0 never enters them.
 */
#include "verify/NetAnalysis.h"

#include <algorithm>
#include <cmath>

#include "core/Text.h"

namespace quill {

// The index is clamped first and then falls into one of four bands of 25 steps, each a linear
// formula in a. For example, -5 and 0 both give 0xFA0000, and 120 is treated as 99.
std::uint32_t paletteColour(int a) {
  a = std::clamp(a, 0, 99);
  if (a < 25) return static_cast<std::uint32_t>(0xFA0000 - a * 652800);
  if (a < 50) return static_cast<std::uint32_t>(127750 - a * 2550);
  if (a < 75) return static_cast<std::uint32_t>(a * 2560 - 127750);
  return static_cast<std::uint32_t>(a * 655360 - 49087750);
}

namespace {
// Scale factors in order: lowerScale moves one entry right and higherScale one entry left.
constexpr double kLadder[] = {0.5, 1, 2, 5, 10, 20, 50};

double lengthUm(const CircuitNode& n, double lambda) { return n.length * lambda; }

// A node is dropped only while the filter is on and its length is strictly below the minimum, so a
// node exactly at the minimum stays.
bool filteredOut(const CircuitNode& n, double lambda, const NodeListOptions& o) {
  return o.lengthFilterOn && lengthUm(n, lambda) < o.minimumNetLength;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// stable: equal values keep the node order
void sortDecreasing(std::vector<NodeListRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const NodeListRow& a, const NodeListRow& b) { return a.value > b.value; });
}
}  // namespace

// Matches by exact equality, so an off-ladder factor or the last entry, 50, comes back unchanged;
// 2 gives 5.
double lowerScale(double factor) {
  for (std::size_t i = 0; i + 1 < std::size(kLadder); ++i)
    if (factor == kLadder[i]) return kLadder[i + 1];
  return factor;
}

// 1 steps to 0.5, while 0.5 itself and any off-ladder factor are returned as given.
double higherScale(double factor) {
  for (std::size_t i = 1; i < std::size(kLadder); ++i)
    if (factor == kLadder[i]) return kLadder[i - 1];
  return factor;
}

// A non-positive scale prints 0 instead of dividing by zero.
std::string crosstalkScaleText(double vdd, double scale) { return F(scale > 0 ? vdd / scale : 0, 3, 2) + "V"; }
std::string delayScaleText(double scale) { return F(scale > 0 ? 1 / scale : 0, 3, 2) + "n"; }

NodeList crosstalkList(const ExtractedCircuit& c, double vdd, double lambda, const NodeListOptions& o) {
  NodeList list;
  std::vector<NodeListRow> all;
  const int last = std::min(250, c.highestNode());
  for (int i = 1; i <= last; ++i) {
    const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
    if (filteredOut(n, lambda, o)) continue;
    // Supply nodes (kinds 0 to 2) get value 0 unless listed, and the threshold below then removes
    // them.
    const bool supply = n.kind <= 2;
    all.push_back({i, n.name, supply && !o.supplyNodesListed ? 0.0 : n.crosstalkNoise, {}});
  }
  sortDecreasing(all);
  for (NodeListRow& r : all) {
    // Written as a negation so that NaN values are dropped too.
    if (!(r.value > 0.001)) continue;
    // Noise as a percentage of VDD, e.g. 0.06 V of 1.2 V gives 5; it is 0 when VDD is 0.
    const double share = vdd != 0 ? 100 * r.value / vdd : 0;
    r.text = "> " + F(r.value, 5, 3) + "V, " + "(" + F(share, 2, 0) + "%), " + " " + quoted(r.name);
    list.rows.push_back(r);
  }
  list.status = "The crosstalk node list includes " + std::to_string(list.rows.size()) + " items.";
  return list;
}

NodeList delayList(const ExtractedCircuit& c, double lambda, const NodeListOptions& o) {
  NodeList list;
  std::vector<NodeListRow> all;
  const int last = std::min(1000, c.highestNode());
  for (int i = 1; i <= last; ++i) {
    const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
    if (filteredOut(n, lambda, o)) continue;
    // Only kind 3 nodes carry a delay; every other kind gets 0 and is dropped by the 0.005 ns
    // threshold.
    all.push_back({i, n.name, n.kind == 3 ? std::max(n.riseDelay, n.fallDelay) : 0.0, {}});
  }
  sortDecreasing(all);
  for (NodeListRow& r : all) {
    if (!(r.value > 0.005)) continue;
    r.text = "> " + F(r.value, 5, 3) + " ns, " + quoted(r.name) + ", " + "n\xB0" + std::to_string(r.node);
    list.rows.push_back(r);
  }
  list.status = "The delay list includes " + std::to_string(list.rows.size()) + " items.";
  return list;
}

std::vector<std::string> lengthHistogram(const ExtractedCircuit& c, double lambda, int minimumNetLength) {
  static constexpr int kBounds[] = {0, 10, 30, 100, 300, 1000, 3000, 10000};
  constexpr int nb = static_cast<int>(std::size(kBounds));
  // count[k] holds lengths above kBounds[k-1] up to kBounds[k]; lengths of 0 um or less stay in
  // count[0], which no row prints.
  std::array<int, nb + 1> count{};  // [0] up to 0 um, [nb] above 10000
  const int n = std::max(0, c.highestNode());
  for (int i = 1; i <= n; ++i) {
    const double len = lengthUm(c.nodes[static_cast<std::size_t>(i)], lambda);
    int k = 0;
    while (k < nb && len > kBounds[k]) ++k;
    ++count[static_cast<std::size_t>(k)];
  }
  // no nodes: every share is 0
  auto share = [&](int k) { return n > 0 ? 100.0 * count[static_cast<std::size_t>(k)] / n : 0.0; };
  std::vector<std::string> rows{"----Below Filter-------"};
  for (int k = 1; k <= nb; ++k) {
    const int lower = kBounds[k - 1];
    const bool top = k == nb;
    // The marker goes before the band whose lower bound is at or below the filter length and whose
    // upper bound is above it. With 100 um it falls before the 100-300 row, and a filter beyond
    // 10000 puts it before the top row.
    if (lower <= minimumNetLength && (top || minimumNetLength < kBounds[k])) rows.push_back("----Above Filter-------");
    if (top)
      rows.push_back("> " + std::to_string(lower) + "\xB5m " + F(share(k), 3, 1) + " %");
    else
      rows.push_back(std::to_string(lower) + "-" + std::to_string(kBounds[k]) + "\xB5m " + F(share(k), 3, 1) + " %");
  }
  return rows;
}

NetStatistics computeNetStatistics(const ExtractedCircuit& c, double lambda) {
  NetStatistics s;
  const int n = std::max(0, c.highestNode());
  double cap = 0, rPoly = 0, rMetal = 0, len = 0;
  for (int i = 1; i <= n; ++i) {
    const CircuitNode& node = c.nodes[static_cast<std::size_t>(i)];
    const double um = lengthUm(node, lambda);
    // Lengths round to whole micrometres, with negatives set to 0, and then fall into 50 um
    // classes capped at 500. For example, 124.6 um rounds to 125 and lands in class 2.
    const double r = std::max(0.0, std::round(um));
    const int k = static_cast<int>(std::min(500.0, std::floor(r / 50)));
    ++s.classes[static_cast<std::size_t>(k)];
    cap += node.capacitance;
    rPoly += node.rPoly;
    rMetal += node.rMetal;
    len += um;
  }
  s.number = n;
  if (n > 0) {
    s.averageCapacitance = cap / n;
    s.averageRPoly = rPoly / n;
    s.averageRMetal = rMetal / n;
    s.averageLength = len / n;
  }
  return s;
}

// yMax 35 gives a tick every 5 nodes.
int statisticsYStep(int yMax) {
  if (yMax <= 9) return 1;
  if (yMax < 20) return 2;
  if (yMax < 50) return 5;
  if (yMax < 100) return 10;
  if (yMax < 200) return 20;
  if (yMax < 500) return 50;
  return 100;
}

int zoomInYMax(int yMax) { return std::max(1, yMax / 2); }
// Doubling stops at 2^29 so the range cannot overflow an int.
int zoomOutYMax(int yMax) { return yMax >= (1 << 29) ? yMax : std::max(1, 2 * yMax); }

}  // namespace quill
