// The one way tests find files of the source tree: the bundled examples and
// technologies in data/, and each folder's own tests/data/.
#pragma once
#include <string>
#include <vector>

namespace quill::testing {

// the source tree's root, without a trailing slash
const std::string& sourceDir();
// data/ of the source tree
const std::string& dataDir();
// a bundled file: dataFile("inverter.msk")
std::string dataFile(const std::string& name);
// a file below the source root: sourceFile("verify/tests/data/x.msk")
std::string sourceFile(const std::string& relative);
// the bundled files whose names end in suffix (".msk", ".rul"), sorted
std::vector<std::string> bundledFiles(const std::string& suffix);

}  // namespace quill::testing
