/*
 * Finds the running program's folder and the folders that may hold bundled data, picks the first
 * of them that has a given file, and chooses a help folder by looking for html/index.htm.
 */
#include "platform/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {
bool isFile(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string programFolder() {
  char buf[4096];
  // readlink does not terminate the text, so only its returned length is used; one byte is kept
  // spare.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string p(buf, static_cast<std::size_t>(n));
  const auto slash = p.rfind('/');
  // A program directly under / keeps "/" as its folder instead of an empty string.
  return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::string> bundledDataFolders(const std::string& programDir, const char* envData) {
  std::vector<std::string> f;
  // A non-empty environment setting goes first, so findBundledFile prefers it over every folder
  // next to the program.
  if (envData && *envData) f.emplace_back(envData);
  if (!programDir.empty())
    for (const char* rel : {"/../share/quillmere", "/data", "/../data", "/../../data", "/../../../data"})
      f.push_back(programDir + rel);
  return f;
}

std::string findBundledFile(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& d : folders)
    if (isFile(d + "/" + name)) return d + "/" + name;
  return {};
}

std::string helpFolder(const std::string& startDir, const std::vector<std::string>& folders) {
  const std::string index = "/html/index.htm";
  if (isFile(startDir + index)) return startDir;
  for (const std::string& d : folders) {
    if (isFile(d + index)) return d;
    // a build tree: data/ and html/ side by side in the source folder
    if (isFile(d + "/.." + index)) return d + "/..";
  }
  // If no index is found anywhere, the start folder is returned anyway.
  return startDir;
}

}  // namespace quill
