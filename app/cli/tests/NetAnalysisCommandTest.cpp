/*
 * Runs the command-line tool's net-analysis subcommands (crosstalk, delay, netstats, interconnect,
 * node) on the inverter layout and its default rules, then checks their JSON fields, their text
 * output and their exit codes. Each test calls cli with an argument list and reads back the exit
 * code, standard output and standard error. Exit code 0 means success, 1 means nothing was found
 * at the given point, and 2 means the arguments or input were refused. The picture test takes
 * either outcome, depending on whether this build can draw pictures.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/cli/PictureFile.h"
#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace {
using quill::testing::cli;
using Result = quill::testing::CliResult;

// Resolved once, during static initialisation, and shared by every test in this file.
const std::string kData = quill::testing::dataDir();

TEST(NetAnalysisCommand, CrosstalkAndDelayLists) {
  Result r = cli({"crosstalk", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_FALSE(j["rows"].empty());
  // Starts high so the first row always passes the non-increasing check; each later row must be no
  // larger than the one before it.
  double last = 1e9;
  for (const auto& row : j["rows"]) {
    EXPECT_GT(row["value"].get<double>(), 0.001);
    EXPECT_LE(row["value"].get<double>(), last);  // decreasing
    last = row["value"].get<double>();
  }
  EXPECT_EQ(j["scaleText"], "2.50V");  // VDD 2.5 V at scale 1
  // Only the text form is checked at scale 2, through the sentence that introduces the list.
  r = cli({"crosstalk", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--scale", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("The crosstalk node list includes "), std::string::npos);

  r = cli({"delay", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["scaleText"], "0.10n");
  // Only the output net is listed as a delay row for the inverter.
  ASSERT_EQ(j["rows"].size(), 1u);
  EXPECT_EQ(j["rows"][0]["name"], "out");
  // a filter above every net leaves nothing listed
  r = cli({"delay", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--filter", "1000", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(nlohmann::json::parse(r.out)["rows"].empty());
}

TEST(NetAnalysisCommand, NetStatistics) {
  Result r = cli({"netstats", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--json", "--ymax", "25"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  // The 501 class counts must add up to the net total, so no net is counted twice or dropped.
  ASSERT_EQ(j["classes"].size(), 501u);
  int sum = 0;
  for (const auto& k : j["classes"]) sum += k.get<int>();
  EXPECT_EQ(sum, j["number"].get<int>());
  EXPECT_GT(j["averageCapacitance"].get<double>(), 0);
  // With --ymax 25 the y axis steps by 5 and the histogram has 10 entries.
  EXPECT_EQ(j["yStep"], 5);
  EXPECT_EQ(j["histogram"].size(), 10u);
  r = cli({"netstats", kData + "/inverter.msk", "--rules", kData + "/default.rul"});
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind with position 0 is a starts-with test: the text report must open with the net count.
  EXPECT_EQ(r.out.rfind("Number : ", 0), 0u);
}

TEST(NetAnalysisCommand, BadInput) {
  // These runs pass no --rules, so the refusal comes from the bad value or the missing file alone.
  EXPECT_EQ(cli({"netstats", kData + "/inverter.msk", "--ymax", "0"}).code, 2);
  EXPECT_EQ(cli({"crosstalk", kData + "/inverter.msk", "--scale", "-1"}).code, 2);
  EXPECT_EQ(cli({"delay", kData + "/no-such-layout.msk"}).code, 2);
}

TEST(NetAnalysisCommand, InterconnectFollowsTheOutputMetal) {
  // the inverter's output metal: down its contacts into both drains, where the walk stops
  Result r = cli({"interconnect", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "15,20", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_TRUE(j["found"].get<bool>());
  ASSERT_FALSE(j["boxes"].empty());
  // The first box is the metal under the point, with the coordinates it has in the layout.
  EXPECT_EQ(j["boxes"][0]["layer"], "ME");
  EXPECT_EQ(j["boxes"][0]["x1"], 13);
  EXPECT_EQ(j["boxes"][0]["y2"], 38);
  int followed = 0;
  std::set<std::string> layers;
  for (const auto& b : j["boxes"]) {
    followed += b["followed"].get<bool>() ? 1 : 0;
    layers.insert(b["layer"].get<std::string>());
  }
  // count tallies only the boxes marked followed, so the two numbers must agree.
  EXPECT_EQ(followed, j["count"].get<int>());
  EXPECT_EQ(layers, (std::set<std::string>{"ME", "CO", "DN", "DP"}));
  EXPECT_GT(j["capacitance"].get<double>(), 0);
  ASSERT_EQ(j["labels"].size(), 1u);
  EXPECT_EQ(j["labels"][0]["text"], "out");
  EXPECT_EQ(j["message"].get<std::string>().rfind("Interconnect at 15,20: length=", 0), 0u);

  r = cli({"interconnect", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "15,20"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The text form prints each label with its position on a line of its own.
  EXPECT_NE(r.out.find("\nout (15,18)\n"), std::string::npos) << r.out;

  r = cli({"interconnect", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "-50,-50"});
  // A point far off the layout gives 1, not 2, so "nothing here" is kept apart from bad input.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "No interconnect found at -50,-50. Try again.\n");
}

TEST(NetAnalysisCommand, NodeAtTheOutput) {
  Result r = cli({"node", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "15,20", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["name"], "out");
  EXPECT_EQ(j["kindText"], "variable");
  EXPECT_TRUE(j["device"].is_null());
  ASSERT_EQ(j["devices"].size(), 2u);
  EXPECT_EQ(j["devices"][0]["name"], "N 1");
  EXPECT_EQ(j["devices"][1]["name"], "P 1");
  EXPECT_GT(j["capacitance"].get<double>(), 0);
  // The total must equal ground plus coupling capacitance to within a few ulps.
  EXPECT_DOUBLE_EQ(j["capacitance"].get<double>(),
                   j["groundCapacitance"].get<double>() + j["couplingTotal"].get<double>());
  EXPECT_GT(j["length"].get<double>(), 0);
  // The first row names the node and its visibility; a properties heading follows.
  EXPECT_EQ(j["rows"][0], "out, visible , ");
  EXPECT_EQ(j["rows"][1], "---Node Properties---");
  EXPECT_EQ(j["message"].get<std::string>().rfind("Cursor at ", 0), 0u);

  // on the nMOS gate: the poly's node and the device
  r = cli({"node", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "11,13", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["name"], "in");
  ASSERT_FALSE(j["device"].is_null());
  EXPECT_EQ(j["device"]["polarity"], "n");
  EXPECT_EQ(j["device"]["index"], 1);
  EXPECT_EQ(j["message"].get<std::string>().rfind("There is the nMOS[1] W=", 0), 0u);

  // just outside the output metal: found only with a tolerance
  EXPECT_EQ(cli({"node", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "19,14"}).code, 1);
  EXPECT_EQ(cli({"node", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "19,14", "--tolerance", "3"}).code, 0);
  r = cli({"node", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--at", "15,20"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("CAPA:("), std::string::npos);
  EXPECT_NE(r.out.find("N 1\t"), std::string::npos);
}

TEST(NetAnalysisCommand, PointBadInput) {
  // Each run is refused with 2: a point with one coordinate, coordinates that are not numbers, no
  // --at at all, a tolerance of 2, and a layout file that does not exist.
  EXPECT_EQ(cli({"interconnect", kData + "/inverter.msk", "--at", "15"}).code, 2);
  EXPECT_EQ(cli({"interconnect", kData + "/inverter.msk", "--at", "a,b"}).code, 2);
  EXPECT_EQ(cli({"interconnect", kData + "/inverter.msk"}).code, 2);
  EXPECT_EQ(cli({"node", kData + "/inverter.msk", "--at", "1,1", "--tolerance", "2"}).code, 2);
  EXPECT_EQ(cli({"node", kData + "/missing.msk", "--at", "1,1"}).code, 2);
}

TEST(NetAnalysisCommand, Pictures) {
  quill::testing::TempDir dir;
  const std::vector<std::vector<std::string>> commands = {
      {"interconnect", kData + "/inverter.msk", "--at", "15,20"},
      {"node", kData + "/inverter.msk", "--at", "15,20"},
      {"crosstalk", kData + "/inverter.msk"},
      {"delay", kData + "/inverter.msk"},
      {"netstats", kData + "/inverter.msk"}};
  // args is a copy, so the options appended below never change the shared list.
  for (auto args : commands) {
    args.insert(args.end(), {"--rules", kData + "/default.rul", "--png", dir.file("p.png")});
    // Removes any picture left by the previous command, so the signature check reads this
    // command's own file.
    std::remove(dir.file("p.png").c_str());
    const Result r = cli(args);
    // An empty reason means pictures are available; then each command must write a file that
    // starts with the PNG signature.
    if (quill::picturesUnavailable().empty()) {
      ASSERT_EQ(r.code, 0) << args[0] << ": " << r.err;
      EXPECT_EQ(quill::testing::readBytes(dir.file("p.png")).substr(0, 4), "\x89PNG") << args[0];
    } else {
      EXPECT_EQ(r.code, 2) << args[0];
    }
  }
}

}  // namespace
