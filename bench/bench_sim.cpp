// Channel-current evaluations per second, the simulator's inner loop, on a
// bias mix where nearly every point conducts.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "models/MosModel.h"

using namespace quill;

namespace {

// The three voltages are passed to the model in this order after the fixed arguments.
struct Bias {
  double va, vg, vb2;
};

// The fixed seed 3 gives the same points on every run; for p-channel the draws are mirrored from
// vdd, so with vdd 2.5, a gate draw of 2.0 and a drain draw of 1.0 give {2.5, 0.5, 1.5}.
std::vector<Bias> biasMix(bool pChannel, double vdd) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> gate(0.45 * vdd, vdd), drain(0.05 * vdd, vdd);
  // The size of 4096 matches the mask of 4095 in run, which indexes the points cyclically.
  std::vector<Bias> v(4096);
  for (auto& b : v) {
    double vd = drain(gen), vg = gate(gen);
    b = pChannel ? Bias{vdd, vdd - vg, vdd - vd} : Bias{vd, vg, 0.0};
  }
  return v;
}

TechnologyRules tech25() {
  TechnologyRules t;
  t.vdd = 2.5;
  t.nmos.l3Vto[0] = 0.5;
  t.pmos.l3Vto[0] = -0.55;
  return t;
}

template <class F>
void run(benchmark::State& state, const std::vector<Bias>& bias, F f) {
  std::size_t i = 0;
  double sum = 0;
  for (auto _ : state) {
    // Masking wraps the index every 4096 iterations, so the vector must hold at least that many
    // points.
    const Bias& b = bias[i++ & 4095];
    sum += f(b);
  }
  // The accumulated sum is consumed here so that the model calls cannot be dropped as having no
  // use.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_Level1Direct(benchmark::State& state) {
  TechnologyRules t = tech25();
  MosModelContext m(t);
  bool p = state.range(0) != 0;
  auto bias = biasMix(p, t.vdd);
  if (p) run(state, bias, [&](const Bias& b) { return m.level1P(0, 2, 8, t.vdd, b.va, b.vg, b.vb2); });
  else run(state, bias, [&](const Bias& b) { return m.level1N(0, 2, 8, 0, b.va, b.vg, b.vb2); });
}
BENCHMARK(BM_Level1Direct)->Arg(0)->Arg(1);

void BM_ChannelCurrent(benchmark::State& state) {
  TechnologyRules t = tech25();
  MosModelContext m(t);
  // The first argument (1 or 2) is cast straight to MosModelLevel.
  m.level = static_cast<MosModelLevel>(state.range(0));
  bool p = state.range(1) != 0;
  auto bias = biasMix(p, t.vdd);
  const Polarity pol = p ? Polarity::P : Polarity::N;
  const double vb = p ? t.vdd : 0;
  run(state, bias, [&](const Bias& b) { return m.ChannelCurrent(pol, 0, 0.25e-6, 1e-6, vb, b.va, b.vg, b.vb2); });
}
BENCHMARK(BM_ChannelCurrent)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"level", "p"});

// the simulator's path: each device prepared once per run
void BM_PreparedDevice(benchmark::State& state) {
  TechnologyRules t = tech25();
  MosModelContext m(t);
  m.level = static_cast<MosModelLevel>(state.range(0));
  bool p = state.range(1) != 0;
  auto bias = biasMix(p, t.vdd);
  const Polarity pol = p ? Polarity::P : Polarity::N;
  const double vb = p ? t.vdd : 0;
  // The device is prepared once, outside the loop, with the same polarity and geometry as
  // BM_ChannelCurrent, so each iteration times only the bias-dependent evaluation.
  PreparedMos dev = m.prepare(pol, 0, 0.25e-6, 1e-6);
  run(state, bias, [&](const Bias& b) { return m.ChannelCurrent(dev, vb, b.va, b.vg, b.vb2); });
}
BENCHMARK(BM_PreparedDevice)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"level", "p"});

}  // namespace

BENCHMARK_MAIN();
