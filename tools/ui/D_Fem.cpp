/*
 * Runs the interconnect analysis dialog: configuration and metal toggles, geometry fields,
 * closed-form estimates and a painted field map. Every configuration click and Apply rebuild the
 * geometry and grid from the field texts through GenerateGeometry, which clears any solved field.
 * Compute Field solves that grid, then refreshes the estimates, the field lines, the capacitance
 * texts and the map. The dialog and FemPaintArea share the drawing surface: the area resizes it
 * and asks the form to redraw, and DrawMap paints into it and schedules a repaint.
 */
#include "tools/ui/D_Fem.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Layers.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "tools/FieldMap.h"

namespace quill {

namespace {

QString fromCp(const std::string& s) { return QString::fromStdString(cp1252ToUtf8(s)); }
// Line-edit texts go from UTF-8 to CP1252 before they reach the field-analysis readers.
std::string toCp(const QLineEdit* e) { return utf8ToCp1252(e->text().toStdString()); }

// a small picture of the configuration: the ground plane below, the lines,
// the upper plane for the two "between" cases
QIcon configIcon(bool two, bool between) {
  // Same 44 x 30 size as the buttons' icon size, so the picture is not scaled.
  QPixmap pm(44, 30);
  pm.fill(Qt::white);
  QPainter p(&pm);
  // The bottom four rows are the ground plane, and the top four are added only for the "between"
  // configurations.
  p.fillRect(2, 25, 40, 4, QColor(128, 128, 128));
  if (between) p.fillRect(2, 1, 40, 4, QColor(128, 128, 128));
  const QColor line(70, 110, 220);
  // Two lines sit side by side with a gap between them; a single line is centred.
  if (two) {
    p.fillRect(10, 13, 9, 5, line);
    p.fillRect(25, 13, 9, 5, line);
  } else {
    p.fillRect(17, 13, 10, 5, line);
  }
  return QIcon(pm);
}

// The buttons only act as a mutually exclusive set once they are added to a QButtonGroup, which is
// exclusive by default.
QToolButton* toggle(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setCheckable(true);
  b->setAutoRaise(false);
  b->setText(text);
  return b;
}

}  // namespace

FemPaintArea::FemPaintArea(TFormFem& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("PaintFem"));
  setMinimumSize(480, 380);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // paintEvent fills the whole exposed rectangle, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void FemPaintArea::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Black first, so any part of the widget the surface image does not cover stays black.
  p.fillRect(e->rect(), Qt::black);
  p.drawImage(0, 0, surface_.image());
}

void FemPaintArea::resizeEvent(QResizeEvent*) {
  // The surface follows the widget size, and the map is redrawn so the image matches the new size.
  surface_.resize(width(), height(), 0);
  form_.DrawMap();
}

TFormFem::TFormFem(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFormFem"));
  setWindowTitle(QStringLiteral("Interconnect analysis"));
  setWindowModality(Qt::ApplicationModal);

  auto* top = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  top->addLayout(side);

  auto* configBox = new QGroupBox(QStringLiteral("Configuration"), this);
  auto* cl = new QHBoxLayout(configBox);
  sbOne = toggle(configBox, "sbOne", {});
  sbTwo = toggle(configBox, "sbTwo", {});
  sbOneDouble = toggle(configBox, "sbOneDouble", {});
  sbTwoDouble = toggle(configBox, "sbTwoDouble", {});
  const struct {
    QToolButton* b;
    const char* hint;
    bool two, between;
  } configs[] = {{sbOne, "OIne conductor above ground", false, false},
                 {sbTwo, "Two conductors above ground", true, false},
                 {sbOneDouble, "One conductor between 2 ground planes", false, true},
                 {sbTwoDouble, "Two conductors between ground planes", true, true}};
  auto* configGroup = new QButtonGroup(this);
  for (const auto& c : configs) {
    c.b->setToolTip(QString::fromLatin1(c.hint));
    c.b->setIcon(configIcon(c.two, c.between));
    c.b->setIconSize(QSize(44, 30));
    configGroup->addButton(c.b);
    cl->addWidget(c.b);
    // A configuration change rebuilds the geometry, which discards any solved field.
    connect(c.b, &QToolButton::clicked, this, [this] { GenerateGeometry(); });
  }
  sbOne->setChecked(true);
  side->addWidget(configBox);

  auto* metalBox = new QGroupBox(QStringLiteral("Metal"), this);
  auto* ml = new QHBoxLayout(metalBox);
  sbCu = toggle(metalBox, "sbCu", QStringLiteral("Cu"));
  sbAl = toggle(metalBox, "sbAl", QStringLiteral("Al"));
  auto* metalGroup = new QButtonGroup(this);
  for (QToolButton* b : {sbCu, sbAl}) {
    b->setMinimumWidth(48);
    metalGroup->addButton(b);
    ml->addWidget(b);
    // Switching metal changes only the estimates; the grid and any solved field stay.
    connect(b, &QToolButton::clicked, this, [this] { sbMetalClick(); });
  }
  sbCu->setChecked(true);
  side->addWidget(metalBox);

  auto* geoBox = new QGroupBox(QStringLiteral("Geometry"), this);
  auto* gl = new QGridLayout(geoBox);
  auto edit = [&](const char* name, const QString& label, const char* start, int row) {
    auto* e = new QLineEdit(QString::fromLatin1(start), geoBox);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(90);
    gl->addWidget(new QLabel(label, geoBox), row, 0);
    gl->addWidget(e, row, 1);
    return e;
  };
  // These start values hold only until Open fills the fields from the technology.
  EditW = edit("EditW", QStringLiteral("Width W (\u00B5m):"), "0.24", 0);
  EditH = edit("EditH", QStringLiteral("Height H (\u00B5m):"), "0.4", 1);
  EditE = edit("EditE", QStringLiteral("Thickness T (\u00B5m):"), "0.4", 2);
  EditD = edit("EditD", QStringLiteral("Spacing S (\u00B5m):"), "0.24", 3);
  EditLowK = edit("EditLowK", QStringLiteral("Low K:"), "2.5", 4);
  EditV1 = edit("EditV1", QStringLiteral("V1 (V):"), "1.5", 5);
  EditV2 = edit("EditV2", QStringLiteral("V2 (V):"), "0.0", 6);
  side->addWidget(geoBox);

  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  sbField = new QPushButton(QStringLiteral("Compute Field"), this);
  sbField->setObjectName(QStringLiteral("sbField"));
  auto* bl = new QHBoxLayout;
  bl->addWidget(btnApply);
  bl->addWidget(sbField);
  side->addLayout(bl);
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  connect(sbField, &QPushButton::clicked, this, [this] { sbFieldClick(); });

  auto* resBox = new QGroupBox(QStringLiteral("Results"), this);
  auto* rl = new QVBoxLayout(resBox);
  auto result = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, resBox);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rl->addWidget(l);
    return l;
  };
  LabelC1 = result("LabelC1", QStringLiteral("C1 unknown"));
  LabelCplate = result("LabelCplate", QStringLiteral("Cplate unknown"));
  LabelCx = result("LabelCx", QStringLiteral("Cx unknown"));
  LabelL = result("LabelL", {});
  LabelR = result("LabelR", {});
  // the status line's panel is narrow: the field's capacitances here too
  LabelField = result("LabelField", {});
  side->addWidget(resBox);
  side->addStretch(1);

  sbClose = new QPushButton(QStringLiteral("Close"), this);
  sbClose->setObjectName(QStringLiteral("sbClose"));
  // Close is available from this button as well as from the window.
  connect(sbClose, &QPushButton::clicked, this, [this] { close(); });
  side->addWidget(sbClose);

  PaintFem = new FemPaintArea(*this, this);
  top->addWidget(PaintFem, 1);
  resize(1000, 560);
  // Builds the geometry from the start values so the map has a grid to draw before Open.
  GenerateGeometry();
}

FemConfig TFormFem::config() const {
  if (sbTwo->isChecked()) return FemConfig::Two;
  if (sbOneDouble->isChecked()) return FemConfig::OneBetween;
  if (sbTwoDouble->isChecked()) return FemConfig::TwoBetween;
  // When no configuration button is checked, the single conductor above ground is used.
  return FemConfig::One;
}

void TFormFem::UpdateOptions() {
  const TechnologyRules& t = ctx_.tech;
  const LayerRecord& metal = ctx_.db.layers[kMetal];
  auto set = [](QLineEdit* e, double v) { e->setText(fromCp(F(v, 4, 2))); };
  set(EditW, t.rule(R501) * t.lambda);
  set(EditH, metal.height);
  set(EditE, metal.thickness);
  set(EditD, t.rule(R502) * t.lambda);
  set(EditV1, t.vdd);
  set(EditLowK, metal.permittivity);
  GenerateGeometry();
}

void TFormFem::Open() {
  // The metal's permittivity goes to the main status panel before the fields are refilled.
  ctx_.services.status.write(StatusMessage::Main, F(ctx_.db.layers[kMetal].permittivity, 4, 2));
  UpdateOptions();
  show();
  raise();
  activateWindow();
}

void TFormFem::GenerateGeometry() {
  geo_.config = config();
  geo_.copper = sbCu->isChecked();
  const FemTexts t{toCp(EditW), toCp(EditH), toCp(EditE), toCp(EditD), toCp(EditLowK), toCp(EditV1), toCp(EditV2)};
  // an invalid voltage leaves the grid and its conductors as they are
  if (!readFemTexts(t, geo_)) return;
  // A new grid makes the old field lines meaningless, so the solved flag and the lines are reset
  // before the map is redrawn.
  generateGeometry(geo_, grid_);
  solved_ = false;
  lines_.clear();
  LabelField->clear();
  DrawMap();
}

void TFormFem::estimates() {
  // The metal choice is read here, so the Cu/Al toggle alters the estimates without rebuilding the
  // geometry.
  geo_.copper = sbCu->isChecked();
  LabelC1->setText(QStringLiteral("C1 unknown"));
  LabelCplate->setText(QStringLiteral("Cplate unknown"));
  LabelCx->setText(QStringLiteral("Cx unknown"));
  const FemEstimates e = femEstimates(geo_);
  QLabel* out[] = {LabelC1, LabelCplate, LabelCx, LabelL, LabelR};
  // Texts go in order to C1, Cplate, Cx, L and R, with at most five. If fewer texts come back, the
  // first three labels stay "unknown" and L and R keep their earlier text.
  for (std::size_t i = 0; i < e.texts.size() && i < 5; ++i) out[i]->setText(fromCp(e.texts[i]));
}

void TFormFem::btnApplyClick() {
  GenerateGeometry();
  estimates();
}

void TFormFem::sbMetalClick() { estimates(); }

void TFormFem::sbFieldClick() {
  // The cursor is restored before the estimates, so only the solve and the capacitance step run
  // under the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // the button solves the grid: a fixed number of sweeps leaves it far off
  grid_.solve();
  caps_ = fieldCapacitances(grid_, geo_.er);
  QApplication::restoreOverrideCursor();
  estimates();
  // Field lines are traced from the solved grid's field vectors, so they must come after
  // grid_.solve().
  lines_ = fieldLines(grid_, fieldVectors(grid_));
  solved_ = true;
  // The same capacitance text goes to the status Info panel and to LabelField.
  ctx_.services.status.write(StatusMessage::Info, fieldCapacitanceText(caps_));
  LabelField->setText(fromCp(fieldCapacitanceText(caps_)));
  DrawMap();
}

void TFormFem::DrawMap() {
  QtSurface& s = PaintFem->surface();
  // Lines are passed only while solved_ is set; otherwise nullptr, so a regenerated grid is drawn
  // without lines.
  drawFieldMap(s, grid_, ctx_.tech.vddHigh, false, solved_ ? &lines_ : nullptr);
  PaintFem->update();
}

}  // namespace quill
