// The parametric analysis window (modal): the stepped quantity by page, the
// measured quantity, the curve with up to two memorised ones, and the data
// table. The runs go on worker threads; the button handler waits for them
// in order and lets window events run meanwhile.
#pragma once
#include <QDialog>
#include <functional>
#include <vector>

#include "platform/ui/QtSurface.h"
#include "sim/Parametric.h"
#include "verify/CurrentCircuit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace quill {

struct AppContext;
class TFormParametric;

class ParametricPaintArea : public QWidget {
 public:
  ParametricPaintArea(TFormParametric& form, QWidget* parent);
  QtSurface& surface() { return surface_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TFormParametric& form_;
  QtSurface surface_{1, 1, 0xFFFFFF};
};

class TFormParametric : public QDialog {
 public:
  TFormParametric(AppContext& ctx, CurrentCircuit& circuit, QWidget* parent);
  ~TFormParametric() override;

  // what the main window offers
  std::function<double()> pixelsPerLambda;
  std::function<bool()> monochrome;
  std::function<void()> showPalette;

  // opening on the area dragged or clicked in the layout (lambda); the caller shows it
  void UpdateOptions(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  void UpdateListParam();
  void DrawGrid();

  void btnOkClick();
  void btnCancelClick();
  void sbMemorizeClick();
  void sbCLearClick();
  void sbScaleBigClick();
  void sbScaleSmallClick();
  void ListParamsClick(int entry);
  void ComboNodeChange(int entry);

  bool running() const { return running_; }
  const ParametricSettings& settings() const { return settings_; }
  const ParametricCurves& curves() const { return curves_; }
  const ParametricReport& lastReport() const { return report_; }
  int stopNode() const { return stop_; }
  // worker threads of an analysis (default min(2, cores))
  int jobs = 2;

  QTabWidget *PageParam = nullptr, *PageResult = nullptr;
  QWidget *TabCapa = nullptr, *TabVolt = nullptr, *TabTemp = nullptr, *TabMCarlo = nullptr;
  QLabel *LabelCapa = nullptr, *LabelModel = nullptr;
  QLineEdit *EditFromC = nullptr, *EditToC = nullptr, *EditStepC = nullptr, *EditFromV = nullptr, *EditToV = nullptr,
            *EditStepV = nullptr, *EditFromT = nullptr, *EditToT = nullptr, *EditStepT = nullptr, *EditMCarlo = nullptr;
  QComboBox *ComboVoltage = nullptr, *ComboNode = nullptr;
  QSlider* TrackBarRandom = nullptr;
  QListWidget* ListParams = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QPushButton *btnOk = nullptr, *sbOk = nullptr, *sbMemorize = nullptr, *sbCLear = nullptr, *sbScaleSmall = nullptr,
              *sbScaleBig = nullptr;
  ParametricPaintArea* draw2d = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void build();
  void showSettings();
  void readSettings();
  SweepKind page() const;
  ParametricView view() const;
  void ChangeBtnOk();

  AppContext& ctx_;
  CurrentCircuit& circuit_;
  ParametricSettings settings_;
  ParametricCurves curves_;
  ParametricReport report_;
  std::string xCaption_;
  int start_ = -1, stop_ = -1;
  std::vector<int> evalNodes_;  // ComboNode's entries: the traced nodes, as the simulation window lists them
  double vddSeen_ = -1;
  bool running_ = false, yellow_ = false;
};

}  // namespace quill
