/*
 * Drives the cross-section and process-steps subcommands on small layouts written into a temporary
 * folder, and on the inverter layout. They check the cut geometry, the slices, the conductors, the
 * solver files and the refusals of bad options. They also check the limits: the number of
 * conductors written to the solver file and the number of grid positions. When
 * QUILL_PROCESS_PICTURES is defined, the PNGs are read back with Qt. Their pixels are compared
 * with positions worked out independently through CrossSection, CoupeLoadBase and processPixel
 * under the same rules file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/tests/CliRunner.h"
#include "core/RuleFile.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "process/CrossSection.h"
#include "process/ProcessSteps.h"

#ifdef QUILL_PROCESS_PICTURES
#include <QImage>
#endif

using namespace quill;

namespace {
using quill::testing::cli;
using quill::testing::CliResult;
using nlohmann::json;

const std::string kData = quill::testing::dataDir();
const std::string kRules = kData + "/cmos5v.rul";

// Reads the whole file as raw bytes, so CRLF line endings stay intact for the find checks; a file
// that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// a transistor, two metal levels and a wire: REC lines are x, y, width, height
void writeDevice(const std::string& path) {
  // The poly spans x 9 to 11 across the diffusion at x 0 to 20. Metal sits at -6 to -2, metal 2 at
  // 24 to 34, and the N-well from -30,-20 to 50,20 bounds the whole layout.
  quill::testing::writeLines(path, {"REC(0,0,20,10,DN)", "REC(9,-4,2,18,PO)", "REC(-6,2,4,6,ME)",
                                    "REC(24,2,10,6,M2)", "REC(-30,-20,80,40,NW)"});
}

TEST(CrossSectionCommand, SlicesConductorsAndFilesOfACut) {
  quill::testing::TempDir dir;
  writeDevice("d.msk");
  // The line is given right to left; the cut comes back ordered left to right and stretched 30
  // lambda past each end: -10-30 = -40 and 40+30 = 70.
  CliResult r = cli({"cross-section", "d.msk", "--rules", kRules, "--line", "40,5,-10,5", "--str", "t.str", "--in",
                     "d.in", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["orientation"], "horizontal");
  EXPECT_EQ(j["cut"], (json{{"x1", -40}, {"y1", 5}, {"x2", 70}, {"y2", 5}}));
  EXPECT_FALSE(j["atomScale"].get<bool>());
  // The scale is divided by the cut length, 70 - (-40) = 110.
  EXPECT_NEAR(j["scale"].get<double>(), 1197.0 / 110, 1e-9);
  bool gate = false;
  for (const auto& s : j["slices"]) {
    EXPECT_LT(s["start"].get<int>(), s["end"].get<int>());
    const auto layers = s["layers"].get<std::vector<std::string>>();
    // The slice from 9 to 11 is the gate: poly over diffn inside the nwell. It has no poly node
    // because --nodes was not asked for.
    if (s["start"] == 9) {
      gate = true;
      EXPECT_EQ(s["end"], 11);
      EXPECT_EQ(layers, (std::vector<std::string>{"nwell", "diffn", "poly"}));
      EXPECT_TRUE(s["polyNode"].is_null());
      EXPECT_TRUE(s["salicided"].get<bool>());
    }
  }
  EXPECT_TRUE(gate);
  // The metal and the metal 2 rectangles are the only conductors on the cut, in that order.
  ASSERT_EQ(j["conductors"].size(), 2u);
  EXPECT_EQ(j["conductors"][0]["layer"], "metal");
  EXPECT_EQ(j["conductors"][1]["level"], 2);
  // Besides the two named files, the command writes d.ini, named after the --in file.
  EXPECT_EQ(j["files"], (json{"t.str", "d.in", "d.ini"}));
  EXPECT_EQ(j["message"], "Create \"d.in\" to describe this 2D structure");
  // The solver input uses CRLF line endings, counts two conductors and names the structure file.
  EXPECT_NE(readFile("d.in").find("NCond = 2\r\n"), std::string::npos);
  EXPECT_NE(readFile("d.in").find("\r\nt.str\r\n"), std::string::npos);
  EXPECT_NE(readFile("t.str").find("Ncou = INF   6 GND"), std::string::npos);

  // the pop-up's single point: vertical, 30 lambda each way
  r = cli({"cross-section", "d.msk", "--rules", kRules, "--line", "10,5,10,5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Vertical cross-section\ncut 10,-25 10,35\n", 0), 0u) << r.out;
  // without a line: the Analysis menu's 50 lambda across the middle of the layout
  r = cli({"cross-section", "d.msk", "--rules", kRules, "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = json::parse(r.out);
  EXPECT_EQ(j["cut"], (json{{"x1", -60}, {"y1", 0}, {"x2", 50}, {"y2", 0}}));
}

TEST(CrossSectionCommand, NodeNamesAfterExtraction) {
  // --nodes runs the extraction, so the tags name the nets and the gate slice carries its poly
  // node.
  CliResult r = cli({"cross-section", kData + "/inverter.msk", "--rules", kData + "/default.rul", "--line",
                     "0,14,22,14", "--nodes", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  std::vector<std::string> tags;
  for (const auto& t : j["nodeTags"]) tags.push_back(t["text"]);
  EXPECT_NE(std::find(tags.begin(), tags.end(), "(in)"), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), "(out)"), tags.end());
  bool gate = false;
  for (const auto& s : j["slices"])
    if (s["start"] == 10) gate = s["polyNode"] == "in";
  EXPECT_TRUE(gate);
}

TEST(CrossSectionCommand, RefusalsAndTheSolverLimit) {
  quill::testing::TempDir dir;
  writeDevice("d.msk");
  struct Case {
    std::vector<std::string> args;
    const char* what;
  };
  const Case bad[] = {
      {{"--line", "1,2,3"}, "three numbers"},
      {{"--line", "1,2,3,x"}, "not a number"},
      {{"--size", "0x10"}, "empty picture"},
      {{"--mesh", "0.1"}, "one mesh value"},
      {{"--mesh", "0.1,-1"}, "negative mesh"},
      {{"--in", "missing/x.in"}, "folder not there"},
      {{"--str", "missing/x.str"}, "folder not there"},
  };
  for (const Case& c : bad) {
    // Each bad option is added to an otherwise valid command, so only that option can cause the
    // refusal.
    std::vector<std::string> args{"cross-section", "d.msk", "--rules", kRules};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(cli(args).code, 2) << c.what;
  }
  // Refused output paths must not cause the missing folder to be created.
  EXPECT_FALSE(std::filesystem::exists("missing"));
  EXPECT_EQ(cli({"cross-section", "none.msk", "--rules", kRules}).code, 2);

  std::vector<std::string> many;
  // Forty metal strips, 2 lambda wide and 4 apart, all crossed by the cut at y 5.
  for (int i = 0; i < 40; ++i) many.push_back("REC(" + std::to_string(4 * i) + ",0,2,10,ME)");
  quill::testing::writeLines("many.msk", many);
  CliResult r = cli({"cross-section", "many.msk", "--rules", kRules, "--line", "0,5,160,5", "--in", "m.in",
                     "--size", "1600x800", "--json"});
  // Only 32 conductors reach the solver file, so the run reports 1. The JSON still lists all 40,
  // and zero-based entry 32 (the 33rd) is the first left out: 40 - 32 = 8.
  EXPECT_EQ(r.code, 1);
  json j = json::parse(r.out);
  EXPECT_EQ(j["conductors"].size(), 40u);
  EXPECT_FALSE(j["conductors"][32]["written"].get<bool>());
  EXPECT_NE(j["message"].get<std::string>().find("8 conductors left out"), std::string::npos);
  EXPECT_NE(readFile("m.in").find("NCond = 32\r\n"), std::string::npos);
}

TEST(ProcessStepsCommand, ListGridAndTheLimitOfPositions) {
  quill::testing::TempDir dir;
  writeDevice("d.msk");
  CliResult r = cli({"process-steps", "d.msk", "--rules", kRules, "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_TRUE(j["complete"].get<bool>());
  // The region is the layout's extent, set by the N-well rectangle; the grid's x positions run 2
  // lambda past it on each side.
  EXPECT_EQ(j["region"], (json{{"x1", -30}, {"y1", -20}, {"x2", 50}, {"y2", 20}}));
  EXPECT_EQ(j["grid"]["x"].front(), -32);
  EXPECT_EQ(j["grid"]["x"].back(), 52);
  EXPECT_EQ(j["steps"].front()["text"], "01 Initial substrate");
  EXPECT_EQ(j["steps"].back()["number"], 99);
  // Without --steps, the step entries carry no picture file.
  EXPECT_TRUE(j["steps"][0]["file"].is_null());

  r = cli({"process-steps", "d.msk", "--rules", kRules});
  // The text output opens with the grid size as columns x rows.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            std::to_string(j["grid"]["x"].size()) + "x" + std::to_string(j["grid"]["y"].size()));

  std::vector<std::string> comb;
  // 101 strips, 1 lambda wide every 2 lambda, give more positions than the grid keeps. The x
  // positions stop at 200, and the result is marked incomplete with exit code 1.
  for (int i = 0; i <= 100; ++i) comb.push_back("REC(" + std::to_string(2 * i) + ",0,1,4,ME)");
  quill::testing::writeLines("comb.msk", comb);
  r = cli({"process-steps", "comb.msk", "--rules", kRules, "--window", "0,0,210,4", "--json"});
  EXPECT_EQ(r.code, 1);
  j = json::parse(r.out);
  EXPECT_FALSE(j["complete"].get<bool>());
  EXPECT_EQ(j["grid"]["x"].size(), 200u);
  EXPECT_NE(j["message"].get<std::string>().find("zoom in"), std::string::npos);

  // The step number 101 and a window with only three numbers are both refused with 2.
  EXPECT_EQ(cli({"process-steps", "d.msk", "--rules", kRules, "--step", "101"}).code, 2);
  EXPECT_EQ(cli({"process-steps", "d.msk", "--rules", kRules, "--window", "1,2,3"}).code, 2);
}

#ifdef QUILL_PROCESS_PICTURES

// Counts rows from the bottom, as the section's heights do, and turns the Qt pixel into a Colour.
Colour png(const QImage& img, int column, int rowFromBottom) {
  const QRgb p = img.pixel(column, img.height() - 1 - rowFromBottom);
  return rgb(qRed(p), qGreen(p), qBlue(p));
}

// Formats a colour as "r,g,b", so a failed comparison shows the components.
std::string text(Colour c) {
  return std::to_string(redOf(c)) + "," + std::to_string(greenOf(c)) + "," + std::to_string(blueOf(c));
}

// Loads the same rules into a fresh context, so a test can rebuild the view transform without the
// CLI.
struct Tech {
  quill::testing::TestContext t;
  Tech() { EXPECT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, kRules, t.status, t.debug)); }
};

TEST(ProcessPictures, SectionSlabsAtTheirHeightsInTheirColours) {
  quill::testing::TempDir dir;
  writeDevice("d.msk");
  ASSERT_EQ(cli({"cross-section", "d.msk", "s.png", "--rules", kRules, "--line", "40,5,-10,5", "--no-layer-infos"}).code, 0);
  QImage img(QString::fromStdString(dir.file("s.png")));
  ASSERT_FALSE(img.isNull());
  ASSERT_EQ(img.width(), 1200);
  // the same view transform, from the technology alone
  Tech t;
  // Using the same cut as the CLI run (-40..70 at y 5) and the same 1200 by 800 size, the column
  // and row here land on the picture's pixels.
  CrossSection cs;
  cs.compute(t.t.ctx.db, t.t.ctx.tech, {-40, 5, 70, 5}, 1200, 800, {});
  const auto& L = t.t.ctx.db.layers;
  // Samples the picture at lambda position p and at height um, in micrometres, converted to height
  // units.
  auto at = [&](double p, double um) { return png(img, cs.column(p), cs.row(cs.heightUnits(um))); };
  EXPECT_EQ(text(at(-4, L[kMetal].height + L[kMetal].thickness / 2)), text(rgb(0, 0, 255)));
  EXPECT_EQ(text(at(29, L[kMetal2].height + L[kMetal2].thickness / 2)), text(rgb(0, 40, 255)));
  EXPECT_EQ(text(at(10, L[kOxyde].thickness + L[kPoly].thickness / 2)), text(rgb(255, 0, 0)));
  EXPECT_EQ(text(at(60, L[kNitride].height + L[kNitride].thickness / 2)), text(rgb(224, 224, 160)));
  EXPECT_EQ(text(at(60, -L[kNwell].thickness - 0.5)), text(rgb(128, 128, 128)));
}

TEST(ProcessPictures, StepPictureEqualsItsListItem) {
  quill::testing::TempDir dir;
  writeDevice("d.msk");
  ASSERT_EQ(cli({"process-steps", "d.msk", "p18.png", "--rules", kRules, "--step", "18", "--steps", "all"}).code, 0);
  // The single-step picture must match the byte-for-byte copy in the all-steps folder, and step 16
  // must look different.
  EXPECT_EQ(readFile("p18.png"), readFile("all/step18.png"));
  EXPECT_NE(readFile("all/step16.png"), readFile("all/step18.png"));
  // the metal's front face first at "18 Metal Deposit & etch"
  Tech t;
  // The two 1 by 1 well squares pin the region to 0..20. addBox takes corner pairs, while REC
  // takes a width and height, so the same rectangles are described both ways.
  quill::testing::writeLines("m.msk", {"REC(5,5,10,10,ME)", "REC(0,0,1,1,NW)", "REC(19,19,1,1,NW)"});
  ASSERT_EQ(cli({"process-steps", "m.msk", "--rules", kRules, "--steps", "m"}).code, 0);
  LayoutDatabase& db = t.t.ctx.db;
  db.addBox(5, 5, 15, 15, kMetal);
  db.addBox(0, 0, 1, 1, kNwell);
  db.addBox(19, 19, 20, 20, kNwell);
  const ProcessGrid g = CoupeLoadBase(db, {0, 0, 20, 20});
  // The pixel lies at x 10, y 5, the metal's centre, at the metal's mid-height.
  const ProcessPixel p = processPixel(g, 1200, 800, t.t.ctx.tech, 10, 5,
                                      db.layers[kMetal].height + db.layers[kMetal].thickness / 2);
  const Colour front = rgb(158, 158, 174);
  // Before step 18 that pixel must not yet show the metal's front colour; from step 18 on it must.
  for (const char* step : {"01", "10", "16"})
    EXPECT_NE(text(png(QImage(QString::fromStdString(dir.file("m/step" + std::string(step) + ".png"))), p.column,
                       p.row)),
              text(front))
        << step;
  for (const char* step : {"18", "22", "99"})
    EXPECT_EQ(text(png(QImage(QString::fromStdString(dir.file("m/step" + std::string(step) + ".png"))), p.column,
                       p.row)),
              text(front))
        << step;
}

#endif

}  // namespace
