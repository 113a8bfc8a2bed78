// The generator window TFormGenerator ("Layout Generator"): one page per
// generator, the generate button whose caption follows the page, and
// Cancel. The window only collects parameters into GeneratorSettings; the
// generate button closes it and hands the page to the GeneratorHost, which
// arms the placement in the main frame.
//
// Built here: the Contacts page, the MOS page (kinds, W, L and fingers in
// µm or lambda, polarization, the technology's options, Imax), the Pads
// page (single pad and pad ring), the Bus page, the Path page and the pages of the passive elements
// (Inductor with its L, R, Q estimate, Logo, Res and Capa with the value
// they will draw, Diode). The generate button is disabled where the host
// has nothing to arm.
#pragma once
#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "editor/GeneratorEdits.h"
#include "editor/GeneratorPlacement.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace quill {

class TFormGenerator : public QDialog {
  Q_OBJECT
 public:
  // settings, ctx and host must outlive the window
  TFormGenerator(GeneratorSettings& settings, AppContext& ctx, GeneratorHost& host, QWidget* parent = nullptr);

  // the main frame's menu entries: refreshed, on this page, modal (returns at once)
  void showOn(GeneratorPage page);
  // everything from the settings and the technology
  void UpdateOptions();
  void UpdateBtnOk();
  void UpdateWLValues();
  void UpdateImax();
  GeneratorPage page() const;
  // the simulator's model level, for Imax
  void setModelLevel(MosModelLevel level);

  QTabWidget* PageControl = nullptr;
  std::array<QWidget*, kGeneratorPageCount> tabs{};  // in GeneratorPage order
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  // Contacts
  QLineEdit* EditRows = nullptr;
  QLineEdit* EditColumns = nullptr;
  std::array<QRadioButton*, 4> RadioContact{};  // in ContactChoice order
  std::array<QCheckBox*, kBetweenMetalCount> CheckVia{};
  // MOS
  QToolButton* sbNmos = nullptr;
  QToolButton* sbPmos = nullptr;
  QToolButton* sbFNmos = nullptr;
  QLabel* LabelDoubleGate = nullptr;
  QLineEdit* EditMosW = nullptr;
  QLineEdit* EditMosL = nullptr;
  QLineEdit* EditMosGates = nullptr;
  QLabel* LabelUnitW = nullptr;
  QLabel* LabelUnitL = nullptr;
  QRadioButton* RadioMicron = nullptr;
  QRadioButton* RadioLambda = nullptr;
  QCheckBox* CheckPolarization = nullptr;
  QGroupBox* GroupOptions = nullptr;
  std::array<QRadioButton*, 4> RadioOption{};  // option sets 0..3
  QPushButton* btnImax = nullptr;
  // Pads
  QRadioButton* RadioPadRing = nullptr;
  QRadioButton* RadioSinglePad = nullptr;
  QLineEdit* EditUserSize = nullptr;
  QGroupBox* GroupPadRing = nullptr;  // "Pad Ring Generator"
  QLineEdit* EditPadsX = nullptr;
  QLineEdit* EditPadsY = nullptr;
  QLabel* LabelTotal = nullptr;
  QLineEdit* EditMetalWidth = nullptr;
  QLineEdit* EditSupply = nullptr;
  std::array<QToolButton*, 5> sbVolts{};  // "5V" .. "1.2V"
  QCheckBox* CheckGrid = nullptr;         // "Vdd,Vss grid"
  QCheckBox* CheckIbis = nullptr;         // "I/O list described in IBIS file"
  QPushButton* btnLoadIbis = nullptr;
  // Bus
  QLineEdit* EditVLength = nullptr;
  QLineEdit* EditVWidth = nullptr;
  QLineEdit* EditVSpacing = nullptr;
  QLineEdit* EditVNumber = nullptr;
  QLineEdit* EditBusN = nullptr;
  std::array<QRadioButton*, 6> RadioVictim{};  // "Metal 6" .. "Metal 1"
  QCheckBox* CheckLowerGrid = nullptr;
  QCheckBox* CheckUpperGrid = nullptr;
  QLineEdit* EditGridWidth = nullptr;
  QLineEdit* EditGridSpacing = nullptr;
  // Path
  std::array<QRadioButton*, kPathChoiceCount> RadioPath{};
  QLineEdit* EditPathWidth = nullptr;
  QLineEdit* EditPathContacts = nullptr;
  QLineEdit* EditPitch = nullptr;
  QCheckBox* CheckPathContact = nullptr;
  QCheckBox* CheckPathAlign = nullptr;
  QCheckBox* CheckPathVias = nullptr;
  // Inductor
  QLineEdit* EditWidth = nullptr;
  QLineEdit* EditSpacing = nullptr;
  QLineEdit* EditTurns = nullptr;
  QLineEdit* EditHollow = nullptr;
  std::array<QCheckBox*, 6> CheckInductorMetal{};  // metal 1..6
  QCheckBox* CheckLSymbols = nullptr;
  QPushButton* btnUpdateLQ = nullptr;
  QLabel* LabelInductance = nullptr;
  // Logo
  QLineEdit* EditLogo = nullptr;
  QLineEdit* EditLogoSize = nullptr;
  QComboBox* ComboLayer = nullptr;
  // Res
  std::array<QRadioButton*, kMaterialCount> RadioMaterial{};
  QLineEdit* EditRes = nullptr;
  QLineEdit* EditN = nullptr;
  QLineEdit* EditResWidth = nullptr;
  QCheckBox* CheckSalicide = nullptr;
  QCheckBox* CheckResSymbol = nullptr;
  QCheckBox* CheckResContacts = nullptr;
  QLabel* LabelResistance = nullptr;
  // Diode
  QToolButton* sbDiodeP = nullptr;
  QToolButton* sbDiodeN = nullptr;
  QLineEdit* EditDiodeRow = nullptr;
  QLineEdit* EditDiodeCol = nullptr;
  QRadioButton* RadioPolNone = nullptr;
  QRadioButton* RadioPolRing = nullptr;
  // Capa
  QRadioButton* RadioPolyPoly = nullptr;
  QRadioButton* RadioInterMetal = nullptr;
  std::array<QCheckBox*, 6> CheckCapaMetal{};  // metal 1..6
  QLineEdit* EditCapa = nullptr;
  QLabel* LabelCapacitance = nullptr;

  // "Load IBIS file" on the Pads page: the IBIS import window, modal, and
  // the pin names it returns in table order (bound by the main window)
  std::function<std::vector<std::string>()> loadIbis;

  // the values the Inductor, Res and Capa pages announce
  void UpdateInductance();
  void UpdateResistance();
  void UpdateCapacitance();
  // the capacitor's metal boxes are for the inter-metal type only
  void UpdateCapaOptions();
  // the pads page: the ring group enabled for the ring only, the total label
  void SelectPadMenu();
  void AdaptGridPads();

 private:
  QWidget* buildContacts();
  QWidget* buildMos();
  QWidget* buildPads();
  QWidget* buildPath();
  QWidget* buildBus();
  void updatePadAndBusPages();
  QWidget* buildInductor();
  QWidget* buildLogo();
  QWidget* buildRes();
  QWidget* buildDiode();
  QWidget* buildCapa();
  void updatePassivePages();
  void btnOKClick();
  void btnCancelClick();
  // the page's edits, read again when the generate button is pressed
  void readEdits(GeneratorPage page);
  void chooseKind(MosKind k);

  GeneratorSettings& s_;
  AppContext& ctx_;
  GeneratorHost& host_;
  MosModelLevel level_ = MosModelLevel::Level3;
  bool updating_ = false;  // the window is writing its controls, not the user
};

}  // namespace quill
