/*
 * Groups the conducting boxes into electrical nodes and sums each node's length and resistances.
 * Groups come from a union-find over the touching pairs the box query reports, or from a quadratic
 * flood fill when no query is given. buildNodes turns groups into circuit nodes in group order,
 * drops nets below the length filter, and stops at the node limit or on a stop request. It writes
 * each box's node back into the database, then makes a final pass in table order that accumulates
 * per-node length and via, metal, diffusion and poly resistance.
 */
#include "verify/ExtractNodes.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "core/Text.h"

namespace quill {

namespace {

// Parents are indexed by box position, and each position starts as its own root.
class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Path halving: each step points x at its grandparent before moving there, which shortens later
  // finds on the same chain.
  int find(int x) {
    while (parent_[static_cast<std::size_t>(x)] != x) {
      int& p = parent_[static_cast<std::size_t>(x)];
      p = parent_[static_cast<std::size_t>(p)];
      x = p;
    }
    return x;
  }
  void unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    // the smaller position stays the root: cheap and deterministic
    if (a < b) parent_[static_cast<std::size_t>(b)] = a;
    else parent_[static_cast<std::size_t>(a)] = b;
  }

 private:
  std::vector<int> parent_;
};

// The same layers conductingLayer accepts, so the pair scan skips non-conducting boxes before
// layersConnect is asked.
constexpr LayerMask conductingMask() {
  LayerMask m = 0;
  for (int l : {kNwell, kDiffp, kDiffn, kContact, kPoly2, kPoly, kMetal, kVia, kMetal2, kVia2, kMetal3, kVia3,
                kMetal4, kVia4, kMetal5, kVia5, kMetal6, kPassiv, kGatep, kGaten, kPwell})
    m |= layerBit(l);
  return m;
}

// group of each box, numbered 0.. in the order of the groups' first node-starting box
int groupsFast(const std::vector<BoxGeo>& geo, const BoxQuery& index, std::vector<int>& group) {
  const std::size_t n = geo.size();
  UnionFind uf(n);
  // the order of the joins never matters: the smaller position stays the root
  index.pairsAnyOrder(Meets::Closed, conductingMask(), [&](int a, int b) {
    if (layersConnect(geo[static_cast<std::size_t>(a)].layer, geo[static_cast<std::size_t>(b)].layer)) uf.unite(a, b);
  });
  // Roots get group numbers in ascending position of their first node-starting box. A set holding
  // only passiv boxes gets no number, so its boxes stay -1.
  std::vector<int> ofRoot(n, -1);
  int next = 0;
  for (std::size_t p = 1; p < n; ++p)
    if (startsNode(geo[p].layer)) {
      int& g = ofRoot[static_cast<std::size_t>(uf.find(static_cast<int>(p)))];
      if (g < 0) g = next++;
    }
  for (std::size_t p = 1; p < n; ++p)
    group[p] = conductingLayer(geo[p].layer) ? ofRoot[static_cast<std::size_t>(uf.find(static_cast<int>(p)))] : -1;
  return next;
}

// the fill as described: from each unassigned seed, every unassigned box
// touching an assigned one on a connected layer
int groupsLiteral(const std::vector<BoxGeo>& geo, std::vector<int>& group) {
  const std::size_t n = geo.size();
  int next = 0;
  std::vector<int> stack;
  // Seeds are taken in table order, and an earlier node-starting box of the same set would already
  // be filled, so groups are numbered by their first node-starting box. Each popped box is
  // compared with the whole table, which makes the fill about n squared comparisons.
  for (std::size_t s = 1; s < n; ++s) {
    if (group[s] >= 0 || !startsNode(geo[s].layer)) continue;
    const int g = next++;
    group[s] = g;
    stack.assign(1, static_cast<int>(s));
    while (!stack.empty()) {
      const BoxGeo& b = geo[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      for (std::size_t j = 1; j < n; ++j)
        if (group[j] < 0 && layersConnect(b.layer, geo[j].layer) && touchesClosed(b, geo[j])) {
          group[j] = g;
          stack.push_back(static_cast<int>(j));
        }
    }
  }
  return next;
}

enum ResistanceKind { kNoR, kRVia, kRMetal, kRDiff, kRPoly };

ResistanceKind resistanceKind(int layer) {
  switch (layer) {
    case kContact: case kVia: case kVia2: case kVia3: case kVia4: case kVia5: return kRVia;
    case kMetal: case kMetal2: case kMetal3: case kMetal4: case kMetal5: case kMetal6: return kRMetal;
    case kNwell: case kDiffp: case kDiffn: return kRDiff;
    case kPoly: case kPoly2: return kRPoly;
    default: return kNoR;
  }
}

// Values are clamped to INT32_MAX before rounding, and the result is INT32_MAX when roundToInt32
// gives no value.
std::int32_t roundOhm(double r) { return roundToInt32(std::min(r, 2147483647.0)).value_or(INT32_MAX); }

}  // namespace

NodeBuildResult buildNodes(LayoutDatabase& db, const std::vector<BoxGeo>& geo, const BoxQuery* index,
                           ExtractedCircuit& circuit, const NodeBuildSettings& s, StatusMessage& status) {
  NodeBuildResult r;
  const std::size_t n = geo.size();
  std::vector<int> group(n, -1);
  // A null index selects the literal fill. Both fills leave -1 for boxes in no group.
  const int groups = index ? groupsFast(geo, *index, group) : groupsLiteral(geo, group);

  std::vector<std::int64_t> length(static_cast<std::size_t>(groups), 0);
  std::vector<int> size(static_cast<std::size_t>(groups), 0);
  for (std::size_t p = 1; p < n; ++p)
    if (group[p] >= 0) {
      const BoxGeo& b = geo[p];
      // The longer side is the box's contribution: a 40 by 6 box adds 40 whichever way it lies.
      length[static_cast<std::size_t>(group[p])] += std::max(std::int64_t{b.x2} - b.x1, std::int64_t{b.y2} - b.y1);
      ++size[static_cast<std::size_t>(group[p])];
    }

  // nodes in group order; a dropped net gives its index back
  std::vector<int> nodeOf(static_cast<std::size_t>(groups), -1);
  std::int64_t visited = 0;
  const int boxes = static_cast<int>(n) - 1;
  for (int g = 0; g < groups; ++g) {
    // Polls for a stop only at g = 255, 511, ..., so the check costs little on large layouts.
    if ((g & 255) == 255 && status.stopRequested()) {
      r.aborted = true;
      break;
    }
    visited += size[static_cast<std::size_t>(g)];
    // length is in layout units, and lambda turns it into µm. With lambda 0.5, a group of total
    // length 30 is 15 µm and is dropped when the minimum is 20.
    if (s.lengthFilterOn &&
        static_cast<double>(length[static_cast<std::size_t>(g)]) * s.lambda < s.minimumNetLength) {
      // Node 0 marks a dropped net; its boxes are written with node 0 and skipped in the sums
      // below.
      nodeOf[static_cast<std::size_t>(g)] = 0;
      ++r.dropped;
      continue;
    }
    // After an overflow or an abort, the remaining groups keep nodeOf -1, so their boxes are
    // written as -1 like non-conducting ones.
    if (circuit.highestNode() >= s.maxNodeIndex) {
      r.overflow = true;
      break;
    }
    const int k = circuit.addNode("");
    db.addNode("");
    nodeOf[static_cast<std::size_t>(g)] = k;
    // count is highestNode minus one. Progress is reported for every count up to 49, then for
    // counts 50, 66, 82 and so on.
    const int count = circuit.highestNode() - 1;
    if (count <= 49 || count % 16 == 2) {
      const std::string pct = F(boxes > 0 ? 100.0 * static_cast<double>(visited) / boxes : 100.0, 0, 1);
      if (s.lengthFilterOn)
        status.progress(StatusMessage::Main, "Extracting " + std::to_string(count) + " nodes, (" +
                                                 std::to_string(r.dropped) + " ignored) " + pct + " % complete");
      else
        status.progress(StatusMessage::Main, "Extracting " + std::to_string(count) + " nodes, " + pct + " % complete");
    }
  }

  // lengths and resistances in table order
  const int first = 2, last = circuit.highestNode();
  // One accumulator per node index up to the highest, filled in table order so that floating-point
  // sums do not depend on which grouping ran.
  std::vector<double> rv(static_cast<std::size_t>(last) + 1, 0.0), rm(rv), rd(rv), rp(rv);
  std::vector<std::int64_t> len(static_cast<std::size_t>(last) + 1, 0);
  for (std::size_t p = 1; p < n; ++p) {
    const int k = group[p] >= 0 ? nodeOf[static_cast<std::size_t>(group[p])] : -1;
    db.box(static_cast<int>(p)).node = k;
    // Nodes below 2 (the -1 of unassigned boxes, 0 for dropped nets, and 1) get no sums, though
    // every box's node is still written above.
    if (k < first) continue;
    const BoxGeo& b = geo[p];
    const std::int64_t w = std::int64_t{b.x2} - b.x1, h = std::int64_t{b.y2} - b.y1;
    // A box with zero or negative width or height adds neither length nor resistance.
    if (w <= 0 || h <= 0) continue;
    const auto ks = static_cast<std::size_t>(k);
    len[ks] += std::max(w, h);
    // Any diffusion box marks its node as not floating.
    if (b.layer == kDiffn || b.layer == kDiffp) circuit.nodes[ks].floating = false;
    const ResistanceKind kind = resistanceKind(b.layer);
    if (kind == kNoR) continue;
    const LayerRecord& L = db.layers[b.layer];
    // The unsalicided resistance applies only to poly, poly2, nwell and diffusion boxes flagged
    // unsalicided; every other box uses the sheet resistance.
    const bool unsal = db.box(static_cast<int>(p)).unsalicided != 0 &&
                       (b.layer == kPoly || b.layer == kPoly2 || b.layer == kNwell || b.layer == kDiffp ||
                        b.layer == kDiffn);
    const double rs = unsal ? L.unsalicidedResistance : L.sheetResistance;
    const double lo = static_cast<double>(std::min(w, h)), hi = static_cast<double>(std::max(w, h));
    switch (kind) {
      case kRVia: {
        // A via or contact counts as w*h/4 parallel cuts. A 4 by 4 box gives q = 4 and adds rs/4;
        // at q of 1 or less it adds rs once.
        const double q = static_cast<double>(w) * static_cast<double>(h) / 4;
        rv[ks] += q > 1 ? rs / q : rs;
        break;
      }
      // Conductors add rs times the number of squares, longer side over shorter: a 40 by 4 metal
      // box adds 10 rs.
      case kRMetal: rm[ks] += rs * hi / lo; break;
      case kRDiff: rd[ks] += rs * hi / lo; break;
      case kRPoly: rp[ks] += rs * hi / lo; break;
      case kNoR: break;
    }
  }
  for (int k = first; k <= last; ++k) {
    const auto ks = static_cast<std::size_t>(k);
    CircuitNode& c = circuit.nodes[ks];
    // Length saturates at INT32_MAX instead of wrapping.
    c.length = static_cast<std::int32_t>(std::min<std::int64_t>(len[ks], INT32_MAX));
    c.rVia = roundOhm(rv[ks]);
    c.rMetal = roundOhm(rm[ks]);
    c.rDiffusion = roundOhm(rd[ks]);
    c.rPoly = roundOhm(rp[ks]);
  }
  return r;
}

}  // namespace quill
