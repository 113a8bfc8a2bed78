/*
 * Runs the editing commands end to end through FrameController's mouse gestures on a fake view,
 * checking a drawn box, its copy and undo, and escape during a move. The fixture wires the test
 * context, fake view, window, a help opener that finds nothing, the controller, EditOperations and
 * EditingCommands. It also supplies lambda-based gesture helpers and a live-box counter per layer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "testing/TestFiles.h"
#include "editor/EditHandlers.h"
#include "editor/tests/ToolFixture.h"
#include "platform/MemorySurface.h"

using namespace quill;

namespace {
using View = quill::testing::FakeToolView;

// Members are built in declaration order: the controller needs the context, view, window and help
// before it, and the commands need the controller and the operations.
struct Fixture {
  quill::testing::TestContext t;
  View view;
  FrameWindow window;
  struct NoHelp : HelpOpener {
    bool open(const std::string&) override { return false; }
  } help;
  FrameController f{t.ctx, view, window, help};
  EditOperations ops{t.ctx.db, t.ctx.tech, t.status};
  EditingCommands commands{f, ops};
  PixelPoint px(int x, int y) { return view.toPixel({x, y}); }
  // A press, one move and a release at the end point, converted to pixels through the fake view.
  void drag(LambdaPoint a, LambdaPoint b) {
    f.mouseDown(px(a.x, a.y), FrameController::Button::Left);
    f.mouseMove(px(b.x, b.y));
    f.mouseUp(px(b.x, b.y), FrameController::Button::Left);
  }
  void moveTo(LambdaPoint b) { f.mouseMove(px(b.x, b.y)); }
  void click(LambdaPoint b) {
    f.mouseDown(px(b.x, b.y), FrameController::Button::Left);
    f.mouseUp(px(b.x, b.y), FrameController::Button::Left);
  }
  // Counts live boxes on one layer; ids run from 1 to boxCount, and a state of 0 marks a deleted
  // box.
  int live(int layer) {
    int n = 0;
    const LayoutDatabase& db = t.ctx.db;
    for (int p = 1; p <= db.boxCount(); ++p) n += db.box(p).state != 0 && db.box(p).layer == layer;
    return n;
  }
};
}  // namespace

TEST(EditingCommands, BoxThenCopyByGestures) {
  Fixture x;
  x.f.boxMode();
  x.t.ctx.db.currentLayer = kMetal;
  x.drag({10, 10}, {20, 20});
  ASSERT_EQ(x.live(kMetal), 1);
  x.f.execute(Command::Copy);
  EXPECT_EQ(x.f.mode(), kModeCopySelect);
  // The select drag from (5, 5) to (25, 25) encloses the 10..20 box, so one element is picked and
  // the target state begins.
  x.drag({5, 5}, {25, 25});
  EXPECT_EQ(x.f.mode(), kModeCopyTarget);
  EXPECT_EQ(x.t.status.text(0), "Give the target location for copying 1 elements ...");
  x.moveTo({55, 25});
  // The release alone, 30 lambda right of where the selection ended, places the copy; no second
  // press is needed.
  x.f.mouseUp(x.px(55, 25), FrameController::Button::Left);
  EXPECT_EQ(x.live(kMetal), 2);
  EXPECT_EQ(x.f.mode(), kModeCopySelect);
  EXPECT_TRUE(x.f.enabled(Command::Undo));
  x.f.execute(Command::Undo);
  EXPECT_EQ(x.live(kMetal), 1);
}

TEST(EditingCommands, EscapeDuringAMoveBringsThePickedBoxesBack) {
  Fixture x;
  LayoutDatabase& db = x.t.ctx.db;
  db.addBox(10, 10, 20, 20, kMetal);
  db.addBox(60, 60, 70, 70, kPoly);
  db.box(2).state = 0;  // deleted earlier: stays deleted
  x.f.execute(Command::MoveStretch);
  // Selecting lifts the metal box out of the live set, so its count is 0 until a target is chosen;
  // escape puts it back, and the poly box, deleted before the move, stays deleted.
  x.drag({5, 5}, {25, 25});
  EXPECT_EQ(x.f.mode(), kModeMoveTarget);
  EXPECT_EQ(x.live(kMetal), 0);
  x.f.escape();
  EXPECT_EQ(x.live(kMetal), 1);
  EXPECT_EQ(x.live(kPoly), 0);
}
