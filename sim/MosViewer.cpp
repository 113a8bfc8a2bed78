/*
 * Turns the model parameters of a technology into the curve families of one MOS device. It also
 * handles the viewer's edit fields and size lists, writes and reads .MES measurement text, and
 * draws a family together with measured points and an operating point. MosViewer keeps the shared
 * state: ranges, polarity, variant, wLambda/lLambda, device and floatingGateBox. tech_ is shared
 * too; the parameter and temperature buttons change it directly. compute, operatingPoint, mesText
 * and stepParameter each call models.UpdateDerivedParameters before reading currents, so changes
 * to tech_ are picked up first. DrawMosFamily only draws a MosFamily that compute built, and
 * mosCurrentScale gives its linear current axis.
 */
#include "sim/MosViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/LayoutDatabase.h"
#include "core/ParseValue.h"
#include "core/Text.h"
#include "core/TextFile.h"
#include "platform/Clock.h"
#include "platform/Surface.h"
#include "verify/Circuit.h"

namespace quill {

namespace {

// Each Id-Vd curve gets 51 points, from 0 to Vdmax inclusive; with Vdmax 5 the points are 0.1 V
// apart.
constexpr int kDrainSteps = 50;        // mode 1: Vdmax / 50
// The sweep step is vview / 100, so a 5 V view gives 0.05 V; an Id-Vg sweep to 3 V then has
// floor(60) + 1 = 61 points.
constexpr int kGateDivisions = 100;    // modes 2, 3, 5: Vview / 100
// bulkValues caps the extra curves at 999, so a family never has more than 1000 bulk curves.
constexpr int kMaxBulkCurves = 1000;   // a tiny bulk step would draw without end
// This full scale is used when the readout is under 1 µA: the plot height then stands for 1.1e-6
// A.
constexpr double kFixedScaleCurrent = 1.1e-6;
// This is added before each floor so that a ratio such as 3 / 0.05, computed just under 60, still
// counts 60 steps.
constexpr double kTolerance = 1e-9;

// Clamps the variant to 0..3 so it always indexes the four-entry per-variant arrays and
// kVariantCodes; any out-of-range value falls on the nearest end.
std::size_t slot(MosVariant v) { return static_cast<std::size_t>(std::clamp(v, 0, 3)); }

// a short number for texts: up to 3 decimals, trailing zeros dropped
std::string shortNum(double x) {
  // Zeros are trimmed only when a '.' is present: a text 2.500 becomes 2.5 and 3.000 becomes 3,
  // while an integer such as 100 keeps its zeros.
  std::string s = F(x, 1, 3);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Writes 15 columns, 7 decimals, in E notation. The x == 0 test maps a negative zero to 0.0, so a
// sign is never written on zero.
std::string sci15(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%15.7E", x == 0 ? 0.0 : x);
  return b;
}

// Right-aligns the counts in the ten-column fields of the MES headers.
std::string int10(long n) {
  char b[32];
  std::snprintf(b, sizeof b, "%10ld", n);
  return b;
}

// Decimal points become commas, so a width text 2.40 turns into 2,40 inside a file name.
std::string withComma(std::string s) {
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// These codes are indexed by slot(variant). mesText writes one of them as the first two characters
// of the line after the date, and parseMes matches it back there.
const char* kVariantCodes[4] = {"LL", "HS", "HV", "US"};

}  // namespace

// The table is built once, on the first call. stepParameter uses each entry's step field as its
// increment. The name U0 appears under two keys, so lookups go by key and not by name.
const std::vector<MosParameterButton>& mosParameterButtons() {
  static const std::vector<MosParameterButton> t = {
      {"VTO", "L3VT", 0, 0.02, true},    {"U0", "L3U0", 0, 0.005, true},     {"TOX", "L3TO", 0, 1e-10, true},
      {"PHI", "L3PH", 0, 0.1, false},    {"GAMMA", "L3GA", 0, 0.05, false},  {"LD", "L3LD", 1, 0.01, false},
      {"THETA", "L3TH", 1, 0.01, false}, {"KAPPA", "L3KA", 1, 0.005, false}, {"VMAX", "L3VM", 1, 1000, false},
      {"NSS", "L3NS", 1, 0.002, false},  {"VTHO", "B4VT", 2, 0.01, true},    {"TOXE", "B4TO", 2, 1e-10, true},
      {"LINT", "B4LI", 2, 1e-9, true},   {"K1", "B4K1", 2, 0.01, false},     {"K2", "B4K2", 2, 0.01, false},
      {"DVT0", "B4D0", 2, 0.01, false},  {"DVT1", "B4D1", 2, 0.01, false},   {"NFACT", "B4NF", 2, 0.01, false},
      {"U0", "B4U0", 2, 0.001, false},   {"UA", "B4UA", 2, 1e-16, false},    {"UC", "B4UC", 2, 1e-17, false},
      {"LPE0", "B4LP", 2, 1e-9, false},  {"WINT", "B4WI", 2, 1e-9, false},   {"VSAT", "B4VS", 2, 1000, false},
      {"PSCBE1", "B4PS", 2, 1e7, false}, {"PCLM", "B4PC", 2, 0.01, false},   {"KT1", "B4KT", 2, 0.01, false},
      {"UTE", "B4UT", 2, 0.1, false},    {"VOFF", "B4VO", 2, 0.01, false},   {"ASOI", "B4SO", 2, 0.1, false},
  };
  return t;
}

namespace {

// A linear search by key. It returns nullptr for unknown keys, and then parameterText and
// stepParameter return an empty text.
const MosParameterButton* findButton(std::string_view key) {
  for (const MosParameterButton& b : mosParameterButtons())
    if (key == b.key) return &b;
  return nullptr;
}

// The six keys tested here keep one value per variant, chosen by slot(v). Every other key is
// handed to modelField, and its result can be null; both callers check for that.
double* parameterField(MosModelParameters& m, std::string_view key, MosVariant v) {
  const std::size_t k = slot(v);
  if (key == "L3VT") return &m.l3Vto[k];
  if (key == "L3U0") return &m.l3U0[k];
  if (key == "L3TO") return &m.l3Tox[k];
  if (key == "B4VT") return &m.b4Vth0[k];
  if (key == "B4TO") return &m.b4Toxe[k];
  if (key == "B4LI") return &m.b4Lint[k];
  return modelField(m, key);
}

// what the edit shows for a value: oxides in nm, the BSIM4 scalings
double shownValue(std::string_view key, double v) {
  // Examples: a TOX of 1e-8 m is shown as 10 (nm); a B4VS of 1e5 is shown as 100.
  if (key == "L3TO" || key == "B4TO" || key == "B4LP") return v * 1e9;
  if (key == "B4LI" || key == "B4WI") return v * 1e6;
  if (key == "B4UA" || key == "B4UC") return v * 1e15;
  if (key == "B4VS") return v * 0.001;
  if (key == "B4PS") return v * 1e-6;
  return v;
}

// the parameters that divide or sit under a root: never taken to 0 or below
bool mustStayPositive(std::string_view key) {
  // stepParameter refuses any step that would make one of these keys 0 or below, and reports it
  // instead.
  return key == "L3TO" || key == "B4TO" || key == "L3U0" || key == "B4U0" || key == "L3PH" || key == "L3VM" ||
         key == "B4VS";
}

}  // namespace

// The model set works on the same technology object, and the ranges start from that technology's
// viewer defaults.
MosViewer::MosViewer(TechnologyRules& tech) : models(tech), tech_(tech) { resetRanges(); }

// vds and vgfix get fixed starting values, and the Capacitance sweep limit vmax5 starts from the
// same default as the drain limit.
void MosViewer::resetRanges() {
  const MosViewerDefaults& d = tech_.mosViewer;
  ranges.vdmax = d.maxDrain;
  ranges.vgmax = d.maxGate;
  ranges.vgstep = d.gateStep;
  ranges.vgmax2 = d.maxGateIdVg;
  ranges.vbmax = d.lowestBulk;
  ranges.bulkStep = d.bulkStep;
  ranges.vds = 0.1;
  ranges.vmax5 = d.maxDrain;
  ranges.vgfix = 1;
}

// For a p device, drain and source are measured down from vview: with vview 5 and vd 1 the model
// sees 4. The gate is mirrored the same way only when mirrorGate is set.
double MosViewer::drainCurrent(double vd, double vg, double vs, double bulk, bool mirrorGate) {
  const double L = lengthMetres(), W = widthMetres();
  double gate = vg, va = vd, vb2 = vs;
  if (polarity == Polarity::P) {
    const double vv = vview();
    va = vv - vd;
    vb2 = vv - vs;
    if (mirrorGate) gate = vv - vg;
  }
  // The floating-gate conversion runs only when a layout database is attached and a box number is
  // set.
  if (db && floatingGateBox > 0) gate = models.FloatingGateVoltage(*db, floatingGateBox, gate);
  const double intoA = models.ChannelCurrent(polarity, variant, L, W, bulk, va, gate, vb2);
  // terminal A is the drain: n conducts into it, p out of it
  const double id = polarity == Polarity::N ? -intoA : intoA;
  // Turns a negative zero into 0.0, so later sign or formatting checks see a plain zero.
  return id == 0 ? 0.0 : id;
}

// n = round(|vbmax| / step), capped at 999, and n + 1 values are produced. They start at the
// default bulk and go downward for n, upward for p. Example: vbmax -1 and step 0.25 give base,
// base-0.25, …, base-1. A step that is not positive or not finite gives only the base.
std::vector<double> MosViewer::bulkValues() const {
  std::vector<double> out;
  const double step = ranges.bulkStep;
  long n = 0;
  if (step > 0 && std::isfinite(step)) {
    const double k = std::nearbyint(std::fabs(ranges.vbmax) / step);
    n = static_cast<long>(std::min<double>(k, kMaxBulkCurves - 1));
  }
  const double base = defaultBulk();
  for (long k = 0; k <= n; ++k) {
    const double dv = static_cast<double>(k) * (step > 0 ? step : 0);
    out.push_back(polarity == Polarity::N ? base - dv : base + dv);
  }
  return out;
}

// Goes from the top down. Top 5 with step 1 gives 5, 4, 3, 2, 1, 0. Top 2.5 with step 1 gives
// floor(2.5) = 2 steps, so 2.5, 1.5, 0.5. A step that is not above 0, NaN included, yields the top
// alone.
std::vector<double> MosViewer::gateValues() const {
  std::vector<double> out;
  const double step = ranges.vgstep, top = ranges.vgmax;
  if (!(step > 0)) return {top};
  const long n = static_cast<long>(std::floor(top / step + kTolerance));
  for (long k = 0; k <= n; ++k) out.push_back(std::max(0.0, top - static_cast<double>(k) * step));
  return out;
}

// The variant's oxide thickness from the n table, in nm, used as a voltage: 5e-9 m gives 5.
// compute marks a curve from where its gate figure exceeds this.
double MosViewer::breakdownVolts() const { return tech_.nmos.l3Tox[slot(variant)] * 1e9; }

namespace {

// Curves take these colours in turn, so the ninth curve repeats the first.
const Colour kPalette[8] = {rgb(255, 255, 0), rgb(0, 255, 255), rgb(255, 0, 255), rgb(0, 255, 0),
                            rgb(255, 128, 0), rgb(128, 160, 255), rgb(255, 255, 255), rgb(255, 128, 128)};

// The label gives the bulk as an offset from the default bulk, not as an absolute voltage.
std::string bulkLabel(double bulk, double base) { return "Vb=" + F(bulk - base, 1, 2); }

}  // namespace

// The derived parameters are refreshed first, because the buttons may have changed tech_ since the
// last family was built.
MosFamily MosViewer::compute() {
  models.UpdateDerivedParameters();
  MosFamily f;
  f.mode = mode;
  f.vview = vview();
  const double vv = vview();
  const double base = defaultBulk();
  switch (mode) {
    case MosCurveMode::IdVd: {
      const double tox = breakdownVolts();
      int c = 0;
      for (double vg : gateValues()) {
        MosCurve curve;
        curve.parameter = vg;
        curve.label = "Vg=" + F(vg, 1, 2);
        curve.colour = kPalette[c++ % 8];
        // Vd runs from 0 to Vdmax in 50 equal steps, and currents are stored as magnitudes so both
        // polarities plot upward.
        for (int k = 0; k <= kDrainSteps; ++k) {
          const double vd = k * ranges.vdmax / kDrainSteps;
          curve.points.push_back({vd, std::fabs(drainCurrent(vd, vg, 0, base, false))});
          // Only the first index that passes is kept. For vd ≥ 0 the min term is 0, so the test is
          // Vg > tox, and such a curve is marked from point 0 on.
          if (curve.breakdownFrom < 0 && vg - std::min(0.0, vd) > tox) curve.breakdownFrom = k;
        }
        f.curves.push_back(std::move(curve));
      }
      // The p gate is passed unmirrored here, so Vgmax is its weakest curve:
      // the read-out takes the strongest curve at Vdmax instead.
      double ion = 0;
      // For n, the readout is the current at Vdmax with the top gate value.
      if (polarity == Polarity::N) {
        ion = std::fabs(drainCurrent(ranges.vdmax, ranges.vgmax, 0, base, false));
      } else {
        for (const MosCurve& cv : f.curves) ion = std::max(ion, cv.points.back().y);
      }
      f.readoutValue = ion;
      f.readoutText = "Ion=" + F(ion * 1000, 4, 3) + "mA";
      f.hasReadout = true;
      break;
    }
    case MosCurveMode::IdVg:
    case MosCurveMode::LogIdVg: {
      const double step = vv / kGateDivisions;
      // The sweep has floor(vgmax2 / step) + 1 points. With vview 5 (step 0.05) and vgmax2 2 that
      // is 41 points, from 0 to 2 V.
      const long n = step > 0 ? static_cast<long>(std::floor(ranges.vgmax2 / step + kTolerance)) : 0;
      int c = 0;
      for (double b : bulkValues()) {
        MosCurve curve;
        curve.parameter = b;
        curve.label = bulkLabel(b, base);
        curve.colour = kPalette[c++ % 8];
        for (long k = 0; k <= n; ++k) {
          const double vg = static_cast<double>(k) * step;
          // The gate is mirrored here, so a p device is swept with its gate measured down from
          // vview, like its drain and source.
          curve.points.push_back({vg, std::fabs(drainCurrent(ranges.vds, vg, 0, b, true))});
        }
        f.curves.push_back(std::move(curve));
      }
      // The readout uses the default bulk and the top of the sweep, whatever bulk curves are
      // drawn.
      const double ion = std::fabs(drainCurrent(ranges.vds, ranges.vgmax2, 0, base, true));
      f.readoutValue = ion;
      f.readoutText = "Ion=" + F(ion * 1000, 4, 3) + "mA";
      f.hasReadout = true;
      break;
    }
    case MosCurveMode::Threshold: {
      // lLambda is changed for each length and restored at the end. The longest length is max(20,
      // ceil(4·L)); a length of 8 lambda gives 32.
      const double keepL = lLambda;
      const int longest = static_cast<int>(std::max(20.0, std::ceil(4 * keepL)));
      // The readout slot is set to NaN first, so a value left from an earlier call is never taken.
      // drainCurrent is called only for what it writes into models.readout. ok is true only when a
      // finite threshold came back.
      auto threshold = [&](double b, bool& ok) {
        ModelReadout& r = models.readout;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        (polarity == Polarity::N ? r.thresholdN : r.thresholdP) = nan;
        drainCurrent(ranges.vds, ranges.vgmax2, 0, b, true);
        const double vt = polarity == Polarity::N ? r.thresholdN : r.thresholdP;
        ok = std::isfinite(vt);
        return vt;
      };
      int c = 0;
      for (double b : bulkValues()) {
        MosCurve curve;
        curve.parameter = b;
        curve.label = bulkLabel(b, base);
        curve.colour = kPalette[c++ % 8];
        // Lengths run from 2 to the longest. Lengths whose threshold is not finite are left out,
        // so a curve can have fewer points than lengths.
        for (int len = 2; len <= longest; ++len) {
          lLambda = len;
          bool ok = false;
          const double vt = threshold(b, ok);
          if (ok) curve.points.push_back({static_cast<double>(len), vt});
        }
        f.curves.push_back(std::move(curve));
      }
      // The user's length is restored before the readout, so Vt is given for the selected device.
      lLambda = keepL;
      bool ok = false;
      const double vt = threshold(base, ok);
      if (ok) {
        f.readoutValue = vt;
        f.readoutText = "Vt=" + F(vt, 4, 3) + "V";
        f.hasReadout = true;
      }
      break;
    }
    case MosCurveMode::Capacitance: {
      // The step uses vview / 100 as in Id-Vg, but the sweep ends at vmax5.
      const double step = vv / kGateDivisions;
      const long n = step > 0 ? static_cast<long>(std::floor(ranges.vmax5 / step + kTolerance)) : 0;
      const double L = lengthMetres(), W = widthMetres();
      MosCurve cgs, cgd;
      // Both curves are drawn at the fixed gate voltage vgfix, so the parameter is the same for
      // both.
      cgs.parameter = cgd.parameter = ranges.vgfix;
      cgs.label = "Cgs";
      cgd.label = "Cgd";
      cgs.colour = rgb(255, 255, 255);
      cgd.colour = rgb(255, 255, 0);
      double cmax = 0;
      for (long k = 0; k <= n; ++k) {
        const double v = static_cast<double>(k) * step;
        const double a = models.GateCapacitanceFirst(variant, W, L, v, ranges.vgfix, 0);
        const double b = models.GateCapacitanceSecond(variant, W, L, v, ranges.vgfix, 0);
        cgs.points.push_back({v, a});
        cgd.points.push_back({v, b});
        // The largest magnitude of either capacitance becomes the readout, and mosCurrentScale
        // derives the vertical scale from it.
        cmax = std::max({cmax, std::fabs(a), std::fabs(b)});
      }
      f.curves.push_back(std::move(cgs));
      f.curves.push_back(std::move(cgd));
      f.readoutValue = cmax;
      f.readoutText = "Cmax=" + F(cmax * 1e15, 4, 3) + "fF";
      f.hasReadout = true;
      break;
    }
  }
  return f;
}

// Slider positions 0..20 map linearly onto vview..0. With vview 5, position 8 gives (20 - 8) · 5 /
// 20 = 3 V. Positions outside 0..20 are clamped.
MosOperatingPoint MosViewer::operatingPoint(int pd, int pg, int ps, int pb) {
  models.UpdateDerivedParameters();
  const double vv = vview();
  auto volts = [vv](int p) { return (20 - std::clamp(p, 0, 20)) * vv / 20; };
  MosOperatingPoint o;
  o.vd = volts(pd);
  o.vg = volts(pg);
  o.vs = volts(ps);
  o.vb = volts(pb);
  // the p bulk is mirrored as the terminals are
  const double bulk = polarity == Polarity::N ? o.vb : vv - o.vb;
  // The gate is mirrored in every mode except Id-Vd, as compute does, so the marker lands on the
  // plotted curves.
  o.ids = std::fabs(drainCurrent(o.vd, o.vg, o.vs, bulk, mode != MosCurveMode::IdVd));
  o.status = "Vd=" + F(o.vd, 1, 2) + ", Vg=" + F(o.vg, 1, 2) + ", Vs=" + F(o.vs, 1, 2) + ", Vb=" + F(o.vb, 1, 2) + "V";
  // The micro sign is written as a byte escape. The literal is split because "A" is a hex digit
  // and would otherwise become part of the escape.
  o.label = "Ids=" + F(o.ids * 1e6, 1, 3) + "\xB5" "A  ";
  return o;
}

// Uses terminal voltages as they stand, with no mirroring. The source is taken as the lower
// terminal for n and the higher for p. o.vd and o.vg are magnitudes relative to that source; the
// status shows absolute values. Example, n with va 3 and vb2 1: vs = 1, vd = 3, o.vd = 2.
MosOperatingPoint MosViewer::runOperatingPoint(double va, double vg, double vb2, double vbulk, int charge) {
  MosOperatingPoint o;
  double gate = vg;
  if (db && floatingGateBox > 0) gate = models.FloatingGateVoltage(*db, floatingGateBox, vg);
  o.ids = std::fabs(models.ChannelCurrent(polarity, variant, lengthMetres(), widthMetres(), vbulk, va, gate, vb2));
  // the source is the lower terminal of n, the higher of p
  const double vs = polarity == Polarity::N ? std::min(va, vb2) : std::max(va, vb2);
  const double vd = polarity == Polarity::N ? std::max(va, vb2) : std::min(va, vb2);
  o.vd = std::fabs(vd - vs);
  o.vg = std::fabs(vg - vs);
  o.vs = vs;
  o.vb = vbulk;
  o.status = "Vd=" + F(vd, 1, 2) + ", Vg=" + F(vg, 1, 2) + ", Vs=" + F(vs, 1, 2) + ", Vb=" + F(vbulk, 1, 2) + "V";
  o.label = "ids=" + F(o.ids * 1e6, 1, 3) + "\xB5" "A    ";
  // A negative charge leaves the text empty. Otherwise charge / 20 is shown as a percentage, so
  // 1000 reads as 50%.
  if (charge >= 0) o.charge = "Charge " + F(charge / 20.0, 1, 0) + "% (" + std::to_string(charge) + ")";
  return o;
}

// ---- range fields

const char* MosViewer::vxLabel(MosCurveMode m) {
  // Id-Vd and Capacitance both sweep the drain, so they share the X label; the other modes sweep
  // the gate.
  return m == MosCurveMode::IdVd || m == MosCurveMode::Capacitance ? "Vd from 0 to:" : "Vg from 0 to:";
}
const char* MosViewer::stepLabel(MosCurveMode m) {
  return m == MosCurveMode::IdVd ? "For Vg from 0 to:" : m == MosCurveMode::Capacitance ? "" : "For Vb from 0 to:";
}
const char* MosViewer::paramLabel(MosCurveMode m) {
  return m == MosCurveMode::IdVd ? "Step Vg :" : m == MosCurveMode::Capacitance ? "Vg fixed to:" : "Vds : ";
}

// Each mode edits a different limit: Id-Vd the drain limit, Capacitance vmax5, and the gate modes
// vgmax2.
std::string MosViewer::vxText() const {
  const double v = mode == MosCurveMode::IdVd ? ranges.vdmax
                   : mode == MosCurveMode::Capacitance ? ranges.vmax5
                                                       : ranges.vgmax2;
  return shortNum(v);
}
std::string MosViewer::stepText() const {
  return mode == MosCurveMode::IdVd ? shortNum(ranges.vgmax)
         : mode == MosCurveMode::Capacitance ? std::string()
                                             : shortNum(ranges.vbmax);
}
std::string MosViewer::paramText() const {
  return mode == MosCurveMode::IdVd ? shortNum(ranges.vgstep)
         : mode == MosCurveMode::Capacitance ? shortNum(ranges.vgfix)
                                             : shortNum(ranges.vds);
}

namespace {
// a range field: the value when it parses within [lo, hi]
bool rangeValue(std::string_view text, double lo, double hi, double& out) {
  const ParsedValue p = ParseValueDetailed(text, 0, hi, lo);
  // Infinite or NaN results are rejected even when the parser marks them valid.
  if (!p.valid || !std::isfinite(p.value)) return false;
  out = p.value;
  return true;
}
}  // namespace

// accepted reports whether a range field changed. The returned text is a status message in either
// case.
std::string MosViewer::setVx(std::string_view text, bool& accepted) {
  const bool drain = mode == MosCurveMode::IdVd || mode == MosCurveMode::Capacitance;
  double v = 0;
  accepted = rangeValue(text, 0, 100, v);
  if (!accepted) return drain ? "Illegal Vd value" : "Illegal Vg value";
  (mode == MosCurveMode::IdVd ? ranges.vdmax : mode == MosCurveMode::Capacitance ? ranges.vmax5 : ranges.vgmax2) = v;
  return drain ? "Give a new Vd value ..." : "Give a new Vg value ...";
}

// Capacitance has no step field, so it returns an empty text and is never accepted. The bulk limit
// takes -10..10, since a bulk may sit below 0.
std::string MosViewer::setStep(std::string_view text, bool& accepted) {
  double v = 0;
  accepted = false;
  if (mode == MosCurveMode::Capacitance) return {};
  if (mode == MosCurveMode::IdVd) {
    accepted = rangeValue(text, 0, 100, v);
    if (!accepted) return "Illegal Vg value";
    ranges.vgmax = v;
    return "Vg from 0.0 to " + F(v, 4, 2) + " V ...";
  }
  accepted = rangeValue(text, -10, 10, v);
  if (!accepted) return "Illegal Vbulk value";
  ranges.vbmax = v;
  return "Vbulk from 0.0 to " + F(v, 4, 2) + " V ...";
}

std::string MosViewer::setParam(std::string_view text, bool& accepted) {
  double v = 0;
  if (mode == MosCurveMode::IdVd) {
    // The 0.01 floor keeps the Vg step positive, so gateValues always ends.
    accepted = rangeValue(text, 0.01, 100, v);
    if (!accepted) return "Illegal Vg step";
    ranges.vgstep = v;
    return "Vg step " + F(v, 4, 2) + " V ...";
  }
  if (mode == MosCurveMode::Capacitance) {
    accepted = rangeValue(text, 0.01, 100, v);
    if (!accepted) return "Illegal Vg ";
    ranges.vgfix = v;
    return "Vg " + F(v, 4, 2) + " V ...";
  }
  accepted = rangeValue(text, 0, 10, v);
  if (!accepted) return "Illegal Vds value";
  ranges.vds = v;
  return "Vds is " + F(v, 4, 2) + " V ...";
}

// ---- parameter buttons

std::string MosViewer::parameterText(std::string_view key) const {
  const MosParameterButton* b = findButton(key);
  if (!b) return {};
  MosModelParameters& m = polarity == Polarity::N ? tech_.nmos : tech_.pmos;
  const double* p = parameterField(m, key, variant);
  return p ? F(shownValue(key, *p), 5, 3) : std::string();
}

std::string MosViewer::stepParameter(std::string_view key, int direction, bool& changed) {
  changed = false;
  const MosParameterButton* b = findButton(key);
  if (!b) return {};
  MosModelParameters& m = polarity == Polarity::N ? tech_.nmos : tech_.pmos;
  double* p = parameterField(m, key, variant);
  if (!p) return {};
  // The step is the button's own increment, added or subtracted by the sign of direction; a
  // direction of 0 adds.
  const double next = *p + (direction < 0 ? -b->step : b->step);
  if (mustStayPositive(key) && !(next > 0)) return std::string(b->name) + " must stay above 0";
  *p = next;
  // A new PHI also refreshes the stored square root for that polarity, so the value and its root
  // agree.
  if (key == "L3PH") (polarity == Polarity::N ? tech_.sqrtPhiN : tech_.sqrtPhiP) = std::sqrt(next);
  models.UpdateDerivedParameters();
  changed = true;
  return std::string(b->name) + "=" + F(shownValue(key, next), 1, 3);
}

std::string MosViewer::stepTemperature(int direction) {
  // Each press moves the temperature by 20 degrees and refreshes the derived parameters.
  tech_.temperature += direction < 0 ? -20 : 20;
  models.UpdateDerivedParameters();
  return "Temperature " + F(tech_.temperature, 1, 0) + " \xB0" "C";
}

std::string MosViewer::caption() const {
  const std::string kind = polarity == Polarity::N ? "Nmos" : "Pmos";
  const double lam = tech_.lambda;
  // device > 0 marks a device taken from an extracted circuit. Its caption also gives the size in
  // lambda.
  if (device > 0)
    return kind + " Width=" + shortNum(wLambda * lam) + ", Length=" + shortNum(lLambda * lam) + " \xB5m (" +
           shortNum(wLambda) + "x" + shortNum(lLambda) + " lambda)";
  return kind + " W=" + shortNum(wLambda * lam) + ", L=" + shortNum(lLambda * lam) + " \xB5m";
}

// ---- sizes

std::vector<MosSizeEntry> MosViewer::sizeList(const ExtractedCircuit* circuit) const {
  std::vector<MosSizeEntry> out;
  const double lam = tech_.lambda;
  if (circuit) {
    for (Polarity p : {Polarity::N, Polarity::P}) {
      const std::vector<MosDevice>& t = circuit->table(p);
      // Entry 0 of each table is skipped, and each device keeps its table index as its number, so
      // N3 is entry 3.
      for (std::size_t i = 1; i < t.size(); ++i) {
        MosSizeEntry e;
        e.polarity = p;
        e.device = static_cast<int>(i);
        e.wLambda = t[i].width;
        e.lLambda = t[i].length;
        e.variant = t[i].variant;
        e.floatingGateBox = t[i].floatingGateBox;
        e.text = std::string(p == Polarity::N ? "N" : "P") + std::to_string(i) + " " + shortNum(e.wLambda * lam) +
                 "x" + shortNum(e.lLambda * lam) + "\xB5m";
        out.push_back(std::move(e));
      }
    }
    if (!out.empty()) return out;
  }
  // Without a positive lambda no default size can be turned into lambda, so the list stays empty.
  if (!(lam > 0)) return out;
  const double big = lam > 0.25 ? 20.0 : 10.0;  // um
  auto add = [&](double wUm, double lUm) {
    MosSizeEntry e;
    e.polarity = polarity;
    e.variant = variant;
    e.wLambda = std::nearbyint(wUm / lam);
    e.lLambda = std::nearbyint(lUm / lam);
    e.text = "W=" + shortNum(wUm) + "\xB5m, L=" + shortNum(lUm) + "\xB5m";
    out.push_back(std::move(e));
  };
  add(big, 2 * lam);
  add(big, big);
  add(4 * lam, big);
  return out;
}

// Circuit entries carry their own polarity, variant and floating gate. A default size keeps the
// current polarity and variant and drops any floating gate.
void MosViewer::select(const MosSizeEntry& e) {
  wLambda = e.wLambda;
  lLambda = e.lLambda;
  device = e.device;
  if (e.device > 0) {
    polarity = e.polarity;
    variant = e.variant;
    floatingGateBox = e.floatingGateBox;
  } else {
    floatingGateBox = 0;
  }
}

// Finds "W=" and "L=" in any letter case, then reads the number that follows from the original
// text. With "w=2 l=0.5" and lambda 0.25 the size becomes 8 x 2 lambda.
std::string MosViewer::typedSize(std::string_view text, bool& accepted) {
  accepted = false;
  if (text.find_first_not_of(' ') == std::string_view::npos) return "Select a MOS size in the list";
  const std::string bad = "Error converting \"" + std::string(text) + "\"";
  auto number = [&](std::string_view tag, double& out) {
    const std::string up = toUpperAscii(text);
    const auto at = up.find(tag);
    if (at == std::string::npos) return false;
    std::string_view rest = text.substr(at + tag.size());
    std::size_t end = 0;
    // Takes only characters that can make up a number, so the number stops at the space before
    // "L=" or at a unit.
    while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == '.' ||
                                 rest[end] == '-' || rest[end] == '+' || rest[end] == 'e' || rest[end] == 'E'))
      ++end;
    if (end == 0) return false;
    const ParsedValue p = ParseValueDetailed(rest.substr(0, end), 0, 1e6, 0);
    if (!p.valid) return false;
    out = p.value;
    return true;
  };
  double w = 0, l = 0;
  if (!number("W=", w) || !number("L=", l) || !(tech_.lambda > 0)) return bad;
  // Both sizes are rounded to whole lambda: 0.6 µm at lambda 0.25 gives 2.4, which rounds to 2.
  const double wl = std::nearbyint(w / tech_.lambda), ll = std::nearbyint(l / tech_.lambda);
  // a size that rounds to nothing would draw a device without a channel
  if (!(wl >= 1) || !(ll >= 1)) return bad;
  wLambda = wl;
  lLambda = ll;
  device = 0;
  floatingGateBox = 0;
  accepted = true;
  return "Fix MOS size to W=" + shortNum(w) + ", L=" + shortNum(l) + " \xB5m ";
}

std::string mosHoverText(Polarity p, const MosDevice& d, double lambdaUm) {
  // "double-gate" is shown only for n devices with a floating-gate box; p devices are always named
  // plainly.
  const std::string kind = p == Polarity::N ? (d.floatingGateBox > 0 ? "n-channel MOS double-gate " : "n-channel MOS ")
                                            : "p-channel MOS ";
  return kind + " W=" + F(d.width * lambdaUm, 1, 3) + ", L=" + F(d.length * lambdaUm, 1, 3) + "\xB5m(" +
         std::to_string(d.width) + "x" + std::to_string(d.length) + " lambda) here.";
}

// ---- measurement files

std::string MosViewer::mesFileName() const {
  // The name starts with Ne or Pe and gives W and L in µm, with commas for decimal points,
  // followed by .MES.
  const double lam = tech_.lambda;
  return std::string(polarity == Polarity::N ? "Ne" : "Pe") + withComma(F(wLambda * lam, 3, 2)) + "x" +
         withComma(F(lLambda * lam, 3, 2)) + ".MES";
}

// Builds the text with CRLF line ends: the date line, a line with the variant code and size, the
// polarity line, then an IdVd and an IdVg section. Each section has a header, a row header of a
// count and 0, and its rows; parseMes reads them in that order.
std::string mesText(MosViewer& v, const std::string& date) {
  v.models.UpdateDerivedParameters();
  const TechnologyRules& t = v.tech();
  const double wUm = v.wLambda * t.lambda, lUm = v.lLambda * t.lambda;
  const MosRanges& r = v.ranges;
  std::string s;
  auto line = [&s](const std::string& l) { s += l + "\r\n"; };
  line("Measure v3.0 - " + date);
  line(std::string(kVariantCodes[slot(v.variant)]) + " " + F(wUm, 3, 2) + "x" + F(lUm, 3, 2) + " um " +
       t.technologyName);
  line(std::string(v.polarity == Polarity::N ? "NMOS " : "PMOS ") + F(wUm, 3, 2) + " " + F(lUm, 3, 2));
  const double base = v.defaultBulk();

  // The column count is round(vgmax / vgstep), capped at 1e6, and 0 when the step is not positive.
  // The rows give Vg = 0, step, …, (n-1)·step; vgmax 5 with step 1 gives columns at 0..4 V.
  const long n = r.vgstep > 0 ? static_cast<long>(std::min(1e6, std::nearbyint(r.vgmax / r.vgstep))) : 0;
  line("IdVd" + int10(n) + F(0.0, 10, 2) + F(r.vgmax, 10, 2) + F(r.vgstep, 10, 2));
  // The count and the 0 form the row header that parseMes needs before it reads any row.
  line(int10(15) + "    0");
  for (int i = 0; i < 15; ++i) {
    const double vd = i * r.vdmax / 15;
    std::string row = F(vd, 10, 3) + " ";
    for (long j = 0; j < n; ++j) row += sci15(v.drainCurrent(vd, static_cast<double>(j) * r.vgstep, 0, base, false)) + " ";
    line(row);
  }

  const std::vector<double> bulks = v.bulkValues();
  // parseMes takes the third, fourth and fifth header numbers of this line as bulk limit, bulk
  // step and Vds, and the first as the column count.
  line("IdVg " + int10(static_cast<long>(bulks.size())) + F(0.0, 10, 2) + F(r.vbmax, 10, 2) + F(r.bulkStep, 20, 2) +
       F(r.vds, 10, 2));
  line(int10(12) + "    0");
  // Twelve gate rows run from 0 to 11/12 of vview.
  for (int i = 0; i < 12; ++i) {
    const double vg = i * v.vview() / 12;
    std::string row = F(vg, 10, 3) + " ";
    for (double b : bulks) row += sci15(std::fabs(v.drainCurrent(r.vds, vg, 0, b, true))) + " ";
    line(row);
  }
  return s;
}

// Returns an empty text on success, or the writer's error text when opening, writing or committing
// failed.
std::string MosViewer::writeMes(const std::string& path, const Clock& clock) {
  const std::string text = mesText(*this, clock.shortDate());
  SafeFileWriter f;
  if (f.open(path)) {
    f.write(text);
    f.commit();
  }
  return f.failed() ? f.errorText() : std::string();
}

namespace {

// Splits on spaces and tabs only. Runs of them give no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

// Commas count as decimal points, matching withComma. The whole word must be a number, and
// infinities and NaN are refused.
bool number(std::string_view w, double& out) {
  std::string s(w);
  std::replace(s.begin(), s.end(), ',', '.');
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end != s.c_str() && *end == '\0' && std::isfinite(out);
}

// a section's first line starts with a letter; rows and row headers with numbers
bool isTagLine(std::string_view l) {
  const auto w = words(l);
  return !w.empty() && std::isalpha(static_cast<unsigned char>(w[0][0]));
}

}  // namespace

void parseMes(std::string_view text, MosMeasurement& out, double lambdaUm) {
  (void)lambdaUm;
  std::vector<std::string_view> lines;
  // Splits on '\n' and strips trailing '\r'. A final empty piece after the last newline is not
  // kept, but empty lines in between are.
  for (std::size_t i = 0; i <= text.size();) {
    std::size_t e = text.find('\n', i);
    if (e == std::string_view::npos) e = text.size();
    std::string_view l = text.substr(i, e - i);
    while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (e < text.size() || !l.empty()) lines.push_back(l);
    i = e + 1;
  }
  // The line after the date holds the variant code. The next line holds the polarity letter and,
  // from column 4 on, W and L in µm.
  std::size_t at = 1;  // line 1 is the date
  if (at < lines.size()) {
    const std::string code = toUpperAscii(lines[at].substr(0, 2));
    for (int k = 0; k < 4; ++k)
      if (code == kVariantCodes[k]) out.variant = k;
    ++at;
  }
  if (at < lines.size()) {
    const std::string_view l = lines[at];
    if (!l.empty() && (l[0] == 'N' || l[0] == 'n')) out.polarity = Polarity::N;
    if (!l.empty() && (l[0] == 'P' || l[0] == 'p')) out.polarity = Polarity::P;
    const auto w = words(l.size() > 4 ? l.substr(4) : std::string_view());
    double wu = 0, lu = 0;
    if (w.size() >= 2 && number(w[0], wu) && number(w[1], lu)) {
      out.wUm = wu;
      out.lUm = lu;
      out.sizeRead = true;
    }
    ++at;
  }
  int section = 0;
  while (at < lines.size()) {
    const std::string_view head = lines[at++];
    if (!isTagLine(head)) continue;
    // A tag is the first four characters of its line. Tags are collected in file order, and
    // readMes shows the last one.
    const std::string tag(head.substr(0, std::min<std::size_t>(4, head.size())));
    out.tags.push_back(tag);
    const std::string up = toUpperAscii(tag);
    // A section is Id-Vg when its tag says IDVG, or when it is the second section and not tagged
    // IDVD. An untagged first section is read as Id-Vd.
    const bool vg = up == "IDVG" || (up != "IDVD" && section == 1);
    ++section;
    std::vector<double> h;
    for (std::string_view w : words(head.size() > 4 ? head.substr(4) : std::string_view())) {
      double x = 0;
      if (!number(w, x)) break;
      h.push_back(x);
    }
    if (h.empty() || at >= lines.size()) continue;
    // The first header number is the column count, clamped to 0..1e9. The next three are the first
    // parameter, the end value and the step.
    const long columns = static_cast<long>(std::clamp(h[0], 0.0, 1e9));
    const double first = h.size() > 1 ? h[1] : 0, second = h.size() > 2 ? h[2] : 0, third = h.size() > 3 ? h[3] : 0;
    // the row header: a count and a zero; without its zero no rows follow
    const auto rh = words(lines[at]);
    double rows = 0, zero = 1;
    // Without a row header of a count and an exact 0, the section is skipped up to the next tag
    // line.
    if (rh.size() < 2 || !number(rh[0], rows) || !number(rh[1], zero) || zero != 0) {
      while (at < lines.size() && !isTagLine(lines[at])) ++at;
      continue;
    }
    ++at;
    if (vg) {
      out.vbmax = second;
      out.bulkStep = std::fabs(third);
      if (h.size() > 4 && h[4] >= 0 && h[4] <= 10) out.vds = h[4];
    } else {
      out.vgmax = std::fabs(second);
      out.vgstep = std::fabs(third);
    }
    std::vector<MeasuredPoint>& pts = vg ? out.idvg : out.idvd;
    pts.clear();
    const double step = std::fabs(third);
    // An Id-Vg section whose end lies below its start is read downward. First 0, end -1 and step
    // 0.25 give columns at 0, -0.25, -0.5, ….
    const double dir = vg && second < first ? -1 : 1;
    const long want = static_cast<long>(std::clamp(rows, 0.0, 1e9));
    long stored = 0;
    for (long r = 0; r < want && at < lines.size() && !isTagLine(lines[at]); ++r, ++at) {
      // Rows past kMesMaxRows are still consumed, so the next section starts where it should, but
      // their points are dropped.
      if (stored >= kMesMaxRows) continue;
      const auto w = words(lines[at]);
      double v = 0;
      // Rows without a leading number are skipped, yet they still count toward the expected rows.
      if (w.empty() || !number(w[0], v)) continue;
      for (long j = 0; j < columns && j < kMesMaxColumns && static_cast<std::size_t>(j + 1) < w.size(); ++j) {
        double i = 0;
        if (!number(w[static_cast<std::size_t>(j + 1)], i)) break;
        // Each point keeps the swept voltage, the magnitude of the current, and the column's
        // parameter.
        pts.push_back({v, std::fabs(i), first + dir * static_cast<double>(j) * step});
      }
      ++stored;
    }
    ++out.sections;
  }
  out.loaded = out.sections > 0;
}

// Returns false when the file cannot be opened, has NUL bytes near its start, or fails to read.
// Otherwise it replaces out entirely and copies the values it read into the viewer's state.
bool MosViewer::readMes(const std::string& path, MosMeasurement& out, std::string& status) {
  status = "Measurement : opening " + path;
  LineReader r;
  if (!r.open(path) || r.headHasNul()) return false;
  std::string text, line;
  while (r.next(line)) text += line + "\n";
  if (r.ioError()) return false;
  out = MosMeasurement{};
  parseMes(text, out, tech_.lambda);
  if (out.variant) variant = *out.variant;
  if (out.polarity) polarity = *out.polarity;
  if (out.sizeRead && tech_.lambda > 0) {
    // The size is taken only if both sides round to 1..1e6 lambda. A size that was read also makes
    // the device a free size with no floating gate.
    const double w = std::nearbyint(out.wUm / tech_.lambda), l = std::nearbyint(out.lUm / tech_.lambda);
    if (w >= 1 && l >= 1 && w <= 1e6 && l <= 1e6) {
      wLambda = w;
      lLambda = l;
      device = 0;
      floatingGateBox = 0;
    }
  }
  // only values the range fields would accept: a step of 0 would never end
  if (out.vgmax && *out.vgmax <= 100) ranges.vgmax = *out.vgmax;
  if (out.vgstep && *out.vgstep >= 0.01 && *out.vgstep <= 100) ranges.vgstep = *out.vgstep;
  if (out.vbmax && std::fabs(*out.vbmax) <= 10) ranges.vbmax = *out.vbmax;
  if (out.bulkStep && *out.bulkStep > 0 && *out.bulkStep <= 10) ranges.bulkStep = *out.bulkStep;
  if (out.vds) ranges.vds = *out.vds;
  for (const std::string& t : out.tags) status = t;
  return true;
}

// ---- the plot

double mosCurrentScale(const MosFamily& f, int plotHeight) {
  const double h = std::max(1, plotHeight);
  switch (f.mode) {
    case MosCurveMode::IdVd:
    case MosCurveMode::IdVg:
      return f.readoutValue >= 1e-6 ? h / (1.1 * f.readoutValue) : h / kFixedScaleCurrent;
    case MosCurveMode::Capacitance: {
      const double full = std::max(10.0, std::min(1000.0, 2 * f.readoutValue * 1e15));
      return h / (full * 1e-15);
    }
    default: return 0;
  }
}

namespace {

// Maps voltages onto the plot area. x1 and y1 are kept at least 80 and 40 even on a tiny surface.
struct Frame {
  int x0, y0, x1, y1;  // plot area, y1 at the bottom
  double xmin, xmax;
  int px(double x) const {
    const double span = xmax > xmin ? xmax - xmin : 1;
    // a measured point far outside the axis is drawn at its edge region
    const double at = std::clamp((x - xmin) / span * (x1 - x0), -10000.0, 10000.0);
    return x0 + static_cast<int>(std::lround(std::isfinite(at) ? at : 0.0));
  }
};

}  // namespace

void DrawMosFamily(Surface& s, const MosFamily& f, const MosPlotOptions& o) {
  const Colour back = o.monochrome ? rgb(255, 255, 255) : rgb(0, 0, 0);
  const Colour fore = o.monochrome ? rgb(0, 0, 0) : rgb(255, 255, 255);
  const Colour grid = rgb(96, 96, 96);
  s.setPenMode(PenMode::Copy);
  s.fillRect(0, 0, s.width(), s.height(), back);
  TextStyle ts;
  ts.pointSize = 8;
  ts.colour = fore;
  Frame fr{70, 30, std::max(80, s.width() - 90), std::max(40, s.height() - 40), 0, 1};
  const int H = fr.y1 - fr.y0;

  double xmax = 1, ymin = 0, ymax = 1;
  bool logY = f.mode == MosCurveMode::LogIdVg;
  for (const MosCurve& c : f.curves)
    for (const MosPoint& p : c.points) xmax = std::max(xmax, p.x);
  // Threshold plots start at length 2. Their Y range comes from the data, padded by 10% and by at
  // least 0.05 V each side.
  if (f.mode == MosCurveMode::Threshold) {
    fr.xmin = 2;
    ymin = 1e300;
    ymax = -1e300;
    for (const MosCurve& c : f.curves)
      for (const MosPoint& p : c.points) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    // With no points at all, ymin stays above ymax, and the range falls back to 0..1.
    if (!(ymax >= ymin)) ymin = 0, ymax = 1;
    const double pad = std::max(0.05, (ymax - ymin) * 0.1);
    ymin -= pad;
    ymax += pad;
  } else {
    xmax = 0;
    for (const MosCurve& c : f.curves)
      for (const MosPoint& p : c.points) xmax = std::max(xmax, p.x);
    if (!(xmax > 0)) xmax = 1;
  }
  fr.xmax = xmax;
  // A positive scale in the options overrides the one derived from the readout, so several
  // families can share one scale.
  double scale = o.currentScale > 0 ? o.currentScale : mosCurrentScale(f, H);
  // log axis: 0.15 of the height per decade, the top decade above the largest current
  double topDecade = -3;
  if (logY) {
    double m = 0;
    for (const MosCurve& c : f.curves)
      for (const MosPoint& p : c.points) m = std::max(m, p.y);
    if (o.measured)
      for (const MeasuredPoint& p : o.measured->idvg) m = std::max(m, p.i);
    // The top line is the decade above the largest current, measured points included. A peak of
    // 3e-4 A gives ceil(-3.52) = -3, so the top line is 1e-3 A.
    topDecade = m > 0 ? std::ceil(std::log10(m)) : -3;
  }
  auto py = [&](double y) -> int {
    double pix = 0;
    if (logY) {
      if (!(y > 0)) return fr.y1;
      // Each decade takes 0.15 of the height: 1e-3 lands at the top and 1e-4 at 0.85·H. Currents
      // more than about 6.7 decades below the top are clamped to the bottom, and zero or negative
      // ones sit there too.
      pix = (std::log10(y) - topDecade) * 0.15 * H + H;
    } else if (f.mode == MosCurveMode::Threshold) {
      pix = (y - ymin) / (ymax - ymin) * H;
    } else {
      // The linear axis is clipped at the top, so currents above full scale run along the upper
      // edge.
      pix = std::min(std::fabs(y) * scale, static_cast<double>(H));
    }
    pix = std::clamp(pix, 0.0, static_cast<double>(H));
    return fr.y1 - static_cast<int>(std::lround(pix));
  };

  // axes and grid
  s.outlineRect(fr.x0, fr.y0, fr.x1 + 1, fr.y1 + 1, fore);
  for (int k = 1; k < 10; ++k) {
    const int x = fr.x0 + (fr.x1 - fr.x0) * k / 10, y = fr.y0 + H * k / 10;
    s.line(x, fr.y0 + 1, x, fr.y1 - 1, grid, true);
    if (!logY) s.line(fr.x0 + 1, y, fr.x1 - 1, y, grid, true);
  }
  // the logarithmic axis: one line per decade, 0.15 of the height apart
  if (logY)
    for (int d = 0; d * 0.15 * H <= H + 0.5; ++d) {
      const int y = fr.y0 + static_cast<int>(std::lround(d * 0.15 * H));
      if (d > 0 && y < fr.y1) s.line(fr.x0 + 1, y, fr.x1 - 1, y, grid, true);
      const std::string t = "1e" + std::to_string(static_cast<int>(topDecade) - d);
      s.text(fr.x0 - 6 - s.textWidth(t, ts), y - 6, t, ts);
    }
  for (int k = 0; k <= 10; k += 2) {
    const double xv = fr.xmin + (fr.xmax - fr.xmin) * k / 10;
    const std::string t = shortNum(xv);
    s.text(fr.px(xv) - s.textWidth(t, ts) / 2, fr.y1 + 4, t, ts);
  }
  for (int k = 0; k <= 10; k += 2) {
    const int y = fr.y1 - H * k / 10;
    std::string t;
    if (logY) {
      // The log axis got its labels with the decade lines, so this loop adds none.
      continue;
    } else if (f.mode == MosCurveMode::Threshold) {
      t = F(ymin + (ymax - ymin) * k / 10, 1, 2);
    } else if (scale > 0) {
      // Each grid label gives the current at that height: k/10 of H divided by the scale, shown in
      // mA, or in fF for capacitance.
      const double v = H * k / 10.0 / scale;
      t = f.mode == MosCurveMode::Capacitance ? F(v * 1e15, 1, 1) + "f" : F(v * 1e3, 1, 3) + "m";
    }
    s.text(fr.x0 - 6 - s.textWidth(t, ts), y - 6, t, ts);
  }
  const char* xl = f.mode == MosCurveMode::IdVd ? "Vds(V)"
                   : f.mode == MosCurveMode::Threshold ? "length (lambda)"
                   : f.mode == MosCurveMode::Capacitance ? "Vd(V)"
                                                         : "Vgs(V)";
  const char* yl = f.mode == MosCurveMode::Threshold ? "Vt (V)"
                   : f.mode == MosCurveMode::Capacitance ? "Capacitance (F)"
                   : logY ? "log Id (A)"
                          : "Id (A)";
  s.text(fr.x1 - s.textWidth(xl, ts), fr.y1 + 18, xl, ts);
  s.text(4, 4, yl, ts);
  if (!o.title.empty()) s.text(fr.x0 + 60, 4, o.title, ts);
  if (f.hasReadout) s.text(fr.x1 - s.textWidth(f.readoutText, ts) - 4, 4, f.readoutText, ts);

  // the curves, each labelled at the right, labels kept apart
  bool breakdownSaid = false;
  std::vector<int> labelRows;
  for (const MosCurve& c : f.curves) {
    for (std::size_t k = 0; k + 1 < c.points.size(); ++k) {
      // Segments from the breakdown index on are drawn red, and the marker below shows where the
      // breakdown starts.
      const bool broken = c.breakdownFrom >= 0 && static_cast<int>(k + 1) > c.breakdownFrom;
      const Colour col = broken ? rgb(255, 0, 0) : (o.monochrome ? fore : c.colour);
      s.line(fr.px(c.points[k].x), py(c.points[k].y), fr.px(c.points[k + 1].x), py(c.points[k + 1].y), col);
    }
    // A one-point curve has no segments, so it is drawn as a single pixel.
    if (c.points.size() == 1) s.setPixel(fr.px(c.points[0].x), py(c.points[0].y), c.colour);
    if (o.cross && f.mode == MosCurveMode::Threshold)
      for (const MosPoint& p : c.points) {
        const int x = fr.px(p.x), y = py(p.y);
        s.line(x - 2, y - 2, x + 2, y + 2, c.colour);
        s.line(x - 2, y + 2, x + 2, y - 2, c.colour);
      }
    if (c.breakdownFrom >= 0 && static_cast<std::size_t>(c.breakdownFrom) < c.points.size()) {
      const MosPoint& p = c.points[static_cast<std::size_t>(c.breakdownFrom)];
      const int x = fr.px(p.x), y = py(p.y);
      s.outlineRect(x - 2, y - 2, x + 3, y + 3, rgb(255, 0, 0));
      if (!breakdownSaid) {
        TextStyle red = ts;
        red.colour = rgb(255, 0, 0);
        s.text(std::min(x + 6, fr.x1 - 90), std::max(fr.y0 + 2, y - 16), "Oxide breakdown", red);
        breakdownSaid = true;
      }
    }
    if (!c.points.empty()) {
      TextStyle lt = ts;
      lt.colour = o.monochrome ? fore : c.colour;
      int y = py(c.points.back().y) - 6;
      // A label is pushed 11 px down while any earlier label lies within 11 rows. The pass
      // repeats, because a move can run into another label.
      for (bool moved = true; moved;) {
        moved = false;
        for (int r : labelRows)
          if (std::abs(r - y) < 11) {
            y = r + 11;
            moved = true;
          }
      }
      labelRows.push_back(y);
      s.text(fr.x1 + 4, y, c.label, lt);
    }
  }

  // measured points: small squares, joined along one curve parameter
  if (o.measured && o.measured->loaded) {
    // Only the Id-Vd and Id-Vg plots, linear or log, show measured points; threshold and
    // capacitance plots show none.
    const std::vector<MeasuredPoint>* pts = f.mode == MosCurveMode::IdVd ? &o.measured->idvd
                                            : f.mode == MosCurveMode::IdVg || logY ? &o.measured->idvg
                                                                                    : nullptr;
    if (pts) {
      // measured rows sweep the voltage column by column: join same-parameter neighbours in voltage order
      std::vector<MeasuredPoint> sorted = *pts;
      // The stable sort groups points by parameter but keeps their file order within each group,
      // so neighbours along one column are joined in the order they were read.
      std::stable_sort(sorted.begin(), sorted.end(), [](const MeasuredPoint& a, const MeasuredPoint& b) {
        return a.p < b.p;
      });
      const Colour mc = o.monochrome ? fore : rgb(0, 255, 0);
      for (std::size_t k = 0; k < sorted.size(); ++k) {
        const int x = fr.px(sorted[k].v), y = py(sorted[k].i);
        s.outlineRect(x - 2, y - 2, x + 3, y + 3, mc);
        if (k > 0 && sorted[k - 1].p == sorted[k].p)
          s.line(fr.px(sorted[k - 1].v), py(sorted[k - 1].i), x, y, mc, true);
      }
    }
  }

  // the operating point
  if (o.operating && (f.mode == MosCurveMode::IdVd || f.mode == MosCurveMode::IdVg || logY)) {
    // The marker's X is the drain voltage on Id-Vd plots and the gate voltage otherwise. Its Y
    // uses the same current mapping as the curves.
    const double x = f.mode == MosCurveMode::IdVd ? o.operating->vd : o.operating->vg;
    const int X = fr.px(x), Y = py(o.operating->ids);
    s.line(X - 5, Y, X + 5, Y, rgb(255, 0, 0));
    s.line(X, Y - 5, X, Y + 5, rgb(255, 0, 0));
    s.outlineRect(X - 3, Y - 3, X + 4, Y + 4, rgb(255, 0, 0));
  }
}

}  // namespace quill
