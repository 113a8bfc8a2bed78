// quillmere-cli fft: the amplitude spectrum of one node over a simulated
// run, or of a list of samples, as the FFT window computes and draws it.
#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "app/cli/CliSimulation.h"
#include "app/cli/PictureFile.h"
#include "core/ParseValue.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "sim/Engine.h"
#include "sim/Fft.h"
#include "verify/CurrentCircuit.h"

namespace quill {

namespace {

// The Option pointers are kept so runFft can tell an omitted --time, --step or --dt from one given
// as 0, since all three numbers default to 0.
struct FftOptions {
  std::string layout, rules, node, model = "level3", samples, png;
  int points = 1024;
  long decimation = 1;
  double timeNs = 0, stepPs = 0, dtPs = 0;
  CLI::Option *timeOpt = nullptr, *stepOpt = nullptr, *dtOpt = nullptr;
  bool json = false;
};


// one voltage per line; empty lines are skipped
bool readSamples(const std::string& path, FftSampleStore& store, std::string& why) {
  // Binary mode keeps a "\r" at the end of lines from CRLF files. The loop below strips it
  // together with trailing spaces and tabs.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read \"" + path + "\"";
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    // A line is accepted only when strtod consumes all of it and gives a finite number. "1.5"
    // passes, while "1.5V" or "abc" stop the read. Line numbers count blank lines too.
    if (end == line.c_str() || *end != '\0' || !std::isfinite(v)) {
      why = "line " + std::to_string(lineNo) + " of \"" + path + "\" is not a voltage";
      return false;
    }
    // Samples are appended in file order. runFft calls InitFFT on the store before calling this.
    store.add(v);
  }
  return true;
}

// Answers every floating-well question with Polarize and prints nothing, unlike CliWells.
class Wells : public WellDialog {
 public:
  WellAnswer ask(int, const std::string&) override { return WellAnswer::Polarize; }
};

int runFft(Run& run, const FftOptions& o) {
  if (!validFftPoints(o.points)) return run.fail("--points must be 256, 512, 1024, 2048 or 4096");
  const bool fromFile = !o.samples.empty();
  // Exactly one source is allowed. Giving both a layout and --samples fails here, and so does
  // giving neither.
  if (fromFile == !o.layout.empty()) return run.fail("give either a LAYOUT with --node, or --samples FILE with --dt");
  auto store = std::make_unique<FftSampleStore>();
  auto spectrum = std::make_unique<FftSpectrum>();
  std::string nodeName, message;
  double dt = 0;
  double vdd = 5;
  if (fromFile) {
    // --dt must be given and be a finite number above 0. An omitted --dt fails even though its
    // field defaults to 0.
    if (!given(o.dtOpt) || !(std::isfinite(o.dtPs) && o.dtPs > 0)) return run.fail("--samples needs --dt above 0 ps");
    if (o.decimation < 1) return run.fail("--decimation must be 1 or more");
    if (!run.checkReadable(o.samples, "sample file")) return 2;
    std::string why;
    store->InitFFT();
    if (!readSamples(o.samples, *store, why)) return run.fail(why);
    // --dt is in picoseconds: 10 ps gives dt = 1e-11 s.
    dt = o.dtPs * 1e-12;
    nodeName = o.samples;
    // The rules are loaded for sample files too, only to obtain vdd for the drawing.
    if (!run.loadRules(o.rules)) return 2;
    vdd = run.ctx->tech.vdd;
  } else {
    if (o.node.empty()) return run.fail("--node NAME is needed with a layout");
    if (given(o.stepOpt) && !(std::isfinite(o.stepPs) && o.stepPs > 0)) return run.fail("--step must be a number above 0 ps");
    if (given(o.timeOpt) && !(std::isfinite(o.timeNs) && o.timeNs > 0)) return run.fail("--time must be a number above 0 ns");
    if (!run.loadRules(o.rules)) return 2;
    ReadReport rep;
    if (!run.readLayoutFile(o.layout, rep)) return 2;
    AppContext& ctx = *run.ctx;
    vdd = ctx.tech.vdd;
    // --time in ns, or else the layout's own simulation length, is converted to seconds. It is
    // then capped at kMaxSimulationLength.
    double tsim = (given(o.timeOpt) ? o.timeNs : ctx.layoutSettings.simulationLengthNs) * 1e-9;
    dt = given(o.stepOpt) ? o.stepPs * 1e-12 : ctx.tech.timeStep;
    if (tsim > kMaxSimulationLength) tsim = kMaxSimulationLength;
    // The time and step are checked before any extraction. A non-empty reason ends the command,
    // with both values printed in ns and ps.
    if (const std::string why = SimulationEngine::stepCountProblem(tsim, dt); !why.empty())
      return run.fail("cannot simulate " + F(tsim * 1e9, 1, 3) + " ns at a step of " + F(dt * 1e12, 1, 3) + " ps: " + why);
    CurrentCircuit current(ctx.db, ctx.tech, ctx.services);
    current.options.model = o.model == "level1"  ? MosModelLevel::Level1
                            : o.model == "bsim4" ? MosModelLevel::Bsim4
                                                 : MosModelLevel::Level3;
    const ExtractResult ex = current.ensureExtracted();
    if (!ex.ok()) {
      run.out << cp1252ToUtf8(ex.message) << '\n';
      return 1;
    }
    const ExtractedCircuit& circuit = current.circuit();
    // The node is looked up by its CP1252 name, as the circuit stores names. nodeName keeps that
    // form and is converted back to UTF-8 only for output.
    const int node = circuit.nodeNamed(utf8ToCp1252(o.node));
    if (node < 0) return run.fail("no node \"" + o.node + "\"");
    nodeName = utf8ToCp1252(o.node);
    SimulationEngine engine(ctx.db, ctx.tech, circuit, ctx.services);
    engine.models.level = current.options.model;
    engine.settings.dt = dt;
    engine.settings.tsim = tsim;
    engine.settings.mode = kModeVoltageTime;
    // The sampled node is both the frequency node and the stop node of the run.
    engine.frequencyNode = node;
    engine.stopNode = node;
    Wells wells;
    if (!engine.ResetSimulation(&wells)) {
      run.out << "Simulation stopped. Add N+/metal contact and VDD supply to floating wells.\n";
      return 1;
    }
    WaveformRecorder recorder;
    // The store takes this node's samples from the recorder, decimated by fftDecimation(tsim, dt,
    // points). The recorder is attached only for runTransient and detached right after, so the
    // engine never keeps a pointer to this local.
    store->attach(recorder, node, fftDecimation(tsim, dt, o.points));
    engine.setRecorder(&recorder);
    run.sv.status.quiet = o.json;
    const bool ok = engine.runTransient();
    engine.setRecorder(nullptr);
    // The main status text is captured after the run. It is printed on failure when the engine
    // gives no failure text, and it becomes the JSON message.
    message = cp1252ToUtf8(run.sv.status.text(StatusMessage::Main));
    if (!ok) {
      run.out << (engine.failure().empty() ? message : cp1252ToUtf8(engine.failure())) << '\n';
      return 1;
    }
  }
  // For a sample file the decimation is the user's --decimation. After a simulation it is the one
  // the store used.
  const long decimation = fromFile ? o.decimation : store->decimation();
  if (store->count() == 0) {
    run.out << "No sample stored\n";
    return 1;
  }
  spectrum->ComputeFFT(store->data(), store->count(), o.points);
  // df depends on the decimation, the FFT size and dt. A file's --decimation therefore changes the
  // frequency axis but not the samples.
  const double df = fftFrequencyStep(decimation, o.points, dt);
  const FftPeak peak = spectrum->peak(df);

  if (!o.png.empty()) {
    FftView view;
    view.points = o.points;
    view.df = df;
    view.vdd = vdd;
    view.node = nodeName;
    // The picture is 800 by 500 pixels on white. Without a picture backend the command fails with
    // picturesUnavailable's text.
    auto surface = makePictureSurface(800, 500, rgb(255, 255, 255));
    if (!surface) return run.fail(picturesUnavailable());
    DrawFFTData(*surface, view, *spectrum);
    if (const std::string why = writePicturePng(*surface, o.png); !why.empty()) return run.fail(why);
  }
  const std::string name = cp1252ToUtf8(nodeName);
  if (o.json) {
    nlohmann::ordered_json j;
    j["node"] = name;
    j["points"] = o.points;
    j["count"] = store->count();
    j["decimation"] = decimation;
    j["dt"] = dt;
    // df and the peak frequency are both multiplied by 1e6, so the two JSON values share one unit.
    j["df"] = df * 1e6;
    j["mean"] = spectrum->mean();
    nlohmann::ordered_json s = nlohmann::ordered_json::array();
    for (int k = 0; k < store->count(); ++k) s.push_back(store->sample(k));
    j["samples"] = s;
    nlohmann::ordered_json m = nlohmann::ordered_json::array();
    // Magnitudes run from bin 0 to points/2 inclusive: 1024 points give 513 values.
    for (int k = 0; k <= o.points / 2; ++k) m.push_back(spectrum->magnitude(k));
    j["magnitudes"] = m;
    if (peak.found) {
      nlohmann::ordered_json p;
      p["bin"] = peak.bin;
      p["frequency"] = peak.frequency * 1e6;
      p["magnitude"] = peak.magnitude;
      j["peak"] = p;
    } else {
      j["peak"] = nullptr;
    }
    j["message"] = message;
    run.out << j.dump(2) << '\n';
    // With --json the command ends here, so the text lines below are never mixed into the JSON
    // output.
    return 0;
  }
  // The text output has three header lines (signal, step, and peak only when one was found),
  // followed by one row per frequency from DumpFreqData.
  run.out << cp1252ToUtf8(fftSignalText(nodeName)) << '\n';
  run.out << fftStepText(store->count(), df) << '\n';
  if (peak.found) run.out << fftMaxText(peak) << '\n';
  for (const FftRow& r : DumpFreqData(*spectrum, df)) run.out << r.a << ' ' << r.b << '\n';
  return 0;
}

}  // namespace

// The options object is shared with the run lambda. The three Option pointers are captured at
// registration for the checks in runFft.
void registerFftCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<FftOptions>();
  auto* c = app.add_subcommand("fft", "Amplitude spectrum of a node over a simulated run, or of samples");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)");
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--node", o->node, "The node whose voltage is sampled");
  c->add_option("--points", o->points, "FFT size: 256, 512, 1024, 2048 or 4096 (default 1024)");
  c->add_option("--model", o->model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  o->timeOpt = c->add_option("--time", o->timeNs, "Simulated time in ns (default: the layout's)");
  o->stepOpt = c->add_option("--step", o->stepPs, "Time step in ps (default: DELT)");
  c->add_option("--samples", o->samples, "Read the samples from this file, one voltage per line");
  o->dtOpt = c->add_option("--dt", o->dtPs, "With --samples: the time step in ps");
  c->add_option("--decimation", o->decimation, "With --samples: steps between two samples (default 1)");
  c->add_option("--png", o->png, "Draw the spectrum as the window does into this PNG file");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runFft(run, *o); });
}

}  // namespace quill
