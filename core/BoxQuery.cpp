#include "core/BoxQuery.h"

#include <algorithm>
#include <cmath>

#include "core/LayoutDatabase.h"

namespace quill {

namespace {
constexpr int kMaxCellsPerItem = 64;  // beyond this an item goes to the list tested every time
constexpr int kMaxGridSide = 2048;
constexpr int kItemsPerCell = 4;
constexpr std::uint8_t kInCells = 0, kLarge = 1, kExtra = 2;
}  // namespace

void BoxQuery::assign(std::vector<Rect> rects, std::vector<std::uint32_t> tags) {
  if (rects.empty()) rects.push_back(Rect{});
  rects_ = std::move(rects);
  if (tags.size() != rects_.size()) tags.assign(rects_.size(), 1);
  tags_ = std::move(tags);
  rebuild();
}

void BoxQuery::set(int item, const Rect& r, std::uint32_t tag) {
  if (item < 1) return;
  const auto k = static_cast<std::size_t>(item);
  if (k >= rects_.size()) {
    // items between the old end and this one stay empty (tag 0) until set
    rects_.resize(k + 1, Rect{});
    tags_.resize(k + 1, 0);
  }
  if (where_.size() < rects_.size()) where_.resize(rects_.size(), kInCells);
  rects_[k] = r;
  tags_[k] = tag;
  if (where_[k] != kExtra) {
    where_[k] = kExtra;
    extra_.push_back(item);
  }
}

void BoxQuery::truncate(int n) {
  if (n < 0 || n >= size()) return;
  rects_.resize(static_cast<std::size_t>(n) + 1);
  tags_.resize(static_cast<std::size_t>(n) + 1);
  where_.resize(static_cast<std::size_t>(n) + 1);
  std::erase_if(extra_, [n](int p) { return p > n; });
  std::erase_if(large_, [n](int p) { return p > n; });
}

bool BoxQuery::settle() {
  if (extra_.size() <= std::max<std::size_t>(1024, static_cast<std::size_t>(size()) / 16)) return false;
  rebuild();
  return true;
}

int BoxQuery::cellX(std::int64_t x) const {
  return static_cast<int>(std::clamp<std::int64_t>((x - ox_) / cw_, 0, gx_ - 1));
}

int BoxQuery::cellY(std::int64_t y) const {
  return static_cast<int>(std::clamp<std::int64_t>((y - oy_) / ch_, 0, gy_ - 1));
}

void BoxQuery::rebuild() {
  ++rebuilds_;
  const int n = size();
  extra_.clear();
  large_.clear();
  cellItems_.clear();
  where_.assign(static_cast<std::size_t>(n) + 1, kInCells);
  gx_ = gy_ = 0;
  cellStart_.assign(1, 0);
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
  const int step = std::max(1, n / 4096);
  for (int p = 1; p <= n; p += step) {
    const Rect& r = rects_[static_cast<std::size_t>(p)];
    lx.push_back(r.x1);
    hx.push_back(r.x2);
    ly.push_back(r.y1);
    hy.push_back(r.y2);
  }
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
  const double cells = std::max(1.0, static_cast<double>(n) / kItemsPerCell);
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
  for (int p = 1; p <= n; ++p) {
    const Rect& r = rects_[static_cast<std::size_t>(p)];
    const int cx1 = cellX(r.x1), cx2 = cellX(r.x2), cy1 = cellY(r.y1), cy2 = cellY(r.y2);
    if ((cx2 - cx1 + 1) * (cy2 - cy1 + 1) > kMaxCellsPerItem) {
      large_.push_back(p);
      where_[static_cast<std::size_t>(p)] = kLarge;
      continue;
    }
    for (int cy = cy1; cy <= cy2; ++cy)
      for (int cx = cx1; cx <= cx2; ++cx) ++count[static_cast<std::size_t>(cy) * static_cast<std::size_t>(gx_) + static_cast<std::size_t>(cx)];
  }
  cellStart_.assign(ncell + 1, 0);
  for (std::size_t i = 0; i < ncell; ++i) cellStart_[i + 1] = cellStart_[i] + count[i];
  cellItems_.resize(static_cast<std::size_t>(cellStart_[ncell]));
  std::copy(cellStart_.begin(), cellStart_.end() - 1, count.begin());  // fill cursors
  for (int p = 1; p <= n; ++p) {
    if (where_[static_cast<std::size_t>(p)] != kInCells) continue;
    const Rect& r = rects_[static_cast<std::size_t>(p)];
    const int cx1 = cellX(r.x1), cx2 = cellX(r.x2), cy1 = cellY(r.y1), cy2 = cellY(r.y2);
    for (int cy = cy1; cy <= cy2; ++cy)
      for (int cx = cx1; cx <= cx2; ++cx)
        cellItems_[static_cast<std::size_t>(count[static_cast<std::size_t>(cy) * static_cast<std::size_t>(gx_) + static_cast<std::size_t>(cx)]++)] = p;
  }
}

void BoxQuery::collect(const Rect& r, Meets rule, std::uint32_t mask, int above, std::vector<int>& out) const {
  out.clear();
  if (r.x2 < r.x1 || r.y2 < r.y1) return;
  auto hit = [&](int p) {
    const std::size_t k = static_cast<std::size_t>(p);
    return p > above && (tags_[k] & mask) && meets(rects_[k], r, rule);
  };
  if (gx_ > 0) {
    const int cx1 = cellX(r.x1), cx2 = cellX(r.x2), cy1 = cellY(r.y1), cy2 = cellY(r.y2);
    for (int cy = cy1; cy <= cy2; ++cy) {
      const std::size_t rowBase = static_cast<std::size_t>(cy) * static_cast<std::size_t>(gx_);
      for (int cx = cx1; cx <= cx2; ++cx) {
        const std::size_t c = rowBase + static_cast<std::size_t>(cx);
        for (int k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
          const int p = cellItems_[static_cast<std::size_t>(k)];
          if (p >= static_cast<int>(where_.size())) continue;  // dropped by truncate
          // an item listed in several cells is told from the cell holding
          // the lower-left corner of the common rectangle only; a changed
          // item is told from the changed list
          if (where_[static_cast<std::size_t>(p)] != kInCells || !hit(p)) continue;
          const Rect& b = rects_[static_cast<std::size_t>(p)];
          if (cellX(std::max(b.x1, r.x1)) != cx || cellY(std::max(b.y1, r.y1)) != cy) continue;
          out.push_back(p);
        }
      }
    }
  }
  for (int p : large_)
    if (where_[static_cast<std::size_t>(p)] == kLarge && hit(p)) out.push_back(p);
  for (int p : extra_)
    if (hit(p)) out.push_back(p);
  std::sort(out.begin(), out.end());
}

void BoxQuery::query(const Rect& r, Meets rule, std::uint32_t mask, std::vector<int>& out) const {
  collect(r, rule, mask, 0, out);
}

void BoxQuery::pairs(Meets rule, std::uint32_t mask, BoxReceiver& rx) const {
  const int n = size();
  if (method_ == Method::Loop) {
    for (int a = 1; a <= n; ++a) {
      if (!(tags_[static_cast<std::size_t>(a)] & mask)) continue;
      const Rect& ra = rects_[static_cast<std::size_t>(a)];
      for (int b = a + 1; b <= n; ++b)
        if ((tags_[static_cast<std::size_t>(b)] & mask) && meets(ra, rects_[static_cast<std::size_t>(b)], rule))
          rx.found(a, b);
      rx.finished(a);
      if (rx.stop()) return;
    }
    return;
  }
  std::vector<int> hits;
  for (int a = 1; a <= n; ++a) {
    if (!(tags_[static_cast<std::size_t>(a)] & mask)) continue;
    collect(rects_[static_cast<std::size_t>(a)], rule, mask, a, hits);
    for (int b : hits) rx.found(a, b);
    rx.finished(a);
    if (rx.stop()) return;
  }
}

double BoxQuery::coverage(const Rect& r) const {
  if (gx_ == 0) return 1.0;
  const double nx = cellX(r.x2) - cellX(r.x1) + 1, ny = cellY(r.y2) - cellY(r.y1) + 1;
  return nx * ny / (static_cast<double>(gx_) * gy_);
}

// ---- the layout's box table

void BoxIndex::update(LayoutDatabase& db) {
  const LayoutDatabase::BoxChanges changes = db.takeBoxChanges();
  const LayoutDatabase& table = db;
  const int n = table.boxCount();
  auto rectAt = [&](int p) { return normalisedRectOf(table.box(p)); };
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
  if (x2 < INT32_MIN || y2 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX) return;
  const Rect r{clampCoordinate(x1), clampCoordinate(y1), clampCoordinate(x2), clampCoordinate(y2)};
  q_.query(r, Meets::Closed, BoxQuery::kAllTags, out);
}

double BoxIndex::coverage(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const {
  if (!built_) return 1.0;
  return q_.coverage({clampCoordinate(x1), clampCoordinate(y1), clampCoordinate(x2), clampCoordinate(y2)});
}

}  // namespace quill
