// Analysis/Compare with netlist in the main window under the offscreen
// platform: the bundled nand against its reference matches, every reference
// net is a row, a clicked row lights its node on the drawing; a reference
// with a wrong width shows the difference and the layout device at its gate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/ui/D_Compare.h"
#include "workbench/tests/MainWindowFixture.h"
#include "workbench/ui/Frame.h"

using namespace quill;

namespace {

using quill::testing::dataFile;
using quill::testing::sourceFile;

// The four devices differ only in MN1's width: the reference asks 0.75u where the others ask 1.5u,
// so the comparison should report MN1, and a tolerance of 60 accepts the gap while a tolerance of
// 1 does not.
const char* kWideN =
    "* the pull-down next to ground drawn narrower than asked\n"
    ".SUBCKT nand2 a b y vdd gnd\n"
    "MP1 y a vdd vdd pch W=1.5u L=0.25u\n"
    "MP2 y b vdd vdd pch W=1.5u L=0.25u\n"
    "MN1 y a mid gnd nch W=0.75u L=0.25u\n"
    "MN2 mid b gnd gnd nch W=1.5u L=0.25u\n"
    ".ENDS\n";

// Opens nand2.msk in the main window through the shared fixture; every test here compares against
// that layout.
struct Window : quill::testing::MainWindowFixture {
  Window() : MainWindowFixture("nand2.msk") {}
  // Looks the compare window up by object name among the frame's children, so it returns nullptr
  // until the command has created the window; the tests assert on that before they use it.
  TFormCompare* form() { return frame.findChild<TFormCompare*>(QStringLiteral("FormCompare")); }
  // The path is queued as the fake file dialog's next answer before the command runs, so the
  // command reads it instead of asking; processEvents lets queued work finish before the window is
  // returned.
  TFormCompare* compare(const std::string& reference) {
    dialogs.files.push_back(reference);
    f().execute(Command::CompareNetlist);
    QCoreApplication::processEvents();
    return form();
  }
  // Box indices run from 1 through boxCount inclusive; std::as_const selects the const box()
  // overload so counting does not go through the mutable one.
  int boxesInState(int state) const {
    int n = 0;
    for (int p = 1; p <= ctx.db.boxCount(); ++p)
      if (std::as_const(ctx.db).box(p).state == state) ++n;
    return n;
  }
  // a real click on the row's first cell
  void click(QTableWidget* grid, int row) {
    // Scrolling first gives the cell a rect inside the viewport; for a row out of view the centre
    // of visualItemRect would fall outside it and the click would miss.
    grid->scrollToItem(grid->item(row, 0));
    const QRect r = grid->visualItemRect(grid->item(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
  }
  // Matches by prefix because a cell can hold more text after the name; gives -1 when no row
  // matches, which callers assert against.
  int findRow(QTableWidget* grid, int column, const QString& text) {
    for (int i = 0; i < grid->rowCount(); ++i)
      if (grid->item(i, column) && grid->item(i, column)->text().startsWith(text)) return i;
    return -1;
  }
};

}  // namespace

// Compares nand2 with its own reference, then clicks rows and checks which boxes each click marks.
TEST(CompareWindow, TheNandMatchesItsReferenceAndARowLightsItsNode) {
  Window w;
  TFormCompare* form = w.compare(sourceFile("verify/tests/data/lvs/nand2.cir"));
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Compare with netlist"));
  // filters.back() is the filter of the most recent file dialog, the one the command just opened.
  ASSERT_FALSE(w.dialogs.filters.empty());
  EXPECT_EQ(w.dialogs.filters.back(), "SPICE netlists (*.cir *.sp *.spice *.net);;All files (*)");
  EXPECT_EQ(form->LabelResult()->text(), QStringLiteral("Circuits match"));
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main), "Circuits match");
  EXPECT_TRUE(form->MemoDifferences()->toPlainText().isEmpty());
  const LvsResult& r = form->result();
  EXPECT_EQ(r.layoutDevices, 4);
  EXPECT_EQ(r.referenceDevices, 4);
  EXPECT_EQ(r.layoutNets, r.referenceNets);
  const QString counts = form->LabelCounts()->text();
  // The label holds markup, so the device count 4 is looked for between tag brackets.
  EXPECT_TRUE(counts.contains(QStringLiteral(">4<"))) << counts.toStdString();

  // one row per reference net, each with its layout node
  QTableWidget* grid = form->GridRows();
  // One row for each reference net, so the row count must equal referenceNets.
  ASSERT_EQ(grid->rowCount(), r.referenceNets);
  for (int i = 0; i < grid->rowCount(); ++i) {
    EXPECT_EQ(grid->item(i, 0)->text(), QStringLiteral("net"));
    EXPECT_FALSE(grid->item(i, 2)->text().isEmpty()) << i;
  }
  // Column 1 holds the reference net name and column 2 the layout node name; net "y" is expected
  // on the layout node "out".
  const int y = w.findRow(grid, 1, QStringLiteral("y"));
  ASSERT_GE(y, 0);
  EXPECT_EQ(grid->item(y, 2)->text(), QStringLiteral("out"));

  // Before any click no box is in state 2, so the states seen later come from the click.
  EXPECT_EQ(w.boxesInState(2), 0);
  w.click(grid, y);
  // The row keeps the node ids its click used; a net row holds exactly one.
  const std::vector<int>& nodes = form->rows()[static_cast<std::size_t>(y)].nodes;
  ASSERT_EQ(nodes.size(), 1u);
  const int node = nodes[0];
  const int lit = w.boxesInState(1);
  EXPECT_GT(lit, 0);
  EXPECT_GT(w.boxesInState(2), 0);
  // Every box in state 1 lies on the clicked node and every box in state 2 on another node, so
  // state 1 marks the chosen node and state 2 the rest.
  for (int p = 1; p <= w.ctx.db.boxCount(); ++p) {
    const LayoutBox& b = std::as_const(w.ctx.db).box(p);
    if (b.state == 1) {
      EXPECT_EQ(b.node, node) << p;
    } else if (b.state == 2) {
      EXPECT_NE(b.node, node) << p;
    }
  }
  // The status names the node and counts the boxes in state 1; with 7 such boxes it would read
  // "Layout node out (7 boxes)".
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main), "Layout node out (" + std::to_string(lit) + " boxes)");

  // another row moves the light; closing the window puts the drawing back
  const int a = w.findRow(grid, 1, QStringLiteral("a"));
  ASSERT_GE(a, 0);
  w.click(grid, a);
  ASSERT_EQ(form->rows()[static_cast<std::size_t>(a)].nodes.size(), 1u);
  const int nodeA = form->rows()[static_cast<std::size_t>(a)].nodes[0];
  for (int p = 1; p <= w.ctx.db.boxCount(); ++p) {
    const LayoutBox& b = std::as_const(w.ctx.db).box(p);
    if (b.state == 1) {
      EXPECT_EQ(b.node, nodeA) << p;
    }
  }
  form->btnClose()->click();
  EXPECT_FALSE(form->isVisible());
  // After closing, no box is left in state 2.
  EXPECT_EQ(w.boxesInState(2), 0);
}

// Compares against the width-changed reference, checks the memo and the device rows, then tries
// several tolerances.
TEST(CompareWindow, AWrongWidthIsShownAndTheToleranceDecides) {
  Window w;
  quill::testing::TempDir dir;
  quill::testing::writeBytes(dir.file("wide.cir"), kWideN);
  TFormCompare* form = w.compare(dir.file("wide.cir"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->LabelResult()->text(), QStringLiteral("Circuits differ"));
  const QString memo = form->MemoDifferences()->toPlainText();
  EXPECT_TRUE(memo.contains(QStringLiteral("W=1.5u"))) << memo.toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("has W=0.75u"))) << memo.toStdString();
  // rfind with position 0 only succeeds at the start, so this is a starts-with test on the status
  // text.
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main).rfind("Circuits differ: reference nMOS", 0), 0u)
      << w.frame.status().text(StatusMessage::Main);

  // the unmatched layout device: a click lights its gate box alone
  QTableWidget* grid = form->GridRows();
  // Column 0 holds the kind of row; device rows are told apart by "unmatched in the layout" and
  // "unmatched in the reference".
  const int dev = w.findRow(grid, 0, QStringLiteral("unmatched in the layout"));
  ASSERT_GE(dev, 0);
  EXPECT_TRUE(grid->item(dev, 2)->text().startsWith(QStringLiteral("nMOS MN"))) << grid->item(dev, 2)->text().toStdString();
  const int refDev = w.findRow(grid, 0, QStringLiteral("unmatched in the reference"));
  ASSERT_GE(refDev, 0);
  w.click(grid, dev);
  // The click on the layout device marks exactly one box, its gate.
  EXPECT_EQ(w.boxesInState(1), 1);
  const int gate = form->rows()[static_cast<std::size_t>(dev)].gateBoxes.at(0);
  EXPECT_EQ(std::as_const(w.ctx.db).box(gate).state, 1);
  // the channel under the poly, split from the n diffusion
  EXPECT_EQ(std::as_const(w.ctx.db).box(gate).layer, kDiffn);
  // the reference device of the other width shows the same transistor
  EXPECT_TRUE(grid->item(dev, 2)->text().startsWith(QStringLiteral("nMOS ") + grid->item(refDev, 2)->text() + " "));
  // Clicking the reference device's row marks the same single gate box.
  w.click(grid, refDev);
  EXPECT_EQ(w.boxesInState(1), 1);
  EXPECT_EQ(std::as_const(w.ctx.db).box(gate).state, 1);

  // a tolerance wide enough takes the width as it is; the field shows what was compared with
  // Enter in the field compares again
  form->EditTolerance()->setText(QStringLiteral("60"));
  form->EditTolerance()->setFocus();
  // Return in the tolerance field runs the comparison again without the Compare button.
  QTest::keyClick(form->EditTolerance(), Qt::Key_Return);
  EXPECT_EQ(form->LabelResult()->text(), QStringLiteral("Circuits match"));
  EXPECT_TRUE(form->isVisible());
  // A match leaves no box in state 2.
  EXPECT_EQ(w.boxesInState(2), 0);
  form->EditTolerance()->setText(QStringLiteral("500"));
  form->btnCompare()->click();
  // 500 comes back as 99, so the field is clamped and shows the tolerance that was used.
  EXPECT_EQ(form->EditTolerance()->text(), QStringLiteral("99"));
  form->EditTolerance()->setText(QStringLiteral("1"));
  form->btnCompare()->click();
  // A tolerance of 1 is too narrow for the width gap again.
  EXPECT_EQ(form->LabelResult()->text(), QStringLiteral("Circuits differ"));
}

TEST(CompareWindow, NoFileOrABadReferenceComparesNothing) {
  Window w;
  // the dialog cancelled: no window
  w.f().execute(Command::CompareNetlist);
  QCoreApplication::processEvents();
  TFormCompare* form = w.form();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->isVisible());

  quill::testing::TempDir dir;
  // A device line with only two fields; the second path names a file that is never written.
  quill::testing::writeBytes(dir.file("bad.cir"), "M1 a b\n");
  for (const std::string& path : {dir.file("bad.cir"), dir.file("missing.cir")}) {
    form = w.compare(path);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->compared()) << path;
    EXPECT_EQ(form->GridRows()->rowCount(), 0) << path;
    EXPECT_FALSE(form->LabelResult()->text().contains(QStringLiteral("match"))) << path;
    // For both files the main status panel shows the same text as the result label.
    EXPECT_EQ(w.frame.status().text(StatusMessage::Main), form->LabelResult()->text().toStdString()) << path;
  }
}

TEST(CompareWindow, AnEditedLayoutIsComparedAgainBeforeItsRowsLightAnything) {
  Window w;
  TFormCompare* form = w.compare(sourceFile("verify/tests/data/lvs/nand2.cir"));
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->compared());
  // what every edit does: the circuit no longer describes the layout
  w.ctx.db.extracted = false;
  QTableWidget* grid = form->GridRows();
  w.click(grid, 0);
  // The click lights nothing until the layout is compared again.
  EXPECT_EQ(w.boxesInState(2), 0);
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main), "The layout changed since the comparison: Compare again");
  form->btnCompare()->click();
  EXPECT_EQ(form->LabelResult()->text(), QStringLiteral("Circuits match"));
  // Comparing again leaves the model with a valid current circuit.
  EXPECT_TRUE(w.frame.model()->currentCircuit().valid());
  w.click(grid, 1);
  // Now the click marks boxes again.
  EXPECT_GT(w.boxesInState(2), 0);
}
