// The simulation tools: the spectrum of a stored frame (mean, window,
// transform, magnitudes), per size. bench/bench_simtools_fft.sh sets it
// beside numpy's real transform of the same frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "sim/Fft.h"

namespace {

void BM_ComputeFFT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(0, 2.5);
  std::vector<double> s(static_cast<std::size_t>(n));
  for (double& v : s) v = u(g);
  auto f = std::make_unique<quill::FftSpectrum>();
  for (auto _ : state) {
    f->ComputeFFT(s.data(), n, n);
    benchmark::DoNotOptimize(f->magnitudes());
  }
}
BENCHMARK(BM_ComputeFFT)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
