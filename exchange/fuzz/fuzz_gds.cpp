// Any bytes read as a GDSII stream without harm: nothing crashes, hangs or
// reads past the end, and what is placed fits the tables with ordered corners.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/LayoutDatabase.h"
#include "exchange/Gds.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayoutDatabase db;
  const GdsReadResult r = readGdsStream(std::string_view(reinterpret_cast<const char*>(data), size), db, 0.125,
                                        GdsLayerMap::defaults(), GdsReadOptions{});
  if (db.boxCount() > kMaxBoxes || r.boxes != db.boxCount() || (!r.ok && db.boxCount() != 0)) std::abort();
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.x1 >= b.x2 || b.y1 >= b.y2) std::abort();
  }
  return 0;
}
