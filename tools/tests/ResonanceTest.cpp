#include <gtest/gtest.h>

#include "tools/Resonance.h"

namespace quill {

TEST(Resonance, StartValuesMeetInTheMiddle) {
  LcResult r = computeLC("5.0", "1.0", "1000.0");
  EXPECT_EQ(r.labelLC, "f(LC)=2250.8MHz");
  EXPECT_EQ(r.labelZ0, "Z0=70.71 ohm");
  EXPECT_EQ(r.labelZofC, "Z(C) at 2250.8MHz is 70.71 ohm");
  EXPECT_EQ(r.labelZofL, "Z(L) at 2250.8MHz is 70.71 ohm");
  updateZ(r);
  EXPECT_EQ(r.labelZofC, "Z(C) at 1000.0MHz is 159.15 ohm");
  EXPECT_EQ(r.labelZofL, "Z(L) at 1000.0MHz is 31.42 ohm");
}

TEST(Resonance, MissingPartsFallBackWithoutDividingByZero) {
  // L = 0: 1000 MHz, Z0 = 0, Z(C) with the given C
  LcResult l0 = computeLC("0", "1.0", "1000");
  EXPECT_DOUBLE_EQ(l0.fr, 1e9);
  EXPECT_EQ(l0.labelZ0, "Z0= 0.00 ohm");
  EXPECT_EQ(l0.labelZofC, "Z(C) at 1000.0MHz is 159.15 ohm");
  EXPECT_EQ(l0.labelZofL, "Z(L) at 1000.0MHz is 0.00 ohm");
  // C = 0: the capacitor blocks; no infinity or NaN in the texts
  LcResult c0 = computeLC("5", "0", "100");
  EXPECT_FALSE(c0.zc.has_value());
  EXPECT_EQ(c0.labelZofC, "Z(C) at 1000.0MHz is infinite");
  updateZ(c0);
  EXPECT_EQ(c0.labelZofC, "Z(C) at 100.0MHz is infinite");
  // unreadable texts take the defaults (1 nH, 1 pF), out of range the limit
  LcResult d = computeLC("x", "y", "0");
  EXPECT_DOUBLE_EQ(d.l, 1e-9);
  EXPECT_DOUBLE_EQ(d.c, 1e-12);
  EXPECT_DOUBLE_EQ(d.f, 0.01e6);
}

}  // namespace quill
