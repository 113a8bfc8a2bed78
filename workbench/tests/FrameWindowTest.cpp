// The main window under the offscreen platform: start-up with an example,
// a box dragged in box mode lands in the database and on the screen, zoom
// with a drag, Escape, the prompts of the menu commands, ask-to-save, help
// through a fake opener and printing to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QToolButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "testing/DataFiles.h"
#include "core/RuleFile.h"
#include "editor/ui/D_Palette.h"
#include "workbench/ui/SimulationWindows.h"
#include "workbench/ui/Frame.h"
#include "platform/FakeDialogs.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

// Records each page it is asked to open and always reports failure, so the frame's not-found path
// can be checked and the asked pages compared.
struct FakeHelp : HelpOpener {
  std::vector<std::string> pages;
  bool open(const std::string& page) override {
    pages.push_back(page);
    return false;
  }
};

// The main window bound to a context whose dialogs, debug log, clock and random source are fakes;
// frame is declared before ctx because ctx is built from frame.status().
struct Window {
  Tmdiframe frame;
  FakeDialogs dialogs;
  DebugLog debug;
  FakeClock clock;
  FakeRandom random;
  AppContext ctx{Services{frame.status(), dialogs, debug, clock, random}};

  // Binds the context, shows the window and waits until it is exposed, then fills the technology
  // and layer table from the rule file before opening the example and building the tool windows.
  Window() {
    frame.bind(ctx);
    frame.resize(900, 700);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    loadRuleFile(ctx.tech, ctx.db.layers, dataFile("default.rul"), frame.status(), debug);
    EXPECT_TRUE(openExample());
    frame.createToolWindows();
    QCoreApplication::processEvents();  // the palette's dock takes its place beside the drawing area
  }
  // Reports whether the controller opened the bundled inverter layout; the Cut test calls it again
  // partway through to reopen the file.
  bool openExample() { return frame.controller().openLayoutFile(dataFile("inverter.msk")); }
  ~Window() { frame.unbind(); }  // the context goes before the window
  FrameController& f() { return frame.controller(); }
  LayoutView& view() { return frame.view(); }
  QWidget* area() { return frame.PaintLayout; }
  // Text of status panel i; panel 0 holds the prompts and results the tests compare against.
  std::string panel(int i) { return frame.status().text(i); }
  // Finds an action by its object name and fires it; an unknown name fails the test, and the
  // ASSERT only returns from this helper, so nothing is triggered.
  void trigger(const char* name) {
    QAction* a = frame.action(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
  // Press, a move to the midpoint, a move to the end, then release, so the frame sees a drag under
  // way before the button comes up.
  void drag(QPoint a, QPoint b) {
    QTest::mousePress(area(), Qt::LeftButton, {}, a);
    QTest::mouseMove(area(), (a + b) / 2);
    QTest::mouseMove(area(), b);
    QTest::mouseRelease(area(), Qt::LeftButton, {}, b);
  }
  // Grabs the drawing area and converts it to RGB32, so single pixels compare as plain QRgb
  // values.
  QImage screen() { return area()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

// Checks the title, that every menu entry and tool button has an action and each button its hint,
// the mode buttons, the status panel widths and which commands start enabled.
TEST(FrameWindow, StartsWithTheExampleAndEveryMenuEntryAndToolButton) {
  Window w;
  EXPECT_EQ(w.frame.windowTitle().toStdString(), "Quillmere 3 - " + dataFile("inverter.msk"));
  EXPECT_GT(w.ctx.db.boxCount(), 10);
  for (const MenuEntry& e : menuEntries()) EXPECT_NE(w.frame.action(QString::fromLatin1(e.name)), nullptr) << e.name;
  for (const ToolButtonEntry& b : toolButtons()) {
    QAction* a = w.frame.action(QString::fromLatin1(b.name));
    ASSERT_NE(a, nullptr) << b.name;
    EXPECT_EQ(a->toolTip().toStdString(), b.hint);
  }
  // the hidden button of the mode group, and the three panels
  EXPECT_FALSE(w.frame.sbNone->isVisible());
  EXPECT_TRUE(w.frame.action("sbBox")->isChecked());  // the palette's start-up chose poly in box mode
  // Leaving every mode checks the hidden sbNone button and unchecks sbBox.
  w.f().modeNone();
  EXPECT_TRUE(w.frame.sbNone->isChecked());
  EXPECT_FALSE(w.frame.action("sbBox")->isChecked());
  // Panels 0 and 1 have fixed widths of 450 and 140; the last must be at least 50 wide.
  EXPECT_EQ(w.frame.status().panel(0)->width(), 450);
  EXPECT_EQ(w.frame.status().panel(1)->width(), 140);
  EXPECT_GE(w.frame.status().panel(2)->width(), 50);
  // tools not built yet are there but disabled; the editing commands work
  EXPECT_TRUE(w.frame.action("mnuCut")->isEnabled());
  EXPECT_TRUE(w.frame.action("mnuDrc")->isEnabled());
  EXPECT_TRUE(w.frame.action("sbText")->isEnabled());  // the label command
  EXPECT_TRUE(w.frame.action("mnuCompileLine")->isEnabled());  // the cell compiler
  EXPECT_TRUE(w.frame.action("mnuCompileVerilog")->isEnabled());  // the netlist compiler
  EXPECT_TRUE(w.frame.action("mnuZoomIn")->isEnabled());
  EXPECT_TRUE(w.frame.action("sbBox")->isEnabled());
  EXPECT_EQ(w.frame.action("mnuOpen")->shortcut(), QKeySequence(QStringLiteral("F3")));
}

TEST(FrameWindow, BoxDraggedInBoxModeIsInTheDatabaseAndOnTheScreen) {
  Window w;
  w.trigger("sbBox");
  EXPECT_TRUE(w.frame.action("sbBox")->isChecked());
  EXPECT_EQ(w.f().mode(), kModeBox);
  // Setting the current layer directly gives the stored box a known layer.
  w.ctx.db.currentLayer = kMetal2;
  // an empty part of the drawing area, right of the cell
  const QPoint a(w.area()->width() - 200, 80), b(w.area()->width() - 100, 160);
  const int before = w.ctx.db.boxCount();
  const QImage empty = w.screen();
  w.drag(a, b);
  ASSERT_EQ(w.ctx.db.boxCount(), before + 1);
  // Box indices start at 1 and the new box is appended, so it sits at before + 1.
  const LayoutBox& box = w.ctx.db.box(before + 1);
  EXPECT_EQ(box.layer, kMetal2);
  EXPECT_EQ(box.x1, w.view().wx(a.x()));
  EXPECT_EQ(box.x2, w.view().wx(b.x()));
  // The y ends are crossed over: the lower screen point b gives y1 and the upper point a gives y2.
  EXPECT_EQ(box.y1, w.view().wy(b.y()));
  EXPECT_EQ(box.y2, w.view().wy(a.y()));
  EXPECT_TRUE(w.ctx.db.modified);
  EXPECT_NE(w.panel(0).find("Store a metal2 box"), std::string::npos);
  // the box's colour is where the box is, and was not there before
  const QImage shown = w.screen();
  // One pixel past the drag's midpoint: for an area 900 wide, a = (700,80) and b = (800,160) give
  // (751,121).
  const QPoint mid((a + b) / 2 + QPoint(1, 1));
  const QRgb metal2 = toQRgb(w.ctx.db.layers[kMetal2].colour);
  // The mask drops the alpha byte, so only red, green and blue are compared.
  EXPECT_NE(empty.pixel(mid) & 0xFFFFFF, metal2 & 0xFFFFFF);
  EXPECT_EQ(shown.pixel(mid) & 0xFFFFFF, metal2 & 0xFFFFFF);
}

TEST(FrameWindow, RubberBandIsDrawnOverTheLayoutAndTakenAwayWithoutARedraw) {
  Window w;
  w.trigger("sbBox");
  const QImage before = w.screen();
  const QPoint a(40, 40), b(300, 200);
  QTest::mousePress(w.area(), Qt::LeftButton, {}, a);
  // A move with the button still held: the band must be drawn and the status must show the box
  // size.
  QTest::mouseMove(w.area(), b);
  EXPECT_TRUE(w.f().rubberShown());
  EXPECT_NE(w.screen(), before);
  EXPECT_NE(w.panel(0).find("box size"), std::string::npos);
  // Escape cancels: no box, box mode, the picture as it was
  const int boxes = w.ctx.db.boxCount();
  // Escape ends the drag while the button is still down; the release that follows must then store
  // nothing.
  QTest::keyClick(w.area(), Qt::Key_Escape);
  EXPECT_FALSE(w.f().dragging());
  QTest::mouseRelease(w.area(), Qt::LeftButton, {}, b);
  EXPECT_EQ(w.ctx.db.boxCount(), boxes);
  EXPECT_EQ(w.f().mode(), kModeBox);
  EXPECT_TRUE(w.frame.action("sbBox")->isChecked());
  // The picture matches the grab taken before the press, so removing the band restored the pixels
  // underneath.
  EXPECT_EQ(w.screen(), before);
}

TEST(FrameWindow, ZoomWithADrag) {
  Window w;
  w.trigger("sbzoomin");
  EXPECT_EQ(w.f().mode(), kModeZoomIn);
  EXPECT_TRUE(w.frame.action("sbzoomin")->isChecked());
  EXPECT_EQ(w.panel(0), "Select the area to zoom in...");
  const Rect old = w.view().viewWindow();
  // Both points come from lambda coordinates through sx and sy, so the drag spans x 2 to 14 and y
  // 8 to 20 at any scale.
  const QPoint a(w.view().sx(2), w.view().sy(20)), b(w.view().sx(14), w.view().sy(8));
  w.drag(a, b);
  const Rect now = w.view().viewWindow();
  EXPECT_LT(now.x2 - now.x1, old.x2 - old.x1);
  // The new window is narrower than the old one yet still holds the dragged span from 2 to 14.
  EXPECT_LE(now.x1, 2);
  EXPECT_GE(now.x2, 14);
  EXPECT_EQ(w.f().mode(), kModeBox);
  // previous zoom region is remembered by the view; View All shows the whole layout again
  w.trigger("sbshow");
  EXPECT_GT(w.view().viewWindow().x2 - w.view().viewWindow().x1, now.x2 - now.x1);
}

TEST(FrameWindow, MenuCommandsWriteTheirPrompts) {
  struct Case {
    const char* action;
    int mode;
    const char* prompt;
  };
  // A mode of -1 means that command's mode is not checked.
  const Case cases[] = {
      {"mnuZoomIn", kModeZoomIn, "Select the area to zoom in..."},
      {"mnuMeasureDistance", kModeRuler, "Create a point-to-point line in the drawing ..."},
      {"mnuInsert", kModeBox, "Insert file..."},
      {"mnuSelectFoundry", kModeNone, "Select a Rule file"},
      {"mnuPalette", -1, "Show palette menu..."},
      {"mnuProtectAll", -1, "Protect all"},
      {"mnuUnprotectAll", -1, "Unprotect layers ..."},
  };
  Window w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QAction* a = w.frame.action(QString::fromLatin1(c.action));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    // Returning to box mode before each trigger means every command starts from the same state.
    w.f().boxMode();
    a->trigger();
    EXPECT_EQ(w.panel(0), c.prompt);
    if (c.mode >= 0) {
      EXPECT_EQ(w.f().mode(), c.mode);
    }
  }
}

// Cancel keeps the layout and writes no file; No clears it without saving; Yes saves to the named
// file and then clears.
TEST(FrameWindow, AskToSaveYesNoCancelOnNew) {
  QTemporaryDir dir;
  struct Case {
    ConfirmResult answer;
    bool cleared;
  };
  for (const Case& c : {Case{ConfirmResult::Cancel, false}, Case{ConfirmResult::No, true},
                        Case{ConfirmResult::Yes, true}}) {
    // A fresh window for each case, so each answer meets a layout modified in the same way.
    Window w;
    w.trigger("sbBox");
    w.drag({40, 40}, {120, 120});
    ASSERT_TRUE(w.ctx.db.modified);
    const std::string saved = dir.filePath(QStringLiteral("saved.msk")).toStdString();
    // Naming the file and marking it named lets Yes save there without asking for a file name.
    w.ctx.db.fileName = saved;
    w.ctx.db.fileNamed = true;
    // The fake dialogs give this single answer to the one confirm that New raises.
    w.dialogs.answers = {c.answer};
    w.trigger("mnuNew");
    ASSERT_EQ(w.dialogs.confirms.size(), 1u);
    EXPECT_EQ(w.dialogs.confirms[0].line1, "Warning: layout modified.");
    EXPECT_EQ(w.ctx.db.boxCount() == 0, c.cleared);
    EXPECT_EQ(QFile::exists(QString::fromStdString(saved)), c.answer == ConfirmResult::Yes);
    if (c.cleared) {
      // After clearing, the title shows the name given to a new layout.
      EXPECT_EQ(w.frame.windowTitle().toStdString(), "Quillmere 3 - Example.msk");
    }
  }
}

TEST(FrameWindow, HelpGoesThroughTheOpener) {
  Window w;
  FakeHelp help;
  w.frame.setHelpOpener(&help);
  w.trigger("mnuReferenceManual");
  EXPECT_EQ(help.pages, (std::vector<std::string>{"html\\index.htm"}));
  // A false return from the opener becomes a not-found message with the page in quotes.
  EXPECT_EQ(w.panel(0), "Could not find \"html\\index.htm\"");
  // the system opener finds nothing in a folder without the page
  QtHelpOpener system(QTemporaryDir().path().toStdString());
  EXPECT_FALSE(system.open("html\\index.htm"));
  // pathOf joins the root and the page and turns the backslash into a slash: "/x" and
  // "html\index.htm" give "/x/html/index.htm".
  EXPECT_EQ(QtHelpOpener("/x").pathOf("html\\index.htm"), "/x/html/index.htm");
}

TEST(FrameWindow, PrintsTheDrawingAreaToPdf) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("layout.pdf"));
  Window w;
  // The print hook sets PDF output to the temporary file and returns true, so printing goes ahead
  // without a user.
  w.frame.setPrintDialog([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  });
  // Printing starts from the black background; afterwards the view is white, without the print
  // header, and the toolbar and status bar are visible again.
  ASSERT_FALSE(w.view().whiteBackground());
  w.trigger("mnuPrint");
  EXPECT_EQ(w.panel(0), "Print complete");
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A PDF begins with "%PDF", and a size over 1000 bytes shows that more than an empty page was
  // written.
  EXPECT_TRUE(f.read(5).startsWith("%PDF"));
  EXPECT_GT(f.size(), 1000);
  EXPECT_TRUE(w.view().whiteBackground());
  EXPECT_FALSE(w.view().printHeader());
  EXPECT_TRUE(w.frame.ToolBar1->isVisibleTo(&w.frame));
  EXPECT_TRUE(w.frame.statusBar()->isVisibleTo(&w.frame));
  // a second print from the white background comes back to black
  w.trigger("mnuPrint");
  EXPECT_FALSE(w.view().whiteBackground());
}

TEST(FrameWindow, LeaveAsksAndTheWindowStaysOnNo) {
  Window w;
  w.dialogs.answers = {ConfirmResult::No};
  // With No as the answer, close() is refused and the window stays shown after one confirm.
  EXPECT_FALSE(w.frame.close());
  EXPECT_TRUE(w.frame.isVisible());
  ASSERT_EQ(w.dialogs.confirms.size(), 1u);
  EXPECT_EQ(w.dialogs.confirms[0].line1, "Do you really want to leave me?");
  bool left = false;
  // Leaving is seen through the left signal, which fires when mnuLeave gets Yes.
  QObject::connect(&w.frame, &Tmdiframe::left, [&] { left = true; });
  w.dialogs.answers = {ConfirmResult::Yes};
  w.trigger("mnuLeave");
  EXPECT_TRUE(left);
  EXPECT_FALSE(w.frame.isVisible());
}

TEST(FrameWindow, RightButtonOffersToDeleteOneBoxOfEachLayerThere) {
  Window w;
  PopupMenu shown;
  // The hook captures the pop-up menu instead of showing it, so its items can be read and one
  // chosen.
  w.frame.popupHook = [&](const PopupMenu& m) { shown = m; };
  const LayoutBox first = w.ctx.db.box(1);
  // The screen point at the centre of box 1, the first box of the example.
  const QPoint at(w.view().sx((first.x1 + first.x2) / 2.0), w.view().sy((first.y1 + first.y2) / 2.0));
  QTest::mousePress(w.area(), Qt::RightButton, {}, at);
  QTest::mouseRelease(w.area(), Qt::RightButton, {}, at);
  // del starts at the item count as "none found"; the loop keeps the last DeleteBox item.
  std::size_t del = shown.items.size();
  for (std::size_t i = 0; i < shown.items.size(); ++i)
    if (shown.items[i].kind == PopupItem::DeleteBox) del = i;
  ASSERT_LT(del, shown.items.size());
  const int pos = shown.items[del].box;
  w.f().choosePopup(shown, del);
  // State 0 marks a deleted box; the Cut test counts live boxes as those with a non-zero state.
  EXPECT_EQ(w.ctx.db.box(pos).state, 0);
  EXPECT_TRUE(w.ctx.db.modified);
}

TEST(FrameWindow, PaletteIsShownBesideTheWindowAndArmsTheFrame) {
  Window w;
  ASSERT_NE(w.frame.FormPalette(), nullptr);
  EXPECT_TRUE(w.frame.FormPalette()->isVisible());
  // The palette's start-up chose poly as the current layer.
  EXPECT_EQ(w.ctx.db.currentLayer, kPoly);
  // a layer button: box mode on that layer
  w.f().setMode(kModeZoomIn);
  w.frame.palette()->SetLayer(kMetal, true);
  EXPECT_EQ(w.ctx.db.currentLayer, kMetal);
  EXPECT_EQ(w.f().mode(), kModeBox);
  // a contact button arms the contact placement
  w.frame.palette()->ToolClick(PaletteTool::ContactDiffn);
  EXPECT_EQ(w.panel(0), "Enter the location for contact Diffn...");
  EXPECT_TRUE(w.frame.palette()->pressedTool().has_value());
  EXPECT_EQ(w.f().mode(), kModeContact);
  // Escape in the palette is the window's Escape
  QTest::keyClick(w.frame.FormPalette(), Qt::Key_Escape);
  // Escape pressed in the palette sets the status's stop request, as the window's Escape does.
  EXPECT_TRUE(w.ctx.services.status.stopRequested());
}

TEST(FrameWindow, ALongOperationDisablesTableChangesInTheWindowAndThePalette) {
  Window w;
  w.f().beginLongOperation();
  EXPECT_FALSE(w.frame.action("mnuNew")->isEnabled());
  EXPECT_FALSE(w.frame.action("sbBox")->isEnabled());
  // View All stays enabled during the operation, unlike New, box mode and the palette buttons.
  EXPECT_TRUE(w.frame.action("mnuViewAll")->isEnabled());
  EXPECT_FALSE(w.frame.FormPalette()->layerButton(0)->isEnabled());
  EXPECT_FALSE(w.frame.FormPalette()->toolButton(PaletteTool::ContactPoly)->isEnabled());
  // closing waits for the end of the operation
  w.dialogs.answers = {ConfirmResult::Yes};
  bool left = false;
  QObject::connect(&w.frame, &Tmdiframe::left, [&] { left = true; });
  // Close is refused while the operation runs and no confirm is asked; ending the operation
  // carries out the pending close with the queued Yes, which emits left.
  EXPECT_FALSE(w.frame.close());
  EXPECT_TRUE(w.dialogs.confirms.empty());
  w.f().endLongOperation();
  EXPECT_TRUE(left);
  EXPECT_TRUE(w.frame.action("mnuNew")->isEnabled());
  EXPECT_TRUE(w.frame.FormPalette()->layerButton(0)->isEnabled());
}

TEST(FrameWindow, BothKeyMapsAreShownInTheMenusAndFireTheirCommands) {
  Window w;
  for (KeyMap map : {KeyMap::Classic, KeyMap::Standard}) {
    // mnuStandardKeys toggles between the two maps, so it is fired only when the map differs from
    // the wanted one.
    if (w.f().keyMap() != map) w.trigger("mnuStandardKeys");
    ASSERT_EQ(w.f().keyMap(), map);
    EXPECT_EQ(w.frame.action("mnuStandardKeys")->isChecked(), map == KeyMap::Standard);
    for (const MenuEntry& e : w.f().menu()) {
      QList<QKeySequence> keys;
      // A command's shortcut string lists its keys separated by ';', skipping empty parts, so
      // "A;B" gives two key sequences on the action.
      for (const QString& k : QString::fromLatin1(w.f().shortcut(e.command)).split(';', Qt::SkipEmptyParts))
        keys.push_back(QKeySequence(k));
      EXPECT_EQ(w.frame.action(QString::fromLatin1(e.name))->shortcuts(), keys) << e.name;
    }
  }
  // Making the frame the active window lets the key sequences reach the actions' shortcuts.
  QApplication::setActiveWindow(&w.frame);
  // the same key, two commands: Ctrl+Z undoes in the Standard map and arms the zoom in the classic one
  w.f().boxMode();
  const QPoint a(w.area()->width() - 200, 80), b(w.area()->width() - 100, 160);
  const int boxes = w.ctx.db.boxCount();
  w.drag(a, b);
  ASSERT_EQ(w.ctx.db.boxCount(), boxes + 1);
  // The loop ended on the Standard map, where Ctrl+Z undoes the box and stays in box mode.
  QTest::keySequence(&w.frame, QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_EQ(w.f().mode(), kModeBox);
  EXPECT_NE(w.panel(0).find("Undo"), std::string::npos);
  QTest::keySequence(&w.frame, QKeySequence(QStringLiteral("Ctrl+X")));
  EXPECT_EQ(w.f().mode(), kModeCut);
  // Toggling back to the classic map makes Ctrl+Z arm zoom in, while Ctrl+X arms Cut in both maps.
  w.trigger("mnuStandardKeys");
  ASSERT_EQ(w.f().keyMap(), KeyMap::Classic);
  QTest::keySequence(&w.frame, QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_EQ(w.f().mode(), kModeZoomIn);
  QTest::keySequence(&w.frame, QKeySequence(QStringLiteral("Ctrl+X")));
  EXPECT_EQ(w.f().mode(), kModeCut);
}

TEST(FrameWindow, CutArmedThenOpenOrAClickDeletesNothing) {
  Window w;
  // Counts the boxes whose state is non-zero, the ones not deleted.
  auto live = [&] {
    int n = 0;
    for (int i = 1; i <= w.ctx.db.boxCount(); ++i) n += w.ctx.db.box(i).state != 0;
    return n;
  };
  w.trigger("sbCut");
  ASSERT_EQ(w.f().mode(), kModeCut);
  // Opening a file while Cut is armed falls back to box mode, with the mode label to match.
  ASSERT_TRUE(w.openExample());
  EXPECT_EQ(w.f().mode(), kModeBox);
  EXPECT_TRUE(w.frame.action("sbBox")->isChecked());
  EXPECT_EQ(w.frame.LabelMode->text().toStdString(), "Mode: Draw box");
  // a click on a box in Cut: no drag, nothing deleted
  w.trigger("sbCut");
  EXPECT_EQ(w.frame.LabelMode->text().toStdString(), "Mode: Cut");
  const LayoutBox& first = w.ctx.db.box(1);
  const QPoint at(w.view().sx((first.x1 + first.x2) / 2), w.view().sy((first.y1 + first.y2) / 2));
  const int before = live();
  // A press and release at one point with no move between them must delete nothing.
  QTest::mouseClick(w.area(), Qt::LeftButton, {}, at);
  EXPECT_EQ(live(), before);
  // the cursor's place is in the status while the mouse moves
  QTest::mouseMove(w.area(), at);
  EXPECT_NE(w.frame.LabelCursor->text().indexOf(QStringLiteral("lambda")), -1);
}

TEST(FrameWindow, ThePaletteIsDockedAndStaysAfterAClickOnALayer) {
  Window w;
  QDockWidget* dock = w.frame.DockPalette();
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(w.frame.dockWidgetArea(dock), Qt::RightDockWidgetArea);
  EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetFloatable);
  // a layer other than the current one
  int row = 0;
  while (paletteRows()[static_cast<std::size_t>(row)].layer == w.ctx.db.currentLayer) ++row;
  QToolButton* layer = w.frame.FormPalette()->layerButton(row);
  QTest::mouseClick(layer, Qt::LeftButton);
  EXPECT_EQ(w.ctx.db.currentLayer, paletteRows()[static_cast<std::size_t>(row)].layer);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_TRUE(w.frame.FormPalette()->isVisible());
  EXPECT_TRUE(layer->isChecked());
  for (int r = 0; r < kPaletteRowCount; ++r)
    if (r != row) EXPECT_FALSE(w.frame.FormPalette()->layerButton(r)->isChecked()) << r;
  // docked, the simulation window leaves it (and the drawing's width) alone
  w.frame.hidePalette();
  EXPECT_TRUE(dock->isVisible());
  // floating, it stays above the main window when the window is brought to the front
  dock->setFloating(true);
  // Bringing the window to the front must not hide a floating palette.
  w.frame.bringToFront();
  EXPECT_TRUE(dock->isVisible());
  // the simulation window hides and gives it back
  w.frame.hidePalette();
  EXPECT_FALSE(dock->isVisible());
  w.trigger("mnuPalette");
  EXPECT_TRUE(dock->isVisible());
}

TEST(FrameWindow, TheModelMenuTicksTheModelInForceAndDebugShowsTheLog) {
  Window w;
  ExtractionOptions& options = w.frame.simulation()->options();
  const struct {
    MosModelLevel level;
    const char* action;
  } models[] = {{MosModelLevel::Level1, "mnuModelLevel1"},
                {MosModelLevel::Level3, "mnuModelLevel3"},
                {MosModelLevel::Bsim4, "mnuModelBsim4"}};
  for (const auto& m : models) {
    options.model = m.level;
    // The options are changed directly, so commandsChanged is needed to refresh the ticks; exactly
    // one model entry is then checked.
    w.frame.commandsChanged();
    for (const auto& n : models)
      EXPECT_EQ(w.frame.action(QString::fromLatin1(n.action))->isChecked(), n.level == m.level) << n.action;
  }
  // Debug opens the log, which from then on gets every status text
  w.trigger("mnuDebug");
  EXPECT_EQ(w.debug.caption(), "Debug");
  // After Debug, a command's prompt also shows up as the log's last line.
  w.trigger("mnuZoomIn");
  ASSERT_FALSE(w.debug.lines().empty());
  EXPECT_EQ(w.debug.lines().back(), "Select the area to zoom in...");
}
