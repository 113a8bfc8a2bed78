/*
 * Plans and draws the coupled-line bus and backs the Bus page of the generator window. planBus
 * checks a request against the technology and works out every derived size and the box count
 * without drawing anything. AddBus calls it inside an Operation, so a refusal or a full box table
 * stays in the generator's status for the whole element. It then puts the lines, the crossing
 * sections and the grid bars one box at a time and stops at the first failed put. The page
 * functions turn typed µm and counts into the lambda values in GeneratorSettings, which busRequest
 * copies into a request.
 */
#include "editor/GeneratorBus.h"

#include <algorithm>
#include <limits>

#include "core/ParseValue.h"
#include "core/Text.h"

namespace quill {

namespace {

// the grid layer two places from the bus layer in the layer table: the
// metal below (poly2 under metal, poly where there is no second poly) or above
int lowerGridLayer(const TechnologyRules& t, int layer) {
  // Metal has no metal under it, so its lower grid goes on the upper poly the technology has.
  if (layer == kMetal) return t.doublePoly ? kPoly2 : kPoly;
  return layer - 2;
}
int upperGridLayer(const TechnologyRules& t, int layer) {
  // Returns 0 when two places up is not a metal or lies above the top metal, so a bus on the top
  // metal gets no upper grid even when one is asked for.
  const int up = layer + 2;
  const int level = metalLevelOf(up);
  return level > 0 && level <= topMetalLevel(t) ? up : 0;
}

}  // namespace

bool planBus(const TechnologyRules& t, const BusRequest& r, BusPlan& p, std::string& why) {
  // The plan is cleared first, so a refused request leaves it all zero.
  p = {};
  const int level = metalLevelOf(r.layer);
  if (level == 0) {
    why = "Bus refused: the bus layer must be a metal";
    return false;
  }
  if (level > topMetalLevel(t)) {
    // Metal 1 is named plainly as metal; other levels get their number appended.
    why = "Bus refused: the technology has no metal" + (level == 1 ? std::string() : std::to_string(level));
    return false;
  }
  if (r.lines < 1 || r.lines > 1000 || r.parts < 0 || r.parts > 1000) {
    why = "Bus refused: lines must lie between 1 and 1000 and parts between 0 and 1000";
    return false;
  }
  // With at most 1000 lines and 500 sections, this cap keeps products such as sections times twice
  // the height far inside 64 bits.
  constexpr std::int64_t kMaxSize = 100000000;
  for (std::int64_t v : {r.length, r.width, r.spacing, r.gridWidth, r.gridSpacing})
    if (v < 1 || v > kMaxSize) {
      why = "Bus refused: lengths, widths and spacings must be at least 1 lambda";
      return false;
    }
  // lines and bars never narrower or closer than their layer allows
  p.w = std::max<std::int64_t>(r.width, widthRuleOf(t, r.layer));
  p.s = std::max<std::int64_t>(r.spacing, spacingRuleOf(t, r.layer));
  p.pitch = p.w + p.s;
  p.height = r.lines * p.pitch;
  // Parts count in pairs: 5 parts give 2 sections, and 0 or 1 give plain lines.
  p.sections = r.parts >= 2 ? r.parts / 2 : 0;
  // Each section is 2H + 2P tall, and 4P of margin is added on top. For example, 3 lines of pitch
  // 8 (H = 24) with 2 sections give 2 * (48 + 16) + 24 + 32 = 184.
  p.top = p.sections * (2 * p.height + 2 * p.pitch) + p.height + 4 * p.pitch;
  // A section draws four boxes per line; plain lines draw one box each.
  p.boxes = p.sections > 0 ? 4 * r.lines * p.sections : r.lines;
  if (r.lowerGrid) p.lowerLayer = lowerGridLayer(t, r.layer);
  if (r.upperGrid) p.upperLayer = upperGridLayer(t, r.layer);
  std::int64_t gw = r.gridWidth, gs = r.gridSpacing;
  // Both grids share one bar width and one spacing, each raised to the stricter rule of the two
  // grid layers.
  for (int l : {p.lowerLayer, p.upperLayer})
    if (l != 0) {
      gw = std::max<std::int64_t>(gw, widthRuleOf(t, l));
      gs = std::max<std::int64_t>(gs, spacingRuleOf(t, l));
    }
  p.gw = gw;
  p.gs = gs;
  // One bar for each full step of the length, plus the closing cross bar. With length 1000, gw 4
  // and gs 40 this gives 22 + 1 = 23, the same k bars and one closer that AddBus puts.
  const std::int64_t bars = r.length / (gw + gs) + 1;
  p.boxes += (p.lowerLayer != 0) * bars + (p.upperLayer != 0) * bars;
  return true;
}

bool AddBus(LayoutGenerator& g, const BusRequest& r, std::int64_t x, std::int64_t y) {
  // Opened before planning, so a refusal from planBus is the status this element ends with.
  LayoutGenerator::Operation op(g);
  BusPlan p;
  std::string why;
  if (!planBus(g.tech(), r, p, why)) return g.refuse(why);
  const std::int64_t N = r.lines, P = p.pitch, W = p.w, H = p.height, L = r.length;
  // an element beyond the coordinates adds nothing, not a part
  const std::int64_t lim = std::numeric_limits<std::int32_t>::max();
  // Checks the far right edge and the top against the int32 range before any box is put. The right
  // edge is the line start furthest right, (N - 1) pitches from x, plus length, width and a grid
  // bar. The top includes the lower grid's closing bar.
  if (x < -lim || y < -lim || x + (N - 1) * P + L + W + p.gw > lim || y + p.top + p.gw > lim)
    return g.refuse("Bus refused: the bus reaches beyond the layout's coordinates");
  bool ok = true;
  if (p.sections == 0) {
    for (std::int64_t i = 0; ok && i < N; ++i) ok = g.put(x, y + i * P, x + L, y + i * P + W, r.layer);
  } else {
    for (std::int64_t sct = 0; ok && sct < p.sections; ++sct) {
      const std::int64_t yb = y + sct * (2 * H + 2 * P);
      for (std::int64_t o = 0; ok && o < N; ++o) {
        const std::int64_t xo = x + (N - o - 1) * P, yo = yb + o * P, u = 2 * P * (N - o), v = P * (2 * o + 2);
        // Bottom run, right riser, top run back, then a left riser of height v. The left riser
        // ends at yb + 2H + 2P + oP, the same line's start in the next section, so the sections
        // join into continuous lines.
        ok = g.put(xo, yo, xo + L, yo + W, r.layer) && g.put(xo + L, yo, xo + L + W, yo + u + W, r.layer) &&
             g.put(xo, yo + u, xo + L, yo + u + W, r.layer) && g.put(xo, yo + u, xo + W, yo + u + v, r.layer);
      }
    }
  }
  // A failed put has already set the status, so nothing further is drawn.
  if (!ok) return false;
  // k bars fit along the length, and the closing bar spans them, ending at x + k * step + gw.
  const std::int64_t ye = y + p.top, gw = p.gw, step = p.gw + p.gs, k = L / step;
  if (p.lowerLayer != 0) {
    for (std::int64_t j = 0; ok && j < k; ++j) ok = g.put(x + j * step, y, x + j * step + gw, ye, p.lowerLayer);
    // The lower grid closes just above the bus top, from ye to ye + gw.
    ok = ok && g.put(x, ye, x + k * step + gw, ye + gw, p.lowerLayer);
  }
  if (ok && p.upperLayer != 0) {
    for (std::int64_t j = 0; ok && j < k; ++j) ok = g.put(x + j * step, y, x + j * step + gw, ye, p.upperLayer);
    // The upper grid closes just inside the top, from ye - gw to ye.
    ok = ok && g.put(x, ye - gw, x + k * step + gw, ye, p.upperLayer);
  }
  return ok;
}

BusRequest busRequest(const GeneratorSettings& s) {
  BusRequest r;
  r.length = s.busLength;
  r.width = s.busWidth;
  r.spacing = s.busSpacing;
  r.lines = s.busLines;
  r.parts = s.busParts;
  r.layer = s.busLayer;
  r.lowerGrid = s.busLowerGrid;
  r.upperGrid = s.busUpperGrid;
  r.gridWidth = s.busGridWidth;
  r.gridSpacing = s.busGridSpacing;
  return r;
}

namespace {
// Listed from the top metal down, in the same order busLayerOf maps indices.
constexpr const char* kBusCaptions[kBusLayerCount] = {"Metal 6", "Metal 5", "Metal 4", "Metal 3", "Metal 2", "Metal 1"};

bool readMicrons(const TechnologyRules& t, std::string_view text, double max, std::int32_t& out) {
  bool valid = false;
  // Sizes allowed up to 100000 µm start at 0.001 µm, while grid sizes, capped at 1000 µm, start at
  // 1 µm. A value that converts to less than 1 lambda is refused, and out keeps its old value.
  const double um = ParseValue(text, 1, max, max >= 100000 ? 0.001 : 1, valid);
  std::int32_t l = 0;
  if (!valid || !micronsToLambda(um, t.lambda, l) || l < 1) return false;
  out = l;
  return true;
}
bool readCount(std::string_view text, double def, double max, double min, std::int32_t& out) {
  bool valid = false;
  const double v = ParseValue(text, def, max, min, valid);
  if (!valid) return false;
  // Rounded half to even, so 2.5 becomes 2.
  out = static_cast<std::int32_t>(roundHalfEven(v));
  return true;
}
}  // namespace

// Out-of-range indices clamp to the nearest end of the list.
const char* busLayerCaption(int i) { return kBusCaptions[std::clamp(i, 0, kBusLayerCount - 1)]; }
// Index 0 gives metal 6 and index 5 gives metal 1.
int busLayerOf(int i) { return metalLayer(6 - std::clamp(i, 0, kBusLayerCount - 1)); }

bool chooseBusLayer(GeneratorSettings& s, const TechnologyRules& tech, int i) {
  const int layer = busLayerOf(i);
  // The setting keeps its previous layer when the technology lacks this level.
  if (metalLevelOf(layer) > topMetalLevel(tech)) return false;
  s.busLayer = layer;
  return true;
}

bool editBusLength(GeneratorSettings& s, const TechnologyRules& t, std::string_view text) {
  return readMicrons(t, text, 100000, s.busLength);
}
bool editBusWidth(GeneratorSettings& s, const TechnologyRules& t, std::string_view text) {
  return readMicrons(t, text, 100000, s.busWidth);
}
bool editBusSpacing(GeneratorSettings& s, const TechnologyRules& t, std::string_view text) {
  return readMicrons(t, text, 100000, s.busSpacing);
}
bool editBusLines(GeneratorSettings& s, std::string_view text) { return readCount(text, 1, 1000, 1, s.busLines); }
bool editBusParts(GeneratorSettings& s, std::string_view text) { return readCount(text, 0, 1000, 0, s.busParts); }
bool editGridWidth(GeneratorSettings& s, const TechnologyRules& t, std::string_view text) {
  return readMicrons(t, text, 1000, s.busGridWidth);
}
bool editGridSpacing(GeneratorSettings& s, const TechnologyRules& t, std::string_view text) {
  return readMicrons(t, text, 1000, s.busGridSpacing);
}

std::string busMicrons(const TechnologyRules& t, std::int32_t lambdas) {
  std::string v = F(static_cast<double>(lambdas) * t.lambda, 0, 3);
  // Trailing zeros and then a bare dot are cut, so 12.500 becomes 12.5 and 3.000 becomes 3. The
  // dot check stops a whole number such as 100 from losing its zeros.
  while (v.find('.') != std::string::npos && (v.back() == '0' || v.back() == '.')) {
    const bool dot = v.back() == '.';
    v.pop_back();
    if (dot) break;
  }
  return v;
}

}  // namespace quill
