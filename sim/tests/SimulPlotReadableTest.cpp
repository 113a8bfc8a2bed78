// The plot reads on its own: every mode has value ticks with their numbers,
// the time axis ends at the run's length, and no text covers another, on
// the example circuits in all five modes.
#include <gtest/gtest.h>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "platform/FakeDialogs.h"
#include "platform/MemorySurface.h"
#include "sim/SimulWindow.h"
#include "verify/Extract.h"

using namespace quill;

namespace {

// each reading a little later, so that a run pumps events
class TickingClock : public Clock {
 public:
  std::int64_t milliseconds() const override { return now_ += 5; }
  std::string shortDate() const override { return "13/12/2026"; }
  std::string longTime() const override { return "10:00:00"; }

 private:
  mutable std::int64_t now_ = 0;
};

// the eye diagram sweeps until it is stopped: the host stops it after a while
struct StoppingHost : SimulationWindowHost {
  SimulationWindow* window = nullptr;
  int pumps = 0, stopAfter = -1;
  void pumpEvents() override {
    if (++pumps == stopAfter && window) window->btnCloseClick();
  }
};

struct PlotRun {
  SilentStatus status;
  FakeDialogs dialogs;
  DebugLog debug;
  TickingClock clock;
  FakeRandom random;
  AppContext ctx{Services{status, dialogs, debug, clock, random}};
  ExtractionOptions options;
  ExtractedCircuit circuit;
  std::unique_ptr<SimulationEngine> engine;
  std::unique_ptr<SimulationWindow> window;
  MemorySurface surface{1050, 440};
  StoppingHost host;

  PlotRun(const std::string& layout, int tab) {
    const std::string data = QUILL_DATA_DIR;
    loadRuleFile(ctx.tech, ctx.db.layers, data + "/default.rul", status, debug);
    openLayout(ctx, data + "/" + layout);
    options.model = MosModelLevel::Level1;
    EXPECT_TRUE(extractCircuit(ctx.db, ctx.tech, options, circuit, ctx.services).ok());
    engine = std::make_unique<SimulationEngine>(ctx.db, ctx.tech, circuit, ctx.services);
    engine->models.level = MosModelLevel::Level1;
    window = std::make_unique<SimulationWindow>(*engine, ctx, circuit, &options);
    host.window = window.get();
    if (tab == 4) host.stopAfter = 400;
    window->setHost(&host);
    window->setSurface(&surface);
    EXPECT_TRUE(window->UpdateOptions());
    window->checkMinMax = true;       // min/max labels
    window->checkDelayAndIdd = true;  // delay, or Idd in the current mode
    window->checkGainAndIss = true;
    window->checkFreq = true;
    window->selectModeFromCommand(tab);
    window->FormActivate();
  }
  const SimulationPlot& plot() const { return window->plot(); }
};

struct Box {
  int x, y, w, h;
  std::string text;
};

// the texts written on the surface since the plot's frame was last drawn,
// with the room each takes (the surface keeps those of earlier frames too)
std::vector<Box> textBoxes(const MemorySurface& s, const SimulationPlot& p) {
  std::vector<Box> b;
  const auto& all = s.texts();
  const std::size_t n = std::min(all.size(), p.labels().size());
  for (std::size_t i = all.size() - n; i < all.size(); ++i) {
    const MemorySurface::TextCall& t = all[i];
    b.push_back({t.x, t.y, s.textWidth(t.text, t.style), SimulationPlot::kTextHeight, t.text});
  }
  return b;
}

}  // namespace

TEST(PlotAxis, TicksTakeTheFirstRoundStepFarEnoughApart) {
  struct Case {
    double low, high, perUnit, gap, step;
    std::size_t count;
  } cases[] = {
      {0, 2.5, 66.7, 16, 0.25, 11},  // a 2.5 V band of 200 rows
      {0, 3, 20, 16, 1, 4},          // a crowded band: whole volts
      {-0.5, 2.75, 40, 16, 0.5, 7},  // from below zero
      {0, 6, 166, 60, 0.5, 13},      // 6 ns over 1000 columns
      {0, 10, 100, 60, 1, 11},
      {0, 0.05, 20000, 60, 0.005, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    const AxisTicks t = axisTicks(c.low, c.high, c.perUnit, c.gap);
    EXPECT_DOUBLE_EQ(t.step, c.step);
    EXPECT_EQ(t.values.size(), c.count);
    EXPECT_GE(t.step * c.perUnit, c.gap);
  }
  // nothing to tick: an empty or reversed range, a zero scale
  EXPECT_TRUE(axisTicks(1, 1, 10, 10).values.empty());
  EXPECT_TRUE(axisTicks(2, 1, 10, 10).values.empty());
  EXPECT_TRUE(axisTicks(0, 1, 0, 10).values.empty());
}

TEST(PlotAxis, EveryModeOfEveryExampleHasTicksAndNoTextCoversAnother) {
  const char* tabs[] = {"voltage vs. time", "voltages and currents", "voltage vs. voltage", "frequency", "eye"};
  for (const char* layout : {"inverter.msk", "nand2.msk", "ring5.msk"}) {
    for (int tab = 0; tab < 5; ++tab) {
      SCOPED_TRACE(std::string(layout) + ", " + tabs[tab]);
      PlotRun r(layout, tab);
      const SimulationPlot& p = r.plot();
      EXPECT_GE(p.valueTickRows().size(), 3u) << "value ticks";
      EXPECT_GE(p.timeTickColumns().size(), 3u) << "time (or X voltage) ticks";
      // the tick marks are on the surface: left of the axis, in the grid colour
      for (int y : p.valueTickRows()) EXPECT_NE(r.surface.pixel(PlotGeometry::kLeft - 3, y), p.backgroundColour()) << y;
      const std::vector<Box> b = textBoxes(r.surface, p);
      EXPECT_GE(b.size(), 6u);
      for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = i + 1; j < b.size(); ++j) {
          const bool meet = b[i].x < b[j].x + b[j].w && b[j].x < b[i].x + b[i].w && b[i].y < b[j].y + b[j].h &&
                            b[j].y < b[i].y + b[i].h;
          EXPECT_FALSE(meet) << '"' << b[i].text << "\" at " << b[i].x << "," << b[i].y << " and \"" << b[j].text
                             << "\" at " << b[j].x << "," << b[j].y;
        }
      // every text went through the placement: the last ones are the labels
      ASSERT_EQ(b.size(), p.labels().size());
      for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].text, p.labels()[i].text);
        EXPECT_EQ(b[i].x, p.labels()[i].x);
        EXPECT_EQ(b[i].y, p.labels()[i].y);
      }
    }
  }
}

TEST(PlotAxis, TheTimeAxisEndsAtTheRunsLength) {
  struct Case {
    const char* layout;
    double end;  // the layout's simulation length in ns
  } cases[] = {{"ring5.msk", 6}, {"nand2.msk", 8}, {"inverter.msk", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    PlotRun r(c.layout, 0);
    const SimulationPlot& p = r.plot();
    ASSERT_FALSE(p.timeTickColumns().empty());
    const int right = *std::max_element(p.timeTickColumns().begin(), p.timeTickColumns().end());
    EXPECT_GE(right, r.surface.width() - 2);
    // the last number under the axis is the length, at its right end
    const Box* last = nullptr;
    for (const Box& b : textBoxes(r.surface, p))
      if (b.y > p.geometry.bottom() && (!last || b.x > last->x)) last = new Box(b);
    ASSERT_NE(last, nullptr);
    EXPECT_DOUBLE_EQ(std::stod(last->text), c.end) << last->text;
    EXPECT_GE(last->x + last->w, r.surface.width() - 2);
    delete last;
  }
}

TEST(PlotAxis, ALabelThatWouldCoverAnotherMovesDown) {
  PlotRun r("inverter.msk", 0);
  SimulationPlot& p = r.window->plot();
  p.drawFrame();
  const std::size_t before = p.labels().size();
  // the delay text and a measurement written at the same place
  p.measure(300, 100, 400, 100);
  p.measure(300, 100, 400, 100);
  ASSERT_GE(p.labels().size(), before + 2);
  const PlotLabel& a = p.labels()[before];
  const PlotLabel& b = p.labels()[before + 2];
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.x, b.x);
  EXPECT_GE(b.y, a.y + a.h);
}
