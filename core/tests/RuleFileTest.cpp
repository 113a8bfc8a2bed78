/*
 * Tests loadRuleFile, which reads a technology rule file into TechnologyRules and LayerTable, by
 * writing small files into a temporary directory and checking the fields afterwards. Each Reader
 * passes the same tech, layers, status and debug objects to every load. Tests can therefore preset
 * values, or load twice, and then compare what a read resets, parses, derives or inherits. The
 * status texts and the debug log are read back to check the messages. One test also calls
 * setAsDefaultTechnology, and the last calls computeDerivedValues directly with rules at the
 * 32-bit limits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/RuleFile.h"
#include "testing/TestFiles.h"

using namespace quill;
using quill::testing::TempDir;
using quill::testing::writeLines;

namespace {
// Constructing a new Reader gives fresh defaults, while loading twice through one Reader carries
// the first file's values into the second read.
struct Reader {
  TechnologyRules tech;
  LayerTable layers;
  SilentStatus status;
  DebugLog debug;
  // Returns loadRuleFile's success flag; the failure tests expect false to leave tech and layers
  // as they were.
  bool load(const std::string& path) { return loadRuleFile(tech, layers, path, status, debug); }
};
}  // namespace

// The fields are preset before loading a file that has only its first line, which is treated as a
// header and not parsed. Lambda, metal levels, Metal4 height and R603 return to reset values, vdd
// keeps 3.3, and derived values follow from the reset rules.
TEST(RuleFile, HeaderOnlyAppliesTheResetsAndDerivedValues) {
  // Relative names such as h.rul are resolved inside the TempDir, as the default.rul test shows by
  // reaching the same file through dir.path().
  TempDir dir;
  writeLines("h.rul", {"free header"});
  Reader r;
  r.tech.lambda = 0.3;
  r.tech.metalLevels = 5;
  r.tech.vdd = 3.3;
  r.layers[kMetal4].height = 9;
  r.tech.ruleRef(R603) = 4;
  ASSERT_TRUE(r.load("h.rul"));
  // With no NAME line, the technology name is the path exactly as it was passed.
  EXPECT_EQ(r.tech.technologyName, "h.rul");
  EXPECT_EQ(r.tech.ruleFilePath, "h.rul");
  EXPECT_EQ(r.tech.lambda, 0.5);
  EXPECT_EQ(r.tech.metalLevels, 2);
  EXPECT_EQ(r.tech.vdd, 3.3);  // no reset value
  EXPECT_EQ(r.layers[kMetal4].height, 0);
  EXPECT_EQ(r.layers[kPoly].sheetResistance, 50);
  EXPECT_EQ(r.layers[kDiffn].sheetResistance, 300);
  EXPECT_EQ(r.layers[kMetal].sheetResistance, 1.0);
  EXPECT_EQ(r.layers[kMetal].cifName, "xx");
  EXPECT_EQ(r.layers[kPassiv].cifName, "ii");  // outside the reset range
  EXPECT_EQ(r.tech.rule(R603), 0);
  EXPECT_EQ(r.tech.rule(R406), 3);
  EXPECT_EQ(r.tech.buriedLayerDepth, -3.0);
  EXPECT_EQ(r.tech.dramCapacitance, 1e-18);
  EXPECT_EQ(r.tech.mosKindNames[0], "Standard");
  // DOUBLE_EQ is used because this value is computed, unlike the plain equality used for the reset
  // values above.
  EXPECT_DOUBLE_EQ(r.tech.capacitancePerLambda2, 0.25e-18);
  // 1.65 is half of the vdd of 3.3 that the load kept.
  EXPECT_EQ(r.tech.midSupply, 1.65);
  EXPECT_EQ(r.layers[kMetal].widthRule, r.tech.rule(R501));
  EXPECT_EQ(r.layers[kVia2].spacingRule, r.tech.rule(R802));
  EXPECT_EQ(r.tech.contactPadSize, 2 * 2 + 2);
  EXPECT_EQ(r.tech.contactPitch, 2 + 3);
  EXPECT_TRUE(r.tech.viaOverContactAllowed);
  // Cut layers take their heights from metal: the contact runs from 0 up to metal's height, and
  // the via starts at metal's top.
  EXPECT_EQ(r.layers[kContact].thickness, r.layers[kMetal].height);
  EXPECT_EQ(r.layers[kContact].height, 0);
  EXPECT_EQ(r.layers[kVia].height, r.layers[kMetal].height + r.layers[kMetal].thickness);
  EXPECT_EQ(r.status.text(StatusMessage::Main), "Quillmere is now configured in h.rul");
  EXPECT_TRUE(r.debug.lines().empty());
}

// The key is found whatever the case or length of the spelling (lambda, LAMBDA and Lamb all work),
// and spaces around = are optional.
TEST(RuleFile, KeywordSpellingsAndStatementsWithoutEquals) {
  TempDir dir;
  for (const char* line : {"lambda=0.12", "LAMBDA = 0.12", "Lamb  =0.12"}) {
    writeLines("a.rul", {"h", line});
    Reader r;
    r.load("a.rul");
    EXPECT_DOUBLE_EQ(r.tech.lambda, 0.12) << line;
  }
  // A statement with no = is skipped without a debug line, and the lines after it are still read.
  writeLines("b.rul", {"h", "LAMB 0.12", "VDD = 1.8"});
  Reader r;
  r.load("b.rul");
  EXPECT_EQ(r.tech.lambda, 0.5);  // dropped without a report
  EXPECT_TRUE(r.debug.lines().empty());
  EXPECT_EQ(r.tech.vdd, 1.8);
}

TEST(RuleFile, SupplyPanelText) {
  TempDir dir;
  struct Case { const char* hvdd; const char* want; };
  for (Case c : {Case{"HVDD = 2.5", "n (1.20V,2.50V)"}, Case{"HVDD = 1.0", "n (1.20V)"}}) {
    writeLines("s.rul", {"h", "NAME n", "VDD = 1.2", c.hvdd});
    Reader r;
    r.load("s.rul");
    EXPECT_EQ(r.status.text(StatusMessage::Technology), c.want);
  }
}

// Rule values are rounded to whole numbers with halves going to the even neighbour: 2.5 gives 2,
// 3.5 gives 4 and ROPT 9.5 gives 10. A k suffix scales 0.9 to 900, while 2p leaves diffp's
// capacitance at 0. SALI = 1 sets a flag and LDD = 2 does not. HEEP = -7 becomes a depth of 7 and
// turns epi on.
TEST(RuleFile, ValuesAndConversions) {
  TempDir dir;
  writeLines("v.rul", {"h", "R501 = 2.5", "R502 = 3.5", "CDNP = 0.9k", "TEMP = -20", "CDPN = 2p", "SALI = 1",
                       "LDD = 2", "HEEP = -7", "CEDR = 20", "ROPT = 9.5", "DELT = 5e-12", "NAME  Our 0.25 process",
                       "MOS2 High voltage"});
  Reader r;
  // Presetting timeStep to 1 shows that DELT overwrites it.
  r.tech.timeStep = 1;
  r.load("v.rul");
  EXPECT_EQ(r.tech.rule(R501), 2);
  EXPECT_EQ(r.tech.rule(R502), 4);
  EXPECT_EQ(r.layers[kDiffn].surfaceCapacitance, 900);
  EXPECT_EQ(r.tech.temperature, -20);
  EXPECT_EQ(r.layers[kDiffp].surfaceCapacitance, 0);
  EXPECT_TRUE(r.tech.salicide);
  EXPECT_FALSE(r.tech.ldd);
  EXPECT_EQ(r.tech.buriedLayerDepth, 7);
  EXPECT_TRUE(r.tech.epi);
  EXPECT_DOUBLE_EQ(r.tech.dramCapacitance, 20 * 0.25e-18);
  EXPECT_EQ(r.tech.optionMargin, 10);
  EXPECT_EQ(r.tech.timeStep, 5e-12);
  EXPECT_EQ(r.tech.technologyName, " Our 0.25 process");  // after the one separator
  EXPECT_EQ(r.tech.mosKindNames[1], "High voltage");
  // A MOS kind name the file never sets reads as a question mark.
  EXPECT_EQ(r.tech.mosKindNames[2], "?");
}

// A PMOS line sends the following model parameters to pmos. The next read starts with nmos
// selected again, and pmos keeps the l3Vto it got from the first file.
TEST(RuleFile, ChannelSelectionAndItsResetOnTheNextRead) {
  TempDir dir;
  writeLines("p.rul", {"h", "PMOS", "L3VT = -0.5"});
  writeLines("n.rul", {"h", "L3VT = 0.45", "B4U0 = 0.05"});
  Reader r;
  r.load("p.rul");
  EXPECT_EQ(r.tech.pmos.l3Vto[0], -0.5);
  EXPECT_EQ(r.tech.nmos.l3Vto[0], 0.7);
  r.load("n.rul");
  EXPECT_EQ(r.tech.nmos.l3Vto[0], 0.45);
  EXPECT_EQ(r.tech.pmos.l3Vto[0], -0.5);  // inherited from the first read
  EXPECT_EQ(r.tech.nmos.b4U0, 0.05);
}

// LOWK spreads one value over the metals and oxyde2, HIGH reaches via5, and LK22 and LK21 each set
// one layer. Each key overwrites earlier lines, so in b.rul LOWK coming after LK22 leaves metal2
// at 2.5.
TEST(RuleFile, PermittivityKeysApplyInFileOrder) {
  TempDir dir;
  writeLines("a.rul", {"h", "LOWK = 2.5", "LK22 = 3.0", "HIGH = 5", "LK21 = 6"});
  Reader r;
  r.load("a.rul");
  EXPECT_EQ(r.layers[kMetal2].permittivity, 3.0);
  EXPECT_EQ(r.layers[kMetal].permittivity, 2.5);
  EXPECT_EQ(r.layers[kMetal6].permittivity, 2.5);
  EXPECT_EQ(r.layers[kOxyde2].permittivity, 2.5);
  EXPECT_EQ(r.layers[kVia].permittivity, 6);
  EXPECT_EQ(r.layers[kVia5].permittivity, 5);
  writeLines("b.rul", {"h", "LK22 = 3.0", "LOWK = 2.5"});
  Reader q;
  q.load("b.rul");
  EXPECT_EQ(q.layers[kMetal2].permittivity, 2.5);
}

// Only the first line's name and number end up on metal2, and neither the capitalised Metal2 line
// nor the text line adds a debug report.
TEST(RuleFile, CifLines) {
  TempDir dir;
  writeLines("c.rul", {"h", "CIF metal2 CMS 0.1", "CIF Metal2 CXX 0.2", "CIF text CTX 0"});
  Reader r;
  r.load("c.rul");
  EXPECT_EQ(r.layers[kMetal2].cifName, "CMS");
  EXPECT_EQ(r.layers[kMetal2].cifNumber, 0.1);
  EXPECT_TRUE(r.debug.lines().empty());
}

TEST(RuleFile, UnknownStatementsAndCommentsAndDoublePoly) {
  TempDir dir;
  writeLines("u.rul", {"h", "* a comment = 5", "FOO = 1", "{ braces", "/ slash", "X", "", "R2PO = 40"});
  Reader r;
  r.load("u.rul");
  ASSERT_EQ(r.debug.lines().size(), 1u);
  EXPECT_EQ(r.debug.lines()[0], "u.rul,line 2: \"FOO\" ignored");
  EXPECT_EQ(r.debug.caption(), "Syntax error in file u.rul");
  EXPECT_TRUE(r.tech.doublePoly);
  EXPECT_EQ(r.layers[kPoly2].sheetResistance, 40);
}

TEST(RuleFile, ValuesThatWouldBreakLaterCalculationsAreRefused) {
  TempDir dir;
  struct Case { const char* line; };
  const Case cases[] = {{"LAMB = 0"},    {"VDD = -1"},     {"HVDD = 0"},      {"UCIF = 0"},   {"DELT = 0"},
                        {"L3TO = 0"},    {"L3T4 = -1e-9"}, {"B4TO = 0"},      {"B4T3 = 0"},   {"L3PH = -0.1"},
                        {"META = 0"},    {"META = 7"},     {"R101 = 3e9"},    {"ROPT = -3e9"}, {"TEMP = 1e400"},
                        // a length beyond a million lambda is a typing error
                        {"R101 = 1000001"}, {"R101 = -1.5e6"}, {"ROPT = 2e6"}};
  for (const Case& c : cases) {
    writeLines("r.rul", {"h", "LAMB = 0.2", "VDD = 2", "HVDD = 3", "UCIF = 0.01", "DELT = 2e-12", "META = 4",
                         "R101 = 11", "ROPT = 8", "TEMP = 30", c.line});
    Reader r;
    r.load("r.rul");
    ASSERT_EQ(r.debug.lines().size(), 1u) << c.line;
    // Only the line number and the refusal wording are checked, not the key shown between the
    // quotes.
    EXPECT_NE(r.debug.lines()[0].find("line 10: \""), std::string::npos) << r.debug.lines()[0];
    EXPECT_NE(r.debug.lines()[0].find("\" value refused"), std::string::npos);
    EXPECT_EQ(r.tech.lambda, 0.2) << c.line;
    EXPECT_EQ(r.tech.vdd, 2);
    EXPECT_EQ(r.tech.vddHigh, 3);
    EXPECT_EQ(r.tech.cifUnit, 0.01);
    EXPECT_EQ(r.tech.timeStep, 2e-12);
    EXPECT_EQ(r.tech.metalLevels, 4);
    EXPECT_EQ(r.tech.rule(R101), 11);
    EXPECT_EQ(r.tech.optionMargin, 8);
    EXPECT_EQ(r.tech.temperature, 30);
    // These are the default model values; sqrtPhiN staying finite shows that the refused L3PH
    // never reached the square root.
    EXPECT_EQ(r.tech.nmos.l3Tox[0], 3e-9);
    EXPECT_EQ(r.tech.nmos.l3Phi, 0.68);
    EXPECT_TRUE(std::isfinite(r.tech.sqrtPhiN));
  }
}

// A missing path and a directory both return false, and the main status names the missing path.
// Lambda keeps 0.25 here, while a header-only read resets it to 0.5, so resets happen only on a
// read that succeeds.
TEST(RuleFile, AFailedReadChangesNothing) {
  TempDir dir;
  Reader r;
  r.tech.technologyName = "mine";
  r.tech.ruleFilePath = "mine.rul";
  r.tech.lambda = 0.25;
  EXPECT_FALSE(r.load("missing.rul"));
  EXPECT_NE(r.status.text(StatusMessage::Main).find("missing.rul"), std::string::npos);
  EXPECT_FALSE(r.load(dir.path()));  // a folder cannot be read as a file
  EXPECT_EQ(r.tech.technologyName, "mine");
  EXPECT_EQ(r.tech.ruleFilePath, "mine.rul");
  EXPECT_EQ(r.tech.lambda, 0.25);
}

// Rules and model parameters that two.rul does not mention keep one.rul's values. Lambda, R603 and
// metal's sheet resistance go back to their reset values. mosViewer.maxDrain follows the new VDD
// of 3.
TEST(RuleFile, ASecondFileInheritsWhatItDoesNotMention) {
  TempDir dir;
  writeLines("one.rul", {"h", "R302 = 3", "LAMB = 0.2", "R603 = 2", "L3GA = 0.5", "REME = 0.07"});
  writeLines("two.rul", {"h", "VDD = 3"});
  Reader r;
  r.load("one.rul");
  EXPECT_FALSE(r.tech.viaOverContactAllowed);
  r.load("two.rul");
  EXPECT_EQ(r.tech.rule(R302), 3);
  EXPECT_EQ(r.tech.nmos.l3Gamma, 0.5);
  EXPECT_EQ(r.tech.lambda, 0.5);      // reset on every read
  EXPECT_EQ(r.tech.rule(R603), 0);    // reset on every read
  EXPECT_EQ(r.layers[kMetal].sheetResistance, 1.0);
  EXPECT_EQ(r.tech.mosViewer.maxDrain, 3);
}

// The loaded file is copied byte for byte to default.rul. When the loaded file already is
// default.rul, by a relative or an absolute path, the bytes before and after must match.
TEST(RuleFile, SetAsDefaultCopiesAndNeverTruncatesItself) {
  TempDir dir;
  writeLines("mine.rul", {"header", "VDD = 1.8", "NAME mine"});
  Reader r;
  r.load("mine.rul");
  setAsDefaultTechnology(r.tech, r.status);
  EXPECT_EQ(r.status.text(StatusMessage::Main), "Save mine as new \"default.rul\"");
  EXPECT_EQ(quill::testing::readBytes("default.rul"), quill::testing::readBytes("mine.rul"));
  Reader d;
  d.load("default.rul");
  std::string before = quill::testing::readBytes("default.rul");
  setAsDefaultTechnology(d.tech, d.status);
  EXPECT_EQ(quill::testing::readBytes("default.rul"), before);
  d.load(dir.path() + "/default.rul");  // the same file by another name
  setAsDefaultTechnology(d.tech, d.status);
  EXPECT_EQ(quill::testing::readBytes("default.rul"), before);
}

// The false argument writes bare LF line ends, and a 300-character NAME is cut to 128 characters.
TEST(RuleFile, AcceptsLfOnlyFilesAndCutsLongTexts) {
  TempDir dir;
  writeLines("lf.rul", {"h", "VDD = 1.1", "NAME " + std::string(300, 'n')}, false);
  Reader r;
  r.load("lf.rul");
  EXPECT_EQ(r.tech.vdd, 1.1);
  EXPECT_EQ(r.tech.technologyName.size(), 128u);
}

// Each bad value is reported with the text after = trimmed, so " NaN " shows as NaN and a missing
// value shows as empty. The rule stays 0, and R510 on the next line is still read.
TEST(RuleFile, AValueThatIsNotANumberIsReportedAndZeroUsed) {
  TempDir dir;
  struct Case {
    const char* line;
    const char* shown;
  };
  // a letter O for a zero, words, NaN, nothing at all
  const Case cases[] = {{"R502 = 3O", "3O"}, {"R502 = abc", "abc"}, {"R502 =  NaN ", "NaN"}, {"R502 =", ""}};
  for (const Case& c : cases) {
    writeLines("typo.rul", {"h", "R501 = 3", c.line, "R510 = 32"});
    Reader r;
    ASSERT_TRUE(r.load("typo.rul"));
    EXPECT_EQ(r.tech.rule(R502), 0) << c.line;  // the value stays 0
    EXPECT_EQ(r.tech.rule(R510), 32);           // and reading goes on
    ASSERT_EQ(r.debug.lines().size(), 1u) << c.line;
    EXPECT_EQ(r.debug.lines()[0], std::string("typo.rul,line 2: \"") + c.shown + "\" is not a number; 0 used");
    EXPECT_EQ(r.debug.caption(), "Syntax error in file typo.rul");
  }
  // a million is still a rule
  writeLines("big.rul", {"h", "R502 = 1000000", "R502X = 4"});
  Reader r;
  r.load("big.rul");
  EXPECT_EQ(r.tech.rule(R502), 4);
  EXPECT_TRUE(r.debug.lines().empty());
}

TEST(RuleFile, EmptyOrBinaryFilesAreRefusedAndChangeNothing) {
  TempDir dir;
  quill::testing::writeBytes("empty.rul", "");
  quill::testing::writeBytes("blank.rul", "\r\n  \r\n");
  // The explicit length of 13 keeps the trailing NUL byte, which a plain string literal would cut
  // off.
  quill::testing::writeBytes("bin.rul", std::string("h\r\nVDD = 1\r\n\0", 13));
  // /dev/zero never ends, so this load can only return if reading stops on the NUL bytes. Lambda
  // 0.5 here is the fresh default, since nothing was preset.
  for (const char* f : {"empty.rul", "blank.rul", "bin.rul", "/dev/zero"}) {
    Reader r;
    r.tech.technologyName = "mine";
    r.tech.vdd = 3.3;
    EXPECT_FALSE(r.load(f)) << f;
    EXPECT_EQ(r.tech.technologyName, "mine");
    EXPECT_EQ(r.tech.vdd, 3.3);
    EXPECT_EQ(r.tech.lambda, 0.5);
    EXPECT_NE(r.status.text(StatusMessage::Main).find("the technology is unchanged"), std::string::npos);
  }
  // a header line alone is a technology of reset values
  writeLines("header.rul", {"only a header"});
  Reader h;
  EXPECT_TRUE(h.load("header.rul"));
}

// With rules at INT_MAX and then INT_MIN, the derived pitches built from sums of rules must stay
// at those limits instead of wrapping around.
TEST(TechnologyRules, DerivedPitchesOfRulesNearThe32BitLimitsDoNotWrap) {
  TechnologyRules t;
  LayerTable layers;
  for (Rule r : {R401, R402, R403, R604, R601, R702, R301, R202}) t.ruleRef(r) = 2147483647;
  computeDerivedValues(t, layers, t.vdd);
  EXPECT_EQ(t.contactPadSize, 2147483647);
  EXPECT_EQ(t.contactPitch, 2147483647);
  EXPECT_EQ(t.routingPitch, 2147483647);
  for (Rule r : {R401, R402, R403}) t.ruleRef(r) = -2147483647 - 1;
  computeDerivedValues(t, layers, t.vdd);
  EXPECT_EQ(t.contactPadSize, -2147483647 - 1);
  EXPECT_EQ(t.contactPitch, -2147483647 - 1);
}
