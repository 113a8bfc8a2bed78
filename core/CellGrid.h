// The one cell grid: the plane cut at every edge of a set of boxes
// (compressed coordinates), one value per cell. The design-rule checker and
// the extraction's diffusion split and lateral coupling scan it.
//
// Edges are 1-based (entry 0 unused): column i runs from x(i) to x(i + 1),
// columns 1..nx-1 hold the plane, and reads one cell past any side give 0, so
// a scan may look at its neighbours freely.
//
// Capacity: a grid of at most maxXs x maxYs edges is built whole. Past it,
// a scan that reads along lines (columns or rows) runs strip by strip, each
// strip spanning the whole other axis and holding at most maxXs * maxYs
// cells (forEachStrip); a scan that needs a neighbourhood runs on tiles
// that overlap by a margin, each result owned by the tile holding its seed
// (tileCores). Lines: a GridLines view reads the grid by columns or by rows
// with the same calls, so a scan is written once for both.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Geometry.h"

namespace quill {

struct GridCapacity {
  int maxXs = 5000;
  int maxYs = 3000;
  std::int64_t cells() const { return std::int64_t{maxXs} * maxYs; }
};

// sorts and deduplicates 1-based edges (entry 0 kept)
inline void settleEdges(std::vector<std::int32_t>& e) {
  if (e.size() < 2) return;
  std::sort(e.begin() + 1, e.end());
  e.erase(std::unique(e.begin() + 1, e.end()), e.end());
}

template <class T>
class CellGrid {
 public:
  // edges 1-based, sorted, unique; every cell 0
  void reset(std::vector<std::int32_t> xs, std::vector<std::int32_t> ys) {
    xs_ = std::move(xs);
    ys_ = std::move(ys);
    nx = static_cast<int>(xs_.size()) - 1;
    ny = static_cast<int>(ys_.size()) - 1;
    stride_ = static_cast<std::size_t>(ny) + 2;
    cells_.assign((static_cast<std::size_t>(nx) + 2) * stride_, T{});
  }
  void release() {
    cells_.clear();
    cells_.shrink_to_fit();
  }

  T at(int i, int j) const {
    if (i < 0 || j < 0 || i > nx + 1 || j > ny + 1) return T{};
    return cells_[static_cast<std::size_t>(i) * stride_ + static_cast<std::size_t>(j)];
  }
  T& ref(int i, int j) { return cells_[static_cast<std::size_t>(i) * stride_ + static_cast<std::size_t>(j)]; }
  // column i (0..nx+1) from row 0 to ny+1, border included
  const T* column(int i) const { return cells_.data() + static_cast<std::size_t>(i) * stride_; }
  // edge coordinates, clamped to the first and last edge
  std::int32_t x(int i) const { return xs_[static_cast<std::size_t>(std::clamp(i, 1, std::max(nx, 1)))]; }
  std::int32_t y(int j) const { return ys_[static_cast<std::size_t>(std::clamp(j, 1, std::max(ny, 1)))]; }
  const std::vector<std::int32_t>& xs() const { return xs_; }
  const std::vector<std::int32_t>& ys() const { return ys_; }

  // f(cell) for every cell of r clipped to the window [X0, X1] x [Y0, Y1]
  template <class F>
  void paint(const Rect& r, std::int32_t X0, std::int32_t X1, std::int32_t Y0, std::int32_t Y1, F&& f) {
    if (r.x2 <= X0 || r.x1 >= X1 || r.y2 <= Y0 || r.y1 >= Y1) return;
    const int i1 = edgeIndex(xs_, std::max(r.x1, X0)), i2 = edgeIndex(xs_, std::min(r.x2, X1));
    const int j1 = edgeIndex(ys_, std::max(r.y1, Y0)), j2 = edgeIndex(ys_, std::min(r.y2, Y1));
    for (int i = i1; i < i2; ++i) {
      T* col = &ref(i, 0);
      for (int j = j1; j < j2; ++j) f(col[j]);
    }
  }
  template <class F>
  void paint(const Rect& r, F&& f) {
    paint(r, x(1), x(nx), y(1), y(ny), f);
  }

  static int edgeIndex(const std::vector<std::int32_t>& e, std::int32_t v) {
    return static_cast<int>(std::lower_bound(e.begin() + 1, e.end(), v) - e.begin());
  }

  int nx = 0, ny = 0;

 private:
  std::vector<std::int32_t> xs_{0}, ys_{0};
  std::size_t stride_ = 0;
  std::vector<T> cells_;
};

// The grid read along lines: columns (line u = column i, position v = row j)
// or rows (line u = row j, position v = column i).
template <class T>
struct GridLines {
  const CellGrid<T>& g;
  bool columns;

  int lines() const { return columns ? g.nx : g.ny; }
  int length() const { return columns ? g.ny : g.nx; }
  T at(int u, int v) const { return columns ? g.at(u, v) : g.at(v, u); }
  // coordinate of position v's edge along the line, and of line u's edge
  std::int32_t along(int v) const { return columns ? g.y(v) : g.x(v); }
  std::int32_t across(int u) const { return columns ? g.x(u) : g.y(u); }
  // (u, v) back to (i, j)
  std::pair<int, int> cell(int u, int v) const { return columns ? std::pair{u, v} : std::pair{v, u}; }
};

// Runs scan(first, last) over lines first..last of a grid covering every
// line of the plane given by the full edges xs, ys (1-based): columns when
// vertical, rows otherwise. Within capacity the grid is built once; past it,
// strip by strip, each strip spanning the other axis whole with one extra
// line on each side, its other edges only those of the boxes reaching it.
//   boxes(f): calls f(rect, id) for every box, in painting order
//   paint(cell, id): paints one cell of box id
//   stop(): asked after each strip; true ends the run (returns false)
// Returns false, having scanned nothing more, when not even one line fits.
// largestCells, when given, grows to the cells of the largest grid built.
template <class T, class Boxes, class Paint, class Scan, class Stop>
bool forEachStrip(bool vertical, const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                  const GridCapacity& cap, CellGrid<T>& g, Boxes&& boxes, Paint&& paint, Scan&& scan, Stop&& stop,
                  std::int64_t* largestCells = nullptr) {
  const int nx = static_cast<int>(xs.size()) - 1, ny = static_cast<int>(ys.size()) - 1;
  if (nx <= cap.maxXs && ny <= cap.maxYs) {
    g.reset(xs, ys);
    if (nx >= 1 && ny >= 1) boxes([&](const Rect& r, int id) { g.paint(r, [&](T& c) { paint(c, id); }); });
    if (largestCells) *largestCells = std::max(*largestCells, std::int64_t{nx} * ny);
    scan(1, vertical ? g.nx : g.ny);
    return true;
  }
  const std::vector<std::int32_t>& along = vertical ? xs : ys;   // split this axis
  const std::vector<std::int32_t>& across = vertical ? ys : xs;  // strips span it whole
  const int n = static_cast<int>(along.size()) - 1;
  // a strip may be long and thin: what bounds it is the number of cells
  const std::int64_t budget = cap.cells();
  std::vector<std::int32_t> edges;
  int c0 = 1, lastW = n;
  while (c0 <= n) {
    int w = std::max(1, std::min(n - c0 + 1, 2 * lastW));
    for (;;) {
      const int c1 = std::min(c0 + w, n + 1);  // core c0 .. c1-1
      const int lo = std::max(1, c0 - 1), hi = std::min(n, c1 + 1);
      const std::int32_t A0 = along[static_cast<std::size_t>(lo)], A1 = along[static_cast<std::size_t>(hi)];
      edges.assign(1, 0);
      edges.push_back(across[1]);
      edges.push_back(across.back());
      boxes([&](const Rect& b, int) {
        const std::int32_t a1 = vertical ? b.x1 : b.y1, a2 = vertical ? b.x2 : b.y2;
        if (a2 <= A0 || a1 >= A1) return;
        edges.push_back(vertical ? b.y1 : b.x1);
        edges.push_back(vertical ? b.y2 : b.x2);
      });
      settleEdges(edges);
      if (std::int64_t{hi - lo + 1} * (static_cast<std::int64_t>(edges.size()) - 1) <= budget) {
        std::vector<std::int32_t> part(along.begin() + lo, along.begin() + hi + 1);
        part.insert(part.begin(), 0);
        const int nAlong = static_cast<int>(part.size()) - 1, nAcross = static_cast<int>(edges.size()) - 1;
        if (largestCells) *largestCells = std::max(*largestCells, std::int64_t{nAlong} * nAcross);
        std::int32_t X0 = A0, X1 = A1, Y0 = across[1], Y1 = across.back();
        if (vertical) g.reset(std::move(part), edges);
        else {
          g.reset(edges, std::move(part));
          std::swap(X0, Y0);
          std::swap(X1, Y1);
        }
        boxes([&](const Rect& r, int id) { g.paint(r, X0, X1, Y0, Y1, [&](T& c) { paint(c, id); }); });
        scan(c0 - lo + 1, c1 - 1 - lo + 1);
        break;
      }
      if (w == 1) return false;  // not even one line fits
      w = std::max(1, w / 2);
    }
    c0 += w;
    lastW = w;
    if (stop()) return false;
  }
  return true;
}

// Splits the edges v (1-based) into cores [c0, c1) so that every core
// widened by margin on both sides holds at most cap edges (plus two).
// False when even one edge with its margin does not fit. A result found in
// a tile belongs to the tile whose core holds its seed, so each is kept once.
inline bool tileCores(const std::vector<std::int32_t>& v, int cap, std::int64_t margin,
                      std::vector<std::pair<int, int>>& out) {
  auto count = [&](std::int64_t lo, std::int64_t hi) {
    auto b = std::lower_bound(v.begin() + 1, v.end(), lo);
    auto e = std::upper_bound(v.begin() + 1, v.end(), hi);
    return static_cast<int>(e - b) + 2;
  };
  const int n = static_cast<int>(v.size()) - 1;
  int c0 = 1;
  while (c0 <= n) {
    int w = std::max(1, n - c0 + 1);
    while (w > 1 && count(std::int64_t{v[static_cast<std::size_t>(c0)]} - margin,
                          std::int64_t{v[static_cast<std::size_t>(std::min(n, c0 + w))]} + margin) > cap)
      w = std::max(1, w / 2);
    if (count(std::int64_t{v[static_cast<std::size_t>(c0)]} - margin,
              std::int64_t{v[static_cast<std::size_t>(std::min(n, c0 + w))]} + margin) > cap)
      return false;
    out.push_back({c0, std::min(n + 1, c0 + w)});
    c0 += w;
  }
  return true;
}

// The edges of v within (lo, hi), framed by lo and hi brought into range.
inline std::vector<std::int32_t> edgeWindow(const std::vector<std::int32_t>& v, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int32_t> out{0};
  out.push_back(clampCoordinate(lo));
  for (auto it = std::upper_bound(v.begin() + 1, v.end(), lo); it != v.end() && *it < hi; ++it) out.push_back(*it);
  out.push_back(clampCoordinate(hi));
  return out;
}

}  // namespace quill
