// The field analysis, resonance and properties windows through their controls.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "tools/ui/D_Fem.h"
#include "tools/ui/D_LC.h"
#include "tools/ui/D_Properties.h"
#include "verify/CurrentCircuit.h"

using namespace quill;

namespace {

// The label's text as UTF-8, for comparing with std::string.
std::string text(const QLabel* l) { return l->text().toStdString(); }

void loadRules(quill::testing::TestContext& t) {
  loadRuleFile(t.ctx.tech, t.ctx.db.layers, quill::testing::dataFile("default.rul"), t.status, t.debug);
}

// white pixels of the field lines, drawn over the colour map
int whitePixels(QtSurface& s) {
  // Counts pure white pixels, leaving out the rightmost 25 columns of each row.
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width() - 25; ++x) n += s.pixel(x, y) == rgb(255, 255, 255);
  return n;
}

}  // namespace

TEST(D_Fem, ComputeFieldSolvesTheGridAndDrawsItsFieldLines) {
  quill::testing::TestContext t;
  TFormFem form(t.ctx);
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Interconnect analysis"));
  EXPECT_EQ(form.sbOne->toolTip(), QStringLiteral("OIne conductor above ground"));
  EXPECT_EQ(text(form.LabelC1), "C1 unknown");
  EXPECT_EQ(form.grid().conductors().size(), 2u);
  // Counted before solving, so the drawn field lines show up as a difference of more than 100
  // pixels.
  const int before = whitePixels(form.PaintFem->surface());
  QTest::mouseClick(form.sbField, Qt::LeftButton);
  ASSERT_TRUE(form.fieldSolved());
  // converged, not just 2000 sweeps: the line at V1, everything within 0..V1
  EXPECT_LE(form.grid().residual(), 1e-10 * 1.5);
  EXPECT_GE(form.grid().minimum(), 0.0);
  EXPECT_LE(form.grid().maximum(), 1.5);
  EXPECT_FALSE(form.lines().empty());
  EXPECT_GT(whitePixels(form.PaintFem->surface()), before + 100);
  // the estimates are shown, and the field capacitances in the status line
  EXPECT_EQ(text(form.LabelC1).rfind("C1=", 0), 0u) << text(form.LabelC1);
  EXPECT_EQ(text(form.LabelCx), "Cx unknown");
  // Copper: 0.0172 / 0.4 gives 0.043.
  EXPECT_EQ(text(form.LabelR), "R =0.043 ohm/square");
  EXPECT_EQ(t.status.text(StatusMessage::Info).rfind("field: C1=", 0), 0u);
  EXPECT_EQ(text(form.LabelField), t.status.text(StatusMessage::Info));
  ASSERT_TRUE(form.capacitances().ok);
  // scipy's value for the window's start values
  EXPECT_NEAR(form.capacitances().c1, 67.42, 0.01);
}

TEST(D_Fem, ConfigurationsMetalAndRefusedVoltages) {
  quill::testing::TestContext t;
  TFormFem form(t.ctx);
  form.show();
  // Each button rebuilds the grid; the substrate always comes first, and each Double configuration
  // adds a Vss conductor.
  const struct {
    QToolButton* button;
    std::vector<std::string> names;
  } cases[] = {{form.sbTwo, {"substrate", "m1", "m1"}},
               {form.sbOneDouble, {"substrate", "m1", "Vss"}},
               {form.sbTwoDouble, {"substrate", "m1", "m1", "Vss"}},
               {form.sbOne, {"substrate", "m1"}}};
  for (const auto& c : cases) {
    QTest::mouseClick(c.button, Qt::LeftButton);
    std::vector<std::string> names;
    for (const auto& k : form.grid().conductors()) names.push_back(k.name);
    EXPECT_EQ(names, c.names);
  }
  // Apply gives the estimates without solving; C12 only with two lines
  QTest::mouseClick(form.sbField, Qt::LeftButton);
  EXPECT_FALSE(text(form.LabelField).empty());
  // Apply rebuilds from the fields, which clears the solved state and the field label; Cx stays
  // unknown with a single line.
  QTest::mouseClick(form.btnApply, Qt::LeftButton);
  EXPECT_FALSE(form.fieldSolved());
  EXPECT_TRUE(text(form.LabelField).empty());
  EXPECT_EQ(text(form.LabelCx), "Cx unknown");
  QTest::mouseClick(form.sbTwo, Qt::LeftButton);
  QTest::mouseClick(form.btnApply, Qt::LeftButton);
  EXPECT_EQ(text(form.LabelCx).rfind("C12 =", 0), 0u) << text(form.LabelCx);
  QTest::mouseClick(form.sbAl, Qt::LeftButton);
  EXPECT_EQ(text(form.LabelR), "R =0.069 ohm/square");
  // a wider line is stored, but an invalid voltage leaves the grid as it was
  const auto conductors = form.grid().conductors();
  form.EditW->setText(QStringLiteral("0.5"));
  form.EditV1->setText(QStringLiteral("volts"));
  QTest::mouseClick(form.btnApply, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(form.geometry().w, 0.5);
  ASSERT_EQ(form.grid().conductors().size(), conductors.size());
  EXPECT_EQ(form.grid().conductors()[1].x2, conductors[1].x2);
  // a width out of range keeps the last valid one
  form.EditV1->setText(QStringLiteral("1.5"));
  form.EditW->setText(QStringLiteral("5000"));
  QTest::mouseClick(form.btnApply, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(form.geometry().w, 0.5);
  EXPECT_EQ(form.grid().conductors()[1].x2 - form.grid().conductors()[1].x1 + 1, 15);
}

TEST(D_Fem, OpenFillsTheFieldsFromTheTechnology) {
  quill::testing::TestContext t;
  loadRules(t);
  TFormFem form(t.ctx);
  form.Open();
  EXPECT_TRUE(form.isVisible());
  const double lambda = t.ctx.tech.lambda;
  // The fields show rule R501 times lambda and vdd, each rounded to two decimals.
  EXPECT_EQ(form.EditW->text().trimmed().toDouble(), std::round(t.ctx.tech.rule(R501) * lambda * 100) / 100);
  EXPECT_EQ(form.EditV1->text().trimmed().toDouble(), std::round(t.ctx.tech.vdd * 100) / 100);
  EXPECT_FALSE(t.status.text(StatusMessage::Main).empty());
}

TEST(D_LC, ComputesResonanceAndUpdatesTheImpedances) {
  TFormLC form;
  form.Open();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Resonant frequency"));
  // At resonance both reactances equal sqrt(L/C), so Z(C), Z(L) and Z0 all read 70.71 ohm.
  EXPECT_EQ(text(form.LabelLC), "f(LC)=2250.8MHz");
  EXPECT_EQ(text(form.LabelZ0), "Z0=70.71 ohm");
  EXPECT_EQ(text(form.LabelZofC), "Z(C) at 2250.8MHz is 70.71 ohm");
  EXPECT_EQ(text(form.LabelZofL), "Z(L) at 2250.8MHz is 70.71 ohm");
  // Update Z uses the 1000 MHz field; the fr label is left as it was.
  QTest::mouseClick(form.sbUpdateZ, Qt::LeftButton);
  EXPECT_EQ(text(form.LabelZofC), "Z(C) at 1000.0MHz is 159.15 ohm");
  EXPECT_EQ(text(form.LabelZofL), "Z(L) at 1000.0MHz is 31.42 ohm");
  EXPECT_EQ(text(form.LabelLC), "f(LC)=2250.8MHz");
  // L = 0: 1000 MHz and Z0 = 0; C = 0: no division, the capacitor blocks
  form.EditL->setText(QStringLiteral("0"));
  QTest::mouseClick(form.sbComputeFr, Qt::LeftButton);
  EXPECT_EQ(text(form.LabelLC), "f(LC)=1000.0MHz");
  EXPECT_EQ(text(form.LabelZ0), "Z0= 0.00 ohm");
  form.EditL->setText(QStringLiteral("5.0"));
  form.EditC->setText(QStringLiteral("0"));
  // C = 0 leaves zc empty, which the label shows as infinite.
  QTest::mouseClick(form.sbUpdateZ, Qt::LeftButton);
  EXPECT_EQ(text(form.LabelZofC), "Z(C) at 1000.0MHz is infinite");
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

TEST(D_Properties, CountsAfterExtractAndTheRoutingGrid) {
  quill::testing::TempDir dir;
  quill::testing::TestContext t;
  loadRules(t);
  readLayout(t.ctx, quill::testing::dataFile("inverter.msk"), ReadMode::Open);
  CurrentCircuit circuit(t.ctx.db, t.ctx.tech, t.ctx.services);
  TFormProperties form(t.ctx);
  // The window calls these hooks for its counts and for Extract, so the test feeds it from a live
  // CurrentCircuit.
  form.inputs = [&] {
    PropertiesInputs in;
    in.extracted = circuit.valid();
    in.nmos = circuit.circuit().deviceCount(Polarity::N);
    in.pmos = circuit.circuit().deviceCount(Polarity::P);
    in.nodes = circuit.circuit().highestNode();
    return in;
  };
  form.extract = [&] { circuit.extractAgain(); };
  int pitchChanged = 0;
  form.routingPitchChanged = [&] { ++pitchChanged; };
  form.Open();
  EXPECT_EQ(form.windowTitle().toStdString(), "Properties of " + t.ctx.db.fileName);
  EXPECT_EQ(text(form.labelBoxNumber), std::to_string(t.ctx.db.boxCount()) + "/300000");
  // Before Extract the circuit is not valid, so the counts show the italic placeholder. Memory
  // reads 0 x 0 because no design-rule check has run.
  EXPECT_EQ(text(form.labelNmosNumber), "Click \"Extract\"");
  EXPECT_TRUE(form.labelNmosNumber->font().italic());
  EXPECT_TRUE(form.LabelNodes->font().italic());
  EXPECT_EQ(text(form.labelMemSize), "0 x 0");
  // Two line breaks: the three size lines.
  EXPECT_EQ(form.MemoSize->toPlainText().count(QLatin1Char('\n')), 2);
  EXPECT_EQ(text(form.LabelVersion), "Quillmere 3 version .0c");
  QTest::mouseClick(form.btnExtract, Qt::LeftButton);
  EXPECT_FALSE(form.labelNmosNumber->font().italic());
  // The inverter gives one nMOS and one pMOS against the display limit of 2000.
  EXPECT_EQ(text(form.labelNmosNumber), "1/2000");
  EXPECT_EQ(text(form.labelPmosNumber), "1/2000");
  // the grid: 0 and 200 are refused and keep the pitch, 25 is taken
  const int pitch = t.ctx.tech.routingPitch;
  // "0" and "200" are out of range and "ten" is not a number; OK still closes the window each time
  // but keeps the pitch.
  for (const char* refused : {"0", "200", "ten"}) {
    form.Open();
    form.EditGrid->setText(QString::fromLatin1(refused));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(t.ctx.tech.routingPitch, pitch) << refused;
    EXPECT_FALSE(form.isVisible());
  }
  // A refused grid never calls the change hook.
  EXPECT_EQ(pitchChanged, 0);
  form.Open();
  EXPECT_EQ(form.EditGrid->text().toInt(), pitch);
  form.EditGrid->setText(QStringLiteral("25"));
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(t.ctx.tech.routingPitch, 25);
  // The accepted value calls the hook once, and the next Open shows it.
  EXPECT_EQ(pitchChanged, 1);
  form.Open();
  EXPECT_EQ(form.EditGrid->text(), QStringLiteral("25"));
}

TEST(D_Properties, FullBarsAndMargins) {
  quill::testing::TestContext t;
  loadRules(t);
  // 150000 boxes, half of the capacity of 300000, so the label and the bar read 50.
  for (int i = 0; i < 150000; ++i) t.ctx.db.addBox(i * 2, 0, i * 2 + 1, 1, kMetal);
  TFormProperties form(t.ctx);
  form.Open();
  EXPECT_EQ(text(form.LabelFull), "50.0% full");
  EXPECT_EQ(form.ProgressBox->value(), 50);
  EXPECT_EQ(text(form.LabelMargin1).rfind("Vdd: 25% ", 0), 0u);
  EXPECT_EQ(text(form.LabelMargin2).rfind("Vddh: 25% ", 0), 0u);
  // "Set as default technology" does nothing when the rule file is gone
  quill::testing::TempDir dir;
  // With the rule file missing, the default button writes no default.rul into the directory.
  t.ctx.tech.ruleFilePath = "gone.rul";
  QTest::mouseClick(form.sbDefault, Qt::LeftButton);
  EXPECT_FALSE(std::filesystem::exists("default.rul"));
  int rules = 0;
  form.showRules = [&] { ++rules; };
  QTest::mouseClick(form.sbRules, Qt::LeftButton);
  EXPECT_EQ(rules, 1);
}
