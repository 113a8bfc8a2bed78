// The layout-versus-schematic window: the program's circuit against a
// reference SPICE netlist, the verdict, both sides' counts and a table of
// the reference nets with their layout nodes and of what stayed unmatched;
// a row clicked lights its node or device on the drawing.
#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "verify/CurrentCircuit.h"
#include "verify/Lvs.h"
#include "verify/LvsView.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace quill {

class TFormCompare : public QDialog {
 public:
  TFormCompare(AppContext& ctx, CurrentCircuit& circuit, QWidget* parent = nullptr);

  // compares the circuit with this reference netlist and shows the window
  void Open(const std::string& referencePath);
  // reads the reference again, extracts unless the circuit is current, compares
  void btnCompareClick();
  // lights the row's node or device on the drawing
  void GridRowsClick(int row);

  // the extraction, by default the circuit's own; the binding runs it as a long operation
  std::function<ExtractResult()> extract;
  // the drawing changed (highlighting)
  std::function<void()> redraw;

  bool compared() const { return compared_; }
  const LvsResult& result() const { return result_; }
  const std::vector<LvsRow>& rows() const { return rows_; }
  const std::string& referencePath() const { return path_; }
  QLabel* LabelResult() const { return labelResult_; }
  QPlainTextEdit* MemoDifferences() const { return memo_; }
  QLabel* LabelCounts() const { return labelCounts_; }
  QLineEdit* EditTolerance() const { return editTolerance_; }
  QPushButton* btnCompare() const { return btnCompare_; }
  QPushButton* btnClose() const { return btnClose_; }
  QTableWidget* GridRows() const { return grid_; }

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  AppContext& ctx_;
  CurrentCircuit& circuit_;
  std::string path_;
  bool compared_ = false;
  bool highlighted_ = false;
  LvsResult result_;
  std::vector<LvsRow> rows_;
  QLabel *labelFile_, *labelResult_, *labelCounts_;
  QPlainTextEdit* memo_;
  QLineEdit* editTolerance_;
  QPushButton *btnCompare_, *btnClose_;
  QTableWidget* grid_;

  void compare();
  void showFailure(const std::string& text);
  void fill();
  void unhighlight();
};

}  // namespace quill
