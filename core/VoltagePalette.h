// The voltage palette shared by the layout's node colours, the node maps and
// the field map: 100 steps from blue through green and red to yellow-white.
#pragma once
#include <algorithm>
#include <cmath>

#include "platform/Colour.h"

namespace quill {

// Step a of the palette; beyond the scale the colour saturates (a below 0
// reads as 0, 100 and above as the top colour).
constexpr Colour voltagePaletteColour(int a, bool monochrome = false) {
  a = a < 0 ? 0 : (a > 100 ? 100 : a);
  if (monochrome) return rgb(128 + a, 128 + a, 128 + a);
  if (a < 25) return rgb(0, 10 * a, 250 - 10 * a);
  if (a < 50) return rgb(10 * (a - 25), 10 * (50 - a), 0);
  if (a < 75) return rgb(250, 10 * (a - 50), 0);
  return rgb(250, 250, 10 * (a - 75));
}

// The step of a voltage on a scale of hvdd: 0 V at step 6, hvdd at 66.
inline int voltageStep(double volts, double hvdd) {
  double av = std::nearbyint((volts / hvdd + 0.1) * 60);
  if (std::isnan(av)) av = 0;
  return static_cast<int>(std::clamp(av, 0.0, 100.0));
}

}  // namespace quill
