/*
 * Answers questions about a point or a node from the layout boxes and the extracted circuit. It
 * walks the interconnect from a point, picks the node and transistor under the cursor, fills the
 * properties and device pages, lists labels and symbols, encodes option box values and colours the
 * crosstalk and delay maps. All of them share box state: 0 is a dead box, 1 is drawn normally, 2
 * is dimmed and 3 is coloured by a map, and clearHighlighting returns 2 and 3 to 1. Labels use
 * active the same way, and listIndex ties a label to its 1-based row in the navigator list
 * returned.
 */
#include "verify/NodeAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/BoxQuery.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "platform/StatusMessage.h"
#include "verify/ExtractGeometry.h"
#include "verify/NetAnalysis.h"

namespace quill {

namespace {

constexpr Colour kDimColour = 0x808080;

std::string num(long long v) { return std::to_string(v); }
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Every loop below skips boxes with state 0.
bool live(const LayoutBox& b) { return b.state != 0; }

// The box is grown by d on every side; 64-bit arithmetic keeps coordinates near the int limits
// from overflowing when d is added.
bool underPoint(const LayoutBox& b, int x, int y, int d) {
  const Rect r = normalisedRectOf(b);
  return std::int64_t{r.x1} - d <= x && x <= std::int64_t{r.x2} + d && std::int64_t{r.y1} - d <= y &&
         y <= std::int64_t{r.y2} + d;
}

bool isDiffusion(int layer) { return layer == kDiffp || layer == kDiffn; }
bool isMetal(int layer) {
  for (int k = 1; k <= 6; ++k)
    if (layer == metalLayer(k)) return true;
  return false;
}

// Dims with state 2, which clearHighlighting returns to 1, and the grey colour.
void dim(LayoutBox& b) {
  b.state = 2;
  b.colour = kDimColour;
}

// the node's live boxes normal, the rest dimmed (keep: also left normal)
template <class Keep>
void highlightNode(LayoutDatabase& db, int node, Keep keep) {
  // Dead boxes are left as they are; keep lets a caller leave extra layers lit, as
  // showCrosstalkNode does with the wells.
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& cb = std::as_const(db).box(p);
    if (!live(cb)) continue;
    LayoutBox& b = db.box(p);
    if (b.node == node || keep(b)) b.state = 1;
    else dim(b);
  }
}

// Includes the coupling total; nodeProperties subtracts junction and gate capacitance from this
// sum for its metal figure.
double capacitanceOf(const CircuitNode& n) { return n.capacitance + n.couplingTotal; }
// Summed in 64 bits so four large int resistances cannot overflow.
std::int64_t resistanceOf(const CircuitNode& n) {
  return std::int64_t{n.rMetal} + n.rPoly + n.rVia + n.rDiffusion;
}

}  // namespace

// Grid steps above 25 give 3, steps of 11 to 25 give 1, and smaller steps give 0.
int pickTolerance(int lambdaGridStep) {
  if (lambdaGridStep > 25) return 3;
  if (lambdaGridStep >= 11) return 1;
  return 0;
}

// Only states 2 and 3 return to 1, so dead boxes stay dead; every label also loses its listIndex,
// and symbols with active 2 return to 1.
void clearHighlighting(LayoutDatabase& db) {
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& b = std::as_const(db).box(p);
    if (b.state == 2 || b.state == 3) db.box(p).state = 1;
  }
  for (int i = 1; i <= db.labelCount(); ++i) {
    LayoutLabel& l = db.label(i);
    if (l.active == 2 || l.active == 3) l.active = 1;
    l.listIndex = 0;
  }
  for (int i = 1; i <= db.rlcCount(); ++i)
    if (db.rlc(i).active == 2) db.rlc(i).active = 1;
}

// ---- the interconnect walk

InterconnectResult searchInterconnect(LayoutDatabase& db, const TechnologyRules& tech, ExtractedCircuit& circuit,
                                      int x, int y, const InterconnectSettings& s) {
  InterconnectResult res;
  res.x = x;
  res.y = y;
  // Each message is kept in statusTexts and as the last message, and is also sent to the status
  // line when one is given; progress messages use its progress call.
  auto say = [&](const std::string& text, bool progress = false) {
    res.statusTexts.push_back(text);
    res.message = text;
    if (s.status) {
      if (progress) s.status->progress(StatusMessage::Main, text);
      else s.status->write(StatusMessage::Main, text);
    }
  };
  const std::string at = num(x) + "," + num(y);
  say("Search interconnect at location " + at);

  // Compacting and sorting renumber the boxes, so every index used from here on, including the
  // returned ones, refers to the new order.
  db.compactBoxes();
  db.sortByLayer();
  const int n = db.boxCount();
  int seed = 0;
  // Searching from the highest index makes the last box in layer order that contains the point the
  // seed; containment is closed, so edges count.
  for (int p = n; p >= 1 && seed == 0; --p) {
    const LayoutBox& b = std::as_const(db).box(p);
    if (live(b) && containsClosed(normalisedRectOf(b), x, y)) seed = p;
  }
  // Without a seed the circuit is left untouched and found stays false.
  if (seed == 0) {
    say("No interconnect found at " + at + ". Try again.");
    return res;
  }
  res.found = true;
  // The previous circuit is dropped only once a seed exists; the walk below overwrites every box's
  // node number.
  circuit.reset();

  // The snapshot is indexed by box number like the database, and the query finds boxes meeting a
  // given rectangle on chosen layers.
  const std::vector<BoxGeo> geo = snapshotBoxes(db);
  BoxQuery q;
  fillBoxQuery(q, geo);

  // the layers each layer walks into, diffp .. metal6 in layer order
  std::array<std::uint32_t, kLayerCount + 1> reach{};
  // reach[a] is the bit set of the layers from diffp to metal6 that layersConnect joins to layer
  // a; neighbour queries return only boxes on those layers.
  for (int a = 1; a <= kLayerCount; ++a)
    for (int l = kDiffp; l <= kMetal6; ++l)
      if (layersConnect(a, l)) reach[static_cast<std::size_t>(a)] |= layerBit(l);

  std::vector<std::uint8_t> marked(static_cast<std::size_t>(n) + 1, 0);
  const double perLambda2 = tech.capacitancePerLambda2, perLambda = tech.capacitancePerLambda;
  std::int64_t lastProgress = s.clock ? s.clock->milliseconds() : 0;
  // Every box reached is marked and recorded, but only followed boxes count toward the box total,
  // the length and the capacitance.
  auto mark = [&](int p, bool followed) {
    marked[static_cast<std::size_t>(p)] = 1;
    const BoxGeo& g = geo[static_cast<std::size_t>(p)];
    res.boxes.push_back({p, g.layer, g, followed});
    if (!followed) return;
    ++res.count;
    // Checked on counts 1, 65, 129 and so on. The first is always written; later ones are written
    // only once progressMs has passed since the last write, or on every check when there is no
    // clock.
    if (res.count % 64 == 1 && s.status) {
      // a status write lets the window run: only now and then on a long walk
      const std::int64_t now = s.clock ? s.clock->milliseconds() : 0;
      if (res.count == 1 || !s.clock || now - lastProgress >= s.progressMs) {
        lastProgress = now;
        say("Interconnect extraction : " + num(res.count) + " boxes", true);
      }
    }
    // Length grows by the longer side in lambda. A metal box adds its area times the layer's
    // surface value plus 2(w+h) times its perimeter value, each scaled by the technology; a 4 by
    // 10 box gives 40 and 28.
    const std::int64_t w = g.width(), h = g.height();
    res.lengthLambda += std::max(w, h);
    if (isMetal(g.layer)) {
      const LayerRecord& lr = db.layers[g.layer];
      res.capacitance += static_cast<double>(w * h) * lr.surfaceCapacitance * perLambda2 +
                         lr.perimeterCapacitance * perLambda * 2.0 * static_cast<double>(w + h);
    }
  };

  // The recursion of the walk, kept on an explicit stack: a frame is a box
  // and its neighbours still to visit, each tested when its turn comes, so
  // boxes are marked in exactly the order the recursion marks them.
  struct Frame {
    // box is the entered box, its neighbours occupy pending[start, end), and next is the one to
    // test at its turn.
    int box;
    std::size_t start, next, end;
  };
  std::vector<Frame> stack;
  std::vector<int> pending, hits, polys;
  auto enter = [&](int p) {
    mark(p, true);
    // Neighbours go onto the shared pending list; since frames finish last in, first out,
    // truncating back to start on pop removes exactly this frame's entries.
    const std::size_t start = pending.size();
    q.query(geo[static_cast<std::size_t>(p)], Meets::Closed, reach[geo[static_cast<std::size_t>(p)].layer], hits);
    pending.insert(pending.end(), hits.begin(), hits.end());
    stack.push_back({p, start, start, pending.size()});
  };
  enter(seed);
  StatusMessage* st = s.status;
  while (!stack.empty()) {
    // Stopping keeps the partial walk: the boxes marked so far are still lit and measured below.
    if (st && st->stopRequested()) {
      res.aborted = true;
      break;
    }
    Frame& f = stack.back();
    if (f.next == f.end) {
      pending.resize(f.start);
      stack.pop_back();
      continue;
    }
    const int j = pending[f.next++];
    // A neighbour marked meanwhile by a deeper frame is skipped at its turn, not when it was
    // found.
    if (marked[static_cast<std::size_t>(j)]) continue;
    const int from = geo[static_cast<std::size_t>(f.box)].layer;
    // From an n-well, diffusion or option box the neighbour is not entered. The poly over it is
    // recorded unfollowed and adds no length or capacitance, and the neighbour stays unmarked, so
    // another path may still enter it.
    if (from == kNwell || isDiffusion(from) || from == kOption) {
      // the walk stops at diffusion: only the poly over the neighbour shows
      q.query(geo[static_cast<std::size_t>(j)], Meets::Closed, layerBit(kPoly), polys);
      for (int pp : polys)
        if (!marked[static_cast<std::size_t>(pp)]) mark(pp, false);
      continue;
    }
    enter(j);
  }

  // the net normal, the rest dimmed; node 1 marks the net
  for (int p = 1; p <= n; ++p) {
    LayoutBox& b = db.box(p);
    const bool in = marked[static_cast<std::size_t>(p)] != 0;
    b.node = in ? 1 : -1;
    b.state = in ? 1 : 2;
    b.colour = kDimColour;
  }
  // Node 1 now stands for the walked net and -1 for every other box, so these numbers no longer
  // come from an extraction.
  db.extracted = false;

  // labels anchored on the net
  for (int i = 1; i <= db.labelCount(); ++i) {
    LayoutLabel& l = db.label(i);
    // Earlier label highlights are reset first, so only labels on this net end up with active 2.
    if (l.active == 2 || l.active == 3) l.active = 1;
    l.listIndex = 0;
    if (l.active == 0) continue;
    // A label belongs to the net when any marked box, followed or not, contains its anchor point.
    q.query(Rect{l.x, l.y, l.x, l.y}, Meets::Closed, BoxQuery::kAllTags, hits);
    const bool on = std::any_of(hits.begin(), hits.end(), [&](int p) { return marked[static_cast<std::size_t>(p)] != 0; });
    if (!on) continue;
    l.active = 2;
    res.rows.push_back({l.text + " (" + num(l.x) + "," + num(l.y) + ")", i, 0});
    l.listIndex = static_cast<int>(res.rows.size());
    res.labels.push_back(i);
  }

  // Lambda units times tech.lambda give micrometres.
  res.length = static_cast<double>(res.lengthLambda) * tech.lambda;
  res.labelLength = F(res.length, 5, 0) + " \xB5m";
  res.labelCapa = F(res.capacitance * 1e15, 5, 1) + " fF";
  // minimumNetLength only chooses the wording of the closing message.
  say("Interconnect at " + at + ": length=" + F(res.length, 1, 0) + " \xB5m" + ", capa = " +
      F(res.capacitance * 1e15, 1, 2) + " fF, " + num(res.count) + " boxes, " +
      (s.minimumNetLength > res.length ? "(length<" : "(length>") + num(s.minimumNetLength) + "\xB5m)");
  return res;
}

// ---- node pick

NodePick pickNode(const LayoutDatabase& db, const ExtractedCircuit& c, int x, int y, int d) {
  NodePick pick;
  bool poly = false, diffusion = false;
  // Scans from the highest index down, skipping dead boxes, option boxes, boxes on protected
  // layers and boxes more than d away.
  for (int p = db.boxCount(); p >= 1; --p) {
    const LayoutBox& b = db.box(p);
    if (!live(b) || b.layer == kOption || db.layers[b.layer].isProtected || !underPoint(b, x, y, d)) continue;
    // The first box found sets both box and node, and a later non-well box replaces an n-well
    // pick. A poly box then supplies the node but keeps the box, and a diffusion box takes the box
    // but keeps the node.
    if (pick.box == 0) {
      pick.box = p;
      pick.node = b.node;
    } else if (db.box(pick.box).layer == kNwell && b.layer != kNwell) {
      pick.box = p;
      pick.node = b.node;
    } else if (b.layer == kPoly) {
      pick.node = b.node;
    } else if (isDiffusion(b.layer)) {
      pick.box = p;
    }
    poly = poly || b.layer == kPoly;
    diffusion = diffusion || isDiffusion(b.layer);
  }
  // A transistor is looked for only with poly and diffusion both under the point. It must be the
  // first whose gate box is the picked box, n-channel table first, and entry 0 of a table is
  // skipped.
  if (poly && diffusion) {
    for (Polarity pol : {Polarity::N, Polarity::P}) {
      const auto& t = c.table(pol);
      for (int i = 1; i < static_cast<int>(t.size()) && !pick.device; ++i)
        if (t[static_cast<std::size_t>(i)].gateBox == pick.box) pick.device = DeviceRef{pol, i};
      if (pick.device) break;
    }
  }
  // With no node and no device, the pick starts over on option boxes alone and takes the
  // highest-numbered one under the point.
  if (pick.node < 0 && !pick.device) {
    pick = NodePick{};
    for (int p = db.boxCount(); p >= 1; --p) {
      const LayoutBox& b = db.box(p);
      if (live(b) && b.layer == kOption && underPoint(b, x, y, d)) {
        pick.box = p;
        pick.node = b.node;
        pick.optionBox = true;
        break;
      }
    }
  }
  return pick;
}

std::string labelKindWord(int kind) {
  switch (kind) {
    case kLabelSupply: return "supply";
    case kLabelHighSupply: return "high supply";
    case kLabelGround: return "ground";
    case kLabelPulse: return "pulse";
    case kLabelClock: return "clock";
    case kLabelSinus: return "sinus";
    case kLabelPwl: return "pwl";
    case kLabelMath: return "math";
    default: return "";
  }
}

// Kinds 0 and 1 show their level in thousandths of VDD, so levelHigh 500 with VDD 1.2 shows 0.6 V;
// kind 4 and unlisted kinds read "unknown".
std::string nodeKindText(const CircuitNode& n, double vdd) {
  switch (n.kind) {
    case 0: case 1: return F(n.levelHigh * vdd / 1000.0, 4, 3) + "V";
    case 2: return "ground";
    case 3: return "variable";
    case 5: return "pulse";
    case 6: return "clock";
    case 7: return "sinus";
    case 8: return "pwl";
    case 9: return "math";
    default: return "unknown";
  }
}

// The page for no node: zero values with their units, shown as not in simulation.
PropsPage emptyPropsPage() {
  PropsPage p;
  p.labelName = "Node ";
  p.labelProp = "Property: ";
  p.labelCapa = F(0, 4, 2) + " fF";
  p.labelRes = "0 ohm";
  p.labelLength = F(0, 1, 0) + " \xB5m";
  p.labelInductance = F(0, 3, 2) + " nH";
  p.visibleCaption = "Not in simu";
  return p;
}

PropsPage nodeProperties(const LayoutDatabase& db, const TechnologyRules& tech, const ExtractedCircuit& c, int i,
                         bool withBreakdown) {
  // An index outside 0..highestNode gives the empty page.
  if (i < 0 || i > c.highestNode()) return emptyPropsPage();
  const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
  PropsPage p;
  p.node = i;
  p.name = n.name;
  p.kind = n.kind;
  p.kindText = nodeKindText(n, tech.vdd);
  p.labelName = "Node " + quoted(n.name);
  p.labelProp = "Property: " + p.kindText;
  // Only visible value 2 counts as appearing in simulation.
  p.visibleDown = n.visible == 2;
  p.visibleCaption = p.visibleDown ? "Appear in simu" : "Not in simu";
  p.capacitance = capacitanceOf(n);
  p.length = n.length * tech.lambda;
  p.inductance = n.inductance;
  p.resistance = resistanceOf(n);
  p.editLabel = n.label;
  const std::string capa = F(p.capacitance * 1e15, 4, 2);
  const std::string nh = F(n.inductance * 1e9, 3, 2);
  const std::string len = F(p.length, 1, 0);
  p.labelCapa = capa + " fF";
  p.labelInductance = nh + " nH";
  p.labelLength = len + " \xB5m";
  p.labelRes = num(p.resistance) + " ohm";
  p.status = quoted(n.name) + " ," + p.kindText + "," + (p.visibleDown ? "visible" : "hidden") + ", " + "capa=" +
             capa + "fF, l=" + len + " \xB5m, " + "res=" + num(p.resistance) + " Ohm, n\xB0" + num(i) +
             (n.floating ? ", floating" : "") + ", L=" + nh + "nH";
  if (withBreakdown) {
    auto ff = [](double farad) { return F(farad * 1e15, 4, 2); };
    std::string res = num(p.resistance);
    // Pads the resistance to at least two characters.
    if (res.size() < 2) res.insert(0, 2 - res.size(), ' ');
    // The metal line is the displayed total less its junction and gate parts.
    p.breakdown = {"---Node Properties---",
                   "CAPA:(" + capa + "fF)",
                   ".Metal Capa:" + ff(p.capacitance - n.junctionCapacitance - n.gateCapacitance) + " fF",
                   ".Crosstalk :" + ff(n.couplingTotal) + " fF",
                   ".Diffusion :" + ff(n.junctionCapacitance) + " fF",
                   ".Gate :" + ff(n.gateCapacitance) + " fF",
                   "RESISTANCE:(" + res + "ohm)",
                   ".Metal Res:" + num(n.rMetal) + " Ohm",
                   ".Poly Res :" + num(n.rPoly) + " Ohm",
                   ".Cont/Via Res:" + num(n.rVia) + " Ohm",
                   ".Diff Res  :" + num(n.rDiffusion) + " Ohm",
                   "DELAY:",
                   ".Rise delay :" + F(n.riseDelay, 5, 3) + " ns",
                   ".Fall delay :" + F(n.fallDelay, 5, 3) + " ns",
                   "INDUCTANCE:",
                   ".L=" + nh + " nH"};
  }
  // Z0 and the LC frequency use the node's own capacitance without the coupling total, and Z0 is
  // set only when C is positive.
  const double C = n.capacitance, L = n.inductance;
  if (C > 0) {
    p.z0 = std::sqrt(L / C);
    p.labelZ0 = "Z0=" + F(*p.z0, 4, 1) + "ohm";
  }
  std::optional<double> f;
  if (C > 0 && L > 0) f = 1 / (2 * std::numbers::pi * std::sqrt(C * L));
  // Without a frequency, or at 10 GHz and above, the label reads fr>10GHz.
  p.labelLC = (!f || *f >= 1e10) ? "fr>10GHz" : "f(LC)=" + F(*f * 1e-6, 5, 1) + "MHz";
  p.resonance = f;
  // the last inductor symbol on the node sets the resonance
  int symbol = 0;
  // All symbols are scanned, so the last active inductor on either end of the node wins.
  for (int k = 1; k <= db.rlcCount(); ++k) {
    const RlcSymbol& r = db.rlc(k);
    if (r.active != 0 && r.kind == kRlcInductor && (r.node1 == i || r.node2 == i)) symbol = k;
  }
  if (symbol != 0) {
    const double value = db.rlc(symbol).value;  // nH
    // The value is in nH, hence the 1e-9. For example, 1 pF with 10 nH gives e = 1e-20 and about
    // 1.59 GHz, which replaces the label and resonance computed from the node's inductance.
    const double e = C * 1e-9 * value;
    if (e > 0) {
      const double fs = 1 / (2 * std::numbers::pi * std::sqrt(e));
      const std::string mhz = F(fs * 1e-6, 5, 1);
      if (withBreakdown) {
        p.breakdown.push_back("RESONNANCE:");
        p.breakdown.push_back(".freq=" + mhz + "MHz");
        p.breakdown.push_back(".L=" + F(value, 5, 1) + "nH");
      }
      p.labelLC = "f(LC)=" + mhz + "MHz";
      p.resonance = fs;
    }
  }
  return p;
}

// ---- "Device" page

namespace {
// Builds one device row: FN/FP names a floating-gate device and N/P any other, followed by W and L
// in micrometres and in lambda, then a kind cell.
DeviceRow deviceRow(const LayoutDatabase& db, const TechnologyRules& tech, Polarity pol, int k, const MosDevice& d) {
  DeviceRow r;
  r.ref = {pol, k};
  const bool n = pol == Polarity::N;
  const bool fg = d.floatingGateBox != 0;
  r.cells[0] = std::string(fg ? (n ? "FN" : "FP") : (n ? "N " : "P ")) + num(k);
  r.w = d.width * tech.lambda;
  r.l = d.length * tech.lambda;
  r.wLambda = d.width;
  r.lLambda = d.length;
  r.cells[1] = F(r.w, 1, 3);
  r.cells[2] = F(r.l, 1, 3);
  r.cells[3] = num(d.width);
  r.cells[4] = num(d.length);
  if (n && fg) {
    // An index past the box count reads as 0; dividing by 20 gives the percentage shown, so values
    // under 20 read "no e-".
    const int charge = d.floatingGateBox <= db.boxCount() ? db.box(d.floatingGateBox).value : 0;
    const int share = charge / 20;
    r.cells[5] = share == 0 ? std::string("no e-") : num(share) + "% e-";
  } else {
    // Variants above 3 use the name at index 3.
    r.cells[5] = tech.mosKindNames[std::min<std::size_t>(d.variant, 3)];
  }
  return r;
}
}  // namespace

DevicePage devicePage(const LayoutDatabase& db, const TechnologyRules& tech, ExtractedCircuit& c, int node,
                      int pickedBox) {
  DevicePage page;
  // Every listRow is cleared first, so only devices on this page keep a row number.
  for (Polarity pol : {Polarity::N, Polarity::P})
    for (MosDevice& d : c.table(pol)) d.listRow = 0;
  for (Polarity pol : {Polarity::N, Polarity::P}) {
    auto& t = c.table(pol);
    for (int k = 1; k < static_cast<int>(t.size()); ++k) {
      MosDevice& d = t[static_cast<std::size_t>(k)];
      // A negative node lists every device; otherwise a device is listed only if the node is on
      // its gate or either terminal.
      if (node >= 0 && d.gate != node && d.nodeA != node && d.nodeB != node) continue;
      page.rows.push_back(deviceRow(db, tech, pol, k, d));
      d.listRow = static_cast<int>(page.rows.size());
      // listRow is 1-based and selected is 0-based, taken from the first listed device whose gate
      // box is the picked box.
      if (pickedBox != 0 && d.gateBox == pickedBox && page.selected < 0) page.selected = d.listRow - 1;
    }
  }
  return page;
}

std::string locateDeviceText(const DeviceRow& r) {
  return std::string(r.ref.polarity == Polarity::N ? "Locate n-channel " : "Locate p-channel ") + r.cells[0] +
         ",W=" + r.cells[1] + ",L=" + r.cells[2] + "\xB5m" + "(" + r.cells[3] + "x" + r.cells[4] + "lambda)";
}

// ---- node view

NodeView viewNode(LayoutDatabase& db, const TechnologyRules& tech, ExtractedCircuit& c, int x, int y, int tolerance) {
  NodeView v;
  v.x = x;
  v.y = y;
  // Clearing first makes each view start from the normal drawing.
  clearHighlighting(db);
  auto say = [&](const std::string& t) {
    v.statusTexts.push_back(t);
    v.message = t;
  };
  say("View node at " + num(x) + "," + num(y));
  v.pick = pickNode(db, c, x, y, tolerance);
  // When nothing is picked, the result has the empty page, found stays false and the layout is
  // left as cleared.
  if (!v.pick.found()) {
    v.props = emptyPropsPage();
    return v;
  }
  v.found = true;
  const int node = v.pick.node;
  // Live boxes off the node are dimmed with colour 0, not the grey used elsewhere.
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& b = std::as_const(db).box(p);
    if (live(b) && b.node != node) {
      LayoutBox& w = db.box(p);
      w.state = 2;
      w.colour = 0;
    }
  }
  // Labels are listed only for a real node; each gets active 2 and listIndex set to its 1-based
  // row.
  if (node >= 0) {
    for (int i = 1; i <= db.labelCount(); ++i) {
      LayoutLabel& l = db.label(i);
      if (l.active == 0 || l.node != node) continue;
      v.rows.push_back({l.text + (l.visibleInSimulation ? ", visible " : "") + ", " + labelKindWord(l.kind), i, 0});
      l.active = 2;
      l.listIndex = static_cast<int>(v.rows.size());
    }
  }
  v.props = nodeProperties(db, tech, c, node, true);
  // Breakdown lines follow the labels as rows tied to no label or symbol.
  for (const std::string& r : v.props.breakdown) v.rows.push_back({r, 0, 0});
  if (v.props.node >= 0) say(v.props.status);
  // Passing -2 for a box without a node makes devicePage list every device.
  v.devices = devicePage(db, tech, c, node >= 0 ? node : -2, v.pick.box);
  const LayoutBox& b = db.box(v.pick.box);
  say("Cursor at " + db.layers[b.layer].name + " box, node " + num(node) + ", n\xB0 " + num(v.pick.box) +
      ", opt=" + num(b.value));
  // Reports each transistor whose gate box is the picked box, from both tables.
  for (Polarity pol : {Polarity::N, Polarity::P}) {
    const auto& t = c.table(pol);
    for (int i = 1; i < static_cast<int>(t.size()); ++i) {
      const MosDevice& d = t[static_cast<std::size_t>(i)];
      if (d.gateBox != v.pick.box) continue;
      say(std::string(pol == Polarity::N ? "There is the nMOS[" : "There is the pMOS[") + num(i) +
          "] W=" + F(d.width * tech.lambda, 5, 3) + ", L=" + F(d.length * tech.lambda, 5, 3) + "\xB5m(" +
          num(d.width) + "x" + num(d.length) + " lambda) here.");
    }
  }
  return v;
}

std::vector<NavigatorRow> labelList(LayoutDatabase& db) {
  // Labels are compacted first, so the rows carry the new indices.
  db.compactLabels();
  std::vector<NavigatorRow> rows{{"---Label List-------", 0, 0}};
  for (int i = 1; i <= db.labelCount(); ++i) {
    LayoutLabel& l = db.label(i);
    l.listIndex = 0;
    if (l.active == 0) continue;
    rows.push_back({l.text + ", " + labelKindWord(l.kind), i, 0});
    // listIndex counts the heading row, so the first label listed gets 2.
    l.listIndex = static_cast<int>(rows.size());
  }
  for (int k = 1; k <= db.rlcCount(); ++k) {
    const RlcSymbol& r = db.rlc(k);
    if (r.active == 0) continue;
    // Any kind other than resistor or inductor is listed as a capacitor; symbol rows carry their
    // index in the third field and 0 as label.
    const char* word = r.kind == kRlcResistor ? "Res " : r.kind == kRlcInductor ? "Self " : "Capa ";
    rows.push_back({word + r.text, 0, k});
  }
  return rows;
}

// ---- option boxes

OptionFlags decodeOptionValue(std::int32_t value) {
  OptionFlags f;
  // Only a single MOS bit maps to a kind, with 1, 2 and 4 giving kinds 1 to 3; no bit or several
  // bits give kind 0.
  switch (value & kOptionMosSet) {
    case 1: f.mosKind = 1; break;
    case 2: f.mosKind = 2; break;
    case 4: f.mosKind = 3; break;
    default: f.mosKind = 0; break;
  }
  f.dram = (value & kOptionDram) != 0;
  f.noSalicide = (value & kOptionNoSalicide) != 0;
  f.diode = (value & kOptionDiode) != 0;
  f.fram = (value & kOptionFram) != 0;
  f.framDown = (value & kOptionFramDown) != 0;
  return f;
}

// Inverts decodeOptionValue, except that the FRAM and DRAM bits are written only when the
// technology has them, and FRAM-down only with FRAM. For example, mosKind 3 adds 4, which decodes
// back to 3.
std::int32_t encodeOptionValue(const OptionFlags& f, const TechnologyRules& tech) {
  std::int32_t v = 0;
  const bool fram = f.fram && tech.embeddedFram;
  if (fram) v += kOptionFram;
  if (fram && f.framDown) v += kOptionFramDown;
  if (f.diode) v += kOptionDiode;
  if (f.noSalicide) v += kOptionNoSalicide;
  if (f.dram && tech.embeddedDram) v += kOptionDram;
  static constexpr std::int32_t kMos[] = {0, 1, 2, 4};
  v += kMos[std::clamp(f.mosKind, 0, 3)];
  return v;
}

OptionPage optionPage(const LayoutDatabase& db, const TechnologyRules& tech, int box) {
  OptionPage p;
  p.box = box;
  // An out-of-range box keeps the default flags.
  if (box >= 1 && box <= db.boxCount()) p.flags = decodeOptionValue(db.box(box).value);
  for (std::size_t k = 0; k < 4; ++k) {
    p.mosCaptions[k] = tech.mosKindNames[k];
    // Kind 0 is always offered; other kinds only when their name is not "?".
    p.mosEnabled[k] = k == 0 || tech.mosKindNames[k] != "?";
  }
  p.dramEnabled = tech.embeddedDram;
  p.framEnabled = tech.embeddedFram;
  p.salicideEnabled = tech.salicide;
  return p;
}

std::string storeOptionValue(LayoutDatabase& db, int box, std::int32_t value) {
  // An out-of-range box changes nothing and returns an empty message.
  if (box < 1 || box > db.boxCount()) return {};
  db.box(box).value = value;
  // Marks the layout as modified and the extraction as stale.
  db.extracted = false;
  db.modified = true;
  return "Modify options " + num(value) + " for box " + num(box);
}

std::string filterLengthText(int um) { return "Filter length is " + num(um) + " \xB5m"; }
std::string filterSwitchText(bool on, int um) {
  return on ? "Ignore metal interconnects less than " + num(um) + " \xB5m." : "All interconnects will be extracted";
}
std::string suppliesListedText(bool on) { return std::string("Vss,Vdd option ") + (on ? "enable" : "disable"); }

// ---- maps

namespace {
int paletteIndex(double a) {
  // NaN fails a == a and maps to 0; the clamp keeps the rounding and int cast in range.
  if (!(a == a)) return 0;
  return static_cast<int>(roundHalfEven(std::clamp(a, -1e6, 1e6)));
}
}  // namespace

void crosstalkMap(LayoutDatabase& db, const ExtractedCircuit& c, double vdd, double scale) {
  // Every live box is dimmed first, so only the boxes coloured below stand out.
  for (int p = 1; p <= db.boxCount(); ++p) {
    if (!live(std::as_const(db).box(p))) continue;
    LayoutBox& b = db.box(p);
    dim(b);
    if (b.node < 0 || b.node > c.highestNode()) continue;
    const double noise = c.nodes[static_cast<std::size_t>(b.node)].crosstalkNoise;
    // Node 0 and noise at or below 1 mV, or NaN, stay dim.
    if (!(noise > 0.001) || b.node == 0) continue;
    b.state = 3;
    // Wells and nodes from kCouplingNodeLimit up take the fixed colour 255. Other boxes use
    // 100*scale*noise/VDD as the index, so 0.12 V of 1.2 V at scale 1 gives 10; with VDD 0 the
    // index is 100, which paletteColour clamps to 99.
    if (b.layer == kNwell || b.layer == kPwell || b.node >= kCouplingNodeLimit) b.colour = 255;
    else b.colour = paletteColour(paletteIndex(vdd != 0 ? 100 * scale * noise / vdd : 100));
  }
}

void delayMap(LayoutDatabase& db, const ExtractedCircuit& c, double scale) {
  for (int p = 1; p <= db.boxCount(); ++p) {
    if (!live(std::as_const(db).box(p))) continue;
    LayoutBox& b = db.box(p);
    dim(b);
    // Node 0, negative nodes and out-of-range nodes stay dim; every other node is coloured, even
    // with zero delay.
    if (b.node <= 0 || b.node > c.highestNode()) continue;
    const CircuitNode& n = c.nodes[static_cast<std::size_t>(b.node)];
    b.state = 3;
    // The longer delay in ns times 100 times scale: 0.25 ns at scale 2 gives index 50.
    b.colour = paletteColour(paletteIndex(100 * scale * std::max(n.riseDelay, n.fallDelay)));
  }
}

int nodeAt(const LayoutDatabase& db, int x, int y, int tolerance) {
  // The highest-numbered live box within tolerance decides, on any layer; returns -1 when there is
  // none.
  for (int p = db.boxCount(); p >= 1; --p) {
    const LayoutBox& b = db.box(p);
    if (live(b) && underPoint(b, x, y, tolerance)) return b.node;
  }
  return -1;
}

std::string showCrosstalkNode(LayoutDatabase& db, const ExtractedCircuit& c, double lambda, int i) {
  if (i < 0 || i > c.highestNode()) return {};
  // The wells stay lit with the node, and a node past the coupling limit is still highlighted
  // before the notice is returned.
  highlightNode(db, i, [](const LayoutBox& b) { return b.layer == kNwell || b.layer == kPwell; });
  if (i >= kCouplingNodeLimit) return "This node has no available crosstalk data. Try again.";
  const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
  // ctk is the node's own diagonal coupling entry, in fF.
  return quoted(n.name) + " ctk=" + F(c.coupling(i, i) * 1e15, 5, 2) + " fF, c0=" + F(n.capacitance * 1e15, 5, 2) +
         " fF, n\xB0" + num(i) + "," + "max noise " + F(n.crosstalkNoise, 5, 3) + " V" + "," + "length " +
         F(n.length * lambda, 5, 0) + " \xB5m";
}

std::string showDelayNode(LayoutDatabase& db, const ExtractedCircuit& c, double lambda, int i) {
  if (i < 0 || i > c.highestNode()) return {};
  highlightNode(db, i, [](const LayoutBox&) { return false; });
  const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
  return quoted(n.name) + " rise dly=" + F(n.riseDelay, 5, 3) + " ns, fall dly=" + F(n.fallDelay, 5, 3) + " ns, " +
         "l=" + F(n.length * lambda, 1, 0) + "\xB5m";
}

}  // namespace quill
