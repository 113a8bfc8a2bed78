// quillmere-cli verilog: a structural netlist compiled into a placed and
// routed layout on an empty layout, with the settings of the compiler
// window, its operation log on stdout.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"
#include "app/cli/RenderPng.h"
#include "core/TextFile.h"
#include "editor/GeneratorSettings.h"
#include "platform/Cp1252.h"
#include "synth/VerilogCompiler.h"
#include "tools/Ibis.h"

namespace quill {

namespace {

// Options filled in by CLI11 during parsing and read by runVerilog afterwards. An empty string
// means the option was not given, and runVerilog then leaves the matching compiler setting as it
// was. The sizes default to 0, the time scale to 0.1 ns and the row width to 2000 um.
struct VerilogOptions {
  std::string netlist, out, rules, labels, routing, pads = "none", ibis, log, png;
  double wn = 0, ln = 0, wp = 0, lp = 0, timeScale = 0.1, rowWidth = 2000;
  int pairs = 1;
  bool noClocks = false, noVisible = false, verticalBus = false, json = false;
  CLI::Option* timeOpt = nullptr;
  CLI::Option* rowOpt = nullptr;
};

// Bad input is refused before anything is compiled: an unreadable netlist, --pads ibis without
// --ibis, an unreadable IBIS file, rules that fail to load, or a netlist that cannot be read. The
// returns are 2 or run.fail's code. After compiling, it returns 1 when the compiler counted errors
// and 0 otherwise.
int runVerilog(Run& run, const VerilogOptions& o) {
  if (!run.checkReadable(o.netlist, "netlist")) return 2;
  if (o.pads == "ibis" && o.ibis.empty()) return run.fail("--pads ibis needs --ibis FILE");
  if (!o.ibis.empty() && !run.checkReadable(o.ibis, "IBIS file")) return 2;
  if (!run.loadRules(o.rules)) return 2;
  AppContext& ctx = *run.ctx;
  std::vector<std::string> lines;
  std::string why;
  if (!readNetlist(o.netlist, lines, why)) return run.fail(why);

  // The compiler gets the routing pitch of default-constructed generator settings.
  VerilogCompiler vc(ctx, GeneratorSettings{}.routingPitch);
  vc.load(lines);
  // Settings are written only after preScan. That way the command-line values below, and not
  // anything preScan may leave, are what compile sees.
  vc.preScan();
  VerilogSettings& s = vc.settings;
  s.wnUm = o.wn, s.lnUm = o.ln, s.wpUm = o.wp, s.lpUm = o.lp;
  if (!o.labels.empty())
    s.labelOption = o.labels == "all" ? 1 : o.labels == "cell-io" ? 2 : o.labels == "io" ? 3 : 0;
  s.addClocks = !o.noClocks;
  s.makeVisible = !o.noVisible;
  s.timeScale = o.timeScale;
  // The digit count sets the level: "12" gives 0, "123" gives 1, "1234" gives 2 and "12345" gives
  // 3. Without --routing the setting keeps its value.
  if (!o.routing.empty()) s.routing = static_cast<int>(o.routing.size()) - 2;
  s.verticalBus = o.verticalBus;
  s.rowWidthUm = o.rowWidth;
  // With --pads none, both freePlacement and fixedIbis are false.
  s.freePlacement = o.pads == "free";
  s.fixedIbis = o.pads == "ibis";
  s.pairs = o.pairs;
  if (s.fixedIbis) {
    IbisPinList p;
    if (!readIbisFile(o.ibis, p, why)) return run.fail(why);
    // Only the pin names of the IBIS file reach the settings, with the file's path beside them.
    for (const IbisPin& pin : p.pins) s.ibisPins.push_back(pin.name);
    s.ibisFile = o.ibis;
  }
  // Compiled only once every setting is in place.
  vc.compile();

  std::string out = o.out;
  if (out.empty()) {
    const std::filesystem::path src(o.netlist);
    // The default name comes from the module if the compiler found one, otherwise from the file
    // stem. For example, "src/top.v" with module alu gives "src/alu.msk", and with no module it
    // gives "src/top.msk".
    const std::string stem = vc.module.empty() ? src.stem().string() : vc.module;
    out = (src.parent_path() / (stem + ".msk")).string();
  }
  // The layout is saved before the log, PNG and report. A later failure therefore still leaves the
  // layout written.
  if (!saveLayout(ctx, out)) return run.fail("cannot write layout \"" + out + "\"");
  if (!o.log.empty()) {
    SafeFileWriter w;
    // Failing at open or at commit both stop the command.
    if (!w.open(o.log)) return run.fail("cannot write log \"" + o.log + "\"");
    for (const std::string& l : vc.log) w.line(l);
    if (!w.commit()) return run.fail("cannot write log \"" + o.log + "\"");
  }
  if (!o.png.empty()) {
    RenderRequest r;
    r.out = o.png;
    // An empty string means the drawing succeeded; anything else is the error text.
    const std::string failed = renderLayoutPng(ctx, r);
    if (!failed.empty()) return run.fail(failed);
  }
  if (o.json) {
    using nlohmann::ordered_json;
    // ordered_json keeps the keys in insertion order. Every compiler text is CP1252 and is
    // converted to UTF-8 for output.
    ordered_json j;
    j["module"] = cp1252ToUtf8(vc.module);
    j["cells"] = vc.compiled;
    j["total"] = vc.total();
    j["wires"] = vc.wires;
    j["errors"] = vc.errors;
    j["rows"] = vc.rows;
    j["widthUm"] = vc.widthUm;
    j["heightUm"] = vc.heightUm;
    ordered_json pins = ordered_json::array();
    for (const VerilogPin& p : vc.pins)
      pins.push_back({{"name", cp1252ToUtf8(p.name)}, {"trackX", p.trackX}, {"trackY", p.trackY}, {"coreX", p.coreX}});
    j["ioPins"] = pins;
    ordered_json pads = ordered_json::array();
    for (const VerilogPad& p : vc.pads) pads.push_back({{"name", cp1252ToUtf8(p.name)}, {"side", p.side}});
    j["pads"] = pads;
    ordered_json log = ordered_json::array();
    for (const std::string& l : vc.log) log.push_back(cp1252ToUtf8(l));
    j["log"] = log;
    j["message"] = cp1252ToUtf8(vc.message);
    j["out"] = out;
    run.out << j.dump(2) << '\n';
  } else {
    for (const std::string& l : vc.log) run.out << cp1252ToUtf8(l) << '\n';
    run.out << cp1252ToUtf8(vc.message) << '\n';
  }
  // Exits 1 when the compiler reported errors, even though the layout and outputs were written.
  return vc.errors > 0 ? 1 : 0;
}

}  // namespace

void registerVerilogCommand(CLI::App& app, CommandSet& set) {
  // The options sit in a shared_ptr captured by the run lambda. This keeps them alive after
  // registration so CLI11 can fill them at parse time.
  auto o = std::make_shared<VerilogOptions>();
  auto* c = app.add_subcommand("verilog", "Compile a structural Verilog netlist into a placed and routed layout");
  c->add_option("NETLIST", o->netlist, "Netlist file (.v)")->required();
  c->add_option("OUT", o->out, "Layout to write (default: the module name + .msk beside the netlist)");
  c->add_option("--rules", o->rules, "Rule file to use");
  // One 0–1000 um range is shared by the four transistor sizes. 0 is allowed and is the default.
  const auto um = CLI::Range(0.0, 1000.0);
  c->add_option("--wn", o->wn, "n-channel width in um (default and minimum 4 lambda)")->check(um);
  c->add_option("--ln", o->ln, "n-channel length in um (default and minimum 2 lambda)")->check(um);
  c->add_option("--wp", o->wp, "p-channel width in um")->check(um);
  c->add_option("--lp", o->lp, "p-channel length in um")->check(um);
  c->add_option("--labels", o->labels, "all, cell-io (default), io or none")
      ->check(CLI::IsMember({"all", "cell-io", "io", "none"}));
  c->add_flag("--no-clocks", o->noClocks, "Do not add clocks to the inputs");
  c->add_flag("--no-visible", o->noVisible, "Do not make the I/O labels visible in simulation");
  c->add_option("--time-scale", o->timeScale, "ns per time unit of the stimuli comments (default 0.1)")
      ->check(CLI::Range(0.001, 1000.0));
  c->add_option("--routing", o->routing, "Metal levels of the routing: 12, 123 (default), 1234 or 12345")
      ->check(CLI::IsMember({"12", "123", "1234", "12345"}));
  c->add_flag("--vertical-bus", o->verticalBus, "Join each I/O pin's tracks by a vertical bus");
  c->add_option("--row-width", o->rowWidth, "Limit of a row's width in um (default 2000)")
      ->check(CLI::Range(0.0, 20000.0));
  c->add_option("--pads", o->pads, "none (default), free or ibis")->check(CLI::IsMember({"none", "free", "ibis"}));
  c->add_option("--ibis", o->ibis, "IBIS file of the fixed I/Os");
  // 0 to 64 pairs.
  c->add_option("--pairs", o->pairs, "Supply pad pairs of free placement (default 1)")->check(CLI::Range(0, 64));
  c->add_option("--log", o->log, "Also write the operation log to this file");
  c->add_flag("--json", o->json, "JSON output");
  c->add_option("--png", o->png, "Also draw the layout into this PNG file");
  set.add(c, [o](Run& run) { return runVerilog(run, *o); });
}

}  // namespace quill
