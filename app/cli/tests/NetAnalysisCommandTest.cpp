#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"

namespace {
using quill::testing::cli;
using Result = quill::testing::CliResult;

const std::string kData = quill::testing::dataDir();

TEST(NetAnalysisCommand, CrosstalkAndDelayLists) {
  Result r = cli({"crosstalk", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_FALSE(j["rows"].empty());
  double last = 1e9;
  for (const auto& row : j["rows"]) {
    EXPECT_GT(row["value"].get<double>(), 0.001);
    EXPECT_LE(row["value"].get<double>(), last);  // decreasing
    last = row["value"].get<double>();
  }
  EXPECT_EQ(j["scaleText"], "2.50V");  // VDD 2.5 V at scale 1
  r = cli({"crosstalk", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--scale", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("The crosstalk node list includes "), std::string::npos);

  r = cli({"delay", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["scaleText"], "0.10n");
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
  ASSERT_EQ(j["classes"].size(), 501u);
  int sum = 0;
  for (const auto& k : j["classes"]) sum += k.get<int>();
  EXPECT_EQ(sum, j["number"].get<int>());
  EXPECT_GT(j["averageCapacitance"].get<double>(), 0);
  EXPECT_EQ(j["yStep"], 5);
  EXPECT_EQ(j["histogram"].size(), 10u);
  r = cli({"netstats", kData + "/inverter.msk", "--rules", kData + "/default.rul"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Number : ", 0), 0u);
}

TEST(NetAnalysisCommand, BadInput) {
  EXPECT_EQ(cli({"netstats", kData + "/inverter.msk", "--ymax", "0"}).code, 2);
  EXPECT_EQ(cli({"crosstalk", kData + "/inverter.msk", "--scale", "-1"}).code, 2);
  EXPECT_EQ(cli({"delay", kData + "/no-such-layout.msk"}).code, 2);
}

}  // namespace
