// quillmere-cli generate: one element of the layout generators (a MOS
// device, a contact array with its via levels, a via stack, a bonding pad,
// a resistor, diode, capacitor, inductor, logo, path or bus) written into a
// layout file, alone or added to a layout read with --in, or the pad ring
// around a layout read with --in. Sizes go through the generator window's
// own edits, so a script gets exactly what the window would accept and make.
#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/CliRun.h"
#include "app/cli/RenderPng.h"
#include "core/Text.h"
#include "editor/GeneratorBus.h"
#include "editor/GeneratorLogo.h"
#include "editor/GeneratorMos.h"
#include "editor/GeneratorPads.h"
#include "editor/GeneratorPassive.h"
#include "editor/GeneratorPath.h"
#include "editor/GeneratorSettings.h"
#include "tools/Ibis.h"

namespace quill {

namespace {

// Most values are kept as strings so each generator checks them with its own range and message. An
// empty string stands for that generator's default.
struct GenerateOptions {
  std::string kind, out, rules, at = "0,0";
  // mos
  std::string polarity = "n", units = "lambda", w, l, fingers = "1";
  bool polarization = false;
  int option = 0;
  // contacts
  std::string contactKind = "poly", rows, columns = "1", vias;
  // viastack
  std::string from, to;
  // pad; logo (letter size, um)
  std::string size;
  // common
  std::string in, png;
  bool json = false;
  // passives
  std::string ohms = "1000", parts, width, material = "poly", type, pf = "0.1", metals, turns = "5",
              spacing, hollow = "100", text, layer;
  // path
  std::string points, endContacts, pitch = "10";
  bool sameMetal = false, noAlign = false;
  bool noSalicide = false, noSymbol = false, noContacts = false, noPolarization = false;
  // bus
  std::string length, lines = "3", gridWidth, gridSpacing;
  bool lowerGrid = false, upperGrid = false;
  // padring
  std::string padsX = "5", padsY = "5", pairs = "2", ringWidth = "15", supply = "2.5", ibis;
  bool grid = false;
};

struct Point {
  std::int32_t x = 0, y = 0;
};

// Parses the whole string as an integer: from_chars must consume every character, so "12" passes
// while "12a", " 12" and "" fail. A value beyond int32 sets ec and fails too.
bool parseInt(std::string_view s, std::int32_t& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, v);
  return !s.empty() && r.ec == std::errc() && r.ptr == e;
}

// Splits at the first comma. "10,-5" gives x = 10 and y = -5. "10" fails for lack of a comma, and
// "10,5,3" fails because "5,3" is not a whole number.
bool parseAt(const std::string& text, Point& p) {
  const auto comma = text.find(',');
  return comma != std::string::npos && parseInt(std::string_view(text).substr(0, comma), p.x) &&
         parseInt(std::string_view(text).substr(comma + 1), p.y);
}

const char* kindName(MosKind k) {
  return k == MosKind::P ? "pMOS" : k == MosKind::FloatingN ? "floating-gate nMOS" : "nMOS";
}

// Each element: places into g, or returns the exit code of a refused
// argument; `what` names the element for a failure, `summary` describes it.
struct Element {
  std::string what, summary;
  std::string announce;          // the page's value text, printed first
  // runGenerate copies each key of values into the top-level JSON object.
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

int generateMos(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  GeneratorSettings s;
  SilentStatus quiet;
  // --polarity is limited to n, p and fg by its check, so anything else is "n" and gives an nMOS.
  s.mosKind = o.polarity == "p" ? MosKind::P : o.polarity == "fg" ? MosKind::FloatingN : MosKind::N;
  if (s.mosKind == MosKind::FloatingN && !tech.doublePoly)
    return run.fail("--polarity fg: the technology has no second polysilicon for a floating gate");
  s.mosUnits = o.units == "um" ? MosUnits::Micron : MosUnits::Lambda;
  s.mosPolarization = o.polarization;
  // The order follows the window: technology defaults first, then the option set, then the
  // explicit --w, --l and --fingers edits, each applied over the earlier steps.
  s.followTechnology(tech);
  // the option set brings its gate length, as in the window; --l overrides it
  chooseMosOption(s, tech, o.option);
  // The range text is used only in the failure messages below.
  const std::string range = s.mosUnits == MosUnits::Micron ? " (0.001 to 1000 um for W, 0.01 to 1000 um for L)"
                                                           : " (2 to 1000 lambda)";
  // An empty --w or --l leaves the value the settings already hold.
  if (!o.w.empty() && !editMosWidth(s, tech, o.w, quiet))
    return run.fail("--w " + o.w + " is not a width the MOS generator accepts" + range);
  if (!o.l.empty() && !editMosLength(s, tech, o.l, quiet))
    return run.fail("--l " + o.l + " is not a length the MOS generator accepts" + range);
  if (!editMosFingers(s, o.fingers, quiet))
    return run.fail("--fingers " + o.fingers + " must lie between 1 and 1000");
  const MosRequest d = s.mosDevice();
  AddMosDevice(g, d, at.x, at.y);
  e.what = "MOS device";
  // The summary reports the length given by mosDrawnLength for the request, together with the
  // finger count and option.
  e.summary = std::string(kindName(d.kind)) + " W=" + std::to_string(d.w) + " L=" +
              std::to_string(mosDrawnLength(tech, d)) + " lambda, " + std::to_string(d.fingers) +
              (d.fingers == 1 ? " finger" : " fingers") + (d.polarization ? ", polarized" : "") +
              (d.option > 0 ? ", option " + std::to_string(d.option) : "");
  return 0;
}

int generateContacts(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  GeneratorSettings s;
  SilentStatus quiet;
  s.contactChoice = ContactChoice::None;
  // kind stays 0 for "none" and for the page's own choices. Only other primitive kinds keep their
  // layer number.
  int kind = 0;  // a primitive kind beyond the page's choices (poly2, via kinds)
  if (o.contactKind != "none") {
    kind = run.ctx->db.layers.findByName(o.contactKind);
    ContactKindRules r;
    // The name must be a known layer and have contact rules. Any other name fails with the list of
    // accepted kinds.
    if (kind == 0 || !contactKindRules(tech, kind, r))
      return run.fail("--kind " + o.contactKind +
                      " is not a contact kind (none, poly, poly2, diffn, diffp, metal2 .. metal6)");
    if (metalLevelOf(r.upper) > topMetalLevel(tech))
      return run.fail("--kind " + o.contactKind + " lies above the technology's top metal");
    // Poly and diffusion contacts are the page's own choices and go through PlaceContacts alone.
    // kind is reset to 0 so AddContactArray is not called for them.
    if (kind == kPoly || kind == kDiffn || kind == kDiffp) {
      s.contactChoice = kind == kPoly    ? ContactChoice::Poly
                        : kind == kDiffn ? ContactChoice::Diffn
                                         : ContactChoice::Diffp;
      kind = 0;
    }
  }
  // An empty --rows means 1. --columns already defaults to "1" in the options.
  if (!editContactRows(s, o.rows.empty() ? "1" : o.rows, quiet)) return run.fail("--rows " + o.rows + " must lie between 1 and 100000");
  if (!editContactColumns(s, o.columns, quiet))
    return run.fail("--columns " + o.columns + " must lie between 1 and 100000");
  // A via level names its upper metal, so level L sets betweenMetal[L - 2]: "2,3" sets indices 0
  // and 1.
  std::stringstream list(o.vias);
  for (std::string item; std::getline(list, item, ',');) {
    std::int32_t level = 0;
    if (!parseInt(item, level) || level < 2 || level > 6)
      return run.fail("--vias: \"" + item + "\" is not a via level (2 = Metal1 to Metal2 .. 6 = Metal5 to Metal6)");
    if (!betweenMetalEnabled(tech, level - 2))
      return run.fail("--vias: the technology has no metal" + std::to_string(level));
    s.betweenMetal[static_cast<std::size_t>(level - 2)] = true;
  }
  bool anyVia = false;
  for (bool b : s.betweenMetal) anyVia = anyVia || b;
  // At least one of the three must be present: a page choice, a primitive kind or a via level.
  if (s.contactChoice == ContactChoice::None && kind == 0 && !anyVia)
    return run.fail("nothing to generate: give --kind or --vias");
  LayoutGenerator::Operation op(g);
  // For a primitive kind, the array is added first and PlaceContacts runs only when
  // AddContactArray succeeds. Without one, PlaceContacts runs directly for the page choice and the
  // vias.
  if (kind == 0 || g.AddContactArray(at.x, at.y, s.contactRows, s.contactColumns, kind))
    PlaceContacts(g, s, at.x, at.y);
  e.what = "contacts";
  e.summary = std::to_string(s.contactRows) + " x " + std::to_string(s.contactColumns) + " " + o.contactKind +
              " contacts" + (o.vias.empty() ? "" : ", via levels " + o.vias);
  return 0;
}

int generateViaStack(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const LayerTable& layers = run.ctx->db.layers;
  const int from = layers.findByName(o.from), to = layers.findByName(o.to);
  // Layers below metal start at level 1, a metal starts at its own level, and any other layer
  // gives 0 and is refused.
  const int start = from == kNwell || from == kDiffn || from == kDiffp || from == kPoly || from == kPoly2
                        ? 1
                        : metalLevelOf(from);
  if (from == 0 || start == 0)
    return run.fail("--from " + o.from +
                    " is not a layer a stack starts on (nwell, diffn, diffp, poly, poly2, metal ..)");
  const int top = metalLevelOf(to);
  if (to == 0 || top == 0) return run.fail("--to " + o.to + " is not a metal layer");
  if (top > topMetalLevel(run.ctx->tech)) return run.fail("--to " + o.to + " lies above the technology's top metal");
  // from a metal the first via goes one level up; from below metal a contact alone is a stack
  if (metalLevelOf(from) > 0 && top <= start) return run.fail("--to must lie above --from");
  g.AddViaStack(at.x, at.y, from, to);
  e.what = "via stack";
  e.summary = "via stack " + o.from + " to " + o.to;
  return 0;
}

int generatePad(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  GeneratorSettings s;
  SilentStatus quiet;
  // An empty --size means 80 um, and the summary repeats the same default.
  if (!editSinglePadSize(s, o.size.empty() ? "80" : o.size, quiet)) return run.fail("--size " + o.size + " must lie between 1 and 1000 um");
  PlaceSinglePad(g, s, at.x, at.y);
  e.what = "bonding pad";
  e.summary = "bonding pad " + (o.size.empty() ? std::string("80") : o.size) + " um";
  return 0;
}

// Parses a real number with strtod and requires the whole string to be used and the value to be
// finite. "1e3" passes, while "1k", "" and "inf" fail.
bool parseReal(const std::string& s, double& v) {
  const std::string t = s;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return !t.empty() && end == t.c_str() + t.size() && std::isfinite(v);
}

// "1,2" -> metals 1 and 2; false for anything else
bool parseMetals(const std::string& text, std::array<bool, 6>& m) {
  // m is cleared first, so it holds exactly the listed levels. "1,,2" fails on the empty item, and
  // "" gives false because no level was set.
  m = {};
  std::stringstream list(text);
  bool any = false;
  for (std::string item; std::getline(list, item, ',');) {
    std::int32_t lv = 0;
    if (!parseInt(item, lv) || lv < 1 || lv > 6) return false;
    m[static_cast<std::size_t>(lv - 1)] = any = true;
  }
  return any;
}

int generateResistor(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  const LayerTable& layers = run.ctx->db.layers;
  ResistorRequest r;
  // The resistance must be above 0 and at most 1e12 ohm. The form !(r.ohms > 0) also refuses a
  // NaN.
  if (!parseReal(o.ohms, r.ohms) || !(r.ohms > 0) || r.ohms > 1e12)
    return run.fail("--ohms " + o.ohms + " must be a resistance above 0");
  std::int32_t parts = 0;
  // An empty --parts means 3 strips.
  if (!parseInt(o.parts.empty() ? std::string("3") : o.parts, parts) || parts < 1 || parts > 10000) return run.fail("--parts must lie between 1 and 10000");
  r.parts = parts;
  if (!o.width.empty()) {
    double um = 0;
    std::int32_t w = 0;
    // The width is converted from um to lambda with the technology's lambda. A width that gives
    // less than 1 lambda is refused.
    if (!parseReal(o.width, um) || !micronsToLambda(um, tech.lambda, w) || w < 1)
      return run.fail("--width " + o.width + " is not a strip width in um");
    r.width = w;
  }
  // --material is limited by its check, so the last branch is reached only for "nwell".
  const int m = o.material == "poly" ? kPoly : o.material == "poly2" ? kPoly2 : o.material == "diffn" ? kDiffn
              : o.material == "diffp" ? kDiffp : kNwell;
  if (m == kPoly2 && !tech.doublePoly) return run.fail("--material poly2: the technology has no second polysilicon");
  r.material = m;
  r.removeSalicide = o.noSalicide;
  r.symbol = !o.noSymbol;
  r.contacts = !o.noContacts;
  ResistorPlan p;
  std::string why;
  // planResistor refuses requests it cannot lay out and gives its reason. Its plan supplies the
  // strip count, sizes and resistance for the report, while AddResistor places from the request.
  if (!planResistor(tech, layers, r, p, why)) return run.fail(why);
  AddResistor(g, layers, r, at.x, at.y);
  e.what = "resistor";
  e.summary = o.material + " resistor, " + std::to_string(p.n) + (p.n == 1 ? " strip " : " strips ") +
              std::to_string(p.q) + " x " + std::to_string(p.b) + " lambda";
  e.announce = resistanceCaption(p.ohms);
  e.values["resistance"] = p.ohms;
  return 0;
}

int generateDiode(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  DiodeRequest d;
  if (!o.type.empty() && o.type != "p" && o.type != "n") return run.fail("diode --type is p or n");
  // Only "n" chooses N+/P-sub, and an empty --type gives P+. --type also accepts "polypoly" and
  // "metal", which the check above refuses for a diode.
  d.pPlus = o.type != "n";
  std::int32_t rows = 0, cols = 0;
  // An empty --rows means 10 here, unlike the 1 used for contacts.
  if (!parseInt(o.rows.empty() ? std::string("10") : o.rows, rows) || rows < 1 || rows > 100000)
    return run.fail("--rows must lie between 1 and 100000");
  if (!parseInt(o.columns, cols) || cols < 1 || cols > 100000)
    return run.fail("--columns must lie between 1 and 100000");
  d.rows = rows;
  d.columns = cols;
  d.polarization = !o.noPolarization;
  AddDiode(g, d, at.x, at.y);
  e.what = "diode";
  e.summary = std::string(d.pPlus ? "P+/Nwell" : "N+/P-sub") + " diode " + std::to_string(rows) + " x " +
              std::to_string(cols) + (d.polarization ? ", polarized" : "");
  return 0;
}

int generateCapacitor(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  const LayerTable& layers = run.ctx->db.layers;
  CapacitorRequest c;
  if (!parseReal(o.pf, c.picofarads) || !(c.picofarads > 0) || c.picofarads > 1e6)
    return run.fail("--pf " + o.pf + " must be a capacitance above 0 (pF)");
  if (!o.type.empty() && o.type != "polypoly" && o.type != "metal")
    return run.fail("capacitor --type is polypoly or metal");
  // Only "metal" chooses the inter-metal form, and an empty --type gives poly/poly2.
  c.interMetal = o.type == "metal";
  if (!o.metals.empty() && !parseMetals(o.metals, c.metals))
    return run.fail("--metals " + o.metals + " is not a list of metal levels 1..6");
  CapacitorPlan p;
  std::string why;
  if (!planCapacitor(tech, layers, c, p, why)) return run.fail(why);
  AddCapacitor(g, layers, c, at.x, at.y);
  e.what = "capacitor";
  e.summary = std::string(c.interMetal ? "inter-metal" : "poly/poly2") + " capacitor " + std::to_string(p.side) +
              " lambda";
  // The caption and the JSON capacitance come from the plan, not from the requested --pf.
  e.announce = capacitanceCaption(p.farads);
  e.values["capacitance"] = p.farads;
  return 0;
}

int generateInductor(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  const LayerTable& layers = run.ctx->db.layers;
  InductorRequest r;
  std::int32_t turns = 0;
  if (!parseInt(o.turns, turns) || turns < 1 || turns > 100000) return run.fail("--turns must lie between 1 and 100000");
  r.turns = turns;
  // An empty --width keeps the request's own value, an empty --spacing means 5 um, and --hollow
  // defaults to "100".
  if ((!o.width.empty() && !parseReal(o.width, r.width)) || !parseReal(o.spacing.empty() ? "5" : o.spacing, r.spacing) ||
      !parseReal(o.hollow, r.hollow))
    return run.fail("--width, --spacing and --hollow are sizes in um");
  if (!o.metals.empty() && !parseMetals(o.metals, r.metals))
    return run.fail("--metals " + o.metals + " is not a list of metal levels 1..6");
  r.symbols = !o.noSymbol;
  InductorEstimate est;
  std::string why;
  if (!planInductor(tech, layers, r, est, why)) return run.fail(why);
  AddInductor(g, layers, r, at.x, at.y);
  e.what = "inductor";
  e.summary = std::to_string(r.turns) + "-turn inductor";
  e.announce = inductanceCaption(est);
  e.values["inductance"] = est.henry;
  e.values["resistance"] = est.ohms;
  e.values["capacitance"] = est.farads;
  // q is added to the JSON only when the estimate has it.
  if (est.qKnown) e.values["q"] = est.q;
  return 0;
}

int generateLogo(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  if (o.text.empty()) return run.fail("logo needs --text");
  LogoRequest r;
  // The text is converted to CP1252 before it is drawn. --size stays optional and keeps the
  // request's default when empty.
  r.text = utf8ToCp1252(o.text);
  if (!o.size.empty() && (!parseReal(o.size, r.size) || !(r.size > 0) || r.size > 1e6))
    return run.fail("--size " + o.size + " must be a letter size above 0 um");
  // An empty --layer means "metal". Any layer name is accepted unless it is above the top metal.
  const std::string layer = o.layer.empty() ? std::string("metal") : o.layer;
  r.layer = run.ctx->db.layers.findByName(layer);
  if (r.layer == 0) return run.fail("--layer " + layer + " is not a layer name");
  if (metalLevelOf(r.layer) > topMetalLevel(run.ctx->tech))
    return run.fail("--layer " + layer + " lies above the technology's top metal");
  AddLogo(g, r, at.x, at.y);
  e.what = "logo";
  e.summary = "logo \"" + o.text + "\" on " + layer;
  return 0;
}

int generatePath(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  const std::string layer = o.layer.empty() ? std::string("metal2") : o.layer;
  PathRequest r;
  // "m1n" and "m1p" are not layer names. They become the n and p diffusion layers, and the summary
  // shows them as polarization paths.
  r.layer = layer == "m1n" ? kDiffn : layer == "m1p" ? kDiffp : run.ctx->db.layers.findByName(layer);
  if (!isPolarizationPath(r.layer) && metalLevelOf(r.layer) == 0)
    return run.fail("--layer " + layer + " is not a path layer (metal .. metal6, m1n or m1p)");
  if (metalLevelOf(r.layer) > topMetalLevel(tech))
    return run.fail("--layer " + layer + " lies above the technology's top metal");
  std::int32_t v = 0;
  if (!o.width.empty()) {
    if (!parseInt(o.width, v) || v < 1 || v > 100000) return run.fail("--width must lie between 1 and 100000 lambda");
    r.width = v;
  }
  // --pitch has its own default "10", so it is always parsed.
  if (!parseInt(o.pitch, v) || v < 1 || v > 1000) return run.fail("--pitch must lie between 1 and 1000 lambda");
  r.pitch = v;
  if (!o.endContacts.empty()) {
    // --end-contacts both turns the end contacts on and gives K for the K x K cuts.
    if (!parseInt(o.endContacts, v) || v < 1 || v > 1000) return run.fail("--end-contacts must lie between 1 and 1000");
    r.endContacts = true;
    r.contacts = v;
  }
  r.alternate = !o.sameMetal;
  r.align = !o.noAlign;
  std::vector<PathPoint> pts;
  std::stringstream list(o.points);
  // Points are separated by whitespace and each is "X,Y". They are offset by --at in 64 bits, so
  // --at 100,0 with "0,0 50,0" gives (100,0) and (150,0).
  for (std::string item; list >> item;) {
    Point p;
    if (!parseAt(item, p)) return run.fail("--points: \"" + item + "\" is not X,Y in whole lambda");
    pts.push_back({std::int64_t{p.x} + at.x, std::int64_t{p.y} + at.y});
  }
  if (pts.size() < 2) return run.fail("path needs --points with at least two points \"X,Y X,Y ...\"");
  PathGenerator path(tech, r);
  path.start(pts[0].x, pts[0].y);
  LayoutGenerator::Operation op(g);
  // Segments are added one per later point and stop at the generator's first failure. runGenerate
  // checks the status afterwards.
  for (std::size_t i = 1; i < pts.size() && !g.failed(); ++i) path.segment(g, pts[i].x, pts[i].y);
  e.what = "path";
  const std::string shown = isPolarizationPath(r.layer) ? (r.layer == kDiffn ? "metal n+ polarization" : "metal p+ polarization")
                                                         : run.ctx->db.layers[path.layer()].name;
  e.summary = shown + " path, " + std::to_string(path.segments()) +
              (path.segments() == 1 ? " segment" : " segments");
  return 0;
}

// a size in um on the lambda grid, at least 1 lambda
bool umToLambda(const std::string& text, double lambda, std::int64_t& out) {
  // The size must be above 0 um and give at least 1 lambda after micronsToLambda.
  double um = 0;
  std::int32_t l = 0;
  if (!parseReal(text, um) || !(um > 0) || !micronsToLambda(um, lambda, l) || l < 1) return false;
  out = l;
  return true;
}

int generateBus(Run& run, const GenerateOptions& o, LayoutGenerator& g, Point at, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  BusRequest r;
  const std::string layer = o.layer.empty() ? std::string("metal2") : o.layer;
  r.layer = run.ctx->db.layers.findByName(layer);
  if (metalLevelOf(r.layer) == 0) return run.fail("--layer " + layer + " is not a bus layer (metal .. metal6)");
  if (metalLevelOf(r.layer) > topMetalLevel(tech))
    return run.fail("--layer " + layer + " lies above the technology's top metal");
  // the window's defaults: 4, 4 and 4, 40 lambda
  const double lam = tech.lambda;
  // Defaults are written as um text from lambda so they pass through the same um-to-lambda
  // conversion as user values. With lambda 0.5, the default length text is 500 um.
  const std::string width = o.width.empty() ? F(4 * lam, 0, 4) : o.width;
  const std::string spacing = o.spacing.empty() ? F(4 * lam, 0, 4) : o.spacing;
  const std::string gw = o.gridWidth.empty() ? F(4 * lam, 0, 4) : o.gridWidth;
  const std::string gs = o.gridSpacing.empty() ? F(40 * lam, 0, 4) : o.gridSpacing;
  const std::string length = o.length.empty() ? F(1000 * lam, 0, 4) : o.length;
  if (!umToLambda(length, lam, r.length)) return run.fail("--length " + length + " is not a length in um");
  if (!umToLambda(width, lam, r.width)) return run.fail("--width " + width + " is not a line width in um");
  if (!umToLambda(spacing, lam, r.spacing)) return run.fail("--spacing " + spacing + " is not a spacing in um");
  if (!umToLambda(gw, lam, r.gridWidth)) return run.fail("--grid-width " + gw + " is not a width in um");
  if (!umToLambda(gs, lam, r.gridSpacing)) return run.fail("--grid-spacing " + gs + " is not a spacing in um");
  std::int32_t v = 0;
  if (!parseInt(o.lines, v) || v < 1 || v > 1000) return run.fail("--lines must lie between 1 and 1000");
  r.lines = v;
  // An empty --parts means 0 here, unlike the 3 used for a resistor.
  if (!parseInt(o.parts.empty() ? std::string("0") : o.parts, v) || v < 0 || v > 1000)
    return run.fail("--parts must lie between 0 and 1000");
  r.parts = v;
  r.lowerGrid = o.lowerGrid;
  r.upperGrid = o.upperGrid;
  BusPlan p;
  std::string why;
  if (!planBus(tech, r, p, why)) return run.fail(why);
  AddBus(g, r, at.x, at.y);
  e.what = "bus";
  e.summary = std::to_string(r.lines) + "-line bus on " + layer + ", " + std::to_string(p.w) + "/" +
              std::to_string(p.s) + " lambda" +
              (p.sections ? ", " + std::to_string(p.sections) + (p.sections == 1 ? " section" : " sections") : "");
  return 0;
}

int generatePadRing(Run& run, const GenerateOptions& o, LayoutGenerator& g, Element& e) {
  const TechnologyRules& tech = run.ctx->tech;
  PadRingRequest r;
  std::int32_t v = 0;
  // Each side needs at least 2 pads. Both counts are replaced later when --ibis is given.
  if (!parseInt(o.padsX, v) || v < 2 || v > 100000) return run.fail("--pads-x must lie between 2 and 100000");
  r.padsX = v;
  if (!parseInt(o.padsY, v) || v < 2 || v > 100000) return run.fail("--pads-y must lie between 2 and 100000");
  r.padsY = v;
  if (!parseInt(o.pairs, v) || v < 1 || v > 128) return run.fail("--pairs must lie between 1 and 128");
  r.pairs = v;
  if (!parseReal(o.ringWidth, r.ringWidth) || r.ringWidth < 1 || r.ringWidth > 100000)
    return run.fail("--ring-width must lie between 1 and 100000 um");
  // The ring width is rounded to whole um and raised to at least 3: 2.4 gives 3 and 7.6 gives 8.
  r.ringWidth = std::max(3.0, std::round(r.ringWidth));
  // --supply is limited to its listed values by its check, so this only turns the chosen text into
  // volts.
  if (!parseReal(o.supply, r.supplyVolts)) return run.fail("--supply is 5, 3.3, 2.5, 1.8 or 1.2");
  if (o.grid && tech.metalLevels < 4) return run.fail("--grid: the technology has fewer than 4 metal levels");
  r.supplyGrid = o.grid;
  GeneratorSettings s;
  // The routing pitch is the default one of a fresh GeneratorSettings.
  r.routingPitch = s.routingPitch;
  // The pad records are copied from the context, so names from an IBIS file do not change the
  // context's own records.
  PadRecords rec = run.ctx->pads;
  if (!o.ibis.empty()) {
    IbisPinList list;
    std::string why;
    if (!readIbisFile(o.ibis, list, why)) return run.fail(why);
    if (!list.pinSection) return run.fail("\"" + o.ibis + "\" has no [Pin] section");
    rec.names.clear();
    for (const IbisPin& pin : list.pins)
      if (rec.names.size() < kMaxPadNames) rec.names.push_back(pin.name);
    // "Load IBIS file": the pads follow the pin count
    std::int32_t nx = 0, ny = 0;
    // The pad counts from the pin count replace --pads-x and --pads-y.
    padsForPinCount(rec.names.size(), nx, ny);
    r.padsX = nx;
    r.padsY = ny;
  }
  e.what = "pad ring";
  PadRingResult res;
  // the plan's refusals are bad input; the drawing's failure is the tables'
  run.ctx->db.computeBoundingBox();
  PadRingPlan plan;
  std::string why;
  if (!planPadRing(tech, run.ctx->db.boundingBox(), r, rec, plan, why)) return run.fail(why);
  // A drawing failure exits with 1 and its message on stderr, while the plan's refusals above go
  // through run.fail.
  if (!AddPadRing(g, r, rec, res)) {
    run.err << "quillmere-cli: " << res.message << '\n';
    return 1;
  }
  e.summary = res.message;
  nlohmann::ordered_json pads = nlohmann::ordered_json::array();
  for (const PlacedPad& p : res.pads)
    pads.push_back({{"name", cp1252ToUtf8(p.name)}, {"side", p.side}, {"x", p.x}, {"y", p.y}});
  e.values["pads"] = pads;
  return 0;
}

int runGenerate(Run& run, const GenerateOptions& o) {
  Point at;
  // --at is checked before the rules and the layout are loaded, so a bad point fails without
  // reading any file.
  if (!parseAt(o.at, at)) return run.fail("--at " + o.at + " is not X,Y in whole lambda");
  if (o.kind == "padring" && o.in.empty()) return run.fail("padring needs --in LAYOUT: the ring goes around it");
  if (!run.loadRules(o.rules)) return 2;
  LayoutDatabase& db = run.ctx->db;
  // The database is cleared first, so without --in the file holds the generated element alone.
  db.clear();
  if (!o.in.empty()) {
    ReadReport rep;
    if (!run.readLayoutFile(o.in, rep)) return 2;
  }
  LayoutGenerator g(db, run.ctx->tech);
  Element e;
  int code = 0;
  // KIND is limited by its check, so the final else is reached only for "pad".
  if (o.kind == "mos") code = generateMos(run, o, g, at, e);
  else if (o.kind == "contacts") code = generateContacts(run, o, g, at, e);
  else if (o.kind == "viastack") code = generateViaStack(run, o, g, at, e);
  else if (o.kind == "resistor") code = generateResistor(run, o, g, at, e);
  else if (o.kind == "diode") code = generateDiode(run, o, g, at, e);
  else if (o.kind == "capacitor") code = generateCapacitor(run, o, g, at, e);
  else if (o.kind == "inductor") code = generateInductor(run, o, g, at, e);
  else if (o.kind == "logo") code = generateLogo(run, o, g, at, e);
  else if (o.kind == "path") code = generatePath(run, o, g, at, e);
  else if (o.kind == "bus") code = generateBus(run, o, g, at, e);
  else if (o.kind == "padring") code = generatePadRing(run, o, g, e);
  else code = generatePad(run, o, g, at, e);
  if (code != 0) return code;
  // a part of an element is not written as if it were the element
  if (g.status() == GenStatus::TableFull) {
    // A full table is reported on stderr with exit 1, not through run.fail, and nothing is saved.
    run.err << "quillmere-cli: " << failureText(g, e.what) << '\n';
    return 1;
  }
  if (g.failed()) return run.fail(failureText(g, e.what));
  // An element that placed no box in this technology is refused rather than saved as an empty
  // layout.
  if (db.boxCount() == 0) return run.fail(e.what + ": nothing placed in this technology");
  if (!saveLayout(*run.ctx, o.out))
    return run.fail("cannot write \"" + o.out + "\": " + run.sv.status.text(StatusMessage::Main));
  // The summary is joined with the number of boxes in the whole database, which includes a layout
  // read with --in.
  const std::string message = e.summary + ": " + std::to_string(db.boxCount()) + " boxes written to " + o.out;
  if (!o.png.empty()) {
    RenderRequest r;
    r.out = o.png;
    const std::string error = renderLayoutPng(*run.ctx, r);
    if (!error.empty()) return run.fail(error);
  }
  if (o.json) {
    // The bounding box is recomputed before being read, so the extent includes the new element.
    db.computeBoundingBox();
    const Rect b = db.boundingBox();
    nlohmann::ordered_json j;
    j["kind"] = o.kind;
    j["boxes"] = db.boxCount();
    j["labels"] = db.labelCount();
    j["symbols"] = db.rlcCount();
    j["extent"] = {{"x1", b.x1}, {"y1", b.y1}, {"x2", b.x2}, {"y2", b.y2}};
    // With a caption, the message holds it and the summary line separated by a newline, as the
    // text output prints them.
    j["message"] = cp1252ToUtf8(e.announce.empty() ? message : e.announce + "\n" + message);
    // Element values are merged after the fixed keys, so a value with the same key would replace
    // that key.
    for (const auto& [k, v] : e.values.items()) j[k] = v;
    run.out << j.dump(2) << '\n';
    return 0;
  }
  if (!e.announce.empty()) run.out << cp1252ToUtf8(e.announce) << '\n';
  run.out << message << '\n';
  return 0;
}

}  // namespace

void registerGenerateCommand(CLI::App& app, CommandSet& set) {
  auto o = std::make_shared<GenerateOptions>();
  auto* c = app.add_subcommand("generate", "Write a layout holding one generated element");
  c->add_option("KIND", o->kind, "mos, contacts, viastack, pad, resistor, diode, capacitor, inductor, logo, path, bus or padring")
      ->required()
      ->check(CLI::IsMember({"mos", "contacts", "viastack", "pad", "resistor", "diode", "capacitor", "inductor",
                             "logo", "path", "bus", "padring"}));
  c->add_option("OUT", o->out, "Layout file to write (.msk)")->required();
  c->add_option("--at", o->at, "Placement point X,Y in lambda (default 0,0)");
  c->add_option("--rules", o->rules, "Rule file to use");
  c->add_option("--in", o->in, "Start from this layout instead of an empty one");
  c->add_flag("--json", o->json, "JSON output");
  c->add_option("--png", o->png, "Also draw the layout as render does into this PNG file");
  // mos
  c->add_option("--polarity", o->polarity, "mos: n, p or fg (floating-gate nMOS)")
      ->check(CLI::IsMember({"n", "p", "fg"}));
  c->add_option("--w", o->w, "mos: channel width, in --units (at least 4 lambda)");
  c->add_option("--l", o->l, "mos: channel length, in --units (at least 2 lambda)");
  c->add_option("--units", o->units, "mos: lambda (default) or um")->check(CLI::IsMember({"lambda", "um"}));
  c->add_option("--fingers", o->fingers, "mos: gates side by side (1 to 1000)");
  c->add_flag("--polarization", o->polarization, "mos: a bulk contact column beside the device");
  // --option is limited to 0..3 by CLI::Range before generateMos passes it to chooseMosOption.
  c->add_option("--option", o->option, "mos: option set 0..3 (MOS1..MOS4)")->check(CLI::Range(0, 3));
  // contacts
  c->add_option("--kind", o->contactKind, "contacts: poly (default), diffn, diffp, poly2, metal2..metal6 or none");
  c->add_option("--rows", o->rows, "contacts: cuts along x (the window's Rows)");
  c->add_option("--columns", o->columns, "contacts: cuts along y (the window's Columns)");
  c->add_option("--vias", o->vias,
                "contacts: via levels by their upper metal, e.g. 2,3 (Metal1 to Metal2, Metal2 to Metal3)");
  // viastack
  c->add_option("--from", o->from, "viastack: start layer (nwell, diffn, diffp, poly, poly2, metal ..)");
  c->add_option("--to", o->to, "viastack: target metal layer");
  // pad
  c->add_option("--size", o->size, "pad: opening in um (default 80); logo: letter height in um (default 100)");
  // passives
  c->add_option("--ohms", o->ohms, "resistor: resistance in ohm (default 1000)");
  c->add_option("--parts", o->parts, "resistor: strips (default 3); bus: split parts (default 0)");
  c->add_option("--width", o->width, "resistor: strip width; inductor: turn width; bus: line width (um); path: width in lambda");
  c->add_option("--material", o->material, "resistor: poly, poly2, diffn, diffp or nwell")
      ->check(CLI::IsMember({"poly", "poly2", "diffn", "diffp", "nwell"}));
  c->add_flag("--no-salicide", o->noSalicide, "resistor: block the salicide (where the technology has it)");
  c->add_flag("--no-symbol,--no-symbols", o->noSymbol, "resistor, inductor: no R (and L) symbols");
  c->add_flag("--no-contacts", o->noContacts, "resistor: no contacts at the ends");
  c->add_option("--type", o->type, "diode: p (default) or n; capacitor: polypoly (default) or metal")
      ->check(CLI::IsMember({"p", "n", "polypoly", "metal"}));
  c->add_flag("--no-polarization", o->noPolarization, "diode: no polarization ring");
  c->add_option("--pf", o->pf, "capacitor: capacitance in pF (default 0.1)");
  c->add_option("--metals", o->metals, "capacitor, inductor: metal levels, e.g. 1,2");
  c->add_option("--turns", o->turns, "inductor: turns (default 5)");
  c->add_option("--spacing", o->spacing, "inductor: spacing in um (default 5); bus: line spacing in um (default 4 lambda)");
  c->add_option("--hollow", o->hollow, "inductor: hollow half-side in um (default 100)");
  c->add_option("--text", o->text, "logo: the text");
  c->add_option("--layer", o->layer,
                "logo: layer name (default metal); path: metal .. metal6 (default metal2), m1n or m1p (metal 1 "
                "over n+ or p+ polarization)");
  // path
  c->add_option("--points", o->points, "path: the clicked points \"X,Y X,Y ...\" in lambda, the first the start");
  c->add_flag("--same-metal", o->sameMetal, "path: vertical segments on the same metal (no level change, no vias)");
  c->add_option("--end-contacts", o->endContacts, "path: K x K via cuts at both ends of the path");
  c->add_flag("--no-align", o->noAlign, "path: keep the points off the routing grid");
  c->add_option("--pitch", o->pitch, "path: routing pitch of the alignment in lambda (default 10)");
  // bus
  c->add_option("--length", o->length, "bus: line length in um (default 1000 lambda)");
  c->add_option("--lines", o->lines, "bus: number of lines (default 3)");
  c->add_flag("--lower-grid", o->lowerGrid, "bus: a grid of bars on the level below the bus");
  c->add_flag("--upper-grid", o->upperGrid, "bus: a grid of bars on the level above the bus");
  c->add_option("--grid-width", o->gridWidth, "bus: grid bar width in um (default 4 lambda)");
  c->add_option("--grid-spacing", o->gridSpacing, "bus: grid bar spacing in um (default 40 lambda)");
  // padring
  c->add_option("--pads-x", o->padsX, "padring: pads on the south and north sides (default 5)");
  c->add_option("--pads-y", o->padsY, "padring: pads on the west and east sides (default 5)");
  c->add_option("--pairs", o->pairs, "padring: VDD/VSS pad pairs without names (default 2)");
  c->add_option("--ring-width", o->ringWidth, "padring: supply ring width in um (default 15)");
  c->add_option("--supply", o->supply, "padring: VDD pads' supply in V (default 2.5)")
      ->check(CLI::IsMember({"5", "3.3", "2.5", "1.8", "1.2"}));
  c->add_flag("--grid", o->grid, "padring: Vdd,Vss grid over the rings (4 metal levels or more)");
  c->add_option("--ibis", o->ibis, "padring: pad names from this IBIS file's [Pin] table");
  // For viastack, --from and --to are checked here, before runGenerate loads any rules or layout.
  set.add(c, [o](Run& run) {
    if (o->kind == "viastack" && (o->from.empty() || o->to.empty())) return run.fail("viastack needs --from and --to");
    return runGenerate(run, *o);
  });
}

}  // namespace quill
