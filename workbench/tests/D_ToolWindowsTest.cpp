// The editing tool windows in the main window under the offscreen platform:
// each is reached from its menu entry and a gesture in the drawing area,
// and works through its own controls.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "testing/DataFiles.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "editor/ui/D_Palette.h"
#include "editor/ui/EditTools.h"
#include "workbench/ui/Frame.h"
#include "platform/FakeDialogs.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

// the main window on an empty layout of the default technology, showing
// (0, 0)-(100, 100)
struct Window {
  // Members are built in declaration order, so frame exists before ctx, which takes
  // frame.status().
  Tmdiframe frame;
  FakeDialogs dialogs;
  DebugLog debug;
  FakeClock clock;
  FakeRandom random;
  AppContext ctx{Services{frame.status(), dialogs, debug, clock, random}};

  // The window is shown and exposed before the rules load and the view is set, so at() maps layout
  // points onto real widget geometry.
  Window() {
    frame.bind(ctx);
    frame.resize(900, 700);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    loadRuleFile(ctx.tech, ctx.db.layers, dataFile("default.rul"), frame.status(), debug);
    frame.createToolWindows();
    frame.view().SetView(0, 0, 100, 100);
  }
  // Unbinding while ctx is still alive ends the frame's tie to it before the members are
  // destroyed.
  ~Window() { frame.unbind(); }
  FrameController& f() { return frame.controller(); }
  EditToolWindows& tools() { return *frame.editTools(); }
  QWidget* area() { return frame.PaintLayout; }
  std::string panel(int i) { return frame.status().text(i); }
  // Converts layout coordinates to widget pixels through the view; this depends on the SetView in
  // the constructor.
  QPoint at(int x, int y) { return {frame.view().sx(x), frame.view().sy(y)}; }
  // Asserts that the action exists and is enabled before triggering it, so a wrong name or a
  // disabled entry fails right there.
  void trigger(const char* name) {
    QAction* a = frame.action(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  // Press, a move to the midpoint, a move to the end, then release, so the drawing area sees
  // motion between press and release.
  void drag(QPoint a, QPoint b) {
    QTest::mousePress(area(), Qt::LeftButton, {}, a);
    QTest::mouseMove(area(), (a + b) / 2);
    QTest::mouseMove(area(), b);
    QTest::mouseRelease(area(), Qt::LeftButton, {}, b);
  }
  // The cast selects the const box() overload of the database.
  const LayoutBox& box(int p) const { return static_cast<const LayoutDatabase&>(ctx.db).box(p); }
  // Boxes with state 0 are not counted; undo brings the count back down this way.
  int live(int layer) const {
    int n = 0;
    for (int p = 1; p <= ctx.db.boxCount(); ++p) n += box(p).state != 0 && box(p).layer == layer;
    return n;
  }
};

void type(QLineEdit* e, const char* text) {
  // Selecting all first makes the typed keys replace the old text instead of adding to it.
  e->selectAll();
  QTest::keyClicks(e, text);
}

// runs f once the modal window shows (status writes let events run before
// it does); closes it after 10 s at the latest
void whenShown(QDialog* d, std::function<void()> f) {
  // The timer is parented to d so it goes with the dialog; it checks every 5 ms until d is
  // visible.
  auto* poll = new QTimer(d);
  QObject::connect(poll, &QTimer::timeout, d, [d, f, poll] {
    if (!d->isVisible()) return;
    // The timer is stopped before f runs, so f runs only once even if it opens a nested event
    // loop.
    poll->deleteLater();
    poll->stop();
    f();
  });
  poll->start(5);
  // If the dialog is still open after 10 s it is rejected, so a test cannot hang on it.
  QTimer::singleShot(10000, d, [d] { d->reject(); });
}

}  // namespace

TEST(EditToolWindows, DuplicateProgramsAndGeneratesThroughItsControls) {
  Window w;
  w.ctx.db.addBox(10, 10, 14, 14, kMetal);
  TFormDuplicate* d = w.tools().FormDuplicate();
  // The hook is set before the gesture because the drag opens the dialog modally and does not
  // return until it closes.
  whenShown(d, [&] {
    EXPECT_EQ(d->windowTitle(), "Duplicate in X Y");
    EXPECT_EQ(d->GroupLayout->title(), "Selected layout(1 elements)");
    EXPECT_EQ(d->LabelSize->text(), "Size : 4x4 lambda");
    ASSERT_EQ(d->ComboBox->count(), 1);
    EXPECT_EQ(d->ComboBox->itemText(0), "metal 4x4 lambda");
    EXPECT_FALSE(d->BitBtnFill->isEnabled());
    type(d->EditMulX, "4");
    type(d->EditMulY, "2");
    QTest::mouseClick(d->CheckProgram, Qt::LeftButton);
    // With counts of 4 by 2 entered and CheckProgram ticked, Fill becomes enabled.
    EXPECT_TRUE(d->BitBtnFill->isEnabled());
    type(d->EditString, "A5 3C");
    QTest::mouseClick(d->BitBtnFill, Qt::LeftButton);
    const QAbstractItemModel* m = d->StringArray->model();
    // Fill writes the program string into the grid; these two cells are checked against it.
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "1");
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "0");
    QTest::mouseClick(d->btnGenerate, Qt::LeftButton);
  });
  w.trigger("mnuDuplicate");
  // From (5, 20) to (20, 5) the drag encloses the box at 10..14.
  w.drag(w.at(5, 20), w.at(20, 5));
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(w.panel(0), "Generate in X,Y..");
  EXPECT_EQ(w.live(kMetal), 4);  // the ones of A5 3C
  EXPECT_TRUE(w.ctx.db.modified);
  EXPECT_TRUE(w.frame.action("mnuUndo")->isEnabled());
  w.trigger("mnuUndo");
  // Undo takes the duplicates away and leaves the original box.
  EXPECT_EQ(w.live(kMetal), 1);

  // Cancel leaves the layout as it was
  whenShown(d, [&] { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
  w.trigger("mnuDuplicate");
  w.drag(w.at(5, 20), w.at(20, 5));
  // The Cancel button ends the gesture with this status and adds no box.
  EXPECT_EQ(w.panel(0), "Cancel duplicate");
  EXPECT_EQ(w.live(kMetal), 1);
}

TEST(EditToolWindows, MoveStepsWhileAnArrowIsDownAndFinishUnmarks) {
  Window w;
  w.ctx.db.addBox(10, 10, 14, 14, kPoly);
  w.trigger("mnuMoveStep");
  w.drag(w.at(5, 20), w.at(20, 5));
  TFormMove* m = w.tools().FormMove();
  ASSERT_TRUE(m->isVisible());
  EXPECT_EQ(m->windowTitle(), "Move");
  EXPECT_EQ(w.panel(0), "Use the arrows to move the 1 boxes and text with a lambda step.");
  // With a step of 2, one right and one up move the box from (10, 10, 14, 14) to (12, 12, 16, 16).
  type(m->EditStep, "2");
  // Press and release are sent apart because the box moves while an arrow is held down.
  QTest::mousePress(m->sbRight, Qt::LeftButton);
  QTest::mouseRelease(m->sbRight, Qt::LeftButton);
  QTest::mouseClick(m->sbUp, Qt::LeftButton);
  EXPECT_EQ((Rect{w.box(1).x1, w.box(1).y1, w.box(1).x2, w.box(1).y2}), (Rect{12, 12, 16, 16}));
  EXPECT_TRUE(w.ctx.db.modified);
  QTest::mouseClick(m->sbFinish, Qt::LeftButton);
  EXPECT_FALSE(m->isVisible());
  // After Finish the box is back in state 1.
  EXPECT_EQ(w.box(1).state, 1);
}

TEST(EditToolWindows, SearchFindsShowsAndChangesThroughItsControls) {
  Window w;
  w.ctx.db.addBox(10, 10, 12, 16, kPoly);
  w.trigger("mnuChangeBox");
  TFormSearch* s = w.tools().FormSearch();
  ASSERT_TRUE(s->isVisible());
  EXPECT_EQ(s->windowTitle(), "Change box size or layer");
  ASSERT_EQ(s->ListLayers->count(), kMetal6);  // six metal levels
  EXPECT_EQ(s->ComboLayers->currentText(), "via");
  EXPECT_FALSE(s->btnChange->isEnabled());
  // List row r holds layer r + 1, so poly is chosen at row kPoly - 1.
  s->ListLayers->setCurrentRow(kPoly - 1);
  QTest::mouseClick(s->CheckShow, Qt::LeftButton);
  QTest::mouseClick(s->btnSearch, Qt::LeftButton);
  // The box runs 10..12 by 10..16, so it is 2 by 6 lambda; the micrometre sizes are those counts
  // times lambda.
  EXPECT_EQ(w.panel(0), "Found poly box width 2, height 6 lambda (" + F(2 * w.ctx.tech.lambda, 5, 3) + "x" +
                            F(6 * w.ctx.tech.lambda, 5, 3) + "\xB5m)");
  // The view's left edge is 40 to the left of 11, the box's middle in x, (10 + 12) / 2.
  EXPECT_EQ(w.frame.view().viewWindow().x1, 11 - 40);
  QTest::mouseClick(s->CheckChange, Qt::LeftButton);
  EXPECT_TRUE(s->btnChange->isEnabled());
  type(s->EditChange, "4");
  QTest::mouseClick(s->btnChange, Qt::LeftButton);
  // The new size 4 gives a 4 by 4 box that keeps its lower corner at (10, 10).
  EXPECT_EQ((Rect{w.box(1).x1, w.box(1).y1, w.box(1).x2, w.box(1).y2}), (Rect{10, 10, 14, 14}));
  QTest::mouseClick(s->btnInvert, Qt::LeftButton);
  // Invert puts the frame into the invert-diffusion mode.
  EXPECT_EQ(w.f().mode(), kModeInvertDiffusion);
  QTest::mouseClick(s->btnClose, Qt::LeftButton);
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(w.box(1).state, 1);
}

TEST(EditToolWindows, VirtualResistorPlacedThenEditedByADoubleClick) {
  Window w;
  TFormRes* r = w.tools().FormRes();
  whenShown(r, [&] {
    EXPECT_EQ(r->windowTitle(), "Virtual R,L,C Parameters");
    EXPECT_FALSE(r->ImageRes->isHidden());
    EXPECT_TRUE(r->ImageCapa->isHidden());
    EXPECT_TRUE(r->ImageInductor->isHidden());
    EXPECT_EQ(r->EditValue->text(), "100");
    EXPECT_TRUE(r->params[kFixedResistance]->isChecked());
    QTest::mouseClick(r->params[kMetalResistance], Qt::LeftButton);
    EXPECT_EQ(r->EditValue->text(), "R(metal)");
    QTest::mouseClick(r->sbLarge, Qt::LeftButton);
    QTest::mouseClick(r->btnOk, Qt::LeftButton);
  });
  // The palette tool puts the frame in resistor mode; the click in the area then opens FormRes
  // modally, which the hook answers.
  w.frame.palette()->ToolClick(PaletteTool::Res);
  EXPECT_EQ(w.f().mode(), kModeResistor);
  QTest::mouseClick(w.area(), Qt::LeftButton, {}, w.at(20, 30));
  ASSERT_EQ(w.ctx.db.rlcCount(), 1);
  const RlcSymbol& s = w.ctx.db.rlc(1);
  // The symbol starts at the clicked point (20, 30) and keeps that y.
  EXPECT_EQ((Rect{s.x1, s.y1, s.x2, s.y2}), (Rect{20, 30, 145, 30}));
  EXPECT_EQ(s.text, "R(metal)");
  EXPECT_EQ(w.panel(0), "Updated resistance value");
  // After placing, no palette tool stays pressed.
  EXPECT_FALSE(w.frame.palette()->pressedTool().has_value());

  whenShown(r, [&] {
    EXPECT_EQ(r->EditValue->text(), "R(metal)");
    EXPECT_TRUE(r->params[kMetalResistance]->isChecked());
    type(r->EditValue, "330");
    // Typing a number in the value field switches the choice to a fixed resistance.
    EXPECT_TRUE(r->params[kFixedResistance]->isChecked());
    QTest::mouseClick(r->btnOk, Qt::LeftButton);
  });
  // Leaving resistor mode makes the double-click edit the existing symbol instead of placing
  // another.
  w.f().modeNone();
  // (22, 30) lies on the placed symbol, which runs along y 30 from x 20.
  QTest::mouseDClick(w.area(), Qt::LeftButton, {}, w.at(22, 30));
  EXPECT_EQ(w.ctx.db.rlc(1).text, "330");
  EXPECT_EQ(w.panel(0).rfind("Resistor 330 has noise ", 0), 0u);
}

TEST(EditToolWindows, ConnectLayersLaysTheContactsOfTheTechnology) {
  Window w;
  w.ctx.db.addBox(10, 10, 30, 30, kPoly);
  w.ctx.db.addBox(10, 10, 30, 30, kMetal);
  w.trigger("sbConnect");
  // The drag covers 15..25 by 15..20 inside the overlap of poly and metal.
  w.drag(w.at(15, 15), w.at(25, 20));
  EXPECT_EQ(w.panel(0), "Contact created from poly to metal");
  EXPECT_EQ(w.live(kContact), 2);  // 10 x 5 lambda at the pitch R401 + R402
}
