/*
 * Turns one equation string into device lists and then into layout. CompileEquation resets the
 * previous results, lets check validate and classify the text, then builds nmos and pmos in one of
 * three ways: from a fixed exclusive-or table, as a single pass device, or through buildNetwork
 * and orderForDiffusion from a token list. A network equation without the leading tilde also gets
 * a trailing inverter. layout then reads nodes, isInput_, passSlot_ and passData_ to place
 * columns, rows, polysilicon, ties, straps and vias, and routes each internal node through the
 * RoutingGrid. originX and railLabelsPlaced persist across calls, so successive cells are laid
 * side by side in one row.
 */
#include "synth/CellCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Text.h"

namespace quill {

namespace {

// Identifier characters are '$', '_' and ASCII letters and digits; the unsigned cast keeps
// negative chars away from std::isalnum, and u < 128 keeps high codes such as the pass-device
// markers out of identifiers.
bool identChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return c == '$' || c == '_' || (u < 128 && std::isalnum(u));
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Rounds down to a multiple of q even for negative v, where integer division truncates toward
// zero: floorTo(7, 5) = 5, floorTo(-7, 5) = -10. q must be positive.
std::int64_t floorTo(std::int64_t v, std::int64_t q) {
  std::int64_t f = v / q;
  if (v % q != 0 && v < 0) --f;
  return f * q;
}

// Ceiling of v / q for positive q; truncation already rounds negative quotients up, so only
// positive remainders bump: ceilDiv(7, 5) = 2, ceilDiv(-7, 5) = -1.
std::int64_t ceilDiv(std::int64_t v, std::int64_t q) {
  std::int64_t f = v / q;
  if (v % q != 0 && v > 0) ++f;
  return f;
}

// Smallest s with s * s >= a, and 0 for non-positive a; the loop corrects a double square root
// that falls short, e.g. a = 10 gives 3 and then 4, and the 64-bit product cannot overflow.
std::int32_t ceilSqrt(std::int32_t a) {
  if (a <= 0) return 0;
  auto s = static_cast<std::int32_t>(std::sqrt(static_cast<double>(a)));
  while (std::int64_t{s} * s < a) ++s;
  return s;
}

}  // namespace

// Built once on first call and returned by reference, so every caller shares the same list.
const std::vector<std::string>& defaultEquations() {
  static const std::vector<std::string> list = {
      "inv=~in",       "and=a&b",       "nand2=~(a&b)",  "nand3=~(a&b&c)",      "nor2=~(a|b)",
      "nor3=~(a|b|c)", "or2=(A|B)",     "or3=(A|B|C)",   "orand=A|(B&C)",       "andor=A&(B|C)",
      "F=~(A|(B&C))",  "carry=(A&B)|(C&(A|B))", "xor=a^b", "xnor=a~^b"};
  return list;
}

std::vector<std::string> equationList(const std::vector<std::string>& iniLines, bool iniExists) {
  if (!iniExists || iniLines.size() < 2) return defaultEquations();
  std::vector<std::string> out;
  for (std::size_t i = 1; i < iniLines.size(); ++i) {
    std::string s = iniLines[i].substr(0, 128);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    out.push_back(s);
  }
  return out;
}

CellCompiler::CellCompiler(RoutingGrid& grid, StatusMessage& status)
    : grid_(grid), gen_(grid.generator()), status_(status) {}

std::string CellCompiler::finalText(std::string_view equation, int error) const {
  if (error == 0) return "Cell successfully compiled from \"" + std::string(equation) + "\"";
  return "Compiler error :" + reason + " in equation \"" + std::string(equation) + "\"";
}

// Ground and supply resolve to the fixed indices 0 and 1 in any letter case and add nothing. Any
// other name, the empty one included, appends a new node, so a repeated name gets a further node
// each time. isInput_ grows in step, keeping both vectors indexed by node.
int CellCompiler::addNode(const std::string& name) {
  const std::string u = upper(name);
  if (u == "VSS") return 0;
  if (u == "VDD") return 1;
  nodes.push_back(name.substr(0, 63));
  isInput_.push_back(false);
  return static_cast<int>(nodes.size()) - 1;
}

// special: 0 networks, 1 xor, 2 xnor, 3 n pass device, 4 p pass device
int CellCompiler::check(std::string& eq, bool& needInverter, int& special) {
  // Blanks are removed from eq in place, then one scan counts "=" signs, parenthesis depth and
  // tildes. A tilde counts 1 directly after "=" and 2 elsewhere, so tildes > 1 rejects any inner
  // or second tilde: "F=~(a|b)" passes, "F=a&~b" fails. When several tests fail, the later one
  // overwrites err and reason, so the highest code wins.
  std::string s;
  for (char c : eq)
    if (c != ' ' && c != '\t') s += c;
  eq = s;
  int eqs = 0, depth = 0, tildes = 0, err = 0;
  bool badParen = false, invalid = false, xorOp = false, xnorOp = false;
  special = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const char prev = i > 0 ? s[i - 1] : '\0', next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (identChar(c)) continue;
    switch (c) {
      case '=': ++eqs; break;
      case '(': ++depth; break;
      // Flagging a negative depth catches text like ")a(" whose final depth is still zero.
      case ')': if (--depth < 0) badParen = true; break;
      case '~':
        // next to "^" it is part of the exclusive-nor operator
        if (prev == '^' || next == '^') xnorOp = true;
        else tildes += prev == '=' ? 1 : 2;
        break;
      case '^':
        if (next == '~' || prev == '~') xnorOp = true;
        else xorOp = true;
        break;
      case kXnorCode: xnorOp = true; break;
      case '&': case '|': case ',': break;
      default:
        // A pass marker counts only directly after "="; there or anywhere else, any other
        // non-identifier character marks the equation invalid.
        if ((c == kPassN || c == kPassP) && prev == '=') special = c == kPassN ? 3 : 4;
        else invalid = true;
    }
  }
  reason.clear();
  if (invalid) err = 1, reason = "invalid character";
  if (eqs != 1) err = 2, reason = "\"=\" not found";
  if (depth != 0 || badParen) err = 3, reason = "wrong parenthesis count";
  if (tildes > 1) err = 4, reason = "wrong \"~\" placement";
  if (err == 0 && (xorOp || xnorOp)) {
    // only out=a^b and its exclusive-nor forms, optionally in parentheses
    const std::size_t e = s.find('=');
    std::string rhs = s.substr(e + 1);
    if (rhs.size() >= 2 && rhs.front() == '(' && rhs.back() == ')') rhs = rhs.substr(1, rhs.size() - 2);
    std::size_t i = 0;
    while (i < rhs.size() && identChar(rhs[i])) ++i;
    const std::size_t a = i;
    while (i < rhs.size() && (rhs[i] == '^' || rhs[i] == '~' || rhs[i] == kXnorCode)) ++i;
    const std::string op = rhs.substr(a, i - a);
    const std::size_t b = i;
    while (i < rhs.size() && identChar(rhs[i])) ++i;
    // a > 0 needs a first operand, i > b a second, and i == rhs.size() nothing after it, so
    // "x=a^b^c" fails; e == 0 means no output name before "=".
    const bool ok = a > 0 && i == rhs.size() && i > b && (op == "^" || op == "^~" || op == "~^" || op == "@");
    if (!ok || e == 0) err = 1, reason = "only out=a^b uses ^";
    // special is set even for a rejected form; the caller checks err first and stops.
    special = xnorOp ? 2 : 1;
  }
  // A CMOS network already inverts, so only a valid network equation without the leading tilde
  // needs an inverter: "and=a&b" gets one, "nand2=~(a&b)" does not.
  needInverter = err == 0 && tildes == 0 && special == 0;
  return err;
}

void CellCompiler::buildNetwork(const std::vector<std::string>& tokens, const std::vector<int>& idNodes,
                                bool pChannel, int out, std::vector<CellDevice>& devs) {
  // Two passes assign each device's ends. Left to right, a stack holds the current left node,
  // ground for n and supply for p; "(" copies the top, ")" restores it, and each series operator
  // ("&" for n, "|" for p) makes an internal node that becomes the left end of what follows. A
  // parallel operator changes nothing, so its operands share both ends.
  const int leftEnd = pChannel ? 1 : 0;
  const auto series = [pChannel](const std::string& t) { return t == (pChannel ? "|" : "&"); };
  std::vector<int> created;
  std::vector<int> stack{leftEnd};
  std::size_t dev = 0;
  for (const std::string& t : tokens) {
    if (t == "(") stack.push_back(stack.back());
    else if (t == ")") { if (stack.size() > 1) stack.pop_back(); }
    else if (series(t)) {
      const int n = addNode("");
      nodes[static_cast<std::size_t>(n)] = "N" + std::to_string(n);
      created.push_back(n);
      stack.back() = n;
    } else if (identChar(t[0])) {
      // Devices are matched to identifiers by position, so devs must be in identifier order.
      if (dev < devs.size()) devs[dev++].left = stack.back();
    }
  }
  // Right to left from the output, the series nodes are reused in reverse as right ends. For n
  // tokens ( (a) & (b) ): a gets 0|N and b gets N|out, a chain; with "|" instead both would get
  // 0|out.
  stack.assign(1, out);
  dev = devs.size();
  std::size_t reuse = created.size();
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    const std::string& t = *it;
    if (t == ")") stack.push_back(stack.back());
    else if (t == "(") { if (stack.size() > 1) stack.pop_back(); }
    else if (series(t)) {
      if (reuse > 0) stack.back() = created[--reuse];
    } else if (identChar(t[0])) {
      if (dev > 0) devs[--dev].right = stack.back();
    }
  }
  (void)idNodes;
}

void CellCompiler::orderForDiffusion(const std::vector<std::string>& tokens, std::vector<CellDevice>& devs,
                                     int lo, int hi) {
  // A chain means each device's right end equals the next one's left end, so adjacent columns can
  // share diffusion and nothing needs changing.
  const auto chain = [&] {
    for (int i = lo; i < hi; ++i)
      if (devs[static_cast<std::size_t>(i)].right != devs[static_cast<std::size_t>(i + 1)].left) return false;
    return true;
  };
  if (chain()) return;
  // device index of each token position and the matching parentheses
  std::vector<int> devAt(tokens.size(), -1), match(tokens.size(), -1);
  std::vector<std::size_t> open;
  int d = lo;
  // Devices are numbered from lo in identifier order, matching how CompileEquation filled the
  // list.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (identChar(tokens[i][0])) devAt[i] = d++;
    else if (tokens[i] == "(") open.push_back(i);
    else if (tokens[i] == ")" && !open.empty()) {
      match[i] = static_cast<int>(open.back());
      match[open.back()] = static_cast<int>(i);
      open.pop_back();
    }
  }
  // Reports the first and last device between token positions a and b, and whether "&" or "|"
  // occurs there; first stays -1 when the span holds no device.
  const auto devRange = [&](std::size_t a, std::size_t b, int& first, int& last, bool& hasAnd, bool& hasOr) {
    first = -1, last = -1, hasAnd = hasOr = false;
    for (std::size_t i = a; i <= b && i < tokens.size(); ++i) {
      if (devAt[i] >= 0) {
        if (first < 0) first = devAt[i];
        last = devAt[i];
      }
      hasAnd = hasAnd || tokens[i] == "&";
      hasOr = hasOr || tokens[i] == "|";
    }
  };
  // flipping swaps the operand's two ends on every device of it (for a
  // series operand: the first device's left with the last one's right)
  const auto flip = [&](int first, int last) {
    if (first < 0 || last < 0) return;
    const int L = devs[static_cast<std::size_t>(first)].left, R = devs[static_cast<std::size_t>(last)].right;
    for (int i = first; i <= last; ++i) {
      CellDevice& v = devs[static_cast<std::size_t>(i)];
      // Only the ends L and R exchange; other nodes stay. With L = 0 and R = 7, a device 0|7
      // becomes 7|0 and a device 0|5 becomes 7|5.
      const auto swapEnd = [L, R](int& n) { n = n == L ? R : n == R ? L : n; };
      swapEnd(v.left);
      swapEnd(v.right);
    }
  };
  // Each join ")|(" between two parenthesized operands flips one of them: the left operand when
  // the right one is followed by "&" or mixes both operators, otherwise the right operand. The
  // order of devs itself is never changed.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] != "|") continue;
    if (i + 1 >= tokens.size() || tokens[i + 1] != "(" || i == 0 || tokens[i - 1] != ")") continue;
    const auto afterEnd = static_cast<std::size_t>(match[i + 1]);
    const auto beforeStart = static_cast<std::size_t>(match[i - 1]);
    int f1, l1, f2, l2;
    bool a1, o1, a2, o2;
    devRange(i + 1, afterEnd, f2, l2, a2, o2);
    devRange(beforeStart, i - 1, f1, l1, a1, o1);
    const bool followedByAnd = afterEnd + 1 < tokens.size() && tokens[afterEnd + 1] == "&";
    if (followedByAnd || (a2 && o2)) flip(f1, l1);
    else flip(f2, l2);
  }
}

// Formats each device as left|right plus a comma, e.g. "0|5,5|2,", for the status line.
std::string CellCompiler::terminalsText(const std::vector<CellDevice>& d) const {
  std::string s;
  for (const CellDevice& v : d) s += std::to_string(v.left) + "|" + std::to_string(v.right) + ",";
  return s;
}

int CellCompiler::CompileEquation(std::string_view equation) {
  // Node 0 and node 1 are the rails, which addNode's fixed indices rely on; the pass-device state
  // is reset so layout sees no empty slot.
  nodes.assign({"vss", "vdd"});
  isInput_.assign(2, false);
  nmos.clear(), pmos.clear(), terminals.clear();
  inverter = false, cellWidth = 0, routingFailures = 0, boxesAdded = 0, tableFull = false;
  passSlot_ = 0, passData_ = -1;
  if (LayoutDatabase* db = gen_.database()) db->extracted = false;

  std::string eq(equation.substr(0, 128));
  bool needInv = false;
  int special = 0;
  const int err = check(eq, needInv, special);
  // The status line is written even for a rejected equation and shows it with blanks already
  // removed.
  status_.write(StatusMessage::Main, "Compile " + eq + "...");
  if (err != 0) return err;
  if (eq.empty()) {
    reason = "empty equation";
    return 5;
  }
  // identifiers in order of appearance, each occurrence separately
  std::vector<std::string> ids;
  // ids[0] is the output and the rest are inputs in the order their devices will be created; each
  // name is cut to 63 characters, as in addNode.
  for (std::size_t i = 0; i < eq.size();) {
    if (!identChar(eq[i])) { ++i; continue; }
    std::size_t j = i;
    while (j < eq.size() && identChar(eq[j])) ++j;
    ids.push_back(eq.substr(i, std::min<std::size_t>(j - i, 63)));
    i = j;
  }
  // "f=" leaves no input and "=a" no output; both end here.
  if (ids.size() < 2 || eq.find('=') == 0) {
    reason = "no input in equation";
    return 5;
  }
  const std::size_t inputs = ids.size() - 1;
  // ids[1] is the data input and ids[2] the gate, so exactly two inputs are needed.
  if ((special == 3 || special == 4) && inputs != 2) {
    reason = "a pass device takes (data,gate)";
    return 5;
  }
  if (inputs + (needInv ? 1 : 0) > kMaxCellDevices || inputs * 2 + 4 > kMaxCellNodes) {
    reason = "too many devices";
    return 6;
  }
  status_.write(StatusMessage::Main, "Cell Compiler with " + eq + "...");

  const TechnologyRules& t = gen_.tech();
  const std::int32_t wc = std::max<std::int32_t>(1, t.contactPadSize);
  const std::int32_t q = grid_.pitch();
  // Widths never fall below the contact pad and lengths never below rule R302; a zero setting
  // takes the default. The default p width is one pitch more than the pad: pad 4 and pitch 8 give
  // 12.
  const std::int32_t nW = wn > 0 ? std::max(wn, wc) : wc;
  const std::int32_t pW = wp > 0 ? std::max(wp, wc) : std::max(wc, q + wc);
  const std::int32_t nL = ln > 0 ? std::max(ln, t.rule(R302)) : t.rule(R302);
  const std::int32_t pL = lp > 0 ? std::max(lp, t.rule(R302)) : t.rule(R302);

  int outNode = -1, firstOut = -1;
  if (special == 1 || special == 2) {
    const std::string& a = ids[1];
    const std::string& b = ids[2];
    const int na = addNode(a), nb = addNode(b);
    // An input written as vss or vdd resolves to a rail and is not marked as an input, so it gets
    // no gate terminal.
    isInput_[static_cast<std::size_t>(na)] = na > 1;
    isInput_[static_cast<std::size_t>(nb)] = nb > 1;
    outNode = addNode(ids[0]);
    const int nna = addNode("n" + a), nnb = addNode("n" + b);
    status_.write(StatusMessage::Main, special == 1 ? "Xor" : "Xnor");
    const bool x = special == 1;
    // gate, right, left
    const int tn[3][3] = {{na, nna, 0}, {nb, nnb, x ? na : nna}, {nnb, outNode, 0}};
    const int tp[3][3] = {{na, nna, 1}, {nb, nnb, x ? nna : na}, {nnb, outNode, 1}};
    for (int i = 0; i < 3; ++i) {
      // CellDevice is {gate, left, right, w, l}, so the table's third entry becomes left.
      nmos.push_back({tn[i][0], tn[i][2], tn[i][1], nW, nL});
      pmos.push_back({tp[i][0], tp[i][2], tp[i][1], pW, pL});
    }
    status_.write(StatusMessage::Main, std::string(x ? "Xor" : "Xnor") + " into device for " +
                                           gen_.database()->layers[kDiffn].name);
  } else if (special == 3 || special == 4) {
    outNode = addNode(ids[0]);
    const int data = addNode(ids[1]);
    const int gate = addNode(ids[2]);
    isInput_[static_cast<std::size_t>(gate)] = gate > 1;
    // passSlot_ makes layout leave column 0 empty for the data strap; passData_ is the node that
    // strap carries.
    passSlot_ = 1, passData_ = data;
    auto& list = special == 3 ? nmos : pmos;
    // Only one list gets the device, so layout finds no device in the other row of that column.
    list.push_back({gate, data, outNode, special == 3 ? nW : pW, special == 3 ? nL : pL});
  } else {
    // With an inverter after it, the network drives an internal node named "n" plus the output
    // name, and the inverter drives the real output.
    const int out0 = addNode(needInv ? "n" + ids[0] : ids[0]);
    std::vector<int> idNodes{out0};
    for (std::size_t k = 1; k < ids.size(); ++k) {
      const int n = addNode(ids[k]);
      if (n > 1) isInput_[static_cast<std::size_t>(n)] = true;
      idNodes.push_back(n);
    }
    std::string rhs = eq.substr(eq.find('=') + 1);
    // The leading tilde is implied by the network's own inversion and becomes no token.
    if (!rhs.empty() && rhs[0] == '~') rhs.erase(0, 1);
    // Each identifier becomes "(", name, ")" inside one outer pair, and commas are dropped: "a&b"
    // gives ( ( a ) & ( b ) ).
    std::vector<std::string> tokens{"("};
    for (std::size_t i = 0; i < rhs.size();) {
      if (identChar(rhs[i])) {
        std::size_t j = i;
        while (j < rhs.size() && identChar(rhs[j])) ++j;
        tokens.insert(tokens.end(), {"(", rhs.substr(i, j - i), ")"});
        i = j;
      } else {
        if (rhs[i] != ',') tokens.emplace_back(1, rhs[i]);
        ++i;
      }
    }
    tokens.emplace_back(")");
    nmos.resize(inputs), pmos.resize(inputs);
    for (std::size_t k = 0; k < inputs; ++k) {
      // Device k is gated by input k + 1 of idNodes; both ends start at ground until buildNetwork
      // sets them.
      nmos[k] = {idNodes[k + 1], 0, 0, nW, nL};
      pmos[k] = {idNodes[k + 1], 0, 0, pW, pL};
    }
    buildNetwork(tokens, idNodes, false, out0, nmos);
    buildNetwork(tokens, idNodes, true, out0, pmos);
    // orderForDiffusion treats "|" as a parallel join, which for the p network is the equation's
    // "&", so the p network gets the swapped tokens.
    std::vector<std::string> dual = tokens;
    for (std::string& s : dual) s = s == "&" ? "|" : s == "|" ? "&" : s;
    orderForDiffusion(tokens, nmos, 0, static_cast<int>(inputs) - 1);
    orderForDiffusion(dual, pmos, 0, static_cast<int>(inputs) - 1);
    status_.write(StatusMessage::Main, "Dev:" + terminalsText(nmos));
    outNode = out0;
    if (needInv) {
      inverter = true;
      firstOut = out0;
      outNode = addNode(ids[0]);
      // The inverter devices come last, so layout puts them in the rightmost column, next to the
      // output strap at xo.
      nmos.push_back({out0, 0, outNode, nW, nL});
      pmos.push_back({out0, 1, outNode, pW, pL});
    }
  }
  // Series junctions add internal nodes after the earlier size estimate, so the node count is
  // checked again before anything is drawn.
  if (static_cast<int>(nodes.size()) > kMaxCellNodes) {
    reason = "too many devices";
    return 6;
  }
  LayoutDatabase* db = gen_.database();
  // Box and failure counts are sampled before layout so the result fields report only this cell's
  // share.
  const int before = db ? db->boxCount() : 0;
  const int failuresBefore = grid_.routingFailures;
  layout(ids[0], outNode, firstOut);
  status_.write(StatusMessage::Main, inverter ? "Add inverter" : "Compiler : no inverter");
  routingFailures = grid_.routingFailures - failuresBefore;
  boxesAdded = db ? db->boxCount() - before : 0;
  tableFull = gen_.status() == GenStatus::TableFull || (db && db->lastError == kErrBoxTableFull);
  return 0;
}

void CellCompiler::layout(const std::string& outputName, int outNode, int firstOut) {
  const TechnologyRules& t = gen_.tech();
  LayoutDatabase* db = gen_.database();
  // Geometry is in lambda on grid pitch q; a pad centred at y spans y - h to y - h + wc.
  const std::int64_t q = grid_.pitch();
  const std::int64_t wc = std::max<std::int32_t>(1, t.contactPadSize), h = wc / 2;
  // One past the larger of rules R202 and R205; it is the gap kept between the n diffusion and the
  // ground tie in rn below.
  const std::int64_t sDiff = std::max({t.rule(R202), t.rule(R205)}) + 1;
  // The tie is at least a pad wide and its square reaches rule R210: R210 = 30 with wc = 4 gives
  // 6.
  const std::int64_t tieSide = std::max<std::int64_t>(wc, ceilSqrt(t.rule(R210)));
  const std::int64_t tieHalf = (tieSide + 1) / 2;
  gen_.clearStatus();

  // columns: n and p device of each (pass cells start with an empty slot)
  const std::size_t cols = std::max(nmos.size(), pmos.size()) + static_cast<std::size_t>(passSlot_);
  // nAt and pAt map a column to its device, or to nullptr for the pass slot and for columns past
  // the shorter list.
  auto nAt = [&](std::size_t j) -> const CellDevice* {
    if (j < static_cast<std::size_t>(passSlot_)) return nullptr;
    const std::size_t k = j - static_cast<std::size_t>(passSlot_);
    return k < nmos.size() ? &nmos[k] : nullptr;
  };
  auto pAt = [&](std::size_t j) -> const CellDevice* {
    if (j < static_cast<std::size_t>(passSlot_)) return nullptr;
    const std::size_t k = j - static_cast<std::size_t>(passSlot_);
    return k < pmos.size() ? &pmos[k] : nullptr;
  };
  std::int64_t maxL = t.rule(R302), maxWn = wc, maxWp = wc;
  for (const auto& d : nmos) maxL = std::max<std::int64_t>(maxL, d.l), maxWn = std::max<std::int64_t>(maxWn, d.w);
  for (const auto& d : pmos) maxL = std::max<std::int64_t>(maxL, d.l), maxWp = std::max<std::int64_t>(maxWp, d.w);
  // two tracks per column at least: a diffusion terminal and a gate each on a track
  const std::int64_t clear = maxL + wc + 2 * std::max(t.rule(R406), t.rule(R404)) + 2;
  // Column pitch: clear rounded up to a multiple of two pitches and at least 2q, so C / 2 is whole
  // pitches and each gate lands on a track. Clear 23 with q 8 gives C = 32.
  const std::int64_t C = 2 * q * std::max<std::int64_t>(1, ceilDiv(clear, 2 * q));
  const std::int64_t x0 = floorTo(originX, q);
  std::vector<std::int64_t> colX(cols);
  // Columns whose n pair and p pair share the node at their common edge abut, so their diffusions
  // merge; otherwise a 2q gap separates them. The column after a pass slot always abuts.
  for (std::size_t j = 0; j < cols; ++j) {
    if (j == 0) { colX[j] = x0; continue; }
    bool share = true;
    for (const auto& pair : {std::pair{nAt(j - 1), nAt(j)}, std::pair{pAt(j - 1), pAt(j)}})
      if (pair.first && pair.second && pair.first->right != pair.second->left) share = false;
    if (j == static_cast<std::size_t>(passSlot_)) share = true;
    colX[j] = colX[j - 1] + C + (share ? 0 : 2 * q);
  }
  // xl ends the last column; xo, one pitch further, holds the output strap and both ties, and xr
  // is the cell's right edge.
  const std::int64_t xl = colX[cols - 1] + C, xo = xl + q, xr = xo + q;
  const auto gx = [&](std::size_t j) { return colX[j] + C / 2; };

  // rows (grid indices): ground rail, n terminals, four channels, p terminals, supply rail
  const std::int64_t ys = floorTo(groundY, q);
  // rn is the lowest row where an n diffusion of height maxWn, top at nTop, clears the ground tie
  // by sDiff + 1.
  std::int64_t rn = ceilDiv(ys + tieHalf + sDiff + 1 + maxWn - (wc - h), q);
  rn = std::max(rn, ys / q + 2);  // a track under the n row
  const std::int64_t nTop = rn * q - h + wc;
  // The channel row rc is the second of the four rows between rn and rp.
  const std::int64_t rc = rn + 2, rp = rn + 5;
  const std::int64_t pBottom = rp * q - h, pTop = pBottom + maxWp;
  // The supply row clears the p diffusion and its tie and lies above rp; supplyY floored to the
  // grid can only raise it.
  std::int64_t rs = std::max(ceilDiv(pTop + sDiff + tieHalf, q), rp + 1);
  rs = std::max<std::int64_t>(rs, floorTo(supplyY, q) / q);
  const std::int64_t yd = rs * q;
  railGround = static_cast<std::int32_t>(ys), railSupply = static_cast<std::int32_t>(yd);
  const bool stacked = t.rule(R603) == 0;
  // Gate contacts sit one pitch outside the rails. When rule R603 is zero the via rows coincide
  // with them; otherwise the vias sit one pitch further out and a metal wire joins each contact to
  // its via.
  const std::int64_t gL = ys - q, gU = yd + q;
  const std::int64_t vL = stacked ? gL : gL - q, vU = stacked ? gU : gU + q;

  // area-safe pads (an isolated plate must meet the layer's area rule)
  const auto pad = [&](int layer, std::int64_t x, std::int64_t y) {
    // The side meets the layer's width rule and area rule at once: width 3 and area 10 give 4.
    const std::int64_t s = std::max<std::int64_t>({widthRuleOf(t, layer), ceilSqrt(areaRuleOf(t, layer)), 1});
    grid_.addMarked(x - s / 2, y - s / 2, x - s / 2 + s, y - s / 2 + s, layer);
  };
  const auto via = [&](std::int64_t x, std::int64_t y) {
    grid_.addContact(x, y, kMetal2);
    pad(kMetal, x, y);
    pad(kMetal2, x, y);
  };

  // rails and ties
  grid_.addMarked(x0 - q / 2, ys - h, xr + q / 2, ys - h + wc, kMetal);
  grid_.addMarked(x0 - q / 2, yd - h, xr + q / 2, yd - h + wc, kMetal);
  grid_.addContact(xo, ys, kDiffp);
  grid_.addMarked(xo - tieSide / 2, ys - tieSide / 2, xo - tieSide / 2 + tieSide, ys - tieSide / 2 + tieSide, kDiffp);
  grid_.addContact(xo, yd, kDiffn);
  grid_.addMarked(xo - tieSide / 2, yd - tieSide / 2, xo - tieSide / 2 + tieSide, yd - tieSide / 2 + tieSide, kDiffn);
  // the well
  const std::int64_t wellLeft = x0 - h - t.rule(R203);
  const std::int64_t wellRight = std::max({xl + wc - h + t.rule(R203), xo + tieHalf + t.rule(R207), xr});
  const std::int64_t wellTop = std::max(pTop + t.rule(R203), yd + tieHalf + t.rule(R207));
  gen_.put(wellLeft, pBottom - t.rule(R203), wellRight, wellTop, kNwell);

  // diffusion, gates
  for (std::size_t j = 0; j < cols; ++j) {
    const CellDevice* n = nAt(j);
    const CellDevice* p = pAt(j);
    // Diffusion spans the column's left terminal to its right one plus a pad, so abutting columns
    // form one strip.
    if (n) grid_.addMarked(colX[j] - h, nTop - n->w, colX[j] + C + wc - h, nTop, kDiffn);
    if (p) grid_.addMarked(colX[j] - h, pBottom, colX[j] + C + wc - h, pBottom + p->w, kDiffp);
    if (!n && !p) continue;
    const int g = n ? n->gate : p->gate;
    const std::int64_t L = std::max(n ? n->l : 0, p ? p->l : 0);
    const std::int64_t x = gx(j);
    // Gates on inputs or rails run poly across both rows to the contact rows outside the rails. A
    // gate on an internal node covers only its devices plus rule R307; with no device in one row
    // it reaches the channel row, where its contact goes later.
    const bool input = g <= 1 || isInput_[static_cast<std::size_t>(g)];
    const std::int64_t lo = input ? gL : (n ? nTop - n->w - t.rule(R307) : rc * q - h);
    const std::int64_t hi = input ? gU : (p ? pBottom + p->w + t.rule(R307) : rc * q - h + wc);
    grid_.addMarked(x - L / 2, lo, x - L / 2 + L, hi, kPoly);
    if (!input) continue;
    if (g == 1) {  // tied high: a strap from the upper contact to the supply rail
      grid_.addContact(x, gU, kPoly);
      grid_.StraightWire(static_cast<std::int32_t>(x), static_cast<std::int32_t>(gU), kMetal, kMetal,
                         static_cast<std::int32_t>(yd), static_cast<std::int32_t>(x));
      continue;
    }
    if (g == 0) {
      grid_.addContact(x, gL, kPoly);
      grid_.StraightWire(static_cast<std::int32_t>(x), static_cast<std::int32_t>(gL), kMetal, kMetal,
                         static_cast<std::int32_t>(ys), static_cast<std::int32_t>(x));
      continue;
    }
    // An input gets contacts and vias at both ends and one terminal spanning vL to vU, registered
    // with the grid and kept in terminals.
    for (const std::int64_t y : {gL, gU}) {
      grid_.addContact(x, y, kPoly);
      pad(kMetal, x, y);
    }
    if (!stacked) {
      grid_.StraightWire(static_cast<std::int32_t>(x), static_cast<std::int32_t>(gL), kMetal, kMetal,
                         static_cast<std::int32_t>(vL), static_cast<std::int32_t>(x));
      grid_.StraightWire(static_cast<std::int32_t>(x), static_cast<std::int32_t>(gU), kMetal, kMetal,
                         static_cast<std::int32_t>(vU), static_cast<std::int32_t>(x));
    }
    via(x, vL);
    via(x, vU);
    const std::string& name = nodes[static_cast<std::size_t>(g)];
    grid_.RegisterTerminal(static_cast<std::int32_t>(x), static_cast<std::int32_t>(vL),
                           static_cast<std::int32_t>(vU), name);
    terminals.push_back({name, static_cast<std::int32_t>(x), static_cast<std::int32_t>(vL),
                         static_cast<std::int32_t>(vU), false});
    if (labelOption == 1 && db) db->addLabel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(nTop + 1), name);
  }

  // a metal2 strap: the output's (and a pass device's data input)
  const auto strap = [&](std::int64_t x, const std::string& name, bool isOutput) {
    // Rule R701 rounded up to even so the strap centres on x: 3 gives 4.
    const std::int64_t wv = 2 * ((t.rule(R701) + 1) / 2);
    grid_.addMarked(x - wv / 2, vL - wv / 2, x + wv / 2, vU + wv / 2, kMetal2);
    via(x, vL);
    via(x, vU);
    // The channel-row contact is where the output or data net's route ends.
    grid_.addContact(x, rc * q, kMetal2);
    grid_.RegisterTerminal(static_cast<std::int32_t>(x), static_cast<std::int32_t>(vL),
                           static_cast<std::int32_t>(vU), name);
    terminals.push_back({name, static_cast<std::int32_t>(x), static_cast<std::int32_t>(vL),
                         static_cast<std::int32_t>(vU), false});
    if (!db) return;
    std::string text;
    if (labelOption == 1) text = name;
    else if (labelOption == 2 && isOutput) {
      const std::string full = instance.empty() ? name : instance + "_" + name;
      if (full.size() > 3 && full.back() != '$') text = full;
    }
    if (!text.empty()) db->addLabel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(vU), text);
  };
  // No output strap when the output resolves to a rail; the data strap uses the empty column 0.
  if (outNode > 1) strap(xo, outputName, true);
  if (passData_ > 1) strap(gx(0), nodes[static_cast<std::size_t>(passData_)], false);

  // terminal points of every node: (x, grid row)
  struct Point {
    std::int64_t x, row;
  };
  const std::size_t nodeCount = nodes.size();
  std::vector<std::vector<Point>> nPts(nodeCount), pPts(nodeCount);
  // One point per x, so the shared terminal of abutting columns appears once.
  const auto addPt = [](std::vector<Point>& v, std::int64_t x, std::int64_t row) {
    for (const Point& p : v)
      if (p.x == x) return;
    v.push_back({x, row});
  };
  for (std::size_t j = 0; j < cols; ++j) {
    if (const CellDevice* n = nAt(j)) {
      addPt(nPts[static_cast<std::size_t>(n->left)], colX[j], rn);
      addPt(nPts[static_cast<std::size_t>(n->right)], colX[j] + C, rn);
    }
  }
  // n points go left to right and p points right to left, so in a node's stop list the hop from
  // the n row to the p row joins each row's rightmost point.
  for (std::size_t j = cols; j-- > 0;) {
    if (const CellDevice* p = pAt(j)) {
      addPt(pPts[static_cast<std::size_t>(p->right)], colX[j] + C, rp);
      addPt(pPts[static_cast<std::size_t>(p->left)], colX[j], rp);
    }
  }
  // which columns hold a gate on a node that is also a terminal
  std::vector<std::int64_t> gateContact(nodeCount, -1);
  // For each internal node that gates a device and also has diffusion terminals, only the first
  // gating column counts; rail gates are skipped.
  for (std::size_t j = 0; j < cols; ++j) {
    const CellDevice* d = nAt(j) ? nAt(j) : pAt(j);
    if (!d || d->gate <= 1) continue;
    const auto g = static_cast<std::size_t>(d->gate);
    if (gateContact[g] < 0 && (!nPts[g].empty() || !pPts[g].empty())) gateContact[g] = gx(j);
  }
  (void)firstOut;

  // supply connections: diffusion contacts dropped straight to the rails
  const auto drop = [&](const Point& pt, bool nRow, int node) {
    const int kind = nRow ? kDiffn : kDiffp;
    grid_.addContact(pt.x, pt.row * q, kind);
    const bool down = node == 0;
    // a drop across the other row is only free where that row has no terminal
    if (nRow != down) {
      const auto& other = nRow ? pPts : nPts;
      for (const auto& list : other)
        for (const Point& o : list)
          if (o.x == pt.x) {
            // The contact stays but the wire is skipped, and the drop counts as a routing failure.
            ++grid_.routingFailures;
            return;
          }
    }
    grid_.StraightWire(static_cast<std::int32_t>(pt.x), static_cast<std::int32_t>(pt.row * q), kMetal, kMetal,
                       static_cast<std::int32_t>(down ? ys : yd), static_cast<std::int32_t>(pt.x));
  };
  for (int node = 0; node <= 1; ++node) {
    for (const Point& pt : nPts[static_cast<std::size_t>(node)]) drop(pt, true, node);
    for (const Point& pt : pPts[static_cast<std::size_t>(node)]) drop(pt, false, node);
  }

  // internal nodes through the channels between the rows
  grid_.setWindow(static_cast<int>(colX[0] / q) - 1, static_cast<int>(ys / q + 1), static_cast<int>(xo / q),
                  static_cast<int>(rs - 1));
  // nets between diffusions first: the gate contacts and straps of the
  // others sit in the channels, where a net can still go round
  std::vector<std::size_t> order;
  // Pass 0 takes nodes with no channel stop, pass 1 the rest; rails 0 and 1 are excluded.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t node = 2; node < nodeCount; ++node) {
      const bool channel = gateContact[node] >= 0 || static_cast<int>(node) == outNode ||
                           static_cast<int>(node) == passData_;
      if (channel == (pass == 1)) order.push_back(node);
    }
  for (const std::size_t node : order) {
    struct Stop {
      Point pt;
      int row;  // 0 n, 1 p, 2 channel
    };
    std::vector<Stop> stops;
    for (const Point& p : nPts[node]) stops.push_back({p, 0});
    for (const Point& p : pPts[node]) stops.push_back({p, 1});
    if (gateContact[node] >= 0) {
      grid_.addContact(gateContact[node], rc * q, kPoly);
      stops.push_back({{gateContact[node], rc}, 2});
    }
    if (static_cast<int>(node) == outNode) stops.push_back({{xo, rc}, 2});
    if (static_cast<int>(node) == passData_) stops.push_back({{gx(0), rc}, 2});
    // A node with a single stop has nothing to connect.
    if (stops.size() < 2) continue;
    for (const Stop& s : stops)
      if (s.row < 2) {
        grid_.addContact(s.pt.x, s.pt.row * q, s.row == 0 ? kDiffn : kDiffp);
        pad(kMetal, s.pt.x, s.pt.row * q);
      }
    // Stops are joined pairwise in list order under one net: n points, then p points, then channel
    // stops.
    const int net = grid_.newNet();
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      const Stop& a = stops[i];
      const Stop& b = stops[i + 1];
      // n pairs stay at or below their row (over the diffusion), p pairs at or above
      const int mode = a.row == 0 && b.row == 0 ? 1 : a.row == 1 && b.row == 1 ? 0 : 2;
      // Routing works in grid units: x divided by q, and y as a row index.
      const int ax = static_cast<int>(a.pt.x / q), ay = static_cast<int>(a.pt.row);
      const int bx = static_cast<int>(b.pt.x / q), by = static_cast<int>(b.pt.row);
      if (grid_.GridRoute(ax, ay, kMetal, bx, by, kMetal, mode, net)) continue;
      // blocked on its own side of the row: through the channels, counted once
      if (mode != 2) {
        --grid_.routingFailures;
        grid_.GridRoute(ax, ay, kMetal, bx, by, kMetal, 2, net);
      }
    }
  }
  grid_.clearWindow();

  // Rail labels are placed once, 5 in from the cell's ends, until the caller resets
  // railLabelsPlaced.
  if (db && labelOption != 0 && railLabels && !railLabelsPlaced) {
    db->addLabel(static_cast<std::int32_t>(x0 + 5), static_cast<std::int32_t>(ys), "vss", kLabelGround, t.vdd,
                 t.vddHigh);
    db->addLabel(static_cast<std::int32_t>(xr - 5), static_cast<std::int32_t>(yd), "vdd", kLabelSupply, t.vdd,
                 t.vddHigh);
    railLabelsPlaced = true;
  }
  // originX moves to the right edge, so the next compiled cell starts where this one ends.
  cellWidth = static_cast<std::int32_t>(xr - x0);
  originX = static_cast<std::int32_t>(xr);
  status_.write(StatusMessage::Main, "N:" + terminalsText(nmos) + " P:" + terminalsText(pmos));
}

}  // namespace quill
