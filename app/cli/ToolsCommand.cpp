// quillmere-cli lc [--l TEXT] [--c TEXT] [--f TEXT] [--json]
// quillmere-cli properties LAYOUT [--drc] [--extract] [--rules FILE] [--json]
// quillmere-cli fem [--config one|two|one-between|two-between] [--w --h --t --s UM] [--er K] [--v1 --v2 V]
//   [--metal cu|al] [--sweeps N | --converge] [--conductor x1,y1,x2,y2,g|s,V ...] [--grid-csv FILE]
//   [--png OUT.png] [--rules FILE] [--json]
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CliRun.h"
#include "app/cli/PictureFile.h"
#include "core/Layers.h"
#include "core/Text.h"
#include "core/TextFile.h"
#include "tools/FieldAnalysis.h"
#include "tools/FieldMap.h"
#include "tools/Properties.h"
#include "tools/Resonance.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"

namespace quill {

namespace {

using nlohmann::ordered_json;

// Converts CP1252 text to UTF-8 for every line that is printed or put into JSON.
std::string utf8(const std::string& s) { return cp1252ToUtf8(s); }

ordered_json textsJson(const std::vector<std::string>& texts) {
  ordered_json a = ordered_json::array();
  for (const auto& t : texts) a.push_back(utf8(t));
  return a;
}

// An empty optional becomes JSON null.
ordered_json orNull(const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

// ---------------------------------------------------------------- lc

struct LcOptions {
  // These are kept as text and handed to computeLC unparsed; the defaults match the help strings.
  std::string l = "5.0", c = "1.0", f = "1000.0";
  // fGiven is set by the registered lambda from the --f option's count at run time, not by CLI11
  // directly.
  bool fGiven = false, json = false;
};

// The list copies the impedance labels as computeLC produced them. When --f was given, it then
// appends the labels that updateZ rewrote, so it holds both versions. This command always returns
// 0.
int runLc(Run& run, const LcOptions& o) {
  LcResult r = computeLC(o.l, o.c, o.f);
  std::vector<std::string> texts = {r.labelLC, r.labelZ0, r.labelZofC, r.labelZofL};
  if (o.fGiven) {
    updateZ(r);
    texts.push_back(r.labelZofC);
    texts.push_back(r.labelZofL);
  }
  if (o.json) {
    ordered_json j;
    j["l"] = r.l;
    j["c"] = r.c;
    j["f"] = r.f;
    j["fr"] = r.fr;
    j["z0"] = r.z0;
    // zc is an optional and may be null; zl is always a number.
    j["zc"] = orNull(r.zc);
    j["zl"] = r.zl;
    j["texts"] = textsJson(texts);
    run.out << j.dump(2) << '\n';
  } else {
    for (const auto& t : texts) run.out << utf8(t) << '\n';
  }
  return 0;
}

// ---------------------------------------------------------------- properties

struct PropertiesOptions {
  std::string layout, rules;
  bool drc = false, extract = false, json = false;
};

int runProperties(Run& run, const PropertiesOptions& o) {
  // quiet is set before the rules are loaded, so it already applies to that step.
  run.sv.status.quiet = o.json;
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;
  PropertiesInputs in;
  // --drc contributes only the two largest used grid counts to the report.
  if (o.drc) {
    const DrcResult d = checkDesignRules(ctx.db, ctx.tech, run.sv.status);
    in.maxXsUsed = d.maxXsUsed;
    in.maxYsUsed = d.maxYsUsed;
  }
  // The circuit object is made even without --extract. With --extract, in.extracted comes from
  // valid(), not from the result of ensureExtracted.
  CurrentCircuit current(ctx.db, ctx.tech, ctx.services);
  if (o.extract) {
    current.ensureExtracted();
    in.extracted = current.valid();
    const ExtractedCircuit& c = current.circuit();
    in.nmos = c.deviceCount(Polarity::N);
    in.pmos = c.deviceCount(Polarity::P);
    in.nodes = c.highestNode();
  }
  const PropertiesReport r = propertiesReport(ctx.db, ctx.tech, in);
  if (o.json) {
    ordered_json j;
    j["caption"] = utf8(r.caption);
    j["boxes"] = r.boxes;
    j["boxFill"] = r.boxFill;
    j["labels"] = r.labels;
    j["labelFill"] = r.labelFill;
    j["gridXs"] = r.gridXs;
    j["gridYs"] = r.gridYs;
    j["gridFill"] = r.gridFill;
    j["extracted"] = r.extracted;
    j["nmos"] = r.nmos;
    j["pmos"] = r.pmos;
    j["nodes"] = r.nodes;
    j["width"] = r.width;
    j["height"] = r.height;
    j["widthLambda"] = r.widthLambda;
    j["heightLambda"] = r.heightLambda;
    j["routingPitch"] = r.routingPitch;
    j["texts"] = textsJson(r.texts());
    run.out << j.dump(2) << '\n';
  } else {
    for (const auto& t : r.texts()) run.out << utf8(t) << '\n';
  }
  return 0;
}

// ---------------------------------------------------------------- fem

struct FemOptions {
  // The geometry values stay as text. An empty one keeps the technology's text below, and
  // readFemTexts parses the final set.
  std::string config = "one", metal = "cu", w, h, t, s, er, v1, v2, gridCsv, png, rules;
  // When --sweeps is absent, runFem sees -1 and solves to convergence. A value of 0 skips the
  // field altogether.
  std::optional<int> sweeps;
  bool converge = false, json = false;
  std::vector<std::string> conductors;
};

// Strips a leading '+', which from_chars rejects, and requires the whole text to be consumed. For
// example, "1e3" and "+2" pass, while " 1" and "inf" fail; "inf" parses but is not finite.
bool parseDouble(std::string_view s, double& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

// Splits on every comma and keeps empty parts. "1,2,3,4,g,0.5" gives six parts and passes, while a
// trailing comma makes seven and fails. kind is 0 for g (ground) and 1 for s (signal), and |V| may
// be at most 1e6.
bool parseConductor(const std::string& text, int& x1, int& y1, int& x2, int& y2, int& kind, double& v) {
  std::vector<std::string_view> parts;
  std::string_view s = text;
  for (;;) {
    const auto at = s.find(',');
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  if (parts.size() != 6) return false;
  int* xy[4] = {&x1, &y1, &x2, &y2};
  for (int i = 0; i < 4; ++i) {
    auto p = parts[static_cast<std::size_t>(i)];
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    // from_chars reports integers that do not fit in int as an error, so such coordinates are
    // refused.
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), *xy[i]);
    if (p.empty() || ec != std::errc() || end != p.data() + p.size()) return false;
  }
  if (parts[4] == "g") kind = 0;
  else if (parts[4] == "s") kind = 1;
  else return false;
  return parseDouble(parts[5], v) && std::abs(v) <= 1e6;
}

// Checks config, metal, sweeps and the conductor count before loading the rules. It fills the
// geometry texts from the technology and overrides them with the options. It then builds the grid
// from that geometry or from --conductor, and adds the closed-form estimates. Finally it
// optionally solves the field and writes the CSV and PNG, then reports. It exits with 1 when a
// conductor was clipped or a converging solve did not converge.
int runFem(Run& run, const FemOptions& o) {
  FemGeometry geo;
  if (o.config == "one") geo.config = FemConfig::One;
  else if (o.config == "two") geo.config = FemConfig::Two;
  else if (o.config == "one-between") geo.config = FemConfig::OneBetween;
  else if (o.config == "two-between") geo.config = FemConfig::TwoBetween;
  else return run.fail("--config \"" + o.config + "\" is not one, two, one-between or two-between");
  if (o.metal != "cu" && o.metal != "al") return run.fail("--metal \"" + o.metal + "\" is not cu or al");
  geo.copper = o.metal == "cu";
  if (o.sweeps && (*o.sweeps < 0 || *o.sweeps > 10000000)) return run.fail("--sweeps must be 0..10000000");
  if (o.conductors.size() > static_cast<std::size_t>(kMaxFieldConductors))
    return run.fail("at most " + std::to_string(kMaxFieldConductors) + " conductors");
  run.sv.status.quiet = o.json;
  if (!run.loadRules(o.rules)) return 2;
  const TechnologyRules& tech = run.ctx->tech;
  const LayerRecord& metal = run.ctx->db.layers[kMetal];
  // the window's fields as the technology fills them, then what was asked
  FemTexts texts{F(tech.rule(R501) * tech.lambda, 4, 2), F(metal.height, 4, 2),  F(metal.thickness, 4, 2),
                 F(tech.rule(R502) * tech.lambda, 4, 2), F(metal.permittivity, 4, 2), F(tech.vdd, 4, 2),
                 "0.0"};
  auto pick = [](std::string& into, const std::string& given) {
    if (!given.empty()) into = given;
  };
  pick(texts.w, o.w);
  pick(texts.h, o.h);
  pick(texts.t, o.t);
  pick(texts.s, o.s);
  pick(texts.er, o.er);
  pick(texts.v1, o.v1);
  pick(texts.v2, o.v2);
  if (!readFemTexts(texts, geo)) return run.fail("--v1 must be 0.0001..1000 V and --v2 0..1000 V");

  FieldGrid grid;
  // Given conductors replace the generated structure entirely. Each is named by its kind and its
  // 1-based position, so a signal given second is named "s2".
  if (o.conductors.empty()) {
    generateGeometry(geo, grid);
  } else {
    for (std::size_t i = 0; i < o.conductors.size(); ++i) {
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0, kind = 0;
      double v = 0;
      if (!parseConductor(o.conductors[i], x1, y1, x2, y2, kind, v))
        return run.fail("--conductor \"" + o.conductors[i] + "\" is not x1,y1,x2,y2,g|s,V");
      grid.addConductor(x1, y1, x2, y2, kind, (kind ? "s" : "g") + std::to_string(i + 1), v);
    }
  }

  const FemEstimates est = femEstimates(geo);
  std::vector<std::string> lines = est.texts;
  // -1 stands for solving to convergence and 0 for no field. A positive value runs exactly that
  // many sweeps.
  const int sweeps = o.sweeps.value_or(-1);
  const bool field = sweeps != 0;
  int done = 0;
  bool converged = false;
  double residual = 0;
  FieldCapacitances caps;
  std::vector<FieldSegment> fieldLinesDrawn;
  if (field) {
    if (sweeps > 0) {
      grid.sweeps(sweeps);
      done = sweeps;
    } else {
      grid.solve(1e-10, 200000, &done);
    }
    residual = grid.residual();
    double m = 0;
    for (double v : grid.values()) m = std::max(m, std::abs(v));
    // Convergence is judged relative to the largest |V| on the grid. For example, with a maximum
    // of 5 V the residual must be at most 5e-10. An all-zero grid needs a residual of 0.
    converged = residual <= 1e-10 * m;
    caps = fieldCapacitances(grid, geo.er);
    fieldLinesDrawn = fieldLines(grid, fieldVectors(grid));
    lines.push_back(fieldCapacitanceText(caps));
    lines.push_back("sweeps: " + std::to_string(done));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3e", residual);
    lines.push_back(std::string("residual: ") + buf);
  }

  if (!o.gridCsv.empty()) {
    SafeFileWriter w;
    if (!w.open(o.gridCsv)) return run.fail(w.errorText());
    char buf[40];
    // Rows run from y = kFieldH down to 1 and columns from x = 1 up to kFieldW. to_chars writes
    // each potential in its shortest round-trip form.
    for (int y = kFieldH; y >= 1; --y) {
      std::string row;
      for (int x = 1; x <= kFieldW; ++x) {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, grid.at(x, y));
        if (x > 1) row += ',';
        row.append(buf, end);
      }
      w.line(row);
    }
    if (!w.commit()) return run.fail(w.errorText());
  }
  if (!o.png.empty()) {
    // The surface may be null when pictures cannot be made in this build, and that case fails the
    // command.
    auto surface = makePictureSurface(960, 760);
    if (!surface) return run.fail(picturesUnavailable());
    // Field lines are drawn only when a field was solved.
    drawFieldMap(*surface, grid, tech.vddHigh, false, field ? &fieldLinesDrawn : nullptr);
    const std::string e = writePicturePng(*surface, o.png);
    if (!e.empty()) return run.fail(e);
  }

  // A clipped conductor takes priority in the message over non-convergence. Non-convergence is
  // reported only for a converging solve, not for a fixed number of sweeps.
  bool clipped = false;
  for (const auto& c : grid.conductors()) clipped = clipped || c.clipped;
  std::string message;
  if (clipped) message = "a conductor was clipped to the grid";
  else if (field && sweeps < 0 && !converged) message = "the field did not converge";

  if (o.json) {
    ordered_json j;
    j["estimates"] = {{"cplate", orNull(est.cplate)}, {"c1", orNull(est.c1)}, {"c12", orNull(est.c12)},
                      {"l", orNull(est.l)}, {"r", orNull(est.r)}};
    j["texts"] = textsJson(lines);
    ordered_json cs = ordered_json::array();
    for (const auto& c : grid.conductors())
      cs.push_back({{"name", utf8(c.name)}, {"kind", c.kind ? "signal" : "ground"}, {"voltage", c.voltage},
                    {"x1", c.x1}, {"y1", c.y1}, {"x2", c.x2}, {"y2", c.y2}, {"clipped", c.clipped}});
    j["conductors"] = cs;
    // When the field was skipped with --sweeps 0, "field" is null.
    if (field)
      j["field"] = {{"sweeps", done},      {"converged", converged}, {"residual", residual},
                    {"min", grid.minimum()}, {"max", grid.maximum()},
                    {"c1", caps.ok ? ordered_json(caps.c1) : ordered_json(nullptr)},
                    {"c12", caps.ok ? ordered_json(caps.c12) : ordered_json(nullptr)},
                    {"ctotal", caps.ok ? ordered_json(caps.ctotal) : ordered_json(nullptr)}};
    else
      j["field"] = nullptr;
    j["message"] = message;
    run.out << j.dump(2) << '\n';
  } else {
    for (const auto& l : lines) run.out << utf8(l) << '\n';
    if (!message.empty()) run.err << "quillmere-cli: " << message << '\n';
  }
  return message.empty() ? 0 : 1;
}

}  // namespace

void registerToolsCommands(CLI::App& app, CommandSet& set) {
  auto lc = std::make_shared<LcOptions>();
  auto* l = app.add_subcommand("lc", "Resonant frequency and impedances of an inductor and a capacitor");
  l->add_option("--l", lc->l, "Inductor (nH), default 5.0");
  l->add_option("--c", lc->c, "Capacitor (pF), default 1.0");
  auto* f = l->add_option("--f", lc->f, "Frequency (MHz) for the two impedances");
  l->add_flag("--json", lc->json, "JSON output");
  // The lambda captures the --f Option so its count is read after parsing, when the command runs.
  set.add(l, [lc, f](Run& run) {
    lc->fGiven = f->count() > 0;
    return runLc(run, *lc);
  });

  auto po = std::make_shared<PropertiesOptions>();
  auto* p = app.add_subcommand("properties", "The layout's and the technology's properties, as the window shows them");
  p->add_option("LAYOUT", po->layout, "Layout file (.msk)")->required();
  p->add_option("--rules", po->rules, "Rule file to use");
  p->add_flag("--drc", po->drc, "Run the design-rule check first (fills the main array)");
  p->add_flag("--extract", po->extract, "Extract the circuit first (fills the electrical counts)");
  p->add_flag("--json", po->json, "JSON output");
  set.add(p, [po](Run& run) { return runProperties(run, *po); });

  auto fo = std::make_shared<FemOptions>();
  auto* e = app.add_subcommand("fem", "Field analysis of a line's cross-section with the closed-form estimates");
  e->add_option("--config", fo->config, "one, two, one-between or two-between (default one)");
  e->add_option("--w", fo->w, "Width (um)");
  e->add_option("--h", fo->h, "Height above the ground plane (um)");
  e->add_option("--t", fo->t, "Thickness (um)");
  e->add_option("--s", fo->s, "Spacing of the two lines (um)");
  e->add_option("--er", fo->er, "Relative permittivity");
  e->add_option("--v1", fo->v1, "Voltage of line 1 (V)");
  e->add_option("--v2", fo->v2, "Voltage of line 2 (V)");
  e->add_option("--metal", fo->metal, "cu or al (default cu)");
  auto* sw = e->add_option("--sweeps", fo->sweeps, "Literal neighbour sweeps (0 skips the field)");
  auto* cv = e->add_flag("--converge", fo->converge, "Solve until the residual is at most 1e-10 x max |V| (default)");
  // CLI11 refuses a command line that gives both --sweeps and --converge. Without --sweeps, runFem
  // already solves to convergence.
  sw->excludes(cv);
  e->add_option("--conductor", fo->conductors, "x1,y1,x2,y2,g|s,V in grid points; replaces the structure");
  e->add_option("--grid-csv", fo->gridCsv, "Write the potentials, rows y = 100 down to 1");
  e->add_option("--png", fo->png, "Draw the colour map with its field lines");
  e->add_option("--rules", fo->rules, "Rule file to use");
  e->add_flag("--json", fo->json, "JSON output");
  set.add(e, [fo](Run& run) { return runFem(run, *fo); });
}

}  // namespace quill
