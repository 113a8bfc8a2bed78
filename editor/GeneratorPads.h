// The pad ring's name list: which pad carries which name. Entry k (from 1)
// names the k-th pad placed (west side top to bottom, then south, east and
// north, as the ring places them). Names come from an IBIS pin list or a
// compiled netlist; without them the supply pairs are spread over the list
// and every other pad is "NC".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/AppContext.h"

namespace quill {

constexpr std::size_t kMaxPadNames = 512;

struct PadNameList {
  std::vector<std::string> entries;  // entries[0] is entry 1
  int pairsPlaced = 0;               // VDD/VSS pairs written
};

// N = min(max(2*pairs, 2*nx + 2*ny), 512) entries. Given names fill the list
// in order (the rest "NC"). Without names, pair i takes entries
// N div 2 + 2i + 2 and + 3 (even i) or 2i + 2 and + 3 (odd i); a pair that
// would fall beyond N or on a taken entry takes the next free two adjacent
// entries (from entry 1 again past the end). False, with the reason, when a
// pair finds no room: then nothing is claimed.
bool makePadNameList(const std::vector<std::string>& names, std::int64_t nx, std::int64_t ny, std::int64_t pairs,
                     PadNameList& out, std::string& why);

// The name of pad k (from 1): its entry, or "NC" past the list.
std::string padName(const PadNameList& list, std::int64_t k);

// "Load IBIS file": pads per side for a pin count, so that every pin gets a pad
// (2 * nx + 2 * ny >= count) and each side keeps at least 2 pads in x.
void padsForPinCount(std::size_t count, std::int32_t& nx, std::int32_t& ny);

}  // namespace quill
