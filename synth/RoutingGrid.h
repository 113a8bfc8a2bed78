// The routing grid of the compilers: one byte per routing-pitch point,
// telling what the layout holds there, and the router that draws metal
// through the free points. The cell compiler joins device terminals with it;
// the netlist compiler bridges cells and runs I/O tracks with it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/Geometry.h"
#include "core/LayoutDatabase.h"
#include "editor/Generator.h"

namespace quill {

// one end of a net the netlist compiler still has to reach
struct RouteTerminal {
  std::string name;
  std::int32_t x = 0, ylow = 0, yhigh = 0;
  bool done = false;
};

class RoutingGrid {
 public:
  static constexpr int kMinX = -50, kMaxX = 5000, kMinY = -50, kMaxY = 3000;
  static constexpr int kMaxTerminals = 2000;
  enum Code : std::uint8_t { kFree = 0, kMetalPoint = 1, kDiffpPoint = 3, kContactPoint = 4, kDiffnPoint = 5,
                             kCrossing = 6 };

  RoutingGrid(LayoutGenerator& gen, std::int32_t pitch);

  std::int32_t pitch() const { return q_; }
  LayoutGenerator& generator() { return gen_; }

  // clears the grid and marks every box of the layout with margin 1
  void RebuildGrid();
  void MarkBox(const Rect& box, int layer, std::int32_t margin);
  void MarkBox(const LayoutBox& b, std::int32_t margin) { MarkBox(normalisedRectOf(b), b.layer, margin); }

  // grid index of a lambda coordinate: round(v / pitch), clamped to the grid
  // (clamping sets overflow())
  int indexX(std::int64_t v);
  int indexY(std::int64_t v);
  std::uint8_t at(int ix, int iy) const;
  void set(int ix, int iy, std::uint8_t code);  // tests build grids with it

  // Three-segment route in grid indices; kinds are the layers at the ends
  // (a diffusion or poly end gets its contact, metal none). Mode 0 refuses
  // horizontal middles below both ends, mode 1 above both, mode 2 neither.
  // Routes of one net (net > 0) may run over that net's earlier routes.
  // A route without a path counts one failure.
  bool GridRoute(int x1, int y1, int kind1, int x2, int y2, int kind2, int mode, int net = 0);
  // metal from (x1, y1) to (x2, y2) in lambda, snapped to the grid, with a
  // contact of each kind at its ends
  bool StraightWire(std::int32_t x1, std::int32_t y1, int kind1, int kind2, std::int32_t y2, std::int32_t x2);
  // the first grid row from y upward (direction > 0) or downward whose points
  // between xa + pitch and xb - pitch are free, at most 128 rows away; draws
  // the bridge there and gives its y, or nothing when no row is free
  std::optional<std::int32_t> Bridge(std::int32_t xa, std::int32_t xb, std::int32_t y, int direction);
  // a via at (x, y) and a metal2 vertical from y to y2
  bool TrackVia(std::int32_t x, std::int32_t y, std::int32_t y2);
  // into the I/O list when the name is an I/O name and collection is on,
  // else into the internal list; each list drops entries past its capacity
  void RegisterTerminal(std::int32_t x, std::int32_t ylow, std::int32_t yhigh, std::string_view name);

  // adds one box through the generator and marks it (margin 0)
  bool addMarked(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int layer);
  bool addContact(std::int64_t x, std::int64_t y, int kind);

  // Candidate paths are limited to this window of grid indices (the cell
  // compiler keeps a cell's routes inside the cell).
  void setWindow(int x1, int y1, int x2, int y2) { win_ = {x1, y1, x2, y2}; }
  void clearWindow() { win_ = {kMinX, kMinY, kMaxX, kMaxY}; }

  // a net number no route has used yet
  int newNet() { return ++netCounter_; }

  bool overflow() const { return overflow_; }
  void clearOverflow() { overflow_ = false; }

  // the horizontal of a bridge on metal3 (with vias of kind metal3)
  bool bridgeOnMetal3 = false;
  int routingFailures = 0;
  long candidatesTried = 0;  // paths examined by GridRoute, for the bound

  std::vector<RouteTerminal> ioTerminals, internalTerminals;
  std::vector<std::string> ioNames;
  bool collectIo = false;

 private:
  std::size_t offset(int ix, int iy) const {
    return static_cast<std::size_t>(iy - kMinY) * kWidth + static_cast<std::size_t>(ix - kMinX);
  }
  std::int64_t roundIndex(std::int64_t v) const;
  void markRect(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t margin,
                const std::uint8_t* next);
  bool pathFree(const std::vector<std::pair<int, int>>& pts) const;
  void drawPath(const std::vector<std::pair<int, int>>& corners, int kind1, int kind2);
  bool endContact(int kind, std::int64_t x, std::int64_t y);

  static constexpr std::size_t kWidth = kMaxX - kMinX + 1, kHeight = kMaxY - kMinY + 1;
  LayoutGenerator& gen_;
  std::int32_t q_;
  double invQ_;
  std::vector<std::uint8_t> grid_;
  struct Window {
    int x1, y1, x2, y2;
  } win_{kMinX, kMinY, kMaxX, kMaxY};
  bool overflow_ = false;
  // points of the net being routed: its own routes may run over them
  int net_ = 0, netCounter_ = 0;
  std::unordered_set<long long> own_;
};

}  // namespace quill
