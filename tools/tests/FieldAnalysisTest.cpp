/*
 * Checks the field analysis: how configurations are placed on the grid, the relaxation sweeps
 * against the converging solve, capacitances against closed forms and reference solves, field-line
 * tracing, the closed-form estimates, and how the window's text fields are read. The geometry
 * helper builds a grid from one configuration with the window's start dimensions, so most tests
 * start from the same line sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tools/FieldAnalysis.h"

namespace quill {

namespace {

// The defaults match FemGeometry's own: W 0.24, H 0.4, T 0.4 and S 0.24.
FieldGrid geometry(FemConfig c, double w = 0.24, double h = 0.4, double t = 0.4, double s = 0.24) {
  FemGeometry g;
  g.config = c;
  g.w = w;
  g.h = h;
  g.t = t;
  g.s = s;
  FieldGrid grid;
  generateGeometry(g, grid);
  return grid;
}

}  // namespace

TEST(FieldGrid, RectanglesCoverPointsAboveTheirLowerCorner) {
  FieldGrid g = geometry(FemConfig::OneBetween);
  ASSERT_EQ(g.conductors().size(), 3u);
  const FieldConductor& sub = g.conductors()[0];
  EXPECT_EQ(sub.name, "substrate");
  EXPECT_EQ(sub.x1, 1);
  EXPECT_EQ(sub.x2, 120);
  EXPECT_EQ(sub.y1, 1);
  EXPECT_EQ(sub.y2, 5);
  EXPECT_FALSE(sub.clipped);
  // w = s = 7, t = g = 12: the line from (53, 17) to (60, 29), points 54..60 x 18..29
  const FieldConductor& m1 = g.conductors()[1];
  EXPECT_EQ(m1.x1, 54);
  EXPECT_EQ(m1.x2, 60);
  EXPECT_EQ(m1.y1, 18);
  EXPECT_EQ(m1.y2, 29);
  // Points inside the line hold V1 = 1.5; the column left of it is outside and stays 0.
  EXPECT_DOUBLE_EQ(g.at(54, 18), 1.5);
  EXPECT_DOUBLE_EQ(g.at(53, 18), 0.0);
  EXPECT_EQ(g.conductors()[2].name, "Vss");
  EXPECT_EQ(g.conductors()[2].y1, 42);  // 2g + t + 5 = 41
  // past the grid: clipped and flagged
  FieldGrid c;
  // A rectangle past every edge is still accepted, cut to points 1..120 x 1..100 and flagged as
  // clipped.
  EXPECT_TRUE(c.addConductor(-3, 90, 130, 120, 0, "big", 0));
  EXPECT_TRUE(c.conductors()[0].clipped);
  EXPECT_EQ(c.conductors()[0].x1, 1);
  EXPECT_EQ(c.conductors()[0].y2, 100);
  // The grid takes kMaxFieldConductors conductors in all, and the next one is refused.
  for (int i = 1; i < kMaxFieldConductors; ++i) EXPECT_TRUE(c.addConductor(0, 0, 1, 1, 0, "x", 0));
  EXPECT_FALSE(c.addConductor(0, 0, 1, 1, 0, "one too many", 0));
}

TEST(FieldGrid, SolveReachesTheFixedPointOfTheSweepsWithinBounds) {
  FieldGrid literal = geometry(FemConfig::Two);
  FieldGrid solved = literal;
  literal.sweeps(2000);
  // the literal sweeps are still far from the solution: that is why the button solves
  EXPECT_GT(literal.residual(), 1e-6);
  ASSERT_TRUE(solved.solve());
  EXPECT_LE(solved.residual(), 1e-10 * 1.5);
  EXPECT_GE(solved.minimum(), 0.0);
  EXPECT_LE(solved.maximum(), 1.5);
  // too few iterations: not converged, and said so
  FieldGrid cut = geometry(FemConfig::Two);
  int used = 0;
  // With only 3 iterations allowed, solve reports all 3 used and returns false.
  EXPECT_FALSE(cut.solve(1e-10, 3, &used));
  EXPECT_EQ(used, 3);
  EXPECT_GT(cut.residual(), 1e-10 * 1.5);
  // one more literal sweep leaves the solution where it is
  FieldGrid again = solved;
  again.sweep();
  for (std::size_t i = 0; i < again.values().size(); ++i) ASSERT_NEAR(again.values()[i], solved.values()[i], 1e-9);
}

TEST(FieldGrid, SweepsInPairsEqualSweepsOneAtATime) {
  // two overlapping conductors (the later one holds the shared points) and
  // one reaching the top row, on top of the generated lines
  FieldGrid paired = geometry(FemConfig::TwoBetween);
  paired.addConductor(30, 20, 50, 60, 1, "a", 0.8);
  paired.addConductor(40, 50, 70, 100, 0, "b", 0.3);
  FieldGrid single = paired;
  // Odd counts such as 1 and 7 check the sweep left over after the pairs.
  for (int n : {1, 2, 7}) {
    paired.sweeps(n);
    for (int k = 0; k < n; ++k) single.sweep();
    ASSERT_EQ(paired.values(), single.values()) << n << " sweeps";
  }
}

TEST(FieldGrid, ParallelPlatesGiveTheExactCapacitance) {
  FieldGrid g;
  g.addConductor(0, 0, 120, 5, 0, "g", 0);
  g.addConductor(0, 40, 120, 45, 1, "s", 1);
  const FieldCapacitances c = fieldCapacitances(g, 3.9);
  ASSERT_TRUE(c.ok);
  // The plates cover rows 1..5 and 41..45, so they are 36 points apart and 120 wide; the
  // capacitance is 8.85 times er times 120 / 36.
  const double exact = 8.85 * 3.9 * 120 / 36;
  EXPECT_NEAR(c.c1, exact, 1e-6 * exact);
  // With one signal conductor there is no coupling, and the total equals C1.
  EXPECT_DOUBLE_EQ(c.c12, 0.0);
  EXPECT_DOUBLE_EQ(c.ctotal, c.c1);
}

TEST(FieldGrid, StriplineMatchesTheConformalMap) {
  for (double wum : {1.0, 2.0, 3.0}) {
    FemGeometry geo;
    geo.config = FemConfig::OneBetween;
    geo.w = wum;
    geo.h = 0.4;
    geo.t = 0.0334;
    geo.er = 1;
    FieldGrid grid;
    generateGeometry(geo, grid);
    const FieldCapacitances c = fieldCapacitances(grid, 1);
    // W is the line width in grid points at 30 per µm, and b = 26 is the plane separation in
    // points that this test uses. The thin line of 0.0334 µm, about one point, approximates the
    // zero-thickness strip of the formula, which is why 1% is allowed.
    const double w = std::round(30 * wum), b = 26;
    const double k = 1 / std::cosh(std::numbers::pi * w / (2 * b));
    const double kp = std::sqrt(1 - k * k);
    const double exact = 4 * 8.85 * std::comp_ellint_1(kp) / std::comp_ellint_1(k);
    EXPECT_NEAR(c.c1, exact, 0.01 * exact) << "W " << wum;
  }
}

TEST(FieldGrid, WindowStartValuesAgreeWithTheSparseSolve) {
  // reference values from a sparse direct solve of the same equations
  struct Case {
    FemConfig config;
    double c1, c12;
  } cases[] = {{FemConfig::One, 67.42, 0}, {FemConfig::OneBetween, 91.15, 0}, {FemConfig::Two, 47.71, 49.54}};
  for (const Case& k : cases) {
    const FieldCapacitances c = fieldCapacitances(geometry(k.config), 2.5);
    EXPECT_NEAR(c.c1, k.c1, 0.01);
    EXPECT_NEAR(c.c12, k.c12, 0.01);
  }
}

TEST(FieldGrid, FieldLinesRunDownFromTheLineAndEnd) {
  FieldGrid g = geometry(FemConfig::One);
  ASSERT_TRUE(g.solve());
  const FieldVectors f = fieldVectors(g);
  const auto lines = fieldLines(g, f);
  ASSERT_FALSE(lines.empty());
  std::size_t downhill = 0;
  for (const auto& s : lines) {
    const double a = g.at(static_cast<int>(std::lround(s.x1)), static_cast<int>(std::lround(s.y1)));
    const double b = g.at(static_cast<int>(std::lround(s.x2)), static_cast<int>(std::lround(s.y2)));
    // A segment counts as downhill when its end potential is not above its start, with 1e-12 of
    // slack; more than 90% must be.
    downhill += b <= a + 1e-12;
  }
  EXPECT_GT(downhill, lines.size() * 9 / 10);
  // a flat grid has no field: no trace moves
  FieldGrid flat;
  // A single conductor at 0 V leaves every point at 0, so there is no gradient to follow.
  flat.addConductor(50, 50, 52, 52, 1, "m1", 0);
  EXPECT_TRUE(fieldLines(flat, fieldVectors(flat)).empty());
}

TEST(FemEstimates, FormulasPerConfiguration) {
  FemGeometry g;  // W 0.24, H 0.4, T 0.4, S 0.24, er 2.5
  // k is 8.85 times er 2.5; wh is W / H, 0.24 / 0.4 = 0.6.
  const double k = 8.85 * 2.5, wh = 0.6;
  g.config = FemConfig::One;
  FemEstimates e = femEstimates(g);
  EXPECT_NEAR(*e.cplate, k * wh, 1e-12);
  EXPECT_NEAR(*e.c1, k * (1.128 * wh + 1.43 * std::pow(wh, 0.108) + 1.475), 1e-12);
  EXPECT_FALSE(e.c12.has_value());
  EXPECT_EQ(e.texts[2], "Cx unknown");
  // 1.6 is 4H and 0.32 is (W + T) / 2 = (0.24 + 0.4) / 2.
  EXPECT_NEAR(*e.l, 0.2000577635 * std::log(1.6 / 0.32), 1e-12);
  // Copper's 0.0172 over T 0.4; aluminium reads 0.069.
  EXPECT_NEAR(*e.r, 0.0172 / 0.4, 1e-15);
  EXPECT_EQ(e.texts[4], "R =0.043 ohm/square");
  g.copper = false;
  EXPECT_EQ(femEstimates(g).texts[4], "R =0.069 ohm/square");
  g.config = FemConfig::TwoBetween;
  e = femEstimates(g);
  // sh is S / H, 0.24 / 0.4 = 0.6.
  const double sh = 0.6;
  EXPECT_NEAR(*e.c1,
              k * (1.135 * wh + 0.777 * std::pow(wh, 0.092) + 0.584 +
                   (0.519 * std::pow(wh, 0.025) + 0.492) * (1 - 0.868 * std::exp(-sh))),
              1e-12);
  EXPECT_NEAR(*e.c12,
              k * (0.4 / 0.24 + 1.348 * std::pow(sh + 1.209, -2.336) + 0.261 * std::log(1 + 7.806) * std::pow(sh + 0.66, -0.739)),
              1e-12);
  EXPECT_EQ(e.texts[2].rfind("C12 =", 0), 0u);
  // the permittivity reaches every capacitance
  FemGeometry lowK = g;
  lowK.er = 5;
  const FemEstimates e2 = femEstimates(lowK);
  // Every capacitance is linear in er, so doubling er from 2.5 to 5 doubles each one.
  EXPECT_NEAR(*e2.c1, 2 * *e.c1, 1e-9);
  EXPECT_NEAR(*e2.cplate, 2 * *e.cplate, 1e-9);
  EXPECT_NEAR(*e2.c12, 2 * *e.c12, 1e-9);
}

TEST(FemEstimates, FarSpacingAndShortHeight) {
  FemGeometry g;
  g.config = FemConfig::Two;
  g.s = 1000;
  const FemEstimates e = femEstimates(g);
  // At S = 1000 the coupling falls to the parallel plate value of the facing sides, er times T /
  // S, within 1%.
  EXPECT_NEAR(*e.c12, 8.85 * 2.5 * g.t / g.s, 0.01 * 8.85 * 2.5 * g.t / g.s + 1e-3);
  // 4H <= (W + T) / 2: no negative inductance
  g.h = 0.05;
  g.w = 0.3;
  g.t = 0.1;
  // 4H = 0.2 equals (0.3 + 0.1) / 2 = 0.2, so the estimate is left empty and reads L unknown.
  const FemEstimates low = femEstimates(g);
  EXPECT_FALSE(low.l.has_value());
  EXPECT_EQ(low.texts[3], "L unknown");
}

TEST(FemTexts, InvalidFieldsKeepTheirValues) {
  FemGeometry g;
  // The fields in order are W, H, T, S, er and V1. Here H, T, S and er are refused and keep their
  // values, yet the call returns true with V1 accepted.
  EXPECT_TRUE(readFemTexts({"0.5", "abc", "0", "2000", "11", "3.3", "0"}, g));
  EXPECT_DOUBLE_EQ(g.w, 0.5);
  EXPECT_DOUBLE_EQ(g.h, 0.4);   // not a number
  EXPECT_DOUBLE_EQ(g.t, 0.4);   // below range
  EXPECT_DOUBLE_EQ(g.s, 0.24);  // above range
  EXPECT_DOUBLE_EQ(g.er, 2.5);
  EXPECT_DOUBLE_EQ(g.v1, 3.3);
  FemGeometry before = g;
  EXPECT_FALSE(readFemTexts({"1", "1", "1", "1", "4", "0", "0"}, g));  // V1 = 0 is out of range
  EXPECT_DOUBLE_EQ(g.v1, before.v1);
}

}  // namespace quill
