// quillmere-cli crosstalk, delay and netstats: the navigator's lists and the
// interconnect statistics of an extracted layout.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "verify/CurrentCircuit.h"
#include "verify/NetAnalysis.h"

namespace quill {

namespace {

struct NetOptions {
  std::string layout, rules, model = "level3";
  bool json = false, supplies = false;
  double scale = 0;  // 0: the mode's default
  double filter = -1;  // um; below 0 the filter stays off
  int yMax = 100;
};

MosModelLevel levelOf(const std::string& m) {
  if (m == "level1") return MosModelLevel::Level1;
  if (m == "bsim4") return MosModelLevel::Bsim4;
  return MosModelLevel::Level3;
}

// reads the layout and extracts as the navigator does; false on bad input
struct Extracted {
  std::unique_ptr<CurrentCircuit> current;
  ExtractResult result;
};

bool extract(Run& run, const NetOptions& o, bool crosstalk, Extracted& e) {
  if (!run.loadRules(o.rules)) return false;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return false;
  e.current = std::make_unique<CurrentCircuit>(run.ctx->db, run.ctx->tech, run.ctx->services);
  ExtractionOptions& opt = e.current->options;
  opt.model = levelOf(o.model);
  if (crosstalk) {
    // the crosstalk map needs the lateral couplings and a cleaned layout
    opt.lateralCouplings = true;
    if (opt.cleaningMode == 0) opt.cleaningMode = 3;
  }
  if (o.filter >= 0) {
    opt.lengthFilterOn = true;
    opt.minimumNetLength = static_cast<int>(roundHalfEven(o.filter));
  }
  e.result = e.current->ensureExtracted();
  return true;
}

NodeListOptions listOptions(const NetOptions& o, const ExtractionOptions& opt) {
  NodeListOptions l;
  l.supplyNodesListed = o.supplies;
  l.lengthFilterOn = opt.lengthFilterOn;
  l.minimumNetLength = opt.minimumNetLength;
  return l;
}

int runList(Run& run, const NetOptions& o, bool crosstalk) {
  if (o.scale < 0) return run.fail("--scale must be above 0");
  Extracted e;
  if (!extract(run, o, crosstalk, e)) return 2;
  const ExtractedCircuit& c = e.current->circuit();
  const TechnologyRules& t = run.ctx->tech;
  const double scale = o.scale > 0 ? o.scale : crosstalk ? 1.0 : 10.0;
  const NodeListOptions lo = listOptions(o, e.current->options);
  NodeList list;
  std::string scaleText;
  if (e.result.ok()) list = crosstalk ? crosstalkList(c, t.vdd, t.lambda, lo) : delayList(c, t.lambda, lo);
  scaleText = crosstalk ? crosstalkScaleText(t.vdd, scale) : delayScaleText(scale);
  if (o.json) {
    nlohmann::ordered_json j;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const NodeListRow& r : list.rows)
      rows.push_back({{"node", r.node}, {"name", cp1252ToUtf8(r.name)}, {"value", r.value}, {"text", cp1252ToUtf8(r.text)}});
    j["rows"] = rows;
    j["scaleText"] = scaleText;
    j["message"] = cp1252ToUtf8(e.result.message);
    run.out << j.dump(2) << '\n';
  } else {
    if (!e.result.ok()) {
      run.out << cp1252ToUtf8(e.result.message) << '\n';
    } else {
      for (const NodeListRow& r : list.rows) run.out << cp1252ToUtf8(r.text) << '\n';
      run.out << cp1252ToUtf8(list.status) << '\n';
    }
  }
  return e.result.ok() ? 0 : 1;
}

int runNetStats(Run& run, const NetOptions& o) {
  if (o.yMax < 1) return run.fail("--ymax must be 1 or more");
  Extracted e;
  if (!extract(run, o, false, e)) return 2;
  const ExtractedCircuit& c = e.current->circuit();
  const double lambda = run.ctx->tech.lambda;
  NetStatistics s;
  std::vector<std::string> histogram;
  if (e.result.ok()) {
    s = computeNetStatistics(c, lambda);
    histogram = lengthHistogram(c, lambda, e.current->options.minimumNetLength);
  }
  if (o.json) {
    nlohmann::ordered_json j;
    j["number"] = s.number;
    j["averageLength"] = s.averageLength;
    j["averageCapacitance"] = s.averageCapacitance;
    j["averageRPoly"] = s.averageRPoly;
    j["averageRMetal"] = s.averageRMetal;
    j["classes"] = s.classes;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const std::string& r : histogram) rows.push_back(cp1252ToUtf8(r));
    j["histogram"] = rows;
    j["yMax"] = o.yMax;
    j["yStep"] = statisticsYStep(o.yMax);
    j["message"] = cp1252ToUtf8(e.result.message);
    run.out << j.dump(2) << '\n';
  } else if (!e.result.ok()) {
    run.out << cp1252ToUtf8(e.result.message) << '\n';
  } else {
    std::ostream& out = run.out;
    out << "Number : " << s.number << '\n';
    out << cp1252ToUtf8("Average length (\xB5m) : ") << F(s.averageLength, 5, 1) << '\n';
    out << "Average R (ohm) : Poly " << F(s.averageRPoly, 5, 1) << " Metal " << F(s.averageRMetal, 5, 1) << '\n';
    out << "Average C (fF) : " << F(s.averageCapacitance * 1e15, 5, 1) << '\n';
    for (const std::string& r : histogram) out << cp1252ToUtf8(r) << '\n';
  }
  return e.result.ok() ? 0 : 1;
}

void common(CLI::App* c, NetOptions& o) {
  c->add_option("LAYOUT", o.layout, "Layout file (.msk)")->required();
  c->add_option("--rules", o.rules, "Rule file to use");
  c->add_option("--model", o.model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  c->add_flag("--json", o.json, "JSON output");
  c->add_option("--filter", o.filter, "Leave out nets shorter than this (um)")->check(CLI::Range(0.0, 100000.0));
}

}  // namespace

void registerNetAnalysisCommands(CLI::App& app, CommandSet& set) {
  auto x = std::make_shared<NetOptions>();
  auto* c = app.add_subcommand("crosstalk", "Crosstalk list of the extracted nodes");
  common(c, *x);
  c->add_option("--scale", x->scale, "Crosstalk scale factor (default 1)");
  c->add_flag("--supplies", x->supplies, "List supply and ground nodes too");
  set.add(c, [x](Run& run) { return runList(run, *x, true); });

  auto d = std::make_shared<NetOptions>();
  auto* dc = app.add_subcommand("delay", "Delay list of the extracted nodes");
  common(dc, *d);
  dc->add_option("--scale", d->scale, "Delay scale factor in 1/ns (default 10)");
  set.add(dc, [d](Run& run) { return runList(run, *d, false); });

  auto n = std::make_shared<NetOptions>();
  auto* nc = app.add_subcommand("netstats", "Interconnect statistics: net lengths, averages, histogram");
  common(nc, *n);
  nc->add_option("--ymax", n->yMax, "Plot range in nodes (default 100)");
  set.add(nc, [n](Run& run) { return runNetStats(run, *n); });
}

}  // namespace quill
