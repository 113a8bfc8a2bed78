// Undo and redo of many steps through the real editing commands: 110
// mixed operations (boxes drawn, cut, copied, moved, rotated, labels and
// symbols placed) undone one by one give the empty start back, redone give
// the end; each undo says what it undid.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "core/RuleFile.h"
#include "platform/MemorySurface.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "workbench/EditorModel.h"

using namespace quill;

namespace {
struct NoHelp : HelpOpener {
  bool open(const std::string&) override { return false; }
};

struct Editor {
  quill::testing::TestContext t;
  MemorySurface surface{400, 300};
  FrameWindow window;
  NoHelp help;
  EditorModel model{t.ctx, &surface, window, help};
  FrameController& f = model.frame();
  LayoutDatabase& db = t.ctx.db;
  Editor() {
    EXPECT_TRUE(loadRuleFile(t.ctx.tech, db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug));
    model.view().SetView(0, 0, 200, 150);
    f.boxMode();
  }
  PixelPoint px(int x, int y) { return {model.view().sx(x), model.view().sy(y)}; }
  void drag(PixelPoint a, PixelPoint b) {
    f.mouseDown(a, FrameController::Button::Left);
    f.mouseMove(b);
    f.mouseUp(b, FrameController::Button::Left);
    t.clock.advance(1000);  // past the cut's debounce
  }
  // what the user sees: the live entries in table order
  using Content = std::tuple<std::vector<std::tuple<int, int, int, int, int>>,
                             std::vector<std::tuple<int, int, std::string>>,
                             std::vector<std::tuple<int, int, std::string>>>;
  Content content() const {
    Content c;
    for (int i = 1; i <= db.boxCount(); ++i) {
      const LayoutBox& b = db.box(i);
      if (b.state != 0) std::get<0>(c).emplace_back(b.x1, b.y1, b.x2, b.y2, b.layer);
    }
    for (int i = 1; i <= db.labelCount(); ++i)
      if (db.label(i).active) std::get<1>(c).emplace_back(db.label(i).x, db.label(i).y, db.label(i).text);
    for (int i = 1; i <= db.rlcCount(); ++i)
      if (db.rlc(i).active) std::get<2>(c).emplace_back(db.rlc(i).x1, db.rlc(i).y1, db.rlc(i).text);
    return c;
  }
};
}  // namespace

TEST(Undo, AHundredMixedStepsUndoneGiveTheStartAndRedoneTheEnd) {
  Editor e;
  std::mt19937 rng(7);
  auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int layers[] = {kPoly, kMetal, kDiffn, kDiffp, kMetal2};
  std::vector<Editor::Content> after;  // the content after each recorded step
  after.push_back(e.content());
  int kinds[7] = {};
  for (int op = 0; e.f.history().steps() < 110 && op < 400; ++op) {
    const int kind = op < 20 ? 0 : coord(0, 6);
    const std::size_t stepsBefore = e.f.history().steps();
    switch (kind) {
      case 0: {  // a box
        e.db.currentLayer = layers[coord(0, 4)];
        e.f.boxMode();
        const int x = coord(0, 150), y = coord(0, 100);
        e.drag(e.px(x, y), e.px(x + coord(3, 30), y + coord(3, 30)));
        break;
      }
      case 1:  // cut an area
        e.f.execute(Command::Cut);
        {
          const int x = coord(0, 150), y = coord(0, 100);
          e.drag(e.px(x, y), e.px(x + coord(5, 40), y + coord(5, 40)));
        }
        break;
      case 2:  // copy an area somewhere else
      case 3: {  // move an area
        e.f.execute(kind == 2 ? Command::Copy : Command::MoveStretch);
        const int x = coord(0, 120), y = coord(0, 80);
        e.drag(e.px(x - 1, y - 1), e.px(x + 60, y + 60));  // around whole boxes
        if (e.f.mode() == kModeCopyTarget || e.f.mode() == kModeMoveTarget) {
          const PixelPoint to = e.px(x + coord(-20, 20), y + coord(-20, 20));
          e.f.mouseMove(to);
          e.f.mouseUp(to, FrameController::Button::Left);
        }
        e.f.keyPress(FrameKey::Escape);
        break;
      }
      case 4:  // rotate an area
        e.f.execute(Command::Rotate90);
        {
          const int x = coord(0, 120), y = coord(0, 80);
          e.drag(e.px(x, y), e.px(x + 50, y + 50));
        }
        break;
      case 5:  // a label, from the label window (outside any gesture)
        e.db.addLabel(coord(0, 200), coord(0, 150), "n" + std::to_string(op));
        e.db.modified = true;
        break;
      case 6:  // a virtual resistor, from its window
        e.db.addRlc(coord(0, 150), coord(0, 100), 0, 0, kRlcResistor, "r" + std::to_string(op), 1);
        break;
    }
    ++kinds[kind];
    // what a window did is a step of its own, closed by the next command
    e.f.execute(Command::UnselectAll);
    if (e.f.history().steps() > stepsBefore) after.push_back(e.content());
  }
  e.f.boxMode();
  for (int k = 0; k < 7; ++k) EXPECT_GT(kinds[k], 0) << k;
  ASSERT_EQ(after.size(), 111u);
  ASSERT_EQ(e.f.history().steps(), after.size() - 1);

  // undo everything, one step at a time
  for (std::size_t i = after.size() - 1; i > 0; --i) {
    ASSERT_TRUE(e.f.enabled(Command::Undo)) << i;
    e.f.execute(Command::Undo);
    EXPECT_EQ(e.t.status.text(StatusMessage::Main).rfind("Undo: ", 0), 0u);
    ASSERT_EQ(e.content(), after[i - 1]) << "after undoing step " << i;
  }
  EXPECT_FALSE(e.f.history().canUndo());
  // and again
  for (std::size_t i = 1; i < after.size(); ++i) {
    ASSERT_TRUE(e.f.enabled(Command::Redo));
    e.f.execute(Command::Redo);
    ASSERT_EQ(e.content(), after[i]) << "after redoing step " << i;
  }
  EXPECT_FALSE(e.f.enabled(Command::Redo));
}

TEST(Undo, SaysWhatItUndidAndANewStepDropsTheRedo) {
  Editor e;
  e.db.currentLayer = kMetal;
  for (int i = 0; i < 3; ++i) e.drag(e.px(10 + 20 * i, 10), e.px(20 + 20 * i, 20));
  EXPECT_EQ(e.f.history().undoText(), "draw 1 box");
  e.f.execute(Command::MoveStretch);
  e.drag(e.px(5, 5), e.px(75, 25));
  ASSERT_EQ(e.f.mode(), kModeMoveTarget);
  e.f.mouseMove(e.px(5, 45));
  e.f.mouseUp(e.px(5, 45), FrameController::Button::Left);
  e.f.execute(Command::Undo);
  EXPECT_EQ(e.t.status.text(StatusMessage::Main), "Undo: move 3 boxes");
  e.f.execute(Command::Undo);
  EXPECT_EQ(e.t.status.text(StatusMessage::Main), "Undo: draw 1 box");
  e.f.execute(Command::Redo);
  EXPECT_EQ(e.t.status.text(StatusMessage::Main), "Redo: draw 1 box");
  // a new step: what was undone cannot come back
  e.f.boxMode();
  e.drag(e.px(100, 100), e.px(110, 110));
  EXPECT_FALSE(e.f.enabled(Command::Redo));
  // a new layout forgets the steps
  e.db.modified = false;  // nothing to ask
  e.f.newLayout();
  EXPECT_FALSE(e.f.enabled(Command::Undo));
}
