// The CIF window TFormCif: the output page writes the layout as CIF, the
// input page previews a chosen file and imports it into the layout.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "core/AppContext.h"
#include "exchange/Cif.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quill {

class TFormCif : public QDialog {
 public:
  enum class Page { Output, Input };
  TFormCif(AppContext& ctx, QWidget* parent = nullptr);

  // prepares the window (UpdateOptions) on one page and shows it; the input
  // page previews file
  void showOn(Page page, const std::string& file = "");
  void UpdateOptions();

  void sbCifOutClick();
  void sbCifInClick();
  void previewCif();
  // Cancel and OK: stop a running import, else close
  void sbCancelClick();

  // after an import: the main window views the whole layout again
  std::function<void()> layoutChanged;
  std::string lastCifFile;
  CifReadResult lastRead;
  CifWriteResult lastWrite;
  bool reading() const { return reading_; }

  QWidget *pageOut, *pageIn;
  QLineEdit *EditCifUnit, *EditTopCell, *EditTextLayer, *EditCifUnit2, *EditCells;
  QCheckBox *CheckMakeAArea, *CheckAarea, *CheckTransform, *CheckDump, *CheckUnix;
  QTableWidget* StringCif;
  QLabel *LabelLayers, *LabelMain, *LabelCalls, *LabelMessage;
  QPlainTextEdit *MemoCif, *MemoCifIn;
  QPushButton *sbCifOut, *sbCifIn, *sbOk, *sbCancel, *sbCancel2;

 private:
  void fillLayers(const std::array<int, kLayerCount + 1>* counts);
  AppContext& ctx_;
  Page page_ = Page::Output;
  bool reading_ = false;
};

}  // namespace quill
