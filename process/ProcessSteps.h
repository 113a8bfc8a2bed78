// The 3D process view: the layout region extruded over a grid of cells and
// built up step by step, seen obliquely from the front. Oxides above the
// silicon are left out so the conductors float at their heights.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/CellGrid.h"
#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "platform/Surface.h"

namespace quill {

struct ProcessStep {
  int number = 0;
  std::string text;  // "18 Metal Deposit & etch"
};

// the list of fabrication steps of this technology
std::vector<ProcessStep> processStepList(const TechnologyRules& tech);
// an item's number: its first two characters as a whole number 0..100
int processStepNumber(const std::string& text);

constexpr int kMaxCellCuts = 200;
constexpr int kLastGridLayer = kPassiv;  // layers option..passiv are extruded

// The cells of the region: cuts at every box edge (0-based here), and per
// cell a bit for each layer 1..19 that covers it, in the layout's cell grid.
struct ProcessGrid {
  Rect region;
  std::vector<std::int32_t> xCuts, yCuts;  // sorted, unique, at most 200 each
  CellGrid<std::uint32_t> cells;           // its cell (i + 1, j + 1) is cell (i, j) here
  bool complete = true;                    // false when an axis needed more than 200 positions
  int wantedX = 0, wantedY = 0;            // positions each axis needed

  int nx() const { return static_cast<int>(xCuts.size()); }
  int ny() const { return static_cast<int>(yCuts.size()); }
  std::uint32_t at(int i, int j) const { return cells.at(i + 1, j + 1); }
  bool has(int i, int j, int layer) const { return (at(i, j) >> layer) & 1u; }
  std::string sizeText() const;  // "9x7"
};

// Builds the grid in one pass over the boxes; the box table is left as it is
// (no sort, so the recorded undo survives).
ProcessGrid CoupeLoadBase(const LayoutDatabase& db, const Rect& region);

struct ProcessViewOptions {
  bool whiteBackground = true;
};

// Clears the picture and draws the substrate block and the buried layer.
void DrawSubstrate(Surface& s, const ProcessGrid& g, const TechnologyRules& tech, const LayerTable& L,
                   const ProcessViewOptions& o);
// Draws the layers of every step up to step over the picture.
void drawProcessLayers(Surface& s, const ProcessGrid& g, const TechnologyRules& tech, const LayerTable& L, int step);
// The whole picture at a step.
void drawProcessStep(Surface& s, const ProcessGrid& g, const TechnologyRules& tech, const LayerTable& L, int step,
                     const ProcessViewOptions& o);

// What one tick of "Auto" does: the list item it selects and the step drawn.
struct ProcessTick {
  int selected = 0;  // list index
  int step = 0;
  bool restarted = false;  // the picture starts again from the bare substrate
  std::string status;      // "Process step 03 N- diffusion"
};
ProcessTick processAutoTick(const std::vector<ProcessStep>& list, int selected);

// Where a point of the region is drawn at this picture size: x and y in
// lambda (y picks the cell row, whose faces are shifted back and up), height
// in micrometres. Column, and row counted from the bottom.
struct ProcessPixel {
  int column = 0, row = 0;
};
ProcessPixel processPixel(const ProcessGrid& g, int width, int height, const TechnologyRules& tech, double x,
                          std::int32_t y, double um);

// the message when the region needs more positions than the grid holds
std::string incompleteGridMessage(const ProcessGrid& g);

}  // namespace quill
