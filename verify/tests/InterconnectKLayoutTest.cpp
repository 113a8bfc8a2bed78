// KLayout judges the interconnect walk: its own connectivity of metal, via
// and metal2 and a probe at the same point must give, layer by layer, the
// boxes the walk lists (count and area, on abutting, non-overlapping boxes).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/MskFile.h"
#include "testing/DataFiles.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/NodeAnalysis.h"

namespace quill {
namespace {

struct LayerSum {
  long long count = 0, area = 0;
  bool operator==(const LayerSum&) const = default;
};
using Sums = std::map<std::string, LayerSum>;

std::ostream& operator<<(std::ostream& o, const Sums& s) {
  for (const auto& [code, v] : s) o << code << ": " << v.count << " boxes, area " << v.area << "; ";
  return o;
}

// per seed, KLayout's net layer by layer
std::vector<Sums> klayoutNets(const std::string& msk, const std::vector<std::pair<int, int>>& seeds,
                              std::string& output) {
  std::string list;
  for (auto [x, y] : seeds) list += (list.empty() ? "" : ";") + std::to_string(x) + "," + std::to_string(y);
  const auto run =
      testing::runKLayout(testing::sourceFile("verify/tests/data/klayout_net.py"), {{"infile", msk}, {"seed", list}});
  output = run.output;
  std::vector<Sums> nets;
  std::istringstream in(run.output);
  std::string word, code;
  while (in >> word) {
    if (word == "SEED") nets.emplace_back();
    if (word != "LAYER" || nets.empty()) continue;
    LayerSum v;
    in >> code >> v.count >> v.area;
    if (v.count > 0) nets.back()[code] = v;
  }
  return nets;
}

Sums walkedNet(const LayoutDatabase& db, const InterconnectResult& r) {
  Sums s;
  for (const InterconnectBox& b : r.boxes) {
    LayerSum& v = s[db.layers[b.layer].code];
    ++v.count;
    v.area += b.r.area();
  }
  return s;
}

// Rows of metal along x and columns of metal2 along y, 4 lambda apart and 2
// wide, cut into abutting segments with random gaps; vias where a row and a
// column cross, at random.
void randomRouting(LayoutDatabase& db, std::mt19937& rng, int lines, double gapChance, double viaChance) {
  std::bernoulli_distribution gap(gapChance), via(viaChance);
  std::uniform_int_distribution<int> run(1, 6);
  const int span = lines * 4;
  for (int k = 0; k < lines; ++k) {
    for (int layer : {kMetal, kMetal2}) {
      int at = 0;
      while (at < span) {
        const int len = std::min(span - at, run(rng) * 4);
        if (!gap(rng)) {
          if (layer == kMetal) db.addBox(at, k * 4, at + len, k * 4 + 2, kMetal);
          else db.addBox(k * 4, at, k * 4 + 2, at + len, kMetal2);
        }
        at += len + (gap(rng) ? 1 : 0);
      }
    }
  }
  for (int i = 0; i < lines; ++i)
    for (int j = 0; j < lines; ++j)
      if (via(rng)) db.addBox(i * 4, j * 4, i * 4 + 2, j * 4 + 2, kVia);
}

TEST(InterconnectKLayout, SameNetAsKLayoutsProbe) {
  QUILL_REQUIRE_KLAYOUT();
  testing::TempDir dir;
  std::mt19937 rng(11);
  int walked = 0;
  for (int round = 0; round < 6; ++round) {
    testing::TestContext t;
    LayoutDatabase& db = t.ctx.db;
    db.drawImmediately = false;
    randomRouting(db, rng, 24, round < 3 ? 0.15 : 0.35, round % 2 ? 0.3 : 0.08);
    const std::string msk = dir.file("net" + std::to_string(round) + ".msk");
    ASSERT_TRUE(saveLayout(t.ctx, msk));
    // seeds on a row, on a column, on a crossing
    const std::vector<std::pair<int, int>> seeds{{9, 1}, {1, 9}, {41, 41}, {60, 21}, {21, 60}};
    std::string output;
    const std::vector<Sums> theirs = klayoutNets(msk, seeds, output);
    ASSERT_EQ(theirs.size(), seeds.size()) << output;
    for (std::size_t k = 0; k < seeds.size(); ++k) {
      ExtractedCircuit c;
      const auto [x, y] = seeds[k];
      const InterconnectResult r = searchInterconnect(db, t.ctx.tech, c, x, y, InterconnectSettings{});
      EXPECT_EQ(walkedNet(db, r), theirs[k]) << "round " << round << " at " << x << "," << y;
      walked += r.count;
    }
  }
  // the nets are not all empty or trivial
  EXPECT_GT(walked, 500);
}

TEST(InterconnectKLayout, WholeMeshIsOneNet) {
  QUILL_REQUIRE_KLAYOUT();
  testing::TempDir dir;
  testing::TestContext t;
  LayoutDatabase& db = t.ctx.db;
  db.drawImmediately = false;
  const int n = 40, pitch = 24;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      db.addBox(i * pitch, j * pitch, i * pitch + pitch, j * pitch + 2, kMetal);
      db.addBox(i * pitch, j * pitch, i * pitch + 2, j * pitch + 2, kVia);
      db.addBox(i * pitch, j * pitch, i * pitch + 2, j * pitch + pitch, kMetal2);
    }
  ASSERT_TRUE(saveLayout(t.ctx, dir.file("mesh.msk")));
  ExtractedCircuit c;
  const InterconnectResult r = searchInterconnect(db, t.ctx.tech, c, 1, 1, InterconnectSettings{});
  EXPECT_EQ(r.count, 3 * n * n);
  std::string output;
  const std::vector<Sums> theirs = klayoutNets(dir.file("mesh.msk"), {{1, 1}}, output);
  ASSERT_EQ(theirs.size(), 1u) << output;
  EXPECT_EQ(walkedNet(db, r), theirs[0]) << output;
  EXPECT_EQ(theirs[0].at("ME").area, 48LL * n * n);
}

}  // namespace
}  // namespace quill
