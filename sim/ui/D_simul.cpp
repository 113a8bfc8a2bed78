/*
 * Gives the simulation window its Qt side: it builds the dialog's controls, forwards their
 * changes, the mouse and the keys to the Qt-free SimulationWindow logic, and shows the plot that
 * the logic draws. The logic draws through SimulSurface into the paint area's QtSurface image, and
 * each call adds to a dirty rectangle; plotChanged takes that rectangle and asks Qt to repaint
 * only it, and paintEvent then copies just the exposed part of the image. UpdateControls pulls the
 * logic's state into the widgets with updating_ set, so the guarded handlers do not send those
 * programmatic changes back to the logic. clearUpperVectorState follows the calls into Qt that are
 * made while a run goes.
 */
#include "sim/ui/D_simul.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Cp1252.h"
#include "platform/ui/QtDebugWindow.h"

namespace quill {

namespace {
// The logic keeps its strings in cp1252, so every text shown goes through this conversion, and
// typed text goes back through utf8ToCp1252.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }
}  // namespace

// ------------------------------------------------------------- vector state

void clearUpperVectorState() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  // The CPU is asked once, on the first call. vzeroupper is only issued when AVX exists, because a
  // CPU without AVX cannot execute that instruction.
  static const bool avx = __builtin_cpu_supports("avx");
  // this code is built for SSE: no 256-bit value is live here
  if (avx) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

// Hands over the rectangle gathered so far and resets it, so a second call with nothing drawn in
// between returns an empty QRect.
QRect SimulSurface::takeDirty() {
  const QRect r = dirty_;
  dirty_ = QRect();
  return r;
}

// Turns the half-open box into QRect's inclusive corners, and takes min/max so that reversed
// corners work too. For example, touch(10,20,13,22) adds the rectangle from (10,20) to (12,21),
// which is 3 by 2 pixels.
void SimulSurface::touch(int x1, int y1, int x2, int y2) {
  dirty_ |= QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

void SimulSurface::fillRect(int x1, int y1, int x2, int y2, Colour c) {
  s_.fillRect(x1, y1, x2, y2, c);
  touch(x1, y1, x2, y2);
  clearUpperVectorState();
}

void SimulSurface::fillPattern(int x1, int y1, int x2, int y2, const Pattern8& p, Colour c) {
  s_.fillPattern(x1, y1, x2, y2, p, c);
  touch(x1, y1, x2, y2);
  clearUpperVectorState();
}

void SimulSurface::outlineRect(int x1, int y1, int x2, int y2, Colour c) {
  s_.outlineRect(x1, y1, x2, y2, c);
  touch(x1, y1, x2, y2);
  clearUpperVectorState();
}

// A line's end points are both drawn, so the +1 makes the half-open box include them. For example,
// line(5,5,2,8) touches (2,5,6,9), which is QRect (2,5) to (5,8).
void SimulSurface::line(int x1, int y1, int x2, int y2, Colour c, bool dotted) {
  s_.line(x1, y1, x2, y2, c, dotted);
  touch(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
  clearUpperVectorState();
}

void SimulSurface::setPixel(int x, int y, Colour c) {
  s_.setPixel(x, y, c);
  touch(x, y, x + 1, y + 1);
  clearUpperVectorState();
}

// The text is drawn first. The dirty box is then widened by two pixels past the measured width,
// and that measurement is itself a call into Qt.
void SimulSurface::text(int x, int y, std::string_view text, const TextStyle& style) {
  s_.text(x, y, text, style);
  // a generous box: the font's height is not asked for on every text
  touch(x, y, x + s_.textWidth(text, style) + 2, y + 3 * style.pointSize);
  clearUpperVectorState();
}

// Measuring the text goes into Qt's font code too, so even this const query clears the vector
// state afterwards.
int SimulSurface::textWidth(std::string_view text, const TextStyle& style) const {
  const int w = s_.textWidth(text, style);
  clearUpperVectorState();
  return w;
}

// ------------------------------------------------------------- paint area

SimulPaintArea::SimulPaintArea(TFormSimul& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("DrawSimu"));
  // Mouse tracking delivers moves with no button held, so the logic sees hovering as well as
  // drags.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // No background erase is needed, because paintEvent paints every exposed pixel, either from the
  // image or in black.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Only the exposed rectangle is copied, at the same position. Together with plotChanged's
// update(r), a repaint during a run copies only what was drawn.
void SimulPaintArea::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QImage& img = surface_.image();
  const QRect exposed = e->rect();
  p.drawImage(exposed.topLeft(), img, exposed);
  // the part of the area the picture does not cover yet (between a resize and its redraw)
  const QRegion rest = QRegion(exposed) - QRegion(img.rect());
  for (const QRect& r : rest) p.fillRect(r, Qt::black);
  clearUpperVectorState();
}

// The surface is not resized here; the logic gets the new size and decides what follows.
void SimulPaintArea::resizeEvent(QResizeEvent*) { form_.logic().resize(width(), height()); }

// Only the left button is passed on for press and release, while moves are passed on whatever
// buttons are held.
void SimulPaintArea::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) form_.logic().mousePress(e->pos().x(), e->pos().y());
}

void SimulPaintArea::mouseMoveEvent(QMouseEvent* e) { form_.logic().mouseMove(e->pos().x(), e->pos().y()); }

void SimulPaintArea::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) form_.logic().mouseRelease(e->pos().x(), e->pos().y());
}

// ------------------------------------------------------------- the window

TFormSimul::TFormSimul(SimulationWindow& logic, Services& services, QWidget* parent)
    : QDialog(parent), logic_(logic), services_(services), printer_(std::make_unique<QPrinter>()) {
  // build must come before connectControls, since the connections need the widgets. UpdateControls
  // then fills the widgets from the logic with the guard set, and the FFT window is made last on
  // the same logic.
  build();
  connectControls();
  UpdateControls();
  fft_ = std::make_unique<TFormFFT>(logic_, this);
}

TFormSimul::~TFormSimul() = default;

void TFormSimul::build() {
  setObjectName(QStringLiteral("FormSimul"));
  setWindowTitle(QStringLiteral("Simulation"));
  setSizeGripEnabled(true);
  auto* top = new QVBoxLayout(this);
  SimulMode = new QTabBar(this);
  SimulMode->setObjectName(QStringLiteral("SimulMode"));
  // Each entry of kModeTabs becomes one tab, so a tab's index is the value that UpdateControls
  // takes from l.tab().
  for (const char* t : kModeTabs) SimulMode->addTab(QString::fromLatin1(t));
  top->addWidget(SimulMode);
  auto* row = new QHBoxLayout;
  top->addLayout(row, 1);
  DrawSimu = new SimulPaintArea(*this, this);
  row->addWidget(DrawSimu, 1);

  auto* sideWidget = new QWidget(this);
  // The side panel keeps a fixed width, so a resize goes entirely to the plot area, which has the
  // stretch.
  sideWidget->setFixedWidth(210);
  auto* side = new QVBoxLayout(sideWidget);
  side->setContentsMargins(0, 0, 0, 0);
  row->addWidget(sideWidget);
  // The lambda is generic and returns its argument with its own type, so the result can be
  // assigned straight to the typed member pointers.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  auto combo = [&](const char* name) { return named(new QComboBox(this), name); };
  auto check = [&](const char* name, const char* text) { return named(new QCheckBox(QString::fromLatin1(text), this), name); };

  GroupDelay = named(new QGroupBox(this), "GroupDelay");
  auto* gd = new QVBoxLayout(GroupDelay);
  LabelStartAndTrig = named(new QLabel(this), "LabelStartAndTrig");
  ComboStart = combo("ComboStart");
  ComboListI = combo("ComboListI");
  EditTrigger = named(new QLineEdit(this), "EditTrigger");
  LabelStopNode = named(new QLabel(this), "LabelStopNode");
  ComboStop = combo("ComboStop");
  ComboCurrent = combo("ComboCurrent");
  ComboFreq = combo("ComboFreq");
  CheckGainAndIss = check("CheckGainAndIss", "Bus value");
  CheckDelayAndIdd = check("CheckDelayAndIdd", "delay");
  CheckLog = check("CheckLog", "log");
  CheckSlope = check("CheckSlope", "Slope");
  CheckHysteresis = check("CheckHysteresis", "Hysteresis");
  // All the mode-dependent controls share one layout, and UpdateControls shows only those that the
  // current mode uses.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelStartAndTrig, ComboStart, ComboListI, EditTrigger, LabelStopNode,
                                                    ComboStop, ComboCurrent, ComboFreq, CheckGainAndIss,
                                                    CheckDelayAndIdd, CheckLog, CheckSlope, CheckHysteresis})
    gd->addWidget(w);
  side->addWidget(GroupDelay);

  GroupCtk = named(new QGroupBox(QStringLiteral("Evaluation"), this), "GroupCtk");
  auto* gc = new QVBoxLayout(GroupCtk);
  ComboEval = combo("ComboEval");
  // The placeholder is seen when the index is -1, which UpdateControls sets while no nodes are
  // assigned.
  ComboEval->setPlaceholderText(QStringLiteral("Node"));
  CheckMinMax = check("CheckMinMax", "min/max/av");
  CheckFreq = check("CheckFreq", "frequency");
  sbFft = named(new QPushButton(QStringLiteral("FFT"), this), "sbFft");
  for (QWidget* w : std::initializer_list<QWidget*>{ComboEval, CheckMinMax, CheckFreq, sbFft}) gc->addWidget(w);
  side->addWidget(GroupCtk);

  GroupStep = named(new QGroupBox(this), "GroupStep");
  auto* gs = new QVBoxLayout(GroupStep);
  EditDt = named(new QLineEdit(this), "EditDt");
  gs->addWidget(EditDt);
  // measurements count from this time on, past the start-up
  LabelSettle = named(new QLabel(QStringLiteral("Settle(ns)"), this), "LabelSettle");
  EditSettle = named(new QLineEdit(this), "EditSettle");
  EditSettle->setToolTip(QStringLiteral("Delays, frequency, extremes and power count from this time (ns)"));
  gs->addWidget(LabelSettle);
  gs->addWidget(EditSettle);
  side->addWidget(GroupStep);

  GroupTimeScale = named(new QGroupBox(this), "GroupTimeScale");
  auto* gt = new QVBoxLayout(GroupTimeScale);
  ComboTime = combo("ComboTime");
  ComboXScale = combo("ComboXScale");
  ComboEye = combo("ComboEye");
  for (QWidget* w : std::initializer_list<QWidget*>{ComboTime, ComboXScale, ComboEye}) gt->addWidget(w);
  side->addWidget(GroupTimeScale);

  LabelWatts = named(new QLabel(QStringLiteral("Power: "), this), "LabelWatts");
  LabelWattsR = named(new QLabel(QStringLiteral("PowerR: "), this), "LabelWattsR");
  side->addWidget(LabelWatts);
  side->addWidget(LabelWattsR);

  auto button = [&](const char* name, const char* text) {
    return named(new QPushButton(QString::fromLatin1(text), this), name);
  };
  auto* zoom = new QHBoxLayout;
  sbVup = button("sbVup", "V x1.5");
  sbVDown = button("sbVDown", "V /1.5");
  sbVup->setToolTip(QStringLiteral("Larger voltage range"));
  sbVDown->setToolTip(QStringLiteral("Smaller voltage range"));
  zoom->addWidget(sbVup);
  zoom->addWidget(sbVDown);
  side->addLayout(zoom);
  auto* buttons = new QGridLayout;
  btnReset = button("btnReset", "Reset");
  sbMore = button("sbMore", "More");
  sbPrint = button("sbPrint", "Print");
  sbTrace = button("sbTrace", "Memory");
  // Memory is a toggle whose state mirrors the logic's memory flag: it is set from it in
  // UpdateControls and sent back through toggled.
  sbTrace->setCheckable(true);
  sbDebug = button("sbDebug", "Debug");
  btnClose = button("btnClose", "Close");
  buttons->addWidget(btnReset, 0, 0);
  buttons->addWidget(sbMore, 0, 1);
  buttons->addWidget(sbPrint, 1, 0);
  buttons->addWidget(sbTrace, 1, 1);
  buttons->addWidget(sbDebug, 2, 0);
  buttons->addWidget(btnClose, 2, 1);
  side->addLayout(buttons);
  side->addStretch(1);
  // With autoDefault off, Enter in one of the line edits does not press a button of the dialog.
  for (QPushButton* b : {btnReset, sbMore, sbPrint, sbTrace, sbDebug, btnClose, sbFft, sbVup, sbVDown}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);  // keys go to the window, for Stop and the models
  }
  // The plot takes the initial focus, which keeps keyboard focus off the side controls when the
  // window opens.
  DrawSimu->setFocus();
}

void TFormSimul::connectControls() {
  SimulationWindow& l = logic_;
  // Wraps a handler so that a signal raised while updating_ is true, that is during
  // UpdateControls, is dropped rather than sent to the logic. QTabBar::currentChanged,
  // QCheckBox::toggled and the Memory toggle all fire on programmatic changes. Plain clicked and
  // textEdited fire only on user action, which is why several button connections below are
  // unguarded.
  auto guarded = [this](auto f) {
    return [this, f](auto... a) {
      if (!updating_) f(a...);
    };
  };
  connect(SimulMode, &QTabBar::currentChanged, this, guarded([&l](int i) { l.SimulModeChange(i); }));
  // activated fires only when the user picks an item, not on setCurrentIndex, so fill's index
  // changes never reach the logic here.
  connect(ComboStart, &QComboBox::activated, this, guarded([&l](int i) { l.ComboStartChange(i); }));
  connect(ComboStop, &QComboBox::activated, this, guarded([&l](int i) { l.ComboStopChange(i); }));
  connect(ComboEval, &QComboBox::activated, this, guarded([&l](int i) { l.ComboEvalChange(i); }));
  connect(ComboListI, &QComboBox::activated, this, guarded([&l](int i) { l.ComboListIChange(i); }));
  connect(ComboTime, &QComboBox::activated, this, guarded([&l](int i) { l.ComboTimeChange(i); }));
  connect(ComboEye, &QComboBox::activated, this, guarded([&l](int i) { l.ComboEyeChange(i); }));
  connect(ComboCurrent, &QComboBox::activated, this, guarded([&l](int i) { l.ComboCurrentChange(i); }));
  connect(ComboFreq, &QComboBox::activated, this, guarded([&l](int i) { l.ComboFreqChange(i); }));
  connect(ComboXScale, &QComboBox::activated, this, guarded([&l](int i) { l.ComboXScaleChange(i); }));
  // These flags are written straight into the logic's fields. Only min/max goes through a handler
  // method.
  connect(CheckGainAndIss, &QCheckBox::toggled, this, guarded([&l](bool on) { l.checkGainAndIss = on; }));
  connect(CheckDelayAndIdd, &QCheckBox::toggled, this, guarded([&l](bool on) { l.checkDelayAndIdd = on; }));
  connect(CheckLog, &QCheckBox::toggled, this, guarded([&l](bool on) { l.checkLog = on; }));
  connect(CheckMinMax, &QCheckBox::toggled, this, guarded([&l](bool on) { l.CheckMinMaxClick(on); }));
  connect(CheckFreq, &QCheckBox::toggled, this, guarded([&l](bool on) { l.checkFreq = on; }));
  connect(CheckSlope, &QCheckBox::toggled, this, guarded([&l](bool on) { l.checkSlope = on; }));
  connect(CheckHysteresis, &QCheckBox::toggled, this, guarded([&l](bool on) { l.checkHysteresis = on; }));
  // textEdited fires only on typing, never on setText. The text is converted back to cp1252 before
  // the logic parses it.
  connect(EditTrigger, &QLineEdit::textEdited, this,
          guarded([&l](const QString& s) { l.EditTriggerChange(utf8ToCp1252(s.toStdString())); }));
  connect(EditDt, &QLineEdit::textEdited, this,
          guarded([&l](const QString& s) { l.EditDtChange(utf8ToCp1252(s.toStdString())); }));
  connect(EditSettle, &QLineEdit::textEdited, this,
          guarded([&l](const QString& s) { l.EditSettleChange(utf8ToCp1252(s.toStdString())); }));
  connect(btnReset, &QPushButton::clicked, this, [&l] { l.btnResetClick(); });
  connect(sbMore, &QPushButton::clicked, this, [&l] { l.sbMoreClick(); });
  connect(btnClose, &QPushButton::clicked, this, [&l] { l.btnCloseClick(); });
  connect(sbPrint, &QPushButton::clicked, this, [&l] { l.sbPrintClick(); });
  connect(sbTrace, &QPushButton::toggled, this, guarded([&l](bool on) { l.sbTraceClick(on); }));
  connect(sbDebug, &QPushButton::clicked, this, [&l] { l.sbDebugClick(); });
  connect(sbFft, &QPushButton::clicked, this, [&l] { l.sbFftClick(); });
  connect(sbVup, &QPushButton::clicked, this, [&l] { l.sbVupClick(); });
  connect(sbVDown, &QPushButton::clicked, this, [&l] { l.sbVDownClick(); });
}

// The items are compared as displayed text, and the box is rebuilt only when they differ, so an
// open box is not cleared on every refresh. An index outside the items gives -1, no selection:
// with 3 items, a current of 5 becomes -1.
void TFormSimul::fill(QComboBox* c, const std::vector<std::string>& items, int current) {
  bool same = c->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < c->count(); ++i) same = c->itemText(i) == q(items[static_cast<std::size_t>(i)]);
  if (!same) {
    c->clear();
    for (const std::string& s : items) c->addItem(q(s));
  }
  c->setCurrentIndex(current >= 0 && current < c->count() ? current : -1);
}

void TFormSimul::UpdateControls() {
  // The guard stays up for the whole method, which has no early return, so every setter below runs
  // without feeding back into the logic.
  updating_ = true;
  SimulationWindow& l = logic_;
  setWindowTitle(q(l.caption()));
  SimulMode->setCurrentIndex(l.tab());
  const ModeControls& m = modeControls(l.tab());
  GroupDelay->setTitle(QString::fromLatin1(m.group));
  LabelStartAndTrig->setText(QString::fromLatin1(m.startLabel));
  LabelStopNode->setText(QString::fromLatin1(m.stopLabel));
  // An empty caption in the mode's table hides the label, and the gain and delay check boxes below
  // follow the same rule.
  LabelStopNode->setVisible(*m.stopLabel != 0);
  ComboStart->setVisible(m.start == ModeControls::StartList);
  ComboListI->setVisible(m.start == ModeControls::CurrentList);
  EditTrigger->setVisible(m.start == ModeControls::Trigger);
  ComboStop->setVisible(m.stop == ModeControls::StopList);
  ComboCurrent->setVisible(m.stop == ModeControls::CurrentScale);
  ComboFreq->setVisible(m.stop == ModeControls::FrequencyScale);
  CheckGainAndIss->setText(QString::fromLatin1(m.gainCaption));
  CheckGainAndIss->setVisible(*m.gainCaption != 0);
  CheckDelayAndIdd->setText(QString::fromLatin1(m.delayCaption));
  CheckDelayAndIdd->setVisible(*m.delayCaption != 0);
  CheckMinMax->setText(QString::fromLatin1(m.minMaxCaption));
  CheckLog->setVisible(m.log);
  CheckFreq->setVisible(m.freq);
  CheckSlope->setVisible(m.slope);
  CheckHysteresis->setVisible(m.hysteresis);
  GroupCtk->setVisible(m.evaluation);
  sbFft->setVisible(m.fft);
  GroupStep->setTitle(QString::fromLatin1(m.stepGroup));
  GroupStep->setEnabled(m.stepEnabled);
  GroupTimeScale->setTitle(QString::fromLatin1(m.timeGroup));
  ComboTime->setVisible(m.timeList == ModeControls::Time);
  ComboXScale->setVisible(m.timeList == ModeControls::XScale);
  ComboEye->setVisible(m.timeList == ModeControls::Eye);

  const std::vector<std::string> nodes = l.nodeItems();
  fill(ComboStart, nodes, l.startItem);
  fill(ComboStop, nodes, l.stopItem);
  // While no nodes are assigned, -1 leaves the box unselected, which shows the "Node" placeholder.
  fill(ComboEval, nodes, l.nodesAssigned() ? l.evalItem : -1);
  fill(ComboListI, l.currentItems(), l.currentItem);
  fill(ComboTime, l.timeItems(), l.timeItem);
  fill(ComboEye, l.eyeItems(), l.eyeItem);
  fill(ComboCurrent, l.currentScaleItems(), l.currentScaleItem);
  fill(ComboFreq, l.frequencyScaleItems(), l.frequencyScaleItem);
  fill(ComboXScale, l.xScaleItems(), l.xScaleItem);
  CheckGainAndIss->setChecked(l.checkGainAndIss);
  CheckDelayAndIdd->setChecked(l.checkDelayAndIdd);
  CheckLog->setChecked(l.checkLog);
  CheckMinMax->setChecked(l.checkMinMax);
  CheckFreq->setChecked(l.checkFreq);
  CheckSlope->setChecked(l.checkSlope);
  CheckHysteresis->setChecked(l.checkHysteresis);
  // Text is only replaced when it differs and the field lacks focus. Otherwise a refresh caused by
  // the user's own typing would overwrite it and move the cursor.
  if (EditTrigger->text() != q(l.triggerText) && !EditTrigger->hasFocus()) EditTrigger->setText(q(l.triggerText));
  if (EditDt->text() != q(l.stepBoxText()) && !EditDt->hasFocus()) EditDt->setText(q(l.stepBoxText()));
  if (EditSettle->text() != q(l.settleText) && !EditSettle->hasFocus()) EditSettle->setText(q(l.settleText));
  // a DC sweep has no time to settle
  LabelSettle->setVisible(l.mode() != kModeStatic);
  EditSettle->setVisible(l.mode() != kModeStatic);
  LabelWatts->setText(q(l.powerText()));
  LabelWattsR->setVisible(!l.resistorText().empty());
  LabelWattsR->setText(q(l.resistorText()));
  btnClose->setText(q(l.closeCaption()));
  sbPrint->setToolTip(q(l.printHint()));
  sbTrace->setChecked(l.memory);
  updating_ = false;
}

// Only the area drawn on since the last call is repainted, and nothing at all when the rectangle
// is empty.
void TFormSimul::plotChanged() {
  const QRect r = DrawSimu->takeDirty();
  if (!r.isEmpty()) DrawSimu->update(r);
  clearUpperVectorState();
}

void TFormSimul::pumpEvents() {
  // Pending events are handled from inside the caller's loop, so the window keeps answering while
  // that loop runs.
  QCoreApplication::processEvents();
  clearUpperVectorState();
}

void TFormSimul::waitForEvents() {
  DrawSimu->update();
  // The whole area is repainted, then events are taken for up to 20 ms before a short sleep.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QThread::msleep(15);  // a paused run should not keep a core busy
  clearUpperVectorState();
}

void TFormSimul::closeWindow() {
  // accept closes the dialog directly, without passing through reject's check for a running run.
  closing_ = true;
  accept();
  closing_ = false;
}

bool TFormSimul::printDialog() {
  // The printer is a member, so its settings stay from one print to the next. The result is true
  // only when the dialog is accepted.
  if (printDialog_) return printDialog_(*printer_);
  QPrintDialog d(printer_.get(), this);
  return d.exec() == QDialog::Accepted;
}

void TFormSimul::printPlot(const std::string& header) {
  // The header is drawn on a copy, so the picture on screen stays without it. Its top sits 5
  // pixels down, since the baseline is 5 plus the font's ascent.
  QImage img = DrawSimu->surface().image().copy();
  {
    QPainter p(&img);
    p.setPen(Qt::black);
    const QFont f = QtSurface::fontFor(TextStyle{});
    p.setFont(f);
    p.drawText(50, 5 + QFontMetrics(f).ascent(), q(header));
  }
  // If the printer cannot be opened, nothing is printed. For example, an 800x600 image on a
  // 4000x5000 page gets a 4000x3000 viewport at the page's corner, and setWindow maps the image's
  // pixels onto it.
  QPainter p(printer_.get());
  if (!p.isActive()) return;
  const QRect page = p.viewport();
  const QSize s = img.size().scaled(page.size(), Qt::KeepAspectRatio);
  p.setViewport(page.x(), page.y(), s.width(), s.height());
  p.setWindow(img.rect());
  p.drawImage(0, 0, img);
}

void TFormSimul::showDebug() {
  // Only a Qt debug service has a window to show. Any other debug service makes this a no-op.
  if (auto* d = dynamic_cast<QtDebugWindow*>(&services_.debug)) {
    d->window()->show();
    d->window()->raise();
  }
}

void TFormSimul::showFft() {
  // The options are taken and the spectrum computed before the window is shown and raised, and it
  // is then drawn in full.
  fft_->UpdateOptions();
  fft_->ComputeFFT();
  fft_->show();
  fft_->raise();
  fft_->UpdateFft(true);
}

void TFormSimul::runStarting(SimulationEngine& engine) { fft_->prepareRun(engine); }

void TFormSimul::runningChanged(bool running) {
  // The FFT window learns of the run's end before the main window's callback runs.
  if (!running) fft_->runEnded();
  if (onRunning) onRunning(running);
}

void TFormSimul::resizeSurface(int w, int h) {
  // The new image is filled with the plot's background. A dirty rectangle recorded before the
  // resize is dropped, because the whole area is repainted.
  DrawSimu->surface().resize(w, h, logic_.plot().backgroundColour());
  DrawSimu->takeDirty();
  DrawSimu->update();
}

void TFormSimul::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  UpdateControls();
  // the run starts once the window is up
  QTimer::singleShot(0, this, [this] {
    // The zero-delay timer runs after show returns. The window may have been closed, or a run
    // started, in between, so both are checked again.
    if (isVisible() && !logic_.running()) logic_.FormActivate();
  });
}

void TFormSimul::closeEvent(QCloseEvent* e) {
  // Closing during a run only asks the logic to stop. Once a close is accepted, memory is turned
  // off, so Memory starts released next time.
  if (logic_.running()) {
    logic_.btnCloseClick();  // stops; the window stays
    e->ignore();
    return;
  }
  logic_.memory = false;
  e->accept();
}

// Esc from QDialog and other rejects follow the same rule as closeEvent: a running run is stopped
// and the window stays.
void TFormSimul::reject() {
  if (logic_.running()) {
    logic_.btnCloseClick();
    return;
  }
  QDialog::reject();
}

void TFormSimul::keyPressEvent(QKeyEvent* e) {
  // Esc goes to the logic as the ESC character instead of QDialog's default handling, which would
  // reject the dialog.
  if (e->key() == Qt::Key_Escape) {
    logic_.keyPress('\x1b');
    e->accept();
    return;
  }
  // Keys whose cp1252 text is a single byte go to the logic. Keys with no text, such as the
  // arrows, fall through to QDialog.
  const std::string t = utf8ToCp1252(e->text().toStdString());
  if (t.size() == 1) {
    logic_.keyPress(t[0]);
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace quill
