/*
 * Picks one rule file and loads it into the technology and layer table: the second argument if it
 * is given, else default.rul when it exists, else the bundled file. It then opens the layout named
 * by the first argument, and reports both outcomes in a StartupResult.
 */
#include "core/Startup.h"

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/TextFile.h"

namespace quill {

StartupResult startUpLoading(AppContext& ctx, const std::vector<std::string>& args, const std::string& bundledRules) {
  StartupResult r;
  Services& sv = ctx.services;
  if (args.size() >= 2 && !args[1].empty()) {
    r.ruleFileFound = loadRuleFile(ctx.tech, ctx.db.layers, withExtension(args[1], ".rul"), sv.status, sv.debug);
  } else if (fileExists("default.rul")) {
    r.ruleFileFound = loadRuleFile(ctx.tech, ctx.db.layers, "default.rul", sv.status, sv.debug);
  } else if (!bundledRules.empty() && fileExists(bundledRules)) {
    r.ruleFileFound = loadRuleFile(ctx.tech, ctx.db.layers, bundledRules, sv.status, sv.debug);
  }
  // The layout is opened even when no rule file was found. In that case ruleFileFound stays false
  // because no load branch ran.
  if (!args.empty() && !args[0].empty()) {
    ReadReport rep = openLayout(ctx, withExtension(args[0], ".msk"));
    r.layoutLoaded = rep.opened;
  }
  return r;
}

}  // namespace quill
