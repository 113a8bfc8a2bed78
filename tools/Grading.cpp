/*
 * Grades layouts against a rubric. parseRubric turns the rubric's JSON into checks, rejecting bad
 * values with a message naming the check. gradeLayout gives each layout its own Grader, which
 * holds a private context, loads the technology and the layout, and runs each check in turn. The
 * Grader extracts the circuit at most once per model and shares that extraction between LVS and
 * simulated checks. gradeClass spreads the layouts over threads, and gradeCsv and gradeHtml turn
 * the results into the report texts.
 */
#include "tools/Grading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/AppContext.h"
#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "sim/Engine.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"
#include "verify/Lvs.h"

namespace quill {

namespace {

// NaN marks a bound the rubric left out, so NaN means "no bound" here, not a failed value.
bool hasBound(double v) { return !std::isnan(v); }

// An empty or absolute name, or an empty base, is returned as is; otherwise a single '/' joins
// them, so "r" and "t.rul" give "r/t.rul".
std::string joinPath(const std::string& base, const std::string& name) {
  if (name.empty() || name[0] == '/' || base.empty()) return name;
  return base + (base.back() == '/' ? "" : "/") + name;
}

std::string number(double v, const char* unit) {
  // engineering notation: 41.2 ps, 1.25 GHz
  static const struct {
    double scale;
    const char* prefix;
  } steps[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}, {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};
  char buf[64];
  if (!std::isfinite(v)) return "-";
  for (const auto& s : steps)
    if (std::fabs(v) >= s.scale || s.scale == 1e-15) {
      std::snprintf(buf, sizeof buf, "%.3g %s%s", v / s.scale, s.prefix, unit);
      return buf;
    }
  return "-";
}

const char* unitOf(GradeKind k) {
  switch (k) {
    case GradeKind::Delay: return "s";
    case GradeKind::Frequency: return "Hz";
    case GradeKind::Power: return "W";
    case GradeKind::Switching: return "V";
    default: return "";
  }
}

// Area is in lambda squared and prints as whole numbers without a unit. The other kinds go through
// number() with their unit, for example "between 10 ps and 50 ps".
std::string boundsText(const GradeCheck& c) {
  if (c.kind == GradeKind::Area) {
    char buf[96];
    if (hasBound(c.min) && hasBound(c.max)) std::snprintf(buf, sizeof buf, "between %.0f and %.0f", c.min, c.max);
    else if (hasBound(c.min)) std::snprintf(buf, sizeof buf, "at least %.0f", c.min);
    else std::snprintf(buf, sizeof buf, "at most %.0f", c.max);
    return buf;
  }
  const char* u = unitOf(c.kind);
  std::string t;
  if (hasBound(c.min) && hasBound(c.max)) t = "between " + number(c.min, u) + " and " + number(c.max, u);
  else if (hasBound(c.min)) t = "at least " + number(c.min, u);
  else if (hasBound(c.max)) t = "at most " + number(c.max, u);
  return t;
}

// Both bounds are inclusive, and a value that is NaN or infinite never passes, so a failed
// measurement cannot earn points.
bool within(const GradeCheck& c, double v) {
  if (!std::isfinite(v)) return false;
  if (hasBound(c.min) && v < c.min) return false;
  if (hasBound(c.max) && v > c.max) return false;
  return true;
}

// answers the floating-well question without asking anyone
struct Polarize : WellDialog {
  // Always answers Polarize, so a simulation with floating wells goes ahead without showing a
  // dialog.
  WellAnswer ask(int, const std::string&) override { return WellAnswer::Polarize; }
};

// one layout's own world: its services, its layout, its circuit
struct Grader {
  // The services are declared before ctx so they are built before it; ctx is constructed from
  // references to them, so this order has to be kept.
  SilentStatus status;
  FakeDialogs dialogs;
  DebugLog debug;
  SystemClock clock;
  DefaultRandom random;
  AppContext ctx{Services{status, dialogs, debug, clock, random}};
  std::unique_ptr<CurrentCircuit> circuit;
  ExtractResult extracted;
  bool triedExtraction = false;

  // Only the first call builds the circuit and extracts it. Later calls reuse the stored result,
  // and on failure every call writes the same reason into why.
  bool extract(std::string& why) {
    if (!triedExtraction) {
      triedExtraction = true;
      circuit = std::make_unique<CurrentCircuit>(ctx.db, ctx.tech, ctx.services);
      extracted = circuit->ensureExtracted();
    }
    if (!extracted.ok()) why = "the layout does not extract: " + extracted.message;
    return extracted.ok();
  }

  // Runs every design-rule check and keeps a marker rectangle for each violation. The check passes
  // only when the run was complete and the count is within maxViolations; an incomplete run fails
  // whatever its count.
  void drc(const GradeCheck& c, CheckGrade& g) {
    DrcLimits all;
    all.allChecks = true;
    const DrcResult r = checkDesignRules(ctx.db, ctx.tech, status, nullptr, all);
    g.value = r.errorCount;
    g.valueText = std::to_string(r.errorCount) + (r.errorCount == 1 ? " violation" : " violations");
    for (const DrcViolation& v : r.violations) g.markers.push_back(v.rect);
    g.passed = r.complete && r.errorCount <= c.maxViolations;
    if (!r.complete) g.reason = "the check could not run whole: " + r.message;
    else if (!g.passed) {
      g.reason = g.valueText + ", " + std::to_string(c.maxViolations) + " allowed";
      if (!r.violations.empty()) g.reason += "; the first: " + r.violations.front().rule + " " + r.violations.front().text;
    }
  }

  // Without a reference netlist the check fails with the reason found while reading it. Otherwise
  // the extracted circuit is compared at the check's tolerance.
  void lvs(const GradeCheck& c, const LvsNetlist* reference, const std::string& referenceError, CheckGrade& g) {
    if (!reference) {
      g.reason = referenceError;
      return;
    }
    if (!extract(g.reason)) return;
    const LvsResult r = compareNetlists(lvsFromCircuit(circuit->circuit(), ctx.db, ctx.tech.lambda), *reference, c.tolerance);
    g.passed = r.match;
    g.value = r.match ? 1 : 0;
    g.valueText = r.match ? "match" : "differ";
    if (!r.match) g.reason = r.message;
  }

  void simulate(const GradeCheck& c, CheckGrade& g) {
    if (!extract(g.reason)) return;
    // Any model name other than "level3" or "bsim4" runs as level1; parseRubric accepts only these
    // three.
    const MosModelLevel level = c.model == "level3" ? MosModelLevel::Level3
                                : c.model == "bsim4" ? MosModelLevel::Bsim4
                                                     : MosModelLevel::Level1;
    // The extraction depends on the model option, so a change of model extracts again. extract()
    // then only reports the stored result, because triedExtraction is already set.
    if (circuit->options.model != level) {
      circuit->options.model = level;
      extracted = circuit->ensureExtracted();
      if (!extract(g.reason)) return;
    }
    const ExtractedCircuit& ec = circuit->circuit();
    SimulationEngine engine(ctx.db, ctx.tech, ec, ctx.services);
    engine.models.level = level;
    SimulationSettings& s = engine.settings;
    // A step of 5 ps gives dt = 5e-12 s; a step of 0 uses the technology's time step. Time and
    // settle are given in nanoseconds.
    s.dt = c.stepPs > 0 ? c.stepPs * 1e-12 : ctx.tech.timeStep;
    s.tsim = c.timeNs * 1e-9;
    s.settle = c.settleNs * 1e-9;
    s.nodeExtremes = true;
    s.trigger = ctx.tech.vdd / 2;
    // A switching point is measured by a static DC sweep, so only transient runs are checked for a
    // workable number of steps.
    const bool dc = c.kind == GradeKind::Switching;
    s.mode = dc ? kModeStatic : kModeVoltageTime;
    if (!dc) {
      if (const std::string why = SimulationEngine::stepCountProblem(s.tsim, s.dt); !why.empty()) {
        g.reason = "the simulation cannot run: " + why;
        return;
      }
    }
    // An empty node name is allowed and leaves the index at -1. A name the circuit does not have
    // fails the check with that name in the reason.
    auto need = [&](const std::string& name, int& index) {
      if (name.empty()) return true;
      index = circuit->circuit().nodeNamed(name);
      if (index < 0) g.reason = "the layout has no node named \"" + name + "\"";
      return index >= 0;
    };
    int from = -1, to = -1;
    if (!need(c.from, from) || !need(c.to, to)) return;
    engine.startNode = from;
    engine.stopNode = to;
    engine.frequencyNode = to;
    Polarize wells;
    if (!engine.ResetSimulation(&wells)) {
      g.reason = "the simulation did not start (floating wells)";
      return;
    }
    const bool ok = dc ? engine.runDcSweep(nullptr) : engine.runTransient();
    if (!ok) {
      g.reason = "the simulation stopped before its end";
      return;
    }
    const SimulationResults& r = engine.results;
    double v = std::nan("");
    switch (c.kind) {
      case GradeKind::Delay:
        // With edge "max", the larger of the edges that crossed is used: a rise of 40 ps and no
        // fall gives 40 ps. With no crossing at all, v stays NaN.
        if (c.edge == "rise") v = r.hasRise ? r.riseDelay : v;
        else if (c.edge == "fall") v = r.hasFall ? r.fallDelay : v;
        else if (r.hasRise || r.hasFall) v = std::max(r.hasRise ? r.riseDelay : 0.0, r.hasFall ? r.fallDelay : 0.0);
        if (std::isnan(v)) g.reason = "the output never crossed half the supply after the input";
        break;
      case GradeKind::Frequency:
        v = r.frequency;
        // The test !(v > 0) also catches a NaN frequency.
        if (!(v > 0)) g.reason = "node " + c.to + " does not oscillate";
        break;
      // The results give power in milliwatts; dividing by 1000 gives watts, so 2.5 mW becomes
      // 0.0025 W, matching the SI bounds.
      case GradeKind::Power: v = r.powerMw / 1000; break;
      case GradeKind::Switching: v = r.switchingVoltage; break;
      default: break;
    }
    g.value = v;
    g.valueText = number(v, unitOf(c.kind));
    // The measurement is still recorded, but a check that already has a reason stays failed and
    // earns nothing.
    if (!g.reason.empty()) return;
    g.passed = within(c, v);
    if (!g.passed) g.reason = g.valueText + ", wanted " + boundsText(c);
  }

  void area(const GradeCheck& c, CheckGrade& g) {
    ctx.db.computeBoundingBox();
    const Rect& b = ctx.db.boundingBox();
    // The width and height are widened to 64 bits before multiplying, so large coordinates cannot
    // overflow int. A box from 0..40 by 0..30 gives 1200; a layout with no boxes has area 0.
    const double a = ctx.db.boxCount() ? static_cast<double>(std::int64_t{b.x2} - b.x1) * (std::int64_t{b.y2} - b.y1) : 0;
    g.value = a;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f lambda2", a);
    g.valueText = buf;
    g.passed = within(c, a);
    if (!g.passed) g.reason = g.valueText + ", wanted " + boundsText(c) + " lambda2";
    // the picture shows the box that was measured
    g.markers.push_back(b);
  }
};

}  // namespace

// The most a layout can earn: the points of every check added together.
double Rubric::total() const {
  double t = 0;
  for (const GradeCheck& c : checks) t += c.points;
  return t;
}

const char* gradeKindName(GradeKind k) {
  switch (k) {
    case GradeKind::Drc: return "drc";
    case GradeKind::Lvs: return "lvs";
    case GradeKind::Delay: return "delay";
    case GradeKind::Frequency: return "frequency";
    case GradeKind::Power: return "power";
    case GradeKind::Switching: return "switching";
    case GradeKind::Area: return "area";
  }
  return "?";
}

bool parseRubric(const std::string& text, const std::string& baseDir, Rubric& out, std::string& error) {
  // Starts from an empty Rubric, so no checks from an earlier call remain.
  out = Rubric{};
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    error = std::string("the rubric is not JSON: ") + e.what();
    return false;
  }
  if (!j.is_object()) {
    error = "the rubric must be a JSON object";
    return false;
  }
  // A missing key keeps the field's default. A key of the wrong type sets error and returns false,
  // and each caller then adds the check's prefix.
  auto str = [&](const nlohmann::json& o, const char* key, std::string& to) {
    if (!o.contains(key)) return true;
    if (!o[key].is_string()) {
      error = std::string("\"") + key + "\" must be a text";
      return false;
    }
    to = o[key].get<std::string>();
    return true;
  };
  auto num = [&](const nlohmann::json& o, const char* key, double& to) {
    if (!o.contains(key)) return true;
    // Only finite numbers are accepted.
    if (!o[key].is_number() || !std::isfinite(o[key].get<double>())) {
      error = std::string("\"") + key + "\" must be a number";
      return false;
    }
    to = o[key].get<double>();
    return true;
  };
  std::string tech, ref;
  if (!str(j, "technology", tech) || !str(j, "reference", ref)) return false;
  if (!tech.empty()) out.technology = joinPath(baseDir, tech);
  if (!ref.empty()) out.reference = joinPath(baseDir, ref);
  // A rubric without at least one check is rejected.
  if (!j.contains("checks") || !j["checks"].is_array() || j["checks"].empty()) {
    error = "the rubric needs \"checks\": a list of checks";
    return false;
  }
  static const std::pair<const char*, GradeKind> kinds[] = {
      {"drc", GradeKind::Drc},       {"lvs", GradeKind::Lvs},     {"delay", GradeKind::Delay},
      {"frequency", GradeKind::Frequency}, {"power", GradeKind::Power}, {"switching", GradeKind::Switching},
      {"area", GradeKind::Area}};
  // Checks are counted from 1, so error messages read "check 1: ...".
  int n = 0;
  for (const auto& o : j["checks"]) {
    ++n;
    const std::string where = "check " + std::to_string(n) + ": ";
    if (!o.is_object()) {
      error = where + "not an object";
      return false;
    }
    GradeCheck c;
    std::string kind;
    if (!str(o, "kind", kind)) return error = where + error, false;
    const auto* k = std::find_if(std::begin(kinds), std::end(kinds), [&](auto& p) { return kind == p.first; });
    if (k == std::end(kinds)) {
      error = where + "\"kind\" must be drc, lvs, delay, frequency, power, switching or area";
      return false;
    }
    c.kind = k->second;
    // The kind's own name is the default, and a "name" key below overrides it.
    c.name = gradeKindName(c.kind);
    double maxViolations = 0;
    double tolerancePercent = 1;
    // The aliases share fields. "node" and "output" write to, and "input" writes from. Keys are
    // read in the order from, to, node, input, output, so when "to" and "output" are both given,
    // "output" wins.
    if (!str(o, "name", c.name) || !num(o, "points", c.points) || !num(o, "min", c.min) || !num(o, "max", c.max) ||
        !num(o, "maxViolations", maxViolations) || !num(o, "tolerance", tolerancePercent) || !str(o, "from", c.from) ||
        !str(o, "to", c.to) || !str(o, "node", c.to) || !str(o, "input", c.from) || !str(o, "output", c.to) ||
        !str(o, "edge", c.edge))
      return error = where + error, false;
    if (o.contains("simulation")) {
      const auto& s = o["simulation"];
      if (!s.is_object() || !str(s, "model", c.model) || !num(s, "time", c.timeNs) || !num(s, "step", c.stepPs) ||
          !num(s, "settle", c.settleNs))
        return error = where + (error.empty() ? "\"simulation\" must be an object" : error), false;
    }
    if (!(c.points >= 0)) return error = where + "\"points\" must be 0 or more", false;
    // maxViolations is read as a double, so 2.5 and -1 are refused. It is capped at 1e9 before the
    // cast, so the int conversion cannot overflow.
    if (maxViolations < 0 || maxViolations != std::floor(maxViolations))
      return error = where + "\"maxViolations\" must be a whole number, 0 or more", false;
    c.maxViolations = static_cast<int>(std::min(maxViolations, 1e9));
    // Tolerance is given in percent, so 5 becomes 0.05. The range runs from 0 up to, but not
    // including, 100.
    if (!(tolerancePercent >= 0 && tolerancePercent < 100)) return error = where + "\"tolerance\" must be 0 to 100 percent", false;
    c.tolerance = tolerancePercent / 100;
    if (c.edge != "rise" && c.edge != "fall" && c.edge != "max") return error = where + "\"edge\" must be rise, fall or max", false;
    if (c.model != "level1" && c.model != "level3" && c.model != "bsim4")
      return error = where + "\"model\" must be level1, level3 or bsim4", false;
    // These simulation values are checked for every kind, including drc and lvs. The defaults (10
    // ns, step 0, settle 0) always pass.
    if (!(c.timeNs > 0 && c.timeNs <= 10000)) return error = where + "\"time\" must be above 0 and at most 10000 ns", false;
    if (c.stepPs < 0 || c.settleNs < 0) return error = where + "\"step\" and \"settle\" must not be negative", false;
    if (hasBound(c.min) && hasBound(c.max) && c.min > c.max) return error = where + "\"min\" is above \"max\"", false;
    // Each measured kind needs at least one bound, which also gives boundsText something to print.
    const bool measured = c.kind == GradeKind::Delay || c.kind == GradeKind::Frequency || c.kind == GradeKind::Power ||
                          c.kind == GradeKind::Switching || c.kind == GradeKind::Area;
    if (measured && !hasBound(c.min) && !hasBound(c.max)) return error = where + "a measurement needs \"min\" or \"max\"", false;
    if (c.kind == GradeKind::Delay && (c.from.empty() || c.to.empty()))
      return error = where + "a delay needs \"from\" and \"to\" nodes", false;
    if (c.kind == GradeKind::Frequency && c.to.empty()) return error = where + "a frequency needs its \"node\"", false;
    if (c.kind == GradeKind::Switching && (c.from.empty() || c.to.empty()))
      return error = where + "a switching point needs \"input\" and \"output\" nodes", false;
    // The reference key is read before the checks, so the order of keys in the JSON does not
    // matter here.
    if (c.kind == GradeKind::Lvs && out.reference.empty()) return error = where + "an lvs check needs the rubric's \"reference\"", false;
    out.checks.push_back(std::move(c));
  }
  return true;
}

LayoutGrade gradeLayout(const std::string& path, const Rubric& rubric, const std::string& referenceText) {
  LayoutGrade grade;
  grade.file = path;
  grade.total = rubric.total();
  for (const GradeCheck& c : rubric.checks) {
    // Every check gets a row before anything can fail, so failAll can put the reason on each row
    // while earned stays 0.
    CheckGrade g;
    g.name = c.name;
    g.kind = c.kind;
    g.points = c.points;
    grade.checks.push_back(g);
  }
  auto failAll = [&](const std::string& why) {
    grade.message = why;
    for (CheckGrade& g : grade.checks) g.reason = why;
    return grade;
  };
  Grader gr;
  // Without a technology in the rubric, the context keeps the rules it was built with.
  if (!rubric.technology.empty() &&
      !loadRuleFile(gr.ctx.tech, gr.ctx.db.layers, rubric.technology, gr.status, gr.debug))
    return failAll("the technology \"" + rubric.technology + "\" does not read");
  ReadReport rep;
  try {
    rep = openLayout(gr.ctx, path);
  } catch (const std::exception& e) {
    return failAll(std::string("the layout does not read: ") + e.what());
  }
  if (!rep.accepted()) return failAll(rep.notLayout || rep.sawNul ? "not a layout file" : "the layout does not read");
  if (rep.incomplete()) return failAll("the layout is larger than the tables hold");
  bool drawn = false;
  // A layout counts as drawn only if some box has a non-zero state.
  for (int i = 1; i <= gr.ctx.db.boxCount() && !drawn; ++i) drawn = gr.ctx.db.box(i).state != 0;
  if (!drawn) return failAll("the layout is empty");
  grade.read = true;
  // the reference, read once per layout (its text is shared)
  LvsNetlist reference;
  std::string referenceError;
  bool haveReference = false;
  if (!rubric.reference.empty()) {
    haveReference = readLvsSpice(referenceText, reference, referenceError);
    if (!haveReference) referenceError = "the reference netlist does not read: " + referenceError;
  }
  for (std::size_t i = 0; i < rubric.checks.size(); ++i) {
    const GradeCheck& c = rubric.checks[i];
    CheckGrade& g = grade.checks[i];
    // An exception fails only this check; the remaining checks still run on the same Grader.
    try {
      switch (c.kind) {
        case GradeKind::Drc: gr.drc(c, g); break;
        case GradeKind::Lvs: gr.lvs(c, haveReference ? &reference : nullptr, referenceError, g); break;
        case GradeKind::Area: gr.area(c, g); break;
        default: gr.simulate(c, g); break;
      }
    } catch (const std::exception& e) {
      g.passed = false;
      g.reason = std::string("the check failed: ") + e.what();
    }
    // Points are all or nothing for each check.
    g.earned = g.passed ? g.points : 0;
    grade.earned += g.earned;
  }
  return grade;
}

std::vector<LayoutGrade> gradeClass(const std::vector<std::string>& paths, const Rubric& rubric,
                                    const std::string& referenceText, int jobs,
                                    const std::function<void(int, int)>& progress) {
  std::vector<LayoutGrade> out(paths.size());
  const int n = static_cast<int>(paths.size());
  // Jobs are clamped to between 1 and the number of layouts: 8 jobs for 3 layouts run as the
  // calling thread plus 2 workers. With no layouts, jobs is still 1.
  jobs = std::clamp(jobs, 1, std::max(1, n));
  std::atomic<int> next{0};
  std::mutex lock;
  int done = 0;
  auto work = [&] {
    // The atomic counter gives each index to exactly one thread, and each result goes to its own
    // slot of out, so the writes need no lock.
    for (int i; (i = next++) < n;) {
      out[static_cast<std::size_t>(i)] = gradeLayout(paths[static_cast<std::size_t>(i)], rubric, referenceText);
      // done and the progress call sit under the mutex, so progress calls never overlap and each
      // sees a larger done. They run on whichever thread finished the layout.
      std::lock_guard<std::mutex> g(lock);
      ++done;
      if (progress) progress(done, n);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
  // The calling thread also grades layouts, then waits for the workers.
  work();
  for (auto& t : threads) t.join();
  return out;
}

namespace {

// Quotes a field only when it holds a comma, a quote, CR or LF, and doubles inner quotes, so a"b,c
// becomes "a""b,c".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// %g keeps whole points short: 10 prints as "10", 2.5 as "2.5".
std::string points(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Escapes &, <, > and the double quote, which is enough for the text and the double-quoted
// attributes used in the page.
std::string html(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

std::string baseName(const std::string& p) {
  const auto s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

}  // namespace

// One column per check in rubric order, then a notes column. Rows end with CRLF.
std::string gradeCsv(const std::vector<LayoutGrade>& grades, const Rubric& rubric) {
  std::string s = "file,points,of";
  for (const GradeCheck& c : rubric.checks) s += "," + csvField(c.name);
  s += ",notes\r\n";
  for (const LayoutGrade& g : grades) {
    s += csvField(baseName(g.file)) + "," + points(g.earned) + "," + points(g.total);
    std::string notes;
    for (const CheckGrade& c : g.checks) {
      s += "," + points(c.earned);
      // A reason already found in the notes is skipped, so failAll's one reason, repeated on every
      // check, appears once.
      if (!c.reason.empty() && (notes.find(c.reason) == std::string::npos))
        notes += (notes.empty() ? "" : "; ") + c.name + ": " + c.reason;
    }
    s += "," + csvField(notes) + "\r\n";
  }
  return s;
}

// A summary table links each layout by index (l0, l1, ...) to its section below. pictures is
// matched by index, and a missing or empty entry shows no image.
std::string gradeHtml(const std::vector<LayoutGrade>& grades, const Rubric& rubric,
                      const std::vector<std::string>& pictures) {
  std::string s =
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"windows-1252\">\r\n<title>Grades</title>\r\n"
      "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}td,th{border:1px solid #999;"
      "padding:2px 8px;text-align:left}.lost{color:#b00}.kept{color:#070}img{max-width:800px;border:1px solid #999}"
      "</style>\r\n</head>\r\n<body>\r\n<h1>Grades</h1>\r\n<table>\r\n<tr><th>Layout</th><th>Points</th>";
  for (const GradeCheck& c : rubric.checks) s += "<th>" + html(c.name) + " (" + points(c.points) + ")</th>";
  s += "</tr>\r\n";
  for (std::size_t i = 0; i < grades.size(); ++i) {
    const LayoutGrade& g = grades[i];
    s += "<tr><td><a href=\"#l" + std::to_string(i) + "\">" + html(baseName(g.file)) + "</a></td><td>" +
         points(g.earned) + " / " + points(g.total) + "</td>";
    for (const CheckGrade& c : g.checks) s += "<td>" + points(c.earned) + "</td>";
    s += "</tr>\r\n";
  }
  s += "</table>\r\n";
  for (std::size_t i = 0; i < grades.size(); ++i) {
    const LayoutGrade& g = grades[i];
    s += "<h2 id=\"l" + std::to_string(i) + "\">" + html(baseName(g.file)) + ": " + points(g.earned) + " / " +
         points(g.total) + "</h2>\r\n";
    if (!g.message.empty()) s += "<p class=\"lost\">" + html(g.message) + "</p>\r\n";
    if (i < pictures.size() && !pictures[i].empty())
      s += "<p><img src=\"" + html(pictures[i]) + "\" alt=\"the layout, failing places marked\"></p>\r\n";
    s += "<table>\r\n<tr><th>Check</th><th>Measured</th><th>Points</th><th>Why points were lost</th></tr>\r\n";
    for (const CheckGrade& c : g.checks)
      s += "<tr><td>" + html(c.name) + "</td><td>" + html(c.valueText) + "</td><td class=\"" +
           (c.earned == c.points ? "kept" : "lost") + "\">" + points(c.earned) + " / " + points(c.points) +
           "</td><td>" + html(c.reason) + "</td></tr>\r\n";
    s += "</table>\r\n";
  }
  s += "</body>\r\n</html>\r\n";
  return s;
}

}  // namespace quill
