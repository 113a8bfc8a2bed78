// The spectrum window: the evaluation node's samples of the last run, their
// spectrum as a line or bars, the strongest line, and the two tables.
#pragma once
#include <QDialog>
#include <memory>

#include "platform/ui/QtSurface.h"
#include "sim/Engine.h"
#include "sim/Fft.h"

class QComboBox;
class QCheckBox;
class QPushButton;
class QTableWidget;
class QLabel;

namespace quill {

class SimulationWindow;
class TFormFFT;

class FftPaintArea : public QWidget {
 public:
  FftPaintArea(TFormFFT& form, QWidget* parent);
  QtSurface& surface() { return surface_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TFormFFT& form_;
  QtSurface surface_{1, 1, 0xFFFFFF};
};

class TFormFFT : public QDialog {
 public:
  TFormFFT(SimulationWindow& simulation, QWidget* parent);
  ~TFormFFT() override;

  // the store attaches to the engine's next run
  void prepareRun(SimulationEngine& engine);
  // the run ended: the engine no longer holds the store's recorder
  void runEnded();
  void UpdateOptions();
  void UpdateFreqStep();
  void ComputeFFT();
  void UpdateFft(bool clear);
  void DrawFFTData();
  void DumpTimeData();
  void DumpFreqData();

  const FftSampleStore& store() const { return *store_; }
  const FftSpectrum& spectrum() const { return *spectrum_; }
  FftView& view() { return view_; }
  bool memo() const;

  QComboBox *ComboFFT = nullptr, *ComboEval = nullptr;
  QCheckBox* CheckMax = nullptr;
  QPushButton *sbLogY = nullptr, *sbLinY = nullptr, *sbLogX = nullptr, *sbLinX = nullptr, *sbScaleSmall = nullptr,
              *sbScaleBig = nullptr, *sbFScaleSmall = nullptr, *sbFScaleLarge = nullptr, *sbSonLigne = nullptr,
              *sbSonBarre = nullptr, *sbMemo = nullptr, *sbDraw = nullptr, *sbMore = nullptr, *sbClear = nullptr,
              *sbClose = nullptr;
  QTableWidget *StringTime = nullptr, *StringFFT = nullptr;
  QLabel *Status0 = nullptr, *Status1 = nullptr;
  FftPaintArea* PaintFFT = nullptr;

 private:
  void build();
  void more();
  SimulationWindow& sim_;
  std::unique_ptr<FftSampleStore> store_;
  std::unique_ptr<FftSpectrum> spectrum_;
  WaveformRecorder recorder_;
  SimulationEngine* engine_ = nullptr;  // while a run records into the store
  FftView view_;
  double dt_ = 0;
  bool filling_ = false;
};

}  // namespace quill
