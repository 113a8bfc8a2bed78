/*
 * Runs the MOS viewer, a floating tool window that plots a MOS transistor's curves and lets the
 * user change its polarity, variant, size, curve mode, model level, parameters, temperature and
 * terminal voltages. Each handler changes the state of the owned MosViewer, then UpdateOptions
 * copies that state back into the widgets, and Draw asks the viewer for a new curve family. The
 * paint area calls FormPaint, which draws the family or the memorised curves. The filling_ flag is
 * raised while widgets are set from code, so handlers that check it ignore those changes. The
 * small form hides the editing panel and shows run controls wired to std::function callbacks the
 * owner may leave unset.
 */
#include "sim/ui/D_ViewMos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Text.h"
#include "platform/Cp1252.h"
#include "verify/Circuit.h"

namespace quill {

namespace {
// The viewer and the database use CP1252 text. qs converts it to a QString through UTF-8, and cp
// converts typed Qt text back the other way.
QString qs(const std::string& cp1252) { return QString::fromStdString(cp1252ToUtf8(cp1252)); }
std::string cp(const QString& s) { return utf8ToCp1252(s.toStdString()); }

// autoDefault is off so that pressing Enter in EditVx, EditStep, EditParam or the size combo
// reaches their returnPressed handlers instead of clicking a default button of the dialog.
QPushButton* button(const char* text, QWidget* parent, const char* hint = nullptr, bool checkable = false) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setAutoDefault(false);
  b->setCheckable(checkable);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  return b;
}

// Positions run from 0 to 20 and start at 10. TrackBarChange passes these raw positions to
// operatingPoint.
QSlider* slider(QWidget* parent) {
  auto* s = new QSlider(Qt::Vertical, parent);
  s->setRange(0, 20);
  s->setValue(10);
  s->setInvertedAppearance(true);  // the top position is the highest voltage
  s->setMinimumHeight(110);
  return s;
}
}  // namespace

// setSmall lowers this minimum to 380x230 for the small form and restores 560x380 for the full
// one.
MosPaintArea::MosPaintArea(TFormViewMos& form, QWidget* parent) : QWidget(parent), form_(form) {
  setMinimumSize(560, 380);
  setObjectName(QStringLiteral("PaintMos"));
}

// The form renders into the offscreen surface first, and the finished image is then copied onto
// the widget in one draw.
void MosPaintArea::paintEvent(QPaintEvent*) {
  form_.FormPaint(surface_);
  QPainter p(this);
  p.drawImage(0, 0, surface_.image());
}

void MosPaintArea::resizeEvent(QResizeEvent*) { surface_.resize(width(), height(), 0); }

// Qt::Tool with WindowStaysOnTopHint keeps the viewer floating above its parent. The MosViewer is
// created from the current technology and owned by the form.
TFormViewMos::TFormViewMos(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ctx_(ctx), viewer_(std::make_unique<MosViewer>(ctx.tech)) {
  setWindowTitle(QStringLiteral("MOS Viewer"));
  setObjectName(QStringLiteral("FormViewMos"));
  build();
}

TFormViewMos::~TFormViewMos() = default;

// Builds a toolbar row, a middle row (curve tabs and plot on the left, the editing panel on the
// right) and a run-control row that stays hidden until setSmall(true).
void TFormViewMos::build() {
  auto* main = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  sbNmos = button("Nmos", this, "Change to nMOS", true);
  sbPmos = button("Pmos", this, "Change to pMOS", true);
  ComboOpt = new QComboBox(this);
  for (const char* t : {"High speed MOS", "Low leakage MOS", "High voltage MOS", "Regular"})
    ComboOpt->addItem(QString::fromUtf8(t));
  ComboSize = new QComboBox(this);
  ComboSize->setEditable(true);
  ComboSize->setMinimumWidth(170);
  btnCOmpute = button("Draw", this);
  btnFit = button("Fit", this);
  sbScaleBig = button("I+", this, "SmallerI Scale");
  sbScaleSmall = button("I-", this, "Larger I Scale");
  sbTrace = button("Memory", this, "Enable memory", true);
  sbCross = button("Cross", this, "Add cross in simu", true);
  btnAddMeasure = button("Add Measure", this);
  sbDump = button("Dump MES", this);
  btnOK = button("OK", this);
  for (QWidget* w : std::initializer_list<QWidget*>{sbNmos, sbPmos, ComboOpt, ComboSize, btnCOmpute, btnFit, sbScaleBig,
                                                    sbScaleSmall, sbTrace, sbCross, btnAddMeasure, sbDump})
    top->addWidget(w);
  // The stretch pushes OK to the right end of the toolbar.
  top->addStretch(1);
  top->addWidget(btnOK);
  main->addLayout(top);

  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  // Tab index equals the curve mode value minus one: UpdateOptions sets mode−1, and
  // TabCurveModeChange maps back with index+1. For example, tab 0, "Id vs. Vd", is mode value 1.
  TabCurveMode = new QTabBar(this);
  for (const char* t : {"Id vs. Vd", "Id vs. Vg", "log(id) vs. Vg", "Threshold voltage", "Capacitance"})
    TabCurveMode->addTab(QString::fromUtf8(t));
  left->addWidget(TabCurveMode);
  PaintMos = new MosPaintArea(*this, this);
  left->addWidget(PaintMos, 1);
  middle->addLayout(left, 1);

  // Everything in fullPanel_ is hidden as one block in the small form.
  fullPanel_ = new QWidget(this);
  auto* right = new QVBoxLayout(fullPanel_);
  right->setContentsMargins(0, 0, 0, 0);
  auto* ranges = new QGridLayout;
  LabelVx = new QLabel(fullPanel_);
  LabelStep = new QLabel(fullPanel_);
  LabelParam = new QLabel(fullPanel_);
  EditVx = new QLineEdit(fullPanel_);
  EditStep = new QLineEdit(fullPanel_);
  EditParam = new QLineEdit(fullPanel_);
  EditVx->setObjectName(QStringLiteral("EditVx"));
  EditStep->setObjectName(QStringLiteral("EditStep"));
  EditParam->setObjectName(QStringLiteral("EditParam"));
  ranges->addWidget(LabelVx, 0, 0);
  ranges->addWidget(EditVx, 0, 1);
  ranges->addWidget(LabelStep, 1, 0);
  ranges->addWidget(EditStep, 1, 1);
  ranges->addWidget(LabelParam, 2, 0);
  ranges->addWidget(EditParam, 2, 1);
  right->addLayout(ranges);

  TabModel = new QTabWidget(fullPanel_);
  // The tab index is used directly as the MosModelLevel value by TabModelChange and UpdateOptions,
  // so this order must match that enum.
  const char* tabs[3] = {"Level1", "Level3", "BSIM4"};
  for (int t = 0; t < 3; ++t) {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setVerticalSpacing(1);
    int row = 0;
    for (const MosParameterButton& b : mosParameterButtons()) {
      // The BSIM4 page (t == 2) lists only entries with tab 2. The Level1 page lists tab 0. The
      // Level3 page lists tab 0 plus tab 1, so it repeats the Level1 parameters.
      const bool shown = t == 2 ? b.tab == 2 : (b.tab == 0 || (t == 1 && b.tab == 1));
      if (!shown) continue;
      auto* edit = new QLineEdit(page);
      edit->setReadOnly(true);
      edit->setMaximumWidth(100);
      auto* up = button("+", page);
      auto* down = button("-", page);
      up->setMaximumWidth(24);
      down->setMaximumWidth(24);
      // The key is copied into each lambda so that every +/− pair steps its own parameter after
      // the loop has moved on.
      const char* key = b.key;
      connect(up, &QPushButton::clicked, this, [this, key] { parameterClick(key, +1); });
      connect(down, &QPushButton::clicked, this, [this, key] { parameterClick(key, -1); });
      g->addWidget(new QLabel(QString::fromUtf8(b.name), page), row, 0);
      g->addWidget(edit, row, 1);
      g->addWidget(up, row, 2);
      g->addWidget(down, row, 3);
      // Edits from all three pages go into one list. A key shown on both the Level1 and Level3
      // pages gets two entries, and refreshParameters updates both.
      paramEdits_.push_back({b.key, edit});
      ++row;
    }
    // The stretch row below the last parameter keeps the rows packed at the top of the page.
    g->setRowStretch(row, 1);
    // Each page sits in a scroll area, because the parameter list can be taller than the panel.
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    TabModel->addTab(scroll, QString::fromUtf8(tabs[t]));
  }
  TabModel->setMinimumWidth(230);
  right->addWidget(TabModel, 1);

  auto* temp = new QHBoxLayout;
  LabelTemp = new QLabel(fullPanel_);
  sbTempUp = button("+", fullPanel_);
  sbTempDown = button("-", fullPanel_);
  temp->addWidget(LabelTemp, 1);
  temp->addWidget(sbTempUp);
  temp->addWidget(sbTempDown);
  right->addLayout(temp);

  auto* sliders = new QGridLayout;
  const char* names[5] = {"Vd", "Vg", "Vs", "Vb", "Charge"};
  // Pointers to the member pointers let the loop below store each new slider into its named field.
  QSlider** bars[5] = {&TrackBarVd, &TrackBarVg, &TrackBarVs, &TrackBarVb, &TrackBarVf};
  for (int k = 0; k < 5; ++k) {
    *bars[k] = slider(fullPanel_);
    sliders->addWidget(new QLabel(QString::fromUtf8(names[k]), fullPanel_), 0, k, Qt::AlignHCenter);
    sliders->addWidget(*bars[k], 1, k, Qt::AlignHCenter);
  }
  // Unlike the voltage sliders, Charge starts at position 0 and is not inverted. The label "0 e-
  // e--" under it marks its scale.
  TrackBarVf->setValue(0);
  TrackBarVf->setInvertedAppearance(false);
  sliders->addWidget(new QLabel(QStringLiteral("0 e- e--"), fullPanel_), 2, 4, Qt::AlignHCenter);
  right->addLayout(sliders);
  LabelIds = new QLabel(QStringLiteral("Ids="), fullPanel_);
  right->addWidget(LabelIds);
  middle->addWidget(fullPanel_);
  main->addLayout(middle, 1);

  // The run-control row replaces fullPanel_ when the form is small. It is hidden here, and
  // setSmall toggles it.
  smallPanel_ = new QWidget(this);
  auto* sm = new QHBoxLayout(smallPanel_);
  sm->setContentsMargins(0, 0, 0, 0);
  btnStartSimu = button("Start Simu", smallPanel_);
  btnPauseSimu = button("Pause Simulation", smallPanel_);
  btnStopSimu = button("Stop Simu", smallPanel_);
  CheckViewIds = new QCheckBox(QStringLiteral("View Ids on layout"), smallPanel_);
  sm->addWidget(btnStartSimu);
  sm->addWidget(btnPauseSimu);
  sm->addWidget(btnStopSimu);
  sm->addWidget(CheckViewIds);
  LabelRunIds = new QLabel(smallPanel_);
  sm->addWidget(LabelRunIds, 1);
  main->addWidget(smallPanel_);
  smallPanel_->hide();

  connect(sbNmos, &QPushButton::clicked, this, [this] { sbNmosClick(); });
  connect(sbPmos, &QPushButton::clicked, this, [this] { sbPmosClick(); });
  connect(ComboOpt, &QComboBox::activated, this, [this](int i) { ComboOptChange(i); });
  connect(ComboSize, &QComboBox::activated, this, [this](int i) { ComboSizeChange(i); });
  // Only Enter in the editable combo submits a typed size. Picking from the list goes through
  // activated instead.
  connect(ComboSize->lineEdit(), &QLineEdit::returnPressed, this, [this] { ComboSizeTyped(); });
  connect(btnCOmpute, &QPushButton::clicked, this, [this] {
    status("Draw Mos...");
    Draw();
  });
  connect(btnFit, &QPushButton::clicked, this, [this] { btnFitClick(); });
  connect(sbScaleBig, &QPushButton::clicked, this, [this] { scaleClick(1.5); });
  connect(sbScaleSmall, &QPushButton::clicked, this, [this] { scaleClick(1 / 1.5); });
  // Turning memory off discards every memorised curve. Fit and the scale buttons uncheck it, so
  // they clear it too.
  connect(sbTrace, &QPushButton::toggled, this, [this](bool on) {
    sbTrace->setToolTip(on ? QStringLiteral("Disable memory") : QStringLiteral("Enable memory"));
    if (!on) memory_.clear();
  });
  // The cross only changes how the plot is drawn, so a repaint is enough and nothing is
  // recomputed.
  connect(sbCross, &QPushButton::toggled, this, [this](bool) { PaintMos->update(); });
  connect(btnAddMeasure, &QPushButton::clicked, this, [this] { btnAddMeasureClick(); });
  connect(sbDump, &QPushButton::clicked, this, [this] { sbDumpClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(TabCurveMode, &QTabBar::currentChanged, this, [this](int i) { TabCurveModeChange(i); });
  connect(TabModel, &QTabWidget::currentChanged, this, [this](int i) { TabModelChange(i); });
  // All three range fields share fieldEntered and differ only in the MosViewer setter they pass.
  connect(EditVx, &QLineEdit::returnPressed, this, [this] { fieldEntered(EditVx, &MosViewer::setVx); });
  connect(EditStep, &QLineEdit::returnPressed, this, [this] { fieldEntered(EditStep, &MosViewer::setStep); });
  connect(EditParam, &QLineEdit::returnPressed, this, [this] { fieldEntered(EditParam, &MosViewer::setParam); });
  // stepTemperature returns the status text. UpdateOptions then refreshes the temperature label
  // before the curves are recomputed at the new temperature.
  connect(sbTempUp, &QPushButton::clicked, this, [this] {
    status(viewer_->stepTemperature(+1));
    UpdateOptions();
    Draw();
  });
  connect(sbTempDown, &QPushButton::clicked, this, [this] {
    status(viewer_->stepTemperature(-1));
    UpdateOptions();
    Draw();
  });
  // The four voltage sliders only move the operating point. They repaint the plot but do not
  // recompute the curve family.
  for (QSlider* s : {TrackBarVd, TrackBarVg, TrackBarVs, TrackBarVb})
    connect(s, &QSlider::valueChanged, this, [this](int) { TrackBarChange(); });
  connect(TrackBarVf, &QSlider::valueChanged, this, [this](int) { TrackBarVfChange(); });
  connect(btnStartSimu, &QPushButton::clicked, this, [this] {
    if (startLayoutRun) startLayoutRun();
  });
  connect(btnPauseSimu, &QPushButton::clicked, this, [this] {
    if (pauseLayoutRun) pauseLayoutRun();
  });
  // Stop halts a layout run that is in progress. Otherwise it acts like OK and closes the viewer.
  connect(btnStopSimu, &QPushButton::clicked, this, [this] {
    if (layoutRunning && layoutRunning()) {
      if (stopLayoutRun) stopLayoutRun();
    } else {
      btnOKClick();
    }
  });
  connect(CheckViewIds, &QCheckBox::toggled, this, [this](bool on) {
    if (viewIdsOnLayout) viewIdsOnLayout(on);
  });
  resize(1000, 640);
}

void TFormViewMos::status(const std::string& text) { ctx_.services.status.write(StatusMessage::Main, text); }

// Refills the size list for the given circuit. sizes_ and the combo entries stay index-aligned,
// which ComboSizeChange relies on.
void TFormViewMos::InitOptions(const ExtractedCircuit* circuit) {
  sizes_ = viewer_->sizeList(circuit);
  filling_ = true;
  ComboSize->clear();
  for (const MosSizeEntry& e : sizes_) ComboSize->addItem(qs(e.text));
  filling_ = false;
}

void TFormViewMos::Open(const ExtractedCircuit* circuit, Polarity p, int device) {
  setSmall(false);
  viewer_->db = &ctx_.db;
  // another technology brings its own viewer ranges
  if (ctx_.tech.technologyName != techName_ || ctx_.tech.vdd != techVdd_) {
    viewer_->resetRanges();
    techName_ = ctx_.tech.technologyName;
    techVdd_ = ctx_.tech.vdd;
  }
  InitOptions(circuit);
  // pick ends as the last entry matching both device and polarity, or stays 0 when there is none.
  // For example, device 3 with polarity N found at entries 2 and 5 gives pick = 5.
  int pick = 0;
  for (std::size_t i = 0; i < sizes_.size(); ++i)
    if (device > 0 && sizes_[i].device == device && sizes_[i].polarity == p) pick = static_cast<int>(i);
  // The entry is applied only if a device was asked for, the first entry belongs to a device, or
  // the viewer already shows one. Otherwise the viewer keeps its current size.
  if (!sizes_.empty() && (device > 0 || sizes_.front().device > 0 || viewer_->device > 0)) {
    ComboSize->setCurrentIndex(pick);
    viewer_->select(sizes_[static_cast<std::size_t>(pick)]);
  }
  UpdateOptions();
  show();
  raise();
  Draw();
}

// Open always switches to the full form first, so the small form is set afterwards.
void TFormViewMos::OpenSmall(const ExtractedCircuit* circuit) {
  Open(circuit);
  setSmall(true);
}

void TFormViewMos::setSmall(bool small) {
  small_ = small;
  fullPanel_->setVisible(!small);
  smallPanel_->setVisible(small);
  CheckViewIds->setVisible(small && viewIdsOnLayout != nullptr);
  for (QWidget* w : std::initializer_list<QWidget*>{btnAddMeasure, sbDump, sbTrace, sbCross}) w->setVisible(!small);
  // the small form leaves the animated layout visible
  for (QWidget* w : std::initializer_list<QWidget*>{btnFit, sbScaleBig, sbScaleSmall}) w->setVisible(!small);
  PaintMos->setMinimumSize(small ? QSize(380, 230) : QSize(560, 380));
  // The layout is activated so that minimumSizeHint already reflects the hidden panel before the
  // small form is resized to at least 640x400.
  layout()->activate();
  if (small) resize(minimumSizeHint().expandedTo(QSize(640, 400)));
}

// Setting the tab and combo indices from code emits currentChanged. filling_ makes
// TabCurveModeChange and TabModelChange ignore that, which would otherwise clear memory and redraw
// during a refresh.
void TFormViewMos::UpdateOptions() {
  MosViewer& v = *viewer_;
  filling_ = true;
  setWindowTitle(qs(v.caption()));
  sbNmos->setChecked(v.polarity == Polarity::N);
  sbPmos->setChecked(v.polarity == Polarity::P);
  // Besides the checked state, the active polarity button is underlined.
  QFont fn = sbNmos->font(), fp = sbPmos->font();
  fn.setUnderline(v.polarity == Polarity::N);
  fp.setUnderline(v.polarity == Polarity::P);
  sbNmos->setFont(fn);
  sbPmos->setFont(fp);
  ComboOpt->setCurrentIndex(v.variant);
  TabCurveMode->setCurrentIndex(static_cast<int>(v.mode) - 1);
  TabModel->setCurrentIndex(static_cast<int>(v.models.level));
  filling_ = false;
  // These two refreshes only set text, so they run after filling_ is lowered.
  refreshFields();
  refreshParameters();
}

void TFormViewMos::refreshFields() {
  const MosCurveMode m = viewer_->mode;
  LabelVx->setText(QString::fromUtf8(MosViewer::vxLabel(m)));
  LabelStep->setText(QString::fromUtf8(MosViewer::stepLabel(m)));
  LabelParam->setText(QString::fromUtf8(MosViewer::paramLabel(m)));
  EditVx->setText(qs(viewer_->vxText()));
  EditStep->setText(qs(viewer_->stepText()));
  EditParam->setText(qs(viewer_->paramText()));
  // Capacitance mode has no step value, so its label and field are hidden.
  const bool step = m != MosCurveMode::Capacitance;
  LabelStep->setVisible(step);
  EditStep->setVisible(step);
}

void TFormViewMos::refreshParameters() {
  for (auto& [key, edit] : paramEdits_) {
    edit->setText(qs(viewer_->parameterText(key)));
    // The cursor goes back to 0 so that the start of a long value stays visible in the 100-pixel
    // read-only edit.
    edit->setCursorPosition(0);
  }
  LabelTemp->setText(qs("Temperature " + F(ctx_.tech.temperature, 1, 0) + " \xB0" "C"));
}

// Recomputes the family. With memory on, each draw appends its curves to memory_, relabelled with
// the last parameter change if there is one, so memory_ grows on every Draw until memory is turned
// off or the curve mode changes.
void TFormViewMos::Draw() {
  family_ = viewer_->compute();
  if (sbTrace->isChecked()) {
    // kept curves carry the value of the parameter changed since
    for (MosCurve c : family_.curves) {
      if (!lastChange_.empty()) c.label = lastChange_;
      memory_.push_back(std::move(c));
    }
  }
  LabelIds->setText(qs(family_.readoutText));
  PaintMos->update();
}

// With memory on, memory_ replaces the current curves. It already contains them, because Draw
// appended them. scale_ 0, as left by Fit, is passed unchanged.
void TFormViewMos::FormPaint(Surface& s) {
  MosFamily shown = family_;
  if (sbTrace->isChecked() && !memory_.empty()) {
    shown.curves.clear();
    for (const MosCurve& c : memory_) shown.curves.push_back(c);
  }
  MosPlotOptions o;
  o.currentScale = scale_;
  o.cross = sbCross->isChecked();
  o.measured = measured_.loaded ? &measured_ : nullptr;
  o.operating = showOperating_ ? &operating_ : nullptr;
  DrawMosFamily(s, shown, o);
}

// Called with a point from the layout run. The text goes to both labels so that it shows in
// whichever panel is visible.
void TFormViewMos::showRunPoint(const MosOperatingPoint& o) {
  operating_ = o;
  showOperating_ = true;
  const std::string text = o.charge.empty() ? o.label : o.label + o.charge;
  LabelRunIds->setText(qs(text));
  LabelIds->setText(qs(text));
  PaintMos->update();
}

void TFormViewMos::sbNmosClick() {
  viewer_->polarity = Polarity::N;
  status("Change to nMOS");
  UpdateOptions();
  Draw();
}

void TFormViewMos::sbPmosClick() {
  viewer_->polarity = Polarity::P;
  status("Change to pMOS");
  UpdateOptions();
  Draw();
}

void TFormViewMos::TabCurveModeChange(int index) {
  if (filling_ || index < 0) return;
  // Memorised curves of the previous mode are dropped before the fields switch to the new mode's
  // ranges.
  viewer_->mode = static_cast<MosCurveMode>(index + 1);
  memory_.clear();
  status("Change the curve mode...");
  refreshFields();
  Draw();
}

void TFormViewMos::TabModelChange(int index) {
  if (filling_ || index < 0) return;
  static const char* said[3] = {"Select model level 1", "Select model level 3", "Select BSIM4 model"};
  viewer_->models.level = static_cast<MosModelLevel>(index);
  // said is indexed by the tab index, which is 0 to 2 for the three model tabs.
  status(said[index]);
  if (modelChanged) modelChanged(viewer_->models.level);
  Draw();
}

void TFormViewMos::ComboOptChange(int index) {
  if (filling_ || index < 0) return;
  // The variant is the combo index, in the order of the four entries added in build.
  viewer_->variant = index;
  UpdateOptions();
  Draw();
}

void TFormViewMos::ComboSizeChange(int index) {
  // The bounds check keeps the index inside sizes_. Only entries tied to a device are highlighted
  // in the layout.
  if (filling_ || index < 0 || index >= static_cast<int>(sizes_.size())) return;
  const MosSizeEntry& e = sizes_[static_cast<std::size_t>(index)];
  viewer_->select(e);
  if (e.device > 0 && highlightDevice) highlightDevice(e.polarity, e.device);
  UpdateOptions();
  Draw();
}

// typedSize parses the text and reports through ok. If it is accepted and not already listed, the
// text is added as a new entry that holds the viewer's resulting W and L in lambda and no device.
void TFormViewMos::ComboSizeTyped() {
  bool ok = false;
  status(viewer_->typedSize(cp(ComboSize->currentText()), ok));
  if (!ok) return;
  const QString text = ComboSize->currentText();
  if (ComboSize->findText(text) < 0) {
    MosSizeEntry e;
    e.text = cp(text);
    e.wLambda = viewer_->wLambda;
    e.lLambda = viewer_->lLambda;
    sizes_.push_back(e);
    filling_ = true;
    ComboSize->addItem(text);
    filling_ = false;
  }
  UpdateOptions();
  Draw();
}

// The fields are refreshed even when the setter rejects the text, so the edit shows the value the
// viewer kept. The plot is recomputed only on success.
void TFormViewMos::fieldEntered(QLineEdit* edit, std::string (MosViewer::*set)(std::string_view, bool&)) {
  bool ok = false;
  status((viewer_.get()->*set)(cp(edit->text()), ok));
  refreshFields();
  if (ok) Draw();
}

void TFormViewMos::parameterClick(const char* key, int direction) {
  bool changed = false;
  const std::string said = viewer_->stepParameter(key, direction, changed);
  status(said);
  if (!changed) return;
  // lastChange_ is updated only when a step actually changed a value. Draw uses it as the label of
  // memorised curves.
  lastChange_ = said;
  refreshParameters();
  Draw();
}

void TFormViewMos::btnAddMeasureClick() {
  // The button toggles: with a measurement loaded, a click discards it and restores the "Add
  // Measure" caption.
  if (measured_.loaded) {
    measured_ = MosMeasurement{};
    btnAddMeasure->setText(QStringLiteral("Add Measure"));
    PaintMos->update();
    return;
  }
  auto path = ctx_.services.dialogs.openFileName("Add Measure", "Measurement files (*.MES *.mes);;All files (*)");
  // A cancelled or empty file choice leaves everything unchanged.
  if (!path || path->empty()) return;
  std::string said;
  const bool read = viewer_->readMes(*path, measured_, said);
  status(said);
  if (!read || !measured_.loaded) return;
  // When the file carried a size, an entry "W=…, L=…" is added once, holding the viewer's W and L
  // in lambda. setCurrentIndex does not emit activated, so ComboSizeChange does not run for it.
  if (measured_.sizeRead) {
    const std::string text = "W=" + F(measured_.wUm, 1, 2) + "\xB5m, L=" + F(measured_.lUm, 1, 2) + "\xB5m";
    if (ComboSize->findText(qs(text)) < 0) {
      MosSizeEntry e;
      e.text = text;
      e.wLambda = viewer_->wLambda;
      e.lLambda = viewer_->lLambda;
      sizes_.push_back(e);
      filling_ = true;
      ComboSize->addItem(qs(text));
      filling_ = false;
    }
    ComboSize->setCurrentIndex(ComboSize->findText(qs(text)));
  }
  btnAddMeasure->setText(QStringLiteral("Remove Meas."));
  UpdateOptions();
  Draw();
}

void TFormViewMos::sbDumpClick() {
  const std::string name = viewer_->mesFileName();
  status("Dump to measurement file " + name + "...");
  // writeMes returns an empty string on success. Any other text is shown as the status.
  const std::string why = viewer_->writeMes(name, ctx_.services.clock);
  if (!why.empty()) status(why);
}

void TFormViewMos::btnFitClick() {
  // Unchecking memory emits toggled, which clears memory_. scale_ 0 then marks the scale as unset
  // for scaleClick.
  sbTrace->setChecked(false);
  scale_ = 0;
  Draw();
}

void TFormViewMos::scaleClick(double factor) {
  sbTrace->setChecked(false);
  // An unset scale (≤ 0) is first derived from the family and the plot height minus 70, at least
  // 1. I+ then multiplies it by 1.5 and I− by 1/1.5, so two presses of I+ give 2.25 times the
  // derived scale.
  if (scale_ <= 0) scale_ = mosCurrentScale(family_, std::max(1, PaintMos->height() - 70));
  scale_ *= factor;
  PaintMos->update();
}

void TFormViewMos::TrackBarChange() {
  operating_ = viewer_->operatingPoint(TrackBarVd->value(), TrackBarVg->value(), TrackBarVs->value(),
                                       TrackBarVb->value());
  showOperating_ = true;
  status(operating_.status);
  LabelIds->setText(qs(operating_.label));
  PaintMos->update();
}

void TFormViewMos::TrackBarVfChange() {
  MosViewer& v = *viewer_;
  // Acts only when the viewer has a floating-gate box numbered from 1 to boxCount. The box value
  // becomes 100 × position, so position 3 stores 300.
  if (v.floatingGateBox <= 0 || v.floatingGateBox > ctx_.db.boxCount()) return;
  ctx_.db.box(v.floatingGateBox).value = 100 * TrackBarVf->value();
  // The stored charges are cleared so the next Draw reads the new box value.
  v.models.clearCharges();  // the model keeps the charge it read last
  Draw();
}

void TFormViewMos::btnOKClick() {
  status("Close MOS viewer");
  close();
  if (closed) closed();
}

void TFormViewMos::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  if (t == QStringLiteral("m") || t == QStringLiteral("M") || t == QStringLiteral("t") || t == QStringLiteral("T")) {
    // m sets the corner factor to 0.8, M to 1.2, and t or T to 1.0, then redraws. None of these
    // keys reach QDialog.
    viewer_->models.CornerFactor = t == QStringLiteral("m") ? 0.8 : t == QStringLiteral("M") ? 1.2 : 1.0;
    Draw();
    return;
  }
  // Escape stops a running layout simulation and notifies the owner. It returns before
  // QDialog::keyPressEvent, so the dialog's own Escape handling is not applied here.
  if (e->key() == Qt::Key_Escape) {
    if (layoutRunning && layoutRunning() && stopLayoutRun) stopLayoutRun();
    if (closed) closed();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace quill
