/*
 * Extracts a component name and a pin table from IBIS-style text. The text is split into lines
 * with CR removed and each line cut to 128 characters. Starting from the second line, bracketed
 * keyword lines are scanned: a component line sets the name, and a pin line starts a table of rows
 * with at least three words, running until the next bracketed line. A later pin table replaces an
 * earlier one. ibisCandidates lists the file names to try, and readIbisFile reads one whole file
 * before parsing it.
 */
#include "tools/Ibis.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quill {

namespace {

constexpr std::size_t kLineLength = 128;

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
// Returns '\0' past the end, so the keyword tests can index short lines without a length check.
char at(std::string_view s, std::size_t i) { return i < s.size() ? upper(s[i]) : '\0'; }

// ')' and ',' count as spaces between words, so "1 A (B)" splits into "1", "A", "(B".
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ')' || c == ',' || c == ';'; }

// Text after the first ';' is dropped before the words are split.
std::vector<std::string> wordsOf(std::string_view line) {
  const std::size_t semi = line.find(';');
  if (semi != std::string_view::npos) line = line.substr(0, semi);
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Each line is cut to kLineLength characters, so a word past column 128 is lost.
    lines.push_back(line.substr(0, kLineLength));
    start = end + 1;
  }
  return lines;
}

bool isComponent(std::string_view l) {
  // Compares the letters at offsets 1, 2, 3 and 5 after the '[', ignoring case; offset 4 may be
  // any character.
  return at(l, 1) == 'C' && at(l, 2) == 'O' && at(l, 3) == 'M' && at(l, 5) == 'O';
}
bool isPinTable(std::string_view l) {
  return at(l, 1) == 'P' && at(l, 2) == 'I' && at(l, 3) == 'N' && at(l, 4) == ']';
}

}  // namespace

IbisPinList readIbisText(std::string_view text) {
  IbisPinList out;
  const std::vector<std::string_view> lines = linesOf(text);
  std::size_t i = 1;  // the first line (the version) is not examined
  while (i < lines.size()) {
    const std::string_view l = lines[i];
    if (l.empty() || l[0] != '[') {
      ++i;
      continue;
    }
    if (isComponent(l)) {
      // The name is whatever follows the first ']', with spaces and tabs trimmed from both ends; a
      // line without ']' gives an empty name.
      std::string_view rest = l.substr(l.find(']') == std::string_view::npos ? l.size() : l.find(']') + 1);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
      out.component = std::string(rest);
      ++i;
    } else if (isPinTable(l)) {
      out.pinSection = true;
      out.pins.clear();
      // The loop stops on the next line starting with '[' and leaves i there, so that keyword line
      // is examined next. Lines starting with '|' are skipped, and rows with fewer than three
      // words are dropped.
      for (++i; i < lines.size() && (lines[i].empty() || lines[i][0] != '['); ++i) {
        if (!lines[i].empty() && lines[i][0] == '|') continue;
        const std::vector<std::string> w = wordsOf(lines[i]);
        if (w.size() >= 3) out.pins.push_back({w[0], w[1], w[2]});
      }
    } else {
      ++i;
    }
  }
  return out;
}

std::string pinNumberCaption(std::size_t count) { return "Pin number: " + std::to_string(count); }

// Tries the netlist's name with ".IBS" and then ".ibs", and finally "default.ibs" in the working
// folder.
std::vector<std::string> ibisCandidates(const std::string& netlistFile) {
  std::vector<std::string> out;
  if (!netlistFile.empty()) {
    std::filesystem::path p(netlistFile);
    out.push_back(std::filesystem::path(p).replace_extension(".IBS").string());
    out.push_back(std::filesystem::path(p).replace_extension(".ibs").string());
  }
  out.push_back("default.ibs");
  return out;
}

bool readIbisFile(const std::string& path, IbisPinList& out, std::string& why) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    why = "\"" + path + "\" not found.";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // A failed read is excused only for a file of size 0, which then parses as empty text and
    // yields an empty pin list with true.
    if (std::filesystem::file_size(path, ec) != 0 || ec) {
      why = "cannot read \"" + path + "\"";
      return false;
    }
  }
  out = readIbisText(text.str());
  return true;
}

}  // namespace quill
