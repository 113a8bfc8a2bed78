#include "sim/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
// Without this, FlushDenormals has no members and constructing it changes nothing, so the
// arithmetic runs in the caller's floating-point mode.
#define QUILL_HAS_MXCSR 1
#endif

#include "core/Text.h"
#include "core/TextFile.h"

namespace quill {

namespace {

// Idle voltages decay towards 0 V without ever reaching it; as subnormal
// numbers they would slow every operation on them many times over. The
// engine's arithmetic runs with subnormals flushed to zero, and the
// caller's mode comes back afterwards.
class FlushDenormals {
 public:
#ifdef QUILL_HAS_MXCSR
  // The caller's control word is saved before the bits are set, so the destructor restores exactly
  // that mode on every way out of the scope, early returns included.
  FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }  // FTZ and DAZ
  ~FlushDenormals() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#endif
};

// The accurate integrator: a node whose increment per step passes
// kFastEntry moves in substeps of about kSubstepVolts until it falls below
// kFastExit again. The trigger lies well below the limit because the
// smoothing's lag of a few steps, not only the limit, sets the delays at
// steps of a picosecond and more.
constexpr double kFastEntry = kStepLimit / 50;
// The entry test in step() is raw > kFastEntry and the exit test for a node already in substeps is
// raw >= kFastExit. With equal values, a node stays in substeps while its increment is at or above
// the threshold and leaves as soon as it drops below it.
constexpr double kFastExit = kFastEntry;
// integrateFast divides the largest increment by this to choose the substep count, e.g. a 0.05 V
// increment gives ceil(2.5) = 3 substeps.
constexpr double kSubstepVolts = 0.02;
// Caps that count: an increment of 10 V would ask for 500 substeps and gets 256.
constexpr int kMaxSubsteps = 256;
// The voltage offset used for the finite-difference estimate of dI/dV in integrateFast.
constexpr double kSlopeProbe = 1e-5;  // V, for a node's own conductance

double volts(std::int32_t level, double vdd) { return levelToVolts(level, vdd); }

// at most three decimals, no trailing zeros
std::string trimmed(double v) {
  // Zeros are trimmed only while a dot is present, and the loop stops right after it removes the
  // dot, so digits before the point stay: a text such as 5.000 becomes 5, 0.200 becomes 0.2, and
  // 10 is left as it is.
  std::string s = F(v, 1, 3);
  while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
    const bool dot = s.back() == '.';
    s.pop_back();
    if (dot) break;
  }
  return s;
}

}  // namespace

const char* integratorName(Integrator i) { return i == Integrator::Fixed ? "fixed" : "accurate"; }

// --------------------------------------------------------------- recorder

void WaveformRecorder::clear() {
  times.clear();
  values.clear();
  // With started_ false, the next offer records unconditionally and sets a new sampling time.
  started_ = false;
  next_ = 0;
}

void WaveformRecorder::offer(double t, const std::vector<NodeState>& state) {
  // A sample is skipped until t reaches next_. The tolerance of interval·1e-9 keeps a sample whose
  // accumulated time lands a hair below next_. An interval of 0 or less records every call, and
  // the first call after clear always records.
  if (started_ && interval > 0 && t + interval * 1e-9 < next_) return;
  started_ = true;
  // The next sample time is taken from the time actually offered, so the spacing follows the
  // offered times rather than a fixed grid.
  next_ = t + interval;
  row_.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int n = nodes[i];
    // A listed node outside the state records 0 V instead of failing.
    row_[i] = n >= 0 && n < static_cast<int>(state.size()) ? state[static_cast<std::size_t>(n)].V : 0.0;
  }
  // With a sink set, rows go only to it and times and values stay empty.
  if (sink) {
    sink(t, row_);
    return;
  }
  times.push_back(t);
  values.push_back(row_);
}

// --------------------------------------------------------------- engine

struct SimulationEngine::Passive {
  int kind = 0;  // 0 resistor (ohm), 1 inductor (nH)
  int rlc = 0;   // position in the R/L/C table
  int node1 = 0, node2 = 0;
  double value = 0;
  // i1 and i2 are this step's values and prev1 and prev2 last step's. step() copies the former
  // into the latter after phase B, so each step's flux adds onto the previous current.
  double i1 = 0, i2 = 0, prev1 = 0, prev2 = 0;  // inductor currents seen from each end
};

SimulationEngine::SimulationEngine(const LayoutDatabase& db, const TechnologyRules& tech,
                                   const ExtractedCircuit& circuit, Services& services)
    : models(tech), db_(db), tech_(tech), c_(circuit), sv_(services) {
  // prepareRun uses settings.dt when it is above 0, otherwise the technology step again.
  settings.dt = tech.timeStep;
}

SimulationEngine::~SimulationEngine() = default;

const char* SimulationEngine::modelName() const {
  switch (models.level) {
    case MosModelLevel::Level1: return "Level 1";
    case MosModelLevel::Level3: return "Level 3";
    case MosModelLevel::Bsim4: return "Bsim4";
  }
  return "unknown";
}

std::string SimulationEngine::stepCountProblem(double tsim, double dt) {
  if (!std::isfinite(tsim) || !std::isfinite(dt) || !(dt > 0) || !(tsim > 0))
    return "the simulated time and the step must be finite and above 0";
  const double steps = std::round(tsim / dt);
  if (!std::isfinite(steps)) return "the number of steps is not finite";
  if (steps < 1) return "the run would take no step (the step is longer than the simulated time)";
  if (steps > kMaxSimulationSteps) return "the run would take more than 2^31 steps";
  return {};
}

void SimulationEngine::setVoltage(int node, double v) {
  if (node < 0 || node >= static_cast<int>(s_.size())) return;
  NodeState& x = s_[static_cast<std::size_t>(node)];
  // The three past values are set too, so the next history shift sees no jump and the inductor
  // integration sees no voltage step.
  x.V = x.Vh1 = x.Vh2 = x.Vh3 = v;
}

void SimulationEngine::buildPassives() {
  // R/L/C entries are numbered from 1. Capacitors and inactive entries are skipped, as are entries
  // with a node out of range or both ends on one node. Each kept passive is listed under both of
  // its nodes, so NodeCurrent counts it once from each end.
  passives_.clear();
  passivesOf_.assign(c_.nodes.size(), {});
  for (int i = 1; i <= db_.rlcCount(); ++i) {
    const RlcSymbol& r = db_.rlc(i);
    if (!r.active || r.kind == kRlcCapacitor) continue;
    Passive p;
    p.kind = r.kind;
    p.rlc = i;
    p.node1 = r.node1;
    p.node2 = r.node2;
    // A nonzero scaled value takes precedence over the drawn value. In a Monte-Carlo run a 1000 Ω
    // resistor with CornerFactor 1.1 becomes 1100 Ω.
    p.value = (r.scaledValue != 0 ? r.scaledValue : r.value) * (settings.monteCarlo ? models.CornerFactor : 1.0);
    if (p.node1 < 0 || p.node2 < 0 || p.node1 >= static_cast<int>(c_.nodes.size()) ||
        p.node2 >= static_cast<int>(c_.nodes.size()) || p.node1 == p.node2)
      continue;
    passives_.push_back(p);
    const int k = static_cast<int>(passives_.size()) - 1;
    passivesOf_[static_cast<std::size_t>(p.node1)].push_back(k);
    passivesOf_[static_cast<std::size_t>(p.node2)].push_back(k);
  }
}

void SimulationEngine::buildSources() {
  // Nodes 0 and 1 are never driven. Every node of kind 5 to 9 is listed in drivenNodes_, even one
  // without a valid label, which keeps a default StimulusSource. dt_ must already be set, as
  // prepareRun does before calling this.
  sources_.assign(c_.nodes.size(), StimulusSource{});
  drivenNodes_.clear();
  ExpressionConstants k{tech_.vdd, tech_.vddHigh, dt_};
  for (std::size_t n = 2; n < c_.nodes.size(); ++n) {
    const CircuitNode& node = c_.nodes[n];
    if (node.kind < 5 || node.kind > 9) continue;
    drivenNodes_.push_back(static_cast<int>(n));
    if (node.label < 1 || node.label > db_.labelCount()) continue;
    sources_[n] = StimulusSource(db_.label(node.label), k);
  }
  // Clearing the look-ahead values keeps an earlier run's next-step values from being used.
  ahead_.assign(c_.nodes.size(), SourceValue{});
  hasAhead_.assign(c_.nodes.size(), 0);
}

bool SimulationEngine::ResetSimulation(WellDialog* dialog) {
  cancelled_ = false;
  failure_.clear();
  const double vdd = tech_.vdd;
  // Half of VDD serves as the threshold for delays, the eye synchronisation and the DC switching
  // point, e.g. 0.6 V at VDD 1.2 V.
  delayThreshold_ = vdd / 2;
  // At least two nodes always exist, so node 0 (held at 0 V, kind 2) and node 1 (held at VDD, kind
  // 0) are present even for an empty circuit; any node beyond the circuit's table is free (kind
  // 3).
  const std::size_t count = std::max<std::size_t>(2, c_.nodes.size());
  s_.assign(count, NodeState{});
  for (std::size_t n = 0; n < count; ++n) {
    NodeState& x = s_[n];
    const CircuitNode* cn = n < c_.nodes.size() ? &c_.nodes[n] : nullptr;
    x.kind = cn ? cn->kind : 3;
    // A missing or non-positive capacitance becomes 1e-16 F, which keeps the division in phase A
    // finite.
    x.capacitance = cn && cn->capacitance > 0 ? cn->capacitance : 1e-16;
    if (n == 0) {
      x.kind = 2;
      x.V = 0;
    } else if (n == 1) {
      x.kind = 0;
      x.V = x.Vh1 = x.Vh2 = x.Vh3 = vdd;
    } else if (cn) {
      // Kinds 0 and 1 start at their high level and every other node at its low level.
      x.V = volts(x.kind <= 1 ? cn->levelHigh : cn->levelLow, vdd);
    }
  }
  // Inductor currents start from zero on every reset.
  for (Passive& p : passives_) p.i1 = p.i2 = p.prev1 = p.prev2 = 0;
  t_ = 0;
  freqSeen_ = false;
  prepared_ = false;
  results = SimulationResults{};

  // floating wells
  floatingWells_ = 0;
  // A box counts when it is active, lies on the N-well layer and sits on a free node (kind 3) of 2
  // or above. Each box counts separately, so a node reached by two boxes counts twice.
  std::vector<int> wellNodes;
  for (int p = 1; p <= db_.boxCount(); ++p) {
    const LayoutBox& b = db_.box(p);
    if (b.state == 0 || b.layer != kNwell || b.node < 2 || b.node >= static_cast<int>(count)) continue;
    if (s_[static_cast<std::size_t>(b.node)].kind != 3) continue;
    ++floatingWells_;
    wellNodes.push_back(b.node);
  }
  if (floatingWells_ == 0) {
    sv_.status.write(StatusMessage::Info, "");
  } else {
    const std::string text = "Warning: " + std::to_string(floatingWells_) + " N-well region(s) floating";
    // Without a dialog, floating wells are polarised to VDD.
    const WellAnswer a = dialog ? dialog->ask(floatingWells_, text) : WellAnswer::Polarize;
    // Cancel sets both flags, so runDcSweep and runTransient return false at once until the next
    // reset; the rest of the setup still runs. Any other answer except Polarize leaves the wells
    // at their start voltage.
    if (a == WellAnswer::Cancel) {
      stop_ = true;
      cancelled_ = true;
    } else if (a == WellAnswer::Polarize) {
      for (int n : wellNodes) {
        NodeState& x = s_[static_cast<std::size_t>(n)];
        x.V = x.Vplot = x.Vh1 = vdd;
      }
    }
    sv_.status.write(StatusMessage::Info, std::to_string(floatingWells_) + " float. wells");
  }
  // NodeCurrent multiplies by k_, and step() ramps k_ as t/1 ns, so currents start at zero and
  // reach full strength after the first nanosecond (k_ = 0.25 at 0.25 ns).
  k_ = 0;
  // a Monte-Carlo run draws its own corner: the same seed gives the same run on any thread
  if (settings.monteCarlo) models.setCorner(Corner::MonteCarlo, sv_.random, settings.cornerSeed);
  buildPassives();
  // the devices of this circuit at hand: a node's current may be asked
  // for before the first run
  prepareDevices();
  // The result is false only when the dialog cancelled.
  return !cancelled_;
}

double SimulationEngine::DeviceCurrent(Polarity p, int device, bool towardsA) {
  // The index goes straight into the device table, so callers must pass a valid device, as
  // watchedCurrent checks. The gate voltage of a floating-gate device is replaced by the voltage
  // its stored charge gives.
  const MosDevice& d = c_.table(p)[static_cast<std::size_t>(device)];
  const double va = s_[static_cast<std::size_t>(d.nodeA)].V, vb = s_[static_cast<std::size_t>(d.nodeB)].V;
  double vg = s_[static_cast<std::size_t>(d.gate)].V;
  const double vbulk = s_[static_cast<std::size_t>(d.bulk)].V;
  if (d.floatingGateBox > 0) {
    // The stored charge changes only on steps flagged by fgStep_, never inside substeps or the
    // slope probe, and only for nMOS devices.
    if (fgStep_ && !substep_ && p == Polarity::N) models.UpdateFloatingGateCharge(db_, d.floatingGateBox, va, vg, vb);
    vg = models.FloatingGateVoltage(db_, d.floatingGateBox, vg);
  }
  // n: (A, B) towards A; p: the pair the other way round
  const bool aFirst = (p == Polarity::N) == towardsA;
  const double x = aFirst ? va : vb, y = aFirst ? vb : va;
  if (models.level == MosModelLevel::Level1)
    return models.level1((p == Polarity::N ? level1N_ : level1P_)[static_cast<std::size_t>(device)], vbulk, x, vg, y);
  const PreparedMos& prep = (p == Polarity::N ? preparedN_ : preparedP_)[static_cast<std::size_t>(device)];
  return models.ChannelCurrent(prep, vbulk, x, vg, y);
}

// The index is a position in passives_, not an R/L/C number. The current uses the voltages at the
// end of the previous step (Vh1), and an inductor or a non-positive value gives 0.
double SimulationEngine::ResistorCurrent(int rlc) const {
  if (rlc < 0 || rlc >= static_cast<int>(passives_.size())) return 0;
  const Passive& p = passives_[static_cast<std::size_t>(rlc)];
  if (p.kind != kRlcResistor || !(p.value > 0)) return 0;
  return (s_[static_cast<std::size_t>(p.node1)].Vh1 - s_[static_cast<std::size_t>(p.node2)].Vh1) / p.value;
}

// DeviceCurrent for a device at hand: the same arithmetic, without the
// table look-ups
inline double SimulationEngine::terminalCurrent(const Terminal& t) {
  if (t.floatingGate) return DeviceCurrent(t.polarity, t.index, t.towardsA);
  const double va = s_[static_cast<std::size_t>(t.a)].V, vb = s_[static_cast<std::size_t>(t.b)].V;
  const double vg = s_[static_cast<std::size_t>(t.gate)].V, vbulk = s_[static_cast<std::size_t>(t.bulk)].V;
  const bool aFirst = (t.polarity == Polarity::N) == t.towardsA;
  const double x = aFirst ? va : vb, y = aFirst ? vb : va;
  if (models.level == MosModelLevel::Level1) return models.level1(*t.level1, vbulk, x, vg, y);
  return models.ChannelCurrent(*t.prepared, vbulk, x, vg, y);
}

// The result is the net current leaving the node, scaled by k_: phase A turns a positive result
// into a falling voltage through -I·dt/C.
double SimulationEngine::NodeCurrent(int node) {
  double I = 0;
  // A node with no terminal range, for example before prepareDevices has run, gets no channel
  // current.
  if (static_cast<std::size_t>(node) + 1 < terminalStart_.size()) {
    const std::size_t end = static_cast<std::size_t>(terminalStart_[static_cast<std::size_t>(node) + 1]);
    for (std::size_t k = static_cast<std::size_t>(terminalStart_[static_cast<std::size_t>(node)]); k < end; ++k) {
      const Terminal& t = terminals_[k];
      double i = terminalCurrent(t);
      // Only the first non-finite current is reported and stops the run. It is replaced by 0, so
      // the sum for this step stays finite.
      if (!std::isfinite(i) && failure_.empty()) {
        failure_ = std::string(t.polarity == Polarity::N ? "nMOS " : "pMOS ") + std::to_string(t.index) +
                   " gave a current that is not a number";
        stop_ = true;
        i = 0;
      }
      I += i;
    }
  }
  const NodeState& me = s_[static_cast<std::size_t>(node)];
  if (!passives_.empty()) {
    for (int k : passivesOf_[static_cast<std::size_t>(node)]) {
      Passive& p = passives_[static_cast<std::size_t>(k)];
      const int other = p.node1 == node ? p.node2 : p.node1;
      const NodeState& o = s_[static_cast<std::size_t>(other)];
      if (p.kind == kRlcResistor) {
        // within substeps the resistor sees the voltages as they move
        if (p.value > 0) I += substep_ ? (me.V - o.V) / p.value : (me.Vh1 - o.Vh1) / p.value;
      } else if (p.value > 0) {
        const NodeState& e1 = s_[static_cast<std::size_t>(p.node1)];
        const NodeState& e2 = s_[static_cast<std::size_t>(p.node2)];
        const double u0 = e1.Vh1 - e2.Vh1, u1 = e1.Vh2 - e2.Vh2, u2 = e1.Vh3 - e2.Vh3;
        // A Simpson-weighted mean of the three past voltage differences times dt in ns gives a
        // flux in V·ns, and dividing by the inductance in nH gives amperes. For example, a steady
        // 1 V across 10 nH at a 1 ps step adds 0.001 V·ns / 10 nH = 1e-4 A per step.
        const double phi = (u0 + 4 * u1 + u2) * (dt_ / 1e-9) / 6;
        // The current flowing from node1 to node2 leaves node1 and enters node2, hence the
        // opposite signs; each end keeps its own running value.
        if (node == p.node1) {
          p.i1 = phi * k_ / p.value + p.prev1;
          I += p.i1;
        } else {
          p.i2 = phi * k_ / p.value + p.prev2;
          I -= p.i2;
        }
      }
    }
  }
  // Coupling is considered only for nodes below kCouplingNodeLimit. It reads the 1-2-1 weighted
  // smoothed increments of both nodes, and its term is scaled by k_ twice while the other currents
  // are scaled once.
  if (settings.couplings && node >= 1 && node < kCouplingNodeLimit) {
    double X = 0;
    const int last = std::min(kCouplingNodeLimit - 1, c_.highestNode());
    for (int j = 1; j <= last; ++j) {
      if (j == node) continue;
      const double cc = c_.coupling(j, node);
      if (!(cc > 0)) continue;
      const NodeState& o = s_[static_cast<std::size_t>(j)];
      // When a neighbour rises faster than this node, X turns negative, that is, current flows in
      // and pulls this node up.
      X += -cc / 4 * ((o.dV0 - me.dV0) + 2 * (o.dV1 - me.dV1) + (o.dV2 - me.dV2)) / dt_;
    }
    return k_ * (k_ * X + I);
  }
  return k_ * I;
}

double SimulationEngine::driven(int node) {
  NodeState& x = s_[static_cast<std::size_t>(node)];
  StimulusSource& s = sources_[static_cast<std::size_t>(node)];
  SourceValue v;
  // A look-ahead value is used once and then cleared, so each stimulus time is evaluated only
  // once.
  if (hasAhead_[static_cast<std::size_t>(node)]) {
    // looked up one step ahead by the substeps of the previous step
    v = ahead_[static_cast<std::size_t>(node)];
    hasAhead_[static_cast<std::size_t>(node)] = 0;
  } else {
    v = s.at(t_, *stimulusRun_);
  }
  // A formula node (kind 9) whose expression is invalid sits at half of VDD.
  if (x.kind == 9 && !s.expression().valid()) return tech_.vdd / 2;
  if (x.kind == 8 && v.released) {
    // The node keeps its present voltage. Phase B switches it back to kind 8 once the PWL code at
    // the current time is no longer a release.
    x.kind = 4;  // floats until a driven step comes
    return x.V;
  }
  return v.volts;
}

// When the node crossed thr during the step just taken. The fixed
// integrator keeps the step's start time; the accurate one interpolates
// between the two voltages: a free node's new voltage stands for the end of
// the step, a driven node's for its start.
double SimulationEngine::crossingTime(int node, double thr) const {
  // t_ has not yet advanced when measure calls this. Example: a free node going from 0.4 V to 0.8
  // V through 0.6 V with t_ = 10 ps and dt = 1 ps gives f = 0.5 and 10.5 ps; a driven node with
  // the same voltages gives 9.5 ps.
  if (settings.integrator == Integrator::Fixed) return t_;
  const NodeState& x = s_[static_cast<std::size_t>(node)];
  const double base = x.kind >= 5 ? t_ - dt_ : t_;
  const double dv = x.V - x.Vh1;
  // A node that did not move gets f = 1, the end of the step.
  const double f = dv != 0 ? std::clamp((thr - x.Vh1) / dv, 0.0, 1.0) : 1.0;
  return base + dt_ * f;
}

namespace {
// the first counted value sets both extremes
void track(double v, double& mx, double& mn) {
  if (mx == SimulationResults::kSentinel && mn == -SimulationResults::kSentinel) {
    mx = mn = v;
    return;
  }
  if (v > mx) mx = v;
  if (v < mn) mn = v;
}
}  // namespace

void SimulationEngine::measure(int node) {
  const NodeState& x = s_[static_cast<std::size_t>(node)];
  // measure runs in phase B before the history shift, so Vh is the previous step's voltage and V
  // this step's. A rising edge needs Vh <= thr < V and a falling edge Vh > thr >= V, so a voltage
  // sitting on the threshold counts once.
  const double V = x.V, Vh = x.Vh1;
  if (settings.mode == kModeEye && node == startNode) {
    // an edge of the synchronising input starts the next sweep
    const double thr = delayThreshold_;
    // step_ jumps to one plot period, so this step counts as plotted and the sweep starts over.
    // The run's length is kept by stepsRun_.
    if ((Vh <= thr && thr < V) || (Vh > thr && thr >= V)) step_ = plotDecimation_;
  }
  // Values before the settle time feed no averages or extremes.
  const bool counted = t_ >= settings.settle;
  if (node == frequencyNode) {
    if (settings.minMax && counted) {
      results.sumV += V;
      ++results.countV;
      const double mx = results.maxV, mn = results.minV;
      track(V, results.maxV, results.minV);
      // A time changes only when its extreme changed, so ties keep the earlier time.
      if (results.maxV != mx) results.maxVTime = t_;
      if (results.minV != mn) results.minVTime = t_;
    }
    if (settings.checkFreq || settings.mode == kModeFrequency) {
      const double thr = settings.trigger;
      // Only rising crossings after t = 0 count. Crossings at 2.0 and 2.5 ns give 2 GHz, shown as
      // GHz because it is above 1e8 Hz.
      if (Vh <= thr && thr < V && t_ > 0) {
        const double tc = crossingTime(node, thr);
        if (tc >= settings.settle) {
          // The first crossing only sets the reference. A crossing at or before the previous one
          // is skipped, which avoids a zero or negative period.
          if (freqSeen_ && tc > tFreq_) {
            results.frequency = 1 / (tc - tFreq_);
            const double f = results.frequency;
            sv_.status.write(StatusMessage::Info,
                             f > 1e8 ? "F=" + F(f / 1e9, 5, 3) + "GHz" : "F=" + F(f / 1e6, 5, 3) + "MHz");
            if (observer_) observer_->frequencyMeasured(tFreq_, tc, f);
          }
          freqSeen_ = true;
          tFreq_ = tc;
        }
      }
    }
  }
  // Delays need distinct start and stop nodes of 2 or above, and they are not measured in
  // voltage-current mode. Edge timing runs only in voltage-time mode, while the start and stop
  // extremes (used later for the gain) are tracked in the other modes too.
  if (settings.mode != kModeVoltageCurrent && settings.checkDelayAndIdd && startNode >= 2 && stopNode >= 2 &&
      startNode != stopNode && (node == startNode || node == stopNode)) {
    const double thr = delayThreshold_;
    const bool rising = Vh <= thr && thr < V, falling = Vh > thr && thr >= V;
    if (settings.mode == kModeVoltageTime && (rising || falling)) {
      const double tc = crossingTime(node, thr);
      if (tc >= settings.settle) {
        // Each start edge re-arms and replaces the start time, so a delay is taken from the latest
        // start edge. Start at 1.00 ns and stop rising at 1.08 ns gives riseDelay 0.08 ns. The
        // stop edge then becomes the new start time.
        if (node == startNode) {
          tStart_ = tc;
          delayArmed_ = true;
          if (observer_) observer_->delayStart(tc);
        } else if (delayArmed_) {
          delayArmed_ = false;
          if (rising) results.riseDelay = tc - tStart_, results.hasRise = true;
          else results.fallDelay = tc - tStart_, results.hasFall = true;
          if (observer_) observer_->delayMeasured(tStart_, tc, rising);
          tStart_ = tc;
        }
      }
    }
    if (counted) {
      if (node == startNode) track(V, results.startMax, results.startMin);
      else track(V, results.stopMax, results.stopMin);
    }
  }
}

int SimulationEngine::BusValue(const std::vector<int>& members) const {
  int v = 0;
  const double half = tech_.vdd / 2;
  // Bit i is set when member i is above half of VDD, so members a, b, c with a and c high give 5.
  // Only the first 31 members count, which keeps the shift inside a positive int. Nodes 0 and 1
  // and nodes out of range read as 0.
  for (std::size_t i = 0; i < members.size() && i < 31; ++i) {
    const int n = members[i];
    if (n >= 2 && n < static_cast<int>(s_.size()) && s_[static_cast<std::size_t>(n)].V > half) v |= 1 << i;
  }
  return v;
}

double SimulationEngine::watchedCurrent() {
  const WatchedElement& w = settings.watched;
  switch (w.kind) {
    case WatchedElement::Nmos:
    case WatchedElement::Pmos: {
      const Polarity p = w.kind == WatchedElement::Nmos ? Polarity::N : Polarity::P;
      // Devices are numbered from 1, and an index outside 1..count gives 0.
      if (w.index < 1 || w.index > c_.deviceCount(p)) return 0;
      return std::fabs(DeviceCurrent(p, w.index, true));
    }
    case WatchedElement::Resistor:
      // The watched index is an R/L/C number, so it is looked up among the kept passives. One
      // dropped by buildPassives gives 0.
      for (std::size_t k = 0; k < passives_.size(); ++k)
        if (passives_[k].rlc == w.index) return std::fabs(ResistorCurrent(static_cast<int>(k)));
      return 0;
    case WatchedElement::None: break;
  }
  return 0;
}

// The nodes whose increment reached the limit move through the step in
// substeps, each a linearised implicit update of the node against its own
// conductance, while the other free nodes hold their voltage and the driven
// ones move from their value at the start of the step to the next.
void SimulationEngine::integrateFast() {
  double worst = 0;
  for (double d : fastStep_) worst = std::max(worst, std::fabs(d));
  // The largest phase-A increment sets the substep count, e.g. 0.05 V gives 3 substeps of dt/3.
  const int m = std::clamp(static_cast<int>(std::ceil(worst / kSubstepVolts)), 1, kMaxSubsteps);
  const double h = dt_ / m;
  // driven nodes: their value one step on, kept for the next step
  std::vector<Ramp>& ramps = ramps_;
  ramps.clear();
  for (int n : drivenNodes_) {
    NodeState& x = s_[static_cast<std::size_t>(n)];
    if (x.kind < 5) continue;  // released: floats
    const std::size_t i = static_cast<std::size_t>(n);
    // The value one step on is computed at most once per step. driven() takes it at the next step
    // instead of evaluating the source again.
    if (!hasAhead_[i]) {
      ahead_[i] = sources_[i].at(t_ + dt_, *stimulusRun_);
      hasAhead_[i] = 1;
    }
    if (x.kind == 9 && !sources_[i].expression().valid()) continue;
    // A driven node that stays put or is released at the next time needs no ramp.
    if (ahead_[i].released || ahead_[i].volts == x.V) continue;
    ramps.push_back({n, x.V, ahead_[i].volts});
  }
  std::vector<std::uint8_t>& limited = limitedFlags_;
  limited.assign(fast_.size(), 0);
  fastSlope_.assign(fast_.size(), 0.0);
  substep_ = true;
  // a moving driven node stands at the middle of each substep: the currents
  // of a substep see the input as it is halfway through it, not as it was
  // at its start (which would delay every response by half a substep)
  const bool reuse = reusePhaseA_ && ramps.empty();
  for (int j = 0; j < m; ++j) {
    for (const Ramp& r : ramps)
      s_[static_cast<std::size_t>(r.node)].V = r.from + (r.to - r.from) * (j + 0.5) / m;
    for (std::size_t i = 0; i < fast_.size(); ++i) {
      NodeState& x = s_[static_cast<std::size_t>(fast_[i])];
      const double v = x.V;
      const double I = j == 0 && reuse ? phaseACurrent_[static_cast<std::size_t>(fast_[i])] : NodeCurrent(fast_[i]);
      // the node's own conductance, once per step: it only keeps the substeps stable
      if (j == 0) {
        x.V = v + kSlopeProbe;
        const double I2 = NodeCurrent(fast_[i]);
        x.V = v;
        // The slope comes from a finite difference, raising the node by kSlopeProbe; a negative
        // slope is clamped to 0, so the denominator below never drops under C.
        fastSlope_[i] = std::max(0.0, (I2 - I) / kSlopeProbe);
      }
      const double g = fastSlope_[i];
      // A backward-Euler update linearised against the node's own conductance. With g = 0 it is
      // the explicit -I·h/C. With C = 1e-15 F, h = 0.1 ps and g = 0.01 S, g·h equals C and the
      // step is halved.
      double d = -I * h / (x.capacitance + g * h);
      if (!std::isfinite(d)) d = 0;
      if (std::fabs(d) > kStepLimit) {
        d = std::clamp(d, -kStepLimit, kStepLimit);
        // The flag stays set for the rest of the step, so a node counts at most once in
        // limitedUpdates, however many of its substeps were clamped.
        limited[i] = 1;
      }
      // All increments of a substep are computed before any is applied, so every fast node sees
      // the same voltages whatever its order in fast_.
      fastStep_[i] = d;
    }
    for (std::size_t i = 0; i < fast_.size(); ++i) s_[static_cast<std::size_t>(fast_[i])].V += fastStep_[i];
  }
  substep_ = false;
  // Driven nodes go back to their start value, which matches crossingTime's reading that a driven
  // node's voltage stands for the start of the step.
  for (const Ramp& r : ramps) s_[static_cast<std::size_t>(r.node)].V = r.from;
  for (std::uint8_t l : limited) results.limitedUpdates += l;
}

void SimulationEngine::SimulationStep() {
  // Preparation runs again whenever the node count changed or no run has prepared the state;
  // subnormals are flushed only for this one step.
  if (s_.size() != c_.nodes.size() || !prepared_) prepareRun();
  FlushDenormals ftz;
  step();
}

void SimulationEngine::step() {
  const double dt = dt_;
  idd_ = iddh_ = iss_ = 0;
  // Loops run from node 2, so ground and node 1 never move in a step.
  const int N = static_cast<int>(s_.size()) - 1;
  const bool accurate = settings.integrator == Integrator::Accurate;
  // The floating-gate charge updates every 0.5 ns of simulated time, e.g. every 500th step at a 1
  // ps step.
  fgStep_ = fgInterval_ > 0 && step_ % fgInterval_ == 0;
  watched_ = settings.mode == kModeVoltageCurrent ? watchedCurrent() : 0;
  fast_.clear();
  fastStep_.clear();
  bool drivenMoved = false;
  if (phaseACurrent_.size() != s_.size()) phaseACurrent_.assign(s_.size(), 0.0);
  // phase A: driven nodes take their value at once, free nodes an increment
  for (int n = 2; n <= N; ++n) {
    NodeState& x = s_[static_cast<std::size_t>(n)];
    switch (x.kind) {
      // Kinds 0 and 1 add their absolute current to idd_ and iddh_, which finalMeasurements
      // multiplies by VDD and the high supply. Kind 2 is summed only in voltage-current mode.
      case 0: idd_ += std::fabs(NodeCurrent(n)); break;
      case 1: iddh_ += std::fabs(NodeCurrent(n)); break;
      case 2:
        if (settings.mode == kModeVoltageCurrent) iss_ += std::fabs(NodeCurrent(n));
        break;
      case 3: case 4: {
        const double I = NodeCurrent(n);
        phaseACurrent_[static_cast<std::size_t>(n)] = I;
        // For example, 10 µA leaving a 10 fF node at a 1 ps step gives -1 mV.
        const double raw = -I * dt / x.capacitance;
        ++results.nodeUpdates;
        // The fixed integrator clamps to ±kStepLimit and counts the clamped updates. The largest
        // finite raw value sets the step advice in finalMeasurements.
        if (!accurate) {
          if (std::fabs(raw) > kStepLimit) {
            ++results.limitedUpdates;
            if (std::isfinite(raw)) maxLimitedRaw_ = std::max(maxLimitedRaw_, std::fabs(raw));
          }
          x.dV0 = std::clamp(raw, -kStepLimit, kStepLimit);
        } else if (x.fast ? std::fabs(raw) >= kFastExit : std::fabs(raw) > kFastEntry) {
          x.fast = true;
          x.dV0 = std::clamp(raw, -kStepLimit, kStepLimit);
          fast_.push_back(n);
          fastStep_.push_back(raw);
        } else {
          // leaving the substeps: the smoothing goes on at the node's present rate
          if (x.fast) x.dV1 = x.dV2 = raw;
          x.fast = false;
          x.dV0 = raw;
        }
        break;
      }
      // Kinds 5 to 9, and any other kind, take their stimulus value directly.
      default: {
        const double v = driven(n);
        if (v != x.V) drivenMoved = true;
        x.V = v;
      }
        break;
    }
  }
  // a free node on a device of a driven node that moves within the step
  // follows it in substeps too: its increment at the start of the step
  // does not know of the edge yet
  if (accurate && !drivenNodes_.empty()) {
    for (int d : drivenNodes_) {
      NodeState& x = s_[static_cast<std::size_t>(d)];
      const std::size_t i = static_cast<std::size_t>(d);
      if (x.kind < 5) continue;
      if (!hasAhead_[i]) {
        ahead_[i] = sources_[i].at(t_ + dt_, *stimulusRun_);
        hasAhead_[i] = 1;
      }
      if (ahead_[i].released || !(std::fabs(ahead_[i].volts - x.V) > kFastEntry)) continue;
      auto follow = [&](int n) {
        if (n < 2 || n > N) return;
        NodeState& y = s_[static_cast<std::size_t>(n)];
        if ((y.kind != 3 && y.kind != 4) || y.fast) return;
        y.fast = true;
        fast_.push_back(n);
        fastStep_.push_back(y.dV0);
      };
      for (auto list : {c_.gateBulkDevices(d), c_.terminalDevices(d)})
        for (const DeviceRef& r : list) {
          const MosDevice& m = c_.table(r.polarity)[static_cast<std::size_t>(r.index)];
          follow(m.nodeA);
          follow(m.nodeB);
        }
    }
  }
  // the first substep sees the voltages phase A saw when no driven node
  // moved and nothing reads the history or the substep state: its currents
  // are phase A's
  reusePhaseA_ = !drivenMoved && passives_.empty() && !settings.couplings && !floatingGates_;
  if (!fast_.empty()) integrateFast();
  // phase B: smoothing, measurements, history
  for (int n = 2; n <= N; ++n) {
    NodeState& x = s_[static_cast<std::size_t>(n)];
    if (x.kind == 3 || x.kind == 4) {
      // A node not in substeps moves by a 1-2-1 weighting of its new increment and its last two
      // actual moves, e.g. dV0 = 4 mV, dV1 = 2 mV, dV2 = 0 gives 2 mV. Nodes in substeps have
      // already moved.
      if (!x.fast) x.V += (x.dV0 + 2 * x.dV1 + x.dV2) / 4;
      if (x.kind == 4) {
        const int code = sources_[static_cast<std::size_t>(n)].pwlCodeAt(t_);
        // A released node returns to driven once its PWL code at this time is no longer a release.
        if (code != kPwlRelease) x.kind = 8, x.fast = false;
      }
    }
    if (n == frequencyNode || n == startNode || n == stopNode) measure(n);
  }
  // Vplot changes only on plotted steps and only for nodes whose visible flag is 2.
  const bool plotted = step_ % plotDecimation_ == 0;
  // Per-node extremes need arrays sized to the node count (runTransient sizes them) and a time
  // past the settle time; NaN marks a node not seen yet.
  const bool extremes = settings.nodeExtremes && t_ >= settings.settle && results.nodeMin.size() == s_.size();
  for (std::size_t n = 0; n < s_.size(); ++n) {
    NodeState& x = s_[n];
    x.dV2 = x.dV1;
    // dV1 becomes the move actually taken, after smoothing or substeps, so the next smoothing
    // weighs real moves rather than raw increments.
    x.dV1 = x.V - x.Vh1;
    x.Vh3 = x.Vh2;
    x.Vh2 = x.Vh1;
    x.Vh1 = x.V;
    if (plotted && c_.nodes[n].visible == 2) x.Vplot = x.V;
    if (extremes) {
      double& mn = results.nodeMin[n];
      double& mx = results.nodeMax[n];
      if (std::isnan(mn) || x.V < mn) mn = x.V;
      if (std::isnan(mx) || x.V > mx) mx = x.V;
    }
  }
  // This step's inductor currents become the base for the next step's flux.
  for (Passive& p : passives_) p.prev1 = p.i1, p.prev2 = p.i2;
  if (dump_ && step_ % dumpEvery_ == 0) writeDumpLine();
  if (t_ >= settings.settle) {
    sumIdd_ += idd_;
    sumIddh_ += iddh_;
    sumWatched_ += watched_;
    ++stepsCounted_;
    // Averages count every step after the settle time, but peaks are recorded only after tsim/20
    // (0.5 ns of a 10 ns run), which skips the start-up.
    if (t_ > settings.tsim / 20) {
      if (idd_ > results.maxIdd) results.maxIdd = idd_, results.maxIddTime = t_;
      if (iss_ > results.maxIss) results.maxIss = iss_, results.maxIssTime = t_;
      if (watched_ > results.maxWatched) results.maxWatched = watched_, results.maxWatchedTime = t_;
    }
  }
  ++stepsRun_;
  ++step_;
  // Time advances last, so the whole step used its start time.
  t_ += dt;
  if (k_ < 1) k_ = std::min(1.0, t_ / 1e-9);
  // The recorder sees the state with the time already advanced.
  if (recorder_) recorder_->offer(t_, s_);
}

bool SimulationEngine::DcRelaxation(bool sweeping, int column) {
  const int N = static_cast<int>(s_.size()) - 1;
  // Without a valid range (sweepTo above sweepFrom), the sweep runs from 0 to VDD.
  const double lo = settings.sweepTo > settings.sweepFrom ? settings.sweepFrom : 0.0;
  const double hi = settings.sweepTo > settings.sweepFrom ? settings.sweepTo : tech_.vdd;
  if (startNode >= 2 && startNode <= N) {
    NodeState& x = s_[static_cast<std::size_t>(startNode)];
    // For example, a 0 to 1.2 V sweep with 120 points places column 30 at 0.3 V. Outside a sweep
    // the input sits at the low end.
    x.V = sweeping ? lo + column * (hi - lo) / std::max(1, settings.dcPoints) : lo;
    if (sweeping && column % 16 == 0)
      sv_.status.progress(StatusMessage::Main,
                          "Running DC simulation at " + c_.nodes[static_cast<std::size_t>(startNode)].name + "=" +
                              F(x.V, 5, 3));
  }
  for (NodeState& x : s_) x.Vh1 = x.Vh2 = x.Vh3 = x.V;
  bool converged = false;
  // A sweep point relaxes for up to 1500 rounds until every free node's increment is below
  // dcPrecision; a call outside a sweep does one round and reports convergence only for that
  // round.
  const int rounds = sweeping ? 1500 : 1;
  for (int r = 0; r < rounds && !converged; ++r) {
    converged = true;
    for (int n = 2; n <= N; ++n) {
      NodeState& x = s_[static_cast<std::size_t>(n)];
      if (x.kind != 3 || n == startNode) continue;
      x.dV0 = -NodeCurrent(n) * dt_ / x.capacitance;
      // The negated test also treats a NaN increment as not converged.
      if (!(std::fabs(x.dV0) < settings.dcPrecision)) converged = false;
    }
    // All increments are computed before any is applied, and a converged sweep point stops before
    // moving anything.
    if (converged && sweeping) break;
    for (int n = 2; n <= N; ++n) {
      NodeState& x = s_[static_cast<std::size_t>(n)];
      if (x.kind != 3 || n == startNode) continue;
      const double d = std::clamp(x.dV0, -kStepLimit, kStepLimit);
      x.V += (d + 2 * x.dV1 + x.dV2) / 4;
    }
    for (NodeState& x : s_) {
      x.dV2 = x.dV1;
      x.dV1 = x.V - x.Vh1;
      x.Vh3 = x.Vh2;
      x.Vh2 = x.Vh1;
      x.Vh1 = x.V;
    }
  }
  return converged;
}

void SimulationEngine::openDump() {
  // On an empty path or an open failure, dump_ stays empty, so step() writes no lines; the file is
  // committed at the end of runTransient.
  dump_.reset();
  if (settings.dumpPath.empty()) return;
  auto w = std::make_unique<SafeFileWriter>();
  if (!w->open(settings.dumpPath)) {
    sv_.status.write(StatusMessage::Main, w->errorText());
    return;
  }
  dump_ = std::move(w);
  auto line = [&](const std::string& s) { dump_->line(s); };
  line("* Quillmere 3, simulation of \"" + db_.fileName + "\" ");
  line("* generated on " + sv_.clock.shortDate() + ", " + sv_.clock.longTime());
  line("TimeUnit=" + F(settings.dumpIntervalNs, 5, 3));
  const std::string stopName =
      stopNode >= 2 && stopNode <= c_.highestNode() ? c_.nodes[static_cast<std::size_t>(stopNode)].name : "";
  line("Time(ns)     IDD(mA)  " + stopName + "(V)");
}

void SimulationEngine::writeDumpLine() {
  const double v = stopNode >= 0 && stopNode < static_cast<int>(s_.size()) ? s_[static_cast<std::size_t>(stopNode)].V : 0;
  // Each line holds the time in ns, IDD in mA and the stop node's voltage, with \r\n line ends.
  const std::string s = F(t_ * 1e9, 10, 3) + " " + F(idd_ * 1e3, 10, 6) + " " + F(v, 10, 3) + "\r\n";
  dump_->write(s);
}

void SimulationEngine::finalMeasurements(long stepsRun) {
  if (stepsRun > 0) {
    results.avgIdd = sumIdd_ / static_cast<double>(stepsRun);
    results.avgIddh = sumIddh_ / static_cast<double>(stepsRun);
  }
  // Power in mW: for example, 0.2 mA at 1.2 V gives 0.24 mW, shown as mW. Below 1e-5 mW it is
  // shown in nW, and below 0.1 mW in µW.
  const double p = (results.avgIdd * tech_.vdd + results.avgIddh * tech_.vddHigh) * 1000;
  results.powerMw = p;
  if (p < 1e-5) results.powerText = "P=" + F(p * 1e6, 1, 0) + "nW";
  else if (p < 0.1) results.powerText = "P=" + F(p * 1000, 1, 3) + "\xB5W";
  else results.powerText = "P=" + F(p, 1, 3) + "mW";
  if (stopNode >= 0 && stopNode < static_cast<int>(s_.size()))
    results.finalStopVoltage = s_[static_cast<std::size_t>(stopNode)].V;
  results.resistorPowerText.clear();
  if (settings.mode == kModeVoltageCurrent && settings.watched.kind == WatchedElement::Resistor && stepsRun > 0) {
    double r = 0;
    for (const Passive& x : passives_)
      if (x.rlc == settings.watched.index && x.kind == kRlcResistor) r = x.value;
    // The average of the absolute resistor current, with power I²R in mW.
    results.resistorCurrent = sumWatched_ / static_cast<double>(stepsRun);
    results.resistorPowerMw = results.resistorCurrent * results.resistorCurrent * r * 1000;
    // no efficiency without a supply power to compare with
    if (p > 0) results.resistorPowerText = "Peff=" + F(100 * results.resistorPowerMw / p, 3, 1) + "%";
  }
  results.hasGain = false;
  if (settings.checkGainAndIss && (settings.mode == kModeFrequency || settings.mode == kModeEye)) {
    // trackers still at their sentinels saw nothing: no gain from them
    const bool seen = results.startMax != SimulationResults::kSentinel &&
                      results.startMin != -SimulationResults::kSentinel &&
                      results.stopMax != SimulationResults::kSentinel && results.stopMin != -SimulationResults::kSentinel;
    const double in = results.startMax - results.startMin, out = results.stopMax - results.stopMin;
    if (seen && in > 0 && out != 0) {
      results.hasGain = true;
      // For example, an input swing of 0.1 V and an output swing of 1.0 V give a gain of 10, that
      // is 20 dB.
      results.gain = std::fabs(out / in);
      sv_.status.write(StatusMessage::Info, "Gain :" + F(results.gain, 1, 3) + " (" +
                                                F(20 * std::log10(results.gain), 4, 1) + "dB)");
    } else {
      sv_.status.write(StatusMessage::Info, "Cannot compute the gain");
    }
  }
  if (settings.minMax && frequencyNode >= 0) {
    const double avg = results.countV ? results.sumV / static_cast<double>(results.countV) : 0;
    const double mx = results.maxV == SimulationResults::kSentinel ? 0 : results.maxV;
    // A minimum never set falls back to the maximum, so the reported swing is 0.
    const double mn = results.minV == -SimulationResults::kSentinel ? mx : results.minV;
    sv_.status.write(StatusMessage::Info, "dV=" + F(mx - mn, 1, 3) + "V, av=" +
                                              (results.countV ? F(avg, 4, 3) : std::string("0.0")) + "V");
  }
  results.limitMessage.clear();
  if (settings.integrator == Integrator::Fixed && results.limitedUpdates > 0) {
    // the largest step at which the worst increment would have stayed within the limit
    double advice = dt_ * kStepLimit / std::max(maxLimitedRaw_, kStepLimit) * 1e12;
    double nice = 1e-3;
    for (double decade = 1e-3; decade <= 1e3; decade *= 10)
      for (double m : {1.0, 2.0, 5.0})
        if (m * decade <= advice) nice = m * decade;
    results.limitMessage = "Step limited on " + F(100 * results.limitedShare(), 1, 1) +
                           " % of node updates: delays are overestimated; try a step of " +
                           trimmed(nice) + " ps";
  }
}

void SimulationEngine::prepareRun() {
  // A changed node count forces a reset with no dialog, so floating wells are then polarised.
  if (s_.size() != c_.nodes.size()) ResetSimulation(nullptr);
  dt_ = settings.dt > 0 ? settings.dt : tech_.timeStep;
  // Seeding here makes a run with the same seed repeat its stimulus noise and random sources.
  sv_.random.seed(settings.seed);
  stimulusRun_ = std::make_unique<StimulusRun>(sv_.random);
  stimulusRun_->inputNoise = settings.inputNoise;
  stimulusRun_->inputNoiseRms = settings.inputNoiseRms;
  stimulusRun_->reset();
  buildSources();
  int lastFormula = 0;
  for (std::size_t n = 2; n < sources_.size(); ++n) {
    sources_[n].reset(sv_.random);
    if (c_.nodes[n].kind == 9) lastFormula = static_cast<int>(n);
  }
  if (lastFormula)
    sv_.status.write(StatusMessage::Info, sources_[static_cast<std::size_t>(lastFormula)].expression().message());
  // With input noise, the start node is disabled, so no delay or eye synchronisation uses it.
  if (settings.inputNoise) startNode = -1;
  sv_.status.write(StatusMessage::Info, "Temperature " + F(tech_.temperature, 3, 1) + "\xB0" "C");
  prepareDevices();
  models.clearCharges();
  delayArmed_ = false;
  freqSeen_ = false;
  // Every node leaves substeps at the start of a run.
  for (NodeState& x : s_) x.fast = false;
  prepared_ = true;
}

void SimulationEngine::prepareDevices() {
  models.UpdateDerivedParameters();
  preparedN_.assign(c_.nmos.size(), PreparedMos{});
  preparedP_.assign(c_.pmos.size(), PreparedMos{});
  level1N_.assign(c_.nmos.size(), Level1Prepared{});
  level1P_.assign(c_.pmos.size(), Level1Prepared{});
  // Device tables start at index 1, and entry 0 stays default.
  for (std::size_t i = 1; i < c_.nmos.size(); ++i) {
    const MosDevice& d = c_.nmos[i];
    preparedN_[i] = models.prepare(Polarity::N, d.variant, d.effectiveLength, d.widthMetres);
    // Level 1 takes the drawn integer width and length
    level1N_[i] = models.prepareLevel1(Polarity::N, d.variant, d.length, d.width);
  }
  for (std::size_t i = 1; i < c_.pmos.size(); ++i) {
    const MosDevice& d = c_.pmos[i];
    preparedP_[i] = models.prepare(Polarity::P, d.variant, d.effectiveLength, d.widthMetres);
    level1P_[i] = models.prepareLevel1(Polarity::P, d.variant, d.length, d.width);
  }
  terminals_.clear();
  terminalStart_.assign(c_.nodes.size() + 1, 0);
  // terminalStart_ gives each node the range [start[n], start[n+1]) in terminals_, listing only
  // devices whose channel touches the node. The extra final entry closes the last node's range.
  for (std::size_t n = 0; n < c_.nodes.size(); ++n) {
    terminalStart_[n] = static_cast<std::int32_t>(terminals_.size());
    const int node = static_cast<int>(n);
    for (const DeviceRef& r : c_.terminalDevices(node)) {
      const MosDevice& d = c_.table(r.polarity)[static_cast<std::size_t>(r.index)];
      if (d.nodeB != node && d.nodeA != node) continue;
      const std::size_t i = static_cast<std::size_t>(r.index);
      const bool isN = r.polarity == Polarity::N;
      // At the B end the current is taken towards A, which is the current leaving B, as
      // NodeCurrent expects. The pointers aim into the vectors assigned just above.
      terminals_.push_back({isN ? &level1N_[i] : &level1P_[i], isN ? &preparedN_[i] : &preparedP_[i], d.nodeA, d.nodeB,
                            d.gate, d.bulk, r.index, r.polarity, d.nodeB == node, d.floatingGateBox > 0});
    }
  }
  terminalStart_[c_.nodes.size()] = static_cast<std::int32_t>(terminals_.size());
  floatingGates_ = false;
  // Any floating gate disables the reuse of phase-A currents in step().
  for (const Terminal& t : terminals_) floatingGates_ = floatingGates_ || t.floatingGate;
  phaseACurrent_.assign(s_.size(), 0.0);
}

bool SimulationEngine::RunSimulation(SimulationObserver* observer) {
  return settings.mode == kModeStatic ? runDcSweep(observer) : runTransient(observer);
}

bool SimulationEngine::runDcSweep(SimulationObserver* observer) {
  if (cancelled_) return false;
  if (!(tech_.vdd > 0)) {
    failure_ = "VDD must be above 0 V";
    sv_.status.write(StatusMessage::Main, "Simulation refused: VDD must be above 0 V");
    return false;
  }
  FlushDenormals ftz;
  stop_ = false;
  failure_.clear();
  running_ = true;
  observer_ = observer;
  // The warm-up runs 2000 single relaxation rounds with k_ rising as (i+1)/1000, so full currents
  // are reached at round 999.
  prepareRun();
  const int N = static_cast<int>(s_.size()) - 1;
  const bool nodesSet = startNode >= 2 && startNode <= N && stopNode >= 2 && stopNode <= N;
  const std::string xn = nodesSet ? c_.nodes[static_cast<std::size_t>(startNode)].name : "";
  const std::string yn = nodesSet ? c_.nodes[static_cast<std::size_t>(stopNode)].name : "";
  const std::string done = "DC analysis complete for " + xn + " versus " + yn + " using MOS Model " + modelName();
  // Without valid start and stop nodes, completion is reported and the result is true without any
  // sweep.
  if (!nodesSet) {
    sv_.status.write(StatusMessage::Main, done);
    running_ = false;
    observer_ = nullptr;
    return true;
  }
  // With hysteresis, each run reverses the direction of the previous one.
  const bool backward = settings.hysteresis && dcBackward_;
  if (settings.hysteresis) dcBackward_ = !dcBackward_;
  k_ = 0;
  for (int i = 0; i < 2000 && !stop_; ++i) {
    DcRelaxation(false, 0);
    if (k_ < 1) k_ = (i + 1) / 1000.0;
  }
  k_ = 1;
  results.dcUnconverged = 0;
  double prevY = 0;
  bool crossed = false;
  for (int i = 0; i <= settings.dcPoints && !stop_; ++i) {
    const int col = backward ? settings.dcPoints - i : i;
    const bool ok = DcRelaxation(true, col);
    if (!ok) ++results.dcUnconverged;
    const double vx = voltage(startNode), vy = voltage(stopNode);
    if (observer) observer->dcPoint(vx, vy, ok);
    // The first pair of points whose outputs lie on opposite sides of the threshold sets the
    // switching voltage. Outputs 0.9 V then 0.3 V around 0.6 V give a negative product, so this
    // point's input voltage is taken.
    if (i > 0 && !crossed && (prevY - delayThreshold_) * (vy - delayThreshold_) <= 0 && prevY != vy) {
      results.switchingVoltage = vx;
      crossed = true;
    }
    prevY = vy;
    sv_.status.pump();
    if (sv_.status.stopRequested()) stop_ = true;
  }
  sv_.status.write(StatusMessage::Main, done);
  running_ = false;
  observer_ = nullptr;
  return !stop_;
}

bool SimulationEngine::runTransient(SimulationObserver* observer) {
  if (cancelled_) return false;
  if (!(tech_.vdd > 0)) {
    failure_ = "VDD must be above 0 V";
    sv_.status.write(StatusMessage::Main, "Simulation refused: VDD must be above 0 V");
    return false;
  }
  // dt is worked out as prepareRun does, so the step-count check matches the step actually used.
  const double dt = settings.dt > 0 ? settings.dt : tech_.timeStep;
  if (settings.tsim > kMaxSimulationLength) {
    settings.tsim = kMaxSimulationLength;
    sv_.status.write(StatusMessage::Info, "Simulation length capped at 10000 ns");
  }
  if (const std::string why = stepCountProblem(settings.tsim, dt); !why.empty()) {
    failure_ = why;
    sv_.status.write(StatusMessage::Main, "Simulation refused: " + why);
    return false;
  }
  FlushDenormals ftz;
  stop_ = false;
  failure_.clear();
  running_ = true;
  observer_ = observer;
  const std::int64_t wallStart = sv_.clock.milliseconds();
  prepareRun();
  const int nCount = c_.deviceCount(Polarity::N), pCount = c_.deviceCount(Polarity::P);

  totalSteps_ = std::max<long>(0, std::lround(settings.tsim / dt_));
  // For example, a 10 ns run at 1 ps has 10000 steps, and a plot width of 500 plots every 20th
  // step; eye mode sizes this by the eye length instead.
  plotDecimation_ = std::max<long>(1, std::lround(double(totalSteps_) / std::max(1, settings.plotWidth)));
  fgInterval_ = std::max<long>(1, std::lround(0.5e-9 / dt_));
  dumpEvery_ = std::max<long>(1, std::lround(settings.dumpIntervalNs * 1e-9 / dt_));
  if (settings.mode == kModeEye)
    plotDecimation_ = std::max<long>(1, std::lround(double(std::lround(settings.eyeLength / dt_)) /
                                                    std::max(1, settings.plotWidth)));
  sumIdd_ = sumIddh_ = sumWatched_ = 0;
  stepsRun_ = stepsCounted_ = 0;
  maxLimitedRaw_ = 0;
  results.nodeUpdates = results.limitedUpdates = 0;
  results.maxIdd = results.maxIss = results.maxWatched = 0;
  if (settings.nodeExtremes && results.nodeMin.size() != s_.size()) {
    results.nodeMin.assign(s_.size(), std::numeric_limits<double>::quiet_NaN());
    results.nodeMax.assign(s_.size(), std::numeric_limits<double>::quiet_NaN());
  }
  // Time continues from the previous run's end; only a stopped run resets it to 0.
  const double runStart = t_;
  runStart_ = t_;
  if (settings.dump) openDump();
  if (recorder_) recorder_->offer(t_, s_);
  step_ = 0;
  bool pauseShown = false;
  // the run's own count ends it: the eye diagram moves step_ back to the
  // start of a sweep at every edge of its synchronising input
  while (stepsRun_ < totalSteps_ && !stop_) {
    // While paused, the loop takes no step and only lets the observer or the status pump run; the
    // pause message shows once per pause.
    if (paused_) {
      if (!pauseShown) sv_.status.write(StatusMessage::Main, "Pause simulation at time " + F(t_ * 1e9, 5, 3) + " ns");
      pauseShown = true;
      if (observer) observer->paused(t_);
      else sv_.status.pump();
      if (sv_.status.stopRequested()) stop_ = true;
      continue;
    }
    pauseShown = false;
    step();
    if (observer && step_ % plotDecimation_ == 0) observer->plotted(t_);
    // Progress and stop requests are checked every 512 steps.
    if (stepsRun_ % 512 == 0) {
      sv_.status.progress(StatusMessage::Main, "t=" + F(t_ * 1e9, 5, 2) + " ns");
      if (sv_.status.stopRequested()) stop_ = true;
    }
  }
  if (dump_) {
    if (!dump_->commit()) sv_.status.write(StatusMessage::Main, dump_->errorText());
    dump_.reset();
  }
  // a released sequence drives again from the next run on
  for (std::size_t n = 2; n < s_.size() && n < c_.nodes.size(); ++n)
    if (s_[n].kind == 4 && c_.nodes[n].kind == 8) s_[n].kind = 8, s_[n].fast = false;
  running_ = false;
  observer_ = nullptr;
  paused_ = false;
  // A failure takes precedence and keeps the time it reached, while a stop resets the time to 0;
  // neither produces final measurements.
  if (!failure_.empty()) {
    sv_.status.write(StatusMessage::Main, "Simulation stopped at time " + F(t_ * 1e9, 5, 2) + " ns: " + failure_);
    return false;
  }
  if (stop_) {
    sv_.status.write(StatusMessage::Main, "Simulation stopped at time " + F(t_ * 1e9, 5, 2) + " ns");
    t_ = 0;
    return false;
  }
  finalMeasurements(stepsCounted_);
  const std::int64_t elapsed = (sv_.clock.milliseconds() - wallStart) / 1000;
  sv_.status.write(StatusMessage::Main, F(settings.tsim * 1e9, 5, 2) + "ns simulation in " + std::to_string(elapsed) +
                                            "s, with MOS model " + modelName() + " with " + std::to_string(nCount) +
                                            " NMOS, " + std::to_string(pCount) + " pMOS");
  if (!results.limitMessage.empty()) sv_.status.write(StatusMessage::Info, results.limitMessage);
  // an eye run restarts its sweeps and keeps the time it reached
  if (settings.mode != kModeEye) t_ = runStart + settings.tsim;
  return true;
}

}  // namespace quill
