// The generator window, offscreen: its pages and generate button, the
// contacts page's via stack, the MOS page's units, options, kinds and Imax,
// and the hand-over to the host.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "platform/Cp1252.h"
#include "testing/TestFiles.h"
#include "editor/GeneratorBus.h"
#include "editor/GeneratorPads.h"
#include "editor/ui/D_Generator.h"

using namespace quill;

namespace {

// Records what the window hands over: each page passed to arm, in call order, and the number of
// cancels. Every page but Bus is available, Bus only while bus is set, and the pad ring only while
// ring is set; both flags start false, so by default the Bus page has nothing to arm and the
// pad-ring choice is disabled.
struct FakeHost : GeneratorHost {
  std::vector<GeneratorPage> armed;
  int cancels = 0;
  void arm(GeneratorPage p) override { armed.push_back(p); }
  void cancel() override { ++cancels; }
  // True for any page other than Bus; for Bus it follows the bus flag.
  bool available(GeneratorPage p) const override {
    return p != GeneratorPage::Bus || bus;
  }
  bool padRingAvailable() const override { return ring; }
  // Tests that need the bus page or the pad ring set these before calling showOn.
  bool ring = false, bus = false;
};

// Builds the test context, the settings and the host, then the window over them. Members are
// initialised in declaration order, so ctx binds to t.ctx after t exists. The window is declared
// last and is therefore destroyed first, before the host and settings it was given.
struct Fixture {
  quill::testing::TestContext t;
  AppContext& ctx = t.ctx;
  GeneratorSettings settings;
  FakeHost host;
  std::unique_ptr<TFormGenerator> w;
  // A capture-free lambda converts to this function pointer. The setup runs on the technology
  // before the window is constructed, so the window is built over the altered rules.
  explicit Fixture(void (*setup)(TechnologyRules&) = nullptr) {
    if (setup) setup(ctx.tech);
    w = std::make_unique<TFormGenerator>(settings, ctx, host);
  }
  // Clears the edit, then sends the text as key clicks, so the window reacts as it would to
  // typing. The text is read as Latin-1.
  void type(QLineEdit* e, const char* text) {
    e->clear();
    QTest::keyClicks(e, QString::fromLatin1(text));
  }
};

}  // namespace

// Ten tabs in fixed order. The Generate caption follows the current page. The Bus page's button is
// disabled because the default host does not offer the bus.
TEST(TFormGenerator, PagesInOrderAndTheGenerateButtonFollowsThePage) {
  Fixture f;
  EXPECT_EQ(f.w->windowTitle(), "Layout Generator");
  const char* captions[] = {"Pads", "Inductor", "Contacts", "MOS", "Path", "Logo", "Bus", "Res", "Diode", "Capa"};
  ASSERT_EQ(f.w->PageControl->count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.w->PageControl->tabText(i), captions[i]);
  // the first opening is on the contacts
  EXPECT_EQ(f.w->page(), GeneratorPage::Contacts);
  EXPECT_EQ(f.w->btnOk->text(), "Generate Contact");
  // A tab is selected by casting the GeneratorPage value to int, so the enum order has to match
  // the tab order checked above.
  f.w->PageControl->setCurrentIndex(static_cast<int>(GeneratorPage::Mos));
  EXPECT_EQ(f.w->btnOk->text(), "Generate Device");
  EXPECT_TRUE(f.w->btnOk->isEnabled());
  f.w->PageControl->setCurrentIndex(static_cast<int>(GeneratorPage::Path));
  EXPECT_EQ(f.w->btnOk->text(), "Start Path...");
  f.w->PageControl->setCurrentIndex(static_cast<int>(GeneratorPage::Bus));
  EXPECT_FALSE(f.w->btnOk->isEnabled());  // nothing to arm there
  EXPECT_EQ(f.w->btnCancel->text(), "Cancel");
}

TEST(TFormGenerator, ContactsPageEditsAndItsViaStack) {
  // Four metal levels allow vias up to Metal3 to Metal4, at index 2; the two vias above that are
  // expected to be disabled.
  Fixture f([](TechnologyRules& t) { t.metalLevels = 4; });
  f.w->showOn(GeneratorPage::Contacts);
  // Each edit writes its setting and the status message at once, without waiting for Generate.
  f.type(f.w->EditRows, "3");
  EXPECT_EQ(f.settings.contactRows, 3);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "3 contact row.");
  // Text that is not a number leaves the column count at 1.
  f.type(f.w->EditColumns, "x");
  EXPECT_EQ(f.settings.contactColumns, 1);

  // N+ Diff to Metal 1, on its indicator: the button spans the page's width, its caption does not
  QTest::mouseClick(f.w->RadioContact[2], Qt::LeftButton, {}, QPoint(6, f.w->RadioContact[2]->height() / 2));
  EXPECT_EQ(f.settings.contactChoice, ContactChoice::Diffn);
  // Checking a via also checks every via below it. Unchecking one at 286 clears those above it, so
  // the stack stays contiguous from Metal1.
  f.w->CheckVia[2]->click();  // Metal3 to Metal4 brings the two below
  EXPECT_TRUE(f.w->CheckVia[0]->isChecked());
  EXPECT_TRUE(f.w->CheckVia[1]->isChecked());
  EXPECT_TRUE(f.w->CheckVia[2]->isChecked());
  // four metal levels: no Metal4 to Metal5 nor Metal5 to Metal6
  EXPECT_FALSE(f.w->CheckVia[3]->isEnabled());
  EXPECT_FALSE(f.w->CheckVia[4]->isEnabled());
  f.w->CheckVia[1]->click();  // unchecked: the stack ends below it
  EXPECT_TRUE(f.w->CheckVia[0]->isChecked());
  EXPECT_FALSE(f.w->CheckVia[2]->isChecked());

  // Generate hides the window and arms the host exactly once, with the page that is shown.
  f.w->btnOk->click();
  EXPECT_FALSE(f.w->isVisible());
  ASSERT_EQ(f.host.armed.size(), 1u);
  EXPECT_EQ(f.host.armed[0], GeneratorPage::Contacts);
}

// With lambda 0.125, the default width of 10 lambda shows as 10 × 0.125 = 1.250 in micron mode.
// Typing 2.5 then reads back as 2.5 / 0.125 = 20 lambda.
TEST(TFormGenerator, MosPageUnitsOptionsKindsAndImax) {
  Fixture f([](TechnologyRules& t) {
    t.lambda = 0.125;
    // The test expects the option named "?" at index 1 to be hidden and the name at index 2 to
    // become the caption of the third option.
    t.mosKindNames = {"Standard", "?", "High voltage", "?"};
    t.ruleRef(R303) = 6;
  });
  f.w->showOn(GeneratorPage::Mos);
  EXPECT_EQ(f.w->EditMosW->text(), "10");
  EXPECT_EQ(f.w->LabelUnitW->text(), "lambda");
  f.w->RadioMicron->click();
  EXPECT_EQ(f.w->EditMosW->text(), "1.250");
  EXPECT_EQ(f.w->LabelUnitL->text(), QString::fromUtf8("\xC2\xB5m"));
  f.type(f.w->EditMosW, "2.5");
  EXPECT_EQ(f.settings.mosW, 20);

  // the technology has no second poly: no floating-gate device
  EXPECT_TRUE(f.w->sbFNmos->isHidden());
  EXPECT_TRUE(f.w->LabelDoubleGate->isHidden());
  // two named options: the group shows them, the third sets the long gate
  EXPECT_FALSE(f.w->GroupOptions->isHidden());
  EXPECT_FALSE(f.w->RadioOption[0]->isHidden());
  EXPECT_TRUE(f.w->RadioOption[1]->isHidden());
  EXPECT_EQ(f.w->RadioOption[2]->text(), "High voltage");
  // The Imax caption is kept so the test can check that it changes when the gate length changes
  // and again when the kind changes.
  const QString before = f.w->btnImax->text();
  EXPECT_TRUE(before.startsWith("Imax:") && before.endsWith("mA")) << before.toStdString();
  // The third option takes the gate length from rule R303: 6 lambda, shown as 6 × 0.125 = 0.750 in
  // micron mode.
  f.w->RadioOption[2]->click();
  EXPECT_EQ(f.settings.mosL, 6);
  EXPECT_EQ(f.w->EditMosL->text(), "0.750");
  EXPECT_NE(f.w->btnImax->text(), before);

  const QString nmos = f.w->btnImax->text();
  f.w->sbPmos->click();
  EXPECT_EQ(f.settings.mosKind, MosKind::P);
  EXPECT_NE(f.w->btnImax->text(), nmos);
  f.type(f.w->EditMosGates, "4");
  EXPECT_EQ(f.settings.mosFingers, 4);
  f.w->CheckPolarization->click();
  EXPECT_TRUE(f.settings.mosPolarization);

  f.w->btnOk->click();
  ASSERT_EQ(f.host.armed.size(), 1u);
  EXPECT_EQ(f.host.armed[0], GeneratorPage::Mos);
  // Reading the shown micron text back at Generate yields the same integer lambda values.
  EXPECT_EQ(f.settings.mosW, 20);  // the shown text reads back to the same device
  EXPECT_EQ(f.settings.mosL, 6);
}

// With doublePoly set, the floating-gate button shows and selects its own kind, and the options
// group is expected to be hidden.
TEST(TFormGenerator, OneOptionHidesTheGroupAndSecondPolyShowsTheFloatingGate) {
  Fixture f([](TechnologyRules& t) { t.doublePoly = true; });
  f.w->showOn(GeneratorPage::Mos);
  EXPECT_TRUE(f.w->GroupOptions->isHidden());
  EXPECT_FALSE(f.w->sbFNmos->isHidden());
  f.w->sbFNmos->click();
  EXPECT_EQ(f.settings.mosKind, MosKind::FloatingN);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Change to nMOS with floating gate...");
}

// The pads page opens on a single pad. The ring choice is disabled because the host has ring
// false. Cancel hides the window, counts one cancel and arms nothing.
TEST(TFormGenerator, SinglePadAndCancel) {
  Fixture f;
  f.w->showOn(GeneratorPage::Pads);
  EXPECT_EQ(f.w->btnOk->text(), "Generate Pad");
  EXPECT_TRUE(f.w->RadioSinglePad->isChecked());
  EXPECT_FALSE(f.w->RadioPadRing->isEnabled());  // no pad-ring generator behind this host
  f.type(f.w->EditUserSize, "60");
  EXPECT_EQ(f.settings.singlePadSize, 60);
  f.w->btnCancel->click();
  EXPECT_FALSE(f.w->isVisible());
  EXPECT_EQ(f.host.cancels, 1);
  EXPECT_TRUE(f.host.armed.empty());
}

// Three metal levels disable Metal 4 at index 2. R501 = 3 is the least path width, so typing 2
// gives 3.
TEST(TFormGenerator, PathPageChoosesTheLevelAndItsOptions) {
  Fixture f([](TechnologyRules& t) {
    t.metalLevels = 3;
    t.designRules[R501] = 3;
  });
  f.w->showOn(GeneratorPage::Path);
  EXPECT_EQ(f.w->RadioPath[4]->text(), "Metal 2");
  EXPECT_TRUE(f.w->RadioPath[4]->isChecked());
  EXPECT_FALSE(f.w->RadioPath[2]->isEnabled());  // Metal 4 beyond three levels
  EXPECT_TRUE(f.w->RadioPath[3]->isEnabled());
  f.w->RadioPath[3]->click();
  EXPECT_EQ(f.settings.pathLayer, kMetal3);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Select metal3 for path");
  // Index 7 selects the P+ diffusion layer.
  f.w->RadioPath[7]->click();
  EXPECT_EQ(f.settings.pathLayer, kDiffp);
  f.type(f.w->EditPathWidth, "2");
  EXPECT_EQ(f.settings.pathWidth, 3);  // at least R501
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Edit path width");
  f.type(f.w->EditPathContacts, "2");
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Set contact number to 2");
  f.w->CheckPathContact->click();
  EXPECT_TRUE(f.settings.pathAddContacts);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Auto contact option ON");
  f.w->CheckPathAlign->click();
  EXPECT_FALSE(f.settings.pathAlign);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Align path to grid ...");
  f.w->CheckPathVias->click();
  EXPECT_FALSE(f.settings.pathAlternate);
  // After Generate, the pitch is still 10: an out-of-range entry does not replace it.
  f.type(f.w->EditPitch, "0");  // out of range: kept
  f.w->btnOk->click();
  EXPECT_EQ(f.settings.routingPitch, 10);
  ASSERT_EQ(f.host.armed.size(), 1u);
  EXPECT_EQ(f.host.armed[0], GeneratorPage::Path);
}

// Lambda 0.25. The layer values below are set on the database after the window is built and before
// showOn, so the labels read them at opening. Only changes in the labels are checked, not their
// values.
TEST(TFormGenerator, PassivePagesAnnounceWhatTheyWillDraw) {
  Fixture f([](TechnologyRules& t) { t.lambda = 0.25; });
  // a technology without a second poly: the capacitor is inter-metal only
  f.ctx.db.layers[kMetal2].plateCapacitance = 40;
  f.ctx.db.layers[kPoly].sheetResistance = 5;
  f.w->showOn(GeneratorPage::Res);
  const QString before = f.w->LabelResistance->text();
  EXPECT_TRUE(before.startsWith("Resistance: ")) << before.toStdString();
  EXPECT_TRUE(before.endsWith(" ohm")) << before.toStdString();
  f.type(f.w->EditRes, "5000");
  EXPECT_NE(f.w->LabelResistance->text(), before);
  // Without a second poly, the test expects the Poly2 material and the salicide option to be
  // disabled.
  EXPECT_FALSE(f.w->RadioMaterial[0]->isEnabled());  // Poly2
  EXPECT_FALSE(f.w->CheckSalicide->isEnabled());
  f.w->RadioMaterial[2]->click();
  EXPECT_EQ(f.settings.resistorMaterial, kDiffn);

  // The same window switches pages with showOn. On the capacitor page, poly-poly is disabled and
  // inter-metal is checked.
  f.w->showOn(GeneratorPage::Capa);
  EXPECT_FALSE(f.w->RadioPolyPoly->isEnabled());
  EXPECT_TRUE(f.w->RadioInterMetal->isChecked());
  EXPECT_TRUE(f.w->CheckCapaMetal[1]->isEnabled());
  EXPECT_TRUE(f.w->LabelCapacitance->text().startsWith("Capacitance: ")) << f.w->LabelCapacitance->text().toStdString();
  EXPECT_TRUE(f.w->LabelCapacitance->text().endsWith(" pF"));

  f.w->showOn(GeneratorPage::Inductor);
  const QString l = f.w->LabelInductance->text();
  EXPECT_TRUE(l.startsWith("Inductance: ")) << l.toStdString();
  f.type(f.w->EditTurns, "3");
  EXPECT_EQ(f.settings.inductorTurns, 3);
  EXPECT_NE(f.w->LabelInductance->text(), l);

  f.w->showOn(GeneratorPage::Diode);
  EXPECT_EQ(f.w->RadioPolRing->text(), "Diff N+ polarization on Nwell");
  f.w->sbDiodeN->click();
  EXPECT_FALSE(f.settings.diodePPlus);
  EXPECT_EQ(f.w->RadioPolRing->text(), "Diff P+ polarization on P- substrate");
  f.type(f.w->EditDiodeRow, "4");
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "4 diode row.");

  // A logo text left in the settings is expected to be cleared on opening. Typing then writes the
  // setting directly.
  f.settings.logoText = "old";
  f.w->showOn(GeneratorPage::Logo);
  EXPECT_TRUE(f.w->EditLogo->text().isEmpty());  // every opening starts a new logo
  // The combo lists one entry per layer and starts on "metal".
  EXPECT_EQ(f.w->ComboLayer->count(), kLayerCount);
  EXPECT_EQ(f.w->ComboLayer->currentText(), "metal");
  f.type(f.w->EditLogo, "CMOS");
  EXPECT_EQ(f.settings.logoText, "CMOS");
  f.w->btnOk->click();
  EXPECT_EQ(f.host.armed.back(), GeneratorPage::Logo);
}

// Ring mode is set in both the host and the settings. The totals expected here match 2 × (X + Y):
// 2 × (5 + 5) = 20, and after X becomes 7, 2 × (7 + 5) = 24.
TEST(TFormGenerator, PadsPageRingGroupTotalAndIbisNames) {
  Fixture f;
  f.host.ring = true;
  f.settings.padRing = true;
  f.ctx.pads.names = {"old"};
  f.w->showOn(GeneratorPage::Pads);
  EXPECT_TRUE(f.ctx.pads.names.empty()) << "opening the window empties the pad names";
  EXPECT_TRUE(f.w->RadioPadRing->isChecked());
  EXPECT_TRUE(f.w->GroupPadRing->isEnabled());
  EXPECT_EQ(f.w->LabelTotal->text().toStdString(), cp1252ToUtf8(padTotalText(f.ctx.tech, 5, 5)));
  EXPECT_TRUE(f.w->LabelTotal->text().startsWith("(Total 20 pads, size "));
  f.type(f.w->EditPadsX, "7");
  EXPECT_EQ(f.settings.padsX, 7);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "The chip has 7 pads in X.");
  EXPECT_TRUE(f.w->LabelTotal->text().startsWith("(Total 24 pads"));
  f.type(f.w->EditMetalWidth, "20");
  EXPECT_EQ(f.settings.ringWidth, 20);
  // The default technology has two metal levels, so the grid option is disabled.
  EXPECT_FALSE(f.w->CheckGrid->isEnabled()) << "two metal levels";
  // the supply buttons: 2.5 V down at start
  EXPECT_TRUE(f.w->sbVolts[2]->isChecked());
  f.w->sbVolts[4]->click();
  EXPECT_EQ(f.settings.padVolts, 1.2);
  // the IBIS list: enables the loader, disables the pairs, and sizes the ring by the pins
  EXPECT_FALSE(f.w->btnLoadIbis->isEnabled());
  f.w->CheckIbis->click();
  EXPECT_TRUE(f.w->btnLoadIbis->isEnabled());
  EXPECT_FALSE(f.w->EditSupply->isEnabled());
  // loadIbis is the function the loader button calls; here it returns nine names. The test expects
  // them stored and the ring set to 2 in X and 3 in Y, with the Y edit updated.
  f.w->loadIbis = [] { return std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}; };
  f.w->btnLoadIbis->click();
  EXPECT_EQ(f.ctx.pads.names.size(), 9u);
  EXPECT_EQ(f.settings.padsX, 2);
  EXPECT_EQ(f.settings.padsY, 3);
  EXPECT_EQ(f.w->EditPadsY->text(), "3");
  // Single pad disables the ring group. Choosing the ring again makes Generate arm the Pads page.
  f.w->RadioSinglePad->click();
  EXPECT_FALSE(f.w->GroupPadRing->isEnabled());
  f.w->RadioPadRing->click();
  f.w->btnOk->click();
  ASSERT_EQ(f.host.armed.size(), 1u);
  EXPECT_EQ(f.host.armed[0], GeneratorPage::Pads);
}

// The bus page is enabled because host.bus is set. Three metal levels disable Metal 6. Lengths and
// widths show in micrometres: the default length of 1000 lambda shows as 1000 × lambda.
TEST(TFormGenerator, BusPageSizesInMicronsLayerAndGrids) {
  Fixture f([](TechnologyRules& t) { t.metalLevels = 3; });
  f.host.bus = true;
  f.w->showOn(GeneratorPage::Bus);
  EXPECT_EQ(f.w->btnOk->text(), "Generate Bus");
  const double lambda = f.ctx.tech.lambda;
  EXPECT_EQ(f.w->EditVNumber->text(), "3");
  EXPECT_EQ(f.w->EditVLength->text().toDouble(), 1000 * lambda);
  EXPECT_TRUE(f.w->RadioVictim[4]->isChecked());  // "Metal 2"
  EXPECT_FALSE(f.w->RadioVictim[0]->isEnabled());  // "Metal 6" in three levels
  f.type(f.w->EditVNumber, "5");
  // A width typed as 8 × lambda micrometres reads back as 8 lambda.
  f.type(f.w->EditVWidth, QByteArray::number(8 * lambda).constData());
  f.type(f.w->EditBusN, "4");
  f.w->RadioVictim[3]->click();  // "Metal 3"
  f.w->CheckLowerGrid->click();
  // The bus settings are checked only after Generate: 5 lines, width 8, 4 parts, Metal3, lower
  // grid on, upper grid off.
  f.w->btnOk->click();
  EXPECT_EQ(f.settings.busLines, 5);
  EXPECT_EQ(f.settings.busWidth, 8);
  EXPECT_EQ(f.settings.busParts, 4);
  EXPECT_EQ(f.settings.busLayer, kMetal3);
  EXPECT_TRUE(f.settings.busLowerGrid);
  EXPECT_FALSE(f.settings.busUpperGrid);
  ASSERT_EQ(f.host.armed.size(), 1u);
  EXPECT_EQ(f.host.armed[0], GeneratorPage::Bus);
}
