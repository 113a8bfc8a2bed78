// The routing path: a wire drawn point by point, each click one straight
// segment from the current point, horizontal or vertical. On a metal the
// horizontal segments may stay on the chosen level and the vertical ones go
// one level up, with a via wherever the level changes; metal 1 can also
// carry a row of n+ or p+ polarization contacts along it.
//
// PathGenerator is the geometry (also used by the batch program); PathCommand
// is the main frame's two-state command over it: state 20 waits for the
// start point, state 23 adds a segment per click, D and U change the level.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/Frame.h"
#include "editor/Generator.h"
#include "editor/GeneratorSettings.h"

namespace quill {

struct PathRequest {
  // kMetal .. kMetal6, or kDiffn / kDiffp: metal 1 over n+ / p+ polarization
  int layer = kMetal2;
  std::int64_t width = 4;  // lambda, raised to the layer's width rule
  bool alternate = true;   // vertical segments one metal level up, vias between
  bool endContacts = false;
  std::int64_t contacts = 1;  // cuts per side of an end contact
  bool align = true;
  std::int64_t pitch = 10;  // routing pitch of the alignment
};

struct PathPoint {
  std::int64_t x = 0, y = 0;
  bool operator==(const PathPoint&) const = default;
};

// true for the metal 1 + polarization choices
constexpr bool isPolarizationPath(int layer) { return layer == kDiffn || layer == kDiffp; }

// The layer a path can use in this technology: a metal above the top metal
// falls back to metal; anything not a path layer is metal2.
int pathLayerIn(const TechnologyRules& tech, int layer);

class PathGenerator {
 public:
  PathGenerator(const TechnologyRules& tech, const PathRequest& r);

  const PathRequest& request() const { return r_; }
  // the path layer now (D and U move it)
  int layer() const { return layer_; }
  bool started() const { return started_; }
  PathPoint current() const { return cur_; }
  int segments() const { return segments_; }

  // a point on the routing grid (unchanged without alignment)
  PathPoint aligned(std::int64_t x, std::int64_t y) const;
  // where a segment towards (x, y) would end: along the larger extent, the
  // vertical one when both are equal
  PathPoint corner(std::int64_t x, std::int64_t y) const;
  // the layer and drawn width of a horizontal or vertical segment now
  int segmentLayer(bool vertical) const;
  std::int64_t segmentWidth(int layer) const;

  // a new path from (x, y): returns the (aligned) start
  PathPoint start(std::int64_t x, std::int64_t y);
  // one segment towards the clicked (x, y); false when it could not be
  // placed whole (the reason in g). A click on the current point adds nothing.
  bool segment(LayoutGenerator& g, std::int64_t x, std::int64_t y);
  // the D and U keys with the cursor at (x, y): a via where the next segment
  // would end and the path one metal level down or up. False when the key
  // does nothing (not a metal path, or no level there).
  bool down(LayoutGenerator& g, std::int64_t x, std::int64_t y);
  bool up(LayoutGenerator& g, std::int64_t x, std::int64_t y);
  // Escape: the next click starts a new path
  void end() { started_ = false; }

 private:
  bool endContact(LayoutGenerator& g, PathPoint p, int layer);
  bool polarizationCuts(LayoutGenerator& g, PathPoint from, PathPoint to);

  const TechnologyRules& tech_;
  PathRequest r_;
  int layer_ = kMetal2;
  bool started_ = false;
  PathPoint cur_;
  int previous_ = 0;  // layer of the previous segment of this path, 0 before the first
  int segments_ = 0;
  bool cutPlaced_ = false;
  PathPoint lastCut_;
};

// The path page's settings as a request.
PathRequest pathRequest(const GeneratorSettings& s);
// "Path metal2: in the drawing, click the start point of the routing path <esc to quit>"
std::string pathPrompt(const LayerTable& layers, int layer);

// States 20 (start point) and 23 (segments) of the main frame. Registered
// on construction, removed on destruction.
class PathCommand : public StateHandler {
 public:
  PathCommand(FrameController& frame, GeneratorSettings& settings);
  ~PathCommand() override;
  PathCommand(const PathCommand&) = delete;
  PathCommand& operator=(const PathCommand&) = delete;

  // the generate button of the path page: state 20 with its prompt
  void arm();
  // the palette shows the layer the path continues on
  std::function<void(int layer)> selectLayer;
  std::function<void()> releasePaletteButtons;
  // the path being drawn (null before the first start point)
  const PathGenerator* path() const { return path_.get(); }

  bool press(FrameController&, LambdaPoint) override { return false; }
  void release(FrameController& f, LambdaPoint anchor, LambdaPoint point) override;
  void key(FrameController& f, char c) override;
  // "metal2 Path 12.5, 0.0 µm (Esc to stop)" while the rubber band follows the mouse
  std::string dragText(FrameController& f, LambdaPoint anchor, LambdaPoint point) override;
  void cancel(FrameController& f) override;

 private:
  template <class F>
  bool draw(F&& f);

  FrameController& frame_;
  GeneratorSettings& s_;
  std::unique_ptr<PathGenerator> path_;
};

}  // namespace quill
