/*
 * Turns text typed on the generator window's path, inductor, resistor, diode, capacitor and logo
 * controls into GeneratorSettings values. It also maps the index-based choice groups to captions
 * and layers. Each edit parses with ParseValue within its own limits and writes the setting only
 * on success, so a rejected entry leaves the old value; some edits also post a main status line.
 * The path-choice and material tables are indexed in parallel with their caption tables and clamp
 * out-of-range indices.
 */
#include "editor/GeneratorEdits.h"

#include <algorithm>
#include <string>

#include "core/ParseValue.h"
#include "core/Text.h"
#include "editor/Generator.h"

namespace quill {

namespace {

bool readReal(std::string_view text, double def, double max, double min, double& out) {
  bool valid = false;
  const double v = ParseValue(text, def, max, min, valid);
  if (!valid) return false;
  out = v;
  return true;
}

// Fails as well when the parsed number does not round into an int32.
bool readCount(std::string_view text, double def, double max, double min, std::int32_t& out) {
  double v = 0;
  if (!readReal(text, def, max, min, v)) return false;
  auto r = roundToInt32(v);
  if (!r) return false;
  out = *r;
  return true;
}

// Six metals from the top down, then the two polarization choices, which map to diffusion layers.
constexpr const char* kPathCaptions[kPathChoiceCount] = {
    "Metal 6", "Metal 5", "Metal 4", "Metal 3", "Metal 2", "Metal 1", "Metal 1 and N+ polarization",
    "Metal 1 and P+ polarization"};

}  // namespace

const char* pathChoiceCaption(int i) { return kPathCaptions[std::clamp(i, 0, kPathChoiceCount - 1)]; }

int pathChoiceLayer(int i) {
  // Indices 6 and 7 are the polarization choices; the rest map 0 to metal 6 through 5 to metal 1,
  // with any other index clamped into that range.
  if (i == 6) return kDiffn;
  if (i == 7) return kDiffp;
  return metalLayer(6 - std::clamp(i, 0, 5));
}

int pathChoiceOf(int layer) {
  // Reverse lookup; a layer no choice uses falls back to index 4, Metal 2.
  for (int i = 0; i < kPathChoiceCount; ++i)
    if (pathChoiceLayer(i) == layer) return i;
  return 4;
}

bool pathChoiceEnabled(const TechnologyRules& tech, int i) {
  // Diffusion layers have metal level 0, so the polarization choices are always enabled; metals
  // are enabled only up to the top metal.
  const int level = metalLevelOf(pathChoiceLayer(i));
  return level <= topMetalLevel(tech);
}

bool editPathWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readCount(text, 1, 100000, 1, n)) return false;
  // Raised to the technology's R501 rule, so a smaller typed width is stored at the rule's value.
  s.pathWidth = std::max(n, tech.rule(R501));
  status.write(StatusMessage::Main, "Edit path width");
  return true;
}

bool editPathContacts(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readCount(text, 1, 100000, 1, n)) return false;
  s.pathContacts = std::max(1, n);
  status.write(StatusMessage::Main, "Set contact number to " + std::to_string(s.pathContacts));
  return true;
}

bool editRoutingPitch(GeneratorSettings& s, std::string_view text) {
  std::int32_t n = 0;
  if (!readCount(text, 4, 1000, 1, n)) return false;
  s.routingPitch = std::max(1, n);
  return true;
}

void choosePathLayer(GeneratorSettings& s, const LayerTable& layers, int layer, StatusMessage& status) {
  s.pathLayer = layer;
  // The polarization paths are drawn with metal, so the status line names metal for them.
  const int shown = layer == kDiffn || layer == kDiffp ? kMetal : layer;
  status.write(StatusMessage::Main, "Select " + layers[shown].name + " for path");
}

void setPathEndContacts(GeneratorSettings& s, bool on, StatusMessage& status) {
  s.pathAddContacts = on;
  status.write(StatusMessage::Main, on ? "Auto contact option ON" : "Auto contact option OFF");
}

void setPathAlign(GeneratorSettings& s, bool on, StatusMessage& status) {
  s.pathAlign = on;
  status.write(StatusMessage::Main, "Align path to grid ...");
}

bool editInductorWidth(GeneratorSettings& s, std::string_view text) {
  return readReal(text, 10, 1000, 0.01, s.inductorWidth);
}

bool editInductorSpacing(GeneratorSettings& s, std::string_view text) {
  return readReal(text, 10, 1000, 0.01, s.inductorSpacing);
}

bool editInductorTurns(GeneratorSettings& s, std::string_view text) {
  return readCount(text, 10, 1000, 2, s.inductorTurns);
}

bool editInductorHollow(GeneratorSettings& s, std::string_view text) {
  return readCount(text, 100, 10000, 1, s.inductorHollow);
}

bool editResistance(GeneratorSettings& s, std::string_view text) {
  return readReal(text, 1000, 100000, 1, s.resistance);
}

bool editResistorParts(GeneratorSettings& s, std::string_view text) {
  return readCount(text, 1, 1000, 1, s.resistorParts);
}

bool editResistorWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text) {
  double um = 0;
  std::int32_t w = 0;
  // Typed in µm and converted to lambda; a result below 1 lambda is stored as 1.
  if (!readReal(text, 1, 100000, 0.01, um) || !micronsToLambda(um, tech.lambda, w)) return false;
  s.resistorWidth = std::max(1, w);
  return true;
}

const char* materialCaption(int i) {
  // Same order as materialLayer's table, so one index picks both caption and layer.
  static constexpr const char* kCaptions[kMaterialCount] = {"Poly2", "Poly", "N+ diff", "P+ diff", "N-Well"};
  return kCaptions[std::clamp(i, 0, kMaterialCount - 1)];
}

int materialLayer(int i) {
  static constexpr int kLayers[kMaterialCount] = {kPoly2, kPoly, kDiffn, kDiffp, kNwell};
  return kLayers[std::clamp(i, 0, kMaterialCount - 1)];
}

bool editDiodeRows(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readCount(text, 1, 100000, 1, n)) return false;
  s.diodeRows = std::max(1, n);
  status.write(StatusMessage::Main, "Change rows");
  status.write(StatusMessage::Main, std::to_string(s.diodeRows) + " diode row.");
  return true;
}

bool editDiodeColumns(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readCount(text, 1, 100000, 1, n)) return false;
  s.diodeColumns = std::max(1, n);
  status.write(StatusMessage::Main, "Change Columns");
  status.write(StatusMessage::Main, std::to_string(s.diodeColumns) + " diode column.");
  return true;
}

const char* diodePolarizationCaption(bool pPlus) {
  // true picks the N+ on nwell wording, false the P+ on substrate wording.
  return pPlus ? "Diff N+ polarization on Nwell" : "Diff P+ polarization on P- substrate";
}

bool editCapacitance(GeneratorSettings& s, std::string_view text) {
  return readReal(text, 1, 10000, 0.001, s.capacitance);
}

bool editLogoSize(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  // Reads straight into the setting, which readCount writes only when the text is valid.
  if (!readCount(text, 1, 100000, 1, s.logoSize)) return false;
  status.write(StatusMessage::Main, "Edit logo...");
  return true;
}

}  // namespace quill
