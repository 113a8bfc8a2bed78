// quillmere-cli cell: one boolean equation compiled into a CMOS cell at the
// cell origin, into an empty layout or to the right of an existing one, as
// the cell compiler window does it.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"
#include "app/cli/RenderPng.h"
#include "platform/Cp1252.h"
#include "editor/GeneratorSettings.h"
#include "synth/CellCompiler.h"

namespace quill {

namespace {

// Filled by registerCellCommand's parser. The parser limits labels to 0, 1 or 2. An empty in,
// rules or png means the option was not given; for rules, loadRules then falls back to a default
// rule file.
struct CellOptions {
  std::string equation, out, in, rules, png;
  int labels = 1;
  bool json = false;
};

// keeps every text of the main panel, in order
class RecordingStatus : public StatusMessage {
 public:
  // Filled by show in the order the compiler reports. Without --json these lines are printed
  // before the final message.
  std::vector<std::string> lines;

 protected:
  // Texts for any panel other than Main are dropped.
  void show(int panel, std::string_view text) override {
    if (panel == Main) lines.emplace_back(text);
  }
};

int runCell(Run& run, const CellOptions& o) {
  // Rules are loaded before the optional --in layout is read. Either failure has already been
  // reported and yields the bad-input status 2.
  if (!run.loadRules(o.rules)) return 2;
  AppContext& ctx = *run.ctx;
  if (!o.in.empty()) {
    ReadReport rep;
    if (!run.readLayoutFile(o.in, rep)) return 2;
  }
  // The compiler works on CP1252 text, and every text it gives back is turned into UTF-8 again
  // before printing.
  const std::string equation = utf8ToCp1252(o.equation);
  LayoutGenerator gen(ctx.db, ctx.tech);
  // Default-constructed settings, so the routing pitch is the default one and no command-line
  // option changes it.
  const GeneratorSettings settings;
  RoutingGrid grid(gen, settings.routingPitch);
  RecordingStatus status;
  CellCompiler cc(grid, status);
  cc.labelOption = o.labels;
  if (ctx.db.boxCount() > 0) {
    // after what is there: the next free column right of the layout
    ctx.db.computeBoundingBox();
    const std::int32_t q = grid.pitch();
    const std::int32_t right = ctx.db.boundingBox().x2;
    // The origin is two pitches past the last whole pitch at or below the right edge. With pitch 8
    // and right edge 100, 100 / 8 = 12, so originX = (12 + 2) * 8 = 112, more than one pitch clear
    // of the layout. A negative right edge puts the cell at 0.
    cc.originX = right >= 0 ? (right / q + 2) * q : 0;
  }
  // Rebuilt only now, after the input layout is read and originX is set, just before compiling.
  grid.RebuildGrid();
  const int error = cc.CompileEquation(equation);
  std::string message = cc.finalText(equation, error);
  // A full box table replaces the compiler's message outright. Otherwise route failures are
  // appended, as in ", 1 route failed" or ", 3 routes failed".
  if (error == 0 && cc.tableFull) message = "Box table full: cell not complete";
  else if (error == 0 && cc.routingFailures > 0)
    message += ", " + std::to_string(cc.routingFailures) +
               (cc.routingFailures == 1 ? " route failed" : " routes failed");
  // Only a compile without error writes OUT and the PNG. After an error nothing is written, but
  // the message is still printed and the status is 1.
  if (error == 0) {
    ctx.layoutSettings.simulationLengthNs = ctx.layoutSettings.simulationLengthNs;
    if (!saveLayout(ctx, o.out)) return run.fail("cannot write layout \"" + o.out + "\"");
    if (!o.png.empty()) {
      RenderRequest r;
      r.out = o.png;
      const std::string why = renderLayoutPng(ctx, r);
      if (!why.empty()) return run.fail(why);
    }
  }
  if (o.json) {
    using nlohmann::ordered_json;
    // Maps a compiler node index to its name in UTF-8.
    const auto name = [&cc](int n) { return cp1252ToUtf8(cc.nodes[static_cast<std::size_t>(n)]); };
    const auto devices = [&](const std::vector<CellDevice>& list) {
      ordered_json a = ordered_json::array();
      for (const CellDevice& d : list)
        a.push_back({{"gate", name(d.gate)}, {"left", name(d.left)}, {"right", name(d.right)}, {"width", d.w},
                     {"length", d.l}});
      return a;
    };
    ordered_json j;
    j["equation"] = cp1252ToUtf8(equation);
    j["error"] = error;
    j["reason"] = error == 0 ? "" : cp1252ToUtf8(cc.reason);
    // On error the device lists, inverter, width and box count are empty or zero, while terminals
    // and routingFailures are reported as they stand.
    j["nmos"] = error == 0 ? devices(cc.nmos) : ordered_json::array();
    j["pmos"] = error == 0 ? devices(cc.pmos) : ordered_json::array();
    j["inverter"] = error == 0 && cc.inverter;
    j["width"] = error == 0 ? cc.cellWidth : 0;
    j["boxes"] = error == 0 ? cc.boxesAdded : 0;
    ordered_json terms = ordered_json::array();
    for (const RouteTerminal& t : cc.terminals)
      terms.push_back({{"name", cp1252ToUtf8(t.name)}, {"x", t.x}, {"ylow", t.ylow}, {"yhigh", t.yhigh}});
    j["terminals"] = terms;
    j["routingFailures"] = cc.routingFailures;
    j["message"] = cp1252ToUtf8(message);
    run.out << j.dump(2) << '\n';
  } else {
    for (const std::string& s : status.lines) run.out << cp1252ToUtf8(s) << '\n';
    run.out << cp1252ToUtf8(message) << '\n';
  }
  // Returns 1 for a compile error, a failed route or a full box table, else 0. Run::finish may
  // still turn 0 into 1 after an incomplete read of --in.
  return error != 0 || cc.routingFailures > 0 || cc.tableFull ? 1 : 0;
}

}  // namespace

// The options live in a shared object. The parser writes into its fields after this returns, and
// the runner lambda's captured pointer keeps them alive until the command runs.
void registerCellCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<CellOptions>();
  auto* c = app.add_subcommand("cell", "Compile one boolean equation into a CMOS cell");
  c->add_option("EQUATION", o->equation, "Equation, e.g. \"nand2=~(a&b)\"")->required();
  c->add_option("OUT", o->out, "Layout file to write (.msk)")->required();
  c->add_option("--in", o->in, "Layout to add the cell to (placed right of it)");
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--labels", o->labels, "0 none, 1 node names, 2 instance-prefixed output")
      ->check(CLI::IsMember({0, 1, 2}));
  c->add_flag("--json", o->json, "JSON output");
  c->add_option("--png", o->png, "Also draw the layout into this PNG file");
  set.add(c, [o](Run& run) { return runCell(run, *o); });
}

}  // namespace quill
