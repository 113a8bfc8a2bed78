// quillmere-cli lvs on the bundled examples, and netgen's verdict on our
// exported netlist against the same references, faults planted included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace {
using quill::testing::cli;
using quill::testing::readBytes;
using quill::testing::writeBytes;

// Bundled layouts and the default rule file come from the data folder; reference netlists come
// from the comparison's own test data in the source tree.
const std::string kData = quill::testing::dataDir();
const std::string kRules = kData + "/default.rul";

std::string reference(const std::string& name) {
  return readBytes(quill::testing::sourceFile("verify/tests/data/lvs/" + name + ".cir"));
}

// a bundled example, or a layout of the comparison's own test data ("lvs/...")
std::string layoutFile(const std::string& name) {
  if (name.rfind("lvs/", 0) == 0) return quill::testing::sourceFile("verify/tests/data/" + name + ".msk");
  return kData + "/" + name + ".msk";
}

// Replaces only the first occurrence; a missing pattern records a failure and returns the text
// unchanged, so a stale fault pattern cannot pass silently as an unmodified, matching netlist.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// the reference's device cards in the opposite order
std::string reversedCards(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> head, cards, tail;
  std::string line;
  bool inSub = false;
  while (std::getline(in, line)) {
    // A card is a line starting with M, X, R or C outside a .SUBCKT block; non-card lines before
    // the first card stay in front, and any non-card line after it, such as .END, goes after the
    // reversed cards, so only the card order changes.
    const bool card = !inSub && !line.empty() && std::string("MXRC").find(line[0]) != std::string::npos;
    if (line.rfind(".SUBCKT", 0) == 0) inSub = true;
    (card ? cards : cards.empty() ? head : tail).push_back(line);
    if (line.rfind(".ENDS", 0) == 0) inSub = false;
  }
  std::string out;
  for (auto& l : head) out += l + "\n";
  for (auto it = cards.rbegin(); it != cards.rend(); ++it) out += *it + "\n";
  for (auto& l : tail) out += l + "\n";
  return out;
}

// The expected text is searched with find, so an empty says matches any message and the matching
// cases check nothing about it.
struct Case {
  const char* layout;
  const char* name;
  std::string ref;
  bool match;
  const char* says;  // part of the first difference
};

std::vector<Case> cases() {
  const std::string inv = reference("inverter"), nand = reference("nand2"), ring = reference("ring5"),
                    rc = reference("rc_filter");
  // Each fault is planted in the reference, never in the layout; in "a stage missing" the
  // reference gains an instance X5 and MNA moves to the new net s6, so the reference has 14
  // devices against the layout's 12.
  return {
      {"inverter", "as drawn", inv, true, ""},
      {"nand2", "as drawn", nand, true, ""},
      {"ring5", "as drawn", ring, true, ""},
      {"ring5", "cards reversed", reversedCards(ring), true, ""},
      {"nand2", "cards reversed", reversedCards(nand), true, ""},
      {"inverter", "wrong width", replaced(inv, "W=0.75u", "W=0.9u"), false, "has W=0.9u, layout device MN1 has W=0.75u"},
      {"inverter", "gate on the output", replaced(inv, "MN1 out in 0", "MN1 out out 0"), false, "reference net"},
      {"inverter", "drain left open", replaced(inv, "MN1 out in 0", "MN1 nc in 0"), false,
       "reference net out has 0 nMOS sources/drains, layout node out has 1 nMOS source/drain"},
      {"ring5", "a stage missing", replaced(replaced(ring, "X4 s4 s5 vdd 0 inv", "X4 s4 s5 vdd 0 inv\r\nX5 s5 s6 vdd 0 inv"),
                                            "MNA s1 s5", "MNA s1 s6"),
       false, "the reference has 14 devices, the layout 12"},
      // the drawn resistor and capacitor symbols against R and C cards
      {"lvs/rc_filter", "as drawn", rc, true, ""},
      {"lvs/rc_filter", "cards reversed", reversedCards(rc), true, ""},
      {"lvs/rc_filter", "wrong capacitance", replaced(rc, "0.5p", "0.6p"), false,
       "reference capacitor C1 (between y and vss) has value 600 fF, layout device Cadd2 has 500 fF"},
      {"lvs/rc_filter", "wrong resistance", replaced(rc, "10k", "12k"), false,
       "reference resistor R1 (between out and y) has value 12 kohm, layout device Radd1 has 10 kohm"},
      {"lvs/rc_filter", "capacitor on the other end", replaced(rc, "C1 y 0", "C1 out 0"), false, "reference net"},
      {"lvs/rc_filter", "no capacitor drawn", replaced(rc, "C1 y 0 0.5p", "* none"), false,
       "the reference has 3 devices, the layout 4"},
      {"inverter", "a capacitor not drawn", replaced(inv, "MN1 out in 0 0", "C1 out 0 10f\r\nMN1 out in 0 0"), false,
       "the reference has 3 devices, the layout 2"},
  };
}

// For each case the reference is rewritten as ref.cir and compared with the layout; exit code 0
// means a match and 1 a mismatch.
TEST(LvsCommand, ExamplesMatchTheirReferencesAndPlantedFaultsAreNamed) {
  quill::testing::TempDir dir;
  for (const Case& c : cases()) {
    writeBytes("ref.cir", c.ref);
    const auto r = cli({"lvs", layoutFile(c.layout), "ref.cir", "--rules", kRules, "--json"});
    ASSERT_EQ(r.code, c.match ? 0 : 1) << c.layout << " " << c.name << "\n" << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["match"], c.match);
    EXPECT_NE(j["message"].get<std::string>().find(c.says), std::string::npos)
        << c.layout << " " << c.name << ": " << j["message"];
    // When the circuits match, the device counts must agree and no layout device may stay
    // unmatched.
    if (c.match) {
      EXPECT_EQ(j["devices"]["layout"], j["devices"]["reference"]);
      EXPECT_TRUE(j["unmatched"]["layout"].empty());
    }
  }
  // the net map follows the labels
  writeBytes("ref.cir", reference("ring5"));
  // ring5.msk against its unmodified reference, to check how the net map pairs the two netlists'
  // names.
  const auto j = nlohmann::json::parse(cli({"lvs", kData + "/ring5.msk", "ref.cir", "--rules", kRules, "--json"}).out);
  EXPECT_EQ(j["netMap"]["vdd"], "vdd");
  EXPECT_EQ(j["netMap"]["vss"], "vss");  // the reference's "0"
  EXPECT_EQ(j["netMap"]["en"], "enable");
}

TEST(LvsCommand, RefusesBadInput) {
  quill::testing::TempDir dir;
  // A MOS card with only three nodes and no model is refused with exit 2, as are missing netlist
  // and layout files.
  writeBytes("bad.cir", "* t\nM1 a b c\n");
  EXPECT_EQ(cli({"lvs", kData + "/inverter.msk", "bad.cir", "--rules", kRules}).code, 2);
  EXPECT_EQ(cli({"lvs", kData + "/inverter.msk", "missing.cir", "--rules", kRules}).code, 2);
  EXPECT_EQ(cli({"lvs", "missing.msk", quill::testing::sourceFile("verify/tests/data/lvs/inverter.cir"), "--rules",
                 kRules})
                .code,
            2);
  const auto r = cli({"lvs", kData + "/inverter.msk", quill::testing::sourceFile("verify/tests/data/lvs/inverter.cir"),
                      "--rules", kRules});
  // Without --json a match prints exactly one line.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Circuits match\n");
}

// a generated resistor's "R(poly)" symbol takes the value extraction works
// out from the strip; the comparison uses that value
TEST(LvsCommand, AGeneratedResistorComparesWithTheValueExtractionGaveIt) {
  quill::testing::TempDir dir;
  const std::string layout = layoutFile("lvs/rc_poly");
  // Extraction is run first to learn the value the tool computes for the poly resistor; if several
  // resistor symbols were listed, the last one would win.
  const auto x = cli({"extract", layout, "--rules", kRules, "--json"});
  ASSERT_EQ(x.code, 0) << x.err;
  double ohms = 0;
  const auto symbols = nlohmann::json::parse(x.out)["symbols"];
  for (const auto& s : symbols)
    if (s["kind"] == "resistor") ohms = s["value"].get<double>();
  ASSERT_GT(ohms, 0) << x.out;
  // Factors 1.0 and 1.005 must still match, so a 0.5% difference lies within the comparison's
  // tolerance, while 1.2 must fail and name layout device Radd1; std::to_string writes the value
  // with six decimals.
  for (const auto& [factor, match] : {std::pair{1.0, true}, {1.005, true}, {1.2, false}}) {
    writeBytes("ref.cir", replaced(reference("rc_filter"), "R1 out y 10k", "R1 out y " + std::to_string(ohms * factor)));
    const auto r = cli({"lvs", layout, "ref.cir", "--rules", kRules, "--json"});
    EXPECT_EQ(r.code, match ? 0 : 1) << factor << "\n" << r.out;
    if (!match) {
      EXPECT_NE(r.out.find("layout device Radd1"), std::string::npos) << r.out;
    }
  }
}

// netgen compares our exported netlist (device cards and the drawn R and C
// symbols, our model names spelt as the reference's) with the same reference
TEST(LvsCommand, NetgenAgreesWithOurVerdict) {
  // The shell probe returns non-zero when netgen-lvs is not on the PATH, and the test is then
  // skipped.
  if (std::system("command -v netgen-lvs >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "netgen-lvs is not installed (scripts/install-deps.sh installs it)";
  quill::testing::TempDir dir;
  writeBytes("setup.tcl", "permute default\nproperty default\nproperty parallel enable\n");
  for (const Case& c : cases()) {
    // The layout is exported with the spice command, and only device lines starting MN, MP, Radd
    // or Cadd are kept for netgen.
    ASSERT_EQ(cli({"spice", layoutFile(c.layout), "lay.cir", "--rules", kRules}).code, 0);
    std::istringstream in(readBytes("lay.cir"));
    std::string line, lay = "* exported\n";
    while (std::getline(in, line))
      if (line.rfind("MN", 0) == 0 || line.rfind("MP", 0) == 0 || line.rfind("Radd", 0) == 0 ||
          line.rfind("Cadd", 0) == 0) {
        // Model names N1 and P1 are respelt as nch and pch; then each pass of the following loop
        // drops the space after the first "= ", so "W= 0.75U L= 0.25U" becomes "W=0.75U L=0.25U".
        for (auto [from, to] : {std::pair<std::string, std::string>{" N1 ", " nch "}, {" P1 ", " pch "}})
          if (auto at = line.find(from); at != std::string::npos) line.replace(at, from.size(), to);
        // netgen reads "W= 0.75U" as an expression it cannot resolve
        for (std::size_t at; (at = line.find("= ")) != std::string::npos;) line.erase(at + 1, 1);
        lay += line + "\n";
      }
    lay += ".END\n";
    writeBytes("lay.spice", lay);
    writeBytes("ref.spice", c.ref);
    // The nand2 reference is a subcircuit, so netgen compares cell nand2; the other references are
    // compared as the whole file.
    const std::string refCell = c.ref.find(".SUBCKT nand2") != std::string::npos ? "nand2" : "ref.spice";
    // Removing an old comp.out keeps a failed netgen run from leaving the previous case's report
    // to be read.
    std::remove("comp.out");
    const std::string cmd = "netgen-lvs -batch lvs \"lay.spice lay.spice\" \"ref.spice " + refCell +
                            "\" setup.tcl comp.out >/dev/null 2>&1";
    std::system(cmd.c_str());
    const std::string report = readBytes("comp.out");
    ASSERT_FALSE(report.empty()) << "netgen wrote no report for " << c.layout << " " << c.name;
    // netgen counts as a match only with a unique match and no property errors, so a wrong W, R or
    // C value counts as a mismatch.
    const bool netgenMatch = report.find("Netlists match uniquely") != std::string::npos &&
                             report.find("Property errors were found") == std::string::npos;
    EXPECT_EQ(netgenMatch, c.match) << c.layout << " " << c.name;
    writeBytes("ref.cir", c.ref);
    // Our own lvs exit code must agree with netgen's verdict for the same case, besides both
    // agreeing with the case's expectation.
    const bool ours = cli({"lvs", layoutFile(c.layout), "ref.cir", "--rules", kRules}).code == 0;
    EXPECT_EQ(ours, netgenMatch) << c.layout << " " << c.name;
  }
}

}  // namespace
