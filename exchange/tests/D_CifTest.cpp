/*
 * Drives the CIF dialog through its own buttons, with the default rule file loaded. The first test
 * writes the inverter to CIF from the output page, then empties the database and imports that file
 * from the input page, checking the status line, the counts and which buttons show at each step.
 * The second feeds a 50000-box file to the import. A status sink presses Cancel on the first
 * progress count and a clock advances 20 ms on every reading, so the import stops partway and the
 * dialog stays open.
 */
#include "exchange/ui/D_Cif.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

TEST(D_Cif, WritesThenImportsThroughTheControls) {
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataDir() + "/default.rul", t.status, t.debug);
  quill::testing::writeBytes("inv.msk", quill::testing::readBytes(quill::testing::dataDir() + "/inverter.msk"));
  openLayout(t.ctx, "inv.msk");
  TFormCif form(t.ctx);
  form.showOn(TFormCif::Page::Output);
  EXPECT_TRUE(form.pageOut->isVisible());
  EXPECT_FALSE(form.pageIn->isVisible());
  // The unit field and layer table are filled from the rule file; table rows are indexed by layer
  // number minus one.
  EXPECT_EQ(form.EditCifUnit->text(), QStringLiteral(" 1.0"));
  EXPECT_EQ(form.StringCif->item(kContact - 1, 2)->text(), QStringLiteral("9"));
  EXPECT_EQ(form.StringCif->item(kAarea - 1, 1)->text(), QStringLiteral("QAA"));
  QTest::mouseClick(form.sbCifOut, Qt::LeftButton);
  ASSERT_TRUE(form.lastWrite.written) << form.lastWrite.message;
  // The output name is the layout's name with a .CIF extension, and the written text appears in
  // the memo.
  EXPECT_EQ(form.lastCifFile, "inv.CIF");
  EXPECT_TRUE(form.MemoCif->toPlainText().contains(QStringLiteral("DS 1 1 10;")));
  EXPECT_EQ(t.status.text(0), "Conversion into CIF file completed. Output file is \"inv.CIF\".");

  // Emptying the database first means every box and label counted afterwards came from the import.
  t.ctx.db.clear();
  int changed = 0;
  // Counts how often the dialog reports a changed layout; one import must report exactly once.
  form.layoutChanged = [&] { ++changed; };
  form.showOn(TFormCif::Page::Input, "inv.CIF");
  EXPECT_TRUE(form.pageIn->isVisible());
  EXPECT_EQ(form.EditCells->text(), QStringLiteral("1"));
  // OK stays hidden until an import has run.
  EXPECT_TRUE(form.sbOk->isHidden());
  QTest::mouseClick(form.sbCifIn, Qt::LeftButton);
  EXPECT_EQ(form.lastRead.boxes, 22);
  EXPECT_EQ(t.ctx.db.labelCount(), 4);
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(form.sbOk->isHidden());
  EXPECT_TRUE(form.sbCancel2->isHidden());
  EXPECT_EQ(t.status.text(0), "22 CIF box(es) converted into MSK, 0 ignored");
  QTest::mouseClick(form.sbOk, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

namespace {
// Presses Cancel on the first running count the import writes.
class CancellingStatus : public StatusMessage {
 public:
  TFormCif* form = nullptr;
  int pressed = 0;

 protected:
  void show(int, std::string_view) override {
    // Cancels only while a read is running and a progress count is being written, and only the
    // first time, so later messages pass untouched.
    if (form && form->reading() && writingProgress() && !pressed) {
      ++pressed;
      form->sbCancelClick();
    }
  }
};
// every reading of the clock is 20 ms later, so running counts are due
class TickingClock : public FakeClock {
 public:
  // Adds 20 ms on every reading; now_ is mutable because the override is const.
  std::int64_t milliseconds() const override { return now_ += 20; }

 private:
  mutable std::int64_t now_ = 0;
};
}  // namespace

TEST(D_Cif, CancelStopsARunningImport) {
  quill::testing::TempDir dir;
  std::string cif = "L QM1;";
  // 50000 boxes 250 wide and 500 apart on one row, all at the top level with no symbol
  // definitions.
  for (int i = 0; i < 50000; ++i) cif += " B 250 250 " + std::to_string(i * 500 + 125) + " 125;";
  quill::testing::writeBytes("big.cif", cif);
  CancellingStatus status;
  FakeDialogs dialogs;
  DebugLog debug;
  TickingClock clock;
  FakeRandom random;
  // Built by hand so the cancelling status and ticking clock take the place of the usual services.
  AppContext ctx{Services{status, dialogs, debug, clock, random}};
  loadRuleFile(ctx.tech, ctx.db.layers, quill::testing::dataFile("default.rul"), status, debug);
  TFormCif form(ctx);
  status.form = &form;
  form.showOn(TFormCif::Page::Input, "big.cif");
  QTest::mouseClick(form.sbCifIn, Qt::LeftButton);
  EXPECT_EQ(status.pressed, 1);
  EXPECT_TRUE(form.lastRead.stopped);
  EXPECT_GT(form.lastRead.boxes, 0);
  EXPECT_LT(form.lastRead.boxes, 50000);
  EXPECT_FALSE(form.reading());
  // The stop request is cleared once the read returns.
  EXPECT_FALSE(status.stopRequested()) << "the next import starts afresh";
  EXPECT_TRUE(form.isVisible()) << "Cancel during a read only stops it";
}
