/*
 * Tests the simulation engine's transient, DC, eye and current modes, its observer callbacks, its
 * integrators and its input checks. Example loads the default rules, opens a layout, extracts it
 * at model level 1 and builds an engine over the result. OneNode builds one free node by hand,
 * tied through a 1 ohm resistor to node 1, which reset puts at VDD. Each test sets the start, stop
 * and frequency nodes and the settings, calls ResetSimulation and then RunSimulation, optionally
 * with an observer. It then checks the results, the status lines or node voltages. Later tests
 * compare integrators, threads and extraction ownership.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "sim/Engine.h"
#include "verify/CurrentCircuit.h"
#include "verify/Extract.h"

using namespace quill;

namespace {
struct Example {
  quill::testing::TestContext t;
  ExtractionOptions options;
  ExtractedCircuit circuit;
  std::unique_ptr<SimulationEngine> engine;

  explicit Example(const std::string& layout) {
    const std::string data = quill::testing::dataDir();
    loadRuleFile(t.ctx.tech, t.ctx.db.layers, data + "/default.rul", t.status, t.debug);
    openLayout(t.ctx, data + "/" + layout);
    options.model = MosModelLevel::Level1;
    ExtractResult r = extractCircuit(t.ctx.db, t.ctx.tech, options, circuit, t.ctx.services);
    EXPECT_TRUE(r.ok()) << r.message;
    engine = std::make_unique<SimulationEngine>(t.ctx.db, t.ctx.tech, circuit, t.ctx.services);
    engine->models.level = MosModelLevel::Level1;
  }
  // Linear search over nodes 0 to highestNode inclusive, returning the first index with that name
  // or -1. Nodes 0 and 1 exist before any addNode, so the named nodes the tests use sit at 2 or
  // above.
  int node(const std::string& name) {
    for (int i = 0; i <= circuit.highestNode(); ++i)
      if (circuit.nodes[static_cast<std::size_t>(i)].name == name) return i;
    return -1;
  }
};

// node 2 free, tied to the supply through a small resistor
struct OneNode {
  quill::testing::TestContext t;
  ExtractedCircuit circuit;
  std::unique_ptr<SimulationEngine> engine;
  explicit OneNode(double capacitance) {
    circuit.addNode("x");
    circuit.nodes[2].capacitance = capacitance;
    circuit.nodes[2].kind = 3;
    circuit.buildDeviceLists();
    // The resistor is given the value 1 and ends on nodes 1 and 2, so node 2 is pulled towards the
    // supply node.
    int r = t.ctx.db.addRlc(0, 0, 5, 0, kRlcResistor, "1", 1);
    t.ctx.db.rlc(r).value = 1;
    t.ctx.db.rlc(r).node1 = 1;
    t.ctx.db.rlc(r).node2 = 2;
    engine = std::make_unique<SimulationEngine>(t.ctx.db, t.ctx.tech, circuit, t.ctx.services);
    engine->settings.dt = 1e-11;
    // Reset at construction so tests can read the engine state, or run it, without another reset.
    engine->ResetSimulation();
  }
};
}  // namespace

TEST(Engine, AStronglyDrivenNodeRisesByTheLimitAfterSmoothingAndSoftStart) {
  OneNode x(1e-15);
  std::vector<double> v;
  x.engine->settings.integrator = Integrator::Fixed;
  x.engine->settings.tsim = 2e-11;  // only prepares the run
  x.engine->RunSimulation();
  for (int i = 0; i < 30; ++i) {
    // Records the change node 2 makes on each of 30 further single steps.
    const double before = x.engine->voltage(2);
    x.engine->SimulationStep();
    v.push_back(x.engine->voltage(2) - before);
  }
  // increments grow through the 1/4, 1/2, 1/4 taps towards the 0.1 V limit,
  // never past it: after the run's two steps (the first soft-started to
  // nothing, the second 0.025) come 0.0375, 0.05 ...
  EXPECT_NEAR(v[0], 0.0375, 1e-12);
  EXPECT_NEAR(v[1], 0.05, 1e-12);
  EXPECT_NEAR(v.back(), 0.1, 1e-3);
  for (std::size_t i = 1; i < v.size(); ++i) {  // 0.1 V away from the supply, still saturated
    EXPECT_LE(v[i], 0.1 + 1e-12);
    EXPECT_GE(v[i], v[i - 1] - 1e-12);
  }
  // the soft start: at t = 0 the factor is 0 and nothing moves
  OneNode y(1e-15);
  EXPECT_EQ(y.engine->softStart(), 0.0);
  y.engine->settings.tsim = 1e-11;
  y.engine->RunSimulation();
  EXPECT_EQ(y.engine->voltage(2), 0.0);
}

TEST(Engine, ZeroCapacitanceIsFlooredAtReset) {
  OneNode x(0);
  // Reset copies each node into the engine's own state and raises a zero capacitance to 1e-16 F
  // there.
  EXPECT_EQ(x.engine->state()[2].capacitance, 1e-16);
  EXPECT_EQ(x.circuit.nodes[2].capacitance, 0.0);  // the circuit stays as extracted
  EXPECT_EQ(x.engine->voltage(1), x.t.ctx.tech.vdd);
}

TEST(Engine, TheInverterSwingsRailToRailOppositeToItsInput) {
  Example e("inverter.msk");
  const int in = e.node("in"), out = e.node("out");
  ASSERT_GE(in, 2);
  ASSERT_GE(out, 2);
  SimulationEngine& s = *e.engine;
  // Delays are measured from in to out, and the frequency on out.
  s.startNode = in;
  s.stopNode = out;
  s.frequencyNode = out;
  s.settings.dt = 1e-12;
  s.settings.tsim = 6e-9;
  ASSERT_TRUE(s.ResetSimulation());
  double minOut = 10, maxOut = -10;
  double opposite = 0;
  int samples = 0;
  // Observer whose plotted callback runs f, so voltages are sampled at each plotted point.
  struct Watch : SimulationObserver {
    std::function<void()> f;
    void plotted(double) override { f(); }
  } w;
  const double vdd = e.t.ctx.tech.vdd;
  w.f = [&] {
    // Skips the first 2 ns so that settling from the all-zero start is not scored.
    if (s.time() < 2e-9) return;
    const double vi = s.voltage(in), vo = s.voltage(out);
    minOut = std::min(minOut, vo);
    maxOut = std::max(maxOut, vo);
    // Each sample taken with the input near a rail scores +1 if the output sits on the opposite
    // half of VDD and -1 otherwise. A share p of agreeing samples gives a mean of 2p-1, so the 0.8
    // bound below needs p above 0.9.
    if (vi > 0.9 * vdd) opposite += vo < 0.5 * vdd ? 1 : -1, ++samples;
    if (vi < 0.1 * vdd) opposite += vo > 0.5 * vdd ? 1 : -1, ++samples;
  };
  ASSERT_TRUE(s.RunSimulation(&w)) << e.t.status.text(0);
  EXPECT_LT(minOut, 0.1 * vdd);
  EXPECT_GT(maxOut, 0.9 * vdd);
  ASSERT_GT(samples, 10);
  EXPECT_GT(opposite / samples, 0.8);  // settled samples lie on the other side
  EXPECT_TRUE(s.results.hasRise || s.results.hasFall);
  EXPECT_GT(s.results.powerMw, 0);
  EXPECT_NE(e.t.status.text(0).find("ns simulation in "), std::string::npos);
  EXPECT_NE(e.t.status.text(0).find("with MOS model Level 1 with 1 NMOS, 1 pMOS"), std::string::npos);
  // a second run without reset goes on from the end time
  ASSERT_TRUE(s.RunSimulation());
  EXPECT_NEAR(s.time(), 12e-9, 1e-15);
  // The status line reports this run's own 6 ns, not the 12 ns total.
  EXPECT_EQ(e.t.status.text(0).substr(0, 7), " 6.00ns");
}

TEST(Engine, TheRingOscillatorOscillates) {
  Example e("ring5.msk");
  SimulationEngine& s = *e.engine;
  const int out = e.node("out");
  ASSERT_GE(out, 2);
  s.frequencyNode = out;
  // Periods are counted at crossings of half the supply.
  s.settings.trigger = e.t.ctx.tech.vdd / 2;
  s.settings.dt = 1e-12;
  s.settings.tsim = 6e-9;
  ASSERT_TRUE(s.ResetSimulation());
  ASSERT_TRUE(s.RunSimulation()) << e.t.status.text(0);
  // Accepts any frequency between 100 MHz and 200 GHz, with a swing above 80 % of VDD.
  EXPECT_GT(s.results.frequency, 1e8);
  EXPECT_LT(s.results.frequency, 2e11);
  EXPECT_NE(e.t.status.text(1).find("dV="), std::string::npos);
  EXPECT_GT(s.results.maxV - s.results.minV, 0.8 * e.t.ctx.tech.vdd);
}

TEST(Engine, ADcSweepOfTheInverterFindsItsSwitchingVoltage) {
  Example e("inverter.msk");
  SimulationEngine& s = *e.engine;
  s.startNode = e.node("in");
  s.stopNode = e.node("out");
  // Static mode sweeps the input over 100 points instead of stepping in time.
  s.settings.mode = kModeStatic;
  s.settings.dcPoints = 100;
  s.settings.dt = 1e-12;
  ASSERT_TRUE(s.ResetSimulation());
  ASSERT_TRUE(s.RunSimulation());
  const double vdd = e.t.ctx.tech.vdd;
  EXPECT_GT(s.results.switchingVoltage, 0.2 * vdd);
  EXPECT_LT(s.results.switchingVoltage, 0.8 * vdd);
  EXPECT_NE(e.t.status.text(0).find("DC analysis complete for in versus out using MOS Model Level 1"),
            std::string::npos);
}

namespace {
// records what the engine tells a window
struct Recorder : SimulationObserver {
  SimulationEngine* e = nullptr;
  std::vector<double> starts, periods, frequencies;
  std::vector<std::pair<double, double>> delays;
  std::vector<std::pair<double, double>> dc;
  std::function<void(double)> onPlot, onPause;
  void plotted(double t) override {
    if (onPlot) onPlot(t);
  }
  void delayStart(double t) override { starts.push_back(t); }
  void delayMeasured(double a, double b, bool) override { delays.push_back({a, b}); }
  // The period is the gap between the two crossings, and hz is expected to be its inverse (checked
  // below as a product of 1).
  void frequencyMeasured(double a, double b, double hz) override {
    periods.push_back(b - a);
    frequencies.push_back(hz);
  }
  void dcPoint(double vx, double vy, bool) override { dc.push_back({vx, vy}); }
  void paused(double t) override {
    if (onPause) onPause(t);
  }
};
}  // namespace

TEST(Engine, TheObserverHearsOfDelayStartsDelaysAndPeriods) {
  Example e("inverter.msk");
  SimulationEngine& s = *e.engine;
  s.startNode = e.node("in");
  s.stopNode = s.frequencyNode = e.node("out");
  s.settings.trigger = e.t.ctx.tech.vdd / 2;
  s.settings.dt = 1e-12;
  s.settings.tsim = 6e-9;
  ASSERT_TRUE(s.ResetSimulation());
  Recorder r;
  ASSERT_TRUE(s.RunSimulation(&r));
  ASSERT_FALSE(r.starts.empty());
  ASSERT_FALSE(r.delays.empty());
  // every delay begins at a recorded start crossing, and the last one is the result
  for (auto [a, b] : r.delays) {
    EXPECT_NE(std::find(r.starts.begin(), r.starts.end(), a), r.starts.end());
    EXPECT_GT(b, a);
  }
  const double last = r.delays.back().second - r.delays.back().first;
  // The results keep the latest delay, so the last one reported equals the stored rise or fall
  // delay.
  EXPECT_TRUE(last == s.results.riseDelay || last == s.results.fallDelay);
  ASSERT_FALSE(r.frequencies.empty());
  EXPECT_DOUBLE_EQ(r.frequencies.back(), s.results.frequency);
  EXPECT_NEAR(r.frequencies.back() * r.periods.back(), 1.0, 1e-9);
}

TEST(Engine, ABusValueHasABitPerMemberAboveHalfTheSupply) {
  OneNode x(1e-15);
  // Three more nodes make nodes 2 to 5, and reset again so the engine state covers them.
  for (int i = 0; i < 3; ++i) x.circuit.addNode("b");
  x.engine->ResetSimulation();
  const double vdd = x.t.ctx.tech.vdd;
  // Member k sets bit k when its node is above VDD/2. {VDD, 0, VDD, VDD} gives 1 + 4 + 8 = 13, and
  // members 2, -1, 4, 99 at full supply give bits 0 and 2, which is 5.
  struct Case {
    std::vector<double> volts;  // nodes 2..5
    std::vector<int> members;
    int value;
  } cases[] = {
      {{0, 0, 0, 0}, {2, 3, 4, 5}, 0},
      {{vdd, 0, vdd, vdd}, {2, 3, 4, 5}, 13},
      {{vdd, vdd, vdd, vdd}, {2, 3, 4, 5}, 15},
      {{vdd, vdd, vdd, vdd}, {2, -1, 4, 99}, 5},      // missing members count as 0
      {{0.5 * vdd, vdd, 0, 0}, {2, 3}, 2},            // exactly half is not above
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.volts.size(); ++i) x.engine->setVoltage(static_cast<int>(2 + i), c.volts[i]);
    EXPECT_EQ(x.engine->BusValue(c.members), c.value);
  }
}

TEST(Engine, AnEyeRunStartsASweepAtEveryEdgeOfTheSynchronisingInput) {
  Example e("inverter.msk");
  SimulationEngine& s = *e.engine;
  s.startNode = e.node("in");
  s.stopNode = e.node("out");
  // Eye mode restarts a 2 ns sweep at each edge of the start node, and the plot is 100 columns
  // wide.
  s.settings.mode = kModeEye;
  s.settings.dt = 1e-12;
  s.settings.tsim = 3e-9;
  s.settings.eyeLength = 2e-9;
  s.settings.plotWidth = 100;
  ASSERT_TRUE(s.ResetSimulation());
  Recorder r;
  long longest = 0;
  double last = 0;
  r.onPlot = [&](double t) {
    longest = std::max(longest, s.steps());
    last = t;
    // A guard only: the plotted time passes 12 ns only if the 3 ns run does not end.
    if (t > 12e-9) s.stop();
  };
  // the input switches about every nanosecond, so no sweep reaches the
  // run's 3 ns, yet the run still ends on its own at 3 ns
  EXPECT_TRUE(s.RunSimulation(&r));
  // 3 ns at 1 ps is 3000 steps. The input switches about every 1 ns, so the longest sweep lies
  // near 1000 steps.
  EXPECT_EQ(s.stepsTaken(), 3000);
  EXPECT_NEAR(last, 3e-9, 2e-11);
  EXPECT_GT(longest, 500);
  EXPECT_LT(longest, 1500);
  // A 2 ns sweep at 1 ps is 2000 steps over 100 columns, so every 20th step is plotted.
  EXPECT_EQ(s.plotDecimation(), 20);
}

TEST(Engine, APausedRunOnlyWaitsUntilResumed) {
  Example e("inverter.msk");
  SimulationEngine& s = *e.engine;
  s.settings.dt = 1e-12;
  s.settings.tsim = 2e-9;
  ASSERT_TRUE(s.ResetSimulation());
  Recorder r;
  std::vector<double> pausedAt;
  r.onPlot = [&](double t) {
    // Pauses once, from the first plotted point after 1 ns.
    if (t > 1e-9 && pausedAt.empty() && !s.isPaused()) s.pause();
  };
  std::string message;
  r.onPause = [&](double t) {
    pausedAt.push_back(t);
    message = e.t.status.text(0);
    // The engine keeps reporting the pause while paused. A second pause() on the third report is
    // expected to resume, so the run goes on to 2 ns.
    if (pausedAt.size() == 3) s.pause();
  };
  ASSERT_TRUE(s.RunSimulation(&r));
  ASSERT_EQ(pausedAt.size(), 3u);
  EXPECT_EQ(pausedAt[0], pausedAt[2]);  // time stands still
  // The time in the message is formatted as F(t in ns, 5, 3).
  EXPECT_EQ(message, "Pause simulation at time " + F(pausedAt[0] * 1e9, 5, 3) + " ns");
  EXPECT_NEAR(s.time(), 2e-9, 1e-15);
  EXPECT_NE(e.t.status.text(0).find("ns simulation in "), std::string::npos);
}

TEST(Engine, TheGainNeedsTheStartAndStopSwingsToHaveBeenSeen) {
  struct Case {
    bool trackExtremes;
    const char* status;
  } cases[] = {{true, "Gain :"}, {false, "Cannot compute the gain"}};
  for (const Case& c : cases) {
    Example e("inverter.msk");
    SimulationEngine& s = *e.engine;
    s.startNode = e.node("in");
    s.stopNode = s.frequencyNode = e.node("out");
    s.settings.mode = kModeFrequency;
    s.settings.checkGainAndIss = true;
    s.settings.checkDelayAndIdd = c.trackExtremes;
    s.settings.minMax = false;
    s.settings.dt = 1e-12;
    s.settings.tsim = 4e-9;
    ASSERT_TRUE(s.ResetSimulation());
    ASSERT_TRUE(s.RunSimulation());
    // rfind from position 0 tests only for the prefix.
    EXPECT_EQ(e.t.status.text(1).rfind(c.status, 0), 0u) << e.t.status.text(1);
    EXPECT_EQ(s.results.hasGain, c.trackExtremes);
    if (c.trackExtremes) {
      EXPECT_GT(s.results.gain, 0.5);
      EXPECT_LT(s.results.gain, 2.0);
    }
  }
}

TEST(Engine, TheDcSweepNeedsBothNodesAndGoesBackWithHysteresis) {
  Example e("inverter.msk");
  SimulationEngine& s = *e.engine;
  s.settings.mode = kModeStatic;
  s.settings.dcPoints = 20;
  s.settings.dt = 1e-12;
  ASSERT_TRUE(s.ResetSimulation());
  Recorder none;
  // Without start and stop nodes, the sweep reports no points and names two empty nodes.
  EXPECT_TRUE(s.RunSimulation(&none));
  EXPECT_TRUE(none.dc.empty());
  EXPECT_EQ(e.t.status.text(0), "DC analysis complete for  versus  using MOS Model Level 1");

  s.startNode = e.node("in");
  s.stopNode = e.node("out");
  // With hysteresis, successive runs alternate direction: up from 0, then back down from VDD.
  s.settings.hysteresis = true;
  const double vdd = e.t.ctx.tech.vdd;
  Recorder forward, backward;
  ASSERT_TRUE(s.RunSimulation(&forward));
  ASSERT_TRUE(s.RunSimulation(&backward));
  // 20 intervals give 21 points, both ends included.
  ASSERT_EQ(forward.dc.size(), 21u);
  ASSERT_EQ(backward.dc.size(), 21u);
  EXPECT_NEAR(forward.dc.front().first, 0, 1e-12);
  EXPECT_NEAR(backward.dc.front().first, vdd, 1e-12);
  EXPECT_GT(forward.dc.front().second, 0.9 * vdd);   // input low: output high
  EXPECT_LT(backward.dc.front().second, 0.1 * vdd);
}

TEST(Engine, TheWatchedElementsCurrentIsTrackedInTheCurrentMode) {
  Example e("inverter.msk");
  SimulationEngine& s = *e.engine;
  s.settings.mode = kModeVoltageCurrent;
  // Watches the first nMOS, counted from 1.
  s.settings.watched = {WatchedElement::Nmos, 1};
  s.settings.dt = 1e-12;
  s.settings.tsim = 6e-9;
  ASSERT_TRUE(s.ResetSimulation());
  ASSERT_TRUE(s.RunSimulation());
  EXPECT_GT(s.results.maxWatched, 1e-6);
  // The peak of the watched current lies later than tsim/20, which is 0.3 ns.
  EXPECT_GT(s.results.maxWatchedTime, 6e-9 / 20);
  EXPECT_GT(s.results.maxIss, 1e-6);
  EXPECT_TRUE(s.results.resistorPowerText.empty());

  // a watched resistor without any supply current: its power, but no efficiency
  OneNode x(1e-15);
  x.engine->settings.mode = kModeVoltageCurrent;
  x.engine->settings.watched = {WatchedElement::Resistor, 1};
  x.engine->settings.tsim = 3e-9;
  ASSERT_TRUE(x.engine->RunSimulation());
  EXPECT_GT(x.engine->results.resistorCurrent, 0);
  // Nothing in OneNode draws supply current, so the power is 0 and no efficiency text is written.
  EXPECT_EQ(x.engine->results.powerMw, 0);
  EXPECT_TRUE(x.engine->results.resistorPowerText.empty());
}

TEST(Engine, ANonFiniteCurrentStopsTheRunNamingTheDevice) {
  quill::testing::TestContext t;
  ExtractedCircuit c;
  // g and d become nodes 2 and 3. The nMOS has its gate on g, drain on d, and source and bulk on
  // node 0.
  const int g = c.addNode("g"), d = c.addNode("d");
  c.nodes[static_cast<std::size_t>(g)].kind = 3;
  c.nodes[static_cast<std::size_t>(d)].kind = 3;
  MosDevice m;
  m.width = 4;
  m.length = 2;
  m.gate = g;
  m.nodeA = d;
  m.nodeB = 0;
  m.bulk = 0;
  m.widthMetres = 1e-6;
  m.effectiveLength = 0.5e-6;
  c.nmos.push_back(m);
  c.buildDeviceLists();
  SimulationEngine s(t.ctx.db, t.ctx.tech, c, t.ctx.services);
  s.models.level = MosModelLevel::Level1;
  s.settings.tsim = 1e-10;
  ASSERT_TRUE(s.ResetSimulation());
  s.RunSimulation();  // soft start over, sources built
  s.setVoltage(g, 2.5);  // the device conducts
  // A NaN on the drain of a conducting device makes its current non-finite. The run must fail and
  // name the device as "nMOS 1".
  s.setVoltage(d, std::nan(""));
  // Longer than the first run, so the second call has steps left to take.
  s.settings.tsim = 2e-9;
  EXPECT_FALSE(s.RunSimulation());
  EXPECT_NE(t.status.text(0).find("nMOS 1"), std::string::npos) << t.status.text(0);
  EXPECT_FALSE(s.failure().empty());
}

TEST(Engine, VddOfZeroIsRefused) {
  quill::testing::TestContext t;
  // A zero supply passes reset but is refused by RunSimulation, with a message naming VDD.
  t.ctx.tech.vdd = 0;
  ExtractedCircuit c;
  c.buildDeviceLists();
  SimulationEngine s(t.ctx.db, t.ctx.tech, c, t.ctx.services);
  s.ResetSimulation();
  EXPECT_FALSE(s.RunSimulation());
  EXPECT_NE(t.status.text(0).find("VDD"), std::string::npos);
}

namespace {

// A transient run of an example from reset; what it measured and every node's final voltage.
struct Outcome {
  double rise = 0, fall = 0, frequency = 0, minOut = 0, maxOut = 0, vdd = 0;
  std::vector<double> finals;
  SimulationResults results;
};

// An empty input name gives no start node (-1), as in the ring, which has no input. The frequency
// and stop node is the output.
Outcome transient(Example& e, const std::string& in, const std::string& out, double dt, double tsim,
                  Integrator integrator = Integrator::Accurate) {
  SimulationEngine& s = *e.engine;
  s.startNode = in.empty() ? -1 : e.node(in);
  s.stopNode = s.frequencyNode = e.node(out);
  s.settings.dt = dt;
  s.settings.tsim = tsim;
  s.settings.trigger = e.t.ctx.tech.vdd / 2;
  s.settings.integrator = integrator;
  // Needed for nodeMin and nodeMax to be filled.
  s.settings.nodeExtremes = true;
  EXPECT_TRUE(s.ResetSimulation());
  EXPECT_TRUE(s.RunSimulation()) << e.t.status.text(0);
  Outcome o;
  o.rise = s.results.riseDelay;
  o.fall = s.results.fallDelay;
  o.frequency = s.results.frequency;
  o.vdd = e.t.ctx.tech.vdd;
  o.minOut = 1e9, o.maxOut = -1e9;
  // Starts at 2, so only the circuit's own nodes set the extremes.
  for (std::size_t n = 2; n < s.results.nodeMin.size(); ++n) {
    o.minOut = std::min(o.minOut, s.results.nodeMin[n]);
    o.maxOut = std::max(o.maxOut, s.results.nodeMax[n]);
  }
  for (const NodeState& x : s.state()) o.finals.push_back(x.V);
  o.results = s.results;
  return o;
}

}  // namespace

// The circuit is only read by a run: two engines over one circuit, each on
// its own thread with its own services, give what each gives alone.
TEST(Engine, TwoEnginesOverOneCircuitOnTwoThreadsMatchEachAlone) {
  Example e("ring5.msk");
  quill::testing::TestContext other;
  const int out = e.node("out");
  ASSERT_GE(out, 2);
  // The engines share the layout, technology and circuit, and differ only in the services they are
  // given.
  auto make = [&](Services& sv, Integrator i) {
    auto s = std::make_unique<SimulationEngine>(e.t.ctx.db, e.t.ctx.tech, e.circuit, sv);
    s->models.level = MosModelLevel::Level1;
    s->frequencyNode = s->stopNode = out;
    s->settings.trigger = e.t.ctx.tech.vdd / 2;
    s->settings.dt = 1e-12;
    s->settings.tsim = 4e-9;
    s->settings.integrator = i;
    return s;
  };
  for (Integrator i : {Integrator::Accurate, Integrator::Fixed}) {
    auto alone = make(e.t.ctx.services, i);
    ASSERT_TRUE(alone->ResetSimulation());
    ASSERT_TRUE(alone->RunSimulation());
    auto a = make(e.t.ctx.services, i), b = make(other.ctx.services, i);
    ASSERT_TRUE(a->ResetSimulation());
    ASSERT_TRUE(b->ResetSimulation());
    std::thread ta([&] { a->RunSimulation(); }), tb([&] { b->RunSimulation(); });
    ta.join();
    tb.join();
    for (SimulationEngine* x : {a.get(), b.get()}) {
      // Exact equality: each concurrent run must match the run alone bit for bit.
      EXPECT_EQ(x->results.frequency, alone->results.frequency);
      ASSERT_EQ(x->state().size(), alone->state().size());
      for (std::size_t n = 0; n < x->state().size(); ++n) EXPECT_EQ(x->state()[n].V, alone->state()[n].V) << n;
    }
  }
  // and the circuit kept what extraction wrote
  EXPECT_EQ(e.circuit.nodes[0].kind, 2);
  // Any change of node kind during a run stays in the engine state, and the circuit keeps the
  // kinds extraction wrote.
  for (const CircuitNode& n : e.circuit.nodes) EXPECT_TRUE(n.kind <= 9);
}

// A sequence that ends released leaves its node floating at the end of a
// run; the next run drives it again from its sequence.
TEST(Engine, AReleasedSequenceDrivesAgainInTheNextRun) {
  quill::testing::TestContext t;
  ExtractedCircuit c;
  const int n = c.addNode("in");
  const int l = t.ctx.db.addLabel(0, 0, "in");
  LayoutLabel& label = t.ctx.db.label(l);
  label.kind = kLabelPwl;
  label.level1 = 1000;
  label.level0 = 0;
  label.pwl = std::make_unique<PwlTable>();
  // Entries count from 1: high from 0 ns, then released at 2 ns.
  label.pwl->count = 2;
  label.pwl->time[1] = 0, label.pwl->code[1] = kPwlHigh;
  label.pwl->time[2] = 2, label.pwl->code[2] = kPwlRelease;  // ns
  CircuitNode& x = c.nodes[static_cast<std::size_t>(n)];
  x.kind = kLabelPwl;
  x.label = l;
  x.levelHigh = 1000;
  x.capacitance = 1e-15;
  c.buildDeviceLists();
  SimulationEngine s(t.ctx.db, t.ctx.tech, c, t.ctx.services);
  s.settings.dt = 1e-11;
  // The 3 ns run passes the release, so the node floats from 2 ns. The following 1 ns run, after a
  // reset, must drive it high again with its original kind.
  for (double tsim : {3e-9, 1e-9}) {
    ASSERT_TRUE(s.ResetSimulation());
    s.settings.tsim = tsim;
    ASSERT_TRUE(s.RunSimulation());
    EXPECT_NEAR(s.voltage(n), t.ctx.tech.vdd, 1e-9) << tsim;
    EXPECT_EQ(s.state()[static_cast<std::size_t>(n)].kind, kLabelPwl) << tsim;
  }
  EXPECT_EQ(c.nodes[static_cast<std::size_t>(n)].kind, kLabelPwl);
}

// Extracting one layout into two circuits gives two full circuits; the
// owner of the program's circuit extracts again after any change.
TEST(Engine, OneLayoutExtractsIntoTwoFullCircuits) {
  Example e("ring5.msk");
  ExtractedCircuit second;
  const ExtractResult r = extractCircuit(e.t.ctx.db, e.t.ctx.tech, e.options, second, e.t.ctx.services);
  // A second circuit from the same layout is complete and matches the first in nodes and nMOS
  // count.
  EXPECT_EQ(r.outcome, ExtractOutcome::Complete) << r.message;
  EXPECT_EQ(second.highestNode(), e.circuit.highestNode());
  EXPECT_EQ(second.deviceCount(Polarity::N), e.circuit.deviceCount(Polarity::N));
  EXPECT_GT(second.deviceCount(Polarity::P), 0);

  CurrentCircuit owner(e.t.ctx.db, e.t.ctx.tech, e.t.ctx.services);
  owner.options.model = MosModelLevel::Level1;
  EXPECT_FALSE(owner.valid());
  EXPECT_EQ(owner.ensureExtracted().outcome, ExtractOutcome::Complete);
  EXPECT_TRUE(owner.valid());
  // Nothing changed since the last extraction, so it is skipped.
  EXPECT_EQ(owner.ensureExtracted().outcome, ExtractOutcome::Skipped);
  // another circuit's extraction sets the layout's flag again, but it was a change
  ExtractedCircuit third;
  extractCircuit(e.t.ctx.db, e.t.ctx.tech, e.options, third, e.t.ctx.services);
  EXPECT_FALSE(owner.valid());
  EXPECT_EQ(owner.ensureExtracted().outcome, ExtractOutcome::Complete);
  owner.options.lateralCouplings = true;  // an option that shapes the circuit
  EXPECT_FALSE(owner.valid());
  owner.ensureExtracted();
  owner.options.fixedStepIntegrator = true;  // one that does not
  EXPECT_TRUE(owner.valid());
  e.t.ctx.db.extracted = false;  // an edit
  EXPECT_FALSE(owner.valid());
}

// At the rule file's step and at the window's start value, delays and the
// ring's period stay within 3 % of a run at 0.02 ps, and no node leaves
// the rails by more than 1 % of VDD; the literal scheme, for comparison,
// is far off at 5 ps.
TEST(Engine, TheAccurateIntegratorGivesTrueDelaysAtCoarseSteps) {
  Example inv("inverter.msk"), ring("ring5.msk");
  const double tInv = inv.t.ctx.layoutSettings.simulationLengthNs * 1e-9;
  const Outcome invRef = transient(inv, "in", "out", 2e-14, tInv);
  const Outcome ringRef = transient(ring, "", "out", 2e-14, 4e-9);
  ASSERT_GT(invRef.rise, 0);
  ASSERT_GT(invRef.fall, 0);
  ASSERT_GT(ringRef.frequency, 0);
  // 1 ps and 5 ps are 50 and 250 times the 0.02 ps reference step.
  for (double dt : {1e-12, 5e-12}) {
    const Outcome a = transient(inv, "in", "out", dt, tInv), b = transient(ring, "", "out", dt, 4e-9);
    EXPECT_NEAR(a.rise / invRef.rise, 1, 0.03) << dt;
    EXPECT_NEAR(a.fall / invRef.fall, 1, 0.03) << dt;
    EXPECT_NEAR(b.frequency / ringRef.frequency, 1, 0.03) << dt;
    for (const Outcome* o : {&a, &b}) {
      EXPECT_GE(o->minOut, -0.01 * o->vdd) << dt;
      EXPECT_LE(o->maxOut, 1.01 * o->vdd) << dt;
    }
  }
  const Outcome fixed = transient(ring, "", "out", 5e-12, 4e-9, Integrator::Fixed);
  EXPECT_LT(fixed.frequency / ringRef.frequency, 0.8);
  // The fixed scheme reports how often increments were limited, and the limit message suggests a
  // smaller step.
  EXPECT_GT(fixed.results.limitedShare(), 0);
  EXPECT_NE(fixed.results.limitMessage.find("Step limited on "), std::string::npos);
  EXPECT_NE(fixed.results.limitMessage.find("try a step of "), std::string::npos);
}

// Where no increment reaches the substep trigger, the accurate integrator
// is the literal scheme bit for bit, every node at every step.
TEST(Engine, WithoutSubstepsTheAccurateIntegratorIsTheFixedOneBitForBit) {
  Example e("inverter.msk");
  std::vector<std::vector<double>> runs[2];
  for (Integrator i : {Integrator::Accurate, Integrator::Fixed}) {
    SimulationEngine& s = *e.engine;
    s.settings.integrator = i;
    s.settings.dt = 2e-15;  // fine enough that every increment stays tiny
    s.settings.tsim = 3e-11;
    WaveformRecorder rec;
    for (int n = 2; n <= e.circuit.highestNode(); ++n) rec.nodes.push_back(n);
    s.setRecorder(&rec);
    ASSERT_TRUE(s.ResetSimulation());
    ASSERT_TRUE(s.RunSimulation());
    s.setRecorder(nullptr);
    EXPECT_EQ(s.results.limitedUpdates, 0u);
    // A bool as an index: runs[0] holds the accurate run and runs[1] the fixed run.
    runs[i == Integrator::Fixed] = rec.values;
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  // 3e-11 s at 2e-15 s is 15000 steps, each recording every node.
  EXPECT_GT(runs[0].size(), 10000u);
  for (std::size_t k = 0; k < runs[0].size(); ++k)
    for (std::size_t n = 0; n < runs[0][k].size(); ++n) ASSERT_EQ(runs[0][k][n], runs[1][k][n]) << k << " " << n;
}

// Extremes count from the first counted step; the settle time holds every
// measurement back until start-up is over.
TEST(Engine, ExtremesCountFromTheFirstStepAndWaitForTheSettleTime) {
  OneNode x(1e-12);  // rises slowly through the 1 ohm resistor: a rising-only node
  SimulationEngine& s = *x.engine;
  s.frequencyNode = 2;
  s.settings.tsim = 2e-9;
  s.settings.nodeExtremes = true;
  ASSERT_TRUE(s.ResetSimulation());
  ASSERT_TRUE(s.RunSimulation());
  // The node starts at exactly 0 and only rises, so its minimum stays 0.
  EXPECT_EQ(s.results.minV, 0.0);
  EXPECT_GT(s.results.maxV, 0.0);
  EXPECT_EQ(s.results.nodeMin[2], 0.0);
  EXPECT_EQ(s.results.nodeMax[2], s.results.maxV);

  Example e("inverter.msk");
  const double tsim = e.t.ctx.layoutSettings.simulationLengthNs * 1e-9;
  const Outcome all = transient(e, "in", "out", 1e-12, tsim);
  // Measurements start only after half the run, so fewer voltage samples are counted while later
  // delays repeat.
  e.engine->settings.settle = tsim / 2;
  const Outcome late = transient(e, "in", "out", 1e-12, tsim);
  // the first edge out of the all-zero start is not a delay; later edges repeat
  EXPECT_NEAR(late.rise / all.rise, 1, 0.02);
  EXPECT_GT(late.results.countV, 0);
  EXPECT_LT(late.results.countV, all.results.countV * 0.6);
  EXPECT_GT(late.results.powerMw, 0);
  e.engine->settings.settle = 2 * tsim;  // nothing counted at all
  const Outcome none = transient(e, "in", "out", 1e-12, tsim);
  EXPECT_FALSE(none.results.hasRise || none.results.hasFall);
  EXPECT_EQ(none.results.countV, 0);
  EXPECT_EQ(none.results.powerMw, 0);
  e.engine->settings.settle = 0;
}

// Runs that would simulate nothing, or forever, are refused before any step.
TEST(Engine, StepCountsThatCannotRunAreRefused) {
  // Only 1e-8 s at 1 ps (1e4 steps) is accepted. Refused: 1e-20 s and 1e-9 s at 1 µs are shorter
  // than one step, 1e-8 s at 1e300 s is shorter still, 1e-8/1e-300 and 1e-5/1e-15 (1e10 steps)
  // exceed 2^31 steps, and infinite, NaN and zero values are refused.
  struct Case {
    double tsim, dt;
    bool ok;
  } cases[] = {{1e-8, 1e-12, true},   {1e-20, 1e-12, false}, {INFINITY, 1e-12, false}, {1e-8, 1e-300, false},
               {1e-8, 1e300, false},  {1e-9, 1e-6, false},   {NAN, 1e-12, false},      {1e-8, 0, false},
               {1e-5, 1e-15, false}};
  for (const Case& c : cases)
    EXPECT_EQ(SimulationEngine::stepCountProblem(c.tsim, c.dt).empty(), c.ok) << c.tsim << " " << c.dt;
  OneNode x(1e-15);
  x.engine->settings.tsim = 1e-8;
  x.engine->settings.dt = 1e-300;
  EXPECT_FALSE(x.engine->RunSimulation());
  EXPECT_EQ(x.engine->steps(), 0);
  // A refused run takes no step, and the failure names the 2^31 bound.
  EXPECT_NE(x.engine->failure().find("2^31"), std::string::npos) << x.engine->failure();
}
