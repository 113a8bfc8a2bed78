#include "editor/ui/D_Generator.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Cp1252.h"

namespace quill {

namespace {

// Turns a CP1252 std::string into a QString by way of UTF-8. Every settings string and every
// literal carrying a non-ASCII byte goes through here before reaching a widget.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }
// Inverse of q: the widget text becomes UTF-8 and then CP1252 before the settings helpers parse or
// store it.
std::string cp(const QString& s) { return utf8ToCp1252(s.toUtf8().toStdString()); }

// Creates a line edit under parent with the given object name and a 90-pixel width cap. Nearly all
// numeric fields on the pages are made this way.
QLineEdit* edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaximumWidth(90);
  return e;
}

}  // namespace

// settings, ctx and host are held as references, so all three must outlive the dialog. Every
// page's widgets are built before UpdateOptions runs, because UpdateOptions writes to the widgets
// of every page.
TFormGenerator::TFormGenerator(GeneratorSettings& settings, AppContext& ctx, GeneratorHost& host, QWidget* parent)
    : QDialog(parent), s_(settings), ctx_(ctx), host_(host) {
  setObjectName(QStringLiteral("FormGenerator"));
  setWindowTitle(QStringLiteral("Layout Generator"));

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // Tab i is built for GeneratorPage value i, so the tab index and the enum value stay equal;
  // page() and showOn cast directly between them.
  for (int i = 0; i < kGeneratorPageCount; ++i) {
    const auto p = static_cast<GeneratorPage>(i);
    // A page value with no builder in this chain gets an empty QWidget, so later tabs still sit at
    // the index that matches their enum value.
    QWidget* w = p == GeneratorPage::Contacts ? buildContacts()
                 : p == GeneratorPage::Mos      ? buildMos()
                 : p == GeneratorPage::Pads     ? buildPads()
                 : p == GeneratorPage::Path     ? buildPath()
                 : p == GeneratorPage::Bus      ? buildBus()
                 : p == GeneratorPage::Inductor ? buildInductor()
                 : p == GeneratorPage::Logo     ? buildLogo()
                 : p == GeneratorPage::Res      ? buildRes()
                 : p == GeneratorPage::Diode    ? buildDiode()
                 : p == GeneratorPage::Capa     ? buildCapa()
                                                : new QWidget;
    w->setObjectName(QStringLiteral("Tab") + QString::fromLatin1(pageCaption(p)));
    // tabs keeps the page widgets by enum index, next to the tab widget that owns them.
    tabs[static_cast<std::size_t>(i)] = w;
    PageControl->addTab(w, QString::fromLatin1(pageCaption(p)));
  }
  // The OK caption and its enabled state depend on the current tab, so both are recomputed on
  // every tab switch.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateBtnOk(); });

  // btnOk gets no caption here; UpdateBtnOk sets a caption for each page.
  btnOk = new QPushButton(this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // As the default button, OK is triggered by Enter anywhere in the dialog.
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(PageControl);
  top->addLayout(buttons);

  // the first opening shows the contacts
  PageControl->setCurrentIndex(static_cast<int>(GeneratorPage::Contacts));
  // Fills every page from the settings and sets the OK caption for the Contacts tab selected just
  // above.
  UpdateOptions();
}

// Builds the contacts tab: a four-way choice for poly/diffusion contacts, one checkbox per
// metal-to-metal via, and row and column counts.
QWidget* TFormGenerator::buildContacts() {
  auto* page = new QWidget;
  auto* choice = new QGroupBox(QStringLiteral("With Poly and diff"), page);
  choice->setObjectName(QStringLiteral("RadioContact"));
  auto* cl = new QVBoxLayout(choice);
  auto* group = new QButtonGroup(page);
  const char* captions[4] = {"(None)", "Poly to Metal 1", "N+ Diff to Metal 1", "P+ Diff to Metal 1"};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(captions[i]), choice);
    cl->addWidget(r);
    // Button id i is the same integer that is cast to ContactChoice below and used as the
    // RadioContact index in UpdateOptions.
    group->addButton(r, i);
    RadioContact[static_cast<std::size_t>(i)] = r;
    // A change of selection emits toggled(false) for the old button and toggled(true) for the new
    // one. Only the true signal writes, and never while UpdateOptions is syncing.
    connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on && !updating_) s_.contactChoice = static_cast<ContactChoice>(i);
    });
  }
  auto* vias = new QGroupBox(QStringLiteral("Between metal"), page);
  vias->setObjectName(QStringLiteral("GroupVias"));
  auto* vl = new QVBoxLayout(vias);
  for (int i = 0; i < kBetweenMetalCount; ++i) {
    auto* c = new QCheckBox(QString::fromLatin1(betweenMetalCaption(i)), vias);
    c->setObjectName(QStringLiteral("CheckVia%1").arg(i + 1));
    vl->addWidget(c);
    CheckVia[static_cast<std::size_t>(i)] = c;
    // DoStackedVias may change s_ beyond entry i, so UpdateOptions then re-syncs every widget. Its
    // setChecked calls run with updating_ set, so this handler returns at once and does not
    // recurse.
    connect(c, &QCheckBox::toggled, this, [this, i](bool on) {
      if (updating_) return;
      DoStackedVias(s_, i, on);
      UpdateOptions();
    });
  }
  EditRows = edit(page, "EditRows");
  EditColumns = edit(page, "EditColumns");
  // textEdited fires only on user typing, never on setText, so the values written by UpdateOptions
  // are not parsed again. Each keystroke is parsed, and messages go to the status service.
  connect(EditRows, &QLineEdit::textEdited, this,
          [this](const QString& t) { editContactRows(s_, cp(t), ctx_.services.status); });
  connect(EditColumns, &QLineEdit::textEdited, this,
          [this](const QString& t) { editContactColumns(s_, cp(t), ctx_.services.status); });

  auto* grid = new QGridLayout(page);
  grid->addWidget(choice, 0, 0, 3, 1);
  grid->addWidget(vias, 0, 1, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Rows"), page), 3, 0);
  grid->addWidget(EditRows, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Columns"), page), 4, 0);
  grid->addWidget(EditColumns, 4, 1);
  return page;
}

// Builds the MOS tab: the device kind, W/L in a chosen unit, the finger count, polarization, the
// technology's option variants and the Imax readout.
QWidget* TFormGenerator::buildMos() {
  auto* page = new QWidget;
  // The kind buttons are checkable and auto-exclusive under the same parent, so they act as one
  // radio group. They use clicked rather than toggled because setChecked in UpdateOptions does not
  // emit clicked, so syncing never calls chooseKind.
  auto kindButton = [&](const char* name, const char* text, MosKind k) {
    auto* b = new QToolButton(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    b->setCheckable(true);
    b->setAutoExclusive(true);
    connect(b, &QToolButton::clicked, this, [this, k] { chooseKind(k); });
    return b;
  };
  sbNmos = kindButton("sbNmos", "nMOS", MosKind::N);
  sbPmos = kindButton("sbPmos", "pMOS", MosKind::P);
  sbFNmos = kindButton("sbFNmos", "nMOS FG", MosKind::FloatingN);
  LabelDoubleGate = new QLabel(QStringLiteral("Double gate "), page);
  LabelDoubleGate->setObjectName(QStringLiteral("LabelDoubleGate"));

  EditMosW = edit(page, "EditMosW");
  EditMosL = edit(page, "EditMosL");
  EditMosGates = edit(page, "EditMosGates");
  LabelUnitW = new QLabel(page);
  LabelUnitL = new QLabel(page);
  // Imax is recomputed only when the parser accepts the text. A rejected partial entry leaves the
  // readout unchanged.
  connect(EditMosW, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editMosWidth(s_, ctx_.tech, cp(t), ctx_.services.status)) UpdateImax();
  });
  connect(EditMosL, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editMosLength(s_, ctx_.tech, cp(t), ctx_.services.status)) UpdateImax();
  });
  connect(EditMosGates, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editMosFingers(s_, cp(t), ctx_.services.status)) UpdateImax();
  });

  auto* units = new QGroupBox(QStringLiteral("Units"), page);
  units->setObjectName(QStringLiteral("RadioUnits"));
  auto* ul = new QVBoxLayout(units);
  // Routed through q because the literal holds a CP1252 byte.
  RadioMicron = new QRadioButton(q("in micron (\xB5m)"), units);
  RadioLambda = new QRadioButton(QStringLiteral("in lambda"), units);
  ul->addWidget(RadioMicron);
  ul->addWidget(RadioLambda);
  // Only RadioMicron is connected. The two unit buttons are exclusive, so any switch toggles
  // RadioMicron, and isChecked gives the new unit. The W/L fields are then rewritten in that unit.
  auto unitsChanged = [this] {
    if (updating_) return;
    s_.mosUnits = RadioMicron->isChecked() ? MosUnits::Micron : MosUnits::Lambda;
    UpdateWLValues();
  };
  connect(RadioMicron, &QRadioButton::toggled, this, unitsChanged);

  CheckPolarization = new QCheckBox(QStringLiteral("Add polarization"), page);
  CheckPolarization->setObjectName(QStringLiteral("CheckPolarization"));
  connect(CheckPolarization, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.mosPolarization = on;
  });

  GroupOptions = new QGroupBox(QStringLiteral("Options"), page);
  GroupOptions->setObjectName(QStringLiteral("GroupOptions"));
  auto* ol = new QVBoxLayout(GroupOptions);
  // Four option buttons, one per index into tech.mosKindNames. UpdateOptions decides which ones
  // are visible and what they say.
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(GroupOptions);
    r->setObjectName(QStringLiteral("RadioOption%1").arg(i + 1));
    ol->addWidget(r);
    RadioOption[static_cast<std::size_t>(i)] = r;
    // Choosing an option can change the device data, so the W/L texts and Imax are both refreshed
    // after chooseMosOption.
    connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on || updating_) return;
      chooseMosOption(s_, ctx_.tech, i);
      UpdateWLValues();
      UpdateImax();
    });
  }

  // Shows the Imax computed by UpdateImax; clicking it only recomputes and relabels.
  btnImax = new QPushButton(page);
  btnImax->setObjectName(QStringLiteral("btnImax"));
  connect(btnImax, &QPushButton::clicked, this, [this] { UpdateImax(); });

  auto* kinds = new QHBoxLayout;
  kinds->addWidget(sbNmos);
  kinds->addWidget(sbPmos);
  kinds->addWidget(sbFNmos);
  kinds->addWidget(LabelDoubleGate);
  kinds->addStretch();
  auto* grid = new QGridLayout(page);
  grid->addLayout(kinds, 0, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("W"), page), 1, 0);
  grid->addWidget(EditMosW, 1, 1);
  grid->addWidget(LabelUnitW, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("L"), page), 2, 0);
  grid->addWidget(EditMosL, 2, 1);
  grid->addWidget(LabelUnitL, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Fingers"), page), 3, 0);
  grid->addWidget(EditMosGates, 3, 1);
  grid->addWidget(units, 1, 3, 2, 1);
  grid->addWidget(CheckPolarization, 4, 0, 1, 3);
  grid->addWidget(GroupOptions, 3, 3, 3, 1);
  grid->addWidget(btnImax, 5, 0, 1, 3);
  return page;
}

// Builds the pads tab: single pad or ring, and for the ring, the pad counts, ring width, supply
// pairs, voltage, supply grid and an optional IBIS pad list.
QWidget* TFormGenerator::buildPads() {
  auto* page = new QWidget;
  RadioPadRing = new QRadioButton(QStringLiteral("Pad ring "), page);
  RadioPadRing->setObjectName(QStringLiteral("RadioPadRing"));
  RadioSinglePad = new QRadioButton(q("Single pad with size (\xB5m):"), page);
  RadioSinglePad->setObjectName(QStringLiteral("RadioSinglePad"));
  EditUserSize = edit(page, "EditUserSize");
  connect(EditUserSize, &QLineEdit::textEdited, this,
          [this](const QString& t) { editSinglePadSize(s_, cp(t), ctx_.services.status); });
  // Connected only to RadioPadRing. Because it is exclusive with RadioSinglePad, either choice
  // toggles it. The ring group is enabled to match, and OK is re-evaluated because a ring checks a
  // different host availability.
  auto padChoice = [this] {
    if (updating_) return;
    s_.padRing = RadioPadRing->isChecked();
    SelectPadMenu();
    UpdateBtnOk();
  };
  connect(RadioPadRing, &QRadioButton::toggled, this, padChoice);
  auto* options = new QGroupBox(QStringLiteral("Options"), page);
  auto* ol = new QGridLayout(options);
  ol->addWidget(RadioPadRing, 0, 0, 1, 2);
  ol->addWidget(RadioSinglePad, 1, 0);
  ol->addWidget(EditUserSize, 1, 1);

  GroupPadRing = new QGroupBox(QStringLiteral("Pad Ring Generator"), page);
  GroupPadRing->setObjectName(QStringLiteral("GroupPadRing"));
  EditPadsX = edit(GroupPadRing, "EditPadsX");
  connect(EditPadsX, &QLineEdit::textEdited, this, [this](const QString& t) {
    // On a valid count, the total-pads label is rebuilt from the stored padsX and padsY.
    if (editPadsX(s_, cp(t), ctx_.services.status)) AdaptGridPads();
  });
  EditPadsY = edit(GroupPadRing, "EditPadsY");
  connect(EditPadsY, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editPadsY(s_, cp(t), ctx_.services.status)) AdaptGridPads();
  });
  LabelTotal = new QLabel(GroupPadRing);
  LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
  EditMetalWidth = edit(GroupPadRing, "EditMetalWidth");
  connect(EditMetalWidth, &QLineEdit::textEdited, this,
          [this](const QString& t) { editRingWidth(s_, cp(t), ctx_.services.status); });
  EditSupply = edit(GroupPadRing, "EditSupply");
  // editSupplyPairs takes no status service, so bad input here produces no status message.
  connect(EditSupply, &QLineEdit::textEdited, this, [this](const QString& t) { editSupplyPairs(s_, cp(t)); });
  auto* volts = new QHBoxLayout;
  for (int i = 0; i < kPadVoltCount; ++i) {
    auto* b = new QToolButton(GroupPadRing);
    b->setObjectName(QStringLiteral("sbVolt%1").arg(i + 1));
    b->setText(QString::fromLatin1(padVoltCaption(i)));
    b->setCheckable(true);
    b->setAutoExclusive(true);
    // clicked is not emitted by setChecked in updatePadAndBusPages, so this writes only on a real
    // user click and needs no updating_ guard.
    connect(b, &QToolButton::clicked, this, [this, i] { s_.padVolts = padVolts(i); });
    volts->addWidget(b);
    sbVolts[static_cast<std::size_t>(i)] = b;
  }
  volts->addStretch();
  CheckGrid = new QCheckBox(QStringLiteral("Vdd,Vss grid"), GroupPadRing);
  CheckGrid->setObjectName(QStringLiteral("CheckGrid"));
  connect(CheckGrid, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.padGrid = on;
  });
  CheckIbis = new QCheckBox(QStringLiteral("I/O list described in IBIS file"), GroupPadRing);
  CheckIbis->setObjectName(QStringLiteral("CheckIbis"));
  btnLoadIbis = new QPushButton(QStringLiteral("Load IBIS file"), GroupPadRing);
  btnLoadIbis->setObjectName(QStringLiteral("btnLoadIbis"));
  // The settings write is guarded, but the enabled states are applied in every case. This keeps
  // the load button and the supply-pairs field in step with the checkbox even during syncing: with
  // IBIS on, only the load button is active.
  connect(CheckIbis, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.padIbis = on;
    btnLoadIbis->setEnabled(on);
    EditSupply->setEnabled(!on);
  });
  // loadIbis is tested before the call and may be unset, which makes the button do nothing. An
  // empty name list leaves everything unchanged. Otherwise takeIbisNames updates padsX and padsY,
  // and the two edits and the total label are rewritten from them.
  connect(btnLoadIbis, &QPushButton::clicked, this, [this] {
    if (!loadIbis) return;
    const std::vector<std::string> names = loadIbis();
    if (names.empty()) return;
    takeIbisNames(s_, ctx_.pads, names);
    EditPadsX->setText(QString::number(s_.padsX));
    EditPadsY->setText(QString::number(s_.padsY));
    AdaptGridPads();
  });
  auto* rl = new QGridLayout(GroupPadRing);
  rl->addWidget(new QLabel(QStringLiteral("Pads in X :"), GroupPadRing), 0, 0);
  rl->addWidget(EditPadsX, 0, 1);
  rl->addWidget(new QLabel(QStringLiteral("Pads in Y :"), GroupPadRing), 1, 0);
  rl->addWidget(EditPadsY, 1, 1);
  rl->addWidget(LabelTotal, 2, 0, 1, 3);
  rl->addWidget(new QLabel(QStringLiteral("Ring Width :"), GroupPadRing), 3, 0);
  rl->addWidget(EditMetalWidth, 3, 1);
  rl->addWidget(new QLabel(q("\xB5m"), GroupPadRing), 3, 2);
  rl->addWidget(new QLabel(QStringLiteral("Vdd,Vss pairs :"), GroupPadRing), 4, 0);
  rl->addWidget(EditSupply, 4, 1);
  rl->addLayout(volts, 5, 0, 1, 3);
  rl->addWidget(CheckGrid, 6, 0, 1, 3);
  rl->addWidget(CheckIbis, 7, 0, 1, 3);
  rl->addWidget(btnLoadIbis, 8, 0, 1, 2);

  auto* grid = new QVBoxLayout(page);
  grid->addWidget(options);
  grid->addWidget(GroupPadRing);
  grid->addStretch();
  return page;
}

// The ring parameters can be edited only while the ring choice is checked.
void TFormGenerator::SelectPadMenu() { GroupPadRing->setEnabled(RadioPadRing->isChecked()); }

// Uses the stored counts, not the edit texts, so the label reflects the last accepted values.
void TFormGenerator::AdaptGridPads() { LabelTotal->setText(q(padTotalText(ctx_.tech, s_.padsX, s_.padsY))); }

// Builds the bus tab: line length, width, spacing, count and parts, the metal layer, and optional
// grids above and below the bus.
QWidget* TFormGenerator::buildBus() {
  auto* page = new QWidget;
  // sized wraps the edit helpers that need the technology rules. Their result is ignored because
  // nothing on this tab is recomputed live.
  auto sized = [&](const char* name, bool (*f)(GeneratorSettings&, const TechnologyRules&, std::string_view)) {
    QLineEdit* e = edit(page, name);
    connect(e, &QLineEdit::textEdited, this, [this, f](const QString& t) { f(s_, ctx_.tech, cp(t)); });
    return e;
  };
  EditVLength = sized("EditVLength", editBusLength);
  EditVWidth = sized("EditVWidth", editBusWidth);
  EditVSpacing = sized("EditVSpacing", editBusSpacing);
  EditGridWidth = sized("EditGridWidth", editGridWidth);
  EditGridSpacing = sized("EditGridSpacing", editGridSpacing);
  EditVNumber = edit(page, "EditVNumber");
  connect(EditVNumber, &QLineEdit::textEdited, this, [this](const QString& t) { editBusLines(s_, cp(t)); });
  EditBusN = edit(page, "EditBusN");
  connect(EditBusN, &QLineEdit::textEdited, this, [this](const QString& t) { editBusParts(s_, cp(t)); });
  auto* layers = new QGroupBox(QStringLiteral("Layer"), page);
  layers->setObjectName(QStringLiteral("RadioVictim"));
  auto* ll = new QVBoxLayout(layers);
  for (int i = 0; i < kBusLayerCount; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(busLayerCaption(i)), layers);
    r->setObjectName(QStringLiteral("RadioVictim%1").arg(i + 1));
    ll->addWidget(r);
    RadioVictim[static_cast<std::size_t>(i)] = r;
    // Only the newly checked radio applies its layer, through chooseBusLayer with the technology
    // rules.
    connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on && !updating_) chooseBusLayer(s_, ctx_.tech, i);
    });
  }
  auto* grids = new QGroupBox(QStringLiteral("Upper/Lower Grid"), page);
  auto* gl = new QGridLayout(grids);
  CheckLowerGrid = new QCheckBox(QStringLiteral("Lower metal"), grids);
  CheckLowerGrid->setObjectName(QStringLiteral("CheckLowerGrid"));
  CheckUpperGrid = new QCheckBox(QStringLiteral("Upper metal"), grids);
  CheckUpperGrid->setObjectName(QStringLiteral("CheckUpperGrid"));
  connect(CheckLowerGrid, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.busLowerGrid = on;
  });
  connect(CheckUpperGrid, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.busUpperGrid = on;
  });
  const QString um = q("\xB5m");
  gl->addWidget(CheckLowerGrid, 0, 0, 1, 3);
  gl->addWidget(CheckUpperGrid, 1, 0, 1, 3);
  gl->addWidget(new QLabel(QStringLiteral("Width"), grids), 2, 0);
  gl->addWidget(EditGridWidth, 2, 1);
  gl->addWidget(new QLabel(um, grids), 2, 2);
  gl->addWidget(new QLabel(QStringLiteral("Spacing"), grids), 3, 0);
  gl->addWidget(EditGridSpacing, 3, 1);
  gl->addWidget(new QLabel(um, grids), 3, 2);
  auto* grid = new QGridLayout(page);
  // row advances once per line() call, so the five fields fill rows 0 to 4. The grid box then goes
  // to row 5 and the stretch to row 6, while the layer box spans rows 0 to 5 in column 3.
  int row = 0;
  auto line = [&](const char* label, QLineEdit* e, const QString& unit) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), page), row, 0);
    grid->addWidget(e, row, 1);
    // An empty unit, passed as {} for the two counts, adds no unit label in column 2.
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, page), row, 2);
    ++row;
  };
  line("Length", EditVLength, um);
  line("Width", EditVWidth, um);
  line("Spacing", EditVSpacing, um);
  line("Number of lines", EditVNumber, {});
  line("Split in parts", EditBusN, {});
  grid->addWidget(layers, 0, 3, 6, 1);
  grid->addWidget(grids, row, 0, 1, 3);
  grid->setRowStretch(row + 1, 1);
  return page;
}

// Pushes the pad and bus settings into their widgets. In this file it is called only from
// UpdateOptions with updating_ set, so its setChecked calls do not write back.
void TFormGenerator::updatePadAndBusPages() {
  const TechnologyRules& tech = ctx_.tech;
  // pads
  EditPadsX->setText(QString::number(s_.padsX));
  EditPadsY->setText(QString::number(s_.padsY));
  EditMetalWidth->setText(QString::number(s_.ringWidth));
  EditSupply->setText(QString::number(s_.supplyPairs));
  // The voltage button whose padVolts(i) equals the stored value is checked. If none matches, the
  // buttons keep their previous state.
  for (int i = 0; i < kPadVoltCount; ++i)
    if (padVolts(i) == s_.padVolts) sbVolts[static_cast<std::size_t>(i)]->setChecked(true);
  CheckGrid->setEnabled(padGridEnabled(tech));
  // The supply grid is switched off in the settings when the technology does not allow it, before
  // the checkbox shows the value.
  if (!padGridEnabled(tech)) s_.padGrid = false;
  CheckGrid->setChecked(s_.padGrid);
  CheckIbis->setChecked(s_.padIbis);
  btnLoadIbis->setEnabled(s_.padIbis);
  EditSupply->setEnabled(!s_.padIbis);
  SelectPadMenu();
  AdaptGridPads();
  // bus
  EditVLength->setText(q(busMicrons(tech, s_.busLength)));
  EditVWidth->setText(q(busMicrons(tech, s_.busWidth)));
  EditVSpacing->setText(q(busMicrons(tech, s_.busSpacing)));
  EditGridWidth->setText(q(busMicrons(tech, s_.busGridWidth)));
  EditGridSpacing->setText(q(busMicrons(tech, s_.busGridSpacing)));
  EditVNumber->setText(QString::number(s_.busLines));
  EditBusN->setText(QString::number(s_.busParts));
  // Clamps the stored layer to the technology's top metal. For example, a bus on level 5 under a
  // technology whose top level is 3 becomes metalLayer(3), so a disabled radio is never left as
  // the choice.
  if (metalLevelOf(s_.busLayer) > topMetalLevel(tech)) s_.busLayer = metalLayer(topMetalLevel(tech));
  for (int i = 0; i < kBusLayerCount; ++i) {
    QRadioButton* r = RadioVictim[static_cast<std::size_t>(i)];
    // Layers above the top metal stay listed but are disabled.
    r->setEnabled(metalLevelOf(busLayerOf(i)) <= topMetalLevel(tech));
    if (busLayerOf(i) == s_.busLayer) r->setChecked(true);
  }
  CheckLowerGrid->setChecked(s_.busLowerGrid);
  CheckUpperGrid->setChecked(s_.busUpperGrid);
}

// Builds the path tab: the layer, width in lambda, end contacts and their count, grid alignment,
// routing pitch, and the alternating-metal option.
QWidget* TFormGenerator::buildPath() {
  auto* page = new QWidget;
  auto* metals = new QGroupBox(QStringLiteral("Choose Metal"), page);
  metals->setObjectName(QStringLiteral("RadioPath"));
  auto* ml = new QVBoxLayout(metals);
  for (int i = 0; i < kPathChoiceCount; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(pathChoiceCaption(i)), metals);
    r->setObjectName(QStringLiteral("RadioPath%1").arg(i + 1));
    ml->addWidget(r);
    RadioPath[static_cast<std::size_t>(i)] = r;
    connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
      // choosePathLayer receives the layer table and the status service, so it can check the layer
      // and report on it.
      if (on && !updating_) choosePathLayer(s_, ctx_.db.layers, pathChoiceLayer(i), ctx_.services.status);
    });
  }
  EditPathWidth = edit(page, "EditPathWidth");
  connect(EditPathWidth, &QLineEdit::textEdited, this,
          [this](const QString& t) { editPathWidth(s_, ctx_.tech, cp(t), ctx_.services.status); });
  EditPathContacts = edit(page, "EditPathContacts");
  connect(EditPathContacts, &QLineEdit::textEdited, this,
          [this](const QString& t) { editPathContacts(s_, cp(t), ctx_.services.status); });
  // EditPitch has no textEdited handler; its value reaches the settings only through
  // editRoutingPitch in readEdits.
  EditPitch = edit(page, "EditPitch");
  CheckPathContact = new QCheckBox(QStringLiteral("Add contacts at path Ends"), page);
  CheckPathContact->setObjectName(QStringLiteral("CheckPathContact"));
  connect(CheckPathContact, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) setPathEndContacts(s_, on, ctx_.services.status);
  });
  CheckPathAlign = new QCheckBox(QStringLiteral("Align to Routing Grid"), page);
  CheckPathAlign->setObjectName(QStringLiteral("CheckPathAlign"));
  connect(CheckPathAlign, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) setPathAlign(s_, on, ctx_.services.status);
  });
  CheckPathVias = new QCheckBox(QStringLiteral("This metal horizontal, \nupper metal vertical, add contacts"), page);
  CheckPathVias->setObjectName(QStringLiteral("CheckPathVias"));
  connect(CheckPathVias, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.pathAlternate = on;
  });
  auto* grid = new QGridLayout(page);
  grid->addWidget(metals, 0, 0, 7, 1);
  grid->addWidget(new QLabel(QStringLiteral("Width (lambda):"), page), 0, 1);
  grid->addWidget(EditPathWidth, 0, 2);
  grid->addWidget(CheckPathVias, 1, 1, 1, 2);
  grid->addWidget(CheckPathContact, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Number of contacts"), page), 3, 1);
  grid->addWidget(EditPathContacts, 3, 2);
  grid->addWidget(CheckPathAlign, 4, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Routing pitch:"), page), 5, 1);
  grid->addWidget(EditPitch, 5, 2);
  grid->setRowStretch(6, 1);
  return page;
}

// Builds the inductor tab: the width, spacing, turns and hollow fields, the metal levels to use,
// the R/L symbol option, and a live L,Q estimate.
QWidget* TFormGenerator::buildInductor() {
  auto* page = new QWidget;
  // realEdit connects an edit to a parser that needs no technology rules, and re-estimates the
  // inductor whenever the parser accepts the text.
  auto realEdit = [&](const char* name, bool (*f)(GeneratorSettings&, std::string_view)) {
    QLineEdit* e = edit(page, name);
    connect(e, &QLineEdit::textEdited, this, [this, f](const QString& t) {
      if (f(s_, cp(t))) UpdateInductance();
    });
    return e;
  };
  EditWidth = realEdit("EditWidth", editInductorWidth);
  EditSpacing = realEdit("EditSpacing", editInductorSpacing);
  EditTurns = realEdit("EditTurns", editInductorTurns);
  EditHollow = realEdit("EditHollow", editInductorHollow);
  auto* metals = new QGroupBox(QStringLiteral("Metal"), page);
  metals->setObjectName(QStringLiteral("GroupInductorMetals"));
  auto* ml = new QVBoxLayout(metals);
  // The boxes are created from Metal 6 down to Metal 1, so the highest level is listed first. The
  // array slot is lv - 1 whatever the order.
  for (int lv = 6; lv >= 1; --lv) {
    auto* c = new QCheckBox(QStringLiteral("Metal %1").arg(lv), metals);
    c->setObjectName(QStringLiteral("CheckInductorMetal%1").arg(lv));
    ml->addWidget(c);
    CheckInductorMetal[static_cast<std::size_t>(lv - 1)] = c;
    connect(c, &QCheckBox::toggled, this, [this, lv](bool on) {
      if (updating_) return;
      s_.inductorMetals[static_cast<std::size_t>(lv - 1)] = on;
      UpdateInductance();
    });
  }
  CheckLSymbols = new QCheckBox(QStringLiteral("Insert serial R, L symbols"), page);
  CheckLSymbols->setObjectName(QStringLiteral("CheckLSymbols"));
  connect(CheckLSymbols, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) s_.inductorSymbols = on;
  });
  btnUpdateLQ = new QPushButton(QStringLiteral("Update L,Q"), page);
  btnUpdateLQ->setObjectName(QStringLiteral("btnUpdateLQ"));
  // Re-parses all four fields without checking their results, then re-estimates. This recomputes
  // L,Q even if the last keystroke in some field was rejected.
  connect(btnUpdateLQ, &QPushButton::clicked, this, [this] {
    editInductorWidth(s_, cp(EditWidth->text()));
    editInductorSpacing(s_, cp(EditSpacing->text()));
    editInductorTurns(s_, cp(EditTurns->text()));
    editInductorHollow(s_, cp(EditHollow->text()));
    UpdateInductance();
  });
  LabelInductance = new QLabel(page);
  LabelInductance->setObjectName(QStringLiteral("LabelInductance"));
  auto* grid = new QGridLayout(page);
  // The captions hold CP1252 bytes and are converted by q when the labels are made.
  const char* captions[4] = {"Width (\xB5m):", "Spacing (\xB5m):", "Turns:", "Hollow (\xB5m):"};
  QLineEdit* edits[4] = {EditWidth, EditSpacing, EditTurns, EditHollow};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(q(captions[i]), page), i, 0);
    grid->addWidget(edits[i], i, 1);
  }
  // The metal list spans rows 0 to 5 of column 2, beside the fields, the symbol checkbox and the
  // update button.
  grid->addWidget(metals, 0, 2, 6, 1);
  grid->addWidget(CheckLSymbols, 4, 0, 1, 2);
  grid->addWidget(btnUpdateLQ, 5, 0, 1, 2);
  grid->addWidget(LabelInductance, 6, 0, 1, 3);
  return page;
}

// Builds the logo tab: the logo text, the letter size and the drawing layer.
QWidget* TFormGenerator::buildLogo() {
  auto* page = new QWidget;
  EditLogo = new QLineEdit(page);
  EditLogo->setObjectName(QStringLiteral("EditLogo"));
  // Stores the raw text on every edit with no validation; only the size goes through a parser.
  connect(EditLogo, &QLineEdit::textEdited, this, [this](const QString& t) {
    s_.logoText = cp(t);
    ctx_.services.status.write(StatusMessage::Main, "Edit logo...");
  });
  EditLogoSize = edit(page, "EditLogoSize");
  connect(EditLogoSize, &QLineEdit::textEdited, this,
          [this](const QString& t) { editLogoSize(s_, cp(t), ctx_.services.status); });
  ComboLayer = new QComboBox(page);
  ComboLayer->setObjectName(QStringLiteral("ComboLayer"));
  // Combo index i stands for layer i + 1. The -1 sent when the combo is cleared is ignored, and so
  // are all index changes while updatePassivePages refills the list.
  connect(ComboLayer, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!updating_ && i >= 0) s_.logoLayer = i + 1;
  });
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("Enter Logo :"), page), 0, 0);
  grid->addWidget(EditLogo, 0, 1, 1, 2);
  grid->addWidget(new QLabel(q("Letter size (\xB5m):"), page), 1, 0);
  grid->addWidget(EditLogoSize, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Select layer"), page), 2, 0);
  grid->addWidget(ComboLayer, 2, 1);
  grid->setRowStretch(3, 1);
  return page;
}

// Builds the resistor tab: the material, target ohms, number of parts and width, three options,
// and a live resistance readout.
QWidget* TFormGenerator::buildRes() {
  auto* page = new QWidget;
  auto* materials = new QGroupBox(QStringLiteral("Choose Material"), page);
  materials->setObjectName(QStringLiteral("RadioMaterial"));
  auto* ml = new QVBoxLayout(materials);
  for (int i = 0; i < kMaterialCount; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(materialCaption(i)), materials);
    r->setObjectName(QStringLiteral("RadioMaterial%1").arg(i + 1));
    ml->addWidget(r);
    RadioMaterial[static_cast<std::size_t>(i)] = r;
    // Only a user selection of a new material sets resistorMaterial and recomputes the readout.
    connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on || updating_) return;
      s_.resistorMaterial = materialLayer(i);
      UpdateResistance();
    });
  }
  EditRes = edit(page, "EditRes");
  connect(EditRes, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editResistance(s_, cp(t))) UpdateResistance();
  });
  EditN = edit(page, "EditN");
  connect(EditN, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editResistorParts(s_, cp(t))) UpdateResistance();
  });
  EditResWidth = edit(page, "EditResWidth");
  connect(EditResWidth, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editResistorWidth(s_, ctx_.tech, cp(t))) UpdateResistance();
  });
  // check connects a checkbox to one bool member of GeneratorSettings through a pointer to member.
  // Each box writes its own field and recomputes the resistance, because every option can affect
  // the plan.
  auto check = [&](const char* text, const char* name, bool GeneratorSettings::*field) {
    auto* c = new QCheckBox(QString::fromLatin1(text), page);
    c->setObjectName(QString::fromLatin1(name));
    connect(c, &QCheckBox::toggled, this, [this, field](bool on) {
      if (updating_) return;
      s_.*field = on;
      UpdateResistance();
    });
    return c;
  };
  CheckSalicide = check("Remove salicide to increase R", "CheckSalicide", &GeneratorSettings::resistorRemoveSalicide);
  CheckResSymbol = check("Insert resistance symbol", "CheckResSymbol", &GeneratorSettings::resistorSymbol);
  CheckResContacts = check("Add contacts at path Ends", "CheckResContacts", &GeneratorSettings::resistorContacts);
  LabelResistance = new QLabel(page);
  LabelResistance->setObjectName(QStringLiteral("LabelResistance"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(materials, 0, 0, 6, 1);
  grid->addWidget(new QLabel(QStringLiteral("Value (ohm):"), page), 0, 1);
  grid->addWidget(EditRes, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Parts:"), page), 1, 1);
  grid->addWidget(EditN, 1, 2);
  grid->addWidget(new QLabel(q("Width (\xB5m):"), page), 2, 1);
  grid->addWidget(EditResWidth, 2, 2);
  grid->addWidget(CheckSalicide, 3, 1, 1, 2);
  grid->addWidget(CheckResSymbol, 4, 1, 1, 2);
  grid->addWidget(CheckResContacts, 5, 1, 1, 2);
  grid->addWidget(LabelResistance, 6, 0, 1, 3);
  return page;
}

// Builds the diode tab: the junction type, rows and columns, and local polarization.
QWidget* TFormGenerator::buildDiode() {
  auto* page = new QWidget;
  // pPlus is true for the P+/Nwell button. A click stores it and retitles the ring radio, because
  // the polarization caption depends on the junction type.
  auto kindButton = [&](const char* name, const char* text, bool pPlus) {
    auto* b = new QToolButton(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    b->setCheckable(true);
    b->setAutoExclusive(true);
    connect(b, &QToolButton::clicked, this, [this, pPlus] {
      s_.diodePPlus = pPlus;
      RadioPolRing->setText(QString::fromLatin1(diodePolarizationCaption(pPlus)));
    });
    return b;
  };
  sbDiodeP = kindButton("sbDiodeP", "P+/Nwell", true);
  sbDiodeN = kindButton("sbDiodeN", "N+/P-sub", false);
  EditDiodeRow = edit(page, "EditDiodeRow");
  connect(EditDiodeRow, &QLineEdit::textEdited, this,
          [this](const QString& t) { editDiodeRows(s_, cp(t), ctx_.services.status); });
  EditDiodeCol = edit(page, "EditDiodeCol");
  connect(EditDiodeCol, &QLineEdit::textEdited, this,
          [this](const QString& t) { editDiodeColumns(s_, cp(t), ctx_.services.status); });
  auto* pol = new QGroupBox(QStringLiteral("Local Polarization"), page);
  pol->setObjectName(QStringLiteral("RadioPolarization"));
  auto* pl = new QVBoxLayout(pol);
  RadioPolNone = new QRadioButton(QStringLiteral("None"), pol);
  RadioPolRing = new QRadioButton(pol);
  pl->addWidget(RadioPolNone);
  pl->addWidget(RadioPolRing);
  // Only the ring radio is connected. It shares an exclusive group with None, so either choice
  // toggles it, and its state is the polarization flag.
  connect(RadioPolRing, &QRadioButton::toggled, this, [this](bool on) {
    if (!updating_) s_.diodePolarization = on;
  });
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(sbDiodeP);
  kinds->addWidget(sbDiodeN);
  kinds->addStretch();
  auto* grid = new QGridLayout(page);
  grid->addLayout(kinds, 0, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Rows"), page), 1, 0);
  grid->addWidget(EditDiodeRow, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Columns"), page), 2, 0);
  grid->addWidget(EditDiodeCol, 2, 1);
  grid->addWidget(pol, 3, 0, 1, 3);
  grid->setRowStretch(4, 1);
  return page;
}

// Builds the capacitor tab: the poly/poly2 or inter-metal type, the metal levels, the target value
// in pF, and a live readout.
QWidget* TFormGenerator::buildCapa() {
  auto* page = new QWidget;
  auto* type = new QGroupBox(QStringLiteral("Type"), page);
  type->setObjectName(QStringLiteral("RadioCapa"));
  auto* tl = new QVBoxLayout(type);
  RadioPolyPoly = new QRadioButton(QStringLiteral("Poly/Poly2"), type);
  RadioInterMetal = new QRadioButton(QStringLiteral("Inter-metal Capa"), type);
  tl->addWidget(RadioPolyPoly);
  tl->addWidget(RadioInterMetal);
  // A toggle in either direction changes the type. The metal checkboxes are then enabled or
  // disabled before the capacitance is recomputed.
  connect(RadioInterMetal, &QRadioButton::toggled, this, [this](bool on) {
    if (updating_) return;
    s_.capaInterMetal = on;
    UpdateCapaOptions();
    UpdateCapacitance();
  });
  auto* metals = new QGroupBox(QStringLiteral("Metal"), page);
  metals->setObjectName(QStringLiteral("GroupCapaMetals"));
  auto* ml = new QVBoxLayout(metals);
  // Unlike the inductor list, this one runs from Metal 1 upward. Both use slot lv - 1.
  for (int lv = 1; lv <= 6; ++lv) {
    auto* c = new QCheckBox(QStringLiteral("Metal %1").arg(lv), metals);
    c->setObjectName(QStringLiteral("CheckCapaMetal%1").arg(lv));
    ml->addWidget(c);
    CheckCapaMetal[static_cast<std::size_t>(lv - 1)] = c;
    connect(c, &QCheckBox::toggled, this, [this, lv](bool on) {
      if (updating_) return;
      s_.capaMetals[static_cast<std::size_t>(lv - 1)] = on;
      UpdateCapacitance();
    });
  }
  EditCapa = edit(page, "EditCapa");
  connect(EditCapa, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (editCapacitance(s_, cp(t))) UpdateCapacitance();
  });
  LabelCapacitance = new QLabel(page);
  LabelCapacitance->setObjectName(QStringLiteral("LabelCapacitance"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(type, 0, 0, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Value (pF):"), page), 2, 0);
  grid->addWidget(EditCapa, 2, 1);
  grid->addWidget(metals, 0, 2, 4, 1);
  grid->addWidget(LabelCapacitance, 4, 0, 1, 3);
  grid->setRowStretch(3, 1);
  return page;
}

// Pushes the path, inductor, logo, resistor, diode and capacitor settings into their widgets. It
// runs inside UpdateOptions with updating_ set, and it adapts any stored choice the technology
// cannot offer.
void TFormGenerator::updatePassivePages() {
  const TechnologyRules& tech = ctx_.tech;
  const int top = topMetalLevel(tech);
  // path
  if (!pathChoiceEnabled(tech, pathChoiceOf(s_.pathLayer))) s_.pathLayer = kMetal;
  for (int i = 0; i < kPathChoiceCount; ++i)
    RadioPath[static_cast<std::size_t>(i)]->setEnabled(pathChoiceEnabled(tech, i));
  RadioPath[static_cast<std::size_t>(pathChoiceOf(s_.pathLayer))]->setChecked(true);
  EditPathWidth->setText(QString::number(s_.pathWidth));
  EditPathContacts->setText(QString::number(s_.pathContacts));
  EditPitch->setText(QString::number(s_.routingPitch));
  CheckPathContact->setChecked(s_.pathAddContacts);
  CheckPathAlign->setChecked(s_.pathAlign);
  CheckPathVias->setChecked(s_.pathAlternate);
  // inductor
  EditWidth->setText(QString::number(s_.inductorWidth));
  EditSpacing->setText(QString::number(s_.inductorSpacing));
  EditTurns->setText(QString::number(s_.inductorTurns));
  EditHollow->setText(QString::number(s_.inductorHollow));
  for (int lv = 1; lv <= 6; ++lv) {
    QCheckBox* c = CheckInductorMetal[static_cast<std::size_t>(lv - 1)];
    c->setEnabled(lv <= top);
    // A level above the top metal is shown unchecked and disabled, but its stored flag is kept.
    // With a top level of 4, a stored Metal 6 flag reappears once a technology with six levels is
    // active.
    c->setChecked(s_.inductorMetals[static_cast<std::size_t>(lv - 1)] && lv <= top);
  }
  CheckLSymbols->setChecked(s_.inductorSymbols);
  // logo
  EditLogo->setText(q(s_.logoText));
  EditLogoSize->setText(QString::number(s_.logoSize));
  // The layer names can differ between technologies, so the list is rebuilt each time from
  // ctx_.db.layers, indexed 1 to kLayerCount.
  ComboLayer->clear();
  for (int l = 1; l <= kLayerCount; ++l) ComboLayer->addItem(q(ctx_.db.layers[l].name));
  // The clamp only affects the display and leaves s_ as it is. A stored layer of 0 shows the first
  // entry, and one above kLayerCount shows the last.
  ComboLayer->setCurrentIndex(std::clamp(s_.logoLayer, 1, kLayerCount) - 1);
  // resistor
  if (s_.resistorMaterial == kPoly2 && !tech.doublePoly) s_.resistorMaterial = kPoly;
  for (int i = 0; i < kMaterialCount; ++i) {
    QRadioButton* r = RadioMaterial[static_cast<std::size_t>(i)];
    r->setEnabled(materialLayer(i) != kPoly2 || tech.doublePoly);
    if (materialLayer(i) == s_.resistorMaterial) r->setChecked(true);
  }
  EditRes->setText(QString::number(s_.resistance));
  EditN->setText(QString::number(s_.resistorParts));
  // The stored width times tech.lambda is shown; for example, 4 with a lambda of 0.35 shows 1.4.
  // editResistorWidth receives the technology so it can convert the text back.
  EditResWidth->setText(QString::number(s_.resistorWidth * tech.lambda));
  CheckSalicide->setEnabled(tech.salicide);
  CheckSalicide->setChecked(s_.resistorRemoveSalicide);
  CheckResSymbol->setChecked(s_.resistorSymbol);
  CheckResContacts->setChecked(s_.resistorContacts);
  // diode
  (s_.diodePPlus ? sbDiodeP : sbDiodeN)->setChecked(true);
  RadioPolRing->setText(QString::fromLatin1(diodePolarizationCaption(s_.diodePPlus)));
  (s_.diodePolarization ? RadioPolRing : RadioPolNone)->setChecked(true);
  EditDiodeRow->setText(QString::number(s_.diodeRows));
  EditDiodeCol->setText(QString::number(s_.diodeColumns));
  // capacitor: poly/poly2 only where the technology has a second poly
  if (!tech.doublePoly) s_.capaInterMetal = true;
  RadioPolyPoly->setEnabled(tech.doublePoly);
  (s_.capaInterMetal ? RadioInterMetal : RadioPolyPoly)->setChecked(true);
  // Only the checked state is set here. Enabling depends on the type and the top metal and is done
  // in UpdateCapaOptions.
  for (int lv = 1; lv <= 6; ++lv)
    CheckCapaMetal[static_cast<std::size_t>(lv - 1)]->setChecked(s_.capaMetals[static_cast<std::size_t>(lv - 1)]);
  EditCapa->setText(QString::number(s_.capacitance));
}

// Enables capacitor metal level lv only for the inter-metal type and only up to the top metal.
// With a top level of 3, boxes 1 to 3 are enabled and 4 to 6 are disabled; all are disabled for
// poly/poly2.
void TFormGenerator::UpdateCapaOptions() {
  const int top = topMetalLevel(ctx_.tech);
  for (int lv = 1; lv <= 6; ++lv)
    CheckCapaMetal[static_cast<std::size_t>(lv - 1)]->setEnabled(s_.capaInterMetal && lv <= top);
}

// planInductor fills the estimate on success or a reason on failure. The label shows whichever
// applies.
void TFormGenerator::UpdateInductance() {
  InductorEstimate e;
  std::string why;
  LabelInductance->setText(q(planInductor(ctx_.tech, ctx_.db.layers, inductorRequest(s_), e, why)
                                 ? inductanceCaption(e)
                                 : why));
}

// Same pattern for the resistor: the planned ohms on success, otherwise the reason from
// planResistor.
void TFormGenerator::UpdateResistance() {
  ResistorPlan p;
  std::string why;
  LabelResistance->setText(
      q(planResistor(ctx_.tech, ctx_.db.layers, resistorRequest(s_), p, why) ? resistanceCaption(p.ohms) : why));
}

// Same pattern for the capacitor: the planned farads on success, otherwise the reason from
// planCapacitor.
void TFormGenerator::UpdateCapacitance() {
  CapacitorPlan p;
  std::string why;
  LabelCapacitance->setText(
      q(planCapacitor(ctx_.tech, ctx_.db.layers, capacitorRequest(s_), p, why) ? capacitanceCaption(p.farads)
                                                                                 : why));
}

// Valid because the constructor adds tab i for GeneratorPage value i.
GeneratorPage TFormGenerator::page() const { return static_cast<GeneratorPage>(PageControl->currentIndex()); }

// The model level only affects the Imax estimate, so it is stored and the readout is refreshed.
void TFormGenerator::setModelLevel(MosModelLevel level) {
  level_ = level;
  UpdateImax();
}

void TFormGenerator::showOn(GeneratorPage p) {
  // Cleared before UpdateOptions, so the logo field opens empty.
  s_.logoText.clear();  // every opening starts a new logo
  ctx_.pads.names.clear();  // and a new pad-name list
  PageControl->setCurrentIndex(static_cast<int>(p));
  UpdateOptions();
  // QDialog::open shows the dialog window-modal and returns at once; the result arrives later
  // through btnOKClick or btnCancelClick.
  open();
}

// Brings the settings and every widget into agreement with the current technology and host.
// followTechnology runs first so that the values pushed to the widgets are already adapted.
void TFormGenerator::UpdateOptions() {
  // While this is set, the toggled and currentIndexChanged handlers ignore the setChecked, clear
  // and addItem calls below; textEdited needs no guard because setText never emits it.
  updating_ = true;
  const TechnologyRules& tech = ctx_.tech;
  s_.followTechnology(tech);
  // contacts
  EditRows->setText(QString::number(s_.contactRows));
  EditColumns->setText(QString::number(s_.contactColumns));
  // contactChoice is used directly as an index into the four contact radios.
  RadioContact[static_cast<std::size_t>(s_.contactChoice)]->setChecked(true);
  for (int i = 0; i < kBetweenMetalCount; ++i) {
    QCheckBox* c = CheckVia[static_cast<std::size_t>(i)];
    c->setEnabled(betweenMetalEnabled(tech, i));
    c->setChecked(s_.betweenMetal[static_cast<std::size_t>(i)]);
  }
  // MOS
  sbFNmos->setVisible(tech.doublePoly);
  LabelDoubleGate->setVisible(tech.doublePoly);
  // The floating-gate device needs a second poly, so without one the kind falls back to plain
  // nMOS. Its button is also hidden.
  if (s_.mosKind == MosKind::FloatingN && !tech.doublePoly) s_.mosKind = MosKind::N;
  (s_.mosKind == MosKind::P ? sbPmos : s_.mosKind == MosKind::FloatingN ? sbFNmos : sbNmos)->setChecked(true);
  (s_.mosUnits == MosUnits::Micron ? RadioMicron : RadioLambda)->setChecked(true);
  EditMosGates->setText(QString::number(s_.mosFingers));
  CheckPolarization->setChecked(s_.mosPolarization);
  const std::vector<int> offered = mosOptionsOffered(tech);
  // With one option or none, the whole group is hidden, because there would be nothing to choose.
  GroupOptions->setVisible(offered.size() > 1);
  for (int i = 0; i < 4; ++i) {
    QRadioButton* r = RadioOption[static_cast<std::size_t>(i)];
    const bool shown = std::find(offered.begin(), offered.end(), i) != offered.end();
    r->setVisible(shown);
    r->setText(q(tech.mosKindNames[static_cast<std::size_t>(i)]));
    // The stored option is checked even when its button is hidden, so the group shows the right
    // choice whenever it becomes visible.
    if (i == s_.mosOption) r->setChecked(true);
  }
  // pads
  (s_.padRing ? RadioPadRing : RadioSinglePad)->setChecked(true);
  // The ring radio follows host availability, but padRing is left unchanged; UpdateBtnOk then
  // disables OK when a ring is chosen but unavailable.
  RadioPadRing->setEnabled(host_.padRingAvailable());
  EditUserSize->setText(QString::number(s_.singlePadSize));
  updatePadAndBusPages();
  updatePassivePages();
  // Cleared before the refreshes below. They only compute from s_ and set labels, enabled states
  // and texts.
  updating_ = false;
  UpdateCapaOptions();
  UpdateInductance();
  UpdateResistance();
  UpdateCapacitance();
  UpdateWLValues();
  UpdateImax();
  UpdateBtnOk();
}

// wlTexts formats W and L in the selected unit. Both fields share one unit label.
void TFormGenerator::UpdateWLValues() {
  const WLTexts t = wlTexts(s_, ctx_.tech);
  EditMosW->setText(q(t.w));
  EditMosL->setText(q(t.l));
  LabelUnitW->setText(q(t.unit));
  LabelUnitL->setText(q(t.unit));
}

// Computes Imax from the technology, the stored model level and the device built from the
// settings, and shows it as the button caption.
void TFormGenerator::UpdateImax() {
  btnImax->setText(q(imaxCaption(mosImax(ctx_.tech, level_, s_.mosDevice()))));
}

// The caption depends only on the page. Enabling uses padRingAvailable on the pads tab when the
// ring is chosen, and host_.available(page) everywhere else, including the pads tab with a single
// pad.
void TFormGenerator::UpdateBtnOk() {
  const GeneratorPage p = page();
  btnOk->setText(QString::fromLatin1(generateCaption(p)));
  const bool ring = p == GeneratorPage::Pads && s_.padRing;
  btnOk->setEnabled(ring ? host_.padRingAvailable() : host_.available(p));
}

// Only the Imax readout depends on the device kind among the computed values, so it is the only
// one refreshed.
void TFormGenerator::chooseKind(MosKind k) {
  chooseMosKind(s_, k, ctx_.services.status);
  UpdateImax();
}

// Re-parses every text field of page p, whatever its textEdited handlers last accepted, so the
// settings match the visible text before generation. Results are ignored, and other pages' fields
// are not read.
void TFormGenerator::readEdits(GeneratorPage p) {
  StatusMessage& st = ctx_.services.status;
  switch (p) {
    case GeneratorPage::Contacts:
      editContactRows(s_, cp(EditRows->text()), st);
      editContactColumns(s_, cp(EditColumns->text()), st);
      break;
    case GeneratorPage::Mos:
      // the texts shown for the stored values read back to the same values
      editMosWidth(s_, ctx_.tech, cp(EditMosW->text()), st);
      editMosLength(s_, ctx_.tech, cp(EditMosL->text()), st);
      editMosFingers(s_, cp(EditMosGates->text()), st);
      break;
    case GeneratorPage::Pads:
      editSinglePadSize(s_, cp(EditUserSize->text()), st);
      editPadsX(s_, cp(EditPadsX->text()), st);
      editPadsY(s_, cp(EditPadsY->text()), st);
      editRingWidth(s_, cp(EditMetalWidth->text()), st);
      editSupplyPairs(s_, cp(EditSupply->text()));
      break;
    case GeneratorPage::Bus:
      // read when an element is placed, as the window's other sizes in µm
      editBusLength(s_, ctx_.tech, cp(EditVLength->text()));
      editBusWidth(s_, ctx_.tech, cp(EditVWidth->text()));
      editBusSpacing(s_, ctx_.tech, cp(EditVSpacing->text()));
      editBusLines(s_, cp(EditVNumber->text()));
      editBusParts(s_, cp(EditBusN->text()));
      editGridWidth(s_, ctx_.tech, cp(EditGridWidth->text()));
      editGridSpacing(s_, ctx_.tech, cp(EditGridSpacing->text()));
      break;
    case GeneratorPage::Path:
      editPathWidth(s_, ctx_.tech, cp(EditPathWidth->text()), st);
      editPathContacts(s_, cp(EditPathContacts->text()), st);
      // This is the only place the routing pitch is parsed.
      editRoutingPitch(s_, cp(EditPitch->text()));
      break;
    case GeneratorPage::Inductor:
      editInductorWidth(s_, cp(EditWidth->text()));
      editInductorSpacing(s_, cp(EditSpacing->text()));
      editInductorTurns(s_, cp(EditTurns->text()));
      editInductorHollow(s_, cp(EditHollow->text()));
      // The inductor readout is refreshed, so the label matches the values about to be used.
      UpdateInductance();
      break;
    case GeneratorPage::Logo:
      s_.logoText = cp(EditLogo->text());
      editLogoSize(s_, cp(EditLogoSize->text()), st);
      break;
    case GeneratorPage::Res:
      editResistorParts(s_, cp(EditN->text()));
      editResistance(s_, cp(EditRes->text()));
      editResistorWidth(s_, ctx_.tech, cp(EditResWidth->text()));
      break;
    case GeneratorPage::Diode:
      editDiodeRows(s_, cp(EditDiodeRow->text()), st);
      editDiodeColumns(s_, cp(EditDiodeCol->text()), st);
      break;
    case GeneratorPage::Capa:
      editCapacitance(s_, cp(EditCapa->text()));
      break;
    // Any page without edit fields has nothing to read.
    default: break;
  }
}

// Reads the current page's fields, closes the dialog as accepted, then arms the host with that
// page, so the host sees the final settings.
void TFormGenerator::btnOKClick() {
  const GeneratorPage p = page();
  readEdits(p);
  accept();
  host_.arm(p);
}

// Closes the dialog as rejected, then tells the host that no generation is pending.
void TFormGenerator::btnCancelClick() {
  reject();
  host_.cancel();
}

}  // namespace quill
