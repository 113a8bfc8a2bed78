// The node and interconnect analysis in the main window under the offscreen
// platform: states 5, 12, 17 and 22 from their menu entries, the pop-up's
// node and option-box entries, the label list and the statistics window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "testing/DataFiles.h"
#include "verify/ui/D_Interco.h"
#include "verify/ui/D_Navigator.h"
#include "workbench/tests/MainWindowFixture.h"
#include "workbench/ui/Frame.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

// Extends the main-window fixture with the lookups and gestures the tests repeat. Each one goes
// through the frame or its controller f(), so a test sees the same result a user's action would
// give.
struct Window : quill::testing::MainWindowFixture {
  TFormNavigator* navigator() { return frame.findChild<TFormNavigator*>(QStringLiteral("TFormNavigator")); }
  // A press and a release at the same pixel, with no move between them, so the controller gets a
  // click at one point and not a drag. The lambda point is converted through the current view, so
  // the pixel it lands on depends on the view's zoom and origin.
  void click(LambdaPoint p) {
    const PixelPoint px = f().view().toPixel(p);
    f().mouseDown(px, FrameController::Button::Left);
    f().mouseUp(px, FrameController::Button::Left);
  }
  std::string status() { return frame.status().text(StatusMessage::Main); }
  // Reads the node list again on each call, so a test always sees the list as it stands after the
  // last command.
  std::vector<std::string> rows() {
    std::vector<std::string> r;
    for (int i = 0; i < navigator()->ListNodes()->count(); ++i)
      r.push_back(navigator()->ListNodes()->item(i)->text().toStdString());
    return r;
  }
};

TEST(NavigatorWindow, InterconnectAndNodeStates) {
  Window w;
  ASSERT_NE(w.navigator(), nullptr);
  EXPECT_TRUE(w.navigator()->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(w.f().enabled(Command::ViewInterconnect));
  w.f().execute(Command::ViewInterconnect);
  EXPECT_EQ(w.f().mode(), kModeInterconnect);
  w.click({15, 20});
  // rfind(prefix, 0) == 0 is a starts-with test; only the prefix is compared because the length
  // after it comes from the extraction.
  EXPECT_EQ(w.status().rfind("Interconnect at 15,20: length=", 0), 0u) << w.status();
  EXPECT_TRUE(w.navigator()->isVisible());
  EXPECT_EQ(w.navigator()->pages()->currentIndex(), TFormNavigator::PageProps);
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"out (15,18)"}));
  int dimmed = 0;
  // Box indices run from 1 to boxCount inclusive. The test calls state 2 dimmed, so interconnect
  // mode must leave at least one box in that state.
  for (int i = 1; i <= w.ctx.db.boxCount(); ++i) dimmed += w.ctx.db.box(i).state == 2;
  EXPECT_GT(dimmed, 0);

  // state 12 on the nMOS gate: the input's node, its devices, the gate's selected
  w.f().execute(Command::ViewNode);
  EXPECT_EQ(w.f().mode(), kModeViewNode);
  w.click({11, 13});
  EXPECT_EQ(w.status().rfind("There is the nMOS[1] W=", 0), 0u) << w.status();
  EXPECT_EQ(w.navigator()->LabelName()->text(), QStringLiteral("Node \"in\""));
  QTableWidget* grid = w.navigator()->GridMos();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("N 1"));
  // With a current row, exactly one row must be selected; with no current row the expression gives
  // 1 and the check passes without looking at the selection.
  EXPECT_EQ(grid->currentRow() >= 0 ? grid->selectionModel()->selectedRows().size() : 1, 1);
  // at() throws when the list has fewer than two rows, so a short list fails the test instead of
  // reading out of range.
  EXPECT_EQ(w.rows().at(1), "---Node Properties---");

  // Hide clears the highlighting
  w.navigator()->btnOkClick();
  EXPECT_FALSE(w.navigator()->isVisible());
  // Hiding must put every box back to state 0 or 1, so no box keeps the states 2 or 3 set by the
  // analysis modes.
  for (int i = 1; i <= w.ctx.db.boxCount(); ++i) EXPECT_LE(w.ctx.db.box(i).state, 1);
}

TEST(NavigatorWindow, MapsListsAndScale) {
  Window w;
  w.f().execute(Command::GlobalDelay);
  EXPECT_EQ(w.f().mode(), kModeDelay);
  TFormNavigator* n = w.navigator();
  // Delay and crosstalk both show the page the enum calls PageCtlk; only the tab text tells which
  // map it holds.
  EXPECT_EQ(n->pages()->currentIndex(), TFormNavigator::PageCtlk);
  EXPECT_EQ(n->pages()->tabText(0), QStringLiteral("Delay"));
  ASSERT_EQ(w.rows().size(), 1u);
  EXPECT_NE(w.rows()[0].find("\"out\""), std::string::npos);
  EXPECT_EQ(n->LabelScaleHigh()->text(), QStringLiteral("0.10n"));
  int coloured = 0;
  for (int i = 1; i <= w.ctx.db.boxCount(); ++i) coloured += w.ctx.db.box(i).state == 3;
  EXPECT_GT(coloured, 0);
  // the row's node in state 22's one-node view
  n->ListNodesClick(0);
  EXPECT_EQ(w.status().rfind("\"out\" rise dly=", 0), 0u) << w.status();

  w.f().execute(Command::GlobalCrosstalk);
  EXPECT_EQ(w.f().mode(), kModeCrosstalk);
  EXPECT_EQ(n->pages()->tabText(0), QStringLiteral("Ctlk"));
  EXPECT_EQ(n->LabelScaleHigh()->text(), QStringLiteral("2.50V"));
  // One press of lower sets crosstalkScale to 2.0 and changes the top of the scale from 2.50V to
  // 1.25V.
  n->btnLowerClick();
  EXPECT_EQ(n->settings.crosstalkScale, 2.0);
  EXPECT_EQ(n->LabelScaleHigh()->text(), QStringLiteral("1.25V"));
  w.click({15, 20});
  EXPECT_EQ(w.status().rfind("\"out\" ctk=", 0), 0u) << w.status();
}

TEST(NavigatorWindow, LabelListPopupsAndStatistics) {
  Window w;
  w.f().execute(Command::LabelList);
  const auto rows = w.rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "---Label List-------");
  EXPECT_EQ(rows[4], "out, ");

  // an option box: the pop-up entry opens its page, a check stores its flag
  const int box = w.ctx.db.addBox(30, 30, 40, 40, kOption);
  const PopupMenu menu = w.f().preparePopup(w.f().view().toPixel({35, 35}));
  // item starts at size() as a not-found marker. The loop keeps the last OptionProperties entry,
  // and the ASSERT below fails if there is none.
  std::size_t item = menu.items.size();
  for (std::size_t i = 0; i < menu.items.size(); ++i)
    if (menu.items[i].kind == PopupItem::OptionProperties) item = i;
  ASSERT_LT(item, menu.items.size());
  EXPECT_TRUE(menu.items[item].enabled);
  w.f().choosePopup(menu, item);
  TFormNavigator* n = w.navigator();
  EXPECT_EQ(n->pages()->currentIndex(), TFormNavigator::PageOptions);
  // The click writes kOptionDiode into the new box's value at once, with no OK step, and the
  // status names the box by its index.
  n->CheckDiode()->click();
  EXPECT_EQ(w.ctx.db.box(box).value, kOptionDiode);
  EXPECT_EQ(w.status(), "Modify options 32 for box " + std::to_string(box));

  // the statistics window is modal: read it, then OK
  bool seen = false;
  int number = -1;
  auto* t = new QTimer(&w.frame);
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, &w.frame, [&] {
    auto* f = w.frame.findChild<TFormInterco*>(QStringLiteral("TFormInterco"));
    if (!f || QApplication::activeModalWidget() != f) return;
    t->stop();
    seen = true;
    number = f->EditNumber()->text().toInt();
    EXPECT_TRUE(f->windowTitle().startsWith(QStringLiteral("Properties of ")));
    f->sbZoomInClick();
    // One zoom-in step is expected to set the y range to 50.
    EXPECT_EQ(f->yMax(), 50);
    f->accept();
  });
  t->start();
  w.f().execute(Command::InterconnectStats);
  EXPECT_TRUE(seen);
  // The number field shows the circuit's highest node number.
  EXPECT_EQ(number, w.frame.circuit()->highestNode());
}

TEST(NavigatorWindow, FilterSwitchesAndEscape) {
  Window w;
  w.f().execute(Command::Navigator);
  TFormNavigator* n = w.navigator();
  ASSERT_TRUE(n->isVisible());
  n->EditFilter()->setText(QStringLiteral("250"));
  // The change handler is called directly because setText alone does not run it here. A parsed
  // number goes straight into the extraction options and the status.
  n->EditFilterChange();
  EXPECT_EQ(w.frame.extractionOptions()->minimumNetLength, 250);
  EXPECT_EQ(w.status(), "Filter length is 250 \xB5m");
  n->EditFilter()->setText(QStringLiteral("x"));  // not a number: nothing changes
  n->EditFilterChange();
  EXPECT_EQ(w.frame.extractionOptions()->minimumNetLength, 250);
  // Turning filtering on keeps the length of 250 stored before it.
  n->checkFiltering()->click();
  EXPECT_TRUE(w.frame.extractionOptions()->lengthFilterOn);
  EXPECT_EQ(w.status(), "Ignore metal interconnects less than 250 \xB5m.");
  n->VssVddBox()->click();
  EXPECT_TRUE(n->settings.supplyNodesListed);
  EXPECT_EQ(w.status(), "Vss,Vdd option enable");
  w.f().execute(Command::ViewNode);
  // Escape sent to the navigator itself must also leave view-node mode in the main window.
  QTest::keyClick(n, Qt::Key_Escape);
  EXPECT_NE(w.f().mode(), kModeViewNode);
}

}  // namespace
