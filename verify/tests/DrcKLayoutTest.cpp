// Random layouts judged twice: by our checker and by KLayout's own width,
// space and enclosure checks (Euclidean, on merged shapes) with the same
// rule values. The verdicts (clean or not) must agree on every layout; a
// disagreement prints the seed and the boxes.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// each layout in a slot of its own, far from the others
constexpr std::int32_t kSlot = 1000;
constexpr int kPerRow = 40;

// metal width and spacing, contact width and spacing, metal around contact
constexpr int kMetalWidth = 3, kMetalSpace = 3, kCutWidth = 2, kCutSpace = 3, kCutSurround = 2;

const char* kScript = R"RUBY(
# $gds: metal on layer 11, contacts on layer 6 (our layer numbers); prints
# one VIOLATION line per offending edge pair or shape with its box
ly = RBA::Layout.new
ly.read($gds)
top = ly.top_cell
def region(ly, top, ln)
  li = ly.layer_indexes.find { |i| ly.get_info(i).layer == ln && ly.get_info(i).datatype == 0 }
  li.nil? ? RBA::Region.new : RBA::Region.new(top.begin_shapes_rec(li))
end
e = RBA::Region::Euclidian
metal = region(ly, top, $metal.to_i)
cut = region(ly, top, $cut.to_i)
out = lambda { |what, pairs| pairs.each { |p| b = p.bbox; puts "VIOLATION #{what} #{b.left} #{b.bottom} #{b.right} #{b.top}" } }
out.call("metal-width", metal.width_check($mw.to_i, false, e))
out.call("metal-space", metal.space_check($ms.to_i, false, e))
out.call("cut-width", cut.width_check($cw.to_i, false, e))
out.call("cut-space", cut.space_check($cs.to_i, false, e))
out.call("cut-surround", metal.enclosing_check(cut, $ce.to_i, false, e))
(cut - metal).each { |p| b = p.bbox; puts "VIOLATION cut-outside #{b.left} #{b.bottom} #{b.right} #{b.top}" }
puts "CHECKS DONE"
)RUBY";

struct Layout {
  std::vector<testing::GdsBox> boxes;  // in its own frame
  std::string text() const {
    std::ostringstream s;
    for (const auto& b : boxes) s << " " << (b.layer == kMetal ? "metal" : "contact") << "(" << b.x1 << "," << b.y1
                                  << ")-(" << b.x2 << "," << b.y2 << ")";
    return s.str();
  }
};

// one layer (two or three metal boxes) or two (metal with contacts in it),
// on a small window so that about half come out faulty
Layout randomLayout(std::mt19937& rng) {
  Layout l;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  if (pick(0, 2) == 0) {
    // three or four metal boxes crowded together: staircases, Ls and Ts
    // whose necks lie across corners that different pairs of boxes make
    const int n = pick(3, 4);
    for (int k = 0; k < n; ++k) {
      const int x = pick(0, 10), y = pick(0, 10);
      l.boxes.push_back({x, y, x + pick(3, 8), y + pick(3, 8), kMetal});
    }
    return l;
  }
  const bool cuts = pick(0, 1) == 1;
  const int metals = cuts ? pick(1, 2) : pick(2, 3);
  for (int k = 0; k < metals; ++k) {
    const int x = pick(0, 30), y = pick(0, 30);
    auto size = [&] { return pick(0, 9) == 0 ? 2 : pick(4, 10); };  // now and then too narrow
    l.boxes.push_back({x, y, x + size(), y + size(), kMetal});
  }
  if (cuts) {
    const int n = pick(1, 2);
    for (int k = 0; k < n; ++k) {
      // mostly near the first metal's lower-left corner, inside or across it
      const auto& m = l.boxes[0];
      const int x = pick(0, 5) == 0 ? pick(0, 30) : m.x1 + pick(1, 3) + 5 * k;
      const int y = pick(0, 5) == 0 ? pick(0, 30) : m.y1 + pick(1, 3);
      const int w = pick(0, 6) == 0 ? 1 : 2;  // now and then too narrow
      l.boxes.push_back({x, y, x + w, y + 2, kContact});
    }
  }
  return l;
}

TEST(DrcKLayout, RandomLayoutsGetKLayoutsVerdict) {
  QUILL_REQUIRE_KLAYOUT();
  const unsigned seed = 20261213;
  std::mt19937 rng(seed);
  const int count = 1000;
  std::vector<Layout> layouts;
  std::vector<bool> ours;
  std::vector<testing::GdsBox> all;
  for (int k = 0; k < count; ++k) {
    layouts.push_back(randomLayout(rng));
    LayoutDatabase db;
    db.drawImmediately = false;
    TechnologyRules tech;
    tech.ruleRef(R501) = kMetalWidth;
    tech.ruleRef(R502) = kMetalSpace;
    tech.ruleRef(R510) = 0;  // no surface rule: KLayout is not asked for one
    tech.ruleRef(R401) = kCutWidth;
    tech.ruleRef(R402) = kCutSpace;
    tech.ruleRef(R405) = kCutSurround;
    for (const auto& b : layouts.back().boxes) db.addBox(b.x1, b.y1, b.x2, b.y2, b.layer);
    SilentStatus status;
    ours.push_back(checkDesignRules(db, tech, status).errorCount > 0);
    const std::int32_t dx = (k % kPerRow) * kSlot, dy = (k / kPerRow) * kSlot;
    for (auto b : layouts.back().boxes) {
      b.x1 += dx, b.x2 += dx, b.y1 += dy, b.y2 += dy;
      all.push_back(b);
    }
  }
  testing::TempDir dir;
  const std::string gds = dir.file("random.gds");
  ASSERT_TRUE(testing::writeGds(gds, all, 0.5));
  const testing::ToolRun run = testing::runKLayoutSource(
      kScript, {{"gds", gds},
                {"metal", std::to_string(kMetal)},
                {"cut", std::to_string(kContact)},
                {"mw", std::to_string(kMetalWidth)},
                {"ms", std::to_string(kMetalSpace)},
                {"cw", std::to_string(kCutWidth)},
                {"cs", std::to_string(kCutSpace)},
                {"ce", std::to_string(kCutSurround)}});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_NE(run.output.find("CHECKS DONE"), std::string::npos) << run.output;
  std::vector<std::string> theirs(static_cast<std::size_t>(count));
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string tag, what;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!(f >> tag >> what >> x1 >> y1 >> x2 >> y2) || tag != "VIOLATION") continue;
    const int k = (y1 / kSlot) * kPerRow + x1 / kSlot;
    if (k >= 0 && k < count && theirs[static_cast<std::size_t>(k)].empty()) theirs[static_cast<std::size_t>(k)] = what;
  }
  int faulty = 0, disagree = 0;
  for (int k = 0; k < count; ++k) {
    const bool klayout = !theirs[static_cast<std::size_t>(k)].empty();
    faulty += klayout;
    if (klayout == ours[static_cast<std::size_t>(k)]) continue;
    if (++disagree <= 20)
      ADD_FAILURE() << "seed " << seed << " layout " << k << ": ours " << (ours[static_cast<std::size_t>(k)] ? "faulty" : "clean")
                    << ", KLayout " << (klayout ? theirs[static_cast<std::size_t>(k)] : "clean") << ";"
                    << layouts[static_cast<std::size_t>(k)].text();
  }
  EXPECT_EQ(disagree, 0);
  // the generator draws both kinds
  EXPECT_GT(faulty, count / 5);
  EXPECT_LT(faulty, count * 4 / 5);
}

}  // namespace
}  // namespace quill
