/*
 * Checks the windowed FFT magnitude spectrum, its peak finder, the decimated sample store and the
 * spectrum plot. Spectra from ComputeFFT are compared bin by bin with a long double transform
 * written from the definition and, when a python3 with numpy is found, with an external script's
 * output; tolerances are scaled to the largest bin. Peak cases hand findFftPeak magnitude arrays
 * built by hand. Store tests call attach first, drive a WaveformRecorder with offer calls, then
 * read samples or the time table back. Drawing tests render into a MemorySurface and inspect the
 * texts it recorded.
 */
#include "sim/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>

#include "core/Text.h"
#include "platform/MemorySurface.h"
#include "sim/Engine.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace quill {
namespace {

constexpr double kPi = std::numbers::pi;

// Draws uniform values in [-1, 3) from a seeded generator, so each run repeats and the mean sits
// near 1, away from zero, which makes the mean removal matter.
std::vector<double> randomSamples(int count, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 3.0);
  std::vector<double> s(static_cast<std::size_t>(count));
  for (double& v : s) v = u(g);
  return s;
}

// the spectrum by the definition, in long double
std::vector<double> directSpectrum(const std::vector<double>& s, int n) {
  // Only the first min(n, size) samples enter, so with 4096 samples and n = 256 the rest are
  // ignored; the mean is taken over the used samples alone.
  const int used = std::min<int>(n, static_cast<int>(s.size()));
  long double mean = 0;
  for (int i = 0; i < used; ++i) mean += s[static_cast<std::size_t>(i)];
  mean /= used;
  std::vector<long double> x(static_cast<std::size_t>(n), 0), c(static_cast<std::size_t>(n)), sn(static_cast<std::size_t>(n));
  for (int i = 0; i < used; ++i) {
    // With a = 2π(i + n/2)/n, cos a and cos 2a become −cos(2πi/n) and cos(4πi/n), so this is the
    // 0.42/0.5/0.08 window over the whole frame of n even when fewer samples are stored; entries
    // from used to n stay 0.
    const long double a = 2 * std::numbers::pi_v<long double> * (i + n / 2) / n;
    x[static_cast<std::size_t>(i)] = (s[static_cast<std::size_t>(i)] - mean) * (0.42L + 0.5L * std::cos(a) + 0.08L * std::cos(2 * a));
  }
  for (int i = 0; i < n; ++i) {
    // Twiddle tables are read at index (k·i) mod n, so every term takes one of n precomputed
    // angles.
    c[static_cast<std::size_t>(i)] = std::cos(2 * std::numbers::pi_v<long double> * i / n);
    sn[static_cast<std::size_t>(i)] = std::sin(2 * std::numbers::pi_v<long double> * i / n);
  }
  std::vector<double> m;
  for (int k = 0; k <= n / 2; ++k) {
    long double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t p = static_cast<std::size_t>((static_cast<long>(k) * i) % n);
      re += x[static_cast<std::size_t>(i)] * c[p];
      im -= x[static_cast<std::size_t>(i)] * sn[p];
    }
    // Scaled by n/2: a sine of amplitude a centred on bin p sums to a·n/2 times the window mean
    // 0.42, so its bin reads 0.42·a, as the sine test expects.
    m.push_back(static_cast<double>(std::sqrt(re * re + im * im) / (n / 2)));
  }
  return m;
}

TEST(Fft, SpectrumEqualsTheDirectTransformForEverySizeFullAndPadded) {
  auto f = std::make_unique<FftSpectrum>();
  for (int n : {256, 512, 1024, 2048, 4096})
    for (int count : {n, n * 3 / 5, 4096}) {
      const std::vector<double> s = randomSamples(count, static_cast<unsigned>(n + count));
      f->ComputeFFT(s.data(), count, n);
      const std::vector<double> want = directSpectrum(s, n);
      double top = 0;
      for (double v : want) top = std::max(top, v);
      // The tolerance is scaled by the largest bin, so near-empty bins are judged on the same
      // absolute scale as the strong ones.
      for (int k = 0; k <= n / 2; ++k)
        ASSERT_NEAR(f->magnitude(k), want[static_cast<std::size_t>(k)], 1e-11 * top) << "n " << n << " count " << count << " bin " << k;
      // A bin past n/2 reads as 0.
      EXPECT_EQ(f->magnitude(n / 2 + 1), 0.0);
    }
}

TEST(Fft, PaddingKeepsTheMeanOfTheStoredSamplesAndZeros) {
  // a constant stored over part of the frame has no spectrum at all: the
  // padded entries stay 0 instead of carrying the negated mean
  auto f = std::make_unique<FftSpectrum>();
  std::vector<double> s(300, 2.5);
  f->ComputeFFT(s.data(), 300, 1024);
  // The mean covers the 300 stored samples, not the 724 zeros.
  EXPECT_DOUBLE_EQ(f->mean(), 2.5);
  for (int k = 0; k <= 512; ++k) EXPECT_NEAR(f->magnitude(k), 0.0, 1e-13);
  // With every bin at zero no peak is reported.
  EXPECT_FALSE(f->peak(10).found);
}

TEST(Fft, BinCentredSineGivesTheWindowGainAtItsBinAndThePeakThere) {
  auto f = std::make_unique<FftSpectrum>();
  for (int n : {256, 4096}) {
    // For n = 256, p = 19; the sine has whole cycles in the frame, so its energy stays centred on
    // bin p, and the 1.2 offset is removed as the mean.
    const int p = n / 16 + 3;
    const double a = 0.8, df = 12.5;
    std::vector<double> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = 1.2 + a * std::sin(2 * kPi * p * i / n);
    f->ComputeFFT(s.data(), n, n);
    EXPECT_NEAR(f->magnitude(p), 0.42 * a, 1e-12);
    const FftPeak pk = f->peak(df);
    ASSERT_TRUE(pk.found);
    EXPECT_EQ(pk.bin, p);
    EXPECT_NEAR(pk.frequency, p * df, 1e-9 * df);
    // For n = 256 the text shows 19 × 12.5 = 237.5 MHz and 0.42 × 0.8 = 0.336 V scaled by 1000 to
    // millivolts.
    EXPECT_EQ(fftMaxText(pk), F(p * df, 3, 0) + "MHz, " + F(0.42 * a * 1000, 4, 2) + "mV");
  }
}

TEST(Fft, PeakTakesBinsFromTwoInterpolatesAndCountsBinsPastTheEndAsZero) {
  const int n = 16;  // bins 0..8
  struct Case {
    const char* what;
    std::vector<double> m;
    bool found;
    int bin;
    double frequency;  // in bins
  };
  // Expected frequencies follow bin + (m[b+1] + m[b+2] − m[b−1] − m[b−2]) / (2·m[b]); for peak 4
  // at bin 4 that is (3 + 1 − 2 − 1)/8. In the first case bin 2 gets no offset, and in the tie the
  // 5s at bins 3 and 5 yield bin 3.
  const Case cases[] = {
      {"bin 1 is never the peak; bin 2 is taken as it stands", {9, 9, 3, 2, 1, 0, 0, 0, 0}, true, 2, 2},
      {"interpolated from two bins each side", {0, 0, 1, 2, 4, 3, 1, 0, 0}, true, 4, 4 + (3 + 1 - 2 - 1) / 8.0},
      {"the last bin: bins above count as 0", {0, 0, 0, 0, 0, 0, 1, 2, 4}, true, 8, 8 + (0.0 - 2 - 1) / 8.0},
      {"ties go to the lowest bin", {0, 0, 1, 5, 1, 5, 1, 0, 0}, true, 3, 3 + (1 + 5 - 1 - 0) / 10.0},
      {"nothing from bin 2 on: no peak, no division", {7, 7, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const FftPeak p = findFftPeak(c.m.data(), n, 10);
    EXPECT_EQ(p.found, c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(p.bin, c.bin) << c.what;
    // Frequencies are in bins times the step of 10 passed to findFftPeak.
    EXPECT_NEAR(p.frequency, c.frequency * 10, 1e-12) << c.what;
  }
}

TEST(Fft, SampleStoreKeepsEveryDecimationthStepUpTo4096) {
  FftSampleStore store;
  WaveformRecorder rec;
  // Reads node 2's V and keeps one offer in three.
  store.attach(rec, 2, 3);
  std::vector<NodeState> st(3);
  // 15001 offers would give 5000 kept samples; the store stops at 4096.
  for (int step = 0; step <= 3 * 5000; ++step) {
    st[2].V = step;
    rec.offer(step * 1e-12, st);
  }
  ASSERT_EQ(store.count(), 4096);
  // offer 0 is the state before the first step: sample j comes after step 3j
  for (int j : {0, 1, 2, 4095}) EXPECT_EQ(store.sample(j), 3.0 * j + 1);
  store.attach(rec, 2, 3);  // a new run starts empty
  EXPECT_EQ(store.count(), 0);
  // 20 ns over 1 ps steps is 20000 steps, about 19.5 per point of a 1024 frame, giving 20; 100
  // steps over 1024 points gives 1.
  EXPECT_EQ(fftDecimation(20e-9, 1e-12, 1024), 20);
  EXPECT_EQ(fftDecimation(1e-10, 1e-12, 1024), 1);
  // The step is 1e-6 / (decimation·n·dt), about 48.8 for 20·1024·1 ps; a zero time step falls back
  // to 100.
  EXPECT_DOUBLE_EQ(fftFrequencyStep(20, 1024, 1e-12), 1e-6 / (20 * 1024 * 1e-12));
  EXPECT_EQ(fftFrequencyStep(20, 1024, 0), 100);
  // The store was emptied by the second attach, so the table has no rows.
  const std::vector<FftRow> rows = DumpTimeData(store, 1e-12);
  EXPECT_TRUE(rows.empty());
}

TEST(Fft, TimeTableListsEveryStoredSampleFromZero) {
  FftSampleStore store;
  WaveformRecorder rec;
  store.attach(rec, 1, 2);
  std::vector<NodeState> st(2);
  // the state before the first step, then after steps 0..6
  for (int offer = 0; offer < 8; ++offer) {
    // Offer k holds 0.5(k − 1) V; decimation 2 keeps offers 1, 3, 5 and 7, that is 0, 1, 2 and 3
    // V.
    st[1].V = 0.5 * (offer - 1);
    rec.offer(0, st);
  }
  // Row j's time is j·2·5 ps, listed in ps from 0, so the fourth row is at 30 ps.
  const std::vector<FftRow> rows = DumpTimeData(store, 5e-12);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].a, " 0.0");
  EXPECT_EQ(rows[0].b, "0.000");
  EXPECT_EQ(rows[3].a, "30.0");
  EXPECT_EQ(rows[3].b, "3.000");
}

TEST(Fft, LinearGridAtTenGigahertzIsLabelledInGigahertz) {
  auto f = std::make_unique<FftSpectrum>();
  std::vector<double> s(1024);
  // A sine centred on bin 100 of 1024.
  for (int i = 0; i < 1024; ++i) s[static_cast<std::size_t>(i)] = std::sin(2 * kPi * 100 * i / 1024);
  f->ComputeFFT(s.data(), 1024, 1024);
  MemorySurface m(800, 500, rgb(255, 255, 255));
  FftView v;
  // 512 bins of 19.53125 MHz span 10000 MHz, so the axis labels are expected in GHz: 2, 4, 6, 8.
  v.df = 19.53125;
  v.node = "out";
  DrawFFTData(m, v, *f);
  std::vector<std::string> under;  // texts on the row under the baseline
  bool caption = false, node = false, max = false;
  for (const auto& t : m.texts()) {
    // Texts 12 pixels below a baseline 25 pixels above the bottom edge.
    if (t.y == 500 - 25 + 12) under.push_back(t.text);
    caption |= t.text == "Frequency(GHz)";
    node |= t.text == "Node \"out\"";
    // The peak readout is recognised by its MHz text drawn in red.
    max |= t.text.find("MHz, ") != std::string::npos && t.style.colour == rgb(255, 0, 0);
  }
  EXPECT_EQ(under, (std::vector<std::string>{"   2", "   4", "   6", "   8"}));
  EXPECT_TRUE(caption);
  EXPECT_TRUE(node);
  EXPECT_TRUE(max);
}

TEST(Fft, LogarithmicAxisNeverShrinksToItsStart) {
  FftView v;
  v.logX = true;
  // On the log axis 100 widening presses keep fmax above fmin, and drawing the all-zero spectrum
  // of a constant must then divide by no zero span; on the linear axis the same presses are
  // expected to carry fmax below fmin.
  for (int i = 0; i < 100; ++i) v.largerXScale();
  EXPECT_GT(v.fmax, v.fmin);
  MemorySurface m(400, 300, rgb(255, 255, 255));
  auto f = std::make_unique<FftSpectrum>();
  std::vector<double> s(256, 1.0);
  f->ComputeFFT(s.data(), 256, 256);
  DrawFFTData(m, v, *f);  // draws without dividing by a zero span
  v.logX = false;
  for (int i = 0; i < 100; ++i) v.largerXScale();
  EXPECT_LT(v.fmax, v.fmin);
}

// Returns the first interpreter whose `import numpy` exits with status 0, or an empty string when
// neither does.
std::string pythonWithNumpy() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(py) + " -c \"import numpy\" >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return py;
  }
  return {};
}

TEST(Fft, MagnitudesEqualNumpysRealTransform) {
  const std::string py = pythonWithNumpy();
  if (py.empty()) GTEST_SKIP() << "python3 with numpy is missing (scripts/install-deps.sh installs python3-numpy)";
  testing::TempDir dir;
  auto f = std::make_unique<FftSpectrum>();
  for (int n : {256, 1024, 4096})
    for (int count : {n, n / 2 + 17}) {
      const std::vector<double> s = randomSamples(count, static_cast<unsigned>(7 * n + count));
      std::string text;
      char buf[40];
      for (double v : s) {
        // %.17g writes each double with enough digits to read back unchanged.
        std::snprintf(buf, sizeof buf, "%.17g\n", v);
        text += buf;
      }
      const std::string file = dir.file("s.txt");
      testing::writeBytes(file, text);
      // the file's values, as the command reads them
      f->ComputeFFT(s.data(), count, n);
      const std::string cmd = py + " " + testing::sourceFile("sim/tests/tools/fft_oracle.py") + " " + file + " " + std::to_string(n);
      FILE* p = popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::vector<double> want;
      while (std::fgets(buf, sizeof buf, p)) want.push_back(std::atof(buf));
      pclose(p);
      ASSERT_EQ(want.size(), static_cast<std::size_t>(n / 2 + 1));
      double top = 0;
      for (double v : want) top = std::max(top, v);
      for (int k = 0; k <= n / 2; ++k)
        ASSERT_NEAR(f->magnitude(k), want[static_cast<std::size_t>(k)], 1e-10 * top) << "n " << n << " bin " << k;
    }
}

}  // namespace
}  // namespace quill
