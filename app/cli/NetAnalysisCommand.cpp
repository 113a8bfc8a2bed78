// quillmere-cli crosstalk, delay and netstats: the navigator's lists and the
// interconnect statistics of an extracted layout; interconnect and node: the
// navigator's walk along a conductor and its node pick.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliParse.h"
#include "app/cli/CliRun.h"
#include "app/cli/PictureFile.h"
#include "app/cli/RenderPng.h"
#include "core/Text.h"
#include "platform/Cp1252.h"
#include "verify/CurrentCircuit.h"
#include "verify/NetAnalysis.h"
#include "verify/NetPlot.h"
#include "verify/NodeAnalysis.h"

namespace quill {

namespace {

// Options shared by crosstalk, delay and netstats; runNode also fills one so it can reuse extract.
struct NetOptions {
  std::string layout, rules, model = "level3";
  bool json = false, supplies = false;
  double scale = 0;  // 0: the mode's default
  double filter = -1;  // um; below 0 the filter stays off
  // Used only by netstats, as the plot's y range and as the input to statisticsYStep.
  int yMax = 100;
  std::string png;
};

// the layout as the editor shows it now (highlighting, maps) as a PNG; the
// bad-input code when pictures cannot be made
bool writeLayoutPicture(Run& run, const std::string& path) {
  RenderRequest r;
  r.out = path;
  // Every render setting except the output path keeps its default; an empty returned string means
  // the PNG was written.
  const std::string e = renderLayoutPng(*run.ctx, r);
  if (e.empty()) return true;
  // run.fail prints the message; its return value is dropped, and each caller returns 2 itself.
  run.fail(e);
  return false;
}

// Any unknown text falls back to Level3; CLI11's IsMember checks limit the values that arrive
// here.
MosModelLevel levelOf(const std::string& m) {
  if (m == "level1") return MosModelLevel::Level1;
  if (m == "bsim4") return MosModelLevel::Bsim4;
  return MosModelLevel::Level3;
}

// reads the layout and extracts as the navigator does; false on bad input
struct Extracted {
  // Created only after the rules and layout are read, and kept alive so that references from
  // circuit() stay valid.
  std::unique_ptr<CurrentCircuit> current;
  ExtractResult result;
};

// Returns false only when the rules or the layout cannot be read. A failed extraction still
// returns true with e.result not ok, so callers can print its message and exit with 1.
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
    // Only a cleaning mode of 0 is replaced; any other mode already set is kept.
    if (opt.cleaningMode == 0) opt.cleaningMode = 3;
  }
  if (o.filter >= 0) {
    opt.lengthFilterOn = true;
    // The length in um is rounded half to even: 2.5 gives 2 and 3.5 gives 4.
    opt.minimumNetLength = static_cast<int>(roundHalfEven(o.filter));
  }
  e.result = e.current->ensureExtracted();
  return true;
}

// Copies the length filter from the extraction options, so the list leaves out the same short nets
// that the extraction did.
NodeListOptions listOptions(const NetOptions& o, const ExtractionOptions& opt) {
  NodeListOptions l;
  l.supplyNodesListed = o.supplies;
  l.lengthFilterOn = opt.lengthFilterOn;
  l.minimumNetLength = opt.minimumNetLength;
  return l;
}

int runList(Run& run, const NetOptions& o, bool crosstalk) {
  // A negative scale is refused, while 0 selects the default below.
  if (o.scale < 0) return run.fail("--scale must be above 0");
  Extracted e;
  if (!extract(run, o, crosstalk, e)) return 2;
  const ExtractedCircuit& c = e.current->circuit();
  const TechnologyRules& t = run.ctx->tech;
  // The default scale is 1 for crosstalk and 10 for delay.
  const double scale = o.scale > 0 ? o.scale : crosstalk ? 1.0 : 10.0;
  const NodeListOptions lo = listOptions(o, e.current->options);
  NodeList list;
  std::string scaleText;
  // The list is built only after a successful extraction, but the scale text is computed in every
  // case.
  if (e.result.ok()) list = crosstalk ? crosstalkList(c, t.vdd, t.lambda, lo) : delayList(c, t.lambda, lo);
  scaleText = crosstalk ? crosstalkScaleText(t.vdd, scale) : delayScaleText(scale);
  if (!o.png.empty()) {
    if (e.result.ok()) {
      // The maps color the layout database, which writeLayoutPicture then draws; if extraction
      // failed, the picture is still written, without a map.
      if (crosstalk) crosstalkMap(run.ctx->db, c, t.vdd, scale);
      else delayMap(run.ctx->db, c, scale);
    }
    if (!writeLayoutPicture(run, o.png)) return 2;
  }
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
  // A failed extraction exits with 1 even in JSON mode, where its message goes into the "message"
  // field.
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
    // Without an extraction, the statistics stay at their defaults and the histogram stays empty;
    // both are still drawn and written as JSON.
    s = computeNetStatistics(c, lambda);
    // The histogram uses the extraction's minimumNetLength, which --filter may have set.
    histogram = lengthHistogram(c, lambda, e.current->options.minimumNetLength);
  }
  if (!o.png.empty()) {
    // 640 by 480, with 0xF0F0F0 passed to drawNetStatistics as its background.
    auto surface = makePictureSurface(640, 480);
    if (!surface) return run.fail(picturesUnavailable());
    drawNetStatistics(*surface, s, o.yMax, 0xF0F0F0);
    const std::string err = writePicturePng(*surface, o.png);
    if (!err.empty()) return run.fail(err);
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
    // The label literal is CP1252 and goes through the same conversion as the extracted texts.
    out << cp1252ToUtf8("Average length (\xB5m) : ") << F(s.averageLength, 5, 1) << '\n';
    out << "Average R (ohm) : Poly " << F(s.averageRPoly, 5, 1) << " Metal " << F(s.averageRMetal, 5, 1) << '\n';
    // The capacitance is in farads and scaled by 1e15 to fF, so 2.5e-14 prints as 25.0.
    out << "Average C (fF) : " << F(s.averageCapacitance * 1e15, 5, 1) << '\n';
    for (const std::string& r : histogram) out << cp1252ToUtf8(r) << '\n';
  }
  return e.result.ok() ? 0 : 1;
}

// Options shared by crosstalk, delay and netstats; --scale, --supplies and --ymax are added per
// command.
void common(CLI::App* c, NetOptions& o) {
  c->add_option("LAYOUT", o.layout, "Layout file (.msk)")->required();
  c->add_option("--rules", o.rules, "Rule file to use");
  c->add_option("--model", o.model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  c->add_flag("--json", o.json, "JSON output");
  c->add_option("--filter", o.filter, "Leave out nets shorter than this (um)")->check(CLI::Range(0.0, 100000.0));
  c->add_option("--png", o.png, "Also draw the picture into this PNG file");
}

struct PointOptions {
  std::string layout, rules, model = "level3", at, png;
  bool json = false;
  int tolerance = 0;
  double filter = -1;
};

// Accepts exactly two comma-separated whole numbers, such as "12,40"; "1,2,3" fails because it has
// three parts.
bool parsePoint(const std::string& text, int& x, int& y) {
  const auto parts = split(text, ',');
  return parts.size() == 2 && parseWhole(parts[0], x) && parseWhole(parts[1], y);
}

std::string utf8(const std::string& s) { return cp1252ToUtf8(s); }

// Nothing is extracted here: searchInterconnect walks the layout database from the point and fills
// an empty circuit.
int runInterconnect(Run& run, const PointOptions& o) {
  int x = 0, y = 0;
  if (!parsePoint(o.at, x, y)) return run.fail("--at must be X,Y in lambda");
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  ExtractionOptions opt;
  InterconnectSettings s;
  // Without --filter, the default ExtractionOptions length is the one the status compares with.
  s.minimumNetLength = o.filter >= 0 ? static_cast<int>(roundHalfEven(o.filter)) : opt.minimumNetLength;
  ExtractedCircuit circuit;
  const InterconnectResult r = searchInterconnect(run.ctx->db, run.ctx->tech, circuit, x, y, s);
  // The picture is drawn after the search, so the editor's highlighting of the followed boxes is
  // included.
  if (!o.png.empty() && !writeLayoutPicture(run, o.png)) return 2;
  if (o.json) {
    nlohmann::ordered_json j;
    j["found"] = r.found;
    j["count"] = r.count;
    j["length"] = r.length;
    j["capacitance"] = r.capacitance;
    nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
    for (const InterconnectBox& b : r.boxes)
      boxes.push_back({{"position", b.position}, {"layer", run.ctx->db.layers[b.layer].code}, {"x1", b.r.x1},
                       {"y1", b.r.y1}, {"x2", b.r.x2}, {"y2", b.r.y2}, {"followed", b.followed}});
    j["boxes"] = boxes;
    nlohmann::ordered_json labels = nlohmann::ordered_json::array();
    for (int i : r.labels) {
      const LayoutLabel& l = run.ctx->db.label(i);
      labels.push_back({{"text", utf8(l.text)}, {"x", l.x}, {"y", l.y}});
    }
    j["labels"] = labels;
    j["message"] = utf8(r.message);
    run.out << j.dump(2) << '\n';
  } else {
    run.out << utf8(r.message) << '\n';
    for (const NavigatorRow& row : r.rows) run.out << utf8(row.text) << '\n';
  }
  // Exits with 1 when no conductor was found under the point.
  return r.found ? 0 : 1;
}

// An absent value becomes JSON null instead of a number.
nlohmann::ordered_json orNull(const std::optional<double>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// Copies the point options into NetOptions so extract can be reused; crosstalk settings stay off.
int runNode(Run& run, const PointOptions& o) {
  int x = 0, y = 0;
  if (!parsePoint(o.at, x, y)) return run.fail("--at must be X,Y in lambda");
  NetOptions no;
  no.layout = o.layout;
  no.rules = o.rules;
  no.model = o.model;
  no.filter = o.filter;
  Extracted e;
  if (!extract(run, no, false, e)) return 2;
  // The circuit is taken as mutable because viewNode takes it without const.
  ExtractedCircuit& c = e.current->mutableCircuit();
  const TechnologyRules& t = run.ctx->tech;
  NodeView v;
  if (e.result.ok()) v = viewNode(run.ctx->db, t, c, x, y, o.tolerance);
  // After a failed extraction, the extraction's message replaces the view's.
  const std::string message = e.result.ok() ? v.message : e.result.message;
  if (!o.png.empty() && !writeLayoutPicture(run, o.png)) return 2;
  // Guards the index into c.nodes: when the pick has no node in 0..highestNode, every per-node
  // field below is written as zero.
  const bool haveNode = v.found && v.pick.node >= 0 && v.pick.node <= c.highestNode();
  if (o.json) {
    const PropsPage& p = v.props;
    nlohmann::ordered_json j;
    j["node"] = v.found ? nlohmann::ordered_json(v.pick.node) : nlohmann::ordered_json(nullptr);
    j["name"] = utf8(p.name);
    j["kindText"] = utf8(p.kindText);
    j["pickedBox"] = v.pick.box;
    if (v.pick.device)
      j["device"] = {{"polarity", v.pick.device->polarity == Polarity::N ? "n" : "p"}, {"index", v.pick.device->index}};
    else
      j["device"] = nullptr;
    j["capacitance"] = p.capacitance;
    // A default CircuitNode is a placeholder only; its fields are never used when haveNode is
    // false.
    const CircuitNode n = haveNode ? c.nodes[static_cast<std::size_t>(v.pick.node)] : CircuitNode{};
    j["groundCapacitance"] = haveNode ? n.capacitance : 0.0;
    j["couplingTotal"] = haveNode ? n.couplingTotal : 0.0;
    j["junctionCapacitance"] = haveNode ? n.junctionCapacitance : 0.0;
    j["gateCapacitance"] = haveNode ? n.gateCapacitance : 0.0;
    j["rMetal"] = haveNode ? n.rMetal : 0;
    j["rPoly"] = haveNode ? n.rPoly : 0;
    j["rVia"] = haveNode ? n.rVia : 0;
    j["rDiffusion"] = haveNode ? n.rDiffusion : 0;
    j["riseDelay"] = haveNode ? n.riseDelay : 0.0;
    j["fallDelay"] = haveNode ? n.fallDelay : 0.0;
    j["length"] = p.length;
    j["inductance"] = p.inductance;
    j["z0"] = orNull(p.z0);
    j["resonance"] = orNull(p.resonance);
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (const DeviceRow& d : v.devices.rows)
      devices.push_back({{"name", d.cells[0]}, {"w", d.w}, {"l", d.l}, {"wLambda", d.wLambda},
                         {"lLambda", d.lLambda}, {"type", utf8(d.cells[5])}});
    j["devices"] = devices;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const NavigatorRow& r : v.rows) rows.push_back(utf8(r.text));
    j["rows"] = rows;
    j["optionBox"] = v.pick.optionBox;
    // The box's value is written only when the picked box is an option box.
    if (v.pick.optionBox) j["optionValue"] = run.ctx->db.box(v.pick.box).value;
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const std::string& s : v.statusTexts) texts.push_back(utf8(s));
    j["texts"] = texts;
    j["message"] = utf8(message);
    run.out << j.dump(2) << '\n';
  } else if (!e.result.ok()) {
    run.out << utf8(message) << '\n';
  } else {
    for (const std::string& s : v.statusTexts) run.out << utf8(s) << '\n';
    for (const NavigatorRow& r : v.rows) run.out << utf8(r.text) << '\n';
    for (const DeviceRow& d : v.devices.rows) {
      std::string line;
      // The cells are joined with tabs and the whole line is converted once.
      for (const std::string& cell : d.cells) line += (line.empty() ? "" : "\t") + cell;
      run.out << utf8(line) << '\n';
    }
  }
  // A failed extraction gives 1 first; otherwise the result is 0 only when a node was found.
  if (!e.result.ok()) return 1;
  return v.found ? 0 : 1;
}

// --model and --filter are added per command because their meanings differ: interconnect's filter
// only sets the length the status compares with.
void pointCommon(CLI::App* c, PointOptions& o) {
  c->add_option("LAYOUT", o.layout, "Layout file (.msk)")->required();
  c->add_option("--at", o.at, "The point X,Y in lambda")->required();
  c->add_option("--rules", o.rules, "Rule file to use");
  c->add_flag("--json", o.json, "JSON output");
  c->add_option("--png", o.png, "Also draw the highlighted layout into this PNG file");
}

}  // namespace

void registerNetAnalysisCommands(CLI::App& app, CommandSet& set) {
  // Each subcommand gets its own options object, so values parsed for one cannot leak into
  // another.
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

  auto ic = std::make_shared<PointOptions>();
  auto* icc = app.add_subcommand("interconnect", "Follow the conductor under a point, box by box, without extraction");
  pointCommon(icc, *ic);
  icc->add_option("--filter", ic->filter, "Net length the status compares with (um, default 100)")
      ->check(CLI::Range(0.0, 100000.0));
  set.add(icc, [ic](Run& run) { return runInterconnect(run, *ic); });

  auto nd = std::make_shared<PointOptions>();
  auto* ndc = app.add_subcommand("node", "The extracted node under a point: properties, devices, labels");
  pointCommon(ndc, *nd);
  ndc->add_option("--model", nd->model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  // CLI11 accepts only 0, 1 or 3 as the pick tolerance.
  ndc->add_option("--tolerance", nd->tolerance, "Pick tolerance in lambda: 0, 1 or 3")->check(CLI::IsMember({0, 1, 3}));
  ndc->add_option("--filter", nd->filter, "Leave out nets shorter than this (um)")->check(CLI::Range(0.0, 100000.0));
  set.add(ndc, [nd](Run& run) { return runNode(run, *nd); });
}

}  // namespace quill
