/*
 * Keeps a one-byte map of the layout on a square grid of pitch q_ and routes metal through the
 * points that are still free. Layout boxes become point codes through precomputed tables, through
 * RebuildGrid for the whole database or MarkBox for one box. Every box the router draws goes
 * through the generator first and is then marked, so the map follows the layout. GridRoute tries
 * three-segment paths, checks them with pathFree and draws them with drawPath. StraightWire,
 * Bridge and TrackVia draw fixed shapes in lambda coordinates. own_ and net_ let consecutive
 * routes of one net cross each other, and overflow_ records snaps that fell off the grid until a
 * caller clears it.
 */
#include "synth/RoutingGrid.h"

#include <algorithm>
#include <cstdlib>

#include "core/TechnologyRules.h"

namespace quill {

namespace {

// Contact and via layers all read as contact, metal and metal3 both as metal, and any other layer,
// poly included, as free.
std::uint8_t codeOf(int layer) {
  switch (layer) {
    case kDiffp: return RoutingGrid::kDiffpPoint;
    case kDiffn: return RoutingGrid::kDiffnPoint;
    case kContact: case kVia: case kVia2: return RoutingGrid::kContactPoint;
    case kMetal: case kMetal3: return RoutingGrid::kMetalPoint;
    default: return RoutingGrid::kFree;
  }
}

bool isDiff(std::uint8_t c) { return c == RoutingGrid::kDiffpPoint || c == RoutingGrid::kDiffnPoint; }

// What each code of a point becomes under a box of each layer, worked out
// once: marking is then one table look-up per point.
struct MarkTables {
  // Whether a box of this layer changes the grid at all: true for the layers with a code, and for
  // poly.
  bool marks[256];
  // The code a point holding code p takes under a box of this layer. Only codes 0 to 7 are looked
  // up.
  std::uint8_t next[256][8];
  MarkTables() {
    for (int layer = 0; layer < 256; ++layer) {
      const bool poly = layer == kPoly;
      const std::uint8_t code = codeOf(layer);
      marks[layer] = code != RoutingGrid::kFree || poly;
      for (std::uint8_t p = 0; p < 8; ++p) {
        std::uint8_t& n = next[layer][p];
        // Poly never occupies a point but turns metal into a crossing. So next[kPoly][kMetalPoint]
        // is kCrossing while next[kPoly][kFree] stays kFree. For other layers, a free point or one
        // with the same code takes the box's code. Metal and diffusion meeting in either order
        // give a crossing, and a crossing stays one under metal or diffusion. Any other meeting,
        // such as a contact over anything, diffp over diffn, or metal over a contact, becomes a
        // contact.
        if (poly) n = p == RoutingGrid::kMetalPoint ? RoutingGrid::kCrossing : p;
        else if (p == RoutingGrid::kFree || p == code) n = code;
        else if ((p == RoutingGrid::kMetalPoint && isDiff(code)) || (isDiff(p) && code == RoutingGrid::kMetalPoint))
          n = RoutingGrid::kCrossing;
        else if (p == RoutingGrid::kCrossing && (code == RoutingGrid::kMetalPoint || isDiff(code)))
          n = RoutingGrid::kCrossing;
        else n = RoutingGrid::kContactPoint;
      }
    }
  }
};

// Built on the first call and shared by every later mark.
const MarkTables& markTables() {
  static const MarkTables t;
  return t;
}

}  // namespace

// round(v / q), halves to even, without a division: the quotient estimated
// by a multiplication and corrected by its remainder
std::int64_t RoutingGrid::roundIndex(std::int64_t v) const {
  // The estimate truncates toward zero and can be off by one. For q_ 10 and v -25, f starts at -2
  // with r -5.
  std::int64_t f = static_cast<std::int64_t>(static_cast<double>(v) * invQ_);
  // The two loops bring r into 0..q_-1, which makes f the floor. In the example, f becomes -3 and
  // r becomes 5.
  std::int64_t r = v - f * q_;
  while (r < 0) --f, r += q_;
  while (r >= q_) ++f, r -= q_;
  // A tie goes to the even neighbour. v 25 stays at 2, v 35 goes to 4, and in the example f -3 is
  // odd, so it goes to -2.
  if (2 * r > q_ || (2 * r == q_ && (f & 1) != 0)) ++f;
  return f;
}

// The pitch is at least 1 so that invQ_ and the remainder are defined. The map covers the whole
// index range and starts free.
RoutingGrid::RoutingGrid(LayoutGenerator& gen, std::int32_t pitch)
    : gen_(gen), q_(std::max<std::int32_t>(1, pitch)), invQ_(1.0 / q_), grid_(kWidth * kHeight, kFree) {}

// An index off the grid sets overflow_, which stays set until clearOverflow. The index is then
// clamped to the edge column.
int RoutingGrid::indexX(std::int64_t v) {
  const std::int64_t i = roundIndex(v);
  if (i < kMinX || i > kMaxX) overflow_ = true;
  return static_cast<int>(std::clamp<std::int64_t>(i, kMinX, kMaxX));
}

int RoutingGrid::indexY(std::int64_t v) {
  const std::int64_t i = roundIndex(v);
  if (i < kMinY || i > kMaxY) overflow_ = true;
  return static_cast<int>(std::clamp<std::int64_t>(i, kMinY, kMaxY));
}

// Points off the grid read as a contact, so pathFree treats them as blocked.
std::uint8_t RoutingGrid::at(int ix, int iy) const {
  if (ix < kMinX || ix > kMaxX || iy < kMinY || iy > kMaxY) return kContactPoint;
  return grid_[offset(ix, iy)];
}

// Writes to points off the grid are ignored.
void RoutingGrid::set(int ix, int iy, std::uint8_t code) {
  if (ix < kMinX || ix > kMaxX || iy < kMinY || iy > kMaxY) return;
  grid_[offset(ix, iy)] = code;
}

// Boxes are numbered from 1 to boxCount. Boxes with state 0 and layers that mark nothing are
// skipped. Corners are ordered so that x1 <= x2 and y1 <= y2, and each box gets a margin of 1
// lambda.
void RoutingGrid::RebuildGrid() {
  std::fill(grid_.begin(), grid_.end(), kFree);
  const LayoutDatabase* db = gen_.database();
  if (db == nullptr) return;
  const LayoutDatabase& d = *db;
  const MarkTables& t = markTables();
  for (int i = 1, n = d.boxCount(); i <= n; ++i) {
    const LayoutBox& b = d.box(i);
    if (b.state == 0 || !t.marks[b.layer]) continue;
    markRect(std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2), std::max(b.y1, b.y2), 1,
             t.next[b.layer]);
  }
}

// The margin widens the box in lambda before snapping, and out-of-range indices are clamped
// without touching overflow_.
void RoutingGrid::markRect(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t m,
                           const std::uint8_t* next) {
  // marking never flags an overflow: only routes fail on it
  const auto cx = [](std::int64_t i) { return static_cast<int>(std::clamp<std::int64_t>(i, kMinX, kMaxX)); };
  const auto cy = [](std::int64_t i) { return static_cast<int>(std::clamp<std::int64_t>(i, kMinY, kMaxY)); };
  // For pitch 10 and margin 1, a box from x 12 to 18 covers roundIndex(11) = 1 through
  // roundIndex(19) = 2, so columns 1 and 2.
  const int ix1 = cx(roundIndex(x1 - m)), ix2 = cx(roundIndex(x2 + m));
  const int iy1 = cy(roundIndex(y1 - m)), iy2 = cy(roundIndex(y2 + m));
  const int w = ix2 - ix1;
  for (int iy = iy1; iy <= iy2; ++iy) {
    // The map is row-major with kWidth points per row, so a row's columns ix1..ix2 are contiguous
    // from this pointer.
    std::uint8_t* row = &grid_[offset(ix1, iy)];
    // Masking with 7 keeps the table index within the eight entries of next, whatever code set()
    // wrote there.
    for (int ix = 0; ix <= w; ++ix) row[ix] = next[row[ix] & 7];
  }
}

void RoutingGrid::MarkBox(const Rect& r, int layer, std::int32_t m) {
  const MarkTables& t = markTables();
  // The layer is masked to 0..255 to fit the tables. Layers that mark nothing leave the map
  // unchanged.
  const auto l = static_cast<std::size_t>(layer & 255);
  if (!t.marks[l]) return;
  markRect(r.x1, r.y1, r.x2, r.y2, m, t.next[l]);
}

bool RoutingGrid::addMarked(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int layer) {
  // The box is marked only when the generator accepted it, and with margin 0, so the map shows the
  // box's own extent.
  if (!gen_.put(x1, y1, x2, y2, layer)) return false;
  MarkBox(Rect{static_cast<std::int32_t>(std::min(x1, x2)), static_cast<std::int32_t>(std::min(y1, y2)),
               static_cast<std::int32_t>(std::max(x1, x2)), static_cast<std::int32_t>(std::max(y1, y2))},
          layer, 0);
  return true;
}

// However many boxes AddContact adds, each is found by comparing boxCount before and after, and
// each is marked with its own layer's code. They are marked even when AddContact reports failure.
bool RoutingGrid::addContact(std::int64_t x, std::int64_t y, int kind) {
  LayoutDatabase* db = gen_.database();
  const int before = db ? db->boxCount() : 0;
  const bool ok = gen_.AddContact(x, y, kind);
  if (db)
    for (int i = before + 1; i <= db->boxCount(); ++i) MarkBox(db->box(i), 0);
  return ok;
}

// Diffusion, poly and the upper metals get a contact at the route's end. Metal and any other kind
// need none and count as success.
bool RoutingGrid::endContact(int kind, std::int64_t x, std::int64_t y) {
  switch (kind) {
    case kDiffn: case kDiffp: case kPoly: case kPoly2:
    case kMetal2: case kMetal3: case kMetal4: case kMetal5: case kMetal6:
      return addContact(x, y, kind);
    default:
      return true;
  }
}

bool RoutingGrid::pathFree(const std::vector<std::pair<int, int>>& pts) const {
  // The first and last points are skipped because they sit on the terminals being joined.
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    const std::uint8_t c = at(pts[i].first, pts[i].second);
    // metal, contacts and crossings block; metal may pass over diffusion
    if ((c == kMetalPoint || c == kContactPoint || c == kCrossing) && !own_.count((static_cast<long long>(pts[i].first) << 32) ^ (pts[i].second & 0xffffffffLL)))
      return false;
  }
  return true;
}

void RoutingGrid::drawPath(const std::vector<std::pair<int, int>>& corners, int kind1, int kind2) {
  // Wire width is rule R501, at least 1 lambda.
  const std::int64_t w = std::max<std::int32_t>(1, gen_.tech().rule(R501));
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    const auto [ax, ay] = corners[i];
    const auto [bx, by] = corners[i + 1];
    // Neighbouring corners coincide when the middle leg lies on an end's row or column; such a
    // segment draws nothing.
    if (ax == bx && ay == by) continue;
    const std::int64_t x1 = std::int64_t{std::min(ax, bx)} * q_, x2 = std::int64_t{std::max(ax, bx)} * q_;
    const std::int64_t y1 = std::int64_t{std::min(ay, by)} * q_, y2 = std::int64_t{std::max(ay, by)} * q_;
    // The box is centred on the grid line and w wide. With w 3 and q_ 10, segment (2,5)-(6,5)
    // gives x 19..62 and y 49..52.
    addMarked(x1 - w / 2, y1 - w / 2, x2 - w / 2 + w, y2 - w / 2 + w, kMetal);
  }
  // Contacts are placed after all the metal, one at each end.
  endContact(kind1, std::int64_t{corners.front().first} * q_, std::int64_t{corners.front().second} * q_);
  endContact(kind2, std::int64_t{corners.back().first} * q_, std::int64_t{corners.back().second} * q_);
}

bool RoutingGrid::GridRoute(int x1, int y1, int kind1, int x2, int y2, int kind2, int mode, int net) {
  const auto onGrid = [](int x, int y) { return x >= kMinX && x <= kMaxX && y >= kMinY && y <= kMaxY; };
  // Ends off the grid fail at once and count one failure.
  if (!onGrid(x1, y1) || !onGrid(x2, y2)) {
    ++routingFailures;
    return false;
  }
  // own_ survives only between consecutive routes with the same positive net number. Net 0 or a
  // change of net forgets it.
  if (net <= 0 || net != net_) own_.clear();
  net_ = net;
  const auto own = [this](int x, int y) { own_.insert((static_cast<long long>(x) << 32) ^ (y & 0xffffffffLL)); };
  // Both ends on one point need only their contacts. The second contact is skipped when its kind
  // is the same as the first.
  if (x1 == x2 && y1 == y2) {
    endContact(kind1, std::int64_t{x1} * q_, std::int64_t{y1} * q_);
    if (kind2 != kind1) endContact(kind2, std::int64_t{x1} * q_, std::int64_t{y1} * q_);
    return true;
  }
  const int xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
  // The sweep is bounded by the box area plus 5. Ends (2,3) and (8,7) allow 6*4+5 = 29 steps.
  const long long limit = static_cast<long long>(std::abs(x2 - x1)) * std::abs(y2 - y1) + 5;
  std::vector<std::pair<int, int>> pts;
  // Steps one index at a time from corner to corner. Each point appears once, with the first
  // corner at the front.
  auto expand = [&pts](const std::pair<int, int> (&c)[4]) {
    pts.clear();
    pts.push_back(c[0]);
    for (int s = 0; s < 3; ++s) {
      auto [x, y] = c[s];
      const auto [tx, ty] = c[s + 1];
      while (x != tx || y != ty) {
        x += (tx > x) - (tx < x);
        y += (ty > y) - (ty < y);
        pts.emplace_back(x, y);
      }
    }
  };
  // Step i tries the horizontal middle at ym+i, then at ym-i, then the vertical middle at xm+i,
  // then at xm-i. At i = 0 the minus cases are skipped as repeats.
  for (long long i = 0; i < limit; ++i) {
    bool anyInside = false;
    for (int c = 0; c < 4; ++c) {
      const bool horizontal = c < 2;
      // When the ends share x, only vertical middles are tried; at i = 0 that is the straight
      // line. Sharing y works the other way round.
      if (horizontal ? x1 == x2 : y1 == y2) continue;
      if ((c == 1 || c == 3) && i == 0) continue;
      const long long v = (horizontal ? ym : xm) + ((c == 0 || c == 2) ? i : -i);
      // v is compared as a long long, so a middle far outside the window cannot wrap.
      const bool inside = horizontal ? (v >= win_.y1 && v <= win_.y2) : (v >= win_.x1 && v <= win_.x2);
      if (!inside) continue;  // candidates off the grid or the window are skipped
      anyInside = true;
      // The narrowing to int follows the window test, which keeps v inside int range.
      const int m = static_cast<int>(v);
      // Mode 1 refuses middles above both ends and mode 0 below both. A refused candidate still
      // counts as inside, so the sweep goes on.
      if (horizontal && mode == 1 && m > std::max(y1, y2)) continue;
      if (horizontal && mode == 0 && m < std::min(y1, y2)) continue;
      // Only candidates that reach the path check are counted.
      ++candidatesTried;
      const std::pair<int, int> corners[4] = {
          {x1, y1}, horizontal ? std::pair{x1, m} : std::pair{m, y1},
          horizontal ? std::pair{x2, m} : std::pair{m, y2}, {x2, y2}};
      expand(corners);
      if (!pathFree(pts)) continue;
      drawPath({corners[0], corners[1], corners[2], corners[3]}, kind1, kind2);
      // The points are recorded only for a positive net, so that the net's next route may cross
      // them.
      if (net > 0)
        for (const auto& [px, py] : pts) own(px, py);
      return true;
    }
    if (!anyInside) break;  // every row and column has been tried
  }
  ++routingFailures;
  return false;
}

// The parameter order puts y2 before x2. Any end snapped off the grid counts one failure, and
// nothing is drawn.
bool RoutingGrid::StraightWire(std::int32_t x1, std::int32_t y1, int kind1, int kind2, std::int32_t y2,
                               std::int32_t x2) {
  clearOverflow();
  const std::int64_t ax = std::int64_t{indexX(x1)} * q_, ay = std::int64_t{indexY(y1)} * q_;
  const std::int64_t bx = std::int64_t{indexX(x2)} * q_, by = std::int64_t{indexY(y2)} * q_;
  if (overflow()) {
    ++routingFailures;
    return false;
  }
  const std::int64_t w = std::max<std::int32_t>(1, gen_.tech().rule(R501));
  // One metal box covers the rectangle between the two snapped points, widened by w.
  bool ok = addMarked(std::min(ax, bx) - w / 2, std::min(ay, by) - w / 2, std::max(ax, bx) - w / 2 + w,
                      std::max(ay, by) - w / 2 + w, kMetal);
  // endContact is called before && tests ok, so every end is attempted even after a failure, and
  // any failure makes the result false.
  ok = endContact(kind1, ax, ay) && ok;
  ok = endContact(kind2, bx, by) && ok;
  return ok;
}

std::optional<std::int32_t> RoutingGrid::Bridge(std::int32_t xa, std::int32_t xb, std::int32_t y, int direction) {
  clearOverflow();
  const int iy = indexY(y);
  // The free test starts one pitch inside each end, so the bridge's own verticals at xa and xb
  // need not be free. For xa 100, xb 300 and pitch 10, columns 11 to 29 are tested.
  const int ia = indexX(std::int64_t{std::min(xa, xb)} + q_), ib = indexX(std::int64_t{std::max(xa, xb)} - q_);
  if (overflow()) {
    ++routingFailures;
    return std::nullopt;
  }
  const int step = direction >= 0 ? 1 : -1;
  // k runs from 0 to 128, so the starting row itself is tried first. The search stops at the
  // grid's top or bottom edge.
  for (int k = 0; k <= 128; ++k) {
    const int r = iy + k * step;
    if (r < kMinY || r > kMaxY) break;
    bool free = true;
    for (int ix = ia; free && ix <= ib; ++ix) free = at(ix, r) == kFree;
    if (!free) continue;
    const TechnologyRules& t = gen_.tech();
    const std::int64_t yr = std::int64_t{r} * q_;
    // Widths are rounded up to even numbers, so their halves are exact. Rule 3 gives a width of 4.
    const std::int64_t wv = 2 * ((t.rule(R701) + 1) / 2), wh = 2 * ((t.rule(R501) + 1) / 2);
    // y is used unsnapped: each vertical runs from y itself to the row found.
    const std::int64_t lo = std::min<std::int64_t>(y, yr), hi = std::max<std::int64_t>(y, yr);
    // At each end there is a metal2 vertical and a via at the row. Their results are not checked.
    for (const std::int64_t x : {std::int64_t{xa}, std::int64_t{xb}}) {
      addMarked(x - wv / 2, lo - wv / 2, x + wv / 2, hi + wv / 2, kMetal2);
      addContact(x, yr, bridgeOnMetal3 ? kMetal3 : kMetal2);
    }
    addMarked(std::min(xa, xb) - wh / 2, yr - wh / 2, std::max(xa, xb) + wh / 2, yr + wh / 2,
              bridgeOnMetal3 ? kMetal3 : kMetal);
    return static_cast<std::int32_t>(yr);
  }
  return std::nullopt;
}

bool RoutingGrid::TrackVia(std::int32_t x, std::int32_t y, std::int32_t y2) {
  const TechnologyRules& t = gen_.tech();
  LayoutDatabase* db = gen_.database();
  const int before = db ? db->boxCount() : 0;
  // The via is of kind metal3 when there are more than two metal levels.
  bool ok = gen_.AddContact(x, y, t.metalLevels > 2 ? kMetal3 : kMetal2);
  const std::int64_t wv = 2 * ((t.rule(R701) + 1) / 2);
  ok = gen_.put(std::int64_t{x} - wv / 2, std::min(y, y2) - wv / 2, std::int64_t{x} + wv / 2,
                std::max(y, y2) + wv / 2, kMetal2) && ok;
  if (db)
    for (int i = before + 1; i <= db->boxCount(); ++i) MarkBox(db->box(i), 1);
  return ok;
}

void RoutingGrid::RegisterTerminal(std::int32_t x, std::int32_t ylow, std::int32_t yhigh, std::string_view name) {
  const bool io = collectIo && std::find(ioNames.begin(), ioNames.end(), name) != ioNames.end();
  auto& list = io ? ioTerminals : internalTerminals;
  // A full list drops the terminal silently.
  if (list.size() >= static_cast<std::size_t>(kMaxTerminals)) return;
  // The name is cut to 128 characters, and the terminal starts as not done.
  list.push_back({std::string(name.substr(0, 128)), x, ylow, yhigh, false});
}

}  // namespace quill
