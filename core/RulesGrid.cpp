/*
 * Builds two text tables from the loaded technology: a grid of design rules and physical values
 * per layer, and a list of rule codes, each with a filled-in sentence. The grid walks the layer
 * indexes from the top metal allowed by metalLevels down to nwell. It takes width, spacing and
 * surface rules from a fixed per-layer table and physical values from the layer table, between
 * nitride, passivation and gate-oxide rows. The code list comes from a catalogue built once on
 * first use. Codes are matched after dropping parentheses and spaces and lowering the case. Rules
 * that need more metal levels, and two-layer rules below 1, are marked unchecked.
 */
#include "core/RulesGrid.h"

#include "core/Text.h"

namespace quill {

namespace {

// Marks a missing rule; rule() prints it as an empty cell.
constexpr int kNoRule = -1;

// Rule numbers for one layer's width, spacing and surface columns.
struct LayerRules {
  int layer, width, spacing, surface;
};

// Vias and contacts have no surface rule.
constexpr LayerRules kLayerRules[] = {
    {kNwell, R101, R102, R110},   {kDiffp, R201, R202, R210},   {kDiffn, R201, R202, R210},
    {kContact, R401, R402, kNoRule}, {kPoly2, R311, R312, R320}, {kPoly, R301, R304, R310},
    {kMetal, R501, R502, R510},   {kVia, R601, R602, kNoRule},  {kMetal2, R701, R702, R710},
    {kVia2, R801, R802, kNoRule}, {kMetal3, R901, R902, R910},  {kVia3, RA01, RA02, kNoRule},
    {kMetal4, RB01, RB02, RB10},  {kVia4, RC01, RC02, kNoRule}, {kMetal5, RD01, RD02, RD10},
    {kVia5, RE01, RE02, kNoRule}, {kMetal6, RF01, RF02, RF10},
};

// Linear search of kLayerRules. Returns nullptr for layers without rules, whose rule cells then
// stay empty.
const LayerRules* rulesOf(int layer) {
  for (const LayerRules& r : kLayerRules)
    if (r.layer == layer) return &r;
  return nullptr;
}

bool isCut(int layer) {
  return layer == kContact || layer == kVia || layer == kVia2 || layer == kVia3 || layer == kVia4 ||
         layer == kVia5;
}

// Shared formatting for every number of the grid, so nonZero can compare its output with "0.00".
std::string num(double x) { return F(x, 0, 2); }

// capacitances and resistances that print as zero are left out
std::string nonZero(double x, const char* suffix = "") {
  // Compares the printed text, so any value that prints as "0.00" gives an empty cell and no
  // suffix.
  std::string s = num(x);
  return s == "0.00" ? std::string() : s + suffix;
}

// Rule values are integers printed in full; kNoRule gives an empty cell.
std::string rule(const TechnologyRules& t, int r) { return r == kNoRule ? std::string() : std::to_string(t.rule(r)); }

// Column indexes of a RulesGridRow, in the order of the header row.
enum Column { cLayer, cWidth, cSpacing, cSurface, cSurfCapa, cLinCapa, cCtkCapa, cRes, cUnsalicid, cThick, cHeight, cPermitt };

// Fills the eight physical columns. Cut layers show resistance per via and no unsalicided value,
// and nwell has no unsalicided value either. Thickness, height and permittivity are printed even
// at zero, unlike the capacitances and resistances.
void physical(RulesGridRow& row, int layer, const LayerRecord& L) {
  bool cut = isCut(layer);
  row[cSurfCapa] = nonZero(L.surfaceCapacitance);
  row[cLinCapa] = nonZero(L.perimeterCapacitance);
  row[cCtkCapa] = nonZero(L.crosstalkCapacitance);
  row[cRes] = nonZero(L.sheetResistance, cut ? "/via" : "/sq");
  if (!cut && layer != kNwell) row[cUnsalicid] = nonZero(L.unsalicidedResistance, "/sq");
  row[cThick] = num(L.thickness);
  row[cHeight] = num(L.height);
  row[cPermitt] = num(L.permittivity);
}

}  // namespace

// Top metal layer listed for a metal count. Both 1 and 2 give kMetal2, so the second metal is
// always listed; 6 and any count outside 1 to 6 give kMetal6.
int topMetalLayer(int metalLevels) {
  switch (metalLevels) {
    case 1: case 2: return kMetal2;
    case 3: return kMetal3;
    case 4: return kMetal4;
    case 5: return kMetal5;
    default: return kMetal6;
  }
}

// Rows come in a fixed order: the two header rows, nitride, passivation, the layers from the top
// metal down, then the gate oxide.
RulesGrid buildRulesGrid(const TechnologyRules& tech, const LayerTable& layers) {
  RulesGrid g;
  g.caption = "Design rules for " + tech.technologyName;
  g.techno = "Techno: " + tech.technologyName + " loaded from file \"" + tech.ruleFilePath + "\"";

  g.rows.push_back({"Layer", "Width", "Spacing", "Surface", "Surf capa", "Lin capa", "Ctk capa", "Res",
                    "Unsalicid", "Thickn", "Height", "Permitt"});
  g.rows.push_back({"", "lambda", "lambda", "lambda2", "af/\xB5m2", "af/\xB5m", "af/\xB5m", "ohm", "ohm",
                    "\xB5m", "\xB5m", ""});

  RulesGridRow nitride{};
  nitride[cLayer] = layers[kNitride].name;
  // Nitride has no rules; its width and spacing show a fixed 0.
  nitride[cWidth] = "0";
  nitride[cSpacing] = "0";
  physical(nitride, kNitride, layers[kNitride]);
  g.rows.push_back(nitride);

  RulesGridRow passiv{};
  passiv[cLayer] = layers[kPassiv].name;
  // The passivation rules RP01 and RP02 are not in kLayerRules, so they are set here.
  passiv[cWidth] = rule(tech, RP01);
  passiv[cSpacing] = rule(tech, RP02);
  physical(passiv, kPassiv, layers[kPassiv]);
  g.rows.push_back(passiv);

  // Walks layer indexes downward, so layers are listed in reverse index order. Every index in
  // between gets a row, with rule cells only for layers in kLayerRules.
  for (int layer = topMetalLayer(tech.metalLevels); layer >= kNwell; --layer) {
    const LayerRules* r = rulesOf(layer);
    RulesGridRow row{};
    row[cLayer] = layers[layer].name;
    if (r) {
      row[cWidth] = rule(tech, r->width);
      row[cSpacing] = rule(tech, r->spacing);
      row[cSurface] = rule(tech, r->surface);
    }
    physical(row, layer, layers[layer]);
    g.rows.push_back(row);
  }

  // the gate oxide: thin (kind 1) and thick (kind 3) oxide thickness in nm
  RulesGridRow oxyde{};
  oxyde[cLayer] = layers[kOxyde].name;
  oxyde[cSurfCapa] = nonZero(layers[kOxyde].surfaceCapacitance);
  // l3Tox is scaled by 1e9 into nm: 2e-9 prints as num(2) followed by "nm". The thick oxide, kind
  // 3, is shown in parentheses in the Height column.
  oxyde[cThick] = num(tech.nmos.l3Tox[0] * 1e9) + "nm";
  oxyde[cHeight] = "(" + num(tech.nmos.l3Tox[2] * 1e9) + "nm)";
  oxyde[cPermitt] = num(tech.gateOxidePermittivity);
  g.rows.push_back(oxyde);
  return g;
}

// ------------------------------------------------------------- rule codes

namespace {

using M = RuleMeasure;

// Sentence templates; buildRuleCodeRows replaces %a with the layer name and %v with the rule
// value.
constexpr const char* kWidth = "Every box of %a is at least %v lambda wide.";
constexpr const char* kSpacing = "Two boxes of %a that do not touch stay at least %v lambda apart.";
constexpr const char* kSurface = "Every connected shape of %a covers at least %v square lambda.";

// Builds the catalogue in the order the rows are later listed: single-layer rules of the lower
// levels, then via and metal rules for each upper level, then rules between two layers. A last
// field of 0 means the rule applies at any metal count. The diffusion entries name both diffusions
// in their own sentences, although they hold only kDiffn.
std::vector<RuleCodeInfo> makeCatalogue() {
  std::vector<RuleCodeInfo> c = {
      {R101, M::Width, kNwell, 0, kWidth, 0},
      {R102, M::Spacing, kNwell, 0, kSpacing, 0},
      {R110, M::Surface, kNwell, 0, kSurface, 0},
      {R201, M::Width, kDiffn, 0, "Every box of diffusion (diffn or diffp) is at least %v lambda wide.", 0},
      {R202, M::Spacing, kDiffn, 0,
       "Two boxes of the same diffusion (diffn or diffp) that do not touch stay at least %v lambda apart.", 0},
      {R210, M::Surface, kDiffn, 0, "Every connected shape of diffn or diffp covers at least %v square lambda.", 0},
      {R301, M::Width, kPoly, 0, kWidth, 0},
      {R304, M::Spacing, kPoly, 0, kSpacing, 0},
      {R310, M::Surface, kPoly, 0, kSurface, 0},
      {R401, M::Width, kContact, 0, kWidth, 0},
      {R402, M::Spacing, kContact, 0, kSpacing, 0},
      {R501, M::Width, kMetal, 0, kWidth, 0},
      {R502, M::Spacing, kMetal, 0, kSpacing, 0},
      {R510, M::Surface, kMetal, 0, kSurface, 0},
      {R601, M::Width, kVia, 0, kWidth, 0},
      {R602, M::Spacing, kVia, 0, kSpacing, 0},
      {R701, M::Width, kMetal2, 0, kWidth, 0},
      {R702, M::Spacing, kMetal2, 0, kSpacing, 0},
      {R710, M::Surface, kMetal2, 0, kSurface, 0},
      {R311, M::Width, kPoly2, 0, kWidth, 0},
      {R312, M::Spacing, kPoly2, 0, kSpacing, 0},
      {R320, M::Surface, kPoly2, 0, kSurface, 0},
  };
  struct Upper {
    int via, metal, levels;
    Rule vw, vs, mw, ms, ma;
  };
  // Each upper level adds five entries: via width and spacing, then metal width, spacing and
  // surface. All five need that level's metal count, so the kVia3 and kMetal4 entries need 4.
  for (const Upper& u : {Upper{kVia2, kMetal3, 3, R801, R802, R901, R902, R910},
                         Upper{kVia3, kMetal4, 4, RA01, RA02, RB01, RB02, RB10},
                         Upper{kVia4, kMetal5, 5, RC01, RC02, RD01, RD02, RD10},
                         Upper{kVia5, kMetal6, 6, RE01, RE02, RF01, RF02, RF10}}) {
    c.push_back({u.vw, M::Width, u.via, 0, kWidth, u.levels});
    c.push_back({u.vs, M::Spacing, u.via, 0, kSpacing, u.levels});
    c.push_back({u.mw, M::Width, u.metal, 0, kWidth, u.levels});
    c.push_back({u.ms, M::Spacing, u.metal, 0, kSpacing, u.levels});
    c.push_back({u.ma, M::Surface, u.metal, 0, kSurface, u.levels});
  }
  // Two-layer rules. Their sentences name the layers directly, so only %v is filled; those tied to
  // via2 and above carry the metal count they need.
  const std::vector<RuleCodeInfo> between = {
      {R302, M::GateLength, kPoly, kDiffn, "A MOS gate (poly across diffn or diffp) is at least %v lambda long.", 0},
      {R306, M::Extension, kDiffn, kPoly,
       "Diffusion (diffn or diffp) goes on at least %v lambda beyond each side of a poly gate: room for source and "
       "drain.",
       0},
      {R203, M::Surround, kNwell, kDiffp, "nwell reaches at least %v lambda beyond every edge of diffp.", 0},
      {R204, M::Separation, kNwell, kDiffn, "diffn outside the well stays at least %v lambda away from nwell.", 0},
      {R205, M::Separation, kDiffp, kDiffn,
       "diffp and diffn stay at least %v lambda apart (they may touch, as in a butted contact).", 0},
      {R206, M::Separation, kNwell, kDiffp, "diffp outside the well stays at least %v lambda away from nwell.", 0},
      {R207, M::Surround, kNwell, kDiffn, "nwell reaches at least %v lambda beyond every edge of diffn inside it.",
       0},
      {R307, M::Extension, kPoly, kDiffn,
       "A poly gate goes on at least %v lambda beyond each side of the diffusion it crosses (the gate end cap).", 0},
      {R403, M::Surround, kDiffn, kContact,
       "Diffusion (diffn or diffp) reaches at least %v lambda beyond every edge of a contact on it.", 0},
      {R404, M::Surround, kPoly, kContact, "poly reaches at least %v lambda beyond every edge of a contact on it.",
       0},
      {R405, M::Surround, kMetal, kContact, "metal reaches at least %v lambda beyond every edge of a contact.", 0},
      {R406, M::Separation, kPoly, kContact, "A contact stays at least %v lambda away from poly it does not sit on.",
       0},
      {R603, M::Separation, kContact, kVia, "A via stays at least %v lambda away from a contact.", 0},
      {R604, M::Surround, kMetal, kVia, "metal reaches at least %v lambda beyond every edge of a via.", 0},
      {R605, M::Surround, kMetal2, kVia, "metal2 reaches at least %v lambda beyond every edge of a via.", 0},
      {R803, M::Separation, kVia, kVia2, "via2 stays at least %v lambda away from a via.", 3},
      {R804, M::Surround, kMetal2, kVia2, "metal2 reaches at least %v lambda beyond every edge of via2.", 3},
      {R805, M::Surround, kMetal3, kVia2, "metal3 reaches at least %v lambda beyond every edge of via2.", 3},
      {RA03, M::Separation, kVia2, kVia3, "via3 stays at least %v lambda away from via2.", 4},
      {RA04, M::Surround, kMetal3, kVia3, "metal3 reaches at least %v lambda beyond every edge of via3.", 4},
      {RA05, M::Surround, kMetal4, kVia3, "metal4 reaches at least %v lambda beyond every edge of via3.", 4},
      {RC04, M::Surround, kMetal4, kVia4, "metal4 reaches at least %v lambda beyond every edge of via4.", 5},
      {RC05, M::Surround, kMetal5, kVia4, "metal5 reaches at least %v lambda beyond every edge of via4.", 5},
      {RE04, M::Surround, kMetal5, kVia5, "metal5 reaches at least %v lambda beyond every edge of via5.", 6},
      {RE05, M::Surround, kMetal6, kVia5, "metal6 reaches at least %v lambda beyond every edge of via5.", 6},
  };
  c.insert(c.end(), between.begin(), between.end());
  return c;
}

// ASCII letters only; other bytes are kept as they are.
std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

std::string replaced(std::string s, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that holds the pattern is not
  // replaced again. Replacing "%v" with "%v%v" ends after one pass.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

// "(R307)", " r307 " -> "r307"
std::string bareCode(const std::string& code) {
  // Drops parentheses and spaces anywhere in the code, not only at its ends, then lowers the case.
  std::string c;
  for (char ch : code)
    if (ch != '(' && ch != ')' && ch != ' ') c.push_back(ch);
  return lower(c);
}

}  // namespace

// Built on first use and shared by every caller.
const std::vector<RuleCodeInfo>& ruleCodeCatalogue() {
  static const std::vector<RuleCodeInfo> c = makeCatalogue();
  return c;
}

// Codes are compared and shown in lower case.
std::string ruleCodeText(int rule) { return lower(ruleInfo(rule).code); }

// Linear search; returns nullptr for a code that is not in the catalogue, even one that ruleInfo
// knows.
const RuleCodeInfo* findRuleCode(const std::string& code) {
  const std::string want = bareCode(code);
  for (const RuleCodeInfo& r : ruleCodeCatalogue())
    if (ruleCodeText(r.rule) == want) return &r;
  return nullptr;
}

// One row per catalogue entry, in catalogue order. Placeholders are filled in the order %v, %a,
// then %b, and %b only when a second layer is set. At most one "not checked" note is added, and
// the metal-level note wins: a two-layer via3 rule at 0 in a 3-level technology gets only the
// metal-level note.
std::vector<RuleCodeRow> buildRuleCodeRows(const TechnologyRules& tech, const LayerTable& layers) {
  std::vector<RuleCodeRow> rows;
  for (const RuleCodeInfo& r : ruleCodeCatalogue()) {
    RuleCodeRow row;
    row.code = ruleCodeText(r.rule);
    const int v = tech.rule(r.rule);
    row.value = std::to_string(v);
    std::string s = replaced(r.sentence, "%v", row.value);
    s = replaced(s, "%a", layers[r.layer].name);
    if (r.other) s = replaced(s, "%b", layers[r.other].name);
    // Surround, extension and separation are the two-layer measures that go unchecked below 1.
    // Width, spacing, surface and gate length are not tested against 1 here.
    const bool twoLayers = r.measure == M::Surround || r.measure == M::Extension || r.measure == M::Separation;
    if (r.metalLevels > tech.metalLevels) {
      row.checked = false;
      s += " Not checked: this technology has " + std::to_string(tech.metalLevels) + " metal levels.";
    } else if (twoLayers && v < 1) {
      row.checked = false;
      s += " Not checked while the value is below 1.";
    }
    row.sentence = s;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Index of the row whose code equals the normalized code, or -1 when there is none. Row codes are
// already lower case from ruleCodeText.
int ruleCodeRowOf(const std::vector<RuleCodeRow>& rows, const std::string& code) {
  const std::string want = bareCode(code);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].code == want) return static_cast<int>(i);
  return -1;
}

}  // namespace quill
