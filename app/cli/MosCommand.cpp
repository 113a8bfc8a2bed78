// quillmere-cli mos: the drain current of one device over a drain-voltage
// sweep, through the same channel-current entry point the simulator uses.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "models/MosModel.h"

namespace quill {

namespace {

// vbGiven and tempGiven are set in the registered callback from CLI11's option counts, because a
// stored value of 0 cannot tell whether the option was given.
struct MosOptions {
  std::string polarity = "n", model = "level3", rules;
  double w = 0, l = 0, vg = 0, vdFrom = 0, vdTo = 0, vdStep = 0;
  double vb = 0, temp = 0;
  bool vbGiven = false, tempGiven = false, json = false;
  int variant = 1;
};

// absolute zero, the lowest temperature the models may be given
constexpr double kAbsoluteZeroC = -273.15;
// Upper bounds on voltages, on sizes in lambda and on temperature, applied by runMos.
constexpr double kMaxVolts = 1000, kMaxSize = 1e6, kMaxTempC = 1000;

// Formats a number through nlohmann::json, so the hand-streamed JSON spells numbers the same way
// dump would.
std::string num(double v) { return nlohmann::json(v).dump(); }

int runMos(Run& run, const MosOptions& o) {
  // Every numeric option is checked, including unset --vb and --temp at their 0 default, so NaN
  // and infinity are refused before any range test runs.
  for (auto [name, v] : {std::pair{"--w", o.w}, {"--l", o.l}, {"--vg", o.vg}, {"--vd-from", o.vdFrom},
                         {"--vd-to", o.vdTo}, {"--vd-step", o.vdStep}, {"--vb", o.vb}, {"--temp", o.temp}})
    if (!std::isfinite(v)) return run.fail(std::string(name) + " must be a finite number");
  // The temperature is checked only when it was given; otherwise the rule file's temperature stays
  // in force.
  if (o.tempGiven && o.temp < kAbsoluteZeroC) return run.fail("--temp lies below absolute zero (-273.15 C)");
  // beyond these the models overflow and would print zeros or huge numbers
  for (auto [name, v] : {std::pair{"--vg", o.vg}, {"--vd-from", o.vdFrom}, {"--vd-to", o.vdTo}, {"--vd-step", o.vdStep},
                         {"--vb", o.vb}})
    if (std::fabs(v) > kMaxVolts) return run.fail(std::string(name) + " must lie within +-1000 V");
  if (o.w > kMaxSize || o.l > kMaxSize) return run.fail("--w and --l must not exceed 1000000 lambda");
  if (o.tempGiven && o.temp > kMaxTempC) return run.fail("--temp must not exceed 1000 C");
  // With a step above 0 and --vd-to not below --vd-from, the sweep always moves forward.
  if (!(o.vdStep > 0)) return run.fail("--vd-step must be above 0");
  if (o.vdTo < o.vdFrom) return run.fail("--vd-to lies below --vd-from");
  if (o.w < 0 || o.l < 0) return run.fail("--w and --l must not be negative");
  // This is the number of steps after the first point. The 1e-9 absorbs rounding: 0 to 1 by 0.1
  // gives a quotient just under 10, which still floors to 10 steps (11 points) rather than 9.
  const double span = std::floor((o.vdTo - o.vdFrom) / o.vdStep + 1e-9);
  // The cap bounds the loop and keeps the later cast to long in range.
  if (!(span < 1e7)) return run.fail("more than 10000000 points");
  // Quiet status is set before loadRules, so the rule loading also runs under it when JSON is
  // requested.
  run.sv.status.quiet = o.json;
  if (!run.loadRules(o.rules)) return 2;

  TechnologyRules& tech = run.ctx->tech;
  // The temperature must be set before MosModelContext is built, because that object derives its
  // parameters at construction.
  if (o.tempGiven) tech.temperature = o.temp;
  MosModelContext models(tech);  // derived parameters at this temperature, typical corner
  models.level = o.model == "level1" ? MosModelLevel::Level1
                 : o.model == "bsim4" ? MosModelLevel::Bsim4
                                      : MosModelLevel::Level3;
  const Polarity pol = o.polarity == "p" ? Polarity::P : Polarity::N;
  // The options count variants from 1, while the models count from 0.
  const MosVariant v = o.variant - 1;
  // A length of 0 is passed on as 0 instead of going through EffectiveLength.
  const double L = o.l == 0 ? 0.0 : models.EffectiveLength(o.l, pol, v);
  const double W = models.widthMetres(o.w);
  // The source is at 0 V for an n device and at vdd for a p device; the bulk follows the source
  // unless --vb is given.
  const double vs = pol == Polarity::N ? 0.0 : tech.vdd;
  const double vb = o.vbGiven ? o.vb : vs;

  // the JSON is streamed as it would be dumped: no point is kept in memory
  std::string buf;
  if (o.json) {
    buf = "{\n  \"model\": " + nlohmann::json(o.model).dump() + ",\n  \"polarity\": " +
          nlohmann::json(o.polarity).dump() + ",\n  \"w\": " + num(o.w) + ",\n  \"l\": " + num(o.l) +
          ",\n  \"vg\": " + num(o.vg) + ",\n  \"vb\": " + num(vb) + ",\n  \"points\": [";
  }
  // n is the last step index; the loop runs inclusively and yields n+1 points.
  const long n = static_cast<long>(span);
  for (long k = 0; k <= n; ++k) {
    // Each voltage is computed from k instead of being accumulated, so rounding does not build up
    // over long sweeps.
    const double vd = o.vdFrom + static_cast<double>(k) * o.vdStep;
    // the current into the drain's node from the device, as the simulator
    // asks for it; the drain terminal takes its negation from outside
    const double towardsDrain = pol == Polarity::N ? models.ChannelCurrent(pol, v, L, W, vb, vd, o.vg, vs)
                                                   : models.ChannelCurrent(pol, v, L, W, vb, vs, o.vg, vd);
    double id = -towardsDrain;
    // -0.0 compares equal to 0, so assigning 0 replaces it with +0.
    if (id == 0) id = 0;  // no "-0"
    if (o.json) {
      // Only the first point has no leading comma.
      buf += k == 0 ? "\n    {\n      \"vd\": " : ",\n    {\n      \"vd\": ";
      buf += num(vd);
      buf += ",\n      \"id\": ";
      buf += num(id);
      buf += "\n    }";
    } else {
      char line[96];
      std::snprintf(line, sizeof line, "%.6g %.9e\n", vd, id);
      buf += line;
    }
    // The buffer is flushed each time it reaches 64 KiB, which keeps memory bounded; a failed
    // write stops the sweep with exit code 2.
    if (buf.size() >= (1u << 16)) {
      run.out << buf;
      buf.clear();
      if (!run.outputOk()) return 2;  // said by the command's end
    }
  }
  // Closes the points array and the object that the header opened.
  if (o.json) buf += "\n  ]\n}\n";
  run.out << buf;
  return 0;
}

}  // namespace

void registerMosCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<MosOptions>();
  auto* c = app.add_subcommand("mos", "Drain current of one MOS device over a drain-voltage sweep");
  c->add_option("--polarity", o->polarity, "n or p")->check(CLI::IsMember({"n", "p"}));
  c->add_option("--model", o->model, "level1, level3 or bsim4")->check(CLI::IsMember({"level1", "level3", "bsim4"}));
  c->add_option("--w", o->w, "Width in lambda")->required();
  c->add_option("--l", o->l, "Length in lambda")->required();
  c->add_option("--vg", o->vg, "Gate voltage")->required();
  c->add_option("--vd-from", o->vdFrom, "First drain voltage")->required();
  c->add_option("--vd-to", o->vdTo, "Last drain voltage")->required();
  c->add_option("--vd-step", o->vdStep, "Drain-voltage step")->required();
  c->add_option("--vb", o->vb, "Bulk voltage (default: the source)");
  c->add_option("--variant", o->variant, "Option set 1..4")->check(CLI::Range(1, 4));
  c->add_option("--temp", o->temp, "Temperature in degrees C (default TEMP)");
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_flag("--json", o->json, "JSON output");
  set.add(c, [o, c](Run& run) {
    o->vbGiven = c->count("--vb") > 0;
    o->tempGiven = c->count("--temp") > 0;
    return runMos(run, *o);
  });
}

}  // namespace quill
