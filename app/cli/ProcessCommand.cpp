// quillmere-cli cross-section LAYOUT [OUT.png] [--line AX,AY,BX,BY] [--size WxH] [--mono] [--white]
//   [--shift PX] [--no-layer-infos] [--node-infos] [--dielectric-infos] [--nodes] [--str FILE] [--in FILE]
//   [--mesh X,Y] [--json]
// quillmere-cli process-steps LAYOUT [OUT.png] [--step N] [--steps DIR] [--window X1,Y1,X2,Y2] [--size WxH]
//   [--black] [--json]
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "app/cli/CliParse.h"
#include "app/cli/CliRun.h"
#include "app/cli/PictureFile.h"
#include "core/Text.h"
#include "process/CrossSection.h"
#include "process/ProcessSteps.h"
#include "process/StructureFiles.h"
#include "verify/CurrentCircuit.h"

namespace quill {

namespace {

using nlohmann::ordered_json;
// This is the largest width or height, in pixels, that --size accepts in both commands.
constexpr int kMaxSide = 8192;


// The size text must split at 'x' into exactly two whole numbers, each 1..kMaxSide. "1200x800"
// gives w=1200, h=800, while "800", "0x600" and "1x2x3" return false and leave w and h unchanged.
bool parseSize(const std::string& text, int& w, int& h) {
  const auto wh = split(text, 'x');
  long long a = 0, b = 0;
  if (wh.size() != 2 || !parseWhole(wh[0], a) || !parseWhole(wh[1], b)) return false;
  if (a < 1 || a > kMaxSide || b < 1 || b > kMaxSide) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

// The text must be exactly four comma-separated whole numbers. On failure v may be partly filled,
// but both callers stop before using it.
bool parseFour(const std::string& text, std::int32_t v[4]) {
  const auto c = split(text, ',');
  if (c.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!parseWhole(c[i], v[i])) return false;
  return true;
}

// Layer, node and message texts are held in cp1252, and every one that reaches the output passes
// through here.
std::string utf8(const std::string& s) { return cp1252ToUtf8(s); }

// ---------------------------------------------------------------- cross-section

struct SectionOptions {
  // An empty mesh means the mesh is taken from the rules. The str and in paths each enable one
  // file writer.
  std::string layout, out, rules, line, size = "1200x800", str, in, mesh;
  int shift = 0;
  bool mono = false, white = false, noLayerInfos = false, nodeInfos = false, dielectricInfos = false;
  bool nodes = false, json = false;
};

// The work runs in this order: check the options, load the rules and layout, optionally extract,
// compute the section, write the picture and files, then report as JSON or text.
int runCrossSection(Run& run, const SectionOptions& o) {
  int w = 0, h = 0;
  if (!parseSize(o.size, w, h))
    return run.fail("--size \"" + o.size + "\" is not WIDTHxHEIGHT with each side 1.." + std::to_string(kMaxSide));
  std::int32_t line[4] = {};
  if (!o.line.empty() && !parseFour(o.line, line))
    return run.fail("--line \"" + o.line + "\" is not AX,AY,BX,BY in whole lambda");
  std::string meshX, meshY;
  // Both parts must parse completely as numbers above 0. "0.2,0.2" passes, but "0.2, 0.2" fails
  // because from_chars does not skip the space, and "-1,2" fails on the sign. The text is kept as
  // the user wrote it.
  if (!o.mesh.empty()) {
    const auto m = split(o.mesh, ',');
    bool valid = m.size() == 2;
    for (std::size_t i = 0; valid && i < 2; ++i) {
      double v = 0;
      auto [end, ec] = std::from_chars(m[i].data(), m[i].data() + m[i].size(), v);
      valid = ec == std::errc() && end == m[i].data() + m[i].size() && v > 0;
    }
    if (!valid) return run.fail("--mesh \"" + o.mesh + "\" is not X,Y in micrometres");
    meshX = std::string(m[0]);
    meshY = std::string(m[1]);
  }
  // The status output is made quiet before loading, so with --json stdout carries nothing but the
  // JSON document.
  run.sv.status.quiet = o.json;
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;
  LayoutDatabase& db = ctx.db;
  // The rules' default mesh is used for both axes.
  if (meshX.empty()) meshX = meshY = defaultMesh(ctx.tech);

  int code = 0;
  std::string message;
  // node names for the tags
  std::vector<std::string> names;
  // Extraction failure does not stop the command: the result becomes 1 and the extractor's message
  // is reported. The names are indexed by node number for nodeName below.
  if (o.nodes) {
    CurrentCircuit current(db, ctx.tech, ctx.services);
    const ExtractResult r = current.ensureExtracted();
    message = r.message;
    if (!r.ok()) code = 1;
    for (const auto& n : current.circuit().nodes) names.push_back(n.name);
  }

  CrossSectionCut cut;
  if (!o.line.empty()) {
    cut = CrossSectionCut::fromLine(line[0], line[1], line[2], line[3]);
  } else {
    // the Analysis menu's line: 50 lambda from the left of the layout, across its middle
    db.computeBoundingBox();
    const Rect& bb = db.boundingBox();
    const auto yc = static_cast<std::int32_t>(divTrunc(std::int64_t(bb.y1) + bb.y2, 2));
    cut = CrossSectionCut::fromLine(bb.x1, yc, bb.x1 + 50, yc);
  }
  CrossSectionOptions co;
  co.layerInfos = !o.noLayerInfos;
  // --nodes also turns on node infos, since the names were extracted to be shown.
  co.nodeInfos = o.nodeInfos || o.nodes;
  co.dielectricInfos = o.dielectricInfos;
  co.monochrome = o.mono;
  co.background = o.white ? rgb(255, 255, 255) : rgb(0, 0, 0);
  co.verticalShift = o.shift;
  // A null pointer means no names are available, including when --nodes was not given.
  co.nodeNames = names.empty() ? nullptr : &names;
  CrossSection cs;
  cs.compute(db, ctx.tech, cut, w, h, co);
  // An extraction message takes precedence over the section's own status line.
  if (message.empty()) message = cs.statusMain();

  std::vector<std::string> files;
  std::string refused;
  if (!o.out.empty()) {
    if (auto surface = makePictureSurface(w, h, co.background)) {
      // The paint generator is seeded from the millisecond clock.
      DefaultRandom rnd(static_cast<std::uint64_t>(ctx.services.clock.milliseconds()));
      cs.paint(*surface, rnd);
      const std::string e = writePicturePng(*surface, o.out);
      if (!e.empty()) return run.fail(e);
      files.push_back(o.out);
    } else {
      // A build without pictures still computes and reports everything else; the refusal becomes
      // the result only after the output.
      refused = picturesUnavailable();
    }
  }
  // The .str file is written before the conductor files, because a given --str is also the
  // structure path that the .in request refers to.
  if (!o.str.empty()) {
    const StructureFileResult r = writeStructureFile(db.layers, ctx.tech, o.str);
    if (!r.written) return run.fail(r.message);
    message = r.message;
    files.insert(files.end(), r.files.begin(), r.files.end());
  }
  int leftOut = 0;
  if (!o.in.empty()) {
    ConductorFileRequest req;
    req.inPath = o.in;
    // The .ini file sits beside the .in file with the same base name.
    req.iniPath = replaceExtension(o.in, "ini");
    req.structurePath = !o.str.empty() ? o.str : replaceExtension(ctx.tech.ruleFilePath, "str");
    req.meshX = meshX;
    req.meshY = meshY;
    req.date = ctx.services.clock.shortDate();
    req.time = ctx.services.clock.longTime();
    const StructureFileResult r = writeConductorFiles(cs, db.layers, ctx.tech, req);
    // If nothing was written and the section is not drawable, the result becomes 1 and the command
    // goes on. If the section was drawable, a write failure is fatal. On success, any conductors
    // left out raise the result to 1.
    if (!r.written && !cs.drawable()) {
      message = r.message;
      code = std::max(code, 1);
    } else if (!r.written) {
      return run.fail(r.message);
    } else {
      message = r.message;
      files.insert(files.end(), r.files.begin(), r.files.end());
      leftOut = r.leftOut;
      if (leftOut > 0) code = std::max(code, 1);
    }
  }

  // Node 0, negative numbers and numbers outside the extracted list map to JSON null.
  auto nodeName = [&](int n) -> ordered_json {
    if (n <= 0 || n >= static_cast<int>(names.size())) return nullptr;
    return utf8(names[static_cast<std::size_t>(n)]);
  };
  // Layer numbers run from 1 to kLayerCount inclusive, and only the layers present in the slice
  // are listed.
  auto layerNames = [&](const CrossSectionSlice& s) {
    std::vector<std::string> v;
    for (int l = 1; l <= kLayerCount; ++l)
      if (s.has(l)) v.push_back(utf8(db.layers[l].name));
    return v;
  };
  const CrossSectionCut& c = cs.cut();
  if (o.json) {
    ordered_json j;
    j["orientation"] = cs.horizontal() ? "horizontal" : "vertical";
    j["cut"] = {{"x1", c.x1}, {"y1", c.y1}, {"x2", c.x2}, {"y2", c.y2}};
    j["scale"] = cs.scale();
    j["atomScale"] = cs.atomScale();
    ordered_json slices = ordered_json::array();
    for (const auto& s : cs.slices()) {
      // Empty or reversed slices are skipped here and in the text output alike.
      if (s.end <= s.start) continue;
      slices.push_back({{"start", s.start},
                        {"end", s.end},
                        {"layers", layerNames(s)},
                        {"polyNode", nodeName(s.polyNode)},
                        {"metalNode", nodeName(s.metalNode)},
                        {"salicided", s.salicided},
                        {"thickOxide", s.thickOxide},
                        {"mosSet2", s.mosSet2},
                        {"mosSet4", s.mosSet4},
                        {"fram", s.fram},
                        {"framDown", s.framDown}});
    }
    j["slices"] = slices;
    ordered_json conductors = ordered_json::array();
    int n = 0;
    for (const auto& k : cs.conductors()) {
      const ConductorInFile f = conductorInFile(k, cs, db.layers, ctx.tech);
      ++n;
      conductors.push_back({{"n", n},
                            {"layer", utf8(db.layers[k.layer].name)},
                            {"level", k.level},
                            {"x0", std::stod(F(f.x0, 0, 3))},
                            {"width", std::stod(F(f.width, 0, 3))},
                            {"resistivity", f.resistivity},
                            {"written", n <= kMaxSolverConductors}});
    }
    j["conductors"] = conductors;
    ordered_json tags = ordered_json::array();
    for (const auto& t : cs.nodeTags()) tags.push_back({{"text", utf8(t.text)}, {"x", t.x}, {"y", t.y}});
    j["nodeTags"] = tags;
    j["files"] = files;
    j["message"] = utf8(message);
    run.out << j.dump(2) << '\n';
    // When a picture was asked for but refused, the JSON is still printed first.
    return refused.empty() ? code : run.fail(refused);
  }
  std::ostream& out = run.out;
  out << cs.statusMain() << '\n';
  out << "cut " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << '\n';
  for (const auto& s : cs.slices()) {
    if (s.end <= s.start) continue;
    out << "slice " << s.start << ".." << s.end;
    for (const auto& name : layerNames(s)) out << ' ' << name;
    out << '\n';
  }
  int n = 0;
  for (const auto& k : cs.conductors()) {
    const ConductorInFile f = conductorInFile(k, cs, db.layers, ctx.tech);
    ++n;
    out << "conductor " << n << ' ' << utf8(db.layers[k.layer].name) << " level " << k.level << " x0 "
        << F(f.x0, 0, 3) << " width " << F(f.width, 0, 3) << (n > kMaxSolverConductors ? " (left out)" : "")
        << '\n';
  }
  for (const auto& f : files) out << "wrote " << f << '\n';
  // The section status was already printed on the first line, so the message is only repeated when
  // something else replaced it.
  if (message != cs.statusMain()) out << utf8(message) << '\n';
  return refused.empty() ? code : run.fail(refused);
}

// ---------------------------------------------------------------- process steps

struct StepsOptions {
  std::string layout, out, rules, window, size = "1200x800", steps;
  // Step 99 is the default picture step; --step accepts 0..100.
  int step = 99;
  bool black = false, json = false;
};

int runProcessSteps(Run& run, const StepsOptions& o) {
  int w = 0, h = 0;
  if (!parseSize(o.size, w, h))
    return run.fail("--size \"" + o.size + "\" is not WIDTHxHEIGHT with each side 1.." + std::to_string(kMaxSide));
  if (o.step < 0 || o.step > 100) return run.fail("--step must be 0..100");
  std::int32_t win[4] = {};
  if (!o.window.empty() && !parseFour(o.window, win))
    return run.fail("--window \"" + o.window + "\" is not X1,Y1,X2,Y2 in whole lambda");
  run.sv.status.quiet = o.json;
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;
  Rect region;
  if (!o.window.empty()) {
    region = {win[0], win[1], win[2], win[3]};
  } else {
    ctx.db.computeBoundingBox();
    region = ctx.db.boundingBox();
  }
  // The process grid is computed once and shared by every picture drawn below.
  const ProcessGrid grid = CoupeLoadBase(ctx.db, region);
  const auto list = processStepList(ctx.tech);
  ProcessViewOptions vo;
  vo.whiteBackground = !o.black;
  const bool pictures = !o.out.empty() || !o.steps.empty();
  std::string refused;
  // The refusal is known before any drawing, so no surface is made and no folder is needed for the
  // pictures.
  if (pictures) refused = picturesUnavailable();
  if (!o.steps.empty()) {
    std::error_code ec;
    // An existing folder passes. A path that exists as a file fails the is_directory test even
    // when ec stays clear.
    std::filesystem::create_directories(o.steps, ec);
    if (ec || !std::filesystem::is_directory(o.steps)) return run.fail("cannot make the folder \"" + o.steps + "\"");
  }
  auto draw = [&](int step, const std::string& path) -> std::string {
    // Each picture gets a new surface with the default fill.
    auto surface = makePictureSurface(w, h);
    if (!surface) return picturesUnavailable();
    drawProcessStep(*surface, grid, ctx.tech, ctx.db.layers, step, vo);
    return writePicturePng(*surface, path);
  };
  // An empty entry means that step's picture was not written, and it becomes null in the JSON.
  std::vector<std::string> stepFiles(list.size());
  if (!o.steps.empty() && refused.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The file name takes the first two characters of the item's text, so an item whose text
      // begins "07" becomes step07.png.
      const std::string nn = list[i].text.substr(0, 2);
      const std::string path = (std::filesystem::path(o.steps) / ("step" + nn + ".png")).string();
      const std::string e = draw(list[i].number, path);
      if (!e.empty()) return run.fail(e);
      stepFiles[i] = path;
    }
  }
  if (!o.out.empty() && refused.empty()) {
    const std::string e = draw(o.step, o.out);
    if (!e.empty()) return run.fail(e);
  }
  std::string message = grid.complete ? "Process view of " + grid.sizeText() + " positions"
                                      : incompleteGridMessage(grid);
  // A refusal replaces the grid message, so the reason is reported in both output forms.
  if (!refused.empty()) message = refused;
  if (o.json) {
    ordered_json j;
    ordered_json steps = ordered_json::array();
    for (std::size_t i = 0; i < list.size(); ++i)
      steps.push_back({{"number", list[i].number},
                       {"text", utf8(list[i].text)},
                       {"file", stepFiles[i].empty() ? ordered_json(nullptr) : ordered_json(stepFiles[i])}});
    j["steps"] = steps;
    j["grid"] = {{"x", grid.xCuts}, {"y", grid.yCuts}};
    j["region"] = {{"x1", grid.region.x1}, {"y1", grid.region.y1}, {"x2", grid.region.x2}, {"y2", grid.region.y2}};
    j["complete"] = grid.complete;
    if (!o.out.empty() && refused.empty()) j["file"] = o.out;
    j["message"] = utf8(message);
    run.out << j.dump(2) << '\n';
  } else {
    run.out << grid.sizeText() << '\n';
    for (std::size_t i = 0; i < list.size(); ++i) {
      run.out << utf8(list[i].text);
      if (!stepFiles[i].empty()) run.out << " -> " << stepFiles[i];
      run.out << '\n';
    }
    if (!o.out.empty() && refused.empty()) run.out << "wrote " << o.out << '\n';
    // Text output prints the message only for an incomplete grid; the size line already describes
    // a complete one.
    if (!grid.complete) run.out << message << '\n';
  }
  if (!refused.empty()) return run.fail(refused);
  // An incomplete grid gives 1 even when every picture was written.
  return grid.complete ? 0 : 1;
}

}  // namespace

// The option structs are held by shared_ptr and captured by the run lambdas, so they outlive
// parsing and are filled in before each lambda runs.
void registerProcessCommands(CLI::App& app, CommandSet& set) {
  auto s = std::make_shared<SectionOptions>();
  auto* c = app.add_subcommand("cross-section", "Draw the vertical cross-section along a line; write structure files");
  c->add_option("LAYOUT", s->layout, "Layout file (.msk)")->required();
  c->add_option("OUT", s->out, "PNG file to write");
  c->add_option("--line", s->line, "Drawn line AX,AY,BX,BY in lambda (default: 50 lambda across the layout)");
  c->add_option("--rules", s->rules, "Rule file to use");
  c->add_option("--size", s->size, "Picture size WIDTHxHEIGHT (default 1200x800)");
  c->add_flag("--mono", s->mono, "Monochrome");
  c->add_flag("--white", s->white, "White background");
  c->add_option("--shift", s->shift, "Vertical shift in pixels");
  c->add_flag("--no-layer-infos", s->noLayerInfos, "Leave out the layer tags and the scale");
  c->add_flag("--node-infos", s->nodeInfos, "Node names");
  c->add_flag("--dielectric-infos", s->dielectricInfos, "Permittivities");
  c->add_flag("--nodes", s->nodes, "Extract first and show the node names");
  c->add_option("--str", s->str, "Write the dielectric stack (.str)");
  c->add_option("--in", s->in, "Write the conductors (.in and .ini)");
  c->add_option("--mesh", s->mesh, "Mesh X,Y in micrometres (default LAMB/5)");
  c->add_flag("--json", s->json, "JSON output");
  set.add(c, [s](Run& run) { return runCrossSection(run, *s); });

  auto p = std::make_shared<StepsOptions>();
  auto* d = app.add_subcommand("process-steps", "Draw the 3D process view at a step, or every step");
  d->add_option("LAYOUT", p->layout, "Layout file (.msk)")->required();
  d->add_option("OUT", p->out, "PNG file of the step");
  d->add_option("--step", p->step, "Process step 0..100 (default 99)");
  d->add_option("--steps", p->steps, "Folder for one picture per list item (stepNN.png)");
  d->add_option("--window", p->window, "Region X1,Y1,X2,Y2 in lambda (default: the layout's extent)");
  d->add_option("--rules", p->rules, "Rule file to use");
  d->add_option("--size", p->size, "Picture size WIDTHxHEIGHT (default 1200x800)");
  d->add_flag("--black", p->black, "Black background");
  d->add_flag("--json", p->json, "JSON output");
  set.add(d, [p](Run& run) { return runProcessSteps(run, *p); });
}

}  // namespace quill
