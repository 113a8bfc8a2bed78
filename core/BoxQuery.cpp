/*
 * Keeps a numbered set of rectangles with tags and answers which of them meet a rectangle, or
 * which meet each other, either by testing every item or through a uniform grid of cells. The grid
 * is built by rebuild from the whole set. After that, set and truncate do not touch the cells:
 * they mark the index stale and keep changed items in a side list, and settle rebuilds the grid
 * once that list is long. collect is the common query path and filters out stale cell entries.
 * BoxIndex drives a BoxQuery from a LayoutDatabase, feeding it only the positions the database
 * reports as changed.
 */
#include "core/BoxQuery.h"

#include <algorithm>
#include <cmath>

#include "core/LayoutDatabase.h"

namespace quill {

namespace {
constexpr int kMaxGridSide = 2048;
}  // namespace

void BoxQuery::assign(std::vector<Rect> rects, std::vector<std::uint32_t> tags) {
  // Slot 0 must exist even with no rectangles, and its tag is set to 0 so that it shares no bit
  // with any mask and is never reported. Tags are used only when there is one per rectangle;
  // otherwise every item gets tag 1.
  if (rects.empty()) rects.push_back(Rect{});
  items_.resize(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) items_[i] = {rects[i], tags.size() == rects.size() ? tags[i] : 1u};
  items_[0].tag = 0;
  rebuild();
}

void BoxQuery::set(int item, const Rect& r, std::uint32_t tag) {
  if (item < 1) return;
  const auto k = static_cast<std::size_t>(item);
  // items between the old end and this one stay empty (tag 0) until set
  if (k >= items_.size()) items_.resize(k + 1, Item{Rect{}, 0});
  if (where_.size() < items_.size()) where_.resize(items_.size(), kInCells);
  items_[k] = {r, tag};
  stale_ = true;
  if (extraAt_.size() < items_.size()) extraAt_.resize(items_.size(), -1);
  // The first change of an item appends a copy of it to the changed list, and extraAt_ records its
  // place there. A later change only overwrites that copy, so an item is never listed twice.
  if (where_[k] != kExtra) {
    where_[k] = kExtra;
    extraAt_[k] = static_cast<int>(extra_.size());
    extra_.push_back(item);
    extraItems_.push_back(items_[k]);
  } else {
    extraItems_[static_cast<std::size_t>(extraAt_[k])] = items_[k];
  }
}

void BoxQuery::truncate(int n) {
  // An n at or above size() changes nothing. Cell entries above n are not removed here; stale_
  // makes collect skip them because they lie at or beyond where_.size().
  if (n < 0 || n >= size()) return;
  stale_ = true;
  items_.resize(static_cast<std::size_t>(n) + 1);
  where_.resize(static_cast<std::size_t>(n) + 1);
  std::vector<int> kept;
  std::vector<Item> keptItems;
  // The kept changed items are compacted, and their extraAt_ positions are renumbered to match.
  for (std::size_t e = 0; e < extra_.size(); ++e)
    if (extra_[e] <= n) {
      extraAt_[static_cast<std::size_t>(extra_[e])] = static_cast<int>(kept.size());
      kept.push_back(extra_[e]);
      keptItems.push_back(extraItems_[e]);
    }
  extra_.swap(kept);
  extraItems_.swap(keptItems);
  if (extraAt_.size() > items_.size()) extraAt_.resize(items_.size());
  std::erase_if(large_, [n](int p) { return p > n; });
}

bool BoxQuery::settle() {
  // The changed list may hold up to the larger of 1024 and size()/16 items before a rebuild; with
  // 100000 items that is 6250.
  if (extra_.size() <= std::max<std::size_t>(1024, static_cast<std::size_t>(size()) / 16)) return false;
  rebuild();
  return true;
}


void BoxQuery::rebuild() {
  ++rebuilds_;
  stale_ = false;
  const int n = size();
  extra_.clear();
  extraItems_.clear();
  extraAt_.clear();
  large_.clear();
  cellItems_.clear();
  where_.assign(static_cast<std::size_t>(n) + 1, kInCells);
  gx_ = gy_ = 0;
  cellStart_.assign(1, 0);
  // With no items, or with Loop, there is no grid (gx_ stays 0) and every item goes to large_.
  if (n == 0 || method_ == Method::Loop) {
    // the loop lists every item as "large": each query tests them all
    for (int p = 1; p <= n; ++p) {
      large_.push_back(p);
      where_[static_cast<std::size_t>(p)] = kLarge;
    }
    return;
  }

  // The grid spans where the items are: the extent of a sample without its
  // outermost few, so one item far away does not stretch the cells over
  // everything else. Items beyond it fall into the border cells.
  std::vector<std::int32_t> lx, hx, ly, hy;
  // The sample holds about 4096 items; with n = 300000, step is 73.
  const int step = std::max(1, n / 4096);
  for (int p = 1; p <= n; p += step) {
    const Rect& r = items_[static_cast<std::size_t>(p)].r;
    lx.push_back(r.x1);
    hx.push_back(r.x2);
    ly.push_back(r.y1);
    hy.push_back(r.y2);
  }
  // With 4096 samples, cut is 8, so the 8 lowest left edges and the 8 highest right edges do not
  // set the grid's extent.
  const std::size_t cut = lx.size() / 500;  // 0.2 % at each end
  auto low = [cut](std::vector<std::int32_t>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(cut), v.end());
    return std::int64_t{v[cut]};
  };
  auto high = [cut](std::vector<std::int32_t>& v) {
    const auto k = static_cast<std::ptrdiff_t>(v.size() - 1 - cut);
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return std::int64_t{v[static_cast<std::size_t>(k)]};
  };
  const std::int64_t xmin = low(lx), ymin = low(ly);
  const std::int64_t xmax = std::max(high(hx), xmin), ymax = std::max(high(hy), ymin);
  const std::int64_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  // The grid aims for n / itemsPerCell cells shaped like the extent: 300000 items at 4 per cell
  // over a square extent give gx = round(sqrt(75000)) = 274 and gy = round(75000/274) = 274. Each
  // side is kept within [1, 2048] and at most the extent's width or height, so each cell is at
  // least one unit wide.
  const double cells = std::max(1.0, static_cast<double>(n) / std::max(1, itemsPerCell_));
  const double aspect = static_cast<double>(w) / static_cast<double>(h);
  gx_ = static_cast<int>(std::clamp(std::llround(std::sqrt(cells * aspect)), 1LL, static_cast<long long>(kMaxGridSide)));
  gy_ = static_cast<int>(std::clamp(std::llround(cells / gx_), 1LL, static_cast<long long>(kMaxGridSide)));
  gx_ = static_cast<int>(std::min<std::int64_t>(gx_, w));
  gy_ = static_cast<int>(std::min<std::int64_t>(gy_, h));
  ox_ = xmin;
  oy_ = ymin;
  cw_ = (w + gx_ - 1) / gx_;
  ch_ = (h + gy_ - 1) / gy_;

  const std::size_t ncell = static_cast<std::size_t>(gx_) * static_cast<std::size_t>(gy_);
  std::vector<int> count(ncell + 1, 0);
  struct Span {
    int cx1, cx2, cy1, cy2;
  };
  std::vector<Span> span(static_cast<std::size_t>(n) + 1);
  for (int p = 1; p <= n; ++p) {
    const Rect& r = items_[static_cast<std::size_t>(p)].r;
    const Span sp{cellX(r.x1), cellX(r.x2), cellY(r.y1), cellY(r.y2)};
    span[static_cast<std::size_t>(p)] = sp;
    // An item reaching more than maxCellsPerItem_ cells goes to large_ instead, so it does not
    // fill many cells with copies of itself.
    if ((sp.cx2 - sp.cx1 + 1) * (sp.cy2 - sp.cy1 + 1) > maxCellsPerItem_) {
      large_.push_back(p);
      where_[static_cast<std::size_t>(p)] = kLarge;
      continue;
    }
    for (int cy = sp.cy1; cy <= sp.cy2; ++cy)
      for (int cx = sp.cx1; cx <= sp.cx2; ++cx)
        ++count[static_cast<std::size_t>(cy) * static_cast<std::size_t>(gx_) + static_cast<std::size_t>(cx)];
  }
  // Prefix sums turn the counts into the start of each cell, and count is then reused as each
  // cell's write cursor. Because p ascends, each cell lists its items in ascending order.
  cellStart_.assign(ncell + 1, 0);
  for (std::size_t i = 0; i < ncell; ++i) cellStart_[i + 1] = cellStart_[i] + count[i];
  cellItems_.resize(static_cast<std::size_t>(cellStart_[ncell]));
  std::copy(cellStart_.begin(), cellStart_.end() - 1, count.begin());  // fill cursors
  for (int p = 1; p <= n; ++p) {
    if (where_[static_cast<std::size_t>(p)] != kInCells) continue;
    const Span& sp = span[static_cast<std::size_t>(p)];
    for (int cy = sp.cy1; cy <= sp.cy2; ++cy)
      for (int cx = sp.cx1; cx <= sp.cx2; ++cx)
        cellItems_[static_cast<std::size_t>(count[static_cast<std::size_t>(cy) * static_cast<std::size_t>(gx_) + static_cast<std::size_t>(cx)]++)] = p;
  }
}

void BoxQuery::collect(const Rect& r, Meets rule, std::uint32_t mask, int above, std::vector<int>& out,
                       bool sorted) const {
  out.clear();
  // An inverted rectangle meets nothing and gives an empty answer.
  if (r.x2 < r.x1 || r.y2 < r.y1) return;
  auto hit = [&](int p) {
    const std::size_t k = static_cast<std::size_t>(p);
    return p > above && (items_[k].tag & mask) && meets(items_[k].r, r, rule);
  };
  // Without a grid (gx_ == 0), only the large list and the changed list are searched.
  if (gx_ > 0) {
    const int cx1 = cellX(r.x1), cx2 = cellX(r.x2), cy1 = cellY(r.y1), cy2 = cellY(r.y2);
    const bool oneCell = cx1 == cx2 && cy1 == cy2;
    const int n = static_cast<int>(where_.size());
    const bool changed = stale_;
    for (int cy = cy1; cy <= cy2; ++cy) {
      const std::size_t rowBase = static_cast<std::size_t>(cy) * static_cast<std::size_t>(gx_);
      for (int cx = cx1; cx <= cx2; ++cx) {
        const std::size_t c = rowBase + static_cast<std::size_t>(cx);
        for (int k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
          const int p = cellItems_[static_cast<std::size_t>(k)];
          // dropped by truncate, or changed: told from the changed list
          if ((changed && (p >= n || where_[static_cast<std::size_t>(p)] != kInCells)) || !hit(p)) continue;
          // an item listed in several cells is told from the cell holding
          // the lower-left corner of the common rectangle only
          if (!oneCell) {
            const Rect& b = items_[static_cast<std::size_t>(p)].r;
            if (cellX(std::max(b.x1, r.x1)) != cx || cellY(std::max(b.y1, r.y1)) != cy) continue;
          }
          out.push_back(p);
        }
      }
    }
  }
  // Once items have changed, a large item that was later moved to the changed list is reported
  // from that list, not from this one.
  for (int p : large_)
    if ((!stale_ || where_[static_cast<std::size_t>(p)] == kLarge) && hit(p)) out.push_back(p);
  // the changed items from their own compact copy, one loop per rule
  auto changedItems = [&](auto&& meet) {
    const std::size_t m = extra_.size();
    for (std::size_t e = 0; e < m; ++e) {
      const Item& it = extraItems_[e];
      if (meet(it.r) && (it.tag & mask) && extra_[e] > above) out.push_back(extra_[e]);
    }
  };
  // Choosing the rule once, outside the loop, gives each loop a single test per item.
  if (rule == Meets::Closed) changedItems([&](const Rect& b) { return touchesClosed(b, r); });
  else changedItems([&](const Rect& b) { return overlapsOpen(b, r); });
  // The cell, large and changed parts are each gathered in their own order, so this sort is what
  // makes the answer ascending.
  if (sorted) std::sort(out.begin(), out.end());
}

void BoxQuery::query(const Rect& r, Meets rule, std::uint32_t mask, std::vector<int>& out) const {
  collect(r, rule, mask, 0, out);
}

void BoxQuery::pairs(Meets rule, std::uint32_t mask, BoxReceiver& rx) const {
  const int n = size();
  // In the Loop method, each pair is tested directly, with b > a. finished and stop are called
  // only for items whose tag matches the mask.
  if (method_ == Method::Loop) {
    for (int a = 1; a <= n; ++a) {
      if (!(items_[static_cast<std::size_t>(a)].tag & mask)) continue;
      const Rect& ra = items_[static_cast<std::size_t>(a)].r;
      for (int b = a + 1; b <= n; ++b)
        if ((items_[static_cast<std::size_t>(b)].tag & mask) && meets(ra, items_[static_cast<std::size_t>(b)].r, rule))
          rx.found(a, b);
      rx.finished(a);
      if (rx.stop()) return;
    }
    return;
  }
  std::vector<int> hits;
  for (int a = 1; a <= n; ++a) {
    if (!(items_[static_cast<std::size_t>(a)].tag & mask)) continue;
    // Passing above = a keeps only b > a, already sorted, so each pair is reported once.
    collect(items_[static_cast<std::size_t>(a)].r, rule, mask, a, hits);
    for (int b : hits) rx.found(a, b);
    rx.finished(a);
    if (rx.stop()) return;
  }
}

double BoxQuery::coverage(const Rect& r) const {
  // The share is cells spanned over all cells: a rectangle over 2 × 3 cells of a 10 × 10 grid
  // gives 0.06.
  if (gx_ == 0) return 1.0;
  const double nx = cellX(r.x2) - cellX(r.x1) + 1, ny = cellY(r.y2) - cellY(r.y1) + 1;
  return nx * ny / (static_cast<double>(gx_) * gy_);
}

// ---- the layout's box table

void BoxIndex::update(LayoutDatabase& db) {
  // The change range is consumed by this call, which is why the index must be its only reader.
  const LayoutDatabase::BoxChanges changes = db.takeBoxChanges();
  const LayoutDatabase& table = db;
  const int n = table.boxCount();
  auto rectAt = [&](int p) { return normalisedRectOf(table.box(p)); };
  // The first update builds from every box. Later updates apply only the differences.
  if (!built_) {
    std::vector<Rect> rects(static_cast<std::size_t>(n) + 1);
    for (int p = 1; p <= n; ++p) rects[static_cast<std::size_t>(p)] = rectAt(p);
    q_.assign(std::move(rects));
    built_ = true;
    return;
  }
  int old = q_.size();
  if (n < old) {
    q_.truncate(n);
    old = n;
  }
  if (changes.any()) {
    // Positions above the old size are left to the append loop below. Unchanged rectangles are
    // skipped so that they do not lengthen the changed list.
    const int last = std::min(changes.last, old);
    for (int p = std::max(changes.first, 1); p <= last; ++p) {
      const Rect r = rectAt(p);
      if (!(r == q_.rect(p))) q_.set(p, r);
    }
  }
  for (int p = old + 1; p <= n; ++p) q_.set(p, rectAt(p));
  q_.settle();
}

void BoxIndex::query(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::vector<int>& out) const {
  out.clear();
  if (!built_ || x2 < x1 || y2 < y1) return;
  // A rectangle lying wholly outside the 32-bit range meets nothing. Otherwise its bounds go
  // through clampCoordinate.
  if (x2 < INT32_MIN || y2 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX) return;
  const Rect r{clampCoordinate(x1), clampCoordinate(y1), clampCoordinate(x2), clampCoordinate(y2)};
  q_.query(r, Meets::Closed, BoxQuery::kAllTags, out);
}

double BoxIndex::coverage(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const {
  // Before the first update there is no index, and the whole area counts as covered.
  if (!built_) return 1.0;
  return q_.coverage({clampCoordinate(x1), clampCoordinate(y1), clampCoordinate(x2), clampCoordinate(y2)});
}

}  // namespace quill
