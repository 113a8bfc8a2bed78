// The bus of coupled lines: N parallel lines, or, split in parts, sections
// that take every line out to the right and back at the mirrored height, so
// that each line runs beside every other in turn; optional grids of bars on
// the metal below and above.
#pragma once
#include <cstdint>
#include <string>

#include "editor/Generator.h"
#include "editor/GeneratorSettings.h"

namespace quill {

struct BusRequest {
  std::int64_t length = 1000, width = 4, spacing = 4;  // lambda
  std::int64_t lines = 3;
  std::int64_t parts = 0;  // 0 or 1: plain lines; n >= 2: n div 2 sections
  int layer = kMetal2;     // metal .. metal6
  bool lowerGrid = false, upperGrid = false;
  std::int64_t gridWidth = 4, gridSpacing = 40;  // lambda
};

// What will be drawn: widths and spacings raised to the layers' rules.
struct BusPlan {
  std::int64_t w = 0, s = 0;    // line width and spacing
  std::int64_t gw = 0, gs = 0;  // grid bar width and spacing
  std::int64_t pitch = 0, height = 0, sections = 0;
  std::int64_t top = 0;         // ye - y: where the grids close
  int lowerLayer = 0, upperLayer = 0;  // 0 when that grid is off or has no layer
  std::int64_t boxes = 0;       // boxes the bus will add
};

// false with the reason in why for a request this technology cannot draw
bool planBus(const TechnologyRules& tech, const BusRequest& r, BusPlan& plan, std::string& why);
// The bus with its lower left corner at (x, y). False when it could not be
// placed whole (g's status and failureText tell why).
bool AddBus(LayoutGenerator& g, const BusRequest& r, std::int64_t x, std::int64_t y);

// --- the Bus page
BusRequest busRequest(const GeneratorSettings& s);
// the "Layer" group, in its order: "Metal 6" .. "Metal 1"
constexpr int kBusLayerCount = 6;
const char* busLayerCaption(int i);
int busLayerOf(int i);
// a level the technology lacks keeps the previous layer; false then
bool chooseBusLayer(GeneratorSettings& s, const TechnologyRules& tech, int i);
// sizes typed in µm, stored in lambda (divided by lambda and rounded);
// counts as they are. False, and nothing stored, when out of range.
bool editBusLength(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text);
bool editBusWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text);
bool editBusSpacing(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text);
bool editBusLines(GeneratorSettings& s, std::string_view text);
bool editBusParts(GeneratorSettings& s, std::string_view text);
bool editGridWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text);
bool editGridSpacing(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text);
// a stored length in lambda shown in µm
std::string busMicrons(const TechnologyRules& tech, std::int32_t lambdas);

}  // namespace quill
