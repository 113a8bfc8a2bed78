/*
 * Turns a comparison result into rows that point back into the layout, and lights one row on the
 * layout. lvsRows gives each matched net, unmatched reference item and unmatched layout item the
 * layout node indices and gate boxes it covers, recovering layout names from the result's netMap
 * and its difference sentences. highlightLvsRow then gives state 2 to every box in a state other
 * than 0 that lies outside the row, and clearLvsHighlight sets state 2 back to 1. Nodes are named
 * as the comparison names them, so one name such as vss can cover several layout nodes.
 */
#include "verify/LvsView.h"

#include <algorithm>
#include <cctype>

namespace quill {

namespace {

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// the second word of "nMOS MN3 W=..." (the device's name)
std::string deviceName(const std::string& text) {
  const auto a = text.find(' ');
  if (a == std::string::npos) return {};
  const auto b = text.find(' ', a + 1);
  return text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// the number after a prefix ("MN12" -> 12), 0 when the rest is not a number
int numberAfter(const std::string& s, std::size_t prefix) {
  // Allows at most nine digits, so k fits in an int; "mn" alone or a ten-digit number gives 0,
  // which callers reject as below 1.
  if (s.size() <= prefix || s.size() > prefix + 9) return 0;
  int k = 0;
  for (std::size_t i = prefix; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    k = k * 10 + (s[i] - '0');
  }
  return k;
}

void addOnce(std::vector<int>& v, int x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

}  // namespace

std::vector<int> lvsLayoutNodes(const ExtractedCircuit& c, const std::string& name) {
  const std::string n = lower(name);
  std::vector<int> nodes;
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    const CircuitNode& node = c.nodes[i];
    // the nets as the comparison numbers them: ground labels join vss,
    // supplies at the full VDD join vdd
    int net = static_cast<int>(i);
    // Nodes 0 and 1 already are vss and vdd and are never folded, so asking for "vss" returns node
    // 0 plus every ground-labelled node.
    if (i > 1 && node.kind == kLabelGround) net = 0;
    else if (i > 1 && node.kind == kLabelSupply && node.levelHigh == 1000) net = 1;
    const std::string own = net == 0 ? "vss" : net == 1 ? "vdd" : lower(node.name);
    if (own == n) nodes.push_back(static_cast<int>(i));
  }
  return nodes;
}

bool lvsLayoutDevice(const ExtractedCircuit& c, const LayoutDatabase& db, const std::string& name,
                     std::vector<int>& gateBoxes, std::vector<int>& nodes) {
  bool found = false;
  std::size_t start = 0;
  while (start < name.size()) {
    // A merged parallel device is named by its parts joined with '+', e.g. "MN3+MN5"; each part is
    // resolved on its own, and a part with another prefix or an out-of-range number is skipped.
    const std::size_t end = std::min(name.find('+', start), name.size());
    const std::string part = lower(name.substr(start, end - start));
    start = end + 1;
    if (startsWith(part, "mn") || startsWith(part, "mp")) {
      const Polarity p = part[1] == 'n' ? Polarity::N : Polarity::P;
      const int k = numberAfter(part, 2);
      // Device numbers index the table from 1; a gate box outside 1..boxCount is dropped as well.
      if (k < 1 || k > c.deviceCount(p)) continue;
      const int gate = c.table(p)[static_cast<std::size_t>(k)].gateBox;
      if (gate < 1 || gate > db.boxCount()) continue;
      addOnce(gateBoxes, gate);
      found = true;
    } else if (startsWith(part, "radd") || startsWith(part, "cadd")) {
      const int k = numberAfter(part, 4);
      if (k < 1 || k > db.rlcCount()) continue;
      const RlcSymbol& s = db.rlc(k);
      // a capacitor's other end is vss, drawn everywhere: its own node says more
      for (int node : {s.node1, part[0] == 'r' ? s.node2 : -1})
        if (node >= 0 && node <= c.highestNode()) {
          addOnce(nodes, node);
          found = true;
        }
    }
  }
  return found;
}

std::vector<LvsRow> lvsRows(const LvsResult& r, const ExtractedCircuit& c, const LayoutDatabase& db) {
  std::vector<LvsRow> rows;
  for (const auto& [ref, lay] : r.netMap) {
    LvsRow row;
    row.reference = ref;
    row.layout = lay;
    row.nodes = lvsLayoutNodes(c, lay);
    rows.push_back(std::move(row));
  }
  for (const std::string& t : r.unmatchedReference) {
    LvsRow row;
    row.kind = LvsRowKind::UnmatchedReference;
    row.reference = t;
    if (startsWith(t, "net ")) {
      // a reference net the comparison still paired shows its layout net
      for (const auto& [ref, lay] : r.netMap)
        if (ref == t.substr(4)) {
          row.layout = lay;
          row.nodes = lvsLayoutNodes(c, lay);
        }
    } else {
      // a device paired but of another size: its difference names the layout device
      const std::string said = "reference " + t.substr(0, t.find(' ')) + " " + deviceName(t) + " (";
      const std::string layoutSide = ", layout device ";
      for (const std::string& d : r.differences) {
        const auto at = d.find(layoutSide);
        if (!startsWith(d, said) || at == std::string::npos) continue;
        const auto from = at + layoutSide.size();
        // With no space after the name, find gives npos and substr takes the rest of the sentence.
        const std::string name = d.substr(from, d.find(' ', from) - from);
        if (lvsLayoutDevice(c, db, name, row.gateBoxes, row.nodes)) row.layout = name;
        break;
      }
    }
    rows.push_back(std::move(row));
  }
  for (const std::string& t : r.unmatchedLayout) {
    LvsRow row;
    row.kind = LvsRowKind::UnmatchedLayout;
    row.layout = t;
    // Unmatched layout items are either "node <name>" or a device description whose second word is
    // the device name.
    if (startsWith(t, "node ")) row.nodes = lvsLayoutNodes(c, t.substr(5));
    else lvsLayoutDevice(c, db, deviceName(t), row.gateBoxes, row.nodes);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Only boxes marked 2 change; every other state is kept.
void clearLvsHighlight(LayoutDatabase& db) {
  for (int p = 1; p <= db.boxCount(); ++p)
    if (std::as_const(db).box(p).state == 2) db.box(p).state = 1;
}

int highlightLvsRow(LayoutDatabase& db, const LvsRow& row) {
  clearLvsHighlight(db);
  // A row with nothing on the layout leaves every box unmarked and reports none lit.
  if (!row.onLayout()) return 0;
  auto has = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  int lit = 0;
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& b = std::as_const(db).box(p);
    // Boxes in state 0 are neither counted nor marked.
    if (b.state == 0) continue;
    // A box is lit when it is one of the row's gate boxes or lies on one of its nodes; a box with
    // a negative node matches only through its gate entry.
    if (has(row.gateBoxes, p) || (b.node >= 0 && has(row.nodes, b.node))) ++lit;
    else db.box(p).state = 2;
  }
  return lit;
}

}  // namespace quill
