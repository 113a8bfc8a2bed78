/*
 * Implements the steps every batch command shares. It resolves and loads the one rule file, checks
 * that an input is a readable text file, and opens a layout as the editor would, with warnings on
 * stderr. It folds a failed standard output and an incomplete read into the exit status. Errors go
 * through fail, which always answers 2.
 */
#include "app/cli/CliRun.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/RuleFile.h"
#include "core/TextFile.h"

namespace quill {

namespace {

// Returns the running program's directory, read from /proc/self/exe, or "." when the link cannot
// be read or holds no slash.
std::string exeDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<std::size_t>(n));
  auto slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

// the bundled technology: $QUILLMERE_DATA, else beside the installed or built program
std::string bundledDefaultRules() {
  // A set, non-empty QUILLMERE_DATA wins without any check that the file exists.
  if (const char* d = std::getenv("QUILLMERE_DATA"); d && *d) return std::string(d) + "/default.rul";
  std::string dir = exeDir();
  // Tried in order, and the first existing file wins. If none exists, the fallback below is
  // returned unchecked, and loadRules's checkRuleFile reports it.
  for (const char* rel : {"/../share/quillmere", "/data", "/../data", "/../../data", "/../../../data"}) {
    std::string p = dir + rel + "/default.rul";
    if (fileExists(p)) return p;
  }
#ifdef QUILL_SOURCE_DATA
  return std::string(QUILL_SOURCE_DATA) + "/default.rul";
#else
  return dir + "/../share/quillmere/default.rul";
#endif
}

}  // namespace

// sv is declared before ctx, so it is constructed first and its services exist when the AppContext
// takes them.
Run::Run(std::ostream& o, std::ostream& e) : out(o), err(e), sv(e), ctx(std::make_unique<AppContext>(sv.services())) {}

int Run::fail(const std::string& message) {
  err << "quillmere-cli: " << message << '\n';
  return 2;
}

bool Run::loadRules(const std::string& rulesOption) {
  std::string path, from;
  if (!rulesOption.empty()) {
    path = rulesOption;
    from = "--rules";
  } else if (fileExists("default.rul")) {
    path = "default.rul";
    from = "working directory";
  } else {
    path = bundledDefaultRules();
    from = "bundled";
  }
  std::error_code ec;
  std::string shown = std::filesystem::weakly_canonical(path, ec).string();
  // Only a bundled path is shown in canonical form; a path from --rules or the working directory
  // is shown as given.
  if (ec || from != "bundled") shown = path;
  err << "rules: " << shown << " (from " << from << ")\n";
  // Recorded before the checks, so it names the last attempted file even when loading fails.
  rulesPath = path;
  if (!checkRuleFile(path)) return false;
  if (loadRuleFile(ctx->tech, ctx->db.layers, path, sv.status, sv.debug)) return true;
  // the reader said why on the status line, which a quiet command does not show
  if (sv.status.quiet) fail(sv.status.text(StatusMessage::Main));
  return false;
}

int Run::finish(int code) {
  // errno is cleared first, so a value left over from earlier calls is not blamed on this flush.
  errno = 0;
  out.flush();
  // A failed output overrides any status with 2. Otherwise an incomplete read turns 0 into 1 and
  // leaves a nonzero code as it is.
  if (!out) {
    const int e = errno;
    err << "quillmere-cli: cannot write to standard output" << (e ? std::string(": ") + std::strerror(e) : "")
        << '\n';
    err.flush();
    return 2;
  }
  return code == 0 && incompleteRead ? 1 : code;
}

bool Run::checkReadable(const std::string& path, const char* what) {
  LineReader r;
  if (!r.open(path)) {
    fail(std::string("cannot read ") + what + " \"" + path + "\": " + std::strerror(r.errnoValue()));
    return false;
  }
  if (r.ioError()) {
    fail(std::string("cannot read ") + what + " \"" + path + "\"");
    return false;
  }
  if (r.headHasNul()) {
    fail(std::string(what) + " \"" + path + "\" holds a NUL byte: not a text file");
    return false;
  }
  return true;
}

bool Run::readLayoutFile(const std::string& path, ReadReport& rep) {
  if (!checkReadable(path, "layout")) return false;
  ReadOptions opt;
  opt.repairScan = false;
  rep = openLayout(*ctx, path, opt);
  if (!rep.opened) {
    fail("cannot read layout \"" + path + "\"");
    return false;
  }
  if (rep.sawNul) {
    fail("layout \"" + path + "\" holds a NUL byte: not a text file");
    return false;
  }
  // Line-end warnings do not stop the read, and they come before the not-a-layout check.
  if (rep.bareLf) err << "warning: \"" << path << "\" has line ends without carriage return\n";
  if (rep.bareCr) err << "warning: \"" << path << "\" has lines ended by a carriage return alone\n";
  if (rep.notLayout) {
    fail("\"" + path + "\" is not a layout file");
    return false;
  }
  // A file that opened but yielded no recognised layout line is refused.
  if (rep.knownLines == 0) {
    fail("layout \"" + path + "\" holds no line of a layout file");
    return false;
  }
  if (rep.refusedLines) err << "warning: " << rep.refusedLines << " line(s) with numbers beyond 32 bits skipped\n";
  // the status line says it too, unless the command keeps its status quiet
  if (rep.endedEarly && sv.status.quiet)
    err << "warning: \"" << path << "\": file ends early: read " << rep.boxesAdded << " boxes\n";
  if (rep.incomplete()) incompleteRead = true;  // the counts went to stderr as a message
  return true;
}

}  // namespace quill
