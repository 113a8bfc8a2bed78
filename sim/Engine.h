// The analog simulation: every node carries a voltage and a capacitance;
// supplies and stimuli are driven by their labels, every other node is
// charged by the currents of the MOS devices, resistors, inductors and
// couplings connected to it. Explicit integration with a per-step limit and
// a three-tap smoothing of the increments; the same node update without
// time serves the DC sweep.
//
// The circuit is read-only to a run: the voltages, their history, the drive
// kind in force and the per-run capacitance live in the engine's own node
// state, built from the circuit at every reset. Two engines over one circuit
// run side by side, on two threads when each has its own services.
//
// Integrators: "fixed" is the literal scheme. "accurate" (the default)
// moves the nodes whose increment per step passes a fiftieth of the limit in
// substeps, each a linearised implicit update, so neither the limit nor the
// smoothing's lag sets the slew; the step stays the step of plotting,
// dumping and measuring, and crossings are interpolated within it. A run in
// which no increment passes that trigger gives the fixed scheme's voltages
// bit for bit.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "models/MosModel.h"
#include "models/Stimulus.h"
#include "platform/Services.h"
#include "verify/Circuit.h"

namespace quill {

class SafeFileWriter;

enum SimulationMode : int { kModeVoltageTime = 0, kModeStatic = 1, kModeVoltageCurrent = 2, kModeFrequency = 3,
                            kModeEye = 4 };

enum class Integrator : std::uint8_t { Accurate, Fixed };
const char* integratorName(Integrator i);  // "accurate", "fixed"

// Longest run a window or command asks for (s), and the most steps a run takes.
inline constexpr double kMaxSimulationLength = 1e-5;
inline constexpr double kMaxSimulationSteps = 2147483648.0;  // 2^31
// the per-step voltage limit of a free node (V)
inline constexpr double kStepLimit = 0.1;

// The element whose current the voltage-and-current mode draws.
struct WatchedElement {
  enum Kind { None, Nmos, Pmos, Resistor } kind = None;
  int index = 0;  // device index, or the resistor's position in the R/L/C table
};

struct SimulationSettings {
  double dt = 1e-11;              // s
  double tsim = 1e-8;             // s
  int mode = kModeVoltageTime;
  Integrator integrator = Integrator::Accurate;
  double settle = 0;              // s: delays, frequency, extremes and power count from here
  bool couplings = false;
  bool inputNoise = false;
  double inputNoiseRms = 0.1;     // V
  int plotWidth = 1000;           // columns of the plot: sets the decimation
  double trigger = 0;             // V, frequency threshold
  double dcPrecision = 1e-4;      // V
  double sweepFrom = 0, sweepTo = 0;  // DC sweep of the X (start) node; to <= from: 0..VDD
  int dcPoints = 1000;
  bool checkDelayAndIdd = true;
  bool checkFreq = true;
  bool minMax = true;
  bool nodeExtremes = false;      // min and max of every node (results.nodeMin, nodeMax)
  bool dump = false;
  double dumpIntervalNs = 0.1;
  std::string dumpPath;           // the layout name with its extension replaced by "DAT"
  std::uint64_t seed = 1;         // the random generator's seed at every run start
  double eyeLength = 1e-9;        // s, one sweep of the eye diagram
  bool hysteresis = false;        // DC: forward and backward on successive runs
  bool checkGainAndIss = false;   // gain at the end of a run (frequency and eye modes)
  WatchedElement watched;         // voltage-and-current mode
  // Monte-Carlo: every reset draws the corner from cornerSeed and scales the
  // resistors and inductors of this engine by it (the layout keeps its values)
  bool monteCarlo = false;
  std::uint64_t cornerSeed = 1;
};

struct SimulationResults {
  static constexpr double kSentinel = 32000;
  bool hasRise = false, hasFall = false;
  double riseDelay = 0, fallDelay = 0;  // s
  double frequency = 0;                 // Hz, last measured
  // the frequency node's extremes: the first counted value sets both
  double maxV = kSentinel, minV = -kSentinel, sumV = 0;
  long countV = 0;
  double startMax = kSentinel, startMin = -kSentinel, stopMax = kSentinel, stopMin = -kSentinel;
  double avgIdd = 0, avgIddh = 0, powerMw = 0;  // A, A, mW
  double maxIdd = 0, maxIddTime = 0;
  double maxIss = 0, maxIssTime = 0;
  double maxWatched = 0, maxWatchedTime = 0;  // A, s
  double resistorCurrent = 0, resistorPowerMw = 0;  // watched resistor: average |I| and I^2 R
  std::string resistorPowerText;  // "Peff=..." when a resistor is watched
  double maxVTime = 0, minVTime = 0;  // s, where the frequency node's extremes were
  bool hasGain = false;
  double gain = 0;
  double switchingVoltage = 0;
  double finalStopVoltage = 0;
  int dcUnconverged = 0;
  std::string powerText;  // "P=..."
  // free-node updates of the run, and those the per-step limit touched
  std::uint64_t nodeUpdates = 0, limitedUpdates = 0;
  double limitedShare() const {
    return nodeUpdates ? static_cast<double>(limitedUpdates) / static_cast<double>(nodeUpdates) : 0.0;
  }
  // the fixed integrator's advice when the limit touched the run, else empty
  std::string limitMessage;
  // per node (with settings.nodeExtremes), counted from the settle time;
  // NaN for a node never counted
  std::vector<double> nodeMin, nodeMax;
};

// One node's state during a run.
struct NodeState {
  double V = 0;                       // present voltage
  double dV0 = 0, dV1 = 0, dV2 = 0;   // newest increment, the previous applied change, the one before
  double Vh1 = 0, Vh2 = 0, Vh3 = 0;   // voltage at the end of the last three steps
  double Vplot = 0;                   // voltage at the last drawn point
  double capacitance = 1e-16;         // F, the circuit's, floored
  std::uint8_t kind = 3;              // drive kind in force: a released sequence floats as 4
  bool fast = false;                  // integrated in substeps this step
  std::int32_t traceRow = 0, colour = 0;
};

// Samples chosen nodes every `interval` seconds of simulated time (0: every
// step; steps are the finest grain). Samples are kept, or handed to `sink`
// when it is set (nothing is kept then).
class WaveformRecorder {
 public:
  std::vector<int> nodes;
  double interval = 0;
  std::function<void(double t, const std::vector<double>& volts)> sink;

  std::vector<double> times;
  std::vector<std::vector<double>> values;  // per sample, one value per node

  void clear();
  // called by the engine after every step with the time the voltages stand for
  void offer(double t, const std::vector<NodeState>& state);

 private:
  bool started_ = false;
  double next_ = 0;
  std::vector<double> row_;
};

enum class WellAnswer { Run, Polarize, Cancel };

// The floating-well dialog.
class WellDialog {
 public:
  virtual ~WellDialog() = default;
  virtual WellAnswer ask(int count, const std::string& text) = 0;
};

// What the simulation window draws; called as the run goes.
class SimulationObserver {
 public:
  virtual ~SimulationObserver() = default;
  virtual void plotted(double /*t*/) {}
  virtual void dcPoint(double /*vx*/, double /*vy*/, bool /*converged*/) {}
  virtual void delayMeasured(double /*tStart*/, double /*tStop*/, bool /*rising*/) {}
  // a crossing of the delay start node armed the delay detector
  virtual void delayStart(double /*t*/) {}
  // a rising crossing of the trigger one period after the previous one
  virtual void frequencyMeasured(double /*tPrevious*/, double /*t*/, double /*hz*/) {}
  // called over and over while the run is paused: should wait for events
  virtual void paused(double /*t*/) {}
};

class SimulationEngine {
 public:
  SimulationEngine(const LayoutDatabase& db, const TechnologyRules& tech, const ExtractedCircuit& circuit,
                   Services& services);
  ~SimulationEngine();
  SimulationEngine(const SimulationEngine&) = delete;
  SimulationEngine& operator=(const SimulationEngine&) = delete;

  SimulationSettings settings;
  SimulationResults results;
  MosModelContext models;
  int startNode = -1, stopNode = -1, frequencyNode = -1;

  // the node state from the circuit; false when the floating-well dialog cancelled the run
  bool ResetSimulation(WellDialog* dialog = nullptr);
  // the analysis of settings.mode from the present time; false when stopped or failed
  bool RunSimulation(SimulationObserver* observer = nullptr);
  // the two analyses over the one node update
  bool runTransient(SimulationObserver* observer = nullptr);
  bool runDcSweep(SimulationObserver* observer = nullptr);
  // one time step (a transient run prepares the step and its sources first)
  void SimulationStep();
  // current leaving the node through its elements (A)
  double NodeCurrent(int node);
  double DeviceCurrent(Polarity p, int device, bool towardsA);
  double ResistorCurrent(int rlc) const;
  // one DC point; false when it did not converge
  bool DcRelaxation(bool sweeping, int column);

  // Why a run of this length and step cannot go, or empty: a step count
  // that is 0, not finite or beyond 2^31.
  static std::string stepCountProblem(double tsim, double dt);

  void stop() { stop_ = true; }
  // toggles the pause; the step loop then only waits (observer paused())
  void pause() { paused_ = !paused_; }
  bool isPaused() const { return paused_; }
  // the requests a new command starts without
  void clearRequests() { stop_ = paused_ = false; }
  bool running() const { return running_; }
  // bit i set when member i lies above VDD/2; members outside 2..N count as 0
  int BusValue(const std::vector<int>& members) const;
  // this step's supply currents and the watched element's current (A)
  double iddNow() const { return idd_; }
  double issNow() const { return iss_; }
  double watchedNow() const { return watched_; }
  double runStartTime() const { return runStart_; }
  long plotDecimation() const { return plotDecimation_; }
  double delayThreshold() const { return delayThreshold_; }
  double time() const { return t_; }
  bool cancelled() const { return cancelled_; }
  int floatingWells() const { return floatingWells_; }
  const std::string& failure() const { return failure_; }  // why the last run stopped or was refused
  const ExtractedCircuit& circuit() const { return c_; }
  const std::vector<NodeState>& state() const { return s_; }
  NodeState& nodeState(int node) { return s_[static_cast<std::size_t>(node)]; }
  double voltage(int node) const { return s_[static_cast<std::size_t>(node)].V; }
  // sets a node's voltage and its history (tests, a DC start point)
  void setVoltage(int node, double v);
  double softStart() const { return k_; }
  long steps() const { return step_; }
  // steps the last transient run took
  long stepsTaken() const { return stepsRun_; }
  const char* modelName() const;
  // samples taken after every step of a transient run (not owned; null: none)
  void setRecorder(WaveformRecorder* r) { recorder_ = r; }

 private:
  struct Passive;
  double watchedCurrent();
  void buildPassives();
  void buildSources();
  void prepareDevices();
  void prepareRun();
  void step();
  double driven(int node);
  void integrateFast();
  void measure(int node);
  double crossingTime(int node, double thr) const;
  void finalMeasurements(long stepsRun);
  void openDump();
  void writeDumpLine();

  const LayoutDatabase& db_;
  const TechnologyRules& tech_;
  const ExtractedCircuit& c_;
  Services& sv_;
  std::vector<NodeState> s_;
  std::vector<PreparedMos> preparedN_, preparedP_;
  std::vector<Level1Prepared> level1N_, level1P_;
  // per node, the devices with a channel terminal on it, with what one
  // evaluation needs at hand (built with the prepared devices)
  struct Terminal {
    const Level1Prepared* level1;
    const PreparedMos* prepared;
    std::int32_t a, b, gate, bulk, index;
    Polarity polarity;
    bool towardsA, floatingGate;
  };
  std::vector<Terminal> terminals_;
  std::vector<std::int32_t> terminalStart_;  // per node, and one past the last
  double terminalCurrent(const Terminal& t);
  std::vector<double> phaseACurrent_;  // per free node, this step's phase-A current
  bool floatingGates_ = false, reusePhaseA_ = false;
  std::vector<StimulusSource> sources_;  // per node
  std::unique_ptr<StimulusRun> stimulusRun_;
  std::vector<Passive> passives_;
  std::vector<std::vector<int>> passivesOf_;  // per node
  // the accurate integrator's work lists
  std::vector<int> fast_, drivenNodes_;
  std::vector<double> fastStep_, fastSlope_;
  struct Ramp {
    int node;
    double from, to;
  };
  std::vector<Ramp> ramps_;
  std::vector<std::uint8_t> limitedFlags_;
  std::vector<SourceValue> ahead_;  // a driven node's value one step on, when looked up
  std::vector<std::uint8_t> hasAhead_;
  bool substep_ = false;
  double maxLimitedRaw_ = 0;
  double t_ = 0, k_ = 0, dt_ = 1e-11;
  long step_ = 0, totalSteps_ = 0, plotDecimation_ = 1, fgInterval_ = 1, dumpEvery_ = 1;
  bool stop_ = false, cancelled_ = false, running_ = false, fgStep_ = false, prepared_ = false;
  int floatingWells_ = 0;
  double delayThreshold_ = 0;
  bool delayArmed_ = false;
  double tStart_ = 0;
  bool freqSeen_ = false;
  double tFreq_ = 0;
  double idd_ = 0, iddh_ = 0, iss_ = 0, sumIdd_ = 0, sumIddh_ = 0;
  double watched_ = 0, sumWatched_ = 0;
  long stepsRun_ = 0, stepsCounted_ = 0;
  bool paused_ = false, dcBackward_ = false;
  SimulationObserver* observer_ = nullptr;
  WaveformRecorder* recorder_ = nullptr;
  double runStart_ = 0;
  std::string failure_;
  std::unique_ptr<SafeFileWriter> dump_;  // written beside the old dump, renamed at the end
};

}  // namespace quill
