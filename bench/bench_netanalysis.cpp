// The interconnect walk over one net of 299568 boxes: a metal/metal2 mesh of
// 316 x 316 cells with a via at every crossing (the boxes and order of
// bench/tools/make_mesh.py 316). Timed beyond reading: compaction, sort,
// the box query, the walk and the highlighting of the whole net.
// bench/interconnect_vs_klayout.sh runs KLayout on the same boxes.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "verify/NodeAnalysis.h"

using namespace quill;

namespace {

void mesh(LayoutDatabase& db, int n, int pitch) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int x = i * pitch, y = j * pitch;
      db.addBox(x, y, x + pitch, y + 2, kMetal);
      db.addBox(x, y, x + 2, y + 2, kVia);
      db.addBox(x, y, x + 2, y + pitch, kMetal2);
    }
}

void BM_InterconnectMesh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TechnologyRules tech;
  ExtractedCircuit c;
  int count = 0;
  for (auto _ : state) {
    // the table as read, boxes of the three layers interleaved: the sort counts
    state.PauseTiming();
    auto db = std::make_unique<LayoutDatabase>();
    db->drawImmediately = false;
    mesh(*db, n, 24);
    state.ResumeTiming();
    const InterconnectResult r = searchInterconnect(*db, tech, c, 1, 1, InterconnectSettings{});
    count = r.count;
    benchmark::DoNotOptimize(r.capacitance);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["boxes"] = count;
}
BENCHMARK(BM_InterconnectMesh)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// one short net in the same large layout: the fixed costs of the walk
void BM_InterconnectShortNet(benchmark::State& state) {
  LayoutDatabase db;
  db.drawImmediately = false;
  mesh(db, 316, 24);
  db.addBox(-100, -100, -90, -98, kMetal);
  TechnologyRules tech;
  ExtractedCircuit c;
  for (auto _ : state) {
    const InterconnectResult r = searchInterconnect(db, tech, c, -95, -99, InterconnectSettings{});
    benchmark::DoNotOptimize(r.count);
  }
}
BENCHMARK(BM_InterconnectShortNet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
