#include "verify/Drc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/CellGrid.h"
#include "core/Text.h"

namespace quill {

namespace {

// Cells of the check grid hold one bit per layer of the check.
using Grid = CellGrid<std::uint8_t>;

// Cells read along lines: columns of the grid, or its rows. Rows are read
// from a transposed copy when there is one, in sequence instead of a
// column's length apart.
struct Lines {
  const Grid& g;  // coordinates, and the cells reports name
  bool columns;
  const std::uint8_t* base;  // cell (u, v) at base[u * us + v * vs]
  std::ptrdiff_t us, vs;
  int nu, nv;

  static std::ptrdiff_t stride(const Grid& grid) { return grid.column(1) - grid.column(0); }
  static Lines of(const Grid& grid, bool columns, const Grid* transposed) {
    if (columns) return {grid, true, grid.column(0), stride(grid), 1, grid.nx, grid.ny};
    if (transposed) return {grid, false, transposed->column(0), stride(*transposed), 1, grid.ny, grid.nx};
    return {grid, false, grid.column(0), 1, stride(grid), grid.ny, grid.nx};
  }
  int lines() const { return nu; }
  int length() const { return nv; }
  std::uint8_t at(int u, int v) const {
    if (u < 0 || v < 0 || u > nu + 1 || v > nv + 1) return 0;
    return base[u * us + v * vs];
  }
  // the bits of every cell of line u together: a scan skips a line that
  // lacks the layers its reports need
  std::uint8_t bitsOf(int u) const {
    const std::uint8_t* p = base + u * us;
    const int n = nv + 2;
    std::uint64_t w = 0;
    int v = 0;
    if (vs == 1) {
      for (; v + 8 <= n; v += 8) {
        std::uint64_t t;
        std::memcpy(&t, p + v, 8);
        w |= t;
      }
    }
    for (; v < n; ++v) w |= p[v * vs];
    w |= w >> 32;
    w |= w >> 16;
    w |= w >> 8;
    return static_cast<std::uint8_t>(w);
  }
  std::int32_t along(int v) const { return columns ? g.y(v) : g.x(v); }
  std::int32_t across(int u) const { return columns ? g.x(u) : g.y(u); }
  std::pair<int, int> cell(int u, int v) const { return columns ? std::pair{u, v} : std::pair{v, u}; }
};

const char* const kProgress[] = {"DRC runs", "RC runs.", "C runs..", " runs.. ", "runs.. D", "uns.. DR",
                                 "ns.. DRC", "s.. DRC ", ".. DRC r", "  DRC ru", " DRC run"};

std::string ruleCode(int rule) {
  std::string c = ruleInfo(rule).code;
  for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return "(" + c + ")";
}

class Checker {
 public:
  Checker(LayoutDatabase& db, const TechnologyRules& t, StatusMessage& st, DrcReceiver* rx, const DrcLimits& lim)
      : db_(db), t_(t), st_(st), rx_(rx), lim_(lim) {}

  DrcResult run();

 private:
  struct LayerBit {
    int layer;
    std::uint8_t bit;
  };

  bool stopped() {
    if (res_.aborted) return true;
    if (st_.stopRequested() || (rx_ && rx_->stopRequested())) {
      res_.aborted = true;
      res_.complete = false;
    }
    return res_.aborted;
  }
  const std::string& name(int layer) const { return db_.layers[layer].name; }
  bool hasBoxes(int layer) const { return !byLayer_[static_cast<std::size_t>(layer)].empty(); }
  const std::vector<Rect>& boxesOf(int layer) const { return byLayer_[static_cast<std::size_t>(layer)]; }

  // The common frame; true when the check's scans are to run.
  // required: the layers that must hold boxes (bit k for the k-th layer)
  bool begin(int check, int part, std::initializer_list<int> layers, bool ruleBelowOne, const std::string& title,
             const char* overflowText, unsigned required = ~0u);
  void report(int i1, int j1, int i2, int j2, bool vertical, int value, const std::string& description,
              const std::string& code);
  void emit(const Rect& r, bool vertical, int value, const std::string& description, const std::string& code);

  // Fills g_ with the check's boxes clipped to [X0, X1] x [Y0, Y1] on the given edges.
  void buildGrid(std::vector<std::int32_t> xs, std::vector<std::int32_t> ys, std::int32_t X0, std::int32_t X1,
                 std::int32_t Y0, std::int32_t Y1);
  // Runs scan(lines, u0, u1) over every column (then every row) of the
  // whole grid, strip by strip when the grid is too large: a line scan
  // reads only its two neighbours, so full-length strips give the single
  // grid's result.
  bool forLines(bool columns, const std::function<void(const Lines&, int, int)>& scan);
  void reportLines(const Lines& L, int u1, int v1, int u2, int v2, int value, const std::string& description,
                   const std::string& code) {
    auto [i1, j1] = L.cell(u1, v1);
    auto [i2, j2] = L.cell(u2, v2);
    report(i1, j1, i2, j2, L.columns, value, description, code);
  }

  void sameLayer(int check, int part, int layer, int W, int S, int A, const std::string& cW, const std::string& cS,
                 const std::string& cA, bool title = true);
  void widthScans(std::uint8_t a, const std::string& lname, int W, int S, const std::string& cW, const std::string& cS);
  void surfaceScan(std::uint8_t a, const std::string& lname, int A, const std::string& cA);
  // visit(X0, X1, Y0, Y1) on the whole grid, or on every tile widened by M,
  // owning the results seeded in [X0, X1) x [Y0, Y1); false when a tile did not fit
  bool forTiles(std::int64_t M,
                const std::function<void(std::int64_t, std::int64_t, std::int64_t, std::int64_t)>& visit);
  // which cell values belong to the two regions a corner pass measures
  struct CornerRegions {
    std::array<std::uint8_t, 256> of{};  // bit 1: region P, bit 2: region Q
    bool same = false;                   // P is Q: one region, its necks too
  };
  void cornerPass(const CornerRegions& regions, int W, int S, const std::string& wText, const std::string& wCode,
                  const std::function<std::string(double)>& sText, const std::string& sCode);
  void surround(int check, int part, int layerA, int layerB, int rule);
  void spacing(int check, int part, int layerA, int layerB, int rule);
  void overlap();
  void lonelyContact();
  void gateLength();

  LayoutDatabase& db_;
  const TechnologyRules& t_;
  StatusMessage& st_;
  DrcReceiver* rx_;
  DrcLimits lim_;
  DrcResult res_;
  Grid g_;
  Grid gt_;  // g_ transposed, for the row scans of a whole grid
  std::array<std::vector<Rect>, kLayerCount + 1> byLayer_;  // each layer's boxes, in table order
  Rect extent_{};  // of the boxes checked and the labels
  std::vector<int> layers_;               // the current check's layers, bit 1, 2, 4, 8
  std::vector<std::int32_t> gxs_, gys_;   // the whole grid's edges, 1-based
  // Each layer's distinct edges, sorted once per run, and each box's place
  // among them: a check merges its layers' edges in linear time and finds
  // a box's cells without a search.
  struct Places {
    std::int32_t x1, x2, y1, y2;
  };
  struct LayerEdges {
    std::vector<std::int32_t> xs, ys;
    std::vector<Places> at;  // per box of the layer
  };
  std::array<LayerEdges, kLayerCount + 1> edges_;
  std::array<std::vector<std::int32_t>, 4> toGridX_, toGridY_;  // per layer of the check: its edge -> grid index
  std::vector<std::int32_t> merged_;
  void sortEdges();
  void mergeEdges(std::vector<std::int32_t>& grid, bool xAxis);
  void paintWhole();
  bool contactsCovered();
  bool tiled_ = false;
  bool anyTiled_ = false;
  std::int64_t maxCells_ = 0;  // the largest tile, when tiled
  const char* overflowText_ = "Drc overflow";
  int frame_ = 0;
  int check_ = 0, part_ = 0;
  std::vector<std::int32_t> scratch_;
};

bool Checker::begin(int check, int part, std::initializer_list<int> layers, bool ruleBelowOne,
                    const std::string& title, const char* overflowText, unsigned required) {
  check_ = check;
  part_ = part;
  for (int l : layers)
    if (db_.layers[l].isProtected) return false;
  st_.progress(StatusMessage::Info, kProgress[frame_++ % 11]);
  if ((res_.errorCount > 0 && !lim_.allChecks) || ruleBelowOne) return false;
  unsigned k = 0;
  for (int l : layers)
    if (((required >> k++) & 1) && !hasBoxes(l)) return false;
  if (stopped()) return false;
  st_.progress(StatusMessage::Main, title);

  // the grid: the extent widened by one, then every edge of the check's boxes
  const Rect& e = extent_;
  layers_.assign(layers.begin(), layers.end());
  overflowText_ = overflowText;
  gxs_.assign(1, 0);
  gys_.assign(1, 0);
  // widened in 64 bits: a layout at the coordinate limits keeps its frame there
  gxs_.push_back(clampCoordinate(std::int64_t{e.x1} - 1));
  gxs_.push_back(clampCoordinate(std::int64_t{e.x2} + 1));
  gys_.push_back(clampCoordinate(std::int64_t{e.y1} - 1));
  gys_.push_back(clampCoordinate(std::int64_t{e.y2} + 1));
  mergeEdges(gxs_, true);
  mergeEdges(gys_, false);
  const int nx = static_cast<int>(gxs_.size()) - 1, ny = static_cast<int>(gys_.size()) - 1;
  tiled_ = nx > lim_.maxXs || ny > lim_.maxYs;
  anyTiled_ = anyTiled_ || tiled_;
  if (!tiled_) {
    res_.maxXsUsed = std::max(res_.maxXsUsed, nx);
    res_.maxYsUsed = std::max(res_.maxYsUsed, ny);
    paintWhole();
  }
  return true;
}

void Checker::sortEdges() {
  std::vector<std::int32_t> table;
  for (int l = 1; l <= kLayerCount; ++l) {
    const auto& boxes = byLayer_[static_cast<std::size_t>(l)];
    LayerEdges& e = edges_[static_cast<std::size_t>(l)];
    if (boxes.empty()) continue;
    std::int64_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    for (const Rect& b : boxes) {
      lo[0] = std::min<std::int64_t>(lo[0], b.x1), hi[0] = std::max<std::int64_t>(hi[0], b.x2);
      lo[1] = std::min<std::int64_t>(lo[1], b.y1), hi[1] = std::max<std::int64_t>(hi[1], b.y2);
    }
    e.at.resize(boxes.size());
    for (int axis = 0; axis < 2; ++axis) {
      std::vector<std::int32_t>& v = axis == 0 ? e.xs : e.ys;
      auto first = [axis](const Rect& b) { return axis == 0 ? b.x1 : b.y1; };
      auto second = [axis](const Rect& b) { return axis == 0 ? b.x2 : b.y2; };
      auto set = [axis](Places& p, std::int32_t a, std::int32_t b) {
        if (axis == 0) p.x1 = a, p.x2 = b;
        else p.y1 = a, p.y2 = b;
      };
      const std::int64_t span = hi[axis] - lo[axis] + 1;
      if (span <= 4 * static_cast<std::int64_t>(boxes.size()) + 65536) {
        // a dense layer: its edges and their places by a table over its span
        table.assign(static_cast<std::size_t>(span), -1);
        for (const Rect& b : boxes) {
          table[static_cast<std::size_t>(first(b) - lo[axis])] = 0;
          table[static_cast<std::size_t>(second(b) - lo[axis])] = 0;
        }
        for (std::int64_t c = 0; c < span; ++c)
          if (table[static_cast<std::size_t>(c)] == 0) {
            table[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(v.size());
            v.push_back(static_cast<std::int32_t>(lo[axis] + c));
          }
        for (std::size_t k = 0; k < boxes.size(); ++k)
          set(e.at[k], table[static_cast<std::size_t>(first(boxes[k]) - lo[axis])],
              table[static_cast<std::size_t>(second(boxes[k]) - lo[axis])]);
        continue;
      }
      for (const Rect& b : boxes) {
        v.push_back(first(b));
        v.push_back(second(b));
      }
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      auto place = [&v](std::int32_t c) {
        return static_cast<std::int32_t>(std::lower_bound(v.begin(), v.end(), c) - v.begin());
      };
      for (std::size_t k = 0; k < boxes.size(); ++k) set(e.at[k], place(first(boxes[k])), place(second(boxes[k])));
    }
  }
}

// grid holds [0, frame low, frame high]; adds the check's layers' edges
// in order without duplicates and maps each layer's edges to grid indices
void Checker::mergeEdges(std::vector<std::int32_t>& grid, bool xAxis) {
  for (int l : layers_) {
    const auto& add = xAxis ? edges_[static_cast<std::size_t>(l)].xs : edges_[static_cast<std::size_t>(l)].ys;
    merged_.clear();
    std::set_union(grid.begin() + 1, grid.end(), add.begin(), add.end(), std::back_inserter(merged_));
    grid.resize(1);
    grid.insert(grid.end(), merged_.begin(), merged_.end());
  }
  grid.erase(std::unique(grid.begin() + 1, grid.end()), grid.end());
  for (std::size_t k = 0; k < layers_.size(); ++k) {
    const auto& own = xAxis ? edges_[static_cast<std::size_t>(layers_[k])].xs : edges_[static_cast<std::size_t>(layers_[k])].ys;
    auto& to = xAxis ? toGridX_[k] : toGridY_[k];
    to.resize(own.size());
    std::size_t g = 1;
    for (std::size_t r = 0; r < own.size(); ++r) {
      while (grid[g] < own[r]) ++g;
      to[r] = static_cast<std::int32_t>(g);
    }
  }
}

void Checker::paintWhole() {
  g_.reset(gxs_, gys_);
  gt_.reset(gys_, gxs_);
  for (std::size_t k = 0; k < layers_.size(); ++k) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
    const auto& tx = toGridX_[k];
    const auto& ty = toGridY_[k];
    for (const Places& p : edges_[static_cast<std::size_t>(layers_[k])].at) {
      const int i2 = tx[static_cast<std::size_t>(p.x2)], j1 = ty[static_cast<std::size_t>(p.y1)],
                j2 = ty[static_cast<std::size_t>(p.y2)];
      const int i1 = tx[static_cast<std::size_t>(p.x1)];
      for (int i = i1; i < i2; ++i) {
        std::uint8_t* col = &g_.ref(i, 0);
        for (int j = j1; j < j2; ++j) col[j] = static_cast<std::uint8_t>(col[j] | bit);
      }
      for (int j = j1; j < j2; ++j) {
        std::uint8_t* row = &gt_.ref(j, 0);
        for (int i = i1; i < i2; ++i) row[i] = static_cast<std::uint8_t>(row[i] | bit);
      }
    }
  }
}

void Checker::buildGrid(std::vector<std::int32_t> xs, std::vector<std::int32_t> ys, std::int32_t X0, std::int32_t X1,
                        std::int32_t Y0, std::int32_t Y1) {
  g_.reset(std::move(xs), std::move(ys));
  std::uint8_t bit = 1;
  for (int l : layers_) {
    for (const Rect& b : boxesOf(l))
      g_.paint(b, X0, X1, Y0, Y1,
               [bit](std::uint8_t& c) { c |= bit; });
    bit = static_cast<std::uint8_t>(bit << 1);
  }
}

bool Checker::forLines(bool columns, const std::function<void(const Lines&, int, int)>& scan) {
  if (!tiled_) {
    const Lines L = Lines::of(g_, columns, &gt_);
    scan(L, 1, L.lines());
    return true;
  }
  auto boxes = [&](auto&& f) {
    int bit = 1;
    for (int l : layers_) {
      for (const Rect& b : boxesOf(l)) f(b, bit);
      bit <<= 1;
    }
  };
  const GridCapacity cap{lim_.maxXs, lim_.maxYs};
  const bool done = forEachStrip<std::uint8_t>(
      columns, gxs_, gys_, cap, g_, boxes, [](std::uint8_t& c, int bit) { c = static_cast<std::uint8_t>(c | bit); },
      [&](int u0, int u1) { scan(Lines::of(g_, columns, nullptr), u0, u1); }, [&] { return stopped(); }, &maxCells_);
  if (!done && !res_.aborted) {
    // not even one line fits: say so, never pass it
    st_.write(StatusMessage::Technology, overflowText_);
    res_.complete = false;
  }
  return done;
}

void Checker::report(int i1, int j1, int i2, int j2, bool vertical, int value, const std::string& description,
                     const std::string& code) {
  std::int32_t x1 = g_.x(i1), y1 = g_.y(j1), x2 = g_.x(i2), y2 = g_.y(j2);
  if (x1 == x2 && y1 != y2) x2 = g_.x(i2 + 1);
  if (y1 == y2 && x1 != x2) y2 = g_.y(j2 + 1);
  emit({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}, vertical, value, description, code);
}

void Checker::emit(const Rect& r, bool vertical, int value, const std::string& description, const std::string& code) {
  ++res_.errorCount;
  DrcViolation v;
  v.check = check_;
  v.part = part_;
  v.code = code;
  auto open = code.find('(');
  if (open != std::string::npos) v.rule = toUpperAscii(code.substr(open + 1, code.find(')', open) - open - 1));
  v.description = description;
  v.value = value;
  v.vertical = vertical;
  v.text = code.empty() ? description
                        : "The " + description + " is less than " + std::to_string(value) + " lambda " + code;
  v.rect = r;
  if (res_.failedCheck == 0) res_.failedCheck = check_;
  if (rx_) rx_->violation(v);
  res_.violations.push_back(std::move(v));
}

// Vertical and horizontal runs of cells equal to a: widths and spacings.
// One scan for both directions; the row scan takes its neighbour flags only
// below the top row, looks for an angle before each run and tells one
// neighbour's end per step.
void Checker::widthScans(std::uint8_t a, const std::string& lname, int W, int S, const std::string& cW,
                         const std::string& cS) {
  const std::string vw = lname + " vert. width ", ang = lname + " angle ", wid = lname + " width ",
                    hw = lname + " horiz. width ", spc = " spacing between " + lname;
  auto scan = [&](const Lines& G, int u0, int u1) {
    const bool rows = !G.columns;
    const std::string& side = rows ? hw : vw;
    auto L = [&](int u, int v) { return G.at(u, v) == a; };
    auto d = [&](int v1, int v2) { return std::llabs(std::int64_t{G.along(v1)} - G.along(v2)); };
    auto rep = [&](int u1, int v1, int u2, int v2, int value, const std::string& t, const std::string& c) {
      reportLines(G, u1, v1, u2, v2, value, t, c);
    };
    const int nu = G.lines(), nv = G.length();
    for (int u = u0; u <= u1; ++u) {
      if ((G.bitsOf(u) & a) != a) continue;  // no run of the layer here
      int v = 1;
      while (v < nv && !L(u, v)) ++v;
      int s = v;
      bool fHi = false, fLo = false;  // the next and the previous line run beside this one
      while (v < nv) {
        if (!rows) {
          fHi = L(u + 1, v - 1);
          fLo = L(u - 1, v - 1);
        } else if (u < nu) {
          fHi = L(u + 1, v - 1);
          fLo = L(u - 1, v - 1);
          if (fHi && !L(u + 1, v)) rep(u + 1, v, u + 1, v, W, ang, cW);
        }
        while (v < nv && L(u, v)) {
          ++v;
          if (fHi && !L(u + 1, v)) {
            fHi = false;
            if (d(v, s) < W && v < nv) rep(u, s, u, v, W, side, cW);
            if (rows) continue;
          }
          if (fLo && !L(u - 1, v)) {
            fLo = false;
            if (d(v, s) < W && v < nv) rep(u - 1, s, u - 1, v, W, side, cW);
          }
        }
        if (!rows && u < nu && !L(u + 1, v - 1) && L(u + 1, v)) rep(u + 1, v, u + 1, v, W, ang, cW);
        if (d(v, s) < W && v < nv) rep(u, s, u, v, W, wid, cW);
        s = v;
        while (v < nv && !L(u, v)) ++v;
        if (d(v, s) < S && v < nv) rep(u, s, u, v, S, spc, cS);
        s = v;
      }
    }
  };
  forLines(true, scan);
  forLines(false, scan);
}

bool Checker::forTiles(std::int64_t M, const std::function<void(std::int64_t, std::int64_t, std::int64_t, std::int64_t)>& visit) {
  if (!tiled_) {
    visit(INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX);
    return true;
  }
  std::vector<std::pair<int, int>> cx, cy;
  if (!tileCores(gxs_, lim_.maxXs, M, cx) || !tileCores(gys_, lim_.maxYs, M, cy)) {
    st_.write(StatusMessage::Technology, overflowText_);
    res_.complete = false;
    return false;
  }
  const int nx = static_cast<int>(gxs_.size()) - 1, ny = static_cast<int>(gys_.size()) - 1;
  for (auto [x0, x1] : cx)
    for (auto [y0, y1] : cy) {
      if (stopped()) return false;
      const std::int64_t X0 = gxs_[static_cast<std::size_t>(x0)];
      const std::int64_t X1 = x1 > nx ? std::int64_t{INT32_MAX} + 1 : gxs_[static_cast<std::size_t>(x1)];
      const std::int64_t Y0 = gys_[static_cast<std::size_t>(y0)];
      const std::int64_t Y1 = y1 > ny ? std::int64_t{INT32_MAX} + 1 : gys_[static_cast<std::size_t>(y1)];
      auto xs = edgeWindow(gxs_, X0 - M, std::min<std::int64_t>(X1, gxs_.back()) + M);
      auto ys = edgeWindow(gys_, Y0 - M, std::min<std::int64_t>(Y1, gys_.back()) + M);
      maxCells_ = std::max(maxCells_, static_cast<std::int64_t>(xs.size() - 1) * static_cast<std::int64_t>(ys.size() - 1));
      const std::int32_t wx0 = xs[1], wx1 = xs.back(), wy0 = ys[1], wy1 = ys.back();
      buildGrid(std::move(xs), std::move(ys), wx0, wx1, wy0, wy1);
      visit(X0, X1, Y0, Y1);
    }
  return true;
}

// Facing corners closer than the rule, which the line scans never measure:
// the convex corners of two regions (of the layer, or of the two layers of a
// spacing check) that face each other diagonally, or straight with ranges
// that only touch, closer than S; and the concave corners across a neck
// where two boxes overlap at a corner, closer than W. The pair is found
// from its lower corner; reports span the two corners.
void Checker::cornerPass(const CornerRegions& regions, int W, int S, const std::string& wText,
                         const std::string& wCode, const std::function<std::string(double)>& sText,
                         const std::string& sCode) {
  struct Found {
    Rect at;
    bool width;
    std::int32_t px, py;  // the lower corner, which the pair was found from
  };
  std::vector<Found> found;
  const bool same = regions.same;
  auto pass = [&](std::int64_t cx0, std::int64_t cx1, std::int64_t cy0, std::int64_t cy1) {
    const int nx = g_.nx, ny = g_.ny;
    const std::uint8_t* of = regions.of.data();
    // quadrant bits of vertex (i, j) for region bit r: 1 lower-left,
    // 2 lower-right, 4 upper-left, 8 upper-right
    auto quads = [&](std::uint8_t r, int i, int j) {
      return ((of[g_.at(i - 1, j - 1)] & r) ? 1 : 0) | ((of[g_.at(i, j - 1)] & r) ? 2 : 0) |
             ((of[g_.at(i - 1, j)] & r) ? 4 : 0) | ((of[g_.at(i, j)] & r) ? 8 : 0);
    };
    auto near = [&](std::int64_t dx, std::int64_t dy, int rule) { return dx * dx + dy * dy < std::int64_t{rule} * rule; };
    auto keep = [&](int i, int j, int k, int l, bool width) {
      const std::int32_t x1 = g_.x(i), y1 = g_.y(j), x2 = g_.x(k), y2 = g_.y(l);
      found.push_back({{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}, width, x1, y1});
    };
    for (int i = 1; i <= nx; ++i) {
      const std::uint8_t* left = g_.column(i - 1);
      const std::uint8_t* right = g_.column(i);
      for (int j = 1; j <= ny; ++j) {
        // no corner where the cells agree on both sides of a straight edge
        // (or all four agree): eight vertices at a time along such stretches
        while (j + 8 <= ny + 1) {
          std::uint64_t a, b, c, d;
          std::memcpy(&a, left + j - 1, 8);
          std::memcpy(&b, left + j, 8);
          std::memcpy(&c, right + j - 1, 8);
          std::memcpy(&d, right + j, 8);
          // high bit of each byte: that vertex's cells differ up the column, across it
          auto nonzero = [](std::uint64_t x) {
            constexpr std::uint64_t k7f = 0x7f7f7f7f7f7f7f7fULL;
            return (((x & k7f) + k7f) | x) & ~k7f;
          };
          if (nonzero((a ^ b) | (c ^ d)) & nonzero((a ^ c) | (b ^ d))) break;
          j += 8;
        }
        if (j > ny) break;
        if ((left[j - 1] == left[j] && right[j - 1] == right[j]) ||
            (left[j - 1] == right[j - 1] && left[j] == right[j]))
          continue;
        // the quadrants of each region: only a corner of one (one cell or
        // three of the four) starts a search
        const int ll = of[left[j - 1]], lr = of[right[j - 1]], ul = of[left[j]], ur = of[right[j]];
        auto cornerOf = [&](int r) {
          const int q = ((ll & r) ? 1 : 0) | ((lr & r) ? 2 : 0) | ((ul & r) ? 4 : 0) | ((ur & r) ? 8 : 0);
          return q == 1 || q == 2 || q == 13 || q == 14 ? q : 0;
        };
        const int q1 = cornerOf(1), q2 = same ? 0 : cornerOf(2);
        if (q1 == 0 && q2 == 0) continue;
        const std::int32_t x = g_.x(i), y = g_.y(j);
        if (x < cx0 || x >= cx1 || y < cy0 || y >= cy1) continue;
        for (int side = 0; side < (same ? 1 : 2); ++side) {
          const std::uint8_t mp = side == 0 ? 1 : 2, mq = same ? 1 : 3 - mp;
          const int qp = side == 0 ? q1 : q2;
          if (qp == 0) continue;
          if (S > 0 && (qp == 1 || qp == 2)) {
            // a top corner; the other region's bottom corner up and to the right (left)
            const int step = qp == 1 ? 1 : -1;
            for (int k = i; k >= 1 && k <= nx && std::llabs(std::int64_t{g_.x(k)} - x) < S; k += step)
              for (int l = j; l <= ny && std::int64_t{g_.y(l)} - y < S; ++l) {
                if (k == i && l == j) continue;
                const int qq = quads(mq, k, l);
                if (qq != (qp == 1 ? 8 : 4)) continue;
                if (near(std::int64_t{g_.x(k)} - x, std::int64_t{g_.y(l)} - y, S)) keep(i, j, k, l, false);
              }
          }
          if (side == 0 && same && W > 0 && (qp == 15 - 2 || qp == 15 - 1)) {
            // a concave corner open to the lower right (left): the other
            // side of the neck opens to the upper left (right), whichever
            // boxes make it (straight necks are the line scans' own)
            const int step = qp == 15 - 2 ? -1 : 1;
            for (int k = i + step; k >= 1 && k <= nx && std::llabs(std::int64_t{g_.x(k)} - x) < W; k += step)
              for (int l = j + 1; l <= ny && std::int64_t{g_.y(l)} - y < W; ++l) {
                const int qq = quads(mp, k, l);
                if (qq != (qp == 15 - 2 ? 15 - 4 : 15 - 8)) continue;
                if (near(std::int64_t{g_.x(k)} - x, std::int64_t{g_.y(l)} - y, W)) keep(i, j, k, l, true);
              }
          }
        }
      }
    }
  };
  if (!forTiles(std::int64_t{std::max({W, S, 1})} + 1, pass)) return;
  if (tiled_)
    std::stable_sort(found.begin(), found.end(), [](const Found& p, const Found& q) {
      return p.px != q.px ? p.px < q.px : p.py < q.py;
    });
  for (const Found& f : found) {
    const double d = std::hypot(static_cast<double>(f.at.width()), static_cast<double>(f.at.height()));
    emit(f.at, false, f.width ? W : S, f.width ? wText : sText(d), f.width ? wCode : sCode);
  }
}

// Every connected region of cells equal to a, smaller than A, once. Past the
// grid's capacity the layout is cut into tiles that overlap by more than A:
// a region smaller than A lies whole in the tile that owns its seed.
void Checker::surfaceScan(std::uint8_t a, const std::string& lname, int A, const std::string& cA) {
  struct Found {
    Rect at;
    std::int64_t area;
  };
  std::vector<Found> found;
  std::vector<std::pair<int, int>> stack;
  // seeds owned by [cx0, cx1) x [cy0, cy1)
  auto fill = [&](std::int64_t cx0, std::int64_t cx1, std::int64_t cy0, std::int64_t cy1) {
    constexpr std::uint8_t kVisited = 0x80;
    const int nx = g_.nx, ny = g_.ny;
    for (int i = 1; i <= nx; ++i) {
      for (int j = 1; j <= ny; ++j) {
        if (g_.at(i, j) != a) continue;
        std::int64_t area = 0;
        stack.assign(1, {i, j});
        g_.ref(i, j) = kVisited;
        while (!stack.empty()) {
          auto [ci, cj] = stack.back();
          stack.pop_back();
          area += (std::int64_t{g_.x(ci + 1)} - g_.x(ci)) * (std::int64_t{g_.y(cj + 1)} - g_.y(cj));
          const int ni[4] = {ci - 1, ci + 1, ci, ci};
          const int nj[4] = {cj, cj, cj - 1, cj + 1};
          for (int k = 0; k < 4; ++k) {
            if (ni[k] < 1 || ni[k] > nx || nj[k] < 1 || nj[k] > ny) continue;
            if (g_.at(ni[k], nj[k]) != a) continue;
            g_.ref(ni[k], nj[k]) = kVisited;
            stack.push_back({ni[k], nj[k]});
          }
        }
        const std::int32_t x = g_.x(i), y = g_.y(j);
        if (area < A && x >= cx0 && x < cx1 && y >= cy0 && y < cy1) found.push_back({{x, y, x, y}, area});
      }
    }
  };
  const bool whole = forTiles(std::int64_t{std::max(A, 1)} + 1, fill);
  if (whole && tiled_) {
    // the order of one grid: by seed column, then row
    std::stable_sort(found.begin(), found.end(), [](const Found& p, const Found& q) {
      return p.at.x1 != q.at.x1 ? p.at.x1 < q.at.x1 : p.at.y1 < q.at.y1;
    });
  }
  if (!whole) return;
  for (const Found& f : found)
    emit(f.at, true, A, lname + " surface " + std::to_string(f.area), "square " + cA);
}

void Checker::sameLayer(int check, int part, int layer, int W, int S, int A, const std::string& cW,
                        const std::string& cS, const std::string& cA, bool) {
  if (!begin(check, part, {layer}, false, name(layer), "Drc overflow")) return;
  widthScans(1, name(layer), W, S, cW, cS);
  const std::string spc = " spacing between " + name(layer);
  CornerRegions one;
  one.of[1] = 1;
  one.same = true;
  cornerPass(one, W, S, name(layer) + " width ", cW, [&](double) { return spc; }, cS);
  if (A != 0 && (res_.errorCount == 0 || lim_.allChecks)) surfaceScan(1, name(layer), A, cA);
}

// How a surround treats the inner layer's edge crossing the outer one's, and
// whose rule a flush edge breaks.
enum class Surround {
  Enclosure,   // the inner layer lies wholly inside: a crossing is a fault
  WellTap,     // n+ may cross the well's edge
  DiffAroundGate,  // diffusion beyond the gate: a flush diffusion end is its fault
  PolyAroundGate,  // poly beyond the gate: a flush or buried poly end is its fault
};

void Checker::surround(int check, int part, int layerA, int layerB, int rule) {
  const int R = t_.rule(rule);
  const std::string code = ruleCode(rule);
  if (!begin(check, part, {layerA, layerB}, R < 1, name(layerA) + "-" + name(layerB), "Drc overflow")) return;
  const Surround kind = rule == R306   ? Surround::DiffAroundGate
                        : rule == R307 ? Surround::PolyAroundGate
                        : rule == R207 ? Surround::WellTap
                                       : Surround::Enclosure;
  const bool gate = kind == Surround::DiffAroundGate || kind == Surround::PolyAroundGate;
  const std::string edgeV = " extra " + name(layerA) + " surronding " + name(layerB) + " ";
  const std::string edgeH = " extra " + name(layerA) + " surrounding " + name(layerB) + " ";
  const std::string run = " extra " + name(layerA) + " surronding " + name(layerB);
  // A flush edge where both layers end: along the edge, on the inside, the
  // layer that goes on beyond the both-layer cells is the one that does not
  // end there. Where poly goes on, the diffusion ends (R306); where the
  // diffusion goes on, the poly ends (R307). This check owns the edge when
  // its inner layer B goes on, or when neither or both do.
  auto ownsFlush = [&](const Lines& G, int u, int w, int wOut) {
    bool hasA = false, hasB = false;
    for (int step : {-1, 1}) {
      int k = u + step;
      while (G.at(k, w) == 3 && G.at(k, wOut) == 0) k += step;
      hasA = hasA || G.at(k, w) == 1;
      hasB = hasB || G.at(k, w) == 2;
    }
    return !(hasA && !hasB);
  };
  auto scan = [&](const Lines& G, int u0, int u1) {
    const std::string& edge = G.columns ? edgeV : edgeH;
    const int nv = G.length();
    for (int u = u0; u <= u1; ++u) {
      if (!(G.bitsOf(u) & 2)) continue;  // every report here touches B
      int v = 1;
      while (v < nv) {
        while (v < nv && G.at(u, v) != 1) {
          const std::uint8_t c = G.at(u, v), p = G.at(u, v - 1);
          // every edge of B on A's edge, and B crossing A's edge
          bool fault = (c == 3 && p == 0) || (c == 0 && p == 3);
          if (fault && gate) fault = c == 3 ? ownsFlush(G, u, v, v - 1) : ownsFlush(G, u, v - 1, v);
          if (!fault && (kind == Surround::Enclosure) && ((c == 3 && p == 2) || (c == 2 && p == 3))) fault = true;
          if (fault) reportLines(G, u, v, u, v, R, edge, code);
          ++v;
        }
        const int s = v;
        // the run's outer side is the cell just before it
        const bool flag = G.at(u, s - 1) == 0;
        while (v < nv && G.at(u, v) == 1) ++v;
        const bool ends = G.at(u, v) == 0 || v > nv;
        if (flag != ends && std::llabs(std::int64_t{G.along(s)} - G.along(v)) < R && v < nv)
          reportLines(G, u, s, u, v, R, run, code);
      }
      if (kind != Surround::PolyAroundGate) continue;
      // a gate must cut its diffusion: a run of gate cells with poly alone at
      // one end and diffusion alone at the other is a poly ending inside
      for (int w = 1; w < nv; ++w) {
        if (G.at(u, w) != 3 || G.at(u, w - 1) == 3) continue;
        const std::uint8_t before = G.at(u, w - 1);
        int e = w;
        while (e < nv && G.at(u, e) == 3) ++e;
        const std::uint8_t after = G.at(u, e);
        if (before == 1 && after == 2 && e < nv) reportLines(G, u, e, u, e, R, edge, code);
        if (before == 2 && after == 1) reportLines(G, u, w, u, w, R, edge, code);
        w = e - 1;
      }
    }
  };
  forLines(true, scan);
  forLines(false, scan);
  if (kind != Surround::Enclosure) return;
  // the inner layer's corners against the outside's corners across the
  // enclosure, diagonally or straight with ranges that only touch
  CornerRegions inner;
  for (int c = 0; c < 256; ++c) inner.of[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(((c & 2) ? 1 : 0) | ((c & 1) ? 0 : 2));
  cornerPass(inner, 0, R, "", "", [&](double) { return run; }, code);
}

void Checker::spacing(int check, int part, int layerA, int layerB, int rule) {
  const int R = t_.rule(rule);
  const std::string code = ruleCode(rule);
  if (!begin(check, part, {layerA, layerB}, R < 1, name(layerA) + "-" + name(layerB), "Drc Overflow")) return;
  const bool abutOk = code == "(r205)";
  auto text = [&](std::int64_t gap) {
    return std::to_string(gap) + " lambda between " + name(layerA) + " and " + name(layerB);
  };
  auto scan = [&](const Lines& G, int u0, int u1) {
    const int nv = G.length();
    for (int u = u0; u <= u1; ++u) {
      if ((G.bitsOf(u) & 3) != 3) continue;  // both layers, or no report here
      int v = 1;
      while (v < nv && G.at(u, v) == 0) ++v;
      std::uint8_t gv = G.at(u, v);
      while (v < nv && G.at(u, v) == gv) ++v;
      while (v < nv) {
        const int s = v;
        while (v < nv && G.at(u, v) == 0) ++v;
        const std::int64_t gap = std::llabs(std::int64_t{G.along(s)} - G.along(v));
        const std::uint8_t c = G.at(u, v);
        if (gap < R && v < nv && c != gv && (gap > 0 || (gv != 3 && c != 3 && !abutOk)))
          reportLines(G, u, s, u, v, R, text(gap), code);
        gv = c;
        while (v < nv && G.at(u, v) == gv) ++v;
      }
    }
  };
  forLines(true, scan);
  forLines(false, scan);
  CornerRegions two;
  for (int c = 0; c < 256; ++c) two.of[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c & 3);
  cornerPass(two, 0, R, "", "", [&](double d) { return text(static_cast<std::int64_t>(d)); }, code);
}

void Checker::overlap() {
  if (!begin(34, 0, {kDiffn, kDiffp}, false, name(kDiffn) + "-" + name(kDiffp), "Drc overflow")) return;
  const std::string d = " overlap between " + name(kDiffn) + " and " + name(kDiffp);
  auto scan = [&](const Lines& G, int u0, int u1) {
    const int nv = G.length();
    for (int u = u0; u <= u1; ++u) {
      if ((G.bitsOf(u) & 3) != 3) continue;
      int v = 1;
      while (v < nv) {
        while (v < nv && G.at(u, v) != 3) ++v;
        const int s = v;
        while (v < nv && G.at(u, v) == 3) ++v;
        if (v > s && v < nv) reportLines(G, u, s, u, v, 0, d, "");
      }
    }
  };
  forLines(true, scan);
  forLines(false, scan);
}

// Past the grid's capacity, a quick proof that the lonely contact check
// has nothing to report: on the grid of the contacts' own edges, every
// contact cell lies wholly inside one box of metal or diffusion. Cells
// covered only by several boxes together are not proven and leave it to
// the full check.
bool Checker::contactsCovered() {
  std::vector<std::int32_t> xs{0, gxs_[1], gxs_.back()}, ys{0, gys_[1], gys_.back()};
  const std::vector<int> saved = layers_;
  layers_ = {kContact};
  mergeEdges(xs, true);
  mergeEdges(ys, false);
  layers_ = saved;
  if (static_cast<int>(xs.size()) - 1 > lim_.maxXs || static_cast<int>(ys.size()) - 1 > lim_.maxYs) return false;
  g_.reset(xs, ys);
  auto paint = [&](int layer, std::uint8_t bit) {
    const LayerEdges& e = edges_[static_cast<std::size_t>(layer)];
    // each edge of the layer: the first grid edge at or after it, the last at or before it
    std::vector<std::int32_t> from[2], to[2];
    for (int axis = 0; axis < 2; ++axis) {
      const auto& own = axis == 0 ? e.xs : e.ys;
      const auto& grid = axis == 0 ? xs : ys;
      from[axis].resize(own.size());
      to[axis].resize(own.size());
      std::size_t g = 1;
      for (std::size_t r = 0; r < own.size(); ++r) {
        while (g < grid.size() && grid[g] < own[r]) ++g;
        from[axis][r] = static_cast<std::int32_t>(g);
        to[axis][r] = static_cast<std::int32_t>(g < grid.size() && grid[g] == own[r] ? g : g - 1);
      }
    }
    for (const Places& p : e.at) {
      const int i1 = from[0][static_cast<std::size_t>(p.x1)], i2 = to[0][static_cast<std::size_t>(p.x2)];
      const int j1 = from[1][static_cast<std::size_t>(p.y1)], j2 = to[1][static_cast<std::size_t>(p.y2)];
      for (int i = i1; i < i2; ++i) {
        std::uint8_t* col = &g_.ref(i, 0);
        for (int j = j1; j < j2; ++j) col[j] = static_cast<std::uint8_t>(col[j] | bit);
      }
    }
  };
  paint(kContact, 1);  // its own edges: exactly
  for (int l : {kMetal, kDiffn, kDiffp}) paint(l, 2);
  for (int i = 1; i <= g_.nx; ++i) {
    const std::uint8_t* col = g_.column(i);
    for (int j = 1; j <= g_.ny; ++j)
      if (col[j] == 1) return false;
  }
  return true;
}

void Checker::lonelyContact() {
  // only the contacts need to exist: a contact with nothing over it is the fault
  if (!begin(14, 0, {kContact, kMetal, kDiffn, kDiffp}, false, "Scan lonely contact", "Drc overflow", 1u)) return;
  if (tiled_ && contactsCovered()) return;
  bool done = false;
  forLines(true, [&](const Lines&, int i0, int i1) {
    for (int i = i0; i <= i1 && !done; ++i)
      for (int j = 1; j <= g_.ny && !done; ++j)
        if (g_.at(i, j) == 1) {
          report(i, j, i + 1, j + 1, true, 2, name(kContact) + " alone here", "");
          done = true;
        }
  });
}

// Gate lengths wherever poly covers one diffusion: poly 1, diffn 2, diffp 4,
// so n gates read 3 and p gates 5.
void Checker::gateLength() {
  const int W = t_.rule(R302);
  const std::string code = ruleCode(R302);
  if (!hasBoxes(kDiffn) && !hasBoxes(kDiffp)) return;
  if (!begin(15, 1, {kPoly, kDiffn, kDiffp}, false, "Check MOS gates", "Drc Overflow", 1u)) return;
  if (hasBoxes(kDiffn)) widthScans(3, name(kGaten), W, 0, code, code);
  part_ = 2;
  if (hasBoxes(kDiffp)) widthScans(5, name(kGatep), W, 0, code, code);
}

DrcResult Checker::run() {
  // the live boxes of each layer, copied in table order: the check reads
  // these and never reorders the user's table, so the undo survives it
  for (int p = 1; p <= db_.boxCount(); ++p) {
    const LayoutBox& b = static_cast<const LayoutDatabase&>(db_).box(p);
    // deleted boxes and boxes without area are left out, as a purge would
    if (b.state != 0 && b.x1 < b.x2 && b.y1 < b.y2 && LayerTable::validIndex(b.layer))
      byLayer_[b.layer].push_back(rectOf(b));
  }
  sortEdges();
  db_.computeBoundingBox();
  // the frame: the extent of the boxes checked and of the labels
  bool any = false;
  Rect f{};
  auto widen = [&](const Rect& r) {
    f = any ? boundingUnion(f, r) : r;
    any = true;
  };
  for (const auto& list : byLayer_)
    for (const Rect& r : list) widen(r);
  for (int i = 1; i <= db_.labelCount(); ++i) {
    const LayoutLabel& l = static_cast<const LayoutDatabase&>(db_).label(i);
    if (l.active) widen({l.x, l.y, l.x, l.y});
  }
  extent_ = any ? f : db_.boundingBox();
  for (int l = kNwell; l <= kMetal6; ++l)
    if (db_.layers[l].isProtected) res_.protectedLayers = true;

  const int meta = t_.metalLevels;
  sameLayer(1, 0, kNwell, t_.rule(R101), t_.rule(R102), t_.rule(R110), ruleCode(R101), ruleCode(R102), ruleCode(R110));
  sameLayer(2, 0, kDiffp, t_.rule(R201), t_.rule(R202), t_.rule(R210), ruleCode(R201), ruleCode(R202), ruleCode(R210));
  sameLayer(3, 0, kDiffn, t_.rule(R201), t_.rule(R202), t_.rule(R210), ruleCode(R201), ruleCode(R202), ruleCode(R210));
  sameLayer(4, 0, kPoly, t_.rule(R301), t_.rule(R304), t_.rule(R310), ruleCode(R301), ruleCode(R304), ruleCode(R310));
  sameLayer(5, 0, kContact, t_.rule(R401), t_.rule(R402), 0, ruleCode(R401), ruleCode(R402), "");
  sameLayer(6, 0, kMetal, t_.rule(R501), t_.rule(R502), t_.rule(R510), ruleCode(R501), ruleCode(R502), ruleCode(R510));
  sameLayer(7, 0, kVia, t_.rule(R601), t_.rule(R602), 0, ruleCode(R601), ruleCode(R602), "");
  sameLayer(8, 0, kMetal2, t_.rule(R701), t_.rule(R702), t_.rule(R710), ruleCode(R701), ruleCode(R702), ruleCode(R710));
  sameLayer(9, 0, kPoly2, t_.rule(R311), t_.rule(R312), t_.rule(R320), ruleCode(R311), ruleCode(R312), ruleCode(R320));
  struct Pair { int via, metal; Rule vw, vs, mw, ms, ma; };
  const Pair upper[4] = {{kVia2, kMetal3, R801, R802, R901, R902, R910},
                         {kVia3, kMetal4, RA01, RA02, RB01, RB02, RB10},
                         {kVia4, kMetal5, RC01, RC02, RD01, RD02, RD10},
                         {kVia5, kMetal6, RE01, RE02, RF01, RF02, RF10}};
  for (int k = 0; k < 4; ++k) {
    if (meta <= 2 + k) break;
    const Pair& p = upper[k];
    sameLayer(10 + k, 1, p.via, t_.rule(p.vw), t_.rule(p.vs), 0, ruleCode(p.vw), ruleCode(p.vs), "");
    sameLayer(10 + k, 2, p.metal, t_.rule(p.mw), t_.rule(p.ms), t_.rule(p.ma), ruleCode(p.mw), ruleCode(p.ms),
              ruleCode(p.ma));
  }
  if (!db_.layers[kContact].isProtected) lonelyContact();
  if (!db_.layers[kPoly].isProtected && !db_.layers[kDiffn].isProtected && !db_.layers[kDiffp].isProtected)
    gateLength();
  surround(16, 1, kDiffn, kPoly, R306);
  surround(16, 2, kDiffp, kPoly, R306);
  surround(17, 0, kNwell, kDiffp, R203);
  spacing(18, 0, kNwell, kDiffn, R204);
  spacing(19, 0, kDiffp, kDiffn, R205);
  spacing(20, 0, kNwell, kDiffp, R206);
  surround(21, 0, kNwell, kDiffn, R207);
  surround(22, 1, kPoly, kDiffp, R307);
  surround(22, 2, kPoly, kDiffn, R307);
  surround(23, 1, kDiffn, kContact, R403);
  surround(23, 2, kDiffp, kContact, R403);
  surround(24, 0, kPoly, kContact, R404);
  surround(25, 0, kMetal, kContact, R405);
  spacing(26, 0, kPoly, kContact, R406);
  spacing(27, 0, kContact, kVia, R603);
  surround(28, 0, kMetal, kVia, R604);
  surround(29, 0, kMetal2, kVia, R605);
  if (meta > 2) {
    spacing(30, 1, kVia, kVia2, R803);
    surround(30, 2, kMetal2, kVia2, R804);
    surround(30, 3, kMetal3, kVia2, R805);
  }
  if (meta > 3) {
    spacing(31, 1, kVia2, kVia3, RA03);
    surround(31, 2, kMetal3, kVia3, RA04);
    surround(31, 3, kMetal4, kVia3, RA05);
  }
  if (meta > 4) {
    surround(32, 1, kMetal4, kVia4, RC04);
    surround(32, 2, kMetal5, kVia4, RC05);
  }
  if (meta > 5) {
    surround(33, 1, kMetal5, kVia5, RE04);
    surround(33, 2, kMetal6, kVia5, RE05);
  }
  overlap();
  g_.release();
  gt_.release();

  st_.write(StatusMessage::Info, res_.errorCount > 0 ? "DRC Errors" : "No Error");
  if (res_.errorCount > 0) {
    res_.message = "Design rule errors detected. See \"Help -> Design rules\"";
  } else if (res_.aborted) {
    res_.message = "Design rule check stopped: the layout was not checked to the end";
  } else if (!res_.complete) {
    res_.message = "No design rule error found, but the check is incomplete: the grid was too small for some checks";
  } else if (res_.protectedLayers) {
    res_.message = "No design rule error. Partial DRC due to protected layers in the palette";
  } else {
    double used = 100.0 * std::max(res_.maxYsUsed / double(lim_.maxYs), res_.maxXsUsed / double(lim_.maxXs));
    if (anyTiled_) used = std::max(used, 100.0 * double(maxCells_) / (double(lim_.maxXs) * lim_.maxYs));
    res_.message = "No design rule error. Congratulations (" + F(used, 3, 1) + "% memory used)";
  }
  return std::move(res_);
}

}  // namespace

DrcResult checkDesignRules(LayoutDatabase& db, const TechnologyRules& tech, StatusMessage& status,
                           DrcReceiver* receiver, const DrcLimits& limits) {
  Checker c(db, tech, status, receiver, limits);
  return c.run();
}

}  // namespace quill
