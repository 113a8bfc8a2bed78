/*
 * Reads a technology rule file line by line into the technology record and the layer table, and
 * copies the rule file in force to default.rul. A keyword table, built once, pairs each value
 * keyword with a conversion, a range guard and an apply function that writes one field through a
 * ReadState. The read loop tokenizes each line and handles comments, SOI, EPI, NAME, MOS1 to MOS4,
 * NMOS, PMOS and CIF lines itself; every other line with an "=" goes through the table. Every
 * refusal happens before anything is written; an accepted file first resets the fields, then
 * applies statements in file order, then computes derived values.
 */
#include "core/RuleFile.h"

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "core/ParseValue.h"
#include "core/Text.h"
#include "core/TextFile.h"

namespace quill {

namespace {

// State shared by every apply function during one read: the two targets, the model that model
// keywords write to, and the DRAM and FRAM values held back until after the loop.
struct ReadState {
  TechnologyRules& t;
  LayerTable& L;
  // Starts at the NMOS model, so model keywords before any NMOS or PMOS line set NMOS; each NMOS
  // or PMOS line switches the target for the lines that follow it.
  MosModelParameters* model;  // NMOS / PMOS selects
  // Zero means the statement was absent or gave 0; either way the reset capacitance of 1e-18 is
  // kept.
  double pendingDram = 0, pendingFram = 0;
};

enum class Conv { Real, Int, Flag };
// Range checks after conversion: Positive refuses zero and negatives, NonNegative refuses
// negatives, MetalLevels allows 1 to 6. The negated comparisons also refuse NaN.
enum class Guard { None, Positive, NonNegative, MetalLevels };

// One value keyword. A line's token is compared with key through matches, and every entry that
// matches is checked and applied on its own. setsDoublePoly turns doublePoly on, but only once the
// value is accepted.
struct Key {
  std::string key;
  Conv conv;
  Guard guard;
  bool setsDoublePoly;
  std::function<void(ReadState&, double)> apply;
};

using Apply = std::function<void(ReadState&, double)>;

// Builds an apply function that stores the value in one member of one layer record:
// layerField(kPoly, &LayerRecord::thickness) sets L[kPoly].thickness.
Apply layerField(int layer, double LayerRecord::*field) {
  return [layer, field](ReadState& s, double v) { s.L[layer].*field = v; };
}

// Builds the keyword table. Keyword families come from the parallel metals, cuts and mnames
// arrays, so index i picks the i-th entry of each: i = 1 gives kMetal2, kVia and "M2".
std::vector<Key> buildKeys() {
  std::vector<Key> k;
  auto real = [&](std::string key, Apply a, Guard g = Guard::None, bool dp = false) {
    k.push_back({std::move(key), Conv::Real, g, dp, std::move(a)});
  };
  auto integer = [&](std::string key, Apply a, Guard g = Guard::None, bool dp = false) {
    k.push_back({std::move(key), Conv::Int, g, dp, std::move(a)});
  };
  auto flag = [&](std::string key, bool TechnologyRules::*f) {
    k.push_back({std::move(key), Conv::Flag, Guard::None, false,
                 [f](ReadState& s, double v) { s.t.*f = v == 1.0; }});
  };
  using LR = LayerRecord;
  const int metals[6] = {kMetal, kMetal2, kMetal3, kMetal4, kMetal5, kMetal6};
  const int cuts[6] = {kContact, kVia, kVia2, kVia3, kVia4, kVia5};
  const char* mnames[6] = {"ME", "M2", "M3", "M4", "M5", "M6"};

  real("LAMB", [](ReadState& s, double v) { s.t.lambda = v; }, Guard::Positive);
  real("RISE", [](ReadState& s, double v) { s.t.riseTime = v; });
  // The keyword is accepted and its value discarded, so the line is not reported as ignored.
  real("MAXD", [](ReadState&, double) {});
  // One value sets the permittivity of all six cut layers.
  real("HIGH", [cuts](ReadState& s, double v) { for (int c : cuts) s.L[c].permittivity = v; });
  real("GATE", [](ReadState& s, double v) { s.t.gateOxidePermittivity = v; });
  // Sets every metal and kOxyde2 at once. An LKnn line later in the file overrides one level, but
  // an LKnn line before it is overwritten.
  real("LOWK", [metals](ReadState& s, double v) {
    s.t.lowKPermittivity = v;
    for (int m : metals) s.L[m].permittivity = v;
    s.L[kOxyde2].permittivity = v;
  });
  // Metal permittivities: i = 0 gives "LK11" for kMetal, and i = 5 gives "LK66" for kMetal6.
  for (int i = 0; i < 6; ++i)
    real("LK" + std::to_string(i + 1) + std::to_string(i + 1), layerField(metals[i], &LR::permittivity));
  // Cut permittivities: i = 0 gives "LK10" for kContact, and i = 1 gives "LK21" for kVia.
  for (int i = 0; i < 6; ++i)
    real("LK" + std::to_string(i + 1) + std::to_string(i), layerField(cuts[i], &LR::permittivity));
  real("UCIF", [](ReadState& s, double v) { s.t.cifUnit = v; }, Guard::Positive);
  integer("ROPT", [](ReadState& s, double v) { s.t.optionMargin = static_cast<std::int32_t>(v); });
  // Each design rule is read under its own code from ruleInfo, as an integer with no guard beyond
  // the kMaxIntegerRule limit, so negatives are allowed. The three second-poly rules also set
  // doublePoly.
  for (int r = 0; r < kRuleCount; ++r) {
    std::string code = ruleInfo(r).code;
    bool dp = code == "R311" || code == "R312" || code == "R320";
    integer(code, [r](ReadState& s, double v) { s.t.ruleRef(r) = static_cast<std::int32_t>(v); }, Guard::None, dp);
  }
  real("CMEP", layerField(kMetal, &LR::plateCapacitance));
  real("CP2P", layerField(kPoly2, &LR::plateCapacitance), Guard::None, true);
  // Levels 2 to 6 only, since the first metal's plate capacitance is CMEP: i = 1 gives "CM2M".
  for (int i = 1; i < 6; ++i) real(std::string("C") + mnames[i] + "M", layerField(metals[i], &LR::plateCapacitance));
  for (int i = 0; i < 6; ++i) real(std::string("C") + mnames[i] + "X", layerField(metals[i], &LR::crosstalkCapacitance));
  real("CPOO", layerField(kOxyde, &LR::surfaceCapacitance));
  // Held in ReadState rather than stored. The stored capacitance is this value times
  // capacitancePerLambda2, which is read only after the loop.
  real("CEDR", [](ReadState& s, double v) { s.pendingDram = v; });
  real("CEFR", [](ReadState& s, double v) { s.pendingFram = v; });
  real("CPOB", layerField(kPoly, &LR::surfaceCapacitance));
  real("CP2B", layerField(kPoly2, &LR::surfaceCapacitance), Guard::None, true);
  for (int i = 0; i < 6; ++i) real(std::string("C") + mnames[i] + "B", layerField(metals[i], &LR::surfaceCapacitance));
  real("CPOL", layerField(kPoly, &LR::perimeterCapacitance));
  real("CP2L", layerField(kPoly2, &LR::perimeterCapacitance));
  for (int i = 0; i < 6; ++i) real(std::string("C") + mnames[i] + "L", layerField(metals[i], &LR::perimeterCapacitance));
  real("CDNP", layerField(kDiffn, &LR::surfaceCapacitance));
  real("CDPN", layerField(kDiffp, &LR::surfaceCapacitance));
  real("CNWE", layerField(kNwell, &LR::surfaceCapacitance));
  real("CPWE", layerField(kPwell, &LR::surfaceCapacitance));
  real("CLDN", layerField(kDiffn, &LR::perimeterCapacitance));
  real("CLDP", layerField(kDiffp, &LR::perimeterCapacitance));
  real("VDD", [](ReadState& s, double v) { s.t.vdd = v; }, Guard::Positive);
  real("HVDD", [](ReadState& s, double v) { s.t.vddHigh = v; }, Guard::Positive);
  flag("LDD", &TechnologyRules::ldd);
  flag("SALI", &TechnologyRules::salicide);
  flag("EDRA", &TechnologyRules::embeddedDram);
  flag("EFRA", &TechnologyRules::embeddedFram);
  real("TEMP", [](ReadState& s, double v) { s.t.temperature = v; });
  real("DELT", [](ReadState& s, double v) { s.t.timeStep = v; }, Guard::Positive);
  real("REPO", layerField(kPoly, &LR::sheetResistance));
  real("REPU", layerField(kPoly, &LR::unsalicidedResistance));
  real("R2PO", layerField(kPoly2, &LR::sheetResistance), Guard::None, true);
  real("R2PU", layerField(kPoly2, &LR::unsalicidedResistance));
  real("REDN", layerField(kDiffn, &LR::sheetResistance));
  real("REUN", layerField(kDiffn, &LR::unsalicidedResistance));
  real("REDP", layerField(kDiffp, &LR::sheetResistance));
  real("REUP", layerField(kDiffp, &LR::unsalicidedResistance));
  real("REME", layerField(kMetal, &LR::sheetResistance));
  // REME covers the first metal; i = 1 gives "REM2" for kMetal2.
  for (int i = 1; i < 6; ++i) real("REM" + std::to_string(i + 1), layerField(metals[i], &LR::sheetResistance));
  real("RECO", layerField(kContact, &LR::sheetResistance));
  real("REVI", layerField(kVia, &LR::sheetResistance));
  real("REP2", layerField(kPoly2, &LR::sheetResistance), Guard::None, true);
  // Via2 to via5 only, since contact and via have RECO and REVI: i = 2 gives "REV2" for cuts[2],
  // which is kVia2.
  for (int i = 2; i <= 5; ++i) real("REV" + std::to_string(i), layerField(cuts[i], &LR::sheetResistance));
  real("THPO", layerField(kPoly, &LR::thickness));
  real("THCO", layerField(kContact, &LR::thickness));
  real("THP2", layerField(kPoly2, &LR::thickness), Guard::None, true);
  real("THDN", layerField(kDiffn, &LR::thickness));
  real("THDP", layerField(kDiffp, &LR::thickness));
  real("THNW", layerField(kNwell, &LR::thickness));
  real("THME", layerField(kMetal, &LR::thickness));
  for (int i = 1; i < 6; ++i) real("THM" + std::to_string(i + 1), layerField(metals[i], &LR::thickness));
  real("THPA", layerField(kPassiv, &LR::thickness));
  real("THNI", layerField(kNitride, &LR::thickness));
  // The depth is stored as its absolute value, so -3 and 3 give the same depth. HEEP and THEP both
  // switch epi on.
  real("HEEP", [](ReadState& s, double v) { s.t.buriedLayerDepth = std::fabs(v); s.t.epi = true; });
  real("THEP", [](ReadState& s, double v) { s.t.buriedLayerThickness = v; s.t.epi = true; });
  real("HEST", [](ReadState& s, double v) { s.t.isolationDepth = v; });
  real("THST", [](ReadState& s, double v) { s.t.isolationThickness = v; });
  real("HEPO", layerField(kPoly, &LR::height));
  real("HECO", layerField(kContact, &LR::height));
  real("HEP2", layerField(kPoly2, &LR::height));
  real("HEME", layerField(kMetal, &LR::height));
  for (int i = 1; i < 6; ++i) real("HEM" + std::to_string(i + 1), layerField(metals[i], &LR::height));
  real("HEPA", layerField(kPassiv, &LR::height));
  real("HENI", layerField(kNitride, &LR::height));
  // Guarded to 1 to 6; the rules grid and the rule-code rows read this count.
  integer("META", [](ReadState& s, double v) { s.t.metalLevels = static_cast<std::int32_t>(v); }, Guard::MetalLevels);
  // Model parameters come from modelKeys. Their apply functions write through s.model, so each one
  // goes to NMOS or PMOS depending on the last NMOS or PMOS line. L3PH only refuses negatives,
  // unless its entry is marked positive.
  std::size_t n = 0;
  const ModelKey* mk = modelKeys(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto field = mk[i].field;
    bool l3phi = std::string_view(mk[i].key) == "L3PH";
    real(mk[i].key, [field](ReadState& s, double v) { field(*s.model) = v; },
         mk[i].positive ? Guard::Positive : l3phi ? Guard::NonNegative : Guard::None);
  }
  return k;
}

// Built on first use and shared by every later read.
const std::vector<Key>& keys() {
  static const std::vector<Key> k = buildKeys();
  return k;
}

// The rule-file tokenizer: leading spaces, then characters up to a space
// or "=" (consumed). A line that ends right after its first non-space
// character gives an empty token.
struct Tokenizer {
  std::string_view line;
  std::size_t pos = 0;
  // True when the last token was ended by "=", so the value starts at rest() and no further "="
  // needs to be searched for.
  bool endedWithEquals = false;

  // Returns the next token and moves past its single delimiter. When at most one character is left
  // after the spaces, the rest of the line is consumed and the token is empty, so a line holding
  // only "X" gives an empty token. "AB=1" stops at the "=", sets endedWithEquals and leaves rest
  // "1".
  std::string next() {
    endedWithEquals = false;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || pos + 1 >= line.size()) {
      pos = line.size();
      return {};
    }
    std::string tok;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '=') tok += line[pos++];
    if (pos < line.size()) {
      endedWithEquals = line[pos] == '=';
      ++pos;
    }
    return cutText(tok);
  }
  // Everything after the last consumed delimiter; empty once the line is used up.
  std::string_view rest() const { return pos < line.size() ? line.substr(pos) : std::string_view{}; }
};

// An empty token never matches, so blank lines and lines the tokenizer cut short reach no keyword.
bool matches(std::string_view token, std::string_view keyword) {
  return !token.empty() && startsWithNoCase(token, keyword);
}

}  // namespace

// Both supplies are shown only when vddHigh exceeds vdd; otherwise only vdd is shown.
std::string technologyPanelText(const TechnologyRules& t) {
  if (t.vddHigh > t.vdd) return t.technologyName + " (" + F(t.vdd, 4, 2) + "V," + F(t.vddHigh, 4, 2) + "V)";
  return t.technologyName + " (" + F(t.vdd, 4, 2) + "V)";
}

bool loadRuleFile(TechnologyRules& t, LayerTable& L, const std::string& path, StatusMessage& status,
                  DebugLog& debug) {
  LineReader in;
  // nothing changes on a refusal: the technology in force stays in force
  auto refuse = [&](const std::string& why) {
    status.write(StatusMessage::Main,
                 "Error: rule file \"" + cutText(path) + "\" " + why + "; the technology is unchanged");
    return false;
  };
  // Every refusal comes before the first write to t or L, which keeps the technology in force
  // unchanged.
  if (!in.open(path)) return refuse(fileExists(path) ? "cannot be read" : "not found");
  if (in.headHasNul()) return refuse("is not a text file (it holds NUL bytes)");
  // an empty file is no technology: the first lines up to one with text
  // are read ahead (a header line alone is a technology of reset values)
  std::vector<std::string> ahead;
  {
    std::string l;
    bool text = false;
    // Reads ahead to the first line holding a character other than space or tab, taking at most
    // 4096 lines. nextLine replays these lines, so none is lost.
    while (!text && ahead.size() < 4096 && in.next(l)) {
      text = l.find_first_not_of(" \t") != std::string::npos;
      ahead.push_back(std::move(l));
    }
    if (in.ioError()) return refuse("cannot be read");
    // A file of only blank lines is refused as empty. A file whose first 4096 lines are all blank
    // is not refused and is read on.
    if (!text && ahead.size() < 4096) return refuse("is empty");
  }
  std::size_t aheadPos = 0;
  // Serves the read-ahead lines first, moving each one out, then goes on from the reader.
  auto nextLine = [&](std::string& l) {
    if (aheadPos < ahead.size()) {
      l = std::move(ahead[aheadPos++]);
      return true;
    }
    return in.next(l);
  };

  // From here on the file is accepted and the technology is overwritten.
  ReadState s{t, L, &t.nmos};
  // The supply before this read, passed to computeDerivedValues after the loop.
  const double vddBefore = t.vdd;
  // The Technology panel shows this during the read and is rewritten only at the end. The name
  // itself becomes the file path just below.
  t.technologyName = "unknown technology";
  status.write(StatusMessage::Technology, t.technologyName);
  t.mosKindNames = {"Standard", "?", "?", "?"};
  t.ruleFilePath = cutText(path);

  // resets of every read
  t.lambda = 0.5;
  // Resets each layer from kNwell to kMetal6 by index. Heights are cleared only for indexes above
  // kMetal2, so lower layers keep the heights they had.
  for (int i = kNwell; i <= kMetal6; ++i) {
    LayerRecord& r = L[i];
    r.surfaceCapacitance = r.perimeterCapacitance = r.crosstalkCapacitance = r.plateCapacitance = 0;
    r.sheetResistance = 1.0;
    r.permittivity = 4.0;
    r.cifName = "xx";
    r.cifNumber = 0;
    if (i > kMetal2) r.height = 0;
  }
  // Default sheet resistances that differ from the 1.0 set above; a layer the file does not
  // mention keeps these.
  L[kPoly].sheetResistance = 50;
  L[kPoly2].sheetResistance = 30;
  L[kDiffn].sheetResistance = 300;
  L[kDiffp].sheetResistance = 250;
  L[kNwell].sheetResistance = 120;
  t.ruleRef(R205) = 0;
  t.ruleRef(R603) = 0;
  t.ruleRef(R605) = 0;
  t.ruleRef(R406) = 3;
  t.metalLevels = 2;
  t.lowKPermittivity = 4.0;
  t.gateOxidePermittivity = 3.9;
  t.dramCapacitance = t.framCapacitance = 1e-18;
  t.soi = t.epi = t.salicide = t.embeddedDram = t.embeddedFram = t.doublePoly = false;
  t.buriedLayerThickness = 0;
  t.buriedLayerDepth = -3.0;
  // The path stands as the name until a NAME line replaces it.
  t.technologyName = t.ruleFilePath;

  std::string line;
  // The first line is skipped whatever it holds, so a file with only this line yields the reset
  // values.
  nextLine(line);  // free header line
  long counter = 0;
  bool debugShown = false;
  // Opens the debug log with a caption on the first problem only. Each problem then adds one line
  // naming the file, the counted line and the token.
  auto report = [&](const std::string& token, const char* what) {
    if (!debugShown) {
      debug.showWithCaption("Syntax error in file " + t.ruleFilePath);
      debugShown = true;
    }
    debug.addLine(t.ruleFilePath + ",line " + std::to_string(counter) + ": \"" + token + "\" " + what);
  };

  while (nextLine(line)) {
    ++counter;
    Tokenizer tk{line};
    std::string token = tk.next();
    // Lines starting with *, { or / are comments.
    if (!token.empty() && (token[0] == '*' || token[0] == '{' || token[0] == '/')) continue;
    if (matches(token, "SOI")) { t.soi = true; continue; }
    if (matches(token, "EPI")) { t.epi = true; continue; }
    if (matches(token, "NAME")) {
      t.technologyName = cutText(tk.rest());
      status.write(StatusMessage::Main, "Read \"" + t.technologyName + "\" rule file");
      continue;
    }
    bool kindName = false;
    for (int k = 1; k <= 4; ++k) {
      if (matches(token, "MOS" + std::to_string(k))) {
        t.mosKindNames[static_cast<std::size_t>(k - 1)] = cutText(tk.rest());
        kindName = true;
        break;
      }
    }
    if (kindName) continue;
    if (matches(token, "NMOS")) { s.model = &t.nmos; continue; }
    if (matches(token, "PMOS")) { s.model = &t.pmos; continue; }
    // "CIF layer name value" sets that layer's CIF name and number. A "text" layer is skipped, and
    // a 0 from findByName counts as an unknown layer, which only warns.
    if (matches(token, "CIF")) {
      std::string layerName = tk.next();
      std::string cifName = tk.next();
      bool valid = false;
      double overetch = ParseValue(tk.rest(), 0, 1e30, -1e30, valid);
      if (layerName == "text") continue;
      int layer = L.findByName(layerName);
      if (layer == 0) {
        status.write(StatusMessage::Main, "Warning : layer \"" + layerName + "\" not identified...");
        continue;
      }
      L[layer].cifName = cifName;
      L[layer].cifNumber = overetch;
      continue;
    }

    // a value statement: its value follows the first "="
    std::string_view valueText;
    // In "LAMB=0.5" the value comes right after the token; in "LAMB = 0.5" it comes after the
    // first "=" in the rest.
    if (tk.endedWithEquals) {
      valueText = tk.rest();
    } else {
      std::string_view r = tk.rest();
      auto eq = r.find('=');
      // Blank lines and lines the tokenizer cut short also end here, since their rest is empty.
      if (eq == std::string_view::npos) continue;  // dropped silently
      valueText = r.substr(eq + 1);
    }
    // The value text is cut to kMaxText before parsing. An exponent beyond 308 cannot be held in a
    // double, so that value is refused for every key it matches.
    ParsedValue pv = ParseValueDetailed(valueText.substr(0, kMaxText), 0, 1e30, -1e30);
    double value = pv.value;
    bool hugeExponent = std::abs(pv.exponent) > 308;

    bool any = false;
    // Every matching key is tried; a refusal skips only that key.
    for (const Key& key : keys()) {
      if (!matches(token, key.key)) continue;
      any = true;
      double v = value;
      bool refused = hugeExponent;
      // For Int keys, v becomes the rounded integer, so the guards below see the rounded value.
      // 1000001 is refused here.
      if (key.conv == Conv::Int) {
        // a length beyond a million lambda is a typing error, and sums of
        // such rules would leave 32 bits
        auto r = roundToInt32(v);
        if (!r || *r > kMaxIntegerRule || *r < -kMaxIntegerRule) refused = true;
        else v = *r;
      }
      switch (key.guard) {
        case Guard::Positive: refused = refused || !(v > 0); break;
        case Guard::NonNegative: refused = refused || !(v >= 0); break;
        case Guard::MetalLevels: refused = refused || v < 1 || v > 6; break;
        case Guard::None: break;
      }
      if (refused) {
        report(token, "value refused");
        continue;
      }
      key.apply(s, v);
      // The switch to double poly needs an accepted value; nothing turns it off again during this
      // read.
      if (key.setsDoublePoly) t.doublePoly = true;
    }
    // A token matching no key is reported as ignored. A matched token whose value is empty or not
    // a number is still reported, even when a key took the value.
    if (!any) {
      report(token, "ignored");
    } else if (pv.invalid || pv.empty) {
      // the value 0 stands, but a typing error must not switch a rule off unseen
      std::string_view shown = valueText.substr(0, kMaxText);
      while (!shown.empty() && (shown.front() == ' ' || shown.front() == '\t')) shown.remove_prefix(1);
      while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.remove_suffix(1);
      report(std::string(shown), "is not a number; 0 used");
    }
  }
  in.close();

  // Derived values come from the values read and from the previous supply. The DRAM and FRAM lines
  // read capacitancePerLambda2 after this call, so they must stay after it.
  computeDerivedValues(t, L, vddBefore);
  if (s.pendingDram != 0) t.dramCapacitance = s.pendingDram * t.capacitancePerLambda2;
  if (s.pendingFram != 0) t.framCapacitance = s.pendingFram * t.capacitancePerLambda2;

  status.write(StatusMessage::Technology, technologyPanelText(t));
  status.write(StatusMessage::Main, "Quillmere is now configured in " + t.technologyName);
  return true;
}

// Copies the rule file in force to default.rul in the working directory, line by line through
// SafeFileWriter, committing only when every line was read.
void setAsDefaultTechnology(const TechnologyRules& t, StatusMessage& status) {
  // Nothing happens and nothing is reported when the rule file in force is gone; the same holds
  // when it cannot be opened.
  if (!fileExists(t.ruleFilePath)) return;
  // the file in force may already be the working directory's default.rul:
  // copying it onto itself would empty it
  struct stat a{}, b{};
  // The same device and inode mean the same file, even when reached by another path or a link.
  // Success is reported without copying.
  if (::stat(t.ruleFilePath.c_str(), &a) == 0 && ::stat("default.rul", &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    status.write(StatusMessage::Main, "Save " + t.technologyName + " as new \"default.rul\"");
    return;
  }
  LineReader in;
  if (!in.open(t.ruleFilePath)) return;
  SafeFileWriter out;
  if (!out.open("default.rul")) {
    status.write(StatusMessage::Main, "Access error (" + std::to_string(out.errorCode()) +
                                          ") when writing file \"default.rul\"");
    return;
  }
  std::string line;
  while (in.next(line)) out.line(line);
  // A read error abandons the output and is reported like a failed write.
  if (in.ioError()) out.abandon();
  if (in.ioError() || !out.commit()) {
    status.write(StatusMessage::Main, "Access error (" + std::to_string(out.errorCode()) +
                                          ") when writing file \"default.rul\"");
    return;
  }
  status.write(StatusMessage::Main, "Save " + t.technologyName + " as new \"default.rul\"");
}

}  // namespace quill
