/*
 * Builds the CIF dialog: a per-layer table on the left and two pages beside it, of which showOn
 * makes one visible. showOn always runs UpdateOptions first, which resets every field and recounts
 * the layout's boxes per layer, and on the input page it then previews the given file. The output
 * button writes the layout with writeCif, refills the table with the written counts and previews
 * the written file. The input button imports lastCifFile with readCif while reading_ is set, so
 * Cancel stops the import instead of closing, then shows the report and calls layoutChanged.
 * lastCifFile is shared: showOn or a successful write sets it, and previewCif and sbCifInClick
 * read it.
 */
#include "exchange/ui/D_Cif.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ParseValue.h"
#include "core/Text.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {
// Core strings are CP1252 and Qt wants UTF-8, so q converts text going into widgets and cp
// converts user input coming back.
QString q(const std::string& s) { return QString::fromStdString(cp1252ToUtf8(s)); }
std::string cp(const QString& s) { return utf8ToCp1252(s.toStdString()); }
}  // namespace

TFormCif::TFormCif(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setWindowTitle(QStringLiteral("CIF"));
  setObjectName(QStringLiteral("TFormCif"));
  auto* top = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  top->addLayout(body);

  auto* group = new QGroupBox(QStringLiteral("Layer List"), this);
  auto* gl = new QVBoxLayout(group);
  LabelLayers = new QLabel(group);
  gl->addWidget(LabelLayers);
  // Layers are numbered from 1, so row r of this table shows layer r + 1.
  StringCif = new QTableWidget(kLayerCount, 4, group);
  StringCif->setObjectName(QStringLiteral("StringCif"));
  StringCif->setHorizontalHeaderLabels({"Layer", "Cif", "Boxes", "Overetch"});
  StringCif->verticalHeader()->hide();
  StringCif->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringCif->setMinimumWidth(300);
  gl->addWidget(StringCif);
  body->addWidget(group);

  // output page
  pageOut = new QWidget(this);
  auto* po = new QGridLayout(pageOut);
  EditCifUnit = new QLineEdit(pageOut);
  EditTopCell = new QLineEdit(pageOut);
  EditTextLayer = new QLineEdit(pageOut);
  CheckMakeAArea = new QCheckBox(QStringLiteral("Create active area with overetched N+, P+ diff"), pageOut);
  sbCifOut = new QPushButton(QStringLiteral("To CIF"), pageOut);
  sbCancel = new QPushButton(QStringLiteral("Cancel"), pageOut);
  MemoCif = new QPlainTextEdit(pageOut);
  MemoCif->setReadOnly(true);
  po->addWidget(new QLabel(QStringLiteral("Scale (nm) :")), 0, 0);
  po->addWidget(EditCifUnit, 0, 1);
  po->addWidget(new QLabel(QStringLiteral("Top Cell name :")), 1, 0);
  po->addWidget(EditTopCell, 1, 1);
  po->addWidget(new QLabel(QStringLiteral("Text layer is ")), 2, 0);
  po->addWidget(EditTextLayer, 2, 1);
  po->addWidget(CheckMakeAArea, 3, 0, 1, 2);
  po->addWidget(sbCifOut, 4, 0);
  po->addWidget(sbCancel, 4, 1);
  po->addWidget(MemoCif, 5, 0, 1, 2);
  body->addWidget(pageOut, 1);

  // input page
  pageIn = new QWidget(this);
  auto* pi = new QGridLayout(pageIn);
  EditCifUnit2 = new QLineEdit(pageIn);
  EditCells = new QLineEdit(pageIn);
  // Read-only because it only reports the number of cells (dsCount) that the last preview found.
  EditCells->setReadOnly(true);
  CheckAarea = new QCheckBox(QStringLiteral("Handle active area"), pageIn);
  CheckTransform = new QCheckBox(QStringLiteral("Show layout with invalid layers"), pageIn);
  CheckDump = new QCheckBox(QStringLiteral("Locate unvalid layers"), pageIn);
  CheckUnix = new QCheckBox(QStringLiteral("Unix file (CR incomplete)"), pageIn);
  LabelMain = new QLabel(pageIn);
  LabelCalls = new QLabel(pageIn);
  LabelMessage = new QLabel(pageIn);
  sbCifIn = new QPushButton(QStringLiteral("To quillmere"), pageIn);
  sbOk = new QPushButton(QStringLiteral("OK"), pageIn);
  sbCancel2 = new QPushButton(QStringLiteral("Cancel"), pageIn);
  MemoCifIn = new QPlainTextEdit(pageIn);
  MemoCifIn->setReadOnly(true);
  pi->addWidget(new QLabel(QStringLiteral("Scale (nm) :")), 0, 0);
  pi->addWidget(EditCifUnit2, 0, 1);
  pi->addWidget(new QLabel(QStringLiteral("Cells : ")), 1, 0);
  pi->addWidget(EditCells, 1, 1);
  pi->addWidget(CheckAarea, 2, 0, 1, 2);
  pi->addWidget(CheckTransform, 3, 0, 1, 2);
  pi->addWidget(CheckDump, 4, 0, 1, 2);
  pi->addWidget(CheckUnix, 5, 0, 1, 2);
  pi->addWidget(LabelMain, 6, 0, 1, 2);
  pi->addWidget(LabelCalls, 7, 0, 1, 2);
  pi->addWidget(LabelMessage, 8, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(sbCifIn);
  buttons->addWidget(sbOk);
  buttons->addWidget(sbCancel2);
  pi->addLayout(buttons, 9, 0, 1, 2);
  pi->addWidget(MemoCifIn, 10, 0, 1, 2);
  body->addWidget(pageIn, 1);

  for (auto* w : {EditCifUnit, EditTopCell, EditTextLayer, EditCifUnit2, EditCells})
    w->setObjectName(QStringLiteral("Edit"));
  connect(sbCifOut, &QPushButton::clicked, this, [this] { sbCifOutClick(); });
  connect(sbCifIn, &QPushButton::clicked, this, [this] { sbCifInClick(); });
  connect(sbCancel, &QPushButton::clicked, this, [this] { sbCancelClick(); });
  connect(sbCancel2, &QPushButton::clicked, this, [this] { sbCancelClick(); });
  // OK shares the Cancel handler; it is shown only after an import has finished, when reading_ is
  // false, so it just hides the window.
  connect(sbOk, &QPushButton::clicked, this, [this] { sbCancelClick(); });
  // Toggling the line-end mode parses the same file again, so the preview changes at once.
  connect(CheckUnix, &QCheckBox::clicked, this, [this] { previewCif(); });
  connect(EditTopCell, &QLineEdit::textEdited, this,
          [this] { ctx_.services.status.write(StatusMessage::Main, "Edit top cell name"); });
  // These two boxes are set only here, not in UpdateOptions, so the user's choice survives
  // reopening the window.
  CheckMakeAArea->setChecked(true);
  CheckAarea->setChecked(true);
  resize(900, 600);
}

// With null counts, the boxes are counted from the layout: index i from 1 to boxCount, skipping
// boxes with state 0 or an invalid layer. Slot 0 stays unused. A write or read result instead
// passes its own per-layer array.
void TFormCif::fillLayers(const std::array<int, kLayerCount + 1>* counts) {
  const LayerTable& L = ctx_.db.layers;
  std::array<int, kLayerCount + 1> boxes{};
  if (!counts) {
    for (int i = 1; i <= ctx_.db.boxCount(); ++i) {
      const LayoutBox& b = ctx_.db.box(i);
      if (b.state != 0 && LayerTable::validIndex(b.layer)) ++boxes[b.layer];
    }
    counts = &boxes;
  }
  const CifLayerNames names = cifLayerNames(L);
  for (int i = 1; i <= kLayerCount; ++i) {
    const int r = i - 1;
    StringCif->setItem(r, 0, new QTableWidgetItem(q(L[i].name)));
    StringCif->setItem(r, 1, new QTableWidgetItem(q(names.name[static_cast<std::size_t>(i)])));
    StringCif->setItem(r, 2, new QTableWidgetItem(QString::number((*counts)[static_cast<std::size_t>(i)])));
    // The fourth column shows the layer's cifNumber and stays blank when it is 0.
    StringCif->setItem(r, 3, new QTableWidgetItem(L[i].cifNumber != 0 ? q(F(L[i].cifNumber, 6, 4)) : QString()));
  }
}

void TFormCif::UpdateOptions() {
  ctx_.services.status.write(StatusMessage::Main, "Update CIF Form options");
  fillLayers(nullptr);
  LabelLayers->setText(q("Layer list in \"" + ctx_.tech.technologyName + "\""));
  // cifUnit is held in micrometres and shown in nanometres, so 0.01 becomes 10.
  EditCifUnit->setText(q(F(ctx_.tech.cifUnit * 1000, 4, 1)));
  EditCifUnit2->setText(QStringLiteral("10.0"));
  EditTextLayer->setText(QStringLiteral("94"));
  EditTopCell->setText(QStringLiteral("topcell"));
  EditCells->setText(QStringLiteral("0"));
  MemoCif->clear();
  MemoCifIn->clear();
  LabelMain->clear();
  LabelCalls->hide();
  LabelMessage->clear();
  // OK stays hidden until an import completes; sbCifInClick swaps it in for Cancel.
  sbOk->hide();
  sbCancel2->show();
}

void TFormCif::showOn(Page page, const std::string& file) {
  page_ = page;
  UpdateOptions();
  pageOut->setVisible(page == Page::Output);
  pageIn->setVisible(page == Page::Input);
  // lastCifFile changes only when a file is named; otherwise the input page keeps the previous
  // name, and its preview is not rebuilt because UpdateOptions has just cleared it.
  if (page == Page::Input && !file.empty()) {
    lastCifFile = file;  // read under its own name
    previewCif();
  }
  show();
  raise();
}

void TFormCif::sbCifOutClick() {
  bool valid = false;
  // An unparsable scale leaves cifUnit unchanged. A parsed value is turned from nm to µm, so 10 nm
  // becomes 0.01.
  const double nm = ParseValue(cp(EditCifUnit->text()), 1, 1e6, 1e-6, valid);
  if (valid) ctx_.tech.cifUnit = nm * 0.001;
  CifWriteOptions o;
  o.unitUm = ctx_.tech.cifUnit;
  o.topCell = cp(EditTopCell->text());
  o.textLayer = cp(EditTextLayer->text());
  o.makeActiveArea = CheckMakeAArea->isChecked();
  lastWrite = writeCif(ctx_.db, ctx_.tech, o, ctx_.services.status, ctx_.services.clock);
  // The table is refilled even when nothing was written, showing the counts the writer reports.
  fillLayers(&lastWrite.perLayer);
  MemoCif->clear();
  if (!lastWrite.written) return;
  lastCifFile = lastWrite.fileName;
  // The preview runs with a silent status so its messages do not replace those left by the write.
  SilentStatus quiet;
  const CifPreview p = ::quill::previewCif(lastCifFile, false, quiet);
  QStringList lines;
  for (const auto& l : p.lines) lines << q(l);
  // The marker is added once the preview holds 200 or more lines.
  if (p.lines.size() >= 200) lines << QStringLiteral("(truncated...)");
  for (const auto& w : lastWrite.warnings) lines << q(w);
  MemoCif->setPlainText(lines.join('\n'));
}

void TFormCif::previewCif() {
  MemoCifIn->clear();
  // Unlike the preview after a write, this one reports to the real status line and follows the
  // line-end check box.
  const CifPreview p = ::quill::previewCif(lastCifFile, CheckUnix->isChecked(), ctx_.services.status);
  QStringList lines;
  for (const auto& l : p.lines) lines << q(l);
  MemoCifIn->setPlainText(lines.join('\n'));
  EditCells->setText(QString::number(p.dsCount));
}

void TFormCif::sbCifInClick() {
  bool valid = false;
  CifReadOptions o;
  o.unitNm = ParseValue(cp(EditCifUnit2->text()), 10, 1e6, 1e-6, valid);
  // An invalid scale falls back to 10 nm here, instead of the previous value as on the output
  // page.
  if (!valid) o.unitNm = 10;
  o.handleActiveArea = CheckAarea->isChecked();
  // Locate takes precedence: with both boxes checked, invalid layers are located, not shown on
  // metal 2.
  o.invalidLayers = CheckDump->isChecked()        ? CifInvalidLayers::Locate
                    : CheckTransform->isChecked() ? CifInvalidLayers::Metal2
                                                  : CifInvalidLayers::Drop;
  StatusMessage& status = ctx_.services.status;
  // Clearing the stop request before the import keeps a stale request from aborting it, and
  // clearing it after keeps a late Cancel from aborting the next task.
  status.clearStop();
  // While this is true, sbCancelClick only requests a stop, so the window stays open during
  // readCif.
  reading_ = true;
  lastRead = readCif(ctx_.db, ctx_.tech, lastCifFile, o, status, ctx_.services.clock);
  reading_ = false;
  status.clearStop();
  fillLayers(&lastRead.perLayer);
  QStringList lines;
  for (const auto& l : lastRead.report) lines << q(l);
  MemoCifIn->setPlainText(lines.join('\n'));
  LabelMessage->setText(q(lastRead.labelMessage));
  LabelCalls->setText(QString::number(lastRead.calls) + QStringLiteral(" calls to subcells"));
  LabelCalls->setVisible(lastRead.calls > 0);
  LabelMain->setText(QStringLiteral("Cells: ") + QString::number(lastRead.cells));
  sbOk->show();
  sbCancel2->hide();
  // The callback is optional; with none set, the import result is only shown here.
  if (layoutChanged) layoutChanged();
}

void TFormCif::sbCancelClick() {
  if (reading_) {
    ctx_.services.status.requestStop();
    ctx_.services.status.write(StatusMessage::Main, "Abort reading");
    return;
  }
  hide();
}

}  // namespace quill
