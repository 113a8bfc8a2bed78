// The interconnect analysis window TFormFem ("Interconnect analysis"): the
// cross-section of one or two lines, the closed-form estimates of their C, L
// and R, and the solved potential drawn as a colour map with field lines.
#pragma once
#include <QDialog>
#include <QWidget>
#include <vector>

#include "core/AppContext.h"
#include "platform/ui/QtSurface.h"
#include "tools/FieldAnalysis.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quill {

class TFormFem;

class FemPaintArea : public QWidget {
 public:
  FemPaintArea(TFormFem& form, QWidget* parent);
  QtSurface& surface() { return surface_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TFormFem& form_;
  QtSurface surface_{1, 1, 0};
};

class TFormFem : public QDialog {
 public:
  explicit TFormFem(AppContext& ctx, QWidget* parent = nullptr);

  // fills the fields from the technology, builds the geometry, shows the window
  void Open();
  void UpdateOptions();
  void GenerateGeometry();
  void btnApplyClick();
  void sbMetalClick();
  // solves the grid, then the estimates, the map, the field lines and the legend
  void sbFieldClick();
  // the colour map, with the field lines while they belong to the grid drawn
  void DrawMap();

  const FieldGrid& grid() const { return grid_; }
  const FemGeometry& geometry() const { return geo_; }
  const std::vector<FieldSegment>& lines() const { return lines_; }
  bool fieldSolved() const { return solved_; }
  const FieldCapacitances& capacitances() const { return caps_; }

  QToolButton *sbOne, *sbTwo, *sbOneDouble, *sbTwoDouble, *sbCu, *sbAl;
  QLineEdit *EditW, *EditH, *EditE, *EditD, *EditLowK, *EditV1, *EditV2;
  QPushButton *btnApply, *sbField, *sbClose;
  QLabel *LabelC1, *LabelCplate, *LabelCx, *LabelL, *LabelR, *LabelField;
  FemPaintArea* PaintFem;

 private:
  void estimates();
  FemConfig config() const;

  AppContext& ctx_;
  FemGeometry geo_;
  FieldGrid grid_;
  std::vector<FieldSegment> lines_;
  FieldCapacitances caps_;
  bool solved_ = false;
};

}  // namespace quill
