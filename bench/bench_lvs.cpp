// Layout versus schematic on a pair of netlist files:
//   bench_lvs LAYOUT.spice REFERENCE.spice [benchmark options]
// (bench/lvs_vs_netgen.sh writes a 2000-device pair and times netgen on it too)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "verify/Lvs.h"

namespace {
// Both netlists are filled once by main before any benchmark runs, so BM_CompareNetlists times
// only the comparison and never the parsing.
quill::LvsNetlist layout, reference;

void BM_CompareNetlists(benchmark::State& state) {
  bool match = false;
  for (auto _ : state) {
    const quill::LvsResult r = quill::compareNetlists(layout, reference, 0.01);
    match = r.match;
    benchmark::DoNotOptimize(match);
  }
  state.counters["match"] = match ? 1 : 0;
  state.counters["devices"] = static_cast<double>(reference.devices.size());
}
BENCHMARK(BM_CompareNetlists)->Unit(benchmark::kMillisecond);

// The raw file texts are kept by load so that BM_ReadAndCompare can parse from memory on every
// iteration, which keeps disk reads out of the timing.
std::string layoutText, referenceText;

// what netgen's time includes besides the comparison: reading both files
void BM_ReadAndCompare(benchmark::State& state) {
  bool match = false;
  for (auto _ : state) {
    quill::LvsNetlist a, b;
    std::string error;
    // Parse errors are not checked here, because main has already parsed both texts successfully
    // before the benchmarks start.
    quill::readLvsSpice(layoutText, a, error);
    quill::readLvsSpice(referenceText, b, error);
    match = quill::compareNetlists(a, b, 0.01).match;
    benchmark::DoNotOptimize(match);
  }
  state.counters["match"] = match ? 1 : 0;
}
BENCHMARK(BM_ReadAndCompare)->Unit(benchmark::kMillisecond);

// Reads the whole file as bytes into text, then parses that text into n; on a parse failure it
// prints the path and the parser's message and returns false.
bool load(const char* path, quill::LvsNetlist& n, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  std::string error;
  if (!quill::readLvsSpice(text, n, error)) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  // Short-circuit order: nothing loads unless there are two paths, and the reference is not read
  // if the layout fails; any failure exits with code 2.
  if (argc < 3 || !load(argv[1], layout, layoutText) || !load(argv[2], reference, referenceText)) {
    std::fprintf(stderr, "usage: bench_lvs LAYOUT.spice REFERENCE.spice [benchmark options]\n");
    return 2;
  }
  // Moves the program name into argv[2] so that argv + 2 looks like a fresh command line; for
  // example "prog L R --x" becomes "prog --x" with n = 2.
  argv[2] = argv[0];
  int n = argc - 2;
  benchmark::Initialize(&n, argv + 2);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
