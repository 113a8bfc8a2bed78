// Any CIF text reads without harm: nothing crashes or hangs, and what is
// placed fits the tables with ordered corners.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "exchange/Cif.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayoutDatabase db;
  TechnologyRules tech;
  db.layers[kMetal].cifName = "CMF";
  db.layers[kPoly].cifName = "CPG";
  db.layers[kDiffn].cifName = "CDN";
  db.layers[kAarea].cifName = "CAA";
  db.layers[kContact].cifName = "CCO";
  db.layers[kContact].cifNumber = 0.01;
  SilentStatus status;
  FakeClock clock;
  CifReadOptions o;
  o.unitNm = 1;
  o.invalidLayers = CifInvalidLayers::Locate;
  const CifReadResult r =
      readCifText(db, tech, std::string_view(reinterpret_cast<const char*>(data), size), o, status, clock);
  if (db.boxCount() > kMaxBoxes || r.boxes != db.boxCount()) std::abort();
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.x1 >= b.x2 || b.y1 >= b.y2) std::abort();
  }
  return 0;
}
