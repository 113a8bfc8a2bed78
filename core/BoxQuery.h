// The one way to ask which boxes meet a rectangle, or which boxes meet each
// other. Items are numbered 1..n like the tables (entry 0 unused); each
// carries a rectangle and a 32-bit tag (a layer bit, say) that queries
// filter on. Every answer comes in ascending item order, so sums made over
// it run in table order whichever method answers.
//
// Two methods stand behind the same calls: Loop compares every item (the
// oracle the tests hold the other to) and Buckets, a uniform grid of cells
// over where most items are, each cell listing the items reaching it; items
// spanning many cells, and items changed since the grid was built, sit in
// short lists tested at every query.
#pragma once
#include <cstdint>
#include <algorithm>
#include <vector>

#include "core/Geometry.h"

namespace quill {

class LayoutDatabase;

// Which contact counts as meeting: closed (edges and corners count) or open
// (interiors overlap).
enum class Meets : std::uint8_t { Closed, Open };

inline bool meets(const Rect& a, const Rect& b, Meets rule) {
  return rule == Meets::Closed ? touchesClosed(a, b) : overlapsOpen(a, b);
}

// Receives the pairs of a pair scan.
class BoxReceiver {
 public:
  virtual ~BoxReceiver() = default;
  // a < b; for one a, the b ascending
  virtual void found(int a, int b) = 0;
  // every pair of a has been told
  virtual void finished(int /*a*/) {}
  // asked after each item; true ends the scan
  virtual bool stop() { return false; }
};

class BoxQuery {
 public:
  enum class Method : std::uint8_t { Loop, Buckets };
  static constexpr std::uint32_t kAllTags = ~std::uint32_t{0};

  // itemsPerCell: the grid's density (dense for pair scans, sparser for a
  // view that mostly asks for areas)
  explicit BoxQuery(Method m = Method::Buckets, int itemsPerCell = 4)
      : method_(m), itemsPerCell_(itemsPerCell), maxCellsPerItem_(itemsPerCell <= 1 ? 4096 : 64) {}

  // Items 1..rects.size()-1; tags empty means tag 1 for every item.
  void assign(std::vector<Rect> rects, std::vector<std::uint32_t> tags = {});
  // the same from at(i, rect, tag) for i in 1..n, without the copies
  template <class F>
  void assign(int n, F&& at) {
    items_.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, Item{Rect{}, 0});
    for (int i = 1; i <= n; ++i) at(i, items_[static_cast<std::size_t>(i)].r, items_[static_cast<std::size_t>(i)].tag);
    rebuild();
  }
  // Changes an item, or appends items up to n (n = size() + 1 adds one),
  // without rebuilding: the item goes to the list tested every time.
  void set(int item, const Rect& r, std::uint32_t tag = 1);
  // drops the items beyond n
  void truncate(int n);
  // rebuilds the grid when the changed list has grown long; true when it did
  bool settle();

  // Items whose rectangle meets r under the rule and whose tag shares a bit
  // with mask, ascending, each once.
  void query(const Rect& r, Meets rule, std::uint32_t mask, std::vector<int>& out) const;
  // Every pair a < b of items meeting under the rule, both tags in mask: for
  // each a ascending, found(a, b) for b ascending, then finished(a), then
  // stop(). Items outside the mask are never told.
  void pairs(Meets rule, std::uint32_t mask, BoxReceiver& rx) const;

  // The same pairs in no particular order, without finished or stop: for
  // callers that only join (the node fill), at the speed of one pass over
  // the cells.
  template <class F>
  void pairsAnyOrder(Meets rule, std::uint32_t mask, F&& found) const;

  // share of the grid's cells the area covers (1 when there is no grid)
  double coverage(const Rect& r) const;

  int size() const { return static_cast<int>(items_.size()) - 1; }
  const Rect& rect(int item) const { return items_[static_cast<std::size_t>(item)].r; }
  std::uint32_t tag(int item) const { return items_[static_cast<std::size_t>(item)].tag; }
  Method method() const { return method_; }
  int rebuilds() const { return rebuilds_; }

 private:
  void rebuild();
  int cellX(std::int64_t x) const {
    const std::int64_t c = (x - ox_) / cw_;
    return static_cast<int>(c < 0 ? 0 : c >= gx_ ? gx_ - 1 : c);
  }
  int cellY(std::int64_t y) const {
    const std::int64_t c = (y - oy_) / ch_;
    return static_cast<int>(c < 0 ? 0 : c >= gy_ ? gy_ - 1 : c);
  }
  // query keeping only items above `above`
  void collect(const Rect& r, Meets rule, std::uint32_t mask, int above, std::vector<int>& out,
               bool sorted = true) const;

  // is the item listed in the cells, in the far-spanning list or the changed one
  static constexpr std::uint8_t kInCells = 0, kLarge = 1, kExtra = 2;
  Method method_;
  int itemsPerCell_;
  int maxCellsPerItem_;  // beyond this an item goes to the list tested every time
  bool stale_ = false;   // the cells may list changed or dropped items
  struct Item {
    Rect r;
    std::uint32_t tag;
  };
  std::vector<Item> items_{Item{Rect{}, 0}};
  int rebuilds_ = 0;
  // grid
  std::int64_t ox_ = 0, oy_ = 0, cw_ = 1, ch_ = 1;
  int gx_ = 0, gy_ = 0;
  std::vector<int> cellStart_;  // gx*gy + 1 offsets into cellItems_
  std::vector<int> cellItems_;
  std::vector<int> large_;      // items over many cells
  std::vector<int> extra_;      // changed or new since the build
  std::vector<Item> extraItems_;  // their rectangles and tags, side by side with extra_
  std::vector<int> extraAt_;      // per item, its place in extra_ while it is there
  std::vector<std::uint8_t> where_;  // per item: 0 in cells, 1 large, 2 extra
};

template <class F>
void BoxQuery::pairsAnyOrder(Meets rule, std::uint32_t mask, F&& found) const {
  if (method_ == Method::Loop || gx_ == 0) {
    std::vector<int> hits;
    for (int a = 1; a <= size(); ++a) {
      if (!(items_[static_cast<std::size_t>(a)].tag & mask)) continue;
      collect(items_[static_cast<std::size_t>(a)].r, rule, mask, a, hits);
      for (int b : hits) found(a, b);
    }
    return;
  }
  // pairs within a cell, each from the cell of its common lower-left corner;
  // a changed item is stale in the cells and told from its list below
  const std::size_t ncell = static_cast<std::size_t>(gx_) * static_cast<std::size_t>(gy_);
  const bool changed = stale_;
  const int n = static_cast<int>(where_.size());
  auto listed = [&](int p) {
    return (items_[static_cast<std::size_t>(p)].tag & mask) &&
           (!changed || (p < n && where_[static_cast<std::size_t>(p)] == kInCells));
  };
  for (std::size_t c = 0; c < ncell; ++c) {
    const int k0 = cellStart_[c], k1 = cellStart_[c + 1];
    if (k1 - k0 < 2) continue;
    const int cx = static_cast<int>(c % static_cast<std::size_t>(gx_)), cy = static_cast<int>(c / static_cast<std::size_t>(gx_));
    for (int i = k0; i < k1; ++i) {
      const int pa = cellItems_[static_cast<std::size_t>(i)];
      if (!listed(pa)) continue;
      const Rect& a = items_[static_cast<std::size_t>(pa)].r;
      for (int j = i + 1; j < k1; ++j) {
        const int pb = cellItems_[static_cast<std::size_t>(j)];
        const Rect& b = items_[static_cast<std::size_t>(pb)].r;
        if (!meets(a, b, rule) || !listed(pb)) continue;
        if (cellX(std::max(a.x1, b.x1)) != cx || cellY(std::max(a.y1, b.y1)) != cy) continue;
        found(pa, pb);
      }
    }
  }
  // the items of the short lists against every item, each pair once
  std::vector<int> hits;
  auto special = [&](int p) { return where_[static_cast<std::size_t>(p)] != kInCells; };
  auto fromList = [&](int p) {
    if (!(items_[static_cast<std::size_t>(p)].tag & mask)) return;
    collect(items_[static_cast<std::size_t>(p)].r, rule, mask, 0, hits, false);
    for (int q : hits) {
      if (q == p || (special(q) && q < p)) continue;
      found(std::min(p, q), std::max(p, q));
    }
  };
  for (int p : large_)
    if (where_[static_cast<std::size_t>(p)] == kLarge) fromList(p);
  for (int p : extra_) fromList(p);
}

// The box table of a layout behind a BoxQuery (the view's culling and the
// picks under the mouse). It follows the table through the range of
// positions the database reports as possibly changed, so it must be the only
// reader of that range. Deleted boxes stay in; callers test the state.
class BoxIndex {
 public:
  void update(LayoutDatabase& db);
  // positions, ascending, whose normalised rectangle meets
  // [x1, x2] x [y1, y2] (closed)
  void query(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::vector<int>& out) const;
  double coverage(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const;

  int size() const { return q_.size(); }
  bool built() const { return built_; }
  int rebuilds() const { return q_.rebuilds(); }

 private:
  BoxQuery q_;
  bool built_ = false;
};

}  // namespace quill
