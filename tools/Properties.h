// The properties report: how full the layout's tables and the checker's
// work grid are, the layout's size, the extracted circuit's counts, the
// technology, the routing grid and the supply margins, as the window shows
// them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quill {

class LayoutDatabase;
struct TechnologyRules;

struct PropertiesInputs {
  int maxXsUsed = 0, maxYsUsed = 0;  // of the last design-rule check, 0 before any
  bool extracted = false;            // the circuit describes the layout
  int nmos = 0, pmos = 0, nodes = 0;  // device counts, highest node index
};

struct PropertiesReport {
  std::string caption;
  int boxes = 0, labels = 0;
  double boxFill = 0, labelFill = 0, gridFill = 0;  // percent
  int boxBar = 0, labelBar = 0, gridBar = 0;        // the bars, rounded
  int gridXs = 0, gridYs = 0;
  bool extracted = false;  // when false the counts read "Click "Extract"" in italics
  int nmos = 0, pmos = 0, nodes = 0;
  std::int64_t widthLambda = 0, heightLambda = 0;
  double width = 0, height = 0;  // µm
  int routingPitch = 0;
  std::string boxText, boxFullText, labelText, labelFullText, memText, memFullText;
  std::string nmosText, pmosText, nodesText, techText, fileName, margin1, margin2;
  std::vector<std::string> sizeLines;  // the "Layout Size" memo
  // every text in page order
  std::vector<std::string> texts() const;
};

constexpr const char* kVersionText = "Quillmere 3 version .0c";

// Recomputes the layout's bounding box, as the window's refresh does.
PropertiesReport propertiesReport(LayoutDatabase& db, const TechnologyRules& tech, const PropertiesInputs& in);

// "OK" of the window: the grid text sets the routing pitch when it is a
// number in 1..100 (rounded); false leaves the pitch unchanged.
bool applyRoutingGrid(const std::string& text, TechnologyRules& tech);

}  // namespace quill
