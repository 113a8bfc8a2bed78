/*
 * Runs the parametric sweep piece by piece and whole. A SweepRange turns From, To and Step into a
 * run count and computed values, and each measure code turns one simulation's results into a point
 * and a table line. ParametricCurves keeps the present curve with up to two memorised ones, and
 * TemperatureCoefficient and DrawGrid read those results. The Layout helper loads the rule file,
 * opens a bundled layout, can edit its database, extracts it at Level 1, then builds jobs and runs
 * a fresh ParametricSweep over that circuit. Full sweeps must give the same series on one and two
 * threads, keep only runs recorded in order when stopped, and draw each Monte Carlo corner from
 * the seed plus the run's value.
 */
#include "sim/Parametric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "platform/MemorySurface.h"
#include "platform/Random.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "verify/Extract.h"

using namespace quill;

namespace {

// a bundled layout, extracted for Level 1
struct Layout {
  quill::testing::TestContext t;
  ExtractionOptions options;
  ExtractedCircuit circuit;
  // The rule file is loaded before the layout is opened so its layers exist, and the optional edit
  // runs before extraction so the circuit includes the added capacitor or box. A failed extraction
  // is only an EXPECT, so later checks still run and report.
  explicit Layout(const std::string& name, void (*edit)(LayoutDatabase&) = nullptr) {
    const std::string data = quill::testing::dataDir();
    loadRuleFile(t.ctx.tech, t.ctx.db.layers, data + "/default.rul", t.status, t.debug);
    openLayout(t.ctx, data + "/" + name);
    if (edit) edit(t.ctx.db);
    options.model = MosModelLevel::Level1;
    const ExtractResult r = extractCircuit(t.ctx.db, t.ctx.tech, options, circuit, t.ctx.services);
    EXPECT_TRUE(r.ok()) << r.message;
  }
  // Linear search over node indices 0 through highestNode inclusive; the first node with that name
  // wins, and -1 means no match.
  int node(const std::string& name) const {
    for (int i = 0; i <= circuit.highestNode(); ++i)
      if (circuit.nodes[static_cast<std::size_t>(i)].name == name) return i;
    return -1;
  }
  // The stop node is also the varied node unless the test overrides it, and an empty start name
  // gives -1 (no delay start). A 4 ns run at 2 ps steps is 2000 steps. prepareParametricSettings
  // is called last so it sees every field set above.
  ParametricJob job(SweepKind kind, int code, SweepRange range, const std::string& stop, const std::string& start) {
    ParametricJob j;
    j.kind = kind;
    j.code = code;
    j.range = range;
    j.level = MosModelLevel::Level1;
    j.stopNode = node(stop);
    j.startNode = start.empty() ? -1 : node(start);
    j.varyNode = j.stopNode;
    j.settings.tsim = 4e-9;
    j.settings.dt = 2e-12;
    prepareParametricSettings(j, t.ctx.db, t.ctx.tech.vdd);
    return j;
  }
  // Each call builds a new ParametricSweep over the same database, technology and circuit; the
  // hooks default to none.
  ParametricReport run(const ParametricJob& j, ParametricCurves& curves, const ParametricHooks& hooks = {}) {
    return ParametricSweep(t.ctx.db, t.ctx.tech, circuit).run(j, curves, hooks);
  }
};

// Fixed results with a rise but no fall, each quantity distinct so every measure code's value can
// be told apart; the 0.1234 ns rise shows as 0.123 with three decimals.
SimulationResults someResults() {
  SimulationResults r;
  r.hasRise = true;
  r.riseDelay = 0.1234e-9;
  r.hasFall = false;
  r.frequency = 2.5e9;
  r.powerMw = 1.5;
  r.maxV = 2.75;
  r.minV = -0.125;
  r.finalStopVoltage = 4.5;
  r.maxIdd = 0.0025;
  r.resistorPowerMw = 0.3;
  return r;
}

}  // namespace

// Each value is From + i × Step, not a running sum. 0..0.3 by 0.1 gives four runs ending at 3 ×
// 0.1 = 0.30000000000000004, and -40..120 by 50 gives -40, 10, 60, 110 (130 would pass To).
TEST(Parametric, SweepValuesAreComputedNotAccumulated) {
  struct Case {
    double from, to, step;
    long count;
    double last;
  } cases[] = {
      {0, 0.3, 0.1, 4, 0.30000000000000004},  // repeated addition would stop at 0.2
      {-40, 120, 20, 9, 120},
      {-40, 120, 50, 4, 110},
      {0, 100, 10, 11, 100},
      {5, 5, 1, 1, 5},
      {5, 4, 1, 0, 0},  // From above To: no run
      {0, 1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    const SweepRange r{c.from, c.to, c.step};
    EXPECT_EQ(r.count(), c.count) << c.from << ".." << c.to << " by " << c.step;
    // The last value is checked only when there is at least one run; a zero count has no value to
    // read.
    if (c.count > 0) EXPECT_DOUBLE_EQ(r.value(c.count - 1), c.last);
  }
  // A zero step with From at or below To never ends and reports -1 runs; with From above To it
  // runs zero times.
  EXPECT_TRUE((SweepRange{1, 2, 0}).endless());
  EXPECT_EQ((SweepRange{1, 2, 0}).count(), -1);
  EXPECT_EQ((SweepRange{3, 2, 0}).count(), 0);
}

// Every line starts with the swept value at three decimals ("2.000"), then the measured quantity;
// code 3 shows both extremes and code 4 shows the rise with the fall as n.a.
TEST(Parametric, EachCodeRecordsItsValueAndLine) {
  const SimulationResults r = someResults();
  struct Case {
    int code;
    bool measured;
    double y;
    const char* line;
  } cases[] = {
      {4, true, 0.1234, "2.000 0.123  n.a."},
      {5, false, 0, "2.000 n.a."},  // no fall measured: not the previous run's, not a sentinel
      {1, true, 2.5, "2.000 2.500"},
      {2, true, 1.5, "2.000 1.500"},
      {3, true, 2.75, "2.000 2.750 -0.125"},
      {7, true, 4.5, "2.000 4.500"},
      {8, true, 2.5, "2.000 2.500"},
      {9, true, 20, "2.000 20.000"},
  };
  for (const Case& c : cases) {
    // The same results and swept value 2 go through every code, so only the code changes the
    // point.
    const ParametricPoint p = measurePoint(c.code, 2, r, 1.0, true, true);
    EXPECT_EQ(p.measured, c.measured) << c.code;
    if (c.measured) EXPECT_NEAR(p.y, c.y, 1e-12) << c.code;
    EXPECT_EQ(p.line, c.line) << c.code;
  }
  // cleared results measure nothing: no frequency, the extremes at their sentinels, no resistor
  const SimulationResults none;
  for (int code : {1, 3, 4, 9}) EXPECT_EQ(measurePoint(code, 2, none, 1, true, false).line, "2.000 n.a.") << code;
  EXPECT_EQ(tableHeaderLine(SweepKind::Temperature, 4, ""), "t\xB0   tr(ns)");
  EXPECT_EQ(tableHeaderLine(SweepKind::Voltage, 7, "in"), "in(V)   Final voltage");
  EXPECT_EQ(tableHeaderLine(SweepKind::MonteCarlo, 1, ""), "MonteCarlo   freq(GHz)");
  // List entries and measure codes do not map one to one: code 9 is entry 7 and entry 4 is code 3,
  // while 0 maps to 0.
  EXPECT_EQ(entryOfMeasureCode(0), 0);
  EXPECT_EQ(entryOfMeasureCode(9), 7);
  EXPECT_EQ(measureCodeOfEntry(4), 3);
  // Delay entries name the start and stop nodes; without the needed node names the entry becomes a
  // bracketed n.a. text.
  const auto texts = measureListTexts("in", "out");
  EXPECT_EQ(texts[0], "Rise delay from in to out");
  EXPECT_EQ(measureListTexts("", "out")[1], "<Fall delay n.a>");
  EXPECT_EQ(measureListTexts("", "")[5], "<Final voltage n.a>");
}

// After three analyses and two memorise calls, curve 0 is the present one (base 30), curve 1 the
// previous (20) and curve 2 the oldest (10), so point 1 reads 31, 21 and 11, and labels move with
// their curves.
TEST(Parametric, MemoriseKeepsTwoEarlierCurvesAndDropsTheOldest) {
  ParametricCurves c;
  // begin starts a new present curve, and each analysis records x = 0, 1, 2 with y, y + 1, y + 2
  // and labels curve 0.
  auto analysis = [&](double y, const char* label) {
    c.begin();
    for (int i = 0; i < 3; ++i) c.record(i, y + i);
    c.label(0) = label;
  };
  analysis(10, "a");
  c.memorise();
  analysis(20, "b");
  c.memorise();
  analysis(30, "c");
  ASSERT_EQ(c.curves(), 3);
  EXPECT_EQ(c.point(1).y[0], 31);
  EXPECT_EQ(c.point(1).y[1], 21);
  EXPECT_EQ(c.point(1).y[2], 11);
  EXPECT_EQ(c.label(2), "a");
  c.memorise();  // the oldest goes
  EXPECT_EQ(c.curves(), 3);
  EXPECT_EQ(c.point(1).y[2], 21);
  EXPECT_EQ(c.label(2), "b");
  c.clear();
  // clear leaves one empty curve, not zero curves.
  EXPECT_EQ(c.curves(), 1);
  EXPECT_EQ(c.count(), 0);
}

// The coefficient is taken over the temperatures passed to add. Worked: -40 to 60 is a span of
// 100, and 1.8 - 2.0 = -0.2 V, so -200 mV / 100 = -2.0 mV per degree.
TEST(Parametric, TemperatureCoefficientUsesTheRunsOwnTemperatures) {
  TemperatureCoefficient tc;
  tc.add(-40, 2.0);
  EXPECT_FALSE(tc.valid());  // one run: no line
  tc.add(10, 1.9);
  tc.add(60, 1.8);
  ASSERT_TRUE(tc.valid());
  EXPECT_NEAR(tc.value(), -2.0, 1e-12);  // (1.8 - 2.0) * 1000 / (60 - -40)
  EXPECT_EQ(tc.line(), "(temp. coef TC=-2.0 mV/\xB0" "C");
  TemperatureCoefficient same;
  same.add(25, 1);
  same.add(25, 2);  // step 0: no division by zero
  EXPECT_FALSE(same.valid());
}

// The NaN at x = 50 stands for a point that was not measured; memorise keeps a copy of the present
// curve, which stays to be drawn over it.
TEST(Parametric, GridDrawsMemorisedCurvesAndSkipsUnmeasuredPoints) {
  MemorySurface s(400, 300);
  ParametricCurves c;
  c.begin();
  c.record(0, 0.5);
  c.record(50, std::nan(""));
  c.record(100, 0.5);
  c.memorise();
  ParametricView v;
  v.kind = SweepKind::Capacitance;
  v.range = {0, 100, 10};
  v.code = 4;
  DrawGrid(s, v, c);
  // The X axis maps From = 0 to column 40 and To = 100 to column 370; the value 0.5 lies 115 rows
  // above row 260.
  const PlotAxes a = parametricAxes(400, 300, v);
  EXPECT_EQ(a.column(0), 40);
  EXPECT_EQ(a.column(100), 370);
  const int r = a.row(0.5);
  EXPECT_EQ(r, 260 - 115);
  EXPECT_EQ(s.pixel(40, r), rgb(255, 0, 0));  // the square around a point
  // the memorised curve is drawn first in blue... and the present one over it in red;
  // the point not measured is not drawn: nothing at its column on the curve's row
  EXPECT_NE(s.pixel(a.column(50), r), rgb(255, 0, 0));
  // an X span of 0 is widened instead of dividing by 0
  v.kind = SweepKind::Temperature;
  // From equal to To is widened by one unit each side, 25 to 24..26, and drawing with that range
  // must still succeed.
  v.range = {25, 25, 1};
  const PlotAxes b = parametricAxes(400, 300, v);
  EXPECT_EQ(b.xmin, 24);
  EXPECT_EQ(b.xmax, 26);
  DrawGrid(s, v, c);
}

// Range 50..100 by 50 gives two points at 50 and 100; code 5 is the fall delay, in ns, which names
// both the table header and the curve label.
TEST(Parametric, TheFirstCapacitancePointSeesItsValue) {
  // 50 fF added by the sweep equals a 0.05 pF capacitor symbol on the node
  Layout plain("inverter.msk");
  ParametricCurves curves;
  const ParametricReport rep =
      plain.run(plain.job(SweepKind::Capacitance, 5, {50, 100, 50}, "out", "in"), curves);
  ASSERT_EQ(rep.points.size(), 2u) << rep.message;
  // The same inverter with a capacitor symbol valued "0.05" added to the database before
  // extraction, simulated once directly for comparison.
  Layout withCap("inverter.msk", [](LayoutDatabase& db) { db.addRlc(15, 30, 25, 30, kRlcCapacitor, "0.05", 1); });
  SimulationEngine e(withCap.t.ctx.db, withCap.t.ctx.tech, withCap.circuit, withCap.t.ctx.services);
  e.models.level = MosModelLevel::Level1;
  // A job with an empty range is built only to get the same prepared settings (4 ns, 2 ps) as the
  // sweep.
  e.settings = plain.job(SweepKind::Capacitance, 5, {}, "out", "in").settings;
  e.startNode = withCap.node("in");
  e.stopNode = e.frequencyNode = withCap.node("out");
  ASSERT_TRUE(e.ResetSimulation());
  ASSERT_TRUE(e.runTransient());
  ASSERT_TRUE(e.results.hasFall);
  // The sweep reports the fall in ns, so the direct run's delay in seconds is scaled by 1e9 before
  // comparing.
  EXPECT_NEAR(rep.points[0].fall, e.results.fallDelay * 1e9, 1e-9);
  EXPECT_GT(rep.points[1].fall, rep.points[0].fall + 0.01);  // more load, later
  EXPECT_EQ(rep.table[0], "Capa   tf(ns)");
  EXPECT_EQ(curves.label(0), "tf(ns)");
}

TEST(Parametric, SeriesAreTheSameOnOneAndTwoThreads) {
  Layout ring("ring5.msk");
  // Node 2 of the extracted ring is the stop node; the assert fails the test if the ring has fewer
  // nodes.
  const int out = ring.circuit.highestNode() >= 2 ? 2 : -1;
  ASSERT_GE(out, 2);
  const std::string stop = ring.circuit.nodes[static_cast<std::size_t>(out)].name;
  for (SweepKind kind : {SweepKind::Temperature, SweepKind::MonteCarlo}) {
    // Temperature -40..120 by 40 and Monte Carlo 1..5 by 1 both give five runs; the fixed seed
    // makes both thread counts draw the same corners.
    ParametricJob j = ring.job(kind, 1, kind == SweepKind::Temperature ? SweepRange{-40, 120, 40} : SweepRange{1, 5, 1},
                               stop, "");
    j.seed = 7;
    std::vector<std::vector<std::string>> tables;
    std::vector<std::vector<double>> corners;
    for (int jobs : {1, 2}) {
      j.jobs = jobs;
      ParametricCurves curves;
      const ParametricReport rep = ring.run(j, curves);
      ASSERT_EQ(rep.end, ParametricReport::End::Completed) << rep.message;
      tables.push_back(rep.table);
      std::vector<double> cs;
      // Corner and value are stored in pairs per point, so run i's corner sits at index 2(i - 1).
      for (const ParametricPoint& p : rep.points) {
        cs.push_back(p.corner);
        cs.push_back(p.y);
      }
      corners.push_back(cs);
    }
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(corners[0], corners[1]);  // bit for bit
    // One header line plus five rows, and temperature sweeps add the coefficient line.
    ASSERT_EQ(tables[0].size(), 1u + 5u + (kind == SweepKind::Temperature ? 1u : 0u));
    if (kind == SweepKind::MonteCarlo) {
      // run i draws its corner from seed + i
      for (int i = 1; i <= 5; ++i) {
        // A fresh model context and generator seeded with 7 + i must reproduce the corner the
        // sweep used for run i.
        MosModelContext m(ring.t.ctx.tech);
        DefaultRandom r;
        m.setCorner(Corner::MonteCarlo, r, 7 + static_cast<std::uint64_t>(i));
        EXPECT_EQ(corners[0][static_cast<std::size_t>(2 * (i - 1))], m.CornerFactor) << i;
      }
    }
  }
}

TEST(Parametric, AStopKeepsOnlyTheRunsRecordedInOrder) {
  Layout ring("ring5.msk");
  const std::string stop = ring.circuit.nodes[2].name;
  ParametricJob j = ring.job(SweepKind::Temperature, 7, {-40, 120, 50}, stop, "");
  j.jobs = 2;
  ParametricCurves curves;
  ParametricHooks hooks;
  // The hook gets the index of each recorded point and returns whether to go on: index 0 continues
  // and index 1 stops, so exactly two points remain even with two threads.
  hooks.recorded = [](long k, const ParametricPoint&) { return k < 1; };  // stop after the second point
  const ParametricReport rep = ring.run(j, curves, hooks);
  EXPECT_EQ(rep.end, ParametricReport::End::Stopped);
  ASSERT_EQ(rep.points.size(), 2u);
  EXPECT_EQ(curves.count(), 2);
  EXPECT_EQ(rep.points[1].x, 10);
  // the coefficient of a stopped sweep: over the temperatures that ran, not To - From
  ASSERT_EQ(rep.table.size(), 4u);
  const double tc = (rep.points[1].finalStop - rep.points[0].finalStop) * 1000 / 50;
  EXPECT_EQ(rep.table.back(), "(temp. coef TC=" + F(tc, 3, 1) + " mV/\xB0" "C");
  // a stop requested from outside drops what is in flight
  ParametricHooks now;
  // A stop already requested before the first run leaves no points and only the header line.
  now.stopRequested = [] { return true; };
  const ParametricReport none = ring.run(j, curves, now);
  EXPECT_EQ(none.points.size(), 0u);
  EXPECT_EQ(none.table.size(), 1u);
}

TEST(Parametric, VoltageSweepDrivesTheNodeAndWellsAreAskedOnce) {
  Layout inv("inverter.msk");
  // 0..VDD by VDD gives two runs, the input at 0 V and at VDD.
  ParametricJob j = inv.job(SweepKind::Voltage, 7, {0, inv.t.ctx.tech.vdd, inv.t.ctx.tech.vdd}, "out", "");
  j.varyNode = inv.node("in");
  ParametricCurves curves;
  // The extra "in" argument is the name shown in the header "in(V)".
  const ParametricReport rep = ParametricSweep(inv.t.ctx.db, inv.t.ctx.tech, inv.circuit).run(j, curves, {}, "in");
  ASSERT_EQ(rep.points.size(), 2u) << rep.message;
  EXPECT_EQ(rep.table[0], "in(V)   Final voltage");
  const double vdd = inv.t.ctx.tech.vdd;
  EXPECT_GT(rep.points[0].y, 0.9 * vdd);  // input low: output high
  EXPECT_LT(rep.points[1].y, 0.1 * vdd);
  // no node to vary: no run
  j.varyNode = -1;
  // A voltage sweep with no node to vary is refused rather than run.
  EXPECT_EQ(inv.run(j, curves).end, ParametricReport::End::Refused);

  // a floating well: asked once, and a cancel ends the sweep with no point
  Layout floating("inverter.msk", [](LayoutDatabase& db) { db.addBox(200, 200, 240, 240, kNwell); });
  struct Count : WellDialog {
    int asked = 0;
    WellAnswer a;
    // The comma operator counts the question, then returns the preset answer.
    WellAnswer ask(int, const std::string&) override { return ++asked, a; }
  } wells;
  wells.a = WellAnswer::Cancel;
  ParametricHooks hooks;
  hooks.wells = &wells;
  // 0..40 by 20 is three runs; the question comes once per sweep, not per run, and the answer
  // applies to all three.
  ParametricJob f = floating.job(SweepKind::Temperature, 7, {0, 40, 20}, "out", "");
  const ParametricReport cancelled = floating.run(f, curves, hooks);
  EXPECT_EQ(cancelled.end, ParametricReport::End::Cancelled);
  EXPECT_EQ(cancelled.points.size(), 0u);
  EXPECT_EQ(wells.asked, 1);
  wells.a = WellAnswer::Run;
  wells.asked = 0;
  EXPECT_EQ(floating.run(f, curves, hooks).points.size(), 3u);
  EXPECT_EQ(wells.asked, 1);
}

// A hand-built circuit: one node "x" at index 2 with a small capacitance and a 1 kΩ resistor
// between nodes 1 and 2.
TEST(Parametric, AMonteCarloResetScalesTheEnginesResistorsNotTheLayouts) {
  quill::testing::TestContext t;
  t.ctx.tech.vdd = 2.5;
  ExtractedCircuit c;
  c.addNode("x");
  c.nodes[2].capacitance = 1e-15;
  c.buildDeviceLists();
  const int r = t.ctx.db.addRlc(0, 0, 5, 0, kRlcResistor, "1k", 1);
  t.ctx.db.rlc(r).value = 1000;
  t.ctx.db.rlc(r).node1 = 1;
  t.ctx.db.rlc(r).node2 = 2;
  // The engine's own generator is passed in through Services, so the corner it draws can be
  // reproduced with a fresh generator and the same seed.
  DefaultRandom own;  // the corner is drawn from the engine's generator
  Services sv{t.status, t.dialogs, t.debug, t.clock, own};
  SimulationEngine e(t.ctx.db, t.ctx.tech, c, sv);
  ASSERT_TRUE(e.ResetSimulation());
  const double typical = e.ResistorCurrent(0);
  // Worked: 2.5 V across 1000 Ω is 2.5 mA before any corner is applied.
  EXPECT_DOUBLE_EQ(typical, 2.5 / 1000);
  e.settings.monteCarlo = true;
  e.settings.cornerSeed = 11;
  ASSERT_TRUE(e.ResetSimulation());
  MosModelContext m(t.ctx.tech);
  DefaultRandom random;
  m.setCorner(Corner::MonteCarlo, random, 11);
  ASSERT_NE(m.CornerFactor, 1.0);
  EXPECT_EQ(e.models.CornerFactor, m.CornerFactor);
  // The corner factor multiplies the engine's copy of the resistance: 2.5 V / (1000 × factor); the
  // database entry keeps 1000 and its scaledValue stays 0.
  EXPECT_DOUBLE_EQ(e.ResistorCurrent(0), 2.5 / (1000 * m.CornerFactor));
  EXPECT_EQ(t.ctx.db.rlc(r).value, 1000);  // the layout keeps its value
  EXPECT_EQ(t.ctx.db.rlc(r).scaledValue, 0);
}
