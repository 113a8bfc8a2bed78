// quillmere-cli grade: a class's layouts against a rubric, on both cores,
// into a CSV row per layout and an HTML page with each layout's picture
// and its failing places marked.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/CliRun.h"
#include "app/cli/RenderPng.h"
#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/TextFile.h"
#include "platform/Cp1252.h"
#include "platform/FakeDialogs.h"
#include "tools/Grading.h"

namespace quill {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Grades one layout file, or every .msk file directly inside a folder, against a JSON rubric, and
// writes a report folder holding grades.csv, grades.html and, unless turned off, PNG pictures.
// runGrade parses the rubric, loads the rule file it names or else --rules, and reads any
// reference netlist. It then passes the paths to gradeClass with a stderr progress callback, and
// renders each read layout with the failing checks' markers drawn on it. registerGradeCommand
// keeps the options in a shared GradeOptions that CLI11 fills while parsing and the registered
// callback reads later. The summary goes to stdout as text or JSON.
struct GradeOptions {
  std::string input, rubric, out = "grades", rules;
  int jobs = 2;
  bool json = false, noPictures = false;
};

// Compares the last four characters without regard to case, so "A.MSK" matches; a name shorter
// than four characters never matches.
bool endsWithMsk(const std::string& name) {
  if (name.size() < 4) return false;
  std::string e = name.substr(name.size() - 4);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ".msk";
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
// than an error, so callers check readability first.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Commits only if open succeeded; both the result and the error text come from the writer's failed
// state afterwards.
bool writeText(const std::string& path, const std::string& text, std::string& error) {
  SafeFileWriter f;
  if (f.open(path)) {
    f.write(text);
    f.commit();
  }
  if (f.failed()) error = f.errorText();
  return !f.failed();
}

// JSON has no number for NaN or infinity, so those values become null.
ordered_json nullable(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

int runGrade(Run& run, const GradeOptions& o) {
  if (o.jobs < 1 || o.jobs > 2) return run.fail("--jobs must be 1 or 2");
  if (!run.checkReadable(o.rubric, "rubric")) return 2;
  Rubric rubric;
  std::string error;
  // Relative paths in the rubric are resolved against the rubric's own folder; for "hw/r.json"
  // that folder is "hw".
  const std::string base = fs::path(o.rubric).parent_path().string();
  if (!parseRubric(readText(o.rubric), base, rubric, error)) return run.fail(o.rubric + ": " + error);
  // the rubric's technology, else the usual one
  if (!run.loadRules(rubric.technology.empty() ? o.rules : rubric.technology)) return 2;
  // Storing the path that was actually loaded lets later uses, including the loadRuleFile for each
  // picture below, read the same rule file as grading did.
  rubric.technology = run.rulesPath;
  std::string referenceText;
  // An empty reference means there is no netlist, and referenceText stays empty.
  if (!rubric.reference.empty()) {
    if (!run.checkReadable(rubric.reference, "reference netlist")) return 2;
    referenceText = readText(rubric.reference);
  }

  std::vector<std::string> paths;
  std::error_code ec;
  // The listing is not recursive, and sorting makes the order independent of how the folder is
  // listed.
  if (fs::is_directory(o.input, ec)) {
    for (const auto& e : fs::directory_iterator(o.input, ec))
      if (e.is_regular_file(ec) && endsWithMsk(e.path().filename().string())) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) return run.fail("\"" + o.input + "\" holds no layout (.msk) files");
  } else if (fs::is_regular_file(o.input, ec)) {
    paths.push_back(o.input);
  } else {
    return run.fail("cannot read \"" + o.input + "\": no such file or folder");
  }

  // progress on stderr: layouts done and the time left at the pace so far
  const auto start = std::chrono::steady_clock::now();
  auto progress = [&](int done, int total) {
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The estimate is the mean time per layout times the layouts left: 3 done in 12 s out of 10
    // gives 12/3*7 = 28 s. When none are done, the estimate is 0, which avoids dividing by zero.
    const double left = done ? spent / done * (total - done) : 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "graded %d of %d, about %.0f s left", done, total, left);
    // The carriage return rewrites the same line until the last call, which ends it with a
    // newline.
    run.err << buf << (done == total ? "\n" : "\r") << std::flush;
  };
  const std::vector<LayoutGrade> grades = gradeClass(paths, rubric, referenceText, o.jobs, progress);

  // the report: a folder with the CSV, the page and the pictures
  fs::create_directories(o.out, ec);
  if (ec) return run.fail("cannot make the report folder \"" + o.out + "\": " + ec.message());
  std::vector<std::string> pictures(grades.size());
  std::string pictureProblem;
  if (!o.noPictures) {
    fs::create_directories(fs::path(o.out) / "pictures", ec);
    // The loop stops at the first rendering failure, and later layouts are not tried.
    for (std::size_t i = 0; i < grades.size() && pictureProblem.empty(); ++i) {
      if (!grades[i].read) continue;
      // Each picture is drawn from a fresh AppContext, so no earlier layout's state carries into
      // the next one.
      SilentStatus status;
      FakeDialogs dialogs;
      DebugLog debug;
      SystemClock clock;
      DefaultRandom random;
      AppContext ctx{Services{status, dialogs, debug, clock, random}};
      loadRuleFile(ctx.tech, ctx.db.layers, rubric.technology, status, debug);
      // A layout that fails to open here is skipped silently and gets no picture.
      if (!openLayout(ctx, grades[i].file).accepted()) continue;
      RenderRequest r;
      r.width = 800;
      r.height = 500;
      // The 1-based index prefix keeps names apart when two files share a stem, as in
      // "pictures/3-lab.png".
      const std::string name = "pictures/" + std::to_string(i + 1) + "-" + fs::path(grades[i].file).stem().string() + ".png";
      r.out = (fs::path(o.out) / name).string();
      // Only failing checks add markers to the picture.
      for (const CheckGrade& c : grades[i].checks)
        if (!c.passed)
          for (const Rect& m : c.markers) r.markers.push_back(m);
      const std::string why = renderLayoutPng(ctx, r);
      if (why.empty()) pictures[i] = name;
      else pictureProblem = why;
    }
    if (!pictureProblem.empty()) run.err << "quillmere-cli: the report has no pictures: " << pictureProblem << '\n';
  }
  const std::string csvPath = (fs::path(o.out) / "grades.csv").string();
  const std::string htmlPath = (fs::path(o.out) / "grades.html").string();
  // The HTML is written only if the CSV succeeded, and error holds the message from whichever
  // write failed.
  if (!writeText(csvPath, gradeCsv(grades, rubric), error) || !writeText(htmlPath, gradeHtml(grades, rubric, pictures), error))
    return run.fail(error);

  int unread = 0;
  for (const LayoutGrade& g : grades) unread += g.read ? 0 : 1;
  if (o.json) {
    ordered_json list = ordered_json::array();
    for (std::size_t i = 0; i < grades.size(); ++i) {
      const LayoutGrade& g = grades[i];
      ordered_json j;
      j["file"] = g.file;
      j["read"] = g.read;
      j["points"] = g.earned;
      j["of"] = g.total;
      // Text is converted from CP-1252 to UTF-8 because JSON text must be UTF-8.
      j["message"] = cp1252ToUtf8(g.message);
      ordered_json checks = ordered_json::array();
      for (const CheckGrade& c : g.checks) {
        ordered_json k;
        k["name"] = cp1252ToUtf8(c.name);
        k["kind"] = gradeKindName(c.kind);
        k["points"] = c.earned;
        k["of"] = c.points;
        k["passed"] = c.passed;
        k["value"] = nullable(c.value);
        k["valueText"] = cp1252ToUtf8(c.valueText);
        k["reason"] = cp1252ToUtf8(c.reason);
        checks.push_back(k);
      }
      j["checks"] = checks;
      // The picture path is relative to the report folder, and null when no picture was made.
      j["picture"] = pictures[i].empty() ? ordered_json(nullptr) : ordered_json(pictures[i]);
      list.push_back(j);
    }
    ordered_json j;
    j["layouts"] = list;
    j["csv"] = csvPath;
    j["html"] = htmlPath;
    j["unread"] = unread;
    run.out << j.dump(2) << '\n';
  } else {
    for (const LayoutGrade& g : grades) {
      char buf[64];
      // %g drops trailing zeros, so the line reads "7.5 / 10".
      std::snprintf(buf, sizeof buf, "%g / %g", g.earned, g.total);
      run.out << fs::path(g.file).filename().string() << ": " << buf;
      std::string lost;
      for (const CheckGrade& c : g.checks)
        if (!c.reason.empty()) lost += (lost.empty() ? "" : "; ") + c.name + ": " + cp1252ToUtf8(c.reason);
      if (!lost.empty()) run.out << "  (" << lost << ")";
      run.out << '\n';
    }
    run.out << "Report: " << csvPath << ", " << htmlPath << '\n';
  }
  // a file that was not a layout is the class's, not the command's, failure: said, exit 0
  return 0;
}

}  // namespace

void registerGradeCommand(CLI::App& app, CommandSet& set) {
  // The shared pointer keeps the options alive after this function returns, for both the CLI11
  // bindings and the callback.
  auto o = std::make_shared<GradeOptions>();
  auto* c = app.add_subcommand("grade", "Grade one layout or a folder of layouts against a rubric");
  c->add_option("INPUT", o->input, "A layout (.msk) or a folder of them")->required();
  c->add_option("--rubric", o->rubric, "The rubric (JSON: technology, reference, checks with points)")->required();
  // CLI11 accepts any integer here, and runGrade rejects values other than 1 or 2.
  c->add_option("--jobs", o->jobs, "Layouts graded side by side: 1 or 2 (default 2)");
  c->add_option("--out", o->out, "Report folder: grades.csv, grades.html and pictures/ (default grades)");
  c->add_option("--rules", o->rules, "Rule file when the rubric names none");
  c->add_flag("--no-pictures", o->noPictures, "Leave the pictures out of the report");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o](Run& run) { return runGrade(run, *o); });
}

}  // namespace quill
