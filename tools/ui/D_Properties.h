// The properties window TFormProperties ("Properties of " the file): how
// full the layout's tables and the checker's grid are, the extracted
// circuit's counts, the technology, the layout's size, the routing grid and
// the supply margins.
#pragma once
#include <QDialog>
#include <functional>

#include "core/AppContext.h"
#include "tools/Properties.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace quill {

class TFormProperties : public QDialog {
 public:
  explicit TFormProperties(AppContext& ctx, QWidget* parent = nullptr);

  void Open();
  void UpdateOptions();
  // the grid text sets the routing pitch when valid, then the window closes
  void btnOKClick();
  void btnExtractClick();
  void sbDefaultClick();
  void sbRulesClick();
  const PropertiesReport& report() const { return report_; }

  // what the window shows of other records: the last check's grid and the circuit
  std::function<PropertiesInputs()> inputs;
  // runs the extraction
  std::function<void()> extract;
  // the design rules window, refreshed and shown
  std::function<void()> showRules;
  // after "OK" changed the routing pitch
  std::function<void()> routingPitchChanged;

  QTabWidget* Pages;
  QLabel *labelBoxNumber, *LabelFull, *labelTextNumber, *LabelFull2, *labelMemSize, *LabelFull3;
  QProgressBar *ProgressBox, *ProgressText, *ProgressMem;
  QLabel *LabelNmos, *LabelPmos, *LabelNodes, *labelNmosNumber, *labelPmosNumber, *labelNodeNumber;
  QLabel *labelTechno, *LabelVersion, *LabelMargin1, *LabelMargin2;
  QPlainTextEdit* MemoSize;
  QLineEdit *EditGrid, *EditFilename;
  QPushButton *btnOK, *btnExtract, *sbDefault, *sbRules, *btnMoreInfo;

 private:
  AppContext& ctx_;
  PropertiesReport report_;
};

}  // namespace quill
