/*
 * Checks the MOS drain-current models, their derived parameters, gate capacitances and
 * floating-gate charge held by MosModelContext, mostly through fixed worked numbers and symmetry
 * rules. The call helper picks one of the six per-polarity model functions by name, so the table
 * and sweep tests can treat them alike. Each test builds a TechnologyRules and a context from it.
 * Later edits to the rules show up at once in EffectiveLength. Derived values such as thresholds
 * and mobilities change only after UpdateDerivedParameters, and thresholds read back through
 * readout change after setCorner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/LayoutDatabase.h"
#include "models/MosModel.h"
#include "platform/Random.h"

using namespace quill;

namespace {
// One reference point: model name, variant, then the four terminal voltages in the order call
// passes them, and the expected current.
struct RefCase {
  const char* model;
  int variant;
  double vb, va, vg, vb2;
  double current;
};

// Worked from the model equations separately (start-up technology, 27 °C,
// typical corner, L = 1 µm, W = 4 µm), direct model calls without the bulk guard.
const RefCase kReference[] = {
  {"level3N", 0, 0, 1.5, 2.0, 0, -0.0012861898191472397},
  {"level3N", 0, 0, 0.3, 3.0, 0, -0.00087137410829268283},
  {"level3N", 0, 0, 5, 5, 0, -0.0060495483982247935},
  {"level3N", 1, 0, 2, 0.1, 0, -9.1336756853708862e-13},
  {"level3N", 3, 0, 3, 1, 0, -4.2044494405024434e-05},
  {"level3N", 0, -1, 2, 2, 0, -0.001002445455009442},
  {"level3N", 0, 0, 0.8, 0.5, 0, -2.3452822486585191e-08},
  {"level3P", 0, 5, 3.5, 3.0, 5, -0.00040810863403879918},
  {"level3P", 0, 5, 0, 0, 5, -0.0036982017969268738},
  {"level3P", 0, 5, 4.5, 4.0, 5, -6.7783154310513973e-07},
  {"level3P", 2, 5, 1, 2, 5, -0.0014816959334217493},
  {"level3P", 0, 4, 2, 0.5, 5, -0.0033519896626216629},
  {"level3P", 0, 5, 4.2, 4.9, 5, -1.0354176673823959e-14},
  {"bsim4N", 0, 0, 1.5, 2.0, 0, -0.0018631781177104903},
  {"bsim4N", 0, 0, 0.3, 3.0, 0, -0.00090506814815486118},
  {"bsim4N", 0, 0, 5, 5, 0, -0.006257518618588977},
  {"bsim4N", 2, 0, 2, 2, 0, -0.00098798365186014182},
  {"bsim4N", 0, -1, 2, 2, 0, -0.0016117683465600992},
  {"bsim4N", 0, 0, 8, 0, 0, -0.0061909503414040419},
  {"bsim4N", 0, 0, 0.05, 1.0, 0, -6.9998156029539932e-05},
  {"bsim4P", 0, 5, 3.5, 3.0, 5, -0.00081966528729272533},
  {"bsim4P", 0, 5, 0, 0, 5, -0.0028584952811111348},
  {"bsim4P", 1, 5, 1, 2, 5, -0.0016905603475803135},
  {"bsim4P", 0, 5, 4.2, 4.9, 5, -2.5270767501441696e-10},
  {"bsim4P", 3, 6, 2, 1, 5, -0.0018187686557341559},
};

// Every name not matched above reaches bsim4P, so a name outside kModels silently runs the BSIM4 p
// model.
double call(MosModelContext& m, const std::string& model, int v, double L, double W, double vb, double va, double vg,
            double vb2) {
  if (model == "level1N") return m.level1N(v, L, W, vb, va, vg, vb2);
  if (model == "level1P") return m.level1P(v, L, W, vb, va, vg, vb2);
  if (model == "level3N") return m.level3N(v, L, W, vb, va, vg, vb2);
  if (model == "level3P") return m.level3P(v, L, W, vb, va, vg, vb2);
  if (model == "bsim4N") return m.bsim4N(v, L, W, vb, va, vg, vb2);
  return m.bsim4P(v, L, W, vb, va, vg, vb2);
}
const char* kModels[] = {"level1N", "level1P", "level3N", "level3P", "bsim4N", "bsim4P"};
}  // namespace

TEST(MosModel, Level3AndBsim4MatchIndependentlyWorkedValues) {
  TechnologyRules t;
  MosModelContext m(t);
  for (const RefCase& c : kReference) {
    // L = 1e-6 and W = 4e-6 match the 1 µm by 4 µm device the reference values were worked for.
    double i = call(m, c.model, c.variant, 1e-6, 4e-6, c.vb, c.va, c.vg, c.vb2);
    // A relative tolerance of 1e-9 covers currents from milliamps down to about 1e-14 A; the 1e-20
    // term keeps the bound above zero if a reference is exactly 0.
    EXPECT_NEAR(i, c.current, std::fabs(c.current) * 1e-9 + 1e-20)
        << c.model << " v" << c.variant << " vb=" << c.vb << " va=" << c.va << " vg=" << c.vg << " vb2=" << c.vb2;
  }
}

TEST(MosModel, Level1IsTheSquareLaw) {
  TechnologyRules t;
  MosModelContext m(t);
  // Uses the mobility 0.06 that derived().u0n[0] reports at start-up; with L = 1 and W = 4 only
  // the ratio counts. Saturation at Vgs = 2, Vds = 3: Vgs - VT = 2 - 0.7 = 1.3 < 3, giving -0.5
  // beta (1 + 0.01 * 3) 1.3².
  const double beta = 8.85e-12 * 3.9 * 0.06 / 3e-9 * 4;  // W/L = 4
  // saturation and linear region, n-channel, source and bulk at 0
  EXPECT_NEAR(m.level1N(0, 1, 4, 0, 3.0, 2.0, 0), -0.5 * beta * (1 + 0.01 * 3) * 1.3 * 1.3, 1e-15);
  // Vds = 0.5 < 1.3 puts it in the linear region: beta (1.3 * 0.5 - 0.5² / 2), scaled by the same
  // (1 + 0.01 Vds) factor.
  EXPECT_NEAR(m.level1N(0, 1, 4, 0, 0.5, 2.0, 0), -beta * (1 + 0.01 * 0.5) * (1.3 * 0.5 - 0.125), 1e-15);
  // with the bulk at 0 the threshold ignores Vbs entirely, even with the source raised
  EXPECT_EQ(m.level1N(0, 1, 4, 0, 3.0, 2.0, 1.0), m.level1N(0, 1, 4, 0, 2.0, 1.0, 0.0));
  EXPECT_EQ(m.level1N(0, 0, 4, 0, 3, 2, 0), 0.0);  // zero length
  // The p case mirrors it with source and bulk at 5 V: |Vgs| = 2, |VT| = 1.0, so the overdrive is
  // 1.0 and |Vds| = 3 saturates.
  const double betaP = 8.85e-12 * 3.9 * 0.03 / 3e-9 * 4;
  EXPECT_NEAR(m.level1P(0, 1, 4, 5, 2.0, 3.0, 5), -0.5 * betaP * (1 + 0.01 * 3) * 1.0 * 1.0, 1e-15);
}

TEST(MosModel, SwappingTheDiffusionTerminalsNegatesEveryModel) {
  TechnologyRules t;
  MosModelContext m(t);
  for (const char* model : kModels) {
    // The polarity comes from the last letter of the model name.
    bool p = model[std::string(model).size() - 1] == 'P';
    for (double vg : {0.5, 1.5, 3.0, 4.5})
      for (double vd : {0.2, 1.0, 2.5, 4.8}) {
        // Source and bulk sit on the polarity's own rail: 0 V for n, 5 V for p.
        double vs = p ? 5.0 : 0.0, vb = vs;
        double a = call(m, model, 0, 1e-6, 4e-6, vb, vd, vg, vs);
        double b = call(m, model, 0, 1e-6, 4e-6, vb, vs, vg, vd);
        // Exchanging the va and vb2 arguments must give the exact negative, within the few ulps
        // EXPECT_DOUBLE_EQ allows, at every sampled bias.
        EXPECT_DOUBLE_EQ(a, -b) << model << " vg=" << vg << " vd=" << vd;
      }
  }
}

TEST(MosModel, Level3WeakInversionJoinsStrongInversionAndStopsBelowZero) {
  TechnologyRules t;
  MosModelContext m(t);
  const double vth = 1.2 * 0.7;
  double at = m.level3N(0, 1e-6, 4e-6, 0, 2.0, vth, 0);
  // Comparing at vth and at the next representable double above it shows the weak- and
  // strong-inversion branches meet there to within 1e-9 relative.
  double above = m.level3N(0, 1e-6, 4e-6, 0, 2.0, std::nextafter(vth, 10.0), 0);
  EXPECT_NEAR(at, above, std::fabs(at) * 1e-9);
  EXPECT_EQ(m.level3N(0, 1e-6, 4e-6, 0, 2.0, -1e-9, 0), 0.0);
  EXPECT_LT(m.level3N(0, 1e-6, 4e-6, 0, 2.0, 1e-9, 0), 0.0);  // a sub-threshold current just above 0
  // va and vb2 are both 1 V, so Vds is 0 and the current must be exactly zero.
  EXPECT_EQ(m.level3N(0, 1e-6, 4e-6, 0, 1.0, 2.0, 1.0), 0.0);  // Vds = 0
}

TEST(MosModel, TemperatureAndCornerAdjustTheParameters) {
  TechnologyRules t;
  MosModelContext m(t);
  EXPECT_EQ(m.derived().vtn[0], 0.7);
  EXPECT_EQ(m.derived().vtp[0], -1.0);
  EXPECT_EQ(m.derived().u0n[0], 0.06);
  t.temperature = 127;
  // Temperature edits take effect only through this call. At 127 °C the ratio to the reference is
  // 400 / 300. Threshold magnitudes fall by 0.2 V, mobility scales by that ratio to the power
  // -1.5, and kt1n becomes (400 / 300 - 1) * -0.11.
  m.UpdateDerivedParameters();
  EXPECT_NEAR(m.derived().vtn[0], 0.5, 1e-12);
  EXPECT_NEAR(m.derived().vtp[0], -0.8, 1e-12);
  EXPECT_NEAR(m.derived().u0n[2], 0.06 * std::pow(400.0 / 300.0, -1.5), 1e-15);
  EXPECT_NEAR(m.derived().kt1n, (400.0 / 300.0 - 1) * -0.11, 1e-15);

  TechnologyRules u;
  MosModelContext c(u);
  FakeRandom r;
  c.setCorner(Corner::Min, r, 0);
  // Min sets the factor to 0.8 and Max to 1.2. The Monte Carlo case with four draws of 0.95 and
  // argument 7 must give 0.84.
  EXPECT_EQ(c.CornerFactor, 0.8);
  // thresholds divided by S, except the fourth Level 3 n variant, multiplied
  c.level3N(0, 1e-6, 4e-6, 0, 2, 2, 0);
  EXPECT_NEAR(c.readout.thresholdN, 0.7 / 0.8, 1e-12);
  c.level3N(3, 1e-6, 4e-6, 0, 2, 2, 0);
  // 0.8 * 0.8 = 0.64 here, against 0.7 / 0.8 = 0.875 for variant 0.
  EXPECT_NEAR(c.readout.thresholdN, 0.8 * 0.8, 1e-12);
  // the second Level 1 n variant keeps an unscaled beta
  MosModelContext typ(u);
  double i1 = typ.level1N(1, 1, 4, 0, 0.2, 4.0, 0);
  double i1min = c.level1N(1, 1, 4, 0, 0.2, 4.0, 0);
  double vt = 0.8, vtMin = 0.8 / 0.8;
  // With Vds = 0.2 the device is linear and 0.02 = 0.2² / 2. The current ratio is the ratio of the
  // overdrive terms alone, thresholds 1.0 against 0.8, so beta and the Vds factor are not scaled
  // by the corner.
  EXPECT_NEAR(i1min / i1, ((4.0 - vtMin) * 0.2 - 0.02) / ((4.0 - vt) * 0.2 - 0.02), 1e-12);
  c.setCorner(Corner::Max, r, 0);
  EXPECT_EQ(c.CornerFactor, 1.2);
  FakeRandom draws({0.95, 0.95, 0.95, 0.95});  // four nines
  c.setCorner(Corner::MonteCarlo, draws, 7);
  EXPECT_NEAR(c.CornerFactor, 1 - (36 - 20) / 100.0, 1e-12);
}

TEST(MosModel, BulkGuardAndEffectiveLength) {
  TechnologyRules t;
  MosModelContext m(t);
  m.level = MosModelLevel::Level1;
  // n: no current unless the bulk lies below the higher terminal plus VT
  EXPECT_NE(m.ChannelCurrent(Polarity::N, 0, 1, 4, 0, 2, 3, 0), 0.0);
  // Bulk 2.7 V against terminals at 2 and 0 V: 2 + 0.7 = 2.7 is not below it, so the guard zeroes
  // the current.
  EXPECT_EQ(m.ChannelCurrent(Polarity::N, 0, 1, 4, 2.7, 2, 3, 0), 0.0);
  // For p, a bulk at 2 V stops the current while 5 V lets it flow.
  EXPECT_EQ(m.ChannelCurrent(Polarity::P, 0, 1, 4, 2.0, 5, 0, 3.5), 0.0);
  EXPECT_NE(m.ChannelCurrent(Polarity::P, 0, 1, 4, 5.0, 5, 0, 3.5), 0.0);
  t.lambda = 0.25;
  t.nmos.l3Ld = 0.05;
  t.pmos.b4Lint[2] = 2e-8;
  // With lambda = 0.25 µm, Level 1 gives 2 * 0.25 = 0.5 µm.
  EXPECT_DOUBLE_EQ(m.EffectiveLength(2, Polarity::N, 0), 0.5e-6);
  m.level = MosModelLevel::Level3;
  // Level 3 subtracts 2 * 0.05 µm, giving 0.4 µm, and a zero drawn length is floored at 1.5e-8 m.
  EXPECT_DOUBLE_EQ(m.EffectiveLength(2, Polarity::N, 0), 0.4e-6);
  EXPECT_DOUBLE_EQ(m.EffectiveLength(0, Polarity::N, 0), 1.5e-8);
  m.level = MosModelLevel::Bsim4;
  // BSIM4 p subtracts 2 * 2e-8 m from 0.5 µm, giving 0.46 µm; widthMetres(8) is 8 * 0.25 µm.
  EXPECT_DOUBLE_EQ(m.EffectiveLength(2, Polarity::P, 2), 0.46e-6);
  EXPECT_DOUBLE_EQ(m.widthMetres(8), 2e-6);
}

TEST(MosModel, APullUpChargesItsNodeAndAPullDownDischargesIt) {
  // the simulator asks for the current into a device's terminal A: for n the
  // pair is (V_A, V_B), for p it is given in the opposite order
  TechnologyRules t;
  MosModelContext m(t);
  for (MosModelLevel level : {MosModelLevel::Level1, MosModelLevel::Level3, MosModelLevel::Bsim4}) {
    m.level = level;
    double out = 2.0, vdd = t.vdd;
    double pullUp = m.ChannelCurrent(Polarity::P, 0, 1e-6, 4e-6, vdd, vdd, 0.0, out);  // A = out, B = vdd
    double pullDown = m.ChannelCurrent(Polarity::N, 0, 1e-6, 4e-6, 0.0, out, vdd, 0.0);
    // A positive result means current into terminal A; the p pull-up must charge the output node
    // and the n pull-down must discharge it, at every model level.
    EXPECT_GT(pullUp, 0) << int(level);
    EXPECT_LT(pullDown, 0) << int(level);
  }
}

TEST(MosModel, Bsim4Breakdown) {
  TechnologyRules t;
  MosModelContext m(t);
  // gate 0 V, drain 8 V: Vg - Vd = -8 below B4VZ = -7 turns the device on
  EXPECT_LT(m.bsim4N(0, 1e-6, 4e-6, 0, 8.0, 0.0, 0), -1e-4);
  // At Vg - Vd = -5 the device stays below 1 µA.
  EXPECT_GT(m.bsim4N(0, 1e-6, 4e-6, 0, 5.0, 0.0, 0), -1e-6);
}

TEST(MosModel, NoNaNOrInfinityWhateverTheParameters) {
  struct Tweak { const char* what; void (*apply)(TechnologyRules&); };
  const Tweak tweaks[] = {
      {"start values", [](TechnologyRules&) {}},
      {"DVT1 0", [](TechnologyRules& t) { t.nmos.b4Dvt1 = t.pmos.b4Dvt1 = 0; }},
      {"negative width", [](TechnologyRules& t) { t.nmos.b4Wint = t.pmos.b4Wint = 1e-5; }},
      {"TOX 0", [](TechnologyRules& t) { t.nmos.b4Toxe = t.pmos.b4Toxe = t.nmos.l3Tox = t.pmos.l3Tox = {0, 0, 0, 0}; }},
      {"NDEP 0", [](TechnologyRules& t) { t.nmos.b4Ndep = t.pmos.b4Ndep = 0; }},
      {"NFACTOR -1", [](TechnologyRules& t) { t.nmos.b4Nfactor = t.pmos.b4Nfactor = -1; }},
      {"NSS 0", [](TechnologyRules& t) { t.nmos.l3Nss = t.pmos.l3Nss = 0; }},
      {"strong UC", [](TechnologyRules& t) { t.nmos.b4Uc = t.pmos.b4Uc = -1e-10; }},
      {"SOI", [](TechnologyRules& t) { t.soi = true; t.nmos.b4Asoi = t.pmos.b4Asoi = 5; }},
      {"cold", [](TechnologyRules& t) { t.temperature = -300; }},
  };
  // Each tweak starts from fresh default rules, so the tweaks never combine.
  for (const Tweak& tw : tweaks) {
    TechnologyRules t;
    tw.apply(t);
    MosModelContext m(t);
    for (const char* model : kModels)
      for (double L : {0.0, 1.5e-8, 1e-6})
        for (double vg : {-20.0, -1.0, 0.0, 0.6, 2.5, 5.0, 40.0})
          for (double va : {-3.0, 0.0, 1.0, 5.0, 60.0})
            for (double vb : {-5.0, 0.0, 5.0}) {
              // The sweep includes zero length, gate voltages far outside the rails and drain
              // voltages up to 60 V; every result must be finite.
              double i = call(m, model, 0, L, 4e-6, vb, va, vg, 0.5);
              ASSERT_TRUE(std::isfinite(i)) << tw.what << " " << model << " L=" << L << " vg=" << vg << " va=" << va;
            }
    for (MosModelLevel level : {MosModelLevel::Level1, MosModelLevel::Level3, MosModelLevel::Bsim4}) {
      m.level = level;
      for (double v1 : {0.0, 0.7, 1.4, 3.0})
        for (double v2 : {0.0, 0.35, 0.7, 1.05, 2.0}) {
          ASSERT_TRUE(std::isfinite(m.GateCapacitanceFirst(0, 1e-6, 1e-6, v1, v2, 0))) << tw.what;
          ASSERT_TRUE(std::isfinite(m.GateCapacitanceSecond(0, 1e-6, 1e-6, v1, v2, 0))) << tw.what;
          // The first gate capacitance must also never be negative.
          ASSERT_GE(m.GateCapacitanceFirst(0, 1e-6, 1e-6, v1, v2, 0), 0) << tw.what;
        }
    }
  }
  TechnologyRules t;
  MosModelContext m(t);
  // A negative drawn width yields exactly zero current rather than a reversed one.
  EXPECT_EQ(m.bsim4N(0, 1e-6, -4e-6, 0, 2, 2, 0), 0.0);  // negative width carries nothing
}

TEST(MosModel, GateCapacitances) {
  TechnologyRules t;
  MosModelContext m(t);
  // c0 is the full oxide capacitance of a 1 µm by 1 µm gate from the start-up oxide constants.
  const double c0 = 8.85e-12 * 1e-6 * 1e-6 * 3.9 / 3e-9;
  m.level = MosModelLevel::Level1;
  // Level 1 splits the capacitance by region: half of c0 here, 0.75 c0 at v1 = 0.35 and all of c0
  // at v1 = 5.
  EXPECT_NEAR(m.GateCapacitanceFirst(0, 1e-6, 1e-6, 0, 2, 0), 0.5 * c0, 1e-25);
  EXPECT_NEAR(m.GateCapacitanceSecond(0, 1e-6, 1e-6, 0.35, 2, 0), 0.5 * c0 * 1.5, 1e-25);
  EXPECT_NEAR(m.GateCapacitanceSecond(0, 1e-6, 1e-6, 5, 2, 0), c0, 1e-25);
  m.level = MosModelLevel::Level3;
  // x = 2 - 0.7 = 1.3, y = min(1, 1.4) = 1, z = 1.3 / 1.6
  EXPECT_NEAR(m.GateCapacitanceFirst(0, 1e-6, 1e-6, 1, 2, 0), 2.0 / 3 * c0 * (1 - std::pow(1.3 / 1.6, 2)), 1e-25);
  // 2x = y exactly: the floor, not a pole
  EXPECT_EQ(m.GateCapacitanceFirst(0, 1e-6, 1e-6, 1.0, 1.2, 0), 1e-17);
}

TEST(MosModel, FloatingGateChargeStaysInRangeAndIsCommitted) {
  TechnologyRules t;
  LayoutDatabase db;
  int fg = db.addBox(0, 0, 4, 4, kPoly2);
  int poly = db.addBox(0, 0, 4, 4, kPoly);
  db.box(fg).value = 1999;
  MosModelContext m(t);
  // A second-poly box with 1999 stored and a 4 V gate reads 4 / 2 - 1999 / 8000.
  EXPECT_DOUBLE_EQ(m.FloatingGateVoltage(db, fg, 4.0), 2.0 - 1999 / 8000.0);
  // A plain poly box and box 0 both leave the gate voltage unchanged.
  EXPECT_EQ(m.FloatingGateVoltage(db, poly, 4.0), 4.0);
  EXPECT_EQ(m.FloatingGateVoltage(db, 0, 4.0), 4.0);
  for (int i = 0; i < 5; ++i) m.UpdateFloatingGateCharge(db, fg, 0, 10, 4.5);  // programming
  // Five programming steps from 1999 stop at 2000, the top of the range.
  EXPECT_EQ(m.charge(db, fg), 2000);
  m.UpdateFloatingGateCharge(db, fg, 0, 10, 7.0);  // programme and erase in one call
  EXPECT_EQ(m.charge(db, fg), 1999);
  EXPECT_EQ(db.box(fg).value, 1999);  // the layout changes only at commit
  // 2100 erase steps from 1999 end at 0, so the charge is held at its floor.
  for (int i = 0; i < 2100; ++i) m.UpdateFloatingGateCharge(db, fg, 7.0, 0, 0);  // terminals swapped, erasing
  EXPECT_EQ(m.charge(db, fg), 0);
  // Only commitCharges copies the context's charges back into the layout boxes.
  m.commitCharges(db);
  EXPECT_EQ(db.box(fg).value, 0);
}

TEST(MosModel, PreparedLevel1GivesTheDirectCallBitForBit) {
  TechnologyRules t;
  t.vdd = 3.3;
  MosModelContext m(t);
  FakeRandom r;
  m.setCorner(Corner::Min, r, 0);
  for (MosVariant v : {0, 1, 3})
    for (double vb : {0.0, -0.5, 3.3, 4.0})
      for (double va : {0.0, 1.0, 3.3})
        for (double vg : {0.0, 1.2, 3.3})
          for (double vb2 : {0.0, 2.0, 3.3}) {
            // The prepared form must reproduce the direct call bit for bit, under the Min corner
            // and at VDD = 3.3, for each polarity, variant and bias, so it cannot drift from it.
            const Level1Prepared n = m.prepareLevel1(Polarity::N, v, 2, 8), p = m.prepareLevel1(Polarity::P, v, 2, 8);
            ASSERT_EQ(m.level1(n, vb, va, vg, vb2), m.level1N(v, 2, 8, vb, va, vg, vb2));
            ASSERT_EQ(m.level1(p, vb, va, vg, vb2), m.level1P(v, 2, 8, vb, va, vg, vb2));
          }
  // A prepared device of zero length carries no current.
  EXPECT_EQ(m.level1(m.prepareLevel1(Polarity::N, 0, 0, 8), 0, 2, 2, 0), 0.0);
}
