#include "editor/GeneratorPads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/ParseValue.h"
#include "core/Text.h"

namespace quill {

bool makePadNameList(const std::vector<std::string>& names, std::int64_t nx, std::int64_t ny, std::int64_t pairs,
                     PadNameList& out, std::string& why) {
  out = {};
  if (nx < 0 || ny < 0 || pairs < 0 || nx > 100000 || ny > 100000 || pairs > 100000) {
    why = "Pad ring refused: pads and pairs must lie between 0 and 100000";
    return false;
  }
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(2 * pairs, 2 * nx + 2 * ny), kMaxPadNames));
  out.entries.assign(n, "NC");
  if (!names.empty()) {
    for (std::size_t k = 0; k < n && k < names.size(); ++k) out.entries[k] = names[k];
    return true;
  }
  std::vector<bool> taken(n, false);
  // entries are counted from 1 here, as the list shows them
  auto freePair = [&](std::size_t e) { return e >= 1 && e + 1 <= n && !taken[e - 1] && !taken[e]; };
  for (std::int64_t i = 0; i < pairs; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    std::size_t want = i % 2 == 0 ? n / 2 + 2 * ui + 2 : 2 * ui + 2;
    // from the wanted entry to the end, then from entry 1
    std::size_t e = 0;
    for (std::size_t c = want; c + 1 <= n && e == 0; ++c)
      if (freePair(c)) e = c;
    for (std::size_t c = 1; c < want && c + 1 <= n && e == 0; ++c)
      if (freePair(c)) e = c;
    if (e == 0) {
      why = "Pad ring refused: no room for supply pair " + std::to_string(i + 1) + " among " + std::to_string(n) +
            " pads";
      out = {};
      return false;
    }
    out.entries[e - 1] = "VDD";
    out.entries[e] = "VSS";
    taken[e - 1] = taken[e] = true;
    ++out.pairsPlaced;
  }
  return true;
}

std::string padName(const PadNameList& list, std::int64_t k) {
  if (k < 1 || static_cast<std::size_t>(k) > list.entries.size()) return "NC";
  return list.entries[static_cast<std::size_t>(k - 1)];
}

void padsForPinCount(std::size_t count, std::int32_t& nx, std::int32_t& ny) {
  const auto c = static_cast<std::int32_t>(std::min<std::size_t>(count, kMaxPadNames));
  nx = std::max(2, (c + 1) / 4);
  ny = (c + 3) / 4;
}

// ---------------------------------------------------------------- pad ring

namespace {

std::int64_t R(const TechnologyRules& t, int r) { return t.rule(r); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}
// pin names are compared without case and leading blanks
std::string pinKey(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  return b == std::string_view::npos ? std::string() : upper(s.substr(b));
}
bool startsWith(const std::string& u, const char* prefix) { return u.rfind(prefix, 0) == 0; }

// the via cell of the ring's metal2 arrays
std::int64_t viaCell(const TechnologyRules& t) { return R(t, R601) + 2 * R(t, R604); }

constexpr std::int64_t kMaxPadsPerSide = 100000;

}  // namespace

std::int64_t maxRingWidth(const TechnologyRules& t, std::int64_t routingPitch) {
  const std::int64_t g = 2 * std::max(R(t, RP03), R(t, RP04)) + R(t, RP01) + R(t, RP02);
  return std::max<std::int64_t>(0, (g / 2 - 2 * routingPitch - 2 * R(t, R501) - R(t, R701)) / 2);
}

bool planPadRing(const TechnologyRules& t, const Rect& extent, const PadRingRequest& req, const PadRecords& records,
                 PadRingPlan& p, std::string& why) {
  p = {};
  if (req.padsX < 1 || req.padsY < 1 || req.padsX > kMaxPadsPerSide || req.padsY > kMaxPadsPerSide) {
    why = "Pad ring refused: pads in X and in Y must lie between 1 and 100000";
    return false;
  }
  if (req.pairs < 0 || req.pairs > 128) {
    why = "Pad ring refused: supply pairs must lie between 0 and 128";
    return false;
  }
  if (!(t.lambda > 0)) {
    why = "Pad ring refused: lambda is 0";
    return false;
  }
  if (!(req.ringWidth > 0) || req.ringWidth / t.lambda > 1e6) {
    why = "Pad ring refused: the ring width must be positive";
    return false;
  }
  if (req.routingPitch < 1 || req.routingPitch > 1000) {
    why = "Pad ring refused: the routing pitch must lie between 1 and 1000 lambda";
    return false;
  }
  if (R(t, RP01) < 1) {
    why = "Pad ring refused: design rule RP01 (pad opening) is 0";
    return false;
  }
  if (req.supplyGrid && t.metalLevels < 4) {
    why = "Pad ring refused: the Vdd,Vss grid needs at least 4 metal levels";
    return false;
  }
  if (!makePadNameList(records.names, req.padsX, req.padsY, req.pairs, p.names, why)) return false;
  const std::int64_t c = viaCell(t);
  // the ring holds at least one row of vias under the VDD straps, and meets
  // the metal width rule
  p.a = std::max({static_cast<std::int64_t>(roundHalfEven(req.ringWidth / t.lambda)), 3 * c, R(t, R501),
                  R(t, R701)});
  p.g = 2 * std::max(R(t, RP03), R(t, RP04)) + R(t, RP01) + R(t, RP02);
  p.q = req.routingPitch;
  // The rings and the strap inside them must leave the lowest west pad's
  // straps room to reach both (a wider ring cut the VSS strap off the pads):
  // a wider ring is drawn at that width
  const std::int64_t widest = maxRingWidth(t, p.q);
  if (widest < std::max({3 * c, R(t, R501), R(t, R701)})) {
    why = "Pad ring refused: the pad spacing leaves no room for the rings";
    return false;
  }
  if (p.a > widest) {
    p.a = widest;
    p.narrowed = true;
  }
  const auto pins = static_cast<std::int64_t>(records.ioPins.size());
  // an empty layout: the ring around the origin
  const std::int64_t x0 = extent.x1 <= extent.x2 ? extent.x1 : 0, y0 = extent.y1 <= extent.y2 ? extent.y1 : 0;
  const std::int64_t x1 = extent.x1 <= extent.x2 ? extent.x2 : 0, y1 = extent.y1 <= extent.y2 ? extent.y2 : 0;
  const std::int64_t margin = R(t, RP05) + 10;
  p.coreRight = x1;
  p.r = x0 - margin - (pins + 2) * p.q - p.a;
  p.s = y0 - margin - (pins + 2) * p.q;
  // floor division: a layout left of or below the origin keeps its margin
  auto fdiv = [](std::int64_t v, std::int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
  p.R = std::max(p.g * (fdiv(x1 + margin, p.g) + 1), req.padsX * p.g + p.r);
  p.T = std::max(p.g * (fdiv(y1 + margin, p.g) + 1), req.padsY * p.g + p.s);
  const std::int64_t grow = p.a + 2 * R(t, R501);
  p.ro = p.r - grow;
  p.so = p.s - grow;
  p.Ro = p.R + grow;
  p.To = p.T + grow;
  // The protection diodes: at least 3 * R101 out, and far enough that the
  // n+ ring's metal2 tie clears the pad line, the two rings clear each other
  // and the outer ring. Where the pad spacing leaves no room for them
  // between the outer ring and the pads, the pads move outward (a diode ring
  // laid over the pad would short the pad to the supply).
  {
    ContactKindRules d;
    contactKindRules(t, kDiffn, d);
    const std::int64_t wc = R(t, R401) + 2 * R(t, R403);
    const std::int64_t dp = std::max(d.a + d.b, d.a + 2 * d.c);
    const std::int64_t h = std::max({wc / 2, (R(t, R501) + 1) / 2, (std::int64_t{widthRuleOf(t, kDiffn)} + 1) / 2});
    const std::int64_t e = std::max(R(t, R501), R(t, R205)) + static_cast<std::int64_t>(roundHalfEven(1.3 * double(wc)));
    const std::int64_t near = e + h, ext = e + dp + R(t, R403) + h;  // ring extent each side of its array origin
    const std::int64_t w = R(t, R701), m1 = R(t, R502), m2 = R(t, R702);
    p.p3 = std::max({3 * R(t, R101), ext + w + m2, ext + m1,
                     (near + ext + R(t, R203) + R(t, R204) + 1) / 2});
    const std::int64_t size = R(t, RP01) + 2 * std::max(R(t, RP03), R(t, RP04));
    const std::int64_t F = p.g / 2;
    // from the outer ring to the pad's near edge, north (and south) and west (and east)
    const std::int64_t gapNs = F - size / 2, gapWe = p.g - F - (size - size / 2);
    const std::int64_t needNs = p.p3 + ext + m1, needWe = p.p3 + near + m1;
    p.shift = std::max<std::int64_t>({0, needNs - gapNs, needWe - gapWe});
  }
  const std::int64_t far = p.g * 2 + 100 + p.shift;
  const std::int64_t lim = std::numeric_limits<std::int32_t>::max();
  if (p.ro - far < -lim || p.so - far < -lim || p.Ro + far > lim || p.To + far > lim) {
    why = "Pad ring refused: the ring reaches beyond the layout's coordinates";
    return false;
  }
  return true;
}

namespace {

// Draws one pad ring; every box through g, labels straight into db.
class PadRingDrawer {
 public:
  PadRingDrawer(LayoutGenerator& g, LayoutDatabase& db, const PadRingRequest& req, const PadRecords& rec,
                PadRingResult& out)
      : g_(g), db_(db), t_(g.tech()), req_(req), rec_(rec), out_(out), p_(out.plan) {
    c_ = viaCell(t_);
    e_ = p_.a + c_;
    w_ = R(t_, R701);
    tt_ = (R(t_, R701) + 1) / 2;
    p3_ = p_.p3;
    top_ = topMetalLevel(t_);
    for (int i = 1; i <= db_.labelCount(); ++i) {
      const LayoutLabel& l = db_.label(i);
      if (!l.active) continue;
      if (l.kind == kLabelSupply || l.kind == kLabelHighSupply) vdd_.push_back({l.x, l.y});
      else if (l.kind == kLabelGround) vss_.push_back({l.x, l.y});
    }
  }

  bool draw() {
    return rings() && supplyWires() && pads();
  }

 private:
  struct Pt {
    std::int64_t x, y;
  };

  bool put(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int layer) {
    return g_.put(x1, y1, x2, y2, layer);
  }
  bool via(std::int64_t x, std::int64_t y) { return g_.AddContact(x, y, kMetal2); }

  bool label(std::int64_t x, std::int64_t y, const std::string& text, int kind) {
    const int pos = db_.addLabel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), text, kind, t_.vdd,
                                 t_.vddHigh);
    if (pos == 0 && db_.lastError == kErrTableFull)
      return g_.refuse("Label table full: pad ring not placed");
    if (pos != 0 && kind == kLabelSupply) {
      const double level = t_.vdd > 0 ? 1000.0 * req_.supplyVolts / t_.vdd : 1000.0;
      db_.label(pos).level1 = roundToInt32(level).value_or(1000);
    }
    return true;
  }

  bool rings() {
    const int topM = metalLayer(top_), secondM = metalLayer(top_ - 1);
    const std::int64_t a = p_.a;
    const std::int64_t mesh = std::max<std::int64_t>(1, static_cast<std::int64_t>(roundHalfEven(100.0 / t_.lambda)));
    if (!g_.AddSupplyRing(p_.r, p_.s, p_.R, p_.T, kMetal, a)) return false;
    if (t_.metalLevels > 3 && !g_.AddSupplyRing(p_.r - 1, p_.s - 1, p_.R + 1, p_.T + 1, topM, a)) return false;
    if (req_.supplyGrid && !g_.AddSupplyMesh(p_.r - 1, p_.s - 1, p_.R + 1, p_.T + 1, topM, mesh)) return false;
    if (!g_.AddSupplyRing(p_.ro, p_.so, p_.Ro, p_.To, kMetal, a)) return false;
    if (t_.metalLevels > 3 && !g_.AddSupplyRing(p_.ro - 1, p_.so - 1, p_.Ro + 1, p_.To + 1, secondM, a))
      return false;
    if (req_.supplyGrid && !g_.AddSupplyMesh(p_.ro - 1, p_.so - 1, p_.Ro + 1, p_.To + 1, secondM, mesh))
      return false;
    // the metal2 strap that gathers the VSS wires inside the rings
    k_ = 2 * p_.q + a;
    if (!put(p_.r + k_, p_.s + k_, p_.r + k_ + a, p_.T - k_, kMetal2)) return false;
    return strapToOuterRing();
  }

  // The strap reaches VSS through a west VSS pad's metal2 strap; where no
  // VSS pad lies on the west side, the core's VSS would float. So the strap
  // is also joined to the outer ring on metal2 (over the inner ring's metal),
  // between two west pads, clear of their lines and straps, and far from the
  // rings' corners.
  bool strapToOuterRing() {
    const std::int64_t y = p_.so + p_.g * std::max<std::int64_t>(1, req_.padsY / 2);
    if (y - p_.g / 4 < p_.s + k_ || y + p_.g / 4 > p_.T - k_) return true;
    ContactKindRules v;
    contactKindRules(t_, kMetal2, v);
    const std::int64_t hb = std::max<std::int64_t>((R(t_, R701) + 1) / 2, (v.a + 2 * v.c + 1) / 2);
    const std::int64_t xo = p_.ro + p_.a / 2;
    return g_.AddContact(xo, y, kMetal2) && put(xo - hb, y - hb, p_.r + k_ + p_.a / 2, y + hb, kMetal2);
  }

  bool supplyWires() {
    const std::int64_t m1 = R(t_, R501), m2 = R(t_, R701);
    for (const Pt& l : vdd_)
      if (!put(p_.r + p_.a, l.y - m1, l.x, l.y + m1, kMetal)) return false;
    for (const Pt& l : vss_)
      if (!put(p_.r + k_ + m2, l.y - m1, l.x, l.y + m1, kMetal) || !g_.AddContactArray(p_.r + k_ + m2, l.y, 2, 2, kMetal2))
        return false;
    return true;
  }

  bool pads() {
    const std::int64_t g = p_.g, F = g / 2, nx = req_.padsX, ny = req_.padsY, d = p_.shift;
    std::int64_t k = 0;
    for (std::int64_t i = 1; i <= ny; ++i)
      if (!pad(++k, "west", p_.ro + F - g - d, p_.so + F + g * (ny - i))) return false;
    for (std::int64_t j = 0; j < nx; ++j)
      if (!pad(++k, "south", p_.ro + F + g * j, p_.so + F - g - d)) return false;
    for (std::int64_t j = 0; j < ny; ++j)
      if (!pad(++k, "east", p_.Ro + F + d, p_.so + F + g * (ny - 1 - j))) return false;
    for (std::int64_t j = 0; j < nx; ++j)
      if (!pad(++k, "north", p_.ro + F + g * (nx - 1 - j), p_.To + F + d)) return false;
    return true;
  }

  bool pad(std::int64_t k, const char* side, std::int64_t x, std::int64_t y) {
    PlacedPad pd;
    pd.name = padName(p_.names, k);
    pd.side = side;
    pd.x = x;
    pd.y = y;
    if (!g_.AddBondingPad(x, y, R(t_, RP01))) return false;
    const std::string sideText = std::string(" (") + side + ")";
    if (pd.name.empty()) pd.name = "VSS_def";
    const std::string u = upper(pd.name);
    const std::string text = pd.name + (pd.name == "VSS_def" ? "" : "_PAD") + sideText;
    bool ok = true;
    if (startsWith(u, "VDD")) {
      pd.kind = PadKind::Vdd;
      ok = label(x, y, text, kLabelSupply) && vddPad(side, x, y);
    } else if (startsWith(u, "VSS")) {
      pd.kind = PadKind::Vss;
      ok = label(x, y, text, kLabelGround) && vssPad(side, x, y);
    } else {
      pd.kind = PadKind::Io;
      out_.ioPads = true;
      ok = label(x, y, text, kLabelName) && ioPad(side, x, y, pd);
    }
    out_.pads.push_back(std::move(pd));
    return ok;
  }

  // half the width of a supply pad's strap: the ring width, but never wider
  // than the pad, so that the straps of neighbouring pads stay apart
  std::int64_t strapHalf() const {
    const std::int64_t size = R(t_, RP01) + 2 * std::max(R(t_, RP03), R(t_, RP04));
    return std::min(p_.a, size / 2);
  }

  bool vddPad(std::string_view side, std::int64_t x, std::int64_t y) {
    const std::int64_t c = c_, ra = p_.a, a = strapHalf();
    const std::int64_t hv = std::max<std::int64_t>(1, std::min<std::int64_t>(5, (ra - 2 * c) / c));
    // the vias across the strap stay within it
    ContactKindRules v;
    contactKindRules(t_, kMetal2, v);
    const std::int64_t vp = std::max(v.a + v.b, v.a + 2 * v.c), cell = v.a + 2 * v.c;
    // the strap crosses the outer ring clear of its corner vias (VSS)
    const bool ns = side == "north" || side == "south";
    const std::int64_t m = ra + R(t_, R702);
    const std::int64_t lo = std::max((ns ? x : y) - a, (ns ? p_.ro : p_.so) + m);
    const std::int64_t hi = std::min((ns ? x : y) + a, (ns ? p_.Ro : p_.To) - m);
    if (hi - lo < std::max(R(t_, R701), cell + c)) return true;  // cannot happen below half the pad pitch
    const std::int64_t fit = (hi - lo - c - cell + v.a / 2 + v.c) / vp + 1;
    const std::int64_t vv = std::max<std::int64_t>(1, std::min<std::int64_t>({10, 2 * hv, fit}));
    if (side == "north")
      return put(lo, p_.T - ra, hi, y, kMetal2) && g_.AddContactArray(lo + c, p_.T + c - ra, vv, hv, kMetal2);
    if (side == "south")
      return put(lo, y, hi, p_.s + ra, kMetal2) && g_.AddContactArray(lo + c, p_.s + c, vv, hv, kMetal2);
    if (side == "east")
      return put(p_.R - ra, lo, x, hi, kMetal2) && g_.AddContactArray(p_.R + c - ra, lo + c, hv, vv, kMetal2);
    return put(x, lo, p_.r + ra, hi, kMetal2) && g_.AddContactArray(p_.r + c, lo + c, hv, vv, kMetal2);
  }

  bool vssPad(std::string_view side, std::int64_t x, std::int64_t y) {
    const std::int64_t a = strapHalf();
    if (side == "north") return put(x - a, p_.To, x + a, y, kMetal);
    if (side == "south") return put(x - a, y, x + a, p_.so, kMetal);
    if (side == "east") return put(p_.Ro, y - a, x, y + a, kMetal);
    if (!put(x, y - a, p_.ro, y + a, kMetal)) return false;
    // the metal2 strap to the inner strap, along the inner strap only: clear
    // of the inner ring's corner vias (VDD)
    const std::int64_t lo = std::max(y - a, p_.s + k_), hi = std::min(y + a, p_.T - k_);
    return hi - lo < R(t_, R701) || put(x, lo, p_.r + p_.a + 2 * p_.q, hi, kMetal2);
  }

  const IoPin* pinNamed(const std::string& name) const {
    const std::string key = pinKey(name);
    if (key.empty()) return nullptr;
    for (const IoPin& pin : rec_.ioPins)
      if (pinKey(pin.name) == key) return &pin;
    return nullptr;
  }

  // a supply label's metal wire within 2 routing pitches of y: the west
  // line's metal there would short the pad to that supply
  bool supplyWireNear(std::int64_t y) const {
    for (const std::vector<Pt>* list : {&vdd_, &vss_})
      for (const Pt& l : *list)
        if (std::abs(l.y - y) < 2 * p_.q) return true;
    return false;
  }

  bool ioPad(std::string_view side, std::int64_t x, std::int64_t y, PlacedPad& pd) {
    const std::int64_t w = w_, e = e_, m2s = R(t_, R502);
    std::int64_t xe = 0, ye = 0;
    bool ok = true;
    if (side == "north") {
      ye = p_.T - e - m2s;
      ok = put(x - w, ye, x + w, y, kMetal2);
    } else if (side == "south") {
      ye = p_.s + e + m2s;
      ok = put(x - w, y, x + w, ye, kMetal2);
    } else if (side == "east") {
      xe = p_.R - e - m2s;
      ok = put(xe, y - w, x, y + w, kMetal2);
    } else {
      xe = p_.r + e + m2s;
      ok = put(x, y - w, xe, y + w, kMetal2);
    }
    if (!ok) return false;
    if (const IoPin* pin = pinNamed(pd.name)) {
      pd.routed = true;
      if (!route(side, x, y, xe, ye, *pin)) return false;
    }
    return protection(side, x, y);
  }

  bool route(std::string_view side, std::int64_t x, std::int64_t y, std::int64_t xe, std::int64_t ye, const IoPin& pin) {
    const std::int64_t w = w_, t = tt_, xp = pin.trackX, yp = pin.rowY, xc = pin.coreX, q = p_.q;
    if (side == "north" || side == "south") {
      // Successive jogs are metal lines 2w wide, their vias' plates no wider:
      // a routing pitch is not always enough to keep them apart
      const std::int64_t step = std::max({q, 2 * w + R(t_, R502), viaPlate(kMetal) + R(t_, R502)});
      const bool north = side == "north";
      std::int64_t& jog = north ? northJog_ : southJog_;
      jog += step;
      const std::int64_t yj = north ? ye - jog : ye + jog;
      const std::int64_t lo = std::min(yj, ye), hi = std::max(yj, ye);
      // From the pad line's end to the jog on metal2, crossing the other
      // pads' jogs; over the end of the VSS strap (metal2) on metal, where
      // no other pad's jog reaches
      const bool overStrap = x + w + R(t_, R702) > p_.r + k_ && x - w - R(t_, R702) < p_.r + k_ + p_.a;
      const bool climb = overStrap ? via(x, ye) && put(x - w, lo, x + w, hi, kMetal)
                                   : put(x - w, lo, x + w, hi, kMetal2) && via(x, yj);
      // the track keeps its own width, so that neighbouring tracks stay apart
      return climb && put(std::min(xp, x), yj - w, std::max(xp, x), yj + w, kMetal) && via(xp, yj) &&
             put(xp - t, std::min(yp, yj), xp + t, std::max(yp, yj), kMetal2);
    }
    if (side == "west") {
      // step away from the supply wires, upward first
      std::int64_t j = 0;
      for (std::int64_t k = 1; k <= 8 && supplyWireNear(y + j); ++k) j = (k % 2 ? 1 : -1) * 2 * q * ((k + 1) / 2);
      return put(xe - w, std::min(y, y + j), xe + w, std::max(y, y + j), kMetal2) && via(xe, y + j) &&
             put(xe, y + j - w, xp, y + j + w, kMetal) && put(xp - t, rec_.trackBottom, xp + t, y + j, kMetal2) &&
             via(xp, y + j);
    }
    // east: the track mirrored across the ring, its vias centred on it (off
    // centre, the via's plate and the track left a notch narrower than the
    // metal2 width rule); the row's line as wide as the compiler's own
    const std::int64_t xk = p_.R + p_.r - xp + eastShift();
    const bool three = t_.metalLevels > 2;
    const int rowLayer = three ? kMetal3 : kMetal;
    const std::int64_t h = (std::int64_t{widthRuleOf(t_, rowLayer)} + 1) / 2;
    return via(xe, y) && put(xk, y - w, xe, y + w, kMetal) &&
           put(xk - t, std::min(yp, y), xk + t, std::max(yp, y), kMetal2) && via(xk, y) &&
           g_.AddContact(xk, yp, three ? kMetal3 : kMetal2) && put(std::min(xc, xk), yp - h, std::max(xc, xk), yp + h, rowLayer);
  }

  // The east tracks mirror the pin tracks across the ring; where the mirror
  // falls on the core (its margin is narrower than the room left of it for
  // the pin tracks), they all move right of the core, as far as the room
  // before the pad lines allows
  std::int64_t eastShift() const {
    if (rec_.ioPins.empty()) return 0;
    std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
    for (const IoPin& pin : rec_.ioPins) {
      lo = std::min(lo, p_.R + p_.r - pin.trackX);
      hi = std::max(hi, p_.R + p_.r - pin.trackX);
    }
    const std::int64_t clear = R(t_, R702) + std::max(tt_, (viaPlate(kMetal2) + 1) / 2);
    const std::int64_t need = p_.coreRight + clear - lo;
    const std::int64_t room = p_.R - e_ - R(t_, R502) - clear - hi;
    return std::max<std::int64_t>(0, std::min(need, room));
  }

  // the side of a single via's plate on layer
  std::int64_t viaPlate(int layer) const {
    ContactKindRules v;
    contactKindRules(t_, kMetal2, v);
    return std::max<std::int64_t>(v.a + 2 * v.c, widthRuleOf(t_, layer));
  }

  // a P+ diode in an n+ ring tied to the inner ring, an N+ diode in a p+
  // ring tied to the outer ring, their plates joined under the pad line
  bool protection(std::string_view side, std::int64_t x, std::int64_t y) {
    const std::int64_t p3 = p3_, c = c_;
    const bool ns = side == "north" || side == "south";
    std::int64_t dx = x, dy = y;
    if (side == "north") dy = p_.To + p3;
    else if (side == "south") dy = p_.so - p3;
    else if (side == "east") dx = p_.Ro + p3;
    else dx = p_.ro - p3;

    // n+ ring and its metal2 tie to the inner ring
    if (ns ? !g_.AddPolarizationRing(dx - p3, dy, 2, 2, 1, 3) : !g_.AddPolarizationRing(dx, dy + p3, 2, 2, 1, 2))
      return false;
    const Rect n = g_.ringExtent;
    bool ok = true;
    // the ring's own vias sit just off its edge, their plate overlapping the
    // strip by one lambda, clear of the ring's contacts
    ContactKindRules v;
    contactKindRules(t_, kMetal2, v);
    const std::int64_t off = v.a - v.a / 2 + v.c - 1;
    if (side == "north")
      ok = put(n.x1, p_.T - c, n.x2, n.y1, kMetal2) && g_.AddContactArray(n.x1 + 2 * c, n.y1 - off, 2, 1, kMetal2) &&
           g_.AddContactArray(n.x1 + 2 * c, p_.T - c, 2, 1, kMetal2);
    else if (side == "south")
      ok = put(n.x1, n.y2, n.x2, p_.s + c, kMetal2) && g_.AddContactArray(n.x1 + 2 * c, n.y2 + off, 2, 1, kMetal2) &&
           g_.AddContactArray(n.x1 + 2 * c, p_.s + c, 2, 1, kMetal2);
    else if (side == "east")
      ok = put(p_.R - c, n.y1, n.x1 + c, n.y2, kMetal2) && g_.AddContactArray(n.x1 - off, n.y1 + 2 * c, 1, 2, kMetal2) &&
           g_.AddContactArray(p_.R - c, n.y1 + 2 * c, 1, 2, kMetal2);
    else
      ok = put(n.x2, n.y1, p_.r + c, n.y2, kMetal2) && g_.AddContactArray(n.x2 + off, n.y1 + 2 * c, 1, 2, kMetal2) &&
           g_.AddContactArray(p_.r + c, n.y1 + 2 * c, 1, 2, kMetal2);
    if (!ok) return false;
    // the pad line lands on the diodes' joined plates
    if (!g_.AddContactArray(dx, dy, 2, 2, kMetal2)) return false;
    Rect dn, dp;
    if (ns) {
      if (!g_.AddContactArray(dx + p3, dy, 2, 2, kDiffn)) return false;
      dn = g_.contactExtent;
      if (!g_.AddContactArray(dx - p3, dy, 2, 2, kDiffp)) return false;
      dp = g_.contactExtent;
      if (!put(dp.x2, dp.y1, dn.x1, dn.y2, kMetal)) return false;
      if (!g_.AddPolarizationRing(dx + p3, dy, 2, 2, 2, 4)) return false;
    } else {
      if (!g_.AddContactArray(dx, dy + p3, 2, 2, kDiffp)) return false;
      dp = g_.contactExtent;
      if (!g_.AddContactArray(dx, dy - p3, 2, 2, kDiffn)) return false;
      dn = g_.contactExtent;
      if (!put(std::min(dp.x1, dn.x1), dp.y2, std::max(dp.x2, dn.x2), dn.y1, kMetal)) return false;
      if (!g_.AddPolarizationRing(dx, dy - p3, 2, 2, 2, 1)) return false;
    }
    const Rect pr = g_.ringExtent;
    if (side == "north") return put(pr.x1, p_.To, pr.x2, pr.y1, kMetal);
    if (side == "south") return put(pr.x1, pr.y2, pr.x2, p_.so, kMetal);
    if (side == "east") return put(p_.Ro, pr.y1, pr.x1, pr.y2, kMetal);
    return put(pr.x2, pr.y1, p_.ro, pr.y2, kMetal);
  }

  LayoutGenerator& g_;
  LayoutDatabase& db_;
  const TechnologyRules& t_;
  const PadRingRequest& req_;
  const PadRecords& rec_;
  PadRingResult& out_;
  const PadRingPlan& p_;
  std::int64_t c_ = 0, e_ = 0, w_ = 0, tt_ = 0, p3_ = 0, k_ = 0;
  int top_ = 2;
  std::int64_t northJog_ = 0, southJog_ = 0;
  std::vector<Pt> vdd_, vss_;
};

}  // namespace

bool AddPadRing(LayoutGenerator& g, const PadRingRequest& req, const PadRecords& records, PadRingResult& out) {
  LayoutGenerator::Operation op(g);
  out = {};
  LayoutDatabase* db = g.database();
  if (!db) {
    g.refuse("Pad ring refused: the ring is drawn into a layout only");
    out.message = g.refusal();
    return false;
  }
  db->compactBoxes();
  db->computeBoundingBox();
  std::string why;
  if (!planPadRing(g.tech(), db->boundingBox(), req, records, out.plan, why)) {
    g.refuse(why);
    out.message = why;
    return false;
  }
  const int boxesBefore = db->boxCount(), labelsBefore = db->labelCount();
  PadRingDrawer d(g, *db, req, records, out);
  if (!d.draw() || g.failed()) {
    out.message = failureText(g, "pad ring");
    // the ring is placed whole or not at all
    for (int i = boxesBefore + 1; i <= db->boxCount(); ++i) db->box(i).state = 0;
    db->compactBoxes();
    for (int i = labelsBefore + 1; i <= db->labelCount(); ++i) db->label(i).active = 0;
    db->compactLabels();
    out.pads.clear();
    return false;
  }
  std::size_t vddPads = 0, vssPads = 0, routed = 0;
  for (const PlacedPad& pd : out.pads) {
    vddPads += pd.kind == PadKind::Vdd;
    vssPads += pd.kind == PadKind::Vss;
    routed += pd.routed;
  }
  out.message = "Pad ring of " + std::to_string(out.pads.size()) + " pads (" + std::to_string(vddPads) + " VDD, " +
                std::to_string(vssPads) + " VSS, " + std::to_string(out.pads.size() - vddPads - vssPads) + " I/O" +
                (records.ioPins.empty() ? std::string() : ", " + std::to_string(routed) + " routed") + ")" +
                (out.plan.narrowed ? ", rings " + F(double(out.plan.a) * g.tech().lambda, 0, 2) + " \xb5m wide" : "");
  return true;
}

std::string padTotalText(const TechnologyRules& t, std::int64_t nx, std::int64_t ny) {
  const std::int64_t g = 2 * std::max(R(t, RP03), R(t, RP04)) + R(t, RP01) + R(t, RP02);
  auto um = [&](std::int64_t n) { return std::to_string(static_cast<std::int64_t>(std::floor(static_cast<double>(g * (n + 2)) * t.lambda))); };
  return "(Total " + std::to_string(2 * (nx + ny)) + " pads, size " + um(nx) + "x" + um(ny) + "\xb5m )";
}

// ---------------------------------------------------------------- pads page

PadRingRequest padRingRequest(const GeneratorSettings& s) {
  PadRingRequest r;
  r.padsX = s.padsX;
  r.padsY = s.padsY;
  r.pairs = s.supplyPairs;
  r.ringWidth = s.ringWidth;
  r.supplyVolts = s.padVolts;
  r.supplyGrid = s.padGrid;
  r.routingPitch = s.routingPitch;
  return r;
}

bool PlacePadRing(LayoutGenerator& g, GeneratorSettings& s, const PadRecords& records, PadRingResult& out) {
  const bool ok = AddPadRing(g, padRingRequest(s), records, out);
  if (ok && out.ioPads) s.contactRows = s.contactColumns = s.diodeRows = s.diodeColumns = 2;
  return ok;
}

namespace {
bool readPadCount(std::string_view text, double def, double max, double min, std::int32_t& out) {
  bool valid = false;
  const double v = ParseValue(text, def, max, min, valid);
  if (!valid) return false;
  const auto r = roundToInt32(v);
  if (!r) return false;
  out = *r;
  return true;
}
constexpr double kVolts[kPadVoltCount] = {5, 3.3, 2.5, 1.8, 1.2};
constexpr const char* kVoltCaptions[kPadVoltCount] = {"5V", "3.3V", "2.5V", "1.8V", "1.2V"};
}  // namespace

bool editPadsX(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readPadCount(text, 1, 100000, 1, n)) return false;
  status.write(StatusMessage::Main, "Modify X Pads");
  s.padsX = std::max(2, n);
  status.write(StatusMessage::Main, "The chip has " + std::to_string(s.padsX) + " pads in X.");
  return true;
}

bool editPadsY(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readPadCount(text, 1, 100000, 1, n)) return false;
  status.write(StatusMessage::Main, "Modify Y pads");
  s.padsY = std::max(2, n);
  status.write(StatusMessage::Main, "The chip has " + std::to_string(s.padsY) + " pads in Y.");
  return true;
}

bool editSupplyPairs(GeneratorSettings& s, std::string_view text) {
  bool valid = false;
  const double v = ParseValue(text, 1, 128, 1, valid);
  if (!valid) return false;
  s.supplyPairs = static_cast<std::int32_t>(roundHalfEven(v));
  return true;
}

bool editRingWidth(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readPadCount(text, 1, 100000, 1, n)) return false;
  s.ringWidth = std::max(3, n);
  status.write(StatusMessage::Main, "Edit metal width");
  return true;
}

double padVolts(int i) { return kVolts[std::clamp(i, 0, kPadVoltCount - 1)]; }
const char* padVoltCaption(int i) { return kVoltCaptions[std::clamp(i, 0, kPadVoltCount - 1)]; }

bool padGridEnabled(const TechnologyRules& tech) { return tech.metalLevels >= 4; }

void takeIbisNames(GeneratorSettings& s, PadRecords& records, const std::vector<std::string>& names) {
  records.names.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kMaxPadNames)));
  padsForPinCount(records.names.size(), s.padsX, s.padsY);
}

}  // namespace quill
