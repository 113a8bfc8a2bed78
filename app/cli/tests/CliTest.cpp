/*
 * Tests the command-line driver through its commands: exit codes 0 for success, 1 for a command's
 * own failure and 2 for bad input. It also covers JSON on stdout with notes on stderr, and the
 * search order for the rule file. The layout's CP1252 text is converted to UTF-8 on output but
 * kept as-is on save. Refusals of wrong file kinds, a failing stdout and box-table overflow are
 * checked too. Most tests write the shared kRules and kLayout into a temporary folder and run
 * cli() on them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/CliApp.h"
#include "app/cli/tests/CliRunner.h"
#include "testing/TestFiles.h"

using namespace quill;
using quill::testing::readBytes;
using quill::testing::TempDir;
using quill::testing::writeBytes;
using quill::testing::writeLines;

namespace {
using Result = quill::testing::CliResult;
using quill::testing::cli;

// A rule file whose first line is a heading; rules it leaves out keep their default values.
const std::vector<std::string> kRules = {"our test rules", "NAME testtech", "LAMB = 0.125", "VDD = 2.5",
                                         "HVDD = 3.3",     "META = 4",      "R302 = 3",     "SALI = 1",
                                         "PMOS",           "B4K1 = 0.6",    "CIF metal CMF 0.01"};
// The \xB5 byte is CP1252, so the label text checks the conversion to UTF-8 (C2 B5).
const std::vector<std::string> kLayout = {"VERSION 1 2", "FIG #t.msk",  "BB(0,0,10,10)", "SIMU #2.00",
                                          "REC(0,0,10,4,ME)", "REC(0,0,2,8,ME)", "REC(1,1,3,3,PO)",
                                          "RLCR 20 0 25 0 1 #1k", "TITLE 1 2  #\xB5out", "$v 1000 0 ",
                                          "FFIG t.msk"};
}  // namespace

// The JSON goes to stdout and the configuration note to stderr. Values absent from t.rul, such as
// RP06 and the nmos B4K1, still appear. capacitancePerLambda2 is LAMB² · 1e-18, here 0.015625e-18.
TEST(Cli, TechPrintsEveryFieldAsJsonOnStdoutOnly) {
  TempDir dir;
  writeLines("t.rul", kRules);
  Result r = cli({"tech", "t.rul", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["name"], "testtech");
  EXPECT_EQ(j["ruleFilePath"], "t.rul");
  EXPECT_EQ(j["LAMB"], 0.125);
  EXPECT_EQ(j["META"], 4);
  EXPECT_EQ(j["SALI"], true);
  EXPECT_EQ(j["doublePoly"], false);
  EXPECT_EQ(j["mosKindNames"].size(), 4u);
  EXPECT_EQ(j["rules"]["R302"], 3);
  EXPECT_EQ(j["rules"]["RP06"], 50);
  EXPECT_EQ(j["pmos"]["B4K1"], 0.6);
  EXPECT_EQ(j["nmos"]["B4K1"], 0.5);
  EXPECT_EQ(j["nmos"]["L3VT"], 0.7);
  EXPECT_EQ(j["layers"]["metal"]["cifName"], "CMF");
  EXPECT_EQ(j["layers"]["metal"]["widthRule"], 3);
  EXPECT_DOUBLE_EQ(j["derived"]["capacitancePerLambda2"].get<double>(), 0.125 * 0.125 * 1e-18);
  EXPECT_TRUE(j["derived"]["sqrtPhi"].contains("p"));
  EXPECT_EQ(j["derived"]["routingPitch"], 10);
  EXPECT_EQ(j["derived"]["viaOverContactAllowed"], true);
  EXPECT_NE(r.err.find("Quillmere is now configured in testtech"), std::string::npos);
  Result text = cli({"tech", "t.rul"});
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("rules.R302 = 3"), std::string::npos);
}

TEST(Cli, BadInputExitsWithTwo) {
  TempDir dir;
  // The explicit length 12 keeps the NUL byte inside the file.
  writeBytes("nul.rul", std::string("h\r\nVDD = 1\0\r\n", 12));
  writeBytes("nul.msk", std::string("REC(0,0,1,1,ME)\0\r\n", 18));
  writeLines("words.msk", {"nothing", "of a layout"});
  writeLines("empty.msk", {});
  writeLines("t.rul", kRules);
  // Every case must exit 2 and say something on stderr.
  const std::vector<std::vector<std::string>> cases = {
      {},                                          // no command
      {"tech"},                                    // missing argument
      {"tech", "t.rul", "--bogus"},                // unknown option
      {"frobnicate"},                              // unknown command
      {"tech", "missing.rul"},
      {"tech", "nul.rul"},
      {"tech", "."},                               // a folder
      {"info", "missing.msk", "--rules", "t.rul"},
      {"info", "nul.msk", "--rules", "t.rul"},
      {"info", "words.msk", "--rules", "t.rul"},
      {"info", "empty.msk", "--rules", "t.rul"},
      {"info", "words.msk", "--rules", "missing.rul"},
      {"save", "missing.msk", "o.msk", "--rules", "t.rul"},
  };
  for (const auto& c : cases) {
    Result r = cli(c);
    std::string joined;
    for (auto& a : c) joined += a + " ";
    EXPECT_EQ(r.code, 2) << joined << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
}

TEST(Cli, InfoSummarisesTheLayoutInUtf8) {
  TempDir dir;
  writeLines("t.rul", kRules);
  writeLines("t.msk", kLayout);
  Result r = cli({"info", "t.msk", "--rules", "t.rul", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["technology"]["name"], "testtech");
  EXPECT_EQ(j["technology"]["VDD"], 2.5);
  EXPECT_EQ(j["boxes"], 3);
  EXPECT_EQ(j["layers"]["ME"], 2);
  EXPECT_EQ(j["layers"]["PO"], 1);
  EXPECT_FALSE(j["layers"].contains("DN"));
  ASSERT_EQ(j["labels"].size(), 1u);
  EXPECT_EQ(j["labels"][0]["text"], "\xC2\xB5out");
  EXPECT_EQ(j["labels"][0]["kind"], 3);
  EXPECT_EQ(j["labels"][0]["visible"], true);
  EXPECT_EQ(j["rlc"][0]["x2"], 25);
  // The bounding box is expected to reach x 60, wider than the file's BB line.
  EXPECT_EQ(j["bbox"], nlohmann::json::array({0, 0, 60, 10}));
  EXPECT_NE(r.err.find("rules: t.rul (from --rules)"), std::string::npos);

  Result text = cli({"info", "t.msk", "--rules", "t.rul"});
  EXPECT_NE(text.out.find("boxes: 3"), std::string::npos);
  EXPECT_NE(text.out.find("bbox: 0,0,60,10"), std::string::npos);
}

TEST(Cli, RuleFileComesFromOptionThenWorkingDirectoryThenBundled) {
  TempDir dir;
  writeLines("t.msk", kLayout);
  std::filesystem::create_directory("bundle");
  writeLines("bundle/default.rul", {"h", "NAME bundled"});
  const char* old = std::getenv("QUILLMERE_DATA");
  std::string saved = old ? old : "";
  ::setenv("QUILLMERE_DATA", (dir.path() + "/bundle").c_str(), 1);
  Result b = cli({"info", "t.msk", "--json"});
  EXPECT_NE(b.err.find("(from bundled)"), std::string::npos) << b.err;
  EXPECT_EQ(nlohmann::json::parse(b.out)["technology"]["name"], "bundled");
  writeLines("default.rul", {"h", "NAME here"});
  Result w = cli({"info", "t.msk", "--json"});
  EXPECT_NE(w.err.find("rules: default.rul (from working directory)"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(w.out)["technology"]["name"], "here");
  if (old) ::setenv("QUILLMERE_DATA", saved.c_str(), 1);
  else ::unsetenv("QUILLMERE_DATA");
}

TEST(Cli, TheTechnologyNamedInTheLayoutWinsAndIsReported) {
  TempDir dir;
  writeLines("t.rul", kRules);
  writeLines("other.rul", {"h", "NAME other", "VDD = 1.2"});
  auto layout = kLayout;
  // A label naming a rule file is inserted before FFIG. The technology it names replaces the one
  // from --rules.
  layout.insert(layout.end() - 1, {"TITLE 5 5  #other.rul", "$- 1000 0 "});
  writeLines("t.msk", layout);
  Result r = cli({"info", "t.msk", "--rules", "t.rul", "--json"});
  ASSERT_EQ(r.code, 0);
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["technology"]["name"], "other");
  EXPECT_EQ(j["technology"]["VDD"], 1.2);
  EXPECT_NE(r.err.find("Note: Quillmere was reconfigured in"), std::string::npos);
}

TEST(Cli, SaveWritesTheNameAsGivenAndNeverOutMsk) {
  TempDir dir;
  writeLines("t.rul", kRules);
  writeLines("t.msk", kLayout);
  Result r = cli({"save", "t.msk", "copy.MSK", "--rules", "t.rul"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string s = readBytes("copy.MSK");
  // The output name is written into FIG and FFIG with its case kept.
  EXPECT_NE(s.find("FIG #copy.MSK\r\n"), std::string::npos);
  EXPECT_NE(s.find("FFIG copy.MSK\r\n"), std::string::npos);
  EXPECT_NE(s.find("TITLE 1 2  #\xB5out\r\n"), std::string::npos);  // CP1252 kept as it was

  // A file with bare LF line ends is refused with 2, and nothing is written.
  writeBytes("lf.msk", "some\nwords\n");
  Result lf = cli({"info", "lf.msk", "--rules", "t.rul"});
  EXPECT_EQ(lf.code, 2);
  EXPECT_NE(lf.err.find("without carriage return"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("out.msk"));

  std::filesystem::create_directory("ro");
  writeBytes("ro/x.msk", "old");
  ::chmod("ro/x.msk", 0444);
  Result ro = cli({"save", "t.msk", "ro/x.msk", "--rules", "t.rul"});
  EXPECT_EQ(ro.code, 2);
  EXPECT_NE(ro.err.find("protected"), std::string::npos);
  EXPECT_EQ(readBytes("ro/x.msk"), "old");
  EXPECT_EQ(cli({"save", "t.msk", "nofolder/x.msk", "--rules", "t.rul"}).code, 2);
}

namespace {
// standard output on a full disk: every write fails
struct FullBuf : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};
}  // namespace

// Each listed command must report the failing stdout and exit 2.
TEST(Cli, EveryCommandSaysWhenStandardOutputFailsAndExits2) {
  TempDir dir;
  writeLines("t.rul", kRules);
  writeLines("t.msk", kLayout);
  writeLines("w.msk", {"REC(0,0,4,4,ME)", "TITLE 1 1  #clk", "$c 1000 0 0.4750 0.5000 0.9750 1.0000 ", "FFIG w.msk"});
  const std::vector<std::vector<std::string>> commands = {
      {"tech", "t.rul"},
      {"info", "t.msk", "--rules", "t.rul", "--json"},
      {"eval", "--rules", "t.rul", "--", "1+1"},
      {"wave", "w.msk", "--rules", "t.rul", "--label", "clk", "--from", "0", "--to", "1", "--step", "0.5"},
      {"mos", "--rules", "t.rul", "--w", "4", "--l", "2", "--vg", "1", "--vd-from", "0", "--vd-to", "1e3",
       "--vd-step", "1e-3", "--json"},
      {"generate", "mos", "g.msk", "--rules", "t.rul"},
  };
  for (const auto& args : commands) {
    std::vector<const char*> argv{"quillmere-cli"};
    for (auto& a : args) argv.push_back(a.c_str());
    FullBuf full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), out, err), 2) << args[0] << err.str();
    EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << args[0] << err.str();
  }
}

TEST(Cli, ALayoutBeyondTheTablesExits1AndSaveKeepsItsInput) {
  TempDir dir;
  writeLines("t.rul", kRules);
  std::string s = "VERSION x\r\n";
  // 300050 boxes, 50 more than the 300000 the table holds.
  for (int i = 0; i < 300050; ++i) s += "REC(" + std::to_string(i) + ",0,1,1,ME)\r\n";
  s += "FFIG big.msk\r\n";
  writeBytes("big.msk", s);

  Result info = cli({"info", "big.msk", "--rules", "t.rul", "--json"});
  EXPECT_EQ(info.code, 1);
  EXPECT_EQ(nlohmann::json::parse(info.out)["boxes"], 300000);
  EXPECT_NE(info.err.find("Box table full: 50 of 300050 boxes not read"), std::string::npos) << info.err;

  // Saving over the truncated input is refused and the file keeps every byte, even when the target
  // is a symlink to it.
  Result self = cli({"save", "big.msk", "big.msk", "--rules", "t.rul"});
  EXPECT_EQ(self.code, 1);
  EXPECT_NE(self.err.find("saving over it would lose 50 boxes; nothing written (--truncate saves anyway)"),
            std::string::npos);
  EXPECT_EQ(readBytes("big.msk"), s);
  // through another name of the same file too
  std::filesystem::create_symlink("big.msk", "alias.msk");
  EXPECT_EQ(cli({"save", "big.msk", "alias.msk", "--rules", "t.rul"}).code, 1);
  EXPECT_EQ(readBytes("big.msk"), s);

  // Another name is written but the exit is still 1. With --truncate the input itself is
  // overwritten, and what is left reads back with exit 0.
  Result other = cli({"save", "big.msk", "part.msk", "--rules", "t.rul"});
  EXPECT_EQ(other.code, 1);
  EXPECT_TRUE(std::filesystem::exists("part.msk"));
  Result cut = cli({"save", "big.msk", "big.msk", "--rules", "t.rul", "--truncate"});
  EXPECT_EQ(cut.code, 1);
  EXPECT_NE(readBytes("big.msk"), s);
  EXPECT_EQ(cli({"info", "big.msk", "--rules", "t.rul"}).code, 0);  // what is left is whole
}

TEST(Cli, WrongKindsOfInputAndOutputAreRefusedWithExit2) {
  TempDir dir;
  writeLines("t.rul", kRules);
  writeLines("t.msk", kLayout);
  ::mkfifo("pipe.msk", 0644);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"info", "t.rul", "--rules", "t.rul"}, "\"t.rul\" is not a layout file"},
      {{"drc", "t.rul", "--rules", "t.rul"}, "\"t.rul\" is not a layout file"},
      {{"info", "/dev/zero", "--rules", "t.rul"}, "holds a NUL byte"},
      {{"info", "t.msk", "--rules", "/dev/zero"}, "holds a NUL byte"},
      {{"info", "t.msk", "--rules", "/dev/null", "--json"}, "is empty"},
      {{"save", "t.msk", "pipe.msk", "--rules", "t.rul"}, "is a FIFO (named pipe), not a regular file"},
      {{"save", "t.msk", "/dev/null", "--rules", "t.rul"}, "is a character device"},
      {{"generate", "pad", "/dev/null", "--rules", "t.rul"}, "is a character device"},
      {{"mos", "--rules", "t.rul", "--w", "nan", "--l", "2", "--vg", "1", "--vd-from", "0", "--vd-to", "1",
        "--vd-step", "0.1"},
       "--w must be a finite number"},
      {{"mos", "--rules", "t.rul", "--w", "4", "--l", "2", "--vg", "inf", "--vd-from", "0", "--vd-to", "1",
        "--vd-step", "0.1"},
       "--vg must be a finite number"},
      {{"mos", "--rules", "t.rul", "--w", "4", "--l", "2", "--vg", "1", "--vd-from", "0", "--vd-to", "1",
        "--vd-step", "0.1", "--temp", "-274"},
       "below absolute zero"},
      {{"mos", "--rules", "t.rul", "--w", "4", "--l", "2", "--vg", "1e308", "--vd-from", "0", "--vd-to", "1",
        "--vd-step", "0.1"},
       "--vg must lie within +-1000 V"},
      {{"mos", "--rules", "t.rul", "--w", "1e308", "--l", "2", "--vg", "1", "--vd-from", "0", "--vd-to", "1",
        "--vd-step", "0.1"},
       "must not exceed 1000000 lambda"},
  };
  for (const Case& c : cases) {
    Result r = cli(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // After the refusal, pipe.msk must still be a FIFO and not have been replaced by a regular file.
  struct stat st{};
  ASSERT_EQ(::stat("pipe.msk", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Cli, MosJsonIsStreamedInTheFormOfTheDump) {
  TempDir dir;
  writeLines("t.rul", kRules);
  // -273.15 is exactly absolute zero and is accepted, while -274 is refused.
  Result r = cli({"mos", "--rules", "t.rul", "--w", "4", "--l", "2", "--vg", "2", "--vd-from", "0", "--vd-to",
                  "1", "--vd-step", "0.5", "--json", "--temp", "-273.15"});
  ASSERT_EQ(r.code, 0) << r.err;
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
  // The streamed output must equal, byte for byte, a two-space dump of the parsed object plus a
  // newline. A step of 0.5 from 0 to 1 gives 3 points.
  EXPECT_EQ(j.dump(2) + "\n", r.out);  // exactly what a dump of the whole would print
  ASSERT_EQ(j["points"].size(), 3u);
  EXPECT_EQ(j["points"][2]["vd"], 1.0);
  EXPECT_EQ(j["model"], "level3");
}
