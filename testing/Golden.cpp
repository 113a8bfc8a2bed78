/*
 * Compares a test's written text with a stored file byte for byte, or rewrites the stored file
 * when QUILL_UPDATE_GOLDEN is exactly "1". The stored file is read in binary so CR bytes survive
 * the comparison. On a mismatch, firstDifference splits both texts with linesOf, finds the first
 * unequal pair of lines and escapes it with shown, so the message points at one line.
 */
#include "testing/Golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/DataFiles.h"

namespace quill::testing {

namespace {

// Binary mode keeps "\r\n" as two bytes; the result is false only when the file cannot be opened,
// and out is then left untouched.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// one line with its CR and control bytes visible, cut when long
std::string shown(const std::string& line) {
  std::string s;
  for (unsigned char c : line) {
    if (c == '\r') s += "\\r";
    else if (c == '\t') s += "\\t";
    else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    } else s += static_cast<char>(c);
    // The length is checked after each byte and an escape adds up to four characters, so a cut
    // line can run slightly past 200 characters before the "...".
    if (s.size() > 200) return s + "...";
  }
  return s;
}

// the text's lines, each with its CR kept so a line-end change shows
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline starts no empty line, so "a\n" and "a" both give the single line "a".
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace

bool updatingGolden() {
  const char* v = std::getenv("QUILL_UPDATE_GOLDEN");
  // Only the exact text "1" switches updating on; "true" or "yes" do not.
  return v && std::string(v) == "1";
}

std::string firstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const auto e = linesOf(expected), a = linesOf(actual);
  std::size_t i = 0;
  while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
  std::ostringstream out;
  out << "line " << i + 1 << ": expected ";
  if (i < e.size()) out << '"' << shown(e[i]) << '"';
  else out << "the end of the file";
  out << " / actual ";
  if (i < a.size()) out << '"' << shown(a[i]) << '"';
  else out << "the end of the file";
  // Both ran out at the same index although the texts differ, so they differ only in a final
  // newline, as with "a\n" against "a".
  if (i == e.size() && i == a.size()) out << " (only the final line end differs)";
  out << " (" << e.size() << " lines expected, " << a.size() << " written)";
  return out.str();
}

::testing::AssertionResult matchesGolden(const std::string& relativePath, const std::string& actual) {
  // A path starting with '/' is used as it is; any other is resolved through sourceFile.
  const std::string path = !relativePath.empty() && relativePath[0] == '/' ? relativePath : sourceFile(relativePath);
  if (updatingGolden()) {
    std::error_code ec;
    // Errors are ignored here; a folder that cannot be made shows up as the failed stream checked
    // below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream f(path, std::ios::binary);
    f << actual;
    if (!f) return ::testing::AssertionFailure() << "cannot rewrite the golden file " << path;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  std::string expected;
  // A missing file is never created implicitly; the test fails until it is run with updating on.
  if (!readFile(path, expected))
    return ::testing::AssertionFailure() << "golden file " << relativePath
                                         << " is missing: run the test with QUILL_UPDATE_GOLDEN=1 to write it";
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << relativePath << " differs at " << firstDifference(expected, actual)
                                       << "; if the change is meant, run the test with QUILL_UPDATE_GOLDEN=1 "
                                          "and review the diff";
}

}  // namespace quill::testing
