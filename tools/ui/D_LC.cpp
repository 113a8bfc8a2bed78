/*
 * Builds the resonance calculator dialog. Three editable fields for inductance, capacitance and
 * frequency feed computeLC, whose result is kept in result_ and copied into four selectable result
 * labels. Field text is converted from UTF-8 to CP1252 before computing, and result strings are
 * converted back before display. The full recompute runs at construction, in Open, from the two
 * compute buttons and whenever the window becomes active. "Update Z" recomputes and passes the
 * result through updateZ, then refreshes only the two impedance labels.
 */
#include "tools/ui/D_LC.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Cp1252.h"

namespace quill {

namespace {
QString fromCp(const std::string& s) { return QString::fromStdString(cp1252ToUtf8(s)); }
// Reads a line edit's text as CP1252 bytes, the encoding computeLC takes.
std::string toCp(const QLineEdit* e) { return utf8ToCp1252(e->text().toStdString()); }
}  // namespace

TFormLC::TFormLC(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFormLC"));
  setWindowTitle(QStringLiteral("Resonant frequency"));
  setWindowModality(Qt::ApplicationModal);
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  // Puts a caption in column 0 and a prefilled, named edit in column 1 of the given row, and
  // returns the edit so the caller can keep it.
  auto edit = [&](const char* name, const QString& label, const char* start, int row) {
    auto* e = new QLineEdit(QString::fromLatin1(start), this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(110);
    g->addWidget(new QLabel(label, this), row, 0);
    g->addWidget(e, row, 1);
    return e;
  };
  EditL = edit("EditL", QStringLiteral("Inductor (nH)"), "5.0", 0);
  EditC = edit("EditC", QStringLiteral("Capacitor (pF)"), "1.0", 1);
  EditFreq = edit("EditFreq", QStringLiteral("Frequency (MHz)"), "1000.0", 2);
  sbComputeFr = new QPushButton(QStringLiteral("Compute fr"), this);
  sbComputeFr->setObjectName(QStringLiteral("sbComputeFr"));
  sbComputeZ0 = new QPushButton(QStringLiteral("Compute Z0"), this);
  sbComputeZ0->setObjectName(QStringLiteral("sbComputeZ0"));
  sbUpdateZ = new QPushButton(QStringLiteral("Update Z"), this);
  sbUpdateZ->setObjectName(QStringLiteral("sbUpdateZ"));
  g->addWidget(sbComputeFr, 0, 2);
  g->addWidget(sbComputeZ0, 1, 2);
  g->addWidget(sbUpdateZ, 2, 2);
  v->addLayout(g);
  auto* results = new QGroupBox(QStringLiteral("Results"), this);
  auto* rl = new QVBoxLayout(results);
  // Each result label is stacked below the previous one inside the Results box; mouse selection
  // lets the user copy the values.
  auto label = [&](const char* name) {
    auto* l = new QLabel(results);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(280);
    rl->addWidget(l);
    return l;
  };
  LabelLC = label("LabelLC");
  LabelZ0 = label("LabelZ0");
  LabelZofC = label("LabelZofC");
  LabelZofL = label("LabelZofL");
  v->addWidget(results);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(btnOK);
  v->addLayout(h);
  // Both compute buttons run the same full computation, which fills all four labels at once.
  connect(sbComputeFr, &QPushButton::clicked, this, [this] { sbComputeClick(); });
  connect(sbComputeZ0, &QPushButton::clicked, this, [this] { sbComputeClick(); });
  connect(sbUpdateZ, &QPushButton::clicked, this, [this] { sbComputeZ(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { close(); });
  // Fills the labels from the default field values so the window never opens with empty results.
  sbComputeClick();
}

void TFormLC::Open() {
  show();
  raise();
  activateWindow();
  sbComputeClick();
}

void TFormLC::changeEvent(QEvent* e) {
  // Only gaining activation triggers a recompute, not losing it, while the base handler still sees
  // every change event.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) sbComputeClick();
  QDialog::changeEvent(e);
}

void TFormLC::sbComputeClick() {
  result_ = computeLC(toCp(EditL), toCp(EditC), toCp(EditFreq));
  LabelLC->setText(fromCp(result_.labelLC));
  LabelZ0->setText(fromCp(result_.labelZ0));
  LabelZofC->setText(fromCp(result_.labelZofC));
  LabelZofL->setText(fromCp(result_.labelZofL));
}

void TFormLC::sbComputeZ() {
  // Starts from a fresh full computation so updateZ works on the current field values; LabelLC and
  // LabelZ0 keep whatever they last showed.
  result_ = computeLC(toCp(EditL), toCp(EditC), toCp(EditFreq));
  updateZ(result_);
  LabelZofC->setText(fromCp(result_.labelZofC));
  LabelZofL->setText(fromCp(result_.labelZofL));
}

}  // namespace quill
