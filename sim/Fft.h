// The amplitude spectrum of one node's voltage over the last run: the
// engine's samples of the node (one every few steps, up to 4096), the mean
// removed, a Blackman window, a radix-2 transform of 256..4096 points, the
// strongest line with an interpolated frequency, the two tables and the plot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Colour.h"

namespace quill {

class Surface;
class WaveformRecorder;

inline constexpr int kFftMaxSamples = 4096;
inline constexpr int kFftMinPoints = 256;

// true for 256, 512, 1024, 2048 and 4096
bool validFftPoints(int n);
// steps between two samples: max(1, round(steps / n)), steps = tsim / dt
long fftDecimation(double tsim, double dt, int n);
// frequency step per bin in MHz: 1e-6 / (decimation * n * dt); 100 when dt is not above 0
double fftFrequencyStep(long decimation, int n, double dt);

// The sample buffer the engine fills: sample j is the node's voltage after
// step j * decimation of the run (sample 0 at the run's start).
class FftSampleStore {
 public:
  // clears the buffer and the count (every run starts with it)
  void InitFFT();
  // appends while fewer than 4096 are stored, drops otherwise
  void add(double v);
  int count() const { return count_; }
  const double* data() const { return s_.data(); }
  double sample(int j) const { return j >= 0 && j < count_ ? s_[static_cast<std::size_t>(j)] : 0.0; }
  long decimation() const { return decimation_; }
  // Clears the buffer and makes the recorder hand every step of node to
  // this store, which keeps one in every `decimation`.
  void attach(WaveformRecorder& recorder, int node, long decimation);

 private:
  std::array<double, kFftMaxSamples> s_{};
  int count_ = 0;
  long decimation_ = 1, offered_ = 0;
};

struct FftPeak {
  bool found = false;  // false when every bin from 2 on is 0
  int bin = 0;
  double frequency = 0;  // MHz, interpolated
  double magnitude = 0;  // V
};

// The transform, with its tables made once: nothing is allocated per call.
class FftSpectrum {
 public:
  FftSpectrum();
  // the spectrum of the first min(count, n) samples: the mean of those
  // removed, the window applied, missing samples 0
  void ComputeFFT(const double* samples, int count, int n);
  int points() const { return n_; }
  double mean() const { return mean_; }
  // m[0..n/2] in V
  const double* magnitudes() const { return m_.data(); }
  double magnitude(int k) const { return k >= 0 && k <= n_ / 2 ? m_[static_cast<std::size_t>(k)] : 0.0; }
  // the strongest bin among 2..n/2 (the lowest on ties), its frequency
  // interpolated from its neighbours (bins above n/2 count as 0)
  FftPeak peak(double dfMHz) const;

 private:
  void transform(int half);  // complex transform of re_/im_ over half points
  int n_ = 1024;
  double mean_ = 0;
  std::array<double, kFftMaxSamples / 2 + 1> m_{};
  std::array<double, kFftMaxSamples / 2> re_{}, im_{};
  // per stage of half-span h, the twiddles exp(-j*pi*k/h), k < h, one after another
  std::array<double, kFftMaxSamples / 2> twRe_{}, twIm_{};
  // exp(-2j*pi*k/4096), k <= 2048: the split of the packed real transform
  std::array<double, kFftMaxSamples / 2 + 1> spRe_{}, spIm_{};
  std::array<std::uint16_t, kFftMaxSamples / 2> reverse_{};  // over 11 bits
  // the Blackman window of each size, one after another (256 first)
  std::vector<double> windows_;
  const double* window(int n) const;
};

// the peak of magnitudes m[0..n/2] as FftSpectrum::peak finds it
FftPeak findFftPeak(const double* m, int n, double dfMHz);

// What the plot shows: scales, modes and the node.
struct FftView {
  int points = 1024;
  double df = 1000;       // MHz per bin
  double fmin = 10;       // MHz, the logarithmic axis' start
  double fmax = 10000;    // MHz, X full scale
  double yZoom = 0.2;
  bool logX = false, logY = false, bars = false, showMax = true;
  double vdd = 5;
  std::string node;       // CP1252
  Colour gridColour = rgb(128, 128, 128);

  // Fmax x 1.5 (smaller X scale) and / 1.5 (larger); the logarithmic axis
  // never goes down to Fmin
  void smallerXScale() { fmax *= 1.5; }
  void largerXScale();
};

// Draws the spectrum (the baseline 25 rows above the bottom); the caller
// clears the surface first unless spectra are overlaid.
void DrawFFTData(Surface& s, const FftView& view, const FftSpectrum& spectrum);

// the "Max" text: F (3:0) + "MHz, " + m * 1000 (4:2) + "mV"
std::string fftMaxText(const FftPeak& p);
// the status texts: "Selected signal:" + name, and the count with the step
std::string fftSignalText(const std::string& node);
std::string fftStepText(int count, double dfMHz);

struct FftRow {
  std::string a, b;
};
// "Time": every stored sample from 0, its time in ps (4:1) and value (5:3)
std::vector<FftRow> DumpTimeData(const FftSampleStore& store, double dt);
// "Freq": bins 1..n/2, the frequency in MHz (4:0) and magnitude (5:3)
std::vector<FftRow> DumpFreqData(const FftSpectrum& spectrum, double dfMHz);

}  // namespace quill
