/*
 * Dialog that shows a netlist's text, an operation log, device sizes and compile options, and runs
 * a VerilogCompiler it owns. Open reads the netlist, loads it into the compiler and calls
 * UpdateOptions, which fills the widgets and runs the compiler's pre-scan. On Compile,
 * readSettings copies every widget back into the compiler's settings and reloads the text if it
 * was edited; then compile runs synchronously. During the run the compiler calls back through
 * onLog, onCounts and onProgress, and the progress callback pumps events so that the same button
 * can request a stop. The host wires the public std::function hooks, each optional.
 */
#include "synth/ui/D_Verilog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "core/ParseValue.h"
#include "editor/GeneratorSettings.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {
QString fromCp(const std::string& s) { return QString::fromStdString(cp1252ToUtf8(s)); }
std::string toCp(const QString& s) { return utf8ToCp1252(s.toStdString()); }
// Fixed three decimals, e.g. 0.6 becomes "0.600"; snprintf output is plain ASCII, so Latin-1
// decoding is exact.
QString um(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return QString::fromLatin1(buf);
}
}  // namespace

TFormVerilog::TFormVerilog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("FormVerilog"));
  setWindowTitle(QStringLiteral("Verilog File"));
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  MemoVerilog = new QPlainTextEdit(this);
  MemoVerilog->setObjectName(QStringLiteral("MemoVerilog"));
  MemoVerilog->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoVerilog->setMinimumSize(420, 260);
  left->addWidget(MemoVerilog, 3);
  left->addWidget(new QLabel(QStringLiteral("Operation"), this));
  MemoOperate = new QPlainTextEdit(this);
  MemoOperate->setObjectName(QStringLiteral("MemoOperate"));
  MemoOperate->setReadOnly(true);
  MemoOperate->setLineWrapMode(QPlainTextEdit::NoWrap);
  left->addWidget(MemoOperate, 2);
  top->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  auto* sizes = new QGroupBox(QStringLiteral("Devices (\u00B5m)"), this);
  auto* g = new QGridLayout(sizes);
  // Shared factory for the line edits; each gets an object name so it can be looked up by name.
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(80);
    return e;
  };
  // The comma operator runs these assignments left to right.
  EditWn = edit("EditWn"), EditLn = edit("EditLn"), EditWp = edit("EditWp"), EditLp = edit("EditLp");
  g->addWidget(new QLabel(QStringLiteral("Wn"), sizes), 0, 0);
  g->addWidget(EditWn, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Ln"), sizes), 0, 2);
  g->addWidget(EditLn, 0, 3);
  g->addWidget(new QLabel(QStringLiteral("Wp"), sizes), 1, 0);
  g->addWidget(EditWp, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Lp"), sizes), 1, 2);
  g->addWidget(EditLp, 1, 3);
  right->addWidget(sizes);

  auto* opts = new QFormLayout;
  ComboLabels = new QComboBox(this);
  ComboLabels->setObjectName(QStringLiteral("ComboLabels"));
  ComboLabels->addItems({QStringLiteral("All labels"), QStringLiteral("Cell name, Module I/O"),
                         QStringLiteral("Module I/O only"), QStringLiteral("No label")});
  // Combo index 1 corresponds to labelOption 2; see the mapping in UpdateOptions and readSettings.
  ComboLabels->setCurrentIndex(1);
  opts->addRow(QStringLiteral("Add label to layout"), ComboLabels);
  EditPwl = edit("EditPwl");
  EditPwl->setText(QStringLiteral("0.1"));
  opts->addRow(QStringLiteral("Time scale:"), EditPwl);
  ComboRouting = new QComboBox(this);
  ComboRouting->setObjectName(QStringLiteral("ComboRouting"));
  ComboRouting->addItems({QStringLiteral("Metal 1 and 2"), QStringLiteral("Metal 1,2,3"),
                          QStringLiteral("Metal 1,2,3,4"), QStringLiteral("Metal 1,2,3,4,5")});
  // The routing setting stores this combo index directly, so index 1 is "Metal 1,2,3".
  ComboRouting->setCurrentIndex(1);
  opts->addRow(QStringLiteral("Routing"), ComboRouting);
  right->addLayout(opts);
  const auto check = [this](const char* name, const char* text, bool on) {
    auto* c = new QCheckBox(QString::fromLatin1(text), this);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
  };
  CheckClocks = check("CheckClocks", "Add Clocks to Inputs", true);
  CheckVisible = check("CheckVisible", "Make I/O visible", true);
  CheckBus = check("CheckBus", "Add Vertical bus", false);
  CheckFree = check("CheckFree", "Free placement", false);
  for (QCheckBox* c : {CheckClocks, CheckVisible, CheckBus, CheckFree}) right->addWidget(c);
  auto* cut = new QHBoxLayout;
  CheckCut = check("CheckCut", "Limit row width to", true);
  EditCut = edit("EditCut");
  EditCut->setText(QStringLiteral("2000"));
  cut->addWidget(CheckCut);
  cut->addWidget(EditCut);
  cut->addWidget(new QLabel(QStringLiteral("\u00B5m"), this));
  right->addLayout(cut);
  auto* ibis = new QHBoxLayout;
  CheckIbis = check("CheckIbis", "Fixed I/Os (IBIS)", false);
  btnLoad = new QPushButton(QStringLiteral("Load"), this);
  btnLoad->setObjectName(QStringLiteral("btnLoad"));
  ibis->addWidget(CheckIbis);
  ibis->addWidget(btnLoad);
  right->addLayout(ibis);

  auto* status = new QGroupBox(QStringLiteral("Compiler status"), this);
  auto* sv = new QVBoxLayout(status);
  LabelCells = new QLabel(QStringLiteral("Compiled cells : 0/0"), status);
  LabelWires = new QLabel(QStringLiteral("Routed wires : 0"), status);
  LabelErrors = new QLabel(QString(), status);
  LabelPads = new QLabel(QStringLiteral("Pads : none"), status);
  LabelCells->setObjectName(QStringLiteral("LabelCells"));
  LabelWires->setObjectName(QStringLiteral("LabelWires"));
  LabelErrors->setObjectName(QStringLiteral("LabelErrors"));
  LabelPads->setObjectName(QStringLiteral("LabelPads"));
  ProgressBar = new QProgressBar(status);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // The range matches the percent values that onProgress passes in.
  ProgressBar->setRange(0, 100);
  for (QWidget* w : {static_cast<QWidget*>(LabelCells), static_cast<QWidget*>(LabelWires),
                     static_cast<QWidget*>(LabelErrors), static_cast<QWidget*>(LabelPads),
                     static_cast<QWidget*>(ProgressBar)})
    sv->addWidget(w);
  right->addWidget(status);
  right->addStretch(1);

  const auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  btnCompile = button("btnCompile", "Compile");
  btnGrid = button("btnGrid", "Show grid");
  btnBack = button("btnBack", "Back to editor");
  btnHelp = button("btnHelp", "Help");
  auto* buttons = new QGridLayout;
  buttons->addWidget(btnCompile, 0, 0);
  buttons->addWidget(btnGrid, 0, 1);
  buttons->addWidget(btnBack, 1, 0);
  buttons->addWidget(btnHelp, 1, 1);
  right->addLayout(buttons);
  top->addLayout(right, 1);

  // With auto-default off on every button, Enter triggers only Compile, whichever button has
  // focus.
  for (QPushButton* b : {btnCompile, btnGrid, btnBack, btnHelp, btnLoad}) b->setAutoDefault(false);
  btnCompile->setDefault(true);
  connect(btnCompile, &QPushButton::clicked, this, [this] { btnCompileClick(); });
  connect(btnGrid, &QPushButton::clicked, this, [this] { btnGridClick(); });
  connect(btnBack, &QPushButton::clicked, this, [this] { close(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  // The compiler is created after the widgets because its callbacks write into MemoOperate, the
  // labels and ProgressBar.
  compiler_ = std::make_unique<VerilogCompiler>(ctx_, GeneratorSettings{}.routingPitch);
  VerilogCompiler& vc = *compiler_;
  // Each log line is appended as it arrives, so the log grows during a compilation.
  vc.onLog = [this](const std::string& line) { MemoOperate->appendPlainText(fromCp(line)); };
  vc.onCounts = [this] { showCounts(); };
  vc.onProgress = [this](int percent) {
    ProgressBar->setValue(percent);
    // the Abort button is pressed between lines
    QApplication::processEvents();
  };
}

TFormVerilog::~TFormVerilog() = default;

// On a read failure the reason goes to the status line, the window is not shown and fileName_
// keeps its previous value.
bool TFormVerilog::Open(const std::string& fileName) {
  std::vector<std::string> lines;
  std::string why;
  if (!readNetlist(fileName, lines, why)) {
    ctx_.services.status.write(StatusMessage::Main, why);
    return false;
  }
  fileName_ = fileName;
  ctx_.services.status.write(StatusMessage::Main, "Load verilog file " + fileName);
  compiler_->load(std::move(lines));
  UpdateOptions();
  show();
  raise();
  activateWindow();
  return true;
}

void TFormVerilog::UpdateOptions() {
  VerilogCompiler& vc = *compiler_;
  MemoOperate->clear();
  // Both the visible log and the compiler's own log start empty for a newly loaded netlist.
  vc.log.clear();
  QStringList text;
  for (const std::string& l : vc.lines()) text << fromCp(l);
  // Lines are joined with '\n' here; readSettings splits on '\n' again to detect edits.
  MemoVerilog->setPlainText(text.join(QLatin1Char('\n')));
  const double lam = ctx_.tech.lambda;
  // Only the shown text is raised to the minimum; e.g. with lambda 0.25 a stored wnUm of 0.5
  // displays as "1.000" (4 × 0.25). The setting itself is left unchanged until readSettings.
  const auto shown = [lam](double v, double minimum) { return um(v >= minimum ? v : minimum); };
  EditWn->setText(shown(vc.settings.wnUm, 4 * lam));
  EditWp->setText(shown(vc.settings.wpUm, 4 * lam));
  EditLn->setText(shown(vc.settings.lnUm, 2 * lam));
  EditLp->setText(shown(vc.settings.lpUm, 2 * lam));
  vc.settings.labelOption = ComboLabels->currentIndex() == 3 ? 0 : ComboLabels->currentIndex() + 1;
  // The count returned here is the denominator of the "Compiled cells" label.
  const int total = vc.preScan();
  const int option = vc.settings.labelOption;
  ComboLabels->setCurrentIndex(option == 0 ? 3 : option - 1);
  ComboRouting->setCurrentIndex(vc.settings.routing);
  // The callback runs only when at least one suggestion is true.
  if (largeNetlist && (vc.suggestLevel1() || vc.suggestFastExtraction()))
    largeNetlist(vc.suggestLevel1(), vc.suggestFastExtraction());
  LabelCells->setText(QStringLiteral("Compiled cells : 0/%1").arg(total));
  LabelWires->setText(QStringLiteral("Routed wires : 0"));
  LabelErrors->clear();
  ProgressBar->setValue(0);
  // Without a gridShown hook the button keeps its current text.
  if (gridShown) btnGrid->setText(gridShown() ? QStringLiteral("Hide grid") : QStringLiteral("Show grid"));
}

void TFormVerilog::readSettings() {
  VerilogSettings& s = compiler_->settings;
  const double lam = ctx_.tech.lambda;
  bool ok = false;
  // ParseValue takes the default, the maximum and the minimum in that order; each call overwrites
  // ok.
  const auto value = [&ok](QLineEdit* e, double def, double max, double min) {
    return ParseValue(toCp(e->text()), def, max, min, ok);
  };
  // Widths are bounded between 4 lambda and 1000, lengths between 2 lambda and 1000.
  s.wnUm = value(EditWn, 4 * lam, 1000, 4 * lam);
  s.lnUm = value(EditLn, 2 * lam, 1000, 2 * lam);
  s.wpUm = value(EditWp, 4 * lam, 1000, 4 * lam);
  s.lpUm = value(EditLp, 2 * lam, 1000, 2 * lam);
  s.labelOption = ComboLabels->currentIndex() == 3 ? 0 : ComboLabels->currentIndex() + 1;
  s.addClocks = CheckClocks->isChecked();
  s.makeVisible = CheckVisible->isChecked();
  s.timeScale = value(EditPwl, 0.1, 1000, 0.001);
  s.routing = ComboRouting->currentIndex();
  s.verticalBus = CheckBus->isChecked();
  s.freePlacement = CheckFree->isChecked();
  s.limitRowWidth = CheckCut->isChecked();
  // When the box is unchecked, rowWidthUm keeps whatever value it held before.
  if (s.limitRowWidth) s.rowWidthUm = value(EditCut, 2000, 20000, 0);
  s.fixedIbis = CheckIbis->isChecked();
  // the text area is what gets compiled (the user may have edited it)
  std::vector<std::string> lines;
  // A text ending in a newline yields a final empty line, which counts as a difference from the
  // loaded lines.
  for (const QString& l : MemoVerilog->toPlainText().split(QLatin1Char('\n'))) lines.push_back(toCp(l));
  if (lines != compiler_->lines()) {
    compiler_->load(std::move(lines));
    // A reload reruns preScan, which may rewrite the log, the label option and the routing. Saving
    // and restoring them keeps the log and the choices just read from the widgets.
    const std::vector<std::string> keep = compiler_->log;
    const int option = s.labelOption, routing = s.routing;
    compiler_->preScan();
    compiler_->log = keep;
    s.labelOption = option, s.routing = routing;
  }
}

// Called through onCounts during a compilation and once more after it ends.
void TFormVerilog::showCounts() {
  const VerilogCompiler& vc = *compiler_;
  LabelCells->setText(QStringLiteral("Compiled cells : %1/%2").arg(vc.compiled).arg(vc.total()));
  LabelWires->setText(QStringLiteral("Routed wires : %1").arg(vc.wires));
  // An empty padsText leaves the previous pads text on screen.
  if (!vc.padsText.empty()) LabelPads->setText(fromCp(vc.padsText));
}

void TFormVerilog::btnCompileClick() {
  StatusMessage& status = ctx_.services.status;
  // processEvents in onProgress can deliver a second click while compile is still running. That
  // click only requests a stop and returns, so compilations never nest.
  if (running_) {
    status.requestStop();
    return;
  }
  // Settings are read before running_ is set, so edits made during a run do not reach this one.
  readSettings();
  running_ = true;
  // Clearing the stop flag before the run keeps an earlier stop request from aborting this
  // compilation at once.
  status.clearStop();
  btnCompile->setText(QStringLiteral("Abort"));
  compiler_->compile();
  // compile has returned by this point, so the button goes back to starting a new compilation.
  running_ = false;
  status.clearStop();
  btnCompile->setText(QStringLiteral("Compile"));
  const VerilogCompiler& vc = *compiler_;
  LabelErrors->setText(fromCp(vc.errorText()));
  // NOBUS in the stimuli unchecks the bus for the next compilation
  CheckBus->setChecked(compiler_->settings.verticalBus);
  showCounts();
  if (layoutChanged) layoutChanged();
  status.write(StatusMessage::Main, vc.message);
}

void TFormVerilog::btnGridClick() {
  if (!toggleGrid) return;
  // The button text follows the state that toggleGrid returns, not the previous text.
  btnGrid->setText(toggleGrid() ? QStringLiteral("Hide grid") : QStringLiteral("Show grid"));
}

void TFormVerilog::btnLoadClick() {
  // The box is checked even when no loader is set or the user cancels; the pins and file are
  // replaced only on success.
  CheckIbis->setChecked(true);
  if (!loadIbis) return;
  std::vector<std::string> pins;
  std::string file;
  if (!loadIbis(pins, file)) return;
  compiler_->settings.ibisPins = std::move(pins);
  compiler_->settings.ibisFile = file;
}

void TFormVerilog::btnHelpClick() {
  const std::string page = "html\\verilog.htm";
  if (!openHelp || !openHelp(page))
    ctx_.services.status.write(StatusMessage::Main, "Could not find \"" + page + "\"");
}

}  // namespace quill
