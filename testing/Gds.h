// A few lines of GDS of our own, so that an independent tool can read our
// geometry in tests: one cell of boxes, the GDS layer being our layer index
// (datatype 0) and the database unit one lambda, so coordinates and rule
// values stay whole numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/LayoutDatabase.h"

namespace quill::testing {

struct GdsBox {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int layer = 0;
};

// the boxes of the layout that are not deleted, in table order
std::vector<GdsBox> gdsBoxesOf(const LayoutDatabase& db);

// the bytes of a library holding one cell; lambdaMicrons sets the unit
std::string gdsBytes(const std::vector<GdsBox>& boxes, double lambdaMicrons, const std::string& cell = "TOP");
bool writeGds(const std::string& path, const std::vector<GdsBox>& boxes, double lambdaMicrons,
              const std::string& cell = "TOP");

// GDS's eight-byte real (excess-64, base 16), big-endian
std::string gdsReal8(double v);

}  // namespace quill::testing
