// The 3D process window TFormProcess3d ("Process View in 3D"), not modal:
// the step list, "Auto" stepping every 2 s, "White background" and OK. The
// region is the part of the layout the main view shows.
#pragma once
#include <QTimer>
#include <QWidget>
#include <vector>

#include "core/AppContext.h"
#include "process/ProcessSteps.h"
#include "process/ui/ProcessHost.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace quill {

class TFormProcess3d : public QWidget {
  Q_OBJECT
 public:
  TFormProcess3d(AppContext& ctx, ProcessHost host, QWidget* parent = nullptr);
  ~TFormProcess3d() override;

  // the menu and tool-bar command: the palette hides, "Auto" is pressed and stepping runs
  void Open();
  void UpdateOptions();
  // one step of "Auto"
  void TimerTick();

  int currentStep() const { return currentStep_; }
  const ProcessGrid& grid() const { return grid_; }
  const std::vector<ProcessStep>& steps() const { return steps_; }
  // the picture as the drawing shows it
  QImage picture();
  QWidget* paintArea() const { return paint_; }

  QListWidget* ListSteps;
  QToolButton* sbAuto;
  QCheckBox* CheckWhite;
  QPushButton* sbOk;
  QLabel* LabelIncomplete;
  QTimer Timer;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class Process3dPaint;
  void rebuildList();
  void draw(QPainter& p, int w, int h);
  void mouseDownAt(int x, int y);

  AppContext& ctx_;
  ProcessHost host_;
  ProcessGrid grid_;
  std::vector<ProcessStep> steps_;
  int currentStep_ = 0;
  QWidget* paint_ = nullptr;
};

}  // namespace quill
