// GDSII writer and reader over 300000 boxes, whole commands' work: the
// stream built and written through the safe writer, the file read and
// flattened into the layout. The file is left in QUILL_GDS_BENCH_DIR
// (default /tmp/quill-gds-bench) for bench/gds_vs_klayout.sh, which times
// KLayout on it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "core/LayoutDatabase.h"
#include "core/TextFile.h"
#include "exchange/Gds.h"

using namespace quill;

namespace {

std::string dir() {
  const char* d = std::getenv("QUILL_GDS_BENCH_DIR");
  std::string s = d ? d : "/tmp/quill-gds-bench";
  ::mkdir(s.c_str(), 0777);
  return s;
}

void fill(LayoutDatabase& db) {
  const int layers[] = {kMetal, kPoly, kMetal2, kContact, kNwell, kVia, kDiffn, kDiffp};
  for (int i = 0; i < kMaxBoxes; ++i) {
    const int x = (i % 500) * 12, y = (i / 500) * 12;
    db.addBox(x, y, x + 4 + (i % 5), y + 4 + (i % 3), layers[i % 8]);
  }
}

// as gds-out does it
bool writeFile(const LayoutDatabase& db, const std::string& path, int& boxes) {
  SafeFileWriter f;
  if (!f.open(path)) return false;
  GdsWriteResult r;
  writeGdsStream(db, 0.125, GdsLayerMap::defaults(), GdsWriteOptions{}, r, [&f](std::string_view s) { f.write(s); });
  boxes = r.boxes;
  return f.commit();
}

void BM_WriteGds(benchmark::State& state) {
  LayoutDatabase db;
  fill(db);
  int boxes = 0;
  for (auto _ : state)
    if (!writeFile(db, dir() + "/written.gds", boxes)) state.SkipWithError("not written");
  state.counters["boxes"] = boxes;
}
BENCHMARK(BM_WriteGds)->Unit(benchmark::kMillisecond);

void BM_ReadGds(benchmark::State& state) {
  const std::string path = dir() + "/flat.gds";
  {
    LayoutDatabase db;
    fill(db);
    int boxes = 0;
    writeFile(db, path, boxes);
  }
  auto db = std::make_unique<LayoutDatabase>();
  int boxes = 0;
  for (auto _ : state) {
    db->clear();
    boxes = readGdsFile(path, *db, 0.125, GdsLayerMap::defaults(), GdsReadOptions{}).boxes;
  }
  state.counters["boxes"] = boxes;
}
BENCHMARK(BM_ReadGds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
