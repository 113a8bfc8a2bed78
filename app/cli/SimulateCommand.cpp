// quillmere-cli simulate: extracts the layout and runs the simulation
// headless, with every measurement switched on.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "app/cli/CliSimulation.h"
#include "core/ParseValue.h"
#include "core/Text.h"
#include "core/TextFile.h"
#include "platform/Cp1252.h"
#include "sim/Engine.h"
#include "verify/CurrentCircuit.h"

namespace quill {

namespace {

// The CLI::Option pointers let runSimulate tell a given option apart from its 0 default through
// given(). A value is checked only when its option was given.
struct SimOptions {
  std::string layout, rules, model = "level3", mode = "transient", start, stop, wells = "polarize", csv, sweep,
      integrator = "accurate";
  // Each of these stays 0 when its option is absent. Time and step then fall back to the layout's
  // length and the technology's step, precision keeps the engine's value, and settle measures from
  // 0.
  double timeNs = 0, stepPs = 0, samplePs = 0, precision = 0, settleNs = 0;
  CLI::Option *timeOpt = nullptr, *stepOpt = nullptr, *sampleOpt = nullptr, *precisionOpt = nullptr,
              *settleOpt = nullptr;
  int points = 1000;
  bool allNodes = false, json = false;
};

// Formats with %g, which keeps six significant digits: 1000 prints as "1000" and 1234567 as
// "1.23457e+06".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// one CSV row: the time (or the swept voltage), then each node's voltage
std::string csvRow(double x, const std::vector<double>& volts) {
  // The row has one column more than volts, which matches the header runSimulate writes: "time" or
  // "V", then one name per recorded node.
  std::string s = number(x);
  for (double v : volts) {
    s += ',';
    s += number(v);
  }
  s += '\n';
  return s;
}

// Validates every number, loads the rules, reads the layout and extracts the circuit. It then sets
// up the engine, picks the start and stop nodes, resets the wells, optionally opens the CSV, runs
// a transient or DC sweep and reports as text or JSON. The exit code is 2 for unreadable input, 1
// for a failed extraction, floating wells or a run that did not complete, and 0 otherwise.
int runSimulate(Run& run, const SimOptions& o) {
  // numbers that cannot make a run are refused before anything is read
  if (given(o.stepOpt) && !(std::isfinite(o.stepPs) && o.stepPs > 0)) return run.fail("--step must be a number above 0 ps");
  if (given(o.timeOpt) && !(std::isfinite(o.timeNs) && o.timeNs > 0)) return run.fail("--time must be a number above 0 ns");
  if (given(o.sampleOpt) && !(std::isfinite(o.samplePs) && o.samplePs > 0))
    return run.fail("--sample must be a number above 0 ps");
  if (given(o.precisionOpt) && !(std::isfinite(o.precision) && o.precision > 0))
    return run.fail("--precision must be a number above 0 mV");
  if (given(o.settleOpt) && !(std::isfinite(o.settleNs) && o.settleNs >= 0))
    return run.fail("--settle must be a number of ns, 0 or more");
  if (o.points < 1 || o.points > 10000000) return run.fail("--points must lie in 1..10000000");
  double sweepFrom = 0, sweepTo = 0;
  if (!o.sweep.empty()) {
    auto comma = o.sweep.find(',');
    bool a = false, b = false;
    if (comma != std::string::npos) {
      // Without a comma, both a and b stay false and the message below is given. An input of "1,1"
      // is also refused because TO must be strictly above FROM. When --sweep is absent, both ends
      // stay 0.
      sweepFrom = ParseValue(o.sweep.substr(0, comma), 0, 1e6, -1e6, a);
      sweepTo = ParseValue(o.sweep.substr(comma + 1), 0, 1e6, -1e6, b);
    }
    if (!a || !b || !(sweepTo > sweepFrom)) return run.fail("--sweep wants FROM,TO with TO above FROM");
  }
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;

  const bool dc = o.mode == "dc";
  // Converts ns to seconds. For example, --time 50 gives 5e-8 s, and --step 10 gives dt = 1e-11 s.
  double tsim = (given(o.timeOpt) ? o.timeNs : ctx.layoutSettings.simulationLengthNs) * 1e-9;
  const double dt = given(o.stepOpt) ? o.stepPs * 1e-12 : ctx.tech.timeStep;
  // The positivity check, the cap and the step-count check apply to transient runs only.
  if (!dc) {
    // Catches a layout default that is not a positive finite number, because the option check
    // above only covers a --time that was given.
    if (!std::isfinite(tsim) || !(tsim > 0)) return run.fail("the simulated time must be a number above 0 ns");
    // A time above the cap is not refused. It is clamped with a warning on standard error and the
    // run goes on.
    if (tsim > kMaxSimulationLength) {
      run.err << "quillmere-cli: the simulated time is capped at 10000 ns\n";
      tsim = kMaxSimulationLength;
    }
    // An empty string from stepCountProblem means the time and step pair is accepted. Otherwise
    // the reason is shown with the time in ns and the step in ps.
    if (const std::string why = SimulationEngine::stepCountProblem(tsim, dt); !why.empty())
      return run.fail("cannot simulate " + F(tsim * 1e9, 1, 3) + " ns at a step of " + number(dt * 1e12) + " ps: " + why);
  }

  CurrentCircuit current(ctx.db, ctx.tech, ctx.services);
  current.options.model = o.model == "level1"  ? MosModelLevel::Level1
                          : o.model == "bsim4" ? MosModelLevel::Bsim4
                                               : MosModelLevel::Level3;
  // A failed extraction prints its message on standard output, not standard error, and exits with
  // 1.
  const ExtractResult ex = current.ensureExtracted();
  if (!ex.ok()) {
    run.out << cp1252ToUtf8(ex.message) << '\n';
    return 1;
  }
  const ExtractedCircuit& circuit = current.circuit();

  SimulationEngine engine(ctx.db, ctx.tech, circuit, ctx.services);
  engine.models.level = current.options.model;  // a "BSIM" label may have switched it
  SimulationSettings& s = engine.settings;
  s.dt = dt;
  s.tsim = tsim;
  s.mode = dc ? kModeStatic : kModeVoltageTime;
  s.integrator = o.integrator == "fixed" ? Integrator::Fixed : Integrator::Accurate;
  s.settle = o.settleNs * 1e-9;
  s.nodeExtremes = true;
  s.dcPoints = o.points;
  s.sweepFrom = sweepFrom;
  s.sweepTo = sweepTo;
  // precision is 0 only when --precision was not given, because a given value of 0 or less was
  // refused above. In that case the engine keeps its own DC precision.
  if (o.precision > 0) s.dcPrecision = o.precision * 1e-3;

  // the start node: the visible driven node whose name sorts first; the
  // stop node: the first visible free node
  int start = -1, stop = -1;
  // The scan starts at index 2, so nodes 0 and 1 are never picked as start or stop nor recorded in
  // the CSV. If nothing qualifies, start or stop stays -1, and nodeName then prints an empty name.
  for (int i = 2; i <= circuit.highestNode(); ++i) {
    const CircuitNode& n = circuit.nodes[static_cast<std::size_t>(i)];
    if (n.visible != 2) continue;
    if (n.kind >= 5 && n.kind <= 9 && (start < 0 || n.name < circuit.nodes[static_cast<std::size_t>(start)].name)) start = i;
    if ((n.kind == 3 || n.kind == 4) && stop < 0) stop = i;
  }
  // A given --start or --stop replaces the scanned node. commandNode returns a negative value for
  // an unknown name, and the assignment inside the condition stores that value before the test
  // fails.
  if (!o.start.empty() && (start = commandNode(circuit, o.start)) < 0) return run.fail("no node \"" + o.start + "\"");
  if (!o.stop.empty() && (stop = commandNode(circuit, o.stop)) < 0) return run.fail("no node \"" + o.stop + "\"");
  engine.startNode = start;
  engine.stopNode = stop;
  engine.frequencyNode = stop;
  // The trigger level is half of VDD; for example, 5 V gives 2.5 V.
  s.trigger = ctx.tech.vdd / 2;

  CliWells wells(o.wells, run.err);
  // The CliWells object carries the --wells choice and reports on run.err. A reset that fails ends
  // the command with 1.
  if (!engine.ResetSimulation(&wells)) {
    run.out << "Simulation stopped. Add N+/metal contact and VDD supply to floating wells.\n";
    return 1;
  }

  // the CSV goes through the safe writer: a failed run or write keeps the previous file
  SafeFileWriter csv;
  WaveformRecorder recorder;
  // Writes one CSV row per DC sweep point: the swept voltage, then the present voltage of each
  // node in recorder.nodes, in the same order as the header. Its pointers are set only when a CSV
  // is written, and dcRows is passed to runDcSweep only in that case, so the null pointers are
  // never dereferenced.
  struct DcRows : SimulationObserver {
    SafeFileWriter* csv = nullptr;
    WaveformRecorder* rec = nullptr;
    SimulationEngine* e = nullptr;
    std::vector<double> row;
    void dcPoint(double vx, double, bool) override {
      // clear() keeps the vector's capacity, so the buffer is reused from point to point.
      row.clear();
      for (int n : rec->nodes) row.push_back(e->voltage(n));
      csv->write(csvRow(vx, row));
    }
  } dcRows;
  const bool writeCsv = !o.csv.empty();
  if (writeCsv) {
    if (!csv.open(o.csv)) return run.fail("cannot write \"" + o.csv + "\" (error " + std::to_string(csv.errorCode()) + ")");
    // With --all-nodes, every node from index 2 up is recorded; otherwise only the nodes with
    // visible == 2.
    for (int i = 2; i <= circuit.highestNode(); ++i)
      if (o.allNodes || circuit.nodes[static_cast<std::size_t>(i)].visible == 2) recorder.nodes.push_back(i);
    std::string head = dc ? "V" : "time";
    for (int n : recorder.nodes) head += "," + cp1252ToUtf8(circuit.nodes[static_cast<std::size_t>(n)].name);
    csv.write(head + "\n");
    // When --sample is absent, the interval is 0, which the help text gives as sampling every
    // step.
    recorder.interval = o.samplePs > 0 ? o.samplePs * 1e-12 : 0;
    // The sink captures csv by reference. Both are locals of this function, and the recorder is
    // detached from the engine right after the run.
    recorder.sink = [&csv](double t, const std::vector<double>& v) { csv.write(csvRow(t, v)); };
    dcRows.csv = &csv;
    dcRows.rec = &recorder;
    dcRows.e = &engine;
    // Only the transient run takes the recorder. DC rows go through dcRows instead.
    if (!dc) engine.setRecorder(&recorder);
  }

  run.sv.status.quiet = o.json;
  const bool ok = dc ? engine.runDcSweep(writeCsv ? &dcRows : nullptr) : engine.runTransient();
  // Detaching the recorder means the engine keeps no pointer to the local recorder after the run.
  engine.setRecorder(nullptr);
  if (writeCsv) {
    // On a failed run, the file is abandoned silently and the code falls through to report the
    // results and return 1. On a failed commit after a good run, the error is returned here.
    if (!ok || !csv.commit()) {
      // The error code is read before abandon() is called.
      const int code = csv.errorCode();
      csv.abandon();
      if (ok) return run.fail("cannot write \"" + o.csv + "\" (error " + std::to_string(code) + "); the previous file is kept");
    }
  }
  const SimulationResults& r = engine.results;
  const std::string message = cp1252ToUtf8(run.sv.status.text(StatusMessage::Main));
  if (!r.limitMessage.empty()) run.err << r.limitMessage << '\n';
  auto nodeName = [&](int n) {
    return n >= 0 && n <= circuit.highestNode() ? cp1252ToUtf8(circuit.nodes[static_cast<std::size_t>(n)].name) : std::string();
  };
  // kSentinel in maxV means no maximum was recorded. The minimum uses the negated sentinel for the
  // same purpose.
  const bool hasMax = r.maxV != SimulationResults::kSentinel;
  // The average is 0 when no sample was counted, which avoids dividing by zero.
  const double avg = r.countV ? r.sumV / double(r.countV) : 0;
  if (o.json) {
    nlohmann::ordered_json j;
    j["model"] = engine.modelName();
    j["mode"] = o.mode;
    // Time and step are written in seconds here, not in ns and ps.
    j["time"] = s.tsim;
    j["step"] = s.dt;
    j["start"] = nodeName(start);
    j["stop"] = nodeName(stop);
    nlohmann::ordered_json m;
    m["riseDelay"] = orNull(r.hasRise, r.riseDelay);
    m["fallDelay"] = orNull(r.hasFall, r.fallDelay);
    m["frequency"] = r.frequency;
    m["max"] = orNull(hasMax, r.maxV);
    m["min"] = orNull(r.minV != -SimulationResults::kSentinel, r.minV);
    m["average"] = avg;
    m["avgIdd"] = r.avgIdd;
    m["avgIddh"] = r.avgIddh;
    m["powerMw"] = r.powerMw;
    m["maxIdd"] = r.maxIdd;
    m["maxIddTime"] = r.maxIddTime;
    m["finalStopVoltage"] = r.finalStopVoltage;
    if (s.mode == kModeStatic) {
      m["switchingVoltage"] = r.switchingVoltage;
      m["unconvergedPoints"] = r.dcUnconverged;
    }
    // Converts mW to W. The IDD values appear a second time under these keys.
    m["power"] = r.powerMw / 1000;
    m["iddAverage"] = r.avgIdd;
    m["iddMax"] = r.maxIdd;
    m["limitedShare"] = r.limitedShare();
    j["measurements"] = m;
    j["message"] = message;
    j["completed"] = ok;
    // A DC run reports one more step than points; for example, 1000 points give 1001. A transient
    // run reports the engine's count.
    j["steps"] = dc ? static_cast<long>(s.dcPoints) + 1 : engine.stepsTaken();
    j["nmos"] = circuit.deviceCount(Polarity::N);
    j["pmos"] = circuit.deviceCount(Polarity::P);
    j["integrator"] = integratorName(s.integrator);
    j["settle"] = s.settle;
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    const std::vector<NodeState>& st = engine.state();
    // The loop is also bounded by the size of st, so st[k] stays in range.
    for (int i = 2; i <= circuit.highestNode() && i < static_cast<int>(st.size()); ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      nlohmann::ordered_json n;
      n["name"] = nodeName(i);
      n["index"] = i;
      // A node counts as seen when its minimum is present and not NaN. Otherwise min and max are
      // written as null, while final is always written as a number.
      const bool seen = k < r.nodeMin.size() && !std::isnan(r.nodeMin[k]);
      n["min"] = orNull(seen, seen ? r.nodeMin[k] : 0);
      n["max"] = orNull(seen, seen ? r.nodeMax[k] : 0);
      n["final"] = orNull(true, st[k].V);
      nodes.push_back(n);
    }
    j["nodes"] = nodes;
    run.out << j.dump(2) << '\n';
  } else {
    run.out << message << '\n';
    if (s.mode == kModeStatic) {
      run.out << "switching voltage: " << F(r.switchingVoltage, 1, 3) << " V\n";
      run.out << "unconverged points: " << r.dcUnconverged << '\n';
    } else {
      run.out << "start: " << nodeName(start) << ", stop: " << nodeName(stop) << '\n';
      run.out << "rise delay: " << (r.hasRise ? F(r.riseDelay * 1e12, 1, 1) + " ps" : std::string("-")) << '\n';
      run.out << "fall delay: " << (r.hasFall ? F(r.fallDelay * 1e12, 1, 1) + " ps" : std::string("-")) << '\n';
      run.out << "frequency: " << (r.frequency > 0 ? F(r.frequency / 1e6, 1, 3) + " MHz" : std::string("-")) << '\n';
      // When no minimum was recorded, the maximum is printed in its place.
      if (hasMax)
        run.out << "max: " << F(r.maxV, 1, 3) << " V, min: "
                << F(r.minV == -SimulationResults::kSentinel ? r.maxV : r.minV, 1, 3) << " V, average: " << F(avg, 1, 3)
                << " V\n";
      // Currents are converted from A to mA (×1e3), and the time of the peak from s to ns (×1e9).
      run.out << "IDD average: " << F(r.avgIdd * 1e3, 1, 6) << " mA, IDDH average: " << F(r.avgIddh * 1e3, 1, 6)
              << " mA, IDD max: " << F(r.maxIdd * 1e3, 1, 6) << " mA at " << F(r.maxIddTime * 1e9, 1, 3) << " ns\n";
      run.out << cp1252ToUtf8(r.powerText) << '\n';
    }
  }
  if (!ok) return 1;
  return 0;
}

}  // namespace

void registerSimulateCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<SimOptions>();
  auto* c = app.add_subcommand("simulate", "Extract a layout and simulate it");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)")->required();
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--model", o->model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  // Keeping the returned Option lets runSimulate ask whether --time was given at all.
  o->timeOpt = c->add_option("--time", o->timeNs, "Simulated time in ns (default: the layout's; at most 10000)");
  o->stepOpt = c->add_option("--step", o->stepPs, "Time step in ps (default: DELT)");
  c->add_option("--mode", o->mode, "transient or dc")->check(CLI::IsMember({"transient", "dc"}));
  c->add_option("--integrator", o->integrator,
                "accurate (the step subdivided where the 0.1 V limit would set the slew) or fixed (the literal scheme)")
      ->check(CLI::IsMember({"accurate", "fixed"}));
  o->settleOpt = c->add_option("--settle", o->settleNs, "Measure from this time in ns on (default 0)");
  c->add_option("--start", o->start, "Start node (delay), X node (dc); #N names node N");
  c->add_option("--stop", o->stop, "Stop node (delay, frequency), Y node (dc)");
  c->add_option("--wells", o->wells, "Floating wells: run, polarize or cancel")
      ->check(CLI::IsMember({"run", "polarize", "cancel"}));
  c->add_option("--csv", o->csv, "Write the node voltages to this CSV file");
  o->sampleOpt = c->add_option("--sample", o->samplePs, "CSV sample interval in ps (default: every step)");
  c->add_flag("--all-nodes", o->allNodes, "CSV: every node, not only the visible ones");
  o->precisionOpt = c->add_option("--precision", o->precision, "DC precision in mV");
  c->add_option("--points", o->points, "DC sweep points (default 1000)");
  c->add_option("--sweep", o->sweep, "DC sweep FROM,TO in volts (default 0,VDD)");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runSimulate(run, *o); });
}

}  // namespace quill
