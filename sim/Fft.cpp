/*
 * Records one node's voltage from a transient run at a decimated rate, turns the samples into a
 * magnitude spectrum, finds its strongest line, and writes and draws the result.
 * FftSampleStore::attach hooks the store to a WaveformRecorder, with the step decimation from
 * fftDecimation; the engine then feeds every step through the recorder's sink. ComputeFFT removes
 * the mean, applies a Blackman window, and runs a radix-2 FFT over the real samples packed as half
 * as many complex points. It fills the magnitudes that peak, DumpFreqData and DrawFFTData read.
 * The constructor builds the twiddle, split, bit-reversal and window tables once, and every valid
 * size reuses them.
 */
#include "sim/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Text.h"
#include "platform/Surface.h"
#include "sim/Engine.h"

namespace quill {

namespace {
// Must equal log2 of kFftMaxSamples / 2, since reverse_ and the shift in ComputeFFT assume it.
constexpr int kReverseBits = 11;  // 2048 complex points for 4096 real ones
constexpr double kPi = std::numbers::pi;
}  // namespace

bool validFftPoints(int n) { return n == 256 || n == 512 || n == 1024 || n == 2048 || n == 4096; }

// Rounds the steps per sample so that n samples span the run: tsim 1e-8, dt 1e-11 and n 1024 give
// 0.98, which rounds to 1. Bad input gives 1, and the cap keeps the result inside a long.
long fftDecimation(double tsim, double dt, int n) {
  if (!(dt > 0) || !(tsim > 0) || n <= 0) return 1;
  const double d = std::round(tsim / dt / n);
  if (!std::isfinite(d) || d < 1) return 1;
  return d > 2e9 ? 2000000000L : static_cast<long>(d);
}

// Bin spacing in MHz is 1 / (decimation * n * dt) Hz scaled by 1e-6: decimation 1, n 1024 and dt
// 1e-11 give about 97.66 MHz.
double fftFrequencyStep(long decimation, int n, double dt) {
  if (!(dt > 0) || n <= 0) return 100;
  return 1e-6 / (static_cast<double>(std::max(1L, decimation)) * n * dt);
}

// ------------------------------------------------------------ samples

void FftSampleStore::InitFFT() {
  count_ = 0;
  offered_ = 0;
}

void FftSampleStore::add(double v) {
  // Samples past the capacity are dropped, and count_ stays at the maximum.
  if (count_ < kFftMaxSamples) s_[static_cast<std::size_t>(count_++)] = v;
}

void FftSampleStore::attach(WaveformRecorder& recorder, int node, long decimation) {
  InitFFT();
  decimation_ = std::max(1L, decimation);
  recorder.clear();
  recorder.nodes = {node};
  recorder.interval = 0;  // every step: the store counts them, no time is compared
  // the first offer is the state before the first step: sample j is the
  // node after step j * decimation (counted from 0), where a driven node
  // holds its source's value at t = j * decimation * dt
  recorder.sink = [this](double, const std::vector<double>& v) {
    const long o = offered_++;
    // With decimation 3, offers 1, 4 and 7 are kept, and offer 0 never is.
    if (o >= 1 && (o - 1) % decimation_ == 0) add(v.empty() ? 0.0 : v[0]);
  };
}

// ------------------------------------------------------------ transform

FftSpectrum::FftSpectrum() {
  // Entries h-1 to 2h-2 hold e^(-j*pi*k/h) for half-span h, so transform reads span h from offset
  // h-1.
  for (int h = 1; h < kFftMaxSamples / 2; h *= 2)
    for (int k = 0; k < h; ++k) {
      twRe_[static_cast<std::size_t>(h - 1 + k)] = std::cos(kPi * k / h);
      twIm_[static_cast<std::size_t>(h - 1 + k)] = -std::sin(kPi * k / h);
    }
  // Split twiddles e^(-j*2*pi*k/Nmax) for the largest size; smaller sizes read every stride-th
  // entry.
  for (int k = 0; k <= kFftMaxSamples / 2; ++k) {
    spRe_[static_cast<std::size_t>(k)] = std::cos(2 * kPi * k / kFftMaxSamples);
    spIm_[static_cast<std::size_t>(k)] = -std::sin(2 * kPi * k / kFftMaxSamples);
  }
  // Eleven-bit reversal for the largest half-size; ComputeFFT shifts it right for smaller ones.
  for (int i = 0; i < kFftMaxSamples / 2; ++i) {
    int r = 0;
    for (int b = 0; b < kReverseBits; ++b)
      if (i & (1 << b)) r |= 1 << (kReverseBits - 1 - b);
    reverse_[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(r);
  }
  windows_.reserve(256 + 512 + 1024 + 2048 + 4096);
  for (int n = 256; n <= kFftMaxSamples; n *= 2)
    for (int i = 0; i < n; ++i) {
      // Shifting the phase by pi turns this into 0.42 - 0.5cos(2*pi*i/n) + 0.08cos(4*pi*i/n),
      // which is 0 at i = 0 and 1 at the middle.
      const double a = 2 * kPi * (i + n / 2) / n;
      windows_.push_back(0.42 + 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
    }
}

const double* FftSpectrum::window(int n) const {
  std::size_t off = 0;
  // Windows are stored one after another from 256 up, so n = 1024 starts at 256 + 512 = 768; n
  // must be a valid size.
  for (int k = 256; k < n; k *= 2) off += static_cast<std::size_t>(k);
  return windows_.data() + off;
}

// In-place decimation-in-time over input already in bit-reversed order. The fused first pass needs
// half to be a multiple of 4, which every valid size gives, since the smallest half is 128.
void FftSpectrum::transform(int half) {
  double* re = re_.data();
  double* im = im_.data();
  // half-span 1 and 2 without twiddles
  for (int g = 0; g < half; g += 4) {
    const double r0 = re[g] + re[g + 1], i0 = im[g] + im[g + 1];
    const double r1 = re[g] - re[g + 1], i1 = im[g] - im[g + 1];
    const double r2 = re[g + 2] + re[g + 3], i2 = im[g + 2] + im[g + 3];
    const double r3 = re[g + 2] - re[g + 3], i3 = im[g + 2] - im[g + 3];
    re[g] = r0 + r2, im[g] = i0 + i2;
    re[g + 2] = r0 - r2, im[g + 2] = i0 - i2;
    // times -j
    re[g + 1] = r1 + i3, im[g + 1] = i1 - r3;
    re[g + 3] = r1 - i3, im[g + 3] = i1 + r3;
  }
  // The remaining spans run from 4 up to half / 2, each reading its own slice of the twiddle
  // table.
  for (int h = 4; h < half; h *= 2) {
    const double* wr = twRe_.data() + (h - 1);
    const double* wi = twIm_.data() + (h - 1);
    for (int g = 0; g < half; g += 2 * h) {
      double* ar = re + g;
      double* ai = im + g;
      double* br = re + g + h;
      double* bi = im + g + h;
      for (int k = 0; k < h; ++k) {
        const double tr = br[k] * wr[k] - bi[k] * wi[k];
        const double ti = br[k] * wi[k] + bi[k] * wr[k];
        br[k] = ar[k] - tr;
        bi[k] = ai[k] - ti;
        ar[k] += tr;
        ai[k] += ti;
      }
    }
  }
}

void FftSpectrum::ComputeFFT(const double* samples, int count, int n) {
  // An invalid size falls back to 1024. Extra samples are ignored, and missing ones are padded
  // with 0 after the mean is removed.
  n_ = validFftPoints(n) ? n : 1024;
  const int used = std::clamp(count, 0, n_);
  double sum = 0;
  for (int i = 0; i < used; ++i) sum += samples[i];
  mean_ = used > 0 ? sum / used : 0.0;
  // the real sequence packed as half as many complex points, in bit-reversed order
  const int half = n_ / 2;
  int bits = 0;
  while ((1 << bits) < half) ++bits;
  // For example n = 1024 gives half 512, bits 9 and shift 2.
  const int shift = kReverseBits - bits;
  const double* w = window(n_);
  for (int k = 0; k < half; ++k) {
    const int i = 2 * k;
    const std::size_t r = static_cast<std::size_t>(reverse_[static_cast<std::size_t>(k)] >> shift);
    re_[r] = i < used ? (samples[i] - mean_) * w[i] : 0.0;
    im_[r] = i + 1 < used ? (samples[i + 1] - mean_) * w[i + 1] : 0.0;
  }
  transform(half);
  // the spectrum of the real sequence from that of the packed one
  const std::size_t stride = static_cast<std::size_t>(kFftMaxSamples / n_);
  // Dividing by half, which is n / 2, gives one-sided magnitudes. m_ receives half + 1 values,
  // bins 0 to half.
  const double scale = 1.0 / half;
  // Untangles the packed result: X[k] = E[k] + W^k O[k], with E and O built from Z[k] and the
  // conjugate of Z[half-k]. Index half wraps to Z[0].
  for (int k = 0; k <= half; ++k) {
    const std::size_t a = static_cast<std::size_t>(k == half ? 0 : k);
    const std::size_t c = static_cast<std::size_t>(k == 0 ? 0 : half - k);
    const double ar = re_[a], ai = im_[a], cr = re_[c], ci = im_[c];
    const double er = 0.5 * (ar + cr), ei = 0.5 * (ai - ci);
    const double orr = 0.5 * (ai + ci), oi = -0.5 * (ar - cr);
    const double wr = spRe_[static_cast<std::size_t>(k) * stride], wi = spIm_[static_cast<std::size_t>(k) * stride];
    const double xr = er + wr * orr - wi * oi;
    const double xi = ei + wr * oi + wi * orr;
    m_[static_cast<std::size_t>(k)] = std::sqrt(xr * xr + xi * xi) * scale;
  }
}

FftPeak findFftPeak(const double* m, int n, double dfMHz) {
  FftPeak p;
  const int top = n / 2;
  if (top < 2) return p;
  auto at = [&](int k) { return k >= 0 && k <= top ? m[k] : 0.0; };
  // The search starts at bin 2, so the DC bin and the first bin, where the window spreads any
  // leftover mean, never win.
  int best = 2;
  for (int k = 3; k <= top; ++k)
    if (m[k] > m[best]) best = k;
  const double mp = m[best];
  // A NaN peak also fails this test and gives no line.
  if (!(mp > 0)) return p;  // a flat spectrum has no line
  p.found = true;
  p.bin = best;
  p.magnitude = mp;
  if (best < 3) {
    p.frequency = best * dfMHz;
  } else {
    // Weights the two bins on each side: neighbours 0, 0.2, [1], 0.6, 0 give shift 0.2, so the
    // frequency is (best + 0.2) * df. Bins past top count as 0.
    const double shift = (at(best + 1) + at(best + 2) - at(best - 1) - at(best - 2)) / (2 * mp);
    p.frequency = (best + shift) * dfMHz;
  }
  return p;
}

FftPeak FftSpectrum::peak(double dfMHz) const { return findFftPeak(m_.data(), n_, dfMHz); }

// ------------------------------------------------------------ texts and tables

std::string fftMaxText(const FftPeak& p) { return F(p.frequency, 3, 0) + "MHz, " + F(p.magnitude * 1000, 4, 2) + "mV"; }

std::string fftSignalText(const std::string& node) { return "Selected signal:" + node; }

std::string fftStepText(int count, double dfMHz) {
  return std::to_string(count) + " points, step " + F(dfMHz, 4, 0) + " MHz";
}

std::vector<FftRow> DumpTimeData(const FftSampleStore& store, double dt) {
  std::vector<FftRow> rows;
  rows.reserve(static_cast<std::size_t>(store.count()));
  for (int k = 0; k < store.count(); ++k)
    rows.push_back({F(static_cast<double>(k) * static_cast<double>(store.decimation()) * dt * 1e12, 4, 1),
                    F(store.sample(k), 5, 3)});
  return rows;
}

std::vector<FftRow> DumpFreqData(const FftSpectrum& spectrum, double dfMHz) {
  std::vector<FftRow> rows;
  // Bins 1 to n/2 only; the DC bin is left out.
  for (int k = 1; k <= spectrum.points() / 2; ++k) rows.push_back({F(k * dfMHz, 4, 0), F(spectrum.magnitude(k), 5, 3)});
  return rows;
}

// ------------------------------------------------------------ plot

void FftView::largerXScale() {
  // on the logarithmic axis Fmax stays above Fmin, or ln(Fmax / Fmin) would not be positive
  if (logX && fmax / 1.5 <= fmin) return;
  fmax /= 1.5;
}

namespace {

// Picks the step of the first limit above ymax: ymax 0.8 gives 0.1. Above 100 the step is 20.
double yGridStep(double ymax) {
  static const double limits[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100};
  static const double steps[] = {0.05, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10};
  for (int i = 0; i < 11; ++i)
    if (ymax < limits[i]) return steps[i];
  return 20;
}

int roundInt(double v) {
  // Clamping keeps pixel coordinates inside int; NaN maps to -1000000.
  if (!std::isfinite(v)) return v > 0 ? 1000000 : -1000000;
  return static_cast<int>(std::clamp(std::round(v), -1e6, 1e6));
}

}  // namespace

void DrawFFTData(Surface& s, const FftView& v, const FftSpectrum& spectrum) {
  const int W = s.width();
  // The 25 pixels below the baseline hold the frequency labels.
  const int B = s.height() - 25;
  const double ymax = v.yZoom * (v.logY ? 500 : v.vdd);
  if (!(ymax > 0) || !(v.fmax > 0) || W <= 0) return;
  const double ystep = yGridStep(ymax);
  const double sy = B / ymax;
  auto row = [&](double m) {
    if (v.logY) {
      if (m <= 1e-10) return B;
      // dB relative to 1 uV: 1 mV plots at 60. Points stay at least 15 pixels above the baseline,
      // and magnitudes up to 1e-10 lie on it.
      return std::min(B - 15, B - roundInt(20 * std::log10(m / 1e-6) * sy));
    }
    return B - roundInt(m * sy);
  };
  // The log axis needs 0 < fmin < fmax, or the plot falls back to a linear axis from 0. In log
  // mode, fmin maps to column 0 and fmax to column W.
  const bool logX = v.logX && v.fmax > v.fmin && v.fmin > 0;
  const double span = logX ? std::log(v.fmax / v.fmin) : v.fmax;
  auto column = [&](double f) {
    if (logX) return f <= 1e-10 ? 0 : roundInt(std::log(f / v.fmin) * W / span);
    return roundInt(f * W / v.fmax);
  };
  TextStyle black;
  s.text(10, 20, v.logY ? "Voltage(dB\xB5V)" : "Voltage(V)", black);
  s.text(10, 40, "Node \"" + v.node + "\"", black);
  for (int i = 0;; ++i) {
    const double y = i * ystep;
    // The small tolerance keeps the line at ymax when the repeated sums round just past it.
    if (y > ymax + 1e-9 * ystep) break;
    const int r = B - roundInt(y * sy);
    s.text(0, r - 15, F(y, 5, 2), black);
    s.line(0, r, W - 1, r, v.gridColour, true);
  }
  double step = 0, f = 0;
  if (logX) {
    step = f = v.fmin;
  } else {
    step = v.fmax < 1000 ? 100 : v.fmax < 2000 ? 200 : v.fmax < 5000 ? 500 : v.fmax < 10000 ? 1000 : v.fmax < 20000 ? 2000 : 5000;
  }
  // Labels switch to GHz only when the starting step is 1000 MHz or more.
  const bool giga = step >= 1000;
  while (f < v.fmax) {
    const int c = column(f);
    if (c > W) break;
    if (c >= 1) {
      s.text(c - 8, B + 12, F(step >= 1000 ? f / 1000 : f, 4, 0), black);
      s.line(c, 0, c, B, v.gridColour, true);
    }
    f += step;
    // Exact comparison moves to decade steps: a log axis from 10 goes 10, 20 ... 90, then 100, 200
    // and on. A linear step of 100 becomes 1000 at f = 1000.
    if (f == 1000 || (logX && f == 100)) step *= 10;
  }
  s.text(W - 100, B - 30, giga ? "Frequency(GHz)" : "Frequency(MHz)", black);

  const FftPeak p = spectrum.peak(v.df);
  const Colour red = rgb(255, 0, 0), blue = rgb(0, 0, 255);
  int px = 0, py = 0;
  for (int k = 1; k <= spectrum.points() / 2; ++k) {
    const int c = column(k * v.df), r = row(spectrum.magnitude(k));
    // Line mode joins neighbouring bins with black segments. Bar mode draws each bin as a bar two
    // pixels wide, or one on a log axis, with the peak bin in red.
    if (!v.bars) {
      if (k > 1) s.line(px, py, c, r, rgb(0, 0, 0));
      px = c, py = r;
      continue;
    }
    const bool isPeak = v.showMax && p.found && k == p.bin;
    s.line(c, B, c, r, isPeak ? red : blue);
    if (!logX) {
      const int d = isPeak ? c - 1 : c + 1;
      s.line(d, B, d, r, isPeak ? red : blue);
    }
  }
  if (v.showMax && p.found) {
    // The marker sits at the interpolated frequency, not the bin. The row is held at 2 or more so
    // the label stays on the surface.
    const int c = column(p.frequency);
    const int r = std::max(2, row(p.magnitude));
    TextStyle t;
    t.colour = red;
    s.text(c - 5, r - 15, fftMaxText(p), t);
    if (r > 2) s.fillRect(c - 2, r - 2, c + 3, r + 3, red);
  }
}

}  // namespace quill
