// The Navigator: a small window kept on top of the editor, with four pages
// over one list. "Ctlk" (or "Delay") holds the colour scale, the scale
// buttons, the supply and length filter switches; "Props" the node's
// properties; "Device" its MOS devices; "Options" the flags of an option
// box. What needs the editor (redraw, zoom, extraction, the label window)
// comes through the hooks its owner sets.
#pragma once
#include <QWidget>
#include <functional>
#include <vector>

#include "core/AppContext.h"
#include "verify/CurrentCircuit.h"
#include "verify/NetAnalysis.h"
#include "verify/NodeAnalysis.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace quill {

class PalettePaintBox;

enum class AnalysisMode { Crosstalk, Delay };

// the navigator's settings, for the whole run
struct NavigatorSettings {
  bool supplyNodesListed = false;
  AnalysisMode analysisMode = AnalysisMode::Crosstalk;
  double crosstalkScale = 1.0;
  double delayScale = 10.0;
  int selectedNode = -1;
  int selectedBox = 0;
  std::vector<int> listNodeIndex;
};

class TFormNavigator : public QWidget {
 public:
  TFormNavigator(AppContext& ctx, CurrentCircuit& circuit, QWidget* parent = nullptr);

  NavigatorSettings settings;

  // --- hooks set by the owner
  std::function<void()> redraw;
  // zoom on a rectangle (lambda) and mark it
  std::function<void(const Rect& view, const Rect& marker)> locate;
  // Escape in the window acts as the main window's
  std::function<void()> escape;
  // the extraction, run as the editor runs it (long operation, short-gate view)
  std::function<ExtractResult()> extract;
  std::function<void()> showSpice;
  // opens the label window on a label position
  std::function<void(int label)> editLabel;

  // refreshes every control from the settings and the technology
  void UpdateOptions();
  // shows the window (refreshed) on a page
  enum Page { PageCtlk = 0, PageProps = 1, PageDevice = 2, PageOptions = 3 };
  void showOn(Page p);

  void showInterconnect(const InterconnectResult& r);
  void showNodeView(const NodeView& v);
  void showLabelList(const std::vector<NavigatorRow>& rows);
  // every device of both tables on the "Device" page
  void showAllDevices();
  // the "Ctlk" page's list of the current mode (the circuit must be extracted)
  void showList();
  // the map of the current mode on the layout (extracting first)
  void drawMap();
  void editOptionBox(int box);
  // no node: empty list, cleared pages and highlighting
  void clearAll();

  // the controls, by their names
  QTabWidget* pages() const { return pages_; }
  QListWidget* ListNodes() const { return list_; }
  QLabel* LabelName() const { return labelName_; }
  QLabel* LabelProp() const { return labelProp_; }
  QLabel* LabelCapa() const { return labelCapa_; }
  QLabel* LabelRes() const { return labelRes_; }
  QLabel* LabelLength() const { return labelLength_; }
  QLabel* LabelInductance() const { return labelInductance_; }
  QLabel* LabelZ0() const { return labelZ0_; }
  QLabel* LabelLC() const { return labelLC_; }
  QLabel* LabelScaleHigh() const { return labelScaleHigh_; }
  QPushButton* sbVisible() const { return sbVisible_; }
  QTableWidget* GridMos() const { return gridMos_; }
  QCheckBox* CheckAllDev() const { return checkAllDev_; }
  QCheckBox* VssVddBox() const { return vssVdd_; }
  QCheckBox* checkFiltering() const { return checkFiltering_; }
  QLineEdit* EditFilter() const { return editFilter_; }
  QCheckBox* CheckMos(int k) const { return checkMos_[k]; }
  QCheckBox* CheckSalicide() const { return checkSalicide_; }
  QCheckBox* CheckDiode() const { return checkDiode_; }
  QCheckBox* CheckEDram() const { return checkEDram_; }
  QCheckBox* CheckeFram() const { return checkeFram_; }
  QPushButton* sbFramDown() const { return sbFramDown_; }
  QPushButton* btnLower() const { return btnLower_; }
  QPushButton* btnHigher() const { return btnHigher_; }
  QPushButton* btnCompute() const { return btnCompute_; }

  // --- event handlers
  void btnOkClick();
  void btnUnselectClick();
  void btnComputeClick();
  void btnLowerClick();
  void btnHigherClick();
  void ListNodesClick(int row);
  void GridMosClick(int row);
  void GridMosDoubleClick(int row, int column);
  void sbVisibleClick();
  void sbEditClick();
  void CheckAllDevClick();
  void OptionClick(int which);  // 0..3 the MOS boxes, else the others
  void EditFilterChange();
  void checkFilteringClick();
  void VssVddBoxClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void say(const std::string& text);
  void showProps(const PropsPage& p);
  void showDevices(const DevicePage& p);
  void setRows(const std::vector<NavigatorRow>& rows);
  void updateScaleLabel();
  bool extracted();
  void storeOptions();
  void unselect();

  AppContext& ctx_;
  CurrentCircuit& circuit_;
  bool updating_ = false;
  std::vector<NavigatorRow> rows_;
  DevicePage devices_;
  int propsNode_ = -1;
  int propsLabel_ = 0;

  QTabWidget* pages_;
  QListWidget* list_;
  PalettePaintBox* paintPalette_;
  QLabel *labelScaleLow_, *labelScaleHigh_;
  QPushButton *btnCompute_, *btnLower_, *btnHigher_;
  QCheckBox *vssVdd_, *checkFiltering_;
  QLineEdit* editFilter_;
  QLabel *labelName_, *labelProp_, *labelCapa_, *labelRes_, *labelLength_, *labelInductance_, *labelZ0_, *labelLC_;
  QLabel* picture_;
  QPushButton *sbVisible_, *sbEdit_;
  QTableWidget* gridMos_;
  QCheckBox* checkAllDev_;
  QPushButton* btnSpice_;
  QGroupBox* groupMos_;
  QCheckBox* checkMos_[4];
  QCheckBox *checkSalicide_, *checkDiode_, *checkEDram_, *checkeFram_;
  QPushButton *sbFramUp_, *sbFramDown_;
};

}  // namespace quill
