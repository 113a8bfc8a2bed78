/*
 * Exercises the cif-out and cif-in commands end to end in a temporary folder. The inverter is
 * written to CIF, with default and explicit names, scale, top cell and JSON counts, then read
 * back. Its geometry is compared through info. Exit 1 is expected when output is written with
 * changes or refusals, and 2 for bad input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {
using quill::testing::cli;
using quill::testing::readBytes;

const std::string kData = quill::testing::dataDir();
// The bundled default rule file is passed explicitly by every call.
const std::string kRules = kData + "/default.rul";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST(CifCommand, WritesAndReadsBackTheInverter) {
  quill::testing::TempDir dir;
  quill::testing::writeBytes("inv.msk", readBytes(kData + "/inverter.msk"));
  auto w = cli({"cif-out", "inv.msk", "--rules", kRules});
  ASSERT_EQ(w.code, 0) << w.err;
  // Without an output name, cif-out writes the layout's stem with a .CIF extension.
  EXPECT_TRUE(w.out.starts_with("Conversion into CIF file completed. Output file is \"inv.CIF\".\n")) << w.out;
  EXPECT_TRUE(contains(readBytes("inv.CIF"), "\r\nDS 1 1 10;\r\n"));

  // --scale 10 sets a 10 nm unit, and --top names the cell in the "9" record.
  w = cli({"cif-out", "inv.msk", "x.cif", "--rules", kRules, "--scale", "10", "--top", "inv", "--json"});
  ASSERT_EQ(w.code, 0) << w.err;
  for (const char* part : {"\"file\": \"x.cif\"", "\"unitNm\": 10.0", "\"boxes\": 26", "\"labels\": 4", "\"QAA\": 4"})
    EXPECT_TRUE(contains(w.out, part)) << part << "\n" << w.out;
  EXPECT_TRUE(contains(readBytes("x.cif"), "\r\nDS 1 1 1;\r\n9 inv;\r\n"));

  auto r = cli({"cif-in", "inv.CIF", "back.msk", "--rules", kRules, "--json"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  for (const char* part : {"\"boxes\": 22", "\"labels\": 4", "\"diffn\": 2", "\"diffp\": 2", "\"refusedCalls\": []"})
    EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
  auto a = cli({"info", "inv.msk", "--rules", kRules});
  // The info text is compared up to the end of "labels: 4" (9 characters). The label kinds after
  // that point differ.
  auto b = cli({"info", "back.msk", "--rules", kRules});
  // the geometry and the label count (a label's kind is not carried)
  EXPECT_EQ(a.out.substr(0, a.out.find("labels: 4") + 9), b.out.substr(0, b.out.find("labels: 4") + 9));
  // an old file of 1 nm units under "DS 1 1 1" reads with --scale 1
  quill::testing::writeBytes("old.cif", "DS 1 1 1; L QM1; B 250 250 125 125; DF; C 1;\r\nE\r\n");
  // --scale 1 reads 250-unit boxes as 2 lambda squares.
  r = cli({"cif-in", "old.cif", "old.msk", "--rules", kRules, "--scale", "1", "--json"});
  EXPECT_TRUE(contains(r.out, "\"metal\": 1")) << r.out;
  EXPECT_TRUE(contains(readBytes("old.msk"), "REC(0,0,2,2,ME)")) << readBytes("old.msk");
}

TEST(CifCommand, ExitCodes) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("lab.msk", {"VERSION 10/12/2025 12:00:00", "FIG #lab.msk", "REC(0,0,4,4,ME)",
                                         "TITLE 1 1  #my node", "FFIG lab.msk"});
  auto w = cli({"cif-out", "lab.msk", "--rules", kRules});
  // The space in the label text is written as an underscore, which counts as a change: the file is
  // written but the exit is 1.
  EXPECT_EQ(w.code, 1) << w.err;  // written, but the label text changed
  EXPECT_TRUE(contains(readBytes("lab.CIF"), "94 my_node "));
  // A missing input and a zero scale are bad input (2).
  EXPECT_EQ(cli({"cif-out", "missing.msk", "--rules", kRules}).code, 2);
  EXPECT_EQ(cli({"cif-out", "lab.msk", "--rules", kRules, "--scale", "0"}).code, 2);

  // Cell 1 calls itself. The call is refused (exit 1) while its one box is still converted.
  quill::testing::writeBytes("rec.cif", "DS 1; L QM1; B 1000 1000 500 500; C 1 T 5000 0; DF; C 1;\r\n");
  auto r = cli({"cif-in", "rec.cif", "rec.msk", "--rules", kRules});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "refused (recursive)")) << r.out;
  EXPECT_TRUE(contains(r.out, "1 CIF box(es) converted into MSK, 0 ignored")) << r.out;
  // The length 17 keeps the embedded NUL in the string, and a file holding NUL is refused with 2.
  quill::testing::writeBytes("nul.cif", std::string("L QM1;\0B 1 1 1 1;", 17));
  EXPECT_EQ(cli({"cif-in", "nul.cif", "x.msk", "--rules", kRules}).code, 2);
  EXPECT_EQ(cli({"cif-in", "none.cif", "x.msk", "--rules", kRules}).code, 2);
  // An unknown --invalid-layers value and an output folder that does not exist are also bad input.
  EXPECT_EQ(cli({"cif-in", "rec.cif", "x.msk", "--rules", kRules, "--invalid-layers", "all"}).code, 2);
  EXPECT_EQ(cli({"cif-in", "rec.cif", "nodir/x.msk", "--rules", kRules}).code, 2);
}
