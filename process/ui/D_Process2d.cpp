/*
 * Shows the cross-section of a cut through the drawing in a modal dialog, with navigation buttons,
 * "Infos" boxes, a layer table and buttons that write the structure and conductor files.
 * DrawCrossSection computes the section at the paint area's size, marks the boxes it crosses in
 * the database and paints into surface_. ProcessPaint only copies that image to the screen and
 * asks for a new section when it is resized. open_ is set by openOn before show and cleared by
 * done, which also restores the boxes' marks, so drawing and restoring happen only while the
 * dialog is open. The file writers work from the last computed section cs_.
 */
#include "process/ui/D_Process2d.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Text.h"
#include "platform/Cp1252.h"
#include "process/StructureFiles.h"

namespace quill {

namespace {
// Converts between the drawing's CP1252 strings and Qt's UTF-16 through UTF-8; cp goes the other
// way for text typed in the dialog.
QString q(const std::string& cp1252) { return QString::fromUtf8(cp1252ToUtf8(cp1252).c_str()); }
std::string cp(const QString& s) { return utf8ToCp1252(s.toUtf8().toStdString()); }
}  // namespace

// The drawing: shows the picture the form computed, reports clicks and
// asks for a new section when its size changes.
class ProcessPaint : public QWidget {
 public:
  explicit ProcessPaint(TFormProcess2d& form) : QWidget(&form), form_(form) {
    setObjectName(QStringLiteral("PaintProcess"));
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The image covers the widget, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, form_.surface_.image());
  }
  // A resize during construction or after closing does nothing, because open_ is false then.
  void resizeEvent(QResizeEvent*) override {
    if (form_.open_) form_.DrawCrossSection();
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    form_.mouseDownAt(at.x(), at.y());
  }

 private:
  TFormProcess2d& form_;
};

TFormProcess2d::TFormProcess2d(AppContext& ctx, ProcessHost host, QWidget* parent)
    : QDialog(parent), ctx_(ctx), host_(std::move(host)), surface_(1, 1) {
  setObjectName(QStringLiteral("FormProcess2d"));
  setWindowTitle(QStringLiteral("Process Aspect"));
  setModal(true);
  auto tool = [this](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
  };
  sbzoomout = tool("sbzoomout", QStringLiteral("Zoom Out"), QStringLiteral("Zoom Out"));
  sbzoomin = tool("sbzoomin", QStringLiteral("Zoom In"), QStringLiteral("Zoom In"));
  sbLeft = tool("sbLeft", QStringLiteral("<"), QStringLiteral("Zoom Left"));
  sbRight = tool("sbRight", QStringLiteral(">"), QStringLiteral("View Right"));
  sbUp = tool("sbUp", QStringLiteral("Up"), QStringLiteral("Up"));
  sbDown = tool("sbDown", QStringLiteral("Down"), QStringLiteral("Down"));
  CheckLayerInfos = new QCheckBox(QStringLiteral("Layer Infos"), this);
  CheckLayerInfos->setObjectName(QStringLiteral("CheckLayerInfos"));
  CheckLayerInfos->setChecked(true);
  CheckNodeInfos = new QCheckBox(QStringLiteral("Node Infos"), this);
  CheckNodeInfos->setObjectName(QStringLiteral("CheckNodeInfos"));
  CheckDielectricInfos = new QCheckBox(QStringLiteral("Dielectrics Infos"), this);
  CheckDielectricInfos->setObjectName(QStringLiteral("CheckDielectricInfos"));
  sbOk = new QPushButton(QStringLiteral("OK"), this);
  sbOk->setObjectName(QStringLiteral("sbOk"));

  auto* top = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{sbzoomout, sbzoomin, sbLeft, sbRight, sbUp, sbDown}) top->addWidget(w);
  top->addSpacing(12);
  top->addWidget(CheckLayerInfos);
  top->addWidget(CheckNodeInfos);
  top->addWidget(CheckDielectricInfos);
  top->addStretch(1);
  top->addWidget(sbOk);

  paint_ = new ProcessPaint(*this);

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  LayerGrid = new QTableWidget(0, 4, this);
  LayerGrid->setObjectName(QStringLiteral("LayerGrid"));
  LayerGrid->setHorizontalHeaderLabels(
      {QStringLiteral("Layer"), QString::fromUtf8("Thick(\u00b5m)"), QString::fromUtf8("Height(\u00b5m)"),
       QStringLiteral("epsr")});
  LayerGrid->verticalHeader()->hide();
  LayerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Pages->addTab(LayerGrid, QStringLiteral("Layer List"));

  structurePage_ = new QWidget(this);
  auto* sp = new QVBoxLayout(structurePage_);
  auto* mesh = new QHBoxLayout;
  EditMeshX = new QLineEdit(QStringLiteral("0.06"), structurePage_);
  EditMeshX->setObjectName(QStringLiteral("EditMeshX"));
  EditMeshY = new QLineEdit(QStringLiteral("0.06"), structurePage_);
  EditMeshY->setObjectName(QStringLiteral("EditMeshY"));
  mesh->addWidget(new QLabel(QStringLiteral("Mesh X"), structurePage_));
  mesh->addWidget(EditMeshX);
  mesh->addWidget(new QLabel(QStringLiteral("Mesh Y"), structurePage_));
  mesh->addWidget(EditMeshY);
  sp->addLayout(mesh);
  LabelSilicide = new QLabel(structurePage_);
  LabelSilicide->setObjectName(QStringLiteral("LabelSilicide"));
  sp->addWidget(LabelSilicide);
  sbGenerateStruct = new QPushButton(QStringLiteral("Generate Structure File"), structurePage_);
  sbGenerateStruct->setObjectName(QStringLiteral("sbGenerateStruct"));
  sbGenerateInFile = new QPushButton(QStringLiteral("Describe for Microcap"), structurePage_);
  sbGenerateInFile->setObjectName(QStringLiteral("sbGenerateInFile"));
  sp->addWidget(sbGenerateStruct);
  sp->addWidget(sbGenerateInFile);
  Memo = new QPlainTextEdit(structurePage_);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  sp->addWidget(Memo, 1);
  Pages->addTab(structurePage_, QStringLiteral("MicroCap"));
  Pages->setCurrentIndex(0);

  auto* body = new QHBoxLayout;
  body->addWidget(paint_, 3);
  body->addWidget(Pages, 1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(body, 1);

  connect(sbzoomout, &QToolButton::clicked, this, [this] { navigate(CrossSectionButton::ZoomOut); });
  connect(sbzoomin, &QToolButton::clicked, this, [this] { navigate(CrossSectionButton::ZoomIn); });
  connect(sbLeft, &QToolButton::clicked, this, [this] { navigate(CrossSectionButton::Left); });
  connect(sbRight, &QToolButton::clicked, this, [this] { navigate(CrossSectionButton::Right); });
  connect(sbUp, &QToolButton::clicked, this, [this] { navigate(CrossSectionButton::Up); });
  connect(sbDown, &QToolButton::clicked, this, [this] { navigate(CrossSectionButton::Down); });
  for (QCheckBox* c : {CheckLayerInfos, CheckNodeInfos, CheckDielectricInfos})
    connect(c, &QCheckBox::toggled, this, [this] { DrawCrossSection(); });
  connect(sbOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(sbGenerateStruct, &QPushButton::clicked, this, [this] { sbGenerateStructClick(); });
  connect(sbGenerateInFile, &QPushButton::clicked, this, [this] { sbGenerateInFileClick(); });
  // Sized slightly smaller than the parent, but never under 400x300.
  if (parent) resize(std::max(400, parent->width() - 40), std::max(300, parent->height() - 80));
  else resize(1000, 640);
}

TFormProcess2d::~TFormProcess2d() {
  // Closing normally goes through done, which clears open_; this restore only runs when the dialog
  // is destroyed while still open.
  if (open_) marks_.restore(ctx_.db);
}

void TFormProcess2d::UpdateOptions() {
  const auto& L = ctx_.db.layers;
  // With the metal levels clamped to 2..6, top is the layer index of the highest metal; the table
  // lists layers top down to index 1, then one row for each oxide.
  const int top = metalLayer(std::clamp(ctx_.tech.metalLevels, 2, 6));
  LayerGrid->setRowCount(top + 2);
  auto cell = [this](int row, int col, const std::string& text) {
    LayerGrid->setItem(row, col, new QTableWidgetItem(q(text)));
  };
  for (int r = 0; r < top; ++r) {
    const int l = top - r;
    cell(r, 0, L[l].name);
    cell(r, 1, F(L[l].thickness, 4, 2));
    cell(r, 2, F(L[l].height, 4, 2));
    cell(r, 3, F(L[l].permittivity, 4, 2));
  }
  cell(top, 0, "thin oxide");
  cell(top, 1, F(L[kOxyde].thickness, 5, 4));
  cell(top + 1, 0, "double oxide");
  cell(top + 1, 1, F(L[kOxyde2].thickness, 5, 4));
  // The silicide thickness shown is four times the thin oxide's thickness.
  LabelSilicide->setText(q("Silicide thickness: " + F(4 * L[kOxyde].thickness, 5, 4) + " \xB5m"));
  // Each opening resets both mesh fields to the technology's default, replacing the constructor's
  // 0.06.
  EditMeshX->setText(q(defaultMesh(ctx_.tech)));
  EditMeshY->setText(q(defaultMesh(ctx_.tech)));
  structurePage_->setEnabled(true);
}

void TFormProcess2d::openOn(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, bool structurePage) {
  ctx_.services.status.write(StatusMessage::Main, "2D Process Viewer...");
  if (host_.hidePalette) host_.hidePalette();
  UpdateOptions();
  if (structurePage) Pages->setCurrentWidget(structurePage_);
  cut_ = CrossSectionCut::fromLine(ax, ay, bx, by);
  // Set before show so the resize events that show sends can already draw.
  open_ = true;
  show();
  DrawCrossSection();
}

void TFormProcess2d::ShowCrossSection(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
                                      bool structurePage) {
  // Status writes inside openOn can run events that close the dialog; exec runs only while it is
  // still open.
  openOn(ax, ay, bx, by, structurePage);
  // events run while it opens (status writes); closed already, it stays closed
  if (open_) exec();
}

void TFormProcess2d::done(int r) {
  if (open_) {
    // Runs only once per opening, so the destructor will not restore the marks a second time.
    marks_.restore(ctx_.db);
    open_ = false;
    if (host_.showPalette) host_.showPalette();
  }
  QDialog::done(r);
}

void TFormProcess2d::DrawCrossSection() {
  if (!open_) return;
  // Each size is at least 1, so a hidden or collapsed area still gives a valid surface.
  const int w = std::max(1, paint_->width()), h = std::max(1, paint_->height());
  CrossSectionOptions o;
  o.layerInfos = CheckLayerInfos->isChecked();
  o.nodeInfos = CheckNodeInfos->isChecked();
  o.dielectricInfos = CheckDielectricInfos->isChecked();
  o.monochrome = host_.monochrome ? host_.monochrome() : false;
  o.background = host_.background ? host_.background() : 0;
  o.verticalShift = shift_;
  o.nodeNames = host_.nodeNames ? host_.nodeNames() : nullptr;
  // the boxes of the old cut first, so the section reads their own states
  marks_.restore(ctx_.db);
  cs_.compute(ctx_.db, ctx_.tech, cut_, w, h, o);
  // compute can adjust the cut, and keeping its cut makes later navigation start from what is
  // shown.
  cut_ = cs_.cut();
  marks_.mark(ctx_.db, cs_.boxes());
  surface_.resize(w, h, o.background);
  // The random source is seeded from the clock, so the same section may paint differently each
  // time.
  DefaultRandom rnd(static_cast<std::uint64_t>(ctx_.services.clock.milliseconds()));
  cs_.paint(surface_, rnd);
  paint_->update();
  // written after the picture is made: a status write lets events run
  ctx_.services.status.write(StatusMessage::Info, cs_.statusInfo());
  ctx_.services.status.write(StatusMessage::Main, cs_.statusMain());
}

void TFormProcess2d::navigate(CrossSectionButton b) {
  // The text is taken before navigation changes cut_ and shift_; a button with no text writes no
  // status.
  const std::string text = crossSectionButtonText(b);
  navigateCrossSection(b, cut_, shift_);
  if (!text.empty()) ctx_.services.status.write(StatusMessage::Main, text);
  DrawCrossSection();
}

void TFormProcess2d::mouseDownAt(int x, int y) {
  ctx_.services.status.write(StatusMessage::Main, "Click at location " + std::to_string(x) + "," + std::to_string(y));
}

void TFormProcess2d::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // Reports the code of the first character typed; the event then goes to QDialog, so its usual
  // keys still work.
  if (!t.isEmpty()) ctx_.services.status.write(StatusMessage::Info, std::to_string(t.at(0).unicode()));
  QDialog::keyPressEvent(e);
}

void TFormProcess2d::showLines(const std::vector<std::string>& lines) {
  Memo->clear();
  for (const auto& l : lines) Memo->appendPlainText(q(l));
}

void TFormProcess2d::sbGenerateStructClick() {
  // The structure file is written beside the rule file, with the extension changed to .str.
  const std::string path = replaceExtension(ctx_.tech.ruleFilePath, "str");
  const StructureFileResult r = writeStructureFile(ctx_.db.layers, ctx_.tech, path);
  showLines(r.lines);
  ctx_.services.status.write(StatusMessage::Main, r.message);
}

void TFormProcess2d::sbGenerateInFileClick() {
  ConductorFileRequest req;
  // The conductor files go beside the drawing, and they name the structure file that
  // sbGenerateStructClick writes. The mesh values are taken as typed, converted to CP1252.
  req.inPath = replaceExtension(ctx_.db.fileName, "in");
  req.iniPath = replaceExtension(ctx_.db.fileName, "ini");
  req.structurePath = replaceExtension(ctx_.tech.ruleFilePath, "str");
  req.meshX = cp(EditMeshX->text());
  req.meshY = cp(EditMeshY->text());
  req.date = ctx_.services.clock.shortDate();
  req.time = ctx_.services.clock.longTime();
  // Uses the section from the last DrawCrossSection, so the files describe the picture on screen.
  const StructureFileResult r = writeConductorFiles(cs_, ctx_.db.layers, ctx_.tech, req);
  showLines(r.lines);
  ctx_.services.status.write(StatusMessage::Main, r.message);
}

}  // namespace quill
