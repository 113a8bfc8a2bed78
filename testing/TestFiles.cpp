/*
 * TempDir creates a fresh folder under /tmp and makes it the working directory, then restores the
 * previous directory and deletes the folder when it is destroyed. The file helpers write and read
 * in binary, so line ends pass through unchanged.
 */
#include "testing/TestFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quill::testing {

TempDir::TempDir() {
  char tmpl[] = "/tmp/quill-test-XXXXXX";
  // A failed mkdtemp throws, so a test never runs in the wrong folder.
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  // Owner permissions are restored first so that a folder a test made read-only can still be
  // removed; all errors are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeLines(const std::string& path, const std::vector<std::string>& lines, bool crlf) {
  std::string s;
  // Every line gets a terminator, the last one included.
  for (const auto& l : lines) s += l + (crlf ? "\r\n" : "\n");
  writeBytes(path, s);
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A file that cannot be opened yields an empty string.
std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace quill::testing
