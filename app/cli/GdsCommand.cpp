// quillmere-cli gds-out and gds-in: GDSII stream files through a layer map.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

#include "app/cli/CliRun.h"
#include "core/TextFile.h"
#include "exchange/Gds.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {

using nlohmann::ordered_json;

// a layer map from --map, or the default one
bool loadMap(Run& run, const std::string& path, GdsLayerMap& map) {
  // The map is reset to the defaults first, so without --map the default map is used unchanged.
  map = GdsLayerMap::defaults();
  if (path.empty()) return true;
  // checkReadable reports its own error. The false returned here makes both callers exit with 2.
  if (!run.checkReadable(path, "layer map")) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string error;
  // Layer names in the map are resolved against the current layer table, so the rules must be
  // loaded before this call, as both runners do.
  if (!parseGdsMap(s.str(), run.ctx->db.layers, map, error)) {
    run.fail("layer map \"" + path + "\": " + error);
    return false;
  }
  return true;
}

// "13/12/2026" and "10:15:00" as the stream's date fields
std::array<int, 6> streamDate(const Clock& clock) {
  // These fallback fields are kept when the clock's text cannot be parsed.
  std::array<int, 6> d{2000, 1, 1, 0, 0, 0};
  int day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
  // The short date is read as day/month/year and replaces the fallback only when three numbers
  // come back and the year is positive. The time is parsed on its own, so a bad date with a good
  // time keeps the fallback date with that time.
  if (std::sscanf(clock.shortDate().c_str(), "%d/%d/%d", &day, &month, &year) == 3 && year > 0) d = {year, month, day, 0, 0, 0};
  if (std::sscanf(clock.longTime().c_str(), "%d:%d:%d", &h, &m, &s) == 3) {
    d[3] = h;
    d[4] = m;
    d[5] = s;
  }
  return d;
}

struct OutOptions {
  std::string layout, output, rules, map, top = "TOP";
  bool json = false, printMap = false;
};

int runGdsOut(Run& run, const OutOptions& o) {
  if (!run.loadRules(o.rules)) return 2;
  GdsLayerMap map;
  if (!loadMap(run, o.map, map)) return 2;
  if (o.printMap) {
    run.out << gdsMapText(map, run.ctx->db.layers);
    return 0;
  }
  // With --print-map the map is printed and the command stops before this check, so no layout is
  // needed.
  if (o.layout.empty()) return run.fail("a layout is required (or --print-map)");
  // The length check counts the UTF-8 bytes given on the command line, before the conversion to
  // CP1252.
  if (o.top.empty() || o.top.size() > 32) return run.fail("--top must have 1 to 32 characters");
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  AppContext& ctx = *run.ctx;
  GdsWriteOptions w;
  w.topCell = utf8ToCp1252(o.top);
  w.date = streamDate(ctx.services.clock);
  GdsWriteResult r;
  // Without OUT, the file name is derived from the layout path by gdsFileName.
  const std::string file = o.output.empty() ? gdsFileName(o.layout) : o.output;
  // Chunks go to SafeFileWriter as writeGdsStream produces them. The file is made final only by
  // commit, and a failed open or commit is reported through run.fail.
  SafeFileWriter f;
  if (!f.open(file)) return run.fail(f.errorText());
  std::size_t bytes = 0;
  // bytes adds up the chunk sizes for the JSON report.
  writeGdsStream(ctx.db, ctx.tech.lambda, map, w, r, [&](std::string_view s) {
    f.write(s);
    bytes += s.size();
  });
  if (!f.commit()) return run.fail(f.errorText());
  const std::string message = "File " + file + " written: " + std::to_string(r.boxes) + " boxes, " +
                              std::to_string(r.labels) + " labels";
  if (o.json) {
    ordered_json j;
    j["file"] = file;
    j["lambdaUm"] = ctx.tech.lambda;
    j["boxes"] = r.boxes;
    j["labels"] = r.labels;
    j["unmapped"] = r.unmapped;
    ordered_json layers = ordered_json::object();
    // Layers are indexed 1..kLayerCount. Only layers with at least one written box get an entry,
    // keyed by the layer's UTF-8 name.
    for (int i = 1; i <= kLayerCount; ++i)
      if (r.perLayer[static_cast<std::size_t>(i)]) layers[cp1252ToUtf8(ctx.db.layers[i].name)] = r.perLayer[static_cast<std::size_t>(i)];
    j["layers"] = layers;
    j["bytes"] = bytes;
    j["message"] = message;
    run.out << j.dump(2) << '\n';
  } else {
    run.out << message << '\n';
    if (r.unmapped) run.out << r.unmapped << " boxes on layers the map leaves out were not written\n";
  }
  // Exits with 1 when any box was left out for lack of a mapping, even though the file was written
  // and committed.
  return r.unmapped ? 1 : 0;
}

struct InOptions {
  std::string input, output, rules, map, top;
  bool json = false;
};

int runGdsIn(Run& run, const InOptions& o) {
  if (!run.loadRules(o.rules)) return 2;
  GdsLayerMap map;
  if (!loadMap(run, o.map, map)) return 2;
  // a binary file: only its kind and size are checked before reading
  struct stat st {};
  // Only existence and file kind are checked here. A directory or device is refused before the
  // database is cleared.
  if (::stat(o.input.c_str(), &st) != 0) return run.fail("cannot read GDS file \"" + o.input + "\"");
  if (!S_ISREG(st.st_mode)) return run.fail("\"" + o.input + "\" is not a regular file");
  AppContext& ctx = *run.ctx;
  // The database is cleared so the saved layout holds only what the stream file brings.
  ctx.db.clear();
  GdsReadOptions opt;
  opt.topCell = o.top;
  // Coordinates are scaled with the rules' lambda, so the choice of rule file changes the layout
  // that is written.
  const GdsReadResult r = readGdsFile(o.input, ctx.db, ctx.tech.lambda, map, opt);
  if (!r.ok) return run.fail("\"" + o.input + "\": " + r.message);
  // The layout is saved even when the read lost shapes. The losses show in the notes and in the
  // exit code.
  if (!saveLayout(ctx, o.output)) return run.fail("cannot write layout \"" + o.output + "\"");
  std::vector<std::string> notes;
  // A zero count adds no note, so the text output lists only what actually happened.
  auto note = [&](std::int64_t n, const char* what) {
    if (n) notes.push_back(std::to_string(n) + " " + what);
  };
  note(r.nonManhattan, "shapes or references off the axes (not read)");
  note(r.roundPaths, "paths with round ends (not read)");
  note(r.magnified, "magnified references (not read)");
  note(r.recursiveReferences, "references into their own cell (not followed)");
  note(r.undefinedReferences, "references to cells the library lacks");
  note(r.offGrid, "shapes moved to the nearest lambda");
  note(r.outOfRange, "shapes beyond the layout's range (not read)");
  note(r.degenerate, "shapes without area (not read)");
  note(r.malformed, "elements missing a record (not read)");
  note(r.labelsDropped, "labels past the full label table (not read)");
  if (!r.unknownLayers.empty()) {
    std::string s = "shapes on layers the map leaves out:";
    for (const auto& u : r.unknownLayers) s += " " + u;
    notes.push_back(s);
  }
  if (o.json) {
    ordered_json j;
    j["topCell"] = cp1252ToUtf8(r.topCell);
    ordered_json tops = ordered_json::array();
    for (const auto& t : r.topCells) tops.push_back(cp1252ToUtf8(t));
    j["topCells"] = tops;
    j["cells"] = r.cells;
    j["dbUnitUm"] = r.dbUnitUm;
    j["boxes"] = r.boxes;
    j["labels"] = r.labels;
    ordered_json layers = ordered_json::object();
    for (int i = 1; i <= kLayerCount; ++i)
      if (r.perLayer[static_cast<std::size_t>(i)]) layers[cp1252ToUtf8(ctx.db.layers[i].name)] = r.perLayer[static_cast<std::size_t>(i)];
    j["layers"] = layers;
    j["references"] = r.references;
    j["nonManhattan"] = r.nonManhattan;
    j["roundPaths"] = r.roundPaths;
    j["magnified"] = r.magnified;
    j["recursiveReferences"] = r.recursiveReferences;
    j["undefinedReferences"] = r.undefinedReferences;
    j["offGrid"] = r.offGrid;
    j["outOfRange"] = r.outOfRange;
    j["degenerate"] = r.degenerate;
    j["malformed"] = r.malformed;
    // tooLarge and needed appear only in the JSON output. The text notes cover the unknown layers
    // but not these two.
    j["unknownLayers"] = r.unknownLayers;
    j["tooLarge"] = r.tooLarge;
    j["needed"] = r.needed;
    j["labelsDropped"] = r.labelsDropped;
    j["message"] = cp1252ToUtf8(r.message);
    run.out << j.dump(2) << '\n';
  } else {
    run.out << cp1252ToUtf8(r.message) << '\n';
    for (const auto& n : notes) run.out << n << '\n';
  }
  // Exits with 1 when the result reports lost content, after the layout has already been saved.
  return r.lossy() ? 1 : 0;
}

}  // namespace

// Each subcommand gets its own options object, shared between the parser and its run lambda.
void registerGdsCommands(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<OutOptions>();
  auto* c = app.add_subcommand("gds-out", "Write a layout as a GDSII stream file (one cell, one database unit per lambda)");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)");
  c->add_option("OUT", o->output, "GDS file to write (default: the layout's name with the extension gds)");
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--map", o->map, "Layer map: lines \"CODE LAYER DATATYPE\" and \"TEXT LAYER DATATYPE\"");
  c->add_option("--top", o->top, "Name of the cell (default TOP)");
  c->add_flag("--print-map", o->printMap, "Print the layer map in use (the default one without --map) and stop");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runGdsOut(run, *o); });

  auto i = std::make_shared<InOptions>();
  auto* d = app.add_subcommand("gds-in", "Read a GDSII stream file, flattened, into an empty layout and save it");
  d->add_option("FILE", i->input, "GDS file")->required();
  d->add_option("OUT", i->output, "Layout file to write (.msk)")->required();
  d->add_option("--rules", i->rules, "Rule file to use (its lambda scales the file)");
  d->add_option("--map", i->map, "Layer map: lines \"CODE LAYER DATATYPE\"");
  d->add_option("--top", i->top, "Cell to read (default: the one no other cell references)");
  d->add_flag("--json", i->json, "JSON output");
  set.add(d, [i](Run& run) { return runGdsIn(run, *i); });
}

}  // namespace quill
