// Grading a class: a folder of twenty layouts, correct ones and ones with a
// fault planted for each kind of check, gets exactly the points its faults
// cost; two workers give the same report as one; rubrics that cannot be
// graded by are refused with the reason.
#include "tools/Grading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {

using quill::testing::readBytes;
using quill::testing::writeBytes;

const char* kRubric = R"({
  "technology": "default.rul",
  "reference": "inverter.cir",
  "checks": [
    {"kind": "drc", "points": 2},
    {"kind": "lvs", "points": 3},
    {"kind": "delay", "name": "in to out", "points": 2, "from": "in", "to": "out", "max": 30e-12,
     "simulation": {"model": "level1", "time": 10}},
    {"kind": "frequency", "points": 1, "node": "out", "min": 400e6, "max": 600e6},
    {"kind": "power", "points": 1, "max": 1e-4},
    {"kind": "switching", "points": 1, "input": "in", "output": "out", "min": 1.0, "max": 1.5},
    {"kind": "area", "points": 1, "max": 1300}
  ]
})";

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// boxes added to the inverter just before its labels
std::string withBoxes(const std::string& inverter, const std::string& recs) {
  return replaced(inverter, "TITLE 2 51", recs + "TITLE 2 51");
}

struct Class {
  quill::testing::TempDir dir;
  Rubric rubric;
  std::string reference;
  std::vector<std::string> paths;
  std::vector<double> expected;

  Class() {
    writeBytes(dir.file("inverter.cir"), readBytes(quill::testing::sourceFile("verify/tests/data/lvs/inverter.cir")));
    writeBytes(dir.file("default.rul"), readBytes(quill::testing::dataFile("default.rul")));
    std::string error;
    EXPECT_TRUE(parseRubric(kRubric, dir.path(), rubric, error)) << error;
    reference = readBytes(dir.file("inverter.cir"));
    const std::string inv = readBytes(quill::testing::dataFile("inverter.msk"));
    // more separate metal islands than the circuit holds nodes
    std::string islands;
    for (int k = 0; k < 3100; ++k)
      islands += "REC(" + std::to_string(100 + 7 * (k % 60)) + "," + std::to_string(100 + 7 * (k / 60)) + ",4,4,ME)\r\n";
    const struct {
      const char* name;
      std::string text;
      double points;  // of 11
    } layouts[] = {
        {"good1", inv, 11}, {"good2", inv, 11}, {"good3", inv, 11}, {"good4", inv, 11},
        {"good5", inv, 11}, {"good6", inv, 11}, {"good7", inv, 11}, {"good8", inv, 11},
        // a metal speck: design rules only
        {"drc1", withBoxes(inv, "REC(19,25,1,1,ME)\r\n"), 9},
        {"drc2", withBoxes(inv, "REC(1,40,2,2,ME)\r\n"), 9},
        // a legal box far off: area only
        {"area1", withBoxes(inv, "REC(0,70,4,4,ME)\r\n"), 10},
        {"area2", withBoxes(inv, "REC(40,0,4,4,ME)\r\n"), 10},
        // a narrower n channel (W 5 lambda, the reference 6): the circuit only
        {"lvs1", replaced(inv, "REC(5,10,12,6,DN)", "REC(5,10,12,5,DN)"), 8},
        // the output left out of the n channel's drain contact: the circuit, and the
        // output no longer falls
        {"lvs2", replaced(inv, "REC(14,12,2,2,CO)", ""), -1},
        // a large plate on the output: slow, power-hungry and large
        {"load1", withBoxes(inv, "REC(17,30,10,4,ME)\r\nREC(27,0,300,300,ME)\r\n"), 7},
        {"load2", withBoxes(inv, "REC(17,30,10,4,ME)\r\nREC(27,0,300,300,ME)\r\n"), 7},
        // not layouts, an empty one, one that does not extract
        {"text", "hello\r\n", 0},
        {"binary", std::string("\0\1\2\3", 4), 0},
        {"empty", "", 0},
        {"nodes", withBoxes(inv, islands), 2},  // clean design rules, nothing else
    };
    for (const auto& l : layouts) {
      paths.push_back(dir.file(std::string(l.name) + ".msk"));
      writeBytes(paths.back(), l.text);
      expected.push_back(l.points);
    }
  }
};

TEST(Grading, AClassGetsExactlyThePointsItsFaultsCost) {
  Class c;
  ASSERT_EQ(c.paths.size(), 20u);
  EXPECT_DOUBLE_EQ(c.rubric.total(), 11);
  const std::vector<LayoutGrade> one = gradeClass(c.paths, c.rubric, c.reference, 1);
  ASSERT_EQ(one.size(), 20u);
  for (std::size_t i = 0; i < one.size(); ++i) {
    std::string why;
    for (const CheckGrade& g : one[i].checks)
      if (!g.reason.empty()) why += g.name + ": " + g.reason + "; ";
    if (c.expected[i] >= 0) EXPECT_DOUBLE_EQ(one[i].earned, c.expected[i]) << one[i].file << " " << why;
    EXPECT_EQ(one[i].file, c.paths[i]);  // results in file order
  }
  // the missing contact: the circuit differs and the output is stuck, the rest stands
  const LayoutGrade& lvs2 = one[13];
  EXPECT_EQ(lvs2.checks[0].earned, 2);  // design rules still clean
  EXPECT_EQ(lvs2.checks[1].earned, 0);
  EXPECT_FALSE(lvs2.checks[1].reason.empty());
  EXPECT_EQ(lvs2.checks[6].earned, 1);  // area unchanged
  // reasons say why, in words
  EXPECT_NE(one[8].checks[0].reason.find("violation"), std::string::npos);
  EXPECT_FALSE(one[8].checks[0].markers.empty());
  EXPECT_NE(one[12].checks[1].reason.find("W=0.75u"), std::string::npos) << one[12].checks[1].reason;
  EXPECT_NE(one[14].checks[2].reason.find("wanted at most 30 ps"), std::string::npos) << one[14].checks[2].reason;
  EXPECT_EQ(one[16].message, "not a layout file");
  EXPECT_FALSE(one[16].read);
  EXPECT_EQ(one[18].message, "the layout is empty");
  EXPECT_NE(one[19].checks[1].reason.find("does not extract"), std::string::npos);

  // two workers: the same report
  const std::vector<LayoutGrade> two = gradeClass(c.paths, c.rubric, c.reference, 2);
  EXPECT_EQ(gradeCsv(two, c.rubric), gradeCsv(one, c.rubric));
  EXPECT_EQ(gradeHtml(two, c.rubric, {}), gradeHtml(one, c.rubric, {}));
}

TEST(Grading, TheReportQuotesWhatCsvAndHtmlWouldMisread) {
  Rubric r;
  GradeCheck k;
  k.name = "a, \"b\"";
  k.points = 1;
  r.checks.push_back(k);
  LayoutGrade g;
  g.file = "/x/o'neil, <b>.msk";
  g.total = 1;
  CheckGrade cg;
  cg.name = k.name;
  cg.points = 1;
  cg.reason = "x < y";
  g.checks.push_back(cg);
  const std::string csv = gradeCsv({g}, r);
  EXPECT_NE(csv.find("\"a, \"\"b\"\"\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"o'neil, <b>.msk\""), std::string::npos) << csv;
  const std::string html = gradeHtml({g}, r, {"p.png"});
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("x &lt; y"), std::string::npos);
  EXPECT_NE(html.find("<img src=\"p.png\""), std::string::npos);
}

TEST(Grading, RubricsThatCannotGradeAreRefusedWithTheReason) {
  Rubric r;
  std::string error;
  ASSERT_TRUE(parseRubric(kRubric, "/base", r, error)) << error;
  EXPECT_EQ(r.technology, "/base/default.rul");
  EXPECT_EQ(r.checks.size(), 7u);
  EXPECT_EQ(r.checks[2].name, "in to out");
  EXPECT_EQ(r.checks[5].from, "in");
  EXPECT_DOUBLE_EQ(r.checks[1].tolerance, 0.01);
  const struct {
    const char* json;
    const char* says;
  } bad[] = {
      {"[1]", "JSON object"},
      {"{", "not JSON"},
      {"{\"checks\": []}", "list of checks"},
      {"{\"checks\": [{\"kind\": \"speed\"}]}", "\"kind\" must be"},
      {"{\"checks\": [{\"kind\": \"lvs\", \"points\": 1}]}", "\"reference\""},
      {"{\"checks\": [{\"kind\": \"delay\", \"max\": 1e-9}]}", "\"from\" and \"to\""},
      {"{\"checks\": [{\"kind\": \"power\"}]}", "\"min\" or \"max\""},
      {"{\"checks\": [{\"kind\": \"area\", \"min\": 5, \"max\": 4}]}", "above"},
      {"{\"checks\": [{\"kind\": \"drc\", \"points\": -1}]}", "points"},
      {"{\"checks\": [{\"kind\": \"drc\", \"points\": \"two\"}]}", "must be a number"},
      {"{\"checks\": [{\"kind\": \"drc\", \"maxViolations\": 1.5}]}", "whole number"},
      {"{\"checks\": [{\"kind\": \"power\", \"max\": 1, \"simulation\": {\"model\": \"spice\"}}]}", "\"model\""},
      {"{\"checks\": [{\"kind\": \"power\", \"max\": 1, \"simulation\": {\"time\": 0}}]}", "\"time\""},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(parseRubric(b.json, "", r, error)) << b.json;
    EXPECT_NE(error.find(b.says), std::string::npos) << b.json << ": " << error;
  }
}

}  // namespace
