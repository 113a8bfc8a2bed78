// The MOS viewer window: one device's characteristics with its polarity,
// variant, size, model parameters and temperature, measured curves, the
// operating point sliders, and a small form that accompanies the simulation
// on the layout.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "platform/ui/QtSurface.h"
#include "sim/MosViewer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;
class QTabWidget;
class QWidget;

namespace quill {

class TFormViewMos;

class MosPaintArea : public QWidget {
 public:
  MosPaintArea(TFormViewMos& form, QWidget* parent);
  QtSurface& surface() { return surface_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TFormViewMos& form_;
  QtSurface surface_{1, 1, 0};
};

class TFormViewMos : public QDialog {
 public:
  TFormViewMos(AppContext& ctx, QWidget* parent);
  ~TFormViewMos() override;

  MosViewer& viewer() { return *viewer_; }
  const MosFamily& family() const { return family_; }
  const MosMeasurement& measurement() const { return measured_; }

  // Opens on the layout's devices (circuit may be null: standard sizes),
  // the given device selected when it is one of them.
  void Open(const ExtractedCircuit* circuit, Polarity p = Polarity::N, int device = 0);
  // the small form beside the simulation on the layout
  void OpenSmall(const ExtractedCircuit* circuit);
  bool smallForm() const { return small_; }

  void InitOptions(const ExtractedCircuit* circuit);
  void UpdateOptions();
  void Draw();
  void FormPaint(Surface& s);
  // the selected device's operating point during a simulation on the layout
  void showRunPoint(const MosOperatingPoint& o);

  // what the main window binds
  std::function<void(Polarity, int)> highlightDevice;
  std::function<void(MosModelLevel)> modelChanged;
  std::function<void()> closed;       // "OK": the palette back, box drawing
  std::function<void()> stopLayoutRun;  // Esc and "Stop Simu" while a run goes
  std::function<bool()> layoutRunning;
  std::function<void()> startLayoutRun, pauseLayoutRun;
  std::function<void(bool)> viewIdsOnLayout;

  // controls, named as the window's users know them
  QPushButton *sbNmos = nullptr, *sbPmos = nullptr, *btnCOmpute = nullptr, *btnFit = nullptr, *sbScaleBig = nullptr,
              *sbScaleSmall = nullptr, *sbTrace = nullptr, *sbCross = nullptr, *btnAddMeasure = nullptr,
              *sbDump = nullptr, *btnOK = nullptr, *sbTempUp = nullptr, *sbTempDown = nullptr;
  QPushButton *btnStartSimu = nullptr, *btnPauseSimu = nullptr, *btnStopSimu = nullptr;
  QCheckBox* CheckViewIds = nullptr;
  QLabel* LabelRunIds = nullptr;
  QComboBox *ComboOpt = nullptr, *ComboSize = nullptr;
  QTabBar* TabCurveMode = nullptr;
  QTabWidget* TabModel = nullptr;
  QLabel *LabelVx = nullptr, *LabelStep = nullptr, *LabelParam = nullptr, *LabelIds = nullptr, *LabelTemp = nullptr;
  QLineEdit *EditVx = nullptr, *EditStep = nullptr, *EditParam = nullptr;
  QSlider *TrackBarVd = nullptr, *TrackBarVg = nullptr, *TrackBarVs = nullptr, *TrackBarVb = nullptr,
          *TrackBarVf = nullptr;
  MosPaintArea* PaintMos = nullptr;

  // the control's handlers
  void sbNmosClick();
  void sbPmosClick();
  void TabCurveModeChange(int index);
  void TabModelChange(int index);
  void ComboSizeChange(int index);
  void ComboSizeTyped();
  void ComboOptChange(int index);
  void btnAddMeasureClick();
  void sbDumpClick();
  void btnFitClick();
  void scaleClick(double factor);
  void TrackBarChange();
  void TrackBarVfChange();
  void btnOKClick();
  void parameterClick(const char* key, int direction);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void build();
  void status(const std::string& text);
  void fieldEntered(QLineEdit* edit, std::string (MosViewer::*set)(std::string_view, bool&));
  void refreshFields();
  void refreshParameters();
  void setSmall(bool small);

  AppContext& ctx_;
  std::unique_ptr<MosViewer> viewer_;
  MosFamily family_;
  std::vector<MosCurve> memory_;  // curves kept while "Memory" is down
  std::string lastChange_;        // the last changed parameter, labelling kept curves
  MosMeasurement measured_;
  MosOperatingPoint operating_;
  bool showOperating_ = false;
  double scale_ = 0;  // pixels per ampere; 0 takes the read-out's
  std::vector<MosSizeEntry> sizes_;
  std::vector<std::pair<std::string, QLineEdit*>> paramEdits_;
  bool small_ = false, filling_ = false;
  std::string techName_;
  double techVdd_ = 0;
  QWidget *fullPanel_ = nullptr, *smallPanel_ = nullptr;
};

}  // namespace quill
