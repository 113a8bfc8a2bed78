// The auxiliary tools from the main window's menus under the offscreen
// platform: Analysis/Interconnect analysis with FEM, Analysis/Resonant
// frequency and File/Properties with the records of the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "testing/DataFiles.h"
#include "tools/ui/D_Fem.h"
#include "tools/ui/D_LC.h"
#include "tools/ui/D_Properties.h"
#include "workbench/tests/MainWindowFixture.h"
#include "workbench/ui/Frame.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

// Opens a tool window from its menu action: trigger it, let queued events run so the form gets
// shown, then look the form up by object name. It reports failures with EXPECT and returns
// nullptr, because gtest's ASSERT only works in functions returning void; callers then ASSERT on
// the result.
struct Window : quill::testing::MainWindowFixture {
  template <class T>
  T* open(const char* menu, const char* form) {
    QAction* a = frame.action(QString::fromLatin1(menu));
    EXPECT_NE(a, nullptr) << menu;
    if (!a) return nullptr;
    a->trigger();
    QCoreApplication::processEvents();
    auto* f = frame.findChild<T*>(QString::fromLatin1(form));
    EXPECT_NE(f, nullptr) << form;
    if (f) {
      EXPECT_TRUE(f->isVisible()) << form;
    }
    return f;
  }
};

}  // namespace

TEST(ToolsMenu, FieldAnalysisWithTheTechnologysValues) {
  Window w;
  auto* fem = w.open<TFormFem>("mnuFem", "TFormFem");
  ASSERT_NE(fem, nullptr);
  // The field geometry takes its first voltage from the technology's vdd.
  EXPECT_EQ(fem->geometry().v1, w.ctx.tech.vdd);
  QTest::mouseClick(fem->sbField, Qt::LeftButton);
  EXPECT_TRUE(fem->fieldSolved());
  // Only the prefix is compared; the values after "C1=" come from the solve.
  EXPECT_EQ(w.frame.status().text(StatusMessage::Info).rfind("field: C1=", 0), 0u);
  QTest::mouseClick(fem->sbClose, Qt::LeftButton);
  EXPECT_FALSE(fem->isVisible());
}

TEST(ToolsMenu, ResonantFrequency) {
  Window w;
  auto* lc = w.open<TFormLC>("mnuResonant", "TFormLC");
  ASSERT_NE(lc, nullptr);
  EXPECT_EQ(lc->LabelLC->text(), QStringLiteral("f(LC)=2250.8MHz"));
}

TEST(ToolsMenu, PropertiesOfTheLayoutTheCheckAndTheCircuit) {
  Window w;
  // The check runs first so the properties window has a report to show; its grid lengths are
  // tested below.
  w.frame.controller().execute(Command::Drc);
  QCoreApplication::processEvents();
  auto* p = w.open<TFormProperties>("mnuProperties", "TFormProperties");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->windowTitle().toStdString(), "Properties of " + w.ctx.db.fileName);
  // the last check's grid lengths
  EXPECT_GT(p->report().gridXs, 0);
  // The counts stay a prompt until the window's own Extract button runs an extraction, after which
  // each shows 1 of 2000.
  EXPECT_EQ(p->labelNmosNumber->text(), QStringLiteral("Click \"Extract\""));
  QTest::mouseClick(p->btnExtract, Qt::LeftButton);
  EXPECT_EQ(p->labelNmosNumber->text(), QStringLiteral("1/2000"));
  EXPECT_EQ(p->labelPmosNumber->text(), QStringLiteral("1/2000"));
  // The grid field is applied on OK and ends up in the technology's routing pitch.
  p->EditGrid->setText(QStringLiteral("25"));
  QTest::mouseClick(p->btnOK, Qt::LeftButton);
  EXPECT_EQ(w.ctx.tech.routingPitch, 25);
}
