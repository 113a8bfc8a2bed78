/*
 * Keeps the layout's boxes, labels, RLC symbols and nodes in tables whose entry 0 is a
 * placeholder, so positions count from 1 and 0 means none. Adds set lastError; while
 * drawImmediately holds, they also notify the observer, and adding a box widens the bounding box.
 * BulkAdd switches this off for a batch and sends one bulkChanged at the end. Entries die by
 * having state or active set to 0. The compact methods then move live entries from the end into
 * the holes, so they call positionsMoved before positions change. sortByLayer groups boxes by
 * layer and records each layer's first and last position.
 */
#include "core/LayoutDatabase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Text.h"

namespace quill {

// Gives the copy its own PwlTable rather than sharing the source's, and returns early on
// self-assignment.
LayoutLabel& LayoutLabel::operator=(const LayoutLabel& o) {
  if (this == &o) return *this;
  x = o.x; y = o.y; text = o.text; active = o.active;
  visibleInSimulation = o.visibleInSimulation; kind = o.kind; node = o.node;
  listIndex = o.listIndex; level1 = o.level1; level0 = o.level0; param = o.param;
  pwl = o.pwl ? std::make_unique<PwlTable>(*o.pwl) : nullptr;
  return *this;
}

// layerFirst_ 1 with layerLast_ -1 marks every layer as an empty range until sortByLayer runs.
LayoutDatabase::LayoutDatabase() {
  boxes_.resize(1);
  labels_.resize(1);
  rlcs_.resize(1);
  resetNodes();
  layerFirst_.fill(1);
  layerLast_.fill(-1);
}

// Records the table sizes at this moment, so an undo of this kind can tell the entries added after
// the marks.
void LayoutDatabase::setUndoMarks(int kind) {
  undoKind = kind;
  undoBoxMark = boxCount();
  undoLabelMark = labelCount();
  undoRlcMark = rlcCount();
}

// Returns the new 1-based position, or 0 with lastError set when the table is full. Corners are
// ordered and an invalid layer becomes kSpareLayer; for example, addBox(10, 5, 2, 8, 99) stores x
// 2..10, y 5..8 on the spare layer.
int LayoutDatabase::addBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int layer) {
  if (boxCount() >= kMaxBoxes) {
    lastError = kErrBoxTableFull;
    return 0;
  }
  // past a small layout, take the whole table at once: growing it copies
  // every box several times, and untouched pages of a large block cost nothing
  if (boxes_.size() == boxes_.capacity() && boxes_.size() >= 4096) boxes_.reserve(kMaxBoxes + 1);
  LayoutBox b;
  b.x1 = std::min(x1, x2);
  b.x2 = std::max(x1, x2);
  b.y1 = std::min(y1, y2);
  b.y2 = std::max(y1, y2);
  b.layer = static_cast<std::uint8_t>(LayerTable::validIndex(layer) ? layer : kSpareLayer);
  boxes_.push_back(b);
  lastError = kOk;
  int pos = boxCount();
  noteBoxChange(pos, pos);
  // With drawImmediately off, the bounding box is left as it is; computeBoundingBox rebuilds it
  // from every live entry.
  if (drawImmediately) {
    widenBoundingBox(boxes_.back());
    if (observer_) observer_->boxAdded(*this, pos);
  }
  return pos;
}

// Only active labels count, so a dead label at the same point does not block a new one.
int LayoutDatabase::labelAt(std::int32_t x, std::int32_t y) const {
  for (int i = 1; i <= labelCount(); ++i) {
    const LayoutLabel& l = labels_[static_cast<std::size_t>(i)];
    if (l.active && l.x == x && l.y == y) return i;
  }
  return 0;
}

// Empty text or an occupied point returns 0 with lastError kOk, so only a full table is reported
// as an error.
int LayoutDatabase::addLabel(std::int32_t x, std::int32_t y, std::string_view text) {
  lastError = kOk;
  if (text.empty() || labelAt(x, y) != 0) return 0;
  if (labelCount() >= kMaxLabels) {
    lastError = kErrTableFull;
    return 0;
  }
  LayoutLabel l;
  l.x = x;
  l.y = y;
  l.text = cutText(text);
  labels_.push_back(std::move(l));
  int pos = labelCount();
  if (drawImmediately && observer_) observer_->labelAdded(*this, pos);
  return pos;
}

int LayoutDatabase::addLabel(std::int32_t x, std::int32_t y, std::string_view text, int kind, double vdd,
                             double hvdd) {
  int pos = addLabel(x, y, text);
  if (pos == 0) return 0;
  LayoutLabel& l = label(pos);
  l.kind = static_cast<std::uint8_t>(kind);
  // level1 holds hvdd/vdd in thousandths: vdd 5 and hvdd 12 give 2400. Zero vdd, or a ratio that
  // cannot be rounded into 32 bits, gives 1000.
  if (kind == kLabelHighSupply) {
    double ratio = vdd != 0 ? 1000.0 * hvdd / vdd : 1000.0;
    l.level1 = roundToInt32(ratio).value_or(1000);
  }
  return pos;
}

// Copies the simulation properties but not position, text, node or listIndex. A PWL table is
// created only when the target has none; an existing target table is kept unchanged.
void LayoutDatabase::copyLabelProperties(int from, int to) {
  if (from < 1 || from > labelCount() || to < 1 || to > labelCount() || from == to) return;
  const LayoutLabel& s = label(from);
  LayoutLabel& d = label(to);
  d.active = s.active;
  d.visibleInSimulation = s.visibleInSimulation;
  d.kind = s.kind;
  d.level1 = s.level1;
  d.level0 = s.level0;
  d.param = s.param;
  if (d.kind == kLabelPwl && !d.pwl) {
    d.pwl = std::make_unique<PwlTable>();
    if (s.pwl) *d.pwl = *s.pwl;
  }
}

int LayoutDatabase::addRlc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int kind,
                           std::string_view text, std::int32_t size) {
  lastError = kOk;
  if (text.empty()) return 0;
  if (rlcCount() >= kMaxRlc) {
    lastError = kErrTableFull;
    return 0;
  }
  setUndoMarks(kUndoRemoveAdded);
  RlcSymbol r;
  r.x1 = x1; r.y1 = y1; r.x2 = x2; r.y2 = y2;
  r.kind = static_cast<std::uint8_t>(kind >= 0 && kind <= 2 ? kind : kRlcCapacitor);
  r.text = cutText(text);
  r.size = size;
  rlcs_.push_back(std::move(r));
  int pos = rlcCount();
  if (drawImmediately && observer_) observer_->rlcAdded(*this, pos);
  return pos;
}

// A full table returns -1, not 0. An unnamed node gets "N" and its index, such as N7.
int LayoutDatabase::addNode(std::string_view name) {
  if (highestNode() >= kMaxNodeIndex) {
    lastError = kErrNodeTableFull;
    return -1;
  }
  lastError = kOk;
  nodeBaseRecord n;
  int index = highestNode() + 1;
  if (name.empty()) {
    n.name = "N";
    n.name += std::to_string(index);
  } else {
    n.name = cutText(name);
  }
  nodes_.push_back(std::move(n));
  return index;
}

// The two supply nodes always come first, vss then vdd.
void LayoutDatabase::resetNodes() {
  nodes_.clear();
  nodes_.push_back({"vss", 2});
  nodes_.push_back({"vdd", 0});
}

// Two cursors: the last live entries fill the earliest holes.
template <class T, class IsDead, class Kill>
static void compactTable(std::vector<T>& table, IsDead dead, Kill kill) {
  // Live entries do not keep their order. With entries A, dead, B, dead, the high cursor skips to
  // B, B moves into slot 2 and slot 3 is killed. The table ends as placeholder, A, B.
  int count = static_cast<int>(table.size()) - 1;
  if (count <= 0) return;
  int low = 1, high = count;
  while (low < high) {
    while (high > low && dead(table[static_cast<std::size_t>(high)])) --high;
    while (low < high && !dead(table[static_cast<std::size_t>(low)])) ++low;
    if (low < high) {
      table[static_cast<std::size_t>(low)] = std::move(table[static_cast<std::size_t>(high)]);
      kill(table[static_cast<std::size_t>(high)]);
      --high;
    }
  }
  int n = low;
  // When every entry is dead, low stays at 1 on a dead entry, so only the placeholder remains.
  if (n == 1 && dead(table[1])) n = 0;
  table.resize(static_cast<std::size_t>(n) + 1);
}

// Boxes with no area, such as one with x1 equal to x2, are killed first and removed with the rest.
void LayoutDatabase::compactBoxes() {
  noteBoxChange(1, boxCount());
  positionsMoved();
  for (std::size_t i = 1; i < boxes_.size(); ++i) {
    LayoutBox& b = boxes_[i];
    if (b.x1 >= b.x2 || b.y1 >= b.y2) b.state = 0;
  }
  compactTable(boxes_, [](const LayoutBox& b) { return b.state == 0; }, [](LayoutBox& b) { b.state = 0; });
}

void LayoutDatabase::compactLabels() {
  positionsMoved();
  // The kill step drops the moved-from slot's PWL table, so a table is not left behind in a
  // removed slot.
  compactTable(labels_, [](const LayoutLabel& l) { return l.active == 0; },
               [](LayoutLabel& l) { l.active = 0; l.pwl.reset(); });
}

// Compacts labels and RLC symbols but not boxes. It then resets the node table, sets every box's
// node to -1 and clears extracted, so node numbers from an earlier extraction no longer apply.
void LayoutDatabase::compactAll() {
  compactLabels();
  positionsMoved();
  compactTable(rlcs_, [](const RlcSymbol& r) { return r.active == 0; }, [](RlcSymbol& r) { r.active = 0; });
  resetNodes();
  for (std::size_t i = 1; i < boxes_.size(); ++i) boxes_[i].node = -1;
  extracted = false;
}

void LayoutDatabase::clear() {
  // Reported before the boxes are dropped, while the old range still exists.
  noteBoxChange(1, boxCount());
  positionsMoved();
  boxes_.resize(1);
  labels_.resize(1);
  rlcs_.resize(1);
  resetNodes();
  modified = false;
  extracted = false;
  layerFirst_.fill(1);
  layerLast_.fill(-1);
}

// An RLC symbol counts as 40 by 10 from its x1, y1 corner, whatever its x2 and y2. An empty layout
// gets the default box -15..50, and results are clamped to the 32-bit range.
void LayoutDatabase::computeBoundingBox() {
  // 64-bit accumulators: coordinates beyond any start value still count
  std::int64_t xmin = std::numeric_limits<std::int64_t>::max(), ymin = xmin;
  std::int64_t xmax = std::numeric_limits<std::int64_t>::min(), ymax = xmax;
  bool found = false;
  for (std::size_t i = 1; i < boxes_.size(); ++i) {
    const LayoutBox& b = boxes_[i];
    if (b.state == 0) continue;
    found = true;
    xmin = std::min<std::int64_t>(xmin, b.x1);
    ymin = std::min<std::int64_t>(ymin, b.y1);
    xmax = std::max<std::int64_t>(xmax, b.x2);
    ymax = std::max<std::int64_t>(ymax, b.y2);
  }
  for (std::size_t i = 1; i < labels_.size(); ++i) {
    const LayoutLabel& l = labels_[i];
    if (!l.active) continue;
    found = true;
    xmin = std::min<std::int64_t>(xmin, l.x);
    ymin = std::min<std::int64_t>(ymin, l.y);
    xmax = std::max<std::int64_t>(xmax, l.x);
    ymax = std::max<std::int64_t>(ymax, l.y);
  }
  for (std::size_t i = 1; i < rlcs_.size(); ++i) {
    const RlcSymbol& r = rlcs_[i];
    if (!r.active) continue;
    found = true;
    xmin = std::min<std::int64_t>(xmin, r.x1);
    ymin = std::min<std::int64_t>(ymin, r.y1);
    xmax = std::max<std::int64_t>(xmax, std::int64_t{r.x1} + 40);
    ymax = std::max<std::int64_t>(ymax, std::int64_t{r.y1} + 10);
  }
  if (!found) {
    bbox_ = {-15, -15, 50, 50};
    return;
  }
  auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  bbox_ = {clamp32(xmin), clamp32(ymin), clamp32(xmax), clamp32(ymax)};
}

// Only grows the box and never shrinks it, so a tight box after deletions takes
// computeBoundingBox.
void LayoutDatabase::widenBoundingBox(const LayoutBox& b) {
  if (b.state == 0) return;
  bbox_.x1 = std::min(bbox_.x1, b.x1);
  bbox_.y1 = std::min(bbox_.y1, b.y1);
  bbox_.x2 = std::max(bbox_.x2, b.x2);
  bbox_.y2 = std::max(bbox_.y2, b.y2);
}

// Pass i partitions the boxes from a onward, moving those with layer i or below ahead of the rest.
// For layers 3, 1, 3, 2 the passes give 1, 3, 3, 2, then 1, 2, 3, 3. The resulting ranges are
// layer 1 at 1..1, layer 2 at 2..2 and layer 3 at 3..4. The order within a layer is not kept.
void LayoutDatabase::sortByLayer() {
  const int n = boxCount();
  noteBoxChange(1, n);
  positionsMoved();
  std::array<int, kLayerCount + 2> present{};
  for (int p = 1; p <= n; ++p) {
    int l = boxes_[static_cast<std::size_t>(p)].layer;
    if (l >= 1 && l <= kLayerCount) ++present[static_cast<std::size_t>(l)];
  }
  LayoutBox* b = boxes_.data();
  int a = 1;
  for (int i = 1; i <= kLayerCount; ++i) {
    layerFirst_[static_cast<std::size_t>(i)] = a;
    layerLast_[static_cast<std::size_t>(i)] = -1;
    // a pass over a layer without boxes swaps nothing
    if (present[static_cast<std::size_t>(i)] == 0) continue;
    int j = a, k = n;
    for (;;) {
      while (j <= n && b[j].layer <= i) ++j;
      if (j - 1 >= 1 && b[j - 1].layer == i) layerLast_[static_cast<std::size_t>(i)] = j - 1;
      while (k > j && b[k].layer > i) --k;
      if (j < k) {
        std::swap(b[j], b[k]);
      } else {
        break;
      }
    }
    // a moves past the last box of layer i; for an empty layer it stays, so that layer's first
    // position equals the next layer's.
    a = std::max(a, layerLast_[static_cast<std::size_t>(i)] + 1);
  }
}

// Closed rule: a box meeting the window only along an edge or at a corner counts.
bool LayoutDatabase::boxIntersects(int pos, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax,
                                   std::int32_t ymax) const {
  return touchesClosed(rectOf(box(pos)), Rect{xmin, ymin, xmax, ymax});
}

bool LayoutDatabase::boxInside(int pos, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax,
                               std::int32_t ymax) const {
  return insideClosed(rectOf(box(pos)), Rect{xmin, ymin, xmax, ymax});
}

// out is left unchanged when false. Boxes that only share an edge give a zero-width result; for
// example, x 0..10 and 10..20 give x1 = x2 = 10.
bool LayoutDatabase::overlap(int a, int b, Rect& out) const {
  const LayoutBox& p = box(a);
  const LayoutBox& q = box(b);
  if (p.state == 0 || q.state == 0) return false;
  if (!touchesClosed(rectOf(p), rectOf(q))) return false;
  out = intersection(rectOf(p), rectOf(q));
  return true;
}

// Adds inside the scope skip the bounding-box widening and the per-entry observer calls.
LayoutDatabase::BulkAdd::BulkAdd(LayoutDatabase& db) : db_(db), saved_(db.drawImmediately) {
  db_.drawImmediately = false;
}

// bulkChanged is sent only if drawing was on when the scope began, so with nested BulkAdd only the
// outermost one notifies.
LayoutDatabase::BulkAdd::~BulkAdd() {
  db_.drawImmediately = saved_;
  if (saved_ && db_.observer_) db_.observer_->bulkChanged(db_);
}

}  // namespace quill
