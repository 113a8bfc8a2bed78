// Field analysis: the literal sweeps and the converged solve of the window's
// grid (one line above ground, the window's start values).
#include <benchmark/benchmark.h>

#include "tools/FieldAnalysis.h"

namespace {

quill::FieldGrid startGrid(quill::FemConfig c) {
  quill::FemGeometry g;
  g.config = c;
  quill::FieldGrid grid;
  quill::generateGeometry(g, grid);
  return grid;
}

void BM_Sweeps2000(benchmark::State& state) {
  const quill::FieldGrid start = startGrid(quill::FemConfig::One);
  for (auto _ : state) {
    quill::FieldGrid g = start;
    g.sweeps(2000);
    benchmark::DoNotOptimize(g.at(60, 50));
  }
}
BENCHMARK(BM_Sweeps2000)->Unit(benchmark::kMillisecond);

void BM_ConvergedSolve(benchmark::State& state) {
  const quill::FieldGrid start = startGrid(static_cast<quill::FemConfig>(state.range(0)));
  int iterations = 0;
  for (auto _ : state) {
    quill::FieldGrid g = start;
    g.solve(1e-10, 200000, &iterations);
    benchmark::DoNotOptimize(g.at(60, 50));
  }
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_ConvergedSolve)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
