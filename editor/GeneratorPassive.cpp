/*
 * Plans and draws four passive devices through a LayoutGenerator: meandering resistor strips,
 * diode contact arrays, plate capacitors (poly/poly2 or stacked metals) and square metal spirals.
 * Each device has a plan function that checks the request and works out its sizes in lambda
 * together with the value actually obtained, and an Add function that opens an Operation on the
 * generator, runs the plan again, passes the plan's reason to refuse, and stops at the first put
 * that fails. Shared helpers grow lone plates to their layer's area rule and write R, L and C
 * symbols. The caption functions format the values the plans report.
 */
#include "editor/GeneratorPassive.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Text.h"

namespace quill {

namespace {

std::int64_t R(const TechnologyRules& t, int r) { return t.rule(r); }

// A bounding box in lambda; include widens it to cover another box, which is how AddResistor
// gathers the extent its p+ well must enclose.
struct Rect64 {
  std::int64_t x1, y1, x2, y2;
  void include(const Rect64& o) {
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
    x2 = std::max(x2, o.x2);
    y2 = std::max(y2, o.y2);
  }
};

// A lone plate smaller than its layer's area rule gets a box around it that
// meets the rule, grown along x (the odd lambda to the right).
ContactPlate areaGrown(const TechnologyRules& t, const ContactPlate& p, int layer) {
  // Only the width grows: the new width is need divided by h, rounded up. For need 30 on a 3x4
  // plate, ceil(30/4) = 8, so grow is 5, with 2 going left and 3 going right. A plate with no
  // height comes back unchanged, so the division never sees 0.
  const std::int64_t need = areaRuleOf(t, layer), w = p.x2 - p.x1, h = p.y2 - p.y1;
  if (h < 1 || w * h >= need) return p;
  const std::int64_t grow = (need + h - 1) / h - w;
  return {p.x1 - grow / 2, p.y1, p.x2 + (grow - grow / 2), p.y2};
}
// Only x is compared because areaGrown never changes y. A plate that already passes draws nothing,
// and a grown box is put on top of the original plate.
bool meetArea(LayoutGenerator& g, const ContactPlate& p, int layer) {
  const ContactPlate q = areaGrown(g.tech(), p, layer);
  return (q.x1 == p.x1 && q.x2 == p.x2) || g.put(q.x1, q.y1, q.x2, q.y2, layer);
}

// The contact array of kind at (x, y) with its lone metal plate brought to
// the area rule (a user joins a wire to it, but a plate alone must pass).
bool endContacts(LayoutGenerator& g, std::int64_t x, std::int64_t y, std::int64_t nx, std::int64_t ny, int kind) {
  // The lower plate is left to the caller; only the upper plate is brought to its area rule here.
  if (!g.AddContactArray(x, y, nx, ny, kind)) return false;
  ContactKindRules r;
  contactKindRules(g.tech(), kind, r);
  return meetArea(g, contactPlate(g.tech(), r, x, y, nx, ny, r.upper), r.upper);
}

// pitchOf is never smaller than cellOf, so cells repeated at this pitch never overlap.
std::int64_t cellOf(const ContactKindRules& r) { return r.a + 2 * r.c; }
std::int64_t pitchOf(const ContactKindRules& r) { return std::max(r.a + r.b, r.a + 2 * r.c); }

bool addSymbol(LayoutGenerator& g, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int kind,
               const std::string& text, std::int32_t size) {
  LayoutDatabase* db = g.database();
  // Without a database the symbol is skipped and success follows the generator's state. A
  // generator that has already failed stays failed.
  if (!db || g.failed()) return !g.failed();
  // The coordinates are narrowed to 32 bits for the symbol table, and a 0 from addRlc is taken as
  // a full table.
  if (db->addRlc(static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1), static_cast<std::int32_t>(x2),
                 static_cast<std::int32_t>(y2), kind, text, size) == 0)
    return g.refuse("Generator refused: the R, L, C symbol table is full");
  return true;
}

const std::string& nameOf(const LayerTable& layers, int layer) { return layers[layer].name; }

}  // namespace

std::string threeDigits(double v) {
  // Zero, negative, NaN and infinite values all give "0".
  if (!(v > 0) || !std::isfinite(v)) return "0";
  const int mag = static_cast<int>(std::floor(std::log10(v)));
  // Decimals are chosen so that three significant digits remain: 4.567 has mag 0 and gets 2
  // decimals, 123.4 has mag 2 and gets none, and 0.05 has mag -2 and gets 4.
  int decimals = std::max(0, 2 - mag);
  // rounding may carry into the next decade (9.996 -> 10.0)
  const double scaled = std::round(v * std::pow(10.0, decimals));
  if (scaled >= 1000 && decimals > 0) --decimals;
  return F(v, 0, decimals);
}

// ---------------------------------------------------------------- resistor

const char* resistorSymbolText(int material) {
  // Every other accepted material, the n-well included, is labelled as diffusion.
  return material == kPoly || material == kPoly2 ? "R(poly)" : "R(diff)";
}

std::string resistanceCaption(double ohms) { return "Resistance: " + F(ohms, 1, 1) + " ohm"; }

bool planResistor(const TechnologyRules& tech, const LayerTable& layers, const ResistorRequest& r, ResistorPlan& p,
                  std::string& why) {
  const int m = r.material;
  if (m != kPoly && m != kPoly2 && m != kDiffn && m != kDiffp && m != kNwell) {
    why = "Resistor refused: no resistor material " + nameOf(layers, m);
    return false;
  }
  if (m == kPoly2 && !tech.doublePoly) {
    why = "Resistor refused: the technology has no second polysilicon";
    return false;
  }
  if (r.parts < 1 || r.parts > 10000) {
    why = "Resistor refused: the number of parts must lie between 1 and 10000";
    return false;
  }
  if (!(r.ohms > 0) || r.ohms > 1e12) {
    why = "Resistor refused: the resistance must be positive";
    return false;
  }
  // the well carries no salicide to remove
  p.salicideBlock = tech.salicide && r.removeSalicide && m != kNwell;
  // With the block, the layer's unsalicided sheet value is used instead of its normal sheet
  // resistance.
  p.sheet = p.salicideBlock ? layers[m].unsalicidedResistance : layers[m].sheetResistance;
  if (!(p.sheet > 0)) {
    why = "Resistor refused: the sheet resistance of " + nameOf(layers, m) + " is 0";
    return false;
  }
  p.n = r.parts;
  // The strip width is the largest of the asked width, the material's width rule and 1.
  p.b = std::max<std::int64_t>({r.width, widthRuleOf(tech, m), 1});
  if (r.contacts) {
    // an end contact's plate no wider than the strip, so it never reaches the next strip
    ContactKindRules k;
    // A well strip is contacted through n+ diffusion, so it takes the n+ contact rules.
    contactKindRules(tech, m == kNwell ? kDiffn : m, k);
    p.b = std::max(p.b, cellOf(k));
    // a well strip holds its n+ contacts with the well's enclosure around them
    if (m == kNwell) p.b = std::max(p.b, cellOf(k) + 2 * R(tech, R207));
  }
  // the connectors between strips count 4 squares each
  const double squares = r.ohms / p.sheet - 4.0 * static_cast<double>(p.n - 1);
  // Continuing the example with b = 4: q = round(12*4/3) = 16 lambda per strip.
  const double q = std::round(squares * static_cast<double>(p.b) / static_cast<double>(p.n));
  // The negated test also catches a NaN.
  if (!(q < 1e9)) {
    why = "Resistor refused: the strips would reach beyond the layout's coordinates";
    return false;
  }
  p.q = std::max<std::int64_t>(10, static_cast<std::int64_t>(q));
  // The value is recomputed from the rounded q, so it can differ from the request. In the example
  // it gives 50*(3*16/4 + 8) = 1000.
  p.ohms = p.sheet * (static_cast<double>(p.n * p.q) / static_cast<double>(p.b) + 4.0 * static_cast<double>(p.n - 1));
  return true;
}

bool AddResistor(LayoutGenerator& g, const LayerTable& layers, const ResistorRequest& r, std::int64_t x,
                 std::int64_t y) {
  LayoutGenerator::Operation op(g);
  const TechnologyRules& t = g.tech();
  ResistorPlan p;
  std::string why;
  if (!planResistor(t, layers, r, p, why)) return g.refuse(why);
  const int m = r.material;
  const std::int64_t b = p.b, q = p.q, n = p.n;
  // The extent starts at x - b because the even connectors lie left of the strips.
  Rect64 ext{x - b, y, x + q, y + 3 * b * (n - 1) + b};
  for (std::int64_t i = 0; i < n; ++i) {
    // The strips repeat at a pitch of 3b, and each is b tall and q long.
    const std::int64_t yi = y + 3 * b * i;
    if (!g.put(x, yi, x + q, yi + b, m)) return false;
    // The symbol goes on the middle strip, index n/2.
    if (i == n / 2 && r.symbol &&
        !addSymbol(g, x + q / 2, yi + 1, x + q / 2 + 5, yi + 1, kRlcResistor, resistorSymbolText(m), 1))
      return false;
    // A connector is 4b tall, so it covers strip i (yi to yi+b) and strip i+1 (yi+3b to yi+4b).
    // Even strips join on the left, outside x, and odd strips on the right, over the strip's end.
    // For n = 3, b = 4, y = 0 this gives the left connector 0..16 and the right connector 12..28.
    if (i < n - 1 && !(i % 2 == 0 ? g.put(x - b, yi, x, yi + 4 * b, m) : g.put(x + q - b, yi, x + q, yi + 4 * b, m)))
      return false;
  }
  if (r.contacts) {
    const int kind = m == kNwell ? kDiffn : m;
    ContactKindRules k;
    contactKindRules(t, kind, k);
    // Poly2 takes its half cell from rules R403 and R311; other materials take it from the
    // generator's contact cell.
    const std::int64_t hc = m == kPoly2 ? (2 * R(t, R403) + R(t, R311)) / 2 : g.contactCell() / 2;
    // kk is the number of contacts fitting across the strip width, never fewer than 1.
    std::int64_t kk = std::max<std::int64_t>(1, b / g.contactPitch());
    std::int64_t y0 = hc;
    if (m == kNwell) {
      // centred across the strip, inside the well's enclosure
      const std::int64_t e = R(t, R207);
      // Only the part of the strip inside the well enclosure on both sides counts here. y0 then
      // centres the column in the strip.
      kk = std::max<std::int64_t>(1, (b - 2 * e - cellOf(k)) / pitchOf(k) + 1);
      y0 = (b - ((kk - 1) * pitchOf(k) + cellOf(k))) / 2 + k.a / 2 + k.c;
    }
    const std::int64_t yl = y + 3 * b * (n - 1);
    // The first free end is always the right end of strip 0. The last strip's free end is at x
    // when n is odd, because strip n-2 is then odd and joined on the right, and at x + q when n is
    // even.
    const std::int64_t ends[2][2] = {{x + q, y + y0}, {n % 2 == 1 ? x : x + q, yl + y0}};
    for (const auto& e : ends) {
      if (!endContacts(g, e[0], e[1], 1, kk, kind)) return false;
      ContactPlate d = contactPlate(t, k, e[0], e[1], 1, kk, kind);
      if (m == kNwell) {
        // the n+ plate alone in the well meets its area rule
        if (!meetArea(g, d, kDiffn)) return false;
        // The grown n+ plate is what the enclosing well and the extent must cover.
        d = areaGrown(t, d, kDiffn);
      }
      ext.include({d.x1, d.y1, d.x2, d.y2});
      // the n+ contact of a well resistor lies inside the well
      if (m == kNwell) {
        const std::int64_t w = R(t, R207), wide = widthRuleOf(t, kNwell);
        // gx and gy pad the well box up to the well's width rule, split between the two sides with
        // the odd lambda going right or up.
        const std::int64_t gx = std::max<std::int64_t>(0, wide - (d.x2 - d.x1 + 2 * w));
        const std::int64_t gy = std::max<std::int64_t>(0, wide - (d.y2 - d.y1 + 2 * w));
        if (!g.put(d.x1 - w - gx / 2, d.y1 - w - gy / 2, d.x2 + w + (gx - gx / 2), d.y2 + w + (gy - gy / 2), kNwell))
          return false;
      }
    }
  }
  // a p+ resistor sits in its own well, as a pMOS does
  if (m == kDiffp) {
    const std::int64_t w = R(t, R203);
    // The well wraps the whole gathered extent, including the end contacts.
    if (!g.put(ext.x1 - w, ext.y1 - w, ext.x2 + w, ext.y2 + w, kNwell)) return false;
  }
  if (p.salicideBlock) {
    const std::int64_t o = t.optionMargin;
    if (!g.put(x - o, y - o, x + q + o, y + 3 * b * (n - 1) + b + o, kOption, kOptionNoSalicide)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- diode

bool AddDiode(LayoutGenerator& g, const DiodeRequest& d, std::int64_t x, std::int64_t y) {
  LayoutGenerator::Operation op(g);
  const TechnologyRules& t = g.tech();
  const int kind = d.pPlus ? kDiffp : kDiffn;
  // Rows and columns outside 1..100000 are refused before anything is drawn.
  if (d.rows < 1 || d.columns < 1 || d.rows > 100000 || d.columns > 100000)
    return g.refuse("Diode refused: rows and columns must lie between 1 and 100000");
  // rows is passed as the array's x count and columns as its y count.
  if (!g.AddContactArray(x, y, d.rows, d.columns, kind)) return false;
  ContactKindRules k;
  contactKindRules(t, kind, k);
  // a small junction still meets the diffusion's and the metal's area rules
  if (!meetArea(g, contactPlate(t, k, x, y, d.rows, d.columns, kind), kind) ||
      !meetArea(g, contactPlate(t, k, x, y, d.rows, d.columns, kMetal), kMetal))
    return false;
  const std::int64_t w = R(t, R203);
  if (d.polarization) {
    // The ring call gets 1 for p+ and 2 for n+.
    if (!g.AddPolarizationRing(x, y, d.rows, d.columns, d.pPlus ? 1 : 2, 0)) return false;
    // the ring's well of a small diode still meets the well's area rule
    const Rect& r = g.ringExtent;
    // Only the p+ ring's well, the ring extent widened by R203, is checked against the area rule.
    // An n+ diode returns true here.
    return !d.pPlus || meetArea(g, {r.x1 - w, r.y1 - w, r.x2 + w, r.y2 + w}, kNwell);
  }
  // a p+ junction needs its well even without the ring
  if (d.pPlus) {
    const ContactPlate p = contactPlate(t, k, x, y, d.rows, d.columns, kind);
    const ContactPlate well{p.x1 - w, p.y1 - w, p.x2 + w, p.y2 + w};
    // The well is drawn first and then grown to its own area rule if needed.
    return g.put(well.x1, well.y1, well.x2, well.y2, kNwell) && meetArea(g, well, kNwell);
  }
  return true;
}

// ---------------------------------------------------------------- capacitor

std::string capacitanceCaption(double farads) { return "Capacitance: " + F(farads * 1e12, 1, 4) + " pF"; }

namespace {

// The gap between the two plate sets' edges: room for the widest via cell
// and the widest spacing of the layers involved.
std::int64_t plateOffset(const TechnologyRules& t, const CapacitorPlan& p, bool interMetal) {
  // For poly the gap is the largest of both contact cells and both spacing rules. For metals it is
  // the largest spacing and width over all chosen levels, plus the via cell of each level above
  // the lowest.
  std::int64_t gap = 0;
  if (!interMetal) {
    ContactKindRules k;
    contactKindRules(t, kPoly, k);
    gap = cellOf(k);
    contactKindRules(t, kPoly2, k);
    gap = std::max({gap, cellOf(k), std::int64_t{spacingRuleOf(t, kPoly)}, std::int64_t{spacingRuleOf(t, kPoly2)}});
    return gap;
  }
  for (int lv = p.lowest; lv <= p.highest; ++lv) {
    gap = std::max<std::int64_t>(gap, spacingRuleOf(t, metalLayer(lv)));
    gap = std::max<std::int64_t>(gap, widthRuleOf(t, metalLayer(lv)));
    if (lv > p.lowest) {
      ContactKindRules k;
      contactKindRules(t, metalLayer(lv), k);
      gap = std::max(gap, cellOf(k));
    }
  }
  return gap;
}

}  // namespace

bool planCapacitor(const TechnologyRules& t, const LayerTable& layers, const CapacitorRequest& c, CapacitorPlan& p,
                   std::string& why) {
  if (!(c.picofarads > 0) || c.picofarads > 1e6) {
    why = "Capacitor refused: the capacitance must be positive";
    return false;
  }
  if (!c.interMetal) {
    if (!t.doublePoly) {
      why = "Capacitor refused: the technology has no second polysilicon";
      return false;
    }
    p.perArea = layers[kPoly2].plateCapacitance;
    if (!(p.perArea > 0)) {
      why = "Capacitor refused: the poly/poly2 plate capacitance is 0";
      return false;
    }
  } else {
    // Chosen levels must form one unbroken run. With 2, 3 and 4 the run is 2..4. With only 2 and
    // 4, level 4 finds highest at 2 rather than 3 and is refused.
    p.lowest = p.highest = 0;
    for (int lv = 1; lv <= 6; ++lv)
      if (c.metals[static_cast<std::size_t>(lv - 1)]) {
        if (p.lowest == 0) p.lowest = lv;
        else if (p.highest != lv - 1) {
          why = "Capacitor refused: the chosen metals must be consecutive levels";
          return false;
        }
        p.highest = lv;
      }
    if (p.highest > topMetalLevel(t)) {
      why = "Capacitor refused: metal" + std::to_string(p.highest) + " lies above the technology's top metal";
      return false;
    }
    if (p.lowest == 0 || p.highest == p.lowest) {
      why = "Capacitor refused: choose at least two consecutive metals";
      return false;
    }
    // each plate couples to the one below it: the upper level's plate capacitance
    p.perArea = 0;
    // perArea sums the plate capacitances of every level above the lowest.
    for (int lv = p.lowest + 1; lv <= p.highest; ++lv) p.perArea += layers[metalLayer(lv)].plateCapacitance;
    if (!(p.perArea > 0)) {
      why = "Capacitor refused: the plate capacitance between the chosen metals is 0";
      return false;
    }
  }
  const double lam = t.lambda;
  if (!(lam > 0)) {
    why = "Capacitor refused: lambda is 0";
    return false;
  }
  const double area = c.picofarads * 1e6 / p.perArea / (lam * lam);  // lambda²
  const double g = static_cast<double>(plateOffset(t, p, c.interMetal));
  // the plates overlap (D - 2g) by D
  const double side = g + std::sqrt(g * g + area);
  if (!(side < 1e8)) {
    why = "Capacitor refused: the plates would reach beyond the layout's coordinates";
    return false;
  }
  // the overlap at least as wide as the plates' width rules
  std::int64_t narrowest = 1;
  if (!c.interMetal) narrowest = std::max<std::int64_t>({widthRuleOf(t, kPoly), widthRuleOf(t, kPoly2), 1});
  for (int lv = p.lowest; c.interMetal && lv <= p.highest; ++lv)
    narrowest = std::max<std::int64_t>(narrowest, widthRuleOf(t, metalLayer(lv)));
  // The side is never less than 2g plus the widest width rule, so the overlap is always at least
  // that wide.
  p.side = std::max<std::int64_t>(static_cast<std::int64_t>(std::llround(side)),
                                  2 * static_cast<std::int64_t>(g) + narrowest);
  // The capacitance is recomputed from the rounded side, so it can differ from the asked value.
  p.farads = static_cast<double>((p.side - 2 * static_cast<std::int64_t>(g)) * p.side) * lam * lam * p.perArea * 1e-18;
  return true;
}

bool AddCapacitor(LayoutGenerator& g, const LayerTable& layers, const CapacitorRequest& c, std::int64_t x,
                  std::int64_t y) {
  LayoutGenerator::Operation op(g);
  const TechnologyRules& t = g.tech();
  CapacitorPlan p;
  std::string why;
  if (!planCapacitor(t, layers, c, p, why)) return g.refuse(why);
  const std::int64_t d = p.side, gap = plateOffset(t, p, c.interMetal);
  // a column of cuts whose plate ends at xEdge (left) or starts there (right)
  // (both plates, grown to their width rules, brought flush with the edge)
  auto column = [&](std::int64_t xEdge, bool left, int kind) {
    ContactKindRules k;
    contactKindRules(t, kind, k);
    const std::int64_t cell = cellOf(k), h = k.a / 2 + k.c;
    // kc is the number of cuts fitting along the side d, never fewer than 1.
    const std::int64_t kc = std::max<std::int64_t>(1, (d - cell) / pitchOf(k) + 1);
    std::int64_t cx = left ? xEdge - cell + h : xEdge + h;
    const ContactPlate lo0 = contactPlate(t, k, cx, y + h, 1, kc, k.lower);
    const ContactPlate up0 = contactPlate(t, k, cx, y + h, 1, kc, k.upper);
    // A trial placement is measured first. cx is then shifted so the outermost of the two plates
    // lies exactly on xEdge.
    cx += left ? xEdge - std::max(lo0.x2, up0.x2) : xEdge - std::min(lo0.x1, up0.x1);
    if (!endContacts(g, cx, y + h, 1, kc, kind)) return false;
    for (int layer : {k.lower, k.upper}) {
      const ContactPlate q = contactPlate(t, k, cx, y + h, 1, kc, layer);
      // A plate that stops short of xEdge is extended to meet it.
      if (left ? q.x2 < xEdge : q.x1 > xEdge) {
        if (!(left ? g.put(q.x1, q.y1, xEdge, q.y2, layer) : g.put(xEdge, q.y1, q.x2, q.y2, layer))) return false;
      }
    }
    return true;
  };
  if (!c.interMetal) {
    // The poly plate spans x..x+d-gap with its column left of x, and the poly2 plate spans
    // x+gap..x+d with its column right of x+d.
    return g.put(x, y, x + d - gap, y + d, kPoly) && column(x, true, kPoly) &&
           g.put(x + gap, y, x + d, y + d, kPoly2) && column(x + d, false, kPoly2);
  }
  for (int lv = p.lowest; lv <= p.highest; ++lv) {
    const int layer = metalLayer(lv);
    // Alternate levels shift between the left and right position, starting with the lowest level
    // on the left.
    const bool odd = (lv - p.lowest) % 2 == 0;
    if (!(odd ? g.put(x, y, x + d - gap, y + d, layer) : g.put(x + gap, y, x + d, y + d, layer))) return false;
    // Each level above the lowest gets a column of its own contact kind at both edges, x and x+d.
    if (lv > p.lowest && !(column(x, true, layer) && column(x + d, false, layer))) return false;
  }
  return true;
}

// ---------------------------------------------------------------- inductor

std::string inductanceCaption(const InductorEstimate& e) {
  return "Inductance: " + F(e.henry * 1e9, 4, 2) + " nH, R=" + F(e.ohms, 4, 2) +
         " Q=" + (e.qKnown ? F(e.q, 4, 2) : std::string("-"));
}

bool planInductor(const TechnologyRules& t, const LayerTable& layers, const InductorRequest& r, InductorEstimate& e,
                  std::string& why) {
  const double lam = t.lambda;
  if (!(lam > 0)) {
    why = "Inductor refused: lambda is 0";
    return false;
  }
  if (r.turns < 1 || r.turns > 100000) {
    why = "Inductor refused: the number of turns must lie between 1 and 100000";
    return false;
  }
  if (!(r.width > 0) || !(r.spacing > 0) || !(r.hollow > 0) || r.width > 1e5 || r.spacing > 1e5 || r.hollow > 1e6) {
    why = "Inductor refused: width, spacing and hollow must be positive";
    return false;
  }
  // The µm sizes are rounded to whole lambda, then raised to every chosen level's width and
  // spacing rules.
  e.w = std::llround(r.width / lam);
  e.s = std::llround(r.spacing / lam);
  e.m = std::llround(r.hollow / lam);
  int lowest = 0, highest = 0;
  for (int lv = 1; lv <= 6; ++lv) {
    if (!r.metals[static_cast<std::size_t>(lv - 1)]) continue;
    if (lv > topMetalLevel(t)) {
      why = "Inductor refused: metal" + std::to_string(lv) + " lies above the technology's top metal";
      return false;
    }
    if (lowest == 0) lowest = lv;
    highest = lv;
    const int layer = metalLayer(lv);
    e.w = std::max<std::int64_t>(e.w, widthRuleOf(t, layer));
    e.s = std::max<std::int64_t>(e.s, spacingRuleOf(t, layer));
  }
  // the corner vias between the levels fit inside a turn
  for (int lv = lowest + 1; lowest > 0 && lv <= highest; ++lv) {
    ContactKindRules k;
    contactKindRules(t, metalLayer(lv), k);
    e.w = std::max(e.w, cellOf(k));
  }
  e.w = std::max<std::int64_t>(e.w, 1);
  e.s = std::max<std::int64_t>(e.s, 1);
  if (e.m <= e.w) {
    why = "Inductor refused: the hollow must be larger than the width";
    return false;
  }
  const double n = static_cast<double>(r.turns);
  const double wi = static_cast<double>(e.w) * lam, si = static_cast<double>(e.s) * lam,
               hi = static_cast<double>(e.m) * lam;
  // half-sides of the spiral as drawn: outer edge of the last turn, inner edge of the first
  const double dout = hi + (n - 1) * (wi + si), din = hi - wi, davg = (dout + din) / 2;
  e.henry = 4.71238898038469e-5 * n * n * davg * davg / (22 * dout - 14 * davg) * 1e-6;
  // The starting 10000 ohm is always combined in parallel with each level's estimate. A level with
  // a zero sheet value adds nothing.
  e.ohms = 10000;
  double cs = 0;
  for (int lv = 6; lv >= 1; --lv) {
    if (!r.metals[static_cast<std::size_t>(lv - 1)]) continue;
    const double rs = layers[metalLayer(lv)].sheetResistance;
    // Each level's estimate takes the spiral length, 8·n·davg, divided by the width as squares,
    // times the sheet value.
    const double turns = 8 * n * davg / wi * rs;
    if (turns > 0) e.ohms = 1 / (1 / e.ohms + 1 / turns);
    // The loop runs from the top level down, so cs ends with the lowest chosen level's surface
    // capacitance.
    cs = layers[metalLayer(lv)].surfaceCapacitance;  // the lowest checked ends here
  }
  e.farads = 8 * n * davg * wi * cs * 1e-18;
  // When no metal is chosen, the plan still succeeds with Q unknown; AddInductor then refuses.
  e.qKnown = lowest > 0 && e.farads > 0 && e.ohms > 0;
  e.q = e.qKnown ? std::sqrt(e.henry / e.farads) / e.ohms : 0;
  return true;
}

bool AddInductor(LayoutGenerator& g, const LayerTable& layers, const InductorRequest& r, std::int64_t x,
                 std::int64_t y) {
  LayoutGenerator::Operation op(g);
  const TechnologyRules& t = g.tech();
  InductorEstimate e;
  std::string why;
  if (!planInductor(t, layers, r, e, why)) return g.refuse(why);
  std::vector<int> levels;
  for (int lv = 1; lv <= 6; ++lv)
    if (r.metals[static_cast<std::size_t>(lv - 1)]) levels.push_back(lv);
  if (levels.empty()) return g.refuse("Inductor refused: no metal chosen");
  const std::int64_t w = e.w, s = e.s, n = r.turns;
  // one L and one R symbol for the whole spiral, on two different bars
  const std::int64_t lTurn = n / 2, rTurn = n / 2 + 1 < n ? n / 2 + 1 : (n >= 2 ? 0 : -1);
  const std::int64_t symLen = 50;
  for (std::int64_t k = 0; k < n; ++k) {
    // Turn k is a square of half-side m + k(w+s) around (x, y).
    const std::int64_t dk = e.m + k * (w + s);
    const std::int64_t L = x - dk, B = y - dk, Rr = x + dk, T = y + dk;
    // len runs from the bar's middle to the inside of the right bar, clamped to 1..50 lambda.
    const std::int64_t xm = (L + Rr) / 2, len = std::clamp<std::int64_t>(Rr - w - xm, 1, symLen);
    const bool split = r.symbols && (k == lTurn || k == rTurn);
    const bool splitTop = r.symbols && n == 1;  // one turn: R on its top bar
    for (int lv : levels) {
      const int layer = metalLayer(lv);
      // The left bar starts w+s above its own bottom, where the previous turn's bottom bar meets
      // it. The bottom bar reaches s past the left bar into the next turn's left bar, so the
      // squares chain into one spiral.
      if (!g.put(L, B + s + w, L + w, T, layer) || !g.put(Rr - w, B, Rr, T, layer)) return false;
      if (splitTop) {
        if (!g.put(L, T - w, xm, T, layer) || !g.put(xm, T - w, xm + len, T, layer) ||
            !g.put(xm + len, T - w, Rr, T, layer))
          return false;
      } else if (!g.put(L, T - w, Rr, T, layer)) {
        return false;
      }
      if (split) {
        // On a symbol turn the bottom bar is drawn as three boxes, split at xm and xm+len, the
        // symbol's span.
        if (!g.put(L - s, B, xm, B + w, layer) || !g.put(xm, B, xm + len, B + w, layer) ||
            !g.put(xm + len, B, Rr, B + w, layer))
          return false;
      } else if (!g.put(L - s, B, Rr, B + w, layer)) {
        return false;
      }
    }
    if (levels.size() > 1) {
      const int lo = metalLayer(levels.front()), hi = metalLayer(levels.back());
      const std::int64_t h = w / 2;
      // With more than one level, via stacks from the lowest to the highest chosen layer sit at
      // all four corners, centred in the bars.
      if (!g.AddViaStack(L + h, B + h, lo, hi) || !g.AddViaStack(L + h, T - h, lo, hi) ||
          !g.AddViaStack(Rr - h, B + h, lo, hi) || !g.AddViaStack(Rr - h, T - h, lo, hi))
        return false;
    }
    // L is written in nH and R in ohm, each with threeDigits at size 10.
    if (k == lTurn && r.symbols && !addSymbol(g, xm, B + 1, xm + len, B + 1, kRlcInductor, threeDigits(e.henry * 1e9), 10))
      return false;
    if (k == rTurn && r.symbols && !addSymbol(g, xm, B + 1, xm + len, B + 1, kRlcResistor, threeDigits(e.ohms), 10))
      return false;
    if (splitTop && !addSymbol(g, xm, T - w + 1, xm + len, T - w + 1, kRlcResistor, threeDigits(e.ohms), 10))
      return false;
  }
  return true;
}

}  // namespace quill
