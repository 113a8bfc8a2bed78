// The routing grid: rebuilding it from a full layout (300000 boxes of small
// wires, contacts and diffusion spread over the grid), and one cell compiled.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "platform/Random.h"
#include "synth/CellCompiler.h"
#include "synth/VerilogCompiler.h"

namespace {

using namespace quill;

// 300000 boxes: placed like a compiled layout (cells along rows, each box
// near the last), or scattered at random over the whole grid (worst case)
void rebuild(benchmark::State& state, bool scattered) {
  LayoutDatabase db;
  TechnologyRules tech;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(-400, 49000), y(-400, 29000), len(2, 60), near(0, 80);
  const int layers[] = {kMetal, kMetal2, kContact, kDiffn, kDiffp, kPoly, kMetal3, kVia, kNwell};
  int cx = 0, cy = 0;
  for (int i = 0; i < kMaxBoxes; ++i) {
    int x1, y1;
    if (scattered) {
      x1 = x(rng), y1 = y(rng);
    } else {
      if (i % 40 == 0) cx += 30;
      if (cx > 49000) cx = 0, cy += 150;
      x1 = cx + near(rng), y1 = cy + near(rng);
    }
    const bool horizontal = (i & 1) != 0;
    db.addBox(x1, y1, x1 + (horizontal ? len(rng) : 3), y1 + (horizontal ? 3 : len(rng)), layers[i % 9]);
  }
  LayoutGenerator gen(db, tech);
  RoutingGrid grid(gen, 10);
  for (auto _ : state) {
    grid.RebuildGrid();
    benchmark::DoNotOptimize(grid.at(100, 100));
  }
  state.counters["boxes"] = db.boxCount();
}
void BM_RebuildGrid300kRows(benchmark::State& state) { rebuild(state, false); }
void BM_RebuildGrid300kScattered(benchmark::State& state) { rebuild(state, true); }
BENCHMARK(BM_RebuildGrid300kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildGrid300kScattered)->Unit(benchmark::kMillisecond);

void BM_CompileCarry(benchmark::State& state) {
  for (auto _ : state) {
    LayoutDatabase db;
    TechnologyRules tech;
    LayoutGenerator gen(db, tech);
    RoutingGrid grid(gen, 10);
    SilentStatus status;
    CellCompiler cc(grid, status);
    benchmark::DoNotOptimize(cc.CompileEquation("carry=(A&B)|(C&(A|B))"));
  }
}
BENCHMARK(BM_CompileCarry)->Unit(benchmark::kMillisecond);

// An 8-bit array multiplier of our own in gates: 64 partial products and
// seven rows of eight full adders (two exclusive-ors and three nands each),
// 344 gates, about the size of the synthesised one (335) that
// bench/verilog_vs_yosys.sh times through the whole command.
std::vector<std::string> multiplier() {
  std::vector<std::string> l{"module mul8(a_0, a_1, a_2, a_3, a_4, a_5, a_6, a_7,",
                             "  b_0, b_1, b_2, b_3, b_4, b_5, b_6, b_7,",
                             "  p_0, p_1, p_2, p_3, p_4, p_5, p_6, p_7,",
                             "  p_8, p_9, p_10, p_11, p_12, p_13, p_14, p_15);",
                             "input a_0, a_1, a_2, a_3, a_4, a_5, a_6, a_7;",
                             "input b_0, b_1, b_2, b_3, b_4, b_5, b_6, b_7;"};
  const auto s = [](const char* f, int i, int j) { return std::string(f) + std::to_string(i) + "_" + std::to_string(j); };
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      l.push_back("and " + s("g", i, j) + "(" + s("pp", i, j) + ", a_" + std::to_string(i) + ", b_" + std::to_string(j) + ");");
  // acc holds the sum so far, bit by bit
  std::vector<std::string> acc(16, "vss");
  for (int i = 0; i < 8; ++i) acc[static_cast<std::size_t>(i)] = s("pp", i, 0);
  for (int j = 1; j < 8; ++j) {
    std::string carry = "vss";
    for (int i = 0; i < 8; ++i) {
      const auto k = static_cast<std::size_t>(i + j);
      const std::string x = acc[k], y = s("pp", i, j), t = s("r", j, i);
      l.push_back("xor " + t + "x(" + t + "p, " + x + ", " + y + ");");
      l.push_back("xor " + t + "s(" + t + "s, " + t + "p, " + carry + ");");
      l.push_back("nand " + t + "g(" + t + "g, " + x + ", " + y + ");");
      l.push_back("nand " + t + "t(" + t + "t, " + t + "p, " + carry + ");");
      l.push_back("nand " + t + "c(" + t + "c, " + t + "g, " + t + "t);");
      acc[k] = t + "s";
      carry = t + "c";
    }
    acc[static_cast<std::size_t>(j + 8)] = carry;
  }
  for (int k = 0; k < 16; ++k) l.push_back("assign p_" + std::to_string(k) + " = (" + acc[static_cast<std::size_t>(k)] + ");");
  l.push_back("endmodule");
  return l;
}

void BM_VerilogMultiplier8(benchmark::State& state) {
  const std::vector<std::string> lines = multiplier();
  int errors = 0, cells = 0;
  for (auto _ : state) {
    SilentStatus status;
    DebugLog debug;
    FakeDialogs dialogs;
    FakeClock clock;
    FakeRandom random;
    AppContext ctx{Services{status, dialogs, debug, clock, random}};
    loadRuleFile(ctx.tech, ctx.db.layers, QUILL_DATA "/default.rul", status, debug);
    VerilogCompiler vc(ctx, 10);
    vc.settings.verticalBus = true;  // two rows: their nets meet on the bus
    vc.load(lines);
    vc.preScan();
    errors = vc.compile();
    cells = vc.compiled;
    benchmark::DoNotOptimize(ctx.db.boxCount());
  }
  state.counters["cells"] = cells;
  state.counters["errors"] = errors;
}
BENCHMARK(BM_VerilogMultiplier8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
