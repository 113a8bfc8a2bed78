/*
 * Drives the fft command in its two input modes. In the first, a text file of samples is read with
 * a --dt step. In the second, a layout is simulated and one node is sampled every decimation
 * steps. The tests check the argument refusals (exit 2) and the empty-sample failure (exit 1).
 * They also check the bin step df = 1 / (decimation · count · dt), the half-spectrum size, the
 * peak bin, and the decimation derived from --time, --step and --points. A sine label edited into
 * the inverter layout must give samples that follow its formula exactly and a peak in the expected
 * bin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace quill {
namespace {

using testing::cli;

TEST(FftCommand, RefusesBadInputAndFailsWithoutSamples) {
  testing::TempDir dir;
  // A lone CRLF parses without error but stores no sample. With --dt that yields exit 1, while
  // adding --points or leaving out --dt is refused with 2.
  testing::writeBytes(dir.file("empty.txt"), "\r\n");
  testing::writeBytes(dir.file("bad.txt"), "0.5\r\nvolts\r\n");
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"fft", "--samples", dir.file("empty.txt"), "--dt", "1", "--points", "300"}, 2},
      {{"fft", "--samples", dir.file("empty.txt")}, 2},                     // no --dt
      {{"fft"}, 2},                                                         // neither a layout nor samples
      {{"fft", "--samples", dir.file("missing.txt"), "--dt", "1"}, 2},
      {{"fft", "--samples", dir.file("bad.txt"), "--dt", "1"}, 2},
      {{"fft", "--samples", dir.file("empty.txt"), "--dt", "1"}, 1},        // no sample stored
      {{"fft", testing::dataFile("inverter.msk"), "--node", "nowhere"}, 2},
  };
  for (const Case& c : cases) {
    const auto r = cli(c.args);
    // The last argument labels the failing case.
    EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.err;
  }
}

TEST(FftCommand, SamplesGiveTheSpectrumAndItsStep) {
  testing::TempDir dir;
  std::string text;
  const int p = 40;
  // Exactly 40 cycles fit in 1024 samples, so the tone falls on bin 40 with no leakage.
  for (int i = 0; i < 1024; ++i) text += std::to_string(1 + 0.5 * std::sin(2 * std::numbers::pi * p * i / 1024)) + "\r\n";
  testing::writeBytes(dir.file("s.txt"), text);
  const auto r = cli({"fft", "--samples", dir.file("s.txt"), "--dt", "2", "--decimation", "5", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["count"], 1024);
  EXPECT_EQ(j["decimation"], 5);
  // --dt 2 is taken as 2 ps, so df = 1 / (5 · 1024 · 2e-12) ≈ 9.77e7 Hz.
  const double df = 1 / (5 * 1024 * 2e-12);
  EXPECT_NEAR(j["df"].get<double>(), df, 1e-6 * df);
  // 1024 samples give 1024 / 2 + 1 = 513 bins, from DC to Nyquist.
  EXPECT_EQ(j["magnitudes"].size(), 513u);
  EXPECT_EQ(j["peak"]["bin"], p);
  EXPECT_NEAR(j["peak"]["frequency"].get<double>(), p * df, 1e-6 * df);
  EXPECT_NEAR(j["peak"]["magnitude"].get<double>(), 0.42 * 0.5, 1e-5);
  const auto t = cli({"fft", "--samples", dir.file("s.txt"), "--dt", "2", "--decimation", "5"});
  ASSERT_EQ(t.code, 0);
  // The first text line names the selected sample file.
  EXPECT_EQ(t.out.substr(0, t.out.find('\n')), "Selected signal:" + dir.file("s.txt"));
  EXPECT_NE(t.out.find("1024 points, step"), std::string::npos);
}

TEST(FftCommand, ALayoutRunStoresOneSampleEveryDecimationSteps) {
  // --time is in ns and --step in ps, so the run is 10 ns / 1 ps = 10000 steps.
  const auto r = cli({"fft", testing::dataFile("inverter.msk"), "--node", "out", "--time", "10", "--step", "1",
                      "--points", "256", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["decimation"], 39);                 // round(10000 / 256)
  EXPECT_EQ(j["count"], 10000 / 39 + 1);          // sample 0 at the start, then every 39 steps
  EXPECT_EQ(j["node"], "out");
}

TEST(FftCommand, ASineLabelsSamplesFollowItsFormulaAndABinCentredOneGivesThePeakThere) {
  // the inverter's input as a visible sine: offset 500, amplitude 200 thousandths of VDD,
  // F = 8 bins of 1e-6 / (4 * 1024 * 10 ps) MHz: whole periods over the frame
  const double vdd = 2.5, L1 = 0.5 * vdd, L0 = 0.2 * vdd, dt = 10e-12;
  const int decimation = 4, n = 1024, p = 8;
  // 4 · 1024 · 10e-12 s = 40.96 ns, so df ≈ 24.41 MHz and f = 8 · df ≈ 195.3 MHz.
  const double df = 1e-6 / (decimation * n * dt);  // MHz
  const double f = p * df;
  testing::TempDir dir;
  std::string msk = testing::readBytes(testing::dataFile("inverter.msk"));
  const auto at = msk.find("$c 1000 0 ");
  ASSERT_NE(at, std::string::npos);
  const auto end = msk.find('\n', at);
  char line[80];
  // The line keeps its trailing CR because the replacement stops just before the newline, so the
  // file's CRLF endings survive.
  std::snprintf(line, sizeof line, "$s 500 200 %.6f 0 0 0\r", f);
  msk.replace(at, end - at, line);
  testing::writeBytes(dir.file("sine.msk"), msk);
  // 40.96 ns at a 10 ps step is 4096 steps. Over 1024 points that gives the decimation of 4
  // asserted below.
  const auto r = cli({"fft", dir.file("sine.msk"), "--node", "in", "--time", std::to_string(decimation * n * dt * 1e9),
                      "--step", "10", "--points", std::to_string(n), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["decimation"], decimation);
  ASSERT_GE(j["samples"].size(), static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < j["samples"].size(); ++k) {
    const double t = static_cast<double>(k) * decimation * dt;
    // Sample k lies at t = k · 4 · 10 ps. Its expected value is 1.25 + 0.5 · sin(2π · f · 1e6 · t)
    // V, from 500 and 200 thousandths of VDD = 2.5.
    ASSERT_NEAR(j["samples"][k].get<double>(), L1 + L0 * std::sin(2 * std::numbers::pi * 1e6 * f * t), 1e-9) << k;
  }
  // The same 0.42 scaling as the sample-file test, here applied to the amplitude L0.
  EXPECT_NEAR(j["magnitudes"][p].get<double>(), 0.42 * L0, 1e-9);
  ASSERT_TRUE(j["peak"].is_object());
  EXPECT_EQ(j["peak"]["bin"], p);
  // The JSON frequency is in Hz, so the MHz value is multiplied by 1e6.
  EXPECT_NEAR(j["peak"]["frequency"].get<double>(), p * df * 1e6, 1e-12 * p * df * 1e6);  // the neighbours cancel
}

}  // namespace
}  // namespace quill
