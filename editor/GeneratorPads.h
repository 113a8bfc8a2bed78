// The pad ring's name list: which pad carries which name. Entry k (from 1)
// names the k-th pad placed (west side top to bottom, then south, east and
// north, as the ring places them). Names come from an IBIS pin list or a
// compiled netlist; without them the supply pairs are spread over the list
// and every other pad is "NC".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "editor/Generator.h"
#include "editor/GeneratorSettings.h"

namespace quill {

constexpr std::size_t kMaxPadNames = 512;

struct PadNameList {
  std::vector<std::string> entries;  // entries[0] is entry 1
  int pairsPlaced = 0;               // VDD/VSS pairs written
};

// N = min(max(2*pairs, 2*nx + 2*ny), 512) entries. Given names fill the list
// in order (the rest "NC"). Without names, pair i takes entries
// N div 2 + 2i + 2 and + 3 (even i) or 2i + 2 and + 3 (odd i); a pair that
// would fall beyond N or on a taken entry takes the next free two adjacent
// entries (from entry 1 again past the end). False, with the reason, when a
// pair finds no room: then nothing is claimed.
bool makePadNameList(const std::vector<std::string>& names, std::int64_t nx, std::int64_t ny, std::int64_t pairs,
                     PadNameList& out, std::string& why);

// The name of pad k (from 1): its entry, or "NC" past the list.
std::string padName(const PadNameList& list, std::int64_t k);

// "Load IBIS file": pads per side for a pin count, so that every pin gets a pad
// (2 * nx + 2 * ny >= count) and each side keeps at least 2 pads in x.
void padsForPinCount(std::size_t count, std::int32_t& nx, std::int32_t& ny);

// ---------------------------------------------------------------- pad ring
//
// The pad ring around everything already in the layout: an inner (VDD) and
// an outer (VSS) supply ring, a metal2 strap inside them, wires from the
// layout's supply labels to the rings, and the pads on four sides. A VDD pad
// is strapped to the inner ring, a VSS pad to the outer one, and every other
// pad gets a line into the core, routed to the I/O pin of the same name when
// a compiled netlist gave one, and a pair of protection diodes.
//
// Use (window, command and compilers alike):
//   PadRingRequest req;            // pads per side, pairs, ring width...
//   PadRingResult res;
//   LayoutGenerator g(ctx.db, ctx.tech);
//   if (!AddPadRing(g, req, ctx.pads, res)) show(res.message);
// On failure the boxes and labels the ring added are taken out again, and
// res.message holds the one text to show (a refusal, or failureText's "Box
// table full"); a refusal before drawing leaves g's status Refused, a full
// table TableFull.

struct PadRingRequest {
  std::int64_t padsX = 5, padsY = 5;  // pads per side in x and in y
  std::int64_t pairs = 2;             // VDD/VSS pairs, when no names are given
  double ringWidth = 15;              // µm
  double supplyVolts = 2.5;           // level of the VDD pads' supply labels
  bool supplyGrid = false;            // "Vdd,Vss grid": meshes over both rings
  std::int64_t routingPitch = 10;     // lambda
};

enum class PadKind : std::uint8_t { Vdd, Vss, Io };

struct PlacedPad {
  std::string name;  // the list's name ("VSS_def" for an empty one)
  const char* side = "west";  // "north", "south", "east" or "west"
  std::int64_t x = 0, y = 0;  // centre
  PadKind kind = PadKind::Io;
  bool routed = false;  // an I/O pad whose line reaches its I/O pin
};

// The ring's geometry, worked out before anything is drawn.
struct PadRingPlan {
  std::int64_t a = 0;   // ring width, lambda
  std::int64_t g = 0;   // pad pitch
  std::int64_t q = 0;   // routing pitch
  std::int64_t r = 0, s = 0, R = 0, T = 0;      // inner ring
  std::int64_t ro = 0, so = 0, Ro = 0, To = 0;  // outer ring
  std::int64_t p3 = 0;     // the diodes' distance from the outer ring and from each other
  std::int64_t shift = 0;  // pads moved outward to leave the diodes room between ring and pad
  std::int64_t coreRight = 0;  // the layout's right edge inside the rings
  bool narrowed = false;   // the ring width asked exceeded maxRingWidth
  PadNameList names;
};

struct PadRingResult {
  PadRingPlan plan;
  std::vector<PlacedPad> pads;  // in placing order: west, south, east, north
  bool ioPads = false;          // an I/O pad was placed (contact and diode rows become 2)
  std::string message;          // the failure, or a summary of what was placed
};

// The widest ring (lambda) whose pads still reach it, for a routing pitch;
// a wider ring asked is drawn at this width.
std::int64_t maxRingWidth(const TechnologyRules& tech, std::int64_t routingPitch);

// The plan around a layout extent (x1 > x2 for an empty layout); false with
// the reason in why when the request cannot be drawn in this technology.
bool planPadRing(const TechnologyRules& tech, const Rect& extent, const PadRingRequest& req,
                 const PadRecords& records, PadRingPlan& plan, std::string& why);

// Compacts the box list, plans the ring around the layout in g's database
// and draws it (names from records.names, routes to records.ioPins). The
// generator must write into a database. True when the ring was placed whole.
bool AddPadRing(LayoutGenerator& g, const PadRingRequest& req, const PadRecords& records, PadRingResult& out);

// --- the Pads page
// The ring the page's settings ask for.
PadRingRequest padRingRequest(const GeneratorSettings& s);
// "Generate Pad" with "Pad ring ": the ring around the layout; the contact
// and diode rows and columns become 2 once an I/O pad was placed (its
// protection rings use them).
bool PlacePadRing(LayoutGenerator& g, GeneratorSettings& s, const PadRecords& records, PadRingResult& out);
// The edits: stored when the text parses and lies in range, with the
// page's status texts ("Modify X Pads", then "The chip has 5 pads in X.").
bool editPadsX(GeneratorSettings& s, std::string_view text, StatusMessage& status);
bool editPadsY(GeneratorSettings& s, std::string_view text, StatusMessage& status);
bool editSupplyPairs(GeneratorSettings& s, std::string_view text);
bool editRingWidth(GeneratorSettings& s, std::string_view text, StatusMessage& status);
// the supply buttons, in their order: "5V", "3.3V", "2.5V", "1.8V", "1.2V"
constexpr int kPadVoltCount = 5;
double padVolts(int i);
const char* padVoltCaption(int i);
// "Vdd,Vss grid" is offered from 4 metal levels on
bool padGridEnabled(const TechnologyRules& tech);
// "Load IBIS file": the pin names become the pad names and the pads per
// side follow their count
void takeIbisNames(GeneratorSettings& s, PadRecords& records, const std::vector<std::string>& names);

// The pads page's total: "(Total 20 pads, size 500x500µm )" (CP1252 "µ").
std::string padTotalText(const TechnologyRules& tech, std::int64_t padsX, std::int64_t padsY);

}  // namespace quill
