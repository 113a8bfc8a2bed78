/*
 * Runs a parametric analysis in a modal dialog: four tabs choose a sweep over capacitance,
 * voltage, temperature or repeated Monte-Carlo runs, a list chooses the measured quantity, and a
 * paint area plots the curves. UpdateOptions prepares each opening; it extracts the circuit, fills
 * the node combos and picks the start and stop nodes. btnOkClick reads the range-checked fields
 * into settings_, builds a ParametricJob and runs ParametricSweep within the click, pumping events
 * through hooks so the same button, OK, Escape or closing can clear running_ and stop it. Lines go
 * to the Memo tab, and DrawGrid plots curves_, which Memorize and Clear also change.
 */
#include "sim/ui/D_Parametric.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "core/AppContext.h"
#include "core/ParseValue.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "sim/ui/D_Well.h"

namespace quill {

namespace {

// CP1252 core text to QString, and back in cp.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }
std::string cp(const QString& s) { return utf8ToCp1252(s.toStdString()); }

// Created without a parent; the layout it joins reparents it.
QLineEdit* edit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setMinimumWidth(64);
  e->setMaximumWidth(90);
  return e;
}

// "From : " [edit] "To :" [edit] "Step :" [edit] unit
QWidget* rangeRow(QLineEdit* from, QLineEdit* to, QLineEdit* step, const QString& unit) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->addWidget(new QLabel(QStringLiteral("From : ")));
  l->addWidget(from);
  l->addWidget(new QLabel(QStringLiteral("To :")));
  l->addWidget(to);
  l->addWidget(new QLabel(QStringLiteral("Step :")));
  l->addWidget(step);
  l->addWidget(new QLabel(unit));
  l->addStretch();
  return w;
}

// F formats v with width w and d decimals; trimming removes the surrounding spaces.
void setText(QLineEdit* e, double v, int w, int d) { e->setText(q(F(v, w, d)).trimmed()); }

// a field is taken only when it parses and lies in range
void take(QLineEdit* e, double& v, double lo, double hi) {
  bool ok = false;
  const double x = ParseValue(cp(e->text()), v, hi, lo, ok);
  if (ok && std::isfinite(x) && x >= lo && x <= hi) v = x;
}

}  // namespace

ParametricPaintArea::ParametricPaintArea(TFormParametric& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("draw2d"));
  setMinimumSize(420, 260);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ParametricPaintArea::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), Qt::white);
  p.drawImage(0, 0, surface_.image());
}

// Reallocates the surface white at the new size, then the form draws grid and curves again.
void ParametricPaintArea::resizeEvent(QResizeEvent*) {
  surface_.resize(width(), height(), 0xFFFFFF);
  form_.DrawGrid();
}

TFormParametric::TFormParametric(AppContext& ctx, CurrentCircuit& circuit, QWidget* parent)
    : QDialog(parent), ctx_(ctx), circuit_(circuit) {
  setObjectName(QStringLiteral("TFormParametric"));
  setWindowTitle(QStringLiteral("Start  Analysis"));
  setModal(true);
  // jobs is 1 when hardware_concurrency reports 0 or 1 and 2 otherwise; both clamp bounds are
  // unsigned to match its type.
  jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
  // Caption used by view() only for Monte-Carlo; the other kinds build theirs from the varied
  // node.
  xCaption_ = parametricXCaption(SweepKind::MonteCarlo, "");
  build();
  curves_.clear();
}

TFormParametric::~TFormParametric() = default;

void TFormParametric::build() {
  auto* top = new QVBoxLayout(this);
  auto* upper = new QHBoxLayout;
  top->addLayout(upper);

  PageParam = new QTabWidget;
  PageParam->setObjectName(QStringLiteral("PageParam"));
  TabCapa = new QWidget;
  {
    auto* l = new QVBoxLayout(TabCapa);
    LabelCapa = new QLabel(QStringLiteral("no node selected"));
    LabelCapa->setObjectName(QStringLiteral("LabelCapa"));
    l->addWidget(LabelCapa);
    l->addWidget(rangeRow(EditFromC = edit("EditFromC"), EditToC = edit("EditToC"), EditStepC = edit("EditStepC"),
                          QStringLiteral("fF")));
  }
  TabVolt = new QWidget;
  {
    auto* l = new QVBoxLayout(TabVolt);
    ComboVoltage = new QComboBox;
    ComboVoltage->setObjectName(QStringLiteral("ComboVoltage"));
    l->addWidget(ComboVoltage);
    l->addWidget(rangeRow(EditFromV = edit("EditFromV"), EditToV = edit("EditToV"), EditStepV = edit("EditStepV"),
                          QStringLiteral("V")));
  }
  TabTemp = new QWidget;
  {
    auto* l = new QVBoxLayout(TabTemp);
    l->addWidget(rangeRow(EditFromT = edit("EditFromT"), EditToT = edit("EditToT"), EditStepT = edit("EditStepT"),
                          QString::fromUtf8("\xC2\xB0" "C")));
  }
  TabMCarlo = new QWidget;
  {
    auto* l = new QGridLayout(TabMCarlo);
    l->addWidget(new QLabel(QStringLiteral("Repeat analysis")), 0, 0);
    l->addWidget(EditMCarlo = edit("EditMCarlo"), 0, 1);
    l->addWidget(new QLabel(QStringLiteral("times")), 0, 2);
    TrackBarRandom = new QSlider(Qt::Horizontal);
    TrackBarRandom->setObjectName(QStringLiteral("TrackBarRandom"));
    TrackBarRandom->setRange(0, 20);
    TrackBarRandom->setValue(10);
    // Disabled, so it only shows: hooks.recorded sets it from each Monte-Carlo point's corner,
    // 0..20 running from Min to Max.
    TrackBarRandom->setEnabled(false);
    TrackBarRandom->setTickPosition(QSlider::TicksBelow);
    l->addWidget(TrackBarRandom, 1, 0, 1, 3);
    auto* marks = new QHBoxLayout;
    marks->addWidget(new QLabel(QStringLiteral("Min")));
    marks->addStretch();
    marks->addWidget(new QLabel(QStringLiteral("Typ")));
    marks->addStretch();
    marks->addWidget(new QLabel(QStringLiteral("Max")));
    l->addLayout(marks, 2, 0, 1, 3);
  }
  PageParam->addTab(TabCapa, QStringLiteral("Capacit."));
  PageParam->addTab(TabVolt, QStringLiteral("Voltage"));
  PageParam->addTab(TabTemp, QStringLiteral("Temp."));
  PageParam->addTab(TabMCarlo, QStringLiteral("M.Carlo"));
  // view() takes the sweep kind and axis caption from the current tab, so a tab change needs a
  // redraw.
  connect(PageParam, &QTabWidget::currentChanged, this, [this] { DrawGrid(); });
  upper->addWidget(PageParam, 3);

  auto* measure = new QVBoxLayout;
  measure->addWidget(new QLabel(QStringLiteral("Measure on:")));
  ListParams = new QListWidget;
  ListParams->setObjectName(QStringLiteral("ListParams"));
  // The entries start without node names; UpdateListParam rewrites the first eight once start and
  // stop nodes are known.
  for (const std::string& t : measureListTexts("", "")) ListParams->addItem(q(t));
  ListParams->setMaximumHeight(150);
  ListParams->setMinimumWidth(220);
  connect(ListParams, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { ListParamsClick(ListParams->row(i)); });
  measure->addWidget(ListParams);
  ComboNode = new QComboBox;
  ComboNode->setObjectName(QStringLiteral("ComboNode"));
  // activated fires only on a user's choice, so refills and setCurrentIndex in UpdateOptions do
  // not move stop_.
  connect(ComboNode, &QComboBox::activated, this, [this](int i) { ComboNodeChange(i); });
  measure->addWidget(ComboNode);
  LabelModel = new QLabel;
  LabelModel->setObjectName(QStringLiteral("LabelModel"));
  measure->addWidget(LabelModel);
  upper->addLayout(measure, 3);

  auto* buttons = new QVBoxLayout;
  btnOk = new QPushButton(QStringLiteral("Start Analysis"));
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // Not an auto default, so Enter in a field neither starts nor stops a run.
  btnOk->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  buttons->addWidget(btnOk);
  sbOk = new QPushButton(QStringLiteral("OK"));
  sbOk->setObjectName(QStringLiteral("sbOk"));
  sbOk->setAutoDefault(false);
  // OK goes through btnCancelClick: it stops a running sweep, otherwise resets the code and
  // accepts.
  connect(sbOk, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  buttons->addWidget(sbOk);
  auto* memo = new QHBoxLayout;
  sbMemorize = new QPushButton(QStringLiteral("Memorize"));
  sbMemorize->setObjectName(QStringLiteral("sbMemorize"));
  connect(sbMemorize, &QPushButton::clicked, this, [this] { sbMemorizeClick(); });
  memo->addWidget(sbMemorize);
  sbCLear = new QPushButton;
  sbCLear->setObjectName(QStringLiteral("sbCLear"));
  sbCLear->setToolTip(QStringLiteral("Clear"));
  sbCLear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  connect(sbCLear, &QPushButton::clicked, this, [this] { sbCLearClick(); });
  memo->addWidget(sbCLear);
  buttons->addLayout(memo);
  auto* scale = new QGroupBox(QStringLiteral("Change Vertical Scale"));
  auto* sl = new QHBoxLayout(scale);
  sbScaleSmall = new QPushButton(QStringLiteral("Smaller"));
  sbScaleSmall->setObjectName(QStringLiteral("sbScaleSmall"));
  connect(sbScaleSmall, &QPushButton::clicked, this, [this] { sbScaleSmallClick(); });
  sbScaleBig = new QPushButton(QStringLiteral("Larger"));
  sbScaleBig->setObjectName(QStringLiteral("sbScaleBig"));
  connect(sbScaleBig, &QPushButton::clicked, this, [this] { sbScaleBigClick(); });
  sl->addWidget(sbScaleSmall);
  sl->addWidget(sbScaleBig);
  buttons->addWidget(scale);
  buttons->addStretch();
  upper->addLayout(buttons, 2);

  PageResult = new QTabWidget;
  PageResult->setObjectName(QStringLiteral("PageResult"));
  // No parent here; addTab reparents the paint area.
  draw2d = new ParametricPaintArea(*this, nullptr);
  PageResult->addTab(draw2d, QStringLiteral("Curve vs. spacing"));
  Memo = new QPlainTextEdit;
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  PageResult->addTab(Memo, QStringLiteral("Data Array"));
  top->addWidget(PageResult, 1);
  resize(760, 620);
}

// Tab order matches the addTab calls in build(); any other index, including -1, is treated as
// Monte-Carlo.
SweepKind TFormParametric::page() const {
  switch (PageParam->currentIndex()) {
    case 0: return SweepKind::Capacitance;
    case 1: return SweepKind::Voltage;
    case 2: return SweepKind::Temperature;
    default: return SweepKind::MonteCarlo;
  }
}

void TFormParametric::showSettings() {
  const ParametricSettings& s = settings_;
  setText(EditFromC, s.capFrom, 4, 2);
  setText(EditToC, s.capTo, 4, 2);
  setText(EditStepC, s.capStep, 4, 2);
  setText(EditFromV, s.voltFrom, 4, 2);
  setText(EditToV, s.voltTo, 4, 2);
  setText(EditStepV, s.voltStep, 4, 2);
  setText(EditFromT, s.tempFrom, 4, 2);
  setText(EditToT, s.tempTo, 4, 2);
  setText(EditStepT, s.tempStep, 4, 2);
  // Run count shown without decimals.
  setText(EditMCarlo, s.monteCarloRuns, 2, 0);
}

void TFormParametric::readSettings() {
  ParametricSettings& s = settings_;
  take(EditFromC, s.capFrom, 0, 100000);
  take(EditToC, s.capTo, 0, 100000);
  take(EditStepC, s.capStep, 0, 100000);
  take(EditFromV, s.voltFrom, 0, 100);
  take(EditToV, s.voltTo, 0, 100);
  take(EditStepV, s.voltStep, 0, 10);
  take(EditFromT, s.tempFrom, -270, 300);
  take(EditToT, s.tempTo, -270, 300);
  take(EditStepT, s.tempStep, 0, 300);
  double runs = s.monteCarloRuns;
  take(EditMCarlo, runs, 1, 100000);
  s.monteCarloRuns = static_cast<int>(roundHalfEven(runs));
}

// Prepares the dialog for a new opening: resets the current curve and report, extracts the circuit
// and picks the stop node from the rectangle x1,y1 to x2,y2. When extraction fails N is 1, so the
// loops from node 2 run zero times and the combos stay empty.
void TFormParametric::UpdateOptions(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  curves_.begin();
  report_ = {};
  const ExtractResult ex = circuit_.ensureExtracted();
  const bool ok = ex.ok();
  const ExtractedCircuit& c = circuit_.circuit();
  const int N = ok ? c.highestNode() : 1;
  // the voltage range follows the technology
  if (ctx_.tech.vdd != vddSeen_) {
    settings_.afterRulesLoaded(ctx_.tech.vdd);
    vddSeen_ = ctx_.tech.vdd;
  }
  showSettings();
  Memo->clear();
  // Code 0 means none chosen, as btnCancelClick and reject leave it; 4 is the default.
  if (settings_.code == 0) settings_.code = 4;
  ListParams->setCurrentRow(entryOfMeasureCode(settings_.code));
  ComboVoltage->clear();
  ComboNode->clear();
  evalNodes_.clear();
  // ComboVoltage lists every node from 2 in order, so its index i is node i+2; stop handling and
  // btnOkClick rely on this.
  for (int n = 2; n <= N; ++n) {
    ComboVoltage->addItem(q(c.nodes[static_cast<std::size_t>(n)].name));
    if (c.nodes[static_cast<std::size_t>(n)].visible == 2) evalNodes_.push_back(n);
  }
  // without traced nodes every node may be measured
  if (evalNodes_.empty())
    for (int n = 2; n <= N; ++n) evalNodes_.push_back(n);
  for (int n : evalNodes_) ComboNode->addItem(q(c.nodes[static_cast<std::size_t>(n)].name));
  // With fewer than two nodes no voltage node is selected.
  ComboVoltage->setCurrentIndex(N >= 2 ? 0 : -1);
  // the start node: the visible driven node whose name sorts first
  start_ = -1;
  // start_ stays -1 when no node qualifies.
  for (int i = 2; i <= N; ++i) {
    const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
    if (n.visible == 2 && n.kind >= 5 && n.kind <= 9 &&
        (start_ < 0 || n.name < c.nodes[static_cast<std::size_t>(start_)].name))
      start_ = i;
  }
  // pixelsPerLambda and monochrome are optional callbacks; without the first, 1 is passed.
  stop_ = ok ? selectParametricNode(ctx_.db, c, x1, y1, x2, y2, pixelsPerLambda ? pixelsPerLambda() : 1) : -1;
  // Any stop node outside 1..N, including -1 after a failed extraction, is reset to -1.
  if (stop_ >= 1 && stop_ <= N) {
    const CircuitNode& n = c.nodes[static_cast<std::size_t>(stop_)];
    LabelCapa->setText(q("Change Capacitance for node \"" + n.name + "\""));
    if (stop_ >= 2) {
      // stop_ - 2 is its ComboVoltage index; ComboNode selects it only if it is in evalNodes_,
      // else shows nothing.
      ComboVoltage->setCurrentIndex(stop_ - 2);
      const auto at = std::find(evalNodes_.begin(), evalNodes_.end(), stop_);
      ComboNode->setCurrentIndex(at == evalNodes_.end() ? -1 : static_cast<int>(at - evalNodes_.begin()));
    }
    // Nodes of kind 0, 5, 6 or 8 open the Voltage tab.
    if (n.kind == 0 || n.kind == 5 || n.kind == 6 || n.kind == 8) PageParam->setCurrentWidget(TabVolt);
  } else {
    stop_ = -1;
    LabelCapa->setText(QStringLiteral("no node selected"));
  }
  UpdateListParam();
  switch (circuit_.options.model) {
    case MosModelLevel::Level1: LabelModel->setText(QStringLiteral(" Model level 1")); break;
    case MosModelLevel::Level3: LabelModel->setText(QStringLiteral(" Model level 3")); break;
    case MosModelLevel::Bsim4: LabelModel->setText(QStringLiteral(" Model BSIM4")); break;
  }
  DrawGrid();
}

void TFormParametric::UpdateListParam() {
  const ExtractedCircuit& c = circuit_.circuit();
  const int N = c.highestNode();
  auto name = [&](int n) { return n >= 1 && n <= N ? c.nodes[static_cast<std::size_t>(n)].name : std::string(); };
  // Out-of-range node numbers give empty names; at most eight entries are rewritten, and never
  // more than the list holds.
  const auto texts = measureListTexts(name(start_).empty() ? "" : name(start_), name(stop_));
  for (int i = 0; i < 8 && i < ListParams->count(); ++i) ListParams->item(i)->setText(q(texts[static_cast<std::size_t>(i)]));
}

void TFormParametric::ListParamsClick(int entry) {
  ctx_.services.status.write(StatusMessage::Main, "Change parameter selection");
  settings_.code = measureCodeOfEntry(entry);
  ListParams->setCurrentRow(entry);
  // For code 9 ComboNode is set to the entry whose text matches the last resistor's text, when
  // lastResistor returns nonzero.
  if (settings_.code == 9) {
    const int r = lastResistor(ctx_.db);
    if (r) ComboNode->setCurrentText(q(ctx_.db.rlc(r).text));
  }
  DrawGrid();
}

void TFormParametric::ComboNodeChange(int entry) {
  const ExtractedCircuit& c = circuit_.circuit();
  // Entries outside evalNodes_, such as -1, and nodes beyond the current circuit are ignored.
  if (entry < 0 || entry >= static_cast<int>(evalNodes_.size())) return;
  const int n = evalNodes_[static_cast<std::size_t>(entry)];
  if (n > c.highestNode()) return;
  stop_ = n;
  const std::string& name = c.nodes[static_cast<std::size_t>(n)].name;
  ctx_.services.status.write(StatusMessage::Main, "Select node \"" + name + "\" for parametric analysis ");
  UpdateListParam();
}

// A snapshot of settings and widgets for drawing; code 0 is drawn as 4 without changing settings_.
ParametricView TFormParametric::view() const {
  ParametricView v;
  v.kind = page();
  v.range = settings_.range(v.kind);
  v.monteCarloRuns = settings_.monteCarloRuns;
  v.code = settings_.code == 0 ? 4 : settings_.code;
  v.zoom = settings_.zoom;
  v.vdd = ctx_.tech.vdd;
  v.vmax = circuit_.valid() ? parametricVoltageMax(circuit_.circuit(), v.vdd) : v.vdd;
  // The varied node's name is the combo's text, or empty when nothing is selected.
  const std::string varyName = ComboVoltage->currentIndex() >= 0 ? cp(ComboVoltage->currentText()) : std::string();
  v.xCaption = v.kind == SweepKind::MonteCarlo ? xCaption_ : parametricXCaption(v.kind, varyName);
  v.gridColour = monochrome && monochrome() ? rgb(0, 0, 0) : rgb(128, 128, 128);
  return v;
}

void TFormParametric::DrawGrid() {
  if (!draw2d || draw2d->width() < 2) return;
  quill::DrawGrid(draw2d->surface(), view(), curves_);
  draw2d->update();
}

// Alternates the button text between the tinted and the default style; each starting hook calls
// it, so it changes at every step.
void TFormParametric::ChangeBtnOk() {
  yellow_ = !yellow_;
  btnOk->setStyleSheet(yellow_ ? QStringLiteral("color: #c8b400") : QString());
}

void TFormParametric::btnOkClick() {
  // The same button stops: a click while running only clears running_, which stopRequested and
  // recorded report to the sweep.
  if (running_) {
    running_ = false;  // the sweep ends; runs in flight are dropped
    return;
  }
  readSettings();
  const SweepKind kind = page();
  ctx_.services.status.clearStop();
  const ExtractResult ex = circuit_.ensureExtracted();
  if (!ex.ok() || !circuit_.valid()) {
    ctx_.services.status.write(StatusMessage::Main, ex.message);
    return;
  }
  const ExtractedCircuit& c = circuit_.circuit();
  ParametricJob job;
  job.kind = kind;
  job.code = settings_.code == 0 ? 4 : settings_.code;
  settings_.code = job.code;
  job.range = settings_.range(kind);
  job.level = circuit_.options.model;
  job.startNode = start_;
  job.stopNode = stop_;
  // ComboVoltage index i is node i+2; -1 when nothing is selected.
  job.varyNode = ComboVoltage->currentIndex() >= 0 ? ComboVoltage->currentIndex() + 2 : -1;
  job.jobs = std::max(1, jobs);
  // a new series at every start
  job.seed = static_cast<std::uint64_t>(ctx_.services.clock.milliseconds());
  job.settings.dt = ctx_.tech.timeStep;
  // The layout's length in ns is converted to seconds and capped at kMaxSimulationLength.
  job.settings.tsim = std::min(kMaxSimulationLength, ctx_.layoutSettings.simulationLengthNs * 1e-9);
  prepareParametricSettings(job, ctx_.db, ctx_.tech.vdd);
  const std::string varyName =
      job.varyNode >= 2 && job.varyNode <= c.highestNode() ? c.nodes[static_cast<std::size_t>(job.varyNode)].name : "";
  switch (kind) {
    case SweepKind::MonteCarlo: setWindowTitle(QStringLiteral("Monte-carlo simulation")); break;
    case SweepKind::Capacitance: setWindowTitle(QStringLiteral("Capacitor influence")); break;
    case SweepKind::Temperature: setWindowTitle(QStringLiteral("Temperature Analysis")); break;
    case SweepKind::Voltage: setWindowTitle(q("Voltage variation of " + varyName)); break;
  }
  Memo->clear();
  Memo->appendPlainText(q(tableHeaderLine(kind, job.code, varyName)));
  running_ = true;
  btnOk->setText(QStringLiteral("Stop Simu"));
  curves_.begin();
  DrawGrid();

  // wells and hooks live on the stack; the sweep runs inside this call, so they outlive every use.
  TFormWell wells(this);
  ParametricHooks hooks;
  hooks.wells = &wells;
  // pump processes events for up to 10 ms, so the buttons, Escape and close can clear running_
  // during the sweep.
  hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
  hooks.stopRequested = [this] { return !running_; };
  // name is null for Voltage and Monte-Carlo, whose branches in starting do not use it.
  const char* name = kind == SweepKind::Capacitance ? "Capa" : kind == SweepKind::Temperature ? "t\xB0" : nullptr;
  // Shows each step on the button; Monte-Carlo counts from 1, so k = 0 shows "Iteration 1..", the
  // others show the swept value.
  hooks.starting = [&](long k, double x) {
    if (kind == SweepKind::MonteCarlo)
      btnOk->setText(q("Iteration " + std::to_string(k + 1) + ".."));
    else if (kind == SweepKind::Voltage)
      btnOk->setText(q("Simulate " + varyName + "=" + F(x, 5, 3) + "..."));
    else
      btnOk->setText(q(std::string("Simulate ") + name + "=" + F(x, 5, 2) + "..."));
    ChangeBtnOk();
  };
  // Returning running_ ends the sweep after a point once a stop was asked for; corner is scaled by
  // 10 and rounded, so 1.04 sets the slider to 10.
  hooks.recorded = [&](long, const ParametricPoint& p) {
    Memo->appendPlainText(q(p.line));
    if (kind == SweepKind::MonteCarlo) TrackBarRandom->setValue(static_cast<int>(roundHalfEven(p.corner * 10)));
    if (job.code == 9) ctx_.services.status.write(StatusMessage::Info, "mwRes=" + F(p.resistorPowerMw, 5, 3));
    DrawGrid();
    return running_;
  };
  // The hooks capture locals by reference, which holds because run returns before they leave
  // scope.
  report_ = ParametricSweep(ctx_.db, ctx_.tech, c).run(job, curves_, hooks, varyName);
  // The report's final table replaces the lines appended while running.
  Memo->clear();
  for (const std::string& line : report_.table) Memo->appendPlainText(q(line));
  running_ = false;
  // With yellow_ set, ChangeBtnOk flips it and leaves the button in the default style.
  yellow_ = true;
  ChangeBtnOk();
  btnOk->setText(QStringLiteral("Start Analysis"));
  ctx_.services.status.write(StatusMessage::Main, report_.message);
  DrawGrid();
}

// During a run the first click only asks the sweep to stop and pumps events; the dialog stays
// open.
void TFormParametric::btnCancelClick() {
  if (running_) {
    running_ = false;
    QCoreApplication::processEvents();
    return;
  }
  settings_.code = 0;
  accept();
  if (showPalette) showPalette();
}

// Closing during a run is refused and only stops the sweep; a later close goes through.
void TFormParametric::closeEvent(QCloseEvent* e) {
  if (running_) {
    running_ = false;
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
  if (showPalette) showPalette();
}

void TFormParametric::reject() {
  // Escape stops a running analysis; otherwise it closes as "OK" does
  if (running_) {
    running_ = false;
    return;
  }
  // Code 0 makes the next UpdateOptions choose code 4 again.
  settings_.code = 0;
  QDialog::reject();
  if (showPalette) showPalette();
}

void TFormParametric::sbMemorizeClick() {
  // Keeps the current curves drawn alongside later runs until Clear.
  curves_.memorise();
  DrawGrid();
}

void TFormParametric::sbCLearClick() {
  curves_.clear();
  DrawGrid();
}

void TFormParametric::sbScaleBigClick() {
  ctx_.services.status.write(StatusMessage::Main, "Bigger scale...");
  // zoom doubles or halves per click; sbScaleBig is labelled "Larger".
  settings_.zoom *= 2;
  DrawGrid();
}

void TFormParametric::sbScaleSmallClick() {
  ctx_.services.status.write(StatusMessage::Main, "Smaller scale...");
  settings_.zoom /= 2;
  DrawGrid();
}

}  // namespace quill
