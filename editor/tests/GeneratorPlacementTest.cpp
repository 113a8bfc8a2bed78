// The generators in the main frame's command states: the menu entries open
// the window on their page, the generate button arms a placement, a click
// places the element at the clicked point, failures are said once, and the
// palette's contact and pad placements run through the same primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "editor/Frame.h"
#include "editor/GeneratorPlacement.h"
#include "platform/MemorySurface.h"

using namespace quill;

namespace {

// 4 pixels per lambda, lambda (0, 0) at the bottom-left pixel
class FakeView : public FrameView {
 public:
  // Two hundred by one hundred pixels at 4 pixels per lambda spans 50 by 25 lambda, the same area
  // that viewWindow reports.
  MemorySurface surf{200, 100};
  int redraws = 0;
  Surface* surface() override { return &surf; }
  LambdaPoint toLambda(PixelPoint p) const override {
    // Each pixel is rounded to the nearest lambda, and y is flipped because pixel rows grow
    // downward. For example, pixel (40, 80) gives lambda (40 / 4, (100 - 80) / 4) = (10, 5).
    return {static_cast<std::int32_t>(std::lround(p.x / 4.0)),
            static_cast<std::int32_t>(std::lround((100 - p.y) / 4.0))};
  }
  // This is the exact inverse of toLambda for whole lambda, so a point sent through click comes
  // back unchanged. For example, (10, 5) gives pixel (40, 80).
  PixelPoint toPixel(LambdaPoint p) const override { return {p.x * 4, 100 - p.y * 4}; }
  Rect viewWindow() const override { return {0, 0, 50, 25}; }
  int lambdaGridStep() const override { return 10; }
  // Only counted, so a test can check that a placement asked for a repaint.
  void redraw() override { ++redraws; }
  void viewAll() override {}
  void zoomInArea(PixelPoint, PixelPoint) override {}
  void zoomOut() override {}
  void scrollHorizontal(int) override {}
  void scrollVertical(int) override {}
  void ruler(PixelPoint, PixelPoint) override {}
  void clearRuler() override {}
  bool monochrome() const override { return false; }
  void setMonochrome(bool) override {}
  bool whiteBackground() const override { return false; }
  void toggleBackground() override {}
  bool lambdaGridOn() const override { return false; }
  void toggleLambdaGrid() override {}
  bool routingGridOn() const override { return false; }
  void toggleRoutingGrid() override {}
  void setPrintHeader(bool) override {}
  // Reports no box under any point.
  void boxesAt(LambdaPoint, std::vector<int>& out) override { out.clear(); }
};

struct FakeHelp : HelpOpener {
  // Help never opens. No test here depends on it.
  bool open(const std::string&) override { return false; }
};

// Members are built in declaration order. ctx is bound to t's context, and frame must come after
// ctx, view, window and help. gen must come after frame and settings.
struct Fixture {
  quill::testing::TestContext t;
  AppContext& ctx = t.ctx;
  FakeView view;
  FrameWindow window;
  FakeHelp help;
  FrameController frame{ctx, view, window, help};
  GeneratorSettings settings;
  GeneratorCommands gen{frame, settings};
  std::vector<GeneratorPage> opened;
  int released = 0;
  Fixture() {
    // Pages are recorded instead of shown, so a test reads the last one opened from opened.back().
    gen.openWindow = [this](GeneratorPage p) { opened.push_back(p); };
    // Counts how often a placement asks for the palette's buttons to be released.
    gen.releasePaletteButtons = [this] { ++released; };
  }
  // Acts as a user's left click at a lambda point: a move, a press and a release, all at the one
  // pixel that toPixel gives.
  void click(LambdaPoint p) {
    const PixelPoint px = view.toPixel(p);
    frame.mouseMove(px);
    frame.mouseDown(px, FrameController::Button::Left);
    frame.mouseUp(px, FrameController::Button::Left);
  }
  // The main status line, where both the menu entries' titles and the placement prompts appear.
  const std::string& prompt() { return t.status.text(StatusMessage::Main); }
};

}  // namespace

TEST(GeneratorCommands, MenuEntriesOpenTheWindowOnTheirPage) {
  Fixture f;
  struct Case {
    Command c;
    GeneratorPage page;
    const char* status;
  };
  // Each command, the page it must open, and the title it must show.
  const Case cases[] = {
      {Command::GenContacts, GeneratorPage::Contacts, "Add contacts..."},
      {Command::GenPmos, GeneratorPage::Mos, "p-channel MOS Generator"},
      {Command::GenNmos, GeneratorPage::Mos, "n-channel MOS Generator"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(f.frame.enabled(c.c));
    f.frame.execute(c.c);
    ASSERT_FALSE(f.opened.empty());
    EXPECT_EQ(f.opened.back(), c.page);
    EXPECT_EQ(f.prompt(), c.status);
    // The p-channel entry sets the MOS kind as soon as it runs.
    if (c.c == Command::GenPmos) {
      EXPECT_EQ(f.settings.mosKind, MosKind::P);
    }
  }
  // The n-channel entry ran last, so the kind is back to N.
  EXPECT_EQ(f.settings.mosKind, MosKind::N);
  f.frame.execute(Command::GenPads);
  EXPECT_EQ(f.opened.back(), GeneratorPage::Pads);
  EXPECT_TRUE(f.gen.available(GeneratorPage::Mos));
  f.frame.execute(Command::GenBus);
  EXPECT_EQ(f.opened.back(), GeneratorPage::Bus);
  EXPECT_TRUE(f.gen.available(GeneratorPage::Bus));

  // gone with the object: no state or menu entry calls it any more
  {
    // This second object shares the frame. When it is destroyed, the entries that f.gen set are
    // gone as well, as the two checks below show.
    GeneratorCommands other(f.frame, f.settings);
  }
  EXPECT_FALSE(f.frame.enabled(Command::GenContacts));
  EXPECT_EQ(f.frame.handler(kModeGenMos), nullptr);
}

TEST(GeneratorCommands, GenerateArmsThePlacementAndEachClickPlacesTheDevice) {
  Fixture f;
  f.settings.mosW = 10;
  f.settings.mosFingers = 2;
  // One box already exists, so the device's boxes start at index 2 and the undo mark taken at
  // arming is 1.
  f.ctx.db.addBox(0, 0, 1, 1, kMetal);
  f.gen.arm(GeneratorPage::Mos);
  EXPECT_EQ(f.frame.mode(), kModeGenMos);
  EXPECT_EQ(f.prompt(), "In the drawing, select the location for the MOS...");
  EXPECT_EQ(f.ctx.db.undoBoxMark, 1);  // undo removes what is placed from now on
  EXPECT_TRUE(f.frame.dragging());     // the device's outline follows the cursor
  // The outline, relative to the clicked point, that follows the cursor while the placement is
  // armed.
  EXPECT_EQ(f.gen.elementSize(GeneratorPage::Mos), (Rect{0, -1, 26, 14}));

  // Lambda (10, 5) is pixel (40, 80), which maps back to the same point.
  f.click({10, 5});
  // Ten fingers' width in two fingers gives nine boxes, after the one that was already there.
  ASSERT_EQ(f.ctx.db.boxCount(), 1 + 9);
  EXPECT_EQ(f.ctx.db.box(2).layer, kDiffn);
  EXPECT_EQ(f.ctx.db.box(2).x1, 10);
  EXPECT_EQ(f.ctx.db.box(2).y1, 7);  // the gate starts at the point, the diffusion R307 above
  EXPECT_TRUE(f.ctx.db.modified);
  EXPECT_EQ(f.released, 1);
  EXPECT_GT(f.view.redraws, 0);
  // drawn once at the end, the layout's extent still follows
  ASSERT_TRUE(f.gen.place(GeneratorPage::Mos, {200, 5}));
  EXPECT_EQ(f.ctx.db.boundingBox().x2, 226);
}

TEST(GeneratorCommands, ContactsAndPadsKeepAnUndoMarkPerPlacement) {
  Fixture f;
  f.settings.contactChoice = ContactChoice::Poly;
  f.gen.arm(GeneratorPage::Contacts);
  EXPECT_EQ(f.frame.mode(), kModeGenContacts);
  EXPECT_EQ(f.prompt(), "In the drawing, select the location for contacts...");
  f.click({5, 5});
  // One poly contact is three boxes: the cut, the poly plate and the metal plate.
  EXPECT_EQ(f.ctx.db.boxCount(), 3);
  ASSERT_TRUE(f.gen.place(GeneratorPage::Contacts, {20, 5}));
  // The mark is taken before each placement, so the second contact's mark sits after the first
  // contact's three boxes.
  EXPECT_EQ(f.ctx.db.undoBoxMark, 3);
  EXPECT_EQ(f.ctx.db.undoKind, kUndoRemoveAdded);

  // the rubber shape of an array far beyond the box table comes at once
  f.settings.contactRows = f.settings.contactColumns = 100000;
  // The size comes from arithmetic alone, with no boxes generated: -3 + 100000 × 6 = 599997 on
  // each axis.
  EXPECT_EQ(f.gen.elementSize(GeneratorPage::Contacts), (Rect{-3, -3, 599997, 599997}));
  // Back to a single contact, so the settings that follow start plain.
  f.settings.contactRows = f.settings.contactColumns = 1;

  f.settings.singlePadSize = 50;
  f.gen.arm(GeneratorPage::Pads);
  EXPECT_EQ(f.frame.mode(), kModeGenPad);
  EXPECT_EQ(f.prompt(), "In the drawing, select the location for the bonding pad 50.0x50.0 \xB5m...");
  ASSERT_TRUE(f.gen.place(GeneratorPage::Pads, {100, 100}));
  // The mark follows the two contacts' six boxes.
  EXPECT_EQ(f.ctx.db.undoBoxMark, 6);
  // The passivation opening is the last box of a pad.
  EXPECT_EQ(f.ctx.db.box(f.ctx.db.boxCount()).layer, kPassiv);
}

TEST(GeneratorCommands, AFullTableIsSaidOnceAndCancelGoesBackToBoxes) {
  Fixture f;
  // Leaves room for exactly two more boxes.
  for (int i = 0; i < kMaxBoxes - 2; ++i) f.ctx.db.addBox(0, 0, 1, 1, kMetal);
  f.settings.contactChoice = ContactChoice::Diffp;
  f.settings.contactRows = 4;
  // A four-row array needs more than two boxes. The boxes that fit stay in the table, so it ends
  // full.
  EXPECT_FALSE(f.gen.place(GeneratorPage::Contacts, {0, 0}));
  EXPECT_EQ(f.prompt(), "Box table full: contacts not placed");
  EXPECT_EQ(f.ctx.db.boxCount(), kMaxBoxes);
  // With the table already full, the MOS fails as well, and the status text names the MOS this
  // time.
  EXPECT_FALSE(f.gen.place(GeneratorPage::Mos, {0, 0}));
  EXPECT_EQ(f.prompt(), "Box table full: MOS device not placed");

  f.gen.arm(GeneratorPage::Mos);
  // Cancelling an armed placement returns the frame to the box mode.
  f.gen.cancel();
  EXPECT_EQ(f.frame.mode(), kModeBox);
}

TEST(GeneratorCommands, PaletteContactsAndPadsRunThroughThePrimitives) {
  Fixture f;
  // The host wraps the same frame. bindPalette fills in the three callbacks that the palette
  // calls.
  FramePaletteHost host(f.frame);
  f.gen.bindPalette(host);
  ASSERT_TRUE(host.contactGenerator && host.padGenerator && host.generatorWindow);
  // A metal2 contact gives three boxes, with the via cut first.
  host.addContact(10, 10, kMetal2);
  ASSERT_EQ(f.ctx.db.boxCount(), 3);
  EXPECT_EQ(f.ctx.db.box(1).layer, kVia);
  host.addBondingPad(0, 0, 20);
  EXPECT_EQ(f.ctx.db.box(f.ctx.db.boxCount()).layer, kPassiv);
  host.openGenerator("MOS");
  EXPECT_EQ(f.opened.back(), GeneratorPage::Mos);
  host.openGenerator("Contacts");
  EXPECT_EQ(f.opened.back(), GeneratorPage::Contacts);
  // a kind that has no contact is refused in the status line
  host.addContact(0, 0, kNwell);
  EXPECT_NE(f.prompt().find("refused"), std::string::npos);
}

TEST(GeneratorCommands, PathAndPassivePagesOpenFromTheirEntriesAndArmTheirStates) {
  Fixture f;
  SilentStatus quiet;
  DebugLog debug;
  // Loads the bundled default rules, which give the path page its metal2 prompt.
  ASSERT_TRUE(loadRuleFile(f.ctx.tech, f.ctx.db.layers, quill::testing::dataFile("default.rul"), quiet, debug));
  struct Case {
    Command c;
    GeneratorPage page;
    const char* status;
    int mode;
    const char* prompt;
  };
  // Each entry gives the title shown on its menu command, then the mode and prompt that arming
  // sets.
  const Case cases[] = {
      {Command::GenResistor, GeneratorPage::Res, "Resistance Generator", kModeGenResistor,
       "In the drawing, select the location for resistor..."},
      {Command::GenPath, GeneratorPage::Path, "Path generator", kModePathStart,
       "Path metal2: in the drawing, click the start point of the routing path <esc to quit>"},
      {Command::GenInductor, GeneratorPage::Inductor, "Inductor Generator", kModeGenInductor,
       "In the drawing, select the location for the on-chip inductor..."},
      {Command::GenDiode, GeneratorPage::Diode, "Diode Generator", kModeGenDiode,
       "In the drawing, select the location for the diode..."},
      {Command::GenCapa, GeneratorPage::Capa, "Capacitor Generator", kModeGenCapacitor,
       "In the drawing, select the location for capacitor..."},
      {Command::GenLogo, GeneratorPage::Logo, "Logo Generator", kModeGenLogo,
       "In the drawing, select the location for the logo..."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(f.frame.enabled(c.c)) << c.status;
    f.frame.execute(c.c);
    EXPECT_EQ(f.opened.back(), c.page) << c.status;
    EXPECT_EQ(f.prompt(), c.status);
    EXPECT_TRUE(f.gen.available(c.page));
    // Arming follows the menu entry directly, with no click in between.
    f.gen.arm(c.page);
    EXPECT_EQ(f.frame.mode(), c.mode) << c.status;
    EXPECT_EQ(f.prompt(), c.prompt);
  }
  // a click places the page's element, its symbol with it
  f.gen.arm(GeneratorPage::Res);
  EXPECT_TRUE(f.frame.dragging()) << "the resistor's outline follows the cursor";
  f.click({20, 20});
  EXPECT_GT(f.ctx.db.boxCount(), 3);
  // A resistor adds one entry to the symbol list that rlcCount counts.
  EXPECT_EQ(f.ctx.db.rlcCount(), 1);
  EXPECT_TRUE(f.ctx.db.modified);
  const int boxes = f.ctx.db.boxCount();
  f.settings.logoText = "A";
  f.gen.arm(GeneratorPage::Logo);
  // Lambda y 200 maps to pixel row -700, well outside the 100-row surface, yet the logo is still
  // placed.
  f.click({20, 200});
  EXPECT_GT(f.ctx.db.boxCount(), boxes);
  // a refusal is said once in the status line
  f.settings.inductorHollow = 1;
  EXPECT_FALSE(f.gen.place(GeneratorPage::Inductor, {0, 0}));
  EXPECT_NE(f.prompt().find("hollow"), std::string::npos) << f.prompt();
}

TEST(GeneratorCommands, BusPlacementAndThePadRingAtOnce) {
  Fixture f;
  f.settings.busLines = 2;
  f.settings.busParts = 2;
  f.gen.arm(GeneratorPage::Bus);
  EXPECT_EQ(f.frame.mode(), kModeGenBus);
  EXPECT_EQ(f.prompt(), "In the drawing, select the location for the coupled lines ...");
  f.click({10, 5});
  EXPECT_EQ(f.ctx.db.boxCount(), 8);  // one section of two lines, four boxes each
  // The first box starts at the clicked y.
  EXPECT_EQ(f.ctx.db.box(1).y1, 5);

  // the ring: at once, no state armed; I/O pads set the contact and diode rows to 2
  f.frame.boxMode();
  f.settings.padRing = true;
  const int before = f.ctx.db.boxCount();
  f.gen.arm(GeneratorPage::Pads);
  EXPECT_NE(f.frame.mode(), kModeGenPad);
  EXPECT_EQ(f.prompt(), "Generate pads");
  // Twenty pads give more than a hundred boxes and one label each.
  EXPECT_GT(f.ctx.db.boxCount(), before + 100);
  EXPECT_EQ(f.ctx.db.labelCount(), 20);
  EXPECT_EQ(f.ctx.db.undoBoxMark, before);  // undo takes the ring away whole
  EXPECT_EQ(f.settings.contactRows, 2);
  EXPECT_EQ(f.settings.diodeColumns, 2);
  // The ring's summary goes to the info line, while the main line shows the title.
  EXPECT_NE(f.t.status.text(StatusMessage::Info).find("Pad ring of 20 pads"), std::string::npos);
  // a refusal is said once and places nothing
  f.settings.padGrid = true;  // the start-up technology has fewer than 4 metal levels
  const int now = f.ctx.db.boxCount();
  // Called directly, without arming, so the refusal comes straight back as false.
  EXPECT_FALSE(f.gen.placePadRing());
  EXPECT_NE(f.prompt().find("4 metal levels"), std::string::npos) << f.prompt();
  EXPECT_EQ(f.ctx.db.boxCount(), now);
}
