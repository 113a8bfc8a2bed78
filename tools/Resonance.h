// The resonant frequency calculator: the resonance and characteristic
// impedance of an inductor and a capacitor, and the impedance of each at a
// chosen frequency. Texts are read as the window's fields are.
#pragma once
#include <optional>
#include <string>

namespace quill {

struct LcResult {
  double l = 0, c = 0, f = 0;  // H, F, Hz (f: the frequency field)
  double fr = 0, z0 = 0;       // Hz, ohm
  // impedances at fr, or at f after updateZ; empty when infinite (C = 0)
  std::optional<double> zc;
  double zl = 0;
  bool atF = false;  // zc and zl are at f
  std::string labelLC, labelZ0, labelZofC, labelZofL;
};

// "Compute fr": L in nH, C in pF, f in MHz, each read with its default and range
LcResult computeLC(const std::string& lText, const std::string& cText, const std::string& fText);
// "Update Z": the two impedances at the frequency field instead of fr
void updateZ(LcResult& r);

}  // namespace quill
