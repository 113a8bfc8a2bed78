/*
 * Builds the non-modal spectrum dialog that records the evaluation node's waveform during a
 * simulation run and shows its FFT. prepareRun attaches the sample store to a recorder that the
 * dialog owns and installs on the engine; runEnded takes it back. The More button and the combo
 * boxes ask the simulation window for more, recompute the spectrum from the stored samples and
 * redraw. UpdateFft redraws into the paint area's surface, clearing it first unless Memo is
 * checked, then refills the time and frequency tables. The paint area copies that surface to the
 * screen and asks for a full redraw on every resize.
 */
#include "sim/ui/D_Fft.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/AppContext.h"
#include "platform/Cp1252.h"
#include "sim/SimulWindow.h"

namespace quill {

namespace {
// Turns CP1252 text from the core into a QString by way of UTF-8.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }
// Point counts indexed by ComboFFT's current index; callers clamp the index to 0..4, so an empty
// combo (index -1) selects 256.
constexpr int kSizes[] = {256, 512, 1024, 2048, 4096};

// One table row per entry, with column 0 from a and column 1 from b; an empty vector leaves zero
// rows, and setItem hands each new item to the table in place of the old one.
void fillTable(QTableWidget* t, const std::vector<FftRow>& rows) {
  t->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    t->setItem(i, 0, new QTableWidgetItem(q(rows[static_cast<std::size_t>(i)].a)));
    t->setItem(i, 1, new QTableWidgetItem(q(rows[static_cast<std::size_t>(i)].b)));
  }
}
}  // namespace

FftPaintArea::FftPaintArea(TFormFFT& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("PaintFFT"));
  setMinimumSize(400, 250);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The widget paints its whole area itself, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void FftPaintArea::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // The white fill covers any area not reached by the surface image, such as just after a resize.
  p.fillRect(e->rect(), Qt::white);
  p.drawImage(0, 0, surface_.image());
}

void FftPaintArea::resizeEvent(QResizeEvent*) {
  // The surface starts at 1x1 and is reallocated white at the widget's size here; UpdateFft(true)
  // then draws the spectrum into it.
  surface_.resize(width(), height(), 0xFFFFFF);
  form_.UpdateFft(true);
}

// A tool window kept on top and not modal, so the simulation window stays usable; build() must
// come before UpdateFreqStep, which reads ComboFFT and writes Status1.
TFormFFT::TFormFFT(SimulationWindow& simulation, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), sim_(simulation),
      store_(std::make_unique<FftSampleStore>()), spectrum_(std::make_unique<FftSpectrum>()) {
  setObjectName(QStringLiteral("TFormFFT"));
  setWindowTitle(QStringLiteral("Fast Fourier Transform"));
  setModal(false);
  build();
  store_->InitFFT();
  UpdateFreqStep();
}

TFormFFT::~TFormFFT() = default;

bool TFormFFT::memo() const { return sbMemo->isChecked(); }

void TFormFFT::build() {
  auto* top = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  // Adds a bar button; an empty hint leaves no tooltip, and only Memo is made checkable, which is
  // what memo() reads.
  auto button = [&](const char* name, const char* text, const char* hint, bool toggle = false) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromUtf8(name));
    if (hint[0]) b->setToolTip(QString::fromUtf8(hint));
    b->setCheckable(toggle);
    bar->addWidget(b);
    return b;
  };
  ComboFFT = new QComboBox(this);
  ComboFFT->setObjectName(QStringLiteral("ComboFFT"));
  // the last entry's caption is the window's own; it selects 4096 points
  for (const char* t : {"256 points", "512 points", "1024 points", "2048 points", "5096 points"}) ComboFFT->addItem(QString::fromUtf8(t));
  // Index 2 selects 1024 points in kSizes.
  ComboFFT->setCurrentIndex(2);
  bar->addWidget(ComboFFT);
  ComboEval = new QComboBox(this);
  ComboEval->setObjectName(QStringLiteral("ComboEval"));
  bar->addWidget(ComboEval);
  CheckMax = new QCheckBox(QStringLiteral("Max"), this);
  CheckMax->setObjectName(QStringLiteral("CheckMax"));
  CheckMax->setChecked(true);
  bar->addWidget(CheckMax);
  sbLinY = button("sbLinY", "Lin Y", "");
  sbLogY = button("sbLogY", "Log Y", "");
  sbLinX = button("sbLinX", "Lin X", "");
  sbLogX = button("sbLogX", "Log X", "");
  sbScaleSmall = button("sbScaleSmall", "Y+", "Larger Y Scale");
  sbScaleBig = button("sbScaleBig", "Y-", "Smaller Y Scale");
  sbFScaleSmall = button("sbFScaleSmall", "F-", "Smaller X scale");
  sbFScaleLarge = button("sbFScaleLarge", "F+", "Larger X Scale");
  sbSonLigne = button("sbSonLigne", "Line", "");
  sbSonBarre = button("sbSonBarre", "Bars", "");
  sbMemo = button("sbMemo", "Memo", "Memorize Spectrum", true);
  sbDraw = button("sbDraw", "Draw", "");
  sbMore = button("sbMore", "More", "Find local maximum");
  sbClear = button("sbClear", "Clear", "Clear Spectral Data");
  sbClose = button("sbClose", "Back to Simulation", "");
  bar->addStretch();
  top->addLayout(bar);

  auto* tabs = new QTabWidget(this);
  PaintFFT = new FftPaintArea(*this, tabs);
  tabs->addTab(PaintFFT, QStringLiteral("Parameters"));
  StringTime = new QTableWidget(0, 2, tabs);
  StringTime->setObjectName(QStringLiteral("StringTime"));
  StringTime->setHorizontalHeaderLabels({QStringLiteral("Time(ps)"), QStringLiteral("V")});
  tabs->addTab(StringTime, QStringLiteral("Time"));
  StringFFT = new QTableWidget(0, 2, tabs);
  StringFFT->setObjectName(QStringLiteral("StringFFT"));
  StringFFT->setHorizontalHeaderLabels({QStringLiteral("F(MHz)"), QStringLiteral("V")});
  tabs->addTab(StringFFT, QStringLiteral("Freq"));
  top->addWidget(tabs, 1);
  auto* status = new QHBoxLayout();
  Status0 = new QLabel(this);
  Status1 = new QLabel(this);
  status->addWidget(Status0, 1);
  status->addWidget(Status1, 1);
  top->addLayout(status);
  resize(900, 560);

  // Every view button changes view_ and then redraws with a cleared surface, so a memorised
  // drawing is dropped by such changes.
  auto redraw = [this] { UpdateFft(true); };
  connect(sbLogX, &QPushButton::clicked, this, [this, redraw] { view_.logX = true; redraw(); });
  connect(sbLinX, &QPushButton::clicked, this, [this, redraw] { view_.logX = false; redraw(); });
  connect(sbLogY, &QPushButton::clicked, this, [this, redraw] { view_.logY = true; redraw(); });
  connect(sbLinY, &QPushButton::clicked, this, [this, redraw] { view_.logY = false; redraw(); });
  connect(sbSonLigne, &QPushButton::clicked, this, [this, redraw] { view_.bars = false; redraw(); });
  connect(sbSonBarre, &QPushButton::clicked, this, [this, redraw] { view_.bars = true; redraw(); });
  // yZoom is scaled by 1.5 per click; two Y+ clicks give 2.25 times the first scale.
  connect(sbScaleSmall, &QPushButton::clicked, this, [this, redraw] { view_.yZoom *= 1.5; redraw(); });
  connect(sbScaleBig, &QPushButton::clicked, this, [this, redraw] { view_.yZoom /= 1.5; redraw(); });
  connect(sbFScaleSmall, &QPushButton::clicked, this, [this, redraw] { view_.smallerXScale(); redraw(); });
  connect(sbFScaleLarge, &QPushButton::clicked, this, [this, redraw] { view_.largerXScale(); redraw(); });
  connect(sbDraw, &QPushButton::clicked, this, redraw);
  connect(CheckMax, &QCheckBox::clicked, this, redraw);
  // Clear only whitens the surface; store and spectrum keep their data, so Draw brings the
  // spectrum back.
  connect(sbClear, &QPushButton::clicked, this, [this] {
    PaintFFT->surface().resize(PaintFFT->width(), PaintFFT->height(), 0xFFFFFF);
    PaintFFT->update();
  });
  connect(sbClose, &QPushButton::clicked, this, &QDialog::close);
  connect(sbMore, &QPushButton::clicked, this, [this] { more(); });
  // filling_ blocks this while UpdateOptions refills the combos; a new point count updates df
  // before the data is fetched and transformed again.
  connect(ComboFFT, &QComboBox::currentIndexChanged, this, [this](int) {
    if (filling_) return;
    UpdateFreqStep();
    more();
  });
  // Item -1 comes from clear() during a refill; otherwise the simulation window learns the new
  // node before its data is fetched.
  connect(ComboEval, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (filling_ || item < 0) return;
    sim_.ComboEvalChange(item);
    more();
    setWindowTitle(QStringLiteral("Selected node: ") + ComboEval->currentText());
  });
}

// ComputeFFT reads the store only after the simulation window's sbMoreClick has run;
// UpdateFft(false) keeps the earlier drawing when Memo is checked.
void TFormFFT::more() {
  sim_.sbMoreClick();
  ComputeFFT();
  UpdateFft(false);
}

// Called before the engine runs: copies dt and vdd, attaches the store to recorder_ for the
// engine's frequency node with a decimation from tsim, dt and the point count, and gives the
// engine a pointer to recorder_, which lives in this dialog.
void TFormFFT::prepareRun(SimulationEngine& engine) {
  dt_ = engine.settings.dt;
  view_.vdd = sim_.context().tech.vdd;
  const int n = kSizes[std::clamp(ComboFFT->currentIndex(), 0, 4)];
  store_->attach(recorder_, engine.frequencyNode, fftDecimation(engine.settings.tsim, engine.settings.dt, n));
  engine.setRecorder(&recorder_);
  engine_ = &engine;
  UpdateFreqStep();
}

// Removes the engine's pointer to recorder_; a second call does nothing because engine_ is already
// null.
void TFormFFT::runEnded() {
  if (engine_) engine_->setRecorder(nullptr);
  engine_ = nullptr;
}

// df depends on the store's decimation, so it is recomputed after prepareRun and whenever the
// point count changes; before any run dt_ is 0.
void TFormFFT::UpdateFreqStep() {
  view_.points = kSizes[std::clamp(ComboFFT->currentIndex(), 0, 4)];
  view_.df = fftFrequencyStep(store_->decimation(), view_.points, dt_);
  Status1->setText(q(fftStepText(store_->count(), view_.df)));
}

void TFormFFT::UpdateOptions() {
  SimulationEngine& e = sim_.engine();
  const ExtractedCircuit& c = e.circuit();
  const int node = e.frequencyNode;
  // Node numbers outside 1..highestNode, such as 0 or -1, give "unknown" and the no-signal title.
  const bool known = node >= 1 && node <= c.highestNode();
  view_.node = known ? c.nodes[static_cast<std::size_t>(node)].name : std::string("unknown");
  setWindowTitle(known ? QStringLiteral("Fast Fourier Transform of ") + q(view_.node)
                       : QStringLiteral("FFT (no signal selected)"));
  Status0->setText(q(fftSignalText(view_.node)));
  Status1->setText(QString::number(store_->count()) + QStringLiteral(" points"));
  // filling_ keeps the signals from clear, addItem and setCurrentIndex from calling
  // ComboEvalChange or more().
  filling_ = true;
  ComboEval->clear();
  for (const std::string& s : sim_.nodeItems()) ComboEval->addItem(q(s));
  ComboEval->setCurrentIndex(sim_.evalItem);
  filling_ = false;
}

// Hands the spectrum the stored samples, their count and the selected point count.
void TFormFFT::ComputeFFT() { spectrum_->ComputeFFT(store_->data(), store_->count(), view_.points); }

void TFormFFT::DrawFFTData() {
  // The Max box is read at each draw, so its state applies to every later redraw.
  view_.showMax = CheckMax->isChecked();
  quill::DrawFFTData(PaintFFT->surface(), view_, *spectrum_);
  PaintFFT->update();
}

void TFormFFT::DumpTimeData() { fillTable(StringTime, quill::DumpTimeData(*store_, dt_)); }

void TFormFFT::DumpFreqData() { fillTable(StringFFT, quill::DumpFreqData(*spectrum_, view_.df)); }

void TFormFFT::UpdateFft(bool clear) {
  // UpdateFft can be reached from a resize before build() has set PaintFFT.
  if (!PaintFFT) return;
  // With Memo checked and clear false, the old drawing stays and the new spectrum is painted over
  // it.
  if (clear || !memo()) PaintFFT->surface().resize(PaintFFT->width(), PaintFFT->height(), 0xFFFFFF);
  DrawFFTData();
  DumpTimeData();
  DumpFreqData();
}

}  // namespace quill
