// Undo and redo of many steps. A step is what one command or gesture did
// to the tables (boxes, labels, R/L/C symbols): the entries that differ
// between the tables before and after it, both ways, so a step is as large
// as its change and not as large as the layout. Tables never shrink on an
// undo or redo: entries a step had not yet are marked deleted, as the
// one-step undo of the editing operations does. Selection marks, node
// numbers and colours are not edits and make no step.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/LayoutDatabase.h"

namespace quill {

class EditHistory {
 public:
  explicit EditHistory(LayoutDatabase& db, std::size_t depth = 200) : db_(db), depth_(depth) {}

  // the tables as they stand are where the next step starts
  void checkpoint();
  // closes a step named `what` ("move", "draw"): true when the tables
  // differ from where it started (then redo is lost)
  bool record(const std::string& what);
  // forgets every step (a new layout)
  void clear();

  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < steps_.size(); }
  // "Undo: move 3 boxes"; empty when there is nothing to undo
  std::string undo();
  // "Redo: move 3 boxes"; empty when there is nothing to redo
  std::string redo();
  // the text the next undo or redo would give, without "Undo: "
  std::string undoText() const;
  std::size_t steps() const { return steps_.size(); }

 private:
  template <class T>
  struct TableDiff {
    int before = 0, after = 0;                // entry counts
    std::vector<std::pair<int, T>> old, now;  // differing entries, both ways
    bool empty() const { return old.empty() && now.empty() && before == after; }
  };
  struct Step {
    std::string what;
    int boxes = 0, labels = 0, symbols = 0;  // entries changed
    TableDiff<LayoutBox> b;
    TableDiff<LayoutLabel> l;
    TableDiff<RlcSymbol> r;
  };
  void snapshot();
  void apply(const Step& s, bool forward);
  static std::string text(const Step& s);

  LayoutDatabase& db_;
  std::size_t depth_;
  std::deque<Step> steps_;
  std::size_t done_ = 0;  // steps_[0, done_) are done, the rest undone
  std::vector<LayoutBox> boxes_;
  std::vector<LayoutLabel> labels_;
  std::vector<RlcSymbol> rlcs_;
  bool haveBaseline_ = false;
};

}  // namespace quill
