/*
 * Dialog that compiles one logic equation, typed or picked from a list, into cells of the shared
 * layout database. The constructor builds the widgets, then builds three owned objects in order: a
 * LayoutGenerator over the database and technology, a RoutingGrid from that generator, and a
 * CellCompiler from that grid. Members are destroyed in reverse of declaration, so each object
 * goes before the one it was built from. UpdateOptions refills the list before each showing, and
 * sbOkClick compiles the text, reports on the status line and closes only on success.
 */
#include "synth/ui/D_Compiler.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/TextFile.h"
#include "editor/GeneratorSettings.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {
QString fromCp(const std::string& s) { return QString::fromStdString(cp1252ToUtf8(s)); }
}  // namespace

TFormCompiler::TFormCompiler(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("FormCompiler"));
  setWindowTitle(QStringLiteral("CMOS Cell Compiler"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Enter equation"), this));
  ComboEquList = new QComboBox(this);
  ComboEquList->setObjectName(QStringLiteral("ComboEquList"));
  ComboEquList->setEditable(true);
  ComboEquList->setMinimumWidth(320);
  v->addWidget(ComboEquList);
  auto* h = new QHBoxLayout;
  sbOk = new QPushButton(QStringLiteral("Compile"), this);
  sbOk->setObjectName(QStringLiteral("sbOk"));
  sbCancel = new QPushButton(QStringLiteral("Cancel"), this);
  sbCancel->setObjectName(QStringLiteral("sbCancel"));
  sbHelp = new QPushButton(QStringLiteral("Help"), this);
  sbHelp->setObjectName(QStringLiteral("sbHelp"));
  h->addWidget(sbOk);
  h->addWidget(sbCancel);
  h->addWidget(sbHelp);
  v->addLayout(h);
  sbOk->setDefault(true);
  connect(sbOk, &QPushButton::clicked, this, [this] { sbOkClick(); });
  connect(sbCancel, &QPushButton::clicked, this, [this] { close(); });
  connect(sbHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  // Order matters here: the grid is constructed from *gen_ and the compiler from *grid_, so each
  // must exist first.
  gen_ = std::make_unique<LayoutGenerator>(ctx_.db, ctx_.tech);
  grid_ = std::make_unique<RoutingGrid>(*gen_, GeneratorSettings{}.routingPitch);
  compiler_ = std::make_unique<CellCompiler>(*grid_, ctx_.services.status);
  UpdateOptions();
}

TFormCompiler::~TFormCompiler() = default;

void TFormCompiler::UpdateOptions() {
  std::vector<std::string> lines;
  // The name is relative to the working directory; when the file is absent, equationList gets no
  // lines and false.
  const bool ini = std::filesystem::exists("compiler.ini");
  if (ini) {
    LineReader r;
    // If the file exists but cannot be opened, lines stays empty while ini is still true.
    if (r.open("compiler.ini"))
      for (std::string line; r.next(line);) lines.push_back(line);
  }
  ComboEquList->clear();
  for (const std::string& e : equationList(lines, ini)) ComboEquList->addItem(fromCp(e));
  ComboEquList->setCurrentIndex(0);
}

void TFormCompiler::Open() {
  UpdateOptions();
  show();
  raise();
  activateWindow();
}

void TFormCompiler::sbOkClick() {
  // Conversion to CP1252 comes before the cut, so the 128 limit counts CP1252 bytes; shorter text
  // passes whole.
  const std::string eq = utf8ToCp1252(ComboEquList->currentText().toStdString()).substr(0, 128);
  CellCompiler& cc = *compiler_;
  // a new layout starts again at the origin
  if (ctx_.db.boxCount() == 0) {
    cc.originX = 0;
    cc.railLabelsPlaced = false;
  }
  cc.labelOption = 1;
  grid_->RebuildGrid();
  // A non-zero result stays in lastError, and the window stays open with the failure text on the
  // status line.
  lastError = cc.CompileEquation(eq);
  StatusMessage& status = ctx_.services.status;
  if (lastError != 0) {
    status.write(StatusMessage::Main, cc.finalText(eq, lastError));
    return;
  }
  ctx_.db.modified = true;
  std::string text = cc.finalText(eq, 0);
  // A full box table replaces the success text even though CompileEquation returned 0; otherwise
  // failures are appended, e.g. 2 gives ", 2 route(s) failed".
  if (cc.tableFull) text = "Box table full: cell not complete";
  else if (cc.routingFailures > 0) text += ", " + std::to_string(cc.routingFailures) + " route(s) failed";
  if (railsChanged) railsChanged(cc.railGround, cc.railSupply);
  if (layoutChanged) layoutChanged();
  status.write(StatusMessage::Main, text);
  // Closing happens only on this success path.
  close();
}

void TFormCompiler::btnHelpClick() {
  const std::string page = "html\\compile.htm";
  // An unset openHelp and one that returns false both produce the same status message.
  if (!openHelp || !openHelp(page))
    ctx_.services.status.write(StatusMessage::Main, "Could not find \"" + page + "\"");
}

}  // namespace quill
