// Parametric and Monte-Carlo analysis: the transient run repeated while one
// quantity steps (a node's added capacitance, a node's voltage, the
// temperature, or the run number of a Monte-Carlo series), one measured
// value recorded per run, the data table, the temperature coefficient, the
// memorised curves and the plot.
//
// The circuit is extracted once by the caller. Every run gets its own
// engine over its own copies of the circuit and the technology with the
// stepped value applied, and its own services, so runs go side by side on
// worker threads; results are recorded in sweep order on the calling thread.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/Engine.h"

namespace quill {

class Surface;

enum class SweepKind : std::uint8_t { Capacitance, Voltage, Temperature, MonteCarlo };

// "capacitance", "voltage", "temperature", "montecarlo"
const char* sweepKindName(SweepKind k);

// The sweep values x_k = from + k * step while x_k <= to + 1e-9 * step
// (computed, not accumulated). A step of 0 repeats `from` until stopped.
struct SweepRange {
  double from = 0, to = 0, step = 0;
  bool endless() const { return step == 0 && from <= to; }
  // the number of values; -1 when endless
  long count() const;
  double value(long k) const { return from + static_cast<double>(k) * step; }
};

// The analysis settings, kept while the program runs.
struct ParametricSettings {
  double capFrom = 0, capTo = 100, capStep = 10;        // fF
  double voltFrom = 2, voltTo = 5, voltStep = 0.5;      // V
  double tempFrom = -40, tempTo = 120, tempStep = 20;   // degrees C
  int monteCarloRuns = 10;
  int code = 4;
  double zoom = 1.0;
  // after a rule file is read: 0..VDD by 0.5 (VDD above 3 V) or 0.2
  void afterRulesLoaded(double vdd);
  SweepRange range(SweepKind k) const;
};

// One measured quantity.
struct MeasureCode {
  int code;
  const char* name;      // the batch program's word: "rise", "fall", ...
  const char* header;    // column header of the data table
  const char* yCaption;  // the plot's Y caption
  double yMax;           // 0: set by the circuit (codes 3 and 7)
  double yStep;
};
// the eight codes in list order: 4, 5, 1, 2, 3, 7, 8, 9
const std::array<MeasureCode, 8>& measureCodes();
// null for a code outside the table (0 included)
const MeasureCode* findMeasureCode(int code);
const MeasureCode* findMeasureName(const std::string& name);
int measureCodeOfEntry(int entry);   // list entry 0..7 -> code; 4 outside
int entryOfMeasureCode(int code);    // 4 and 0 -> 0, 5 -> 1, ..., 9 -> 7
// the Y range's top: Vmax / 2 for code 3, VDD for code 7, else the table's
double measureYMax(int code, double vmax, double vdd);
// the plot voltage maximum of a reset: max(VDD, every node's levelHigh in volts)
double parametricVoltageMax(const ExtractedCircuit& c, double vdd);

// The measure list's texts, after the start and stop nodes (empty: none).
std::array<std::string, 8> measureListTexts(const std::string& startName, const std::string& stopName);

// One recorded point.
struct ParametricPoint {
  double x = 0;
  bool measured = false;
  double y = 0;
  bool hasRise = false, hasFall = false, hasMax = false, hasMin = false;
  double rise = 0, fall = 0;   // ns
  double max = 0, min = 0;     // V, the evaluation node's extremes
  double finalStop = 0;        // V
  double corner = 1;           // the run's corner factor
  double resistorPowerMw = 0;  // code 9: the watched resistor's power
  std::string line;            // the data table's line (CP1252)
};

// The point of one finished run: y by the code, the line of the data table.
// A quantity the run did not measure is recorded as such: x (5:3) + " n.a.".
ParametricPoint measurePoint(int code, double x, const SimulationResults& r, double corner, bool stopNodeValid,
                             bool hasWatchedResistor);

// The table's first line: the sweep's name (the varied node's name + "(V)"
// for voltage sweeps) + three blanks + the code's header.
std::string tableHeaderLine(SweepKind k, int code, const std::string& varyName);

// The temperature coefficient from the final stop-node voltages of the first
// run and the latest later run, over their own temperatures.
struct TemperatureCoefficient {
  bool hasFirst = false, hasLast = false;
  double x1 = 0, v1 = 0, x2 = 0, v2 = 0;
  void add(double x, double v);
  bool valid() const { return hasFirst && hasLast && x2 != x1; }
  double value() const { return (v2 - v1) * 1000 / (x2 - x1); }  // mV per degree
  // "(temp. coef TC=" + TC (3:1) + " mV/°C"
  std::string line() const;
};

// The recorded curve and up to two memorised ones; all share the x values
// of the latest analysis. A value not measured is NaN and not drawn.
class ParametricCurves {
 public:
  struct Point {
    double x = 0;
    std::array<double, 3> y{};
  };
  void clear();
  // a new analysis: the point count goes to 0, the memorised curves stay
  void begin() { count_ = 0; }
  void record(double x, double y);
  // curves + 1 up to 3; each curve moves one place down, the present one stays
  void memorise();
  int count() const { return count_; }
  int curves() const { return curves_; }
  const Point& point(int j) const { return points_[static_cast<std::size_t>(j)]; }
  std::string& label(int k) { return labels_[static_cast<std::size_t>(k)]; }
  const std::string& label(int k) const { return labels_[static_cast<std::size_t>(k)]; }

 private:
  std::vector<Point> points_;
  int count_ = 0, curves_ = 1;
  std::array<std::string, 3> labels_;
};

// What the plot shows.
struct ParametricView {
  SweepKind kind = SweepKind::Capacitance;
  SweepRange range;        // the active page's range
  int monteCarloRuns = 10;
  int code = 4;
  double zoom = 1;
  double vmax = 5, vdd = 5;
  std::string xCaption;    // CP1252
  Colour gridColour = rgb(128, 128, 128);
};

struct PlotAxes {
  int left = 40, top = 30, right = 0, bottom = 0;
  double xmin = 0, xmax = 1, ymin = 0, ymax = 1, xstep = 1, ystep = 0.1, zoom = 1;
  int column(double x) const;
  int row(double y) const;
};
PlotAxes parametricAxes(int width, int height, const ParametricView& v);
// the X grid step for a span
double parametricXStep(double span);
// the X caption of a page ("Capacitance (fF)", "Temperature", the node, "Run")
std::string parametricXCaption(SweepKind k, const std::string& varyName);

// Clears to white and draws grid, captions and curves.
void DrawGrid(Surface& s, const ParametricView& v, const ParametricCurves& curves);

// The node a drag or click in the layout selects (x1, y1 the first corner,
// lambda): the last label, in table order, that names a node 2..N and whose
// anchor lies in the area grown by 5 lambda, or whose text covers the first
// corner (6 pixels a character plus 1 lambda wide, 14 pixels high at the
// present pixels per lambda); else the first box overlapping the area, not
// on the option layer, on a free node; else the first such box on any node.
// -1 when none.
int selectParametricNode(const LayoutDatabase& db, const ExtractedCircuit& c, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2, double pixelsPerLambda);

// ---- the sweep ----

// One analysis to run.
struct ParametricJob {
  SweepKind kind = SweepKind::Temperature;
  int code = 4;
  SweepRange range;              // Monte-Carlo: 1..runs by 1
  SimulationSettings settings;   // every run's (seed, length, step, ...)
  MosModelLevel level = MosModelLevel::Level3;
  int startNode = -1, stopNode = -1, varyNode = -1;
  std::uint64_t seed = 1;        // Monte-Carlo: run i draws its corner from seed + i
  int jobs = 2;                  // worker threads, 1 or more
};

// What one run gave.
struct RunOutcome {
  bool completed = false;
  std::string failure;   // a run that stopped on its own (non-finite current)
  std::string status;    // the run's last main status text
  SimulationResults results;
  double corner = 1;
};

// What the caller sees while the sweep goes.
struct ParametricHooks {
  // lets window events run; called about every 15 ms while waiting
  std::function<void()> pump;
  // true once the user asked to stop: runs in flight are dropped
  std::function<bool()> stopRequested;
  // a run is about to be recorded (in sweep order, k from 0)
  std::function<void(long k, double x)> starting;
  // a point was recorded; false stops the sweep after it
  std::function<bool(long k, const ParametricPoint& p)> recorded;
  // the floating-well dialog, asked once before the first run (null: polarize)
  WellDialog* wells = nullptr;
};

struct ParametricReport {
  enum class End { Completed, Stopped, Failed, Cancelled, Refused } end = End::Completed;
  std::vector<std::string> table;  // header, one line per point, the TC line
  std::vector<ParametricPoint> points;
  TemperatureCoefficient tc;
  long runs = 0;                   // runs recorded
  std::string message;             // CP1252
  bool failed() const { return end == End::Failed || end == End::Cancelled || end == End::Refused; }
};

// The engine's settings every analysis run uses, from the caller's: all
// measurements on, the trigger at VDD/2; code 9 watches the last resistor
// of the layout in the voltage-and-current mode.
void prepareParametricSettings(ParametricJob& job, const LayoutDatabase& db, double vdd);
// the highest position of an active resistor in the layout's R/L/C table, 0 when none
int lastResistor(const LayoutDatabase& db);

class ParametricSweep {
 public:
  ParametricSweep(const LayoutDatabase& db, const TechnologyRules& tech, const ExtractedCircuit& circuit)
      : db_(db), tech_(tech), circuit_(circuit) {}

  // One run with the k-th value applied, on any thread; `stop` ends it early.
  RunOutcome runOne(const ParametricJob& job, long k, WellAnswer wells, const std::atomic<bool>* stop) const;

  // The whole analysis: asks the wells once, runs on job.jobs threads,
  // records the points in order into the report and curves.
  ParametricReport run(const ParametricJob& job, ParametricCurves& curves, const ParametricHooks& hooks,
                       const std::string& varyName = {}) const;

 private:
  const LayoutDatabase& db_;
  const TechnologyRules& tech_;
  const ExtractedCircuit& circuit_;
};

}  // namespace quill
