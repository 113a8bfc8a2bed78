#include "editor/GeneratorPads.h"

#include <algorithm>

namespace quill {

bool makePadNameList(const std::vector<std::string>& names, std::int64_t nx, std::int64_t ny, std::int64_t pairs,
                     PadNameList& out, std::string& why) {
  out = {};
  if (nx < 0 || ny < 0 || pairs < 0 || nx > 100000 || ny > 100000 || pairs > 100000) {
    why = "Pad ring refused: pads and pairs must lie between 0 and 100000";
    return false;
  }
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(2 * pairs, 2 * nx + 2 * ny), kMaxPadNames));
  out.entries.assign(n, "NC");
  if (!names.empty()) {
    for (std::size_t k = 0; k < n && k < names.size(); ++k) out.entries[k] = names[k];
    return true;
  }
  std::vector<bool> taken(n, false);
  // entries are counted from 1 here, as the list shows them
  auto freePair = [&](std::size_t e) { return e >= 1 && e + 1 <= n && !taken[e - 1] && !taken[e]; };
  for (std::int64_t i = 0; i < pairs; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    std::size_t want = i % 2 == 0 ? n / 2 + 2 * ui + 2 : 2 * ui + 2;
    // from the wanted entry to the end, then from entry 1
    std::size_t e = 0;
    for (std::size_t c = want; c + 1 <= n && e == 0; ++c)
      if (freePair(c)) e = c;
    for (std::size_t c = 1; c < want && c + 1 <= n && e == 0; ++c)
      if (freePair(c)) e = c;
    if (e == 0) {
      why = "Pad ring refused: no room for supply pair " + std::to_string(i + 1) + " among " + std::to_string(n) +
            " pads";
      out = {};
      return false;
    }
    out.entries[e - 1] = "VDD";
    out.entries[e] = "VSS";
    taken[e - 1] = taken[e] = true;
    ++out.pairsPlaced;
  }
  return true;
}

std::string padName(const PadNameList& list, std::int64_t k) {
  if (k < 1 || static_cast<std::size_t>(k) > list.entries.size()) return "NC";
  return list.entries[static_cast<std::size_t>(k - 1)];
}

void padsForPinCount(std::size_t count, std::int32_t& nx, std::int32_t& ny) {
  const auto c = static_cast<std::int32_t>(std::min<std::size_t>(count, kMaxPadNames));
  nx = std::max(2, (c + 1) / 4);
  ny = (c + 3) / 4;
}

}  // namespace quill
