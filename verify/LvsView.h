// The comparison's result as the rows of the editor's compare window, each
// tied to what it shows on the drawing: a layout node (all its boxes) or
// layout devices (their gate boxes).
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
  int node = -1;                // layout node shown, -1 when none
  std::vector<int> gateBoxes;   // gate boxes of the layout devices shown
};

// the node a layout net name of the comparison stands for (names without
// case; "vss" and "vdd" the labelled supply nets, else nodes 0 and 1), -1
// when none
int lvsLayoutNode(const ExtractedCircuit& c, const std::string& name);
// the gate boxes of a layout device name of the comparison ("MN3", merged
// parallel devices "MN1+MN3"); empty when none
std::vector<int> lvsGateBoxes(const ExtractedCircuit& c, const std::string& name);

// every reference net with its layout node, then the unmatched items of
// the reference and of the layout, in the result's order
std::vector<LvsRow> lvsRows(const LvsResult& r, const ExtractedCircuit& c);

// the row's node or devices stand out, every other live box dimmed; a row
// with nothing on the drawing leaves the layout as it is normally drawn.
// Returns the boxes left lit.
int highlightLvsRow(LayoutDatabase& db, const LvsRow& row);
// every box dimmed by the comparison drawn normally again
void clearLvsHighlight(LayoutDatabase& db);

}  // namespace quill
