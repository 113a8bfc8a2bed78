// The cross-section window TFormProcess2d ("Process Aspect"): the section
// along a cut, its navigation buttons and "Infos" boxes, the "Layer List"
// page and the "MicroCap" page with the structure and conductor writers.
// The section is computed when the cut, the size or a box changes, and
// painted into an image; paint events only show that image.
#pragma once
#include <QDialog>
#include <memory>

#include "core/AppContext.h"
#include "platform/ui/QtSurface.h"
#include "process/CrossSection.h"
#include "process/ui/ProcessHost.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QTabWidget;
class QToolButton;
class QPushButton;
class QLabel;

namespace quill {

class TFormProcess2d : public QDialog {
  Q_OBJECT
 public:
  TFormProcess2d(AppContext& ctx, ProcessHost host, QWidget* parent = nullptr);
  ~TFormProcess2d() override;

  // The entry of the main window: the cut of a drawn line (a point gives a
  // vertical cut), shown modally; the boxes get their states back on closing.
  void ShowCrossSection(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, bool structurePage = false);
  // what ShowCrossSection does before it waits: for tests and non-modal use
  void openOn(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, bool structurePage = false);
  void UpdateOptions();

  const CrossSection& section() const { return cs_; }
  const CrossSectionCut& cut() const { return cut_; }
  int verticalShift() const { return shift_; }
  const QImage& picture() { return surface_.image(); }
  QWidget* paintArea() const { return paint_; }

  QToolButton *sbzoomout, *sbzoomin, *sbLeft, *sbRight, *sbUp, *sbDown;
  QCheckBox *CheckLayerInfos, *CheckNodeInfos, *CheckDielectricInfos;
  QPushButton *sbOk, *sbGenerateStruct, *sbGenerateInFile;
  QTabWidget* Pages;
  QTableWidget* LayerGrid;
  QLineEdit *EditMeshX, *EditMeshY;
  QLabel* LabelSilicide;
  QPlainTextEdit* Memo;

  // the section again at the paint area's size (cut, options or layout changed)
  void DrawCrossSection();

 protected:
  void done(int r) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  friend class ProcessPaint;
  void navigate(CrossSectionButton b);
  void sbGenerateStructClick();
  void sbGenerateInFileClick();
  void mouseDownAt(int x, int y);
  void showLines(const std::vector<std::string>& lines);

  AppContext& ctx_;
  ProcessHost host_;
  CrossSection cs_;
  CrossSectionMarks marks_;
  CrossSectionCut cut_;
  int shift_ = 0;
  QtSurface surface_;
  QWidget* paint_ = nullptr;
  QWidget* structurePage_ = nullptr;
  bool open_ = false;
};

}  // namespace quill
