// quillmere-cli parametric: the layout extracted once, then one transient
// run per sweep value (capacitance, voltage, temperature or Monte-Carlo run),
// spread over worker threads, and the data table as the analysis window
// keeps it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/cli/CliRun.h"
#include "app/cli/CliSimulation.h"
#include "app/cli/PictureFile.h"
#include "core/ParseValue.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "sim/Parametric.h"
#include "verify/CurrentCircuit.h"

namespace quill {

namespace {

// Runs the parametric subcommand. registerParametricCommand binds the options into one shared
// ParametricOptions, and runParametric checks them, loads the rules and layout, extracts the
// circuit, and picks the start, stop and vary nodes. It then hands a ParametricJob to
// ParametricSweep, which fills a report and the curves. The CLI::Option pointers let only values
// the user gave replace the defaults taken from ParametricSettings, the layout and the rule file.
// The result is printed as text or JSON, with an optional PNG of the curves; failing to read rules
// or layout returns 2, and a failed extraction or sweep returns 1.
struct ParametricOptions {
  std::string layout, rules, sweep, measure = "rise", node, start, vary, model = "level3", wells = "polarize", png;
  double from = 0, to = 0, by = 0, timeNs = 0, stepPs = 0;
  int runs = 10, jobs = 0;
  std::uint64_t seed = 1;
  CLI::Option *fromOpt = nullptr, *toOpt = nullptr, *byOpt = nullptr, *timeOpt = nullptr, *stepOpt = nullptr,
              *jobsOpt = nullptr;
  bool json = false;
};

// Bounds for one sweep kind: lo..hi for --from and --to, and stepHi as the largest --by.
struct Limits {
  double lo, hi, stepHi;
};

int runParametric(Run& run, const ParametricOptions& o) {
  // Any name other than the first three falls through to MonteCarlo; the CLI check on --sweep
  // admits only the four listed names.
  const SweepKind kind = o.sweep == "capacitance" ? SweepKind::Capacitance
                         : o.sweep == "voltage"   ? SweepKind::Voltage
                         : o.sweep == "temperature" ? SweepKind::Temperature
                                                    : SweepKind::MonteCarlo;
  // The lookup happens before anything is loaded, so an unknown --measure fails at once.
  const MeasureCode* code = findMeasureName(o.measure);
  if (!code) return run.fail("--measure must be rise, fall, frequency, power, crosstalk, final, idd or efficiency");
  // The isfinite test also rejects NaN, which would pass a plain "> 0" comparison as false but
  // slip through a "<= 0" one.
  if (given(o.stepOpt) && !(std::isfinite(o.stepPs) && o.stepPs > 0)) return run.fail("--step must be a number above 0 ps");
  if (given(o.timeOpt) && !(std::isfinite(o.timeNs) && o.timeNs > 0)) return run.fail("--time must be a number above 0 ns");
  if (o.runs < 1 || o.runs > 100000) return run.fail("--runs must lie in 1..100000");
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;

  // the window's start values; the voltage range follows the rule file
  ParametricSettings ps;
  // The defaults must be taken after the rules are loaded, because the voltage range is derived
  // from the rule file's vdd.
  ps.afterRulesLoaded(ctx.tech.vdd);
  ps.monteCarloRuns = o.runs;
  SweepRange range = ps.range(kind);
  // A Monte-Carlo sweep uses --runs instead of a range, so its range is neither overridden nor
  // checked.
  if (kind != SweepKind::MonteCarlo) {
    const Limits lim = kind == SweepKind::Capacitance ? Limits{0, 100000, 100000}
                       : kind == SweepKind::Voltage   ? Limits{0, 100, 10}
                                                      : Limits{-270, 300, 300};
    // Only options given on the command line replace the window's defaults; for example, --to 3
    // alone keeps the default from and step.
    if (given(o.fromOpt)) range.from = o.from;
    if (given(o.toOpt)) range.to = o.to;
    if (given(o.byOpt)) range.step = o.by;
    auto inside = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    // A voltage sweep with --from 0 --to 120 fails here, because Limits{0, 100, 10} caps it at
    // 100.
    if (!inside(range.from, lim.lo, lim.hi) || !inside(range.to, lim.lo, lim.hi))
      return run.fail("--from and --to must lie in " + F(lim.lo, 1, 0) + ".." + F(lim.hi, 1, 0));
    // inside() accepts 0, so a zero step is rejected separately; without that check the sweep
    // would never advance.
    if (!inside(range.step, 0, lim.stepHi) || range.step == 0)
      return run.fail("--by must be above 0 and at most " + F(lim.stepHi, 1, 0));
    // Equal from and to values are allowed.
    if (range.from > range.to) return run.fail("--from must not lie above --to");
  }

  // --time is in ns and --step in ps. For example, --time 50 --step 10 gives tsim = 5e-8 s and dt
  // = 1e-11 s.
  double tsim = (given(o.timeOpt) ? o.timeNs : ctx.layoutSettings.simulationLengthNs) * 1e-9;
  const double dt = given(o.stepOpt) ? o.stepPs * 1e-12 : ctx.tech.timeStep;
  // An overlong time is clipped with a warning on the error stream, and the run goes on.
  if (tsim > kMaxSimulationLength) {
    run.err << "quillmere-cli: the simulated time is capped at 10000 ns\n";
    tsim = kMaxSimulationLength;
  }
  // This is checked after clipping, so the step count is judged on the time that will actually be
  // simulated.
  if (const std::string why = SimulationEngine::stepCountProblem(tsim, dt); !why.empty())
    return run.fail("cannot simulate " + F(tsim * 1e9, 1, 3) + " ns at a step of " + F(dt * 1e12, 1, 3) + " ps: " + why);

  CurrentCircuit current(ctx.db, ctx.tech, ctx.services);
  current.options.model = o.model == "level1"  ? MosModelLevel::Level1
                          : o.model == "bsim4" ? MosModelLevel::Bsim4
                                               : MosModelLevel::Level3;
  // The circuit is extracted once here and then shared by every sweep run; on failure the
  // extractor's message goes to stdout and the command returns 1.
  const ExtractResult ex = current.ensureExtracted();
  if (!ex.ok()) {
    run.out << cp1252ToUtf8(ex.message) << '\n';
    return 1;
  }
  const ExtractedCircuit& circuit = current.circuit();

  // the start node: the visible driven node whose name sorts first; the
  // stop node: the first visible free node (as simulate)
  int start = -1, stop = -1;
  // The scan starts at node 2 and keeps the driven node with the smallest name (compared bytewise
  // on the cp1252 names), plus the first free node found.
  for (int i = 2; i <= circuit.highestNode(); ++i) {
    const CircuitNode& n = circuit.nodes[static_cast<std::size_t>(i)];
    if (n.visible != 2) continue;
    if (n.kind >= 5 && n.kind <= 9 && (start < 0 || n.name < circuit.nodes[static_cast<std::size_t>(start)].name)) start = i;
    if ((n.kind == 3 || n.kind == 4) && stop < 0) stop = i;
  }
  // Names given on the command line override the automatic picks. They are converted to cp1252
  // because node names are held in that encoding.
  if (!o.start.empty() && (start = commandNode(circuit, utf8ToCp1252(o.start))) < 0) return run.fail("no node \"" + o.start + "\"");
  if (!o.node.empty() && (stop = commandNode(circuit, utf8ToCp1252(o.node))) < 0) return run.fail("no node \"" + o.node + "\"");
  // When --vary is not given, the voltage that steps is the one on the stop node.
  int vary = stop;
  if (!o.vary.empty() && (vary = commandNode(circuit, utf8ToCp1252(o.vary))) < 0) return run.fail("no node \"" + o.vary + "\"");
  // The capacitance check needs stop >= 1 and the voltage check needs vary >= 2; other sweep kinds
  // may run with no node found.
  if (kind == SweepKind::Capacitance && stop < 1) return run.fail("no node to load: give --node");
  if (kind == SweepKind::Voltage && vary < 2) return run.fail("no node to vary: give --vary or --node");

  ParametricJob job;
  job.kind = kind;
  job.code = code->code;
  job.range = range;
  job.level = current.options.model;
  job.startNode = start;
  job.stopNode = stop;
  job.varyNode = vary;
  job.seed = o.seed;
  // hardware_concurrency may return 0, which becomes 1 and so one job. On an 8-core machine the
  // default is min(2, 8) = 2.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  job.jobs = given(o.jobsOpt) ? o.jobs : std::min(2, cores);
  job.settings.dt = dt;
  job.settings.tsim = tsim;
  // The settings are finished from the layout database and vdd only after dt and tsim are set.
  prepareParametricSettings(job, ctx.db, ctx.tech.vdd);

  CliWells wells(o.wells, run.err);
  ParametricHooks hooks;
  hooks.wells = &wells;
  // varyName is empty when no node was found; it also labels the x axis of the picture.
  const std::string varyName = vary >= 0 ? circuit.nodes[static_cast<std::size_t>(vary)].name : std::string();
  ParametricCurves curves;
  const ParametricReport r = ParametricSweep(ctx.db, ctx.tech, circuit).run(job, curves, hooks, varyName);

  // The PNG is drawn before any table is printed, so a picture failure ends the command without
  // output.
  if (!o.png.empty()) {
    ParametricView view;
    view.kind = kind;
    view.range = range;
    view.monteCarloRuns = o.runs;
    view.code = job.code;
    view.vdd = ctx.tech.vdd;
    view.vmax = parametricVoltageMax(circuit, ctx.tech.vdd);
    view.xCaption = parametricXCaption(kind, varyName);
    // The picture is a fixed 640 by 420 pixels on white. It comes back null in a build without
    // pictures, and the command then fails.
    auto surface = makePictureSurface(640, 420, rgb(255, 255, 255));
    if (!surface) return run.fail(picturesUnavailable());
    DrawGrid(*surface, view, curves);
    if (const std::string why = writePicturePng(*surface, o.png); !why.empty()) return run.fail(why);
  }

  const std::string message = cp1252ToUtf8(r.message);
  if (o.json) {
    nlohmann::ordered_json j;
    j["sweep"] = sweepKindName(kind);
    j["measure"] = code->name;
    j["code"] = code->code;
    j["header"] = code->header;
    nlohmann::ordered_json pts = nlohmann::ordered_json::array();
    for (const ParametricPoint& p : r.points) {
      nlohmann::ordered_json x;
      x["x"] = p.x;
      // orNull writes JSON null when the flag is false, so points without a measured value keep
      // their slot in the array.
      x["y"] = orNull(p.measured, p.y);
      x["rise"] = orNull(p.hasRise, p.rise);
      x["fall"] = orNull(p.hasFall, p.fall);
      x["min"] = orNull(p.hasMin, p.min);
      x["corner"] = p.corner;
      pts.push_back(x);
    }
    j["points"] = pts;
    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    for (const std::string& line : r.table) table.push_back(cp1252ToUtf8(line));
    j["table"] = table;
    // The temperature coefficient is only reported for a temperature sweep, and only when it is
    // valid.
    j["temperatureCoefficient"] = orNull(kind == SweepKind::Temperature && r.tc.valid(), r.tc.value());
    j["jobs"] = job.jobs;
    j["seed"] = o.seed;
    j["message"] = message;
    run.out << j.dump(2) << '\n';
  } else {
    for (const std::string& line : r.table) run.out << cp1252ToUtf8(line) << '\n';
    run.out << message << '\n';
  }
  // The table and message are printed even when the sweep reports failure; only the exit code
  // shows it.
  return r.failed() ? 1 : 0;
}

}  // namespace

void registerParametricCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<ParametricOptions>();
  auto* c = app.add_subcommand("parametric", "Repeat the simulation while a capacitance, voltage, temperature or "
                                             "Monte-Carlo corner steps, and record one measured value per run");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)")->required();
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--sweep", o->sweep, "capacitance, voltage, temperature or montecarlo")
      ->required()
      ->check(CLI::IsMember({"capacitance", "voltage", "temperature", "montecarlo"}));
  o->fromOpt = c->add_option("--from", o->from, "First value (fF, V or degrees C)");
  o->toOpt = c->add_option("--to", o->to, "Last value");
  o->byOpt = c->add_option("--by", o->by, "Step, above 0");
  c->add_option("--runs", o->runs, "Monte-Carlo runs (default 10)");
  c->add_option("--measure", o->measure, "rise, fall, frequency, power, crosstalk, final, idd or efficiency (default rise)");
  c->add_option("--node", o->node, "The measured (stop) node; #N names node N");
  c->add_option("--start", o->start, "The delay's start node");
  c->add_option("--vary", o->vary, "The node whose voltage steps (default --node)");
  c->add_option("--model", o->model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  o->timeOpt = c->add_option("--time", o->timeNs, "Simulated time per run in ns (default: the layout's)");
  o->stepOpt = c->add_option("--step", o->stepPs, "Time step in ps (default: DELT)");
  c->add_option("--seed", o->seed, "Monte-Carlo: run i draws its corner from SEED + i (default 1)");
  o->jobsOpt = c->add_option("--jobs", o->jobs, "Worker threads, 1 or 2 (default: min(2, cores))")->check(CLI::Range(1, 2));
  c->add_option("--wells", o->wells, "Floating wells: run, polarize or cancel")
      ->check(CLI::IsMember({"run", "polarize", "cancel"}));
  c->add_option("--png", o->png, "Draw the curve as the window does into this PNG file");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runParametric(run, *o); });
}

}  // namespace quill
