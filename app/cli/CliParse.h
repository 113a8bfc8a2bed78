// Small parsers of option texts shared by the batch commands ("1600x1000",
// "x1,y1,x2,y2").
#pragma once
#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

namespace quill {

// the whole text is one number (a leading '+' allowed)
template <class T>
bool parseWhole(std::string_view s, T& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

inline std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace quill
