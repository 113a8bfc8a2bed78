/*
 * Keeps a copy of the box, label and R/L/C tables as the baseline of the next step. record
 * compares the live tables with that copy through diff, stores the differing entries both ways as
 * a Step, drops any undone steps, trims the oldest past depth_ and takes a new baseline. undo and
 * redo move done_ and call apply, which writes the stored entries back by position and marks
 * entries past the step's count deleted. Entry 0 of each copy stays unused, so positions match the
 * database's numbering from 1.
 */
#include "editor/EditHistory.h"

#include <algorithm>
#include <limits>

namespace quill {

namespace {

// what the user drew and kept, not marks of the moment
bool same(const LayoutBox& a, const LayoutBox& b) {
  // Only whether state is zero counts, so a box going between states 1 and 2 compares equal.
  return (a.state == 0) == (b.state == 0) && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
         a.layer == b.layer && a.unsalicided == b.unsalicided && a.value == b.value;
}
bool same(const LayoutLabel& a, const LayoutLabel& b) {
  // Active 1 and 2 compare alike. Checking that both or neither have a pwl table first lets the
  // return below dereference b.pwl whenever a.pwl is set.
  if ((a.active == 0) != (b.active == 0) || a.x != b.x || a.y != b.y || a.text != b.text || a.kind != b.kind ||
      a.level1 != b.level1 || a.level0 != b.level0 || a.param != b.param ||
      a.visibleInSimulation != b.visibleInSimulation || bool(a.pwl) != bool(b.pwl))
    return false;
  return !a.pwl || (a.pwl->count == b.pwl->count && a.pwl->time == b.pwl->time && a.pwl->code == b.pwl->code);
}
bool same(const RlcSymbol& a, const RlcSymbol& b) {
  return (a.active == 0) == (b.active == 0) && a.value == b.value && a.text == b.text && a.x1 == b.x1 &&
         a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.size == b.size && a.kind == b.kind;
}

bool live(const LayoutBox& b) { return b.state != 0; }
bool live(const LayoutLabel& l) { return l.active != 0; }
bool live(const RlcSymbol& r) { return r.active != 0; }

// differing entries of a table (entry 0 unused); counts the entries changed:
// those changed or deleted, or those added when more (a move that deletes
// and adds its boxes moved as many as it added)
template <class T, class Get>
int diff(const std::vector<T>& was, int count, Get get, std::vector<std::pair<int, T>>& old,
         std::vector<std::pair<int, T>>& now) {
  const int before = static_cast<int>(was.size()) - 1;
  int changed = 0, added = 0;
  // Runs to the end of the longer table, and an entry present on one side only gets a null pointer
  // on the other. Example: 5 entries before and 7 now, so p runs 1..7 and a is null at 6 and 7.
  for (int p = 1; p <= std::max(before, count); ++p) {
    const T* a = p <= before ? &was[static_cast<std::size_t>(p)] : nullptr;
    const T* b = p <= count ? &get(p) : nullptr;
    if (a && b && same(*a, *b)) continue;
    // an entry that is deleted on both sides of the table's end changed nothing
    if ((!a || !live(*a)) && (!b || !live(*b))) {
      if (a) old.emplace_back(p, *a);
      if (b) now.emplace_back(p, *b);
      continue;
    }
    if (a) old.emplace_back(p, *a);
    if (b) now.emplace_back(p, *b);
    // A live entry that differs counts as changed, and an absent or deleted one that is now live
    // counts as added. A move that deletes 3 boxes and appends 3 copies gives 3 and 3, so the max
    // reports 3, not 6.
    if (a && live(*a))
      ++changed;
    else
      ++added;
  }
  return std::max(changed, added);
}

// Half the int32 minimum leaves room to add a label count without overflow.
constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::min() / 2;

}  // namespace

void EditHistory::snapshot() {
  // resize(1) keeps entry 0 and drops the rest.
  boxes_.resize(1);
  boxes_.reserve(static_cast<std::size_t>(db_.boxCount()) + 1);
  for (int p = 1; p <= db_.boxCount(); ++p) boxes_.push_back(db_.box(p));
  labels_.resize(1);
  for (int p = 1; p <= db_.labelCount(); ++p) labels_.push_back(db_.label(p));
  rlcs_.resize(1);
  for (int p = 1; p <= db_.rlcCount(); ++p) rlcs_.push_back(db_.rlc(p));
  haveBaseline_ = true;
}

void EditHistory::checkpoint() { snapshot(); }

void EditHistory::clear() {
  steps_.clear();
  done_ = 0;
  snapshot();
}

bool EditHistory::record(const std::string& what) {
  // Without a baseline the call only takes one and reports no edit, so checkpoint or clear should
  // come before the first command.
  if (!haveBaseline_) {
    snapshot();
    return false;
  }
  const LayoutDatabase& db = db_;
  Step s;
  s.what = what;
  // before is the baseline count and after is the live count. apply uses them to mark entries past
  // the restored count deleted.
  s.b.before = static_cast<int>(boxes_.size()) - 1;
  s.b.after = db.boxCount();
  s.boxes = diff(boxes_, db.boxCount(), [&](int p) -> const LayoutBox& { return db.box(p); }, s.b.old, s.b.now);
  s.l.before = static_cast<int>(labels_.size()) - 1;
  s.l.after = db.labelCount();
  s.labels = diff(labels_, db.labelCount(), [&](int p) -> const LayoutLabel& { return db.label(p); }, s.l.old, s.l.now);
  s.r.before = static_cast<int>(rlcs_.size()) - 1;
  s.r.after = db.rlcCount();
  s.symbols = diff(rlcs_, db.rlcCount(), [&](int p) -> const RlcSymbol& { return db.rlc(p); }, s.r.old, s.r.now);
  const bool edited = s.boxes + s.labels + s.symbols > 0;
  if (edited) {
    // A new step after undos discards the undone steps, so redo is lost.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    steps_.push_back(std::move(s));
    // Past depth_ steps the oldest is dropped, and done_ then equals the size because every kept
    // step is done.
    if (steps_.size() > depth_) steps_.pop_front();
    done_ = steps_.size();
  }
  // The baseline moves even when no step is made, so mark-only changes never reach the next step.
  snapshot();
  return edited;
}

void EditHistory::apply(const Step& s, bool forward) {
  LayoutDatabase& db = db_;
  // boxes
  {
    const auto& put = forward ? s.b.now : s.b.old;
    const int count = forward ? s.b.after : s.b.before;
    // A position past the table's end is reached by appending blank boxes on a spare layer. If an
    // add fails, apply returns at once, leaving the rest of the step unapplied.
    for (const auto& [p, v] : put) {
      while (db.boxCount() < p)
        if (!db.addBox(0, 0, 0, 0, kSpareLayer)) return;
      db.box(p) = v;
    }
    // Tables never shrink, so entries past the restored count are only marked deleted.
    for (int p = count + 1; p <= db.boxCount(); ++p)
      if (db.box(p).state != 0) db.box(p).state = 0;
  }
  // labels: placeholders far away keep the table's positions while it grows
  {
    const auto& put = forward ? s.l.now : s.l.old;
    const int count = forward ? s.l.after : s.l.before;
    for (const auto& [p, v] : put) {
      while (db.labelCount() < p)
        if (!db.addLabel(kFar + db.labelCount(), kFar, "-")) return;
      db.label(p) = v;
    }
    for (int p = count + 1; p <= db.labelCount(); ++p) db.label(p).active = 0;
  }
  {
    const auto& put = forward ? s.r.now : s.r.old;
    const int count = forward ? s.r.after : s.r.before;
    for (const auto& [p, v] : put) {
      while (db.rlcCount() < p)
        if (!db.addRlc(kFar, kFar, kFar, kFar, kRlcResistor, "-", 1)) return;
      db.rlc(p) = v;
    }
    for (int p = count + 1; p <= db.rlcCount(); ++p) db.rlc(p).active = 0;
  }
  db.modified = true;
  db.extracted = false;
  db.undoKind = kUndoNone;  // the one-step undo's marks no longer fit the tables
  // The applied state becomes the baseline for the next record.
  snapshot();
}

std::string EditHistory::text(const Step& s) {
  auto n = [](int k, const char* one, const char* many) {
    return std::to_string(k) + " " + (k == 1 ? one : many);
  };
  std::string t = s.what;
  // Only the first nonzero count is named, in the order boxes, labels, symbols. A step of 2 boxes
  // and 1 label reads "move 2 boxes".
  if (s.boxes > 0) t += " " + n(s.boxes, "box", "boxes");
  else if (s.labels > 0) t += " " + n(s.labels, "label", "labels");
  else if (s.symbols > 0) t += " " + n(s.symbols, "symbol", "symbols");
  return t;
}

// The step the next undo would reverse is steps_[done_ - 1].
std::string EditHistory::undoText() const { return canUndo() ? text(steps_[done_ - 1]) : std::string(); }

std::string EditHistory::undo() {
  if (!canUndo()) return {};
  // The predecrement undoes steps_[done_ - 1] and leaves done_ at it for the next redo.
  const Step& s = steps_[--done_];
  apply(s, false);
  return "Undo: " + text(s);
}

std::string EditHistory::redo() {
  if (!canRedo()) return {};
  // The post-increment reapplies the first undone step.
  const Step& s = steps_[done_++];
  apply(s, true);
  return "Redo: " + text(s);
}

}  // namespace quill
