/*
 * Builds the 3D process view. processStepList gives the technology's fabrication steps, and
 * CoupeLoadBase turns a layout region into a ProcessGrid: cut positions plus a layer bitmask for
 * each cell. drawProcessStep then paints that grid as oblique slabs up to a chosen step. The grid
 * is built once per region and redrawn for each step, and DrawSubstrate clears the picture, so it
 * must run before drawProcessLayers. Each drawing call, and processPixel, builds the same Geometry
 * from the grid, picture size and lambda, so a point mapped by processPixel lands where the layers
 * were drawn. processAutoTick moves along the step list and wraps back to the bare substrate after
 * the end.
 */
#include "process/ProcessSteps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/ParseValue.h"

namespace quill {

// ---------------------------------------------------------------- steps

std::vector<ProcessStep> processStepList(const TechnologyRules& tech) {
  // Each item's first two characters are its step number, read by processStepNumber.
  // drawProcessLayers shows a layer once step reaches that layer's minimum (metal 1 from 18, for
  // example), so the numbers here are what those thresholds are compared against.
  std::vector<std::string> t{"01 Initial substrate", "03 N- diffusion", "04 SiO2 trench isolation",
                             "05 Thin oxide growth"};
  // Step 06 appears only when the technology's MOS kind entry 1 is named, that is, when it is not
  // "?".
  if (tech.mosKindNames[1] != "?") t.push_back("06 Thin oxide reduction for high speed MOS");
  t.push_back("10 Polysilicon deposit");
  t.push_back("12 N+ implant");
  t.push_back("13 P+ implant");
  if (tech.embeddedDram || tech.embeddedFram) t.push_back("14 Embbeded DRAM or FRAM");
  t.push_back("15 2nd Polysilicon deposit");
  t.push_back("16 Create contact");
  t.push_back("18 Metal Deposit & etch");
  t.push_back("20 Via hole and fill");
  t.push_back("22 Metal 2 Deposit & etch");
  // Each level past 2 adds one via and metal pair: with metalLevels 4 the list gains 24, 26, 28
  // and 30, and levels above 6 add nothing more.
  if (tech.metalLevels > 2) {
    t.push_back("24 Via 2 hole and fill");
    t.push_back("26 Metal 3 Deposit & etch");
  }
  if (tech.metalLevels > 3) {
    t.push_back("28 via 3 hole and fill");
    t.push_back("30 Metal 4 Deposit & etch");
  }
  if (tech.metalLevels > 4) {
    t.push_back("32 Via 4 hole and fill");
    t.push_back("34 Metal 5 Deposit & etch");
  }
  if (tech.metalLevels > 5) {
    t.push_back("36 Via 5 hole and fill");
    t.push_back("38 Metal 6 Deposit & etch");
  }
  t.push_back("40 Passivation oxide deposit");
  t.push_back("42 Passivation etching");
  t.push_back("99 End of process");
  std::vector<ProcessStep> out;
  // Braced initialisation is evaluated left to right, so the number is parsed from s before s is
  // moved into the step.
  for (auto& s : t) out.push_back({processStepNumber(s), std::move(s)});
  return out;
}

// Example: "18 Metal Deposit & etch" gives "18" and so 18. When ParseValue reports the two
// characters invalid, the number is 0, which processAutoTick treats as a restart point.
int processStepNumber(const std::string& text) {
  bool valid = false;
  const double v = ParseValue(std::string_view(text).substr(0, 2), 0, 100, 0, valid);
  return static_cast<int>(std::nearbyint(valid ? v : 0));
}

// An empty list gives the default tick: index 0, step 0, no restart and an empty status. An
// out-of-range selected is clamped before use.
ProcessTick processAutoTick(const std::vector<ProcessStep>& list, int selected) {
  ProcessTick t;
  if (list.empty()) return t;
  selected = std::clamp(selected, 0, static_cast<int>(list.size()) - 1);
  // Any number above 44 lies past the passivation steps. Example: from "42 Passivation etching"
  // the tick selects "99 End of process" with step 99; the next tick sees 99 > 44 and goes back to
  // index 0, step 1.
  const int current = list[static_cast<std::size_t>(selected)].number;
  // the picture follows the item selected, so after the end of the process
  // it starts again from the first item and the bare substrate
  if (current > 44 || current == 0 || selected + 1 >= static_cast<int>(list.size())) {
    t.selected = 0;
    t.restarted = true;
  } else {
    t.selected = selected + 1;
  }
  t.step = list[static_cast<std::size_t>(t.selected)].number;
  t.status = "Process step " + list[static_cast<std::size_t>(t.selected)].text;
  return t;
}

// ---------------------------------------------------------------- the grid

std::string ProcessGrid::sizeText() const { return std::to_string(nx()) + "x" + std::to_string(ny()); }

std::string incompleteGridMessage(const ProcessGrid& g) {
  return "The region needs " + std::to_string(g.wantedX) + "x" + std::to_string(g.wantedY) +
         " positions; the view holds " + std::to_string(kMaxCellCuts) +
         " per axis: part of the picture is missing, zoom in";
}

namespace {

// The distinct values in ascending order, at most kMaxCellCuts of them;
// returns how many distinct values there were.
int distinctCuts(std::vector<std::int32_t>& v, std::int64_t lo, std::int64_t hi, std::vector<std::int32_t>& out) {
  out.clear();
  // For the bitmap every value must lie in lo..hi. CoupeLoadBase keeps this rule because lo and hi
  // are its own outer cuts and every other value is clipped to the region. The bitmap is used for
  // ranges up to 2^24 positions, which is at most 2 MiB of words.
  const std::int64_t range = hi - lo + 1;
  int distinct = 0;
  if (range > 0 && range <= (std::int64_t(1) << 24)) {
    // a bitmap over the region: one pass, no sort
    std::vector<std::uint64_t> bits(static_cast<std::size_t>((range + 63) / 64), 0);
    for (std::int32_t x : v) {
      const auto k = static_cast<std::uint64_t>(std::int64_t(x) - lo);
      bits[k >> 6] |= std::uint64_t(1) << (k & 63);
    }
    for (std::size_t w = 0; w < bits.size(); ++w) {
      std::uint64_t word = bits[w];
      // distinct counts every set bit, even those past the first kMaxCellCuts, so the caller
      // learns how many positions the axis really needed. Example: with lo -2, the values {-2, 12,
      // 3, 7} set bits 0, 14, 5 and 9, giving out {-2, 3, 7, 12} and a return of 4.
      distinct += std::popcount(word);
      while (word && static_cast<int>(out.size()) < kMaxCellCuts) {
        const int b = std::countr_zero(word);
        out.push_back(static_cast<std::int32_t>(lo + static_cast<std::int64_t>(w * 64 + static_cast<unsigned>(b))));
        word &= word - 1;
      }
    }
    return distinct;
  }
  // Wider ranges sort and dedupe v in place, which reorders the caller's vector; only the first
  // kMaxCellCuts values are copied out.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  distinct = static_cast<int>(v.size());
  out.assign(v.begin(), v.begin() + std::min<std::ptrdiff_t>(kMaxCellCuts, static_cast<std::ptrdiff_t>(v.size())));
  return distinct;
}

// Saturates to the int32 range, so the 2-lambda margin around a region at the coordinate limits
// cannot wrap.
std::int32_t sat(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ProcessGrid CoupeLoadBase(const LayoutDatabase& db, const Rect& region) {
  ProcessGrid g;
  // The corners are put in order, so the region may be given by any two opposite corners.
  Rect r{std::min(region.x1, region.x2), std::min(region.y1, region.y2), std::max(region.x1, region.x2),
         std::max(region.y1, region.y2)};
  g.region = r;
  // Each axis starts with cuts 2 lambda outside the region, so the boxes always have a margin
  // around them. Example: region x 0..10 gives cuts -2 and 12.
  std::vector<std::int32_t> xs{sat(std::int64_t(r.x1) - 2), sat(std::int64_t(r.x2) + 2)};
  std::vector<std::int32_t> ys{sat(std::int64_t(r.y1) - 2), sat(std::int64_t(r.y2) + 2)};
  const int n = db.boxCount();
  std::vector<int> inside;
  for (int pos = 1; pos <= n; ++pos) {
    const LayoutBox& b = db.box(pos);
    // Three kinds of box are skipped: boxes with state 0, layers outside 1..kLastGridLayer, and
    // boxes that do not touch the region's closed rectangle. A box that only shares an edge with
    // the region still adds cuts.
    if (b.state == 0 || b.layer < 1 || b.layer > kLastGridLayer || !touchesClosed(normalisedRectOf(b), r)) continue;
    inside.push_back(pos);
    // Only the part of a box inside the region adds cuts, so a long wire does not scatter cuts
    // along the whole axis.
    const Rect c = intersection(normalisedRectOf(b), r);
    xs.push_back(c.x1);
    xs.push_back(c.x2);
    ys.push_back(c.y1);
    ys.push_back(c.y2);
  }
  g.wantedX = distinctCuts(xs, std::int64_t(r.x1) - 2, std::int64_t(r.x2) + 2, g.xCuts);
  g.wantedY = distinctCuts(ys, std::int64_t(r.y1) - 2, std::int64_t(r.y2) + 2, g.yCuts);
  // complete goes false when either axis had more than kMaxCellCuts distinct positions; the cuts
  // then stop at the first 200, and incompleteGridMessage reports the counts.
  g.complete = g.wantedX <= kMaxCellCuts && g.wantedY <= kMaxCellCuts;
  // A leading 0 is placed before the cuts on each axis; ProcessGrid::at reads cell (i + 1, j + 1)
  // for grid cell (i, j).
  std::vector<std::int32_t> xe{0}, ye{0};
  xe.insert(xe.end(), g.xCuts.begin(), g.xCuts.end());
  ye.insert(ye.end(), g.yCuts.begin(), g.yCuts.end());
  g.cells.reset(std::move(xe), std::move(ye));
  // a box reaching past the cuts is clipped at the last one, not lost
  for (int pos : inside) {
    const LayoutBox& b = db.box(pos);
    // Each layer is one bit of the cell word, so a cell can hold several layers at once. Painting
    // only ORs bits in and never clears one.
    const std::uint32_t bit = 1u << b.layer;
    g.cells.paint(normalisedRectOf(b), [bit](std::uint32_t& c) { c |= bit; });
  }
  return g;
}

// ---------------------------------------------------------------- drawing

namespace {

// Rows count upward from the bottom; spans go straight into the pixels
// where the surface has them.
class Canvas {
 public:
  // Rows count up from the bottom and become surface y as h - 1 - row. When rawPixels gives a
  // buffer, spans are written into it with the colour encoded once; otherwise drawing falls back
  // to Surface calls with half-open rectangles.
  explicit Canvas(Surface& s) : s_(s), raw_(s.rawPixels()), w_(s.width()), h_(s.height()) {}

  // columns x1..x2, rows r1..r2, inclusive
  void fill(int x1, int r1, int x2, int r2, Colour c) {
    // The ends may come in either order and are clipped to the surface, so callers can pass slabs
    // that run off the picture.
    if (x1 > x2) std::swap(x1, x2);
    if (r1 > r2) std::swap(r1, r2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, w_ - 1);
    int y1 = std::max(h_ - 1 - r2, 0), y2 = std::min(h_ - 1 - r1, h_ - 1);
    if (x1 > x2 || y1 > y2) return;
    if (!raw_) {
      s_.fillRect(x1, y1, x2 + 1, y2 + 1, c);
      return;
    }
    const std::uint32_t e = raw_.encode(c);
    for (int y = y1; y <= y2; ++y) std::fill(raw_.row(y) + x1, raw_.row(y) + x2 + 1, e);
  }
  // n + 1 horizontal lines, line c from (x1 + c, r + c) to (x2 + c, r + c)
  void top(int x1, int x2, int r, int n, Colour c) {
    // Each line is shifted one column right and one row up, which draws the receding top face of a
    // slab at 45 degrees; n is the depth in pixels.
    for (int k = 0; k <= n; ++k) fill(x1 + k, r + k, x2 + k, r + k, c);
  }
  // n + 1 vertical lines, line c from (x + c, r1 + c) to (x + c, r2 + c)
  void side(int x, int r1, int r2, int n, Colour c) {
    if (!raw_) {
      for (int k = 0; k <= n; ++k) fill(x + k, r1 + k, x + k, r2 + k, c);
      return;
    }
    if (r1 > r2) std::swap(r1, r2);
    const std::uint32_t e = raw_.encode(c);
    // walked by rows: each row holds one run of the sheared face
    for (int r = std::max(r1, 0); r <= r2 + n && r < h_; ++r) {
      // Row r holds the face for every k with r1 + k <= r <= r2 + k, so k runs from max(0, r - r2)
      // to min(n, r - r1). Example: with r1 0, r2 10 and n 3, row 12 fills columns x + 2..x + 3
      // and row 5 fills x..x + 3.
      const int kFrom = std::max(0, r - r2), kTo = std::min(n, r - r1);
      if (kFrom > kTo) continue;
      const int xa = std::max(x + kFrom, 0), xb = std::min(x + kTo, w_ - 1);
      if (xa > xb) continue;
      std::uint32_t* p = raw_.row(h_ - 1 - r);
      std::fill(p + xa, p + xb + 1, e);
    }
  }
  // The faces are drawn front, then top, then right side. The later faces overwrite the front's
  // top row and right column, so their colours show on the shared edges.
  void box(int xl, int xr, int lo, int hi, int n, Colour front, Colour topc, Colour right) {
    fill(xl, lo, xr, hi, front);
    top(xl, xr, hi, n, topc);
    side(xr, lo, hi, n, right);
  }
  void text(int x, int row, const char* t, int size, Colour c) {
    TextStyle st;
    st.pointSize = size;
    st.colour = c;
    s_.text(x, h_ - 1 - row, t, st);
  }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  Surface& s_;
  RawPixels raw_;
  int w_, h_;
};

struct Geometry {
  int depth = 0, left = 20, bottom = 20, right = 0, surface = 0;
  double s = 0, ds = 0;
  std::int32_t xFirst = 0, yFirst = 0;
  double lambda = 1;

  // depth, a fifth of the width, is how far back in pixels the grid's full y span recedes. The x
  // span fills the columns from left 20 to right, and surface is the row of the silicon surface.
  // Example: width 1000 gives depth 200 and right 760, so an x span of 74 lambda gives s = 10
  // pixels per lambda.
  Geometry(const ProcessGrid& g, int w, int h, const TechnologyRules& tech) {
    depth = w / 5;
    right = w - depth - 40;
    surface = h - depth - 160;
    // A lambda of zero or less is taken as 1, so H never divides by zero.
    lambda = tech.lambda > 0 ? tech.lambda : 1.0;
    if (!g.xCuts.empty()) {
      xFirst = g.xCuts.front();
      const double span = double(g.xCuts.back()) - g.xCuts.front();
      // With a single cut the span is 0, so s stays 0 and every column falls at left.
      s = span > 0 ? std::fabs((right - left) / span) : 0;
    }
    if (!g.yCuts.empty()) {
      yFirst = g.yCuts.front();
      const double span = double(g.yCuts.back()) - g.yCuts.front();
      ds = span > 0 ? depth / span : 0;
    }
  }
  // The value is clamped to ±1e9 before rounding, so the int conversion cannot overflow.
  static int rnd(double v) { return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9))); }
  int column(std::int32_t x) const { return rnd(double(x) * s + left - double(xFirst) * s); }
  // h is in hundredths of a lambda, as H returns it. Example: with lambda 0.25 µm, 0.5 µm gives H
  // = 200, and at s = 10 that is 20 rows above the surface.
  int row(int h) const { return rnd(h * s / 100.0 + surface); }
  int H(double um) const { return rnd(um * 100.0 / lambda); }
  // Cells further back in y are shifted right and up by the same number of pixels, which gives the
  // oblique view.
  int offset(std::int32_t y) const { return rnd((double(y) - yFirst) * ds); }
};

enum class Look { Well, DiffP, DiffN, Isolation, ThinOxide, Poly, Conductor, Hidden };

void drawSlab(Canvas& cv, Look look, int layer, int xl, int xr, int lo, int hi, int n, bool front, int bottom) {
  switch (look) {
    // Wells and diffusions lie in the silicon, so they get a top face and, only in the front cell
    // row, a front face; the well's front face stops at the block's bottom.
    case Look::Well:
      cv.top(xl, xr, hi, n, rgb(0, 96, 0));
      if (front && hi >= bottom) cv.fill(xl, std::max(lo, bottom), xr, hi, rgb(64, 128, 32));
      break;
    case Look::DiffP:
      cv.top(xl, xr, hi, n, rgb(223, 175, 96));
      if (front) cv.fill(xl, lo, xr, hi, rgb(255, 207, 128));
      break;
    case Look::DiffN:
      cv.top(xl, xr, hi, n, rgb(0, 144, 0));
      if (front) cv.fill(xl, lo, xr, hi, rgb(64, 192, 64));
      break;
    case Look::Isolation:
      cv.top(xl, xr, hi, n, rgb(128, 128, 0));
      if (front) cv.fill(xl, lo, xr, hi, rgb(176, 176, 64));
      break;
    case Look::ThinOxide: cv.box(xl, xr, lo, hi, n, rgb(176, 176, 64), rgb(224, 224, 160), rgb(128, 128, 0)); break;
    case Look::Poly: cv.box(xl, xr, lo, hi, n, rgb(255, 160, 160), rgb(255, 0, 0), rgb(128, 0, 0)); break;
    case Look::Conductor: {
      // Conductor shades brighten with the layer number and are capped at 111, so the blue channel
      // peaks at 255. Example: layer 12 gives v = 70.
      const int v = std::min(111, 10 * layer - 50);
      cv.box(xl, xr, lo, hi, n, rgb(128 + v, 128 + v, 144 + v), rgb(64 + v, 64 + v, 128 + v), rgb(v, v, 112 + v));
      break;
    }
    case Look::Hidden: break;
  }
}

}  // namespace

ProcessPixel processPixel(const ProcessGrid& g, int width, int height, const TechnologyRules& tech, double x,
                          std::int32_t y, double um) {
  // Uses the same Geometry and row offset as drawProcessLayers, so the pixel matches the drawn
  // layers. x is mapped here directly because column takes an integer.
  const Geometry geo(g, width, height, tech);
  const int off = geo.offset(y);
  return {Geometry::rnd(x * geo.s + geo.left - double(geo.xFirst) * geo.s) + off, geo.row(geo.H(um)) + off};
}

void DrawSubstrate(Surface& s, const ProcessGrid& g, const TechnologyRules& tech, const LayerTable&,
                   const ProcessViewOptions& o) {
  Canvas cv(s);
  s.setPenMode(PenMode::Copy);
  // The whole picture is cleared first, so this must run before drawProcessLayers.
  cv.fill(0, 0, cv.width() - 1, cv.height() - 1, o.whiteBackground ? rgb(255, 255, 255) : rgb(0, 0, 0));
  const Geometry geo(g, cv.width(), cv.height(), tech);
  cv.box(geo.left, geo.right, geo.bottom, geo.surface, geo.depth, rgb(192, 192, 192), rgb(128, 128, 128),
         rgb(128, 128, 128));
  cv.text(geo.left + 5, geo.bottom + 20, "P Substrate", 10, rgb(255, 255, 255));
  if (!tech.soi && !tech.epi) return;
  // SOI and epi technologies get a buried band from buriedLayerDepth downward by
  // buriedLayerThickness. The band is skipped when it lies wholly below the block and is otherwise
  // clipped at the block's bottom.
  int lo = geo.row(geo.H(-tech.buriedLayerDepth - tech.buriedLayerThickness));
  int hi = geo.row(geo.H(-tech.buriedLayerDepth));
  if (hi < geo.bottom) return;
  lo = std::max(lo, geo.bottom);
  const Colour front = tech.soi ? rgb(176, 176, 64) : rgb(64, 192, 64);
  const Colour right = tech.soi ? rgb(128, 128, 0) : rgb(0, 144, 0);
  cv.fill(geo.left, lo, geo.right, hi, front);
  cv.side(geo.right, lo, hi, geo.depth, right);
  cv.text(geo.left + 70, hi, tech.soi ? "Oxide" : "P++ epi", 8, rgb(255, 255, 255));
}

void drawProcessLayers(Surface& s, const ProcessGrid& g, const TechnologyRules& tech, const LayerTable& L, int step) {
  // At least two cuts per axis are needed to form one cell.
  if (g.nx() < 2 || g.ny() < 2) return;
  Canvas cv(s);
  const Geometry geo(g, cv.width(), cv.height(), tech);
  const int metals = std::clamp(tech.metalLevels, 1, 6);
  const double t1 = L[kOxyde].thickness;
  // Cell rows are painted from the back (largest j) to the front, so nearer rows cover farther
  // ones. Only row 0, the front, draws the front faces of wells and diffusions.
  for (int j = g.ny() - 2; j >= 0; --j) {
    const int off = geo.offset(g.yCuts[static_cast<std::size_t>(j)]);
    // n is the row's y extent in pixels plus one; it sets how far the row's top and side faces
    // recede.
    const int n = Geometry::rnd((double(g.yCuts[static_cast<std::size_t>(j) + 1]) - g.yCuts[static_cast<std::size_t>(j)]) * geo.ds) + 1;
    const bool front = j == 0;
    int y = 0, xl = 0, xr = 0;
    // slab draws a layer of height t starting at y, in hundredths of a lambda, and by default
    // moves y to the layer's top so the next slab stacks on it. y moves even when step is below
    // minStep, so the layers above sit at the same height at every step.
    auto slab = [&](int t, Look look, int layer, int minStep, bool advance = true) {
      const int r1 = geo.row(y), r2 = geo.row(y + t);
      if (advance) y += t;
      if (step < minStep) return;
      drawSlab(cv, look, layer, xl + off, xr + off, std::min(r1, r2) + off, std::max(r1, r2) + off, n, front,
               geo.bottom + off);
    };
    // below the surface
    for (int i = 0; i + 1 < g.nx(); ++i) {
      xl = geo.column(g.xCuts[static_cast<std::size_t>(i)]);
      xr = geo.column(g.xCuts[static_cast<std::size_t>(i) + 1]);
      const std::uint32_t c = g.at(i, j);
      auto has = [c](int l) { return (c >> l) & 1u; };
      // Below the surface each slab starts at y 0 with a negative height and does not advance y,
      // so a well and a diffusion in one cell both hang from the surface. Diffusion is left out
      // under poly, and N diffusion is drawn instead of P where a cell has both.
      y = 0;
      if (has(kNwell)) slab(-geo.H(L[kNwell].thickness), Look::Well, kNwell, 2, false);
      if (!has(kPoly)) {
        if (has(kDiffn)) slab(-geo.H(L[kDiffn].thickness), Look::DiffN, kDiffn, 12, false);
        else if (has(kDiffp)) slab(-geo.H(L[kDiffp].thickness), Look::DiffP, kDiffp, 13, false);
      }
    }
    // on and above the surface
    for (int i = 0; i + 1 < g.nx(); ++i) {
      xl = geo.column(g.xCuts[static_cast<std::size_t>(i)]);
      xr = geo.column(g.xCuts[static_cast<std::size_t>(i) + 1]);
      // A cell whose cuts round to the same column draws nothing.
      if (xl >= xr) continue;
      const std::uint32_t c = g.at(i, j);
      auto has = [c](int l) { return (c >> l) & 1u; };
      y = 0;
      const bool active = has(kDiffp) || has(kDiffn);
      if (active) {
        // Thin oxide over active areas is drawn only at steps 5 and 10, and only then does it
        // raise y for the poly above it.
        if (step == 5 || step == 10) slab(geo.H(t1), Look::ThinOxide, kOxyde, 5);
      } else {
        // Field areas get the trench isolation. With a negative isolationDepth it runs from that
        // depth up to the surface, leaving y near 0.
        y = geo.H(tech.isolationDepth);
        slab(geo.H(std::fabs(tech.isolationDepth)), Look::Isolation, 0, 4);
      }
      if (has(kPoly)) {
        // Over the field a hidden slab lifts poly to its layer height; over active areas poly
        // stacks on the current y.
        if (!active) slab(geo.H(L[kPoly].height), Look::Hidden, 0, 10);
        slab(geo.H(L[kPoly].thickness), Look::Poly, kPoly, 10);
      }
      if (has(kPoly2)) {
        // Poly 2 is placed at its own layer height rather than stacked on what lies below.
        y = geo.H(L[kPoly2].height);
        slab(geo.H(L[kPoly2].thickness), Look::Poly, kPoly2, 15);
      }
      if (has(kContact)) {
        // A contact over poly spans from the poly's top to metal 1's height. Elsewhere it starts
        // at the current y and takes metal 1's height as its thickness. Without a contact, a
        // hidden slab just advances y.
        const double t = has(kPoly) ? L[kMetal].height - L[kPoly].height - L[kPoly].thickness : L[kMetal].height;
        slab(geo.H(t), Look::Conductor, kContact, 16);
      } else {
        slab(geo.H(L[kContact].height), Look::Hidden, 0, 16);
      }
      // every metal at its own height; the cut above it reaches the next level
      for (int k = 1; k <= metals; ++k) {
        const int m = metalLayer(k), above = m + 1;
        y = geo.H(L[m].height);
        // Metal k appears from step 18 + 4(k - 1) and the layer above it, m + 1, one step later.
        // Example: metal 2 shows from 22, and its upper layer from 23, so it first appears at item
        // 24.
        slab(geo.H(L[m].thickness), has(m) ? Look::Conductor : Look::Hidden, m, 18 + 4 * (k - 1));
        // The upper layer reaches from the top of metal k to the next metal's height. Above the
        // top metal it takes its own thickness, and kPassiv is never drawn as a conductor.
        const double t = k < metals ? L[metalLayer(k + 1)].height - L[m].height - L[m].thickness : L[above].thickness;
        const bool drawn = has(above) && above != kPassiv;
        slab(geo.H(t), drawn ? Look::Conductor : Look::Hidden, above, 19 + 4 * (k - 1));
      }
    }
  }
}

void drawProcessStep(Surface& s, const ProcessGrid& g, const TechnologyRules& tech, const LayerTable& L, int step,
                     const ProcessViewOptions& o) {
  DrawSubstrate(s, g, tech, L, o);
  drawProcessLayers(s, g, tech, L, step);
}

}  // namespace quill
