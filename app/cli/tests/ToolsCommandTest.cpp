/*
 * Checks the lc, fem and properties commands: exact texts and JSON fields, limits on their inputs,
 * and two comparisons with outside tools. ngspice runs an AC sweep of the same LC tank, and a
 * Python oracle using numpy and scipy checks the field grid. Each comparison is skipped when its
 * tool is not available.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;
using quill::testing::cli;
using nlohmann::json;

namespace {

// Runs the probe through the shell with its output discarded. Exit status 0 counts as present.
bool toolPresent(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

// Prefers /usr/bin/python3 when it can import both numpy and scipy; otherwise it falls back to
// python3 from PATH, which is probed again before use.
std::string python() { return toolPresent("/usr/bin/python3 -c 'import numpy, scipy'") ? "/usr/bin/python3" : "python3"; }

}  // namespace

TEST(LcCommand, TextsAndFields) {
  auto r = cli({"lc", "--f", "1000"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The default figures match L = 5 nH and C = 1 pF, the parts in the ngspice deck below.
  // 1/(2π√(LC)) gives 2250.8 MHz and √(L/C) gives 70.71 Ω. At 1000 MHz, Z(C) = 159.15 Ω and Z(L) =
  // 31.42 Ω.
  EXPECT_EQ(r.out,
            "f(LC)=2250.8MHz\nZ0=70.71 ohm\nZ(C) at 2250.8MHz is 70.71 ohm\nZ(L) at 2250.8MHz is 70.71 ohm\n"
            "Z(C) at 1000.0MHz is 159.15 ohm\nZ(L) at 1000.0MHz is 31.42 ohm\n");
  // With C = 0, zc is null and its text reads "infinite".
  r = cli({"lc", "--c", "0", "--json"});
  ASSERT_EQ(r.code, 0);
  const json j = json::parse(r.out);
  EXPECT_TRUE(j["zc"].is_null());
  EXPECT_EQ(j["texts"][2], "Z(C) at 1000.0MHz is infinite");
}

TEST(LcCommand, ResonanceAgreesWithNgspiceAcSweep) {
  if (!toolPresent("command -v ngspice")) GTEST_SKIP() << "ngspice is not installed (scripts/install-deps.sh installs it)";
  quill::testing::TempDir dir;
  const std::string deck = dir.path() + "/tank.cir", data = dir.path() + "/tank.txt";
  {
    std::ofstream f(deck);
    // A 1 A AC source drives L, C and a 1 MΩ resistor in parallel. 50001 points across 2000–2500
    // MHz are 10 kHz apart. wrdata writes one line per point: frequency, then the real and
    // imaginary parts.
    f << "tank\nI1 0 n1 AC 1\nL1 n1 0 5n\nC1 n1 0 1p\nR1 n1 0 1meg\n.control\nac lin 50001 2000e6 2500e6\nwrdata "
      << data << " v(n1)\n.endc\n.end\n";
  }
  // ngspice -b ends with 1 on a deck without .print although the control block ran: read the data
  std::system(("cd " + dir.path() + " && ngspice -b tank.cir >/dev/null 2>&1").c_str());
  std::ifstream in(data);
  ASSERT_TRUE(in) << "ngspice wrote no data";
  double f, re, im, best = 0, bestF = 0;
  while (in >> f >> re >> im)
    if (std::hypot(re, im) > best) {
      best = std::hypot(re, im);
      bestF = f;
    }
  auto r = cli({"lc", "--json"});
  const json j = json::parse(r.out);
  EXPECT_EQ(j["texts"][0], "f(LC)=2250.8MHz");
  // The 0.01 MHz tolerance is one 10 kHz sweep step.
  EXPECT_NEAR(j["fr"].get<double>() / 1e6, bestF / 1e6, 0.01);
}

TEST(FemCommand, ParallelPlatesAndFaults) {
  auto r = cli({"fem", "--er", "2.5", "--conductor", "0,0,120,5,g,0", "--conductor", "0,40,120,45,s,1", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  // The plates are 120 wide with εr 2.5, compared with the parallel-plate formula to within one
  // part in a million. The computed potential must stay within 0..1.
  const double exact = 8.85 * 2.5 * 120 / 36;
  EXPECT_NEAR(j["field"]["c1"].get<double>(), exact, 1e-6 * exact);
  EXPECT_TRUE(j["field"]["converged"].get<bool>());
  EXPECT_GE(j["field"]["min"].get<double>(), 0.0);
  EXPECT_LE(j["field"]["max"].get<double>(), 1.0);
  EXPECT_EQ(j["texts"].size(), 8u);
  // a conductor past the grid is clipped and said so
  r = cli({"fem", "--conductor", "-5,0,130,5,g,0", "--conductor", "0,40,120,45,s,1", "--json"});
  EXPECT_EQ(r.code, 1);
  j = json::parse(r.out);
  EXPECT_TRUE(j["conductors"][0]["clipped"].get<bool>());
  EXPECT_EQ(j["conductors"][0]["x1"], 1);
  // literal sweeps, none at all, bad input
  r = cli({"fem", "--sweeps", "0", "--json"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(json::parse(r.out)["field"].is_null());
  EXPECT_EQ(cli({"fem", "--conductor", "1,2,3"}).code, 2);
  EXPECT_EQ(cli({"fem", "--config", "three"}).code, 2);
  EXPECT_EQ(cli({"fem", "--sweeps", "5", "--converge"}).code, 2);
  std::vector<std::string> many = {"fem"};
  for (int i = 0; i < 21; ++i) {
    many.push_back("--conductor");
    many.push_back("0,0,1,1,g,0");
  }
  EXPECT_EQ(cli(many).code, 2);
}

TEST(FemCommand, NumpyAndScipyAgreeOnTheGrid) {
  const std::string py = python();
  if (!toolPresent(py + " -c 'import numpy, scipy'"))
    GTEST_SKIP() << "numpy and scipy are not installed (scripts/install-deps.sh installs them)";
  quill::testing::TempDir dir;
  // The oracle script gets the path of the CLI binary and the temporary folder. It must exit 0.
  const std::string cmd =
      py + " " + quill::testing::sourceFile("tools/tests/fem_oracle.py") + " " + QUILL_CLI + " " + dir.path();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(PropertiesCommand, TextsBeforeAndAfterExtraction) {
  // Before extraction the device text asks for "Extract" and gridXs is 0. With --extract and --drc
  // the record shows one device of each type and a positive gridXs.
  auto r = cli({"properties", quill::testing::dataFile("inverter.msk"), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_FALSE(j["extracted"].get<bool>());
  EXPECT_EQ(j["texts"][8], "nMOS devices : Click \"Extract\"");
  EXPECT_EQ(j["gridXs"], 0);
  r = cli({"properties", quill::testing::dataFile("inverter.msk"), "--json", "--extract", "--drc"});
  j = json::parse(r.out);
  EXPECT_TRUE(j["extracted"].get<bool>());
  EXPECT_EQ(j["nmos"], 1);
  EXPECT_EQ(j["pmos"], 1);
  EXPECT_GT(j["gridXs"].get<int>(), 0);
  EXPECT_EQ(j["texts"][0], "Properties of " + quill::testing::dataFile("inverter.msk"));
}
