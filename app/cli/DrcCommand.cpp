// quillmere-cli drc: the design-rule check as the editor runs it, every
// violation of the failing check in the order the scans find them; with
// --all, of every check.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "platform/Cp1252.h"
#include "verify/Drc.h"

namespace quill {

namespace {

// Options the drc subcommand fills. registerDrcCommand makes one instance and shares it through a
// shared_ptr between the parser and the run lambda, so the lambda sees the values parsed into it.
struct DrcOptions {
  std::string layout, rules;
  bool json = false;
  bool all = false;
};

// Exit codes: 2 when the rules or the layout cannot be loaded, 1 when any violation was counted, 3
// when the check found none but did not complete, and 0 otherwise.
int runDrc(Run& run, const DrcOptions& o) {
  if (!run.loadRules(o.rules)) return 2;
  ReadReport rep;
  if (!run.readLayoutFile(o.layout, rep)) return 2;
  // Progress is shown only while the checks run. It is switched off again before the report is
  // written.
  run.sv.status.showProgress = true;
  run.sv.status.write(StatusMessage::Main, "Design Rule Checker ...");
  DrcLimits scope;
  // Without --all, allChecks stays false and the result holds only the failing check's violations,
  // as in the editor.
  scope.allChecks = o.all;
  DrcResult r = checkDesignRules(run.ctx->db, run.ctx->tech, run.sv.status, nullptr, scope);
  run.sv.status.showProgress = false;

  if (o.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DrcViolation& v : r.violations) {
      nlohmann::ordered_json j;
      j["check"] = v.check;
      if (v.part) j["part"] = v.part;
      j["rule"] = v.rule;
      j["text"] = cp1252ToUtf8(v.text);
      j["x1"] = v.rect.x1;
      j["y1"] = v.rect.y1;
      j["x2"] = v.rect.x2;
      j["y2"] = v.rect.y2;
      list.push_back(std::move(j));
    }
    // violations per check, in the order the checks ran
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    for (const DrcViolation& v : r.violations) {
      // Counts are grouped by runs of equal check numbers. A new entry starts whenever the check
      // differs from the last entry's, so checks 3, 3, 5 give [{check 3, count 2}, {check 5, count
      // 1}].
      if (checks.empty() || checks.back()["check"] != v.check) checks.push_back({{"check", v.check}, {"count", 0}});
      checks.back()["count"] = checks.back()["count"].get<int>() + 1;
    }
    nlohmann::ordered_json j;
    j["violations"] = list;
    j["checks"] = checks;
    j["count"] = r.errorCount;
    j["complete"] = r.complete;
    j["message"] = cp1252ToUtf8(r.message);
    run.out << j.dump(2) << '\n';
  } else {
    for (const DrcViolation& v : r.violations) {
      run.out << "check " << v.check;
      // A part of 0 is left out, so the line reads "check 3 ..." rather than "check 3.0 ...".
      if (v.part) run.out << "." << v.part;
      // An empty rule name is printed as "-" so the fields stay separated by single spaces.
      run.out << ' ' << (v.rule.empty() ? "-" : v.rule) << ": " << cp1252ToUtf8(v.text) << " at " << v.rect.x1 << ','
              << v.rect.y1 << ' ' << v.rect.x2 << ',' << v.rect.y2 << '\n';
    }
    run.out << cp1252ToUtf8(r.message) << '\n';
  }
  // Violations decide first: a run that found errors exits with 1 even if it also did not
  // complete.
  if (r.errorCount > 0) return 1;
  return r.complete ? 0 : 3;
}

}  // namespace

void registerDrcCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<DrcOptions>();
  auto* c = app.add_subcommand("drc", "Check a layout against the design rules");
  c->add_option("LAYOUT", o->layout, "Layout file (.msk)")->required();
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_flag("--json", o->json, "JSON output");
  c->add_flag("--all", o->all, "List the violations of every check, not only of the first failing one");
  set.add(c, [o](Run& run) { return runDrc(run, *o); });
}

}  // namespace quill
