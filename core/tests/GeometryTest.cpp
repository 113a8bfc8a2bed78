// The rectangle tests and the box query: the bucket method must answer
// exactly as the plain loop on random layouts, extreme coordinates and
// zero-size boxes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "core/BoxQuery.h"
#include "core/Geometry.h"

using namespace quill;

// Each case is checked in both argument orders, because both tests must be symmetric. The closed
// rule counts shared edges, shared corners and points on an edge as touching, and the open rule
// needs a positive overlap area.
TEST(Geometry, ClosedAndOpenRulesAtEdgesAndCorners) {
  struct Case {
    const char* name;
    Rect a, b;
    bool closed, open;
    std::int64_t area;
  };
  // In the "overlap" case, {0,0,3,3} and {2,2,4,4} share the square from 2 to 3 on both axes, so
  // the area is 1.
  const Case cases[] = {
      {"apart", {0, 0, 2, 2}, {3, 0, 5, 2}, false, false, 0},
      {"shared edge", {0, 0, 2, 2}, {2, 0, 4, 2}, true, false, 0},
      {"shared corner", {0, 0, 2, 2}, {2, 2, 4, 4}, true, false, 0},
      {"overlap", {0, 0, 3, 3}, {2, 2, 4, 4}, true, true, 1},
      {"inside", {0, 0, 10, 10}, {2, 2, 4, 4}, true, true, 4},
      {"point on edge", {0, 0, 10, 10}, {10, 5, 10, 5}, true, false, 0},
      {"point inside", {0, 0, 10, 10}, {5, 5, 5, 5}, true, false, 0},
      {"limits", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MAX, 0, INT32_MAX, 0}, true, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touchesClosed(c.a, c.b), c.closed) << c.name;
    EXPECT_EQ(touchesClosed(c.b, c.a), c.closed) << c.name;
    EXPECT_EQ(overlapsOpen(c.a, c.b), c.open) << c.name;
    EXPECT_EQ(overlapsOpen(c.b, c.a), c.open) << c.name;
    EXPECT_EQ(overlapArea(c.a, c.b), c.area) << c.name;
  }
  const Rect whole{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // The width is INT32_MAX and the height is 0 - INT32_MIN = 2^31, so the product needs 64 bits.
  EXPECT_EQ((Rect{0, INT32_MIN, INT32_MAX, 0}).area(), std::int64_t{INT32_MAX} * (std::int64_t{1} << 31));
  EXPECT_TRUE(insideClosed({1, 1, 2, 2}, whole));
  // The boundary counts as inside: x = 4 lies on the right edge and passes, while x = 5 does not.
  EXPECT_TRUE(containsClosed({0, 0, 4, 4}, 4, 0));
  EXPECT_FALSE(containsClosed({0, 0, 4, 4}, 5, 0));
}

namespace {

// Fills indices 1..n, leaving index 0 as a default entry. Of the twenty kinds, three give points,
// zero-width lines and long thin boxes. With extreme set, two more kinds place boxes at the
// coordinate limits or across the whole x range.
std::vector<Rect> randomRects(std::mt19937& rng, int n, int span, bool extreme) {
  std::vector<Rect> r(static_cast<std::size_t>(n) + 1);
  std::uniform_int_distribution<int> pos(-span, span), size(0, 40), kind(0, 19);
  for (int i = 1; i <= n; ++i) {
    const int k = kind(rng);
    std::int32_t x = pos(rng), y = pos(rng);
    std::int32_t w = size(rng), h = size(rng);
    if (k == 0) w = h = 0;           // a point
    if (k == 1) w = 0;               // a line
    if (k == 2) w = span;            // long and thin
    if (extreme && k == 3) {         // at the limits of the coordinates
      // x + w then reaches INT32_MAX exactly, without overflowing.
      x = INT32_MAX - w;
      y = INT32_MIN;
    }
    if (extreme && k == 4) {
      r[static_cast<std::size_t>(i)] = {INT32_MIN, y, INT32_MAX, y + h};
      continue;
    }
    r[static_cast<std::size_t>(i)] = {x, y, x + w, y + h};
  }
  return r;
}

// Records every callback in order, so the two methods can be compared call for call. stop becomes
// true once stopAfter items have finished, and a negative stopAfter never stops.
struct Recorder : BoxReceiver {
  std::vector<std::pair<int, int>> pairs;
  std::vector<int> done;
  int stopAfter = -1;
  void found(int a, int b) override { pairs.push_back({a, b}); }
  void finished(int a) override { done.push_back(a); }
  bool stop() override { return stopAfter >= 0 && static_cast<int>(done.size()) >= stopAfter; }
};

}  // namespace

// All layouts use seed 17, so each run is repeatable. The bucket method must give the loop's exact
// sequence of pairs and finished calls, the same pairs from pairsAnyOrder once sorted, and
// identical query results.
TEST(BoxQuery, BucketsAnswerAsThePlainLoop) {
  struct Layout {
    const char* name;
    int n, span;
    bool extreme;
  };
  for (const Layout& L : {Layout{"dense", 3000, 400, false}, Layout{"sparse", 2000, 200000, false},
                          Layout{"extreme", 2000, 2000, true}, Layout{"tiny", 3, 10, false}}) {
    SCOPED_TRACE(L.name);
    std::mt19937 rng(17);
    std::vector<Rect> rects = randomRects(rng, L.n, L.span, L.extreme);
    std::vector<std::uint32_t> tags(rects.size());
    // Each item gets one of four single-bit tags. The mask 1|4 keeps two of them, so the masked
    // scans see part of the layout.
    for (auto& t : tags) t = 1u << (rng() % 4);
    BoxQuery loop(BoxQuery::Method::Loop), fast;
    loop.assign(rects, tags);
    fast.assign(rects, tags);
    for (Meets rule : {Meets::Closed, Meets::Open}) {
      for (std::uint32_t mask : {BoxQuery::kAllTags, 1u | 4u}) {
        Recorder a, b;
        loop.pairs(rule, mask, a);
        fast.pairs(rule, mask, b);
        EXPECT_EQ(a.pairs, b.pairs);
        EXPECT_EQ(a.done, b.done);
        std::vector<std::pair<int, int>> any;
        fast.pairsAnyOrder(rule, mask, [&](int x, int y) { any.push_back({x, y}); });
        std::sort(any.begin(), any.end());
        EXPECT_EQ(a.pairs, any);
        std::vector<int> qa, qb;
        for (int k = 0; k < 300; ++k) {
          const Rect probe = rects[1 + rng() % static_cast<unsigned>(L.n)];
          loop.query(probe, rule, mask, qa);
          fast.query(probe, rule, mask, qb);
          ASSERT_EQ(qa, qb) << k;
        }
      }
    }
    // stop ends the scan after the item it was asked for
    Recorder s;
    s.stopAfter = 2;
    // Stop is checked after each finished item, so the scan ends right after the second one.
    fast.pairs(Meets::Closed, BoxQuery::kAllTags, s);
    EXPECT_EQ(s.done.size(), std::min<std::size_t>(2, static_cast<std::size_t>(L.n)));
  }
}

// Moves 40 random items, adds item 5001 past the end, truncates to 4000, then adds 3000 more. The
// bucket method must agree with the loop after each step, including after settle rebuilds it.
TEST(BoxQuery, ChangedAndAddedItemsAreFoundBeforeAndAfterTheRebuild) {
  std::mt19937 rng(5);
  std::vector<Rect> rects = randomRects(rng, 5000, 3000, false);
  BoxQuery loop(BoxQuery::Method::Loop), fast;
  loop.assign(rects);
  fast.assign(rects);
  auto same = [&](const char* when) {
    std::vector<int> qa, qb;
    for (int k = 0; k < 200; ++k) {
      // Probes come from the loop's current rectangles, so they follow the changes.
      const Rect probe = loop.rect(1 + static_cast<int>(rng() % static_cast<unsigned>(loop.size())));
      loop.query(probe, Meets::Closed, BoxQuery::kAllTags, qa);
      fast.query(probe, Meets::Closed, BoxQuery::kAllTags, qb);
      ASSERT_EQ(qa, qb) << when << " " << k;
    }
  };
  for (int k = 0; k < 40; ++k) {
    const int p = 1 + static_cast<int>(rng() % 5000u);
    const Rect r{-900000 + k, 10, -899990 + k, 20};  // far outside the grid
    loop.set(p, r);
    fast.set(p, r);
  }
  loop.set(5001, {1, 1, 2, 2});
  fast.set(5001, {1, 1, 2, 2});
  same("changed");
  loop.truncate(4000);
  fast.truncate(4000);
  same("truncated");
  for (int p = 4001; p <= 7000; ++p) {
    const Rect r = rects[static_cast<std::size_t>(1 + rng() % 5000u)];
    loop.set(p, r);
    fast.set(p, r);
  }
  // settle must report true after the 3000 additions, and the queries are checked again
  // afterwards.
  EXPECT_TRUE(fast.settle());
  same("rebuilt");
}
