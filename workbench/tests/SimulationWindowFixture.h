// The simulation window over a bundled layout, driven by the frame's
// controller on a drawing in memory, with the Level 1 model; the palette's
// hide and show calls are recorded.
#pragma once
#include <string>
#include <vector>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "platform/MemorySurface.h"
#include "testing/DataFiles.h"
#include "workbench/ui/SimulationWindows.h"

namespace quill::testing {

// Members are built in declaration order: ctx from the services above it, view and f from ctx, and
// sim last from f and view. Copying is deleted because the palette lambdas capture this, and a
// copy would record into the original's vector.
struct SimulationWindowFixture {
  SilentStatus status;
  FakeDialogs dialogs;
  DebugLog debug;
  SystemClock clock;
  DefaultRandom random;
  AppContext ctx{Services{status, dialogs, debug, clock, random}};
  MemorySurface layout{800, 600};
  LayoutView view{ctx.db, ctx.tech, status, clock};
  LayoutViewFrame link{view};
  FrameWindow window;
  struct NoHelp : HelpOpener {
    bool open(const std::string&) override { return false; }
  } help;
  FrameController f{ctx, link, window, help};
  ExtractionOptions options;
  ExtractedCircuit circuit;
  FrameSimulation sim{f, view, options, circuit, nullptr};
  std::vector<std::string> palette;

  // The layout name is resolved through dataFile, so any bundled layout can stand in for the
  // inverter.
  explicit SimulationWindowFixture(const char* file = "inverter.msk") {
    view.setSurface(&layout);
    loadRuleFile(ctx.tech, ctx.db.layers, dataFile("default.rul"), status, debug);
    openLayout(ctx, dataFile(file));
    // Set before any simulation, so every test starts from Level 1.
    sim.options().model = MosModelLevel::Level1;
    sim.hidePalette = [this] { palette.push_back("hide"); };
    sim.showPalette = [this] { palette.push_back("show"); };
    // Gives the window a fixed size, so drawing and hit positions are the same on every run.
    sim.FormSimul()->resize(900, 560);
  }
  SimulationWindowFixture(const SimulationWindowFixture&) = delete;
  SimulationWindowFixture& operator=(const SimulationWindowFixture&) = delete;
  TFormSimul& form() { return *sim.FormSimul(); }
};

}  // namespace quill::testing
