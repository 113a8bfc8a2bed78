// quillmere-cli cif-out and cif-in: the CIF window's two pages without windows.
#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "exchange/Cif.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {

using nlohmann::ordered_json;

// the scale fields' range, in nm
bool scaleValid(double nm) { return std::isfinite(nm) && nm >= 1e-6 && nm <= 1e6; }

// Defaults are top cell "topcell" and label command "94". scaleNm starts as NaN, meaning no
// --scale was given, so the technology's unit is used.
struct CifOutOptions {
  std::string layout, output, rules, top = "topcell", textLayer = "94";
  double scaleNm = std::nan("");
  bool noActiveArea = false, json = false;
};

int runCifOut(Run& run, const CifOutOptions& o) {
  // The range is checked only when --scale was given, and a bad value is refused with status 2
  // before any file is read.
  if (!std::isnan(o.scaleNm) && !scaleValid(o.scaleNm)) return run.fail("--scale must lie between 1e-6 and 1e6 nm");
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;
  CifWriteOptions w;
  // Without OUT, the file name is derived from the layout path by cifFileName.
  w.fileName = o.output.empty() ? cifFileName(o.layout) : o.output;
  // The writer takes the unit in micrometres: --scale 10 gives 10 * 0.001 = 0.01 um. Without
  // --scale, the technology's cifUnit is taken as it is.
  w.unitUm = std::isnan(o.scaleNm) ? ctx.tech.cifUnit : o.scaleNm * 0.001;
  // The top cell name and the label command are passed in CP1252, like the texts held in the
  // layout.
  w.topCell = utf8ToCp1252(o.top);
  w.textLayer = utf8ToCp1252(o.textLayer);
  w.makeActiveArea = !o.noActiveArea;
  const CifWriteResult r = writeCif(ctx.db, ctx.tech, w, run.sv.status, ctx.services.clock);
  // The writer's own message says why nothing was written, and the status is 2.
  if (!r.written) return run.fail(cp1252ToUtf8(r.message));
  if (o.json) {
    ordered_json j;
    j["file"] = cp1252ToUtf8(r.fileName);
    // Reported back in nm, so a unit of 0.01 um shows as 10.
    j["unitNm"] = w.unitUm * 1000.0;
    j["ds"] = {r.dsA, r.dsB};
    j["boxes"] = r.polygons;
    j["labels"] = r.labels;
    ordered_json layers = ordered_json::object();
    for (const auto& [name, n] : r.layers) layers[cp1252ToUtf8(name)] = n;
    j["layers"] = layers;
    ordered_json warnings = ordered_json::array();
    for (const auto& s : r.warnings) warnings.push_back(cp1252ToUtf8(s));
    j["warnings"] = warnings;
    j["message"] = cp1252ToUtf8(r.message);
    run.out << j.dump(2) << '\n';
  } else {
    run.out << cp1252ToUtf8(r.message) << '\n';
    for (const auto& s : r.warnings) run.out << cp1252ToUtf8(s) << '\n';
  }
  // A written file gives status 0, unless the writer had to change a label's text, which gives 1.
  return r.labelTextChanged ? 1 : 0;
}

// scaleNm has a real default of 10, so unlike cif-out there is no "not given" value. invalid is
// held to drop, metal2 or locate by the parser's check.
struct CifInOptions {
  std::string input, output, rules, invalid = "drop";
  double scaleNm = 10.0;
  bool noActiveArea = false, json = false;
};

int runCifIn(Run& run, const CifInOptions& o) {
  // Checked every time, since the default 10 also passes through here.
  if (!scaleValid(o.scaleNm)) return run.fail("--scale must lie between 1e-6 and 1e6 nm");
  if (!run.loadRules(o.rules)) return 2;
  // The input is checked before the database is cleared, so a bad path leaves the database
  // untouched.
  if (!run.checkReadable(o.input, "CIF file")) return 2;
  AppContext& ctx = *run.ctx;
  // The reader fills an empty database, so OUT holds only what came from the CIF file.
  ctx.db.clear();
  CifReadOptions opt;
  opt.unitNm = o.scaleNm;
  opt.handleActiveArea = !o.noActiveArea;
  // Any text other than metal2 or locate falls back to Drop.
  opt.invalidLayers = o.invalid == "metal2" ? CifInvalidLayers::Metal2
                      : o.invalid == "locate" ? CifInvalidLayers::Locate
                                              : CifInvalidLayers::Drop;
  // Progress shows only during the read, and is switched off again before a failure can be
  // reported.
  run.sv.status.showProgress = true;
  const CifReadResult r = readCif(ctx.db, ctx.tech, o.input, opt, run.sv.status, ctx.services.clock);
  run.sv.status.showProgress = false;
  if (!r.opened) return run.fail(cp1252ToUtf8(r.message));
  // Saved even after a lossy read; that loss shows in the exit status, not in whether OUT is
  // written.
  if (!saveLayout(ctx, o.output)) return run.fail("cannot write layout \"" + o.output + "\"");
  if (o.json) {
    ordered_json j;
    j["boxes"] = r.boxes;
    j["labels"] = r.labels;
    ordered_json layers = ordered_json::object();
    // perLayer is indexed by layer number 1..kLayerCount. Layers with a zero count are left out,
    // and the rest are keyed by the layer's name.
    for (int i = 1; i <= kLayerCount; ++i)
      if (r.perLayer[static_cast<std::size_t>(i)]) layers[cp1252ToUtf8(ctx.db.layers[i].name)] = r.perLayer[static_cast<std::size_t>(i)];
    j["layers"] = layers;
    j["cells"] = r.cells;
    j["calls"] = r.calls;
    ordered_json unknown = ordered_json::array();
    for (const auto& u : r.unknownLayers) unknown.push_back(cp1252ToUtf8(u));
    j["unknownLayers"] = unknown;
    j["nonManhattanEdges"] = r.nonManhattanEdges;
    j["ignoredWireSegments"] = r.ignoredWireSegments;
    j["outOfRange"] = r.outOfRange;
    ordered_json refused = ordered_json::array();
    for (const auto& c : r.refusedCalls) refused.push_back({{"cell", c.cell}, {"reason", c.reason}});
    j["refusedCalls"] = refused;
    j["emptyCells"] = r.emptyCells;
    j["tooLarge"] = r.tooLarge;
    j["needed"] = r.needed;
    j["malformed"] = r.malformed;
    j["labelsDropped"] = r.labelsDropped;
    ordered_json report = ordered_json::array();
    for (const auto& s : r.report) report.push_back(cp1252ToUtf8(s));
    j["report"] = report;
    j["message"] = cp1252ToUtf8(r.message);
    run.out << j.dump(2) << '\n';
  } else {
    for (const auto& s : r.report) run.out << cp1252ToUtf8(s) << '\n';
    run.out << cp1252ToUtf8(r.message) << '\n';
  }
  // Returns 1 when the result reports a lossy read, else 0.
  return r.lossy() ? 1 : 0;
}

}  // namespace

// Each subcommand gets its own options object, kept alive by its runner lambda.
void registerCifCommands(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<CifOutOptions>();
  auto* c = app.add_subcommand("cif-out", "Write a layout as a CIF file");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)")->required();
  c->add_option("OUT", o->output, "CIF file to write (default: the layout's name with the extension CIF)");
  c->add_option("--rules", o->rules, "Rule file to use");
  // Without this option, scaleNm stays NaN and the technology's cifUnit is used.
  c->add_option("--scale", o->scaleNm, "One CIF unit in nm (default: the technology's UCIF)");
  c->add_option("--top", o->top, "Top cell name");
  c->add_option("--text-layer", o->textLayer, "Command written before each label");
  c->add_flag("--no-active-area", o->noActiveArea, "Write N+ and P+ diffusion without the active area");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runCifOut(run, *o); });

  auto i = std::make_shared<CifInOptions>();
  auto* d = app.add_subcommand("cif-in", "Read a CIF file into an empty layout and save it");
  d->add_option("FILE", i->input, "CIF file")->required();
  d->add_option("OUT", i->output, "Layout file to write (.msk)")->required();
  d->add_option("--rules", i->rules, "Rule file to use");
  d->add_option("--scale", i->scaleNm, "One CIF unit in nm before the cells' own scale (default 10)");
  d->add_flag("--no-active-area", i->noActiveArea, "Read N+ and P+ diffusion as they stand");
  d->add_option("--invalid-layers", i->invalid, "drop, metal2 or locate: geometry on unknown layers")
      ->check(CLI::IsMember({"drop", "metal2", "locate"}));
  d->add_flag("--json", i->json, "JSON output");
  set.add(d, [i](Run& run) { return runCifIn(run, *i); });
}

}  // namespace quill
