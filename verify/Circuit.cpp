/*
 * Implements the extracted circuit's bookkeeping: resetting to the two supply nodes, adding and
 * finding nodes, per-node device index lists, and a hash lookup of devices by gate and terminal
 * pair. recordMos uses findDevice to merge a new device into one with the same connections, or
 * appends it and registers it through rememberDevice. Because reset clears the index lists,
 * buildDeviceLists must run after the tables are complete and before terminalDevices or
 * gateBulkDevices are used. The coupling matrices are fixed 251 by 251 arrays cleared to zero.
 */
#include "verify/Circuit.h"

#include <algorithm>

#include "core/Text.h"

namespace quill {

void ExtractedCircuit::reset() {
  source_ = nullptr;
  nodes.clear();
  // The two fixed nodes are marked not floating and take kinds 2 and 0; nodes added later keep the
  // CircuitNode defaults.
  CircuitNode vss, vdd;
  vss.name = "vss";
  vss.kind = 2;
  vss.floating = false;
  vdd.name = "vdd";
  vdd.kind = 0;
  vdd.floating = false;
  nodes.push_back(std::move(vss));
  nodes.push_back(std::move(vdd));
  // Entry 0 of each table is a placeholder, so device indices start at 1 and 0 can mean none.
  nmos.assign(1, MosDevice{});
  pmos.assign(1, MosDevice{});
  statistics = {};
  byTerminals_[0].clear();
  byTerminals_[1].clear();
  // The matrices are refilled at full size rather than emptied, so coupling() indices stay in
  // range after a reset.
  clearCouplings();
  termStart_.clear();
  gbStart_.clear();
  term_.clear();
  gb_.clear();
}

int ExtractedCircuit::nodeNamed(const std::string& name) const {
  // The scan runs in index order, so the lowest index wins when names repeat.
  for (int i = 0; i <= highestNode(); ++i)
    if (nodes[static_cast<std::size_t>(i)].name == name) return i;
  return -1;
}

int ExtractedCircuit::addNode(const std::string& name) {
  CircuitNode n;
  const int index = static_cast<int>(nodes.size());
  // An empty name becomes "N" plus the new index; for example, the third node added after reset
  // has index 4 and is named "N4". Any other name goes through cutText.
  n.name = name.empty() ? "N" + std::to_string(index) : cutText(name);
  nodes.push_back(std::move(n));
  return index;
}

void ExtractedCircuit::clearCouplings() {
  coupling_.assign(static_cast<std::size_t>(kCouplingSize) * kCouplingSize, 0.0);
  couplingBox_.assign(static_cast<std::size_t>(kCouplingSize) * kCouplingSize, 0);
}

std::span<const DeviceRef> ExtractedCircuit::span(const std::vector<int>& start, const std::vector<DeviceRef>& list,
                                                  int node) {
  // A node outside 0..n, or lists not yet built for it, gives an empty span.
  if (node < 0 || static_cast<std::size_t>(node) + 1 >= start.size()) return {};
  const auto a = static_cast<std::size_t>(start[static_cast<std::size_t>(node)]);
  const auto b = static_cast<std::size_t>(start[static_cast<std::size_t>(node) + 1]);
  // The span points into list and becomes invalid when buildDeviceLists reassigns that vector.
  return {list.data() + a, b - a};
}

void ExtractedCircuit::buildDeviceLists() {
  const int n = highestNode();
  // Marks every node's range empty (first greater than last) before the counting pass widens it.
  for (CircuitNode& c : nodes) c.nFirst = 1, c.nLast = 0, c.pFirst = 1, c.pLast = 0;
  // Sized n+2 so the prefix sums in pass 1 have a slot past the last node.
  std::vector<int> termCount(static_cast<std::size_t>(n) + 2, 0), gbCount(static_cast<std::size_t>(n) + 2, 0);
  auto valid = [n](int k) { return k >= 0 && k <= n; };
  // counting pass then filling pass, so each list comes out n then p, ascending
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      termStart_.assign(static_cast<std::size_t>(n) + 2, 0);
      gbStart_.assign(static_cast<std::size_t>(n) + 2, 0);
      for (int k = 0; k <= n; ++k) {
        // Prefix sums: node k's entries occupy start[k] up to start[k+1]. For example, counts 2,
        // 0, 3 give starts 0, 2, 2, 5.
        termStart_[static_cast<std::size_t>(k) + 1] = termStart_[static_cast<std::size_t>(k)] + termCount[static_cast<std::size_t>(k)];
        gbStart_[static_cast<std::size_t>(k) + 1] = gbStart_[static_cast<std::size_t>(k)] + gbCount[static_cast<std::size_t>(k)];
      }
      term_.assign(static_cast<std::size_t>(termStart_.back()), DeviceRef{});
      gb_.assign(static_cast<std::size_t>(gbStart_.back()), DeviceRef{});
      // Counts restart at zero so the filling pass can use them as write cursors within each
      // node's slice.
      std::fill(termCount.begin(), termCount.end(), 0);
      std::fill(gbCount.begin(), gbCount.end(), 0);
    }
    auto put = [&](std::vector<int>& count, const std::vector<int>& start, std::vector<DeviceRef>& list, int node,
                   DeviceRef r) {
      // Indices outside 0..n are skipped in both passes alike, so the counts always match the
      // filled slots.
      if (!valid(node)) return;
      const auto k = static_cast<std::size_t>(node);
      if (pass == 1) list[static_cast<std::size_t>(start[k] + count[k])] = r;
      ++count[k];
    };
    for (Polarity p : {Polarity::N, Polarity::P}) {
      const std::vector<MosDevice>& t = table(p);
      for (int i = 1; i < static_cast<int>(t.size()); ++i) {
        const MosDevice& d = t[static_cast<std::size_t>(i)];
        const DeviceRef r{p, i};
        put(termCount, termStart_, term_, d.nodeA, r);
        if (d.nodeB != d.nodeA) put(termCount, termStart_, term_, d.nodeB, r);
        put(gbCount, gbStart_, gb_, d.gate, r);
        if (d.bulk != d.gate) put(gbCount, gbStart_, gb_, d.bulk, r);
        if (pass == 0) {
          for (int node : {d.nodeA, d.nodeB}) {
            if (!valid(node)) continue;
            CircuitNode& c = nodes[static_cast<std::size_t>(node)];
            std::int32_t& first = p == Polarity::N ? c.nFirst : c.pFirst;
            std::int32_t& last = p == Polarity::N ? c.nLast : c.pLast;
            if (last < first) first = last = i;  // the first device seen
            else first = std::min(first, i), last = std::max(last, i);
          }
        }
      }
    }
  }
}

std::uint64_t ExtractedCircuit::key(int gate, int t1, int t2) {
  // Terminals are ordered so (t1,t2) and (t2,t1) give the same key, and every field is shifted by
  // one so -1 packs as 0.
  const auto lo = static_cast<std::uint32_t>(std::min(t1, t2) + 1);
  // Three 21-bit fields with the gate on top; for example, gate 4 with terminals 7 and 2 packs as
  // 5<<42 | 3<<21 | 8.
  const auto hi = static_cast<std::uint32_t>(std::max(t1, t2) + 1);
  // node indices stay far below 2^21
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(gate + 1)) << 42) |
         (static_cast<std::uint64_t>(lo) << 21) | hi;
}

int ExtractedCircuit::findDevice(Polarity p, int gate, int t1, int t2) const {
  const auto& m = byTerminals_[p == Polarity::N ? 0 : 1];
  auto it = m.find(key(gate, t1, t2));
  // 0 doubles as not found, since entry 0 of each table is never a device.
  return it == m.end() ? 0 : it->second;
}

void ExtractedCircuit::rememberDevice(Polarity p, int index) {
  const MosDevice& d = table(p)[static_cast<std::size_t>(index)];
  // emplace leaves an existing entry in place, so the first device registered for a key stays the
  // one findDevice returns.
  byTerminals_[p == Polarity::N ? 0 : 1].emplace(key(d.gate, d.nodeA, d.nodeB), index);
}

RecordOutcome recordMos(ExtractedCircuit& c, const MosRecorder& rec, Polarity p, int gate, int t1, int t2,
                        int bulk, int width, int length, int variant, int floatingGateBox, int gateBox) {
  RecordOutcome out;
  std::vector<MosDevice>& t = c.table(p);
  if (int k = c.findDevice(p, gate, t1, t2); k != 0) {
    MosDevice& d = t[static_cast<std::size_t>(k)];
    // Merged devices act as parallel transistors: widths add and the longer length is kept. The
    // model values are recomputed from the new sizes, while bulk, variant and the box fields of
    // the existing device stay as they were.
    d.length = std::max(d.length, length);
    // widths beyond 32 bits saturate rather than wrap
    d.width = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{d.width} + width, INT32_MAX));
    d.widthMetres = rec.models.widthMetres(d.width);
    d.effectiveLength = rec.models.EffectiveLength(d.length, p, d.variant);
    out.kind = RecordOutcome::Merged;
    out.index = k;
    return out;
  }
  // A full table yields the default Ignored outcome with index 0.
  if (c.deviceCount(p) >= rec.maxDevices) return out;
  MosDevice d;
  d.gate = gate;
  d.nodeA = t1;
  d.nodeB = t2;
  // A supply node given as t2 is moved into nodeA; the lookup key does not change because it
  // ignores terminal order.
  if (t2 == 0 || t2 == 1) std::swap(d.nodeA, d.nodeB);
  d.bulk = bulk;
  d.width = width;
  d.length = length;
  // Lengths below the minimum are raised to it and flagged in the outcome; the width is left as
  // given.
  if (length < rec.minLength) {
    d.length = rec.minLength;
    out.shortened = true;
  }
  // The variant is clamped into 0..3; for example, 5 becomes 3 and -1 becomes 0.
  d.variant = static_cast<std::uint8_t>(std::clamp(variant, 0, 3));
  d.floatingGateBox = floatingGateBox;
  d.gateBox = gateBox;
  d.widthMetres = rec.models.widthMetres(d.width);
  d.effectiveLength = rec.models.EffectiveLength(d.length, p, d.variant);
  t.push_back(d);
  out.kind = RecordOutcome::Added;
  // After push_back the new device's index equals the count, because entry 0 is unused.
  out.index = c.deviceCount(p);
  c.rememberDevice(p, out.index);
  return out;
}

const char* modelName(MosModelLevel level) {
  switch (level) {
    case MosModelLevel::Level1: return "level1";
    case MosModelLevel::Level3: return "level3";
    case MosModelLevel::Bsim4: return "bsim4";
  }
  // Reached only for a value outside the enum's named levels, which falls back to "level3".
  return "level3";
}

}  // namespace quill
