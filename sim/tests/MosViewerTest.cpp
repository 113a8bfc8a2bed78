/*
 * Checks MosViewer, which turns a device's polarity, variant, size and sweep ranges into families
 * of model curves, along with its edits, operating points and measurement files. Each test loads a
 * TechnologyRules from a rule file, builds a viewer over it, sets public fields and calls compute
 * or an edit method; parameter edits change the TechnologyRules object the viewer was built on.
 * Mapping tests hold every plotted point to a single ChannelCurrent call with the voltages fixed
 * by expected. File tests write a measurement file and read it back, or feed built and random text
 * to parseMes.
 */
#include "sim/MosViewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Layers.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "platform/MemorySurface.h"
#include "platform/Random.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {

// A failed load is recorded as a failure naming the file, but the rules are returned as they stand
// and the test goes on.
TechnologyRules loadTech(const std::string& name) {
  TechnologyRules tech;
  LayerTable layers;
  SilentStatus status;
  DebugLog debug;
  EXPECT_TRUE(loadRuleFile(tech, layers, quill::testing::dataFile(name), status, debug)) << name;
  return tech;
}

// the terminal voltages the viewer should hand the model, by the mapping rule
double expected(MosViewer& v, double vd, double vg, double bulk, bool mirrorGate) {
  const double L = v.lengthMetres(), W = v.widthMetres();
  // An n device has its source at 0 and takes the terminals as given; the sign is flipped, and
  // callers compare magnitudes.
  if (v.polarity == Polarity::N) return -v.models.ChannelCurrent(Polarity::N, v.variant, L, W, bulk, vd, vg, 0);
  // A p device is mirrored about vview(): drain at vview − vd, source at vview, and the gate
  // mirrored to vview − vg only when mirrorGate is set.
  const double vv = v.vview();
  return v.models.ChannelCurrent(Polarity::P, v.variant, L, W, bulk, vv - vd, mirrorGate ? vv - vg : vg, vv);
}

}  // namespace

TEST(MosViewerMapping, EveryPointIsOneModelCallWithTheMappedVoltages) {
  TechnologyRules tech = loadTech("cmos5v.rul");
  for (MosModelLevel level : {MosModelLevel::Level1, MosModelLevel::Level3, MosModelLevel::Bsim4})
    for (Polarity p : {Polarity::N, Polarity::P})
      for (MosVariant variant : {0, 2}) {
        MosViewer v(tech);
        v.models.level = level;
        v.polarity = p;
        v.variant = variant;
        // A 10 × 2 lambda device.
        v.wLambda = 10;
        v.lLambda = 2;
        for (MosCurveMode m : {MosCurveMode::IdVd, MosCurveMode::IdVg, MosCurveMode::LogIdVg}) {
          v.mode = m;
          const MosFamily f = v.compute();
          ASSERT_FALSE(f.curves.empty());
          for (const MosCurve& c : f.curves)
            for (const MosPoint& pt : c.points) {
              // Id-Vd points take x as drain, the curve parameter as gate and the default bulk,
              // gate unmirrored; Id-Vg and log points take x as gate, the parameter as bulk and
              // ranges.vds as drain, gate mirrored.
              const double want = m == MosCurveMode::IdVd
                                      ? std::fabs(expected(v, pt.x, c.parameter, v.defaultBulk(), false))
                                      : std::fabs(expected(v, v.ranges.vds, pt.x, c.parameter, true));
              // Exact equality: any extra arithmetic on the voltages or a second model call would
              // show as a differing bit.
              ASSERT_EQ(pt.y, want) << "mode " << int(m) << " " << c.label << " x=" << pt.x;
            }
        }
      }
}

TEST(MosViewerMapping, PChannelZeroGateConductsAndHighVoltageUsesHvdd) {
  TechnologyRules tech = loadTech("default.rul");
  MosViewer v(tech);
  v.models.level = MosModelLevel::Level3;
  v.polarity = Polarity::P;
  v.ranges.vgmax = tech.vdd;
  v.ranges.vgstep = tech.vdd;  // curves at Vdd and 0
  MosFamily f = v.compute();
  ASSERT_EQ(f.curves.size(), 2u);
  // Curves run from the top gate value down, so curve 1 is the 0 V one.
  EXPECT_EQ(f.curves[1].parameter, 0);
  EXPECT_GT(f.curves[1].points.back().y, 1e-5) << "the unmirrored 0 V gate turns the p device on";
  EXPECT_LT(f.curves[0].points.back().y, 1e-9) << "Vg = Vview leaves it off (sub-threshold only)";
  // The readout is the last point of the 0 V curve.
  EXPECT_EQ(f.readoutValue, f.curves[1].points.back().y);

  // Variant 2 views from the high supply.
  v.variant = 2;
  EXPECT_EQ(v.vview(), tech.vddHigh);
  EXPECT_EQ(v.drainCurrent(1.0, 0.0, 0, v.defaultBulk(), false), expected(v, 1.0, 0.0, tech.vddHigh, false));
  EXPECT_NE(tech.vddHigh, tech.vdd);
}

TEST(MosViewerFamilies, GateBulkAndLengthSweeps) {
  TechnologyRules tech = loadTech("cmos5v.rul");
  MosViewer v(tech);
  // a step above the top draws only the top curve
  v.ranges.vgmax = 1.5;
  v.ranges.vgstep = 2;
  MosFamily f = v.compute();
  ASSERT_EQ(f.curves.size(), 1u);
  EXPECT_EQ(f.curves[0].parameter, 1.5);
  // 51 points along each curve.
  EXPECT_EQ(f.curves[0].points.size(), 51u);
  v.ranges.vgmax = 3;
  v.ranges.vgstep = 1;
  f = v.compute();
  // Gate values 3, 2, 1 and 0 V.
  ASSERT_EQ(f.curves.size(), 4u);
  EXPECT_EQ(f.curves[3].parameter, 0);

  // bulk steps: the sign of Vbmax does not matter, n goes down, p up from Vview
  v.mode = MosCurveMode::IdVg;
  v.ranges.bulkStep = 0.5;
  for (double vbmax : {-2.0, 2.0}) {
    v.ranges.vbmax = vbmax;
    v.polarity = Polarity::N;
    f = v.compute();
    // 0 to −2 in 0.5 steps is five curves for either sign of vbmax.
    ASSERT_EQ(f.curves.size(), 5u) << vbmax;
    EXPECT_EQ(f.curves[4].parameter, -2.0);
    v.polarity = Polarity::P;
    f = v.compute();
    ASSERT_EQ(f.curves.size(), 5u);
    EXPECT_EQ(f.curves[4].parameter, v.vview() + 2.0);
  }
  v.ranges.bulkStep = 0;
  EXPECT_EQ(v.compute().curves.size(), 1u) << "a zero bulk step gives the default bulk only";

  // threshold mode: 2 lambda to max(20, 4 L) by 1, the model's threshold
  v.polarity = Polarity::N;
  v.ranges.bulkStep = 1;
  v.ranges.vbmax = -1;
  v.mode = MosCurveMode::Threshold;
  v.models.level = MosModelLevel::Bsim4;
  v.lLambda = 8;
  f = v.compute();
  ASSERT_EQ(f.curves.size(), 2u);
  // lLambda 8 gives max(20, 32) = 32, so 2 to 32 is 31 points; bulk 0 and −1 give the two curves.
  ASSERT_EQ(f.curves[0].points.size(), 31u);
  EXPECT_EQ(f.curves[0].points.front().x, 2);
  EXPECT_EQ(f.curves[0].points.back().x, 32);
  // short channels lower the threshold; a reverse bulk raises it
  EXPECT_LT(f.curves[0].points.front().y, f.curves[0].points.back().y);
  EXPECT_GT(f.curves[1].points.back().y, f.curves[0].points.back().y);
  EXPECT_EQ(v.lLambda, 8) << "the sweep gives the device its length back";
  ASSERT_TRUE(f.hasReadout);
  EXPECT_EQ(f.readoutText.substr(0, 3), "Vt=");

  // capacitance mode: two curves and the larger value in fF
  v.mode = MosCurveMode::Capacitance;
  f = v.compute();
  ASSERT_EQ(f.curves.size(), 2u);
  EXPECT_EQ(f.curves[0].label, "Cgs");
  EXPECT_EQ(f.curves[1].label, "Cgd");
  EXPECT_EQ(f.readoutText, "Cmax=" + F(f.readoutValue * 1e15, 4, 3) + "fF");
  EXPECT_GT(f.readoutValue, 0);
}

TEST(MosViewerFamilies, OxideBreakdownStartsAboveTheOxideInNanometres) {
  TechnologyRules tech = loadTech("cmos5v.rul");
  tech.nmos.l3Tox[0] = 3e-9;
  MosViewer v(tech);
  // An oxide of 3 nm gives 3 V.
  EXPECT_NEAR(v.breakdownVolts(), 3, 1e-12);
  v.ranges.vgmax = 4;
  v.ranges.vgstep = 0.5;
  const MosFamily f = v.compute();
  // 4 V down to 0 in 0.5 steps: nine curves.
  ASSERT_EQ(f.curves.size(), 9u);
  EXPECT_EQ(f.curves[0].breakdownFrom, 0);  // 4 V
  EXPECT_EQ(f.curves[1].breakdownFrom, 0);  // 3.5 V
  EXPECT_EQ(f.curves[2].breakdownFrom, -1);  // 3 V: not above
  MemorySurface s(640, 400);
  // Only pixels of exactly this red are counted.
  DrawMosFamily(s, f, {});
  int red = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) red += s.pixel(x, y) == rgb(255, 0, 0);
  EXPECT_GT(red, 50) << "the broken curves are drawn in red";
}

TEST(MosViewerEdits, RangesParametersAndSizes) {
  TechnologyRules tech = loadTech("default.rul");
  MosViewer v(tech);
  EXPECT_EQ(v.ranges.vdmax, tech.mosViewer.maxDrain);
  EXPECT_EQ(v.ranges.vds, 0.1);
  bool ok = false;
  EXPECT_EQ(v.setStep("3", ok), "Vg from 0.0 to 3.00 V ...");
  EXPECT_TRUE(ok);
  // A zero step is refused, and the step keeps the rule file's default.
  EXPECT_EQ(v.setParam("0", ok), "Illegal Vg step");
  EXPECT_FALSE(ok);
  EXPECT_EQ(v.ranges.vgstep, tech.mosViewer.gateStep);
  // In Id-Vg mode the same setters address bulk, Vds and the gate.
  v.mode = MosCurveMode::IdVg;
  EXPECT_EQ(v.setStep("-11", ok), "Illegal Vbulk value");
  EXPECT_EQ(v.setParam("0.2", ok), "Vds is 0.20 V ...");
  EXPECT_EQ(v.setVx("abc", ok), "Illegal Vg value");

  // per-variant buttons change only that variant; refusals keep the value
  v.variant = 1;
  const double vt0 = tech.nmos.l3Vto[0], vt1 = tech.nmos.l3Vto[1];
  v.stepParameter("L3VT", +1, ok);
  EXPECT_TRUE(ok);
  // One +1 step adds 0.02 to variant 1's entry; variant 0's stays put.
  EXPECT_NEAR(tech.nmos.l3Vto[1], vt1 + 0.02, 1e-12);
  EXPECT_EQ(tech.nmos.l3Vto[0], vt0);
  struct Refusal {
    const char* key;
    double start;
  };
  // Each field starts where one step down would not stay above 0; the refusal must leave it
  // unchanged.
  for (Refusal r : {Refusal{"L3TO", 1e-10}, {"B4TO", 1e-10}, {"L3U0", 0.004}, {"B4U0", 0.001}, {"L3PH", 0.1},
                    {"L3VM", 1000}, {"B4VS", 500}}) {
    // Three keys are per-variant arrays read at variant 1; the rest are located through
    // modelField.
    double* p = r.key == std::string("L3TO")   ? &tech.nmos.l3Tox[1]
                : r.key == std::string("B4TO") ? &tech.nmos.b4Toxe[1]
                : r.key == std::string("L3U0") ? &tech.nmos.l3U0[1]
                                               : modelField(tech.nmos, r.key);
    *p = r.start;
    const std::string msg = v.stepParameter(r.key, -1, ok);
    EXPECT_FALSE(ok) << r.key;
    EXPECT_NE(msg.find("must stay above 0"), std::string::npos) << r.key;
    EXPECT_EQ(*p, r.start) << r.key;
  }
  // With the fields left at these small values, every mode must still yield finite points.
  for (MosCurveMode m : {MosCurveMode::IdVd, MosCurveMode::IdVg, MosCurveMode::Threshold, MosCurveMode::Capacitance}) {
    v.mode = m;
    for (const MosCurve& c : v.compute().curves)
      for (const MosPoint& pt : c.points) ASSERT_TRUE(std::isfinite(pt.y)) << int(m);
  }
  tech.nmos.l3Phi = 0.8;
  v.stepParameter("L3PH", +1, ok);
  // 0.8 + 0.1 = 0.9, and the derived square root follows the edit.
  EXPECT_NEAR(tech.sqrtPhiN, std::sqrt(0.9), 1e-12);
  // The value is shown in nm.
  EXPECT_EQ(v.parameterText("B4TO"), F(tech.nmos.b4Toxe[1] * 1e9, 5, 3));

  // typed sizes (lambda 0.125 um)
  EXPECT_EQ(v.typedSize("", ok), "Select a MOS size in the list");
  // A width of 0.05 is 0.4 lambda and is refused.
  EXPECT_EQ(v.typedSize("W=0.05\xB5m, L=1\xB5m", ok), "Error converting \"W=0.05\xB5m, L=1\xB5m\"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(v.typedSize("W=x, L=1", ok), "Error converting \"W=x, L=1\"");
  EXPECT_EQ(v.typedSize("W=2.5\xB5m, L=0.25\xB5m", ok), "Fix MOS size to W=2.5, L=0.25 \xB5m ");
  EXPECT_TRUE(ok);
  // 2.5 / 0.125 = 20 and 0.25 / 0.125 = 2.
  EXPECT_EQ(v.wLambda, 20);
  EXPECT_EQ(v.lLambda, 2);
  const auto sizes = v.sizeList(nullptr);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0].text, "W=10\xB5m, L=0.25\xB5m");
  // 10 / 0.125 = 80 lambda.
  EXPECT_EQ(sizes[0].wLambda, 80);
  EXPECT_EQ(sizes[2].text, "W=0.5\xB5m, L=10\xB5m");
}

TEST(MosViewerEdits, OperatingPointFromSliders) {
  TechnologyRules tech = loadTech("cmos5v.rul");
  MosViewer v(tech);
  // With these slider positions drain and gate sit at Vdd and the source at 0.
  const MosOperatingPoint o = v.operatingPoint(0, 0, 20, 20);
  EXPECT_EQ(o.vd, tech.vdd);
  EXPECT_EQ(o.vs, 0);
  EXPECT_EQ(o.status, "Vd=" + F(tech.vdd, 1, 2) + ", Vg=" + F(tech.vdd, 1, 2) + ", Vs=0.00, Vb=0.00V");
  EXPECT_EQ(o.ids, std::fabs(v.drainCurrent(tech.vdd, tech.vdd, 0, 0, false)));
  EXPECT_EQ(o.label, "Ids=" + F(o.ids * 1e6, 1, 3) + "\xB5" "A  ");

  // during a run the nodes' voltages are used as they stand, either terminal the drain
  v.polarity = Polarity::P;
  const double L = v.lengthMetres(), W = v.widthMetres();
  // The p device gets the model's current for drain 1.0, gate 0.5, source and bulk at Vdd, with no
  // mirroring; the shown drain is Vdd − 1.0.
  const MosOperatingPoint r = v.runOperatingPoint(1.0, 0.5, tech.vdd, tech.vdd, 400);
  EXPECT_EQ(r.ids, std::fabs(v.models.ChannelCurrent(Polarity::P, 0, L, W, tech.vdd, 1.0, 0.5, tech.vdd)));
  EXPECT_GT(r.ids, 0);
  EXPECT_EQ(r.vd, tech.vdd - 1.0);
  EXPECT_EQ(r.label, "ids=" + F(r.ids * 1e6, 1, 3) + "\xB5" "A    ");
  // The last argument only feeds the charge text.
  EXPECT_EQ(r.charge, "Charge 20% (400)");
  // Swapping the 1.0 and Vdd terminals and passing −1 gives the same current, so either side may
  // be the drain.
  EXPECT_EQ(v.runOperatingPoint(tech.vdd, 0.5, 1.0, tech.vdd, -1).ids, r.ids);
}

TEST(MosViewerMes, PChannelFileReadsBackPolarityVariantAndSize) {
  quill::testing::TempDir dir;
  TechnologyRules tech = loadTech("default.rul");
  MosViewer v(tech);
  v.polarity = Polarity::P;
  v.variant = 3;
  v.wLambda = 24;
  v.lLambda = 3;
  v.ranges.vgmax = 2.5;
  v.ranges.vgstep = 0.5;
  // 24 × 0.125 = 3.00 and 3 × 0.125 = 0.375, written as 0,38 with commas.
  EXPECT_EQ(v.mesFileName(), "Pe3,00x0,38.MES");
  FakeClock clock;
  // An empty string means the write succeeded.
  ASSERT_EQ(v.writeMes(v.mesFileName(), clock), "");
  const std::string text = quill::testing::readBytes(dir.file(v.mesFileName()));
  EXPECT_EQ(text.substr(0, 15), "Measure v3.0 - ");
  // Lines end in CR LF.
  EXPECT_NE(text.find("\r\nUS 3.00x0.38 um "), std::string::npos);
  EXPECT_NE(text.find("\r\nPMOS 3.00 0.38\r\nIdVd         5      0.00      2.50      0.50\r\n        15    0\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nIdVg          5      0.00     -2.00                0.50      0.10\r\n        12    0\r\n"),
            std::string::npos);

  MosViewer back(tech);
  MosMeasurement m;
  std::string status;
  ASSERT_TRUE(back.readMes(v.mesFileName(), m, status));
  EXPECT_EQ(back.polarity, Polarity::P);
  EXPECT_EQ(back.variant, 3);
  EXPECT_EQ(back.wLambda, 24);
  EXPECT_EQ(back.lLambda, 3);  // 0.38 um / 0.125 rounds to 3
  EXPECT_EQ(back.ranges.vgmax, 2.5);
  EXPECT_EQ(back.ranges.vgstep, 0.5);
  EXPECT_TRUE(m.loaded);
  EXPECT_EQ(m.sections, 2);
  ASSERT_EQ(m.idvd.size(), 15u * 5);
  // 15 rows of 5 curves per section.
  ASSERT_EQ(m.idvg.size(), 12u * 5);
  // the row at Vd = 14/15 Vdmax, gate 0 (the p device's strong curve)
  const MeasuredPoint& p = m.idvd[14 * 5];
  EXPECT_NEAR(p.v, 14 * v.ranges.vdmax / 15, 1e-3);
  // Compared with the model at a relative tolerance of 1e-6, since the value went through the
  // file's text.
  EXPECT_NEAR(p.i, std::fabs(v.drainCurrent(14 * v.ranges.vdmax / 15, 0, 0, v.defaultBulk(), false)), 1e-6 * p.i);
  EXPECT_GT(p.i, 0);
  // status names the last section read.
  EXPECT_EQ(status, "IdVg");
}

TEST(MosViewerMes, ForeignSectionsAreCappedAndHeadersWithoutZeroSkipped) {
  auto section = [](const std::string& tag, int rows, int cols, bool zero) {
    // Builds a header with cols columns, a row-count line optionally ending in "    0", then rows
    // of a voltage and cols negative currents; row 199, column 15 holds −214E-6.
    std::string s = tag + " " + std::to_string(cols) + " 0 5 1\r\n" + std::to_string(rows) + (zero ? "    0" : "") + "\r\n";
    for (int r = 0; r < rows; ++r) {
      s += std::to_string(r * 0.01);
      for (int c = 0; c < cols; ++c) s += " -" + std::to_string(r + c) + "E-6";
      s += "\r\n";
    }
    return s;
  };
  const std::string head = "Measure v3.0 - 01/01/2026\r\nhs 1.00x1.00 um x\r\nNMOS 1.00 1.00\r\n";
  MosMeasurement m;
  parseMes(head + section("IdVd", 200, 16, true) + section("IdVg", 3, 2, true), m, 0.5);
  EXPECT_EQ(m.variant, 1);
  EXPECT_EQ(m.idvd.size(), 3200u) << "200 rows x 16 columns fit";
  // Currents are stored as magnitudes, and p holds the column.
  EXPECT_EQ(m.idvd.back().i, (199 + 15) * 1e-6);
  EXPECT_EQ(m.idvd.back().p, 15);
  EXPECT_EQ(m.idvg.size(), 6u);

  MosMeasurement big;
  parseMes(head + section("IdVd", 250, 20, true), big, 0.5);
  EXPECT_EQ(big.idvd.size(), 3200u) << "more rows and columns are read past, not stored";

  MosMeasurement skipped;
  // A row-count line without the trailing 0 skips its whole section.
  parseMes(head + section("IdVd", 5, 2, false) + section("IdVg", 4, 3, true), skipped, 0.5);
  EXPECT_TRUE(skipped.idvd.empty());
  EXPECT_EQ(skipped.idvg.size(), 12u) << "the next section is still read";
  EXPECT_EQ(skipped.sections, 1);

  MosMeasurement none;
  parseMes(head + section("IdVd", 5, 2, false), none, 0.5);
  EXPECT_FALSE(none.loaded);
}

TEST(MosViewerMes, ArbitraryTextNeverOverfillsTheLists) {
  // random section headers, row headers and rows: the lists stay within
  // 200 x 16 per section and every stored point is finite
  DefaultRandom random(7);
  const char* words[] = {"IdVd", "IdVg", "Junk", "0", "1", "-3", "15", "200", "999999", "1e300", "nan", "x", "    0",
                         "2.5", "-0.5", "1E-06", ",", "65536"};
  for (int round = 0; round < 300; ++round) {
    std::string text = "Measure\r\nhv\r\nP";
    const int lines = static_cast<int>(random.below(400));
    for (int l = 0; l < lines; ++l) {
      text += "\r\n";
      const int n = static_cast<int>(random.below(20));
      // below(18) picks among all 18 words.
      for (int k = 0; k < n; ++k) text += std::string(words[random.below(18)]) + " ";
    }
    MosMeasurement m;
    parseMes(text, m, 0.5);
    EXPECT_LE(m.idvd.size(), 3200u);
    EXPECT_LE(m.idvg.size(), 3200u);
    for (const auto* list : {&m.idvd, &m.idvg})
      for (const MeasuredPoint& p : *list) ASSERT_TRUE(std::isfinite(p.v) && std::isfinite(p.i) && std::isfinite(p.p));
  }
}
