// What the commands that run the simulator share: option presence, node
// names as the command line gives them, the floating-well answer from
// --wells, and JSON numbers that may be missing.
#pragma once
#include <CLI/CLI.hpp>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "core/ParseValue.h"
#include "platform/Cp1252.h"
#include "sim/Engine.h"
#include "verify/Circuit.h"

namespace quill {

// the option appeared on the command line
inline bool given(const CLI::Option* o) { return o && o->count() > 0; }

// "#N" names node N; otherwise the first node of that name in index order; -1 when none
inline int commandNode(const ExtractedCircuit& c, const std::string& name) {
  if (name.size() > 1 && name[0] == '#') {
    bool ok = false;
    const double v = ParseValue(name.substr(1), -1, 1e9, -1, ok);
    const int n = static_cast<int>(v);
    return ok && n >= 0 && n <= c.highestNode() && v == n ? n : -1;
  }
  return c.nodeNamed(name);
}

// answers the floating-well question as --wells says ("run", "cancel", else
// polarize) and writes the question on stderr
class CliWells : public WellDialog {
 public:
  CliWells(const std::string& option, std::ostream& err)
      : a_(option == "run" ? WellAnswer::Run : option == "cancel" ? WellAnswer::Cancel : WellAnswer::Polarize),
        err_(err) {}
  WellAnswer ask(int, const std::string& text) override {
    err_ << cp1252ToUtf8(text) << '\n';
    return a_;
  }

 private:
  WellAnswer a_;
  std::ostream& err_;
};

// the value, or null when it was not measured or is no number
inline nlohmann::ordered_json orNull(bool has, double v) {
  return has && std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

}  // namespace quill
