// Process views at 1600 x 1000: the cross-section along a cut through a
// 300000-box die (the inverter cell tiled, as the view benchmark builds it),
// at ordinary and at atom scale; the 3D cell grid of that die; and the 3D
// picture of a region of 199 x 199 cells (33 x 33 cells of six layers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "platform/MemorySurface.h"
#include "process/CrossSection.h"
#include "process/ProcessSteps.h"

#ifdef QUILL_BENCH_QT
#include <QGuiApplication>

#include "platform/ui/QtSurface.h"
#endif

using namespace quill;

namespace {

// Every surface is made at this size, and the same width and height are passed to
// CrossSection::compute.
constexpr int kW = 1600, kH = 1000;

// The service objects are declared before ctx because ctx is built from references to them, and
// members are initialised in declaration order; the constructor then loads default.rul into the
// technology and layer table.
struct Context {
  SilentStatus status;
  FakeDialogs dialogs;
  DebugLog debug;
  FakeClock clock;
  FakeRandom random;
  AppContext ctx{Services{status, dialogs, debug, clock, random}};
  Context() { loadRuleFile(ctx.tech, ctx.db.layers, std::string(QUILL_DATA) + "/default.rul", status, debug); }
};

// With QUILL_BENCH_QT, the static pointer creates the QGuiApplication on the first call only and
// keeps it for the rest of the program; otherwise the function returns an in-memory surface of the
// same size.
std::unique_ptr<Surface> makeSurface() {
#ifdef QUILL_BENCH_QT
  static int argc = 1;
  static char name[] = "bench_process";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  return std::make_unique<QtSurface>(kW, kH);
#else
  return std::make_unique<MemorySurface>(kW, kH);
#endif
}

// The 300000-box die.
struct Die : Context {
  Rect extent{};
  CrossSectionCut cut;
  Die() {
    ReadOptions opt;
    opt.repairScan = false;
    openLayout(ctx, std::string(QUILL_DATA) + "/inverter.msk", opt);
    LayoutDatabase& db = ctx.db;
    std::vector<LayoutBox> cell;
    // Box indices run from 1 to boxCount inclusive; the cell is copied out before clear empties
    // the database.
    for (int i = 1; i <= db.boxCount(); ++i) cell.push_back(db.box(i));
    db.clear();
    // Each tile holds the inverter's boxes plus the six added below; tiles rounds up, so with 44
    // cell boxes perTile is 50, and a limit of 300000 gives 6000 tiles.
    const int perTile = static_cast<int>(cell.size()) + 6;
    const int tiles = (kMaxBoxes + perTile - 1) / perTile;
    // Rows are chosen so that the die is about 1.6 times wider than tall: for 6000 tiles,
    // sqrt(6000*26*60/1.6) is about 2419, which divided by 60 gives 40, so ny = 41 and nx = 147.
    const int ny = 1 + static_cast<int>(std::sqrt(tiles * 26.0 * 60.0 / 1.6) / 60.0);
    const int nx = (tiles + ny - 1) / ny;
    const int px = 26, py = 60;
    LayoutDatabase::BulkAdd hold(db);
    for (int t = 0; t < tiles; ++t) {
      const int ox = (t % nx) * px, oy = (t / nx) * py;
      for (const LayoutBox& b : cell) db.addBox(ox + b.x1, oy + b.y1, ox + b.x2, oy + b.y2, b.layer);
      // The value is set only when addBox returns a nonzero index: every fourth tile gets
      // kOptionFram, and every eighth tile also gets kOptionFramDown.
      int p = db.addBox(ox + 2, oy + 2, ox + 20, oy + 18, kOption);
      if (p) db.box(p).value = (t % 4 == 0) ? kOptionFram | ((t % 8 == 0) ? kOptionFramDown : 0) : 0;
      db.addBox(ox + 1, oy + 40, ox + 8, oy + 47, kPassiv);
      db.addBox(ox - 1, oy - 1, ox + 23, oy + 58, kNitride);
      db.addBox(ox + 13, oy + 20, ox + 17, oy + 24, kMetal2);
      db.addBox(ox + 14, oy + 21, ox + 16, oy + 23, kVia2);
      db.addBox(ox + 12, oy + 30, ox + 18, oy + 36, kMetal3);
    }
    db.computeBoundingBox();
    extent = db.boundingBox();
    // across the whole die, through the transistors of one row of tiles
    const std::int32_t y = extent.y1 + (extent.y2 - extent.y1) / 2 / py * py + 14;
    cut = {extent.x1, y, extent.x2, y};
  }
};

Die& die() {
  static Die d;
  return d;
}

// The surface and the random source seeded with 1 are created once and carried across iterations;
// the counters report the state after the last compute.
void sectionBench(benchmark::State& state, const CrossSectionCut& cut, bool paint) {
  Die& d = die();
  auto surface = makeSurface();
  DefaultRandom rnd(1);
  CrossSection cs;
  for (auto _ : state) {
    cs.compute(d.ctx.db, d.ctx.tech, cut, kW, kH, {});
    if (paint) cs.paint(*surface, rnd);
    benchmark::DoNotOptimize(cs.ops().data());
  }
  state.counters["slices"] = static_cast<double>(cs.slices().size());
  state.counters["boxesOnCut"] = static_cast<double>(cs.boxes().size());
  state.counters["ops"] = static_cast<double>(cs.ops().size());
  state.counters["atomScale"] = cs.atomScale();
  state.counters["boxes"] = d.ctx.db.boxCount();
}

void BM_CrossSectionSlices300k(benchmark::State& state) { sectionBench(state, die().cut, false); }
BENCHMARK(BM_CrossSectionSlices300k)->Unit(benchmark::kMillisecond);

void BM_CrossSectionSlicesAndPaint300k(benchmark::State& state) { sectionBench(state, die().cut, true); }
BENCHMARK(BM_CrossSectionSlicesAndPaint300k)->Unit(benchmark::kMillisecond);

// two lambda over 1597 pixels: every second pixel an atom, one random number each
void BM_CrossSectionAtomScale300k(benchmark::State& state) {
  const CrossSectionCut& c = die().cut;
  // A cut only two units long at mid-die, so the same pixel width forces the atom scale.
  const std::int32_t mid = c.x1 + (c.x2 - c.x1) / 2;
  sectionBench(state, {mid, c.y1, mid + 2, c.y1}, true);
}
BENCHMARK(BM_CrossSectionAtomScale300k)->Unit(benchmark::kMillisecond);

void BM_CellGrid300k(benchmark::State& state) {
  Die& d = die();
  ProcessGrid g;
  for (auto _ : state) {
    // The grid is rebuilt over the whole die extent on every iteration, so each iteration times
    // the full load.
    g = CoupeLoadBase(d.ctx.db, d.extent);
    benchmark::DoNotOptimize(g.xCuts.data());
  }
  state.counters["wantedX"] = g.wantedX;
  state.counters["wantedY"] = g.wantedY;
  state.counters["boxes"] = d.ctx.db.boxCount();
}
BENCHMARK(BM_CellGrid300k)->Unit(benchmark::kMillisecond);

// 33 x 33 cells of six boxes sharing six x and six y edges each: 199 x 199 grid cells
struct Block : Context {
  Rect region{0, 0, 395, 395};
  Block() {
    const int layers[6] = {kNwell, kDiffn, kPoly, kContact, kMetal, kMetal2};
    for (int cy = 0; cy < 33; ++cy)
      for (int cx = 0; cx < 33; ++cx)
        for (int i = 0; i < 6; ++i) {
          // The offsets cycle through (0,1), (1,2) and (2,0) twice, so each cell's boxes have x
          // edges 0, 1, 2, 8, 9 and 10, and the same holds for y.
          const int x = 12 * cx + i % 3, y = 12 * cy + (i + 1) % 3;
          ctx.db.addBox(x, y, x + 8, y + 8, layers[i]);
        }
  }
};

void BM_Process3dPicture(benchmark::State& state) {
  static Block b;
  auto surface = makeSurface();
  ProcessGrid g;
  for (auto _ : state) {
    g = CoupeLoadBase(b.ctx.db, b.region);
    drawProcessStep(*surface, g, b.ctx.tech, b.ctx.db.layers, 99, {});
    benchmark::DoNotOptimize(surface.get());
  }
  // The grid reports cut positions, and the number of cells is one fewer in each direction.
  state.counters["cellsX"] = g.nx() - 1;
  state.counters["cellsY"] = g.ny() - 1;
  state.counters["boxes"] = b.ctx.db.boxCount();
  state.counters["complete"] = g.complete;
}
BENCHMARK(BM_Process3dPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
