// quillmere-cli verilog: the operation log, the JSON record and the exit
// codes; and the round trip through independent tools: yosys synthesises
// the designs, a small converter writes our dialect, the compiled layouts
// pass our checker in every bundled technology and give the right truth
// tables in our simulator and in ngspice on the exported netlist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace {
using quill::testing::cli;
using quill::testing::dataFile;

bool toolPresent(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// skips with the reason only where the tool is missing (scripts/install-deps.sh installs it)
#define QUILL_REQUIRE_TOOL(name)                                                                   \
  do {                                                                                            \
    if (!toolPresent(name)) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)"; \
  } while (0)

// yosys synthesises source into gates; our converter writes the dialect,
// with the stimulus comments after ENDMODULE
bool synthesise(const std::string& source, const std::string& top, const std::string& out,
                const std::vector<std::string>& comments, std::string& why) {
  quill::testing::writeLines(top + ".v", {source}, false);
  const std::string y = "yosys -q -p 'read_verilog " + top + ".v; synth -top " + top +
                        " -flatten; abc -g AND,NAND,OR,NOR,XOR,XNOR; opt_clean; write_verilog -noattr -noexpr " +
                        top + "_gates.v' > yosys.log 2>&1";
  if (std::system(y.c_str()) != 0) {
    why = "yosys failed: " + quill::testing::readBytes("yosys.log");
    return false;
  }
  std::string c = "python3 " + quill::testing::sourceFile("synth/tests/yosys_netlist.py") + " " + top + "_gates.v " + out;
  for (const std::string& s : comments) c += " '" + s + "'";
  if (std::system((c + " > convert.log 2>&1").c_str()) != 0) {
    why = "converter failed: " + quill::testing::readBytes("convert.log");
    return false;
  }
  return true;
}

const char* const kAdder =
    "module add2(a, b, s);\n  input [1:0] a, b;\n  output [2:0] s;\n  assign s = a + b;\nendmodule\n";
const char* const kCounter =
    "module cnt2(clk, rst, q);\n  input clk, rst;\n  output reg [1:0] q;\n"
    "  always @(negedge clk or posedge rst)\n    if (rst) q <= 2'b00; else q <= q + 2'b01;\nendmodule\n";

// columns of a CSV or whitespace table: name -> values, and the times
struct Table {
  std::vector<double> time;
  std::map<std::string, std::vector<double>> v;
  // the logic level of a column at t (half the largest value of the table)
  int at(const std::string& name, double t) const {
    const auto& col = v.at(name);
    std::size_t k = 0;
    while (k + 1 < time.size() && time[k + 1] <= t) ++k;
    double top = 0;
    for (const auto& [n, c] : v)
      for (double x : c) top = std::max(top, x);
    return col[k] > top / 2 ? 1 : 0;
  }
};

Table readCsv(const std::string& path) {
  Table t;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream h(line);
  for (std::string n; std::getline(h, n, ',');) names.push_back(n);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string cell;
    for (std::size_t k = 0; std::getline(s, cell, ','); ++k) {
      const double x = std::stod(cell);
      if (k == 0) t.time.push_back(x);
      else if (k < names.size()) t.v[names[k]].push_back(x);
    }
  }
  return t;
}

// ngspice on our exported netlist: a control block runs the transient and
// writes every named node through the netlist's own name table
Table ngspice(const std::string& cir, const std::vector<std::string>& names, double endNs, std::string& why) {
  std::ifstream in(cir, std::ios::binary);
  std::vector<std::string> deck;
  std::map<std::string, std::string> node;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const auto q = l.find("\" corresponds to n");
    if (l.rfind("* \"", 0) == 0 && q != std::string::npos) {
      std::string n = l.substr(q + 18);
      while (!n.empty() && !std::isdigit(static_cast<unsigned char>(n.front()))) n.erase(0, 1);
      node[l.substr(3, q - 3)] = n;
    }
    if (l.rfind(".END", 0) == 0 && l.size() == 4) continue;
    deck.push_back(l);
  }
  std::string vectors;
  for (const std::string& n : names) {
    if (!node.count(n)) {
      why = "no node \"" + n + "\" in the netlist";
      return {};
    }
    vectors += " v(" + node[n] + ")";
  }
  deck.insert(deck.end(), {".control", "tran 0.01n " + std::to_string(endNs) + "n", "wrdata waves.txt" + vectors,
                           ".endc", ".end"});
  quill::testing::writeLines("run.cir", deck);
  std::system("ngspice -b run.cir > ngspice.log 2>&1");
  std::ifstream w("waves.txt");
  Table t;
  if (!w) {
    why = "ngspice wrote no data: " + quill::testing::readBytes("ngspice.log");
    return t;
  }
  for (std::string l; std::getline(w, l);) {
    std::stringstream s(l);
    std::vector<double> row;
    for (double x; s >> x;) row.push_back(x);
    if (row.size() != 2 * names.size()) continue;
    t.time.push_back(row[0]);
    for (std::size_t k = 0; k < names.size(); ++k) t.v[names[k]].push_back(row[2 * k + 1]);
  }
  return t;
}

const char* const kRules[] = {"default.rul", "cmos5v.rul", "dsm12.rul"};

TEST(VerilogCommand, PrintsTheLogAndWritesTheLayout) {
  quill::testing::TempDir dir;
  std::filesystem::copy_file(dataFile("fulladd.v"), "fulladd.v");
  const auto r = cli({"verilog", "fulladd.v"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // OUT defaults to the module name beside the netlist
  EXPECT_TRUE(std::filesystem::exists("fulladd.msk"));
  const std::string expected[] = {
      "# Line 2, module fulladd starts", "# Line 2, 5 I/Os in fulladd", "# Line 3, store 3 inputs",
      "# Line 4, store 2 outputs", "# End of module fulladd", "------(\"fulladd\" module routing, ",
      "------(\"fulladd\" IO routing, ", "1. Routed 2 wires \"a\"", "# Scan Clocks and Pwl",
      "# Clock a, period 4.00ns", "# Clock cin, period 16.00ns", "Layout width=",
      "--(Compiler End - No error)---("};
  std::size_t at = 0;
  for (const std::string& e : expected) {
    const std::size_t f = r.out.find(e, at);
    ASSERT_NE(f, std::string::npos) << "missing or out of order: " << e << "\n" << r.out;
    at = f;
  }
  EXPECT_EQ(r.out.substr(r.out.size() - 29), "Compiling complete, No error\n");
  EXPECT_EQ(cli({"drc", "fulladd.msk"}).code, 0);
}

TEST(VerilogCommand, JsonRecord) {
  quill::testing::TempDir dir;
  const auto r = cli({"verilog", dataFile("count2.v"), "c.msk", "--json", "--log", "c.log"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["module"], "count2");
  EXPECT_EQ(j["total"], 3);
  EXPECT_EQ(j["cells"], 3);
  EXPECT_EQ(j["errors"], 0);
  EXPECT_EQ(j["rows"], 1);
  EXPECT_GT(j["wires"].get<int>(), 10);
  EXPECT_GT(j["widthUm"].get<double>(), 0);
  EXPECT_GT(j["heightUm"].get<double>(), 0);
  ASSERT_EQ(j["ioPins"].size(), 4u);
  for (const auto& p : j["ioPins"]) {
    EXPECT_LT(p["trackX"].get<int>(), 0);
    EXPECT_GT(p["coreX"].get<int>(), 0);
  }
  EXPECT_TRUE(j["pads"].empty());
  EXPECT_EQ(j["message"], "Compiling complete, No error");
  EXPECT_EQ(j["log"].back(), j["log"][j["log"].size() - 1]);
  // the log file holds the same lines, CR LF ended
  const std::string log = quill::testing::readBytes("c.log");
  EXPECT_NE(log.find("# Pwl rst, 2 elements\r\n"), std::string::npos);
}

TEST(VerilogCommand, ErrorsAndBadInput) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("bad.v", {"module bad(a, y);", "input a;", "nandx g1(y, a, a);", "inv g2(y, a);",
                                       "endmodule"});
  const auto e = cli({"verilog", "bad.v", "bad.msk"});
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.out.find("! Error: line 3, primitive \"NANDX\" unknown..."), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("Compiling complete, 1 compilation error(s)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("bad.msk")) << "what was compiled is written";
  EXPECT_EQ(cli({"verilog", "missing.v"}).code, 2);
  quill::testing::writeBytes("binary.v", std::string("module\0x", 8));
  EXPECT_EQ(cli({"verilog", "binary.v"}).code, 2);
  EXPECT_EQ(cli({"verilog", dataFile("fulladd.v"), "x.msk", "--routing", "13"}).code, 2);
  EXPECT_EQ(cli({"verilog", dataFile("fulladd.v"), "x.msk", "--labels", "some"}).code, 2);
  EXPECT_EQ(cli({"verilog", dataFile("fulladd.v"), "x.msk", "--pads", "ibis"}).code, 2);
}

TEST(VerilogCommand, PadRingAfterTheCompilation) {
  quill::testing::TempDir dir;
  const auto r = cli({"verilog", dataFile("fulladd.v"), "fa.msk", "--pads", "free", "--pairs", "1", "--json"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // the pair goes in at entry 1, the I/O names follow in header order
  std::vector<std::string> names;
  for (const auto& p : j["pads"]) names.push_back(p["name"]);
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"VDD", "VSS", "a", "b", "cin", "s", "cout"}));
  EXPECT_EQ(j["pads"][0]["side"], "west");
  std::vector<std::string> log;
  for (const auto& l : j["log"]) log.push_back(l);
  EXPECT_NE(std::find(log.begin(), log.end(), "-----(I/O Pads)------------"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), ".pad n\u00b03 a"), log.end());
  // the fixed I/Os of an IBIS file: its pin names, in its order
  quill::testing::writeLines("chip.ibs", {"[Component] chip", "[Pin] signal_name model_name", "1 cout out",
                                          "2 a in", "3 b in", "4 cin in", "5 s out", "6 VDD POWER", "7 VSS GND"});
  const auto f = cli({"verilog", dataFile("fulladd.v"), "fb.msk", "--pads", "ibis", "--ibis", "chip.ibs", "--json"});
  ASSERT_EQ(f.code, 0) << f.out << f.err;
  const auto k = nlohmann::json::parse(f.out);
  ASSERT_GE(k["pads"].size(), 7u);
  EXPECT_EQ(k["pads"][0]["name"], "cout");
  EXPECT_NE(k["log"].dump().find(">Load IBIS I/O from chip.ibs"), std::string::npos);
  quill::testing::writeLines("empty.ibs", {"[Component] chip", "[Pin] signal_name model_name"});
  const auto e = cli({"verilog", dataFile("fulladd.v"), "fc.msk", "--pads", "ibis", "--ibis", "empty.ibs"});
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.out.find("Error: IBIS information empty"), std::string::npos) << e.out;
}

// The adder and the counter, synthesised by yosys and converted, in the
// three technologies: no compile error, no rule error, and the truth table
// in our simulator and in ngspice.
struct Design {
  const char* top;
  const char* source;
  std::vector<std::string> comments;
  std::vector<std::string> nodes;
  double endUnits;  // in stimulus units
  // the expected outputs at sample k (taken late in input state k), and the
  // sample times in stimulus units
  std::function<std::map<std::string, int>(int)> expect;
  int samples;
  double (*sampleAt)(int);
  // the clocks' longest period covers the adder's table; the counter runs longer
  bool needsTime = false;
};

std::vector<Design> designs() {
  Design adder{"add2", kAdder,
               {"// a_0 CLK 20 20", "// a_1 CLK 40 40", "// b_0 CLK 80 80", "// b_1 CLK 160 160"},
               {"a_0", "a_1", "b_0", "b_1", "s_0", "s_1", "s_2"}, 320,
               [](int k) {
                 const int a = k & 3, b = (k >> 2) & 3, s = a + b;
                 return std::map<std::string, int>{{"s_0", s & 1}, {"s_1", (s >> 1) & 1}, {"s_2", (s >> 2) & 1}};
               },
               16, [](int k) { return 20.0 * k + 18; }};
  // reset high until 30; the register takes its input on the clock's
  // falling edges (at 40, 80, ...): late in the high phase after k edges
  Design counter{"cnt2", kCounter, {"// clk CLK 20 20", "// rst PWL 0 1 30 0"}, {"clk", "rst", "q_0", "q_1"}, 400,
                 [](int k) {
                   return std::map<std::string, int>{{"q_0", k & 1}, {"q_1", (k >> 1) & 1}};
                 },
                 10, [](int k) { return 40.0 * k + 37; }, true};
  return {adder, counter};
}

TEST(VerilogRoundTrip, YosysDesignsCompileCheckAndSimulate) {
  QUILL_REQUIRE_TOOL("yosys");
  QUILL_REQUIRE_TOOL("python3");
  const bool spice = toolPresent("ngspice");
  for (const Design& d : designs()) {
    for (const char* rules : kRules) {
      SCOPED_TRACE(std::string(d.top) + " in " + rules);
      quill::testing::TempDir dir;
      std::string why;
      ASSERT_TRUE(synthesise(d.source, d.top, "net.v", d.comments, why)) << why;
      // slower processes get longer input states
      const double scale = std::string(rules) == "cmos5v.rul" ? 1.0 : 0.1;
      const auto c = cli({"verilog", "net.v", "net.msk", "--rules", dataFile(rules), "--labels", "io",
                          "--time-scale", std::to_string(scale)});
      ASSERT_EQ(c.code, 0) << c.out << c.err;
      const auto drc = cli({"drc", "net.msk", "--rules", dataFile(rules)});
      EXPECT_EQ(drc.code, 0) << drc.out;
      std::vector<std::string> simArgs{"simulate", "net.msk", "--rules", dataFile(rules), "--csv", "net.csv"};
      if (d.needsTime) simArgs.insert(simArgs.end(), {"--time", std::to_string(d.endUnits * scale)});
      const auto sim = cli(simArgs);
      ASSERT_EQ(sim.code, 0) << sim.err;
      const Table ours = readCsv("net.csv");
      for (const std::string& n : d.nodes) ASSERT_TRUE(ours.v.count(n)) << n;
      Table theirs;
      if (spice) {
        const auto sp = cli({"spice", "net.msk", "net.cir", "--rules", dataFile(rules)});
        ASSERT_EQ(sp.code, 0) << sp.err;
        theirs = ngspice("net.cir", d.nodes, d.endUnits * scale, why);
        ASSERT_FALSE(theirs.time.empty()) << why;
      }
      for (int k = 0; k < d.samples; ++k) {
        const double t = d.sampleAt(k) * scale * 1e-9;
        for (const auto& [name, level] : d.expect(k)) {
          EXPECT_EQ(ours.at(name, t), level) << name << " at " << t * 1e9 << " ns (ours)";
          if (spice) {
            EXPECT_EQ(theirs.at(name, t), level) << name << " at " << t * 1e9 << " ns (ngspice)";
          }
        }
      }
    }
  }
  if (!spice) GTEST_SKIP() << "ngspice is not installed (scripts/install-deps.sh installs it): only our simulator ran";
}

// yosys' 8-bit multiplier (335 gates) fills two rows; joined by the
// vertical bus it multiplies in our simulator; without the bus the nets
// between the rows are open, and the command says so and exits 1.
TEST(VerilogRoundTrip, MultiplierOverTwoRows) {
  QUILL_REQUIRE_TOOL("yosys");
  QUILL_REQUIRE_TOOL("python3");
  quill::testing::TempDir dir;
  const int a = 183, b = 93;
  std::vector<std::string> stimuli;
  for (int i = 0; i < 8; ++i) {
    const std::string ai = std::to_string((a >> i) & 1), bi = std::to_string((b >> i) & 1);
    stimuli.push_back("// a_" + std::to_string(i) + " PWL 0 " + ai + " 10 " + ai);
    stimuli.push_back("// b_" + std::to_string(i) + " PWL 0 " + bi + " 10 " + bi);
  }
  std::string why;
  ASSERT_TRUE(synthesise("module mul8(a, b, p);\n  input [7:0] a, b;\n  output [15:0] p;\n  assign p = a * b;\nendmodule\n",
                         "mul8", "net.v", stimuli, why))
      << why;
  const auto open = cli({"verilog", "net.v", "open.msk", "--labels", "io", "--no-clocks"});
  EXPECT_EQ(open.code, 1);
  EXPECT_NE(open.out.find("cross rows and stay open without the vertical bus"), std::string::npos) << open.out;
  const auto c = cli({"verilog", "net.v", "net.msk", "--labels", "io", "--no-clocks", "--vertical-bus", "--json"});
  ASSERT_EQ(c.code, 0) << c.out << c.err;
  const auto j = nlohmann::json::parse(c.out);
  EXPECT_EQ(j["cells"], 335);
  EXPECT_EQ(j["rows"], 2);
  EXPECT_EQ(cli({"drc", "net.msk"}).code, 0);
  ASSERT_EQ(cli({"simulate", "net.msk", "--time", "8", "--csv", "net.csv"}).code, 0);
  const Table t = readCsv("net.csv");
  int p = 0;
  for (int k = 0; k < 16; ++k) p |= t.at("p_" + std::to_string(k), 7.9e-9) << k;
  EXPECT_EQ(p, a * b);
}

}  // namespace
