// quillmere-cli generate: each kind written alone into a layout file at the
// asked point, the window's acceptance of sizes, and refusals that write
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliApp.h"
#include "app/cli/tests/CliRunner.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {
using Result = quill::testing::CliResult;
using quill::testing::cli;

struct Rec {
  int x1, y1, x2, y2;
  std::string code;
  int value = 0;
};

// the REC lines of a layout file
std::vector<Rec> recs(const std::string& path) {
  std::vector<Rec> v;
  std::istringstream in(quill::testing::readBytes(path));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("REC(", 0) != 0) continue;
    Rec r;
    int w = 0, h = 0;
    char code[3] = {};
    const int n = std::sscanf(line.c_str(), "REC(%d,%d,%d,%d,%2c,%d)", &r.x1, &r.y1, &w, &h, code, &r.value);
    EXPECT_GE(n, 5) << line;
    r.x2 = r.x1 + w;
    r.y2 = r.y1 + h;
    r.code = code;
    v.push_back(r);
  }
  return v;
}

std::vector<Rec> onLayer(const std::vector<Rec>& v, const std::string& code) {
  std::vector<Rec> r;
  for (const Rec& b : v)
    if (b.code == code) r.push_back(b);
  return r;
}

// start-up values but for lambda, three metal levels, a second poly and plate capacitances
const std::vector<std::string> kRules = {"h", "LAMB = 0.25", "META = 3", "R311 = 2", "CP2P = 900", "CM2M = 50", "CM3M = 45"};

struct Dir {
  quill::testing::TempDir dir;
  Dir() { quill::testing::writeLines("t.rul", kRules); }
  Result gen(std::vector<std::string> args) {
    args.insert(args.begin(), {"generate"});
    args.insert(args.end(), {"--rules", "t.rul"});
    return cli(args);
  }
};
}  // namespace

TEST(GenerateCommand, MosDeviceAtThePointWithItsOptions) {
  Dir d;
  Result r = d.gen({"mos", "n.msk", "--at", "10,20", "--w", "12", "--fingers", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "nMOS W=12 L=2 lambda, 3 fingers: 16 boxes written to n.msk\n");
  std::vector<Rec> v = recs("n.msk");
  ASSERT_EQ(v.size(), 16u);  // two cuts per column
  // the diffusion starts at x and R307 above the gates' bottom at y
  EXPECT_EQ(v[0].code, "DN");
  EXPECT_EQ(v[0].x1, 10);
  EXPECT_EQ(v[0].y1, 22);
  EXPECT_EQ(v[0].y2 - v[0].y1, 12);
  EXPECT_EQ(onLayer(v, "PO").size(), 3u);
  EXPECT_EQ(onLayer(v, "PO")[0].y1, 20);

  // widths in µm: 2.5 um at 0.25 um per lambda is 10 lambda
  r = d.gen({"mos", "p.msk", "--polarity", "p", "--units", "um", "--w", "2.5", "--l", "0.75", "--polarization",
             "--option", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  v = recs("p.msk");
  const std::vector<Rec> diffp = onLayer(v, "DP");
  ASSERT_EQ(diffp.size(), 1u);
  EXPECT_EQ(diffp[0].y2 - diffp[0].y1, 10);
  EXPECT_EQ(onLayer(v, "PO")[0].x2 - onLayer(v, "PO")[0].x1, 3);
  EXPECT_EQ(onLayer(v, "NW").size(), 1u);
  EXPECT_EQ(onLayer(v, "DN").size(), 1u);  // the bulk tap
  ASSERT_EQ(onLayer(v, "OP").size(), 1u);
  EXPECT_EQ(onLayer(v, "OP")[0].value, 1);  // the second option set's flag

  r = d.gen({"mos", "fg.msk", "--polarity", "fg", "--option", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(onLayer(recs("fg.msk"), "P2").size(), 1u);
  EXPECT_EQ(onLayer(recs("fg.msk"), "OP")[0].value, 2);
}

TEST(GenerateCommand, ContactsViaStacksAndPads) {
  Dir d;
  Result r = d.gen({"contacts", "c.msk", "--kind", "diffn", "--rows", "3", "--columns", "2", "--vias", "2,3"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Rec> v = recs("c.msk");
  ASSERT_EQ(v.size(), 3u * 8u);
  EXPECT_EQ(onLayer(v, "CO").size(), 6u);
  EXPECT_EQ(onLayer(v, "VI").size(), 6u);
  EXPECT_EQ(onLayer(v, "V2").size(), 6u);
  // rows along x: three columns of cuts 6 apart
  EXPECT_EQ(onLayer(v, "CO")[4].x1 - onLayer(v, "CO")[0].x1, 12);

  r = d.gen({"viastack", "s.msk", "--from", "poly", "--to", "metal3", "--at", "-5,7"});
  ASSERT_EQ(r.code, 0) << r.err;
  v = recs("s.msk");
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(v[0].code, "CO");
  EXPECT_EQ(v[0].x1, -6);
  EXPECT_EQ(v[3].code, "VI");
  EXPECT_EQ(v[6].code, "V2");

  r = d.gen({"pad", "pad.msk", "--size", "50"});
  ASSERT_EQ(r.code, 0) << r.err;
  v = recs("pad.msk");
  ASSERT_EQ(v.back().code, "PA");
  EXPECT_EQ(v.back().x2 - v.back().x1, 201);  // round(50 / 0.25) + 1
}

TEST(GenerateCommand, RefusalsWriteNothing) {
  Dir d;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"mos", "x.msk", "--w", "1"}, "--w 1"},  // below the window's 2 lambda
      {{"mos", "x.msk", "--w", "abc"}, "--w abc"},
      {{"mos", "x.msk", "--fingers", "5000"}, "--fingers"},
      {{"mos", "x.msk", "--at", "3"}, "--at"},
      {{"contacts", "x.msk", "--kind", "nwell"}, "--kind nwell"},
      {{"contacts", "x.msk", "--vias", "2,5"}, "no metal5"},  // three metal levels
      {{"contacts", "x.msk", "--kind", "none"}, "nothing to generate"},
      {{"contacts", "x.msk", "--kind", "metal4"}, "top metal"},
      {{"viastack", "x.msk", "--from", "metal2", "--to", "metal2"}, "above --from"},
      {{"viastack", "x.msk", "--from", "poly", "--to", "metal6"}, "top metal"},
      {{"viastack", "x.msk", "--from", "poly"}, "--from and --to"},
      {{"pad", "x.msk", "--size", "0"}, "--size"},
      {{"resistor", "x.msk", "--ohms", "0"}, "--ohms"},
      {{"resistor", "x.msk", "--parts", "0"}, "--parts"},
      {{"capacitor", "x.msk", "--type", "metal", "--metals", "1,3"}, "consecutive"},
      {{"capacitor", "x.msk", "--type", "metal", "--metals", "3,4"}, "top metal"},
      {{"inductor", "x.msk", "--hollow", "10"}, "hollow"},
      {{"inductor", "x.msk", "--metals", "4"}, "top metal"},
      {{"logo", "x.msk"}, "--text"},
      {{"logo", "x.msk", "--text", "A", "--layer", "metal5"}, "top metal"},
      {{"diode", "x.msk", "--type", "polypoly"}, "p or n"},
  };
  for (const Case& c : cases) {
    Result r = d.gen(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists("x.msk")) << c.says;
  }
  // a floating gate needs the second poly, as the window shows it only then
  quill::testing::writeLines("single.rul", {"h", "LAMB = 0.25"});
  Result r = cli({"generate", "mos", "x.msk", "--polarity", "fg", "--rules", "single.rul"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("second polysilicon"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("x.msk"));
}

TEST(GenerateCommand, AFullTableIsTheCommandsOwnFailure) {
  Dir d;
  // a million cuts do not fit the box table
  Result r = d.gen({"contacts", "x.msk", "--rows", "1000", "--columns", "1000"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Box table full: contacts not placed"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("x.msk"));
}

TEST(GenerateCommand, PassivesAnnounceTheirValueBeforeTheSummary) {
  Dir d;
  struct Case {
    std::vector<std::string> args;
    const char* first;  // the announcement line's start, empty for none
    const char* field;  // the JSON value field
  };
  const Case cases[] = {
      {{"resistor", "r.msk", "--ohms", "2000", "--parts", "2"}, "Resistance: ", "resistance"},
      {{"capacitor", "r.msk", "--pf", "0.05"}, "Capacitance: ", "capacitance"},
      {{"capacitor", "r.msk", "--type", "metal", "--metals", "2,3"}, "Capacitance: ", "capacitance"},
      {{"inductor", "r.msk", "--turns", "3", "--metals", "1,2"}, "Inductance: ", "inductance"},
      {{"diode", "r.msk", "--type", "n", "--rows", "2"}, "", ""},
      {{"logo", "r.msk", "--text", "Hi", "--layer", "poly"}, "", ""},
  };
  for (const Case& c : cases) {
    Result r = d.gen(c.args);
    ASSERT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    const auto lines = r.out.find('\n');
    if (*c.first) {
      EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("boxes written to r.msk", lines), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.substr(0, lines).find("boxes written to r.msk"), std::string::npos) << r.out;
    }
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    Result j = d.gen(json);
    ASSERT_EQ(j.code, 0) << j.err;
    for (const char* key : {"\"kind\"", "\"boxes\"", "\"labels\"", "\"symbols\"", "\"extent\"", "\"message\""})
      EXPECT_NE(j.out.find(key), std::string::npos) << c.args[0] << " " << key;
    if (*c.field) EXPECT_NE(j.out.find(std::string("\"") + c.field + "\""), std::string::npos) << j.out;
  }
  // --in adds the element to a layout
  ASSERT_EQ(d.gen({"diode", "a.msk"}).code, 0);
  const std::size_t alone = recs("a.msk").size();
  ASSERT_EQ(d.gen({"logo", "b.msk", "--in", "a.msk", "--text", "I", "--at", "500,0"}).code, 0);
  EXPECT_GT(recs("b.msk").size(), alone);
}

TEST(GenerateCommand, ExtractListsTheSymbolsAndTheCouplingsOfAGeneratedElement) {
  Dir d;
  ASSERT_EQ(d.gen({"resistor", "r.msk", "--ohms", "5000"}).code, 0);
  Result r = cli({"extract", "r.msk", "--json", "--rules", "t.rul"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"symbols\": [\n    {\n      \"kind\": \"resistor\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"couplings\": []"), std::string::npos) << r.out;
  ASSERT_EQ(d.gen({"capacitor", "c.msk", "--type", "metal", "--metals", "1,2"}).code, 0);
  Result c = cli({"extract", "c.msk", "--json", "--couplings", "vertical", "--rules", "t.rul"});
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_NE(c.out.find("\"nodeA\""), std::string::npos) << c.out;
  Result bad = cli({"extract", "c.msk", "--couplings", "diagonal", "--rules", "t.rul"});
  EXPECT_EQ(bad.code, 2);
}

// The IBIS pin list that the pad ring takes its names from.
TEST(IbisCommand, ListsThePinsAndExitsByWhatItFound) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("c.ibs", {"[IBIS Ver] 4.2", "[Comment Char] |_char", "[Component] Chip", "[Pin] a b c",
                                       "1 VDD POWER", "2 a0 IN remark", "[Pin Mapping] x y", "1 BUS1 BUS2"});
  Result r = cli({"ibis", "c.ibs"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Component: Chip\nPin number: 2\n1 VDD POWER\n2 a0 IN\n");
  Result j = cli({"ibis", "c.ibs", "--json"});
  ASSERT_EQ(j.code, 0);
  EXPECT_NE(j.out.find("\"count\": 2"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"model\": \"POWER\""), std::string::npos) << j.out;
  quill::testing::writeLines("none.ibs", {"[IBIS Ver] 4.2", "[Component] X"});
  EXPECT_EQ(cli({"ibis", "none.ibs"}).code, 1);
  EXPECT_EQ(cli({"ibis", "missing.ibs"}).code, 2);
}

// The routing path from its points: the summary, the JSON, alignment, the
// metal alternation and the refusals; our checker on what it wrote.
TEST(GenerateCommand, PathThroughItsPoints) {
  Dir d;
  Result r = d.gen({"path", "p.msk", "--points", "0,0 38,4 41,52 100,52", "--end-contacts", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Rec> v = recs("p.msk");
  EXPECT_EQ(r.out, "metal2 path, 3 segments: " + std::to_string(v.size()) + " boxes written to p.msk\n");
  // aligned to the 10-lambda grid: the first run ends at (40, 0), then up on metal3 to (40, 50)
  const std::vector<Rec> m3 = onLayer(v, "M3");
  ASSERT_FALSE(m3.empty());
  bool vertical = false;
  for (const Rec& b : m3) vertical = vertical || (b.x1 == 38 && b.x2 == 42 && b.y1 == -2 && b.y2 == 52);
  EXPECT_TRUE(vertical) << "the vertical run on metal3";
  // a via at each level change, and the 2 x 2 end contact of the metal3 run at its end
  EXPECT_EQ(onLayer(v, "V2").size(), 2u + 4u);
  Result drc = cli({"drc", "p.msk", "--rules", "t.rul"});
  EXPECT_EQ(drc.code, 0) << drc.out << drc.err;

  Result j = d.gen({"path", "q.msk", "--points", "5,5 80,5", "--layer", "m1p", "--no-align", "--json", "--at",
                    "100,0"});
  ASSERT_EQ(j.code, 0) << j.err;
  EXPECT_NE(j.out.find("\"kind\": \"path\""), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"x1\": 102"), std::string::npos) << j.out;  // 105 less half the strip
  EXPECT_NE(j.out.find("metal p+ polarization path, 1 segment: "), std::string::npos) << j.out;
  EXPECT_FALSE(onLayer(recs("q.msk"), "DP").empty());

  // the same metal throughout: no via
  ASSERT_EQ(d.gen({"path", "s.msk", "--points", "0,0 40,0 40,50", "--same-metal", "--width", "6"}).code, 0);
  EXPECT_TRUE(onLayer(recs("s.msk"), "V2").empty());
  EXPECT_EQ(onLayer(recs("s.msk"), "M2").size(), 2u);

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"path", "x.msk", "--points", "0,0"}, "at least two points"},
      {{"path", "x.msk", "--points", "0,0 1;2"}, "\"1;2\""},
      {{"path", "x.msk", "--points", "0,0 10,0", "--layer", "metal4"}, "top metal"},
      {{"path", "x.msk", "--points", "0,0 10,0", "--layer", "poly"}, "not a path layer"},
      {{"path", "x.msk", "--points", "0,0 10,0", "--width", "0"}, "--width"},
      {{"path", "x.msk", "--points", "0,0 10,0", "--pitch", "0"}, "--pitch"},
      {{"path", "x.msk", "--points", "0,0 10,0", "--end-contacts", "0"}, "--end-contacts"},
  };
  for (const Case& c : cases) {
    Result bad = d.gen(c.args);
    EXPECT_EQ(bad.code, 2) << c.says;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists("x.msk")) << c.says;
  }
  // a path that does not fit the box table is the command's own failure
  Result full = d.gen({"path", "x.msk", "--points", "0,0 100,0", "--end-contacts", "1000"});
  EXPECT_EQ(full.code, 1);
  EXPECT_NE(full.err.find("Box table full: path not placed"), std::string::npos) << full.err;
}

// The pad ring around a layout read with --in: the pads in JSON with their
// names, an IBIS file's pins as the names, a result that passes drc, and the
// refusals (no --in, a grid without 4 metals).
TEST(GenerateCommand, PadRingAroundALayout) {
  Dir d;
  ASSERT_EQ(d.gen({"mos", "core.msk"}).code, 0);
  EXPECT_EQ(d.gen({"padring", "x.msk"}).code, 2);
  Result grid = d.gen({"padring", "x.msk", "--in", "core.msk", "--grid"});
  EXPECT_EQ(grid.code, 2);
  EXPECT_NE(grid.err.find("4 metal levels"), std::string::npos) << grid.err;
  EXPECT_FALSE(std::filesystem::exists("x.msk"));

  Result r = d.gen({"padring", "ring.msk", "--in", "core.msk", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\": \"padring\""), std::string::npos);
  EXPECT_NE(r.out.find("Pad ring of 20 pads (2 VDD, 2 VSS, 16 I/O)"), std::string::npos) << r.out;
  // entries 4 and 5: the second pair, on the west side
  const auto vdd = r.out.find("\"name\": \"VDD\"");
  ASSERT_NE(vdd, std::string::npos);
  EXPECT_EQ(r.out.find("\"side\": \"west\"", vdd), r.out.find("\"side\"", vdd));
  EXPECT_EQ(cli({"drc", "ring.msk", "--rules", "t.rul"}).code, 0);

  quill::testing::writeLines("p.ibs", {"[IBIS Ver] 4.2", "[Component] Chip", "[Pin] signal model", "1 VDD POWER",
                                       "2 a0 IN", "3 a1 IN", "4 VSS GND", "5 q OUT", "6 VDD POWER", "7 VSS GND",
                                       "8 b IN", "9 c IN"});
  Result ib = d.gen({"padring", "ib.msk", "--in", "core.msk", "--ibis", "p.ibs"});
  ASSERT_EQ(ib.code, 0) << ib.err;
  // 9 pins: 2 by 3 pads, 10 in all, the last "NC"
  EXPECT_NE(ib.out.find("Pad ring of 10 pads (2 VDD, 2 VSS, 6 I/O)"), std::string::npos) << ib.out;
  EXPECT_EQ(d.gen({"padring", "x.msk", "--in", "core.msk", "--ibis", "missing.ibs"}).code, 2);
}

// The bus: plain lines, sections of four boxes per line, the grids, widths
// raised to the layer's rule, a level the technology lacks refused.
TEST(GenerateCommand, BusLinesSectionsAndGrids) {
  Dir d;
  struct Case {
    std::vector<std::string> args;
    const char* boxes;
  };
  // lambda 0.25: 1000 lambda long, 4 wide, 4 apart by default
  const Case cases[] = {
      {{}, "\"boxes\": 3"},
      {{"--parts", "1"}, "\"boxes\": 3"},
      {{"--parts", "3"}, "\"boxes\": 12"},
      {{"--parts", "4", "--lines", "5"}, "\"boxes\": 40"},
      // 1000 div (4 + 40) = 22 bars and the closing bar
      {{"--lower-grid"}, "\"boxes\": 26"},
      {{"--lower-grid", "--upper-grid"}, "\"boxes\": 49"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"bus", "b.msk", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = d.gen(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.boxes), std::string::npos) << c.boxes << "\n" << r.out;
    EXPECT_EQ(cli({"drc", "b.msk", "--rules", "t.rul"}).code, 0) << c.boxes;
  }
  // a line asked narrower than metal2 allows is drawn at its width rule
  Result thin = d.gen({"bus", "t.msk", "--width", "0.25", "--spacing", "0.25", "--lines", "2"});
  ASSERT_EQ(thin.code, 0) << thin.err;
  for (const Rec& b : recs("t.msk")) EXPECT_GE(b.y2 - b.y1, 3) << "R701";
  EXPECT_EQ(cli({"drc", "t.msk", "--rules", "t.rul"}).code, 0);
  EXPECT_EQ(d.gen({"bus", "x.msk", "--layer", "metal4"}).code, 2);
  EXPECT_EQ(d.gen({"bus", "x.msk", "--lines", "0"}).code, 2);
  EXPECT_FALSE(std::filesystem::exists("x.msk"));
}
