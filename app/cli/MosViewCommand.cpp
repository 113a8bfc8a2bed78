// quillmere-cli mosview: the MOS viewer's curve families of one device, its
// read-out, measurement files (written and read) and the plot as a picture.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/CliRun.h"
#include "app/cli/CliSimulation.h"
#include "app/cli/PictureFile.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "sim/MosViewer.h"

namespace quill {

namespace {

// The CLI::Option pointers let runMosView tell which options were actually given, so an option
// overrides a value read from a measurement file only when it was stated.
struct MosViewOptions {
  std::string polarity = "n", model = "level3", mode = "idvd", rules, vx, step, param, measure, png, dump;
  int variant = 1;
  double w = 0, l = 0, temp = 0;
  CLI::Option *wOpt = nullptr, *lOpt = nullptr, *tempOpt = nullptr, *vxOpt = nullptr, *stepOpt = nullptr,
              *paramOpt = nullptr, *dumpOpt = nullptr, *polOpt = nullptr, *variantOpt = nullptr;
  bool json = false;
};


// Temperature and size bounds that runMosView checks before loading the rules.
constexpr double kAbsoluteZeroC = -273.15, kMaxTempC = 1000, kMaxSize = 1e6;

// Any unknown text falls back to IdVd; CLI11's IsMember check limits the values that can arrive
// here.
MosCurveMode modeOf(const std::string& m) {
  return m == "idvg"      ? MosCurveMode::IdVg
         : m == "logidvg" ? MosCurveMode::LogIdVg
         : m == "vt"      ? MosCurveMode::Threshold
         : m == "cap"     ? MosCurveMode::Capacitance
                          : MosCurveMode::IdVd;
}

// Converts measured points to a JSON array, one object per point with its v, i and p fields.
nlohmann::ordered_json measuredJson(const std::vector<MeasuredPoint>& pts) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const MeasuredPoint& p : pts) a.push_back({{"v", p.v}, {"i", p.i}, {"p", p.p}});
  return a;
}

int runMosView(Run& run, const MosViewOptions& o) {
  // Only given sizes are checked, and the negated test also rejects NaN: --w 0 fails, while
  // 1000000 passes.
  for (auto [name, opt, v] : {std::tuple{"--w", o.wOpt, o.w}, {"--l", o.lOpt, o.l}})
    if (given(opt) && !(std::isfinite(v) && v > 0 && v <= kMaxSize))
      return run.fail(std::string(name) + " must lie above 0 and not exceed 1000000 lambda");
  if (given(o.tempOpt) && !(std::isfinite(o.temp) && o.temp >= kAbsoluteZeroC && o.temp <= kMaxTempC))
    return run.fail("--temp must lie within -273.15..1000 C");
  // The measurement file is checked for readability before the rules are loaded, so a bad path
  // fails early with 2.
  if (!o.measure.empty() && !run.checkReadable(o.measure, "measurement file")) return 2;
  run.sv.status.quiet = o.json;
  if (!run.loadRules(o.rules)) return 2;
  TechnologyRules& tech = run.ctx->tech;
  if (given(o.tempOpt)) tech.temperature = o.temp;

  MosViewer v(tech);
  v.models.level = o.model == "level1" ? MosModelLevel::Level1
                   : o.model == "bsim4" ? MosModelLevel::Bsim4
                                        : MosModelLevel::Level3;
  // When the size list has entries, the first one is selected, so W and L have values even without
  // --w and --l.
  const std::vector<MosSizeEntry> sizes = v.sizeList(nullptr);
  if (!sizes.empty()) v.select(sizes.front());
  v.polarity = o.polarity == "p" ? Polarity::P : Polarity::N;
  v.variant = o.variant - 1;
  // This message is what the JSON reports when no file is read or written.
  std::string message = "Draw Mos...";

  // the file first, as the window's reader sets device and ranges; what the
  // command line states explicitly wins over it
  MosMeasurement measured;
  if (!o.measure.empty()) {
    std::string status;
    // readMes can succeed without finding a measurement section; that case prints a note and exits
    // with 1 instead of reporting a failure.
    if (!v.readMes(o.measure, measured, status)) return run.fail("cannot read \"" + o.measure + "\"");
    if (!measured.loaded) {
      run.out << "No measurement section in \"" << o.measure << "\"\n";
      return 1;
    }
    message = status;
    // Reading the file may change polarity and variant, so a given option is applied again after
    // it.
    if (given(o.polOpt)) v.polarity = o.polarity == "p" ? Polarity::P : Polarity::N;
    if (given(o.variantOpt)) v.variant = o.variant - 1;
  }
  // Width and length are applied after the file for the same reason.
  if (given(o.wOpt)) v.wLambda = o.w;
  if (given(o.lOpt)) v.lLambda = o.l;
  v.mode = modeOf(o.mode);
  // the mode's three fields, with the window's ranges and messages
  struct Field {
    const CLI::Option* opt;
    const std::string& text;
    std::string (MosViewer::*set)(std::string_view, bool&);
  };
  // The setters run in the order vx, step, param, so the first bad field is the one reported.
  for (const Field& f : {Field{o.vxOpt, o.vx, &MosViewer::setVx}, Field{o.stepOpt, o.step, &MosViewer::setStep},
                         Field{o.paramOpt, o.param, &MosViewer::setParam}}) {
    if (!given(f.opt)) continue;
    // The capacitance mode has no step field, so a given --step is an error there rather than
    // being ignored.
    if (f.opt == o.stepOpt && v.mode == MosCurveMode::Capacitance)
      return run.fail("--step has no field in the capacitance mode");
    bool ok = false;
    // Setters take CP1252 text and report success through ok; when ok is false, the returned text
    // is the message, shown in UTF-8 followed by the option's name and its given text.
    const std::string said = (v.*f.set)(utf8ToCp1252(f.text), ok);
    if (!ok) return run.fail(cp1252ToUtf8(said) + " (" + f.opt->get_name() + " " + f.text + ")");
  }

  // The family is computed only after every setting above, including values from the measurement
  // file, has been applied.
  const MosFamily family = v.compute();

  std::string file;
  if (given(o.dumpOpt)) {
    // --dump accepts zero or one value: with no value, o.dump stays empty and the name comes from
    // mesFileName; otherwise the given path is converted to CP1252.
    file = o.dump.empty() ? v.mesFileName() : utf8ToCp1252(o.dump);
    message = "Dump to measurement file " + file + "...";
    run.sv.status.write(StatusMessage::Main, message);
    // An empty string from writeMes means success; any other string is printed on the output, and
    // the command exits with 1.
    if (const std::string why = v.writeMes(file, run.sv.clock); !why.empty()) {
      run.out << cp1252ToUtf8(why) << '\n';
      return 1;
    }
  }

  if (!o.png.empty()) {
    // The picture is 800 by 500 on a black background; measured points are drawn only when a file
    // was loaded.
    auto surface = makePictureSurface(800, 500, rgb(0, 0, 0));
    if (!surface) return run.fail(picturesUnavailable());
    MosPlotOptions po;
    po.measured = measured.loaded ? &measured : nullptr;
    po.title = v.caption();
    DrawMosFamily(*surface, family, po);
    if (const std::string why = writePicturePng(*surface, o.png); !why.empty()) return run.fail(why);
  }

  if (o.json) {
    nlohmann::ordered_json j;
    j["mode"] = o.mode;
    j["polarity"] = v.polarity == Polarity::N ? "n" : "p";
    j["model"] = o.model;
    j["variant"] = v.variant + 1;
    j["w"] = v.wLambda;
    j["l"] = v.lLambda;
    j["wMetres"] = v.widthMetres();
    j["lMetres"] = v.lengthMetres();
    j["vview"] = v.vview();
    nlohmann::ordered_json curves = nlohmann::ordered_json::array();
    nlohmann::ordered_json breakdown = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < family.curves.size(); ++k) {
      const MosCurve& c = family.curves[k];
      nlohmann::ordered_json pts = nlohmann::ordered_json::array();
      for (const MosPoint& p : c.points) pts.push_back({{"x", p.x}, {"y", p.y}});
      curves.push_back({{"parameter", c.parameter}, {"label", cp1252ToUtf8(c.label)}, {"points", std::move(pts)}});
      // breakdownFrom is an index into the curve's points, or negative when the curve has no
      // breakdown; the JSON records the curve index and the x value at that index.
      if (c.breakdownFrom >= 0)
        breakdown.push_back({{"curve", k}, {"x", c.points[static_cast<std::size_t>(c.breakdownFrom)].x}});
    }
    j["curves"] = std::move(curves);
    if (family.hasReadout)
      j["readout"] = {{"text", cp1252ToUtf8(family.readoutText)}, {"value", family.readoutValue}};
    else
      j["readout"] = nullptr;
    j["breakdown"] = std::move(breakdown);
    if (measured.loaded)
      j["measured"] = {{"idvd", measuredJson(measured.idvd)}, {"idvg", measuredJson(measured.idvg)}};
    else
      j["measured"] = nullptr;
    // The file is null unless --dump wrote one.
    j["file"] = file.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(cp1252ToUtf8(file));
    j["message"] = cp1252ToUtf8(message);
    run.out << j.dump(2) << '\n';
    return 0;
  }
  std::string buf;
  for (const MosCurve& c : family.curves) {
    buf += cp1252ToUtf8(c.label);
    buf += '\n';
    for (const MosPoint& p : c.points) {
      char line[96];
      std::snprintf(line, sizeof line, "%.6g %.9e\n", p.x, p.y);
      buf += line;
    }
    // The buffer is checked after each whole curve, so every flush ends at a curve's end.
    if (buf.size() >= (1u << 16)) {
      run.out << buf;
      buf.clear();
      if (!run.outputOk()) return 2;
    }
  }
  // A single "Oxide breakdown" line is printed, however many curves have a breakdown.
  for (const MosCurve& c : family.curves)
    if (c.breakdownFrom >= 0) {
      buf += "Oxide breakdown\n";
      break;
    }
  if (family.hasReadout) buf += cp1252ToUtf8(family.readoutText) + '\n';
  run.out << buf;
  return 0;
}

}  // namespace

void registerMosViewCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<MosViewOptions>();
  auto* c = app.add_subcommand("mosview", "Characteristics of one MOS device as the MOS viewer draws them");
  o->polOpt = c->add_option("--polarity", o->polarity, "n or p")->check(CLI::IsMember({"n", "p"}));
  c->add_option("--model", o->model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  o->variantOpt = c->add_option("--variant", o->variant, "Option set 1..4")->check(CLI::Range(1, 4));
  o->wOpt = c->add_option("--w", o->w, "Drawn width in lambda");
  o->lOpt = c->add_option("--l", o->l, "Drawn length in lambda");
  o->tempOpt = c->add_option("--temp", o->temp, "Temperature in degrees C (default TEMP)");
  c->add_option("--mode", o->mode, "idvd, idvg, logidvg, vt or cap")
      ->check(CLI::IsMember({"idvd", "idvg", "logidvg", "vt", "cap"}));
  o->vxOpt = c->add_option("--vx", o->vx, "The mode's first range (Vdmax, Vgmax or Vmax)");
  o->stepOpt = c->add_option("--step", o->step, "The mode's second range (Vgmax or Vbmax)");
  o->paramOpt = c->add_option("--param", o->param, "The mode's third range (Vg step, Vds or Vg fixed)");
  o->dumpOpt = c->add_option("--dump", o->dump, "Write the curves as a measurement file (default name from the size)")
                   ->expected(0, 1);
  c->add_option("--measure", o->measure, "Read a measurement file first");
  c->add_option("--png", o->png, "Draw the plot as the window does into this PNG file");
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runMosView(run, *o); });
}

}  // namespace quill
