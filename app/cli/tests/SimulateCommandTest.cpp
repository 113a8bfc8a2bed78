/*
 * Runs the simulate command on the bundled inverter and checks what it reports: the JSON record,
 * the CSV of node voltages, the text of a DC sweep, and exit code 2 with a named reason for runs
 * that are malformed or cannot go. Most checks parse stdout with nlohmann::json and compare fields
 * with each other, such as the power in watts against the milliwatt field, or one run against
 * another with a different settle time. The tests that write files open a TempDir first and read
 * the outputs back by their relative names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliApp.h"
#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {
using Result = quill::testing::CliResult;
using quill::testing::cli;
const std::string kData = quill::testing::dataDir();
}  // namespace

// With --time 4 and --step 2 this run takes 2000 steps (4 ns at 2 ps, the same scale that turns
// --step 1 into 4000 steps below). The model shows its display name, "Level 1" for level1, and
// start and stop are the inverter's in and out nodes.
TEST(SimulateCommand, TheInverterRunsAndReportsItsMeasurements) {
  quill::testing::TempDir dir;
  Result r = cli({"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--model", "level1",
                  "--time", "4", "--step", "2", "--json", "--csv", "v.csv", "--sample", "100"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["model"], "Level 1");
  EXPECT_EQ(j["start"], "in");
  EXPECT_EQ(j["stop"], "out");
  EXPECT_TRUE(j["completed"].get<bool>());
  EXPECT_GT(j["measurements"]["powerMw"].get<double>(), 0);
  EXPECT_NE(j["message"].get<std::string>().find("ns simulation in "), std::string::npos);
  std::ifstream csv("v.csv");
  std::string header;
  std::getline(csv, header);
  EXPECT_EQ(header.substr(0, 5), "time,");
  EXPECT_NE(header.find("out"), std::string::npos);
  int rows = 0;
  for (std::string line; std::getline(csv, line);) ++rows;
  // The ±2 tolerance lets the row count be 39, 40 or 41.
  EXPECT_NEAR(rows, 40, 2);  // 4 ns sampled every 100 ps
}

// The DC sweep only prints text, so it is checked by substring. Each bad set of arguments is
// appended to a valid base: a zero step, a negative time, a stop node that does not exist, the
// unsupported ac mode, and a sweep whose bounds are reversed. Each must exit 2, and bad[0] names
// the failing case.
TEST(SimulateCommand, ADcSweepAndBadInput) {
  Result dc = cli({"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--model", "level1",
                   "--mode", "dc", "--points", "50", "--step", "1"});
  ASSERT_EQ(dc.code, 0) << dc.out << dc.err;
  EXPECT_NE(dc.out.find("DC analysis complete for in versus out"), std::string::npos);
  EXPECT_NE(dc.out.find("switching voltage: "), std::string::npos);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--step", "0"}, {"--time", "-1"}, {"--stop", "nosuch"},
                                       {"--mode", "ac"}, {"--sweep", "2,1"}}) {
    std::vector<std::string> a = {"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul"};
    a.insert(a.end(), bad.begin(), bad.end());
    EXPECT_EQ(cli(a).code, 2) << bad[0];
  }
}

// Every node from 2 with its extremes and final voltage; the power in watts
// beside the older milliwatt field; the step and device counts.
TEST(SimulateCommand, TheJsonListsEveryNodeAndThePowerInWatts) {
  // --step 1 over 4 ns gives 4000 steps. No --integrator is given, so "accurate" is the default.
  // Under it limitedShare must be exactly 0. The new fields must equal the old ones: power is
  // powerMw / 1000, iddAverage is avgIdd and iddMax is maxIdd.
  Result r = cli({"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--model", "level1",
                  "--time", "4", "--step", "1", "--json"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["steps"].get<long>(), 4000);
  EXPECT_EQ(j["nmos"].get<int>(), 1);
  EXPECT_EQ(j["pmos"].get<int>(), 1);
  EXPECT_EQ(j["integrator"], "accurate");
  const auto& m = j["measurements"];
  EXPECT_GT(m["power"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(m["power"].get<double>(), m["powerMw"].get<double>() / 1000);
  EXPECT_DOUBLE_EQ(m["iddAverage"].get<double>(), m["avgIdd"].get<double>());
  EXPECT_DOUBLE_EQ(m["iddMax"].get<double>(), m["maxIdd"].get<double>());
  EXPECT_EQ(m["limitedShare"].get<double>(), 0.0);

  const auto& nodes = j["nodes"];
  ASSERT_TRUE(nodes.is_array());
  std::vector<int> indices;
  for (const auto& n : nodes) {
    indices.push_back(n["index"].get<int>());
    ASSERT_TRUE(n.contains("name") && n.contains("min") && n.contains("max") && n.contains("final"));
    // Each node's final voltage must lie between its min and max. The 1e-12 margin absorbs
    // floating-point rounding.
    EXPECT_LE(n["min"].get<double>(), n["final"].get<double>() + 1e-12);
    EXPECT_GE(n["max"].get<double>(), n["final"].get<double>() - 1e-12);
    if (n["name"] == "out") {
      // swings rail to rail, never beyond them by more than 1 % of VDD
      EXPECT_NEAR(n["min"].get<double>(), 0.0, 0.025);
      EXPECT_NEAR(n["max"].get<double>(), 2.5, 0.025);
    }
    if (n["name"] == "in") {
      EXPECT_DOUBLE_EQ(n["min"].get<double>(), 0.0);  // counted from the first step
    }
  }
  ASSERT_FALSE(indices.empty());
  // Node indices must run 2, 3, 4, … in order with no gaps.
  for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], static_cast<int>(i) + 2);
}

// The settle time moves every measurement past start-up. The inverter's
// input rises at 0.9..1.0 ns and stays high until 1.9 ns: counted from
// 1.2 ns on, no delay, the input only high, the power only what flows
// without an edge.
TEST(SimulateCommand, TheSettleTimeStartsTheMeasurementsLater) {
  // Both runs stop at 1.8 ns, before the input falls again at 1.9 ns. --settle is given in
  // nanoseconds but reported in seconds, so 1.2 becomes 1.2e-9.
  auto run = [](const std::string& settle) {
    Result r = cli({"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--model", "level1",
                    "--time", "1.8", "--step", "1", "--json", "--settle", settle});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return nlohmann::json::parse(r.out);
  };
  const auto whole = run("0"), late = run("1.2");
  EXPECT_DOUBLE_EQ(late["settle"].get<double>(), 1.2e-9);
  EXPECT_FALSE(whole["measurements"]["fallDelay"].is_null());
  EXPECT_TRUE(late["measurements"]["fallDelay"].is_null());
  EXPECT_TRUE(late["measurements"]["riseDelay"].is_null());
  // Once measurement starts after every edge, a delay has nothing to measure and is null. The
  // power falls below a tenth of the full run's.
  EXPECT_LT(late["measurements"]["power"].get<double>(), whole["measurements"]["power"].get<double>() / 10);
  auto in = [](const nlohmann::json& j) {
    for (const auto& n : j["nodes"])
      if (n["name"] == "in") return n;
    // A missing "in" node yields a null json.
    return nlohmann::json();
  };
  EXPECT_DOUBLE_EQ(in(whole)["min"].get<double>(), 0.0);
  // From 1.2 ns on, the input sits at 2.5 V the whole time, so its min and max are both 2.5.
  EXPECT_DOUBLE_EQ(in(late)["min"].get<double>(), 2.5);
  EXPECT_DOUBLE_EQ(in(late)["max"].get<double>(), 2.5);
}

// A CSV that cannot be written is a failed output (exit 2, named), never a
// success; runs that cannot go are refused before anything runs.
TEST(SimulateCommand, UnwritableCsvAndRunsThatCannotGoAreRefused) {
  quill::testing::TempDir dir;
  const std::vector<std::string> base = {"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul",
                                         "--model", "level1"};
  // Fills in --time 2 and --step 1 unless the extra arguments already set them. The character test
  // tells the two apart: "--time" has 't' at index 2 and 'i' at index 3, so it gets "2"; "--step"
  // has 's' at index 2, so it gets "1".
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    for (const char* o : {"--time", "--step"})
      if (std::find(extra.begin(), extra.end(), o) == extra.end()) a.insert(a.end(), {o, o[2] == 't' && o[3] == 'i' ? "2" : "1"});
    return cli(a);
  };
  // Writes to /dev/full fail, so the CSV cannot be saved. The run must exit 2 and name the path.
  const Result full = with({"--csv", "/dev/full"});
  EXPECT_EQ(full.code, 2) << full.out << full.err;
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;

  struct Bad {
    std::vector<std::string> args;
    std::string says;
  };
  // 10000 ns at a 0.000001 ps step is 1e13 steps, above the 2^31 limit. 0.0001 ns at a 1000 ps
  // step is less than one step. The other cases are out-of-range option values.
  const Bad bad[] = {
      {{"--time", "10000", "--step", "0.000001"}, "more than 2^31 steps"},
      {{"--time", "0.0001", "--step", "1000"}, "no step"},
      {{"--step", "nan"}, "--step"},
      {{"--settle", "-1"}, "--settle"},
      {{"--sample", "0"}, "--sample"},
      {{"--integrator", "euler"}, "integrator"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args[0] + " " + b.args[1]);
    const Result r = with(b.args);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    // The reason is searched in stdout and stderr together, so either stream may carry it.
    EXPECT_NE((r.out + r.err).find(b.says), std::string::npos) << r.out << r.err;
  }
}

// The literal scheme at a coarse step says the limit set the slew, and how
// small a step would do.
TEST(SimulateCommand, TheFixedIntegratorSaysWhenTheLimitSetTheSlew) {
  // The fixed integrator at a coarse 5 ps step warns on stderr and suggests a smaller step.
  // limitedShare is the fraction of node updates that were limited, so it lies in (0, 1].
  Result r = cli({"simulate", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--model", "level1",
                  "--time", "4", "--step", "5", "--integrator", "fixed", "--json"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("Step limited on "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" % of node updates: delays are overestimated; try a step of "), std::string::npos) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["integrator"], "fixed");
  const double share = j["measurements"]["limitedShare"].get<double>();
  EXPECT_GT(share, 0.0);
  EXPECT_LE(share, 1.0);
}
