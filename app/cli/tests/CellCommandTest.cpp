// quillmere-cli cell: the status texts, the JSON record, the exit codes, and
// a cell added beside an existing layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace {
using quill::testing::cli;

TEST(CellCommand, PrintsTheStatusTextsAndWritesTheCell) {
  quill::testing::TempDir dir;
  // The exact status texts of the compile are expected, and the written cell must then pass drc
  // with exit 0.
  const auto r = cli({"cell", "and=a&b", "and.msk"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Compile and=a&b...\nCell Compiler with and=a&b...\nDev:0|5,5|2,\n"
            "N:0|5,5|2,0|6, P:1|2,2|1,1|6,\nAdd inverter\nCell successfully compiled from \"and=a&b\"\n");
  EXPECT_TRUE(std::filesystem::exists("and.msk"));
  // the cell passes our checker
  const auto d = cli({"drc", "and.msk"});
  EXPECT_EQ(d.code, 0) << d.out;
}

TEST(CellCommand, JsonRecord) {
  quill::testing::TempDir dir;
  // Compiled with the cmos5v rules. The NOR's two n-channel devices, its three terminals (the
  // output last) and zero routing failures are expected in the JSON record.
  const auto r = cli({"cell", "nor2=~(a|b)", "nor.msk", "--json", "--rules", quill::testing::dataFile("cmos5v.rul")});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["equation"], "nor2=~(a|b)");
  EXPECT_EQ(j["error"], 0);
  ASSERT_EQ(j["nmos"].size(), 2u);
  EXPECT_EQ(j["nmos"][1]["left"], "nor2");
  EXPECT_EQ(j["nmos"][1]["right"], "vss");
  EXPECT_EQ(j["pmos"][0]["right"], "N5");
  EXPECT_EQ(j["inverter"], false);
  EXPECT_GT(j["width"].get<int>(), 0);
  EXPECT_GT(j["boxes"].get<int>(), 0);
  ASSERT_EQ(j["terminals"].size(), 3u);
  EXPECT_EQ(j["terminals"][2]["name"], "nor2");
  EXPECT_LT(j["terminals"][0]["ylow"].get<int>(), j["terminals"][0]["yhigh"].get<int>());
  EXPECT_EQ(j["routingFailures"], 0);
}

TEST(CellCommand, ErrorsAndBadInput) {
  quill::testing::TempDir dir;
  // An unbalanced parenthesis gives exit 1 with the message on stdout and no file written.
  const auto e = cli({"cell", "f=(a&b", "f.msk"});
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.out.find("Compiler error :wrong parenthesis count in equation \"f=(a&b\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("f.msk"));
  // A chained ^ is refused with exit 1 and a reason in the JSON.
  const auto j = cli({"cell", "f=a^b^c", "f.msk", "--json"});
  EXPECT_EQ(j.code, 1);
  EXPECT_EQ(nlohmann::json::parse(j.out)["reason"], "only out=a^b uses ^");
  // An unknown --labels value, or a missing --in layout, is bad input and exits 2.
  EXPECT_EQ(cli({"cell", "inv=~a", "f.msk", "--labels", "3"}).code, 2);
  EXPECT_EQ(cli({"cell", "inv=~a", "f.msk", "--in", "missing.msk"}).code, 2);
}

TEST(CellCommand, AddsBesideAnExistingLayout) {
  quill::testing::TempDir dir;
  ASSERT_EQ(cli({"cell", "inv=~a", "one.msk"}).code, 0);
  // With --in, the new cell is placed right of the existing inverter, and the result must still
  // pass drc.
  const auto r = cli({"cell", "nand2=~(b&c)", "two.msk", "--in", "one.msk", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_GT(j["terminals"][0]["x"].get<int>(), 40);  // right of the inverter
  EXPECT_EQ(cli({"drc", "two.msk"}).code, 0);
}

}  // namespace
