/*
 * Tests the extraction panel, which writes the user's choices into ExtractionOptions and clears
 * the database's extracted flag only when a choice changes what extraction produces. It also tests
 * the panel's extract command, which runs extraction and, when SPICE generation is on, calls
 * writeSpice with a path derived from the layout's file name, then returns that file's text.
 */
#include <gtest/gtest.h>

#include "core/TextFile.h"
#include "testing/TestFiles.h"
#include "verify/ExtractPanel.h"

using namespace quill;

namespace {
// p is declared last because it binds to the context's database, technology and services and to
// the opt and c fields declared before it.
struct Panel {
  quill::testing::TestContext t;
  ExtractionOptions opt;
  ExtractedCircuit c;
  ExtractionPanel p{t.ctx.db, t.ctx.tech, opt, c, t.ctx.services};
};
}  // namespace

TEST(ExtractPanel, ChoicesSetTheOptionsAndClearTheCircuitWhereTheySay) {
  Panel x;
  // The list position and the stored mode differ: item 1 sets mode 2 and item 2 sets mode 1.
  // cleaningItemOfMode maps back.
  const int modes[4] = {0, 2, 1, 3};
  for (int item = 0; item < 4; ++item) {
    x.p.setCleaningItem(item);
    EXPECT_EQ(x.opt.cleaningMode, modes[item]) << item;
    EXPECT_EQ(cleaningItemOfMode(modes[item]), item);
  }
  x.p.setCyclesText("20");
  EXPECT_EQ(x.opt.cleaningCycles, 20);
  // Non-numbers, an empty string and the out-of-range 500 and 0 all leave the previous 20 in
  // place.
  for (const char* bad : {"abc", "", "500", "0"}) {
    x.p.setCyclesText(bad);
    EXPECT_EQ(x.opt.cleaningCycles, 20) << bad;
  }
  struct Toggle {
    const char* name;
    void (*act)(ExtractionPanel&);
    bool clears;
  };
  // Re-selecting a choice already in force does not clear the circuit. The cleaning and SPICE
  // choices never clear it.
  const Toggle toggles[] = {
      {"lateral on", [](ExtractionPanel& p) { p.setLateralCouplings(true); }, true},
      {"lateral again", [](ExtractionPanel& p) { p.setLateralCouplings(true); }, false},
      {"vertical on", [](ExtractionPanel& p) { p.setVerticalCouplings(true); }, true},
      {"model bsim4", [](ExtractionPanel& p) { p.setModelItem(2); }, true},
      {"model bsim4 again", [](ExtractionPanel& p) { p.setModelItem(2); }, false},
      {"cleaning", [](ExtractionPanel& p) { p.setCleaningItem(3); }, false},
      {"spice off", [](ExtractionPanel& p) { p.setGenerateSpice(false); }, false},
  };
  for (const Toggle& t : toggles) {
    // The flag is set before each action, so a false afterwards can only come from that action.
    x.t.ctx.db.extracted = true;
    t.act(x.p);
    EXPECT_EQ(x.t.ctx.db.extracted, !t.clears) << t.name;
  }
  EXPECT_EQ(x.opt.model, MosModelLevel::Bsim4);
  EXPECT_EQ(x.t.status.text(0), "Do not generate SPICE file after extraction");
  x.p.setGenerateSpice(true);
  EXPECT_EQ(x.t.status.text(0), "Always generate SPICE file after extraction");
}

TEST(ExtractPanel, ExtractRunsAgainAndLoadsTheSpiceFile) {
  quill::testing::TempDir dir;
  Panel x;
  LayoutDatabase& db = x.t.ctx.db;
  db.fileName = "inv.msk";
  db.addBox(0, 0, 20, 6, kDiffn);
  db.addBox(9, -2, 11, 8, kPoly);
  std::string asked;
  // The callback records the path and writes two lines, which the panel reads back as spiceText.
  x.p.writeSpice = [&](const std::string& path) {
    asked = path;
    quill::testing::writeLines(path, {"* netlist", ".end"});
    return true;
  };
  ExtractionPanel::Output o = x.p.extract();
  ASSERT_TRUE(o.result.ok());
  // The path is the layout's name with its extension replaced: inv.msk becomes inv.CIR.
  EXPECT_EQ(asked, "inv.CIR");
  EXPECT_EQ(o.spiceFile, "inv.CIR");
  EXPECT_EQ(o.spiceText, "* netlist\n.end\n");
  EXPECT_EQ(x.c.deviceCount(Polarity::N), 1);
  // a valid circuit is extracted again, and without the check no file is written
  x.p.setGenerateSpice(false);
  asked.clear();
  // The circuit is still valid, yet extract runs again and completes; with generation off,
  // writeSpice is never called.
  o = x.p.extract();
  EXPECT_EQ(o.result.outcome, ExtractOutcome::Complete);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(o.spiceFile.empty());
}
