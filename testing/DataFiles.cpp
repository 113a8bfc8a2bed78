/*
 * Resolves paths to test files from one fixed source root. The root and data/ strings are built
 * once, in function-local statics, and reused. bundledFiles lists the entries of data/ whose names
 * end in a given suffix.
 */
#include "testing/DataFiles.h"

#include <algorithm>
#include <filesystem>

namespace quill::testing {

const std::string& sourceDir() {
  static const std::string dir = QUILL_TEST_SOURCE_DIR;
  return dir;
}

const std::string& dataDir() {
  static const std::string dir = sourceDir() + "/data";
  return dir;
}

std::string dataFile(const std::string& name) { return dataDir() + "/" + name; }

std::string sourceFile(const std::string& relative) { return sourceDir() + "/" + relative; }

std::vector<std::string> bundledFiles(const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code overload, a missing or unreadable directory ends the loop at once and
  // yields an empty list.
  for (const auto& e : std::filesystem::directory_iterator(dataDir(), ec)) {
    const std::string n = e.path().filename().string();
    // Directories are not filtered out; an empty suffix matches every entry.
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(n);
  }
  // The sort is plain byte-wise string order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quill::testing
