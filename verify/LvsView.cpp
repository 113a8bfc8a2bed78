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

}  // namespace

int lvsLayoutNode(const ExtractedCircuit& c, const std::string& name) {
  const std::string n = lower(name);
  // the comparison's names: node 0 "vss", node 1 "vdd", the rest by name; a
  // labelled supply net holds the boxes under the same name, and the last
  // node of a name is the one the comparison pairs
  for (std::size_t i = c.nodes.size(); i-- > 0;) {
    const std::string own = i == 0 ? "vss" : i == 1 ? "vdd" : lower(c.nodes[i].name);
    if (own == n) return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> lvsGateBoxes(const ExtractedCircuit& c, const std::string& name) {
  std::vector<int> boxes;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = std::min(name.find('+', start), name.size());
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.size() < 3 || (part[0] != 'M' && part[0] != 'm')) continue;
    const char pol = static_cast<char>(std::toupper(static_cast<unsigned char>(part[1])));
    if (pol != 'N' && pol != 'P') continue;
    if (!std::all_of(part.begin() + 2, part.end(), [](char d) { return d >= '0' && d <= '9'; }) || part.size() > 11)
      continue;
    const long k = std::stol(part.substr(2));
    const Polarity p = pol == 'N' ? Polarity::N : Polarity::P;
    if (k < 1 || k > c.deviceCount(p)) continue;
    const int gate = c.table(p)[static_cast<std::size_t>(k)].gateBox;
    if (gate > 0) boxes.push_back(gate);
  }
  return boxes;
}

std::vector<LvsRow> lvsRows(const LvsResult& r, const ExtractedCircuit& c) {
  std::vector<LvsRow> rows;
  for (const auto& [ref, lay] : r.netMap) {
    LvsRow row;
    row.reference = ref;
    row.layout = lay;
    row.node = lvsLayoutNode(c, lay);
    rows.push_back(std::move(row));
  }
  for (const std::string& t : r.unmatchedReference) {
    LvsRow row;
    row.kind = LvsRowKind::UnmatchedReference;
    row.reference = t;
    // a reference net the comparison still paired shows its layout node
    if (startsWith(t, "net ")) {
      const std::string net = t.substr(4);
      for (const auto& [ref, lay] : r.netMap)
        if (ref == net) {
          row.layout = lay;
          row.node = lvsLayoutNode(c, lay);
        }
    }
    rows.push_back(std::move(row));
  }
  for (const std::string& t : r.unmatchedLayout) {
    LvsRow row;
    row.kind = LvsRowKind::UnmatchedLayout;
    row.layout = t;
    if (startsWith(t, "node ")) row.node = lvsLayoutNode(c, t.substr(5));
    else row.gateBoxes = lvsGateBoxes(c, deviceName(t));
    rows.push_back(std::move(row));
  }
  return rows;
}

void clearLvsHighlight(LayoutDatabase& db) {
  for (int p = 1; p <= db.boxCount(); ++p)
    if (std::as_const(db).box(p).state == 2) db.box(p).state = 1;
}

int highlightLvsRow(LayoutDatabase& db, const LvsRow& row) {
  clearLvsHighlight(db);
  if (row.node < 0 && row.gateBoxes.empty()) return 0;
  int lit = 0;
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& b = std::as_const(db).box(p);
    if (b.state == 0) continue;
    const bool on = row.node >= 0 ? b.node == row.node
                                  : std::find(row.gateBoxes.begin(), row.gateBoxes.end(), p) != row.gateBoxes.end();
    if (on) ++lit;
    else db.box(p).state = 2;
  }
  return lit;
}

}  // namespace quill
