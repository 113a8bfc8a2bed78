// Generator primitives into the layout database: a 100 x 100 contact array,
// and 200 bonding pads in a six-metal process (both must stay below 50 ms),
// with a multi-finger MOS device for comparison; the element generators'
// rates in boxes per second (at least 2.5 million): a 1000-turn inductor on
// two metals and a 1000-character logo.
#include <benchmark/benchmark.h>

#include "editor/GeneratorBus.h"
#include "editor/GeneratorLogo.h"
#include "editor/GeneratorMos.h"
#include "editor/GeneratorPads.h"
#include "editor/GeneratorPassive.h"
#include "editor/GeneratorPath.h"

using namespace quill;

namespace {

void BM_ContactArray100x100(benchmark::State& state) {
  TechnologyRules tech;
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    benchmark::DoNotOptimize(g.AddContactArray(0, 0, 100, 100, kDiffn));
    benchmark::DoNotOptimize(db.boxCount());
  }
  state.counters["boxes"] = 100 * 100 + 2;
}
BENCHMARK(BM_ContactArray100x100)->Unit(benchmark::kMillisecond);

void BM_BondingPads200Meta6(benchmark::State& state) {
  TechnologyRules tech;
  tech.metalLevels = 6;
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(g.AddBondingPad(i * 200, 0, 100));
    benchmark::DoNotOptimize(db.boxCount());
  }
  state.counters["boxes"] = 200 * 12;
}
BENCHMARK(BM_BondingPads200Meta6)->Unit(benchmark::kMillisecond);

void BM_MosDevice100Fingers(benchmark::State& state) {
  TechnologyRules tech;
  const MosRequest d{40, 2, 100, MosKind::P, true, 1};
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    benchmark::DoNotOptimize(AddMosDevice(g, d, 0, 0));
    benchmark::DoNotOptimize(db.boxCount());
  }
}
BENCHMARK(BM_MosDevice100Fingers)->Unit(benchmark::kMillisecond);

void BM_Inductor1000TurnsTwoMetals(benchmark::State& state) {
  TechnologyRules tech;
  tech.metalLevels = 6;
  const LayerTable layers;
  InductorRequest r;
  r.turns = 1000;
  r.width = 2;
  r.spacing = 1;
  r.hollow = 10;
  r.metals = {true, true};
  int boxes = 0;
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    benchmark::DoNotOptimize(AddInductor(g, layers, r, 0, 0));
    boxes = db.boxCount();
  }
  state.counters["boxes"] = boxes;
  state.counters["boxes_per_s"] = benchmark::Counter(boxes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Inductor1000TurnsTwoMetals)->Unit(benchmark::kMillisecond);

void BM_Logo1000Characters(benchmark::State& state) {
  TechnologyRules tech;
  LogoRequest r;
  for (int i = 0; i < 100; ++i) r.text += "Quillmere ";
  r.size = 20;
  int boxes = 0;
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    benchmark::DoNotOptimize(AddLogo(g, r, 0, 0));
    boxes = db.boxCount();
  }
  state.counters["boxes"] = boxes;
  state.counters["boxes_per_s"] = benchmark::Counter(boxes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Logo1000Characters)->Unit(benchmark::kMillisecond);

void BM_Bus1000LinesTenParts(benchmark::State& state) {
  TechnologyRules tech;
  tech.metalLevels = 6;
  BusRequest r;
  r.lines = 1000;
  r.parts = 10;
  r.length = 1000;
  int boxes = 0;
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    benchmark::DoNotOptimize(AddBus(g, r, 0, 0));
    boxes = db.boxCount();
  }
  state.counters["boxes"] = boxes;
  state.counters["boxes_per_s"] = benchmark::Counter(boxes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Bus1000LinesTenParts)->Unit(benchmark::kMillisecond);

// The pad ring around a 250000-box layout (the command's whole run against
// save is bench/padring_vs_save.sh): compaction, extent and the ring.
void BM_PadRingAround250000Boxes(benchmark::State& state) {
  TechnologyRules tech;
  tech.metalLevels = 6;
  LayoutDatabase core;
  for (int i = 0; i < 250000; ++i) core.addBox((i % 500) * 10, (i / 500) * 10, (i % 500) * 10 + 4, (i / 500) * 10 + 4, kMetal);
  int boxes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LayoutDatabase db = core;
    state.ResumeTiming();
    LayoutGenerator g(db, tech);
    PadRingResult res;
    benchmark::DoNotOptimize(AddPadRing(g, {}, {}, res));
    boxes = db.boxCount() - 250000;
  }
  state.counters["ring_boxes"] = boxes;
}
BENCHMARK(BM_PadRingAround250000Boxes)->Unit(benchmark::kMillisecond);

}  // namespace

// A routing path of 10000 corners drawn click by click, metal2 across and
// metal3 up with a via at every corner.
void BM_Path10000Corners(benchmark::State& state) {
  TechnologyRules tech;
  tech.metalLevels = 6;
  PathRequest r;
  r.align = true;
  int boxes = 0;
  for (auto _ : state) {
    LayoutDatabase db;
    LayoutGenerator g(db, tech);
    PathGenerator p(tech, r);
    p.start(0, 0);
    for (int i = 1; i <= 10000; ++i) p.segment(g, (i + 1) / 2 * 20, i / 2 * 20);
    boxes = db.boxCount();
  }
  state.counters["boxes"] = boxes;
  state.counters["boxes_per_s"] = benchmark::Counter(boxes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Path10000Corners)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
