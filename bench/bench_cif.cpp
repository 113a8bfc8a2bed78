// CIF writer and reader over large layouts. The files are left in
// QUILL_CIF_BENCH_DIR (default /tmp/quill-cif-bench) for
// bench/bench_cif_vs_klayout.sh, which times KLayout on the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "exchange/Cif.h"

using namespace quill;

namespace {

// The directory comes from QUILL_CIF_BENCH_DIR or the default. mkdir's result is ignored, so a
// directory that already exists is reused.
std::string dir() {
  const char* d = std::getenv("QUILL_CIF_BENCH_DIR");
  std::string s = d ? d : "/tmp/quill-cif-bench";
  ::mkdir(s.c_str(), 0777);
  return s;
}

void names(LayerTable& l) {
  // Entry 0 stays unused so that n[i] lines up with layer numbers 1 to 10; the active area is
  // named separately.
  const char* n[] = {"", "COP", "CWN", "CSP", "CSN", "CCO", "CP2", "CPG", "CMF", "CVA", "CMS"};
  for (int i = 1; i <= 10; ++i) l[i].cifName = n[i];
  l[kAarea].cifName = "CAA";
}

// 260000 boxes, 40000 of them diffusion: 300000 polygons with the active area
void fillFlat(LayoutDatabase& db) {
  const int layers[] = {kMetal, kPoly, kMetal2, kContact, kNwell, kVia};
  // Boxes lie on a grid of 500 per row, 12 units apart, and are 4 to 8 wide and 4 to 6 high. For i
  // = 40001: x = 12, y = 960, the layer is layers[5] = kVia, and the box runs (12,960)-(17,966).
  // Every i below 40000 alternates between n and p diffusion.
  for (int i = 0; i < 260000; ++i) {
    const int x = (i % 500) * 12, y = (i / 500) * 12;
    const int layer = i < 40000 ? (i % 2 ? kDiffn : kDiffp) : layers[i % 6];
    db.addBox(x, y, x + 4 + (i % 5), y + 4 + (i % 3), layer);
  }
}

// Each read iteration builds a new Ctx, so every read starts from an empty database and boxes
// never accumulate across iterations.
struct Ctx {
  LayoutDatabase db;
  TechnologyRules tech;
  SilentStatus status;
  FakeClock clock;
  Ctx() {
    tech.lambda = 0.125;
    names(db.layers);
  }
};

std::string flatFile() {
  // The static path makes the flat file get written once per process; later calls reuse it.
  static std::string path;
  if (path.empty()) {
    Ctx c;
    fillFlat(c.db);
    CifWriteOptions o;
    o.fileName = dir() + "/flat.cif";
    writeCif(c.db, c.tech, o, c.status, c.clock);
    path = o.fileName;
  }
  return path;
}

void BM_WriteFlat(benchmark::State& state) {
  Ctx c;
  fillFlat(c.db);
  CifWriteOptions o;
  o.fileName = dir() + "/written.cif";
  int polygons = 0;
  for (auto _ : state) polygons = writeCif(c.db, c.tech, o, c.status, c.clock).polygons;
  // The counter reports the polygon count from the last write.
  state.counters["polygons"] = polygons;
}
BENCHMARK(BM_WriteFlat)->Unit(benchmark::kMillisecond);

void BM_ReadFlat(benchmark::State& state) {
  const std::string f = flatFile();
  int boxes = 0;
  for (auto _ : state) {
    Ctx c;
    boxes = readCif(c.db, c.tech, f, CifReadOptions{}, c.status, c.clock).boxes;
  }
  state.counters["boxes"] = boxes;
}
BENCHMARK(BM_ReadFlat)->Unit(benchmark::kMillisecond);

// a 300-box cell called 1000 times in all eight orientations
std::string hierarchyFile() {
  const std::string path = dir() + "/hier.cif";
  std::ofstream out(path, std::ios::binary);
  out << "DS 1 1 10;\nL CMF;\n";
  // Cell 1 holds 300 boxes of 500 by 250 on layer CMF, 20 per row at a pitch of 1000.
  for (int i = 0; i < 300; ++i)
    out << "B 500 250 " << (i % 20) * 1000 + 250 << ' ' << (i / 20) * 1000 + 125 << ";\n";
  out << "DF;\nDS 2 1 10;\n";
  // Index i % 8 walks through the eight orientations: none, three rotations, and the mirror
  // combined with each of them.
  const char* orient[] = {"", " R 0 1", " R -1 0", " R 0 -1", " MX", " MX R 0 1", " MX R -1 0", " MX R 0 -1"};
  // Cell 2 places cell 1 1000 times, 40 per row, 50000 apart.
  for (int i = 0; i < 1000; ++i)
    out << "C 1" << orient[i % 8] << " T " << (i % 40) * 50000 << ' ' << (i / 40) * 50000 << ";\n";
  out << "DF;\nC 2;\nE\n";
  return path;
}

void BM_ReadHierarchy(benchmark::State& state) {
  const std::string f = hierarchyFile();
  int boxes = 0;
  for (auto _ : state) {
    Ctx c;
    boxes = readCif(c.db, c.tech, f, CifReadOptions{}, c.status, c.clock).boxes;
  }
  state.counters["boxes"] = boxes;
}
BENCHMARK(BM_ReadHierarchy)->Unit(benchmark::kMillisecond);

// 100000 diffusion boxes written with their active area, read with and
// without the active-area pass
std::string diffusionFile() {
  static std::string path;
  if (path.empty()) {
    Ctx c;
    for (int i = 0; i < 100000; ++i) {
      const int x = (i % 400) * 10, y = (i / 400) * 10;
      c.db.addBox(x, y, x + 6, y + 6, i % 3 ? kDiffn : kDiffp);
    }
    CifWriteOptions o;
    o.fileName = dir() + "/diff.cif";
    writeCif(c.db, c.tech, o, c.status, c.clock);
    path = o.fileName;
  }
  return path;
}

void BM_ReadDiffusion(benchmark::State& state) {
  const std::string f = diffusionFile();
  CifReadOptions o;
  // Arg(0) reads without the active-area pass and Arg(1) reads with it.
  o.handleActiveArea = state.range(0) != 0;
  int boxes = 0;
  for (auto _ : state) {
    Ctx c;
    boxes = readCif(c.db, c.tech, f, o, c.status, c.clock).boxes;
  }
  state.counters["boxes"] = boxes;
}
BENCHMARK(BM_ReadDiffusion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ten levels of ten calls over ten boxes: 10^11 boxes, refused
void BM_RefuseHuge(benchmark::State& state) {
  std::string cif = "DS 1; L CMF;";
  for (int i = 0; i < 10; ++i) cif += " B 10 10 " + std::to_string(i * 20) + " 0;";
  cif += " DF;";
  // Each level calls the level below ten times, so cell 11 expands to 10 × 10^10 = 10^11 boxes.
  // The reader must report tooLarge instead of expanding them.
  for (int lvl = 2; lvl <= 11; ++lvl) {
    cif += " DS " + std::to_string(lvl) + ";";
    for (int i = 0; i < 10; ++i) cif += " C " + std::to_string(lvl - 1) + " T 0 " + std::to_string(i * 10) + ";";
    cif += " DF;";
  }
  cif += " C 11;";
  bool refused = false;
  for (auto _ : state) {
    Ctx c;
    refused = readCifText(c.db, c.tech, cif, CifReadOptions{}, c.status, c.clock).tooLarge;
  }
  // The counter is 1 when the last read refused the file and 0 otherwise.
  state.counters["refused"] = refused;
}
BENCHMARK(BM_RefuseHuge)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
