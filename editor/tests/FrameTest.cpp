// The main window's command controller, headless: prompts, the mouse
// protocol with its rubber shapes, keys, ask-to-save, leave, long
// operations, node names, the pop-up, help and printing, with a fake view,
// fake operations and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <cstdlib>
#include <fstream>

#include "core/MskFile.h"
#include "core/Text.h"
#include "core/TextFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "editor/Frame.h"
#include "platform/MemorySurface.h"

using namespace quill;
using quill::testing::TempDir;

namespace {

// 4 pixels per lambda; lambda (0, 0) at the bottom-left pixel, moved by scrolling.
class FakeView : public FrameView {
 public:
  // Keeps a reference to the database so boxesAt can look up boxes; the database must outlive the
  // view.
  explicit FakeView(LayoutDatabase& db) : db_(db) {}
  // 200 by 100 pixels at 4 pixels per lambda is the 50 by 25 lambda that viewWindow reports.
  MemorySurface surf{200, 100};
  int ox = 0, oy = 0;  // view window's lower-left corner, lambda
  int redraws = 0, viewAlls = 0;
  std::vector<std::pair<PixelPoint, PixelPoint>> zooms, rulers;
  bool mono = false, white = false, lambdaGrid = true, routingGrid = false, header = false;
  // One entry per redraw holding the print-header flag at that moment, so the print test can see
  // the header was on for the last drawing.
  std::vector<bool> headerAtDraw;
  // Returned as the lambda grid step; the n/p key test raises it to widen how far from the cursor
  // boxes are turned.
  int gridStep = 10;

  Surface* surface() override { return &surf; }
  LambdaPoint toLambda(PixelPoint p) const override {
    // Rounds to the nearest lambda and flips y: pixel (9, 91) gives lround(2.25), lround(2.25) =
    // (2, 2), and pixel (30, 61) gives lround(7.5) = 8 and lround(9.75) = 10.
    return {static_cast<std::int32_t>(std::lround(p.x / 4.0)) + ox,
            static_cast<std::int32_t>(std::lround((100 - p.y) / 4.0)) + oy};
  }
  // Inverse of toLambda for whole lambda: (2, 2) becomes pixel (8, 92), which is why a press at
  // (9, 91) is anchored at (8, 92).
  PixelPoint toPixel(LambdaPoint p) const override { return {(p.x - ox) * 4, 100 - (p.y - oy) * 4}; }
  Rect viewWindow() const override { return {ox, oy, ox + 50, oy + 25}; }
  int lambdaGridStep() const override { return gridStep; }
  // Counts the redraw and repaints the whole surface in Copy mode, so a redraw wipes any rubber
  // shape; a surface restored with zero redraws proves the controller erased the shape itself.
  void redraw() override {
    ++redraws;
    headerAtDraw.push_back(header);
    surf.setPenMode(PenMode::Copy);
    surf.fillRect(0, 0, 200, 100, white ? rgb(255, 255, 255) : 0);
  }
  void viewAll() override {
    ++viewAlls;
    redraw();
  }
  void zoomInArea(PixelPoint a, PixelPoint b) override {
    zooms.push_back({a, b});
    redraw();
  }
  void zoomOut() override { redraw(); }
  void scrollHorizontal(int d) override {
    // Only the sign of d matters: each step moves the origin 10 lambda horizontally, or 5 lambda
    // vertically below.
    ox += d > 0 ? 10 : -10;
    redraw();
  }
  void scrollVertical(int d) override {
    oy += d > 0 ? 5 : -5;
    redraw();
  }
  void ruler(PixelPoint a, PixelPoint b) override {
    rulers.push_back({a, b});
    redraw();
  }
  void clearRuler() override {}
  bool monochrome() const override { return mono; }
  void setMonochrome(bool on) override {
    mono = on;
    redraw();
  }
  bool whiteBackground() const override { return white; }
  void toggleBackground() override {
    white = !white;
    redraw();
  }
  bool lambdaGridOn() const override { return lambdaGrid; }
  void toggleLambdaGrid() override { lambdaGrid = !lambdaGrid; }
  bool routingGridOn() const override { return routingGrid; }
  void toggleRoutingGrid() override { routingGrid = !routingGrid; }
  void setPrintHeader(bool on) override { header = on; }
  // Lists live boxes (state not 0) whose area holds the point, queried as a zero-size rectangle,
  // in ascending id order.
  void boxesAt(LambdaPoint p, std::vector<int>& out) override {
    out.clear();
    for (int i = 1; i <= db_.boxCount(); ++i)
      if (db_.box(i).state != 0 && db_.boxIntersects(i, p.x, p.y, p.x, p.y)) out.push_back(i);
  }

 private:
  LayoutDatabase& db_;
};

struct FakeWindow : FrameWindow {
  std::string title;
  Command pressed = Command::None;
  // The answer printDialog gives; false makes Print stop before printing.
  bool printConfirmed = true;
  int prints = 0, closes = 0;
  std::vector<bool> whiteWhenPrinted;
  FakeView* view = nullptr;
  void setTitle(const std::string& t) override { title = t; }
  void pressModeButton(Command c) override { pressed = c; }
  bool printDialog() override { return printConfirmed; }
  // Records the background at print time; view must be set first, as the fixture does, because it
  // is dereferenced here.
  void printDrawingArea() override {
    ++prints;
    whiteWhenPrinted.push_back(view->white);
  }
  void closeProgram() override { ++closes; }
};

struct FakeHelp : HelpOpener {
  bool found = false;
  std::vector<std::string> opened;
  // Records each requested page and reports it as found or not found, according to found.
  bool open(const std::string& page) override {
    opened.push_back(page);
    return found;
  }
};

struct FakePalette : FramePalette {
  int shown = 0, protectAlls = 0, unprotectAlls = 0;
  std::vector<bool> metalButtons;
  void showPalette() override { ++shown; }
  void protectAll() override { ++protectAlls; }
  void unprotectAll() override { ++unprotectAlls; }
  // Records the flag of each call; the foundry test expects one call with true.
  void showMetalButtons(bool release) override { metalButtons.push_back(release); }
};

// An operation that records what it was called with.
struct FakeOperation : StateHandler {
  std::vector<std::pair<LambdaPoint, LambdaPoint>> releases;
  std::vector<LambdaPoint> presses;
  std::vector<char> keys;
  int cancels = 0;
  std::function<bool(FrameController&, LambdaPoint)> onPress;
  std::function<void(FrameController&, LambdaPoint, LambdaPoint)> onRelease;
  std::vector<Rect> outlines;

  // Returns onPress's answer when one is set, otherwise false.
  bool press(FrameController& f, LambdaPoint p) override {
    presses.push_back(p);
    return onPress ? onPress(f, p) : false;
  }
  void release(FrameController& f, LambdaPoint a, LambdaPoint b) override {
    releases.push_back({a, b});
    if (onRelease) onRelease(f, a, b);
  }
  // Hands back the configured outlines whatever the points are, so element rubber shapes have
  // something to draw.
  void rubberOutlines(FrameController&, LambdaPoint, LambdaPoint, std::vector<Rect>& out) override {
    out = outlines;
  }
  void key(FrameController&, char c) override { keys.push_back(c); }
  void cancel(FrameController&) override { ++cancels; }
};

struct Fixture {
  quill::testing::TestContext t;
  AppContext& ctx = t.ctx;
  LayoutDatabase& db = t.ctx.db;
  FakeView view{t.ctx.db};
  FakeWindow window;
  FakeHelp help;
  FakePalette palette;
  FrameController f{t.ctx, view, window, help};
  // Links the window to the view for printing, installs the palette and starts every test in box
  // mode.
  Fixture() {
    window.view = &view;
    f.setPalette(&palette);
    f.boxMode();
  }
  // Text of status panel i; panel 0 carries prompts and results, and panel 1 carries node names.
  const std::string& panel(int i) { return t.status.text(i); }
  void drag(PixelPoint a, PixelPoint b) {
    f.mouseDown(a, FrameController::Button::Left);
    f.mouseMove(b);
    f.mouseUp(b, FrameController::Button::Left);
  }
};

// taken before any test changes the working directory
const std::string kDataDir = quill::testing::dataDir();
// Joins to the directory captured in kDataDir, not to the current one.
std::string dataFile(const std::string& name) { return kDataDir + "/" + name; }

}  // namespace

TEST(Frame, CommandsEnterTheirStateWithItsPrompt) {
  struct Case {
    Command command;
    int mode;
    const char* prompt;
  };
  // Each command's mode number and prompt; ViewNode and ViewNodeTool share mode 12 with different
  // prompts.
  const Case cases[] = {
      {Command::Cut, 4, "Select in the drawing the portion of layout to cut... "},
      {Command::ViewInterconnect, 5, "Click in the layout the interconnect..."},
      {Command::Rotate90, 6, "Select the drawing to rotate..."},
      {Command::RotateMinus90, 7, "Select the drawing to rotate..."},
      {Command::ZoomIn, 10, "Select the area to zoom in..."},
      {Command::ViewNode, 12, "In the drawing, select the node to view..."},
      {Command::MeasureDistance, 13, "Create a point-to-point line in the drawing ..."},
      {Command::Copy, 14, "Select in the drawing the elements to copy ..."},
      {Command::TextTool, 16, "Fix the text location with the cursor..."},
      {Command::MosCharacteristics, 21,
       "Click the desired MOS channel (crossing between poly and diffusion)..."},
      {Command::MoveStretch, 25, "In the layout, give the box border to stretch..."},
      {Command::VirtualInductance, 31, "In the layout, fix the virtual inductor position ..."},
      {Command::CrossSection2D, 33,
       "Draw with the mouse the line indicating where the vertical process must be shown..."},
      {Command::FlipHorizontal, 36, "Select in the drawing the elements to flip horizontally..."},
      {Command::FlipVertical, 37, "Select in the drawing the elements to flip vertically..."},
      {Command::Parametric, 39, "Select the text for parametric analysis, or click anywhere"},
      {Command::MoveStep, 40, "In the layout, select the area to move ..."},
      {Command::Duplicate, 41, "Select in the drawing the portion of layout to duplicate in X Y... "},
      {Command::VirtualResistance, 43, "In the layout, fix the resistance position ..."},
      {Command::VirtualCapacitance, 46, "In the layout, fix the capacitance position ..."},
      {Command::LayerConnection, 48, "Fix the location of connector between layers..."},
      {Command::ViewNodeTool, 12, "Select a node in the drawing..."},
  };
  Fixture x;
  FakeOperation op;
  // One recording operation serves every mode, because a state without a registered operation is
  // refused, as the next test shows.
  for (const Case& c : cases) x.f.registerHandler(c.mode, &op);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    // Each case starts from box mode with panel 0 cleared, so the prompt checked was written by
    // this command.
    x.f.boxMode();
    x.t.status.write(0, "");
    ASSERT_TRUE(x.f.enabled(c.command));
    x.f.execute(c.command);
    EXPECT_EQ(x.f.mode(), c.mode);
    EXPECT_EQ(x.panel(0), c.prompt);
    // The pressed mode button must be the one buttonForMode names for the state entered.
    EXPECT_EQ(x.window.pressed, buttonForMode(c.mode));
  }
}

TEST(Frame, StatesWithoutTheirOperationAreDisabledAndRefused) {
  Fixture x;
  for (Command c : {Command::Cut, Command::Copy, Command::MoveStretch, Command::ViewNode, Command::TextTool,
                    Command::Drc, Command::ImportCif, Command::Undo, Command::SimVoltageTime}) {
    // Nothing has been registered for these yet, so each is disabled and execute leaves box mode
    // in place.
    EXPECT_FALSE(x.f.enabled(c));
    x.f.execute(c);
    EXPECT_EQ(x.f.mode(), kModeBox);
  }
  // what only needs the view and the database works now
  for (Command c : {Command::New, Command::Open, Command::Save, Command::SaveAs, Command::ZoomIn,
                    Command::MeasureDistance, Command::GenerateBox, Command::Print, Command::Leave,
                    Command::ReferenceManual, Command::Palette})
    EXPECT_TRUE(x.f.enabled(c));
  // a registered command becomes available
  int runs = 0;
  // registerCommand makes Drc enabled, and execute runs the callback exactly once.
  x.f.registerCommand(Command::Drc, [&] { ++runs; });
  x.f.execute(Command::Drc);
  EXPECT_EQ(runs, 1);
}

TEST(Frame, BoxDragSnapsShowsItsSizeAndStoresTheBox) {
  Fixture x;
  x.ctx.tech.lambda = 0.5;
  // With lambda 0.5 and a poly width rule of 2, a 1 x 1 lambda box is flagged too small and a 6 x
  // 8 box is not.
  x.db.layers[kPoly].widthRule = 2;
  const std::vector<Colour> before = x.view.surf.pixels();
  // (9, 91) snaps to lambda (2, 2), drawn at pixel (8, 92)
  x.f.mouseDown({9, 91}, FrameController::Button::Left);
  EXPECT_TRUE(x.f.dragging());
  EXPECT_EQ(x.f.anchor(), (PixelPoint{8, 92}));
  x.f.mouseMove({13, 88});  // lambda (3, 3): 1 x 1
  // From (2, 2) to (3, 3) is 1 x 1 lambda, which is 0.5 x 0.5 at lambda 0.5 and below the width
  // rule of 2.
  EXPECT_EQ(x.panel(0), "poly box size 0.500 x 0.500 \xB5m, (1 x 1 lambda) (too small)");
  x.f.mouseMove({30, 61});  // lambda (8, 10)
  // From (2, 2) to (8, 10) is 6 x 8 lambda, which is 3.0 x 4.0 in micrometres at lambda 0.5.
  EXPECT_EQ(x.panel(0), "poly box size 3.000 x 4.000 \xB5m, (6 x 8 lambda) ");
  EXPECT_NE(x.view.surf.pixels(), before);  // the rubber band is there
  x.f.mouseUp({30, 61}, FrameController::Button::Left);
  // The surface matches the snapshot while redraws stays 0, so the band was removed by drawing
  // over it again, not by a repaint.
  EXPECT_EQ(x.view.surf.pixels(), before);  // and gone without a redraw
  EXPECT_EQ(x.view.redraws, 0);
  ASSERT_EQ(x.db.boxCount(), 1);
  const LayoutBox& b = x.db.box(1);
  EXPECT_EQ((Rect{b.x1, b.y1, b.x2, b.y2}), (Rect{2, 2, 8, 10}));
  // The test chose no layer, yet the box lands on poly, the layer whose size was reported during
  // the drag.
  EXPECT_EQ(b.layer, kPoly);
  EXPECT_TRUE(x.db.modified);
  EXPECT_EQ(x.panel(0), "Store a poly box with size 6 x 8 lambda (3.000 x 4.000 \xB5m)");
  EXPECT_EQ(x.f.mode(), kModeBox);
}

TEST(Frame, BoxClickReportsWhatLiesThereAndStoresNothing) {
  Fixture x;
  x.db.addBox(0, 0, 10, 10, kMetal);
  x.db.addBox(0, 0, 10, 10, kDiffn);
  x.db.extracted = true;
  // A press and release at one pixel is a click: it reports the layers at lambda (2, 2) instead of
  // storing a zero-size box.
  x.drag({8, 92}, {8, 92});  // lambda (2, 2)
  EXPECT_EQ(x.db.boxCount(), 2);
  EXPECT_EQ(x.panel(0), "Cursor at location (2,2) ,diffn,metal");
  // Nothing changed, so the extraction stays valid.
  EXPECT_TRUE(x.db.extracted);
}

TEST(Frame, StoringABoxClearsTheExtraction) {
  Fixture x;
  x.db.extracted = true;
  // Pixels (0, 100) to (40, 60) are lambda (0, 0) to (10, 10); storing the box drops the
  // extraction.
  x.drag({0, 100}, {40, 60});
  EXPECT_FALSE(x.db.extracted);
}

TEST(Frame, CutReleasesCloserThanTheDebounceAreIgnored) {
  Fixture x;
  FakeOperation cut;
  x.f.registerHandler(kModeCut, &cut);
  x.f.execute(Command::Cut);
  x.drag({0, 100}, {40, 60});
  // The second release comes 200 ms after the first and is dropped; the third comes 300 ms later
  // still and reaches the operation.
  x.t.clock.advance(200);
  x.drag({0, 100}, {40, 60});
  EXPECT_EQ(cut.releases.size(), 1u);
  x.t.clock.advance(300);
  x.drag({0, 100}, {40, 60});
  ASSERT_EQ(cut.releases.size(), 2u);
  EXPECT_EQ(cut.releases[1].first, (LambdaPoint{0, 0}));
  EXPECT_EQ(cut.releases[1].second, (LambdaPoint{10, 10}));
}

TEST(Frame, ZoomDragGoesToTheViewAndEscapeCancelsADrag) {
  Fixture x;
  x.f.execute(Command::ZoomIn);
  x.drag({10, 10}, {50, 40});
  ASSERT_EQ(x.view.zooms.size(), 1u);
  // The press at (10, 10) rounds to lambda (lround 2.5 = 3, lround 22.5 = 23), which is pixel (12,
  // 8); the release point reaches the view unsnapped.
  EXPECT_EQ(x.view.zooms[0].first, (PixelPoint{12, 8}));  // the snapped press
  EXPECT_EQ(x.view.zooms[0].second, (PixelPoint{50, 40}));
  EXPECT_EQ(x.f.mode(), kModeBox);

  const std::vector<Colour> before = x.view.surf.pixels();
  x.f.mouseDown({0, 100}, FrameController::Button::Left);
  x.f.mouseMove({40, 60});
  // Escape mid-drag drops the drag and requests a stop, so the later release stores no box and the
  // mode button returns to BoxTool.
  x.f.keyPress(FrameKey::Escape);
  EXPECT_FALSE(x.f.dragging());
  EXPECT_TRUE(x.t.status.stopRequested());
  x.f.mouseUp({40, 60}, FrameController::Button::Left);
  EXPECT_EQ(x.db.boxCount(), 0);
  EXPECT_EQ(x.f.mode(), kModeBox);
  EXPECT_EQ(x.window.pressed, Command::BoxTool);
  (void)before;
}

TEST(Frame, ZoomInIsRefusedWhileChoosingACopyTargetOrPasting) {
  Fixture x;
  FakeOperation op;
  x.f.registerHandler(kModeCopyTarget, &op);
  x.f.registerHandler(kModePaste, &op);
  for (int m : {kModeCopyTarget, kModePaste}) {
    // beginTarget enters the target state directly; ZoomIn then keeps that state and explains why
    // on panel 0.
    x.f.beginTarget(m, "target");
    x.f.execute(Command::ZoomIn);
    EXPECT_EQ(x.f.mode(), m);
    EXPECT_EQ(x.panel(0), "Zoom in is not possible with the active command");
  }
}

TEST(Frame, CopyTargetDisplacementCountsTheScrolling) {
  Fixture x;
  FakeOperation select, target;
  // Ending the selection drag begins the copy target.
  select.onRelease = [](FrameController& f, LambdaPoint, LambdaPoint) {
    f.beginTarget(kModeCopyTarget, "Give the target location for copying 1 elements ...");
  };
  target.outlines = {{2, 2, 6, 6}};
  target.onRelease = [](FrameController& f, LambdaPoint, LambdaPoint) { f.setMode(kModeCopySelect); };
  x.f.registerHandler(kModeCopySelect, &select);
  x.f.registerHandler(kModeCopyTarget, &target);
  x.f.execute(Command::Copy);
  x.drag({0, 100}, {40, 60});
  ASSERT_EQ(x.f.mode(), kModeCopyTarget);
  EXPECT_TRUE(x.f.dragging());
  // The target state starts dragging at once, anchored at the selection's release pixel.
  EXPECT_EQ(x.f.anchor(), (PixelPoint{40, 60}));
  x.f.mouseMove({60, 60});
  // In the target state the arrow key scrolls the fake view 10 lambda and also adds that to the
  // accumulated offset.
  x.f.keyPress(FrameKey::Right);  // the view moves 10 lambda right
  EXPECT_EQ(x.f.accumulated(), (LambdaPoint{10, 0}));
  EXPECT_TRUE(x.f.rubberShown());
  x.f.mouseDown({60, 60}, FrameController::Button::Left);
  x.f.mouseUp({60, 60}, FrameController::Button::Left);
  ASSERT_EQ(target.releases.size(), 1u);
  const auto& [a, b] = target.releases[0];
  // The mouse moved from pixel 40 to 60, which is 20 pixels or 5 lambda, and the view scrolled 10
  // lambda, so the displacement is 15.
  EXPECT_EQ(b.x - a.x, 5 + 10);  // 20 pixels of mouse and 10 lambda of scrolling
  EXPECT_EQ(b.y - a.y, 0);
  EXPECT_EQ(x.f.mode(), kModeCopySelect);
}

TEST(Frame, EscapeDuringAMoveRestoresOnlyWhatTheMoveTookAway) {
  Fixture x;
  // Metal boxes 1 to 3 sit at x 0, 10 and 20, each 5 lambda wide; labels a and b sit inside boxes
  // 1 and 3.
  for (int i = 0; i < 3; ++i) x.db.addBox(i * 10, 0, i * 10 + 5, 5, kMetal);
  x.db.addLabel(1, 1, "a");
  x.db.addLabel(21, 1, "b");
  x.db.box(1).state = 0;  // deleted by an earlier cut
  x.db.label(1).active = 0;
  FakeOperation stretch, move;
  // Acts as a stretch that picks up box 3 and label 2: it deletes them, tells the controller what
  // it took through setPickedUp, and enters the move target.
  stretch.onPress = [&](FrameController& f, LambdaPoint) {
    x.db.box(3).state = 0;  // picked up for moving
    x.db.label(2).active = 0;
    f.setPickedUp({3}, {2});
    f.beginTarget(kModeMoveTarget, "Give the target location for moving 1 elements ...");
    return true;
  };
  x.f.registerHandler(kModeStretch, &stretch);
  x.f.registerHandler(kModeMoveTarget, &move);
  x.f.execute(Command::MoveStretch);
  // Pixel (88, 92) is lambda (22, 2), inside box 3.
  x.f.mouseDown({88, 92}, FrameController::Button::Left);
  ASSERT_EQ(x.f.mode(), kModeMoveTarget);
  x.f.mouseMove({100, 80});
  // Escape revives only what setPickedUp listed and cancels the move operation once with no
  // release; box 1 and label 1, deleted beforehand, stay deleted.
  x.f.keyPress(FrameKey::Escape);
  EXPECT_EQ(x.db.box(3).state, 1);
  EXPECT_EQ(x.db.label(2).active, 1);
  EXPECT_EQ(x.db.box(1).state, 0);
  EXPECT_EQ(x.db.label(1).active, 0);
  EXPECT_EQ(move.cancels, 1);
  EXPECT_EQ(x.f.mode(), kModeBox);
  EXPECT_TRUE(move.releases.empty());
}

TEST(Frame, ZoomOutIsIgnoredWhileMoving) {
  Fixture x;
  FakeOperation move;
  x.f.registerHandler(kModeMoveTarget, &move);
  x.f.beginTarget(kModeMoveTarget, "move");
  const int before = x.view.redraws;
  // A zoom-out would repaint; an unchanged redraw count shows it was skipped in the move target
  // state.
  x.f.execute(Command::ZoomOut);
  EXPECT_EQ(x.view.redraws, before);
}

TEST(Frame, RubberShapesAreRestoredExactly) {
  // each kind drawn and erased leaves the surface as it was
  Fixture x;
  // Coloured stripes every 7 pixels give a background on which any pixel left wrong shows up.
  for (int i = 0; i < 200; i += 7) x.view.surf.fillRect(i, 0, i + 3, 100, rgb(i, 255 - i, 40));
  const std::vector<Colour> before = x.view.surf.pixels();
  FakeOperation op;
  op.outlines = {{1, 1, 5, 5}, {3, 3, 9, 8}};
  // One operation with two outlines serves each rubber kind tested below.
  for (int m : {kModeCrossSection, kModeCopyTarget, kModeContact, kModePathStart, kModeStretchTarget, kModeCut})
    x.f.registerHandler(m, &op);
  x.f.setMode(kModeCrossSection);
  x.f.mouseDown({3, 3}, FrameController::Button::Left);
  // The cross-section line is visible mid-drag and must vanish completely at the release.
  x.f.mouseMove({150, 70});
  EXPECT_NE(x.view.surf.pixels(), before);
  x.f.mouseMove({20, 90});
  x.f.mouseUp({20, 90}, FrameController::Button::Left);
  EXPECT_EQ(x.view.surf.pixels(), before);

  x.f.mouseMove({50, 50});
  x.f.beginTarget(kModeCopyTarget, "t");
  x.f.mouseMove({70, 20});
  x.f.mouseUp({70, 20}, FrameController::Button::Left);
  EXPECT_EQ(x.view.surf.pixels(), before);

  // A placement draws the outline from -2 to 3 around the cursor and follows the mouse; the
  // release reports the point under it.
  x.f.beginPlacement(kModeContact, {-2, -2, 3, 3}, "Enter the location for contact poly...");
  x.f.mouseMove({120, 40});
  EXPECT_NE(x.view.surf.pixels(), before);
  x.f.mouseUp({120, 40}, FrameController::Button::Left);
  EXPECT_EQ(x.view.surf.pixels(), before);
  // Pixel (120, 40) is lambda (30, 15).
  EXPECT_EQ(op.releases.back().second, (LambdaPoint{30, 15}));

  x.f.setMode(kModePathStart);
  // A click in the path start state moves to the path state with a new prompt; the moves that
  // follow draw a rubber segment.
  x.f.mouseDown({40, 40}, FrameController::Button::Left);
  x.f.mouseUp({40, 40}, FrameController::Button::Left);
  EXPECT_EQ(x.f.mode(), kModePath);
  EXPECT_EQ(x.panel(0), "Start path...");
  x.f.mouseMove({90, 20});
  x.f.mouseMove({60, 80});
  EXPECT_NE(x.view.surf.pixels(), before);
  // Changing state must take the shape off the surface, leaving the stripes as they were.
  x.f.setMode(kModeBox);  // a new command takes the shape away
  EXPECT_FALSE(x.f.rubberShown());
  EXPECT_EQ(x.view.surf.pixels(), before);
}

TEST(Frame, PathKeysReachThePathOperation) {
  Fixture x;
  FakeOperation path;
  x.f.registerHandler(kModePath, &path);
  x.f.registerHandler(kModePathStart, &path);
  x.f.setMode(kModePathStart);
  x.f.mouseDown({40, 40}, FrameController::Button::Left);
  EXPECT_EQ(x.panel(0), "Path start...");
  x.f.mouseUp({40, 40}, FrameController::Button::Left);
  // Letters reach the path operation in upper case: 'd' arrives as 'D'.
  x.f.keyPress(FrameKey::Character, 'd');
  x.f.keyPress(FrameKey::Character, 'U');
  EXPECT_EQ(path.keys, (std::vector<char>{'D', 'U'}));
  // A release without a press adds a segment from the last point, lambda (10, 15) from the earlier
  // click at pixel (40, 40), to (20, 15).
  x.f.mouseUp({80, 40}, FrameController::Button::Left);
  ASSERT_EQ(path.releases.size(), 2u);
  EXPECT_EQ(path.releases[1].first, (LambdaPoint{10, 15}));
  EXPECT_EQ(path.releases[1].second, (LambdaPoint{20, 15}));
}

TEST(Frame, KeysDuringASimulationOnlyRequestAStopAndCtrlIsIgnored) {
  Fixture x;
  x.db.addBox(0, 0, 20, 20, kDiffp);
  // Pixel (20, 80) is lambda (5, 5), over the diffp box.
  x.f.mouseMove({20, 80});
  x.f.keyPress(FrameKey::Control);
  // An 'n' sent with the third argument true, after Control, does not turn the diffusion.
  x.f.keyPress(FrameKey::Character, 'n', true);
  EXPECT_EQ(x.db.box(1).layer, kDiffp);
  x.f.setSimulationRunning(true);
  // While a simulation runs, a letter and an arrow only request a stop: the layer stays and the
  // view origin does not move.
  x.f.keyPress(FrameKey::Character, 'n');
  x.f.keyPress(FrameKey::Right);
  EXPECT_TRUE(x.t.status.stopRequested());
  EXPECT_EQ(x.db.box(1).layer, kDiffp);
  EXPECT_EQ(x.view.ox, 0);
}

// While a simulation runs the first simulate entry reads "Stop simulation"
// and stops the run; afterwards it extracts again.
TEST(Frame, TheSimulateEntryStopsARunningSimulation) {
  Fixture x;
  EXPECT_EQ(x.f.caption(Command::ExtractCircuit), "Extract circuit");
  x.f.setSimulationRunning(true);
  EXPECT_EQ(x.f.caption(Command::ExtractCircuit), "Stop simulation");
  EXPECT_TRUE(x.f.enabled(Command::ExtractCircuit));
  // The stop flag is cleared first, so the flag seen after execute comes from the simulate entry.
  x.t.status.clearStop();
  x.f.execute(Command::ExtractCircuit);
  EXPECT_TRUE(x.t.status.stopRequested());
  x.f.setSimulationRunning(false);
  EXPECT_EQ(x.f.caption(Command::ExtractCircuit), "Extract circuit");
}

TEST(Frame, NAndPKeysTurnDiffusionsNearTheCursorAndLeaveProtectedLayersAlone) {
  Fixture x;
  x.db.addBox(0, 0, 10, 10, kDiffp);   // under the cursor
  x.db.addBox(11, 0, 20, 10, kDiffp);  // one lambda away
  x.db.addBox(0, 0, 10, 10, kPoly);
  x.db.extracted = true;
  // Pixel (40, 60) is lambda (10, 10), on the corner of box 1 and one lambda from box 2.
  x.f.mouseMove({40, 60});  // lambda (10, 10)
  x.view.gridStep = 10;     // d = 0
  x.f.keyPress(FrameKey::Character, 'n');
  EXPECT_EQ(x.db.box(1).layer, kDiffn);
  EXPECT_EQ(x.db.box(2).layer, kDiffp);
  EXPECT_EQ(x.db.box(3).layer, kPoly);
  EXPECT_TRUE(x.db.modified);
  // Turning a layer marks the layout modified and drops the extraction.
  EXPECT_FALSE(x.db.extracted);

  x.view.gridStep = 50;  // d = 3 reaches the second box
  x.db.modified = false;
  x.db.layers[kDiffp].isProtected = true;
  // With diffp protected, box 2 (diffp) is not turned to diffn, and box 1 is not turned to diffp,
  // so nothing is marked modified.
  x.f.keyPress(FrameKey::Character, 'n');
  EXPECT_EQ(x.db.box(2).layer, kDiffp);
  x.f.keyPress(FrameKey::Character, 'p');
  EXPECT_EQ(x.db.box(1).layer, kDiffn);
  EXPECT_FALSE(x.db.modified);

  x.db.layers[kDiffp].isProtected = false;
  // Upper-case N and P act like the lower-case keys; with d = 3 both boxes are in reach, so P
  // turns both to diffp.
  x.f.keyPress(FrameKey::Character, 'N');
  EXPECT_EQ(x.db.box(2).layer, kDiffn);
  x.f.keyPress(FrameKey::Character, 'P');
  EXPECT_EQ(x.db.box(1).layer, kDiffp);
  EXPECT_EQ(x.db.box(2).layer, kDiffp);
}

TEST(Frame, NodeNamesUnderTheCursorOnlyWhileExtractedAndNeverFromStaleNodes) {
  Fixture x;
  x.db.addBox(0, 0, 10, 10, kMetal);
  x.db.addBox(0, 0, 10, 10, kPoly);
  x.db.addBox(0, 0, 10, 10, kDiffn);
  x.db.addBox(0, 0, 10, 10, kContact);
  x.db.addBox(0, 0, 10, 10, kNwell);
  const int a = x.db.addNode("out");
  x.db.box(1).node = a;
  x.db.box(2).node = a;       // same name once
  x.db.box(3).node = 1;       // vdd
  x.db.box(4).node = -1;      // not assigned
  x.db.box(5).node = 2999;    // stale: beyond the table
  x.t.status.write(1, "12 errors");
  // Pixel (20, 80) is lambda (5, 5), inside all five boxes.
  x.f.mouseMove({20, 80});
  EXPECT_EQ(x.panel(1), "12 errors");  // not extracted: left alone
  x.db.extracted = true;
  x.f.mouseMove({20, 80});
  // Two boxes on node out give one name, node 1 reads vdd, and -1 and the out-of-table 2999 give
  // nothing.
  EXPECT_EQ(x.panel(1), "out vdd");
  x.f.mouseMove({150, 20});
  // Lambda (38, 20) is outside every box, so the panel is emptied.
  EXPECT_EQ(x.panel(1), "");
}

TEST(Frame, AskToSaveYesNoCancel) {
  TempDir dir;
  struct Case {
    ConfirmResult answer;
    bool saveWorks;
    bool cleared;
  };
  const Case cases[] = {
      {ConfirmResult::No, true, true},
      {ConfirmResult::Cancel, true, false},
      {ConfirmResult::Yes, true, true},
      {ConfirmResult::Yes, false, false},  // a failed save keeps the layout
  };
  for (const Case& c : cases) {
    Fixture x;
    x.db.addBox(0, 0, 5, 5, kMetal);
    x.db.modified = true;
    x.db.fileNamed = true;
    // A path through a directory that does not exist makes the save fail.
    x.db.fileName = c.saveWorks ? dir.file("kept.msk") : dir.file("missing/dir/kept.msk");
    // The confirm dialog consumes the answers in order.
    x.t.dialogs.answers = {c.answer};
    x.f.execute(Command::New);
    ASSERT_EQ(x.t.dialogs.confirms.size(), 1u);
    EXPECT_EQ(x.t.dialogs.confirms[0].line1, "Warning: layout modified.");
    EXPECT_EQ(x.t.dialogs.confirms[0].line2, "Save the layout?");
    // New clears the layout after No, or after Yes with a successful save; Cancel and a failed
    // save keep it.
    EXPECT_EQ(x.db.boxCount() == 0, c.cleared);
    if (c.cleared) {
      EXPECT_EQ(x.db.fileName, "Example.msk");
      EXPECT_EQ(x.window.title, "Quillmere 3 - Example.msk");
    }
    if (c.answer == ConfirmResult::Yes && c.saveWorks) {
      EXPECT_TRUE(fileExists(dir.file("kept.msk")));
    }
  }
}

TEST(Frame, AnUnmodifiedLayoutAsksNothing) {
  Fixture x;
  x.t.dialogs.files = {dataFile("inverter.msk")};
  x.f.execute(Command::New);
  // Nothing was modified after New, so Open loads without a confirm either.
  x.f.execute(Command::Open);
  EXPECT_TRUE(x.t.dialogs.confirms.empty());
  EXPECT_GT(x.db.boxCount(), 0);
}

TEST(Frame, OpenInsertAndSaveGoThroughTheFileDialogs) {
  TempDir dir;
  Fixture x;
  const std::string inv = dataFile("inverter.msk");
  x.t.dialogs.files = {inv};
  x.f.execute(Command::Open);
  EXPECT_EQ(x.t.dialogs.filters.back(), kLayoutFilter);
  EXPECT_EQ(x.window.title, "Quillmere 3 - " + inv);
  // Opening a file fits the whole layout in view once.
  EXPECT_EQ(x.view.viewAlls, 1);
  EXPECT_FALSE(x.db.modified);
  const int n = x.db.boxCount();
  ASSERT_GT(n, 0);

  x.t.dialogs.files = {inv};
  x.f.execute(Command::InsertLayout);
  // Inserting the same file appends all its boxes again, doubling the count and marking the layout
  // modified.
  EXPECT_EQ(x.db.boxCount(), 2 * n);
  EXPECT_TRUE(x.db.modified);

  // a new layout was never saved: Save asks for a name
  x.t.dialogs.answers = {ConfirmResult::No};
  x.f.execute(Command::New);
  x.drag({0, 100}, {40, 60});
  x.t.dialogs.files = {dir.file("fresh")};
  // An unnamed layout makes Save ask for a file; the name given gets the .msk extension.
  x.f.execute(Command::Save);
  EXPECT_TRUE(fileExists(dir.file("fresh.msk")));
  EXPECT_EQ(x.window.title, "Quillmere 3 - " + dir.file("fresh.msk"));
  EXPECT_FALSE(x.db.modified);
  // now it has a name: Save asks nothing
  x.drag({0, 100}, {40, 60});
  const std::size_t asked = x.t.dialogs.filters.size();
  x.f.execute(Command::Save);
  EXPECT_EQ(x.t.dialogs.filters.size(), asked);
  // rfind from position 0 checks that panel 0 starts with Save.
  EXPECT_EQ(x.panel(0).rfind("Save", 0), 0u);
}

TEST(Frame, SelectFoundryReadsTheRuleFileAndReleasesThePaletteButtons) {
  Fixture x;
  x.t.dialogs.files = {dataFile("default.rul")};
  // Reading the rule file replaces the technology name, shows the metal buttons once with true,
  // reports the supply with two decimals and leaves no state active.
  x.f.execute(Command::SelectFoundry);
  EXPECT_EQ(x.t.dialogs.filters.back(), kRuleFilter);
  EXPECT_NE(x.ctx.tech.technologyName, "unknown");
  EXPECT_EQ(x.palette.metalButtons, (std::vector<bool>{true}));
  EXPECT_EQ(x.panel(0), "The current technology is  \"" + x.ctx.tech.technologyName + "\",  power supply " +
                            F(x.ctx.tech.vdd, 5, 2) + "V");
  EXPECT_EQ(x.f.mode(), kModeNone);
}

TEST(Frame, LeaveAsksToSaveThenToLeave) {
  TempDir dir;
  struct Case {
    bool modified;
    std::vector<ConfirmResult> answers;
    bool saveWorks;
    bool leaves;
    std::size_t asked;
  };
  // Columns: modified flag, dialog answers in order, whether the save can succeed, whether the
  // program closes, and how many confirms were shown. An unmodified layout is asked only whether
  // to leave; a modified one is first asked to save, and Cancel or a failed save ends there.
  const Case cases[] = {
      {false, {ConfirmResult::Yes}, true, true, 1},
      {false, {ConfirmResult::No}, true, false, 1},
      {true, {ConfirmResult::Cancel}, true, false, 1},
      {true, {ConfirmResult::No, ConfirmResult::Yes}, true, true, 2},
      {true, {ConfirmResult::Yes, ConfirmResult::Yes}, true, true, 2},
      {true, {ConfirmResult::Yes, ConfirmResult::Yes}, false, false, 1},
  };
  for (const Case& c : cases) {
    Fixture x;
    x.db.modified = c.modified;
    x.db.fileNamed = true;
    x.db.fileName = c.saveWorks ? dir.file("l.msk") : dir.file("no/such/l.msk");
    // The answers are copied into the fake dialogs' queue.
    x.t.dialogs.answers = {c.answers.begin(), c.answers.end()};
    x.f.execute(Command::Leave);
    EXPECT_EQ(x.window.closes, c.leaves ? 1 : 0);
    ASSERT_EQ(x.t.dialogs.confirms.size(), c.asked);
    if (c.modified) {
      EXPECT_EQ(x.t.dialogs.confirms[0].line2, "Save the layout before leaving ?");
    }
    const auto& last = x.t.dialogs.confirms.back();
    if (c.leaves) {
      EXPECT_EQ(last.line1, "Do you really want to leave me?");
      // The leave question carries only Yes and No.
      EXPECT_EQ(last.button, "Yes/No");  // no Cancel button
    }
  }
}

TEST(Frame, ALongOperationDisablesTableChangesAndDefersClosing) {
  Fixture x;
  x.f.beginLongOperation();
  // Commands that change the layout or the state are disabled; ViewAll and Leave stay available.
  EXPECT_FALSE(x.f.enabled(Command::New));
  EXPECT_FALSE(x.f.enabled(Command::Open));
  EXPECT_FALSE(x.f.enabled(Command::BoxTool));
  EXPECT_TRUE(x.f.enabled(Command::ViewAll));
  EXPECT_TRUE(x.f.enabled(Command::Leave));
  // The drag stores nothing during the operation, and escape only requests a stop.
  x.drag({0, 100}, {40, 60});
  EXPECT_EQ(x.db.boxCount(), 0);
  x.f.keyPress(FrameKey::Escape);
  EXPECT_TRUE(x.t.status.stopRequested());
  // leave returns false and records a pending request without asking anything.
  EXPECT_FALSE(x.f.leave());
  EXPECT_TRUE(x.f.leavePending());
  EXPECT_TRUE(x.t.dialogs.confirms.empty());
  x.t.dialogs.answers = {ConfirmResult::Yes};
  // Ending the operation acts on the pending leave: the queued Yes answers the leave question and
  // the window closes once.
  x.f.endLongOperation();
  EXPECT_EQ(x.window.closes, 1);
  EXPECT_TRUE(x.f.enabled(Command::New));
}

TEST(Frame, FileCommandsAreLongOperations) {
  // a status write during the read lets events run; a second Open then is refused
  Fixture x;
  // A status sink whose event pump checks, while a file is being read, that the controller is busy
  // and Open is disabled.
  struct Reentrant : StatusMessage {
    FrameController* f = nullptr;
    bool sawDisabled = false;
    void show(int, std::string_view) override {}
    void pumpEvents() override {
      if (f && f->busy() && !f->enabled(Command::Open)) sawDisabled = true;
    }
  };
  Reentrant status;
  FakeDialogs dialogs;
  DebugLog debug;
  FakeClock clock;
  FakeRandom random;
  // The context is built by hand so the reentrant status replaces the test context's.
  AppContext ctx(Services{status, dialogs, debug, clock, random});
  FakeView view(ctx.db);
  FakeWindow window;
  window.view = &view;
  FakeHelp help;
  FrameController f(ctx, view, window, help);
  status.f = &f;
  // Reading reaches pumpEvents through status writes; afterwards the controller is no longer busy.
  EXPECT_TRUE(f.openLayoutFile(dataFile("inverter.msk")));
  EXPECT_TRUE(status.sawDisabled);
  EXPECT_FALSE(f.busy());
}

TEST(Frame, HelpPagesGoThroughTheOpener) {
  Fixture x;
  x.f.execute(Command::ReferenceManual);
  // The page name passed to the opener uses a backslash separator.
  EXPECT_EQ(x.help.opened, (std::vector<std::string>{"html\\index.htm"}));
  EXPECT_EQ(x.panel(0), "Could not find \"html\\index.htm\"");
  x.help.found = true;
  // Panel 0 is cleared so the check can show that a found page writes nothing.
  x.t.status.write(0, "");
  x.f.execute(Command::ReferenceManual);
  EXPECT_EQ(x.panel(0), "");
}

TEST(Frame, PrintTogglesTheBackgroundWithTheHeaderAndTwiceComesBack) {
  Fixture x;
  x.window.printConfirmed = false;
  // A declined print dialog prints nothing.
  x.f.execute(Command::Print);
  EXPECT_EQ(x.window.prints, 0);
  x.window.printConfirmed = true;
  x.f.execute(Command::Print);
  // The background is toggled to white before printing and stays white afterwards.
  EXPECT_EQ(x.window.whiteWhenPrinted, (std::vector<bool>{true}));
  EXPECT_TRUE(x.view.white);  // stays toggled
  EXPECT_EQ(x.panel(0), "Print complete");
  EXPECT_FALSE(x.view.header);
  // The header was on for the last redraw and is switched off after printing.
  EXPECT_TRUE(x.view.headerAtDraw.back());  // the last redraw still had the header
  // A second print toggles the background back.
  x.f.execute(Command::Print);
  EXPECT_FALSE(x.view.white);
}

TEST(Frame, PopupListsOneBoxPerLayerFromTheLastAndDeletesIt) {
  Fixture x;
  x.db.addBox(0, 0, 10, 10, kMetal);
  x.db.addBox(0, 0, 10, 10, kPoly);
  x.db.addBox(0, 0, 10, 10, kMetal);
  x.db.addBox(0, 0, 10, 10, kOption);
  x.db.addBox(0, 0, 10, 10, kDiffn);
  // Boxes 1 to 5 are metal, poly, metal, option and diffn; the diffn layer is protected.
  x.db.layers[kDiffn].isProtected = true;
  // Pixel (20, 80) is lambda (5, 5), inside all five boxes.
  PopupMenu m = x.f.preparePopup({20, 80});
  std::vector<std::string> deletes;
  bool option = false;
  for (const PopupItem& i : m.items) {
    if (i.kind == PopupItem::DeleteBox) deletes.push_back(i.caption + "#" + std::to_string(i.box));
    if (i.kind == PopupItem::OptionProperties) option = true;
  }
  EXPECT_TRUE(option);
  // One delete entry per layer, taken from the highest id down, so metal lists box 3 and not box
  // 1, and the protected diffn box is left out.
  EXPECT_EQ(deletes, (std::vector<std::string>{"option#4", "metal#3", "poly#2"}));
  std::size_t metal = 0;
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].kind == PopupItem::DeleteBox && m.items[i].box == 3) metal = i;
  // Choosing the metal entry deletes box 3 alone, marks the layout modified and leaves no state
  // active.
  x.f.choosePopup(m, metal);
  EXPECT_EQ(x.db.box(3).state, 0);
  EXPECT_EQ(x.db.box(1).state, 1);
  EXPECT_TRUE(x.db.modified);
  EXPECT_EQ(x.f.mode(), kModeNone);
  // the same menu again does nothing: the box is gone
  x.db.modified = false;
  // The stale menu names a box already deleted, so choosing it again changes nothing.
  x.f.choosePopup(m, metal);
  EXPECT_FALSE(x.db.modified);

  // Lambda (38, 23) has no box, so there is no option entry.
  PopupMenu outside = x.f.preparePopup({150, 10});
  for (const PopupItem& i : outside.items) EXPECT_NE(i.kind, PopupItem::OptionProperties);
}

TEST(Frame, DoubleClickEntersViewNodeUnlessCuttingOrCopying) {
  Fixture x;
  FakeOperation node;
  x.f.registerHandler(kModeViewNode, &node);
  x.f.mouseDown({20, 80}, FrameController::Button::Left);
  x.f.mouseUp({20, 80}, FrameController::Button::Left);
  // A double-click after the click enters the view-node state and passes the last point, lambda
  // (5, 5), to its press.
  x.f.doubleClick();
  EXPECT_EQ(x.f.mode(), kModeViewNode);
  EXPECT_EQ(x.window.pressed, Command::ViewNodeTool);
  ASSERT_EQ(node.presses.size(), 1u);
  EXPECT_EQ(node.presses[0], (LambdaPoint{5, 5}));
  // pressing viewNode again quits
  x.f.execute(Command::ViewNodeTool);
  EXPECT_EQ(x.f.mode(), kModeNone);
  EXPECT_EQ(x.panel(0), "Quit the viewNode command...");

  FakeOperation cut;
  x.f.registerHandler(kModeCut, &cut);
  x.f.execute(Command::Cut);
  // In the cut state a double-click does not switch states.
  x.f.doubleClick();
  EXPECT_EQ(x.f.mode(), kModeCut);
}

TEST(Frame, ToolBarArrowsAlwaysAccumulateAndMenusToggleTheView) {
  Fixture x;
  x.f.execute(Command::ScrollRight);
  x.f.execute(Command::ScrollUp);
  // Tool-bar scrolling adds 10 lambda right and 5 up to the accumulated offset even outside a
  // target state.
  EXPECT_EQ(x.f.accumulated(), (LambdaPoint{10, 5}));
  x.f.keyPress(FrameKey::Left);
  EXPECT_EQ(x.f.accumulated(), (LambdaPoint{10, 5}));  // arrow keys outside a target do not
  // The view origin moved +10 by the tool bar and -10 by the key.
  EXPECT_EQ(x.view.ox, 10 + -10 + 0 + 0 + 0);

  // The Monochrome caption names the mode it switches to and changes after each execute.
  EXPECT_EQ(x.f.caption(Command::Monochrome), "Switch to monochrom");
  x.f.execute(Command::Monochrome);
  EXPECT_EQ(x.f.caption(Command::Monochrome), "Switch to color");
  EXPECT_TRUE(x.f.checked(Command::LambdaGrid));
  x.f.execute(Command::LambdaGrid);
  EXPECT_FALSE(x.f.checked(Command::LambdaGrid));
  x.f.execute(Command::ProtectAll);
  EXPECT_EQ(x.panel(0), "Protect all");
  x.f.execute(Command::UnprotectAll);
  EXPECT_EQ(x.panel(0), "Unprotect layers ...");
  EXPECT_EQ(x.palette.protectAlls, 1);
  EXPECT_EQ(x.palette.unprotectAlls, 1);
  // GenerateBox shows the palette and stays in box mode.
  x.f.execute(Command::GenerateBox);
  EXPECT_EQ(x.palette.shown, 1);
  EXPECT_EQ(x.f.mode(), kModeBox);
}

TEST(Frame, RulerMeasuresThenReturnsToBoxMode) {
  Fixture x;
  x.f.execute(Command::RulerTool);
  EXPECT_EQ(x.f.mode(), kModeRuler);
  x.drag({0, 100}, {40, 60});
  // The drag goes to the view's ruler and the state returns to box mode, while RulerTool stays
  // checked until it is executed again.
  ASSERT_EQ(x.view.rulers.size(), 1u);
  EXPECT_EQ(x.f.mode(), kModeBox);
  EXPECT_TRUE(x.f.checked(Command::RulerTool));
  x.f.execute(Command::RulerTool);
  EXPECT_FALSE(x.f.checked(Command::RulerTool));
}

TEST(Frame, MenuAndToolBarTablesAreComplete) {
  // every control name is unique and every tool button's command has a caption
  std::vector<std::string> names;
  for (const MenuEntry& e : menuEntries()) names.push_back(e.name);
  for (const ToolButtonEntry& b : toolButtons()) names.push_back(b.name);
  // After sorting, adjacent_find finds any duplicate name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_EQ(toolButtons().size(), 23u);
  EXPECT_EQ(std::string(toolButtons()[9].name), "viewNode");
  int group = 0;
  for (const ToolButtonEntry& b : toolButtons()) group += b.modeGroup;
  // The tool buttons with modeGroup set add up to 14 of 23.
  EXPECT_EQ(group, 23 - 5 - 4);  // all but open, save, simulate, palette, ruler and the arrows
}

TEST(Frame, PaletteHostArmsContactsAndRefusesWhatIsNotBuilt) {
  Fixture x;
  // The host lets the palette drive the controller; the palette gets the host and the host gets
  // the palette, both before Init.
  FramePaletteHost host(x.f);
  Palette palette(x.db, x.ctx.tech, x.t.status, host);
  host.setPalette(&palette);
  palette.Init();
  std::vector<std::string> placed;
  // no virtual resistance yet: refused, the button comes back up
  palette.ToolClick(PaletteTool::Res);
  EXPECT_EQ(x.panel(0), "The virtual resistance is not available yet");
  EXPECT_FALSE(palette.pressedTool().has_value());
  EXPECT_EQ(x.f.mode(), kModeBox);
  palette.ToolClick(PaletteTool::ContactDiffn);
  EXPECT_EQ(x.panel(0), "The contact generator is not available yet");
  EXPECT_EQ(x.f.mode(), kModeBox);

  // Once a contact generator is installed, the contact tool can place.
  host.contactGenerator = [&](std::int32_t cx, std::int32_t cy, int kind) {
    placed.push_back(std::to_string(cx) + "," + std::to_string(cy) + ":" + x.db.layers[kind].name);
  };
  palette.ToolClick(PaletteTool::ContactDiffn);
  // The contact state presses no main-window button and starts dragging at once.
  EXPECT_EQ(x.f.mode(), kModeContact);
  EXPECT_EQ(x.window.pressed, Command::None);
  EXPECT_TRUE(x.f.dragging());
  x.f.mouseMove({40, 60});
  EXPECT_TRUE(x.f.rubberShown());
  // The release at pixel (40, 60) calls the generator at lambda (10, 10) with the diffn layer,
  // then returns to box mode and releases the palette button.
  x.f.mouseUp({40, 60}, FrameController::Button::Left);
  EXPECT_EQ(placed, (std::vector<std::string>{"10,10:diffn"}));
  EXPECT_EQ(x.f.mode(), kModeBox);
  EXPECT_FALSE(palette.pressedTool().has_value());

  // Escape on the main window releases a pressed palette button
  palette.ToolClick(PaletteTool::ContactPoly);
  ASSERT_TRUE(palette.pressedTool().has_value());
  x.f.keyPress(FrameKey::Escape);
  EXPECT_FALSE(palette.pressedTool().has_value());
  EXPECT_EQ(x.f.mode(), kModeBox);
  // The palette, declared after the host, is destroyed first, so the host's pointer to it is
  // cleared beforehand.
  host.setPalette(nullptr);
}

TEST(Frame, ANewStateIsOneRowAndOneOperation) {
  Fixture x;
  FakeOperation op;
  // a drag state of a feature's own, entered by a command it adds to the View menu
  ModeRow row;
  // Mode 60 is a drag with a line rubber that returns to box mode after the release.
  row.mode = 60;
  row.name = "Probe";
  row.prompt = "Drag over what to probe...";
  row.gesture = Gesture::Drag;
  row.rubber = RubberKind::Line;
  row.backToBox = true;
  // The new command goes into the View menu right after ViewInterconnect and gets an id above
  // Command::Count.
  const Command probe = x.f.addCommand({Command::None, "&View", "", "Probe", "", "mnuProbe", false, false},
                                       [&] { x.f.setMode(60); }, Command::ViewInterconnect);
  x.f.registerMode(row, &op);
  const auto& menu = x.f.menu();
  auto at = std::find_if(menu.begin(), menu.end(), [&](const MenuEntry& e) { return e.command == probe; });
  ASSERT_NE(at, menu.end());
  EXPECT_EQ((at - 1)->command, Command::ViewInterconnect);
  EXPECT_EQ(x.f.caption(probe), "Probe");
  EXPECT_GT(static_cast<int>(probe), static_cast<int>(Command::Count));

  x.f.execute(probe);
  EXPECT_EQ(x.f.mode(), 60);
  EXPECT_EQ(x.panel(0), "Drag over what to probe...");
  // The drag from pixel (8, 92) to (40, 60) reaches the operation as lambda (2, 2) to (10, 10).
  x.drag({8, 92}, {40, 60});
  ASSERT_EQ(op.releases.size(), 1u);
  EXPECT_EQ(op.releases[0].first, (LambdaPoint{2, 2}));
  EXPECT_EQ(op.releases[0].second, (LambdaPoint{10, 10}));
  EXPECT_EQ(x.f.mode(), kModeBox);

  // a press state of its own: acts at the press, the release does nothing
  row.mode = 61;
  // Mode 61 acts at the press: the press at lambda (10, 10) is recorded and the release adds
  // nothing, leaving one release.
  row.gesture = Gesture::Press;
  row.backToBox = false;
  x.f.registerMode(row, &op);
  x.f.setMode(61);
  x.f.mouseDown({40, 60}, FrameController::Button::Left);
  x.f.mouseUp({40, 60}, FrameController::Button::Left);
  EXPECT_EQ(op.presses, (std::vector<LambdaPoint>{{10, 10}}));
  EXPECT_EQ(op.releases.size(), 1u);

  // without its operation the state's command is refused
  x.f.registerHandler(61, nullptr);
  // Registering nullptr removes the operation, so the state's command is refused.
  EXPECT_EQ(x.f.handler(61), nullptr);
}

TEST(Frame, EveryBuiltInStateHasOneRowAndItsButtonAndCommandAgree) {
  std::set<int> seen;
  for (const ModeRow& r : builtInModes()) {
    EXPECT_TRUE(seen.insert(r.mode).second) << r.mode;
    EXPECT_NE(std::string(r.name), "") << r.mode;
    // Every drag state must draw some rubber shape.
    if (r.gesture == Gesture::Drag) EXPECT_NE(r.rubber, RubberKind::None) << r.mode;
  }
  // The table holds 42 distinct built-in states.
  EXPECT_EQ(seen.size(), 42u);
  EXPECT_EQ(buttonForMode(kModeMoveTarget), Command::MoveStretch);
  EXPECT_TRUE(isDragMode(kModeConnect));
  EXPECT_TRUE(actsAtPress(kModeDelay));
  EXPECT_EQ(rubberKind(kModePaste), RubberKind::Element);
}

TEST(Frame, EachKeyMapGivesEveryKeyToOneCommandAtMost) {
  for (KeyMap map : {KeyMap::Classic, KeyMap::Standard}) {
    std::map<std::string, Command> owner;
    for (const MenuEntry& e : menuEntries()) {
      std::string keys = shortcutOf(e.command, map);
      std::size_t from = 0;
      // A shortcut string may list several keys separated by ';'; each key must belong to at most
      // one command per map.
      while (from < keys.size()) {
        std::size_t end = keys.find(';', from);
        if (end == std::string::npos) end = keys.size();
        const std::string k = keys.substr(from, end - from);
        from = end + 1;
        auto [it, fresh] = owner.emplace(k, e.command);
        EXPECT_TRUE(fresh) << k << " is taken twice in map " << static_cast<int>(map);
      }
    }
  }
  // the lab sheets' keys stay the default
  EXPECT_EQ(shortcutOf(Command::SimVoltageTime, KeyMap::Classic), "Ctrl+S");
  EXPECT_EQ(shortcutOf(Command::Undo, KeyMap::Classic), "Ctrl+U");
  EXPECT_EQ(shortcutOf(Command::ZoomIn, KeyMap::Classic), "Ctrl+Z");
  struct Case {
    Command c;
    const char* keys;
  };
  // The standard map uses common editor keys, and Open and Redo have two keys each.
  for (const Case& c : {Case{Command::Save, "Ctrl+S"}, Case{Command::Open, "Ctrl+O;F3"}, Case{Command::New, "Ctrl+N"},
                        Case{Command::Undo, "Ctrl+Z"}, Case{Command::Redo, "Ctrl+Shift+Z;Ctrl+Y"},
                        Case{Command::Leave, "Ctrl+Q"}, Case{Command::SimVoltageTime, "F5"}})
    EXPECT_EQ(shortcutOf(c.c, KeyMap::Standard), c.keys);
}

TEST(Frame, TheKeyMapComesFromTheCommandLineThenTheEnvironment) {
  using V = std::vector<std::string>;
  // Without arguments the environment value decides, and Classic is the default; "--keys value" or
  // "--keys=value" on the command line wins over the environment.
  EXPECT_EQ(keyMapFrom(V{}, nullptr), KeyMap::Classic);
  EXPECT_EQ(keyMapFrom(V{}, "standard"), KeyMap::Standard);
  EXPECT_EQ(keyMapFrom(V{}, "classic"), KeyMap::Classic);
  EXPECT_EQ(keyMapFrom(V{"a.msk", "--keys", "standard"}, nullptr), KeyMap::Standard);
  EXPECT_EQ(keyMapFrom(V{"--keys=standard"}, nullptr), KeyMap::Standard);
  EXPECT_EQ(keyMapFrom(V{"--keys", "classic"}, "standard"), KeyMap::Classic);
  // the menu command switches, and the controller answers with the map in force
  Fixture x;
  // The fixture's controller starts with the classic map, where Save is F2; StandardKeys switches
  // the map and checks its own entry.
  EXPECT_EQ(x.f.shortcut(Command::Save), "F2");
  x.f.execute(Command::StandardKeys);
  EXPECT_TRUE(x.f.checked(Command::StandardKeys));
  EXPECT_EQ(x.f.shortcut(Command::Save), "Ctrl+S");
}

TEST(Frame, NewAndOpenReturnToBoxDrawingAndTheStateIsNamed) {
  Fixture x;
  struct Named : FakeWindow {
    std::vector<std::string> modes, cursors;
    void showMode(const std::string& m) override { modes.push_back(m); }
    void showCursor(const std::string& c) override { cursors.push_back(c); }
  } window;
  // A second controller over the fixture's context and view, so this window records the state
  // names and the cursor text.
  FrameController f{x.ctx, x.view, window, x.help};
  FakeOperation op;
  f.registerHandler(kModeCut, &op);
  f.execute(Command::Cut);
  EXPECT_EQ(window.modes.back(), "Cut");
  EXPECT_EQ(window.pressed, Command::Cut);
  // newLayout returns to box drawing and names the state Draw box.
  f.newLayout();
  EXPECT_EQ(f.mode(), kModeBox);
  EXPECT_EQ(window.modes.back(), "Draw box");
  f.execute(Command::Cut);
  // Opening a file likewise returns to box mode and presses BoxTool.
  ASSERT_TRUE(f.openLayoutFile(dataFile("inverter.msk")));
  EXPECT_EQ(f.mode(), kModeBox);
  EXPECT_EQ(window.pressed, Command::BoxTool);
  // the cursor in lambda and micrometres while the mouse moves
  x.ctx.tech.lambda = 0.5;
  f.mouseMove({40, 60});
  // Lambda (10, 10) at 0.5 per lambda is 5.000 in micrometres.
  EXPECT_EQ(window.cursors.back(), "x 10  y 10 lambda  (5.000, 5.000 \xB5m)");
}

TEST(Frame, TheWheelZoomsAroundTheCursorButNotWhileChoosingATarget) {
  Fixture x;
  x.f.wheel({40, 60}, 1);
  ASSERT_EQ(x.view.zooms.size(), 1u);
  // half the area's width and height; the point under the cursor stays where it is
  EXPECT_EQ(x.view.zooms[0].first, (PixelPoint{20, 30}));
  EXPECT_EQ(x.view.zooms[0].second, (PixelPoint{120, 80}));
  FakeOperation op;
  op.onRelease = [](FrameController& f, LambdaPoint, LambdaPoint) { f.beginTarget(kModeCopyTarget, "target"); };
  x.f.registerHandler(kModeCopySelect, &op);
  x.f.registerHandler(kModeCopyTarget, &op);
  x.f.execute(Command::Copy);
  x.drag({0, 100}, {40, 60});
  ASSERT_EQ(x.f.mode(), kModeCopyTarget);
  x.f.wheel({40, 60}, 1);
  // In the copy target state the wheel zooms nothing.
  EXPECT_EQ(x.view.zooms.size(), 1u);
}

TEST(Frame, AMoveDraggedToItsTargetCountsFromThePress) {
  Fixture x;
  FakeOperation select, target;
  select.onRelease = [](FrameController& f, LambdaPoint, LambdaPoint) {
    f.beginTarget(kModeMoveTarget, "Give the target location for moving 1 elements ...");
  };
  target.outlines = {{2, 2, 6, 6}};
  x.f.registerHandler(kModeStretch, &select);
  x.f.registerHandler(kModeMoveTarget, &target);
  // the selection drag ends at lambda (10, 10); the move is dragged from (2, 2) by +5, +5
  x.f.setMode(kModeStretch);
  x.drag({0, 100}, {40, 60});
  ASSERT_EQ(x.f.mode(), kModeMoveTarget);
  // Pixel (8, 92) is lambda (2, 2), and the drag to (28, 72) ends at lambda (7, 7), so the
  // displacement counts from the press, not from the selection's end at (10, 10).
  x.f.mouseMove({8, 92});
  x.f.mouseDown({8, 92}, FrameController::Button::Left);
  x.f.mouseMove({28, 72});
  x.f.mouseUp({28, 72}, FrameController::Button::Left);
  ASSERT_EQ(target.releases.size(), 1u);
  EXPECT_EQ(target.releases[0].second.x - target.releases[0].first.x, 5);
  EXPECT_EQ(target.releases[0].second.y - target.releases[0].first.y, 5);
  // a click instead of a drag: the displacement from where the selection ended
  x.f.beginTarget(kModeMoveTarget, "again");  // the target state starts at the last release, (7, 7)
  x.f.mouseMove({48, 52});
  x.f.mouseDown({48, 52}, FrameController::Button::Left);
  x.f.mouseUp({48, 52}, FrameController::Button::Left);
  ASSERT_EQ(target.releases.size(), 2u);
  // Pixel (48, 52) is lambda (12, 12).
  EXPECT_EQ(target.releases[1].second.x - target.releases[1].first.x, 12 - 7);
  EXPECT_EQ(target.releases[1].second.y - target.releases[1].first.y, 12 - 7);
}
