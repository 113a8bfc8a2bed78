// The resonant frequency window TFormLC ("Resonant frequency"): the
// resonance and characteristic impedance of an inductor and a capacitor, and
// the impedance of each at a chosen frequency.
#pragma once
#include <QDialog>

#include "tools/Resonance.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quill {

class TFormLC : public QDialog {
 public:
  explicit TFormLC(QWidget* parent = nullptr);

  void Open();
  // "Compute fr" and "Compute Z0"; also each time the window is activated
  void sbComputeClick();
  // "Update Z": both impedances at the frequency of the field
  void sbComputeZ();
  const LcResult& result() const { return result_; }

  QLineEdit *EditL, *EditC, *EditFreq;
  QLabel *LabelLC, *LabelZ0, *LabelZofC, *LabelZofL;
  QPushButton *sbComputeFr, *sbComputeZ0, *sbUpdateZ, *btnOK;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  LcResult result_;
};

}  // namespace quill
