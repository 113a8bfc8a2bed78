// The netlist compiler window through its controls.
#include "synth/ui/D_Verilog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

using namespace quill;

namespace {
// The form is constructed before the rules load in the constructor body. Any values it shows from
// the technology, such as EditWn, are checked only after Open.
struct Window {
  Window() {
    loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug);
  }
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  TFormVerilog form{t.ctx};
};
}  // namespace

TEST(D_Verilog, OpensCompilesAndReports) {
  Window w;
  int changed = 0;
  bool grid = false;
  w.form.layoutChanged = [&changed] { ++changed; };
  // toggleGrid flips the local flag and returns its new value. The button text follows it: "Hide
  // grid" after the first click, "Show grid" after the second.
  w.form.toggleGrid = [&grid] { return grid = !grid; };
  // Open loads the file into the text area and counts its cells before anything is compiled, hence
  // 0/5.
  ASSERT_TRUE(w.form.Open(quill::testing::dataFile("fulladd.v")));
  EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Verilog File"));
  EXPECT_EQ(w.t.status.text(0).rfind("Load verilog file ", 0), 0u);
  EXPECT_TRUE(w.form.MemoVerilog->toPlainText().contains(QStringLiteral("xor x1(p, a, b);")));
  EXPECT_EQ(w.form.LabelCells->text(), QStringLiteral("Compiled cells : 0/5"));
  EXPECT_EQ(w.form.EditWn->text(), QStringLiteral("0.500"));  // 4 lambda of 0.125 um
  EXPECT_EQ(w.form.ComboRouting->currentIndex(), 1);
  // The click runs the whole compilation before it returns, so the results can be checked right
  // after it.
  QTest::mouseClick(w.form.btnCompile, Qt::LeftButton);
  EXPECT_EQ(w.t.status.text(0), "Compiling complete, No error");
  EXPECT_EQ(w.form.LabelCells->text(), QStringLiteral("Compiled cells : 5/5"));
  EXPECT_EQ(w.form.LabelErrors->text(), QStringLiteral("No error"));
  EXPECT_EQ(w.form.ProgressBar->value(), 100);
  // After the compile, the operate text holds a clock line for b.
  EXPECT_TRUE(w.form.MemoOperate->toPlainText().contains(QStringLiteral("# Clock b, period 8.00ns")));
  EXPECT_EQ(changed, 1);
  SilentStatus s;
  EXPECT_EQ(checkDesignRules(w.t.ctx.db, w.t.ctx.tech, s).errorCount, 0);
  QTest::mouseClick(w.form.btnGrid, Qt::LeftButton);
  EXPECT_EQ(w.form.btnGrid->text(), QStringLiteral("Hide grid"));
  QTest::mouseClick(w.form.btnGrid, Qt::LeftButton);
  EXPECT_EQ(w.form.btnGrid->text(), QStringLiteral("Show grid"));
  // help without a page to open
  QTest::mouseClick(w.form.btnHelp, Qt::LeftButton);
  EXPECT_EQ(w.t.status.text(0), "Could not find \"html\\verilog.htm\"");
}

TEST(D_Verilog, AbortStopsAfterTheCurrentLine) {
  Window w;
  ASSERT_TRUE(w.form.Open(quill::testing::dataFile("fulladd.v")));
  // the button reads Abort while the compilation runs; pressing it stops at the next line
  QString during;
  // The form's own progress handler is kept and called first, so its progress bar and button
  // updates still run.
  auto progress = w.form.compiler().onProgress;
  w.form.compiler().onProgress = [&](int percent) {
    progress(percent);
    // The empty check makes the second click happen only once, at the first report above 40
    // percent. That click lands while the button reads Abort.
    if (percent > 40 && during.isEmpty()) {
      during = w.form.btnCompile->text();
      QTest::mouseClick(w.form.btnCompile, Qt::LeftButton);
    }
  };
  QTest::mouseClick(w.form.btnCompile, Qt::LeftButton);
  EXPECT_EQ(during, QStringLiteral("Abort"));
  EXPECT_TRUE(w.form.compiler().aborted);
  EXPECT_LT(w.form.compiler().compiled, 5);
  EXPECT_EQ(w.form.btnCompile->text(), QStringLiteral("Compile"));
  // After the abort, the stop request is cleared again, so the next compilation is not stopped at
  // once.
  EXPECT_FALSE(w.t.status.stopRequested());
}

TEST(D_Verilog, EditedTextAndLoadOfTheIbisPins) {
  Window w;
  ASSERT_TRUE(w.form.Open(quill::testing::dataFile("fulladd.v")));
  // what the text area holds is compiled
  w.form.MemoVerilog->setPlainText(QStringLiteral("module m(a, y);\ninv g(y, a);\nendmodule"));
  w.form.btnLoad->click();
  EXPECT_TRUE(w.form.CheckIbis->isChecked());
  w.form.CheckIbis->setChecked(false);
  QTest::mouseClick(w.form.btnCompile, Qt::LeftButton);
  // The module name and the 1/1 count come from the edited text, not from fulladd.v.
  EXPECT_EQ(w.form.compiler().module, "m");
  EXPECT_EQ(w.form.LabelCells->text(), QStringLiteral("Compiled cells : 1/1"));
  // Opening a file that does not exist returns false.
  EXPECT_FALSE(w.form.Open("missing.v"));
}
