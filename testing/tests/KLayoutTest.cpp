#include <gtest/gtest.h>

#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"

namespace quill::testing {
namespace {

TEST(KLayoutHelper, WidthAndSpaceFindWhatBreaksTheRulesAndNothingElse) {
  QUILL_REQUIRE_KLAYOUT();
  TempDir dir;
  const std::string gds = dir.file("w.gds");
  // metal (layer 8): width 3, space 3. A 2-wide strip; two boxes 2 apart;
  // two abutting boxes that only together are wide enough; a clean pair 3 apart
  const std::vector<GdsBox> boxes = {
      {0, 0, 2, 20, kMetal},                         // too narrow
      {100, 0, 110, 10, kMetal}, {112, 0, 122, 10, kMetal},  // too close
      {200, 0, 202, 10, kMetal}, {202, 0, 204, 10, kMetal},  // 4 wide once merged
      {300, 0, 310, 10, kMetal}, {313, 0, 323, 10, kMetal},  // exactly the spacing
      {400, 0, 402, 2, kMetal2},                     // a layer without rules here
  };
  ASSERT_TRUE(writeGds(gds, boxes, 0.25));
  const KLayoutDrc r = klayoutWidthSpace(gds, {{kMetal, "metal", 3, 3}});
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.violations.size(), 2u) << r.summary();
  int width = 0, space = 0;
  for (const KLayoutViolation& v : r.violations) {
    EXPECT_EQ(v.layer, kMetal);
    EXPECT_EQ(v.rule, 3);
    if (v.check == "width") {
      ++width;
      EXPECT_LT(v.x2, 3) << v.text();
    } else {
      ++space;
      EXPECT_EQ(v.check, "space");
      EXPECT_GE(v.x1, 110) << v.text();
      EXPECT_LE(v.x2, 112) << v.text();
    }
  }
  EXPECT_EQ(width, 1);
  EXPECT_EQ(space, 1);
}

TEST(KLayoutHelper, CornersCountOnlyWithTheEuclideanMetric) {
  QUILL_REQUIRE_KLAYOUT();
  TempDir dir;
  const std::string gds = dir.file("c.gds");
  // two boxes touching nowhere, 2 apart on both axes: 2.8 across the corner
  ASSERT_TRUE(writeGds(gds, {{0, 0, 10, 10, kMetal}, {12, 12, 22, 22, kMetal}}, 0.25));
  EXPECT_EQ(klayoutWidthSpace(gds, {{kMetal, "metal", 3, 3}}).violations.size(), 0u);
  EXPECT_EQ(klayoutWidthSpace(gds, {{kMetal, "metal", 3, 3}}, Metric::Euclidean).violations.size(), 1u);
}

TEST(KLayoutHelper, RulesComeFromTheLayerTable) {
  LayerTable layers;
  layers[kMetal].widthRule = 3;
  layers[kMetal].spacingRule = 4;
  layers[kVia].widthRule = 0;
  layers[kVia].spacingRule = 0;
  const std::vector<LayerRule> rules = widthSpaceRules(layers);
  ASSERT_EQ(rules.size(), 16u);  // nwell .. metal6 without the via
  EXPECT_EQ(rules.front().layer, kNwell);
  EXPECT_EQ(rules.back().layer, kMetal6);
  for (const LayerRule& r : rules) {
    EXPECT_NE(r.layer, kVia);
    if (r.layer == kMetal) EXPECT_EQ((std::pair{r.width, r.space}), (std::pair{3, 4}));
  }
}

TEST(KLayoutHelper, AScriptThatFailsGivesItsExitCodeAndMessage) {
  QUILL_REQUIRE_KLAYOUT();
  const ToolRun r = runKLayoutSource("raise \"stopped on purpose\"\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("stopped on purpose"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace quill::testing
