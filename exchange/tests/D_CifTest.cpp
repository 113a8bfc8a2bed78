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
  EXPECT_EQ(form.EditCifUnit->text(), QStringLiteral(" 1.0"));
  EXPECT_EQ(form.StringCif->item(kContact - 1, 2)->text(), QStringLiteral("9"));
  EXPECT_EQ(form.StringCif->item(kAarea - 1, 1)->text(), QStringLiteral("QAA"));
  QTest::mouseClick(form.sbCifOut, Qt::LeftButton);
  ASSERT_TRUE(form.lastWrite.written) << form.lastWrite.message;
  EXPECT_EQ(form.lastCifFile, "inv.CIF");
  EXPECT_TRUE(form.MemoCif->toPlainText().contains(QStringLiteral("DS 1 1 10;")));
  EXPECT_EQ(t.status.text(0), "Conversion into CIF file completed. Output file is \"inv.CIF\".");

  t.ctx.db.clear();
  int changed = 0;
  form.layoutChanged = [&] { ++changed; };
  form.showOn(TFormCif::Page::Input, "inv.CIF");
  EXPECT_TRUE(form.pageIn->isVisible());
  EXPECT_EQ(form.EditCells->text(), QStringLiteral("1"));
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
