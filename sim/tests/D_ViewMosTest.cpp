/*
 * Tests the MOS characteristic viewer window with the cmos5v rule file. The first test opens the
 * window and checks that it draws. It then drives the size list, the pMOS button, the curve-mode
 * and model tabs, the parameter field, a parameter button and the gate slider, and checks the
 * viewer state, labels and main status line after each one. It ends with the small form's run
 * buttons. The second test dumps the curves to a measurement file, then loads that file back as a
 * measurement overlay through the queued file dialog and removes it again.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QTest>

#include "core/Layers.h"
#include "core/RuleFile.h"
#include "sim/ui/D_ViewMos.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {
struct Fixture {
  quill::testing::TestContext t;
  Fixture() {
    // Only the technology parameters loaded into t.ctx.tech are used, so the layer table is a
    // local that is thrown away.
    LayerTable layers;
    EXPECT_TRUE(loadRuleFile(t.ctx.tech, layers, quill::testing::dataFile("cmos5v.rul"), t.status, t.debug));
  }
};

// Samples every second row and column, a quarter of the surface (a 400 by 300 surface gives 200 ×
// 150 = 30000 samples), and counts the non-zero ones; more than 500 is taken as drawn curves.
int litPixels(QtSurface& s) {
  int n = 0;
  for (int y = 0; y < s.height(); y += 2)
    for (int x = 0; x < s.width(); x += 2) n += s.pixel(x, y) != 0;
  return n;
}
}  // namespace

TEST(TFormViewMos, OpensOnStandardSizesDrawsAndFollowsItsControls) {
  Fixture f;
  TFormViewMos w(f.t.ctx, nullptr);
  w.Open(nullptr);
  ASSERT_TRUE(w.isVisible());
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w.ComboSize->count(), 3);
  EXPECT_EQ(w.ComboSize->itemText(0), QString::fromUtf8("W=20\xC2\xB5m, L=1\xC2\xB5m"));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Nmos W=10, L=1 \xC2\xB5m"));
  EXPECT_EQ(w.LabelVx->text(), "Vd from 0 to:");
  EXPECT_TRUE(w.LabelIds->text().startsWith("Ion="));
  // Lets queued show events run before the forced repaint, so the surface is painted at its final
  // size.
  QApplication::processEvents();
  w.PaintMos->repaint();
  EXPECT_GT(litPixels(w.PaintMos->surface()), 500) << "the window draws its curves";

  // a size from the list, then the p button and a curve mode
  w.ComboSize->setCurrentIndex(0);
  w.ComboSizeChange(0);
  // Entry 0, W=20 µm, becomes 40 lambda, which is 0.5 µm per lambda under this rule file.
  EXPECT_EQ(w.viewer().wLambda, 40);
  QTest::mouseClick(w.sbPmos, Qt::LeftButton);
  EXPECT_EQ(w.viewer().polarity, Polarity::P);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Change to pMOS");
  w.TabCurveMode->setCurrentIndex(1);
  EXPECT_EQ(w.viewer().mode, MosCurveMode::IdVg);
  EXPECT_EQ(w.LabelStep->text(), "For Vb from 0 to:");
  // In Id-Vg mode the family is expected to hold five curves, stepped over the bulk voltage shown
  // in the label.
  EXPECT_EQ(w.family().curves.size(), 5u);

  // a rejected field leaves its value
  w.EditParam->setText("20");
  QTest::keyClick(w.EditParam, Qt::Key_Return);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Illegal Vds value");
  EXPECT_EQ(w.viewer().ranges.vds, 0.1);
  EXPECT_EQ(w.EditParam->text(), "0.1");

  // the model tab and a parameter button
  w.TabModel->setCurrentIndex(0);
  EXPECT_EQ(w.viewer().models.level, MosModelLevel::Level1);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Select model level 1");
  const double vt = f.t.ctx.tech.pmos.l3Vto[0];
  // pMOS is selected above, so the +1 click raises the pMOS table's first L3VT entry by 0.02.
  w.parameterClick("L3VT", +1);
  EXPECT_NEAR(f.t.ctx.tech.pmos.l3Vto[0], vt + 0.02, 1e-12);

  // the operating point
  w.TrackBarVg->setValue(0);
  // Moving the gate slider shows an operating point: the status line starts with "Vd=" and the
  // current label changes from Ion to Ids.
  EXPECT_TRUE(f.t.status.text(StatusMessage::Main).rfind("Vd=", 0) == 0);
  EXPECT_TRUE(w.LabelIds->text().startsWith("Ids="));

  // the small form has the run's buttons; OK closes
  bool closed = false;
  w.closed = [&] { closed = true; };
  // The small form shows the start and stop buttons and hides the dump button.
  w.OpenSmall(nullptr);
  EXPECT_TRUE(w.btnStartSimu->isVisible());
  EXPECT_FALSE(w.sbDump->isVisible());
  QTest::mouseClick(w.btnStopSimu, Qt::LeftButton);  // nothing runs: it closes
  EXPECT_TRUE(closed);
  EXPECT_FALSE(w.isVisible());
}

TEST(TFormViewMos, DumpWritesTheMeasurementFileAndAddMeasureReadsIt) {
  quill::testing::TempDir dir;
  Fixture f;
  TFormViewMos w(f.t.ctx, nullptr);
  w.Open(nullptr);
  QTest::mouseClick(w.sbDump, Qt::LeftButton);
  // The dump file's name comes from the viewer, and the status line quotes it.
  const std::string name = w.viewer().mesFileName();
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Dump to measurement file " + name + "...");
  ASSERT_FALSE(quill::testing::readBytes(name).empty());
  // Queues the dump's name so the stubbed file dialog opened by Add Measure returns it.
  f.t.dialogs.files.push_back(name);
  QTest::mouseClick(w.btnAddMeasure, Qt::LeftButton);
  EXPECT_TRUE(w.measurement().loaded);
  EXPECT_EQ(w.btnAddMeasure->text(), "Remove Meas.");
  // The same button toggles: once a measurement is loaded it removes it and relabels itself.
  QTest::mouseClick(w.btnAddMeasure, Qt::LeftButton);
  EXPECT_FALSE(w.measurement().loaded);
  EXPECT_EQ(w.btnAddMeasure->text(), "Add Measure");
}
