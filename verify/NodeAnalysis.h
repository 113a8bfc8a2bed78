// The node and interconnect queries of the navigator: the interconnect walk
// that needs no extraction, the node pick and its "Props" and "Device" pages,
// the label list, the option-box flags, the crosstalk and delay maps and
// their one-node views. Each returns a record the navigator and the command
// line show as they stand; box and label highlighting is written into the
// layout, the redraw is the caller's.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "verify/Circuit.h"

namespace quill {

class StatusMessage;
class Clock;

// pick tolerance in lambda from the lambda grid step: a coarse grid accepts
// points just outside a box
int pickTolerance(int lambdaGridStep);

// every box back to normal, every highlighted label back to active, no list rows
void clearHighlighting(LayoutDatabase& db);

// a row of the navigator's list
struct NavigatorRow {
  std::string text;  // CP1252
  int label = 0;     // label position shown by the row, 0 when none
  int rlc = 0;       // symbol position, 0 when none
};

// ---- the interconnect walk

struct InterconnectBox {
  int position = 0;
  int layer = 0;
  Rect r;
  bool followed = true;  // false: a poly box marked beside a diffusion, not walked through
};

struct InterconnectResult {
  bool found = false;
  bool aborted = false;
  int x = 0, y = 0;
  int count = 0;                 // boxes walked through
  std::int64_t lengthLambda = 0;
  double length = 0;             // um
  double capacitance = 0;        // F, of the metal boxes
  std::vector<InterconnectBox> boxes;  // in marking order
  std::vector<int> labels;             // label positions, table order
  std::vector<NavigatorRow> rows;      // the navigator's list
  std::string labelLength, labelCapa;  // the "Props" page
  std::vector<std::string> statusTexts;  // panel 0, in order (progress throttled)
  std::string message;                   // the last of them
};

// Follows the conductor under (x, y) in lambda, box by box, without
// extraction: compacts and sorts the boxes, forgets the circuit (nodes 0 and
// 1 left), dims every box and leaves the net's boxes normal with node 1.
// Progress goes to status at most every progressMs of clock; the stop request
// of status ends the walk early.
struct InterconnectSettings {
  int minimumNetLength = 100;  // um
  StatusMessage* status = nullptr;
  const Clock* clock = nullptr;
  int progressMs = 250;
};
InterconnectResult searchInterconnect(LayoutDatabase& db, const TechnologyRules& tech, ExtractedCircuit& circuit,
                                      int x, int y, const InterconnectSettings& settings);

// ---- the node pick and the navigator's pages

struct NodePick {
  int node = -1;
  int box = 0;                       // the picked box, 0 when none
  std::optional<DeviceRef> device;   // the gate under the point
  bool optionBox = false;            // an option box picked for its flags
  bool found() const { return box != 0; }
};

NodePick pickNode(const LayoutDatabase& db, const ExtractedCircuit& c, int x, int y, int tolerance);

// the kind word of a label in the lists ("supply", "pwl", ... "" for a plain name)
std::string labelKindWord(int kind);
// the "Props" page's kind text: the supply level, "ground", "variable", ...
std::string nodeKindText(const CircuitNode& n, double vdd);

struct PropsPage {
  int node = -1;
  std::string name;
  int kind = 3;
  std::string kindText;
  std::string labelName, labelProp, labelCapa, labelRes, labelLength, labelInductance, labelZ0, labelLC;
  bool visibleDown = false;
  std::string visibleCaption;
  double capacitance = 0;   // F, with the couplings (as LabelCapa)
  double length = 0;        // um
  double inductance = 0;    // H
  std::int64_t resistance = 0;  // ohm
  std::optional<double> z0;         // ohm
  std::optional<double> resonance;  // Hz: with an inductor symbol, else of the node's own L and C
  int editLabel = 0;                // the label that named the node, 0 when none
  std::vector<std::string> breakdown;  // rows added to the list
  std::string status;
};

// An all-zero page (no node).
PropsPage emptyPropsPage();
PropsPage nodeProperties(const LayoutDatabase& db, const TechnologyRules& tech, const ExtractedCircuit& c, int node,
                         bool withBreakdown);

struct DeviceRow {
  DeviceRef ref;
  std::array<std::string, 6> cells;  // MOS, W(um), L(um), W(lamb), L(lamb), Type
  double w = 0, l = 0;               // um
  int wLambda = 0, lLambda = 0;
};

struct DevicePage {
  std::vector<DeviceRow> rows;
  int selected = -1;  // row index from 0, -1 when none
};

// the devices with a terminal or gate on the node (n then p); writes each
// device's listRow. node < 0: every device of both tables ("All devices").
DevicePage devicePage(const LayoutDatabase& db, const TechnologyRules& tech, ExtractedCircuit& c, int node,
                      int pickedBox);
// "Locate n-channel N 1,W=...,L=...µm(4x2lambda)"
std::string locateDeviceText(const DeviceRow& row);

struct NodeView {
  bool found = false;
  int x = 0, y = 0;
  NodePick pick;
  std::vector<NavigatorRow> rows;  // labels, then the breakdown
  PropsPage props;
  DevicePage devices;
  std::vector<std::string> statusTexts;
  std::string message;  // the last status text
};

// Picks and highlights the node at (x, y): other nodes' boxes dimmed, its
// labels listed and highlighted. Needs an extracted circuit.
NodeView viewNode(LayoutDatabase& db, const TechnologyRules& tech, ExtractedCircuit& c, int x, int y, int tolerance);

// every active label and RLC symbol, each given its row as listIndex
std::vector<NavigatorRow> labelList(LayoutDatabase& db);

// ---- option boxes

struct OptionFlags {
  int mosKind = 0;  // 0..3: kinds 1..4
  bool dram = false, noSalicide = false, diode = false, fram = false, framDown = false;
  bool operator==(const OptionFlags&) const = default;
};

OptionFlags decodeOptionValue(std::int32_t value);
// what the page stores: DRAM and FRAM only where the technology has them,
// FRAM down only with FRAM on
std::int32_t encodeOptionValue(const OptionFlags& f, const TechnologyRules& tech);

struct OptionPage {
  int box = 0;
  OptionFlags flags;
  std::array<std::string, 4> mosCaptions;
  std::array<bool, 4> mosEnabled{};
  bool dramEnabled = false, framEnabled = false, salicideEnabled = false;
};

OptionPage optionPage(const LayoutDatabase& db, const TechnologyRules& tech, int box);
// stores the value, marks the layout changed; the status text
std::string storeOptionValue(LayoutDatabase& db, int box, std::int32_t value);

// ---- the length filter's texts

std::string filterLengthText(int um);
std::string filterSwitchText(bool on, int um);
std::string suppliesListedText(bool on);

// ---- maps and one-node views

void crosstalkMap(LayoutDatabase& db, const ExtractedCircuit& c, double vdd, double scale);
void delayMap(LayoutDatabase& db, const ExtractedCircuit& c, double scale);

// the node of the last live box under the point, -1 when none
int nodeAt(const LayoutDatabase& db, int x, int y, int tolerance);
// highlight the node; the status text
std::string showCrosstalkNode(LayoutDatabase& db, const ExtractedCircuit& c, double lambda, int node);
std::string showDelayNode(LayoutDatabase& db, const ExtractedCircuit& c, double lambda, int node);

}  // namespace quill
