/*
 * Provides a floating navigator window over the extracted circuit, with four tabbed pages above a
 * list of nodes or labels: a crosstalk or delay map, the properties of one node, a device table
 * and the options of an option box. The page contents are computed elsewhere and passed to the
 * show methods, which keep copies in rows_, devices_, propsNode_ and propsLabel_ so later clicks
 * act on what is displayed; the settings hold the selected node and box and the mapping from list
 * rows to nodes. The updating_ flag is raised while controls are set from code, so the handlers
 * ignore those changes. Extraction, redrawing, zooming, label editing, Escape and the SPICE view
 * go through callbacks, each checked before it is called, and option changes that affect
 * extraction clear the database's extracted flag.
 */
#include "verify/ui/D_Navigator.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/ParseValue.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "platform/ui/QtSurface.h"
#include "verify/NetPlot.h"

namespace quill {

namespace {
QString qs(const std::string& cp1252) { return QString::fromStdString(cp1252ToUtf8(cp1252)); }
// The reverse of qs: Qt text back to CP1252 bytes for the parsing helpers.
std::string cp(const QString& s) { return utf8ToCp1252(s.toStdString()); }
constexpr Colour kFace = 0xF0F0F0;

// the picture of a node kind: a small symbol of our own
QString kindSymbol(int kind) {
  switch (kind) {
    case 0: return QStringLiteral("+V supply");
    case 1: return QStringLiteral("++V high supply");
    case 2: return QStringLiteral("GND");
    // Kinds 5 and 8 share a symbol; any kind not listed gets an empty string, so the picture label
    // stays blank.
    case 5: case 8: return QStringLiteral("_/\u203e\\_ pulse");
    case 6: return QStringLiteral("_|\u203e|_|\u203e| clock");
    case 7: return QStringLiteral("~ sine");
    case 9: return QStringLiteral("f(t)");
    default: return {};
  }
}
}  // namespace

// the colour scale of the maps
class PalettePaintBox : public QWidget {
 public:
  explicit PalettePaintBox(QWidget* parent) : QWidget(parent) { setFixedSize(34, 140); }

 protected:
  // Draws only the colour scale, no circuit data; the surface is reallocated when the widget's
  // size changes.
  void paintEvent(QPaintEvent*) override {
    if (surface_.width() != width() || surface_.height() != height()) surface_.resize(width(), height(), kFace);
    drawPaletteScale(surface_, kFace);
    QPainter p(this);
    p.drawImage(0, 0, surface_.image());
  }

 private:
  QtSurface surface_{1, 1, kFace};
};

TFormNavigator::TFormNavigator(AppContext& ctx, CurrentCircuit& circuit, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ctx_(ctx), circuit_(circuit) {
  setObjectName(QStringLiteral("TFormNavigator"));
  setWindowTitle(QStringLiteral("Navigator"));
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(4, 4, 4, 4);
  pages_ = new QTabWidget(this);
  pages_->setFixedHeight(250);
  top->addWidget(pages_);

  // "Ctlk"
  auto* flat = new QWidget;
  flat->setObjectName(QStringLiteral("SheetFlat"));
  auto* fl = new QHBoxLayout(flat);
  auto* scaleCol = new QVBoxLayout;
  scaleCol->addWidget(new QLabel(QStringLiteral("Color scale")));
  labelScaleHigh_ = new QLabel;
  labelScaleHigh_->setObjectName(QStringLiteral("LabelScaleHigh"));
  scaleCol->addWidget(labelScaleHigh_);
  paintPalette_ = new PalettePaintBox(flat);
  scaleCol->addWidget(paintPalette_);
  // Starts in volts; UpdateOptions switches the low end to nanoseconds in delay mode.
  labelScaleLow_ = new QLabel(QStringLiteral("0.0 V"));
  scaleCol->addWidget(labelScaleLow_);
  scaleCol->addStretch();
  fl->addLayout(scaleCol);
  auto* btnCol = new QVBoxLayout;
  btnCompute_ = new QPushButton(QStringLiteral("Compute"));
  btnLower_ = new QPushButton(QStringLiteral("Lower scale"));
  btnHigher_ = new QPushButton(QStringLiteral("Higher scale"));
  vssVdd_ = new QCheckBox(QStringLiteral("Vss,Vdd in List"));
  checkFiltering_ = new QCheckBox(QStringLiteral("Filter"));
  editFilter_ = new QLineEdit;
  editFilter_->setObjectName(QStringLiteral("EditFilter"));
  editFilter_->setMaximumWidth(70);
  for (QWidget* w : {static_cast<QWidget*>(btnCompute_), static_cast<QWidget*>(btnLower_),
                     static_cast<QWidget*>(btnHigher_), static_cast<QWidget*>(vssVdd_),
                     static_cast<QWidget*>(checkFiltering_)})
    btnCol->addWidget(w);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(editFilter_);
  filterRow->addWidget(new QLabel(QString::fromUtf8("\xC2\xB5m")));
  filterRow->addStretch();
  btnCol->addLayout(filterRow);
  btnCol->addStretch();
  fl->addLayout(btnCol);
  pages_->addTab(flat, QStringLiteral("Ctlk"));

  // "Props"
  auto* props = new QWidget;
  props->setObjectName(QStringLiteral("SheetProps"));
  auto* pl = new QVBoxLayout(props);
  labelName_ = new QLabel;
  labelProp_ = new QLabel;
  picture_ = new QLabel;
  labelCapa_ = new QLabel;
  labelRes_ = new QLabel;
  labelLength_ = new QLabel;
  labelInductance_ = new QLabel;
  labelZ0_ = new QLabel;
  labelLC_ = new QLabel;
  labelName_->setObjectName(QStringLiteral("LabelName"));
  labelCapa_->setObjectName(QStringLiteral("LabelCapa"));
  picture_->setStyleSheet(QStringLiteral("color: #0040c0; font-weight: bold"));
  pl->addWidget(labelName_);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(labelProp_);
  kindRow->addStretch();
  kindRow->addWidget(picture_);
  pl->addLayout(kindRow);
  auto* grid = new QHBoxLayout;
  auto* c1 = new QVBoxLayout;
  auto* c2 = new QVBoxLayout;
  for (QLabel* l : {labelCapa_, labelRes_, labelLength_}) c1->addWidget(l);
  for (QLabel* l : {labelInductance_, labelZ0_, labelLC_}) c2->addWidget(l);
  grid->addLayout(c1);
  grid->addLayout(c2);
  pl->addLayout(grid);
  auto* propsButtons = new QHBoxLayout;
  sbVisible_ = new QPushButton(QStringLiteral("Not in simu"));
  sbVisible_->setCheckable(true);
  sbEdit_ = new QPushButton(QStringLiteral("Edit"));
  propsButtons->addWidget(sbVisible_);
  propsButtons->addWidget(sbEdit_);
  propsButtons->addStretch();
  pl->addLayout(propsButtons);
  pl->addStretch();
  pages_->addTab(props, QStringLiteral("Props"));

  // "Device"
  auto* dev = new QWidget;
  dev->setObjectName(QStringLiteral("SheetStructure"));
  auto* dl = new QVBoxLayout(dev);
  gridMos_ = new QTableWidget(0, 6);
  gridMos_->setObjectName(QStringLiteral("GridMos"));
  gridMos_->setHorizontalHeaderLabels({QStringLiteral("MOS"), QString::fromUtf8("W(\xC2\xB5m)"),
                                       QString::fromUtf8("L(\xC2\xB5m)"), QStringLiteral("W(lamb)"),
                                       QStringLiteral("L(lamb)"), QStringLiteral("Type")});
  gridMos_->verticalHeader()->hide();
  gridMos_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridMos_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridMos_->setSelectionMode(QAbstractItemView::SingleSelection);
  gridMos_->horizontalHeader()->setDefaultSectionSize(58);
  gridMos_->horizontalHeader()->setStretchLastSection(true);
  gridMos_->setMinimumWidth(120);
  dl->addWidget(gridMos_);
  auto* devButtons = new QHBoxLayout;
  checkAllDev_ = new QCheckBox(QStringLiteral("All devices"));
  btnSpice_ = new QPushButton(QStringLiteral("Spice netlist"));
  devButtons->addWidget(checkAllDev_);
  devButtons->addStretch();
  devButtons->addWidget(btnSpice_);
  dl->addLayout(devButtons);
  pages_->addTab(dev, QStringLiteral("Device"));

  // "Options"
  auto* opt = new QWidget;
  opt->setObjectName(QStringLiteral("SheetOpt"));
  auto* ol = new QVBoxLayout(opt);
  groupMos_ = new QGroupBox(QStringLiteral("Mos options"));
  auto* gl = new QGridLayout(groupMos_);
  // Two by two: k=0 at (0,0), 1 at (0,1), 2 at (1,0), 3 at (1,1); their captions come later from
  // the technology or the option page.
  for (int k = 0; k < 4; ++k) {
    checkMos_[k] = new QCheckBox;
    gl->addWidget(checkMos_[k], k / 2, k % 2);
  }
  ol->addWidget(groupMos_);
  auto* salRow = new QHBoxLayout;
  checkSalicide_ = new QCheckBox(QStringLiteral("Remove salicide "));
  salRow->addWidget(checkSalicide_);
  salRow->addWidget(new QLabel(QStringLiteral("to increase resistance")));
  salRow->addStretch();
  ol->addLayout(salRow);
  checkDiode_ = new QCheckBox(QStringLiteral("Extract diode inside box"));
  checkEDram_ = new QCheckBox(QStringLiteral("Embedded DRAM"));
  ol->addWidget(checkDiode_);
  ol->addWidget(checkEDram_);
  auto* framRow = new QHBoxLayout;
  checkeFram_ = new QCheckBox(QStringLiteral("Embedded FRAM"));
  sbFramUp_ = new QPushButton(QStringLiteral("Up"));
  sbFramDown_ = new QPushButton(QStringLiteral("Down"));
  // Auto-exclusive, so checking one polarisation unchecks the other; both stay hidden until FRAM
  // is switched on.
  for (QPushButton* b : {sbFramUp_, sbFramDown_}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setVisible(false);
  }
  framRow->addWidget(checkeFram_);
  framRow->addWidget(sbFramUp_);
  framRow->addWidget(sbFramDown_);
  framRow->addStretch();
  ol->addLayout(framRow);
  ol->addStretch();
  pages_->addTab(opt, QStringLiteral("Options"));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ListNodes"));
  top->addWidget(list_, 1);
  auto* bar = new QHBoxLayout;
  auto* btnOk = new QPushButton(QStringLiteral("Hide"));
  auto* btnUnselect = new QPushButton(QStringLiteral("Unselect"));
  bar->addWidget(btnOk);
  bar->addWidget(btnUnselect);
  top->addLayout(bar);
  resize(360, 480);

  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnUnselect, &QPushButton::clicked, this, [this] { btnUnselectClick(); });
  connect(btnCompute_, &QPushButton::clicked, this, [this] { btnComputeClick(); });
  connect(btnLower_, &QPushButton::clicked, this, [this] { btnLowerClick(); });
  connect(btnHigher_, &QPushButton::clicked, this, [this] { btnHigherClick(); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { ListNodesClick(list_->row(it)); });
  connect(gridMos_, &QTableWidget::cellClicked, this, [this](int r, int) { GridMosClick(r); });
  connect(gridMos_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { GridMosDoubleClick(r, c); });
  connect(sbVisible_, &QPushButton::clicked, this, [this] { sbVisibleClick(); });
  connect(sbEdit_, &QPushButton::clicked, this, [this] { sbEditClick(); });
  connect(checkAllDev_, &QCheckBox::clicked, this, [this] { CheckAllDevClick(); });
  connect(btnSpice_, &QPushButton::clicked, this, [this] {
    if (showSpice) showSpice();
  });
  // The MOS boxes pass their index 0 to 3; the four other option boxes all pass 4, which
  // OptionClick treats as no MOS kind.
  for (int k = 0; k < 4; ++k) connect(checkMos_[k], &QCheckBox::clicked, this, [this, k] { OptionClick(k); });
  for (QCheckBox* c : {checkSalicide_, checkDiode_, checkEDram_, checkeFram_})
    connect(c, &QCheckBox::clicked, this, [this] { OptionClick(4); });
  for (QPushButton* b : {sbFramUp_, sbFramDown_})
    connect(b, &QPushButton::clicked, this, [this] {
      // both polarisation buttons switch FRAM on
      const bool was = updating_;
      updating_ = true;
      checkeFram_->setChecked(true);
      updating_ = was;
      OptionClick(4);
    });
  // textEdited fires only on typing, not on setText, so UpdateOptions refreshing the field does
  // not reach EditFilterChange.
  connect(editFilter_, &QLineEdit::textEdited, this, [this] { EditFilterChange(); });
  connect(checkFiltering_, &QCheckBox::clicked, this, [this] { checkFilteringClick(); });
  connect(vssVdd_, &QCheckBox::clicked, this, [this] { VssVddBoxClick(); });
  // Gives the MOS boxes their captions and the scale labels their text before the window is first
  // shown.
  UpdateOptions();
}

void TFormNavigator::say(const std::string& text) { ctx_.services.status.write(StatusMessage::Main, text); }

void TFormNavigator::UpdateOptions() {
  updating_ = true;
  setWindowTitle(QStringLiteral("Navigator"));
  // A window of height 285 or less is grown to 400.
  if (height() <= 285) resize(width(), 400);
  vssVdd_->setChecked(settings.supplyNodesListed);
  checkFiltering_->setChecked(circuit_.options.lengthFilterOn);
  // The field keeps what the user is typing while it has focus.
  if (!editFilter_->hasFocus()) editFilter_->setText(QString::number(circuit_.options.minimumNetLength));
  const auto& names = ctx_.tech.mosKindNames;
  for (int k = 0; k < 4; ++k) {
    checkMos_[k]->setText(qs(names[static_cast<std::size_t>(k)]));
    // The first kind is always enabled; each other one only when its technology name is not "?".
    checkMos_[k]->setEnabled(k == 0 || names[static_cast<std::size_t>(k)] != "?");
  }
  for (QLabel* l : {labelInductance_, labelLC_, labelZ0_}) {
    l->setVisible(true);
    l->setEnabled(true);
  }
  const bool crosstalk = settings.analysisMode == AnalysisMode::Crosstalk;
  // The same first page serves both analyses, titled Ctlk or Delay, and listing the supplies is
  // offered only for crosstalk.
  pages_->setTabText(PageCtlk, crosstalk ? QStringLiteral("Ctlk") : QStringLiteral("Delay"));
  vssVdd_->setEnabled(crosstalk);
  labelScaleLow_->setText(crosstalk ? QStringLiteral("0.0 V") : QStringLiteral("0.0 n"));
  updateScaleLabel();
  paintPalette_->update();
  updating_ = false;
}

void TFormNavigator::updateScaleLabel() {
  labelScaleHigh_->setText(qs(settings.analysisMode == AnalysisMode::Crosstalk
                                  ? crosstalkScaleText(ctx_.tech.vdd, settings.crosstalkScale)
                                  : delayScaleText(settings.delayScale)));
}

// Every call refreshes the options and switches page, but only the first showing of a hidden
// window places it.
void TFormNavigator::showOn(Page p) {
  UpdateOptions();
  pages_->setCurrentIndex(p);
  const bool first = !isVisible();
  show();
  if (first) {
    if (QWidget* main = parentWidget()) {
      // right edge 80 pixels left of the main window's
      const QRect g = main->frameGeometry();
      // With the main frame spanning x 0 to 1279 and a 360-wide navigator, x is max(0, 1279 - 80 -
      // 360) = 839; the max keeps it from starting left of the main window.
      move(std::max(g.left(), g.right() - 80 - frameGeometry().width()), g.top() + 80);
    }
  }
  raise();
}

void TFormNavigator::setRows(const std::vector<NavigatorRow>& rows) {
  rows_ = rows;
  // The old row-to-node mapping no longer matches, so it is emptied; showList refills it after
  // setting its rows.
  settings.listNodeIndex.clear();
  list_->clear();
  for (const NavigatorRow& r : rows) list_->addItem(qs(r.text));
}

// A negative node means no node: the picture is blank and the simulation button disabled; Edit
// works only with a nonzero label.
void TFormNavigator::showProps(const PropsPage& p) {
  propsNode_ = p.node;
  propsLabel_ = p.editLabel;
  settings.selectedNode = p.node;
  labelName_->setText(qs(p.labelName));
  labelProp_->setText(qs(p.labelProp));
  picture_->setText(p.node >= 0 ? kindSymbol(p.kind) : QString());
  labelCapa_->setText(qs(p.labelCapa));
  labelRes_->setText(qs(p.labelRes));
  labelLength_->setText(qs(p.labelLength));
  labelInductance_->setText(qs(p.labelInductance));
  labelZ0_->setText(qs(p.labelZ0));
  labelLC_->setText(qs(p.labelLC));
  sbVisible_->setChecked(p.visibleDown);
  sbVisible_->setText(qs(p.visibleCaption));
  sbVisible_->setEnabled(p.node >= 0);
  sbEdit_->setEnabled(p.editLabel != 0);
}

void TFormNavigator::showDevices(const DevicePage& p) {
  // The copy is what GridMosClick and GridMosDoubleClick index, so clicks match the rows shown.
  devices_ = p;
  gridMos_->setRowCount(static_cast<int>(p.rows.size()));
  for (int r = 0; r < static_cast<int>(p.rows.size()); ++r)
    for (int c = 0; c < 6; ++c)
      gridMos_->setItem(r, c, new QTableWidgetItem(qs(p.rows[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)])));
  gridMos_->clearSelection();
  // The page's selected row, if any, is selected again after the refill.
  if (p.selected >= 0) gridMos_->selectRow(p.selected);
}

// A props page with length and capacitance only; the resistance line is cleared.
void TFormNavigator::showInterconnect(const InterconnectResult& r) {
  showOn(PageProps);
  setRows(r.rows);
  PropsPage p = emptyPropsPage();
  p.labelName = "Label: ";
  p.labelProp = "Property: ";
  p.labelLength = r.labelLength;
  p.labelCapa = r.labelCapa;
  p.labelRes.clear();
  showProps(p);
}

void TFormNavigator::showNodeView(const NodeView& v) {
  // A pick that found nothing clears the list, the pages and the highlighting.
  if (!v.found) {
    clearAll();
    return;
  }
  settings.selectedBox = v.pick.box;
  setRows(v.rows);
  showProps(v.props);
  // Unchecking under the guard keeps CheckAllDevClick from reacting.
  updating_ = true;
  checkAllDev_->setChecked(false);
  updating_ = false;
  showDevices(v.devices);
  // A pick on an option box opens the Options page for that box; any other pick shows the Props
  // page.
  if (v.pick.optionBox) editOptionBox(v.pick.box);
  else showOn(PageProps);
}

void TFormNavigator::showLabelList(const std::vector<NavigatorRow>& rows) {
  showOn(PageProps);
  setRows(rows);
}

// Nothing happens if extraction fails; the checkbox is set under the guard so its handler does not
// call back here.
void TFormNavigator::showAllDevices() {
  if (!extracted()) return;
  updating_ = true;
  checkAllDev_->setChecked(true);
  updating_ = false;
  showDevices(devicePage(ctx_.db, ctx_.tech, circuit_.mutableCircuit(), -1, 0));
  showOn(PageDevice);
}

void TFormNavigator::clearAll() {
  setRows({});
  showProps(emptyPropsPage());
  showDevices({});
  unselect();
}

// A valid circuit is used as it is; otherwise extraction runs through the callback, or the
// circuit's own if none is set, and its success is returned.
bool TFormNavigator::extracted() {
  if (circuit_.valid()) return true;
  const ExtractResult r = extract ? extract() : circuit_.ensureExtracted();
  return r.ok();
}

void TFormNavigator::drawMap() {
  const bool crosstalk = settings.analysisMode == AnalysisMode::Crosstalk;
  // The crosstalk map forces lateral couplings on, and clearing the extracted flag before
  // extracting marks the earlier extraction as made without them.
  if (crosstalk && !circuit_.options.lateralCouplings) {
    circuit_.options.lateralCouplings = true;
    ctx_.db.extracted = false;
  }
  if (!extracted()) return;
  if (crosstalk) crosstalkMap(ctx_.db, circuit_.circuit(), ctx_.tech.vdd, settings.crosstalkScale);
  else delayMap(ctx_.db, circuit_.circuit(), settings.delayScale);
  if (redraw) redraw();
}

void TFormNavigator::showList() {
  if (!extracted()) return;
  const bool crosstalk = settings.analysisMode == AnalysisMode::Crosstalk;
  NodeListOptions o;
  o.supplyNodesListed = settings.supplyNodesListed;
  o.lengthFilterOn = circuit_.options.lengthFilterOn;
  o.minimumNetLength = circuit_.options.minimumNetLength;
  // The status message is given only in delay mode.
  if (!crosstalk) say("Update the list");
  const NodeList l = crosstalk ? crosstalkList(circuit_.circuit(), ctx_.tech.vdd, ctx_.tech.lambda, o)
                               : delayList(circuit_.circuit(), ctx_.tech.lambda, o);
  std::vector<NavigatorRow> rows;
  // List rows carry no label or RLC symbol; on the Ctlk page a click reaches its node through
  // listNodeIndex instead.
  for (const NodeListRow& r : l.rows) rows.push_back({r.text, 0, 0});
  setRows(rows);
  // Must follow setRows, which empties the mapping; entry k is the node of row k.
  for (const NodeListRow& r : l.rows) settings.listNodeIndex.push_back(r.node);
  // the labels of a listed node take its row
  for (int i = 1; i <= ctx_.db.labelCount(); ++i) {
    LayoutLabel& lb = ctx_.db.label(i);
    lb.listIndex = 0;
    for (std::size_t k = 0; k < l.rows.size(); ++k)
      if (lb.active != 0 && lb.node == l.rows[k].node) lb.listIndex = static_cast<int>(k) + 1;
  }
  say(l.status);
}

// All controls are set under the guard so none of them stores options back while the page is being
// filled.
void TFormNavigator::editOptionBox(int box) {
  settings.selectedBox = box;
  showOn(PageOptions);
  const OptionPage p = optionPage(ctx_.db, ctx_.tech, box);
  updating_ = true;
  for (int k = 0; k < 4; ++k) {
    checkMos_[k]->setText(qs(p.mosCaptions[static_cast<std::size_t>(k)]));
    checkMos_[k]->setEnabled(p.mosEnabled[static_cast<std::size_t>(k)]);
    // Only the box whose index equals the stored MOS kind is checked.
    checkMos_[k]->setChecked(p.flags.mosKind == k);
  }
  checkEDram_->setEnabled(p.dramEnabled);
  checkeFram_->setEnabled(p.framEnabled);
  checkSalicide_->setEnabled(p.salicideEnabled);
  checkEDram_->setChecked(p.flags.dram);
  checkeFram_->setChecked(p.flags.fram);
  checkSalicide_->setChecked(p.flags.noSalicide);
  checkDiode_->setChecked(p.flags.diode);
  sbFramDown_->setChecked(p.flags.framDown);
  sbFramUp_->setChecked(!p.flags.framDown);
  sbFramUp_->setVisible(p.flags.fram);
  sbFramDown_->setVisible(p.flags.fram);
  updating_ = false;
}

// Called by user clicks only; changes made from code are ignored through the guard.
void TFormNavigator::OptionClick(int which) {
  if (updating_) return;
  if (which < 4) {
    // one MOS kind at a time
    updating_ = true;
    // The MOS boxes act like radio buttons, except that the clicked one may be left unchecked so
    // none is checked.
    for (int k = 0; k < 4; ++k)
      if (k != which) checkMos_[k]->setChecked(false);
    updating_ = false;
  }
  // The polarisation buttons follow the FRAM checkbox before the options are stored.
  sbFramUp_->setVisible(checkeFram_->isChecked());
  sbFramDown_->setVisible(checkeFram_->isChecked());
  storeOptions();
}

void TFormNavigator::storeOptions() {
  const int box = settings.selectedBox;
  // Stores only into an existing box on the option layer, so a stale or cleared selection writes
  // nothing.
  if (box < 1 || box > ctx_.db.boxCount() || ctx_.db.box(box).layer != kOption) return;
  OptionFlags f;
  f.mosKind = 0;
  // Box 0 is never read: with none of boxes 1 to 3 checked the kind stays 0, and with only box 2
  // checked it is 2.
  for (int k = 1; k < 4; ++k)
    if (checkMos_[k]->isChecked()) f.mosKind = k;
  f.dram = checkEDram_->isChecked();
  f.noSalicide = checkSalicide_->isChecked();
  f.diode = checkDiode_->isChecked();
  f.fram = checkeFram_->isChecked();
  f.framDown = sbFramDown_->isChecked();
  say(storeOptionValue(ctx_.db, box, encodeOptionValue(f, ctx_.tech)));
  if (redraw) redraw();
}

void TFormNavigator::unselect() {
  clearHighlighting(ctx_.db);
  if (redraw) redraw();
}

// Hiding also removes any highlighting the navigator left on the drawing.
void TFormNavigator::btnOkClick() {
  say("Close navigator...");
  hide();
  unselect();
}

void TFormNavigator::btnUnselectClick() { unselect(); }

// The label shows the scale the map is drawn with, then the map and the node list are refreshed,
// each extracting if needed.
void TFormNavigator::btnComputeClick() {
  updateScaleLabel();
  drawMap();
  showList();
}

void TFormNavigator::btnLowerClick() {
  say("Lower scale");
  // Refers to the scale of the current mode, so the change is written back into the settings.
  double& f = settings.analysisMode == AnalysisMode::Crosstalk ? settings.crosstalkScale : settings.delayScale;
  f = lowerScale(f);
  updateScaleLabel();
  drawMap();
}

void TFormNavigator::btnHigherClick() {
  say("Higher scale");
  double& f = settings.analysisMode == AnalysisMode::Crosstalk ? settings.crosstalkScale : settings.delayScale;
  f = higherScale(f);
  updateScaleLabel();
  drawMap();
}

void TFormNavigator::ListNodesClick(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  LayoutDatabase& db = ctx_.db;
  // On the map page rows stand for nodes through listNodeIndex; on the other pages they locate a
  // label or RLC symbol.
  if (pages_->currentIndex() == PageCtlk) {
    // Rows beyond the mapping, such as label rows left from another page, do nothing here.
    if (row >= static_cast<int>(settings.listNodeIndex.size())) return;
    const int node = settings.listNodeIndex[static_cast<std::size_t>(row)];
    say("Select node n\xB0" + std::to_string(node));
    // The status shows the node number even when the circuit is not valid, but nothing is lit
    // then.
    if (!circuit_.valid()) return;
    const std::string text = settings.analysisMode == AnalysisMode::Crosstalk
                                 ? showCrosstalkNode(db, circuit_.circuit(), ctx_.tech.lambda, node)
                                 : showDelayNode(db, circuit_.circuit(), ctx_.tech.lambda, node);
    if (!text.empty()) say(text);
    if (redraw) redraw();
    return;
  }
  say("Search location of label n\xB0 " + std::to_string(row) + " \"" + rows_[static_cast<std::size_t>(row)].text + "\"");
  const NavigatorRow& r = rows_[static_cast<std::size_t>(row)];
  std::int32_t x = 0, y = 0;
  // The label takes precedence over an RLC symbol, inactive ones are skipped, and with neither the
  // click neither zooms nor selects.
  if (r.label >= 1 && r.label <= db.labelCount() && db.label(r.label).active != 0) {
    x = db.label(r.label).x;
    y = db.label(r.label).y;
    say("Zoom at text location " + db.label(r.label).text);
  } else if (r.rlc >= 1 && r.rlc <= db.rlcCount() && db.rlc(r.rlc).active != 0) {
    const RlcSymbol& s = db.rlc(r.rlc);
    // The symbol's centre, the midpoint of its two corners.
    x = (s.x1 + s.x2) / 2;
    y = (s.y1 + s.y2) / 2;
    say("Zoom at text location " + s.text);
  } else {
    return;
  }
  if (r.label != 0) {
    if (!circuit_.valid()) {
      // Without a valid circuit the click extracts instead of lighting, and the check below shows
      // properties if that extraction succeeded.
      extracted();
    } else {
      const int node = db.label(r.label).node;
      for (int p = 1; p <= db.boxCount(); ++p) {
        const LayoutBox& b = std::as_const(db).box(p);
        // Boxes in state 0 are left as they are; each other one becomes 1 when on the label's node
        // and 2 otherwise.
        if (b.state == 0) continue;
        db.box(p).state = b.node == node ? 1 : 2;
      }
    }
    if (circuit_.valid()) {
      const int node = db.label(r.label).node;
      if (node >= 0) showProps(nodeProperties(db, ctx_.tech, circuit_.circuit(), node, false));
    }
  }
  // Asks for a view 40 units wide and high centred on the point, with the point itself as the
  // second rectangle.
  if (locate) locate(Rect{x - 20, y - 20, x + 20, y + 20}, Rect{x, y, x, y});
}

void TFormNavigator::GridMosClick(int row) {
  // Device indices start at 1, so index 0 and indices past the table count as missing devices.
  if (row < 0 || row >= static_cast<int>(devices_.rows.size())) return;
  const DeviceRow& r = devices_.rows[static_cast<std::size_t>(row)];
  const auto& t = circuit_.circuit().table(r.ref.polarity);
  if (!circuit_.valid() || r.ref.index < 1 || r.ref.index >= static_cast<int>(t.size())) {
    say("Warning: no corresponding MOS in the layout");
    return;
  }
  say(locateDeviceText(r));
  // The gate box index must lie within the database before its rectangle is read.
  const int g = t[static_cast<std::size_t>(r.ref.index)].gateBox;
  if (g < 1 || g > ctx_.db.boxCount()) {
    say("Warning: no corresponding MOS in the layout");
    return;
  }
  const Rect gb = normalisedRectOf(ctx_.db.box(g));
  const int cx = (gb.x1 + gb.x2) / 2, cy = (gb.y1 + gb.y2) / 2;
  // Zooms to a 100-unit square centred on the gate and passes the gate's own rectangle as the
  // second rectangle.
  if (locate) locate(Rect{cx - 50, cy - 50, cx + 50, cy + 50}, gb);
}

void TFormNavigator::GridMosDoubleClick(int row, int column) {
  // Only the Type column (5) of an N device reacts, and only while the circuit is valid.
  if (column != 5 || row < 0 || row >= static_cast<int>(devices_.rows.size())) return;
  DeviceRow& r = devices_.rows[static_cast<std::size_t>(row)];
  if (r.ref.polarity != Polarity::N || !circuit_.valid()) return;
  const auto& t = circuit_.circuit().nmos;
  if (r.ref.index < 1 || r.ref.index >= static_cast<int>(t.size())) return;
  const int fg = t[static_cast<std::size_t>(r.ref.index)].floatingGateBox;
  if (fg < 1 || fg > ctx_.db.boxCount()) return;
  // the charge toggles between erased and fully programmed; the circuit stays valid
  LayoutBox& b = ctx_.db.box(fg);
  // From 0 the value becomes 2000, so share is 2000 / 20 = 100 and the cell reads "100% e-"; from
  // any other value it becomes 0 and reads "no e-".
  b.value = b.value == 0 ? 2000 : 0;
  const int share = b.value / 20;
  r.cells[5] = share == 0 ? std::string("no e-") : std::to_string(share) + "% e-";
  // Only the changed cell is replaced; the rest of the table stays as it was.
  gridMos_->setItem(row, 5, new QTableWidgetItem(qs(r.cells[5])));
}

void TFormNavigator::sbVisibleClick() {
  // Ignored without a node, without a valid circuit, or for a node beyond the highest one.
  if (propsNode_ < 0 || !circuit_.valid() || propsNode_ > circuit_.circuit().highestNode()) return;
  CircuitNode& n = circuit_.mutableCircuit().nodes[static_cast<std::size_t>(propsNode_)];
  const bool on = sbVisible_->isChecked();
  // A node visible in simulation is marked 2 and a hidden one 1; every active label on the node
  // follows.
  n.visible = on ? 2 : 1;
  sbVisible_->setText(on ? QStringLiteral("Visible in simu") : QStringLiteral("Not in simu"));
  for (int i = 1; i <= ctx_.db.labelCount(); ++i) {
    LayoutLabel& l = ctx_.db.label(i);
    if (l.active != 0 && l.node == propsNode_) l.visibleInSimulation = on;
  }
}

void TFormNavigator::sbEditClick() {
  if (propsLabel_ != 0 && editLabel) editLabel(propsLabel_);
}

void TFormNavigator::CheckAllDevClick() {
  if (updating_) return;
  if (checkAllDev_->isChecked()) showAllDevices();
}

void TFormNavigator::EditFilterChange() {
  if (updating_) return;
  bool valid = false;
  // Values that do not parse are ignored and the previous length stays.
  const double v = ParseValue(cp(editFilter_->text()), 100, 100000, 0, valid);
  if (!valid) return;
  circuit_.options.minimumNetLength = static_cast<int>(roundHalfEven(v));
  say(filterLengthText(circuit_.options.minimumNetLength));
  // A new length clears the extracted flag only while the filter is on; a length not in use leaves
  // the extraction as it was.
  if (circuit_.options.lengthFilterOn) ctx_.db.extracted = false;
}

void TFormNavigator::checkFilteringClick() {
  if (updating_) return;
  circuit_.options.lengthFilterOn = checkFiltering_->isChecked();
  say(filterSwitchText(circuit_.options.lengthFilterOn, circuit_.options.minimumNetLength));
  // Switching the filter either way clears the extracted flag.
  ctx_.db.extracted = false;
}

// Affects only the next list built by showList; the extraction is left as it is.
void TFormNavigator::VssVddBoxClick() {
  if (updating_) return;
  settings.supplyNodesListed = vssVdd_->isChecked();
  say(suppliesListedText(settings.supplyNodesListed));
}

void TFormNavigator::keyPressEvent(QKeyEvent* e) {
  // Escape goes to the callback and is never passed on to the base class.
  if (e->key() == Qt::Key_Escape) {
    say("<Escape>");
    if (escape) escape();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TFormNavigator::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Resets the list's minimum height to 10 after each resize so it can shrink with the window.
  list_->setMinimumHeight(10);
}

}  // namespace quill
