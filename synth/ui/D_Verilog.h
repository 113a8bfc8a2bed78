// The netlist compiler window TFormVerilog ("Verilog File"): the netlist,
// the log of the operations, the settings and the compiler status. Compile
// reads "Abort" while it runs; pressing it then stops after the current line.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "synth/VerilogCompiler.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quill {

class TFormVerilog : public QDialog {
 public:
  explicit TFormVerilog(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormVerilog() override;

  // loads the netlist ("Load verilog file " + name), runs the pre-scan and shows the window
  bool Open(const std::string& fileName);
  void UpdateOptions();
  void btnCompileClick();
  void btnGridClick();
  void btnLoadClick();
  void btnHelpClick();
  bool running() const { return running_; }

  // after a compilation: the view fits the layout
  std::function<void()> layoutChanged;
  // toggles the main view's routing grid; gives whether it is now shown
  std::function<bool()> toggleGrid;
  std::function<bool()> gridShown;
  // the IBIS import window, modal: the pin names and the file; false when
  // the user cancelled
  std::function<bool(std::vector<std::string>& pins, std::string& file)> loadIbis;
  // opens a help page; false when it could not
  std::function<bool(const std::string&)> openHelp;
  // the pre-scan's advice for large netlists (Level 1, fast extraction)
  std::function<void(bool level1, bool fastExtraction)> largeNetlist;

  VerilogCompiler& compiler() { return *compiler_; }

  QPlainTextEdit *MemoVerilog, *MemoOperate;
  QLineEdit *EditWn, *EditLn, *EditWp, *EditLp, *EditPwl, *EditCut;
  QComboBox *ComboLabels, *ComboRouting;
  QCheckBox *CheckClocks, *CheckVisible, *CheckBus, *CheckFree, *CheckCut, *CheckIbis;
  QLabel *LabelCells, *LabelWires, *LabelErrors, *LabelPads;
  QProgressBar* ProgressBar;
  QPushButton *btnCompile, *btnGrid, *btnBack, *btnHelp, *btnLoad;

 private:
  void readSettings();
  void showCounts();
  AppContext& ctx_;
  std::unique_ptr<VerilogCompiler> compiler_;
  std::string fileName_;
  bool running_ = false;
};

}  // namespace quill
