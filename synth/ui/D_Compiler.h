// The cell compiler window TFormCompiler ("CMOS Cell Compiler"): one
// equation from the list (or typed) compiled into the layout, beside the
// cells compiled before it.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "synth/CellCompiler.h"

class QComboBox;
class QPushButton;

namespace quill {

class TFormCompiler : public QDialog {
 public:
  explicit TFormCompiler(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormCompiler() override;

  // fills the list (compiler.ini in the working directory, else the
  // defaults), selects its first entry and shows the window
  void Open();
  void UpdateOptions();
  // compiles the box's text, then closes
  void sbOkClick();
  void btnHelpClick();

  // after a compilation: the view fits the layout; the rails drawn
  std::function<void()> layoutChanged;
  std::function<void(std::int32_t ground, std::int32_t supply)> railsChanged;
  // opens a help page; false when it could not
  std::function<bool(const std::string&)> openHelp;
  int lastError = 0;
  CellCompiler& compiler() { return *compiler_; }

  QComboBox* ComboEquList;
  QPushButton *sbOk, *sbCancel, *sbHelp;

 private:
  AppContext& ctx_;
  std::unique_ptr<LayoutGenerator> gen_;
  std::unique_ptr<RoutingGrid> grid_;
  std::unique_ptr<CellCompiler> compiler_;
};

}  // namespace quill
