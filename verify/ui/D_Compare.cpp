/*
 * Runs a layout-versus-schematic comparison and shows it in a non-modal dialog. Open stores the
 * reference path and calls compare, which reads and parses the netlist, extracts the layout
 * through the extract callback, builds the layout netlist, compares with the tolerance and hands
 * the result to fill. Any failing step goes to showFailure, which clears the previous result
 * instead. Clicking a table row lights its node or device in the layout database and calls redraw;
 * unhighlight removes that light before each comparison and whenever the window hides. The result
 * and rows kept by compare are what the accessors and the row clicks read.
 */
#include "verify/ui/D_Compare.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ParseValue.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {

// Turns CP1252 bytes into a QString by way of UTF-8, so accented names in netlists and messages
// display correctly.
QString q(const std::string& cp1252) { return QString::fromUtf8(cp1252ToUtf8(cp1252)); }

// Returns false for a missing path or a directory without throwing, since is_regular_file is given
// an error_code; on success text holds the whole file.
bool readWhole(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // Binary mode hands the bytes to the parser unchanged, line endings included.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Formats with %g, so 1 gives "1" and 2.5 gives "2.5", with no trailing zeros.
std::string percent(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Any kind other than Net and UnmatchedReference reads as unmatched in the layout.
const char* kindText(LvsRowKind k) {
  switch (k) {
    case LvsRowKind::Net: return "net";
    case LvsRowKind::UnmatchedReference: return "unmatched in the reference";
    default: return "unmatched in the layout";
  }
}

}  // namespace

TFormCompare::TFormCompare(AppContext& ctx, CurrentCircuit& circuit, QWidget* parent)
    : QDialog(parent), ctx_(ctx), circuit_(circuit) {
  setObjectName(QStringLiteral("FormCompare"));
  setWindowTitle(QStringLiteral("Compare with netlist"));
  // Default extraction; a caller can replace it, and compare falls back to the circuit's own if it
  // is left empty.
  extract = [this] { return circuit_.ensureExtracted(); };

  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  labelFile_ = new QLabel(QStringLiteral("Reference: -"));
  labelFile_->setObjectName(QStringLiteral("LabelFile"));
  labelFile_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  head->addWidget(labelFile_, 1);
  head->addWidget(new QLabel(QStringLiteral("Tolerance %")));
  editTolerance_ = new QLineEdit(QStringLiteral("1"));
  editTolerance_->setObjectName(QStringLiteral("EditTolerance"));
  editTolerance_->setMaximumWidth(60);
  head->addWidget(editTolerance_);
  btnCompare_ = new QPushButton(QStringLiteral("Compare again"));
  btnCompare_->setObjectName(QStringLiteral("btnCompare"));
  btnCompare_->setDefault(true);  // Enter in the tolerance field compares again
  head->addWidget(btnCompare_);
  top->addLayout(head);

  labelResult_ = new QLabel;
  labelResult_->setObjectName(QStringLiteral("LabelResult"));
  QFont big = labelResult_->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.2);
  labelResult_->setFont(big);
  top->addWidget(labelResult_);

  labelCounts_ = new QLabel;
  labelCounts_->setObjectName(QStringLiteral("LabelCounts"));
  labelCounts_->setTextFormat(Qt::RichText);
  top->addWidget(labelCounts_);

  memo_ = new QPlainTextEdit;
  memo_->setObjectName(QStringLiteral("MemoDifferences"));
  memo_->setReadOnly(true);
  memo_->setMaximumHeight(110);
  memo_->setPlaceholderText(QStringLiteral("No differences"));
  top->addWidget(memo_);

  grid_ = new QTableWidget(0, 3);
  grid_->setObjectName(QStringLiteral("GridRows"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Row"), QStringLiteral("Reference"), QStringLiteral("Layout")});
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setVisible(false);
  grid_->setWordWrap(true);
  // long unmatched descriptions wrap within the window instead of widening it
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  top->addWidget(grid_, 1);

  auto* foot = new QHBoxLayout;
  foot->addStretch(1);
  btnClose_ = new QPushButton(QStringLiteral("Close"));
  btnClose_->setObjectName(QStringLiteral("btnClose"));
  foot->addWidget(btnClose_);
  top->addLayout(foot);

  connect(btnCompare_, &QPushButton::clicked, this, [this] { btnCompareClick(); });
  // Close only hides, so the dialog keeps its state for the next Open, and hideEvent clears the
  // highlight.
  connect(btnClose_, &QPushButton::clicked, this, [this] { hide(); });
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { GridRowsClick(row); });
  // Lets keyboard navigation light rows too; a row of -1, as after the table is cleared, and a
  // move within the same row are ignored.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int old, int) {
    if (row >= 0 && row != old) GridRowsClick(row);
  });
  resize(620, 520);
}

// Each Open compares afresh, even when the window is already visible, then brings it to the front.
void TFormCompare::Open(const std::string& referencePath) {
  path_ = referencePath;
  compare();
  show();
  raise();
  activateWindow();
}

void TFormCompare::btnCompareClick() {
  // Nothing happens until Open has given a reference path.
  if (path_.empty()) return;
  compare();
}

// Resets compared_, result_ and rows_ so the accessors and row clicks never see a previous
// comparison beside a failure message.
void TFormCompare::showFailure(const std::string& text) {
  compared_ = false;
  result_ = {};
  rows_.clear();
  labelResult_->setText(q(text));
  labelResult_->setStyleSheet(QStringLiteral("color: #b00000"));
  labelCounts_->clear();
  memo_->clear();
  {
    // Blocks the table's signals so removing the rows cannot fire currentCellChanged and light a
    // row that no longer exists.
    const QSignalBlocker quiet(grid_);
    grid_->setRowCount(0);
  }
  ctx_.services.status.write(StatusMessage::Main, text);
}

void TFormCompare::compare() {
  // The old highlight belongs to rows about to be replaced, so it is removed before anything else.
  unhighlight();
  labelFile_->setText(QStringLiteral("Reference: ") + q(path_));
  bool valid = true;
  const double tolerance = ParseValue(editTolerance_->text().toStdString(), 1, 99, 0, valid);
  // the tolerance compared with is the one shown
  editTolerance_->setText(QString::fromStdString(percent(tolerance)));

  std::string text;
  // Each step returns through showFailure on its first error, so later steps run only with a
  // parsed reference and an extracted layout.
  if (!readWhole(path_, text)) return showFailure("Cannot read the reference netlist " + path_);
  LvsNetlist reference;
  std::string error;
  if (!readLvsSpice(text, reference, error)) return showFailure(path_ + ": " + error);
  const ExtractResult ex = extract ? extract() : circuit_.ensureExtracted();
  if (!ex.ok()) return showFailure("The layout did not extract: " + ex.message);

  // Built only after a successful extraction, from the circuit that extraction produced.
  const LvsNetlist layout = lvsFromCircuit(circuit_.circuit(), ctx_.db, ctx_.tech.lambda);
  // The field holds percent, so a tolerance of 1 is passed as 0.01.
  result_ = compareNetlists(layout, reference, tolerance / 100.0);
  rows_ = lvsRows(result_, circuit_.circuit(), ctx_.db);
  compared_ = true;
  fill();
  // The status bar shows the result message, prefixed with "Circuits differ: " when there is no
  // match.
  ctx_.services.status.write(StatusMessage::Main, result_.match ? result_.message : "Circuits differ: " + result_.message);
}

// Fills the verdict, the device and net counts for both sides, the difference list and the row
// table from result_ and rows_.
void TFormCompare::fill() {
  const LvsResult& r = result_;
  labelResult_->setText(r.match ? QStringLiteral("Circuits match") : QStringLiteral("Circuits differ"));
  labelResult_->setStyleSheet(r.match ? QStringLiteral("color: #007000") : QStringLiteral("color: #b00000"));
  labelCounts_->setText(QStringLiteral("<table cellspacing=\"6\"><tr><td></td><td><b>Layout</b></td><td><b>Reference</b></td></tr>"
                                       "<tr><td>Devices</td><td align=\"right\">%1</td><td align=\"right\">%2</td></tr>"
                                       "<tr><td>Nets</td><td align=\"right\">%3</td><td align=\"right\">%4</td></tr></table>")
                            .arg(r.layoutDevices)
                            .arg(r.referenceDevices)
                            .arg(r.layoutNets)
                            .arg(r.referenceNets));
  QString diffs;
  for (const std::string& d : r.differences) diffs += q(d) + QLatin1Char('\n');
  // trimmed drops the newline after the last difference, and an empty list shows the placeholder.
  memo_->setPlainText(diffs.trimmed());

  // a new table selects nothing, and lights nothing by itself
  const QSignalBlocker quiet(grid_);
  grid_->clearContents();
  grid_->setCurrentCell(-1, -1);
  // Row i of the table is rows_[i], the index GridRowsClick relies on.
  grid_->setRowCount(static_cast<int>(rows_.size()));
  const QColor unmatched(255, 225, 225);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const LvsRow& row = rows_[static_cast<std::size_t>(i)];
    const QString cells[] = {QString::fromLatin1(kindText(row.kind)), q(row.reference), q(row.layout)};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The tooltip carries the full text when a cell is too narrow.
      item->setToolTip(cells[c]);
      // Every cell of an unmatched row is tinted pink; net rows keep the default background.
      if (row.kind != LvsRowKind::Net) item->setBackground(unmatched);
      grid_->setItem(i, c, item);
    }
  }
  // Needed after filling so wrapped descriptions get rows tall enough to show them.
  grid_->resizeRowsToContents();
}

// Out-of-range rows are ignored, which covers a click on an empty table.
void TFormCompare::GridRowsClick(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const LvsRow& r = rows_[static_cast<std::size_t>(row)];
  // node and device numbers belong to the circuit compared: an edited layout has others
  if (!circuit_.valid()) {
    ctx_.services.status.write(StatusMessage::Main, "The layout changed since the comparison: Compare again");
    return;
  }
  const int lit = highlightLvsRow(ctx_.db, r);
  highlighted_ = true;
  if (redraw) redraw();
  std::string what;
  // A prefix test: a layout-unmatched row counts as a device unless its layout text starts with
  // "node ".
  const bool device = r.kind == LvsRowKind::UnmatchedLayout && r.layout.rfind("node ", 0) != 0;
  // Keeps the text before " W=", so "X W=..." gives "X"; without " W=" the whole text is kept.
  if (device && r.onLayout()) what = "Layout device " + r.layout.substr(0, r.layout.find(" W="));
  else if (r.onLayout()) what = "Layout node " + (r.layout.rfind("node ", 0) == 0 ? r.layout.substr(5) : r.layout);
  else what = "Not on the layout: " + (r.reference.empty() ? r.layout : r.reference);
  // 1 lit box gives " (1 box)", 3 give " (3 boxes)", and none adds nothing.
  if (lit > 0) what += " (" + std::to_string(lit) + (lit == 1 ? " box)" : " boxes)");
  ctx_.services.status.write(StatusMessage::Main, what);
}

// Does nothing, not even a redraw, unless a row was lit since the last clearing.
void TFormCompare::unhighlight() {
  if (!highlighted_) return;
  clearLvsHighlight(ctx_.db);
  highlighted_ = false;
  if (redraw) redraw();
}

void TFormCompare::hideEvent(QHideEvent* e) {
  unhighlight();
  QDialog::hideEvent(e);
}

}  // namespace quill
