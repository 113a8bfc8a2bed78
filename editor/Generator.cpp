/*
 * Builds generated layout elements (contact arrays, via stacks, bonding pads, supply rings and
 * meshes, polarization rings) as boxes, and maps layers to their width, spacing and area rules. A
 * LayoutGenerator writes either into the layout database or into a preview vector. Each element
 * method opens a Call on itself and checks its arguments with inRange, so the 64-bit sums and
 * products that follow cannot overflow, then emits every box through put. put range-checks, orders
 * the corners, stores the box and grows whatever extent tracking_ points at. The first failure
 * sticks, because refuse keeps only the first message and put adds nothing once failed() holds;
 * failureText turns the status into the message shown.
 */
#include "editor/Generator.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "core/Text.h"

namespace quill {

namespace {

// A function-local static table, built on first use; the layer number indexes it directly.
const std::string& layerName(int layer) {
  static const LayerTable names;
  return names[layer].name;
}

// Widens a rule to 64 bits so that sums of rules are computed without overflow.
std::int64_t rule(const TechnologyRules& t, int r) { return t.rule(r); }

// code of the cut-size rule of a contact kind, for refusals
const char* cutRuleCode(int kind) {
  // Names the rule that contactKindRules takes as the cut size of each kind; diffusion and poly
  // fall to the default and report R401.
  switch (kind) {
    case kPoly2: return "R311";
    case kMetal2: return "R601";
    case kMetal3: return "R801";
    case kMetal4: return "RA01";
    case kMetal5: return "RC01";
    case kMetal6: return "RE01";
    default: return "R401";
  }
}

// The 32-bit coordinate range, held as 64-bit values so that already widened results can be
// compared against it.
constexpr std::int64_t kMinCoord = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxCoord = std::numeric_limits<std::int32_t>::max();

// every argument within the layout's coordinates, so that no sum or product
// of them can overflow before the boxes are range-checked
bool inRange(std::initializer_list<std::int64_t> values) {
  // Stops at the first value outside the range.
  for (std::int64_t v : values)
    if (v < kMinCoord || v > kMaxCoord) return false;
  return true;
}
// Shared by the argument checks and by put's own range check on each box.
constexpr const char* kBeyond = "Generator refused: the element reaches beyond the layout's coordinates";

}  // namespace

// Fills out with the cut size a, the cut spacing b, the enclosure c, and the lower, cut and upper
// layers; for vias c is the larger of two rules, so one enclosure serves both plates. Returns
// false, leaving out untouched, for any kind not listed.
bool contactKindRules(const TechnologyRules& t, int kind, ContactKindRules& out) {
  auto viaRules = [&](int a, int b, int c1, int c2, int lower, int cut, int upper) {
    out = {rule(t, a), rule(t, b), std::max(rule(t, c1), rule(t, c2)), lower, cut, upper};
    return true;
  };
  switch (kind) {
    case kDiffp: case kDiffn: case kPoly:
      out = {rule(t, R401), rule(t, R402), rule(t, R403), kind, kContact, kMetal};
      return true;
    case kPoly2: out = {rule(t, R311), rule(t, R402), rule(t, R403), kPoly2, kContact, kMetal}; return true;
    case kMetal2: return viaRules(R601, R602, R604, R605, kMetal, kVia, kMetal2);
    case kMetal3: return viaRules(R801, R802, R804, R805, kMetal2, kVia2, kMetal3);
    case kMetal4: return viaRules(RA01, RA02, RA04, RA05, kMetal3, kVia3, kMetal4);
    case kMetal5: return viaRules(RC01, RC02, RC04, RC05, kMetal4, kVia4, kMetal5);
    case kMetal6: return viaRules(RE01, RE02, RE04, RE05, kMetal5, kVia5, kMetal6);
    default: return false;
  }
}

ContactPlate contactPlate(const TechnologyRules& t, const ContactKindRules& r, std::int64_t x, std::int64_t y,
                          std::int64_t nx, std::int64_t ny, int layer) {
  // The pitch p keeps neighbouring cells' enclosures from overlapping. Example: with a=2, b=2, c=1
  // and x=10, nx=3, p=4, cell=4 and h=1, so px=8 and the plate spans x 8..20.
  const std::int64_t p = std::max(r.a + r.b, r.a + 2 * r.c), cell = r.a + 2 * r.c, h = r.a / 2;
  const std::int64_t px = x - h - r.c, py = y - h - r.c;
  ContactPlate q{px, py, px + (nx - 1) * p + cell, py + (ny - 1) * p + cell};
  // an upper metal's width rule can exceed the via's cell (a thick top metal)
  const std::int64_t w = widthRuleOf(t, layer);
  // Grows a plate narrower than the layer's width rule, putting the odd lambda on the high side.
  // Example: a width rule of 15 on the 12-wide plate above gives gx=3 and x 7..22.
  const std::int64_t gx = std::max<std::int64_t>(0, w - (q.x2 - q.x1)), gy = std::max<std::int64_t>(0, w - (q.y2 - q.y1));
  return {q.x1 - gx / 2, q.y1 - gy / 2, q.x2 + (gx - gx / 2), q.y2 + (gy - gy / 2)};
}

// 0 for any layer that is not a metal, so callers use it both as the level and as a metal test.
int metalLevelOf(int layer) {
  switch (layer) {
    case kMetal: return 1;
    case kMetal2: return 2;
    case kMetal3: return 3;
    case kMetal4: return 4;
    case kMetal5: return 5;
    case kMetal6: return 6;
    default: return 0;
  }
}

// The process's metal count, clamped to 2..6. Example: 8 gives 6 and 1 gives 2.
int topMetalLevel(const TechnologyRules& tech) { return std::clamp(tech.metalLevels, 2, 6); }

// 0 for layers without a listed rule; AddSupplyMesh refuses on that, and contactPlate then adds no
// growth.
std::int32_t widthRuleOf(const TechnologyRules& t, int layer) {
  switch (layer) {
    case kNwell: return t.rule(R101);
    case kDiffn: case kDiffp: return t.rule(R201);
    case kPoly: return t.rule(R301);
    case kContact: return t.rule(R401);
    case kPoly2: return t.rule(R311);
    case kMetal: return t.rule(R501);
    case kVia: return t.rule(R601);
    case kMetal2: return t.rule(R701);
    case kVia2: return t.rule(R801);
    case kMetal3: return t.rule(R901);
    case kVia3: return t.rule(RA01);
    case kMetal4: return t.rule(RB01);
    case kVia4: return t.rule(RC01);
    case kMetal5: return t.rule(RD01);
    case kVia5: return t.rule(RE01);
    case kMetal6: return t.rule(RF01);
    case kPassiv: return t.rule(RP01);
    default: return 0;
  }
}

// Each of the layers listed has a spacing rule; 0 for the rest.
std::int32_t spacingRuleOf(const TechnologyRules& t, int layer) {
  switch (layer) {
    case kNwell: return t.rule(R102);
    case kDiffn: case kDiffp: return t.rule(R202);
    case kPoly: return t.rule(R304);
    case kPoly2: return t.rule(R312);
    case kMetal: return t.rule(R502);
    case kMetal2: return t.rule(R702);
    case kMetal3: return t.rule(R902);
    case kMetal4: return t.rule(RB02);
    case kMetal5: return t.rule(RD02);
    case kMetal6: return t.rule(RF02);
    default: return 0;
  }
}

// Minimum area per layer, 0 where none is listed.
std::int32_t areaRuleOf(const TechnologyRules& t, int layer) {
  switch (layer) {
    case kNwell: return t.rule(R110);
    case kDiffn: case kDiffp: return t.rule(R210);
    case kPoly: return t.rule(R310);
    case kPoly2: return t.rule(R320);
    case kMetal: return t.rule(R510);
    case kMetal2: return t.rule(R710);
    case kMetal3: return t.rule(R910);
    case kMetal4: return t.rule(RB10);
    case kMetal5: return t.rule(RD10);
    case kMetal6: return t.rule(RF10);
    default: return 0;
  }
}

// Boxes go into the layout's table.
LayoutGenerator::LayoutGenerator(LayoutDatabase& db, const TechnologyRules& tech) : db_(&db), tech_(tech) {}

// Boxes go only into the preview vector; put writes to the database when it has one, else to the
// preview.
LayoutGenerator::LayoutGenerator(const TechnologyRules& tech, std::vector<GeneratedBox>& preview)
    : preview_(&preview), tech_(tech) {}

// The cut plus its enclosure on both sides; the pitch below is the cut plus its spacing. Both use
// the first-level contact rules.
std::int64_t LayoutGenerator::contactCell() const { return rule(tech_, R401) + 2 * rule(tech_, R403); }
std::int64_t LayoutGenerator::contactPitch() const { return rule(tech_, R401) + rule(tech_, R402); }

// Clears the first failure, which otherwise sticks.
void LayoutGenerator::clearStatus() {
  status_ = GenStatus::Ok;
  refusal_.clear();
}

// Always returns false, so a caller can return refuse(...) directly.
bool LayoutGenerator::refuse(std::string message) {
  if (status_ == GenStatus::Ok) {
    status_ = GenStatus::Refused;
    refusal_ = std::move(message);
  }
  return false;
}

bool LayoutGenerator::put(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int layer,
                          std::int32_t value) {
  // nothing more once an element failed: a caller that goes on adds no stray boxes
  if (failed()) return false;
  // Each coordinate is checked before it is narrowed to 32 bits.
  for (std::int64_t v : {x1, y1, x2, y2})
    if (v < kMinCoord || v > kMaxCoord) return refuse(kBeyond);
  // The corners are ordered, so callers may pass them either way round.
  GeneratedBox b{static_cast<std::int32_t>(std::min(x1, x2)), static_cast<std::int32_t>(std::min(y1, y2)),
                 static_cast<std::int32_t>(std::max(x1, x2)), static_cast<std::int32_t>(std::max(y1, y2)), layer,
                 value};
  if (db_) {
    const int pos = db_->addBox(b.x1, b.y1, b.x2, b.y2, layer);
    // The table returns 0 when it cannot take the box; this is reported as TableFull, with no
    // refusal text.
    if (pos == 0) {
      status_ = GenStatus::TableFull;
      return false;
    }
    // The value is only written when it is nonzero.
    if (value != 0) db_->box(pos).value = value;
  } else if (preview_) {
    // a preview of more than the table could ever hold would only eat memory
    if (preview_->size() >= static_cast<std::size_t>(kMaxBoxes)) {
      status_ = GenStatus::TableFull;
      return false;
    }
    preview_->push_back(b);
  }
  // Grows the tracked extent to the union of the boxes placed so far.
  if (tracking_) {
    Rect& e = *tracking_;
    e = {std::min(e.x1, b.x1), std::min(e.y1, b.y1), std::max(e.x2, b.x2), std::max(e.y2, b.y2)};
  }
  return true;
}

bool LayoutGenerator::AddContactArray(std::int64_t x, std::int64_t y, std::int64_t nx, std::int64_t ny, int kind) {
  Call call(*this);
  if (!inRange({x, y, nx, ny})) return refuse(kBeyond);
  ContactKindRules r;
  if (!contactKindRules(tech_, kind, r)) return refuse("Contact array refused: no contact of kind " + layerName(kind));
  // Reset before the level check, so an array skipped for a missing metal leaves the extent empty.
  contactExtent = kEmptyExtent;
  // This counts as success with no boxes placed, so the stacks and rings above it go on.
  if (metalLevelOf(r.upper) > topMetalLevel(tech_)) return true;  // the process has no such level
  if (nx < 1 || ny < 1) return refuse("Contact array refused: rows and columns must be at least 1");
  if (r.a < 1) return refuse(std::string("Contact array refused: design rule ") + cutRuleCode(kind) + " is 0");
  const std::int64_t p = std::max(r.a + r.b, r.a + 2 * r.c), h = r.a / 2;
  tracking_ = &contactExtent;
  bool ok = true;
  for (std::int64_t i = 0; ok && i < nx; ++i)
    for (std::int64_t j = 0; ok && j < ny; ++j) {
      // Cuts are centred on the pitch grid from (x, y). Example: a=2, p=4 and x=10 put columns at
      // 9..11, 13..15 and so on.
      const std::int64_t cx = x + i * p - h, cy = y + j * p - h;
      ok = put(cx, cy, cx + r.a, cy + r.a, r.cut);
    }
  tracking_ = nullptr;
  if (!ok) return false;
  // every cut fitted; a plate grown to its width rule is range-checked by put
  const ContactPlate lo = contactPlate(tech_, r, x, y, nx, ny, r.lower);
  const ContactPlate up = contactPlate(tech_, r, x, y, nx, ny, r.upper);
  // The plates are emitted only after every cut fitted; the lower plate goes first, and && stops
  // at the first failure.
  tracking_ = &contactExtent;
  ok = put(lo.x1, lo.y1, lo.x2, lo.y2, r.lower) && put(up.x1, up.y1, up.x2, up.y2, r.upper);
  tracking_ = nullptr;
  return ok;
}

bool LayoutGenerator::AddViaStack(std::int64_t x, std::int64_t y, int from, int to) {
  Call call(*this);
  if (!inRange({x, y})) return refuse(kBeyond);
  const int toLevel = metalLevelOf(to);
  if (toLevel == 0) return refuse("Via stack refused: " + layerName(to) + " is not a metal layer");
  int level = 0;
  // A well start begins with an n-diffusion contact, and diffusion or poly with its own contact;
  // after either the stack stands on metal 1.
  switch (from) {
    case kNwell:
      if (!AddContact(x, y, kDiffn)) return false;
      level = 1;
      break;
    case kDiffn: case kDiffp: case kPoly: case kPoly2:
      if (!AddContact(x, y, from)) return false;
      level = 1;
      break;
    default:
      level = metalLevelOf(from);
      if (level == 0) return refuse("Via stack refused: no stack starts on " + layerName(from));
  }
  // One contact per metal level above the start. Example: poly to metal 3 places a poly contact,
  // then the metal 2 and metal 3 kinds. A start at or above the target adds nothing and succeeds.
  for (int k = level + 1; k <= toLevel; ++k)
    if (!AddContact(x, y, metalLayer(k))) return false;
  return true;
}

bool LayoutGenerator::AddBondingPad(std::int64_t x, std::int64_t y, std::int64_t size) {
  Call call(*this);
  if (!inRange({x, y, size})) return refuse(kBeyond);
  if (size < 1) return refuse("Bonding pad refused: the opening must be at least 1 lambda");
  const std::int64_t r3 = rule(tech_, RP03), r4 = rule(tech_, RP04);
  // The outer square exceeds the opening by twice the larger of RP03 and RP04. Example: size 100,
  // r3=5 and r4=8 give d=116, with vias inset 5 and a passivation opening exactly 100 wide.
  const std::int64_t d = size + 2 * std::max(r3, r4);
  const std::int64_t x0 = x - d / 2, y0 = y - d / 2, x1 = x0 + d, y1 = y0 + d;
  if (!put(x0, y0, x1, y1, kMetal) || !put(x0, y0, x1, y1, kMetal2) ||
      !put(x0 + r3, y0 + r3, x1 - r3, y1 - r3, kVia))
    return false;
  // Stacks a plate and a via on every level up to the process's top metal.
  for (int k = 3; k <= topMetalLevel(tech_); ++k)
    if (!put(x0, y0, x1, y1, metalLayer(k)) || !put(x0 + r3, y0 + r3, x1 - r3, y1 - r3, viaLayer(k - 1)))
      return false;
  return put(x0 + r4, y0 + r4, x1 - r4, y1 - r4, kPassiv);
}

bool LayoutGenerator::AddSupplyRing(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int layer,
                                    std::int64_t w) {
  Call call(*this);
  if (!inRange({x1, y1, x2, y2, w})) return refuse(kBeyond);
  const int level = metalLevelOf(layer);
  if (level == 0) return refuse("Supply ring refused: " + layerName(layer) + " is not a metal layer");
  if (w < 1) return refuse("Supply ring refused: the width must be at least 1 lambda");
  // Four strips of width w, each lying inside the rectangle, overlapping at the corners.
  if (!put(x1, y1, x2, y1 + w, layer) || !put(x1, y1, x1 + w, y2, layer) || !put(x1, y2 - w, x2, y2, layer) ||
      !put(x2 - w, y1, x2, y2, layer))
    return false;
  const std::int64_t h = w / 2;
  // Corner centres sit half a strip width in from each edge; a 2x2 via array for each level from 2
  // up to the ring's own level ties the ring down from metal 1. A ring on metal 1 gets none.
  const std::int64_t corners[4][2] = {{x1 + h, y1 + h}, {x1 + h, y2 - h}, {x2 - h, y1 + h}, {x2 - h, y2 - h}};
  for (const auto& c : corners)
    for (int k = 2; k <= level; ++k)
      if (!AddContactArray(c[0], c[1], 2, 2, metalLayer(k))) return false;
  return true;
}

bool LayoutGenerator::AddSupplyMesh(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int layer,
                                    std::int64_t pitch) {
  Call call(*this);
  if (!inRange({x1, y1, x2, y2, pitch})) return refuse(kBeyond);
  if (pitch < 1) return refuse("Supply mesh refused: the pitch must be at least 1 lambda");
  // Strips are four times the layer's width rule.
  const std::int64_t w = 4 * std::int64_t{widthRuleOf(tech_, layer)};
  if (w < 1) return refuse("Supply mesh refused: " + layerName(layer) + " has no width rule");
  // A band starts at every pitch from y1, and vertical straps join each band's top to the next
  // band's bottom, only when a next band exists. Example: y1=0, y2=100, pitch 40 and w=8 give
  // bands at 0, 40 and 80, with straps over 8..40 and 48..80.
  for (std::int64_t yb = y1; yb < y2; yb += pitch) {
    if (!put(x1, yb, x2, yb + w, layer)) return false;
    if (yb + pitch < y2)
      for (std::int64_t xv = x1; xv < x2; xv += pitch)
        if (!put(xv, yb + w, xv + w, yb + pitch, layer)) return false;
  }
  return true;
}

bool LayoutGenerator::AddPolarizationRing(std::int64_t x, std::int64_t y, std::int64_t nx, std::int64_t ny,
                                          int ringKind, int omittedSide) {
  Call call(*this);
  if (!inRange({x, y, nx, ny})) return refuse(kBeyond);
  if (ringKind != 1 && ringKind != 2) return refuse("Polarization ring refused: the ring kind must be 1 or 2");
  if (nx < 1 || ny < 1) return refuse("Polarization ring refused: rows and columns must be at least 1");
  // Kind 1 is n-diffusion inside an n-well; kind 2 is p-diffusion.
  const int diff = ringKind == 1 ? kDiffn : kDiffp;
  ContactKindRules r;
  // Always succeeds for the two diffusion kinds, so the result is ignored.
  contactKindRules(tech_, diff, r);
  const std::int64_t wc = contactCell(), pc = contactPitch();
  const std::int64_t p = std::max(r.a + r.b, r.a + 2 * r.c);
  if (r.a < 1 || pc < 1) return refuse("Polarization ring refused: design rule R401 or R402 is 0");
  // strips half a contact cell to each side of the ring line, wider where
  // the metal or the diffusion asks more
  const std::int64_t h = std::max({wc / 2, (std::int64_t{rule(tech_, R501)} + 1) / 2,
                                   (std::int64_t{widthRuleOf(tech_, diff)} + 1) / 2});
  // The distance from the array origin to the ring line: the larger of R501 and R205, plus 1.3
  // contact cells rounded half to even (a 4-lambda cell adds 5).
  const std::int64_t e = std::max(rule(tech_, R501), rule(tech_, R205)) +
                         static_cast<std::int64_t>(roundHalfEven(1.3 * static_cast<double>(wc)));
  const std::int64_t xl = x - e, yb = y - e;
  // the ring follows the array's own pitch, which the enclosure can set above Pc
  const std::int64_t xr = x + e + (nx - 1) * p + rule(tech_, R403), yt = y + e + (ny - 1) * p + rule(tech_, R403);

  // omittedSide 4 leaves out the left strip, 1 the top, 2 the bottom and 3 the right; 0 keeps all
  // four.
  auto strips = [&](int layer, int omitted) {
    return (omitted == 4 || put(xl - h, yb - h, xl + h, yt + h, layer)) &&
           (omitted == 1 || put(xl - h, yt - h, xr + h, yt + h, layer)) &&
           (omitted == 2 || put(xl - h, yb - h, xr + h, yb + h, layer)) &&
           (omitted == 3 || put(xr - h, yb - h, xr + h, yt + h, layer));
  };
  if (!strips(kMetal, omittedSide)) return false;
  // Set only after the metal strips fitted; it spans the strips' outer edges.
  ringExtent = {static_cast<std::int32_t>(xl - h), static_cast<std::int32_t>(yb - h),
                static_cast<std::int32_t>(xr + h), static_cast<std::int32_t>(yt + h)};
  const std::int64_t w = rule(tech_, R203);
  if (ringKind == 1 && !put(xl - h - w, yb - h - w, xr + h + w, yt + h + w, kNwell)) return false;
  // The diffusion runs all four sides whatever side the metal omits.
  if (!strips(diff, 0)) return false;
  // cuts at the array's own pitch: at the contact pitch they would run past
  // the corner wherever the enclosure sets the pitch
  const std::int64_t kx = std::max<std::int64_t>(1, (xr - xl) / p), ky = std::max<std::int64_t>(1, (yt - yb) / p);
  // On the omitted side a single contact replaces the row of cuts.
  return (omittedSide == 2 ? AddContact(xl, yb, diff) : AddContactArray(xl, yb, kx, 1, diff)) &&
         (omittedSide == 1 ? AddContact(xl, yt, diff) : AddContactArray(xl, yt, kx, 1, diff)) &&
         (omittedSide == 3 ? AddContact(xr, yt, diff) : AddContactArray(xr, yb, 1, ky, diff)) &&
         (omittedSide == 4 ? AddContact(xl, yt, diff) : AddContactArray(xl, yb, 1, ky, diff));
}

// Empty when Ok; a full table names the element; a refusal returns the first stored message.
std::string failureText(const LayoutGenerator& g, std::string_view what) {
  switch (g.status()) {
    case GenStatus::Ok: return {};
    case GenStatus::TableFull: return "Box table full: " + std::string(what) + " not placed";
    case GenStatus::Refused: break;
  }
  return g.refusal();
}

}  // namespace quill
