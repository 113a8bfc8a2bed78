/*
 * Runs the drc command through the in-process CLI runner, on small layouts written into a
 * temporary directory and on the bundled examples. Exit codes are checked throughout: 0 for a
 * clean layout, 1 when violations are found, and 2 for an unreadable input. The first test checks
 * the JSON report's fields and the text output. The last test compares a default run, which lists
 * only the first failing check, with an --all run that lists every failing check with its count.
 */
#include <gtest/gtest.h>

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
}  // namespace

TEST(DrcCommand, ListsTheFailingCheckAndExitsByResult) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("t.rul", {"h", "R501 = 3", "R502 = 3", "R510 = 32"});
  // The first metal box is 2 wide, under R501 = 3, so check 6 fails. The good layout's single box
  // is 6 wide.
  quill::testing::writeLines("bad.msk", {"REC(0,0,2,20,ME)", "REC(10,0,6,20,ME)"});
  quill::testing::writeLines("good.msk", {"REC(0,0,6,20,ME)"});
  Result bad = cli({"drc", "bad.msk", "--rules", "t.rul", "--json"});
  EXPECT_EQ(bad.code, 1);
  auto j = nlohmann::json::parse(bad.out);
  ASSERT_GT(j["count"].get<int>(), 0);
  // The count must equal the length of the violations array, not some separate total.
  EXPECT_EQ(j["count"].get<std::size_t>(), j["violations"].size());
  EXPECT_EQ(j["violations"][0]["check"], 6);
  EXPECT_EQ(j["violations"][0]["rule"], "R501");
  EXPECT_EQ(j["violations"][0]["text"], "The metal width  is less than 3 lambda (r501)");
  // A "part" key is left out when the violation carries none.
  EXPECT_FALSE(j["violations"][0].contains("part"));
  EXPECT_EQ(j["complete"], true);
  EXPECT_EQ(j["message"], "Design rule errors detected. See \"Help -> Design rules\"");

  Result good = cli({"drc", "good.msk", "--rules", "t.rul"});
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_NE(good.out.find("No design rule error. Congratulations ("), std::string::npos);
  EXPECT_NE(good.err.find("Design Rule Checker ..."), std::string::npos);  // progress on stderr

  // A missing input file is a usage-level failure, exit 2, rather than a violation.
  EXPECT_EQ(cli({"drc", "missing.msk", "--rules", "t.rul"}).code, 2);
}

TEST(DrcCommand, TheExamplesAreClean) {
  // Each bundled example must pass against the bundled default.rul.
  for (const char* name : {"inverter.msk", "nand2.msk", "ring5.msk"}) {
    Result r = cli({"drc", quill::testing::dataDir() + "/" + name, "--rules",
                    quill::testing::dataDir() + "/default.rul"});
    EXPECT_EQ(r.code, 0) << name << "\n" << r.out;
  }
}

TEST(DrcCommand, AllListsEveryCheckWithItsCount) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("t.rul", {"h", "R301 = 2", "R304 = 3", "R310 = 8", "R501 = 3", "R502 = 3", "R510 = 32"});
  // a narrow metal (check 6) and two poly boxes too close (check 4)
  quill::testing::writeLines("bad.msk", {"REC(0,0,2,20,ME)", "REC(0,40,4,10,PO)", "REC(5,40,4,10,PO)"});
  // Without --all, the report stops at the first failing check. Check 4 (poly spacing) comes
  // before check 6 (metal width), so only check 4 appears.
  Result first = cli({"drc", "bad.msk", "--rules", "t.rul", "--json"});
  Result all = cli({"drc", "bad.msk", "--rules", "t.rul", "--json", "--all"});
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(all.code, 1);
  auto f = nlohmann::json::parse(first.out), a = nlohmann::json::parse(all.out);
  ASSERT_EQ(f["checks"].size(), 1u);
  EXPECT_EQ(f["checks"][0]["check"], 4);
  ASSERT_EQ(a["checks"].size(), 2u);
  EXPECT_EQ(a["checks"][0]["check"], 4);
  // Under --all, the checks are listed in ascending check order.
  EXPECT_EQ(a["checks"][1]["check"], 6);
  int sum = 0;
  for (const auto& c : a["checks"]) sum += c["count"].get<int>();
  EXPECT_EQ(sum, a["count"].get<int>());
  // The default run's total equals check 4's count under --all, so stopping early still reports
  // every violation of that first check.
  EXPECT_EQ(a["checks"][0]["count"], f["count"]);
}
