/*
 * Tests the parametric-analysis window on the inverter example under the default rule file. The
 * fixture loads the rules and layout, shortens the run to 3 ns at a 2 ps step with model level 1,
 * and fixes the zoom so the coordinates given to UpdateOptions land on known labels. Each test
 * opens the window on a node by passing a drag rectangle, then checks the page, node and
 * measurement it preselects. The sweep test also runs an analysis, memorises a curve, runs a
 * second one and closes with OK.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "sim/ui/D_Parametric.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {

struct Fixture {
  quill::testing::TestContext t;
  // Declared before w so that member order constructs it first, since the window keeps a reference
  // to it.
  CurrentCircuit circuit{t.ctx.db, t.ctx.tech, t.ctx.services};
  TFormParametric w{t.ctx, circuit, nullptr};
  Fixture() {
    const std::string data = quill::testing::dataDir();
    loadRuleFile(t.ctx.tech, t.ctx.db.layers, data + "/default.rul", t.status, t.debug);
    openLayout(t.ctx, data + "/inverter.msk");
    t.ctx.layoutSettings.simulationLengthNs = 3;
    t.ctx.tech.timeStep = 2e-12;
    circuit.options.model = MosModelLevel::Level1;
    // A constant 8 stands in for the view's zoom, so a rectangle such as (15, 18) always names the
    // same layout point.
    w.pixelsPerLambda = [] { return 8.0; };
  }
};

}  // namespace

TEST(TFormParametric, OpensOnTheNodeUnderTheDragAndRecordsATemperatureSweep) {
  Fixture x;
  x.w.show();
  // a click on the "out" label's anchor
  x.w.UpdateOptions(15, 18, 15, 18);
  EXPECT_EQ(x.w.windowTitle(), "Start  Analysis");
  EXPECT_EQ(x.w.LabelCapa->text(), "Change Capacitance for node \"out\"");
  EXPECT_EQ(x.w.ListParams->item(0)->text(), "Rise delay from in to out");
  EXPECT_EQ(x.w.ListParams->currentRow(), 0);
  EXPECT_EQ(x.w.LabelModel->text(), " Model level 1");
  EXPECT_EQ(x.w.ComboVoltage->currentText(), "out");
  EXPECT_EQ(x.w.EditFromV->text(), "0.00");
  EXPECT_EQ(x.w.EditToV->text(), "2.50");

  x.w.PageParam->setCurrentWidget(x.w.TabTemp);
  // Temperatures 0 to 60 in steps of 30 give three points (0, 30, 60), so the memo holds a header,
  // three value lines and the coefficient line, five in all, with 60 on lines[3].
  x.w.EditFromT->setText("0");
  x.w.EditToT->setText("60");
  x.w.EditStepT->setText("30");
  x.w.ListParamsClick(5);  // final voltage
  QTest::mouseClick(x.w.btnOk, Qt::LeftButton);
  EXPECT_FALSE(x.w.running());
  EXPECT_EQ(x.w.btnOk->text(), "Start Analysis");
  const QStringList lines = x.w.Memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 5) << x.w.Memo->toPlainText().toStdString();
  EXPECT_EQ(lines[0], QString::fromUtf8("t\xC2\xB0   Final voltage"));
  EXPECT_TRUE(lines[3].startsWith("60.000 "));
  EXPECT_TRUE(lines[4].startsWith("(temp. coef TC="));
  // One curve point per swept temperature, labelled with the chosen measurement.
  EXPECT_EQ(x.w.curves().count(), 3);
  EXPECT_EQ(x.w.curves().label(0), "Final voltage");

  // memorised, then a second analysis: two curves, the first kept
  QTest::mouseClick(x.w.sbMemorize, Qt::LeftButton);
  QTest::mouseClick(x.w.btnOk, Qt::LeftButton);
  // Memorising keeps the first curve, and the second analysis adds a new one; with unchanged
  // settings both runs give the same value at each point.
  EXPECT_EQ(x.w.curves().curves(), 2);
  EXPECT_EQ(x.w.curves().point(2).y[1], x.w.curves().point(2).y[0]);  // the same runs again

  // OK closes with the measure code cleared; reopening selects rise delays again
  QTest::mouseClick(x.w.sbOk, Qt::LeftButton);
  EXPECT_FALSE(x.w.isVisible());
  // The window reports the measure code as cleared once OK hides it, and reopening on "out"
  // selects row 0 again and reports code 4.
  EXPECT_EQ(x.w.settings().code, 0);
  x.w.UpdateOptions(15, 18, 15, 18);
  EXPECT_EQ(x.w.ListParams->currentRow(), 0);
  EXPECT_EQ(x.w.settings().code, 4);
}

TEST(TFormParametric, ADrivenNodeOpensTheVoltagePage) {
  Fixture x;
  x.w.UpdateOptions(4, 21, 4, 21);  // the clocked input's label
  // A node with an input label opens on the voltage page, with that node preselected as the swept
  // voltage.
  EXPECT_EQ(x.w.PageParam->currentWidget(), x.w.TabVolt);
  EXPECT_EQ(x.w.ComboVoltage->currentText(), "in");
  // the measured node from the traced nodes' list
  x.w.UpdateOptions(15, 18, 15, 18);
  // The combo is expected to hold exactly two nodes, with the one the window was opened on
  // preselected.
  ASSERT_EQ(x.w.ComboNode->count(), 2);
  EXPECT_EQ(x.w.ComboNode->currentText(), "out");
  x.w.ComboNodeChange(x.w.ComboNode->findText("in"));
  EXPECT_EQ(x.w.ListParams->item(2)->text(), "Frequency of node in");
  EXPECT_EQ(x.t.status.text(0), "Select node \"in\" for parametric analysis ");
  x.w.UpdateOptions(500, 500, 510, 510);  // nothing there
  // With nothing under the rectangle, both the capacitance label and the node-dependent entry fall
  // back to placeholder text.
  EXPECT_EQ(x.w.LabelCapa->text(), "no node selected");
  EXPECT_EQ(x.w.ListParams->item(2)->text(), "<Frequency n.a>");
}
