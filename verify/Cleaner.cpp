#include "verify/Cleaner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/BoxQuery.h"
#include "core/Text.h"

namespace quill {

bool cleanedLayer(int layer) {
  switch (layer) {
    case kOption: case kContact: case kPoly2: case kVia: case kVia2: case kVia3: case kVia4: case kVia5:
      return false;
    default:
      return layer >= 2 && layer <= kLayerCount;
  }
}

namespace {

const char* const kCleaning[8] = {"Cleaning ", "cLeaning ", "clEaning ", "cleAning ",
                                  "cleaNing ", "cleanIng ", "cleaniNg ", "cleaninG "};

void showProgress(const LayoutDatabase& db, StatusMessage& st, int counter, const std::array<bool, kLayerCount + 1>& dirty) {
  std::string t = kCleaning[counter % 8];
  t += " (" + std::to_string(db.boxCount()) + " boxes) ";
  for (int l = 1; l <= kLayerCount; ++l)
    if (dirty[static_cast<std::size_t>(l)]) t += "," + db.layers[l].name;
  st.progress(StatusMessage::Main, t);
}

// with one side pair equal, a closed touch is a shared full side or an overlap
bool touch(const LayoutBox& p, const LayoutBox& q) { return touchesClosed(rectOf(p), rectOf(q)); }
bool interiorsOverlap(const LayoutBox& p, const LayoutBox& q) { return overlapsOpen(rectOf(p), rectOf(q)); }

// merges q into p when they share a full side; true when it did
bool mergePair(LayoutDatabase& db, int p, int q) {
  const LayoutBox& P = static_cast<const LayoutDatabase&>(db).box(p);
  const LayoutBox& Q = static_cast<const LayoutDatabase&>(db).box(q);
  if (P.x1 == Q.x1 && P.x2 == Q.x2 && touch(P, Q)) {
    LayoutBox& w = db.box(p);
    w.y1 = std::min(P.y1, Q.y1);
    w.y2 = std::max(P.y2, Q.y2);
    db.box(q).state = 0;
    return true;
  }
  if (P.y1 == Q.y1 && P.y2 == Q.y2 && touch(P, Q)) {
    LayoutBox& w = db.box(p);
    w.x1 = std::min(P.x1, Q.x1);
    w.x2 = std::max(P.x2, Q.x2);
    db.box(q).state = 0;
    return true;
  }
  return false;
}

void addPiece(LayoutDatabase& db, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int layer) {
  if (x1 < x2 && y1 < y2) db.addBox(x1, y1, x2, y2, layer);
}

// resolves the overlap of p and q (interiors overlap); true when p was deleted
bool splitPair(LayoutDatabase& db, int p, int q) {
  const LayoutBox P = static_cast<const LayoutDatabase&>(db).box(p);
  const LayoutBox Q = static_cast<const LayoutDatabase&>(db).box(q);
  const int layer = P.layer;
  if (P.x1 == Q.x1 && P.y1 == Q.y1 && P.x2 == Q.x2 && P.y2 == Q.y2) {
    db.box(q).state = 0;
    return false;
  }
  // the box whose x range lies within the other's keeps what lies above and
  // below it, top first
  auto aboveBelow = [&](int dead, const LayoutBox& d, const LayoutBox& k) {
    db.box(dead).state = 0;
    addPiece(db, d.x1, k.y2, d.x2, d.y2, layer);
    addPiece(db, d.x1, d.y1, d.x2, k.y1, layer);
  };
  // likewise right and left for y ranges, right first
  auto rightLeft = [&](int dead, const LayoutBox& d, const LayoutBox& k) {
    db.box(dead).state = 0;
    addPiece(db, k.x2, d.y1, d.x2, d.y2, layer);
    addPiece(db, d.x1, d.y1, k.x1, d.y2, layer);
  };
  if (Q.x1 <= P.x1 && P.x2 <= Q.x2) {
    aboveBelow(p, P, Q);
    return true;
  }
  if (P.x1 <= Q.x1 && Q.x2 <= P.x2) {
    aboveBelow(q, Q, P);
    return false;
  }
  if (Q.y1 <= P.y1 && P.y2 <= Q.y2) {
    rightLeft(p, P, Q);
    return true;
  }
  if (P.y1 <= Q.y1 && Q.y2 <= P.y2) {
    rightLeft(q, Q, P);
    return false;
  }
  // p becomes the pieces around the intersection: left and right strips of
  // its full height, bottom and top between them
  const std::int32_t ox1 = std::max(P.x1, Q.x1), oy1 = std::max(P.y1, Q.y1);
  const std::int32_t ox2 = std::min(P.x2, Q.x2), oy2 = std::min(P.y2, Q.y2);
  db.box(p).state = 0;
  addPiece(db, P.x1, P.y1, ox1, P.y2, layer);
  addPiece(db, ox1, P.y1, ox2, oy1, layer);
  addPiece(db, ox1, oy2, ox2, P.y2, layer);
  addPiece(db, ox2, P.y1, P.x2, P.y2, layer);
  return true;
}

template <class MergeLayer, class SplitLayer>
CleanResult runCleaner(LayoutDatabase& db, int mode, StatusMessage& st, int maxIterations, MergeLayer merge,
                       SplitLayer split) {
  CleanResult r;
  db.compactBoxes();
  r.boxesBefore = db.boxCount();
  std::array<bool, kLayerCount + 1> dirty{};
  for (int l = 1; l <= kLayerCount; ++l) dirty[static_cast<std::size_t>(l)] = cleanedLayer(l);
  LayoutDatabase::BulkAdd bulk(db);
  int counter = 0;
  auto stop = [&] {
    if (st.stopRequested()) r.aborted = true;
    return r.aborted;
  };

  if (mode == kCleanAll || mode == kCleanMergeOnly) {
    bool changed = true;
    for (int pass = 0; changed && !stop() && pass <= maxIterations; ++pass) {
      changed = false;
      db.sortByLayer();
      for (int l = 1; l <= kLayerCount; ++l) {
        if (!dirty[static_cast<std::size_t>(l)]) continue;
        dirty[static_cast<std::size_t>(l)] = false;
        if (merge(db, l)) {
          dirty[static_cast<std::size_t>(l)] = true;
          changed = true;
        }
      }
      db.compactBoxes();
      ++counter;
      showProgress(db, st, counter, dirty);
    }
  }
  if (mode == kCleanAll || mode == kCleanOverlapOnly) {
    // every cleaned layer again: merging leaves them all clean
    for (int l = 1; l <= kLayerCount; ++l) dirty[static_cast<std::size_t>(l)] = cleanedLayer(l);
    bool changed = true;
    for (int pass = 0; changed && !stop() && pass <= maxIterations; ++pass) {
      changed = false;
      showProgress(db, st, counter, dirty);
      db.sortByLayer();
      for (int l = 1; l <= kLayerCount; ++l) {
        if (!dirty[static_cast<std::size_t>(l)]) continue;
        dirty[static_cast<std::size_t>(l)] = false;
        if (split(db, l)) {
          dirty[static_cast<std::size_t>(l)] = true;
          changed = true;
        }
      }
      db.compactBoxes();
      ++counter;
    }
  }
  r.iterations = counter;
  r.boxesAfter = db.boxCount();
  return r;
}

bool live(const LayoutDatabase& db, int p) { return db.box(p).state != 0; }

bool mergeLayerReference(LayoutDatabase& db, int l) {
  bool any = false;
  const int first = db.firstOfLayer(l), last = db.lastOfLayer(l);
  for (int p = first; p <= last && p > 0; ++p) {
    if (!live(db, p)) continue;
    for (int q = p + 1; q <= last; ++q)
      if (live(db, q) && mergePair(db, p, q)) any = true;
  }
  return any;
}

bool splitLayerReference(LayoutDatabase& db, int l) {
  bool any = false;
  const int first = db.firstOfLayer(l), last = db.lastOfLayer(l);
  for (int p = first; p <= last && p > 0; ++p) {
    if (!live(db, p)) continue;
    for (int q = p + 1; q <= last; ++q) {
      const LayoutDatabase& c = db;
      if (!live(db, q) || !interiorsOverlap(c.box(p), c.box(q))) continue;
      any = true;
      if (splitPair(db, p, q)) break;  // once p is gone its loop ends
    }
  }
  return any;
}

// The same loops with the candidates of each p looked up instead of scanned.
// Merging: q must share p's current x pair or y pair; the two candidate
// lists are walked in table order, so the merges happen in the same order.
bool mergeLayerFast(LayoutDatabase& db, int l) {
  const int first = db.firstOfLayer(l), last = db.lastOfLayer(l);
  if (last < first || last <= 0) return false;
  auto key = [](std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
  };
  std::unordered_map<std::uint64_t, std::vector<int>> byX, byY;  // positions ascending
  byX.reserve(static_cast<std::size_t>(last - first + 1));
  byY.reserve(static_cast<std::size_t>(last - first + 1));
  const LayoutDatabase& c = db;
  for (int p = first; p <= last; ++p) {
    const LayoutBox& b = c.box(p);
    if (b.state == 0) continue;
    byX[key(b.x1, b.x2)].push_back(p);
    byY[key(b.y1, b.y2)].push_back(p);
  }
  bool any = false;
  for (int p = first; p <= last; ++p) {
    if (!live(db, p)) continue;
    int from = p + 1;
    for (;;) {
      const LayoutBox& P = c.box(p);
      const std::vector<int>* lx = nullptr;
      const std::vector<int>* ly = nullptr;
      if (auto it = byX.find(key(P.x1, P.x2)); it != byX.end()) lx = &it->second;
      if (auto it = byY.find(key(P.y1, P.y2)); it != byY.end()) ly = &it->second;
      // the first q >= from, in table order, that merges
      auto ix = lx ? std::lower_bound(lx->begin(), lx->end(), from) : std::vector<int>::const_iterator{};
      auto iy = ly ? std::lower_bound(ly->begin(), ly->end(), from) : std::vector<int>::const_iterator{};
      int found = 0;
      while (true) {
        int qx = (lx && ix != lx->end()) ? *ix : last + 1;
        int qy = (ly && iy != ly->end()) ? *iy : last + 1;
        int q = std::min(qx, qy);
        if (q > last) break;
        if (qx == q) ++ix;
        if (qy == q) ++iy;
        if (q != p && live(db, q) && ((P.x1 == c.box(q).x1 && P.x2 == c.box(q).x2 && touch(P, c.box(q))) ||
                                      (P.y1 == c.box(q).y1 && P.y2 == c.box(q).y2 && touch(P, c.box(q))))) {
          found = q;
          break;
        }
      }
      if (!found) break;
      mergePair(db, p, found);
      any = true;
      from = found + 1;
    }
  }
  return any;
}

// Overlap removal: each p meets the boxes whose interiors overlap it, as
// the box query's pair scan tells them, in table order. Splitting only
// deletes boxes of the layer and adds pieces beyond it, so the rectangles
// the query holds stay true; deleted ones are skipped here.
bool splitLayerFast(LayoutDatabase& db, int l) {
  const int first = db.firstOfLayer(l), last = db.lastOfLayer(l);
  if (last < first || last <= 0) return false;
  const LayoutDatabase& c = db;
  const int n = last - first + 1;
  std::vector<Rect> rects(static_cast<std::size_t>(n) + 1);
  std::vector<std::uint32_t> tags(static_cast<std::size_t>(n) + 1, 0);
  for (int p = first; p <= last; ++p) {
    rects[static_cast<std::size_t>(p - first + 1)] = rectOf(c.box(p));
    tags[static_cast<std::size_t>(p - first + 1)] = c.box(p).state != 0 ? 1 : 0;
  }
  BoxQuery query;
  query.assign(std::move(rects), std::move(tags));
  struct Split final : BoxReceiver {
    LayoutDatabase& db;
    int offset;
    bool any = false;
    Split(LayoutDatabase& d, int o) : db(d), offset(o) {}
    void found(int a, int b) override {
      const int p = a + offset, q = b + offset;
      const LayoutDatabase& c = db;
      if (!live(db, p) || !live(db, q) || !interiorsOverlap(c.box(p), c.box(q))) return;
      any = true;
      splitPair(db, p, q);  // a deleted p ends its pairs through live()
    }
  } split(db, first - 1);
  query.pairs(Meets::Open, 1, split);
  return split.any;
}

}  // namespace

CleanResult cleanLayoutReference(LayoutDatabase& db, int mode, StatusMessage& status, int maxIterations) {
  return runCleaner(db, mode, status, maxIterations, mergeLayerReference, splitLayerReference);
}

CleanResult cleanLayout(LayoutDatabase& db, int mode, StatusMessage& status, int maxIterations) {
  return runCleaner(db, mode, status, maxIterations, mergeLayerFast, splitLayerFast);
}

CleanResult cleanLayoutCommand(LayoutDatabase& db, StatusMessage& status) {
  status.write(StatusMessage::Main, "Start removing redundant and overlap boxes...");
  status.clearStop();
  CleanResult r = cleanLayout(db, kCleanAll, status);
  db.sortByLayer();
  if (r.boxesAfter == r.boxesBefore) {
    status.write(StatusMessage::Main, "No redundant box in the layout");
  } else {
    const double pct = r.boxesBefore ? std::abs(100.0 * (r.boxesBefore - r.boxesAfter) / r.boxesBefore) : 0.0;
    status.write(StatusMessage::Main,
                 "Quillmere removed redundant and overlaping boxes (" + F(pct, 4, 2) + "% removed)");
    db.modified = true;
  }
  return r;
}

}  // namespace quill
