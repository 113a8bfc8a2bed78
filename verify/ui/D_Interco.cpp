/*
 * Shows interconnect statistics of an extracted circuit in a modal dialog. prepare stores a
 * pointer to the circuit, resets the count axis maximum yMax_ to 100 and computes once; Open then
 * runs the dialog until OK. StatsPaintBox reads the form's private statistics as a friend and
 * recomputes them on every paint before drawing the plot up to yMax_. The zoom buttons recompute,
 * change yMax_ and ask for a repaint.
 */
#include "verify/ui/D_Interco.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Text.h"
#include "platform/Cp1252.h"
#include "platform/ui/QtSurface.h"
#include "verify/NetPlot.h"

namespace quill {

namespace {
QString qs(const std::string& cp1252) { return QString::fromStdString(cp1252ToUtf8(cp1252)); }
constexpr Colour kFace = 0xF0F0F0;
}  // namespace

// drawStats: computes and draws whenever painted
class StatsPaintBox : public QWidget {
 public:
  StatsPaintBox(TFormInterco& form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("drawStats"));
    setMinimumSize(420, 260);
  }

 protected:
  // Recomputing here keeps the fields and the plot in step with the circuit on every repaint; the
  // surface is reallocated only when the widget's size changes.
  void paintEvent(QPaintEvent*) override {
    form_.compute();
    if (surface_.width() != width() || surface_.height() != height()) surface_.resize(width(), height(), kFace);
    drawNetStatistics(surface_, form_.stats_, form_.yMax_, kFace);
    QPainter p(this);
    p.drawImage(0, 0, surface_.image());
  }

 private:
  TFormInterco& form_;
  QtSurface surface_{1, 1, kFace};
};

TFormInterco::TFormInterco(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFormInterco"));
  setWindowTitle(QStringLiteral("Interconnect Statistics"));
  setModal(true);
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  paint_ = new StatsPaintBox(*this, this);
  left->addWidget(paint_, 1);
  auto* zoom = new QHBoxLayout;
  auto* sbZoomIn = new QPushButton(QStringLiteral("Zoom in"));
  auto* sbZoomOut = new QPushButton(QStringLiteral("Zoom out"));
  sbZoomIn->setObjectName(QStringLiteral("sbZoomIn"));
  sbZoomOut->setObjectName(QStringLiteral("sbZoomOut"));
  zoom->addWidget(sbZoomIn);
  zoom->addWidget(sbZoomOut);
  zoom->addStretch();
  left->addLayout(zoom);
  top->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto field = [](QLineEdit*& e) {
    e = new QLineEdit;
    e->setReadOnly(true);
    e->setMaximumWidth(90);
    return e;
  };
  auto* nodes = new QGroupBox(QStringLiteral("Electrical nodes"));
  auto* nl = new QHBoxLayout(nodes);
  nl->addWidget(new QLabel(QStringLiteral("Number : ")));
  nl->addWidget(field(editNumber_));
  right->addWidget(nodes);
  auto* avg = new QGroupBox(QStringLiteral("Average"));
  auto* g = new QGridLayout(avg);
  g->addWidget(new QLabel(QString::fromUtf8("Average length (\xC2\xB5m) :")), 0, 0);
  g->addWidget(field(editLength_), 0, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Poly")), 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Metal")), 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Average R (ohm) :")), 2, 0);
  g->addWidget(field(editRPoly_), 2, 1);
  g->addWidget(field(editRMetal_), 2, 2);
  g->addWidget(new QLabel(QStringLiteral("Average C (fF) :")), 3, 0);
  g->addWidget(field(editC_), 3, 1, 1, 2);
  right->addWidget(avg);
  right->addStretch();
  auto* btnOk = new QPushButton(QStringLiteral("OK"));
  right->addWidget(btnOk);
  top->addLayout(right);
  resize(760, 420);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(sbZoomIn, &QPushButton::clicked, this, [this] { sbZoomInClick(); });
  connect(sbZoomOut, &QPushButton::clicked, this, [this] { sbZoomOutClick(); });
}

QWidget* TFormInterco::drawStats() const { return paint_; }

void TFormInterco::compute() {
  // Without a circuit the statistics are default ones.
  stats_ = circuit_ ? computeNetStatistics(*circuit_, ctx_.tech.lambda) : NetStatistics{};
  editNumber_->setText(QString::number(stats_.number));
  // The capacitance is scaled by 1e15 to show femtofarads, so 2.5e-14 gives 25.
  editC_->setText(qs(F(stats_.averageCapacitance * 1e15, 5, 1)));
  editLength_->setText(qs(F(stats_.averageLength, 5, 1)));
  editRPoly_->setText(qs(F(stats_.averageRPoly, 5, 1)));
  editRMetal_->setText(qs(F(stats_.averageRMetal, 5, 1)));
}

void TFormInterco::prepare(const ExtractedCircuit& c) {
  // Only the address is kept, so the circuit must outlive any repaint of this dialog.
  circuit_ = &c;
  setWindowTitle(qs("Properties of " + ctx_.db.fileName));
  yMax_ = 100;
  compute();
  paint_->update();
}

void TFormInterco::Open(const ExtractedCircuit& c) {
  prepare(c);
  // exec blocks until the dialog closes.
  exec();
}

void TFormInterco::sbZoomInClick() {
  ctx_.services.status.write(StatusMessage::Main, "Zoom in...");
  compute();
  // compute runs first so the zoom acts on current statistics; the new yMax_ is shown by the
  // update that follows.
  yMax_ = zoomInYMax(yMax_);
  paint_->update();
}

void TFormInterco::sbZoomOutClick() {
  ctx_.services.status.write(StatusMessage::Main, "Zoom out...");
  compute();
  yMax_ = zoomOutYMax(yMax_);
  paint_->update();
}

}  // namespace quill
