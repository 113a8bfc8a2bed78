// Where the files that come with the program live: the technology files and
// example layouts, and the help pages. An installed program finds them in
// share/quillmere beside its bin folder, a program in the build tree in the
// source tree's data folder, and QUILLMERE_DATA names another folder.
#pragma once
#include <string>
#include <vector>

namespace quill {

// The folder of the running program, "" when the system does not say.
std::string programFolder();

// The folders that may hold the bundled data, in the order they are tried:
// envData (QUILLMERE_DATA) when set, then beside the program
// (programDir/../share/quillmere, programDir/data, and the data folder of a
// build tree up to three levels up).
std::vector<std::string> bundledDataFolders(const std::string& programDir, const char* envData);

// The path of the first of folders that holds a file of that name, "" when
// none does.
std::string findBundledFile(const std::string& name, const std::vector<std::string>& folders);

// The folder the help page names ("html\index.htm") are relative to: the
// start-up folder when it holds html/index.htm, else the first bundled
// folder or its parent that does, else the start-up folder (whose failure
// message then names the page as asked).
std::string helpFolder(const std::string& startDir, const std::vector<std::string>& folders);

}  // namespace quill
