/*
 * Builds the non-modal two-tab properties dialog and fills it from one PropertiesReport.
 * UpdateOptions gets optional inputs through the inputs callback and computes the report from the
 * context's layout database and technology. It stores the report in report_ and writes every
 * label, bar and field from it. Open calls it before showing the window, and the Extract button
 * calls it after the extract callback. Each of the four std::function members is tested before it
 * is called, so any may be left empty.
 */
#include "tools/ui/D_Properties.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/RuleFile.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {
// Report strings are CP1252 and must be converted to UTF-8 before they reach a Qt label.
QString fromCp(const std::string& s) { return QString::fromStdString(cp1252ToUtf8(s)); }
}  // namespace

TFormProperties::TFormProperties(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFormProperties"));
  setWindowTitle(QStringLiteral("Properties"));
  // not modal: "Detail of design rules" opens the rules window beside it,
  // which a modal window would leave unreachable
  auto* v = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  v->addWidget(Pages);

  // page "General"
  auto* general = new QWidget(Pages);
  auto* gv = new QVBoxLayout(general);
  auto* structure = new QGroupBox(QStringLiteral("Structure"), general);
  auto* sl = new QGridLayout(structure);
  // Creates a named label with optional initial text; placing it in a layout is left to the
  // caller.
  auto label = [](QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  // Usage bars take values 0 to 100 and draw no text of their own; the report's bar fields are set
  // straight into this range.
  auto bar = [](QWidget* parent, const char* name) {
    auto* b = new QProgressBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(0, 100);
    b->setTextVisible(false);
    b->setMaximumHeight(14);
    return b;
  };
  labelBoxNumber = label(structure, "labelBoxNumber");
  LabelFull = label(structure, "LabelFull");
  ProgressBox = bar(structure, "ProgressBox");
  labelTextNumber = label(structure, "labelTextNumber");
  LabelFull2 = label(structure, "LabelFull2");
  ProgressText = bar(structure, "ProgressText");
  labelMemSize = label(structure, "labelMemSize");
  LabelFull3 = label(structure, "LabelFull3");
  ProgressMem = bar(structure, "ProgressMem");
  // Each table gets one grid row of caption, count, bar and full label, so the bar sits between
  // the two texts.
  const struct {
    const char* caption;
    QLabel *number, *full;
    QProgressBar* progress;
  } rows[] = {{"boxes:", labelBoxNumber, LabelFull, ProgressBox},
              {"texts:", labelTextNumber, LabelFull2, ProgressText},
              {"main array:", labelMemSize, LabelFull3, ProgressMem}};
  int r = 0;
  for (const auto& row : rows) {
    sl->addWidget(new QLabel(QString::fromLatin1(row.caption), structure), r, 0);
    sl->addWidget(row.number, r, 1);
    sl->addWidget(row.progress, r, 2);
    sl->addWidget(row.full, r, 3);
    ++r;
  }
  // The bar column keeps at least 120 pixels, whatever the labels' widths.
  sl->setColumnMinimumWidth(2, 120);
  gv->addWidget(structure);

  auto* electrical = new QGroupBox(QStringLiteral("Electrical Properties"), general);
  auto* el = new QGridLayout(electrical);
  LabelNmos = label(electrical, "LabelNmos", QStringLiteral("nMOS devices :"));
  LabelPmos = label(electrical, "LabelPmos", QStringLiteral("pMOS devices : "));
  LabelNodes = label(electrical, "LabelNodes", QStringLiteral("electrical nodes :"));
  labelNmosNumber = label(electrical, "labelNmosNumber");
  labelPmosNumber = label(electrical, "labelPmosNumber");
  labelNodeNumber = label(electrical, "labelNodeNumber");
  el->addWidget(LabelNmos, 0, 0);
  el->addWidget(labelNmosNumber, 0, 1);
  el->addWidget(LabelPmos, 1, 0);
  el->addWidget(labelPmosNumber, 1, 1);
  el->addWidget(LabelNodes, 2, 0);
  el->addWidget(labelNodeNumber, 2, 1);
  btnExtract = new QPushButton(QStringLiteral("Extract"), electrical);
  btnExtract->setObjectName(QStringLiteral("btnExtract"));
  // The Extract button spans the three count rows, centred vertically, while column 1 takes any
  // extra width.
  el->addWidget(btnExtract, 0, 2, 3, 1, Qt::AlignVCenter);
  el->setColumnStretch(1, 1);
  gv->addWidget(electrical);

  auto* techno = new QGroupBox(QStringLiteral("Technology and Design rules"), general);
  auto* tl = new QVBoxLayout(techno);
  labelTechno = label(techno, "labelTechno");
  labelTechno->setTextInteractionFlags(Qt::TextSelectableByMouse);
  tl->addWidget(labelTechno);
  auto* th = new QHBoxLayout;
  sbDefault = new QPushButton(QStringLiteral("Set as default technology"), techno);
  sbDefault->setObjectName(QStringLiteral("sbDefault"));
  sbRules = new QPushButton(QStringLiteral("Detail of design rules"), techno);
  sbRules->setObjectName(QStringLiteral("sbRules"));
  th->addWidget(sbDefault);
  th->addWidget(sbRules);
  tl->addLayout(th);
  gv->addWidget(techno);

  auto* size = new QGroupBox(QStringLiteral("Layout Size"), general);
  auto* zl = new QVBoxLayout(size);
  MemoSize = new QPlainTextEdit(size);
  MemoSize->setObjectName(QStringLiteral("MemoSize"));
  MemoSize->setReadOnly(true);
  MemoSize->setMaximumHeight(70);
  zl->addWidget(MemoSize);
  gv->addWidget(size);
  Pages->addTab(general, QStringLiteral("General"));

  // page "Miscallenous"
  auto* misc = new QWidget(Pages);
  auto* mv = new QVBoxLayout(misc);
  auto* ml = new QGridLayout;
  EditGrid = new QLineEdit(misc);
  EditGrid->setObjectName(QStringLiteral("EditGrid"));
  EditGrid->setMaximumWidth(80);
  EditFilename = new QLineEdit(misc);
  EditFilename->setObjectName(QStringLiteral("EditFilename"));
  EditFilename->setReadOnly(true);
  ml->addWidget(new QLabel(QStringLiteral("Grid (lambda): "), misc), 0, 0);
  ml->addWidget(EditGrid, 0, 1, Qt::AlignLeft);
  ml->addWidget(new QLabel(QStringLiteral("File:"), misc), 1, 0);
  ml->addWidget(EditFilename, 1, 1);
  mv->addLayout(ml);
  auto* margin = new QGroupBox(QStringLiteral("Supply margin"), misc);
  auto* gl = new QVBoxLayout(margin);
  LabelMargin1 = label(margin, "LabelMargin1");
  LabelMargin2 = label(margin, "LabelMargin2");
  gl->addWidget(LabelMargin1);
  gl->addWidget(LabelMargin2);
  mv->addWidget(margin);
  auto* version = new QGroupBox(QStringLiteral("Version"), misc);
  auto* vl = new QHBoxLayout(version);
  // The version text is set once here; UpdateOptions never changes it.
  LabelVersion = label(version, "LabelVersion", QString::fromLatin1(kVersionText));
  btnMoreInfo = new QPushButton(QStringLiteral("More info"), version);
  btnMoreInfo->setObjectName(QStringLiteral("btnMoreInfo"));
  vl->addWidget(LabelVersion, 1);
  vl->addWidget(btnMoreInfo);
  mv->addWidget(version);
  mv->addStretch(1);
  Pages->addTab(misc, QStringLiteral("Miscallenous"));

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  // As the default button, OK is the one Enter presses, which runs btnOKClick.
  btnOK->setDefault(true);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(btnOK);
  v->addLayout(h);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnExtract, &QPushButton::clicked, this, [this] { btnExtractClick(); });
  connect(sbDefault, &QPushButton::clicked, this, [this] { sbDefaultClick(); });
  connect(sbRules, &QPushButton::clicked, this, [this] { sbRulesClick(); });
  resize(560, 520);
}

void TFormProperties::Open() {
  UpdateOptions();
  show();
  raise();
  activateWindow();
}

void TFormProperties::UpdateOptions() {
  // Without an inputs callback, the report is built from default-constructed inputs.
  const PropertiesInputs in = inputs ? inputs() : PropertiesInputs{};
  report_ = propertiesReport(ctx_.db, ctx_.tech, in);
  const PropertiesReport& p = report_;
  setWindowTitle(fromCp(p.caption));
  labelBoxNumber->setText(fromCp(p.boxText));
  LabelFull->setText(fromCp(p.boxFullText));
  ProgressBox->setValue(p.boxBar);
  labelTextNumber->setText(fromCp(p.labelText));
  LabelFull2->setText(fromCp(p.labelFullText));
  ProgressText->setValue(p.labelBar);
  labelMemSize->setText(fromCp(p.memText));
  LabelFull3->setText(fromCp(p.memFullText));
  ProgressMem->setValue(p.gridBar);
  // Italic marks counts of a circuit that is not extracted; the italic flag is cleared again once
  // p.extracted is true, so the font follows each refresh.
  for (QLabel* l : {LabelNmos, LabelPmos, LabelNodes, labelNmosNumber, labelPmosNumber, labelNodeNumber}) {
    QFont f = l->font();
    f.setItalic(!p.extracted);
    l->setFont(f);
  }
  labelNmosNumber->setText(fromCp(p.nmosText));
  labelPmosNumber->setText(fromCp(p.pmosText));
  labelNodeNumber->setText(fromCp(p.nodesText));
  labelTechno->setText(fromCp(p.techText));
  // Cleared first because appendPlainText adds to the existing text; each size line becomes its
  // own paragraph.
  MemoSize->clear();
  for (const std::string& line : p.sizeLines) MemoSize->appendPlainText(fromCp(line));
  // The routing pitch is shown as a plain number, which is the text btnOKClick later hands to
  // applyRoutingGrid.
  EditGrid->setText(QString::number(p.routingPitch));
  EditFilename->setText(fromCp(p.fileName));
  LabelMargin1->setText(fromCp(p.margin1));
  LabelMargin2->setText(fromCp(p.margin2));
}

void TFormProperties::btnOKClick() {
  // The callback runs only when applyRoutingGrid reports success and a callback is set; the window
  // closes in every case.
  if (applyRoutingGrid(utf8ToCp1252(EditGrid->text().toStdString()), ctx_.tech) && routingPitchChanged)
    routingPitchChanged();
  close();
}

void TFormProperties::btnExtractClick() {
  // The refresh runs even without an extractor, so the shown report always matches the current
  // state.
  if (extract) extract();
  UpdateOptions();
}

void TFormProperties::sbDefaultClick() { setAsDefaultTechnology(ctx_.tech, ctx_.services.status); }

void TFormProperties::sbRulesClick() {
  if (showRules) showRules();
}

}  // namespace quill
