// The comparison's result as the rows of the editor's compare window, each
// tied to what it shows on the drawing: the boxes of a layout net (every
// node the comparison joined into it) or layout devices (a transistor's
// gate box, the nodes of a resistor or capacitor symbol).
#pragma once
#include <string>
#include <vector>

#include "core/LayoutDatabase.h"
#include "verify/Circuit.h"
#include "verify/Lvs.h"

namespace quill {

enum class LvsRowKind { Net, UnmatchedReference, UnmatchedLayout };

struct LvsRow {
  LvsRowKind kind = LvsRowKind::Net;
  std::string reference;  // reference net or unmatched item, empty when none
  std::string layout;     // layout node or unmatched item, empty when none
  std::vector<int> nodes;      // layout nodes shown (all their boxes)
  std::vector<int> gateBoxes;  // gate boxes of the layout transistors shown
  bool onLayout() const { return !nodes.empty() || !gateBoxes.empty(); }
};

// the nodes a layout net name of the comparison stands for, names without
// case: "vss" node 0 with every ground-labelled node, "vdd" node 1 with every
// supply at the full VDD, else the nodes of that name; empty when none
std::vector<int> lvsLayoutNodes(const ExtractedCircuit& c, const std::string& name);

// what a layout device name of the comparison shows ("MN3", "MP1", the
// symbols "Radd2" and "Cadd5", merged parallel devices "MN1+MN3"): gate
// boxes of transistors, the nodes of symbols. False when nothing is found.
bool lvsLayoutDevice(const ExtractedCircuit& c, const LayoutDatabase& db, const std::string& name,
                     std::vector<int>& gateBoxes, std::vector<int>& nodes);

// every reference net with its layout net, then the unmatched items of the
// reference and of the layout, in the result's order; a reference device
// paired with a layout device of another size shows that layout device
std::vector<LvsRow> lvsRows(const LvsResult& r, const ExtractedCircuit& c, const LayoutDatabase& db);

// the row's boxes stand out, every other live box dimmed; a row with nothing
// on the drawing leaves the layout drawn as usual. Returns the boxes left lit.
int highlightLvsRow(LayoutDatabase& db, const LvsRow& row);
// every box dimmed by the comparison drawn normally again
void clearLvsHighlight(LayoutDatabase& db);

}  // namespace quill
