/*
 * Shows the chip's region in 3D as it stands after each process step, in a window that is not
 * modal. Process3dPaint asks the form to draw at every paint, and draw rebuilds the grid from the
 * current region each time, so the picture follows edits and the main view. A two-second timer,
 * started by Open and by the Auto button, moves through the step list with processAutoTick. Each
 * activation of the window rebuilds the list from the technology and goes back to the first step.
 * Closing stops the timer and shows the palette again.
 */
#include "process/ui/D_Process3d.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Cp1252.h"
#include "platform/ui/QtSurface.h"

namespace quill {

namespace {
// Converts the CP1252 step texts to QString through UTF-8.
QString q(const std::string& cp1252) { return QString::fromUtf8(cp1252ToUtf8(cp1252).c_str()); }
}  // namespace

// The drawing area: the grid is rebuilt and the picture drawn at every
// paint, so it follows the layout and the main view's region.
class Process3dPaint : public QWidget {
 public:
  explicit Process3dPaint(TFormProcess3d& form) : QWidget(&form), form_(form) {
    setObjectName(QStringLiteral("PaintProcess3d"));
    setMinimumSize(300, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Drawing happens inside the paint event, at the widget's current size.
    form_.draw(p, width(), height());
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    form_.mouseDownAt(at.x(), at.y());
  }

 private:
  TFormProcess3d& form_;
};

TFormProcess3d::TFormProcess3d(AppContext& ctx, ProcessHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(ctx), host_(std::move(host)) {
  setObjectName(QStringLiteral("FormProcess3d"));
  setWindowTitle(QStringLiteral("Process View in 3D"));
  ListSteps = new QListWidget(this);
  ListSteps->setObjectName(QStringLiteral("ListSteps"));
  // the list shows the steps and the one reached; it takes no clicks
  ListSteps->setAttribute(Qt::WA_TransparentForMouseEvents);
  ListSteps->setFocusPolicy(Qt::NoFocus);
  sbAuto = new QToolButton(this);
  sbAuto->setObjectName(QStringLiteral("sbAuto"));
  sbAuto->setText(QStringLiteral("Auto"));
  sbAuto->setCheckable(true);
  CheckWhite = new QCheckBox(QStringLiteral("White background"), this);
  CheckWhite->setObjectName(QStringLiteral("CheckWhite"));
  CheckWhite->setChecked(true);
  sbOk = new QPushButton(QStringLiteral("OK"), this);
  sbOk->setObjectName(QStringLiteral("sbOk"));
  LabelIncomplete = new QLabel(this);
  LabelIncomplete->setObjectName(QStringLiteral("LabelIncomplete"));
  LabelIncomplete->setWordWrap(true);
  LabelIncomplete->setStyleSheet(QStringLiteral("color: #b00000"));
  paint_ = new Process3dPaint(*this);

  auto* side = new QVBoxLayout;
  side->addWidget(ListSteps, 1);
  side->addWidget(new QLabel(QStringLiteral("Upper oxides removed\nfor clarity"), this));
  side->addWidget(LabelIncomplete);
  side->addWidget(sbAuto);
  side->addWidget(CheckWhite);
  side->addWidget(sbOk);
  auto* all = new QHBoxLayout(this);
  all->addWidget(paint_, 4);
  all->addLayout(side, 1);

  // Two seconds per step while Auto is down.
  Timer.setInterval(2000);
  connect(&Timer, &QTimer::timeout, this, [this] { TimerTick(); });
  // Toggling the button is the one place that starts or stops the timer, apart from Open and
  // closing.
  connect(sbAuto, &QToolButton::toggled, this, [this](bool down) {
    if (down) Timer.start();
    else Timer.stop();
  });
  connect(CheckWhite, &QCheckBox::toggled, this, [this] { paint_->update(); });
  connect(sbOk, &QPushButton::clicked, this, [this] { close(); });
  if (parent) resize(std::max(500, parent->width() - 40), std::max(400, parent->height() - 80));
  else resize(1100, 700);
  // The list is filled before the first opening, so a tick never sees an empty list it did not ask
  // for.
  rebuildList();
}

TFormProcess3d::~TFormProcess3d() { Timer.stop(); }

void TFormProcess3d::rebuildList() {
  steps_ = processStepList(ctx_.tech);
  ListSteps->clear();
  for (const auto& s : steps_) ListSteps->addItem(q(s.text));
  // Row 0 is selected, so the first tick moves to row 1.
  ListSteps->setCurrentRow(0);
}

void TFormProcess3d::UpdateOptions() {
  // The host's region if it gives one, otherwise the whole drawing's bounding box; draw rebuilds
  // this grid at every paint anyway.
  grid_ = CoupeLoadBase(ctx_.db, host_.region ? host_.region() : ctx_.db.boundingBox());
  ctx_.services.status.write(StatusMessage::Info, grid_.sizeText());
  // The red label is empty when the grid is complete, and otherwise explains the cap on positions.
  LabelIncomplete->setText(grid_.complete ? QString() : q(incompleteGridMessage(grid_)));
  currentStep_ = 0;
}

void TFormProcess3d::Open() {
  UpdateOptions();
  if (host_.hidePalette) host_.hidePalette();
  // the button and the timer agree: opening starts the stepping
  sbAuto->setChecked(true);
  Timer.start();
  show();
  raise();
  activateWindow();
}

void TFormProcess3d::TimerTick() {
  // Steps from the row shown, so the position survives rebuilds that keep the row.
  const ProcessTick t = processAutoTick(steps_, ListSteps->currentRow());
  ListSteps->setCurrentRow(t.selected);
  currentStep_ = t.step;
  paint_->update();
  ctx_.services.status.write(StatusMessage::Main, t.status);
}

bool TFormProcess3d::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    rebuildList();
    // rebuildList selects row 0, so the step shown matches the first entry, or 0 when the list is
    // empty.
    currentStep_ = steps_.empty() ? 0 : steps_.front().number;
    paint_->update();
    ctx_.services.status.write(StatusMessage::Main, "Activate Process Viewer");
  }
  return QWidget::event(e);
}

void TFormProcess3d::closeEvent(QCloseEvent* e) {
  Timer.stop();
  // Unchecking keeps the button in step with the stopped timer, so the next Open starts both
  // again.
  sbAuto->setChecked(false);
  if (host_.showPalette) host_.showPalette();
  QWidget::closeEvent(e);
}

void TFormProcess3d::draw(QPainter& p, int w, int h) {
  // Rebuilt at every paint, so the region's current boxes are drawn even without UpdateOptions.
  grid_ = CoupeLoadBase(ctx_.db, host_.region ? host_.region() : ctx_.db.boundingBox());
  QtSurface s(std::max(1, w), std::max(1, h));
  ProcessViewOptions o;
  o.whiteBackground = CheckWhite->isChecked();
  drawProcessStep(s, grid_, ctx_.tech, ctx_.db.layers, currentStep_, o);
  p.drawImage(0, 0, s.image());
}

// grab paints the area at its current size, which runs draw.
QImage TFormProcess3d::picture() { return paint_->grab().toImage(); }

void TFormProcess3d::mouseDownAt(int x, int y) {
  ctx_.services.status.write(StatusMessage::Main, "Click at location " + std::to_string(x) + "," + std::to_string(y));
}

}  // namespace quill
