// The rule codes the design rule checker can print, read from its sources:
// every rule name (R101, RA04 ...) the checker's files use becomes the code
// it prints, in lower case. Tests compare pages and windows with this list,
// so a rule added to the checker shows up without editing a copy.
#pragma once
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace quill::testing {

inline std::set<std::string> drcCodesInSource(const std::string& sourceRoot) {
  std::set<std::string> codes;
  const std::regex rule(R"(\bR([0-9A-F][0-9A-F][0-9A-F])\b)");
  for (const auto& e : std::filesystem::directory_iterator(sourceRoot + "/verify")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Drc", 0) != 0 || e.path().extension() != ".cpp") continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (std::sregex_iterator it(text.begin(), text.end(), rule), end; it != end; ++it) {
      std::string code = "r" + (*it)[1].str();
      for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      codes.insert(code);
    }
  }
  return codes;
}

}  // namespace quill::testing
