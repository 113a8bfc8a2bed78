// The parametric analysis on the benchmark's odd ring of 101 inverters,
// Level 1, 20 ns at 1 ps: an 8-point temperature sweep (-33..107 by 20, 27 degrees among them) on
// one worker thread against two, and a Monte-Carlo series of 8 runs on two.
// Wall time (the workers run beside the calling thread); runs per second
// as a counter. The series of one and two threads are compared once first:
// a speed figure counts only where both give the same table.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/InverterRing.h"
#include "core/LayoutDatabase.h"
#include "sim/Parametric.h"

using namespace quill;

namespace {

constexpr int kStages = 101;

struct Ring {
  TechnologyRules tech;
  LayoutDatabase db;
  ExtractedCircuit circuit;
  Ring() {
    tech.vdd = 2.5;
    tech.lambda = 0.125;
    for (int i = 0; i < kStages; ++i) {
      int n = circuit.addNode("");
      circuit.nodes[static_cast<std::size_t>(n)].capacitance = 2e-15;
      circuit.nodes[static_cast<std::size_t>(n)].kind = 3;
    }
    bench::addRingInverters(circuit, tech.lambda, kStages);
  }
};

const Ring& ring() {
  static const Ring r;
  return r;
}

ParametricJob job(SweepKind kind, int jobs) {
  ParametricJob j;
  j.kind = kind;
  j.code = 1;  // the ring's frequency
  j.range = kind == SweepKind::MonteCarlo ? SweepRange{1, 8, 1} : SweepRange{-33, 107, 20};
  j.level = MosModelLevel::Level1;
  j.stopNode = 2;
  j.jobs = jobs;
  j.settings.dt = 1e-12;
  j.settings.tsim = 20e-9;
  prepareParametricSettings(j, ring().db, ring().tech.vdd);
  return j;
}

ParametricReport sweep(const ParametricJob& j) {
  ParametricCurves curves;
  return ParametricSweep(ring().db, ring().tech, ring().circuit).run(j, curves, {});
}

void BM_ParametricSweep(benchmark::State& state) {
  const SweepKind kind = state.range(0) ? SweepKind::MonteCarlo : SweepKind::Temperature;
  const int jobs = static_cast<int>(state.range(1));
  const ParametricJob j = job(kind, jobs);
  long runs = 0;
  ParametricReport last;
  for (auto _ : state) {
    last = sweep(j);
    runs += last.runs;
  }
  if (last.runs != 8) state.SkipWithError("the sweep did not record 8 points");
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(kind == SweepKind::MonteCarlo ? "Monte-Carlo" : "temperature") + ", " +
                 std::to_string(jobs) + (jobs == 1 ? " thread" : " threads") + ", first " +
                 (last.points.empty() ? std::string("-") : last.table[1]));
}
BENCHMARK(BM_ParametricSweep)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  // the same table on one and two threads, or the figures do not count
  for (SweepKind k : {SweepKind::Temperature, SweepKind::MonteCarlo}) {
    const ParametricReport a = sweep(job(k, 1)), b = sweep(job(k, 2));
    const bool same = a.table == b.table && a.runs == 8;
    std::printf("%s sweep: one and two threads give %s (%ld points)\n",
                k == SweepKind::Temperature ? "temperature" : "Monte-Carlo", same ? "the same table" : "DIFFERENT tables",
                a.runs);
    if (!same) return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
