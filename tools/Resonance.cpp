/*
 * Computes an inductor and capacitor's resonance and impedances from the window's three text
 * fields. computeLC converts nH, pF and MHz to SI units, derives fr and Z0, and fills the
 * impedance labels at fr. updateZ refills those labels at the stored field frequency f, so it
 * works on a result from computeLC.
 */
#include "tools/Resonance.h"

#include <cmath>
#include <numbers>

#include "core/ParseValue.h"
#include "core/Text.h"

namespace quill {

namespace {

// For example, L = 5 nH and C = 1 pF at 1000 MHz give Z(C) 159.15 ohm and Z(L) 31.42 ohm.
void fillZ(LcResult& r, double at) {
  const double twoPi = 2 * std::numbers::pi;
  // a missing capacitor blocks every frequency: no division by zero
  if (r.c > 0) r.zc = 1 / (twoPi * r.c * at);
  else r.zc.reset();
  r.zl = twoPi * r.l * at;
  const std::string head = "MHz is ";
  r.labelZofC = "Z(C) at " + F(at / 1e6, 5, 1) + head + (r.zc ? F(*r.zc, 4, 2) + " ohm" : std::string("infinite"));
  r.labelZofL = "Z(L) at " + F(at / 1e6, 5, 1) + head + F(r.zl, 4, 2) + " ohm";
}

}  // namespace

LcResult computeLC(const std::string& lText, const std::string& cText, const std::string& fText) {
  LcResult r;
  bool valid = false;
  r.l = ParseValue(lText, 1, 10000, 0, valid) * 1e-9;
  r.c = ParseValue(cText, 1, 10000, 0, valid) * 1e-12;
  r.f = ParseValue(fText, 1, 1000000, 0.01, valid) * 1e6;
  // L = 5 nH and C = 1 pF give 2250.8 MHz and sqrt(5000) = 70.71 ohm. If either is 0, fr falls
  // back to 1e9 Hz, shown as 1000.0MHz, and Z0 to 0, with no division.
  if (r.c > 0 && r.l > 0) {
    r.fr = 1 / (2 * std::numbers::pi * std::sqrt(r.l * r.c));
    r.z0 = std::sqrt(r.l / r.c);
  } else {
    r.fr = 1e9;
    r.z0 = 0;
  }
  r.labelLC = "f(LC)=" + F(r.fr / 1e6, 5, 1) + "MHz";
  r.labelZ0 = "Z0=" + F(r.z0, 5, 2) + " ohm";
  fillZ(r, r.fr);
  return r;
}

void updateZ(LcResult& r) {
  // Only the impedances move to f; fr, Z0 and their labels stay as computeLC left them.
  fillZ(r, r.f);
  r.atF = true;
}

}  // namespace quill
