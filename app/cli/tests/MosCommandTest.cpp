/*
 * Checks the mos command, which sweeps one transistor's drain voltage and prints the drain
 * current, through its plain and JSON output, its defaults and its refusals. Each test writes a
 * small rule file into a temporary folder and reads it back by relative path.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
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

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Written line by line as t.rul; the L3VT value repeats after the PMOS line with the opposite
// sign.
const std::vector<std::string> kRules = {"h", "VDD = 2.5", "LAMB = 0.25", "L3VT = 0.5", "PMOS", "L3VT = -0.5"};
}  // namespace

TEST(MosCommand, SweepsTheDrainWithTheSignOfTheDrainCurrent) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("t.rul", kRules);
  Result n = cli({"mos", "--rules", "t.rul", "--polarity", "n", "--model", "level1", "--w", "8", "--l", "2", "--vg",
                  "2.5", "--vd-from", "0", "--vd-to", "1", "--vd-step", "0.1"});
  ASSERT_EQ(n.code, 0) << n.err;
  auto ln = lines(n.out);
  // 0 to 1 V in 0.1 V steps gives 11 points; adding 0.1 ten times does not give exactly 1.0 in
  // floating point, so the count checks that the end point is not lost.
  ASSERT_EQ(ln.size(), 11u);  // 0, 0.1, ..., 1.0 despite rounding of the steps
  EXPECT_EQ(ln[0], "0 0.000000000e+00");
  EXPECT_EQ(ln[10].substr(0, 2), "1 ");
  // stod skips the leading space left by substr, reading the current at the 0.5 V point.
  EXPECT_GT(std::stod(ln[5].substr(ln[5].find(' '))), 0);

  Result p = cli({"mos", "--rules", "t.rul", "--polarity", "p", "--model", "level3", "--w", "8", "--l", "2", "--vg",
                  "0", "--vd-from", "0", "--vd-to", "2.5", "--vd-step", "0.5", "--json"});
  ASSERT_EQ(p.code, 0) << p.err;
  auto j = nlohmann::json::parse(p.out);
  EXPECT_EQ(j["model"], "level3");
  EXPECT_EQ(j["vb"], 2.5);  // the bulk defaults to the source
  ASSERT_EQ(j["points"].size(), 6u);
  // The bulk defaults to the source, here 2.5 V; with the gate at 0 the pMOS conducts with a
  // negative current, and at the last point the drain also reaches 2.5 V, so the current is
  // exactly 0.
  EXPECT_LT(j["points"][0]["id"].get<double>(), 0);  // a conducting pMOS
  EXPECT_EQ(j["points"][5]["id"].get<double>(), 0);  // no drain-source voltage

  // A zero channel length is not refused: every printed current is zero and the run exits 0.
  Result zero = cli({"mos", "--rules", "t.rul", "--model", "bsim4", "--w", "8", "--l", "0", "--vg", "2.5",
                     "--vd-from", "0", "--vd-to", "2", "--vd-step", "1"});
  ASSERT_EQ(zero.code, 0);
  for (auto& l : lines(zero.out)) EXPECT_NE(l.find(" 0.000000000e+00"), std::string::npos) << l;

  // the variant and temperature reach the model
  auto at = [&](std::vector<std::string> extra) {
    // Runs a single point at Vd = 1 V and Vg = 2 V and returns its current, so two option sets can
    // be compared.
    std::vector<std::string> a = {"mos", "--rules", "t.rul", "--w", "8", "--l", "2", "--vg", "2",
                                  "--vd-from", "1", "--vd-to", "1", "--vd-step", "1"};
    a.insert(a.end(), extra.begin(), extra.end());
    Result r = cli(a);
    return std::stod(r.out.substr(r.out.find(' ')));
  };
  EXPECT_NE(at({"--variant", "2"}), at({}));
  EXPECT_NE(at({"--temp", "100"}), at({}));
}

TEST(MosCommand, RefusesBadSweeps) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("t.rul", kRules);
  std::vector<std::string> base = {"mos", "--rules", "t.rul", "--w", "8", "--l", "2", "--vg", "2"};
  // Each of these is refused with exit 2: a zero step, a falling range, a step of 1e-9 over 1 V
  // (10^9 steps), variant 5 and an unknown model.
  for (std::vector<std::string> extra : {std::vector<std::string>{"--vd-from", "0", "--vd-to", "1", "--vd-step", "0"},
                                         {"--vd-from", "1", "--vd-to", "0", "--vd-step", "0.1"},
                                         {"--vd-from", "0", "--vd-to", "1", "--vd-step", "1e-9"},
                                         {"--vd-from", "0", "--vd-to", "1", "--vd-step", "0.1", "--variant", "5"},
                                         {"--vd-from", "0", "--vd-to", "1", "--vd-step", "0.1", "--model", "x"}}) {
    auto a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    EXPECT_EQ(cli(a).code, 2);
  }
}
