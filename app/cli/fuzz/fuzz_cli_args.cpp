// Any command line of the batch program is parsed and run without harm:
// one argument per line of the input, for the commands that work on the
// small files made here. Paths with "/" are not tried, so every file a
// command writes stays in the fuzzing folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliApp.h"
#include "core/fuzz/FuzzDir.h"

namespace {

const char* const kRules =
    "fuzz rules\r\nNAME fuzz\r\nLAMB = 0.25\r\nVDD = 2.5\r\nR501 = 3\r\nR502 = 3\r\nMETA = 3\r\n";
const char* const kLayout =
    "VERSION 1 2\r\nFIG #a.msk\r\nBB(0,0,40,30)\r\nSIMU #5.00\r\nREC(0,0,40,10,DN)\r\nREC(10,-2,2,14,PO)\r\n"
    "REC(0,20,40,10,ME)\r\nREC(2,2,2,2,CO)\r\nRLCC 30 5 35 5 1 #0.01\r\nTITLE 11 5  #in\r\n"
    "$c 1000 0 0.4750 0.5000 0.9750 1.0000 \r\nTITLE 1 25  #vdd\r\n$1 1000 0 \r\nTITLE 2 2  #out\r\n$v 1000 0 \r\n"
    "FFIG a.msk\r\n";

// fast commands only: a fuzzer must not wait on long runs
const std::set<std::string> kCommands = {"tech", "info", "save", "eval", "generate", "drc", "extract", "spice"};

void put(const char* name, const char* text) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  std::fputs(text, f);
  std::fclose(f);
}

// what a run wrote goes, the fixtures come back as they were
void resetFolder() {
  if (DIR* d = ::opendir(".")) {
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.' || e->d_name[1] == 'q') names.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names) ::unlink(n.c_str());
  }
  put("a.rul", kRules);
  put("default.rul", kRules);
  put("a.msk", kLayout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDir();  // the working folder of this process
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size && args.size() < 32; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && args.size() < 32) args.push_back(cur);
  if (args.empty() || !kCommands.count(args[0])) return 0;
  for (const std::string& a : args)
    if (a.find('/') != std::string::npos || a.find('\0') != std::string::npos) return 0;

  resetFolder();
  std::vector<const char*> argv{"quillmere-cli"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = quill::runCli(static_cast<int>(argv.size()), argv.data(), out, err);
  if (code < 0 || code > 2) std::abort();  // 0 success, 1 the command's failure, 2 bad input
  return 0;
}
