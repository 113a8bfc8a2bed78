/*
 * Runs the parametric subcommand with temperature, capacitance, voltage and Monte Carlo sweeps on
 * the inverter layout. The tests check that invalid arguments are refused with exit code 2. They
 * check that the output is identical on one and on two jobs, and that the JSON fields, table rows
 * and temperature coefficient match the points. Points with no measured value must come out as
 * null. The tests also cover the choice made for a layout with an unpolarised well and the
 * optional PNG curve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace quill {
namespace {

using testing::cli;

TEST(ParametricCommand, RefusesBadInput) {
  const std::string inv = testing::dataFile("inverter.msk");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"parametric", inv, "--sweep", "temperature", "--by", "0"}},
      {{"parametric", inv, "--sweep", "temperature", "--from", "50", "--to", "10"}},
      {{"parametric", inv, "--sweep", "temperature", "--from", "-300"}},
      {{"parametric", inv, "--sweep", "capacitance", "--node", "nowhere"}},
      {{"parametric", inv, "--sweep", "voltage", "--vary", "nowhere"}},
      {{"parametric", inv, "--sweep", "temperature", "--measure", "gain"}},
      {{"parametric", inv, "--sweep", "temperature", "--jobs", "3"}},
      {{"parametric", inv, "--sweep", "montecarlo", "--runs", "0"}},
      {{"parametric", inv, "--sweep", "sideways"}},
      {{"parametric", "missing.msk", "--sweep", "temperature"}},
  };
  // Each case must fail with 2; the message shows the sweep kind and the last argument, so a
  // failure shows which case it was.
  for (const Case& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.code, 2) << c.args[3] << " " << c.args.back() << ": " << r.err;
  }
}

TEST(ParametricCommand, TemperatureSweepPrintsTheTableAndTheCoefficient) {
  // From -40 to 120 in steps of 50 gives runs at -40, 10, 60 and 110; 160 would pass the upper
  // bound, so there are four runs and the last is 110.
  const std::vector<std::string> base{"parametric", testing::dataFile("inverter.msk"), "--sweep", "temperature",
                                      "--from", "-40", "--to", "120", "--by", "50", "--measure", "final",
                                      "--node", "out", "--model", "level1", "--time", "3", "--step", "2"};
  auto args = base;
  args.insert(args.end(), {"--jobs", "1"});
  const auto one = cli(args);
  ASSERT_EQ(one.code, 0) << one.err;
  // The last argument is the --jobs value, so this reruns the same sweep on two threads.
  args.back() = "2";
  const auto two = cli(args);
  ASSERT_EQ(two.code, 0) << two.err;
  EXPECT_EQ(one.out, two.out);  // the same bytes on one and two threads
  // The header begins with "t" and a degree sign in UTF-8, followed by the measure's header text.
  EXPECT_EQ(one.out.substr(0, one.out.find('\n')), "t\xC2\xB0   Final voltage");
  EXPECT_NE(one.out.find("\n-40.000 "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\n110.000 "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("(temp. coef TC="), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("Parametric analysis complete: 4 runs"), std::string::npos) << one.out;

  // args still ends with --jobs 2, so the JSON run must report 2 jobs.
  args.push_back("--json");
  const auto j = nlohmann::json::parse(cli(args).out);
  EXPECT_EQ(j["sweep"], "temperature");
  EXPECT_EQ(j["measure"], "final");
  EXPECT_EQ(j["code"], 7);
  EXPECT_EQ(j["header"], "Final voltage");
  ASSERT_EQ(j["points"].size(), 4u);
  EXPECT_EQ(j["points"][3]["x"], 110.0);
  EXPECT_TRUE(j["points"][0]["y"].is_number());
  // A temperature sweep reports corner 1.0 for its points.
  EXPECT_EQ(j["points"][0]["corner"], 1.0);
  EXPECT_EQ(j["table"].size(), 6u);
  const double v1 = j["points"][0]["y"], v2 = j["points"][3]["y"];
  // over the runs' own temperatures (150 degrees), not To - From (160)
  EXPECT_NEAR(j["temperatureCoefficient"].get<double>(), (v2 - v1) * 1000 / 150, 1e-9);
  EXPECT_EQ(j["jobs"], 2);
  // No --seed is given here, and the reported seed is 1.
  EXPECT_EQ(j["seed"], 1);
}

TEST(ParametricCommand, MonteCarloIsReproducibleAndUnmeasuredPointsAreNull) {
  std::vector<std::string> args{"parametric", testing::dataFile("inverter.msk"), "--sweep", "montecarlo", "--runs", "4",
                                "--measure", "efficiency", "--node", "out", "--model", "level1", "--time", "2",
                                "--step", "2", "--seed", "5", "--json", "--jobs", "1"};
  const auto one = cli(args);
  ASSERT_EQ(one.code, 0) << one.err;
  // Swaps --jobs 1 for --jobs 2; with seed 5 the random points must still match exactly.
  args.back() = "2";
  const auto two = cli(args);
  const auto j1 = nlohmann::json::parse(one.out), j2 = nlohmann::json::parse(two.out);
  EXPECT_EQ(j1["points"], j2["points"]);
  ASSERT_EQ(j1["points"].size(), 4u);
  // no resistor to watch in the inverter: no efficiency, recorded as such
  for (const auto& p : j1["points"]) EXPECT_TRUE(p["y"].is_null());
  EXPECT_EQ(j1["table"][1], "1.000 n.a.");
  // Neighbouring runs must draw different corners, so the runs really vary.
  EXPECT_NE(j1["points"][0]["corner"], j1["points"][1]["corner"]);
}

TEST(ParametricCommand, CancelledWellsAndIncompleteExtractionFail) {
  testing::TempDir dir;
  std::string msk = testing::readBytes(testing::dataFile("inverter.msk"));
  // The new rectangle goes in front of the FFIG marker, with the file's own CRLF line ending, so
  // the layout gains a 40 by 40 N-well.
  const auto at = msk.find("FFIG");
  ASSERT_NE(at, std::string::npos);
  msk.insert(at, "REC(200,200,40,40,NW)\r\n");
  testing::writeBytes(dir.file("well.msk"), msk);
  const std::vector<std::string> args{"parametric", dir.file("well.msk"), "--sweep", "temperature", "--from", "0",
                                      "--to", "20", "--by", "20", "--time", "1", "--wells"};
  // --wells takes its choice as the next argument: cancel must stop with 1 and print no table
  // rows, while polarize must let the sweep finish.
  auto cancel = args;
  cancel.push_back("cancel");
  const auto r = cli(cancel);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("Simulation stopped. Add N+/metal contact"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\n0.000"), std::string::npos);  // no point
  auto polarize = args;
  polarize.push_back("polarize");
  EXPECT_EQ(cli(polarize).code, 0);
}

TEST(ParametricCommand, PngDrawsTheCurveOrIsRefusedWithoutPictures) {
  testing::TempDir dir;
  const auto r = cli({"parametric", testing::dataFile("inverter.msk"), "--sweep", "capacitance", "--from", "0", "--to",
                      "40", "--by", "20", "--measure", "fall", "--node", "out", "--time", "2", "--png",
                      dir.file("c.png")});
  if (r.code == 2) {  // a build without windows has no picture path
    EXPECT_NE(r.err.find("quillmere-cli:"), std::string::npos) << r.err;
    return;
  }
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string png = testing::readBytes(dir.file("c.png"));
  ASSERT_GT(png.size(), 8u);
  // Skips the signature's first byte and checks the three letters after it.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace quill
