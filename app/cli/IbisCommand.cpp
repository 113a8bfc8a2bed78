// quillmere-cli ibis: the component and the pin list of an IBIS file, as the
// import window shows them and the pad ring takes them.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "platform/Cp1252.h"
#include "tools/Ibis.h"

namespace quill {

namespace {

// Options that registerIbisCommand binds to the command line; file is the required positional
// argument, and json switches the listing to JSON.
struct IbisOptions {
  std::string file;
  bool json = false;
};

// Exit codes: 2 when the file cannot be read, run.fail's code when readIbisFile fails, 1 when no
// [Pin] section was found, and otherwise 0.
int runIbis(Run& run, const IbisOptions& o) {
  if (!run.checkReadable(o.file, "IBIS file")) return 2;
  IbisPinList p;
  std::string why;
  if (!readIbisFile(o.file, p, why)) return run.fail(why);
  if (o.json) {
    nlohmann::ordered_json j;
    j["file"] = o.file;
    // The component, pins, names and models are held in CP1252 as read, and are converted to UTF-8
    // only as they are printed.
    j["component"] = cp1252ToUtf8(p.component);
    j["count"] = p.pins.size();
    nlohmann::ordered_json pins = nlohmann::ordered_json::array();
    for (const IbisPin& r : p.pins)
      pins.push_back({{"pin", cp1252ToUtf8(r.pin)}, {"name", cp1252ToUtf8(r.name)}, {"model", cp1252ToUtf8(r.model)}});
    j["pins"] = pins;
    run.out << j.dump(2) << '\n';
  } else {
    run.out << "Component: " << cp1252ToUtf8(p.component) << '\n' << pinNumberCaption(p.pins.size()) << '\n';
    for (const IbisPin& r : p.pins)
      run.out << cp1252ToUtf8(r.pin) << ' ' << cp1252ToUtf8(r.name) << ' ' << cp1252ToUtf8(r.model) << '\n';
  }
  // The listing is printed before this check, so a file without a [Pin] section still shows its
  // component and any pins read, and then exits with 1.
  if (!p.pinSection) {
    run.err << "quillmere-cli: no [Pin] section in \"" << o.file << "\"\n";
    return 1;
  }
  return 0;
}

}  // namespace

void registerIbisCommand(CLI::App& app, CommandSet& set) {
  // The shared pointer keeps the option storage alive after this function returns: CLI11 writes
  // into it at parse time and the callback reads it when the command runs.
  auto o = std::make_shared<IbisOptions>();
  auto* c = app.add_subcommand("ibis", "List the component and the pins of an IBIS file");
  c->add_option("FILE", o->file, "IBIS file (.ibs)")->required();
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runIbis(run, *o); });
}

}  // namespace quill
