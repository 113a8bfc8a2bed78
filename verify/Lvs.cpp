/*
 * Compares a layout's extracted transistors, resistors and capacitors with a SPICE reference
 * netlist. readLvsSpice turns the text into logical cards, collects subcircuits and model types,
 * then flattens either the top-level cards or the one uninstantiated subcircuit into an LvsNetlist
 * of named nets and devices. lvsFromCircuit builds the same form from the extracted circuit,
 * folding ground and full-supply nodes into nets 0 and 1. compareNetlists merges parallel devices,
 * treats devices and nets of both sides as one graph, refines a shared colouring until stable,
 * then pairs leftover ties one at a time. It reports either size mismatches or the classes whose
 * counts differ.
 */
#include "verify/Lvs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <unordered_map>

namespace quill {

namespace {

// Lowercases byte by byte; the unsigned char cast keeps std::tolower defined for bytes above 127.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// the names every netlist spells its supplies with
std::string canonicalNet(const std::string& raw) {
  // "GND!" and "0" both become "vss", "Vcc" becomes "vdd", and "Out" becomes "out". Only one
  // trailing '!' is removed.
  std::string s = lower(raw);
  if (!s.empty() && s.back() == '!') s.pop_back();
  if (s == "0" || s == "gnd" || s == "vss" || s == "ground") return "vss";
  if (s == "vdd" || s == "vcc") return "vdd";
  return s;
}

// Only these two names are shared by every subcircuit instance; any other name is local to its
// instance unless bound to a port.
bool isGlobal(const std::string& canonical) { return canonical == "vss" || canonical == "vdd"; }

// a SPICE number with its scale suffix; NaN when it is none
double spiceNumber(const std::string& tok) {
  const char* s = tok.c_str();
  char* end = nullptr;
  // strtod leaves end at the suffix; when no number can be read, end equals s.
  double v = std::strtod(s, &end);
  if (end == s) return std::nan("");
  std::string suf = lower(end);
  // "meg" and "mil" are tested before the single letters, so "2meg" gives 2e6 rather than 2 milli.
  // Likewise "10k" gives 1e4 and "1.5u" gives 1.5e-6.
  if (suf.rfind("meg", 0) == 0) return v * 1e6;
  if (suf.rfind("mil", 0) == 0) return v * 25.4e-6;
  if (suf.empty()) return v;
  switch (suf[0]) {
    case 'f': return v * 1e-15;
    case 'p': return v * 1e-12;
    case 'n': return v * 1e-9;
    case 'u': return v * 1e-6;
    case 'm': return v * 1e-3;
    case 'k': return v * 1e3;
    case 'g': return v * 1e9;
    case 't': return v * 1e12;
    default: return v;  // a unit without scale ("ohm", "f" handled above)
  }
}

std::vector<std::string> tokens(const std::string& line) {
  // "W= 0.75U" and "W =0.75U" become "W=0.75U"
  std::string s;
  // Parentheses and commas become spaces, and blanks on both sides of '=' are dropped. Each
  // parameter is thus one token before the whitespace split.
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '(' || c == ')' || c == ',') c = ' ';
    if (c == '=') {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
      s += '=';
      while (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) ++i;
      continue;
    }
    s += c;
  }
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// One logical card: its tokens after continuations are joined, plus the physical line it began on,
// for error messages.
struct Card {
  std::vector<std::string> t;
  int line = 0;
};

struct Subckt {
  std::vector<std::string> ports;
  std::vector<Card> cards;
  bool used = false;
};

// Holds what the second pass needs: subcircuits by lowercased name with their cards, and the model
// names declared by .model. error keeps the failure addCard reports.
struct SpiceReader {
  std::map<std::string, Subckt> subckts;
  std::map<std::string, char> modelType;  // model name -> 'n' or 'p'
  std::string error;

  // Adds one card to out, expanding instances recursively. prefix is the instance path ("" at top,
  // "x1/" inside x1, "x1/x2/" deeper). bind maps the subcircuit's canonical port names to outer
  // nets that are already resolved. Returns false with error set at the first bad card.
  bool addCard(const Card& c, const std::string& prefix, const std::map<std::string, std::string>& bind,
               LvsNetlist& out, int depth) {
    // Supplies resolve to the shared net and port names to their bound outer net. Any other name
    // becomes a net local to this instance, so "mid" inside x1 becomes "x1/mid".
    auto netOf = [&](const std::string& raw) {
      const std::string n = canonicalNet(raw);
      if (isGlobal(n)) return out.net(n);
      auto it = bind.find(n);
      if (it != bind.end()) return out.net(it->second);
      return out.net(prefix + n);
    };
    const std::vector<std::string>& t = c.t;
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0][0])));
    // Device names keep the path and the card's own spelling, e.g. "x1/M3".
    const std::string name = prefix + t[0];
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(c.line) + ": " + why;
      return false;
    };
    if (kind == 'm') {
      std::vector<std::string> pos;
      std::map<std::string, double> par;
      // Tokens with '=' are parameters keyed in lowercase; the others are nodes followed by the
      // model name.
      for (std::size_t i = 1; i < t.size(); ++i) {
        const auto eq = t[i].find('=');
        if (eq == std::string::npos) {
          pos.push_back(t[i]);
        } else {
          par[lower(t[i].substr(0, eq))] = spiceNumber(t[i].substr(eq + 1));
        }
      }
      // Four positionals mean drain, gate, source and model; a fifth adds the bulk, which is read
      // but never compared.
      if (pos.size() < 4 || pos.size() > 5) return fail("a MOS card needs drain, gate, source, [bulk,] model");
      const std::string model = lower(pos.back());
      char type = 0;
      // A .model declaration decides the type. Otherwise a model name starting with n or p does,
      // so an undeclared "nch" is nMOS.
      if (auto it = modelType.find(model); it != modelType.end()) type = it->second;
      else if (model[0] == 'n' || model[0] == 'p') type = model[0];
      if (!type) return fail("model " + pos.back() + " is neither NMOS nor PMOS");
      const double w = par.count("w") ? par["w"] : std::nan(""), l = par.count("l") ? par["l"] : std::nan("");
      // The negated comparisons also reject a missing or unreadable W or L, whose NaN fails every
      // comparison.
      if (!(w > 0) || !(l > 0)) return fail("MOS " + t[0] + " needs W and L above 0");
      LvsDevice d;
      d.kind = type == 'n' ? LvsKind::Nmos : LvsKind::Pmos;
      d.name = name;
      d.a = netOf(pos[0]);
      d.gate = netOf(pos[1]);
      d.b = netOf(pos[2]);
      // SPICE gives W and L in metres and the comparison works in µm, so W=0.5u becomes 0.5.
      d.w = w * 1e6;
      d.l = l * 1e6;
      out.devices.push_back(d);
      return true;
    }
    if (kind == 'r' || kind == 'c') {
      if (t.size() < 4) return fail("an R or C card needs two nodes and a value");
      std::string v = t[3];
      // Accepts both "R1 a b 10k" and "R1 a b R=10k" by reading past an '=' in the fourth token.
      if (auto eq = v.find('='); eq != std::string::npos) v = v.substr(eq + 1);
      const double value = spiceNumber(v);
      if (!(value > 0)) return fail(t[0] + " needs a value above 0");
      LvsDevice d;
      d.kind = kind == 'r' ? LvsKind::Resistor : LvsKind::Capacitor;
      d.name = name;
      d.a = netOf(t[1]);
      d.b = netOf(t[2]);
      d.value = value;
      out.devices.push_back(d);
      return true;
    }
    if (kind == 'x') {
      // Nesting deeper than eight instance levels fails, which also ends a subcircuit that
      // instantiates itself.
      if (depth > 8) return fail("instances nest too deep");
      std::vector<std::string> args;
      // Node arguments run up to the first parameter token, and the last of them names the
      // subcircuit.
      for (std::size_t i = 1; i < t.size() && t[i].find('=') == std::string::npos; ++i) args.push_back(t[i]);
      if (args.empty()) return fail(t[0] + " names no subcircuit");
      const std::string sub = lower(args.back());
      args.pop_back();
      auto it = subckts.find(sub);
      if (it == subckts.end()) return fail("subcircuit " + sub + " is not defined");
      if (it->second.ports.size() != args.size())
        return fail(t[0] + " gives " + std::to_string(args.size()) + " nodes, " + sub + " has " +
                    std::to_string(it->second.ports.size()));
      std::map<std::string, std::string> inner;
      // Each outer argument is resolved in the caller's scope here. The inner ports therefore bind
      // to final net names, and the recursion only ever sees the inner map.
      for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string outer = canonicalNet(args[i]);
        std::string resolved;
        if (isGlobal(outer)) resolved = outer;
        else if (auto b = bind.find(outer); b != bind.end()) resolved = b->second;
        else resolved = prefix + outer;
        inner[canonicalNet(it->second.ports[i])] = resolved;
      }
      // The instance name joins the path in lowercase, so nested nets read like "x1/x2/mid".
      const std::string p = prefix + lower(t[0]) + "/";
      for (const Card& k : it->second.cards)
        if (!addCard(k, p, inner, out, depth + 1)) return false;
      return true;
    }
    return true;  // sources, diodes, analyses: not part of the comparison
  }
};

}  // namespace

// Returns the index of the lowercased name, appending it as a non-port net when it is new. The
// search is linear, from the newest net backwards.
int LvsNetlist::net(const std::string& name) {
  const std::string key = lower(name);
  for (std::size_t i = nets.size(); i-- > 0;)
    if (nets[i] == key) return static_cast<int>(i);
  nets.push_back(key);
  port.push_back(false);
  return static_cast<int>(nets.size()) - 1;
}

bool readLvsSpice(const std::string& text, LvsNetlist& out, std::string& error) {
  // logical lines: the title skipped, continuations joined, comments dropped
  std::vector<Card> cards;
  {
    std::istringstream in(text);
    std::string raw;
    int no = 0;
    while (std::getline(in, raw)) {
      ++no;
      // Dropping a CR lets files with CRLF line ends read the same.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      // Line one is the SPICE title and is never a card.
      if (no == 1) continue;
      // ';' or '$' starts an inline comment; '*' as the first non-blank character makes the whole
      // line a comment.
      if (auto semi = raw.find_first_of(";$"); semi != std::string::npos) raw.resize(semi);
      std::size_t f = raw.find_first_not_of(" \t");
      if (f == std::string::npos || raw[f] == '*') continue;
      // A '+' line continues the previous card; with no card before it, the line is dropped.
      if (raw[f] == '+') {
        if (!cards.empty()) {
          auto more = tokens(raw.substr(f + 1));
          cards.back().t.insert(cards.back().t.end(), more.begin(), more.end());
        }
        continue;
      }
      Card c;
      c.t = tokens(raw);
      c.line = no;
      if (!c.t.empty()) cards.push_back(c);
    }
  }
  // "W=" split over a continuation: rejoin
  for (Card& c : cards) {
    // tokens fuses "W = 1u" only within one line. Across a continuation it arrives as "W=" and
    // "1u", or as "W" and "=1u", and both forms are joined here into "W=1u".
    std::vector<std::string> j;
    for (auto& t : c.t) {
      if (!j.empty() && !j.back().empty() && j.back().back() == '=') j.back() += t;
      else if (!t.empty() && t[0] == '=' && !j.empty()) j.back() += t;
      else j.push_back(t);
    }
    c.t = j;
  }
  SpiceReader r;
  std::vector<Card> top;
  Subckt* open = nullptr;
  for (const Card& c : cards) {
    const std::string head = lower(c.t[0]);
    if (head == ".subckt") {
      if (open) { error = "line " + std::to_string(c.line) + ": .SUBCKT inside .SUBCKT"; return false; }
      if (c.t.size() < 2) { error = "line " + std::to_string(c.line) + ": .SUBCKT without a name"; return false; }
      // A repeated name replaces the earlier definition. The ports are the tokens after the name,
      // up to the first parameter.
      open = &r.subckts[lower(c.t[1])];
      *open = Subckt{};
      for (std::size_t i = 2; i < c.t.size() && c.t[i].find('=') == std::string::npos; ++i) open->ports.push_back(c.t[i]);
    } else if (head == ".ends") {
      open = nullptr;
    } else if (head == ".model") {
      if (c.t.size() >= 3) {
        const std::string type = lower(c.t[2]);
        // The type counts when it begins with nmos or pmos, so "NMOS" and "nmos4" both qualify.
        if (type.rfind("nmos", 0) == 0) r.modelType[lower(c.t[1])] = 'n';
        if (type.rfind("pmos", 0) == 0) r.modelType[lower(c.t[1])] = 'p';
      }
    } else if (head == ".end") {
      // Cards after .END are ignored, and other dot cards, such as analyses, are skipped.
      break;
    } else if (head[0] == '.') {
      continue;
    } else if (open) {
      open->cards.push_back(c);
    } else {
      top.push_back(c);
    }
  }
  if (open) { error = ".SUBCKT without .ENDS"; return false; }
  // A top level holding any MOS, R, C or instance card is the circuit. Otherwise the text is read
  // as a bare subcircuit definition.
  bool topHasCircuit = false;
  for (const Card& c : top) {
    const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(c.t[0][0])));
    if (k == 'm' || k == 'r' || k == 'c' || k == 'x') topHasCircuit = true;
  }
  out = LvsNetlist{};
  if (topHasCircuit) {
    for (const Card& c : top)
      if (!r.addCard(c, "", {}, out, 0)) { error = r.error; return false; }
  } else {
    if (r.subckts.empty()) { error = "the netlist holds no devices"; return false; }
    // the one subcircuit no other one instantiates is the circuit
    std::map<std::string, bool> called;
    // Marks each subcircuit named by an instance card: the last token without '=' on that card.
    for (auto& [n, s] : r.subckts)
      for (const Card& c : s.cards)
        if (std::tolower(static_cast<unsigned char>(c.t[0][0])) == 'x') {
          for (std::size_t i = c.t.size(); i-- > 1;)
            if (c.t[i].find('=') == std::string::npos) { called[lower(c.t[i])] = true; break; }
        }
    std::string chosen;
    // The map iterates in name order, so with several uninstantiated subcircuits the
    // alphabetically last one is chosen.
    for (auto& [n, s] : r.subckts)
      if (!called.count(n)) chosen = n;
    if (chosen.empty()) { error = "the subcircuits instantiate each other"; return false; }
    const Subckt& s = r.subckts[chosen];
    // Creates the port nets first, in port order, so they exist even when no device uses them.
    for (const std::string& p : s.ports) out.net(canonicalNet(p));
    for (const Card& c : s.cards)
      if (!r.addCard(c, "", {}, out, 0)) { error = r.error; return false; }
  }
  // An empty result fails too, e.g. a file holding only sources and analyses.
  if (out.devices.empty()) { error = "the netlist holds no devices"; return false; }
  return true;
}

namespace {

// the net of each node as the exported netlist numbers it: every ground
// label is the simulator's ground, every supply at the full VDD its supply
std::vector<int> supplyNets(const ExtractedCircuit& c) {
  // Every node starts as its own net. Ground-labelled nodes then go to net 0, and supply-labelled
  // nodes with levelHigh of 1000 go to net 1; nodes 0 and 1 keep themselves.
  std::vector<int> net(c.nodes.size());
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    const CircuitNode& node = c.nodes[i];
    net[i] = static_cast<int>(i);
    if (i <= 1) continue;
    if (node.kind == kLabelGround) net[i] = 0;
    else if (node.kind == kLabelSupply && node.levelHigh == 1000) net[i] = 1;
  }
  return net;
}

// One net per node, named "vss", "vdd" or the node's lowercased name. Nodes 0, 1 and labelled
// nodes are ports, which compareNetlists uses to pair nets by name. Devices reach nets through
// netOf, so a transistor on a ground-labelled node lands on net 0.
LvsNetlist mosNetlist(const ExtractedCircuit& c, double lambda, const std::vector<int>& netOf) {
  LvsNetlist n;
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    const CircuitNode& node = c.nodes[i];
    n.nets.push_back(i == 0 ? "vss" : i == 1 ? "vdd" : lower(node.name));
    n.port.push_back(i <= 1 || node.label > 0);
  }
  auto at = [&](int node) { return netOf[static_cast<std::size_t>(node)]; };
  for (Polarity p : {Polarity::N, Polarity::P}) {
    // The device tables are indexed from 1; names run MN1, MN2, ... and MP1, ... in table order.
    for (int k = 1; k <= c.deviceCount(p); ++k) {
      const MosDevice& m = c.table(p)[static_cast<std::size_t>(k)];
      LvsDevice d;
      d.kind = p == Polarity::N ? LvsKind::Nmos : LvsKind::Pmos;
      d.name = (p == Polarity::N ? "MN" : "MP") + std::to_string(k);
      d.gate = at(m.gate);
      // The two channel ends may sit in a and b in either order, since the comparison gives both
      // the same terminal class.
      d.a = at(m.nodeB);
      d.b = at(m.nodeA);
      // Width and length are in layout units and become µm through lambda: 4 units at lambda 0.5
      // give 2 µm.
      d.w = m.width * lambda;
      d.l = m.length * lambda;
      n.devices.push_back(d);
    }
  }
  return n;
}

}  // namespace

LvsNetlist lvsFromCircuit(const ExtractedCircuit& c, double lambda) { return mosNetlist(c, lambda, supplyNets(c)); }

LvsNetlist lvsFromCircuit(const ExtractedCircuit& c, const LayoutDatabase& db, double lambda) {
  const std::vector<int> netOf = supplyNets(c);
  LvsNetlist n = mosNetlist(c, lambda, netOf);
  // Symbols whose nodes fall outside 0..top belong to no node of this extraction.
  const int top = c.highestNode();
  for (int k = 1; k <= db.rlcCount(); ++k) {
    const RlcSymbol& s = db.rlc(k);
    // what the netlist writer leaves out is no device here either
    if (!s.active || !(s.value > 0) || !std::isfinite(s.value)) continue;
    if (s.kind != kRlcResistor && s.kind != kRlcCapacitor) continue;
    // A capacitor's second end is always node 0, ground.
    const int n2 = s.kind == kRlcCapacitor ? 0 : s.node2;
    if (s.node1 < 0 || s.node1 > top || n2 < 0 || n2 > top) continue;  // not from this extraction
    const int a = netOf[static_cast<std::size_t>(s.node1)], b = netOf[static_cast<std::size_t>(n2)];
    if (a == b) continue;  // both ends on one net: no current, no charge
    LvsDevice d;
    d.kind = s.kind == kRlcResistor ? LvsKind::Resistor : LvsKind::Capacitor;
    d.name = (s.kind == kRlcResistor ? "Radd" : "Cadd") + std::to_string(k);
    d.a = a;
    d.b = b;
    d.value = s.kind == kRlcResistor ? s.value : s.value * 1e-12;  // stored in ohm and pF
    n.devices.push_back(d);
  }
  return n;
}

namespace {

const char* kindName(LvsKind k) {
  switch (k) {
    case LvsKind::Nmos: return "nMOS";
    case LvsKind::Pmos: return "pMOS";
    case LvsKind::Resistor: return "resistor";
    default: return "capacitor";
  }
}

// %g prints up to six significant digits without trailing zeros: 0.5 prints as "0.5" and 1e-13 as
// "1e-13".
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// relative only: capacitances in farad lie far below any absolute slack
bool within(double a, double b, double tol) {
  // Two values agree within tol of the larger magnitude, widened by 1e-9. With tol 0.01, 1.0 and
  // 1.005 agree while 1.0 and 1.02 do not; two zeros agree.
  return std::fabs(a - b) <= (tol + 1e-9) * std::max(std::fabs(a), std::fabs(b));
}

// "10 kohm", "500 fF": the scale a student reads a resistor or capacitor in
std::string valueText(LvsKind k, double v) {
  // Moves the mantissa into [1, 1000) in steps of 1000 between femto and giga. 4.7e-13 gives "470
  // fF" and 10000 gives "10 kohm"; zero gets no prefix.
  static const char* prefix[] = {"f", "p", "n", "u", "m", "", "k", "M", "G"};
  int e = 5;
  double m = v;
  while (e > 0 && std::fabs(m) < 1 && m != 0) { m *= 1000; --e; }
  while (e < 8 && std::fabs(m) >= 1000) { m /= 1000; ++e; }
  return num(m) + " " + prefix[e] + (k == LvsKind::Resistor ? "ohm" : "F");
}

// Parallel devices (same kind, gate and pair of ends, MOS of the same
// length) become one: widths and capacitances add, resistors combine.
std::vector<LvsDevice> mergeParallel(const std::vector<LvsDevice>& in, double tol) {
  std::vector<LvsDevice> out;
  std::map<std::tuple<int, int, int, int>, std::vector<std::size_t>> groups;
  for (const LvsDevice& d : in) {
    // Devices share a key only with the same kind, gate net and unordered pair of ends, so swapped
    // source and drain still merge.
    const auto key = std::make_tuple(static_cast<int>(d.kind), d.gate, std::min(d.a, d.b), std::max(d.a, d.b));
    bool merged = false;
    // Within a key, a MOS joins the first kept device whose length is within tol; otherwise it
    // starts a new entry under the same key.
    for (std::size_t i : groups[key]) {
      LvsDevice& m = out[i];
      if ((d.kind == LvsKind::Nmos || d.kind == LvsKind::Pmos) && !within(m.l, d.l, tol)) continue;
      // Resistors combine as a*b/(a+b), so two 10 kohm become 5 kohm. The merged device keeps the
      // first one's length, and its name grows as "MN1+MN3".
      if (d.kind == LvsKind::Resistor) m.value = m.value * d.value / (m.value + d.value);
      else if (d.kind == LvsKind::Capacitor) m.value += d.value;
      else m.w += d.w;
      m.name += "+" + d.name;
      merged = true;
      break;
    }
    if (!merged) {
      groups[key].push_back(out.size());
      out.push_back(d);
    }
  }
  return out;
}

// One side as a graph: vertices 0..D-1 devices, D.. nets with devices.
struct Side {
  const LvsNetlist* src = nullptr;
  std::vector<LvsDevice> dev;
  std::vector<int> netOf;            // vertex - D -> source net
  std::vector<int> vertexOfNet;      // source net -> vertex, -1 when unused
  std::vector<std::vector<std::pair<int, int>>> adj;  // (terminal class, vertex)
  std::vector<std::uint32_t> col;
  int D = 0;
  int size() const { return static_cast<int>(adj.size()); }
  bool isNet(int v) const { return v >= D; }
  std::string netName(int v) const { return src->nets[static_cast<std::size_t>(netOf[static_cast<std::size_t>(v - D)])]; }
};

// Replaces the devices by their parallel-merged set. Net vertices follow the devices in the order
// the devices first reach them; a net no device touches gets no vertex.
void build(Side& s, const LvsNetlist& n, double tol) {
  s.src = &n;
  s.dev = mergeParallel(n.devices, tol);
  s.D = static_cast<int>(s.dev.size());
  s.vertexOfNet.assign(n.nets.size(), -1);
  s.adj.assign(s.dev.size(), {});
  auto vertex = [&](int net) {
    int& v = s.vertexOfNet[static_cast<std::size_t>(net)];
    if (v < 0) {
      v = static_cast<int>(s.adj.size());
      s.adj.emplace_back();
      s.netOf.push_back(net);
    }
    return v;
  };
  for (int i = 0; i < s.D; ++i) {
    const LvsDevice& d = s.dev[static_cast<std::size_t>(i)];
    const bool mos = d.kind == LvsKind::Nmos || d.kind == LvsKind::Pmos;
    // Each edge is stored on both ends with its terminal class: 0 for a MOS gate, 1 for a MOS
    // source or drain, 2 for an R or C end.
    auto link = [&](int cls, int net) {
      const int v = vertex(net);
      s.adj[static_cast<std::size_t>(i)].push_back({cls, v});
      s.adj[static_cast<std::size_t>(v)].push_back({cls, i});
    };
    if (mos) link(0, d.gate);
    // A device with both ends on one net gets two parallel edges, which refine then counts as 2.
    link(mos ? 1 : 2, d.a);
    link(mos ? 1 : 2, d.b);
  }
}

// Both sides as one graph (layout vertices first), refined as a partition:
// a class splits by how many neighbours each member has in a splitter class,
// per terminal kind, and only the smaller pieces become splitters again, so
// refinement costs O(m log n) instead of a sweep of the whole graph per step.
struct Matcher {
  Side L, R;
  std::uint32_t next = 1;
  double tol = 0.01;

  // Union vertices 0..nL-1 are the layout's and nL..n-1 the reference's. One partition holds both
  // sides, and a class is matched when it has as many of each.
  int nL = 0, n = 0;
  std::vector<int> off;                      // union graph, compressed rows
  std::vector<std::pair<int, int>> nb;       // (terminal class 0..2, vertex)
  struct Partition {
    std::vector<int> elems, pos, cls, first, last;
    std::vector<char> queued;
    std::vector<int> queue;
  } P;
  std::vector<int> cnt;     // 3 per vertex, zero between splitters
  std::vector<char> mark;

  // Builds compressed rows: the neighbours of v are nb[off[v] .. off[v+1]), with reference
  // neighbours shifted by nL.
  void graph() {
    nL = L.size();
    n = nL + R.size();
    off.assign(static_cast<std::size_t>(n) + 1, 0);
    nb.clear();
    for (int v = 0; v < n; ++v) {
      const auto& a = v < nL ? L.adj[static_cast<std::size_t>(v)] : R.adj[static_cast<std::size_t>(v - nL)];
      for (auto [t, u] : a) nb.push_back({t, v < nL ? u : u + nL});
      off[static_cast<std::size_t>(v) + 1] = static_cast<int>(nb.size());
    }
    cnt.assign(static_cast<std::size_t>(n) * 3, 0);
    mark.assign(static_cast<std::size_t>(n), 0);
  }

  std::uint32_t colourOf(int v) const {
    return v < nL ? L.col[static_cast<std::size_t>(v)] : R.col[static_cast<std::size_t>(v - nL)];
  }

  // the partition of the present colours, every class a splitter
  void start() {
    // Sorts the union vertices by colour so each colour becomes one block of elems. pos is the
    // inverse of elems, cls names each vertex's block, and [first, last) bounds each block. The
    // two sides share colour numbers, so same-coloured vertices of both sides land in one block.
    P = Partition{};
    P.elems.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) P.elems[static_cast<std::size_t>(v)] = v;
    std::stable_sort(P.elems.begin(), P.elems.end(), [&](int a, int b) { return colourOf(a) < colourOf(b); });
    P.pos.resize(static_cast<std::size_t>(n));
    P.cls.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const int v = P.elems[static_cast<std::size_t>(i)];
      P.pos[static_cast<std::size_t>(v)] = i;
      if (i == 0 || colourOf(v) != colourOf(P.elems[static_cast<std::size_t>(i) - 1])) {
        P.first.push_back(i);
        P.last.push_back(i);
        // Every initial class is queued, since the first refinement has to split against all of
        // them.
        P.queued.push_back(1);
        P.queue.push_back(static_cast<int>(P.first.size()) - 1);
      }
      P.cls[static_cast<std::size_t>(v)] = static_cast<int>(P.first.size()) - 1;
      P.last.back() = i + 1;
    }
    refine();
  }

  int newClass(int first, int last) {
    P.first.push_back(first);
    P.last.push_back(last);
    P.queued.push_back(0);
    return static_cast<int>(P.first.size()) - 1;
  }
  void enqueue(int c) {
    if (P.queued[static_cast<std::size_t>(c)]) return;
    P.queued[static_cast<std::size_t>(c)] = 1;
    P.queue.push_back(c);
  }

  struct Touch {
    int cls, c0, c1, c2, v;
    bool sameCounts(const Touch& o) const { return c0 == o.c0 && c1 == o.c1 && c2 == o.c2; }
    bool operator<(const Touch& o) const {
      if (cls != o.cls) return cls < o.cls;
      if (c0 != o.c0) return c0 < o.c0;
      if (c1 != o.c1) return c1 < o.c1;
      return c2 < o.c2;
    }
  };

  // Pops a splitter and counts, for every vertex, its neighbours in that splitter per terminal
  // class. It then splits each touched class by those counts, and ends once no splitter is queued,
  // i.e. when the partition is stable.
  void refine() {
    std::vector<int> members, touched;
    std::vector<Touch> ts;
    std::vector<std::pair<int, int>> pieces;  // class, size
    while (!P.queue.empty()) {
      const int s = P.queue.back();
      P.queue.pop_back();
      P.queued[static_cast<std::size_t>(s)] = 0;
      members.assign(P.elems.begin() + P.first[static_cast<std::size_t>(s)], P.elems.begin() + P.last[static_cast<std::size_t>(s)]);
      touched.clear();
      for (int u : members)
        for (int k = off[static_cast<std::size_t>(u)]; k < off[static_cast<std::size_t>(u) + 1]; ++k) {
          const auto [t, v] = nb[static_cast<std::size_t>(k)];
          // mark lists each touched vertex once, however many edges reach it.
          if (!mark[static_cast<std::size_t>(v)]) {
            mark[static_cast<std::size_t>(v)] = 1;
            touched.push_back(v);
          }
          ++cnt[static_cast<std::size_t>(v) * 3 + static_cast<std::size_t>(t)];
        }
      ts.clear();
      for (int v : touched) {
        const std::size_t b = static_cast<std::size_t>(v) * 3;
        ts.push_back({P.cls[static_cast<std::size_t>(v)], cnt[b], cnt[b + 1], cnt[b + 2], v});
        // Counters and marks go back to zero here, which is the state the next splitter needs.
        cnt[b] = cnt[b + 1] = cnt[b + 2] = 0;
        mark[static_cast<std::size_t>(v)] = 0;
      }
      // Sorting by class, then counts, puts each class's touched members together, with equal
      // counts adjacent.
      std::sort(ts.begin(), ts.end());
      for (std::size_t i = 0; i < ts.size();) {
        std::size_t j = i;
        while (j < ts.size() && ts[j].cls == ts[i].cls) ++j;
        split(ts, i, j, pieces);
        i = j;
      }
    }
  }

  // ts[i, j): the touched members of one class, ordered by their counts
  void split(const std::vector<Touch>& ts, std::size_t i, std::size_t j, std::vector<std::pair<int, int>>& pieces) {
    const int c = ts[i].cls;
    const int f = P.first[static_cast<std::size_t>(c)], l = P.last[static_cast<std::size_t>(c)];
    const int k = static_cast<int>(j - i);
    // Nothing splits when every member was touched with the same counts.
    if (k == l - f && ts[i].sameCounts(ts[j - 1])) return;
    // the touched members to the end of the block, in count order
    for (int q = 0; q < k; ++q) {
      const int v = ts[i + static_cast<std::size_t>(q)].v;
      const int p = l - k + q;
      const int w = P.elems[static_cast<std::size_t>(p)];
      const int pv = P.pos[static_cast<std::size_t>(v)];
      P.elems[static_cast<std::size_t>(p)] = v;
      P.pos[static_cast<std::size_t>(v)] = p;
      P.elems[static_cast<std::size_t>(pv)] = w;
      P.pos[static_cast<std::size_t>(w)] = pv;
    }
    pieces.clear();
    int at = l - k;
    // Example: a class at positions 10..14 has three touched members, two with counts (1,0,0) and
    // one with (0,2,0). The untouched two keep c at 10..11, the pair gets a new class at 12..13,
    // and the single one another at 14.
    bool keep = at > f;  // an untouched part keeps the class
    if (keep) {
      P.last[static_cast<std::size_t>(c)] = at;
      pieces.push_back({c, at - f});
    }
    for (std::size_t a = i; a < j;) {
      std::size_t b = a;
      while (b < j && ts[b].sameCounts(ts[a])) ++b;
      const int size = static_cast<int>(b - a);
      int id;
      // Without an untouched part, the first piece reuses c's id, so no class id is left empty.
      if (!keep) {
        id = c;
        P.first[static_cast<std::size_t>(c)] = at;
        P.last[static_cast<std::size_t>(c)] = at + size;
        keep = true;
      } else {
        id = newClass(at, at + size);
        for (std::size_t q = a; q < b; ++q) P.cls[static_cast<std::size_t>(ts[q].v)] = id;
      }
      pieces.push_back({id, size});
      at += size;
      a = b;
    }
    // While c is still waiting as a splitter, all its pieces must wait too; enqueue skips c
    // itself, which is already queued.
    if (P.queued[static_cast<std::size_t>(c)]) {
      for (auto [id, size] : pieces) enqueue(id);
      return;
    }
    // On a tie for largest, the first piece stays out of the queue, and that piece always carries
    // c's id.
    std::size_t largest = 0;
    for (std::size_t q = 1; q < pieces.size(); ++q)
      if (pieces[q].second > pieces[largest].second) largest = q;
    for (std::size_t q = 0; q < pieces.size(); ++q)
      if (q != largest) enqueue(pieces[q].first);
  }

  // the classes as colours of each side
  void exportColours() {
    for (int v = 0; v < n; ++v) {
      const auto c = static_cast<std::uint32_t>(P.cls[static_cast<std::size_t>(v)]);
      if (v < nL) L.col[static_cast<std::size_t>(v)] = c;
      else R.col[static_cast<std::size_t>(v - nL)] = c;
    }
  }

  // True when each class holds as many layout as reference vertices. An unbalanced class shows the
  // circuits differ under the present pairing.
  bool balanced() const {
    for (std::size_t c = 0; c < P.first.size(); ++c) {
      int left = 0;
      for (int i = P.first[c]; i < P.last[c]; ++i) left += P.elems[static_cast<std::size_t>(i)] < nL ? 1 : -1;
      if (left != 0) return false;
    }
    return true;
  }

  // colours whose member counts differ between the sides
  std::vector<std::uint32_t> unequal() const {
    // Counts per colour, +1 for each layout vertex and -1 for each reference vertex.
    std::unordered_map<std::uint32_t, int> cnt;
    for (auto c : L.col) ++cnt[c];
    for (auto c : R.col) --cnt[c];
    std::vector<std::uint32_t> bad;
    for (auto [c, n] : cnt)
      if (n != 0) bad.push_back(c);
    return bad;
  }

  // Net vertices always agree; devices compare W and L, or their value, within tol.
  bool sizesAgree(int lv, int rv) const {
    if (lv >= L.D || rv >= R.D) return true;
    const LvsDevice &a = L.dev[static_cast<std::size_t>(lv)], &b = R.dev[static_cast<std::size_t>(rv)];
    if (a.kind == LvsKind::Nmos || a.kind == LvsKind::Pmos) return within(a.w, b.w, tol) && within(a.l, b.l, tol);
    return within(a.value, b.value, tol);
  }

  // breaks ties until every class holds one vertex per side; false on a
  // difference no pairing removes. Starts from the stable partition.
  bool pairAll() {
    // A partition that is already unbalanced cannot be fixed by pairing.
    if (!balanced()) return false;
    int cursor = 0;
    std::vector<int> cands;
    for (;;) {
      // the first layout vertex whose class holds more than one per side
      int lv = -1;
      // A balanced class of two holds one vertex per side and is settled; a larger class needs a
      // choice. Layout vertices before cursor are not rescanned: refinement only splits classes,
      // and splitting a settled class would unbalance the partition.
      for (; cursor < nL && lv < 0; ++cursor) {
        const int c = P.cls[static_cast<std::size_t>(cursor)];
        if (P.last[static_cast<std::size_t>(c)] - P.first[static_cast<std::size_t>(c)] > 2) lv = cursor;
      }
      if (lv < 0) {
        exportColours();
        return true;
      }
      --cursor;  // its class may still need more pairings
      const int c = P.cls[static_cast<std::size_t>(lv)];
      cands.clear();
      for (int i = P.first[static_cast<std::size_t>(c)]; i < P.last[static_cast<std::size_t>(c)]; ++i)
        if (P.elems[static_cast<std::size_t>(i)] >= nL) cands.push_back(P.elems[static_cast<std::size_t>(i)] - nL);
      // Candidates come in ascending reference order, those agreeing in size with lv first, and at
      // most six are tried.
      std::sort(cands.begin(), cands.end());
      std::stable_partition(cands.begin(), cands.end(), [&](int rv) { return sizesAgree(lv, rv); });
      if (cands.size() > 6) cands.resize(6);
      // A full copy of the partition is restored before each further candidate; with a single
      // candidate no copy is kept.
      const Partition save = cands.size() > 1 ? P : Partition{};
      bool ok = false;
      for (std::size_t q = 0; q < cands.size() && !ok; ++q) {
        if (q > 0) P = save;
        individualise(lv, cands[q] + nL);
        refine();
        ok = balanced();
      }
      // A choice made for an earlier vertex is not revisited. When no candidate keeps the
      // partition balanced, the whole pairing fails.
      if (!ok) return false;
    }
  }

  // a and b leave their class together
  void individualise(int a, int b) {
    // Precondition: a and b share a class. Both are swapped to the end of its block, which shrinks
    // by two, and together they form a new class of two.
    const int c = P.cls[static_cast<std::size_t>(a)];
    int l = P.last[static_cast<std::size_t>(c)];
    for (int v : {a, b}) {
      const int p = --l;
      const int w = P.elems[static_cast<std::size_t>(p)];
      const int pv = P.pos[static_cast<std::size_t>(v)];
      P.elems[static_cast<std::size_t>(p)] = v;
      P.pos[static_cast<std::size_t>(v)] = p;
      P.elems[static_cast<std::size_t>(pv)] = w;
      P.pos[static_cast<std::size_t>(w)] = pv;
    }
    P.last[static_cast<std::size_t>(c)] = l;
    const int id = newClass(l, l + 2);
    P.cls[static_cast<std::size_t>(a)] = P.cls[static_cast<std::size_t>(b)] = id;
    // the partition was stable against the whole old class: the pair alone tells the rest
    enqueue(id);
  }
};

struct Profile {
  int n[6] = {0, 0, 0, 0, 0, 0};  // nMOS gates, nMOS ends, pMOS gates, pMOS ends, resistors, capacitors
};

// Counts a net's edges by device kind and terminal class. A device with both ends on the net
// counts twice.
Profile profile(const Side& s, int v) {
  Profile p;
  for (auto [cls, d] : s.adj[static_cast<std::size_t>(v)]) {
    const LvsKind k = s.dev[static_cast<std::size_t>(d)].kind;
    if (k == LvsKind::Nmos) ++p.n[cls == 0 ? 0 : 1];
    else if (k == LvsKind::Pmos) ++p.n[cls == 0 ? 2 : 3];
    else if (k == LvsKind::Resistor) ++p.n[4];
    else ++p.n[5];
  }
  return p;
}

std::string countWords(int n, int item) {
  static const char* one[] = {"nMOS gate", "nMOS source/drain", "pMOS gate", "pMOS source/drain", "resistor", "capacitor"};
  static const char* many[] = {"nMOS gates", "nMOS sources/drains", "pMOS gates", "pMOS sources/drains", "resistors",
                               "capacitors"};
  // countWords(2, 0) gives "2 nMOS gates", and countWords(1, 4) gives "1 resistor".
  return std::to_string(n) + " " + (n == 1 ? one[item] : many[item]);
}

// Describes the device after parallel merging, so its name may read "MN1+MN3" and its width may be
// a sum.
std::string describeDevice(const Side& s, int v) {
  const LvsDevice& d = s.dev[static_cast<std::size_t>(v)];
  auto nn = [&](int net) { return s.src->nets[static_cast<std::size_t>(net)]; };
  std::string t = std::string(kindName(d.kind)) + " " + d.name;
  if (d.kind == LvsKind::Nmos || d.kind == LvsKind::Pmos)
    t += " W=" + num(d.w) + "u L=" + num(d.l) + "u gate " + nn(d.gate) + ", source/drain " + nn(d.a) + " and " + nn(d.b);
  else
    t += " " + valueText(d.kind, d.value) + " between " + nn(d.a) + " and " + nn(d.b);
  return t;
}

}  // namespace

LvsResult compareNetlists(const LvsNetlist& layout, const LvsNetlist& reference, double tolerance) {
  LvsResult r;
  Matcher m;
  m.tol = tolerance;
  // Device and net counts are taken after parallel merging, and only nets with at least one device
  // are counted.
  build(m.L, layout, tolerance);
  build(m.R, reference, tolerance);
  r.layoutDevices = m.L.D;
  r.referenceDevices = m.R.D;
  r.layoutNets = m.L.size() - m.L.D;
  r.referenceNets = m.R.size() - m.R.D;

  // initial colours: device kinds; nets paired by a name the layout labels
  m.L.col.assign(static_cast<std::size_t>(m.L.size()), 0);
  m.R.col.assign(static_cast<std::size_t>(m.R.size()), 0);
  // Devices start coloured 1 + kind and nets 10. A reference net whose name equals a layout port
  // gets a fresh colour, from 11 upward, shared with that layout net, which anchors the two before
  // refinement.
  const std::uint32_t netColour = 10;
  m.next = 11;
  for (int v = 0; v < m.L.D; ++v) m.L.col[static_cast<std::size_t>(v)] = 1 + static_cast<std::uint32_t>(m.L.dev[static_cast<std::size_t>(v)].kind);
  for (int v = 0; v < m.R.D; ++v) m.R.col[static_cast<std::size_t>(v)] = 1 + static_cast<std::uint32_t>(m.R.dev[static_cast<std::size_t>(v)].kind);
  std::map<std::string, int> layoutPorts;
  for (int v = m.L.D; v < m.L.size(); ++v) {
    m.L.col[static_cast<std::size_t>(v)] = netColour;
    const int net = m.L.netOf[static_cast<std::size_t>(v - m.L.D)];
    // Only layout ports are offered by name; other layout nets are matched by structure alone.
    if (layout.port[static_cast<std::size_t>(net)]) layoutPorts[layout.nets[static_cast<std::size_t>(net)]] = v;
  }
  std::vector<std::pair<int, int>> named;  // reference vertex, layout vertex
  for (int v = m.R.D; v < m.R.size(); ++v) {
    m.R.col[static_cast<std::size_t>(v)] = netColour;
    auto it = layoutPorts.find(m.R.netName(v));
    if (it != layoutPorts.end()) {
      const std::uint32_t c = m.next++;
      m.R.col[static_cast<std::size_t>(v)] = c;
      m.L.col[static_cast<std::size_t>(it->second)] = c;
      named.push_back({v, it->second});
    }
  }

  // the coarsest stable partition, kept for the diagnosis
  m.graph();
  m.start();
  m.exportColours();
  // The stable colours are kept because pairAll overwrites the partition, and the diagnosis works
  // from the coarsest stable one.
  const auto stableL = m.L.col, stableR = m.R.col;
  const bool paired = m.pairAll();

  if (paired) {
    // After pairing, every colour holds one layout and one reference vertex. The initial colours
    // already separate devices from nets and kinds, and refinement only splits, so a reference
    // device's partner is a layout device of the same kind.
    std::unordered_map<std::uint32_t, int> layoutOf;
    for (int v = 0; v < m.L.size(); ++v) layoutOf[m.L.col[static_cast<std::size_t>(v)]] = v;
    // netMap gives, for each reference net, the layout net it was paired with.
    for (int v = m.R.D; v < m.R.size(); ++v)
      r.netMap.push_back({m.R.netName(v), m.L.netName(layoutOf[m.R.col[static_cast<std::size_t>(v)]])});
    for (int v = 0; v < m.R.D; ++v) {
      const int lv = layoutOf[m.R.col[static_cast<std::size_t>(v)]];
      if (m.sizesAgree(lv, v)) continue;
      const LvsDevice &a = m.L.dev[static_cast<std::size_t>(lv)], &b = m.R.dev[static_cast<std::size_t>(v)];
      std::string what;
      if (a.kind == LvsKind::Nmos || a.kind == LvsKind::Pmos) {
        // Width is reported when it differs, otherwise length, so a device off in both shows only
        // W.
        if (!within(a.w, b.w, tolerance)) what = "W=" + num(b.w) + "u, layout device " + a.name + " has W=" + num(a.w) + "u";
        else what = "L=" + num(b.l) + "u, layout device " + a.name + " has L=" + num(a.l) + "u";
      } else {
        what = "value " + valueText(b.kind, b.value) + ", layout device " + a.name + " has " + valueText(a.kind, a.value);
      }
      const auto net = [&](int i) { return reference.nets[static_cast<std::size_t>(i)]; };
      const std::string where = b.gate >= 0 ? "gate " + net(b.gate) : "between " + net(b.a) + " and " + net(b.b);
      r.differences.push_back("reference " + std::string(kindName(b.kind)) + " " + b.name + " (" + where + ") has " +
                              what);
      r.unmatchedLayout.push_back(describeDevice(m.L, lv));
      r.unmatchedReference.push_back(describeDevice(m.R, v));
    }
    // The structure matched, so the result is a match only when no paired device differs in size.
    r.match = r.differences.empty();
  } else {
    // work from the stable partition: classes whose counts differ
    m.L.col = stableL;
    m.R.col = stableR;
    // Colours whose layout and reference counts differ in the stable partition point at the part
    // of the circuits that differs.
    auto bad = m.unequal();
    if (bad.empty()) {
      // equal classes that no pairing could resolve: every class of more than one counts
      r.differences.push_back("the circuits have the same device and net counts but are wired differently");
    }
    std::unordered_map<std::uint32_t, bool> isBad;
    for (auto c : bad) isBad[c] = true;
    for (int v = 0; v < m.L.D; ++v)
      if (isBad[m.L.col[static_cast<std::size_t>(v)]]) r.unmatchedLayout.push_back(describeDevice(m.L, v));
    for (int v = 0; v < m.R.D; ++v)
      if (isBad[m.R.col[static_cast<std::size_t>(v)]]) r.unmatchedReference.push_back(describeDevice(m.R, v));
    // nets: the named pairs first, then each unmatched reference net against
    // an unmatched layout node of the same size of connection
    std::vector<bool> usedL(static_cast<std::size_t>(m.L.size()), false);
    std::vector<std::pair<int, int>> pairs;
    // Named pairs in a bad class are listed first, and their layout nets are reserved.
    for (auto [rv, lv] : named)
      if (isBad[m.R.col[static_cast<std::size_t>(rv)]] || isBad[m.L.col[static_cast<std::size_t>(lv)]]) {
        pairs.push_back({rv, lv});
        usedL[static_cast<std::size_t>(lv)] = true;
      }
    std::vector<int> badR, badL;
    for (int v = m.R.D; v < m.R.size(); ++v)
      if (isBad[m.R.col[static_cast<std::size_t>(v)]]) badR.push_back(v);
    for (int v = m.L.D; v < m.L.size(); ++v)
      if (isBad[m.L.col[static_cast<std::size_t>(v)]]) badL.push_back(v);
    // The sum of absolute differences over the six profile counts. A reference net with 2 nMOS
    // gates and 1 pMOS gate against a layout net with 2 nMOS gates scores 1.
    auto distance = [&](int rv, int lv) {
      Profile a = profile(m.R, rv), b = profile(m.L, lv);
      int d = 0;
      for (int i = 0; i < 6; ++i) d += std::abs(a.n[i] - b.n[i]);
      return d;
    };
    std::vector<std::string> orphans;  // said after the nets whose connections differ
    for (int rv : badR) {
      if (std::any_of(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == rv; })) continue;
      int best = -1, bestD = 1 << 30;
      // Greedy: each bad reference net, in vertex order, takes the nearest unused bad layout net,
      // the first one found on a tie.
      for (int lv : badL) {
        if (usedL[static_cast<std::size_t>(lv)]) continue;
        const int d = distance(rv, lv);
        if (d < bestD) { bestD = d; best = lv; }
      }
      if (best >= 0) {
        usedL[static_cast<std::size_t>(best)] = true;
        pairs.push_back({rv, best});
      } else {
        orphans.push_back("reference net " + m.R.netName(rv) + " has no counterpart in the layout");
        r.unmatchedReference.push_back("net " + m.R.netName(rv));
      }
    }
    std::vector<std::string> sameShape;
    for (auto [rv, lv] : pairs) {
      Profile a = profile(m.R, rv), b = profile(m.L, lv);
      std::string t;
      std::string u;
      // Only the slots that differ are worded, e.g. "2 nMOS gates" against "1 nMOS gate".
      for (int i = 0; i < 6; ++i) {
        if (a.n[i] == b.n[i]) continue;
        if (!t.empty()) { t += ", "; u += ", "; }
        t += countWords(a.n[i], i);
        u += countWords(b.n[i], i);
      }
      r.unmatchedReference.push_back("net " + m.R.netName(rv));
      r.unmatchedLayout.push_back("node " + m.L.netName(lv));
      if (!t.empty())
        r.differences.push_back("reference net " + m.R.netName(rv) + " has " + t + ", layout node " + m.L.netName(lv) +
                                " has " + u);
      else
        sameShape.push_back("reference net " + m.R.netName(rv) + " and layout node " + m.L.netName(lv) +
                            " connect to different devices");
    }
    for (int lv : badL)
      if (!usedL[static_cast<std::size_t>(lv)]) {
        orphans.push_back("layout node " + m.L.netName(lv) + " has no counterpart in the reference");
        r.unmatchedLayout.push_back("node " + m.L.netName(lv));
      }
    // the nets whose own connections differ say it best; the rest only when nothing else does
    if (r.differences.empty()) r.differences = sameShape;
    r.differences.insert(r.differences.end(), orphans.begin(), orphans.end());
    // A differing device count, taken after parallel merging, goes in front of all other
    // differences.
    if (r.layoutDevices != r.referenceDevices)
      r.differences.insert(r.differences.begin(), "the reference has " + std::to_string(r.referenceDevices) +
                                                      " devices, the layout " + std::to_string(r.layoutDevices));
    if (r.differences.empty()) r.differences.push_back("the circuits are wired differently");
  }
  // message is the first difference in the order built above.
  r.message = r.match ? "Circuits match" : r.differences.front();
  return r;
}

}  // namespace quill
