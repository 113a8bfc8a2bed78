// The netlist compiler: how it reads lines, the primitives it builds, its
// errors and stop rules, rows with bridges and I/O tracks, and the stimuli
// taken from comments. Every primitive's layout passes our rule checker in
// the three bundled technologies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/TextFile.h"
#include "editor/GeneratorSettings.h"
#include "synth/VerilogCompiler.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// rules defaults to "default.rul". The compiler is built with the default routing pitch before the
// rules load in the constructor body.
struct Fixture {
  explicit Fixture(const std::string& rules = "default.rul") {
    EXPECT_TRUE(loadRuleFile(t.ctx.tech, t.ctx.db.layers, testing::dataFile(rules), t.status, t.debug));
  }
  testing::TestContext t;
  VerilogCompiler vc{t.ctx, GeneratorSettings{}.routingPitch};
  // load, preScan and compile must run in this order. preScan counts the known instances and flags
  // unknown first words before compile runs.
  int run(const std::vector<std::string>& lines) {
    vc.load(lines);
    vc.preScan();
    return vc.compile();
  }
  // This matches a whole log line exactly, not a part of one.
  bool logged(const std::string& line) const {
    return std::find(vc.log.begin(), vc.log.end(), line) != vc.log.end();
  }
  // Returns the 1-based index of the first label with this text, or 0 when there is none; label
  // numbering starts at 1, so 0 never names a label.
  int labelAt(const std::string& name) const {
    for (int i = 1; i <= t.ctx.db.labelCount(); ++i)
      if (t.ctx.db.label(i).text == name) return i;
    return 0;
  }
  std::string log() const {
    std::string s;
    for (const std::string& l : vc.log) s += l + "\n";
    return s;
  }
  // This runs the rule check with default limits, unlike the allChecks runs used for the pads.
  int drc() {
    SilentStatus s;
    return checkDesignRules(t.ctx.db, t.ctx.tech, s).errorCount;
  }
};

TEST(VerilogLines, ReadingALine) {
  struct Case {
    std::string raw, read;
    bool truncated;
  };
  const std::string l127(127, 'x'), l128(128, 'x'), l130(130, 'x');
  // A delay such as "#5", "#(5)" or "#(2,3)" is blanked with spaces of the same length. Leading
  // spaces and tabs are stripped, and a trailing \r is removed. Lines keep up to 128 characters;
  // longer ones are cut to 128 and flagged.
  const Case cases[] = {
      {"nand #5 g1(y, a, b);", "nand    g1(y, a, b);", false},
      {"nand #(5) g1(y, a, b);", "nand      g1(y, a, b);", false},
      {"nand #(2,3) g1(y, a, b);\r", "nand        g1(y, a, b);", false},
      {"    \\$_NAND_  _04_ (", "\\$_NAND_  _04_ (", false},
      {"\t and g(y,a);", "and g(y,a);", false},
      {l127, l127, false},
      {l128, l128, false},
      {l130, l128, true},
  };
  for (const Case& c : cases) {
    bool cut = false;
    EXPECT_EQ(VerilogCompiler::readLine(c.raw, cut), c.read) << c.raw;
    EXPECT_EQ(cut, c.truncated) << c.raw;
  }
  // firstWord stops at "(". instanceName is empty when nothing stands between the gate word and
  // "(".
  EXPECT_EQ(VerilogCompiler::firstWord("nand(y,a)"), "nand");
  EXPECT_EQ(VerilogCompiler::instanceName("nand g1 (y, a, b);"), "g1");
  EXPECT_EQ(VerilogCompiler::instanceName("nand (y, a, b);"), "");
  // Each argument between commas is trimmed and keeps only its first word, so "b c" gives "b".
  EXPECT_EQ(VerilogCompiler::gateArguments("xor g( y ,a,  b c);"), (std::vector<std::string>{"y", "a", "b"}));
}

TEST(VerilogLines, HeaderPortsAreTheIoNames) {
  Fixture f;
  // as yosys writes it: the name glued to "(", and over several lines
  f.run({"module add2(a, b,", "  s);", "input a, b;", "and g(s, a, b);", "endmodule"});
  EXPECT_EQ(f.vc.ioNames(), (std::vector<std::string>{"a", "b", "s"}));
  EXPECT_TRUE(f.logged("# Line 1, 3 I/Os in add2")) << f.log();
  EXPECT_EQ(f.vc.errors, 0) << f.log();
  // every port got its track and label
  for (const char* n : {"a", "b", "s"}) EXPECT_GT(f.labelAt(n), 0) << n;
  // The layout file name is the module name plus ".msk".
  EXPECT_EQ(f.t.ctx.db.fileName, "add2.msk");
}

TEST(VerilogLines, KeywordsErrorsAndTruncation) {
  Fixture f;
  const std::string longLine = "and g3(y3, a, b);" + std::string(113, ' ') + "//";  // 132 characters
  // INPUT and NAND are accepted in upper case. The error texts show the unknown words upper-cased.
  f.run({"module m(a, b, y1, y2, y3);", "INPUT a, b;", "NAND g1(y1, a, b);", "nandx g2(y2, a, b);", "frob y2;",
         longLine, "dreg r(q, nq, a);", "endmodule"});
  EXPECT_TRUE(f.logged("! Error: line 4, primitive \"NANDX\" unknown...")) << f.log();
  EXPECT_TRUE(f.logged("!Error: line 5, word \"FROB\" unknown...")) << f.log();
  EXPECT_TRUE(f.logged("! Error: line 6 has been truncated (more than 128 characters)")) << f.log();
  EXPECT_TRUE(f.logged(">Error: Dreg description should have 5 parameters")) << f.log();
  // The four errors are the unknown primitive, the unknown word, the cut line and the dreg with
  // three arguments.
  EXPECT_EQ(f.vc.errors, 4);
  // syntax errors let the compilation go on: both good gates were compiled
  EXPECT_EQ(f.vc.compiled, 2);
  EXPECT_EQ(f.vc.message, "Compiling complete, 4 compilation error(s)");
  // the pre-scan counted the instances it knows and flagged the others
  EXPECT_EQ(f.vc.total(), 3);
  EXPECT_EQ(f.vc.prescanErrors, 2);
  EXPECT_EQ(f.vc.log.front(), "! Error : could not understand line 4 \"NANDX...\"");
}

TEST(VerilogLines, XorArgumentCounts) {
  struct Case {
    std::string gate;
    int errors, compiled;
    const char* logLine;
  };
  // An xor needs at least two and at most four inputs. Three or four inputs are logged as Xor3 or
  // Xor4.
  const Case cases[] = {
      {"xor x(y, a);", 1, 0, ">>Line 2, Xor has not enough parameters"},
      {"xor x(y, a, b);", 0, 2, nullptr},
      {"xor x(y, a, b, c);", 0, 2, ". Line 2, Xor3"},
      {"xnor x(y, a, b, c, d);", 0, 2, ". Line 2, Xor4"},
      {"xor x(y, a, b, c, d, e);", 1, 0, ">>Line 2, Xor has too many inputs"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.run({"module m(a, b, c, d, e, y, z);", c.gate, "inv i(z, a);", "endmodule"});
    EXPECT_EQ(f.vc.errors, c.errors) << c.gate << "\n" << f.log();
    // a bad XOR stops the compilation: the inverter after it is not compiled
    EXPECT_EQ(f.vc.compiled, c.compiled) << c.gate;
    if (c.logLine) {
      EXPECT_TRUE(f.logged(c.logLine)) << c.gate << "\n" << f.log();
    }
  }
}

// The equations each gate becomes, read from the status texts.
class RecordingStatus : public StatusMessage {
 public:
  std::vector<std::string> compiled;

 protected:
  void show(int panel, std::string_view text) override {
    // Only Main-panel texts starting with "Compile " that contain '=' are kept. The first 8
    // characters are cut, leaving the equation and its trailing dots.
    if (panel == Main && text.rfind("Compile ", 0) == 0 && text.find('=') != std::string_view::npos)
      compiled.emplace_back(text.substr(8));
  }
};

TEST(VerilogPrimitives, EquationsOfEachGate) {
  struct Case {
    std::string gate;
    std::vector<std::string> equations;
  };
  // These are one-character strings of the two pass-device codes, spliced into the expected
  // equations.
  const std::string n(1, kPassN), p(1, kPassP);
  const Case cases[] = {
      {"and g(y, a, b, c);", {"y=(a&b&c)..."}},
      {"NOR g(y, a, b);", {"y=~(a|b)..."}},
      {"not g(y, a);", {"y=~(a)..."}},
      // only the last stage of a wide exclusive-nor inverts
      {"xnor g(y, a, b, c);", {"y$1=(a^b)...", "y=(c@y$1)..."}},
      {"xor g(y, a, b, c, d);", {"y$1=(a^b)...", "y$2=(c^d)...", "y=(y$1^y$2)..."}},
      {"nmos t(y, a, b);", {"y=" + n + "(a,b)..."}},
      {"buf g(y, a);", {"a$1=~(a)...", "y=~(a$1)...", "y=~(a$1)...", "y=~(a$1)...", "y=~(a$1)..."}},
      {"notif1 g(y, a, b);",
       {"a$1=~(a)...", "y=" + n + "(a$1,b)...", "y=" + p + "(a$1,b$2)...", "b$2=~(b)..."}},
      {"mux g(y, a, b, c);",
       {"c$1=~(c)...", "y=" + n + "(a,c)...", "y=" + p + "(a,c$1)...", "y=" + n + "(b,c$1)...",
        "y=" + p + "(b,c)..."}},
      {"assign y = (a & b) | c;", {"y=(a&b)|c..."}},
  };
  for (const Case& c : cases) {
    testing::TestContext t;
    RecordingStatus status;
    // Each case builds its own context around the RecordingStatus, so only this gate's Compile
    // texts are captured. The rule load reports to t.status instead.
    AppContext ctx{Services{status, t.dialogs, t.debug, t.clock, t.random}};
    ASSERT_TRUE(loadRuleFile(ctx.tech, ctx.db.layers, testing::dataFile("default.rul"), t.status, t.debug));
    VerilogCompiler vc(ctx, GeneratorSettings{}.routingPitch);
    vc.load({"module m(a, b, c, d, y);", c.gate, "endmodule"});
    vc.preScan();
    EXPECT_EQ(vc.compile(), 0) << c.gate;
    EXPECT_EQ(status.compiled, c.equations) << c.gate;
  }
}

TEST(VerilogPrimitives, DregAndSizedPassDevices) {
  Fixture f;
  // The trailing comment "// 1000 1" sets the sizes of the nmos pass device.
  f.run({"module m(d, r, c, q, y);", "dreg g(q, nq, d, r, c);", "nmos t(y, d, c); // 1000 1", "endmodule"});
  EXPECT_TRUE(f.logged(". Line 2, compile Dreg g(d$1,c,q)")) << f.log();
  EXPECT_EQ(f.vc.errors, 0) << f.log();
  // a pass device far wider than the rails allow is split into several cells
  int cells = 0;
  // The n-diffusion boxes are counted; more than 12 of them show the wide device was split.
  for (int i = 1; i <= f.t.ctx.db.boxCount(); ++i) cells += f.t.ctx.db.box(i).layer == kDiffn ? 1 : 0;
  EXPECT_GT(cells, 12);
  EXPECT_EQ(f.drc(), 0);
}

TEST(VerilogPrimitives, EveryPrimitivePassesTheRuleChecker) {
  // There are fifteen gate instances plus one assign, so 16 are expected to compile.
  const std::vector<std::string> netlist = {
      "module all(a, b, c, d, e, y1, y2, y3, y4, y5, y6, y7, y8, y9, y10, y11, y12, y13, y14, y15, y16);",
      "input a, b, c, d, e;",
      "and g1(y1, a, b);", "nand g2(y2, a, b, c);", "or g3(y3, a, b);", "nor g4(y4, a, b, c);",
      "inv g5(y5, a);", "not g6(y6, b);", "xor g7(y7, a, b);", "xnor g8(y8, a, b, c);",
      "xor g9(y9, a, b, c, d);", "nmos g10(y10, a, b); // 2 0.5", "pmos g11(y11, a, b);",
      "buf g12(y12, c);", "notif1 g13(y13, a, e);", "mux g14(y14, a, b, c);", "dreg g15(y15, y16, d, e, a);",
      "assign y16 = (a & b) | (c & d);",
      "endmodule"};
  // The same netlist is checked in all three bundled technologies.
  for (const char* rules : {"default.rul", "cmos5v.rul", "dsm12.rul"}) {
    Fixture f(rules);
    f.run(netlist);
    EXPECT_EQ(f.vc.errors, 0) << rules << "\n" << f.log();
    EXPECT_EQ(f.vc.compiled, 16) << rules;
    EXPECT_EQ(f.drc(), 0) << rules;
  }
}

// KLayout's own width and spacing checks on the compiled full adder, in
// each technology
TEST(VerilogPrimitives, CompiledAdderUnderKLayout) {
  QUILL_REQUIRE_KLAYOUT();
  std::vector<std::string> lines;
  LineReader r;
  ASSERT_TRUE(r.open(testing::dataFile("fulladd.v")));
  for (std::string l; r.next(l);) lines.push_back(l);
  for (const char* rules : {"default.rul", "cmos5v.rul", "dsm12.rul"}) {
    testing::TempDir dir;
    Fixture f(rules);
    // The vertical bus is turned on before compiling the adder.
    f.vc.settings.verticalBus = true;
    f.run(lines);
    ASSERT_EQ(f.vc.errors, 0) << f.log();
    const std::string gds = dir.file("adder.gds");
    ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(f.t.ctx.db), f.t.ctx.tech.lambda));
    const testing::KLayoutDrc k = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(f.t.ctx.db.layers));
    ASSERT_TRUE(k.ran) << k.output;
    EXPECT_EQ(k.violations.size(), 0u) << rules << " " << k.summary();
  }
}

TEST(VerilogRows, BridgeInARowAndATrackToTheNext) {
  for (const char* rules : {"default.rul", "cmos5v.rul"}) {
    Fixture f(rules);
    f.vc.settings.verticalBus = true;
    f.run({"module m(a, b, y);", "input a, b;", "nand g1(n1, a, b);", "inv g2(n2, n1);", "inv g3(n3, n1);", "newrow",
           "inv g4(n4, n2);", "nand g5(y, n4, n3);", "endmodule"});
    EXPECT_EQ(f.vc.errors, 0) << rules << "\n" << f.log();
    // A newrow line starts row 2, and the log marks the start of each row.
    EXPECT_EQ(f.vc.rows, 2);
    EXPECT_TRUE(f.logged("#--- Start row n\xB0" "2 ---")) << f.log();
    // n1 stays in its row (bridged); n2 and n3 go on to the next row
    EXPECT_FALSE(f.logged(". Add bridge for \"n1\"")) << f.log();
    EXPECT_TRUE(f.logged(". Add bridge for \"n2\"")) << f.log();
    EXPECT_TRUE(f.logged(". Add bridge for \"n3\"")) << f.log();
    std::vector<std::string> names;
    for (const VerilogPin& p : f.vc.pins) names.push_back(p.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "n2"), names.end());
    // each row has its own rail labels
    EXPECT_GT(f.labelAt("vss"), 0);
    // The first row's labels include vss; the second row's include vdd2.
    EXPECT_GT(f.labelAt("vdd2"), 0);
    EXPECT_EQ(f.drc(), 0) << rules;
  }
}

TEST(VerilogRows, RowWidthLimitStartsNewRows) {
  Fixture f;
  // A 6 um row width cannot hold the chain of nine inverters, so more than two rows must be
  // opened.
  f.vc.settings.rowWidthUm = 6;
  std::vector<std::string> lines{"module m(a, y);"};
  for (int k = 0; k < 8; ++k)
    lines.push_back("inv g" + std::to_string(k) + "(n" + std::to_string(k + 1) + ", " +
                    (k == 0 ? std::string("a") : "n" + std::to_string(k)) + ");");
  lines.push_back("inv g9(y, n8);");
  lines.push_back("endmodule");
  f.vc.settings.verticalBus = true;
  f.run(lines);
  EXPECT_GT(f.vc.rows, 2);
  EXPECT_EQ(f.vc.errors, 0) << f.log();
  EXPECT_EQ(f.drc(), 0);
}

TEST(VerilogRows, ManyTracksUnderALaterRowKeepTheirPlace) {
  // each track of the second row pushes the first row down; the row's own
  // tracks above the push stay as they are
  for (const bool bus : {false, true}) {
    Fixture f;
    f.vc.settings.verticalBus = bus;
    std::vector<std::string> lines{"module m(a, y);"};
    // Row 1 drives n0..n9 from a, and each inverter of row 2 reads one of them. All ten nets cross
    // between the rows.
    for (int k = 0; k < 10; ++k) lines.push_back("inv g" + std::to_string(k) + "(n" + std::to_string(k) + ", a);");
    lines.push_back("newrow");
    for (int k = 0; k < 10; ++k)
      lines.push_back("inv h" + std::to_string(k) + "(y" + std::to_string(k) + ", n" + std::to_string(k) + ");");
    lines.push_back("endmodule");
    f.run(lines);
    // without the bus the ten nets stay open between the rows: said, and counted
    EXPECT_EQ(f.vc.errors, bus ? 0 : 1) << f.log();
    if (!bus) {
      EXPECT_TRUE(f.logged("! Error : 10 net(s) cross rows and stay open without the vertical bus (\"n0\"...)"))
          << f.log();
    }
    EXPECT_EQ(f.drc(), 0) << "bus " << bus;
    // no track was stretched: every metal3 box is a wire of its width or a pad
    for (int i = 1; i <= f.t.ctx.db.boxCount(); ++i) {
      const LayoutBox& b = f.t.ctx.db.box(i);
      if (b.layer == kMetal3) {
        // A smaller side of at most 8 means each metal3 box is a wire of its own width or a pad,
        // not a stretched track.
        EXPECT_LE(std::min(b.x2 - b.x1, b.y2 - b.y1), 8) << i;
      }
    }
  }
}

TEST(VerilogRows, AnExistingLayoutStaysAsItIs) {
  Fixture f;
  // The inverter layout is opened first. Its boxes must keep their x1 and y1 after the netlist is
  // compiled beside it.
  ASSERT_TRUE(openLayout(f.t.ctx, testing::dataFile("inverter.msk")).opened);
  const int before = f.t.ctx.db.boxCount();
  std::vector<LayoutBox> old;
  for (int i = 1; i <= before; ++i) old.push_back(f.t.ctx.db.box(i));
  f.run({"module fa(a, b, c, s);", "input a, b, c;", "xor x(s, a, b, c);", "endmodule"});
  EXPECT_EQ(f.vc.errors, 0) << f.log();
  for (int i = 1; i <= before; ++i) {
    EXPECT_EQ(f.t.ctx.db.box(i).y1, old[static_cast<std::size_t>(i - 1)].y1) << i;
    EXPECT_EQ(f.t.ctx.db.box(i).x1, old[static_cast<std::size_t>(i - 1)].x1) << i;
  }
  // the new rows and their tracks keep clear of it
  EXPECT_EQ(f.drc(), 0);
}

TEST(VerilogStimuli, ClocksPwlAndNobus) {
  Fixture f;
  f.vc.settings.verticalBus = true;
  std::string pwl = "// rst PWL";
  // This gives 70 time/value pairs, "0 0 10 1 20 0 ...", with values alternating from 0. Only the
  // first 63 are kept.
  for (int k = 0; k < 70; ++k) pwl += " " + std::to_string(10 * k) + (k % 2 ? " 1" : " 0");
  f.run({"module m(clk, rst, y);", "input clk, rst;", "nand g(y, clk, rst);", "endmodule", "// clk CLK 10 10",
         pwl, "// y GND", "// NOBUS"});
  // Times in the comments are scaled by 0.1 and kept in seconds. "CLK 10 10" gives a period of 20
  // × 0.1 = 2 ns and a first edge at 1 ns less the rise time.
  const double scale = 0.1, rise = f.t.ctx.tech.riseTime;
  const LayoutLabel& clk = f.t.ctx.db.label(f.labelAt("clk"));
  EXPECT_EQ(clk.kind, kLabelClock);
  EXPECT_NEAR(clk.param[3], 20 * scale * 1e-9, 1e-15) << "period 20 times the scale";
  EXPECT_NEAR(clk.param[0], (10 * scale - rise) * 1e-9, 1e-15);
  EXPECT_TRUE(f.logged("# Clock clk, period 2.00ns")) << f.log();
  const LayoutLabel& rst = f.t.ctx.db.label(f.labelAt("rst"));
  EXPECT_EQ(rst.kind, kLabelPwl);
  ASSERT_TRUE(rst.pwl);
  EXPECT_EQ(rst.pwl->count, 63);
  // Points are numbered from 1, so point 63 holds the pair with k = 62: time 620 × 0.1. Point 2
  // holds the k = 1 value 1, hence high.
  EXPECT_NEAR(rst.pwl->time[63], 620 * scale, 1e-9);
  EXPECT_EQ(rst.pwl->code[2], kPwlHigh);
  EXPECT_TRUE(f.logged("! Pwl rst, 7 point(s) dropped (63 at most)")) << f.log();
  EXPECT_TRUE(f.logged("# Pwl rst, 63 elements")) << f.log();
  EXPECT_EQ(f.t.ctx.db.label(f.labelAt("y")).kind, kLabelGround);
  // the end time covers the last point
  EXPECT_NEAR(f.t.ctx.layoutSettings.simulationLengthNs, 62.0, 1e-9);
  EXPECT_FALSE(f.vc.settings.verticalBus) << "NOBUS unchecks the bus for the next compilation";
}

// Inputs without stimuli get clocks in a binary count. Here a starts at 10 rise times and b at 21,
// and b's period is twice a's.
TEST(VerilogStimuli, InputsCountInBinary) {
  Fixture f;
  f.run({"module m(a, b, y);", "input a, b;", "nand g(y, a, b);", "endmodule"});
  const double rise = f.t.ctx.tech.riseTime;
  const LayoutLabel& a = f.t.ctx.db.label(f.labelAt("a"));
  const LayoutLabel& b = f.t.ctx.db.label(f.labelAt("b"));
  ASSERT_EQ(a.kind, kLabelClock);
  ASSERT_EQ(b.kind, kLabelClock);
  EXPECT_NEAR(a.param[0], 10 * rise * 1e-9, 1e-15);
  EXPECT_NEAR(b.param[0], (20 * rise + rise) * 1e-9, 1e-15);
  EXPECT_NEAR(b.param[3], 2 * a.param[3], 1e-15);
  EXPECT_TRUE(a.visibleInSimulation);
  EXPECT_NE(f.t.ctx.db.label(f.labelAt("y")).kind, kLabelClock);
}

// The example netlists with pads, free or in an IBIS file's order (which puts
// I/O pads on all four sides), in each technology
struct PadCase {
  const char* netlist;
  // An empty pin list means free placement; otherwise the list gives the pads' order.
  std::vector<std::string> ibis;  // empty: free placement
};
const PadCase kPadCases[] = {
    {"fulladd.v", {}},
    {"count2.v", {}},
    {"fulladd.v", {"cout", "a", "b", "cin", "s", "VDD", "VSS"}},
    {"count2.v", {"q0", "clk", "VDD", "rst", "VSS", "q1"}},
};

// A fatal assertion here only leaves this helper, so callers must check HasFatalFailure
// themselves.
void compileWithPads(Fixture& f, const PadCase& c) {
  std::vector<std::string> lines;
  LineReader r;
  ASSERT_TRUE(r.open(testing::dataFile(c.netlist)));
  for (std::string l; r.next(l);) lines.push_back(l);
  // Free placement and the fixed IBIS order are set opposite to each other, chosen by whether the
  // pin list is empty.
  f.vc.settings.freePlacement = c.ibis.empty();
  f.vc.settings.fixedIbis = !c.ibis.empty();
  f.vc.settings.ibisPins = c.ibis;
  f.vc.settings.ibisFile = "chip.ibs";
  f.run(lines);
  ASSERT_EQ(f.vc.errors, 0) << c.netlist << "\n" << f.log();
  ASSERT_FALSE(f.vc.pads.empty()) << f.log();
}

// Every route from a pad to its pin passes the rule checker (the east vias
// sat off their track, the jogs a routing pitch apart were closer than the
// metal spacing with wide lines), and after extraction each I/O pad is its
// pin's node and no other pad's or supply's
TEST(VerilogPads, RoutesToThePadsPassTheCheckerAndKeepEachPadOnItsPin) {
  for (const char* rules : {"default.rul", "cmos5v.rul", "dsm12.rul"}) {
    for (const PadCase& c : kPadCases) {
      const std::string what = std::string(rules) + " " + c.netlist + (c.ibis.empty() ? " free" : " ibis");
      Fixture f(rules);
      compileWithPads(f, c);
      // This leaves the whole test if the helper failed.
      if (::testing::Test::HasFatalFailure()) return;
      LayoutDatabase& db = f.t.ctx.db;
      SilentStatus status;
      DrcLimits lim;
      lim.allChecks = true;
      const DrcResult d = checkDesignRules(db, f.t.ctx.tech, status, nullptr, lim);
      std::string where;
      for (std::size_t i = 0; i < d.violations.size() && i < 6; ++i)
        where += "\n  " + d.violations[i].text + " at " + std::to_string(d.violations[i].rect.x1) + "," +
                 std::to_string(d.violations[i].rect.y1);
      EXPECT_EQ(d.errorCount, 0) << what << where;

      CurrentCircuit current(db, f.t.ctx.tech, f.t.ctx.services);
      ASSERT_TRUE(current.ensureExtracted().ok()) << what;
      // the k-th label of that text (pads of one name on one side, "NC", share it)
      auto nodeOf = [&](const std::string& text, const std::int32_t* y, int k) {
        for (int i = 1; i <= db.labelCount(); ++i)
          if (db.label(i).text == text && (!y || db.label(i).y == *y) && k-- == 0) return db.label(i).node;
        return -2;
      };
      std::map<int, std::string> taken;  // node -> the pad on it
      std::map<std::string, int> seen;
      int routed = 0;
      for (const VerilogPad& p : f.vc.pads) {
        const std::string text = p.name + "_PAD (" + p.side + ")";
        // seen counts the pads of each label text, so a repeated pad takes the next label with the
        // same text.
        const int n = nodeOf(text, nullptr, seen[text]++);
        ASSERT_GE(n, 0) << what << " " << p.name;
        const std::string kind = p.name == "VDD" || p.name == "VSS" ? p.name : "io " + p.name;
        // Pads of the same supply may share a node. Any other pad landing on an already-taken node
        // fails the check below.
        if (kind == p.name && taken.count(n) && taken[n] == kind) continue;  // supply pads share their supply
        EXPECT_EQ(taken.count(n), 0u) << what << ": " << p.name << " (" << p.side << ") on the node of " << taken[n];
        taken[n] = kind;
        const auto pin = std::find_if(f.vc.pins.begin(), f.vc.pins.end(), [&](const VerilogPin& v) { return v.name == p.name; });
        // Pads with no pin are skipped. routed counts the others and must end equal to the number
        // of pins.
        if (pin == f.vc.pins.end()) continue;
        // The pin's own label is found at its track height, trackY.
        EXPECT_EQ(n, nodeOf(p.name, &pin->trackY, 0)) << what << ": pad " << p.name << " (" << p.side << ") misses its pin";
        ++routed;
      }
      EXPECT_EQ(routed, static_cast<int>(f.vc.pins.size())) << what;
    }
  }
}

// KLayout's own width and spacing checks on the adder with its pads
TEST(VerilogPads, AdderWithPadsUnderKLayout) {
  QUILL_REQUIRE_KLAYOUT();
  for (const char* rules : {"default.rul", "cmos5v.rul", "dsm12.rul"}) {
    for (const PadCase& c : kPadCases) {
      if (std::string(c.netlist) != "fulladd.v") continue;
      testing::TempDir dir;
      Fixture f(rules);
      compileWithPads(f, c);
      if (::testing::Test::HasFatalFailure()) return;
      const std::string gds = dir.file("adder.gds");
      ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(f.t.ctx.db), f.t.ctx.tech.lambda));
      const testing::KLayoutDrc k = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(f.t.ctx.db.layers));
      ASSERT_TRUE(k.ran) << k.output;
      EXPECT_EQ(k.violations.size(), 0u) << rules << (c.ibis.empty() ? " free " : " ibis ") << k.summary();
    }
  }
}

TEST(VerilogStop, AbortStopsAfterTheLine) {
  Fixture f;
  f.t.status.requestStop();
  f.run({"module m(a, y, z);", "inv g1(y, a);", "inv g2(z, a);", "endmodule"});
  EXPECT_TRUE(f.vc.aborted);
  EXPECT_EQ(f.vc.compiled, 0);
  EXPECT_TRUE(f.logged("! Compilation aborted after line 1")) << f.log();
}

}  // namespace
}  // namespace quill
