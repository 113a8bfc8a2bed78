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

  explicit BoxQuery(Method m = Method::Buckets) : method_(m) {}

  // Items 1..rects.size()-1; tags empty means tag 1 for every item.
  void assign(std::vector<Rect> rects, std::vector<std::uint32_t> tags = {});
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

  // share of the grid's cells the area covers (1 when there is no grid)
  double coverage(const Rect& r) const;

  int size() const { return static_cast<int>(rects_.size()) - 1; }
  const Rect& rect(int item) const { return rects_[static_cast<std::size_t>(item)]; }
  std::uint32_t tag(int item) const { return tags_[static_cast<std::size_t>(item)]; }
  Method method() const { return method_; }
  int rebuilds() const { return rebuilds_; }

 private:
  void rebuild();
  int cellX(std::int64_t x) const;
  int cellY(std::int64_t y) const;
  // query keeping only items above `above`
  void collect(const Rect& r, Meets rule, std::uint32_t mask, int above, std::vector<int>& out) const;

  Method method_;
  std::vector<Rect> rects_{Rect{}};
  std::vector<std::uint32_t> tags_{0};
  int rebuilds_ = 0;
  // grid
  std::int64_t ox_ = 0, oy_ = 0, cw_ = 1, ch_ = 1;
  int gx_ = 0, gy_ = 0;
  std::vector<int> cellStart_;  // gx*gy + 1 offsets into cellItems_
  std::vector<int> cellItems_;
  std::vector<int> large_;      // items over many cells
  std::vector<int> extra_;      // changed or new since the build
  std::vector<std::uint8_t> where_;  // per item: 0 in cells, 1 large, 2 extra
};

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
