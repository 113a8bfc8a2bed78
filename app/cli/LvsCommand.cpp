// quillmere-cli lvs: extracts the layout and compares its circuit with a
// reference SPICE netlist.
#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/CliRun.h"
#include "platform/Cp1252.h"
#include "verify/CurrentCircuit.h"
#include "verify/Lvs.h"

namespace quill {

namespace {

// tolerancePercent defaults to 1, which becomes 0.01 relative once runLvs divides it by 100.
struct LvsOptions {
  std::string layout, reference, rules;
  double tolerancePercent = 1.0;
  bool json = false;
};

int runLvs(Run& run, const LvsOptions& o) {
  // The test is written as a negated range so that a NaN tolerance is refused too; 100 is rejected
  // and 99.9 passes.
  if (!(o.tolerancePercent >= 0 && o.tolerancePercent < 100)) return run.fail("--tolerance must be 0 to 100 percent");
  // The rules are loaded before the layout is read, so the extraction below runs with these rules.
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  if (!run.checkReadable(o.reference, "reference netlist")) return 2;
  // Binary mode keeps the netlist's bytes unchanged, and readLvsSpice parses the whole text in one
  // call.
  std::ifstream in(o.reference, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  LvsNetlist reference;
  std::string error;
  if (!readLvsSpice(text.str(), reference, error)) return run.fail(o.reference + ": " + error);

  AppContext& ctx = *run.ctx;
  CurrentCircuit current(ctx.db, ctx.tech, ctx.services);
  const ExtractResult ex = current.ensureExtracted();
  // The comma operator drops what run.fail returns, so a failed extraction prints its message and
  // always exits with 1.
  if (!ex.ok()) return run.fail("the layout did not extract: " + cp1252ToUtf8(ex.message)), 1;
  // The extracted circuit is converted using the technology's lambda, so its sizes are comparable
  // with the reference netlist's values.
  const LvsNetlist layout = lvsFromCircuit(current.circuit(), ctx.db, ctx.tech.lambda);
  // The tolerance is passed as a fraction: --tolerance 1 becomes 0.01.
  const LvsResult r = compareNetlists(layout, reference, o.tolerancePercent / 100.0);

  if (o.json) {
    nlohmann::ordered_json j;
    j["match"] = r.match;
    j["devices"] = {{"layout", r.layoutDevices}, {"reference", r.referenceDevices}};
    j["nets"] = {{"layout", r.layoutNets}, {"reference", r.referenceNets}};
    j["unmatched"] = {{"layout", r.unmatchedLayout}, {"reference", r.unmatchedReference}};
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    // The keys are reference net names and the values are the layout nets they were matched to,
    // both converted from CP1252.
    for (const auto& [ref, lay] : r.netMap) map[cp1252ToUtf8(ref)] = cp1252ToUtf8(lay);
    j["netMap"] = map;
    j["differences"] = r.differences;
    j["message"] = r.message;
    run.out << j.dump(2) << '\n';
  } else if (r.match) {
    run.out << "Circuits match\n";
  } else {
    run.out << "Circuits differ\n";
    for (const std::string& d : r.differences) run.out << "  " << d << '\n';
    for (const std::string& d : r.unmatchedReference) run.out << "  unmatched in the reference: " << d << '\n';
    for (const std::string& d : r.unmatchedLayout) run.out << "  unmatched in the layout: " << d << '\n';
  }
  // 0 means the circuits match and 1 means they differ, for both the JSON and the text output.
  return r.match ? 0 : 1;
}

}  // namespace

void registerLvsCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<LvsOptions>();
  auto* c = app.add_subcommand("lvs", "Compare a layout's extracted circuit with a reference SPICE netlist");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)")->required();
  c->add_option("REFERENCE", o->reference, "Reference netlist (.cir)")->required();
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--tolerance", o->tolerancePercent, "Relative tolerance on W, L and values in percent (default 1)");
  c->add_flag("--json", o->json, "Print the result as JSON");
  set.add(c, [o](Run& run) { return runLvs(run, *o); });
}

}  // namespace quill
