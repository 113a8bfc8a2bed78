// The bundled examples judged by KLayout's width and space checks with the
// values of every bundled technology; our own checker, which also weighs
// enclosures and surfaces, passes them in the technology they are drawn for.
#include <gtest/gtest.h>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// each example in a slot of its own, far from the others
constexpr std::int32_t kSlot = 100000;

TEST(ExamplesKLayout, NoWidthOrSpaceViolationInAnyTechnology) {
  QUILL_REQUIRE_KLAYOUT();
  const std::vector<std::string> examples = testing::bundledFiles(".msk");
  const std::vector<std::string> technologies = testing::bundledFiles(".rul");
  ASSERT_FALSE(examples.empty());
  ASSERT_GE(technologies.size(), 3u);
  testing::TempDir dir;
  for (const std::string& rules : technologies) {
    std::vector<testing::GdsBox> all;
    testing::TestContext t;
    for (std::size_t i = 0; i < examples.size(); ++i) {
      ASSERT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, testing::dataFile(rules), t.status, t.debug));
      ASSERT_TRUE(openLayout(t.ctx, testing::dataFile(examples[i])).opened) << examples[i];
      ASSERT_GT(t.ctx.db.boxCount(), 0) << examples[i];
      const auto dx = static_cast<std::int32_t>(i) * kSlot;
      for (testing::GdsBox b : testing::gdsBoxesOf(t.ctx.db)) {
        b.x1 += dx;
        b.x2 += dx;
        all.push_back(b);
      }
    }
    const std::string gds = dir.file(rules + ".gds");
    ASSERT_TRUE(testing::writeGds(gds, all, t.ctx.tech.lambda));
    const testing::KLayoutDrc r = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(t.ctx.db.layers));
    ASSERT_TRUE(r.ran) << rules << ": " << r.output;
    for (const testing::KLayoutViolation& v : r.violations)
      ADD_FAILURE() << rules << ": " << examples[static_cast<std::size_t>(v.x1 / kSlot)] << ": " << v.text();
  }
}

TEST(ExamplesKLayout, OurCheckerAgreesInTheExamplesTechnology) {
  for (const std::string& name : testing::bundledFiles(".msk")) {
    testing::TestContext t;
    ASSERT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, testing::dataFile("default.rul"), t.status, t.debug));
    ASSERT_TRUE(openLayout(t.ctx, testing::dataFile(name)).opened) << name;
    const DrcResult ours = checkDesignRules(t.ctx.db, t.ctx.tech, t.status);
    EXPECT_EQ(ours.errorCount, 0) << name << ": " << (ours.violations.empty() ? "" : ours.violations[0].text);
  }
}

}  // namespace
}  // namespace quill
