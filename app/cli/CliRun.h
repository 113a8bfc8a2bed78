// What every batch command shares: the services, the one-per-run records,
// the rule-file resolution and the checks of input files.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/CliServices.h"
#include "core/AppContext.h"
#include "core/MskFile.h"

namespace CLI {
class App;
}

namespace quill {

struct Run {
  Run(std::ostream& o, std::ostream& e);
  std::ostream& out;
  std::ostream& err;
  CliServices sv;
  std::unique_ptr<AppContext> ctx;

  // writes "quillmere-cli: message" to stderr; returns the bad-input code 2
  int fail(const std::string& message);
  // False once standard output refused a write (disk full, closed pipe):
  // commands that print long outputs ask between chunks and stop early.
  bool outputOk() { return static_cast<bool>(out); }
  // The exit status of a command that returned code: 2 when standard output
  // could not take everything (said on stderr), else 1 when the layout read
  // was incomplete and the command would have succeeded, else code. Every
  // command ends through it (CommandSet::add).
  int finish(int code);
  // the layout read did not fit in the tables (said on stderr)
  bool incompleteRead = false;
  // Exactly one rule file per command: --rules, else the working
  // directory's default.rul, else the bundled one. False after reporting.
  bool loadRules(const std::string& rulesOption);
  // the rule file the last loadRules read
  std::string rulesPath;
  // refuses a missing or unreadable file, or one holding a NUL byte among
  // its first bytes (only those are read, so an endless device is refused
  // at once)
  bool checkReadable(const std::string& path, const char* what);
  bool checkRuleFile(const std::string& path) { return checkReadable(path, "rule file"); }
  // reads a layout as the editor opens one; false (after reporting) on bad
  // input. A layout that did not fit is read in part, said on stderr, and
  // sets incompleteRead.
  bool readLayoutFile(const std::string& path, ReadReport& rep);
};

// Each command file registers its subcommands: the returned function runs
// the command once the arguments are parsed.
using CommandRunner = int (*)(Run&);
struct CommandSet {
  struct Entry {
    CLI::App* sub;
    std::function<int(Run&)> run;
  };
  std::vector<Entry> entries;
  // every command's status goes through Run::finish
  void add(CLI::App* sub, std::function<int(Run&)> run) {
    entries.push_back({sub, [f = std::move(run)](Run& r) { return r.finish(f(r)); }});
  }
};

void registerFileCommands(CLI::App& app, CommandSet& set);  // tech, info, save
void registerMosCommand(CLI::App& app, CommandSet& set);
void registerDrcCommand(CLI::App& app, CommandSet& set);  // DrcCommand.cpp
void registerExtractCommand(CLI::App& app, CommandSet& set);  // ExtractCommand.cpp
void registerRenderCommand(CLI::App& app, CommandSet& set);  // RenderCommand.cpp
void registerWaveCommands(CLI::App& app, CommandSet& set);  // wave, eval: WaveCommand.cpp
void registerGenerateCommand(CLI::App& app, CommandSet& set);  // GenerateCommand.cpp
void registerSimulateCommand(CLI::App& app, CommandSet& set);  // SimulateCommand.cpp
void registerSpiceCommand(CLI::App& app, CommandSet& set);  // SpiceCommand.cpp

}  // namespace quill
