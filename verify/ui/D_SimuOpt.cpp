/*
 * Builds a single-tab options dialog that mirrors an ExtractionPanel's extraction options and
 * writes each user change straight back to the panel. UpdateOptions copies the panel's current
 * values into the controls with updating_ raised, and every control handler checks that flag, so a
 * refresh never echoes back into the panel. Extract runs the panel's extraction, refreshes the
 * controls, and shows any SPICE text produced in a read-only box. Print sends that box's text to a
 * printer chosen in a dialog.
 */
#include "verify/ui/D_SimuOpt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Cp1252.h"

namespace quill {

namespace {
// Panel strings are in CP1252, so they are converted to UTF-8 before Qt reads them.
QString qt(const std::string& cp1252) { return QString::fromUtf8(cp1252ToUtf8(cp1252).c_str()); }
}  // namespace

TFormSimuOpt::TFormSimuOpt(ExtractionPanel& panel, QWidget* parent) : QDialog(parent), panel_(panel) {
  setWindowTitle("Options");
  auto* top = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  top->addWidget(tabs_);
  auto* page = new QWidget(tabs_);
  tabs_->addTab(page, "Extractor Options");
  auto* grid = new QGridLayout(page);

  auto* cleaning = new QGroupBox("DataBase", page);
  auto* cl = new QGridLayout(cleaning);
  radioCleaning_ = new QButtonGroup(this);
  // Each button's group id is its index 0..3, so idClicked hands setCleaningItem the item index
  // directly, and UpdateOptions picks the button by that same index through cleaningItemOfMode.
  for (int i = 0; i < 4; ++i) {
    cleaning_[i] = new QRadioButton(kCleaningItems[i], cleaning);
    radioCleaning_->addButton(cleaning_[i], i);
    cl->addWidget(cleaning_[i], i, 0);
  }
  editCycles_ = new QLineEdit(cleaning);
  editCycles_->setMaximumWidth(50);
  // The cycles field sits in column 1 of the first radio row.
  cl->addWidget(editCycles_, 0, 1);
  grid->addWidget(cleaning, 0, 0);

  auto* model = new QGroupBox("MOS Model ", page);
  auto* ml = new QVBoxLayout(model);
  radioModel_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    model_[i] = new QRadioButton(kModelItems[i], model);
    radioModel_->addButton(model_[i], i);
    ml->addWidget(model_[i]);
  }
  grid->addWidget(model, 0, 1);

  checkSpice_ = new QCheckBox("Generate a SPICE file after extraction", page);
  checkCrosstalk_ = new QCheckBox("Handle Lateral Couplings", page);
  checkOverlap_ = new QCheckBox("Handle vertical couplings", page);
  grid->addWidget(checkSpice_, 1, 0, 1, 2);
  grid->addWidget(checkCrosstalk_, 2, 0, 1, 2);
  grid->addWidget(checkOverlap_, 3, 0, 1, 2);
  checkFixedStep_ = new QCheckBox("Fixed-step integration (the 0.1 V step limit may slow the edges)", page);
  checkFixedStep_->setToolTip("Simulate with the literal fixed-step scheme instead of subdividing fast edges");
  checkEngineCaps_ = new QCheckBox("SPICE file with the simulator's capacitances (no gate oxide in the models)", page);
  checkEngineCaps_->setToolTip(
      "Every node's extracted capacitance and device cards without gate capacitance: the circuit the simulator sees");
  grid->addWidget(checkFixedStep_, 4, 0, 1, 2);
  grid->addWidget(checkEngineCaps_, 5, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  btnExtract_ = new QPushButton("Extract", page);
  btnPrint_ = new QPushButton("Print Netlist", page);
  buttons->addWidget(btnExtract_);
  buttons->addWidget(btnPrint_);
  buttons->addStretch();
  grid->addLayout(buttons, 6, 0, 1, 2);

  groupSpice_ = new QGroupBox("Spice File :", page);
  auto* sl = new QVBoxLayout(groupSpice_);
  spiceWindow_ = new QPlainTextEdit(groupSpice_);
  spiceWindow_->setReadOnly(true);
  sl->addWidget(spiceWindow_);
  grid->addWidget(groupSpice_, 7, 0, 1, 2);

  // Each handler below ignores signals raised while UpdateOptions is setting the controls;
  // otherwise every refresh would write the same values back into the panel.
  connect(radioCleaning_, &QButtonGroup::idClicked, this, [this](int id) {
    if (!updating_) panel_.setCleaningItem(id);
  });
  connect(editCycles_, &QLineEdit::editingFinished, this, [this] {
    if (updating_) return;
    panel_.setCyclesText(utf8ToCp1252(editCycles_->text().toStdString()));
    // The refresh rewrites the field from the panel's stored cycle count, so the field ends up
    // showing the stored value rather than the raw typed text.
    UpdateOptions();
  });
  connect(checkSpice_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) panel_.setGenerateSpice(on);
  });
  connect(checkCrosstalk_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) panel_.setLateralCouplings(on);
  });
  connect(checkOverlap_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) panel_.setVerticalCouplings(on);
  });
  connect(checkFixedStep_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) panel_.setFixedStepIntegrator(on);
  });
  connect(checkEngineCaps_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) panel_.setSpiceEngineCapacitances(on);
  });
  connect(radioModel_, &QButtonGroup::idClicked, this, [this](int id) {
    if (!updating_) panel_.setModelItem(id);
  });
  connect(btnExtract_, &QPushButton::clicked, this, [this] { btnExtractClick(); });
  connect(btnPrint_, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  UpdateOptions();
}

void TFormSimuOpt::UpdateOptions() {
  // The flag stays raised until every control is set, so the toggled signals that setChecked emits
  // are all ignored by the handlers.
  updating_ = true;
  const ExtractionOptions& o = panel_.options();
  // Setting one button checked in an exclusive group unchecks the others.
  cleaning_[cleaningItemOfMode(o.cleaningMode)]->setChecked(true);
  editCycles_->setText(QString::number(o.cleaningCycles));
  checkSpice_->setChecked(o.generateSpice);
  checkCrosstalk_->setChecked(o.lateralCouplings);
  checkOverlap_->setChecked(o.verticalCouplings);
  checkFixedStep_->setChecked(o.fixedStepIntegrator);
  checkEngineCaps_->setChecked(o.spiceEngineCapacitances);
  // The model radio comes from panel_.modelItem(), not from the options struct.
  model_[panel_.modelItem()]->setChecked(true);
  updating_ = false;
}

void TFormSimuOpt::FormShow() {
  // The dialog is refreshed before it is shown, so changes made to the panel while it was hidden
  // appear.
  UpdateOptions();
  show();
}

void TFormSimuOpt::btnExtractClick() {
  ExtractionPanel::Output o = panel_.extract();
  // a "BSIM" label may have changed the model
  UpdateOptions();
  // An empty file name leaves the box and its title showing the previous SPICE output.
  if (o.spiceFile.empty()) return;
  spiceWindow_->setPlainText(qt(o.spiceText));
  groupSpice_->setTitle(qt("Spice File :" + o.spiceFile));
}

void TFormSimuOpt::btnPrintClick() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  // Prints the box's current text only if the dialog is accepted; a cancel does nothing.
  if (dialog.exec() == QDialog::Accepted) spiceWindow_->print(&printer);
}

}  // namespace quill
