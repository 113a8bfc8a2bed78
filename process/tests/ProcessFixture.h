// A technology and small layouts for the process view tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "platform/MemorySurface.h"

namespace quill::testing {

struct ProcessFixture {
  TestContext t;
  LayoutDatabase& db = t.ctx.db;
  TechnologyRules& tech = t.ctx.tech;

  explicit ProcessFixture(const char* rules = "cmos5v.rul") { load(rules); }
  void load(const char* rules) {
    const std::string path = quill::testing::dataDir() + "/" + rules;
    EXPECT_TRUE(loadRuleFile(tech, db.layers, path, t.status, t.debug)) << path;
  }
  int box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int layer, std::int32_t value = 0) {
    const int p = db.addBox(x1, y1, x2, y2, layer);
    db.box(p).value = value;
    return p;
  }
};

// the surface pixel at a column and a row counted from the bottom
inline Colour pixelAt(const MemorySurface& s, int column, int rowFromBottom) {
  return s.pixel(column, s.height() - 1 - rowFromBottom);
}

inline std::string rgbText(Colour c) {
  return "(" + std::to_string(redOf(c)) + "," + std::to_string(greenOf(c)) + "," + std::to_string(blueOf(c)) + ")";
}

}  // namespace quill::testing
