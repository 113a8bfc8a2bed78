// The one-per-run records, made once at start-up by each program (and by
// each test for itself). Logic takes the records it needs as parameters.
#pragma once
#include <string>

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

struct AppContext {
  explicit AppContext(Services s) : services(s) {}
  Services services;
  LayoutDatabase db;
  TechnologyRules tech;
  LayoutSettings layoutSettings;
  IncompleteRead incompleteRead;
};

}  // namespace quill
