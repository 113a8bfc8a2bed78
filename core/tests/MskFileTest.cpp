/*
 * Tests reading and writing layout files. This covers boxes, R/L/C symbols, labels and their
 * parameter lines, exact output and stable resaves, insertion into a layout, and malformed, cut,
 * wrongly ended or binary input. It also covers rule files named by labels, saves that keep
 * permissions and links, the save command's dialogs, and partial reads beyond the table limits.
 * Each test creates a TempDir and uses relative file names. A TestContext records the status line,
 * dialogs and confirmations and provides a settable clock, and the assertions read these records.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/Startup.h"
#include "testing/TestFiles.h"

using namespace quill;
using quill::testing::readBytes;
using quill::testing::TempDir;
using quill::testing::TestContext;
using quill::testing::writeBytes;
using quill::testing::writeLines;

namespace {
// the example of the format description, with a path of our own
const std::vector<std::string> kInverter = {
    "VERSION 09/12/2026 10:15:00", "FIG #inv.msk",       "BB(0,0,40,30)",
    "SIMU #5.00",                  "REC(0,0,40,10,DN)",  "REC(10,-2,2,14,PO)",
    "REC(0,20,40,10,OP,16)",       "RLCC 30 5 35 5 1 #0.01",
    "TITLE 11 5  #in",             "$c 1000 0 0.4750 0.5000 0.9750 1.0000 ",
    "TITLE 2 2  #out",             "$v 1000 0 ",
    "FFIG inv.msk"};

// Keeps everything from the first CR LF on, dropping the VERSION line that carries the save time.
// This lets two saves made at different clock settings be compared.
std::string withoutVersion(std::string s) { return s.substr(s.find("\r\n")); }
}  // namespace

// The example reads into three boxes, one symbol and two labels. Opening leaves the layout
// unmodified, with undo set to remove what was added from box mark 0.
TEST(MskFile, ReadsTheExampleLayout) {
  TempDir dir;
  writeLines("inv.msk", kInverter);
  TestContext t;
  ReadReport rep = openLayout(t.ctx, "inv.msk");
  ASSERT_TRUE(rep.opened);
  LayoutDatabase& db = t.ctx.db;
  ASSERT_EQ(db.boxCount(), 3);
  EXPECT_EQ(db.box(2).layer, kPoly);
  EXPECT_EQ(db.box(2).y1, -2);
  // The REC fields are x, y, width and height, so y2 = -2 + 14 = 12.
  EXPECT_EQ(db.box(2).y2, 12);
  EXPECT_EQ(db.box(3).layer, kOption);
  // The sixth field of an OP box is its value.
  EXPECT_EQ(db.box(3).value, 16);
  ASSERT_EQ(db.rlcCount(), 1);
  EXPECT_EQ(db.rlc(1).kind, kRlcCapacitor);
  EXPECT_EQ(db.rlc(1).text, "0.01");
  EXPECT_EQ(db.rlc(1).x2, 35);
  ASSERT_EQ(db.labelCount(), 2);
  const LayoutLabel& in = db.label(1);
  EXPECT_EQ(in.text, "in");
  EXPECT_EQ(in.kind, kLabelClock);
  EXPECT_TRUE(in.visibleInSimulation);
  // Clock times are written in nanoseconds and read into seconds, so 0.4750 becomes 0.475e-9.
  EXPECT_DOUBLE_EQ(in.param[0], 0.475e-9);
  EXPECT_DOUBLE_EQ(in.param[3], 1e-9);
  EXPECT_EQ(db.label(2).kind, kLabelName);
  EXPECT_TRUE(db.label(2).visibleInSimulation);
  EXPECT_EQ(t.ctx.layoutSettings.simulationLengthNs, 5.0);
  EXPECT_EQ(db.fileName, "inv.msk");
  EXPECT_FALSE(db.modified);
  EXPECT_EQ(db.undoKind, kUndoRemoveAdded);
  EXPECT_EQ(db.undoBoxMark, 0);
  EXPECT_EQ(t.status.text(StatusMessage::Main), "3 boxes");
}

// A save of the file just read reproduces it line for line, apart from the BB line. A second save
// after reopening with a later clock differs only in the VERSION line.
TEST(MskFile, WritesTheFormatAndSavingTwiceGivesTheSameFile) {
  TempDir dir;
  writeLines("inv.msk", kInverter);
  TestContext t;
  t.clock.set("09/12/2026", "10:15:00");
  openLayout(t.ctx, "inv.msk");
  ASSERT_TRUE(saveLayout(t.ctx, "inv.msk"));
  std::string once = readBytes("inv.msk");
  std::string want;
  for (const auto& l : kInverter) want += (l[0] == 'B' ? "BB(0,-2,70,30)" : l) + "\r\n";  // symbols count 40 x 10
  EXPECT_EQ(once, want);
  EXPECT_EQ(t.status.text(StatusMessage::Main), "Saved 3 boxes in \"inv.msk\"");
  t.clock.set("10/12/2026", "11:00:00");
  openLayout(t.ctx, "inv.msk");
  ASSERT_TRUE(saveLayout(t.ctx, "inv.msk"));
  std::string twice = readBytes("inv.msk");
  // The clock moved between the saves, so the first lines must differ.
  EXPECT_NE(once, twice);
  EXPECT_EQ(withoutVersion(once), withoutVersion(twice));
}

// Writes a label of each kind 0..9 except 4, once visible and once hidden, along with boxes and
// both symbol kinds. It checks a few exact lines, then reads the file back and compares every
// field.
TEST(MskFile, EveryLabelKindAndLongPwlSurviveARoundTrip) {
  TempDir dir;
  TestContext t;
  LayoutDatabase& db = t.ctx.db;
  db.addBox(0, 0, 10, 10, kMetal);
  db.addBox(0, 0, 4, 4, kPoly2);
  db.box(2).value = 1500;
  const char* names[] = {"vdd", "vddh", "vss", "node", "?", "pulse", "clk", "sin", "pwl", "sin(2*pi*t/1e-9)"};
  for (int k = 0; k <= 9; ++k) {
    if (k == 4) continue;
    for (int vis = 0; vis <= 1; ++vis) {
      int p = db.addLabel(k, vis, names[k]);
      LayoutLabel& l = db.label(p);
      l.kind = static_cast<std::uint8_t>(k);
      l.visibleInSimulation = vis;
      l.level1 = 900 + k;
      l.level0 = k;
      if (k == kLabelClock || k == kLabelPulse) l.param = {0.1e-9, 0.2e-9, 1.5e-9, 2.25e-9};
      if (k == kLabelSinus) l.param = {100, 2, 0.05, 0};
      if (k == kLabelPwl) {
        l.pwl = std::make_unique<PwlTable>();
        l.pwl->count = 20;
        for (int e = 1; e <= 20; ++e) {
          l.pwl->time[e] = e * 0.5;
          l.pwl->code[e] = static_cast<std::uint8_t>(e % 5);
        }
      }
    }
  }
  db.addRlc(1, 2, 6, 2, kRlcResistor, "R(metal)", 5);
  db.addRlc(1, 8, 1, 13, kRlcInductor, "10", 25);
  ASSERT_TRUE(saveLayout(t.ctx, "all.msk"));
  std::string text = readBytes("all.msk");
  EXPECT_NE(text.find("REC(0,0,4,4,P2,1500)\r\n"), std::string::npos);
  EXPECT_NE(text.find("RLCR 1 2 6 2 5 #R(metal)\r\n"), std::string::npos);
  // A PWL line carries level1, level0 and the count, then time and code pairs with times at three
  // decimals.
  EXPECT_NE(text.find("$W 908 8 20 0.500 1 1.000 2 "), std::string::npos);
  EXPECT_NE(text.find("4.000 3 \r\n4.500 4 "), std::string::npos);  // 8 entries a line

  TestContext u;
  openLayout(u.ctx, "all.msk");
  LayoutDatabase& back = u.ctx.db;
  ASSERT_EQ(back.labelCount(), db.labelCount());
  for (int i = 1; i <= db.labelCount(); ++i) {
    const LayoutLabel& a = db.label(i);
    const LayoutLabel& b = back.label(i);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.kind, a.kind) << a.text;
    EXPECT_EQ(b.visibleInSimulation, a.visibleInSimulation) << a.text;
    EXPECT_EQ(b.level1, a.level1);
    EXPECT_EQ(b.level0, a.level0);
    // Parameters pass through text, so they are compared within a tolerance instead of exactly.
    for (int p = 0; p < 4; ++p) EXPECT_NEAR(b.param[p], a.param[p], 1e-15) << a.text;
    ASSERT_EQ(bool(b.pwl), bool(a.pwl)) << a.text;
    if (a.pwl) {
      ASSERT_EQ(b.pwl->count, 20);
      for (int e = 1; e <= 20; ++e) {
        EXPECT_EQ(b.pwl->time[e], a.pwl->time[e]);
        EXPECT_EQ(b.pwl->code[e], a.pwl->code[e]);
      }
    }
  }
  ASSERT_EQ(back.rlcCount(), 2);
  EXPECT_EQ(back.rlc(2).kind, kRlcInductor);
  EXPECT_EQ(back.rlc(2).size, 25);
  EXPECT_EQ(back.box(2).value, 1500);
}

// The inserted box moves to start at x = 70, ten units right of the existing box's edge at 60, and
// its y moves from 100 to 0. The label moves with it.
TEST(MskFile, InsertPlacesTheFileRightOfTheLayout) {
  TempDir dir;
  writeLines("part.msk", {"BB(100,100,140,130)", "REC(100,100,40,30,ME)", "TITLE 100 100  #p", "$- 1000 0 "});
  TestContext t;
  t.ctx.db.addBox(0, 0, 60, 30, kMetal);
  readLayout(t.ctx, "part.msk", ReadMode::Insert);
  ASSERT_EQ(t.ctx.db.boxCount(), 2);
  EXPECT_EQ(t.ctx.db.box(2).x1, 70);
  EXPECT_EQ(t.ctx.db.box(2).y1, 0);
  EXPECT_EQ(t.ctx.db.label(1).x, 70);
  EXPECT_TRUE(t.ctx.db.modified);
  // The undo mark equals the one box present before the insert.
  EXPECT_EQ(t.ctx.db.undoBoxMark, 1);
}

// A label read before the first REC line is dropped when the file has boxes. In a file without
// boxes it is kept, together with its symbol, and the saved copy reads back the same.
TEST(MskFile, LabelsBeforeTheFirstBoxAreKeptOnlyWithoutBoxes) {
  TempDir dir;
  writeLines("early.msk", {"TITLE 1 1  #early", "$c 1000 0 1 1 1 1 ", "REC(0,0,5,5,ME)", "TITLE 2 2  #late",
                           "$v 1000 0 "});
  TestContext t;
  openLayout(t.ctx, "early.msk");
  ASSERT_EQ(t.ctx.db.labelCount(), 1);
  EXPECT_EQ(t.ctx.db.label(1).text, "late");

  writeLines("labels.msk", {"TITLE 1 1  #only", "$p 800 100 0 1 2 3 ", "RLCR 0 0 5 0 1 #1k", "FFIG labels.msk"});
  TestContext u;
  openLayout(u.ctx, "labels.msk");
  ASSERT_EQ(u.ctx.db.labelCount(), 1);
  EXPECT_EQ(u.ctx.db.label(1).kind, kLabelPulse);
  EXPECT_EQ(u.ctx.db.label(1).level0, 100);
  EXPECT_EQ(u.ctx.db.label(1).param[0], 1e-11);  // a time of 0 becomes 10 ps
  EXPECT_EQ(u.ctx.db.rlcCount(), 1);
  // and it reads back whole after a save
  ASSERT_TRUE(saveLayout(u.ctx, "labels2.msk"));
  TestContext w;
  openLayout(w.ctx, "labels2.msk");
  EXPECT_EQ(w.ctx.db.labelCount(), 1);
  EXPECT_EQ(w.ctx.db.rlcCount(), 1);
}

TEST(MskFile, PwlListsAreReadSoundly) {
  TempDir dir;
  writeLines("pwl.msk", {"REC(0,0,5,5,ME)",
                         "TITLE 0 0  #a", "$W 1000 0 0",               // empty table
                         "TITLE 1 0  #b", "$w 1000 0 99 1.0 1 2.0 7",  // count clamped, code 7 reads as 0
                         "3.0 2",                                      // entries go on over lines
                         "REC(9,9,1,1,ME)",                            // not a number: a line of its own
                         "TITLE 2 0  #c", "$W 1000 0 -4 1.0 1",        // negative count
                         "TITLE 3 0  #d", "$W 1000 0 3 1.0 1 x 0 5.0 1"});
  TestContext t;
  openLayout(t.ctx, "pwl.msk");
  LayoutDatabase& db = t.ctx.db;
  ASSERT_EQ(db.labelCount(), 4);
  ASSERT_TRUE(db.label(1).pwl);
  EXPECT_EQ(db.label(1).pwl->count, 0);
  // Only three pairs follow before the REC line, so the declared 99 ends at 3.
  ASSERT_EQ(db.label(2).pwl->count, 3);
  EXPECT_TRUE(db.label(2).visibleInSimulation);
  EXPECT_EQ(db.label(2).pwl->code[2], 0);
  EXPECT_EQ(db.label(2).pwl->time[3], 3.0);
  EXPECT_EQ(db.label(2).pwl->code[3], 2);
  // The REC line inside the PWL list is read as a box of its own.
  EXPECT_EQ(db.boxCount(), 2);
  EXPECT_EQ(db.label(3).pwl->count, 0);
  EXPECT_EQ(db.label(4).pwl->count, 1);  // stops at the first entry that is not a number
}

// A second TITLE at an occupied point is refused. Its parameter line and PWL lines, continuation
// included, are skipped and not applied to the first label, and the next TITLE reads normally.
TEST(MskFile, ARefusedTitleDoesNotTouchTheExistingLabel) {
  TempDir dir;
  writeLines("dup.msk", {"REC(0,0,5,5,ME)", "TITLE 1 1  #first", "$c 500 0 1 1 1 1 ", "TITLE 1 1  #second",
                         "$W 1000 0 2 1.0 1", "2.0 0", "TITLE 2 2  #next", "$1 1000 0 "});
  TestContext t;
  openLayout(t.ctx, "dup.msk");
  LayoutDatabase& db = t.ctx.db;
  ASSERT_EQ(db.labelCount(), 2);
  EXPECT_EQ(db.label(1).text, "first");
  EXPECT_EQ(db.label(1).kind, kLabelClock);
  EXPECT_EQ(db.label(1).level1, 500);
  EXPECT_FALSE(db.label(1).pwl);
  EXPECT_EQ(db.label(2).text, "next");
  EXPECT_EQ(db.label(2).kind, kLabelSupply);
}

TEST(MskFile, MalformedLinesReadWhatTheyCan) {
  TempDir dir;
  writeLines("bad.msk", {"REC(0,0,5,5,ZZ)",                 // unknown code: dropped
                         "REC(1,1,99999999999,5,ME)",       // beyond 32 bits: refused
                         "REC(2147483000,0,1000,5,ME)",     // the far corner would overflow
                         "REC(0,0,4,4,OP)",                 // option without its value
                         "REC(3,3,x,2,ME)",                 // malformed number: the line shifts, box dropped
                         "RE", "R", "TITLE", "$", "RLC", "SIMU #abc", "BB(", "",
                         "REC(-5,-5,+3,2,DN)",
                         "TITLE 4 4  #t", "REC(7,7,1,1,ME)"});  // a box right after a TITLE
  TestContext t;
  ReadReport rep = openLayout(t.ctx, "bad.msk");
  LayoutDatabase& db = t.ctx.db;
  // Two of the lines count as refused, while the unknown code and the malformed number are dropped
  // without counting.
  EXPECT_EQ(rep.refusedLines, 2);
  // Three boxes remain: the OP box with value 0, the DN box, and the box after the TITLE.
  ASSERT_EQ(db.boxCount(), 3);
  EXPECT_EQ(db.box(1).layer, kOption);
  EXPECT_EQ(db.box(1).value, 0);
  EXPECT_EQ(db.box(2).x1, -5);
  // "+3" reads as width 3, so x2 = -5 + 3 = -2.
  EXPECT_EQ(db.box(2).x2, -2);
  EXPECT_EQ(db.box(3).x1, 7);
  EXPECT_EQ(db.labelCount(), 1);
  // "SIMU #abc" gives no number, so the simulation length is 10 here, where the example file's
  // SIMU line set 5.
  EXPECT_EQ(t.ctx.layoutSettings.simulationLengthNs, 10.0);
}

// The one-line forms RS, CAP and SELF become symbols of the matching kind. The resistor at (10,20)
// ends at x2 = 15 on the same y, and the inductor at (5,6) ends at y2 = 11.
TEST(MskFile, LegacySymbolLines) {
  TempDir dir;
  writeLines("old.msk", {"REC(0,0,5,5,ME)", "RS  10 20 #1k", "CAP  3 4 #2", "SELF 5 6 #3"});
  TestContext t;
  openLayout(t.ctx, "old.msk");
  LayoutDatabase& db = t.ctx.db;
  ASSERT_EQ(db.rlcCount(), 3);
  EXPECT_EQ(db.rlc(1).kind, kRlcResistor);
  EXPECT_EQ(db.rlc(1).x1, 10);
  EXPECT_EQ(db.rlc(1).x2, 15);
  EXPECT_EQ(db.rlc(1).y2, 20);
  EXPECT_EQ(db.rlc(2).kind, kRlcCapacitor);
  EXPECT_EQ(db.rlc(3).kind, kRlcInductor);
  EXPECT_EQ(db.rlc(3).y2, 11);
  EXPECT_EQ(db.rlc(3).text, "3");
}

// A file with LF-only endings reads normally and writes no out.msk. A file from which nothing is
// read is rewritten with CR LF endings into out.msk and reported on the status line. Setting
// repairScan to false turns the rewrite off.
TEST(MskFile, RepairScanOnlyForFilesThatAddedNothing) {
  TempDir dir;
  writeBytes("lf.msk", "VERSION x\nFIG #lf.msk\nREC(0,0,5,5,ME)\n");
  TestContext t;
  ReadReport rep = openLayout(t.ctx, "lf.msk");
  EXPECT_TRUE(rep.bareLf);
  EXPECT_EQ(t.ctx.db.boxCount(), 1);  // LF-only files read fine
  EXPECT_FALSE(std::filesystem::exists("out.msk"));

  writeBytes("junk.msk", "hello\nworld\r\nmore\n");
  TestContext u;
  rep = openLayout(u.ctx, "junk.msk");
  EXPECT_TRUE(rep.repaired);
  EXPECT_EQ(readBytes("out.msk"), "hello\r\nworld\r\nmore\r\n");
  EXPECT_EQ(u.status.text(StatusMessage::Main), "Warning : junk.msk was converted into OUT.MSK ");

  std::filesystem::remove("out.msk");
  ReadOptions quiet;
  quiet.repairScan = false;
  TestContext w;
  openLayout(w.ctx, "junk.msk", quiet);
  EXPECT_FALSE(std::filesystem::exists("out.msk"));
}

// Inserting a missing file sets lastError, reports on the status line and leaves the existing box
// alone.
TEST(MskFile, MissingFileReportsAndLeavesTheLayout) {
  TempDir dir;
  TestContext t;
  t.ctx.db.addBox(0, 0, 5, 5, kMetal);
  ReadReport rep = readLayout(t.ctx, "nothere.msk", ReadMode::Insert);
  EXPECT_FALSE(rep.opened);
  EXPECT_NE(t.ctx.db.lastError, 0);
  EXPECT_EQ(t.status.text(StatusMessage::Main), "Error opening nothere.msk");
  EXPECT_EQ(t.ctx.db.boxCount(), 1);
}

// A label naming a rule file, here after leading spaces and with an upper-case extension, loads
// that file from the layout's folder. A loaded file produces a note and a missing one a warning,
// so there are two messages.
TEST(MskFile, TechnologyCheckLoadsTheNamedRuleFileBesideTheLayout) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  writeLines("sub/our.rul", {"h", "NAME ours", "VDD = 1.5"});
  writeLines("sub/t.msk", {"REC(0,0,5,5,ME)", "TITLE 0 0  #  our.RUL", "$- 1000 0 ", "TITLE 1 1  #gone.rul",
                           "$- 1000 0 "});
  TestContext t;
  openLayout(t.ctx, "sub/t.msk");
  EXPECT_EQ(t.ctx.tech.technologyName, "ours");
  EXPECT_EQ(t.ctx.tech.vdd, 1.5);
  ASSERT_EQ(t.dialogs.messages.size(), 2u);
  EXPECT_EQ(t.dialogs.messages[0].caption, "Note");
  EXPECT_EQ(t.dialogs.messages[0].line1, "Quillmere was reconfigured in");
  EXPECT_EQ(t.dialogs.messages[0].line2, "in our.RUL technology");
  EXPECT_EQ(t.dialogs.messages[1].caption, "Warning: RUL file not found");
  EXPECT_EQ(t.dialogs.messages[1].line2, "rule file gone.rul");
}

// A read-only target makes the save fail with kErrAccessDenied, and the file's bytes, the modified
// flag and the file name stay as they were. A missing folder also fails. A save through a symlink
// writes the target, keeps the link and mode 0640, clears modified and takes the link's name.
TEST(MskFile, AFailedSaveKeepsThePreviousFileAndTheState) {
  TempDir dir;
  TestContext t;
  LayoutDatabase& db = t.ctx.db;
  db.addBox(0, 0, 5, 5, kMetal);
  writeBytes("locked.msk", "previous contents\r\n");
  ::chmod("locked.msk", 0444);
  db.modified = true;
  db.fileName = "mine.msk";
  EXPECT_FALSE(saveLayout(t.ctx, "locked.msk"));
  EXPECT_EQ(db.lastError, kErrAccessDenied);
  EXPECT_EQ(t.status.text(StatusMessage::Main),
            "Error:The file \"locked.msk\" is protected and cannot be overwritten");
  EXPECT_EQ(readBytes("locked.msk"), "previous contents\r\n");
  EXPECT_TRUE(db.modified);
  EXPECT_EQ(db.fileName, "mine.msk");

  EXPECT_FALSE(saveLayout(t.ctx, "nofolder/x.msk"));
  EXPECT_NE(t.status.text(StatusMessage::Main).find("Access error ("), std::string::npos);
  EXPECT_EQ(db.fileName, "mine.msk");

  // a save keeps the permission bits and replaces a link's target, not the link
  writeBytes("real.msk", "old\r\n");
  ::chmod("real.msk", 0640);
  std::filesystem::create_symlink("real.msk", "link.msk");
  ASSERT_TRUE(saveLayout(t.ctx, "link.msk"));
  EXPECT_TRUE(std::filesystem::is_symlink("link.msk"));
  EXPECT_NE(readBytes("real.msk").find("REC(0,0,5,5,ME)"), std::string::npos);
  struct stat st{};
  ::stat("real.msk", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(db.modified);
  EXPECT_EQ(db.fileName, "link.msk");
  // no temporary file is left behind
  int files = 0;
  // Counts entries whose names start with a dot; none may remain after the saves.
  for (auto& e : std::filesystem::directory_iterator(".")) files += e.path().filename().string()[0] == '.' ? 1 : 0;
  EXPECT_EQ(files, 0);
}

// withExtension adds the extension only to a name without one, and only when no file of that exact
// name exists. An existing extension keeps its case.
TEST(MskFile, ExtensionsKeepTheirCase) {
  TempDir dir;
  EXPECT_EQ(withExtension("a.MSK", ".msk"), "a.MSK");
  EXPECT_EQ(withExtension("a.Msk", ".msk"), "a.Msk");
  EXPECT_EQ(withExtension("a", ".msk"), "a.msk");
  EXPECT_EQ(withExtension("b", ".rul"), "b.rul");
  writeBytes("plain", "x");
  EXPECT_EQ(withExtension("plain", ".msk"), "plain");
}

// A layout argument without an extension gets .msk, and a .RUL argument is loaded as the
// technology. Without arguments, the third parameter names a rule file used when default.rul is
// absent.
TEST(Startup, LoadsTheRuleFileAndLayoutOfTheCommandLine) {
  TempDir dir;
  writeLines("tech.RUL", {"h", "NAME cmdline", "VDD = 3.3"});
  writeLines("lay.msk", kInverter);
  TestContext t;
  StartupResult r = startUpLoading(t.ctx, {"lay", "tech.RUL"});
  EXPECT_TRUE(r.ruleFileFound);
  EXPECT_TRUE(r.layoutLoaded);
  EXPECT_EQ(t.ctx.tech.technologyName, "cmdline");
  EXPECT_EQ(t.ctx.db.fileName, "lay.msk");
  EXPECT_EQ(t.ctx.db.boxCount(), 3);

  TestContext u;
  // Neither call finds a rule file: there are no arguments, no default.rul in the directory, and
  // the fallback path does not exist.
  EXPECT_FALSE(startUpLoading(u.ctx, {}).ruleFileFound);
  EXPECT_FALSE(startUpLoading(u.ctx, {}, "absent/default.rul").ruleFileFound);
  // the technology installed with the program stands in for a missing default.rul
  writeLines("installed.rul", {"h", "NAME installed"});
  TestContext i;
  EXPECT_TRUE(startUpLoading(i.ctx, {}, "installed.rul").ruleFileFound);
  EXPECT_EQ(i.ctx.tech.technologyName, "installed");
  writeLines("default.rul", {"h", "NAME wd"});
  TestContext w;
  EXPECT_TRUE(startUpLoading(w.ctx, {}, "installed.rul").ruleFileFound);
  EXPECT_EQ(w.ctx.tech.technologyName, "wd");  // the working directory's comes first
}

// A cancelled dialog saves nothing. A name given without an extension gets .msk and becomes the
// file name, and later saves need no dialog. Save As (true) asks again and keeps the case typed.
TEST(MskFile, SaveOfANeverSavedLayoutAsksForAName) {
  TempDir dir;
  TestContext t;
  t.ctx.db.addBox(0, 0, 5, 5, kMetal);
  t.dialogs.files.push_back(std::nullopt);  // cancelled
  EXPECT_FALSE(saveCommand(t.ctx, false));
  EXPECT_FALSE(std::filesystem::exists("Example.msk"));
  t.dialogs.files.push_back(std::string("first"));
  EXPECT_TRUE(saveCommand(t.ctx, false));
  EXPECT_TRUE(std::filesystem::exists("first.msk"));
  EXPECT_EQ(t.ctx.db.fileName, "first.msk");
  EXPECT_EQ(t.dialogs.filters.back(), kLayoutFilter);
  EXPECT_TRUE(saveCommand(t.ctx, false));  // now named: no dialog
  // The queued answer was consumed earlier, so an empty queue shows that the third save opened no
  // dialog.
  EXPECT_TRUE(t.dialogs.files.empty());
  t.dialogs.files.push_back(std::string("second.MSK"));
  EXPECT_TRUE(saveCommand(t.ctx, true));
  EXPECT_EQ(t.ctx.db.fileName, "second.MSK");

  // an opened layout saves under its own name
  TestContext u;
  // Opening sets the file name, so the save shows no dialog and no filter.
  openLayout(u.ctx, "first.msk");
  u.ctx.db.modified = true;
  EXPECT_TRUE(saveCommand(u.ctx, false));
  EXPECT_TRUE(u.dialogs.filters.empty());
  EXPECT_FALSE(std::filesystem::exists("Example.msk"));
}

namespace {
// a layout of n boxes, m labels (each on its own box) and k symbols
void writeBigLayout(const std::string& path, int boxes, int labels, int symbols) {
  std::string s = "VERSION x\r\nFIG #big.msk\r\n";
  s.reserve(static_cast<std::size_t>(boxes) * 22 + 64);
  // Boxes are 2 wide and 4 apart, so no two touch.
  for (int i = 0; i < boxes; ++i) s += "REC(" + std::to_string(i * 4) + ",0,2,2,ME)\r\n";
  for (int i = 0; i < symbols; ++i) s += "RLCR " + std::to_string(i * 50) + " 9 " + std::to_string(i * 50 + 5) + " 9 1 #1k\r\n";
  for (int i = 0; i < labels; ++i) s += "TITLE " + std::to_string(i) + " 1  #n" + std::to_string(i) + "\r\n$v 1000 0 \r\n";
  s += "FFIG big.msk\r\n";
  writeBytes(path, s);
}
}  // namespace

// Each case overflows one table. The messages imply capacities of 300000 boxes, 2000 labels and
// 100 symbols, and each layout is reported once. Saving over the source asks first, and "No"
// writes nothing. A Save As to another file is not asked about. "Yes" over the source writes the
// file and clears the mark, so later saves do not ask.
TEST(MskFile, ALayoutBeyondTheTablesIsReadInPartSaidOnceAndMarked) {
  TempDir dir;
  struct Case {
    int boxes, labels, symbols;
    int lastError;
    const char* message;
    const char* loses;
  };
  const Case cases[] = {
      {400000, 1, 0, kErrBoxTableFull, "Box table full: 100000 of 400000 boxes not read", "100000 boxes"},
      {1, 5000, 0, kErrTableFull, "Label table full: 3000 of 5000 labels not read", "3000 labels"},
      {1, 0, 200, kErrTableFull, "R/L/C table full: 100 of 200 symbols not read", "100 R/L/C symbols"},
  };
  for (const Case& c : cases) {
    writeBigLayout("big.msk", c.boxes, c.labels, c.symbols);
    TestContext t;
    ReadReport rep = openLayout(t.ctx, "big.msk");
    EXPECT_TRUE(rep.incomplete());
    // The box count is capped at kMaxBoxes; the label and symbol cases have a single box.
    EXPECT_EQ(t.ctx.db.boxCount(), std::min(c.boxes, kMaxBoxes));
    // the labels read after the box table filled do not reset the code
    EXPECT_EQ(t.ctx.db.lastError, c.lastError);
    ASSERT_EQ(t.dialogs.messages.size(), 1u) << c.message;
    EXPECT_EQ(t.dialogs.messages[0].line1, c.message);
    EXPECT_EQ(t.ctx.incompleteRead.path, "big.msk");

    // Save over the source asks first; "No" writes nothing
    const std::string before = readBytes("big.msk");
    t.dialogs.answers = {ConfirmResult::No};
    EXPECT_FALSE(saveCommand(t.ctx, false));
    ASSERT_EQ(t.dialogs.confirms.size(), 1u);
    EXPECT_EQ(t.dialogs.confirms[0].line1,
              std::string("This layout was read incompletely: saving will lose ") + c.loses + ". Save anyway?");
    EXPECT_EQ(readBytes("big.msk"), before);
    // another file loses nothing and is not asked about
    t.dialogs.files.push_back(std::string("elsewhere.msk"));
    // The mark concerns only the file the layout was read from.
    EXPECT_TRUE(saveCommand(t.ctx, true));
    EXPECT_EQ(t.dialogs.confirms.size(), 1u);
    // a "Yes" writes what was read, after which nothing is left to lose
    t.dialogs.answers = {ConfirmResult::Yes};
    t.dialogs.files.push_back(std::string("big.msk"));
    EXPECT_TRUE(saveCommand(t.ctx, true));
    EXPECT_EQ(t.dialogs.confirms.size(), 2u);
    // Once the partial layout is written over its source, nothing remains to lose, and the mark is
    // cleared.
    EXPECT_FALSE(t.ctx.incompleteRead.any());
    EXPECT_TRUE(saveCommand(t.ctx, false));
    EXPECT_EQ(t.dialogs.confirms.size(), 2u);
  }
  // a complete open forgets the mark
  TestContext u;
  // This open is partial; the complete open that follows must clear its mark.
  writeBigLayout("big.msk", 1, 5000, 0);
  openLayout(u.ctx, "big.msk");
  writeLines("small.msk", kInverter);
  openLayout(u.ctx, "small.msk");
  EXPECT_FALSE(u.ctx.incompleteRead.any());
}

// A rule file is refused as a layout: notLayout is set, no boxes are read, lastError is
// kErrNotLayoutFile and the status line says so. A file with NUL bytes near its start reads no
// boxes. CR-only endings split lines. A missing closing line still reads, with a warning. Leading
// blank lines are accepted.
TEST(MskFile, WrongKindsOfFileAreRefusedAndShortOnesSaySo) {
  TempDir dir;
  // a rule file given as the layout: its "RECO = 6" is no box line
  writeLines("tech.rul", {"* our rules", "NAME t", "RECO = 6", "REC(0,0,1,1,ME)"});
  TestContext t;
  ReadReport rep = openLayout(t.ctx, "tech.rul");
  EXPECT_TRUE(rep.notLayout);
  EXPECT_FALSE(rep.accepted());
  EXPECT_EQ(t.ctx.db.boxCount(), 0);
  EXPECT_EQ(t.ctx.db.lastError, kErrNotLayoutFile);
  EXPECT_FALSE(t.ctx.db.fileNamed);  // Save asks for a name instead of writing over it
  EXPECT_EQ(t.status.text(StatusMessage::Main), "Error: \"tech.rul\" is not a layout file");

  // NUL bytes at the start: not text at all
  writeBytes("bin.msk", std::string("REC(0,0,5,5,ME)\r\n\0\0", 19));
  TestContext b;
  rep = openLayout(b.ctx, "bin.msk");
  EXPECT_TRUE(rep.sawNul);
  EXPECT_EQ(b.ctx.db.boxCount(), 0);

  // lines ended by CR alone are lines
  writeBytes("cr.msk", "VERSION x\rFIG #cr.msk\rREC(0,0,5,5,ME)\rREC(0,9,5,5,PO)\rFFIG cr.msk\r");
  TestContext c;
  rep = openLayout(c.ctx, "cr.msk");
  EXPECT_EQ(c.ctx.db.boxCount(), 2);
  EXPECT_TRUE(rep.bareCr);
  EXPECT_FALSE(rep.endedEarly);

  // no closing line: what is there is read, with a warning
  std::vector<std::string> cut(kInverter.begin(), kInverter.end() - 1);
  writeLines("cut.msk", cut);
  TestContext e;
  rep = openLayout(e.ctx, "cut.msk");
  EXPECT_TRUE(rep.endedEarly);
  EXPECT_TRUE(rep.accepted());
  EXPECT_EQ(e.ctx.db.boxCount(), 3);
  EXPECT_EQ(e.status.text(StatusMessage::Main), "Warning: \"cut.msk\": file ends early: read 3 boxes");

  // blank lines before the first line are no reason to refuse
  writeLines("blank.msk", {"", "  ", "REC(0,0,5,5,ME)", "FFIG blank.msk"});
  TestContext f;
  EXPECT_TRUE(openLayout(f.ctx, "blank.msk").accepted());
  EXPECT_EQ(f.ctx.db.boxCount(), 1);
}
