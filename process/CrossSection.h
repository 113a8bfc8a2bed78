// The vertical cross-section: the layout cut along a line and the silicon
// and layers above it drawn as slabs at their technology heights. compute()
// reads the layout once into a display list; paint() only draws that list,
// so nothing a paint does (status writes, events) can change what it draws.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "platform/Random.h"
#include "platform/Surface.h"

namespace quill {

// The cut in lambda. After normalise() x1 <= x2 and y1 <= y2.
struct CrossSectionCut {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const CrossSectionCut&) const = default;

  // the cut of a drawn line: 30 lambda past both ends, across the line's middle
  static CrossSectionCut fromLine(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by);
  // sorted, and never shorter than 2 lambda along its direction
  CrossSectionCut normalised() const;
  bool horizontal() const;  // of a normalised cut
  std::int32_t start() const { return horizontal() ? x1 : y1; }
  std::int32_t end() const { return horizontal() ? x2 : y2; }
  // the coordinate across the cut
  std::int32_t line() const;
};

enum class CrossSectionButton { ZoomOut, ZoomIn, Left, Right, Up, Down };
// the status text of a navigation button ("" for up and down)
const char* crossSectionButtonText(CrossSectionButton b);
// applies a navigation button to the cut or the vertical shift
void navigateCrossSection(CrossSectionButton b, CrossSectionCut& cut, int& verticalShift);

struct CrossSectionSlice {
  std::int32_t start = 0, end = 0;  // lambda; the last slice is empty
  std::bitset<31> present;          // by layer index 0..30
  std::int32_t polyNode = 0, metalNode = 0;
  std::int32_t floatingGateCharge = 0;
  bool salicided = true;
  bool fram = false, framDown = false, thickOxide = false, mosSet2 = false, mosSet4 = false;
  bool has(int layer) const { return layer >= 0 && layer <= 30 && present[static_cast<std::size_t>(layer)]; }
};

// One wire of the cut as drawn: strips of one layer in neighbouring slices
// that touch end to end are one conductor. Pixels, rows counted from the bottom.
struct CrossSectionConductor {
  int layer = 0;
  int level = 0;  // metal level 1..6
  int left = 0, lower = 0, right = 0, upper = 0;
  int lastSlice = 0;
};

struct CrossSectionNodeTag {
  std::string text;
  int x = 0, y = 0;  // column, row from the bottom
};

struct CrossSectionOptions {
  bool layerInfos = true;
  bool nodeInfos = false;
  bool dielectricInfos = false;
  bool monochrome = false;
  Colour background = 0;
  int verticalShift = 0;
  // names of the extracted nodes by index (entry 0 unused); empty when the
  // circuit is not extracted
  const std::vector<std::string>* nodeNames = nullptr;
};

// One drawing operation of the display list, in surface coordinates
// (half-open rectangles, y down).
struct CrossSectionOp {
  enum Kind : std::uint8_t { Fill, PatternFill, Line, Crystal, Grid, Amorphous, Text };
  Kind kind = Fill;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Colour colour = 0;
  int pitch = 2;              // atom looks
  Pattern8 pattern{};
  std::uint32_t text = 0;     // index into texts
};

struct CrossSectionText {
  std::string text;  // CP1252
  Colour colour = 0;
};

class CrossSection {
 public:
  // The whole redraw for a paint area of width x height pixels.
  void compute(const LayoutDatabase& db, const TechnologyRules& tech, const CrossSectionCut& cut, int width,
               int height, const CrossSectionOptions& options);
  // Draws the display list; rnd places the atoms at atom scale.
  void paint(Surface& s, Random& rnd) const;

  const CrossSectionCut& cut() const { return cut_; }
  bool horizontal() const { return horizontal_; }
  double scale() const { return s_; }  // pixels per lambda
  bool atomScale() const { return atomScale_; }
  bool drawable() const { return drawable_; }  // false when the area is too narrow
  int width() const { return w_; }
  int height() const { return h_; }
  const std::vector<CrossSectionSlice>& slices() const { return slices_; }
  // positions of the boxes the cut touches, ascending
  const std::vector<int>& boxes() const { return boxes_; }
  const std::vector<CrossSectionConductor>& conductors() const { return conductors_; }
  const std::vector<CrossSectionNodeTag>& nodeTags() const { return tags_; }
  const std::vector<CrossSectionOp>& ops() const { return ops_; }
  const std::vector<CrossSectionText>& texts() const { return texts_; }
  // what the redraw writes to the status line: panel 0 and panel 1
  const std::string& statusMain() const { return statusMain_; }
  const std::string& statusInfo() const { return statusInfo_; }

  // the view transform
  int column(double p) const;
  int row(double h) const;  // counted upward from the bottom
  int heightUnits(double um) const;  // H(z): hundredths of a lambda

 private:
  struct Pass;
  void findSlices(const LayoutDatabase& db);
  void drawSlices(const LayoutDatabase& db, const TechnologyRules& tech, const CrossSectionOptions& o);
  void addText(int col, int rowFromBottom, std::string text, Colour c);

  CrossSectionCut cut_;
  bool horizontal_ = true;
  double s_ = 1, x0_ = 0, lambda_ = 1;
  int y0_ = 0, w_ = 0, h_ = 0;
  bool atomScale_ = false, drawable_ = false;
  std::vector<CrossSectionSlice> slices_;
  std::vector<int> boxes_;
  std::vector<CrossSectionConductor> conductors_;
  std::vector<CrossSectionNodeTag> tags_;
  std::vector<CrossSectionOp> ops_;
  std::vector<CrossSectionText> texts_;
  std::string statusMain_, statusInfo_;
};

// Marks the boxes on the cut as dimmed while the section is shown and gives
// each its own state back afterwards.
class CrossSectionMarks {
 public:
  void mark(LayoutDatabase& db, const std::vector<int>& boxes);
  void restore(LayoutDatabase& db);
  bool empty() const { return saved_.empty(); }

 private:
  std::vector<std::pair<int, std::uint8_t>> saved_;
  std::uint64_t generation_ = 0;
};

// The conductor file writes at most this many conductors.
constexpr int kMaxSolverConductors = 32;

// The scale at which every atom is drawn: pixels per micrometre above this.
constexpr double kAtomScalePixelsPerUm = 6000.0;

}  // namespace quill
