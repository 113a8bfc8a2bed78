// The interconnect statistics window: how many nodes have which net length
// (a plot 0..5000 um with zoom on the count axis) and the averages of length,
// capacitance and resistances over the extracted circuit.
#pragma once
#include <QDialog>

#include "core/AppContext.h"
#include "verify/Circuit.h"
#include "verify/NetAnalysis.h"

class QLineEdit;
class QPushButton;

namespace quill {

class StatsPaintBox;

class TFormInterco : public QDialog {
 public:
  TFormInterco(AppContext& ctx, QWidget* parent = nullptr);

  // fills the window from a circuit (extracted by the caller); yMax back to 100
  void prepare(const ExtractedCircuit& c);
  // prepare, then shown modally
  void Open(const ExtractedCircuit& c);

  int yMax() const { return yMax_; }
  const NetStatistics& statistics() const { return stats_; }
  QLineEdit* EditNumber() const { return editNumber_; }
  QLineEdit* EditLength() const { return editLength_; }
  QLineEdit* EditC() const { return editC_; }
  QLineEdit* EditRPoly() const { return editRPoly_; }
  QLineEdit* EditRMetal() const { return editRMetal_; }
  QWidget* drawStats() const;

  void sbZoomInClick();
  void sbZoomOutClick();

 private:
  AppContext& ctx_;
  const ExtractedCircuit* circuit_ = nullptr;
  NetStatistics stats_;
  int yMax_ = 100;
  StatsPaintBox* paint_;
  QLineEdit *editNumber_, *editLength_, *editC_, *editRPoly_, *editRMetal_;
  friend class StatsPaintBox;
  void compute();
};

}  // namespace quill
