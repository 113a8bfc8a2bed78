// The MOS characteristics viewer without its window: the device and ranges,
// the five curve families (one channel-current call per point), the
// read-outs, the operating point, the parameter buttons, the size list and
// the measurement files (.MES) with their measured points, and the plot.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/MosModel.h"
#include "platform/Colour.h"

namespace quill {

class Clock;
class LayoutDatabase;
class Surface;
class ExtractedCircuit;
struct MosDevice;

enum class MosCurveMode : int { IdVd = 1, IdVg = 2, LogIdVg = 3, Threshold = 4, Capacitance = 5 };

// what the range fields hold, by mode
struct MosRanges {
  double vdmax = 5, vgmax = 5, vgstep = 1;                 // mode 1
  double vgmax2 = 2, vbmax = -2, bulkStep = 0.5, vds = 0.1;  // modes 2 to 4
  double vmax5 = 5, vgfix = 1;                             // mode 5
};

struct MosPoint {
  double x = 0, y = 0;
};

struct MosCurve {
  double parameter = 0;  // gate voltage (mode 1), absolute bulk voltage (2-4), Vgfix (5)
  std::string label;
  std::vector<MosPoint> points;
  int breakdownFrom = -1;  // first point past oxide breakdown, -1 for none
  Colour colour = 0;
};

struct MosFamily {
  MosCurveMode mode = MosCurveMode::IdVd;
  std::vector<MosCurve> curves;
  std::string readoutText;  // "Ion=...mA", "Cmax=...fF", "Vt=...V"
  double readoutValue = 0;  // A, F or V
  bool hasReadout = false;
  double vview = 5;
};

// one measured point: swept voltage, |current| and the curve's parameter
struct MeasuredPoint {
  double v = 0, i = 0, p = 0;
};

struct MosMeasurement {
  bool loaded = false;
  std::vector<MeasuredPoint> idvd, idvg;
  // what the file set on the device and ranges
  std::optional<Polarity> polarity;
  std::optional<MosVariant> variant;
  double wUm = 0, lUm = 0;
  bool sizeRead = false;
  // ranges the section headers give (absolute values; Vds only in 0..10)
  std::optional<double> vgmax, vgstep, vbmax, bulkStep, vds;
  std::vector<std::string> tags;  // the section tags as read
  int sections = 0;               // sections whose rows were read
};

inline constexpr int kMesMaxRows = 200;
inline constexpr int kMesMaxColumns = 16;

struct MosOperatingPoint {
  double vd = 0, vg = 0, vs = 0, vb = 0;
  double ids = 0;      // |Id|, A
  std::string status;  // "Vd=..., Vg=..., Vs=..., Vb=...V"
  std::string label;   // "Ids=...uA  " (CP1252)
  std::string charge;  // during a run on the layout, a floating gate's "Charge ..% (q)"
};

// one entry of the size list
struct MosSizeEntry {
  std::string text;  // CP1252
  double wLambda = 0, lLambda = 0;
  int device = 0;  // index in its polarity's table, 0 for a standard size
  Polarity polarity = Polarity::N;
  MosVariant variant = 0;
  int floatingGateBox = 0;
};

// one up/down button pair of the model tabs
struct MosParameterButton {
  const char* name;  // "VTO", "U0", ...
  const char* key;   // the rule-file key of the first variant
  int tab;           // 0 Level1 and Level3, 1 Level3 only, 2 BSIM4
  double step;
  bool perVariant;
};
const std::vector<MosParameterButton>& mosParameterButtons();

class MosViewer {
 public:
  // The viewer edits the technology's model parameters and temperature
  // through its buttons, as the window's users expect.
  explicit MosViewer(TechnologyRules& tech);

  TechnologyRules& tech() { return tech_; }
  MosModelContext models;

  Polarity polarity = Polarity::N;
  MosVariant variant = 0;
  double wLambda = 20, lLambda = 2;
  MosCurveMode mode = MosCurveMode::IdVd;
  MosRanges ranges;
  // the selected layout device, 0 for none, and its floating-gate box
  int device = 0;
  int floatingGateBox = 0;
  const LayoutDatabase* db = nullptr;  // where floatingGateBox lives

  // the ranges from the technology's viewer values, Vds 0.1 and Vgfix 1
  void resetRanges();

  double vview() const { return variant == 2 ? tech_.vddHigh : tech_.vdd; }
  double lengthMetres() const { return models.EffectiveLength(lLambda, polarity, variant); }
  double widthMetres() const { return models.widthMetres(wLambda); }

  // Drain current with the viewer's mapping: voltages as the user sees
  // them (source 0 for n, Vview for p mirrored), bulk as absolute voltage.
  // Signed: positive into the n drain, negative for p.
  double drainCurrent(double vd, double vg, double vs, double bulk, bool mirrorGate);
  // the default bulk: 0 for n, Vview for p
  double defaultBulk() const { return polarity == Polarity::N ? 0.0 : vview(); }
  // the bulk voltages of modes 2-4: k*step, k = 0..round(|Vbmax|/step)
  std::vector<double> bulkValues() const;
  // the gate voltages of mode 1, from Vgmax down to 0
  std::vector<double> gateValues() const;

  // oxide thickness in nm of the n-channel variant: the breakdown voltage
  double breakdownVolts() const;

  // Computes the present mode's family; refreshes the derived parameters first.
  MosFamily compute();

  // slider positions 0..20 (top is the highest voltage)
  MosOperatingPoint operatingPoint(int pd, int pg, int ps, int pb);

  // During a simulation on the layout: the selected device at its nodes'
  // voltages (terminal A, gate, terminal B, bulk) and its floating-gate
  // charge (0..2000, negative when it has none).
  MosOperatingPoint runOperatingPoint(double va, double vg, double vb2, double vbulk, int charge);

  // the range fields: text of the edit; returns the status message, and
  // sets accepted when the value was taken
  std::string setVx(std::string_view text, bool& accepted);
  std::string setStep(std::string_view text, bool& accepted);
  std::string setParam(std::string_view text, bool& accepted);
  // field texts for the present mode
  std::string vxText() const;
  std::string stepText() const;
  std::string paramText() const;
  // labels of the three fields for the present mode ("" when hidden)
  static const char* vxLabel(MosCurveMode m);
  static const char* stepLabel(MosCurveMode m);
  static const char* paramLabel(MosCurveMode m);

  // parameter buttons: adds direction * step to the parameter of the present
  // polarity (and variant where per variant). A step that would take TOX,
  // TOXE, U0, PHI, VMAX or VSAT to 0 or below is refused. Returns the status.
  std::string stepParameter(std::string_view name, int direction, bool& changed);
  // the edit text next to a parameter (BSIM4 scaled, 5:3)
  std::string parameterText(std::string_view name) const;
  std::string stepTemperature(int direction);

  // "Nmos W=.., L=.. um" or with the layout device
  std::string caption() const;

  // size list: the layout's devices when there are, else three standard sizes
  std::vector<MosSizeEntry> sizeList(const ExtractedCircuit* circuit) const;
  void select(const MosSizeEntry& e);
  // a typed "W=..um, L=..um": returns the status; sets the size when it parses
  std::string typedSize(std::string_view text, bool& accepted);

  // measurement files
  std::string mesFileName() const;
  // writes the present device's Id-Vd and Id-Vg sections; returns the
  // safe writer's error text, empty on success
  std::string writeMes(const std::string& path, const Clock& clock);
  // reads a file and applies what it sets (variant, polarity, size, ranges);
  // false when it cannot be opened
  bool readMes(const std::string& path, MosMeasurement& out, std::string& status);

 private:
  TechnologyRules& tech_;
};

// what state 21 shows of the device under the cursor: "n-channel MOS  W=..,
// L=..um(wxl lambda) here." (CP1252)
std::string mosHoverText(Polarity p, const MosDevice& d, double lambdaUm);

// the text of a measurement file written for the present device (CP1252, CR LF)
std::string mesText(MosViewer& v, const std::string& date);
// reads the text of a measurement file into out (no device change)
void parseMes(std::string_view text, MosMeasurement& out, double lambdaUm);

// What the plot draws besides the family.
struct MosPlotOptions {
  double currentScale = 0;  // pixels per ampere; 0 computes it from the read-out
  bool cross = false;       // crosses at each point in the threshold mode
  const MosMeasurement* measured = nullptr;
  const MosOperatingPoint* operating = nullptr;
  std::string title;        // CP1252, drawn at the top left
  bool monochrome = false;
};

// the pixels-per-ampere (or per farad) scale of the read-out rule for a plot
// of the given height
double mosCurrentScale(const MosFamily& f, int plotHeight);
void DrawMosFamily(Surface& s, const MosFamily& f, const MosPlotOptions& o);

}  // namespace quill
