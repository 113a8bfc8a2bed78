// The one-per-run records, made once at start-up by each program (and by
// each test for itself). Logic takes the records it needs as parameters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "platform/Services.h"

namespace quill {

// Settings that layout files carry besides the geometry.
struct LayoutSettings {
  double simulationLengthNs = 10.0;  // "SIMU" line
};

// What the last read of a layout file could not store because a table was
// full: saving over that file would lose it, so the save asks first.
struct IncompleteRead {
  std::string path;  // the file read; empty when every read was complete
  int boxes = 0, labels = 0, rlc = 0;
  bool any() const { return boxes > 0 || labels > 0 || rlc > 0; }
};

// One I/O pin of the last compiled netlist: the pad ring routes the pad line
// of the same name (compared without case and leading blanks) to it.
struct IoPin {
  std::string name;
  std::int32_t trackX = 0;  // the pin's vertical track
  std::int32_t rowY = 0;    // the pin's row
  std::int32_t coreX = 0;   // where the row enters the core
};

// The pad ring's inputs kept for the run: the pad names (at most 512, filled
// by the IBIS import or a compilation, emptied when the generator window
// opens) and the I/O pins of the last compilation (empty before any).
struct PadRecords {
  std::vector<std::string> names;
  std::vector<IoPin> ioPins;
  std::int32_t trackBottom = 0;  // the bottom of the pin tracks
};

struct AppContext {
  explicit AppContext(Services s) : services(s) {}
  Services services;
  LayoutDatabase db;
  TechnologyRules tech;
  LayoutSettings layoutSettings;
  IncompleteRead incompleteRead;
  PadRecords pads;
};

}  // namespace quill
