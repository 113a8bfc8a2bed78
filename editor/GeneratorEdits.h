// The edits of the path page and the passive pages of the generator
// window: each parses its text with the shared number parser, stores the
// value in GeneratorSettings when it is valid and in range (otherwise the
// setting keeps its value, silently) and writes the edit's status text.
#pragma once
#include <array>
#include <string_view>

#include "core/Layers.h"
#include "core/TechnologyRules.h"
#include "editor/GeneratorSettings.h"
#include "platform/StatusMessage.h"

namespace quill {

// --- path page
// "Choose Metal", top to bottom: "Metal 6" .. "Metal 1", "Metal 1 and N+
// polarization", "Metal 1 and P+ polarization"
constexpr int kPathChoiceCount = 8;
const char* pathChoiceCaption(int i);
int pathChoiceLayer(int i);           // kMetal6 .. kMetal, kDiffn, kDiffp
int pathChoiceOf(int layer);          // the entry of a layer (Metal 2 for any other)
// an entry the technology has (the metals up to its top metal)
bool pathChoiceEnabled(const TechnologyRules& tech, int i);

// "Edit path width": 1 to 100000 lambda, rounded, at least R501
bool editPathWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text, StatusMessage& status);
// "Set contact number to " n
bool editPathContacts(GeneratorSettings& s, std::string_view text, StatusMessage& status);
// "Routing pitch:": 1 to 1000 lambda (default 4)
bool editRoutingPitch(GeneratorSettings& s, std::string_view text);
// "Select " layer " for path"
void choosePathLayer(GeneratorSettings& s, const LayerTable& layers, int layer, StatusMessage& status);
// "Auto contact option ON" / "Auto contact option OFF"
void setPathEndContacts(GeneratorSettings& s, bool on, StatusMessage& status);
// "Align path to grid ..."
void setPathAlign(GeneratorSettings& s, bool on, StatusMessage& status);

// --- inductor page (µm; turns a count)
bool editInductorWidth(GeneratorSettings& s, std::string_view text);
bool editInductorSpacing(GeneratorSettings& s, std::string_view text);
bool editInductorTurns(GeneratorSettings& s, std::string_view text);
bool editInductorHollow(GeneratorSettings& s, std::string_view text);

// --- resistor page
bool editResistance(GeneratorSettings& s, std::string_view text);
bool editResistorParts(GeneratorSettings& s, std::string_view text);
// typed in µm, kept in lambda (at least 1)
bool editResistorWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text);
// "Choose Material", top to bottom: "Poly2", "Poly", "N+ diff", "P+ diff", "N-Well"
constexpr int kMaterialCount = 5;
const char* materialCaption(int i);
int materialLayer(int i);

// --- diode page: "Change rows" then n " diode row." (and the columns)
bool editDiodeRows(GeneratorSettings& s, std::string_view text, StatusMessage& status);
bool editDiodeColumns(GeneratorSettings& s, std::string_view text, StatusMessage& status);
// the second "Local Polarization" item, as the diode type makes it read
const char* diodePolarizationCaption(bool pPlus);

// --- capacitor page (pF)
bool editCapacitance(GeneratorSettings& s, std::string_view text);

// --- logo page: "Edit logo..."
bool editLogoSize(GeneratorSettings& s, std::string_view text, StatusMessage& status);

}  // namespace quill
