/*
 * Builds and paints a side view of a layout along a straight cut. CrossSectionCut holds the cut,
 * and navigateCrossSection zooms or moves it. compute normalises the cut and derives the scale
 * from layout positions to pixel columns. findSlices then splits the cut at every edge of the
 * boxes that cross it, giving slices that each carry a set of present layers. A Pass walks the
 * slices three times and records fill, pattern, line, atom and text operations, plus the metal
 * wires it meets. paint replays those operations on a Surface. CrossSectionMarks sets chosen boxes
 * to state 2 and puts their old states back later.
 */
#include "process/CrossSection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Geometry.h"
#include "core/Text.h"

namespace quill {

namespace {

// Saturates a widened 64-bit result into the 32-bit coordinate range, so arithmetic on coordinates
// near the limits stops at the limit instead of wrapping.
std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Infinities map to half the int range by sign; NaN fails v > 0 and so gives min/2. Finite values
// are clamped to ±1e9 first, so the rounded result always fits in an int.
int roundInt(double v) {
  if (!std::isfinite(v)) return v > 0 ? std::numeric_limits<int>::max() / 2 : std::numeric_limits<int>::min() / 2;
  v = std::clamp(v, -1e9, 1e9);
  return static_cast<int>(std::nearbyint(v));
}

// The metal stack drawn by upper() always has between two and six levels, whatever the rules say.
int topMetalLevel(const TechnologyRules& t) { return std::clamp(t.metalLevels, 2, 6); }

// Metal and via layers step by two from kMetal and kVia. For example, kMetal+4 gives level (4)/2+1
// = 3, and odd offsets are neither metal nor via.
int metalLevelOf(int layer) { return layer == kMetal ? 1 : (layer - kMetal) / 2 + 1; }
bool isMetal(int layer) { return layer >= kMetal && layer <= kMetal6 && (layer - kMetal) % 2 == 0; }
bool isVia(int layer) { return layer >= kVia && layer <= kVia5 && (layer - kVia) % 2 == 0; }

// Eight-row patterns, one byte per row with bit 7 as the leftmost column as paintRaw reads them;
// the kAarea slab picks one by its arrowDown flag.
constexpr Pattern8 kArrowDown{0x04, 0x04, 0x04, 0x04, 0x15, 0x0E, 0x04, 0x00};
constexpr Pattern8 kArrowUp{0x00, 0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04};

const Colour kBlack = rgb(0, 0, 0), kWhite = rgb(255, 255, 255);

}  // namespace

// ---------------------------------------------------------------- the cut

CrossSectionCut CrossSectionCut::fromLine(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
  // The larger extent decides the direction; ties, including a single point, give a vertical cut.
  // The cut reaches 30 units past both ends and sits at the truncated midpoint of the other
  // coordinate. For example, (0,0)-(100,10) gives x from -30 to 130 at y = 5.
  const std::int64_t dx = std::llabs(std::int64_t(bx) - ax), dy = std::llabs(std::int64_t(by) - ay);
  CrossSectionCut c;
  if (dy < dx) {
    c.x1 = clamp32(std::int64_t(std::min(ax, bx)) - 30);
    c.x2 = clamp32(std::int64_t(std::max(ax, bx)) + 30);
    c.y1 = c.y2 = clamp32(divTrunc(std::int64_t(ay) + by, 2));
  } else {
    c.y1 = clamp32(std::int64_t(std::min(ay, by)) - 30);
    c.y2 = clamp32(std::int64_t(std::max(ay, by)) + 30);
    c.x1 = c.x2 = clamp32(divTrunc(std::int64_t(ax) + bx, 2));
  }
  return c;
}

CrossSectionCut CrossSectionCut::normalised() const {
  // Orders the corners, then makes the cut at least 2 units long. A point (5,5) becomes
  // (5,5)-(7,5), horizontal; a vertical cut from y=3 to y=4 becomes 3 to 5.
  CrossSectionCut c{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  auto plus2 = [](std::int32_t v) { return clamp32(std::int64_t(v) + 2); };
  if (c.x1 == c.x2 && c.y1 == c.y2) c.x2 = plus2(c.x1);
  else if (c.x1 == c.x2 && std::int64_t(c.y2) - c.y1 < 2) c.y2 = plus2(c.y1);
  // A horizontal cut shorter than 2 is widened the same way.
  if (std::int64_t(c.x2) - c.x1 < 2 && c.y1 == c.y2) c.x2 = plus2(c.x1);
  if (c.x2 == c.x1 && c.y1 == c.y2) c.x1 = c.x2 - 2;  // at the very end of the range
  return c;
}

bool CrossSectionCut::horizontal() const {
  // Equal extents count as vertical, matching fromLine.
  return std::llabs(std::int64_t(y2) - y1) < std::llabs(std::int64_t(x2) - x1);
}

std::int32_t CrossSectionCut::line() const {
  // The fixed coordinate across the cut: the midpoint of the two ends, truncated toward zero.
  return horizontal() ? clamp32(divTrunc(std::int64_t(y1) + y2, 2)) : clamp32(divTrunc(std::int64_t(x1) + x2, 2));
}

const char* crossSectionButtonText(CrossSectionButton b) {
  // Buttons without a case here, Up and Down among them, get an empty label.
  switch (b) {
    case CrossSectionButton::ZoomOut: return "Zoom Out";
    case CrossSectionButton::ZoomIn: return "Zoom In";
    case CrossSectionButton::Left: return "Zoom Left";
    case CrossSectionButton::Right: return "View Right";
    default: return "";
  }
}

void navigateCrossSection(CrossSectionButton b, CrossSectionCut& cut, int& verticalShift) {
  // Works on a normalised copy, which is then written back, so even Up and Down leave the cut
  // normalised.
  CrossSectionCut c = cut.normalised();
  const bool h = c.horizontal();
  const std::int64_t len = h ? std::int64_t(c.x2) - c.x1 : std::int64_t(c.y2) - c.y1;
  // The step for Left and Right is a fifth of the length, at least 1: 100 gives 20, and 4 gives 1.
  const std::int64_t d = std::max<std::int64_t>(1, len / 5);
  auto shift = [](std::int32_t& a, std::int32_t& b, std::int64_t by) {
    a = clamp32(a + by);
    b = clamp32(b + by);
  };
  auto widen = [](std::int32_t& a, std::int32_t& b) {
    // Grows each end by a fifth of the length, at least 1: 0..100 becomes -20..120.
    const std::int64_t dd = std::max<std::int64_t>(1, (std::int64_t(b) - a) / 5);
    a = clamp32(a - dd);
    b = clamp32(b + dd);
  };
  // Lengths under 3 stay as they are. Otherwise each end moves in by a sixth, at least 1: 0..120
  // gives k = 20 and 20..100. The end is kept at least one past the start.
  auto narrow = [](std::int32_t& a, std::int32_t& b) {
    const std::int64_t l = std::int64_t(b) - a;
    const std::int64_t k = l < 3 ? 0 : std::max<std::int64_t>(1, l / 6);
    a = clamp32(a + k);
    b = clamp32(std::max(std::int64_t(b) - k, std::int64_t(a) + 1));
  };
  switch (b) {
    case CrossSectionButton::ZoomOut:
      // Zooming works on the x range whenever it is non-empty, and on the y range otherwise.
      if (c.x1 < c.x2) widen(c.x1, c.x2);
      else widen(c.y1, c.y2);
      break;
    case CrossSectionButton::ZoomIn:
      if (c.x1 < c.x2) narrow(c.x1, c.x2);
      else narrow(c.y1, c.y2);
      break;
    case CrossSectionButton::Left:
      if (h) shift(c.x1, c.x2, -d);
      else shift(c.y1, c.y2, -d);
      break;
    case CrossSectionButton::Right:
      if (h) shift(c.x1, c.x2, d);
      else shift(c.y1, c.y2, d);
      break;
    // verticalShift is added to y0_, the row of height zero counted from the bottom. Down
    // therefore raises the picture by 25 rows, and Up lowers it.
    case CrossSectionButton::Up: verticalShift -= 25; break;
    case CrossSectionButton::Down: verticalShift += 25; break;
  }
  cut = c;
}

// ---------------------------------------------------------------- transform

int CrossSection::column(double p) const { return std::clamp(roundInt(p * s_ + x0_), 1, std::max(1, w_ - 2)); }

int CrossSection::row(double h) const {
  // Heights use a unit a hundredth of the horizontal one, hence the 0.01. The row is counted from
  // the bottom and may reach up to 18 rows above the surface; op clips those.
  return std::clamp(roundInt(h * s_ * 0.01 + y0_), 1, std::max(1, h_ - 2 + 20));
}

// Micrometres to height units at 100 per lambda_: with lambda_ = 0.5, 1 µm gives 200.
int CrossSection::heightUnits(double um) const { return roundInt(um * 100.0 / lambda_); }

// ---------------------------------------------------------------- slices

void CrossSection::findSlices(const LayoutDatabase& db) {
  // The breakpoints are the cut's two ends plus each crossing box's extent, clipped to the cut.
  // They are sorted and deduplicated, and each slice runs from one breakpoint to the next.
  slices_.clear();
  boxes_.clear();
  const std::int32_t start = cut_.start(), end = cut_.end(), line = cut_.line();
  std::vector<std::int32_t> bp{start, end};
  const Rect along = horizontal_ ? Rect{start, line, end, line} : Rect{line, start, line, end};
  for (int pos = 1; pos <= db.boxCount(); ++pos) {
    const LayoutBox& b = db.box(pos);
    // Boxes in state 0 take no part in the section.
    if (b.state == 0) continue;
    const Rect r = normalisedRectOf(b);
    if (!touchesClosed(r, along)) continue;
    const std::int32_t a1 = horizontal_ ? r.x1 : r.y1, a2 = horizontal_ ? r.x2 : r.y2;
    boxes_.push_back(pos);
    bp.push_back(std::max(a1, start));
    bp.push_back(std::min(a2, end));
    // DRAM option boxes add points one unit inside their edges, so their edge slices stand apart;
    // upper() treats those edge slices differently.
    if (b.layer == kOption && (b.value & kOptionDram)) {
      bp.push_back(clamp32(std::max<std::int64_t>(std::int64_t(a1) + 1, start)));
      bp.push_back(clamp32(std::min<std::int64_t>(std::int64_t(a2) - 1, end)));
    }
  }
  std::sort(bp.begin(), bp.end());
  bp.erase(std::unique(bp.begin(), bp.end()), bp.end());
  slices_.resize(bp.size());
  for (std::size_t i = 0; i < bp.size(); ++i) {
    slices_[i].start = bp[i];
    // The last slice has start equal to end, so it has no width.
    slices_[i].end = i + 1 < bp.size() ? bp[i + 1] : bp[i];
  }
  for (int pos : boxes_) {
    const LayoutBox& b = db.box(pos);
    // The raw box extent is used here. A box starting before the cut gets index 0 from
    // lower_bound, the slice at the cut's start.
    std::int32_t a = horizontal_ ? b.x1 : b.y1, e = horizontal_ ? b.x2 : b.y2;
    if (a > e) std::swap(a, e);
    auto it = std::lower_bound(bp.begin(), bp.end(), a);
    std::size_t i = static_cast<std::size_t>(it - bp.begin());
    if (i >= slices_.size()) continue;
    CrossSectionSlice& first = slices_[i];
    // Poly and metal nodes, the floating-gate charge and the option status go only to the slice
    // where the box starts.
    if (b.layer == kPoly && b.node > 0) first.polyNode = b.node;
    if (b.layer == kMetal && b.node > 0) first.metalNode = b.node;
    if (b.layer == kPoly2) {
      first.floatingGateCharge = b.value;
      first.salicided = false;
    }
    // The value of each option box replaces statusInfo_, so the last one wins. It also replaces
    // the Atom Scale text set in compute, which runs before findSlices.
    if (b.layer == kOption) statusInfo_ = std::to_string(b.value);
    // Marks every slice that starts before the box's end; the slice starting exactly at the end is
    // left out.
    for (std::size_t k = i; k < slices_.size() && slices_[k].start < e; ++k) {
      CrossSectionSlice& s = slices_[k];
      if (b.layer != kOption) {
        // Layers above 30 are not recorded as present.
        if (b.layer <= 30) s.present.set(b.layer);
        continue;
      }
      // Each option box overwrites the flags of its slices, so a later box wins. salicided is only
      // ever cleared.
      if (b.value & kOptionDram) s.present.set(kOption);
      if (b.value & kOptionNoSalicide) s.salicided = false;
      s.fram = b.value & kOptionFram;
      s.framDown = b.value & kOptionFramDown;
      s.thickOxide = b.value & 2;
      s.mosSet2 = b.value & 1;
      s.mosSet4 = b.value & 4;
    }
  }
}

// ---------------------------------------------------------------- drawing

// The running state of the three passes over the slices.
struct CrossSection::Pass {
  // y is the height in height units where the next slab starts, and xl..xr is the column range of
  // the current slice. tint feeds the poly colour, and t1 and t3 are the two oxide thicknesses.
  // placed, tagX and tagY keep the first position of each layer for its label, and tagged ensures
  // each node name is shown once.
  CrossSection& cs;
  const LayoutDatabase& db;
  const TechnologyRules& tech;
  const CrossSectionOptions& o;
  int y = 0, xl = 0, xr = 0;
  int slice = 0;
  int tint = 0;
  double t1 = 0, t3 = 0;
  bool placed[31]{};
  int tagX[31]{}, tagY[31]{};
  std::vector<char> tagged;

  Pass(CrossSection& c, const LayoutDatabase& d, const TechnologyRules& t, const CrossSectionOptions& opt)
      : cs(c), db(d), tech(t), o(opt) {
    t1 = db.layers[kOxyde].thickness;
    t3 = db.layers[kOxyde2].thickness;
    // Unplaced layers default to row -20. The LDD layers start as placed, so they never get a
    // label.
    for (int l = 0; l <= 30; ++l) tagY[l] = -20;
    placed[kLddn] = placed[kLddp] = true;
    if (o.nodeNames) tagged.assign(o.nodeNames->size(), 0);
  }

  int H(double um) const { return cs.heightUnits(um); }
  const CrossSectionSlice& sl(int i) const { return cs.slices_[static_cast<std::size_t>(i)]; }
  bool neighbourHas(int i, int layer) const {
    return i >= 0 && i < static_cast<int>(cs.slices_.size()) && sl(i).has(layer);
  }

  // rows from the bottom, inclusive, to the surface's half-open rectangle
  void op(CrossSectionOp::Kind k, int c1, int r1, int c2, int r2, Colour c, int pitch = 2) {
    if (c2 < c1 || r2 < r1) return;
    CrossSectionOp p;
    p.kind = k;
    p.x1 = c1;
    p.x2 = c2 + 1;
    p.y1 = cs.h_ - 1 - r2;
    p.y2 = cs.h_ - r1;
    p.colour = c;
    p.pitch = pitch;
    cs.ops_.push_back(p);
  }
  void pattern(int c1, int r1, int c2, int r2, const Pattern8& pat, Colour c) {
    if (c2 < c1 || r2 < r1) return;
    op(CrossSectionOp::PatternFill, c1, r1, c2, r2, c);
    cs.ops_.back().pattern = pat;
  }
  // Both ends of hline and vline are inclusive; paintRaw fills through x2 and y2.
  void hline(int c1, int c2, int r, Colour c) {
    CrossSectionOp p;
    p.kind = CrossSectionOp::Line;
    p.x1 = c1;
    p.x2 = c2;
    p.y1 = p.y2 = cs.h_ - 1 - r;
    p.colour = c;
    cs.ops_.push_back(p);
  }
  void vline(int c, int r1, int r2, Colour col) {
    CrossSectionOp p;
    p.kind = CrossSectionOp::Line;
    p.x1 = p.x2 = c;
    p.y1 = cs.h_ - 1 - r1;
    p.y2 = cs.h_ - 1 - r2;
    p.colour = col;
    cs.ops_.push_back(p);
  }

  // The atom spacing in pixels grows with s_ / lambda_ and is never below 2.
  int crystalPitch() const { return std::max(2, roundInt(cs.s_ / cs.lambda_ * 2.35e-4)); }
  int amorphousPitch() const { return std::max(2, roundInt(cs.s_ / cs.lambda_ * 2e-4)); }
  // an atom look, or at ordinary scales a plain fill in its colour
  void atoms(CrossSectionOp::Kind k, int lo, int hi, Colour c) {
    // Below atom scale, an atom look is just a plain fill. A monochrome section at atom scale
    // draws black atoms.
    if (!cs.atomScale_) {
      op(CrossSectionOp::Fill, xl, lo, xr, hi, c);
      return;
    }
    if (o.monochrome) c = kBlack;
    op(k, xl, lo, xr, hi, c, k == CrossSectionOp::Amorphous ? amorphousPitch() : crystalPitch());
  }
  void outline(int layer, int lo, int hi) {
    // The side edges are drawn only where the neighbouring slice lacks the layer, so runs of
    // slices with one layer read as one block. The top and bottom lines sit just outside lo..hi.
    if (!neighbourHas(slice - 1, layer)) vline(xl, lo, hi, kBlack);
    if (!neighbourHas(slice + 1, layer)) vline(xr - 1, lo, hi, kBlack);
    hline(xl, xr, hi + 1, kBlack);
    hline(xl, xr, lo - 1, kBlack);
  }

  // Draws a layer from height y to y+t, where a negative t goes downward. Only layers numbered
  // above 4 move y, so the next slab stacks on top; others leave y in place. The slice is first
  // filled black (white in monochrome), and each layer's first slab records its label spot 5 rows
  // above its bottom (above its top for kPoly2).
  void slab(int t, int layer, double eps = 4.1, bool arrowDown = false) {
    const int r1 = cs.row(y), r2 = cs.row(double(y) + t);
    const int lo = std::min(r1, r2), hi = std::max(r1, r2);
    if (layer > 4) y += t;
    const bool mono = o.monochrome;
    op(CrossSectionOp::Fill, xl, lo, xr, hi, mono ? kWhite : kBlack);
    if (layer >= 1 && layer <= 30 && !placed[layer]) {
      placed[layer] = true;
      tagX[layer] = xl;
      tagY[layer] = layer == kPoly2 ? hi + 5 : lo + 5;
    }
    const LayerRecord& L = db.layers[layer];
    const Colour grey128 = rgb(128, 128, 128);
    switch (layer) {
      // A white box inside a one-pixel black frame.
      case 0: op(CrossSectionOp::Fill, xl + 1, lo + 1, xr - 1, hi - 1, kWhite); break;
      case kNwell:
      case kPwell:
        if (mono) pattern(xl, lo, xr, hi - 1, L.pattern, grey128);
        else op(CrossSectionOp::Fill, xl, lo, xr, hi - 1, L.colour);
        break;
      case kDiffp:
      case kDiffn:
        if (mono) {
          op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(240, 240, 240));
          pattern(xl, lo, xr, hi, L.pattern, kBlack);
          outline(layer, lo, hi);
        } else {
          atoms(CrossSectionOp::Crystal, lo, hi, L.colour);
        }
        break;
      case kPoly2:
        if (mono) {
          pattern(xl, lo, xr, hi, L.pattern, kBlack);
          vline(xl, lo, hi, kBlack);
          vline(xr, lo, hi, kBlack);
          hline(xl, xr, lo, kBlack);
          hline(xl, xr, hi, kBlack);
        } else {
          atoms(CrossSectionOp::Grid, lo, hi, rgb(255, 0, 0));
        }
        break;
      case kPoly:
        // tint is (charge/10)*256, so the green channel is charge/10 clamped to 0..255: a charge
        // of 500 gives 50.
        if (!mono) atoms(CrossSectionOp::Grid, lo, hi, rgb(255, std::clamp(tint / 256, 0, 255), 0));
        else if (cs.atomScale_) atoms(CrossSectionOp::Grid, lo, hi, kBlack);
        else {
          pattern(xl, lo, xr, hi, L.pattern, kBlack);
          outline(layer, lo, hi);
        }
        break;
      case kPassiv:
        if (mono) pattern(xl, lo, xr, hi, L.pattern, grey128);
        else op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(255, 255, 0));
        break;
      case kNitride:
        if (mono) {
          pattern(xl, lo, xr, hi, L.pattern, grey128);
          hline(xl, xr, lo, rgb(64, 64, 64));
          hline(xl, xr, hi, rgb(64, 64, 64));
        } else {
          atoms(CrossSectionOp::Amorphous, lo, hi, rgb(224, 224, 160));
        }
        break;
      case kAarea:
        op(CrossSectionOp::Fill, xl, lo, xr, hi, mono ? rgb(240, 240, 240) : rgb(0, 128, 128));
        pattern(xl, lo, xr, hi, arrowDown ? kArrowDown : kArrowUp, kBlack);
        break;
      case kOxyde:
        if (mono && !cs.atomScale_) op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(224, 224, 224));
        else atoms(CrossSectionOp::Amorphous, lo, hi, rgb(255, 255, 0));
        break;
      case kOxyde2: {
        // n measures how far eps is from 4.1: eps 3.0 gives 82.5, rounded to 82, so monochrome
        // grey is 110 and the colour's red channel 173.
        const int n = std::abs(roundInt((4.1 - eps) * 75));
        if (mono) {
          const int g = std::clamp(192 - n, 0, 255);
          pattern(xl, lo, xr, hi, L.pattern, rgb(g, g, g));
          hline(xl, xr, hi, grey128);
          hline(xl, xr, lo, grey128);
        } else {
          atoms(CrossSectionOp::Amorphous, lo, hi, rgb(std::clamp(255 - n, 0, 255), 255, 0));
          hline(xl, xr, hi, rgb(224, 224, 160));
        }
        break;
      }
      case kLddn:
      case kLddp:
        if (mono) op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(224, 224, 224));
        else atoms(CrossSectionOp::Crystal, lo, hi, layer == kLddn ? rgb(128, 255, 128) : rgb(128, 160, 128));
        break;
      default:
        if (layer == kContact || isVia(layer)) {
          if (mono) {
            op(CrossSectionOp::Fill, xl, lo, xr, hi, grey128);
            pattern(xl, lo, xr, hi, L.pattern, kBlack);
          } else {
            op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(128, 0, 128));
          }
        } else if (isMetal(layer)) {
          if (mono) {
            op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(192, 192, 192));
            pattern(xl, lo, xr, hi, L.pattern, kBlack);
          } else {
            // The green channel grows by 20 per layer step: metal 1 gets 0 and metal 2, two layers
            // up, gets 40.
            op(CrossSectionOp::Fill, xl, lo, xr, hi, rgb(0, 20 * (layer - kMetal), 255));
          }
          record(layer, lo, hi);
        }
        break;
    }
  }

  // one wire: joins the strip of the slice before when the two touch
  void record(int layer, int lo, int hi) {
    for (auto it = cs.conductors_.rbegin(); it != cs.conductors_.rend(); ++it) {
      if (it->lastSlice < slice - 1) break;
      if (it->layer == layer && it->lastSlice == slice - 1 && it->right >= xl && lo <= it->upper &&
          hi >= it->lower) {
        it->right = std::max(it->right, xr);
        it->lower = std::min(it->lower, lo);
        it->upper = std::max(it->upper, hi);
        it->lastSlice = slice;
        return;
      }
    }
    cs.conductors_.push_back({layer, metalLevelOf(layer), xl, lo, xr, hi, slice});
  }

  void nodeTag(int n) {
    if (!o.nodeNames || n <= 0 || n >= static_cast<int>(o.nodeNames->size())) return;
    const std::string& name = (*o.nodeNames)[static_cast<std::size_t>(n)];
    // Names of the form N followed by a digit are not shown.
    if (name.size() >= 2 && name[0] == 'N' && name[1] >= '0' && name[1] <= '9') return;
    if (tagged[static_cast<std::size_t>(n)]) return;
    tagged[static_cast<std::size_t>(n)] = 1;
    CrossSectionNodeTag t{"(" + name + ")", xl, cs.row(y) + 15};
    // At most 64 tags are kept; beyond that, each new tag replaces the last one.
    if (cs.tags_.size() < 64) cs.tags_.push_back(std::move(t));
    else cs.tags_.back() = std::move(t);
  }

  void geometry(int i) {
    slice = i;
    const int count = static_cast<int>(cs.slices_.size());
    xl = cs.column(sl(i).start);
    // xr is the start of the next slice, so the zero-width last slice gets xr == xl.
    xr = cs.column(sl(std::min(count - 1, i + 1)).start);
  }
  int spacerWidth(const CrossSectionSlice& s) const {
    // mosSet4 takes precedence over mosSet2. A rule of 10 with s_=2 and neither flag gives 20/5 =
    // 4 columns.
    const double k = s.mosSet4 ? 1.6 : s.mosSet2 ? 3 : 5;
    return roundInt(tech.rule(R301) * cs.s_ / k);
  }
  int gateOxide(const CrossSectionSlice& s) const {
    // Without diffusion the oxide under poly is 0.8 of the poly height; over diffusion it is the
    // thick (t3) or thin (t1) oxide.
    if (!s.has(kDiffp) && !s.has(kDiffn)) return H(0.8 * db.layers[kPoly].height);
    return H(s.thickOxide ? t3 : t1);
  }

  // Stacks slabs upward from the surface: gate oxide and poly, poly2, FRAM, the DRAM option, the
  // contact, the metal stack, then the cap. Each slab moves y, so the order fixes the heights, and
  // slabs sized height - y fill up to an absolute height.
  void upper(int i) {
    geometry(i);
    const CrossSectionSlice& s = sl(i);
    const auto& L = db.layers;
    y = 0;
    if (s.has(kPoly)) {
      tint = s.has(kPoly2) ? (s.floatingGateCharge / 10) * 256 : 0;
      slab(gateOxide(s), kOxyde);
      slab(H(L[kPoly].thickness), kPoly);
      // A silicide cap over poly appears only when the slice is salicided and has no poly2.
      if (s.salicided && !s.has(kPoly2)) slab(H(5 * t1), kContact);
      nodeTag(s.polyNode);
    }
    if (s.has(kPoly2)) {
      slab(H(L[kPoly2].height) - y, kOxyde);
      slab(H(L[kPoly2].thickness), kPoly2);
    }
    if (s.fram) {
      if (tech.embeddedFram) {
        // The FRAM stack restarts at the surface and draws over whatever the slice already shows.
        y = 0;
        const int e = H(L[kMetal].thickness / 3);
        const bool dm = s.has(kDiffn) && s.has(kMetal);
        slab(H(L[kPoly2].height + L[kPoly2].thickness), dm ? kContact : kOxyde);
        slab(e, kMetal);
        slab(H(L[kPoly2].thickness), kAarea, 4.1, s.framDown);
        slab(e, kMetal);
        if (dm) slab(H(L[kMetal].height) - y, kContact);
        else slab(e, kOxyde);
      } else {
        slab(H(L[kMetal].thickness), 0);
      }
    }
    if (s.has(kOption) && i > 0) {
      y = 0;
      // Only slices with the option on both neighbours get the full stack. The edge slices made in
      // findSlices get a contact narrowed by 2 columns on each side, and the columns are put back
      // afterwards.
      if (neighbourHas(i - 1, kOption) && neighbourHas(i + 1, kOption)) {
        slab(H(L[kPoly].height), kContact);
        slab(H(t3), kNitride);
        slab(H(0.75 * L[kMetal].height - L[kPoly].height), kPoly2);
      } else {
        xl += 2;
        xr -= 2;
        slab(H(0.75 * L[kMetal].height), kContact);
        xl -= 2;
        xr += 2;
      }
    }
    if (s.has(kContact)) slab(H(L[kMetal].height) - y, kContact);
    // the interconnect stack
    const int m = H(L[kMetal].height);
    // When y has already passed metal 1's height, it snaps back to that height only if there are
    // more than two metal levels.
    if (y < m) slab(m - y, kOxyde);
    else if (tech.metalLevels > 2) y = m;
    if (s.has(kMetal)) {
      nodeTag(s.metalNode);
      slab(H(L[kMetal].thickness), kMetal);
    } else {
      // Missing metal is drawn as oxide shaded by that metal level's permittivity.
      slab(H(L[kMetal].thickness), kOxyde2, L[kMetal].permittivity);
    }
    for (int k = 2; k <= topMetalLevel(tech); ++k) {
      const int mk = metalLayer(k), below = metalLayer(k - 1), vk = viaLayer(k - 1);
      const int gap = H(L[mk].height - L[below].height - L[below].thickness);
      // The gap between the top of level k-1 and the bottom of level k holds the via when present,
      // and oxide otherwise.
      slab(gap, s.has(vk) ? vk : kOxyde);
      if (s.has(mk)) slab(H(L[mk].thickness), mk);
      else slab(H(L[mk].thickness), kOxyde2, L[mk].permittivity);
    }
    // The oxide filler and nitride cap are drawn only on slices whose present set lacks kPassiv.
    if (!s.has(kPassiv)) {
      slab(H(L[kNitride].height) - y, kOxyde);
      slab(H(L[kNitride].thickness), kNitride);
    }
  }

  void lower(int i) {
    geometry(i);
    const CrossSectionSlice& s = sl(i);
    const auto& L = db.layers;
    y = 0;
    // The n-well is drawn below the surface, and later slabs restart from y = 0.
    if (s.has(kNwell)) slab(-H(L[kNwell].thickness), kNwell);
    // Slices with poly get no diffusion below them.
    if (s.has(kPoly)) return;
    int d = 0, implant = 0;
    double depth = 0;
    // N diffusion takes precedence when both kinds are present.
    if (s.has(kDiffn)) {
      d = kDiffn;
      implant = kLddn;
      depth = L[kDiffn].thickness;
    } else if (s.has(kDiffp)) {
      d = kDiffp;
      implant = kLddp;
      depth = L[kDiffp].thickness;
    } else {
      return;
    }
    const bool ldd = tech.ldd && !s.thickOxide;
    const int w = spacerWidth(s);
    // A shallow implant, a quarter of the depth, is drawn first. The diffusion then overdraws it,
    // except in the spacer strips beside a neighbouring gate of the same diffusion, where the
    // implant stays visible.
    if (ldd) slab(-(H(depth) / 4), implant);
    y = 0;
    const int keepL = xl, keepR = xr;
    bool movedL = false, movedR = false;
    if (ldd) {
      if (neighbourHas(i + 1, d) && neighbourHas(i + 1, kPoly)) {
        xr -= w;
        movedR = true;
      }
      if (neighbourHas(i - 1, d) && neighbourHas(i - 1, kPoly)) {
        xl += w;
        movedL = true;
      }
    }
    // A silicided top of 4·t1, then the diffusion for the rest, so the total depth stays the same.
    if (s.salicided) slab(-H(4 * t1), kContact);
    slab(-H(depth - 4 * t1), d);
    // Nitride spacers, one poly thickness high, are drawn above the surface in the strips freed
    // next to the gate.
    if (movedL) {
      y = 0;
      xl = keepL;
      xr = keepL + w;
      slab(H(L[kPoly].thickness), kNitride);
    }
    if (movedR) {
      y = 0;
      xl = keepR - w;
      xr = keepR;
      slab(H(L[kPoly].thickness), kNitride);
    }
  }

  // Runs after the other passes, so the block at isolationDepth paints over anything drawn there
  // on slices without diffusion.
  void isolation(int i) {
    geometry(i);
    const CrossSectionSlice& s = sl(i);
    if (s.has(kDiffp) || s.has(kDiffn)) return;
    y = H(tech.isolationDepth);
    slab(H(tech.isolationThickness), kNitride);
  }
};

void CrossSection::addText(int col, int rowFromBottom, std::string text, Colour c) {
  CrossSectionOp p;
  p.kind = CrossSectionOp::Text;
  p.x1 = col;
  p.y1 = h_ - 1 - rowFromBottom;
  p.colour = c;
  // Text operations store an index into texts_, which paint reads back.
  p.text = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back({std::move(text), c});
  ops_.push_back(p);
}

void CrossSection::compute(const LayoutDatabase& db, const TechnologyRules& tech, const CrossSectionCut& cut,
                           int width, int height, const CrossSectionOptions& o) {
  // Every output is reset, so each call stands alone.
  ops_.clear();
  texts_.clear();
  conductors_.clear();
  tags_.clear();
  statusInfo_.clear();
  cut_ = cut.normalised();
  horizontal_ = cut_.horizontal();
  w_ = std::max(0, width);
  h_ = std::max(0, height);
  lambda_ = tech.lambda > 0 ? tech.lambda : 1.0;
  std::int64_t len = std::int64_t(cut_.end()) - cut_.start();
  // Cuts shorter than 2 count as length 1.
  if (len < 2) len = 1;
  drawable_ = w_ >= 4 && h_ >= 3;
  // The cut's length is spread over w_-3 columns: w=103 with a cut 0..100 gives s_=1 and x0_=1.
  s_ = drawable_ ? double(w_ - 3) / double(len) : 0.0;
  x0_ = 1.0 - double(cut_.start()) * s_;
  y0_ = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{(h_ - 1) / 2} + o.verticalShift, -1000000, 1000000));
  atomScale_ = drawable_ && s_ / lambda_ > kAtomScalePixelsPerUm;
  if (atomScale_) statusInfo_ = "Atom Scale " + F(s_, 4, 2);
  statusMain_ = horizontal_ ? "Horizontal cross-section" : "Vertical cross-section";
  findSlices(db);
  // Too small a surface still gets slices and status text, but no operations.
  if (!drawable_) return;

  CrossSectionOp bg;
  bg.kind = CrossSectionOp::Fill;
  bg.x1 = 0;
  bg.y1 = 0;
  bg.x2 = w_;
  bg.y2 = h_;
  bg.colour = o.background;
  // The full-surface background comes first, so later operations paint over it.
  ops_.push_back(bg);

  Pass p(*this, db, tech, o);
  // the substrate
  {
    // The substrate fills from row 1 up to the row of height zero.
    const int top = std::min(y0_, h_ - 2 + 20);
    p.xl = 1;
    p.xr = w_ - 3;
    if (top >= 1) p.atoms(CrossSectionOp::Crystal, 1, top, rgb(128, 128, 128));
    if (o.layerInfos) addText(10, 20, "P- substrate", kBlack);
  }
  // the buried layer
  if (tech.soi || tech.epi) {
    // The buried layer lies between depth and depth+thickness below the surface, so its heights
    // are negative.
    const int lo = row(p.H(-tech.buriedLayerDepth - tech.buriedLayerThickness));
    const int hi = row(p.H(-tech.buriedLayerDepth));
    Colour c = tech.soi ? rgb(255, 255, 0) : db.layers[kDiffp].colour;
    if (o.monochrome) c = rgb(192, 192, 192);
    p.xl = 1;
    p.xr = w_ - 2;
    p.op(CrossSectionOp::Fill, 1, std::min(lo, hi), w_ - 2, std::max(lo, hi), c);
    if (o.layerInfos) {
      if (tech.soi) addText(10, std::max(lo, hi), "SiO2", kBlack);
      else addText(10, std::max(lo, hi), "P++ epi", rgb(0, 0, 255));
    }
  }
  // the scale bar
  if (o.layerInfos) {
    // a is the number of rows for 1 µm, and the same count is used as the bar's width. The bar
    // sits 20 columns from the right edge with 11 ticks, the two ends taller.
    const int a = row(p.H(1.0)) - row(0);
    const int f = w_ - a - 20;
    p.op(CrossSectionOp::Fill, f, 40, f + a, 42, kWhite);
    for (int i = 0; i <= 10; ++i) {
      const int c = f + roundInt(i * a / 10.0);
      p.vline(c, 40, i == 0 || i == 10 ? 50 : 45, kWhite);
    }
    addText(f + a / 2, 35, "1 \xB5m", rgb(0, 0, 255));
  }

  const int count = static_cast<int>(slices_.size());
  // The passes run in this order over all slices, so later passes overdraw earlier ones; record()
  // relies on upper() visiting slices in increasing order.
  for (int i = 0; i < count; ++i) p.upper(i);
  for (int i = 0; i < count; ++i) p.lower(i);
  for (int i = 0; i < count; ++i) p.isolation(i);

  // Labels are skipped for layers whose tag is empty or two spaces.
  if (o.layerInfos)
    for (int l = kOption; l <= kMetal6; ++l)
      if (p.placed[l] && db.layers[l].tag != "  " && !db.layers[l].tag.empty())
        addText(p.tagX[l], p.tagY[l], db.layers[l].tag, kBlack);
  if (o.nodeInfos)
    for (const auto& t : tags_) addText(t.x, t.y, t.text, rgb(0, 0, 255));
  if (o.dielectricInfos)
    for (int l = 1; l <= kMetal6; ++l)
      addText(5, row(p.H(db.layers[l].height)) + 15, "er=" + F(db.layers[l].permittivity, 3, 1), kBlack);
}

// ---------------------------------------------------------------- paint

namespace {

// Writes pixels straight into memory where the surface allows it.
struct Pixels {
  Surface& s;
  RawPixels raw;
  int w, h;
  explicit Pixels(Surface& surface) : s(surface), raw(surface.rawPixels()), w(surface.width()), h(surface.height()) {}
  void set(int x, int y, Colour c, std::uint32_t enc) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    if (raw) raw.row(y)[x] = enc;
    else s.setPixel(x, y, c);
  }
};

// Grid puts a dot every pitch in both directions. Crystal shifts every other dot by half a pitch
// and, whenever the counter divides by a random 1000..1199, adds three red pixels. Amorphous
// toggles an offset of 0 or 3 at random intervals. The loops run over the unclipped range, and
// Pixels::set clips each point.
void paintAtoms(const CrossSectionOp& op, Surface& s, Random& rnd) {
  Pixels px(s);
  const Colour red = rgb(255, 0, 0);
  const std::uint32_t enc = px.raw ? px.raw.encode(op.colour) : 0, encRed = px.raw ? px.raw.encode(red) : 0;
  const int p = std::max(2, op.pitch);
  const int x1 = std::max(op.x1, 0), x2 = std::min(op.x2, px.w);
  const int top = std::max(op.y1, 0), bottom = std::min(op.y2, px.h) - 1;  // rows are walked upward
  if (x1 >= x2 || top > bottom) return;
  // in surface rows: the slab's lowest row first, as the rows count upward
  long counter = 0;
  if (op.kind == CrossSectionOp::Grid) {
    for (int c = op.x1; c < op.x2; c += p)
      for (int y = op.y2 - 1; y >= op.y1; y -= p) px.set(c, y, op.colour, enc);
    return;
  }
  if (op.kind == CrossSectionOp::Crystal) {
    const int q = std::max(1, p / 2);
    bool shifted = true;
    for (int c = op.x1; c < op.x2; c += p) {
      for (int y = op.y2 - 1; y >= op.y1; y -= p) {
        px.set(shifted ? c + q : c, y, op.colour, enc);
        shifted = !shifted;
        const std::uint32_t r = rnd.below(200);
        ++counter;
        if (counter % (static_cast<long>(r) + 1000) == 0) {
          px.set(c, y - 1, red, encRed);
          px.set(c + 1, y - 1, red, encRed);
          px.set(c + 1, y - 2, red, encRed);
        }
      }
    }
    return;
  }
  // amorphous
  int offset = 0;
  for (int c = op.x1; c < op.x2; c += p) {
    for (int y = op.y2 - 1; y >= op.y1; y -= p) {
      const std::uint32_t r = rnd.below(10);
      if (counter % (static_cast<long>(r) + 1) == 0) offset = 3 - offset;
      ++counter;
      if (c + offset < op.x2) px.set(c + offset, y, op.colour, enc);
    }
  }
}

// Fills, patterns and straight lines written straight into the pixels: a
// section of a thousand slices is a hundred thousand small rectangles.
bool paintRaw(const CrossSectionOp& op, const RawPixels& raw, int w, int h) {
  // Returns false when there is no raw access, for diagonal lines and for atom or text operations,
  // so paint draws them through the Surface instead.
  if (!raw) return false;
  const std::uint32_t e = raw.encode(op.colour);
  switch (op.kind) {
    case CrossSectionOp::Fill:
    case CrossSectionOp::PatternFill: {
      const int x1 = std::max(op.x1, 0), x2 = std::min(op.x2, w);
      const int y1 = std::max(op.y1, 0), y2 = std::min(op.y2, h);
      for (int y = y1; y < y2; ++y) {
        std::uint32_t* row = raw.row(y);
        if (op.kind == CrossSectionOp::Fill) {
          std::fill(row + x1, row + std::max(x1, x2), e);
          continue;
        }
        // Pattern rows and columns follow surface coordinates modulo 8, not the operation's
        // corner, so neighbouring slices line up.
        const std::uint8_t bits = op.pattern[static_cast<std::size_t>(y & 7)];
        if (!bits) continue;
        for (int x = x1; x < x2; ++x)
          if ((bits >> (7 - (x & 7))) & 1) row[x] = e;
      }
      return true;
    }
    case CrossSectionOp::Line: {
      if (op.y1 == op.y2) {
        if (op.y1 < 0 || op.y1 >= h) return true;
        const int x1 = std::max(std::min(op.x1, op.x2), 0), x2 = std::min(std::max(op.x1, op.x2), w - 1);
        if (x1 <= x2) std::fill(raw.row(op.y1) + x1, raw.row(op.y1) + x2 + 1, e);
        return true;
      }
      if (op.x1 == op.x2) {
        if (op.x1 < 0 || op.x1 >= w) return true;
        const int y1 = std::max(std::min(op.y1, op.y2), 0), y2 = std::min(std::max(op.y1, op.y2), h - 1);
        for (int y = y1; y <= y2; ++y) raw.row(y)[op.x1] = e;
        return true;
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace

// Operations are drawn in the order they were recorded. Atom operations draw from rnd, so repeated
// paints differ unless rnd restarts in the same state.
void CrossSection::paint(Surface& s, Random& rnd) const {
  if (!drawable_) return;
  s.setPenMode(PenMode::Copy);
  const RawPixels raw = s.rawPixels();
  const int sw = s.width(), sh = s.height();
  for (const CrossSectionOp& op : ops_) {
    if (paintRaw(op, raw, sw, sh)) continue;
    switch (op.kind) {
      case CrossSectionOp::Fill: s.fillRect(op.x1, op.y1, op.x2, op.y2, op.colour); break;
      case CrossSectionOp::PatternFill: s.fillPattern(op.x1, op.y1, op.x2, op.y2, op.pattern, op.colour); break;
      case CrossSectionOp::Line: s.line(op.x1, op.y1, op.x2, op.y2, op.colour); break;
      case CrossSectionOp::Crystal:
      case CrossSectionOp::Grid:
      case CrossSectionOp::Amorphous: paintAtoms(op, s, rnd); break;
      case CrossSectionOp::Text: {
        TextStyle st;
        st.pointSize = 8;
        st.colour = op.colour;
        st.opaque = true;
        st.background = kWhite;
        s.text(op.x1, op.y1, texts_[op.text].text, st);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------- marks

void CrossSectionMarks::mark(LayoutDatabase& db, const std::vector<int>& boxes) {
  // Earlier marks are put back first, so only one set is ever held.
  restore(db);
  generation_ = db.tableGeneration();
  // Positions outside the table are skipped. A duplicate position saves 2 the second time, but
  // restore walks in reverse, so the first-saved state is applied last.
  for (int pos : boxes) {
    if (pos < 1 || pos > db.boxCount()) continue;
    LayoutBox& b = db.box(pos);
    saved_.emplace_back(pos, b.state);
    b.state = 2;
  }
}

// Only boxes still in state 2 are put back, and only while the table generation matches the
// marking; the saved list is cleared either way.
void CrossSectionMarks::restore(LayoutDatabase& db) {
  // positions that moved since the marking no longer name the same boxes
  if (db.tableGeneration() == generation_)
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      if (it->first <= db.boxCount() && db.box(it->first).state == 2) db.box(it->first).state = it->second;
  saved_.clear();
}

}  // namespace quill
