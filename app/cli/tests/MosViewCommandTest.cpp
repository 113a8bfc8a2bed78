/*
 * Tests the mosview command, which computes families of transistor curves in several modes with a
 * readout, printed as text or JSON. The tests cover the text layout, the input checks and their
 * messages, writing and reading back a measurement file, PNG output, exact agreement of Id-Vd
 * points with the mos command, and level 1 families against ngspice DC sweeps. The mosview helper
 * adds --json and parses the result; the ngspice comparison writes its deck and data files into a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/PictureFile.h"
#include "core/Layers.h"
#include "core/RuleFile.h"
#include "models/MosModel.h"
#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;
using json = nlohmann::json;

namespace {
using quill::testing::cli;

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The command name goes first and --json last; a failing run records a failure and returns a null
// json, so the caller's later lookups still run.
json mosview(std::vector<std::string> args) {
  args.insert(args.begin(), "mosview");
  args.push_back("--json");
  const auto r = cli(args);
  EXPECT_EQ(r.code, 0) << r.err;
  return r.code == 0 ? json::parse(r.out) : json();
}

bool haveNgspice() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

// Largest absolute value of one field over the points, 0 for an empty list; used to scale
// tolerances.
double largest(const json& points, const char* field) {
  double m = 0;
  for (const json& p : points) m = std::max(m, std::fabs(p[field].get<double>()));
  return m;
}

}  // namespace

TEST(MosViewCommand, PrintsLabelledCurvesAndTheReadout) {
  const auto r = cli({"mosview", "--rules", quill::testing::dataFile("default.rul"), "--vx", "2", "--step", "2",
                      "--param", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto ln = lines(r.out);
  // 157 lines: three curves of one label line and 51 points each, then one readout line.
  ASSERT_EQ(ln.size(), 3u * 52 + 1);  // Vg = 2, 1, 0: a label and 51 points each
  EXPECT_EQ(ln[0], "Vg=2.00");
  EXPECT_EQ(ln[1], "0 0.000000000e+00");
  // Index 51 is the first curve's last point, whose drain voltage is 2.
  EXPECT_EQ(ln[51].substr(0, 2), "2 ");
  EXPECT_EQ(ln[52], "Vg=1.00");
  EXPECT_EQ(ln.back().substr(0, 4), "Ion=");
  EXPECT_EQ(ln.back().substr(ln.back().size() - 2), "mA");

  const json j = mosview({"--rules", quill::testing::dataFile("default.rul"), "--mode", "cap", "--polarity", "p",
                          "--variant", "3", "--w", "16", "--l", "4"});
  // Every key must be present even when null, as measured and file are here without --measure or
  // --dump.
  for (const char* k : {"mode", "polarity", "model", "variant", "w", "l", "wMetres", "lMetres", "vview", "curves",
                        "readout", "breakdown", "measured", "file", "message"})
    EXPECT_TRUE(j.contains(k)) << k;
  EXPECT_EQ(j["mode"], "cap");
  EXPECT_EQ(j["polarity"], "p");
  EXPECT_EQ(j["variant"], 3);
  EXPECT_EQ(j["vview"], 3.3);  // the high-voltage variant runs at HVDD
  // 16 width units give 2e-6 m, so default.rul makes each unit 0.125 µm.
  EXPECT_NEAR(j["wMetres"].get<double>(), 2e-6, 1e-18);
  EXPECT_EQ(j["curves"][0]["label"], "Cgs");
  EXPECT_EQ(j["readout"]["text"].get<std::string>().substr(0, 5), "Cmax=");
  EXPECT_TRUE(j["measured"].is_null());
  EXPECT_TRUE(j["file"].is_null());
}

TEST(MosViewCommand, RefusesBadInputWithTheFieldsMessages) {
  quill::testing::TempDir dir;
  // The measurement file has a header, a unit line and a device line but no data rows; reading it
  // gives exit 1, not the refusal code 2.
  quill::testing::writeLines("empty.mes", {"Measure", "LL 1x1 um", "NMOS 1 1"});
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* said;
  };
  // Each case's options follow the default rule file; the expected text is searched in stderr and
  // stdout together, and an empty text checks only the exit code.
  for (const Case& c : {Case{{"--vx", "101"}, 2, "Illegal Vd value"},
                        Case{{"--mode", "idvg", "--vx", "x"}, 2, "Illegal Vg value"},
                        Case{{"--mode", "vt", "--step", "-11"}, 2, "Illegal Vbulk value"},
                        Case{{"--param", "0"}, 2, "Illegal Vg step"},
                        Case{{"--mode", "cap", "--param", "0"}, 2, "Illegal Vg "},
                        Case{{"--mode", "idvg", "--param", "11"}, 2, "Illegal Vds value"},
                        Case{{"--w", "0"}, 2, "--w"},
                        Case{{"--mode", "nope"}, 2, ""},
                        Case{{"--measure", "missing.mes"}, 2, "missing.mes"},
                        Case{{"--measure", "empty.mes"}, 1, ""}}) {
    std::vector<std::string> a = {"mosview", "--rules", quill::testing::dataFile("default.rul")};
    a.insert(a.end(), c.args.begin(), c.args.end());
    const auto r = cli(a);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_NE((r.err + r.out).find(c.said), std::string::npos) << r.err << r.out;
  }
}

TEST(MosViewCommand, DumpsAndReadsBackAMeasurement) {
  quill::testing::TempDir dir;
  const std::string rules = quill::testing::dataFile("default.rul");
  json j = mosview({"--rules", rules, "--polarity", "p", "--variant", "4", "--w", "24", "--l", "3", "--dump"});
  // Without a name, --dump chooses a file name from the device, checked here verbatim; with a
  // name, as in the next run, that name is used.
  EXPECT_EQ(j["file"], "Pe3,00x0,38.MES");
  EXPECT_EQ(j["message"], "Dump to measurement file Pe3,00x0,38.MES...");
  ASSERT_FALSE(quill::testing::readBytes("Pe3,00x0,38.MES").empty());
  j = mosview({"--rules", rules, "--dump", "mine.mes", "--mode", "idvg"});
  EXPECT_EQ(j["file"], "mine.mes");

  // the file sets polarity, variant and size before the curves are computed
  j = mosview({"--rules", rules, "--measure", "Pe3,00x0,38.MES"});
  EXPECT_EQ(j["polarity"], "p");
  EXPECT_EQ(j["variant"], 4);
  EXPECT_EQ(j["w"], 24);
  EXPECT_EQ(j["l"], 3);
  // The dumped file holds 15 × 5 Id-Vd samples and 12 × 5 Id-Vg samples.
  ASSERT_EQ(j["measured"]["idvd"].size(), 15u * 5);
  ASSERT_EQ(j["measured"]["idvg"].size(), 12u * 5);
  EXPECT_EQ(j["message"], "IdVg");
  // the measured Vg = 0 column sits on the computed Vg = 0 curve where the rows meet it
  const json& zero = j["curves"][5]["points"];
  EXPECT_EQ(j["curves"][5]["parameter"], 0);
  // The first measured Id-Vd sample, at v = 0, must equal the first computed point exactly.
  const json& m = j["measured"]["idvd"][0];
  EXPECT_EQ(m["v"], 0);
  EXPECT_EQ(m["i"], zero[0]["y"]);
  // explicit options win over the file
  j = mosview({"--rules", rules, "--measure", "Pe3,00x0,38.MES", "--polarity", "n", "--w", "40"});
  EXPECT_EQ(j["polarity"], "n");
  EXPECT_EQ(j["w"], 40);
}

TEST(MosViewCommand, PngDrawsThePlotOrIsRefusedWithoutWindows) {
  quill::testing::TempDir dir;
  const auto r = cli({"mosview", "--rules", quill::testing::dataFile("default.rul"), "--png", "plot.png"});
  // When pictures cannot be drawn, --png is refused with exit 2 instead of writing a file.
  if (!picturesUnavailable().empty()) {
    EXPECT_EQ(r.code, 2);
    return;
  }
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string png = quill::testing::readBytes("plot.png");
  ASSERT_GT(png.size(), 1000u);
  // A PNG starts with byte 0x89 followed by "PNG", so bytes 1 to 3 are checked; the size floor
  // rules out a near-empty file.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Every Id-Vd point is the mos command's drain current for the same device
// (for p the mos drain is the absolute Vview - Vd, the gate as given).
TEST(MosViewCommand, IdVdEqualsTheMosCommand) {
  // 2 rule files × 3 models × 2 polarities × 3 variants gives 36 devices, each checked curve by
  // curve.
  for (const char* rules : {"default.rul", "cmos5v.rul"})
    for (const char* model : {"level1", "level3", "bsim4"})
      for (const char* pol : {"n", "p"})
        for (const char* variant : {"1", "2", "4"}) {
          const std::string r = quill::testing::dataFile(rules);
          const json v = mosview({"--rules", r, "--model", model, "--polarity", pol, "--variant", variant, "--w", "12",
                                  "--l", "3"});
          const double vview = v["vview"].get<double>();
          const double vdmax = v["curves"][0]["points"].back()["x"].get<double>();
          // The mos sweep must cover the same span, so the last Id-Vd x must equal vview.
          ASSERT_EQ(vdmax, vview) << "the drain sweep runs to Vdd";
          for (const json& c : v["curves"]) {
            const double vg = c["parameter"].get<double>();
            // A step of vdmax / 50 yields 51 points from 0 to vdmax; std::to_string writes the
            // voltages with six decimals.
            const auto m = cli({"mos", "--rules", r, "--model", model, "--polarity", pol, "--variant", variant, "--w",
                                "12", "--l", "3", "--vg", std::to_string(vg), "--vd-from", "0", "--vd-to",
                                std::to_string(vdmax), "--vd-step", std::to_string(vdmax / 50), "--json"});
            ASSERT_EQ(m.code, 0) << m.err;
            const json pts = json::parse(m.out)["points"];
            ASSERT_EQ(pts.size(), 51u);
            // The tolerance is 1e-12 of the curve's largest current; the 1e-30 floor keeps it
            // positive for an all-zero curve.
            const double tol = 1e-12 * std::max(largest(c["points"], "y"), 1e-30);
            for (std::size_t k = 0; k <= 50; ++k) {
              // For p, mosview point k pairs with mos point 50 - k, because the mos drain runs the
              // other way; k = 0 pairs with mos's last point.
              const std::size_t at = pol[0] == 'n' ? k : 50 - k;
              EXPECT_NEAR(c["points"][k]["y"].get<double>(), std::fabs(pts[at]["id"].get<double>()), tol)
                  << rules << " " << model << " " << pol << variant << " Vg=" << vg << " k=" << k;
            }
          }
        }
}

namespace {

// |I(Vd)| of one ngspice .dc sweep of a level=1 card of the rule file's
// values; the data come back in sweep order
std::vector<double> ngspiceSweep(const TechnologyRules& t, Polarity p, double wM, double lM, double vsrc,
                                 double vbulk, double vd, double vg, const std::string& swept, double from, double to,
                                 double by) {
  const MosModelParameters& m = p == Polarity::N ? t.nmos : t.pmos;
  // kp is 8.85e-12 times the rule file's oxide permittivity times the first mobility entry over
  // the first oxide thickness entry.
  const double kp = 8.85e-12 * t.gateOxidePermittivity * m.l3U0[0] / m.l3Tox[0];
  {
    std::ofstream f("deck.cir");
    // 17 significant digits let every written double read back exactly.
    f.precision(17);
    f << "* mosview comparison\n.options temp=27 tnom=27\n";
    f << ".model dev " << (p == Polarity::N ? "nmos" : "pmos") << " level=1 vto=" << m.l3Vto[0] << " kp=" << kp
      << " lambda=" << m.l3Kappa << " gamma=" << m.l3Gamma << " phi=" << m.l3Phi << "\n";
    // Widths and lengths are written in micrometres, so the metre values are scaled by 1e6.
    f << "M1 d g s b dev W=" << wM * 1e6 << "u L=" << lM * 1e6 << "u\n";
    f << "Vs s 0 " << vsrc << "\nVb b 0 " << vbulk << "\nVd d 0 " << vd << "\nVg g 0 " << vg << "\n";
    // The control block runs one dc sweep of the named source and writes the swept value and the
    // current through Vd to curve.txt.
    f << ".control\ndc " << swept << " " << from << " " << to << " " << by << "\nwrdata curve.txt i(Vd)\n.endc\n.end\n";
  }
  // Removing an old curve.txt means a failed run yields an empty vector, which the caller's size
  // check catches.
  std::remove("curve.txt");
  // batch mode without a top-level analysis exits 1; the data file tells
  (void)std::system("ngspice -b deck.cir > ngspice.log 2>&1");
  // Each data row is a swept value and a current; only the absolute current is kept, to compare
  // with mosview's positive y values.
  std::vector<double> out;
  std::ifstream in("curve.txt");
  double x, i;
  while (in >> x >> i) out.push_back(std::fabs(i));
  return out;
}

// Loads the rule file quietly; a failed load records a test failure and returns whatever was
// filled in.
TechnologyRules rulesOf(const std::string& name) {
  TechnologyRules t;
  LayerTable layers;
  SilentStatus status;
  DebugLog debug;
  EXPECT_TRUE(loadRuleFile(t, layers, quill::testing::dataFile(name), status, debug));
  return t;
}

}  // namespace

// Level 1 families of both polarities, bulk steps included, against an
// independent simulator's DC sweeps of the same model cards.
TEST(MosViewCommand, Level1FamiliesAgreeWithNgspice) {
  if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed here (scripts/install-deps.sh installs it)";
  quill::testing::TempDir dir;
  double worst = 0;
  for (const char* rules : {"default.rul", "cmos5v.rul"}) {
    const TechnologyRules t = rulesOf(rules);
    // The deck sets temp and tnom to 27, so the rule file must also run at 27 for the currents to
    // be comparable.
    ASSERT_EQ(t.temperature, 27) << "the comparison runs at the cards' nominal temperature";
    const std::string r = quill::testing::dataFile(rules);
    for (Polarity p : {Polarity::N, Polarity::P}) {
      const std::string pol = p == Polarity::N ? "n" : "p";
      for (const char* mode : {"idvd", "idvg"}) {
        // --step is 5 for Id-Vd families and -2 for Id-Vg families, whose curve parameters the
        // sweeps below use as bulk voltages.
        const json v = mosview({"--rules", r, "--model", "level1", "--polarity", pol, "--mode", mode, "--w", "20",
                                "--l", "4", "--step", mode[3] == 'd' ? "5" : "-2"});
        const double vv = v["vview"].get<double>(), wM = v["wMetres"].get<double>(), lM = v["lMetres"].get<double>();
        // The source of an n device sits at 0, that of a p device at vview.
        const double vs = p == Polarity::N ? 0 : vv;
        double familyMax = 0;
        for (const json& c : v["curves"]) familyMax = std::max(familyMax, largest(c["points"], "y"));
        ASSERT_GT(familyMax, 1e-6);
        ASSERT_GE(v["curves"].size(), 3u);
        for (const json& c : v["curves"]) {
          const json& pts = c["points"];
          const std::size_t n = pts.size();
          const double par = c["parameter"].get<double>();
          const double last = pts.back()["x"].get<double>();
          std::vector<double> ref;
          if (mode[3] == 'd') {
            // the drain swept in absolute volts: up for n, from Vview down for p
            const double step = last / 50;
            ref = p == Polarity::N ? ngspiceSweep(t, p, wM, lM, 0, 0, 0, par, "Vd", 0, last, step)
                                   : ngspiceSweep(t, p, wM, lM, vv, vv, 0, par, "Vd", vv, vv - last, -step);
          } else {
            // Id-Vg: the drain is held 0.1 V from the source, the curve parameter is the bulk
            // voltage, and the gate moves in vview / 100 steps, upward for n and down from vview
            // for p.
            const double step = vv / 100, vds = 0.1;
            ref = p == Polarity::N ? ngspiceSweep(t, p, wM, lM, 0, par, vds, 0, "Vg", 0, last, step)
                                   : ngspiceSweep(t, p, wM, lM, vs, par, vv - vds, vv, "Vg", vv, vv - last, -step);
          }
          ASSERT_EQ(ref.size(), n) << rules << " " << pol << " " << mode << " " << c["label"];
          for (std::size_t k = 0; k < n; ++k) {
            const double ours = pts[k]["y"].get<double>();
            // Differences are scaled by the family's largest current, and the worst one is printed
            // at the end.
            worst = std::max(worst, std::fabs(ours - ref[k]) / familyMax);
            // The allowed error is 1e-5 of the family's largest current plus 1e-10 absolute.
            EXPECT_NEAR(ours, ref[k], 1e-5 * familyMax + 1e-10)
                << rules << " " << pol << " " << mode << " " << c["label"] << " x=" << pts[k]["x"];
          }
        }
      }
    }
  }
  std::cout << "worst difference against ngspice: " << worst << " of the family's largest current\n";
}
