/*
 * Shows an IBIS file's text, component name and pin table in a dialog, and hands back the pin
 * names. UpdateOptions clears the window, picks the first existing file among the candidates for a
 * netlist and loads it through loadFile, which parses the text with readIbisText and fills the
 * table. count_ records how many rows came from the parse. pinNames reads the Name column back in
 * CP1252, and choosePins chains these steps around a modal exec.
 */
#include "tools/ui/D_Ibis.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Cp1252.h"
#include "tools/Ibis.h"

namespace quill {

namespace {

// File and parsed texts are CP1252 and are converted to UTF-8 for Qt.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }

bool readWhole(const std::string& path, std::string& text) {
  std::error_code ec;
  // Directories and missing paths fail here, and the error_code overload keeps the check from
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // Binary mode keeps the bytes unchanged, carriage returns included, for the parser.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

TFormIbis::TFormIbis(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormIbis"));
  setWindowTitle(QStringLiteral("Import Ibis "));
  auto* input = new QGroupBox(QStringLiteral("IBIS Input File"), this);
  input->setObjectName(QStringLiteral("GroupInput"));
  RichEditIbis = new QTextEdit(input);
  RichEditIbis->setObjectName(QStringLiteral("RichEditIbis"));
  RichEditIbis->setReadOnly(true);
  RichEditIbis->setLineWrapMode(QTextEdit::NoWrap);
  RichEditIbis->setFontFamily(QStringLiteral("monospace"));
  auto* il = new QVBoxLayout(input);
  il->addWidget(RichEditIbis);

  EditComponent = new QLineEdit(this);
  EditComponent->setObjectName(QStringLiteral("EditComponent"));
  EditComponent->setReadOnly(true);
  StringIO = new QTableWidget(0, 3, this);
  StringIO->setObjectName(QStringLiteral("StringIO"));
  StringIO->setHorizontalHeaderLabels({q("N\xB0"), QStringLiteral("Name"), QStringLiteral("Model")});
  StringIO->verticalHeader()->setVisible(false);
  StringIO->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringIO->horizontalHeader()->setStretchLastSection(true);
  LabelPinNumber = new QLabel(this);
  LabelPinNumber->setObjectName(QStringLiteral("LabelPinNumber"));
  sbClose = new QPushButton(QStringLiteral("Close"), this);
  sbClose->setObjectName(QStringLiteral("sbClose"));
  connect(sbClose, &QPushButton::clicked, this, [this] { accept(); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(input, 0, 0, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Component:"), this), 0, 1);
  grid->addWidget(EditComponent, 0, 2);
  grid->addWidget(StringIO, 1, 1, 1, 2);
  grid->addWidget(LabelPinNumber, 2, 1, 1, 2);
  grid->addWidget(sbClose, 3, 2);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(2, 1);
  resize(900, 520);
  // Starts the window in its empty state: component "unknown" and zero pins.
  clear();
}

void TFormIbis::clear() {
  RichEditIbis->clear();
  EditComponent->setText(QStringLiteral("unknown"));
  StringIO->setRowCount(0);
  count_ = 0;
  LabelPinNumber->setText(q(pinNumberCaption(0)));
}

bool TFormIbis::loadFile(const std::string& path) {
  clear();
  // Only the first 128 bytes are kept for the name and title; reading and the not-found message
  // use the full path.
  file_ = path.substr(0, 128);
  setWindowTitle(q("Import ibis file \"" + file_ + "\""));
  std::string text;
  if (!readWhole(path, text)) {
    // On failure the table stays empty, since clear() already ran, and count_ stays 0.
    RichEditIbis->setPlainText(q("\"" + path + "\" not found."));
    return false;
  }
  RichEditIbis->setPlainText(q(text));
  const IbisPinList list = readIbisText(text);
  EditComponent->setText(q(list.component));
  // The row count is set before the items, so each setItem targets an existing row.
  StringIO->setRowCount(static_cast<int>(list.pins.size()));
  for (std::size_t k = 0; k < list.pins.size(); ++k) {
    const IbisPin& p = list.pins[k];
    const int row = static_cast<int>(k);
    StringIO->setItem(row, 0, new QTableWidgetItem(q(p.pin)));
    StringIO->setItem(row, 1, new QTableWidgetItem(q(p.name)));
    StringIO->setItem(row, 2, new QTableWidgetItem(q(p.model)));
  }
  count_ = list.pins.size();
  // count_ is set only after every row is filled, so pinNames never reads rows beyond the parse.
  StringIO->resizeColumnsToContents();
  LabelPinNumber->setText(q(pinNumberCaption(count_)));
  return true;
}

void TFormIbis::UpdateOptions(const std::string& netlistFile) {
  clear();
  const std::vector<std::string> candidates = ibisCandidates(netlistFile);
  for (const std::string& c : candidates) {
    std::error_code ec;
    // The first candidate that is a regular file wins. For "dir/chip.v" that means dir/chip.IBS,
    // then dir/chip.ibs, then default.ibs.
    if (std::filesystem::is_regular_file(c, ec)) {
      loadFile(c);
      return;
    }
  }
  // nothing found: each name tried says so
  file_ = "default.ibs";
  setWindowTitle(q("Import ibis file \"" + file_ + "\""));
  std::string lines;
  for (const std::string& c : candidates) lines += "\"" + c + "\" not found.\n";
  RichEditIbis->setPlainText(q(lines));
}

std::vector<std::string> TFormIbis::choosePins(const std::string& netlistFile) {
  UpdateOptions(netlistFile);
  // Blocks until the dialog closes; Close calls accept.
  exec();
  return pinNames();
}

std::vector<std::string> TFormIbis::pinNames() const {
  std::vector<std::string> names;
  // The loop is bounded by both count_ and the table's rows. A missing cell yields an empty name
  // so that positions stay aligned with pin rows.
  for (int r = 0; r < static_cast<int>(count_) && r < StringIO->rowCount(); ++r) {
    const QTableWidgetItem* it = StringIO->item(r, 1);
    names.push_back(it ? utf8ToCp1252(it->text().toUtf8().toStdString()) : std::string());
  }
  return names;
}

}  // namespace quill
