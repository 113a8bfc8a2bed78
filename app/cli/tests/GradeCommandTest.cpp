// quillmere-cli grade: a folder graded into the CSV, the page (with a picture
// per layout where the build draws) and JSON; one layout alone; bad input
// refused with exit 2.
#include <gtest/gtest.h>

#include <filesystem>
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

// Builds a fresh temporary folder for each test: a reference netlist, a rubric worth 2 + 3 + 1 = 6
// points, and a class folder holding three .msk files plus one text file that is not a .msk.
struct Folder {
  quill::testing::TempDir dir;
  Folder() {
    writeBytes(dir.file("ref.cir"), readBytes(quill::testing::sourceFile("verify/tests/data/lvs/inverter.cir")));
    // The technology path is absolute, but the reference is given only as "ref.cir", the name of
    // the file written beside the rubric.
    writeBytes(dir.file("rubric.json"), "{\"technology\": \"" + kData + "/default.rul\", \"reference\": \"ref.cir\",\n"
               " \"checks\": [{\"kind\": \"drc\", \"points\": 2}, {\"kind\": \"lvs\", \"points\": 3},\n"
               "  {\"kind\": \"area\", \"points\": 1, \"max\": 1300}]}\n");
    std::filesystem::create_directories(dir.file("class"));
    const std::string inv = readBytes(kData + "/inverter.msk");
    writeBytes(dir.file("class/anna.msk"), inv);
    std::string speck = inv;
    // Replacing zero characters inserts the extra rectangle record just before the first "TITLE 2
    // 51" line; if that text were absent, find would return npos and replace would throw
    // std::out_of_range.
    speck.replace(speck.find("TITLE 2 51"), 0, "REC(19,25,1,1,ME)\r\n");
    writeBytes(dir.file("class/bert.msk"), speck);
    // carl.msk has the layout extension but unreadable content, so it is still listed among the
    // graded layouts and scored 0.
    writeBytes(dir.file("class/carl.msk"), "not a layout\r\n");
    writeBytes(dir.file("class/notes.txt"), "not graded: not a .msk file\r\n");
  }
};

TEST(GradeCommand, GradesAFolderIntoTheReportFiles) {
  Folder f;
  const auto r = cli({"grade", f.dir.file("class"), "--rubric", f.dir.file("rubric.json"), "--out", f.dir.file("report"),
                      "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["layouts"].size(), 3u);
  // Layouts come back in file-name order: anna scores all 6, bert loses only the 2 drc points (4 =
  // 0 + 3 + 1), and carl scores 0 with a message.
  EXPECT_EQ(j["layouts"][0]["points"], 6);
  EXPECT_EQ(j["layouts"][1]["points"], 4);
  EXPECT_EQ(j["layouts"][1]["checks"][0]["passed"], false);
  EXPECT_EQ(j["layouts"][2]["points"], 0);
  EXPECT_EQ(j["layouts"][2]["message"], "not a layout file");
  EXPECT_EQ(j["unread"], 1);
  EXPECT_NE(r.err.find("graded 3 of 3"), std::string::npos) << r.err;

  const std::string csv = readBytes(f.dir.file("report/grades.csv"));
  // rfind with position 0 tests that the file starts with the header; rows end in CRLF and the
  // check columns follow the rubric's order of checks.
  EXPECT_EQ(csv.rfind("file,points,of,drc,lvs,area,notes\r\n", 0), 0u) << csv;
  EXPECT_NE(csv.find("anna.msk,6,6,2,3,1,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("bert.msk,4,6,0,3,1,"), std::string::npos) << csv;
  const std::string html = readBytes(f.dir.file("report/grades.html"));
  // Page anchors count from zero ("l1" is the second layout) while picture names count from one
  // ("2-bert").
  EXPECT_NE(html.find("<h2 id=\"l1\">bert.msk: 4 / 6</h2>"), std::string::npos);
#ifdef QUILL_RENDER_QT
  // the layouts that read have their pictures, the failing speck marked
  EXPECT_EQ(j["layouts"][0]["picture"], "pictures/1-anna.png");
  EXPECT_TRUE(std::filesystem::exists(f.dir.file("report/pictures/2-bert.png")));
  EXPECT_NE(html.find("<img src=\"pictures/2-bert.png\""), std::string::npos);
  // A layout that did not read gets a null picture rather than a file name.
  EXPECT_TRUE(j["layouts"][2]["picture"].is_null());
#endif

  // one layout alone, on one worker, without pictures
  const auto one = cli({"grade", f.dir.file("class/anna.msk"), "--rubric", f.dir.file("rubric.json"), "--out",
                        f.dir.file("one"), "--jobs", "1", "--no-pictures"});
  // A single .msk path is graded like a one-file folder, and without --json the summary line for
  // the layout goes to standard output.
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_NE(one.out.find("anna.msk: 6 / 6"), std::string::npos) << one.out;
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("one/pictures")));
}

TEST(GradeCommand, RefusesBadInput) {
  Folder f;
  // bad.json has an lvs check but no "reference"; noref.json names a reference file that does not
  // exist.
  writeBytes(f.dir.file("bad.json"), "{\"checks\": [{\"kind\": \"lvs\", \"points\": 1}]}");
  writeBytes(f.dir.file("noref.json"), "{\"reference\": \"missing.cir\", \"checks\": [{\"kind\": \"lvs\"}]}");
  std::filesystem::create_directories(f.dir.file("empty"));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"grade", f.dir.file("nowhere"), "--rubric", f.dir.file("rubric.json")}, "no such file or folder"},
      {{"grade", f.dir.file("empty"), "--rubric", f.dir.file("rubric.json")}, "holds no layout"},
      {{"grade", f.dir.file("class"), "--rubric", f.dir.file("missing.json")}, "cannot read rubric"},
      {{"grade", f.dir.file("class"), "--rubric", f.dir.file("bad.json")}, "\"reference\""},
      {{"grade", f.dir.file("class"), "--rubric", f.dir.file("noref.json")}, "reference netlist"},
      {{"grade", f.dir.file("class"), "--rubric", f.dir.file("rubric.json"), "--jobs", "3"}, "--jobs"},
  };
  // Every refusal must exit with code 2 and name its problem on standard error.
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << ": " << r.err;
  }
}

}  // namespace
