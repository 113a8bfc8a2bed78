// quillmere-cli gds-out and gds-in: a layout goes out and comes back the
// same through the default map and through a map of our own; bad input is
// refused with exit 2, a lossy read says what it lost with exit 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace {
using quill::testing::cli;
using quill::testing::readBytes;
using quill::testing::writeBytes;

const std::string kData = quill::testing::dataDir();
const std::string kRules = kData + "/default.rul";

TEST(GdsCommand, RoundTripsALayoutThroughEitherMap) {
  quill::testing::TempDir dir;
  // our own map moves metal to 16/3 and poly to 22/0; the rest keep their numbers
  writeBytes(dir.file("my.map"), "ME 16 3\r\nPO 22 0\r\nDP 3 0\nDN 4 0\nNW 2 0\nCO 5 0\nTEXT 16 5\n");
  for (const bool own : {false, true}) {
    std::vector<std::string> map;
    if (own) map = {"--map", dir.file("my.map")};
    auto args = std::vector<std::string>{"gds-out", kData + "/inverter.msk", dir.file("inv.gds"), "--rules", kRules, "--json"};
    args.insert(args.end(), map.begin(), map.end());
    auto w = cli(args);
    ASSERT_EQ(w.code, 0) << w.err;
    const auto jw = nlohmann::json::parse(w.out);
    EXPECT_EQ(jw["boxes"], 22);
    EXPECT_EQ(jw["labels"], 4);

    args = {"gds-in", dir.file("inv.gds"), dir.file("back.msk"), "--rules", kRules, "--json"};
    args.insert(args.end(), map.begin(), map.end());
    auto r = cli(args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto jr = nlohmann::json::parse(r.out);
    EXPECT_EQ(jr["boxes"], 22);
    EXPECT_EQ(jr["labels"], 4);
    EXPECT_EQ(jr["topCell"], "TOP");

    // the same circuit: both extract to the same devices and nodes (texts
    // carry names only, so the labels' stimulus kinds stay behind)
    auto a = nlohmann::json::parse(cli({"extract", kData + "/inverter.msk", "--rules", kRules, "--json"}).out);
    auto b = nlohmann::json::parse(cli({"extract", dir.file("back.msk"), "--rules", kRules, "--json"}).out);
    EXPECT_EQ(a["nmos"], b["nmos"]);
    EXPECT_EQ(a["pmos"], b["pmos"]);
    ASSERT_EQ(a["nodes"].size(), b["nodes"].size());
    for (std::size_t i = 0; i < a["nodes"].size(); ++i)
      for (const char* k : {"name", "capacitance", "length", "rMetal", "rPoly", "rDiffusion"})
        EXPECT_EQ(a["nodes"][i][k], b["nodes"][i][k]) << k;
  }
  // the map printed is a map that reads
  auto p = cli({"gds-out", "--print-map", "--rules", kRules});
  ASSERT_EQ(p.code, 0);
  EXPECT_NE(p.out.find("ME 8 0"), std::string::npos) << p.out;
  writeBytes(dir.file("printed.map"), p.out);
  EXPECT_EQ(cli({"gds-out", kData + "/inverter.msk", dir.file("x.gds"), "--rules", kRules, "--map", dir.file("printed.map")}).code, 0);
}

TEST(GdsCommand, RefusesBadInputAndSaysWhatALossyReadLost) {
  quill::testing::TempDir dir;
  writeBytes(dir.file("text.gds"), "not a stream\n");
  writeBytes(dir.file("bad.map"), "ME eight 0\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"gds-in", dir.file("missing.gds"), dir.file("o.msk")}, 2, "cannot read"},
      {{"gds-in", dir.path(), dir.file("o.msk")}, 2, "not a regular file"},
      {{"gds-in", dir.file("text.gds"), dir.file("o.msk")}, 2, "not a GDSII"},
      {{"gds-out", kData + "/inverter.msk", dir.file("o.gds"), "--map", dir.file("bad.map")}, 2, "line 1"},
      {{"gds-out", kData + "/inverter.msk", dir.file("o.gds"), "--top", ""}, 2, "--top"},
  };
  for (const Case& c : cases) {
    auto args = c.args;
    args.insert(args.end(), {"--rules", kRules});
    auto r = cli(args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  // a map without metal: written without it (exit 1), and read back without it
  writeBytes(dir.file("nometal.map"), "PO 7 0\nDP 3 0\nDN 4 0\nNW 2 0\nCO 5 0\n");
  auto w = cli({"gds-out", kData + "/inverter.msk", dir.file("nm.gds"), "--rules", kRules, "--map", dir.file("nometal.map")});
  EXPECT_EQ(w.code, 1);
  EXPECT_NE(w.out.find("were not written"), std::string::npos) << w.out;
  cli({"gds-out", kData + "/inverter.msk", dir.file("all.gds"), "--rules", kRules});
  auto r = cli({"gds-in", dir.file("all.gds"), dir.file("o.msk"), "--rules", kRules, "--map", dir.file("nometal.map"), "--json"});
  EXPECT_EQ(r.code, 1);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["unknownLayers"], nlohmann::json::array({"8/0"}));
}

}  // namespace
