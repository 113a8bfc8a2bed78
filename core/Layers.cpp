/*
 * Builds the start-up layer table from a fixed list of 30 rows, one per layer index in table
 * order, then sets per-layer technology defaults by index. Lookups by code or name scan entries
 * 1..30 and return 0, the unused entry, when nothing matches. The colour helpers compute a
 * contrast ratio from the relative luminance of 8-bit RGB channels. They also move a colour step
 * by step towards white or black until it reaches a required ratio against a background.
 */
#include "core/Layers.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {
// One row of the start table: name, two-letter code, tag, colour channels 0..255, drawing style
// and an 8-row pattern, all copied unchanged into a LayerRecord.
struct Start {
  const char* name;
  const char* code;
  const char* tag;
  int r, g, b;
  int style;
  Pattern8 pattern;
};

// Colours keep at least 3:1 contrast against the black background, so that
// no layer (metal2 was navy) fades into it.
const Start kStart[kLayerCount] = {
    {"option", "OP", "op", 255, 255, 0, 5, {0x00, 0x06, 0x09, 0x09, 0x09, 0x09, 0x06, 0x00}},
    {"nwell", "NW", "n-", 64, 192, 64, 3, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"diffp", "DP", "p+", 176, 128, 0, 1, {0x00, 0x00, 0x00, 0x00, 0x08, 0x04, 0x02, 0x00}},
    {"diffn", "DN", "n+", 0, 128, 0, 1, {0x01, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"contact", "CO", "co", 255, 255, 255, 2, {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00}},
    {"poly2", "P2", "p2", 255, 0, 0, 3, {0x00, 0x80, 0x80, 0x80, 0x80, 0xF0, 0x00, 0x00}},
    {"poly", "PO", "po", 255, 0, 0, 1, {0xCC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"metal", "ME", "m1", 0, 128, 255, 1, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"via", "VI", "v1", 255, 255, 255, 3, {0x92, 0x49, 0x24, 0x00, 0x92, 0x49, 0x24, 0x00}},
    {"metal2", "M2", "m2", 0, 160, 160, 1, {0x00, 0x55, 0x00, 0x00, 0x00, 0x55, 0x00, 0x00}},
    {"via2", "V2", "v2", 128, 128, 128, 3, {0x0F, 0x00, 0x0F, 0x00, 0xE1, 0x00, 0xE1, 0x00}},
    {"metal3", "M3", "m3", 96, 96, 255, 3, {0x01, 0x02, 0x04, 0x08, 0x00, 0x20, 0x40, 0x80}},
    {"via3", "V3", "v3", 128, 128, 128, 3, {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33}},
    {"metal4", "M4", "m4", 0, 255, 0, 3, {0x80, 0x00, 0x20, 0x00, 0x08, 0x00, 0x02, 0x00}},
    {"via4", "V4", "v4", 128, 128, 128, 3, {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}},
    {"metal5", "M5", "m5", 64, 160, 255, 3, {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    {"via5", "V5", "v5", 255, 255, 0, 3, {0x55, 0x2B, 0x55, 0x22, 0x55, 0x22, 0x55, 0x22}},
    {"metal6", "M6", "m6", 128, 128, 128, 3, {0x00, 0x22, 0x77, 0x22, 0x00, 0x00, 0x00, 0x00}},
    {"passiv", "PA", "pa", 0, 255, 0, 4, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}},
    {"nitride", "NT", "  ", 128, 128, 128, 0, {0x00, 0x00, 0x55, 0x00, 0x00, 0x00, 0x55, 0x00}},
    {"gatep", "GP", "  ", 128, 128, 128, 0, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}},
    {"gaten", "GN", "  ", 128, 128, 128, 0, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}},
    {"pwell", "PW", "p-", 128, 128, 0, 3, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"aarea", "AA", "  ", 255, 0, 0, 3, {0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00}},
    {"oxyde", "OX", "er", 128, 128, 128, 0, {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}},
    {"oxyde2", "O2", "er", 128, 128, 128, 0, {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"locos", "LC", "lc", 128, 128, 128, 0, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}},
    {"lddn", "LN", "ld", 128, 128, 128, 0, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}},
    {"lddp", "LP", "ld", 128, 128, 128, 0, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}},
    {"?", "XX", "  ", 128, 128, 128, 0, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}},
};
}  // namespace

// Row i-1 of kStart fills layer i, so entry 0 of layers_ keeps its defaults and the row order of
// kStart must follow the Layer enum. Fields not set here keep LayerRecord's defaults, such as
// widthRule and spacingRule 2.
LayerTable::LayerTable() {
  for (int i = 1; i <= kLayerCount; ++i) {
    const Start& s = kStart[i - 1];
    LayerRecord& L = layers_[static_cast<std::size_t>(i)];
    L.name = s.name;
    L.code = s.code;
    L.tag = s.tag;
    L.colour = rgb(s.r, s.g, s.b);
    L.style = static_cast<std::uint8_t>(s.style);
    L.pattern = s.pattern;

    // Only nwell, the two diffusions, pwell and poly2 depart from 0.5 µm; every metal and via
    // takes the default.
    switch (i) {
      case kNwell: L.thickness = 2.0; break;
      case kDiffp: case kDiffn: case kPwell: L.thickness = 1.0; break;
      case kPoly2: L.thickness = 0.0; break;
      default: L.thickness = 0.5; break;
    }
    // Wells and diffusions sit at 0; every layer not listed here takes 1.0 µm.
    switch (i) {
      case kNwell: case kDiffp: case kDiffn: case kPwell: L.height = 0.0; break;
      case kContact: L.height = 1.5; break;
      case kMetal: L.height = 2.0; break;
      case kVia: L.height = 2.5; break;
      case kMetal2: L.height = 3.0; break;
      case kPassiv: L.height = 4.0; break;
      case kNitride: L.height = 5.0; break;
      default: L.height = 1.0; break;  // poly, poly2 and the rest
    }
    L.permittivity = i == kNitride ? 7.0 : 4.0;
    // Only nwell, both diffusions and poly count as resistive, getting 100 and 10; pwell and poly2
    // are not among them and get 0.01 and 1.0.
    bool resistive = i == kNwell || i == kDiffp || i == kDiffn || i == kPoly;
    L.sheetResistance = resistive ? 100.0 : 0.01;
    L.unsalicidedResistance = resistive ? 10.0 : 1.0;
  }
}

// The comparison is exact, so "op" does not find option, whose code is "OP".
int LayerTable::findByCode(std::string_view code) const {
  for (int i = 1; i <= kLayerCount; ++i)
    if (layers_[static_cast<std::size_t>(i)].code == code) return i;
  return 0;
}

int LayerTable::findByName(std::string_view name) const {
  for (int i = 1; i <= kLayerCount; ++i)
    if (layers_[static_cast<std::size_t>(i)].name == name) return i;
  return 0;
}

namespace {
// Converts an sRGB channel to linear light: values up to 0.04045 are divided by 12.92, the rest
// follow the 2.4 power curve, so 0 gives 0 and 255 gives 1.
double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(Colour c) {
  return 0.2126 * linear(redOf(c)) + 0.7152 * linear(greenOf(c)) + 0.0722 * linear(blueOf(c));
}
}  // namespace

// The argument order does not matter; black against white gives (1 + 0.05) / (0 + 0.05) = 21.
double contrastRatio(Colour a, Colour b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour readableOn(Colour c, Colour background, double ratio) {
  if (contrastRatio(c, background) >= ratio) return c;
  // A background with luminance below 0.18 counts as dark, so the colour is mixed towards white;
  // otherwise it is mixed towards black.
  const bool dark = luminance(background) < 0.18;
  const Colour target = dark ? rgb(255, 255, 255) : rgb(0, 0, 0);
  // mix towards white or black in small steps: the first that reads is kept
  for (int k = 1; k <= 20; ++k) {
    // The fraction runs 0.05, 0.10 … 1.0, and at k = 20 the mix equals the target. For black on
    // black with ratio 3, k = 7 gives grey 89, which is just short at about 2.998. k = 8 gives
    // grey 102 at about 3.66, which is returned.
    const double f = k / 20.0;
    auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    const Colour m = rgb(mix(redOf(c), redOf(target)), mix(greenOf(c), greenOf(target)), mix(blueOf(c), blueOf(target)));
    if (contrastRatio(m, background) >= ratio) return m;
  }
  // Reached only when even pure white or black misses the ratio against this background.
  return target;
}

}  // namespace quill
