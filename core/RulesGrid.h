// What the Design Rules window shows: the technology's width, spacing and
// surface rules and the electrical parameters of each layer, as rows of
// CP1252 texts. The window (core/ui/D_Rules) only copies them into its grid,
// so the content is tested here without windows.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/Layers.h"
#include "core/TechnologyRules.h"

namespace quill {

constexpr int kRulesGridColumns = 12;
constexpr int kRulesGridHeaderRows = 2;
inline constexpr const char* kRulesGroupCaption = "Design rules and electrical parameters";

using RulesGridRow = std::array<std::string, kRulesGridColumns>;

struct RulesGrid {
  std::string caption;  // the window caption
  std::string techno;   // the LabelTechno text
  // two header rows, nitride, passiv, the layers from the top metal down to
  // nwell, the gate oxide
  std::vector<RulesGridRow> rows;
};

RulesGrid buildRulesGrid(const TechnologyRules& tech, const LayerTable& layers);

// the highest metal layer the process has (metal2 for one or two levels)
int topMetalLayer(int metalLevels);

// --- every rule code the design rule checker can name

// What a rule measures (the picture the help shows for it).
enum class RuleMeasure {
  Width,       // a box of one layer, across
  Spacing,     // between two boxes of one layer
  Surface,     // the area of one connected shape
  GateLength,  // poly across diffusion, along the channel
  Surround,    // the outer layer beyond every edge of the inner one
  Extension,   // the outer layer beyond the inner one where it crosses it
  Separation,  // between boxes of two different layers
};

struct RuleCodeInfo {
  int rule;             // R101 ...
  RuleMeasure measure;
  int layer;            // the layer measured, the outer one of a surround
  int other;            // the inner or second layer, 0 for one-layer rules
  const char* sentence; // "%v" stands for the rule's value
  int metalLevels;      // checked only when the process has at least this many
};

// In the order the checker runs them.
const std::vector<RuleCodeInfo>& ruleCodeCatalogue();
// the entry of a code ("(r307)", "r307" or "R307"), or null
const RuleCodeInfo* findRuleCode(const std::string& code);
// "r307": the code as the checker prints it, without the parentheses
std::string ruleCodeText(int rule);

struct RuleCodeRow {
  std::string code;      // "r307"
  std::string value;     // the rule's value in lambda (lambda2 for surfaces)
  std::string sentence;  // with the value, and why it is not checked when it is not
  bool checked = true;
};

// One row per catalogue entry, for the technology in force.
std::vector<RuleCodeRow> buildRuleCodeRows(const TechnologyRules& tech, const LayerTable& layers);
// the row of a code in those rows, -1 when there is none
int ruleCodeRowOf(const std::vector<RuleCodeRow>& rows, const std::string& code);

}  // namespace quill
