// The circuit's commands of the main window, headless: Extract circuit
// extracts the program's circuit and opens the options window, the SPICE
// command writes the netlist of what it extracted, Find Floating Nodes
// labels the nodes nothing drives; each is a long operation.
#include <gtest/gtest.h>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "platform/MemorySurface.h"
#include "workbench/CircuitCommands.h"
#include "workbench/EditorModel.h"

using namespace quill;

namespace {
struct NoHelp : HelpOpener {
  bool open(const std::string&) override { return false; }
};

struct Fixture {
  quill::testing::TestContext t;
  MemorySurface surface{400, 300};
  FrameWindow window;
  NoHelp help;
  EditorModel model{t.ctx, &surface, window, help};
  FrameController& f = model.frame();
  CircuitCommands& c = model.circuitCommands();
  void load(const std::string& layout) {
    using quill::testing::dataFile;
    ASSERT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, dataFile("default.rul"), t.status, t.debug));
    ASSERT_TRUE(openLayout(t.ctx, dataFile(layout)).opened);
  }
};
}  // namespace

TEST(CircuitCommands, ExtractFillsTheProgramsCircuitThenShowsTheOptions) {
  Fixture x;
  x.load("inverter.msk");
  int shown = 0;
  bool busyWhenShown = true;
  x.c.showOptions = [&] {
    ++shown;
    busyWhenShown = x.f.busy();
  };
  ASSERT_TRUE(x.f.enabled(Command::ExtractCircuit));
  x.f.execute(Command::ExtractCircuit);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(busyWhenShown);  // the long operation ended before the window
  EXPECT_TRUE(x.t.ctx.db.extracted);
  EXPECT_EQ(x.model.circuit().nmos.size(), 2u);  // entry 0 unused
  EXPECT_EQ(x.model.circuit().pmos.size(), 2u);
}

TEST(CircuitCommands, SpiceWritesTheNetlistOfWhatItExtracted) {
  Fixture x;
  x.load("inverter.msk");
  quill::testing::TempDir dir;
  const std::string out = dir.file("inv.cir");
  ASSERT_TRUE(x.c.spiceNetlist(out));
  const std::string text = quill::testing::readBytes(out);
  int devices = 0;
  for (std::size_t at = text.find("\nM"); at != std::string::npos; at = text.find("\nM", at + 1)) ++devices;
  EXPECT_EQ(devices, 2);
  EXPECT_FALSE(x.f.busy());
  // the menu entry writes beside the layout
  EXPECT_TRUE(x.f.enabled(Command::ConvertSpice));
}

TEST(CircuitCommands, FloatingNodesAreFoundAndLabelled) {
  Fixture x;
  x.load("inverter.msk");
  // a metal island that touches nothing
  x.t.ctx.db.addBox(400, 400, 420, 410, kMetal);
  const int labels = x.t.ctx.db.labelCount();
  const FloatingNodes found = x.c.floatingNodes();
  EXPECT_EQ(x.t.status.text(StatusMessage::Main).empty(), false);
  ASSERT_FALSE(found.nodes.empty());
  EXPECT_GE(found.labelsAdded, 1);
  EXPECT_EQ(x.t.ctx.db.labelCount(), labels + found.labelsAdded);
  EXPECT_FALSE(x.f.busy());
}

TEST(CircuitCommands, CommandsGoAwayWithTheirFeature) {
  Fixture x;
  EXPECT_TRUE(x.f.enabled(Command::FloatingNodes));
  x.model.removeFeatures();
  for (Command c : {Command::ExtractCircuit, Command::ConvertSpice, Command::FloatingNodes, Command::Drc,
                    Command::Cut})
    EXPECT_FALSE(x.f.enabled(c));
}
