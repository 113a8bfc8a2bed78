/*
 * Turns a label into a source the simulator can query per time step. The constructor converts the
 * label's levels from thousandths of VDD to volts and copies a sequence's times and step codes.
 * reset resolves the random steps for one run, and at() dispatches on the kind. Noise comes from
 * the shared StimulusRun, whose samples are handed out one step late: each call returns the sample
 * drawn by the call before and draws the next one. Sequence lookup uses binary search only when
 * the stored times were found sorted.
 */
#include "models/Stimulus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quill {

double levelToVolts(std::int32_t level, double vdd) { return level * vdd / 1000.0; }

std::int32_t voltsToLevel(double volts, double vdd) {
  // Example: 0.9 V at VDD 1.8 gives 500. A VDD of 0 gives an infinity, which the clamp saturates,
  // or NaN for 0 V, which maps to 0.
  const double r = std::nearbyint(1000.0 * volts / vdd);
  if (std::isnan(r)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(r, lo, hi));
}

double unitNoise(Random& random) {
  double s = 0;
  for (int i = 0; i < 12; ++i) s += random.below(1000) / 500.0 - 1.0;
  return s / 2;
}

double StimulusRun::takeInputNoise() {
  // The first call after reset returns 0, because the sample it scales was set by reset, not
  // drawn.
  const double n = inputNoiseRms * inputSample_;
  inputSample_ = unitNoise(random);
  return n;
}

double StimulusRun::takeSinusNoise(double rms) {
  // the sample is kept without its scale: each sinus gets the RMS it asked for
  const double n = rms * sinusSample_;
  sinusSample_ = unitNoise(random);
  return n;
}

StimulusSource::StimulusSource(const LayoutLabel& label, const ExpressionConstants& c)
    : kind_(label.kind), vdd_(c.vdd), hvdd_(c.hvdd), p_(label.param) {
  l0_ = levelToVolts(label.level0, c.vdd);
  l1_ = levelToVolts(label.level1, c.vdd);
  if (kind_ == kLabelPwl && label.pwl) {
    const int n = std::clamp(label.pwl->count, 0, kMaxPwlEntries);
    // Entries are read from index 1 up to count, so index 0 of the stored arrays is never used.
    // The count is clamped to 0..kMaxPwlEntries first.
    for (int k = 1; k <= n; ++k) {
      times_.push_back(label.pwl->time[static_cast<std::size_t>(k)]);
      storedCodes_.push_back(label.pwl->code[static_cast<std::size_t>(k)]);
    }
    // codes_ is the per-run working copy. storedCodes_ keeps the label's own codes, so that every
    // reset can resolve the random steps afresh.
    codes_ = storedCodes_;
    timesSorted_ = std::is_sorted(times_.begin(), times_.end());
  }
  if (kind_ == kLabelMath) expr_.compile(label.text, c);
}

bool StimulusSource::drives() const {
  // Relies on the numeric order of the kind constants: every kind up to ground, plus pulse through
  // math.
  return kind_ <= kLabelGround || (kind_ >= kLabelPulse && kind_ <= kLabelMath);
}

void StimulusSource::reset(Random& random) {
  for (std::size_t k = 0; k < codes_.size(); ++k)
    codes_[k] = storedCodes_[k] == kPwlRandom ? (random.below(2) ? 5 : 6) : storedCodes_[k];
  expr_.reset();
}

double StimulusSource::clockOrPulse(double t, StimulusRun& run) const {
  // The same sample is added to both levels, so the whole waveform, ramps included, shifts
  // together.
  const double n = run.inputNoise ? run.takeInputNoise() : 0.0;
  const double low = l0_ + n, high = l1_ + n;
  const double p1 = p_[0], p2 = p_[1], p3 = p_[2], p4 = p_[3];
  double tau = t;
  // a clock without a period (a hand-written file) does not repeat
  if (kind_ == kLabelClock && p4 > 0 && std::isfinite(p4)) tau = t - p4 * std::trunc(t / p4);
  if (tau < p1) return low;
  // Rise from p1 to p2. Example: p1 = 1, p2 = 3, tau = 2, low 0 V, high 1.8 V gives 0.9 V.
  if (tau < p2) return low + (tau - p1) * (high - low) / (p2 - p1);
  if (tau < p3) return high;
  if (kind_ == kLabelPulse && tau > p4) return low;
  // When p4 <= p3, the fall takes no time.
  if (p4 > p3) return high + (tau - p3) * (low - high) / (p4 - p3);
  return low;  // no fall time: the fall is over
}

int StimulusSource::pwlCodeAt(double t) const {
  const double tns = t * 1e9;
  const std::size_t n = times_.size();
  std::size_t k;  // first entry (from 0) with time >= tns
  if (timesSorted_) {
    // Finds the same first index as the scan below, whose negated comparison also steps past NaN
    // times.
    k = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), tns) - times_.begin());
  } else {
    k = 0;
    while (k < n && !(times_[k] >= tns)) ++k;
  }
  // Takes the step that began strictly before t. Example: times {0, 5, 10} ns and t = 7 ns give k
  // = 2 and codes_[1]. At exactly 5 ns, k is 1 and codes_[0] is returned. A one-entry sequence
  // past its time gives -1.
  if (k > 0 && k < n) return codes_[k - 1];
  if (k == n && n >= 2) return codes_[n - 1];
  return -1;
}

SourceValue StimulusSource::pwlValue(double t) const {
  switch (pwlCodeAt(t)) {
    case kPwlHigh:
    case 5: return {l1_, false};
    case kPwlHvdd: return {hvdd_, false};
    case kPwlRelease: return {0.0, true};
    default: return {l0_, false};  // 0, the random 4 before a run resolved it, 6
  }
}

SourceValue StimulusSource::at(double t, StimulusRun& run) {
  switch (kind_) {
    case kLabelSupply:
    case kLabelHighSupply: return {l1_, false};
    case kLabelGround: return {l0_, false};
    case kLabelClock:
    case kLabelPulse: return {clockOrPulse(t, run), false};
    case kLabelSinus: {
      const double f = p_[0], s = p_[1], a = p_[2];
      // l1_ is the offset and l0_ the amplitude. The s term makes the frequency grow linearly with
      // t.
      double v = l1_ + l0_ * std::sin(2 * std::numbers::pi * 1e6 * t * (f + 1e11 * s * t));
      if (a > 0 && run.sinusNoise) v += run.takeSinusNoise(a);
      // a frequency ramp beyond any double (a hand-written file) stays at the offset
      if (!std::isfinite(v)) v = l1_;
      return {v, false};
    }
    case kLabelPwl: return pwlValue(t);
    case kLabelMath: {
      const EvalResult r = expr_.evaluate(t, run.random);
      // A failed evaluation drives VDD/2 instead of a flagged value.
      return {r.ok() ? r.value : vdd_ / 2, false};
    }
    default: return {0.0, true};
  }
}

}  // namespace quill
