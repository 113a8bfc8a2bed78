/*
 * Implements the generator window's captions, the rules its edits follow, and the contacts and
 * single-pad placements. Each edit parses its text through ParseValue, rounds to whole lambda
 * where needed, raises the result to the technology's smallest device, then writes status texts. A
 * refused edit leaves the setting untouched. DoStackedVias keeps the between-metal boxes one
 * stack. PlaceContacts turns that stack into one contact array per checked level, and
 * contactsExtent measures the same kinds from the rules alone, so the rubber shape and the placed
 * element follow the same settings.
 */
#include "editor/GeneratorSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ParseValue.h"
#include "core/Text.h"

namespace quill {

namespace {

// One row per GeneratorPage, in enum order: the tab caption, then the generate button's caption.
struct PageInfo {
  const char* caption;
  const char* generate;
};
constexpr PageInfo kPages[kGeneratorPageCount] = {
    {"Pads", "Generate Pad"},      {"Inductor", "Generate Inductor"}, {"Contacts", "Generate Contact"},
    {"MOS", "Generate Device"},    {"Path", "Start Path..."},         {"Logo", "Generate Logo"},
    {"Bus", "Generate Bus"},       {"Res", "Generate Resistor"},      {"Diode", "Generate Diode"},
    {"Capa", "Generate Capa"},
};

// An out-of-range page falls back to row 0, the Pads row, so the lookup never indexes past the
// table.
const PageInfo& info(GeneratorPage p) {
  const int i = static_cast<int>(p);
  return kPages[i >= 0 && i < kGeneratorPageCount ? i : 0];
}

// the rounded value of an edit, when it parses, lies in range and fits
bool readCount(std::string_view text, double def, double max, double min, std::int32_t& out) {
  bool valid = false;
  // ParseValue takes the default, then the maximum, then the minimum, as every call in this file
  // passes them.
  const double v = ParseValue(text, def, max, min, valid);
  if (!valid) return false;
  // roundToInt32 gives no value when the rounded number does not fit, and the edit is then refused
  // just like a parse failure.
  auto r = roundToInt32(v);
  if (!r) return false;
  out = *r;
  return true;
}

std::string str(std::int64_t v) { return std::to_string(v); }

constexpr const char* kMicron = "\xB5m";

}  // namespace

const char* pageCaption(GeneratorPage p) { return info(p).caption; }
const char* generateCaption(GeneratorPage p) { return info(p).generate; }

// The 0 returned for None is what PlaceContacts and contactsExtent test to leave the poly or
// diffusion array out.
int contactKindOf(ContactChoice c) {
  switch (c) {
    case ContactChoice::Poly: return kPoly;
    case ContactChoice::Diffn: return kDiffn;
    case ContactChoice::Diffp: return kDiffp;
    case ContactChoice::None: break;
  }
  return 0;
}

const char* betweenMetalCaption(int i) {
  static constexpr const char* kCaptions[kBetweenMetalCount] = {
      "Metal1 to Metal2", "Metal2 to Metal3", "Metal3 to Metal4", "Metal4 to Metal5", "Metal5 to Metal6"};
  // Clamping maps any index below 0 to the first caption and any above 4 to the last.
  return kCaptions[std::clamp(i, 0, kBetweenMetalCount - 1)];
}

MosRequest GeneratorSettings::mosDevice() const {
  return {mosW, mosL, mosFingers, mosKind, mosPolarization, mosOption};
}

// Example: an R201 of 3 still gives 4, while an R201 of 6 gives 6.
std::int32_t minMosWidth(const TechnologyRules& tech) { return std::max(4, tech.rule(R201)); }
std::int32_t minMosLength(const TechnologyRules& tech) { return std::max(2, tech.rule(R302)); }

// Only raises W and L, so a device the user made larger survives reading a new rule file.
void GeneratorSettings::followTechnology(const TechnologyRules& tech) {
  mosW = std::max(mosW, minMosWidth(tech));
  mosL = std::max(mosL, minMosLength(tech));
}

bool micronsToLambda(double microns, double lambda, std::int32_t& out) {
  // The negated test also refuses a negative or NaN lambda. Example: 80 microns at lambda 0.25
  // gives 320.
  if (!(lambda > 0)) return false;
  auto r = roundToInt32(microns / lambda);
  if (!r) return false;
  out = *r;
  return true;
}

bool editContactRows(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  // Accepts 1 to 100000, with 1 as the default. Both status texts go to the main line, the count
  // last.
  if (!readCount(text, 1, 100000, 1, n)) return false;
  s.contactRows = std::max(1, n);
  status.write(StatusMessage::Main, "Change rows");
  status.write(StatusMessage::Main, str(s.contactRows) + " contact row.");
  return true;
}

bool editContactColumns(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  if (!readCount(text, 1, 100000, 1, n)) return false;
  s.contactColumns = std::max(1, n);
  status.write(StatusMessage::Main, "Change Columns");
  status.write(StatusMessage::Main, str(s.contactColumns) + " contact column.");
  return true;
}

namespace {

// W or L from its edit: in µm divided by lambda, or in lambda; false when
// not stored (a zero lambda is said so, every other refusal is silent)
bool readSize(const GeneratorSettings& s, const TechnologyRules& tech, std::string_view text, double microMin,
              std::int32_t& out, StatusMessage& status) {
  bool valid = false;
  // In micron mode the range is microMin to 1000 before conversion. A tiny value may round to 0
  // lambda, which the callers then raise to the technology minimum.
  if (s.mosUnits == MosUnits::Micron) {
    const double v = ParseValue(text, 1, 1000, microMin, valid);
    if (!valid) return false;
    if (!micronsToLambda(v, tech.lambda, out)) {
      status.write(StatusMessage::Main, "Size not changed: lambda of the technology is 0");
      return false;
    }
    return true;
  }
  // In lambda mode the whole count must lie between 2 and 1000.
  return readCount(text, 2, 1000, 2, out);
}

}  // namespace

bool editMosWidth(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text, StatusMessage& status) {
  std::int32_t w = 0;
  if (!readSize(s, tech, text, 0.001, w, status)) return false;
  // Example: 1.2 microns at lambda 0.2 gives 6. With an R201 of 8 the stored width is 8, and the
  // status shows 8 times 0.2, not the typed value.
  s.mosW = std::max(w, minMosWidth(tech));
  status.write(StatusMessage::Main, "Set mos width to " + F(s.mosW * tech.lambda, 1, 3) + " " + kMicron);
  return true;
}

bool editMosLength(GeneratorSettings& s, const TechnologyRules& tech, std::string_view text, StatusMessage& status) {
  std::int32_t l = 0;
  if (!readSize(s, tech, text, 0.01, l, status)) return false;
  s.mosL = std::max(l, minMosLength(tech));
  status.write(StatusMessage::Main, "Set mos length to " + F(s.mosL * tech.lambda, 1, 3) + " " + kMicron);
  return true;
}

bool editMosFingers(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  std::int32_t n = 0;
  // The minimum of 0.01 lets 0.4 parse. It rounds to 0, and the max then raises it to one finger.
  if (!readCount(text, 1, 1000, 0.01, n)) return false;
  s.mosFingers = std::max(1, n);
  status.write(StatusMessage::Main, "Set mos gates to " + str(s.mosFingers));
  return true;
}

bool editSinglePadSize(GeneratorSettings& s, std::string_view text, StatusMessage& status) {
  bool valid = false;
  const double v = ParseValue(text, 100, 1000, 1, valid);
  if (!valid) return false;
  // Kept in microns and unrounded; PlaceSinglePad converts it to lambda only at placement.
  s.singlePadSize = v;
  status.write(StatusMessage::Main, "Change default pad size...");
  return true;
}

void chooseMosKind(GeneratorSettings& s, MosKind k, StatusMessage& status) {
  s.mosKind = k;
  status.write(StatusMessage::Main, k == MosKind::FloatingN ? "Change to nMOS with floating gate..."
                                    : k == MosKind::P       ? "Change to pMOS..."
                                                            : "Change to nMOS...");
}

void chooseMosOption(GeneratorSettings& s, const TechnologyRules& tech, int option) {
  // An option outside 0..3 is clamped. L is reset, not only raised: option 2 takes R303 and the
  // others R302, each at least minMosLength, so a longer gate typed earlier is lost.
  s.mosOption = std::clamp(option, 0, 3);
  s.mosL = std::max(s.mosOption == 2 ? tech.rule(R303) : tech.rule(R302), minMosLength(tech));
}

WLTexts wlTexts(const GeneratorSettings& s, const TechnologyRules& tech) {
  // The micron texts are derived from the stored lambda values, so they show the rounded size.
  if (s.mosUnits == MosUnits::Micron)
    return {F(s.mosW * tech.lambda, 1, 3), F(s.mosL * tech.lambda, 1, 3), kMicron};
  return {str(s.mosW), str(s.mosL), "lambda"};
}

std::vector<int> mosOptionsOffered(const TechnologyRules& tech) {
  std::vector<int> v;
  // Only the first four option names are scanned; index i is offered when its name is not "?".
  for (int i = 0; i < 4; ++i)
    if (tech.mosKindNames[static_cast<std::size_t>(i)] != "?") v.push_back(i);
  return v;
}

bool betweenMetalEnabled(const TechnologyRules& tech, int i) {
  // Box i needs top metal level i + 2: with a top metal level of 4, boxes 0 to 2 are enabled.
  return i >= 0 && i < kBetweenMetalCount && i + 2 <= topMetalLevel(tech);
}

void DoStackedVias(GeneratorSettings& s, int i, bool checked) {
  if (i < 0 || i >= kBetweenMetalCount) return;
  s.betweenMetal[static_cast<std::size_t>(i)] = checked;
  // Every box above i is cleared whether i was checked or unchecked, so the stack never runs past
  // the box last touched.
  for (int j = i + 1; j < kBetweenMetalCount; ++j) s.betweenMetal[static_cast<std::size_t>(j)] = false;
  if (!checked) return;
  // without a contact the stack may start at any level, but a stack already
  // checked below is joined to the new box, not left with a gap
  int from = 0;
  if (s.contactChoice == ContactChoice::None) {
    from = i;
    // Example with no contact, boxes 0 and 1 checked, then box 3 checked: box 4 is cleared, the
    // search down from 2 finds 1, and box 2 is filled in. With no box checked below, from stays i
    // and nothing below changes.
    for (int j = i - 1; j >= 0; --j)
      if (s.betweenMetal[static_cast<std::size_t>(j)]) {
        from = j;
        break;
      }
  }
  // With a contact chosen, from stays 0, so every box below i is checked and the stack reaches
  // down to the contact.
  for (int j = from; j < i; ++j) s.betweenMetal[static_cast<std::size_t>(j)] = true;
}

bool PlaceContacts(LayoutGenerator& g, const GeneratorSettings& s, std::int64_t x, std::int64_t y) {
  // Every array is added while this one LayoutGenerator::Operation is held, for the whole call.
  LayoutGenerator::Operation op(g);
  // "Rows" counts along x, "Columns" along y
  if (const int kind = contactKindOf(s.contactChoice))
    if (!g.AddContactArray(x, y, s.contactRows, s.contactColumns, kind)) return false;
  // Level i is added with the kind metalLayer(i + 2). The first array that fails ends the call
  // with false.
  for (int i = 0; i < kBetweenMetalCount; ++i)
    if (s.betweenMetal[static_cast<std::size_t>(i)] &&
        !g.AddContactArray(x, y, s.contactRows, s.contactColumns, metalLayer(i + 2)))
      return false;
  return true;
}

Rect contactsExtent(const TechnologyRules& tech, const GeneratorSettings& s) {
  std::vector<int> kinds;
  // The same kinds PlaceContacts adds, in the same order.
  if (const int kind = contactKindOf(s.contactChoice)) kinds.push_back(kind);
  for (int i = 0; i < kBetweenMetalCount; ++i)
    if (s.betweenMetal[static_cast<std::size_t>(i)]) kinds.push_back(metalLayer(i + 2));
  std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  for (int kind : kinds) {
    ContactKindRules r;
    // Kinds are skipped when they have no rules, when their upper metal lies above the
    // technology's top level, or when r.a is below 1.
    if (!contactKindRules(tech, kind, r) || metalLevelOf(r.upper) > topMetalLevel(tech) || r.a < 1) continue;
    // Both plates of each kind join the box: the lower layer and the upper one.
    for (int layer : {r.lower, r.upper}) {
      const ContactPlate q = contactPlate(tech, r, 0, 0, s.contactRows, s.contactColumns, layer);
      // The first plate sets the box outright, so the origin is not forced into it.
      x1 = any ? std::min(x1, q.x1) : q.x1;
      y1 = any ? std::min(y1, q.y1) : q.y1;
      x2 = any ? std::max(x2, q.x2) : q.x2;
      y2 = any ? std::max(y2, q.y2) : q.y2;
      any = true;
    }
  }
  // Empty when no kind is chosen or every chosen kind was skipped.
  if (!any) return {};
  // The edges are gathered in 64 bits and clamped into 32-bit range only when returned.
  auto clip = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
  };
  return {clip(x1), clip(y1), clip(x2), clip(y2)};
}

bool PlaceSinglePad(LayoutGenerator& g, const GeneratorSettings& s, std::int64_t x, std::int64_t y) {
  LayoutGenerator::Operation op(g);
  std::int32_t c = 0;
  // A lambda not above 0 is refused through g.refuse, with its own message.
  if (!micronsToLambda(s.singlePadSize, g.tech().lambda, c)) return g.refuse("Bonding pad refused: lambda is 0");
  // The opening is one lambda more than the rounded size: 80 microns at lambda 0.25 gives 321.
  return g.AddBondingPad(x, y, std::int64_t{c} + 1);
}

std::string singlePadPrompt(double size) {
  // One decimal, so a size of 80 shows as 80.0x80.0.
  const std::string t = F(size, 1, 1);
  return "In the drawing, select the location for the bonding pad " + t + "x" + t + " " + kMicron + "...";
}

}  // namespace quill
