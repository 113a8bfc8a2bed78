/*
 * Runs parametric sweeps: one transient simulation for each value of a sweep range, with the value
 * applied as extra capacitance on the stop node, a voltage level on a vary node, the temperature,
 * or a Monte Carlo run number. Each run's results are reduced to one measured value, a table line
 * and a curve point, and DrawGrid plots up to three curves on scaled axes. run asks the
 * floating-well question once through a probe engine, then worker threads call runOne on private
 * copies of the technology and circuit. The calling thread records outcomes strictly in index
 * order. Workers never take more than 2*jobs indices beyond the last recorded one, and one atomic
 * flag stops both the workers and their engines.
 */
#include "sim/Parametric.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Layers.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "platform/FakeDialogs.h"
#include "platform/Surface.h"

namespace quill {

namespace {

// Marks a point with no measured value; DrawGrid skips NaN values, and record fills the memorised
// slots of new points with it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN is the only value for which v == v is false, so it gives 0. Other values round half to even
// (2.5 gives 2, 3.5 gives 4) and are held within ±INT_MAX/2, so pixel sums such as left + column
// stay inside int.
int clampInt(double v) {
  if (!(v == v)) return 0;
  const double r = roundHalfEven(v);
  if (r >= static_cast<double>(INT_MAX / 2)) return INT_MAX / 2;
  if (r <= static_cast<double>(INT_MIN / 2)) return INT_MIN / 2;
  return static_cast<int>(r);
}

// The array order is the order of the measure list, used by measureCodeOfEntry and
// entryOfMeasureCode, while the codes themselves run 4, 5, 1, 2, 3, 7, 8, 9. measureYMax replaces
// the y maximum of codes 3 and 7 with a value from the voltages.
const std::array<MeasureCode, 8> kCodes{{
    {4, "rise", "tr(ns)", "Rise delay tr(ns)", 1, 0.1},
    {5, "fall", "tf(ns)", "Fall delay tf(ns)", 1, 0.1},
    {1, "frequency", "freq(GHz)", "Freq(GHz)", 20, 5},
    {2, "power", "power(mWatt)", "Power(mW)", 10, 1},
    {3, "crosstalk", "crosstalk(V)", "Crosstalk(V)", 0, 0.2},
    {7, "final", "Final voltage", "Volt", 0, 0.5},
    {8, "idd", "Maximum I(mA)", "mA", 10, 2},
    {9, "efficiency", "Power efficiency (%)", "Power Eff.(%)", 100, 10},
}};

// The status of one run: records the texts, never pumps, and turns the
// sweep's stop into the engine's stop at the engine's next progress text.
class RunStatus : public StatusMessage {
 public:
  // A null flag means show never requests a stop.
  explicit RunStatus(const std::atomic<bool>* stop) : stop_(stop) {}

 protected:
  // The engine calls show with each progress text, so a stop set by another thread takes effect
  // only at the engine's next progress text.
  void show(int, std::string_view) override {
    if (stop_ && stop_->load(std::memory_order_relaxed)) requestStop();
  }

 private:
  const std::atomic<bool>* stop_;
};

// Gives every worker's engine the one answer taken before the sweep, so no worker thread ever
// opens the caller's dialog.
class FixedWells : public WellDialog {
 public:
  explicit FixedWells(WellAnswer a) : a_(a) {}
  WellAnswer ask(int, const std::string&) override { return a_; }

 private:
  WellAnswer a_;
};

// asks the caller's dialog once and keeps the answer
class AskOnce : public WellDialog {
 public:
  explicit AskOnce(WellDialog* inner) : inner_(inner) {}
  // With no inner dialog the answer is Polarize, and it also stays Polarize when the probe never
  // asks.
  WellAnswer ask(int count, const std::string& text) override {
    answer = inner_ ? inner_->ask(count, text) : WellAnswer::Polarize;
    return answer;
  }
  WellAnswer answer = WellAnswer::Polarize;

 private:
  WellDialog* inner_;
};

}  // namespace

const char* sweepKindName(SweepKind k) {
  switch (k) {
    case SweepKind::Capacitance: return "capacitance";
    case SweepKind::Voltage: return "voltage";
    case SweepKind::Temperature: return "temperature";
    case SweepKind::MonteCarlo: return "montecarlo";
  }
  return "";
}

// Gives 0 for a non-finite or negative step, or when from lies beyond to. A zero step with from <=
// to gives -1, which run treats as an endless sweep. The 1e-9*step slack absorbs rounding at the
// top, so 0 to 1 in steps of 0.1 still includes 1 and counts 11. The two loops then correct the
// floored estimate against value() itself, so the count agrees with the values run will use.
long SweepRange::count() const {
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || step < 0) return 0;
  if (step == 0) return from <= to ? -1 : 0;
  const double limit = to + 1e-9 * step;
  if (from > limit) return 0;
  // the estimate, then the exact test of the values on either side
  const double estimate = std::min(std::floor((limit - from) / step), 1e12);
  long k = static_cast<long>(estimate);
  while (k > 0 && value(k) > limit) --k;
  while (k < 1000000000000L && value(k + 1) <= limit) ++k;
  return k + 1;
}

void ParametricSettings::afterRulesLoaded(double vdd) {
  voltFrom = 0;
  voltTo = vdd;
  voltStep = vdd > 3 ? 0.5 : 0.2;
}

SweepRange ParametricSettings::range(SweepKind k) const {
  switch (k) {
    case SweepKind::Capacitance: return {capFrom, capTo, capStep};
    case SweepKind::Voltage: return {voltFrom, voltTo, voltStep};
    case SweepKind::Temperature: return {tempFrom, tempTo, tempStep};
    // The run number itself is the x value: 1, 2, ... up to monteCarloRuns.
    case SweepKind::MonteCarlo: return {1, static_cast<double>(monteCarloRuns), 1};
  }
  return {};
}

const std::array<MeasureCode, 8>& measureCodes() { return kCodes; }

const MeasureCode* findMeasureCode(int code) {
  for (const MeasureCode& m : kCodes)
    if (m.code == code) return &m;
  return nullptr;
}

const MeasureCode* findMeasureName(const std::string& name) {
  for (const MeasureCode& m : kCodes)
    if (name == m.name) return &m;
  return nullptr;
}

int measureCodeOfEntry(int entry) {
  // An entry outside 0..7 falls back to code 4. entryOfMeasureCode sends unknown codes to entry 0,
  // which is also code 4, so the two fallbacks agree.
  return entry >= 0 && entry < 8 ? kCodes[static_cast<std::size_t>(entry)].code : 4;
}

int entryOfMeasureCode(int code) {
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    if (kCodes[i].code == code) return static_cast<int>(i);
  return 0;
}

// Crosstalk (3) is scaled to half the highest node voltage, and the final voltage (7) to vdd.
double measureYMax(int code, double vmax, double vdd) {
  if (code == 3) return vmax / 2;
  if (code == 7) return vdd;
  const MeasureCode* m = findMeasureCode(code);
  return m ? m->yMax : 1;
}

double parametricVoltageMax(const ExtractedCircuit& c, double vdd) {
  double v = vdd;
  // levelHigh is kept in thousandths of vdd, the same scale runOne writes, so level 1500 with vdd
  // 5 gives 7.5 V. Nodes 0 and 1 are skipped, and vdd is the floor of the result.
  for (int i = 2; i <= c.highestNode(); ++i) v = std::max(v, c.nodes[static_cast<std::size_t>(i)].levelHigh * vdd / 1000);
  return v;
}

std::array<std::string, 8> measureListTexts(const std::string& start, const std::string& stop) {
  std::array<std::string, 8> t{"Rise Delay (tpLH)", "Fall Delay (tpHL)", "Frequency", "Dissipation",
                               "Crosstalk Amplitude", "Final voltage", "Maximum Idd Current", "Power efficiency"};
  // The two delay entries need both nodes, frequency and final voltage need only the stop node,
  // and the other four texts are fixed.
  const bool both = !start.empty() && !stop.empty();
  t[0] = both ? "Rise delay from " + start + " to " + stop : "<Rise delay n.a>";
  t[1] = both ? "Fall delay from " + start + " to " + stop : "<Fall delay n.a>";
  t[2] = !stop.empty() ? "Frequency of node " + stop : "<Frequency n.a>";
  t[5] = !stop.empty() ? "Final voltage " + stop : "<Final voltage n.a>";
  return t;
}

// Delays are converted to ns, frequency to GHz and maxIdd to mA. Efficiency is the watched
// resistor's share of the total power in percent, with the total floored at 1e-9 mW so a zero
// total cannot divide by zero.
ParametricPoint measurePoint(int code, double x, const SimulationResults& r, double corner, bool stopNodeValid,
                             bool hasWatchedResistor) {
  ParametricPoint p;
  p.x = x;
  p.corner = corner;
  p.hasRise = r.hasRise && std::isfinite(r.riseDelay);
  p.hasFall = r.hasFall && std::isfinite(r.fallDelay);
  p.rise = r.riseDelay * 1e9;
  p.fall = r.fallDelay * 1e9;
  // The sentinel (negated for the minimum) means no extreme was recorded.
  p.hasMax = r.maxV != SimulationResults::kSentinel && std::isfinite(r.maxV);
  p.hasMin = r.minV != -SimulationResults::kSentinel && std::isfinite(r.minV);
  p.max = r.maxV;
  p.min = r.minV;
  p.finalStop = r.finalStopVoltage;
  p.resistorPowerMw = r.resistorPowerMw;
  switch (code) {
    case 4: p.measured = p.hasRise, p.y = p.rise; break;
    case 5: p.measured = p.hasFall, p.y = p.fall; break;
    case 1: p.measured = r.frequency > 0, p.y = r.frequency / 1e9; break;
    case 2: p.measured = true, p.y = r.powerMw; break;
    case 3: p.measured = p.hasMax, p.y = r.maxV; break;
    case 7: p.measured = stopNodeValid, p.y = r.finalStopVoltage; break;
    case 8: p.measured = true, p.y = r.maxIdd * 1000; break;
    case 9: p.measured = hasWatchedResistor, p.y = 100 * r.resistorPowerMw / std::max(r.powerMw, 1e-9); break;
    default: p.measured = false; break;
  }
  // A non-finite value such as an infinite frequency makes the point unmeasured, so its line reads
  // "n.a.".
  p.measured = p.measured && std::isfinite(p.y);
  const std::string xs = F(x, 5, 3);
  auto orNa = [](bool has, double v) { return has ? F(v, 5, 3) : std::string("n.a."); };
  // Crosstalk lines also carry the minimum, and delay lines carry both rise and fall, each shown
  // as n.a. when absent.
  if (!p.measured) p.line = xs + " n.a.";
  else if (code == 3) p.line = xs + " " + F(p.y, 5, 3) + " " + orNa(p.hasMin, p.min);
  else if (code == 4 || code == 5) p.line = xs + " " + orNa(p.hasRise, p.rise) + "  " + orNa(p.hasFall, p.fall);
  else p.line = xs + " " + F(p.y, 5, 3);
  return p;
}

std::string tableHeaderLine(SweepKind k, int code, const std::string& varyName) {
  const MeasureCode* m = findMeasureCode(code);
  const std::string header = m ? m->header : "";
  switch (k) {
    case SweepKind::MonteCarlo: return "MonteCarlo   " + header;
    case SweepKind::Capacitance: return "Capa   " + header;
    case SweepKind::Temperature: return "t\xB0   " + header;
    case SweepKind::Voltage: return varyName + "(V)   " + header;
  }
  return header;
}

// The first call fixes the first point and each later call overwrites the second, so the
// coefficient spans the first and last values of the sweep.
void TemperatureCoefficient::add(double x, double v) {
  if (!hasFirst) {
    x1 = x, v1 = v, hasFirst = true;
  } else {
    x2 = x, v2 = v, hasLast = true;
  }
}

std::string TemperatureCoefficient::line() const { return "(temp. coef TC=" + F(value(), 3, 1) + " mV/\xB0" "C"; }

void ParametricCurves::clear() {
  points_.clear();
  count_ = 0;
  curves_ = 1;
  labels_ = {};
}

// Only the newest curve y[0] is overwritten in place, which keeps the memorised curves in y[1] and
// y[2] aligned by index. Points beyond the earlier length start with NaN in those slots.
void ParametricCurves::record(double x, double y) {
  const std::size_t j = static_cast<std::size_t>(count_);
  if (j < points_.size()) {
    points_[j].x = x;
    points_[j].y[0] = y;
  } else {
    points_.push_back({x, {y, kNaN, kNaN}});
  }
  ++count_;
}

// Shifts the curves one slot older (0 to 1, 1 to 2) and drops the oldest once three are held. The
// shift runs from the top down, so each slot is copied before it is overwritten. y[0] stays in
// place until record overwrites it.
void ParametricCurves::memorise() {
  curves_ = std::min(3, curves_ + 1);
  for (int k = curves_ - 1; k >= 1; --k) {
    const std::size_t a = static_cast<std::size_t>(k), b = a - 1;
    for (Point& p : points_) p.y[a] = p.y[b];
    labels_[a] = labels_[b];
  }
}

// Takes the step of the first limit at or above the span: a span of 7 gives step 1, 0.2 gives
// 0.02, and anything above 5000 gives 1000.
double parametricXStep(double s) {
  static const double limits[] = {0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
  static const double steps[] = {0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
  for (std::size_t i = 0; i < std::size(limits); ++i)
    if (s <= limits[i]) return steps[i];
  return 1000;
}

std::string parametricXCaption(SweepKind k, const std::string& varyName) {
  switch (k) {
    case SweepKind::Capacitance: return "Capacitance (fF)";
    case SweepKind::Voltage: return varyName;
    case SweepKind::Temperature: return "Temperature";
    case SweepKind::MonteCarlo: return "Run";
  }
  return {};
}

// column maps x linearly from xmin..xmax onto left..right. row measures y upwards from bottom,
// stretched by zoom, so with zoom 2 and ymax 1 a value of 0.5 already reaches the top.
int PlotAxes::column(double x) const { return left + clampInt((x - xmin) * (right - left) / (xmax - xmin)); }
int PlotAxes::row(double y) const { return bottom - clampInt((y - ymin) * (bottom - top) / (ymax - ymin) * zoom); }

// The margins are 30 pixels on the right and 40 at the bottom. Voltage sweeps are padded by 0.1 V
// on each side, and capacitance and temperature ends are rounded.
PlotAxes parametricAxes(int width, int height, const ParametricView& v) {
  PlotAxes a;
  a.right = width - 30;
  a.bottom = height - 40;
  a.zoom = v.zoom > 0 && std::isfinite(v.zoom) ? v.zoom : 1;
  switch (v.kind) {
    case SweepKind::Capacitance:
    case SweepKind::Temperature:
      a.xmin = roundHalfEven(v.range.from);
      a.xmax = roundHalfEven(v.range.to);
      break;
    case SweepKind::MonteCarlo:
      a.xmin = 0;
      a.xmax = v.monteCarloRuns;
      break;
    case SweepKind::Voltage:
      a.xmin = v.range.from - 0.1;
      a.xmax = v.range.to + 0.1;
      break;
  }
  if (!std::isfinite(a.xmin)) a.xmin = 0;
  // a span of 0 (or a reversed range) would divide by 0 in the scale
  if (!(a.xmax > a.xmin) || !std::isfinite(a.xmax)) {
    // For example, a range from 3 to 3 becomes 2 to 4.
    a.xmax = a.xmin + 1;
    a.xmin -= 1;
  }
  a.xstep = parametricXStep(a.xmax - a.xmin);
  a.ymax = measureYMax(v.code, v.vmax, v.vdd);
  if (!(a.ymax > 0) || !std::isfinite(a.ymax)) a.ymax = 1;
  const MeasureCode* m = findMeasureCode(v.code);
  // The tick step shrinks with zoom, so the ticks keep their pixel spacing as the zoom magnifies.
  a.ystep = (m ? m->yStep : 0.1) / a.zoom;
  return a;
}

// Clears to white, draws the x ticks with whole-number labels when the step is 10 or more or the
// sweep is Monte Carlo, then the y ticks, the captions and each curve in its own colour, labelled
// at its last drawn point.
void DrawGrid(Surface& s, const ParametricView& v, const ParametricCurves& curves) {
  const Colour white = rgb(255, 255, 255), black = rgb(0, 0, 0), red = rgb(255, 0, 0);
  s.setPenMode(PenMode::Copy);
  s.fillRect(0, 0, s.width(), s.height(), white);
  const PlotAxes a = parametricAxes(s.width(), s.height(), v);
  if (a.right <= a.left || a.bottom <= a.top) return;
  TextStyle text;
  text.colour = black;
  const bool wholeX = a.xstep >= 10 || v.kind == SweepKind::MonteCarlo;
  for (long i = 0; i < 100000; ++i) {
    const double x = a.xmin + static_cast<double>(i) * a.xstep;
    if (x > a.xmax + 1e-9 * a.xstep) break;
    const int c = a.column(x);
    if (c < a.left || c > a.right) continue;
    s.text(c - 5, a.bottom + 5, F(x, 3, wholeX ? 0 : 1), text);
    s.line(c, a.bottom + 5, c, a.bottom, black);
    s.line(c, a.top, c, a.bottom, v.gridColour, true);
  }
  int previous = INT_MAX;
  // Stops once a row has passed above the top; the 100000 cap ends the loop when a step is too
  // small to move a row.
  for (long i = 0; i < 100000 && previous > a.top; ++i) {
    const double y = a.ymin + static_cast<double>(i) * a.ystep;
    const int r = a.row(y);
    if (r >= a.top && r <= a.bottom) {
      s.text(a.left - 40, r - 8, F(y, 4, 3), text);
      s.line(a.left - 5, r, a.left, r, black);
      s.line(a.left, r, a.right, r, v.gridColour, true);
    }
    previous = r;
  }
  if (v.code == 3) {
    // Crosstalk gets a red reference line at a quarter of vdd.
    const int r = a.row(v.vdd / 4);
    if (r >= a.top && r <= a.bottom) s.line(a.left, r, a.right, r, red);
  }
  s.text(a.left + 100, a.bottom + 20, v.xCaption, text);
  const MeasureCode* m = findMeasureCode(v.code);
  s.text(a.left - 15, a.top - 25, m ? m->yCaption : "", text);

  const Colour colours[3] = {red, rgb(0, 0, 255), rgb(0, 160, 0)};
  const int n = curves.count();
  for (int k = 0; k < curves.curves(); ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    // Values outside the plot are drawn on its frame instead of off the surface.
    auto rowOf = [&](double y) { return std::clamp(a.row(y), a.top, a.bottom); };
    int lastC = 0, lastR = 0;
    bool any = false;
    for (int j = 0; j < n; ++j) {
      const ParametricCurves::Point& p = curves.point(j);
      if (std::isnan(p.y[kk])) continue;
      const int c = a.column(p.x), r = rowOf(p.y[kk]);
      // A NaN on either end leaves out the segment, so an unmeasured run shows as a gap in the
      // curve.
      if (j + 1 < n && c <= a.right) {
        const ParametricCurves::Point& q = curves.point(j + 1);
        if (!std::isnan(q.y[kk])) s.line(c, r, a.column(q.x), rowOf(q.y[kk]), colours[k]);
      }
      // The point squares are red on every curve.
      s.fillRect(c - 2, r - 2, c + 3, r + 3, red);
      lastC = c, lastR = r, any = true;
    }
    TextStyle t;
    t.colour = colours[k];
    if (any) s.text(lastC - 50, lastR, curves.label(k), t);
  }
}

// First looks for an active label near the selection (within 5 units) or whose text rectangle
// holds the first corner. The label's text must name a node from 2 to N, and a later matching
// label replaces an earlier one. Failing that, it looks for a box overlapping the selection,
// skipping inactive boxes and the option layer. A box on a node of kind 3 is returned at once,
// otherwise the first box with a node in 0..N, else -1.
int selectParametricNode(const LayoutDatabase& db, const ExtractedCircuit& c, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2, double pixelsPerLambda) {
  const int N = c.highestNode();
  // A zero, negative or non-finite scale counts as 1 pixel per lambda.
  const double ppl = pixelsPerLambda > 0 && std::isfinite(pixelsPerLambda) ? pixelsPerLambda : 1;
  const double ax1 = std::min(x1, x2), ax2 = std::max(x1, x2), ay1 = std::min(y1, y2), ay2 = std::max(y1, y2);
  int found = -1;
  for (int i = 1; i <= db.labelCount(); ++i) {
    const LayoutLabel& l = db.label(i);
    if (l.active == 0) continue;
    const bool near = l.x >= ax1 - 5 && l.x <= ax2 + 5 && l.y >= ay1 - 5 && l.y <= ay2 + 5;
    // the text's rectangle: from 1 lambda left of and above the anchor, rightwards and downwards
    const double left = l.x - 1.0, right = left + 6.0 * static_cast<double>(l.text.size()) / ppl + 1;
    const double top = l.y + 1.0, bottom = top - 14 / ppl;
    const bool onText = x1 >= left && x1 <= right && y1 <= top && y1 >= bottom;
    if (!near && !onText) continue;
    for (int n = 2; n <= N; ++n)
      if (c.nodes[static_cast<std::size_t>(n)].name == l.text) {
        found = n;
        break;
      }
  }
  if (found >= 0) return found;
  int any = -1;
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& b = db.box(p);
    if (b.state == 0 || b.layer == kOption) continue;
    if (b.x2 < ax1 || b.x1 > ax2 || b.y2 < ay1 || b.y1 > ay2) continue;
    if (b.node >= 1 && b.node <= N && c.nodes[static_cast<std::size_t>(b.node)].kind == 3) return b.node;
    if (any < 0 && b.node >= 0 && b.node <= N) any = b.node;
  }
  return any;
}

// Returns the highest-numbered active resistor, or 0 when there is none, which
// prepareParametricSettings reads as no resistor.
int lastResistor(const LayoutDatabase& db) {
  for (int i = db.rlcCount(); i >= 1; --i)
    if (db.rlc(i).active && db.rlc(i).kind == kRlcResistor) return i;
  return 0;
}

void prepareParametricSettings(ParametricJob& job, const LayoutDatabase& db, double vdd) {
  SimulationSettings& s = job.settings;
  s.mode = kModeVoltageTime;
  // These checks feed every measure code; the trigger level sits at half of vdd.
  s.checkDelayAndIdd = s.checkFreq = s.minMax = true;
  s.trigger = vdd / 2;
  s.dump = false;
  s.nodeExtremes = false;
  s.watched = {};
  s.monteCarlo = job.kind == SweepKind::MonteCarlo;
  // Without any resistor, watched stays empty, so run passes false to measurePoint and every
  // efficiency point is unmeasured.
  if (job.code == 9) {
    if (const int r = lastResistor(db)) {
      s.mode = kModeVoltageCurrent;
      s.watched = {WatchedElement::Resistor, r};
    }
  }
}

RunOutcome ParametricSweep::runOne(const ParametricJob& job, long k, WellAnswer wells,
                                   const std::atomic<bool>* stop) const {
  // Each run copies the technology and copies the circuit only when a node must change, so threads
  // share no mutable model state.
  const double x = job.range.value(k);
  TechnologyRules tech = tech_;
  std::optional<ExtractedCircuit> own;
  const ExtractedCircuit* circuit = &circuit_;
  const int N = circuit_.highestNode();
  if (job.kind == SweepKind::Capacitance && job.stopNode >= 1 && job.stopNode <= N) {
    own.emplace(circuit_);
    // x is in fF, so a step of 10 adds 1e-14 F to the stop node.
    own->nodes[static_cast<std::size_t>(job.stopNode)].capacitance += x * 1e-15;
    circuit = &*own;
  } else if (job.kind == SweepKind::Voltage && job.varyNode >= 2 && job.varyNode <= N) {
    own.emplace(circuit_);
    CircuitNode& n = own->nodes[static_cast<std::size_t>(job.varyNode)];
    // a sine input keeps its kind: the level moves its offset
    if (n.kind != 7) n.kind = 0;
    // The voltage is stored in thousandths of vdd: x 2.5 with vdd 5 gives 500. A non-positive vdd,
    // or a value that cannot be rounded into 32 bits, gives 0.
    n.levelHigh = tech.vdd > 0 ? roundToInt32(x * 1000 / tech.vdd).value_or(0) : 0;
    circuit = &*own;
  } else if (job.kind == SweepKind::Temperature) {
    tech.temperature = x;
  }
  RunStatus status(stop);
  FakeDialogs dialogs;
  DebugLog debug;
  SystemClock clock;
  DefaultRandom random;
  Services sv{status, dialogs, debug, clock, random};
  SimulationEngine e(db_, tech, *circuit, sv);
  e.models.level = job.level;
  e.settings = job.settings;
  e.settings.monteCarlo = job.kind == SweepKind::MonteCarlo;
  // run i (from 1) of a series draws its corner from seed + i, whichever thread runs it
  e.settings.cornerSeed = job.seed + static_cast<std::uint64_t>(k) + 1;
  e.startNode = job.startNode;
  e.stopNode = job.stopNode;
  // The frequency is measured on the stop node.
  e.frequencyNode = job.stopNode;
  FixedWells w(wells);
  RunOutcome o;
  // When the reset refuses, only the status text is returned.
  if (!e.ResetSimulation(&w)) {
    o.status = status.text(StatusMessage::Main);
    return o;
  }
  o.completed = e.runTransient();
  o.failure = e.failure();
  o.status = status.text(StatusMessage::Main);
  o.results = e.results;
  o.corner = e.models.CornerFactor;
  return o;
}

ParametricReport ParametricSweep::run(const ParametricJob& job, ParametricCurves& curves,
                                      const ParametricHooks& hooks, const std::string& varyName) const {
  using End = ParametricReport::End;
  ParametricReport rep;
  rep.table.push_back(tableHeaderLine(job.kind, job.code, varyName));
  curves.begin();
  const MeasureCode* code = findMeasureCode(job.code);
  // Every return goes through finish, so even a refused sweep labels curve 0 with the measure's
  // header, and a temperature sweep with a valid coefficient gains its line.
  auto finish = [&](End end, std::string message) {
    curves.label(0) = code ? code->header : "";
    if (job.kind == SweepKind::Temperature && rep.tc.valid()) rep.table.push_back(rep.tc.line());
    rep.end = end;
    rep.message = std::move(message);
    return rep;
  };
  const int N = circuit_.highestNode();
  const bool stopValid = job.stopNode >= 1 && job.stopNode <= N;
  if (job.kind == SweepKind::Capacitance && !stopValid) return finish(End::Refused, "no node selected");
  if (job.kind == SweepKind::Voltage && !(job.varyNode >= 2 && job.varyNode <= N))
    return finish(End::Refused, "no node to vary");
  const long count = job.range.count();
  // A zero step gives -1 here, and the loop below then runs until a stop.
  if (count == 0) return finish(End::Completed, "Parametric analysis: no value to run");

  // the floating wells are asked once, before the first run
  WellAnswer answer = WellAnswer::Polarize;
  {
    SilentStatus st;
    FakeDialogs d;
    DebugLog dl;
    SystemClock c;
    DefaultRandom r;
    Services sv{st, d, dl, c, r};
    // The probe runs only a reset, which is enough to ask the well question; its status is silent
    // and AskOnce keeps the answer. A Cancel ends the sweep before any thread starts.
    SimulationEngine probe(db_, tech_, circuit_, sv);
    AskOnce ask(hooks.wells);
    probe.ResetSimulation(&ask);
    answer = ask.answer;
    if (answer == WellAnswer::Cancel)
      return finish(End::Cancelled, "Simulation stopped. Add N+/metal contact and VDD supply to floating wells.");
  }
  const bool watched = job.settings.watched.kind == WatchedElement::Resistor;
  const int jobs = std::max(1, job.jobs);
  // With 4 jobs, workers take indices at most 8 beyond the last recorded one.
  const long ahead = 2L * jobs;  // runs done but not yet recorded stay few

  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable ready, room;
  std::map<long, RunOutcome> done;
  long next = 0, recorded = 0;  // guarded by m
  // Each worker takes the next index under the lock, runs it outside the lock, and files the
  // outcome by index in done. It exits on a stop, or when a bounded count is used up.
  auto worker = [&] {
    for (;;) {
      long k = 0;
      {
        std::unique_lock lk(m);
        room.wait(lk, [&] { return stop.load() || next < recorded + ahead; });
        if (stop.load() || (count >= 0 && next >= count)) return;
        k = next++;
      }
      RunOutcome o = runOne(job, k, answer, &stop);
      {
        std::lock_guard lk(m);
        done.emplace(k, std::move(o));
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(jobs));
  for (int i = 0; i < jobs; ++i) threads.emplace_back(worker);

  // Records strictly in index order. It waits at most 15 ms at a time for run k, and on a timeout
  // it calls pump so the caller stays responsive. starting is called once per index.
  auto stopRequested = [&] { return hooks.stopRequested && hooks.stopRequested(); };
  End end = End::Completed;
  std::string message;
  long k = 0;
  bool announced = false;
  while (count < 0 || k < count) {
    const double x = job.range.value(k);
    if (!announced && hooks.starting) hooks.starting(k, x);
    announced = true;
    std::optional<RunOutcome> o;
    {
      std::unique_lock lk(m);
      ready.wait_for(lk, std::chrono::milliseconds(15), [&] { return done.count(k) > 0; });
      if (auto it = done.find(k); it != done.end()) {
        o = std::move(it->second);
        done.erase(it);
      }
    }
    // a stop drops the runs in flight, this one included
    if (stopRequested()) {
      end = End::Stopped;
      break;
    }
    if (!o) {
      if (hooks.pump) hooks.pump();
      continue;
    }
    // A run that did not complete ends the sweep: Failed with the run's status when the engine
    // reports a failure, otherwise Stopped.
    if (!o->completed) {
      end = o->failure.empty() ? End::Stopped : End::Failed;
      if (end == End::Failed) message = o->status;
      break;
    }
    ParametricPoint p = measurePoint(job.code, x, o->results, o->corner, stopValid, watched);
    // An unmeasured point still takes its x, with NaN as y, so the curve shows a gap there.
    curves.record(x, p.measured ? p.y : kNaN);
    // The coefficient follows the stop node's final voltage, whatever the measure code.
    if (job.kind == SweepKind::Temperature && stopValid) rep.tc.add(x, p.finalStop);
    rep.table.push_back(p.line);
    rep.points.push_back(p);
    ++rep.runs;
    {
      std::lock_guard lk(m);
      // Raising recorded under the lock and then notifying room lets the workers take further
      // indices.
      recorded = k + 1;
    }
    room.notify_all();
    ++k;
    announced = false;
    // A false return from recorded ends the sweep after this point has been kept.
    if (hooks.recorded && !hooks.recorded(k - 1, rep.points.back())) {
      end = End::Stopped;
      break;
    }
  }
  {
    // The flag is set under the lock so a worker between its predicate check and its wait cannot
    // miss it. The running engines see it through RunStatus, every thread is joined before
    // returning, and outcomes left in done are discarded.
    std::lock_guard lk(m);
    stop.store(true);
  }
  room.notify_all();
  for (std::thread& t : threads) t.join();
  // A failure keeps the run's status as the message; otherwise the message counts the recorded
  // runs.
  if (message.empty())
    message = end == End::Completed ? "Parametric analysis complete: " + std::to_string(rep.runs) + " runs"
                                    : "Parametric analysis stopped after " + std::to_string(rep.runs) + " runs";
  return finish(end, message);
}

}  // namespace quill
