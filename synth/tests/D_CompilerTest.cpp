// The cell compiler window through its controls.
#include "synth/ui/D_Compiler.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

using namespace quill;

// Open fills the list with the 14 defaults and selects the first. OK compiles it, shows the
// success text on status panel 0, fires layoutChanged once and railsChanged with ground 0 and
// supply above it, then hides the window.
TEST(D_Compiler, CompilesTheChosenEquationAndCloses) {
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  // The rules must be in the context before the form compiles anything; the result of this load is
  // not checked.
  loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug);
  TFormCompiler form(t.ctx);
  int changed = 0;
  std::int32_t ground = -1, supply = -1;
  form.layoutChanged = [&changed] { ++changed; };
  // Both rail values start at -1, so the checks below fail if railsChanged is never called.
  form.railsChanged = [&](std::int32_t g, std::int32_t s) { ground = g, supply = s; };
  form.Open();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("CMOS Cell Compiler"));
  ASSERT_EQ(form.ComboEquList->count(), 14);
  EXPECT_EQ(form.ComboEquList->currentText(), QStringLiteral("inv=~in"));
  QTest::mouseClick(form.sbOk, Qt::LeftButton);
  EXPECT_EQ(t.status.text(0), "Cell successfully compiled from \"inv=~in\"");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ground, 0);
  EXPECT_GT(supply, ground);
  EXPECT_FALSE(form.isVisible());
  const int first = t.ctx.db.boxCount();
  EXPECT_GT(first, 0);
  // the next cell goes beside the first
  form.Open();
  form.ComboEquList->setCurrentText(QStringLiteral("nand2=~(a&b)"));
  QTest::mouseClick(form.sbOk, Qt::LeftButton);
  EXPECT_GT(t.ctx.db.boxCount(), first);
  SilentStatus s;
  EXPECT_EQ(checkDesignRules(t.ctx.db, t.ctx.tech, s).errorCount, 0);
  // an error stays open and says why
  form.Open();
  form.ComboEquList->setCurrentText(QStringLiteral("f=a#b"));
  QTest::mouseClick(form.sbOk, Qt::LeftButton);
  EXPECT_EQ(t.status.text(0), "Compiler error :invalid character in equation \"f=a#b\"");
  EXPECT_TRUE(form.isVisible());
}

TEST(D_Compiler, ListFromCompilerIniAndHelpFailure) {
  quill::testing::TempDir dir;
  // The first line of compiler.ini is dropped as a header. The other two lines replace the
  // defaults, and the first of them is selected.
  quill::testing::writeLines("compiler.ini", {"my cells", "maj=(a&b)|(c&(a|b))", "n=~(p&q)"});
  quill::testing::TestContext t;
  loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug);
  TFormCompiler form(t.ctx);
  form.Open();
  ASSERT_EQ(form.ComboEquList->count(), 2);
  EXPECT_EQ(form.ComboEquList->currentText(), QStringLiteral("maj=(a&b)|(c&(a|b))"));
  // When openHelp returns false, Help reports on status panel 0 the page it could not open.
  form.openHelp = [](const std::string&) { return false; };
  QTest::mouseClick(form.sbHelp, Qt::LeftButton);
  EXPECT_EQ(t.status.text(0), "Could not find \"html\\compile.htm\"");
}
