// Start-up loading shared by the editor and its tests: the rule file and the
// layout named on the command line, else "default.rul" in the working
// directory, else the one installed with the program.
#pragma once
#include <string>
#include <vector>

#include "core/AppContext.h"

namespace quill {

struct StartupResult {
  bool ruleFileFound = false;  // false: the editor offers Select Foundry
  bool layoutLoaded = false;
};

// args excludes the program name: [layout [rule file]]. Without a rule file
// named and without default.rul in the working directory, bundledRules (the
// default.rul installed with the program; "" for none) is read, so that a
// program started from a desktop menu has a technology.
StartupResult startUpLoading(AppContext& ctx, const std::vector<std::string>& args,
                             const std::string& bundledRules = "");

}  // namespace quill
