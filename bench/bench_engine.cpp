// Engine throughput on an odd ring of 1001 inverters, couplings off,
// measured after the first 2 ns: device-terminal currents per second, at the
// fixed step (the literal integrator) and with the accurate one. Then the
// time per simulated ns over a 20 ns run (first 5 ns against the last 5 ns),
// and two engines over one circuit on two threads against one alone.
#include <benchmark/benchmark.h>

#include <time.h>

#include "bench/InverterRing.h"
#include "core/AppContext.h"
#include "platform/FakeDialogs.h"
#include "sim/Engine.h"

using namespace quill;

namespace {

constexpr int kStages = 1001;

// this thread's CPU time (s): the machine is shared, wall time is not ours alone
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// the circuit both threads share; nothing in a run writes to it
struct SharedRing {
  TechnologyRules tech;
  ExtractedCircuit circuit;
  explicit SharedRing(int stages) {
    tech.vdd = 2.5;
    tech.lambda = 0.125;
    for (int i = 0; i < stages; ++i) {
      int n = circuit.addNode("");
      circuit.nodes[static_cast<std::size_t>(n)].capacitance = 2e-15;
      circuit.nodes[static_cast<std::size_t>(n)].kind = 3;
    }
    bench::addRingInverters(circuit, tech.lambda, stages);
  }
};

const SharedRing& sharedRing() {
  static const SharedRing ring(kStages);
  return ring;
}

// one engine with services of its own (the status line is per thread)
struct Runner {
  SilentStatus status;
  FakeDialogs dialogs;
  DebugLog debug;
  FakeClock clock;
  DefaultRandom random;
  AppContext ctx{Services{status, dialogs, debug, clock, random}};
  std::unique_ptr<SimulationEngine> engine;

  Runner(MosModelLevel level, Integrator integrator, double tsim) {
    const SharedRing& r = sharedRing();
    ctx.tech = r.tech;
    engine = std::make_unique<SimulationEngine>(ctx.db, ctx.tech, r.circuit, ctx.services);
    engine->models.level = level;
    engine->settings.dt = 1e-12;
    engine->settings.tsim = tsim;
    engine->settings.integrator = integrator;
    engine->settings.checkFreq = engine->settings.minMax = engine->settings.checkDelayAndIdd = false;
    engine->ResetSimulation();
  }
};

void BM_RingStep(benchmark::State& state) {
  Runner r(static_cast<MosModelLevel>(state.range(0)), state.range(1) ? Integrator::Fixed : Integrator::Accurate,
           2e-9);
  r.engine->RunSimulation();  // past the soft start
  for (auto _ : state) r.engine->SimulationStep();
  // each output node asks both its devices once per step
  state.SetItemsProcessed(state.iterations() * 2 * kStages);
  state.SetLabel(std::string(r.engine->modelName()) + (state.range(1) ? ", fixed" : ", accurate"));
}
BENCHMARK(BM_RingStep)->ArgNames({"model", "fixed"})->ArgsProduct({{0, 1, 2}, {1, 0}});

// 20 ns from reset in four runs of 5 ns, in CPU time: the last 5 ns may
// take at most 1.2 times the first (idle voltages must not slow the
// arithmetic down)
void BM_RingTimePerNs(benchmark::State& state) {
  double first = 0, last = 0;
  for (auto _ : state) {
    Runner r(MosModelLevel::Level1, Integrator::Accurate, 5e-9);
    for (int chunk = 0; chunk < 4; ++chunk) {
      const double t0 = threadSeconds();
      r.engine->RunSimulation();
      const double s = threadSeconds() - t0;
      if (chunk == 0) first += s;
      if (chunk == 3) last += s;
    }
  }
  state.counters["first5ns_ms"] = benchmark::Counter(1e3 * first / double(state.iterations()));
  state.counters["last5ns_ms"] = benchmark::Counter(1e3 * last / double(state.iterations()));
  state.counters["last_vs_first"] = benchmark::Counter(last / first);
}
BENCHMARK(BM_RingTimePerNs)->Unit(benchmark::kMillisecond)->Iterations(3);

// 2 ns of the ring per iteration, each thread with its own engine over the
// one shared circuit: with two threads the real time per iteration may be
// at most 1.15 times that of one
void BM_EnginesOverOneCircuit(benchmark::State& state) {
  Runner r(MosModelLevel::Level1, Integrator::Accurate, 2e-9);
  for (auto _ : state) {
    r.engine->ResetSimulation();
    r.engine->RunSimulation();
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 2 * kStages);
}
BENCHMARK(BM_EnginesOverOneCircuit)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(2);

}  // namespace

BENCHMARK_MAIN();
