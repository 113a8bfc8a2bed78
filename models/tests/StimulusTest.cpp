/*
 * Checks how StimulusSource turns a layout label into a source voltage over time. A label holds a
 * kind, a high and a low level stored as thousandths of VDD, four parameters, and an optional PWL
 * table or formula text. Each at call takes a time in seconds and the shared StimulusRun, which
 * carries the random source and the noise switches. reset(r) on a source resolves random PWL steps
 * and clears formula accumulators, while run.reset() restarts the noise sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "models/Stimulus.h"

using namespace quill;

namespace {

// kTech.vdd is 1.8 V, and the second value is the 3.3 V that a PWL high-supply step drives.
const ExpressionConstants kTech{1.8, 3.3, 1e-11};

// Levels are stored relative to kTech.vdd, so a volt value round-trips only to the nearest
// thousandth of VDD.
LayoutLabel label(int kind, double l1Volts, double l0Volts, std::array<double, 4> p = {}) {
  LayoutLabel l;
  l.kind = static_cast<std::uint8_t>(kind);
  l.level1 = voltsToLevel(l1Volts, kTech.vdd);
  l.level0 = voltsToLevel(l0Volts, kTech.vdd);
  l.param = p;
  return l;
}

// count is raised before each write, so entries fill slots from 1 and slot 0 stays unused.
LayoutLabel pwl(std::initializer_list<std::pair<double, int>> entries, double l1 = 1.8, double l0 = 0.0) {
  LayoutLabel l = label(kLabelPwl, l1, l0);
  l.pwl = std::make_unique<PwlTable>();
  for (auto [t, c] : entries) {
    ++l.pwl->count;
    l.pwl->time[static_cast<std::size_t>(l.pwl->count)] = t;
    l.pwl->code[static_cast<std::size_t>(l.pwl->count)] = static_cast<std::uint8_t>(c);
  }
  return l;
}

struct Point {
  double tNs, volts;
};

// Times are given in nanoseconds and every sampled point must be driven, not released.
void expectWave(StimulusSource& s, std::initializer_list<Point> points, StimulusRun& run) {
  for (const Point& p : points) {
    SourceValue v = s.at(p.tNs * 1e-9, run);
    EXPECT_FALSE(v.released) << p.tNs;
    EXPECT_NEAR(v.volts, p.volts, 1e-9) << "t = " << p.tNs << " ns";
  }
}

}  // namespace

TEST(Stimulus, LevelsAreThousandthsOfVdd) {
  EXPECT_EQ(voltsToLevel(0.9, 1.8), 500);
  // 2.5 / 1.8 * 1000 = 1388.9 rounds to 1389, so levels above VDD are allowed.
  EXPECT_EQ(voltsToLevel(2.5, 1.8), 1389);
  EXPECT_DOUBLE_EQ(levelToVolts(500, 1.8), 0.9);
  // no overflow, no division result that is not a number
  EXPECT_EQ(voltsToLevel(1.0, 0.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(voltsToLevel(0.0, 0.0), 0);
}

TEST(Stimulus, ClockRepeatsAndPulseHoldsItsLowLevel) {
  FakeRandom r;
  StimulusRun run(r);
  // tl = 1, tr = 0.1, th = 1, tf = 0.1 ns, levels 0 and 1.8 V
  const std::array<double, 4> p{1e-9, 1.1e-9, 2.1e-9, 2.2e-9};
  StimulusSource clock(label(kLabelClock, 1.8, 0, p), kTech);
  expectWave(clock,
             {{0.5, 0}, {1.05, 0.9}, {1.5, 1.8}, {2.15, 0.9}, {2.2 + 0.5, 0}, {2.2 + 1.05, 0.9}, {4.4 + 1.5, 1.8},
              {22 + 2.15, 0.9}},
             run);

  StimulusSource pulse(label(kLabelPulse, 1.8, 0.36, p), kTech);
  // A pulse runs once and then stays at its low level, 0.36 V here; mid-fall at 2.15 ns it reads
  // (1.8 + 0.36) / 2 = 1.08 V.
  expectWave(pulse, {{0.5, 0.36}, {1.05, 1.08}, {1.5, 1.8}, {2.15, 1.08}, {2.5, 0.36}, {100, 0.36}}, run);

  // no fall time: the fall is over, the node is at its low level (not 0 V)
  StimulusSource steep(label(kLabelPulse, 1.8, 0.36, {1e-9, 1.1e-9, 2.1e-9, 2.1e-9}), kTech);
  expectWave(steep, {{2.1, 0.36}, {3, 0.36}}, run);

  // a clock from a file without a period neither divides by zero nor repeats
  StimulusSource flat(label(kLabelClock, 1.8, 0.36, {0, 0, 0, 0}), kTech);
  expectWave(flat, {{0, 0.36}, {5, 0.36}}, run);
  StimulusSource once(label(kLabelClock, 1.8, 0.36, {1e-9, 1.1e-9, 2.1e-9, 0}), kTech);
  // A zero fourth parameter stops the repeat: the clock goes high once and then stays low.
  expectWave(once, {{1.5, 1.8}, {50, 0.36}}, run);
}

TEST(Stimulus, SuppliesGroundAndSinus) {
  FakeRandom r;
  StimulusRun run(r);
  StimulusSource vdd(label(kLabelSupply, 1.8, 0), kTech), high(label(kLabelHighSupply, 2.7, 0), kTech),
      gnd(label(kLabelGround, 1.8, 0), kTech);
  expectWave(vdd, {{0, 1.8}, {7, 1.8}}, run);
  expectWave(high, {{3, 2.7}}, run);
  expectWave(gnd, {{3, 0}}, run);

  // offset 0.9 V, amplitude 0.45 V, 250 MHz
  StimulusSource s(label(kLabelSinus, 0.9, 0.45, {250, 0, 0, 0}), kTech);
  // 250 MHz gives a 4 ns period, so 1 ns is the crest at 0.9 + 0.45 and 3 ns the trough at 0.45.
  expectWave(s, {{0, 0.9}, {1, 1.35}, {2, 0.9}, {3, 0.45}}, run);
  // the frequency grows with S: the phase is 2 pi 1e6 t (F + 1e11 S t)
  StimulusSource chirp(label(kLabelSinus, 0.9, 0.45, {250, 1e-3, 0, 0}), kTech);
  const double t = 1e-9;
  // With S = 1e-3 and t = 1 ns, 1e11 * 1e-3 * t = 1e8 t is added to F = 250.
  expectWave(chirp, {{1, 0.9 + 0.45 * std::sin(2 * std::numbers::pi * 1e6 * t * (250 + 1e8 * t))}}, run);

  StimulusSource name(label(kLabelName, 1.8, 0), kTech);
  EXPECT_FALSE(name.drives());
  EXPECT_TRUE(name.at(0, run).released);
}

TEST(Stimulus, PwlIsAStaircaseWithThreeStateAndRandomSteps) {
  FakeRandom r({0.9, 0.1});
  StimulusRun run(r);
  StimulusSource s(pwl({{0, 0}, {1, 1}, {2, 0}}), kTech);
  // Each step takes effect only after its time: at exactly 1 ns the old low level holds, and after
  // the last entry its value holds.
  expectWave(s, {{0, 0}, {0.5, 0}, {1, 0}, {1.01, 1.8}, {2, 1.8}, {2.5, 0}, {50, 0}}, run);

  StimulusSource codes(pwl({{0, 2}, {1, 3}, {2, 1}}, 0.9, 0.18), kTech);
  // Code 2 drives the high supply, code 3 releases the node, and code 1 gives the label's own high
  // level of 0.9 V.
  EXPECT_DOUBLE_EQ(codes.at(0.5e-9, run).volts, 3.3);  // HVDD
  EXPECT_TRUE(codes.at(1.5e-9, run).released);
  EXPECT_NEAR(codes.at(3e-9, run).volts, 0.9, 1e-12);

  // fewer than two entries: level 0 throughout
  StimulusSource one(pwl({{0, 1}}, 0.9, 0.18), kTech);
  EXPECT_NEAR(one.at(5e-9, run).volts, 0.18, 1e-12);
  LayoutLabel noTable = label(kLabelPwl, 0.9, 0.18);
  StimulusSource none(noTable, kTech);
  EXPECT_NEAR(none.at(5e-9, run).volts, 0.18, 1e-12);

  // random steps: low until a run resolves them, then high or low for the run
  LayoutLabel rl = pwl({{0, 0}, {1, 4}, {2, 4}, {3, 0}});
  StimulusSource random(rl, kTech);
  EXPECT_DOUBLE_EQ(random.at(1.5e-9, run).volts, 0.0);
  random.reset(r);
  EXPECT_EQ(random.pwlCodeAt(1.5e-9), 5);
  // After reset the random steps read high at 1.5 ns and low at 2.5 ns, while the label's table
  // still holds the random code.
  EXPECT_DOUBLE_EQ(random.at(1.5e-9, run).volts, 1.8);
  EXPECT_DOUBLE_EQ(random.at(2.5e-9, run).volts, 0.0);
  EXPECT_EQ(random.pwlCodeAt(0), -1);
  EXPECT_EQ(rl.pwl->code[2], kPwlRandom);  // the label keeps its random steps
}

TEST(Stimulus, NoiseHasTheRmsTheUserTypedAndIsOffByDefault) {
  // A fixed seed keeps the 50000-sample RMS checks repeatable.
  DefaultRandom d(11);
  StimulusRun run(d);
  const std::array<double, 4> p{1e-9, 1.1e-9, 2.1e-9, 2.2e-9};
  StimulusSource clock(label(kLabelClock, 1.8, 0, p), kTech);
  EXPECT_DOUBLE_EQ(clock.at(0.5e-9, run).volts, 0.0);

  run.inputNoise = true;
  run.inputNoiseRms = 0.05;
  run.reset();
  // Right after run.reset() the first noise sample is zero, so the clean low level is seen.
  EXPECT_DOUBLE_EQ(clock.at(0.5e-9, run).volts, 0.0);  // the first sample is 0
  double sq = 0;
  const int n = 50000;
  for (int k = 0; k < n; ++k) {
    const double v = clock.at(1.5e-9, run).volts - 1.8;
    sq += v * v;
  }
  EXPECT_NEAR(std::sqrt(sq / n), 0.05, 0.001);

  // a sinus asks for its own RMS: 20 mV here, whatever another sinus asked for
  StimulusSource s(label(kLabelSinus, 0.9, 0, {250, 0, 0.02, 0}), kTech);
  StimulusSource loud(label(kLabelSinus, 0.9, 0, {250, 0, 1.0, 0}), kTech);
  sq = 0;
  for (int k = 0; k < n; ++k) {
    // The loud source's samples are drawn in between to show that each sinus keeps its own RMS.
    loud.at(0, run);
    const double v = s.at(0, run).volts - 0.9;
    sq += v * v;
  }
  EXPECT_NEAR(std::sqrt(sq / n), 0.02, 0.0005);
  run.sinusNoise = false;
  EXPECT_DOUBLE_EQ(s.at(0, run).volts, 0.9);
}

TEST(Stimulus, EachFormulaLabelHasItsOwnTextAndAccumulators) {
  FakeRandom r;
  StimulusRun run(r);
  LayoutLabel a = label(kLabelMath, 0, 0), b = label(kLabelMath, 0, 0), bad = label(kLabelMath, 0, 0);
  a.text = "avg(t*1e9)";
  b.text = "t*2e9";
  bad.text = "sin(t";
  StimulusSource sa(a, kTech), sb(b, kTech), sbad(bad, kTech);
  sa.at(1e-9, run);
  // avg over the samples at 1 and 3 ns gives (1 + 3) / 2 = 2, and b's value is unaffected by a's
  // history.
  EXPECT_NEAR(sa.at(3e-9, run).volts, 2.0, 1e-12);
  EXPECT_NEAR(sb.at(3e-9, run).volts, 6.0, 1e-12);
  EXPECT_EQ(sbad.expression().message(), "Incorrect parenthesis");
  EXPECT_DOUBLE_EQ(sbad.at(1e-9, run).volts, 0.9);  // VDD / 2 while in error
  sa.reset(r);
  // After reset the accumulator is empty, so the first sample, 5, is the average.
  EXPECT_NEAR(sa.at(5e-9, run).volts, 5.0, 1e-12);

  LayoutLabel div = label(kLabelMath, 0, 0);
  div.text = "1/(t-1e-9)";
  StimulusSource sd(div, kTech);
  // At the pole the formula fails and the source falls back to VDD / 2, while at 2 ns it gives 1 /
  // 1e-9 = 1e9.
  EXPECT_DOUBLE_EQ(sd.at(1e-9, run).volts, 0.9);
  EXPECT_NEAR(sd.at(2e-9, run).volts, 1e9, 1e-3);
}
