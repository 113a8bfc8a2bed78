// The routing grid: rebuilding it from a full layout (300000 boxes of small
// wires, contacts and diffusion spread over the grid), and one cell compiled.
#include <benchmark/benchmark.h>

#include <random>

#include "core/RuleFile.h"
#include "synth/CellCompiler.h"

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

}  // namespace

BENCHMARK_MAIN();
