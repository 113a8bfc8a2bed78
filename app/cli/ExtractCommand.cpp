// quillmere-cli extract: the circuit extraction as the editor runs it, the
// nodes from 2 on and both device tables, then the final status text.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "verify/CurrentCircuit.h"

namespace quill {

namespace {

// Options of the extract subcommand. model and couplings only ever hold the values their
// CLI::IsMember checks accept, so the string compares below need no error branch.
struct ExtractOptions {
  std::string layout, rules, model = "level3", couplings = "none";
  bool json = false;
};

// Anything other than "level1" or "bsim4", including the default "level3", gives Level3.
MosModelLevel levelOf(const std::string& m) {
  if (m == "level1") return MosModelLevel::Level1;
  if (m == "bsim4") return MosModelLevel::Bsim4;
  return MosModelLevel::Level3;
}

// Terminal and symbol ends are named through this. An index outside 0..highestNode, such as -1,
// gives an empty string, so the node table is never read out of range.
std::string nameOf(const ExtractedCircuit& c, int k) {
  if (k < 0 || k > c.highestNode()) return "";
  return cp1252ToUtf8(c.nodes[static_cast<std::size_t>(k)].name);
}

// The caller must keep k within 0..highestNode, because the node table is indexed here without a
// check.
nlohmann::ordered_json nodeJson(const ExtractedCircuit& c, int k) {
  const CircuitNode& n = c.nodes[static_cast<std::size_t>(k)];
  nlohmann::ordered_json j;
  j["index"] = k;
  j["name"] = cp1252ToUtf8(n.name);
  j["kind"] = static_cast<int>(n.kind);
  j["capacitance"] = n.capacitance;
  j["couplingTotal"] = n.couplingTotal;
  j["junctionCapacitance"] = n.junctionCapacitance;
  j["gateCapacitance"] = n.gateCapacitance;
  j["length"] = n.length;
  j["rMetal"] = n.rMetal;
  j["rPoly"] = n.rPoly;
  j["rDiffusion"] = n.rDiffusion;
  j["rVia"] = n.rVia;
  j["riseDelay"] = n.riseDelay;
  j["fallDelay"] = n.fallDelay;
  j["floating"] = n.floating;
  return j;
}

// Each terminal is written twice, by name through nameOf and by raw index. A terminal whose index
// has no node therefore keeps its index while its name is empty.
nlohmann::ordered_json deviceJson(const ExtractedCircuit& c, const MosDevice& d) {
  nlohmann::ordered_json j;
  j["gate"] = nameOf(c, d.gate);
  j["nodeA"] = nameOf(c, d.nodeA);
  j["nodeB"] = nameOf(c, d.nodeB);
  j["bulk"] = nameOf(c, d.bulk);
  j["gateIndex"] = d.gate;
  j["nodeAIndex"] = d.nodeA;
  j["nodeBIndex"] = d.nodeB;
  j["bulkIndex"] = d.bulk;
  j["width"] = d.width;
  j["length"] = d.length;
  j["effectiveLength"] = d.effectiveLength;
  j["widthMetres"] = d.widthMetres;
  j["variant"] = static_cast<int>(d.variant);
  return j;
}

int runExtract(Run& run, const ExtractOptions& o) {
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  // The extraction works on the layout just read. The options below are set before ensureExtracted
  // is called, so the extraction runs with them.
  CurrentCircuit current(run.ctx->db, run.ctx->tech, run.ctx->services);
  current.options.model = levelOf(o.model);
  // "both" sets the lateral and the vertical flag, and "none" leaves both off.
  current.options.lateralCouplings = o.couplings == "lateral" || o.couplings == "both";
  current.options.verticalCouplings = o.couplings == "vertical" || o.couplings == "both";
  run.sv.status.showProgress = true;
  const ExtractResult r = current.ensureExtracted();
  run.sv.status.showProgress = false;
  const ExtractedCircuit& c = current.circuit();

  if (o.json) {
    nlohmann::ordered_json j;
    j["model"] = modelName(c.model);
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    // Nodes are listed from index 2 up, and indices 0 and 1 are not written. The text output's
    // count of highestNode - 1 matches this: a highestNode of 10 lists nodes 2..10, which is 9.
    for (int k = 2; k <= c.highestNode(); ++k) nodes.push_back(nodeJson(c, k));
    j["nodes"] = nodes;
    for (Polarity p : {Polarity::N, Polarity::P}) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      // Each device table is read from index 1 to deviceCount inclusive, so index 0 of a table is
      // never listed.
      for (int i = 1; i <= c.deviceCount(p); ++i) list.push_back(deviceJson(c, c.table(p)[static_cast<std::size_t>(i)]));
      j[p == Polarity::N ? "nmos" : "pmos"] = list;
    }
    // the R, L and C symbols with the values extraction gave them
    const LayoutDatabase& db = run.ctx->db;
    nlohmann::ordered_json symbols = nlohmann::ordered_json::array();
    // Symbols are numbered 1..rlcCount. Inactive entries are skipped, so the array can be shorter
    // than rlcCount.
    for (int i = 1; i <= db.rlcCount(); ++i) {
      const RlcSymbol& s = db.rlc(i);
      if (!s.active) continue;
      nlohmann::ordered_json e;
      e["kind"] = s.kind == kRlcInductor ? "inductor" : s.kind == kRlcCapacitor ? "capacitor" : "resistor";
      e["text"] = cp1252ToUtf8(s.text);
      // stored in ohm, nH and pF
      e["value"] = s.kind == kRlcInductor ? s.value * 1e-9 : s.kind == kRlcCapacitor ? s.value * 1e-12 : s.value;
      e["node1"] = nameOf(c, s.node1);
      e["node2"] = nameOf(c, s.node2);
      symbols.push_back(e);
    }
    j["symbols"] = symbols;
    nlohmann::ordered_json couplings = nlohmann::ordered_json::array();
    // Pairs are scanned only up to kCouplingSize - 1, so nodes above that index never appear in
    // the coupling list.
    const int m = std::min(c.highestNode(), kCouplingSize - 1);
    // Only pairs with a < b are visited, so each nonzero coupling is listed once. Pairs that
    // involve node 0 or 1 are skipped.
    for (int a = 2; a <= m; ++a)
      for (int b = a + 1; b <= m; ++b)
        if (c.coupling(a, b) != 0)
          couplings.push_back({{"nodeA", nameOf(c, a)}, {"nodeB", nameOf(c, b)}, {"capacitance", c.coupling(a, b)}});
    j["couplings"] = couplings;
    j["message"] = cp1252ToUtf8(r.message);
    run.out << j.dump(2) << '\n';
  } else {
    std::ostream& out = run.out;
    out << "model: " << modelName(c.model) << '\n';
    out << "nodes: " << (c.highestNode() - 1) << '\n';
    for (int k = 2; k <= c.highestNode(); ++k) {
      const CircuitNode& n = c.nodes[static_cast<std::size_t>(k)];
      // Capacitance is multiplied by 1e15 to print femtofarads: 2.5e-14 F is shown as 25 fF.
      out << "  " << k << ' ' << cp1252ToUtf8(n.name) << " kind " << int(n.kind) << " C=" << F(n.capacitance * 1e15, 0, 3)
          << "fF L=" << n.length << " Rm=" << n.rMetal << " Rp=" << n.rPoly << " Rd=" << n.rDiffusion
          << " Rv=" << n.rVia << " rise=" << F(n.riseDelay, 0, 4) << "ns fall=" << F(n.fallDelay, 0, 4) << "ns"
          << (n.floating ? " floating" : "") << '\n';
    }
    for (Polarity p : {Polarity::N, Polarity::P}) {
      out << (p == Polarity::N ? "nmos: " : "pmos: ") << c.deviceCount(p) << '\n';
      for (int i = 1; i <= c.deviceCount(p); ++i) {
        const MosDevice& d = c.table(p)[static_cast<std::size_t>(i)];
        out << "  " << i << " gate " << nameOf(c, d.gate) << " A " << nameOf(c, d.nodeA) << " B " << nameOf(c, d.nodeB)
            << " bulk " << nameOf(c, d.bulk) << " W=" << d.width << " L=" << d.length << " variant " << int(d.variant)
            << '\n';
      }
    }
    out << cp1252ToUtf8(r.message) << '\n';
  }
  // The exit code depends only on the extraction result: 0 when it succeeded and 1 otherwise. The
  // report is printed in both cases.
  return r.ok() ? 0 : 1;
}

}  // namespace

// The options object is shared between the parser and the run lambda, so the lambda reads what was
// parsed.
void registerExtractCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<ExtractOptions>();
  auto* c = app.add_subcommand("extract", "Extract the circuit of a layout: nodes and MOS devices");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)")->required();
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--model", o->model, "level1, level3 or bsim4 (a \"BSIM\" label chooses bsim4)")
      ->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  c->add_flag("--json", o->json, "JSON output");
  c->add_option("--couplings", o->couplings, "none, lateral, vertical or both")
      ->check(CLI::IsMember({"none", "lateral", "vertical", "both"}));
  set.add(c, [o](Run& run) { return runExtract(run, *o); });
}

}  // namespace quill
