// Random layouts judged twice: by our checker and by KLayout's own width,
// space and enclosure checks (Euclidean, on merged shapes) with the same
// rule values; what no standard check says (a gate end flush with its
// diffusion, poly ending inside it, p+ across the well's edge) KLayout
// finds with its boolean and edge operations. The verdicts (clean or not)
// must agree on every layout; a disagreement prints the seed and the boxes.
#include <gtest/gtest.h>

#include <algorithm>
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

// the rules both sides check, with the values of our default technology
// (contacts sit 2 inside their metal here); surface rules are left out:
// KLayout is not asked for them
struct RuleValue {
  Rule rule;
  const char* var;  // the script's name for it
  int value;
};
const RuleValue kRules[] = {
    {R501, "mw", 3},    {R502, "ms", 3},    {R401, "cw", 2},    {R402, "cs", 3},    {R405, "ce", 2},
    {R101, "r101", 12}, {R102, "r102", 12}, {R201, "r201", 3},  {R202, "r202", 4},  {R203, "r203", 5},
    {R204, "r204", 6},  {R206, "r206", 5},  {R207, "r207", 3},  {R301, "r301", 2},  {R302, "r302", 2},
    {R304, "r304", 3},  {R306, "r306", 3},  {R307, "r307", 2},  {R510, nullptr, 0}, {R110, nullptr, 0},
    {R210, nullptr, 0}, {R310, nullptr, 0},
};

const char* kScript = R"RUBY(
# $gds: the layers on our layer numbers ($metal, $cut, $nwell, ...); prints
# one VIOLATION line per offending edge pair, edge or shape with its box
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

# transistors: nwell, diffp, diffn and poly
shapes = lambda { |what, r| r.each { |p| b = p.bbox; puts "VIOLATION #{what} #{b.left} #{b.bottom} #{b.right} #{b.top}" } }
edges = lambda { |what, r| r.each { |p| b = p.bbox; puts "VIOLATION #{what} #{b.left} #{b.bottom} #{b.right} #{b.top}" } }
# pairs at distance 0 are edges lying on each other: judged as such below
apart = lambda { |pairs| pairs.each.select { |p| p.first.distance_abs(p.second.p1) > 0 || p.first.distance_abs(p.second.p2) > 0 } }
nwell = region(ly, top, $nwell.to_i)
diffp = region(ly, top, $diffp.to_i)
diffn = region(ly, top, $diffn.to_i)
poly = region(ly, top, $poly.to_i)
out.call("nwell-width", nwell.width_check($r101.to_i, false, e))
out.call("nwell-space", nwell.space_check($r102.to_i, false, e))
out.call("poly-width", poly.width_check($r301.to_i, false, e))
out.call("poly-space", poly.space_check($r304.to_i, false, e))
[["diffp", diffp], ["diffn", diffn]].each do |n, diff|
  out.call("#{n}-width", diff.width_check($r201.to_i, false, e))
  out.call("#{n}-space", diff.space_check($r202.to_i, false, e))
  gate = diff & poly
  out.call("#{n}-gate-length", gate.width_check($r302.to_i, false, e))
  out.call("#{n}-poly-extension", apart.call(poly.enclosing_check(gate, $r307.to_i, false, e)))
  out.call("#{n}-diffusion-extension", apart.call(diff.enclosing_check(gate, $r306.to_i, false, e)))
  # an end of the gate where poly and diffusion stop together
  edges.call("#{n}-flush-end", gate.edges & (poly | diff).edges)
  # a gate must cut its diffusion: no gate with poly alone on one side and
  # diffusion alone straight across it on the other
  polyside = gate.edges & (poly - diff).edges
  diffside = gate.edges & (diff - poly).edges
  buried = polyside.overlap_check(diffside, 1000, false, RBA::Region::Projection).each.select { |p| (RBA::Region.new(p.bbox) - gate).is_empty? }
  out.call("#{n}-poly-ends-inside", buried)
end
# p+ lies wholly inside its well, n+ may cross the well's edge
out.call("diffp-well-surround", apart.call(nwell.enclosing_check(diffp, $r203.to_i, false, e)))
shapes.call("diffp-outside-well", diffp.interacting(nwell) - nwell)
edges.call("diffp-on-well-edge", diffp.edges & nwell.edges)
out.call("diffp-well-space", apart.call(nwell.separation_check(diffp, $r206.to_i, false, e)))
out.call("diffn-well-surround", apart.call(nwell.enclosing_check(diffn, $r207.to_i, false, e)))
edges.call("diffn-on-well-edge", diffn.edges & nwell.edges)
out.call("diffn-well-space", apart.call(nwell.separation_check(diffn, $r204.to_i, false, e)))
puts "CHECKS DONE"
)RUBY";

struct Layout {
  std::vector<testing::GdsBox> boxes;  // in its own frame
  std::string text() const {
    std::ostringstream s;
    const LayerTable names;
    for (const auto& b : boxes)
      s << " " << names[b.layer].name << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
    return s.str();
  }
};

// one layer (two or three metal boxes) or two (metal with contacts in it),
// on a small window so that about half come out faulty
Layout randomLayout(std::mt19937& rng) {
  Layout l;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  if (pick(0, 2) == 0) {
    // three or four metal boxes crowded together (Ls, Ts, crosses) or a
    // staircase of overlapping boxes, up to the right or to the left: necks
    // across corners that different pairs of boxes make
    const int n = pick(3, 4);
    if (pick(0, 1) == 0) {
      const int dir = pick(0, 1) == 0 ? 1 : -1;
      int x = 20, y = 0;
      for (int k = 0; k < n; ++k) {
        const int w = pick(3, 7), h = pick(3, 7);
        l.boxes.push_back({x, y, x + w, y + h, kMetal});
        // the next box starts inside this one (or on its corner)
        x = dir > 0 ? x + pick(1, w) : x - pick(3, 7) + pick(0, w - 1);
        y += pick(1, h);
      }
      return l;
    }
    for (int k = 0; k < n; ++k) {
      const int x = pick(0, 10), y = pick(0, 10);
      l.boxes.push_back({x, y, x + pick(3, 8), y + pick(3, 8), kMetal});
    }
    return l;
  }
  if (pick(0, 2) == 0) {
    // a transistor: poly across a diffusion, each poly end long enough,
    // short, flush or ending inside, the diffusion beyond it long enough or
    // short; a well beside the diffusion, around it, flush with it or cut
    // by its edge (p+ must lie inside, n+ may cross)
    const bool pType = pick(0, 1) == 1;
    const int dw = pick(4, 14), dh = pick(4, 14);
    const Rect d{10, 10, 10 + dw, 10 + dh};
    l.boxes.push_back({d.x1, d.y1, d.x2, d.y2, pType ? kDiffp : kDiffn});
    const bool across = pick(0, 1) == 1;  // poly runs along y
    const int span = across ? dw : dh;
    const int gates = pick(0, 3) == 0 ? 2 : 1;
    for (int k = 0; k < gates; ++k) {
      const int width = pick(0, 7) == 0 ? 1 : 2;
      const int at = pick(0, std::max(0, span - width));
      auto ext = [&] {
        const int e[] = {-3, -1, 0, 1, 2, 2, 3, 4};
        return e[pick(0, 7)];
      };
      int lo = -ext(), hi = (across ? dh : dw) + ext();
      if (hi <= lo) hi = lo + 1;
      if (across) l.boxes.push_back({d.x1 + at, d.y1 + lo, d.x1 + at + width, d.y1 + hi, kPoly});
      else l.boxes.push_back({d.x1 + lo, d.y1 + at, d.x1 + hi, d.y1 + at + width, kPoly});
    }
    if (pType ? pick(0, 3) > 0 : pick(0, 2) == 0) {
      // the well's edge on each side: beyond the diffusion, flush or across it
      auto margin = [&] {
        const int m[] = {-3, 0, 2, 3, 5, 6, 7, 7};
        return m[pick(0, 7)];
      };
      const int mx1 = margin(), my1 = margin(), mx2 = margin(), my2 = margin();
      if (pick(0, 2) == 0) {
        // beside the diffusion: a gap to its right
        const int gap = pick(0, 8);
        l.boxes.push_back({d.x2 + gap, d.y1 - 6, d.x2 + gap + 14, d.y2 + 6, kNwell});
      } else {
        // mostly wide enough for its own width rule
        const int wx = pick(0, 5) == 0 ? 1 : 12, wy = pick(0, 5) == 0 ? 1 : 12;
        l.boxes.push_back({d.x1 - mx1, d.y1 - my1, std::max(d.x2 + mx2, d.x1 - mx1 + wx),
                           std::max(d.y2 + my2, d.y1 - my1 + wy), kNwell});
      }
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
    for (const RuleValue& r : kRules) tech.ruleRef(r.rule) = r.value;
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
  testing::ScriptVars vars{{"gds", gds},
                           {"metal", std::to_string(kMetal)},
                           {"cut", std::to_string(kContact)},
                           {"nwell", std::to_string(kNwell)},
                           {"diffp", std::to_string(kDiffp)},
                           {"diffn", std::to_string(kDiffn)},
                           {"poly", std::to_string(kPoly)}};
  for (const RuleValue& r : kRules)
    if (r.var) vars.push_back({r.var, std::to_string(r.value)});
  const testing::ToolRun run = testing::runKLayoutSource(kScript, vars);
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
