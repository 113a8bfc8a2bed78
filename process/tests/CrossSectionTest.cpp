/*
 * Tests the cross-section view: how a drawn line becomes a cut, how the navigation buttons move
 * and resize it, and how the layout boxes crossed by the cut split it into slices carrying layers,
 * option flags and nodes. Most tests build a small layout with ProcessFixture, call compute with a
 * cut, a surface width and height and options, then read the slices or paint into a MemorySurface
 * and sample pixels by lambda position along the cut and height in micrometres. The last test
 * compares the slice intervals with the merged layers cut by KLayout, run from a Ruby script.
 */
#include "process/CrossSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "core/Text.h"
#include "process/tests/ProcessFixture.h"
#include "testing/KLayout.h"

namespace quill {
namespace {

using testing::pixelAt;
using testing::ProcessFixture;
using testing::rgbText;

// ---------------------------------------------------------------- the cut

TEST(CrossSectionCut, DrawnLinesBecomeCuts) {
  struct Case {
    const char* what;
    std::int32_t ax, ay, bx, by;
    CrossSectionCut want;
    bool horizontal;
  };
  // Each expected cut follows from the numbers. A single point is vertical and 30 lambda is added
  // past each end. Right to left, (40,7)-(10,9) sorts to x 10-30 = -20 and 40+30 = 70 at the
  // middle y 8. For (-3,-5)-(20,-4) the middle y is -4.5, which truncates to -4, not -5.
  const Case cases[] = {
      {"a single point: vertical, 30 each way", 10, 20, 10, 20, {10, -10, 10, 50}, false},
      {"|dx| = |dy| is vertical", 0, 0, 8, 8, {4, -30, 4, 38}, false},
      {"drawn right to left", 40, 7, 10, 9, {-20, 8, 70, 8}, true},
      {"mostly vertical", 3, 50, 5, 10, {4, -20, 4, 80}, false},
      {"negative middle truncates toward zero", -3, -5, 20, -4, {-33, -4, 50, -4}, true},
  };
  for (const Case& c : cases) {
    CrossSectionCut cut = CrossSectionCut::fromLine(c.ax, c.ay, c.bx, c.by);
    EXPECT_EQ(cut, c.want) << c.what;
    // The direction is read after normalisation, which sorts the corners and keeps a minimum
    // length.
    EXPECT_EQ(cut.normalised().horizontal(), c.horizontal) << c.what;
  }
}

TEST(CrossSectionCut, NormalisationSortsAndKeepsTwoLambda) {
  struct Case {
    CrossSectionCut in, want;
  };
  // A point or a one-lambda cut grows to two lambda from its lower corner: along x for a point and
  // a horizontal cut, along y for a vertical one. Slanted cuts are only sorted.
  const Case cases[] = {
      {{5, 5, 5, 5}, {5, 5, 7, 5}},        // a point: two lambda along x
      {{5, 9, 5, 8}, {5, 8, 5, 10}},       // vertical and one lambda long
      {{9, 3, 8, 3}, {8, 3, 10, 3}},       // horizontal and one lambda long
      {{30, 40, 10, 0}, {10, 0, 30, 40}},  // sorted corners
      {{0, 0, 1, 5}, {0, 0, 1, 5}},        // slanted cuts keep their length
  };
  for (const Case& c : cases) EXPECT_EQ(c.in.normalised(), c.want);
}

TEST(CrossSectionCut, NavigationButtons) {
  struct Case {
    CrossSectionButton b;
    CrossSectionCut in, want;
    int shift;
    const char* text;
  };
  // The steps are a fifth of the length. Zoom out on 0..100 adds 20 at each end, and Left and
  // Right move by 20. Zoom in on 0..60 narrows by 10 at each end, and a 2-lambda cut stays as it
  // is. Right on a 3-lambda cut would move by 3/5 = 0, so it moves by one lambda instead. Up and
  // Down only change the vertical shift, by 25, and have no button text.
  const Case cases[] = {
      {CrossSectionButton::ZoomOut, {0, 5, 100, 5}, {-20, 5, 120, 5}, 0, "Zoom Out"},
      {CrossSectionButton::ZoomOut, {4, 0, 4, 50}, {4, -10, 4, 60}, 0, "Zoom Out"},
      {CrossSectionButton::ZoomIn, {0, 5, 60, 5}, {10, 5, 50, 5}, 0, "Zoom In"},
      {CrossSectionButton::ZoomIn, {0, 5, 2, 5}, {0, 5, 2, 5}, 0, "Zoom In"},  // too short to narrow
      {CrossSectionButton::ZoomIn, {4, 0, 4, 60}, {4, 10, 4, 50}, 0, "Zoom In"},
      {CrossSectionButton::Left, {0, 5, 100, 5}, {-20, 5, 80, 5}, 0, "Zoom Left"},
      {CrossSectionButton::Right, {4, 0, 4, 50}, {4, 10, 4, 60}, 0, "View Right"},
      {CrossSectionButton::Right, {0, 5, 3, 5}, {1, 5, 4, 5}, 0, "View Right"},  // at least one lambda
      {CrossSectionButton::Up, {0, 5, 100, 5}, {0, 5, 100, 5}, -25, ""},
      {CrossSectionButton::Down, {0, 5, 100, 5}, {0, 5, 100, 5}, 25, ""},
  };
  for (const Case& c : cases) {
    CrossSectionCut cut = c.in;
    int shift = 0;
    navigateCrossSection(c.b, cut, shift);
    EXPECT_EQ(cut, c.want) << c.text;
    EXPECT_EQ(shift, c.shift) << c.text;
    EXPECT_STREQ(crossSectionButtonText(c.b), c.text);
  }
  // the ends of the coordinate range saturate instead of wrapping
  CrossSectionCut far{2147483600, 0, 2147483640, 0};
  int shift = 0;
  navigateCrossSection(CrossSectionButton::Right, far, shift);
  EXPECT_EQ(far.x2, 2147483647);
  EXPECT_LT(far.x1, far.x2);
}

// ---------------------------------------------------------------- slices

// every layer's extent along the cut: the union of the slices that hold it
std::map<int, std::vector<std::pair<int, int>>> layerIntervals(const CrossSection& cs) {
  std::map<int, std::vector<std::pair<int, int>>> out;
  for (const auto& s : cs.slices()) {
    if (s.end <= s.start) continue;
    for (int l = 1; l <= 30; ++l) {
      if (!s.has(l)) continue;
      auto& v = out[l];
      if (!v.empty() && v.back().second == s.start) v.back().second = s.end;
      else v.emplace_back(s.start, s.end);
    }
  }
  return out;
}

TEST(CrossSectionSlices, BreakpointsAtEveryEdgeOnTheCut) {
  ProcessFixture f;
  f.box(0, 0, 20, 10, kDiffn);
  f.box(9, -2, 11, 12, kPoly);
  f.box(30, 20, 40, 30, kMetal);  // off the cut
  f.box(-50, 0, 50, 10, kNwell);  // longer than the cut
  CrossSection cs;
  // The cut runs from -10 to 25 at y 5. The metal box at y 20..30 never meets it, and the n-well
  // is clipped to the cut's ends.
  cs.compute(f.db, f.tech, {-10, 5, 25, 5}, 600, 400, {});
  std::vector<int> starts;
  for (const auto& s : cs.slices()) starts.push_back(s.start);
  // The breakpoints are the cut's start, the diffusion's edges at 0 and 20, the poly's at 9 and
  // 11, and the cut's end at 25.
  EXPECT_EQ(starts, (std::vector<int>{-10, 0, 9, 11, 20, 25}));
  EXPECT_EQ(cs.slices().back().end, 25);  // the last slice is empty
  auto iv = layerIntervals(cs);
  EXPECT_EQ(iv[kPoly], (std::vector<std::pair<int, int>>{{9, 11}}));
  EXPECT_EQ(iv[kDiffn], (std::vector<std::pair<int, int>>{{0, 20}}));
  EXPECT_EQ(iv[kNwell], (std::vector<std::pair<int, int>>{{-10, 25}}));
  EXPECT_EQ(iv.count(kMetal), 0u);
  // These are the indices of the boxes the cut crosses, in order. Box 3, the metal off the cut, is
  // left out.
  EXPECT_EQ(cs.boxes(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(cs.statusMain(), "Horizontal cross-section");
}

TEST(CrossSectionSlices, SelectedBoxOffTheCutStaysOutAndStatesComeBack) {
  ProcessFixture f;
  const int on = f.box(0, 0, 20, 10, kMetal);
  const int own = f.box(5, 0, 8, 10, kPoly);
  const int off = f.box(0, 40, 20, 50, kMetal2);
  // State 2 marks a selected box and state 3 a box drawn in its own colour, as the expectations
  // below show.
  f.db.box(off).state = 2;  // selected elsewhere
  f.db.box(own).state = 3;  // drawn in its own colour
  CrossSection cs;
  cs.compute(f.db, f.tech, {-5, 5, 30, 5}, 600, 400, {});
  for (const auto& s : cs.slices()) EXPECT_FALSE(s.has(kMetal2));
  CrossSectionMarks marks;
  // mark sets state 2 on the cut's boxes and remembers their earlier states.
  marks.mark(f.db, cs.boxes());
  EXPECT_EQ(f.db.box(on).state, 2);
  EXPECT_EQ(f.db.box(own).state, 2);
  // a new cut marks its own boxes and gives back those of the old one
  cs.compute(f.db, f.tech, {-5, 45, 30, 45}, 600, 400, {});
  marks.mark(f.db, cs.boxes());
  EXPECT_EQ(f.db.box(on).state, 1);
  EXPECT_EQ(f.db.box(own).state, 3);
  marks.restore(f.db);
  EXPECT_EQ(f.db.box(on).state, 1);
  EXPECT_EQ(f.db.box(own).state, 3);
  // After restore the metal2 box keeps the 2 it had before any marking.
  EXPECT_EQ(f.db.box(off).state, 2);  // its selection survives the section
}

TEST(CrossSectionSlices, DramEdgesAndNeighboursPastTheEnds) {
  ProcessFixture f;
  // a DRAM area over the whole cut: its edge slices are the first and the last
  f.box(-20, 0, 60, 10, kOption, kOptionDram);
  f.box(10, 0, 20, 10, kOption, kOptionDram);
  CrossSection cs;
  cs.compute(f.db, f.tech, {0, 5, 40, 5}, 600, 400, {});
  std::vector<int> starts;
  for (const auto& s : cs.slices()) starts.push_back(s.start);
  // the inner area adds one-lambda edge slices at 11 and 19
  EXPECT_EQ(starts, (std::vector<int>{0, 10, 11, 19, 20, 40}));
  for (const auto& s : cs.slices()) EXPECT_TRUE(s.has(kOption)) << s.start;
}

TEST(CrossSectionSlices, NoCapOnTheNumberOfSlices) {
  ProcessFixture f;
  // There are 635 boxes, 2 lambda wide on a pitch of 4, alternating poly (even i) and metal (odd
  // i).
  for (int i = 0; i < 635; ++i) f.box(4 * i, 0, 4 * i + 2, 10, i % 2 ? kMetal : kPoly);
  CrossSection cs;
  cs.compute(f.db, f.tech, {-1, 5, 2540, 5}, 1600, 1000, {});
  // The count is 1 for the start at -1, plus 1270 box edges at 0, 2, ... 2538, plus 1 for the
  // final empty slice at 2540, which makes 1272.
  ASSERT_EQ(cs.slices().size(), 1272u);
  EXPECT_EQ(cs.slices().back().start, 2540);
  // Slice k+1 starts at 2k, so slice 1269 starts at 2536. That is box 634, an even index, so poly.
  EXPECT_EQ(cs.slices()[1269].start, 2536);
  EXPECT_TRUE(cs.slices()[1269].has(kPoly));
}

TEST(CrossSectionSlices, OptionFlagsAndNodes) {
  ProcessFixture f;
  f.box(0, 0, 10, 10, kOption, 1 | 16 | 64);
  // The slices start at 0, 2, 4, 5, 10, 15 and 20, so s[3] is the first slice inside both option
  // boxes.
  f.box(5, 0, 15, 10, kOption, 2 | 4 | 128);  // later: overrides where both lie
  const int po = f.box(2, 0, 4, 10, kPoly);
  f.db.box(po).node = 7;
  CrossSection cs;
  cs.compute(f.db, f.tech, {0, 5, 20, 5}, 600, 400, {});
  const auto& s = cs.slices();
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(s[1].start, 2);
  EXPECT_EQ(s[1].polyNode, 7);
  // Over 0..2 only the first box's flags apply: 1 gives mosSet2, 64 gives fram, and 16 clears
  // salicided.
  EXPECT_TRUE(s[0].mosSet2 && s[0].fram && !s[0].salicided && !s[0].thickOxide);
  EXPECT_EQ(s[3].start, 5);
  // From 5 on, the second box's flags 2, 4 and 128 replace 1 and 64. Flag 16 is not in the second
  // box, so its effect stays.
  EXPECT_TRUE(s[3].thickOxide && s[3].mosSet4 && s[3].framDown && !s[3].mosSet2 && !s[3].fram);
  EXPECT_FALSE(s[3].salicided);  // flag 16 of the first box stays
  // Option boxes carrying these flags do not make the slice hold the option layer.
  EXPECT_FALSE(s[0].has(kOption));
  EXPECT_EQ(cs.statusInfo(), "134");
}

// ---------------------------------------------------------------- the stack

struct Section {
  // Computes and paints the section at construction, with FakeRandom so the pictures repeat.
  ProcessFixture& f;
  CrossSection cs;
  MemorySurface surface;
  Section(ProcessFixture& fx, CrossSectionCut cut, int w = 1200, int h = 800, CrossSectionOptions o = {})
      : f(fx), surface(w, h) {
    cs.compute(f.db, f.tech, cut, w, h, o);
    FakeRandom rnd;
    cs.paint(surface, rnd);
  }
  // colour at lambda position p along the cut and height z in micrometres
  Colour at(double p, double um) const { return pixelAt(surface, cs.column(p), cs.row(cs.heightUnits(um))); }
};

TEST(CrossSectionStack, SlabColoursAtTheirHeights) {
  ProcessFixture f;  // two metal levels
  f.box(0, 0, 10, 10, kMetal);
  f.box(20, 0, 30, 10, kMetal2);
  f.box(36, 0, 46, 10, kDiffn);
  f.box(40, -2, 42, 12, kPoly);
  Section s(f, {-5, 5, 50, 5});
  const auto& L = f.db.layers;
  const double t1 = L[kOxyde].thickness;
  struct Probe {
    const char* what;
    double p, um;
    Colour want;
  };
  // Each probe sits at the middle of a slab's height, above a box that holds that layer, or in the
  // oxide or substrate around it.
  const Probe probes[] = {
      {"metal", 5, L[kMetal].height + L[kMetal].thickness / 2, rgb(0, 0, 255)},
      {"metal2", 25, L[kMetal2].height + L[kMetal2].thickness / 2, rgb(0, 40, 255)},
      {"poly", 41, t1 + L[kPoly].thickness / 2, rgb(255, 0, 0)},
      {"nitride", 15, L[kNitride].height + L[kNitride].thickness / 2, rgb(224, 224, 160)},
      {"substrate", 15, -2.0, rgb(128, 128, 128)},
      {"oxide under metal", 5, L[kMetal].height / 2, rgb(255, 255, 0)},
      {"empty metal2 level", 5, L[kMetal2].height + L[kMetal2].thickness / 2,
       rgb(255 - static_cast<int>(std::abs(std::nearbyint((4.1 - L[kMetal2].permittivity) * 75))), 255, 0)},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(rgbText(s.at(p.p, p.um)), rgbText(p.want)) << p.what;
}

TEST(CrossSectionStack, LddSpacersAndTheThickOxideOption) {
  ProcessFixture f;
  f.box(0, 0, 20, 10, kDiffn);
  f.box(9, -2, 11, 12, kPoly);
  const auto& L = f.db.layers;
  const double thdn = L[kDiffn].thickness, t1 = L[kOxyde].thickness, t3 = L[kOxyde2].thickness;
  ASSERT_TRUE(f.tech.ldd);
  const Colour lddn = rgb(128, 255, 128), silicide = rgb(128, 0, 128), nitride = rgb(224, 224, 160);

  Section s(f, {-2, 5, 22, 5});
  const int gate = s.cs.column(9);
  // The spacer width in pixels is rule R301 times the pixels-per-lambda scale divided by 5,
  // rounded to the nearest pixel.
  const int w = static_cast<int>(std::nearbyint(f.tech.rule(R301) * s.cs.scale() / 5));
  ASSERT_GE(w, 4);
  const int shallow = s.cs.row(s.cs.heightUnits(-thdn / 8));
  const int spacerRow = s.cs.row(s.cs.heightUnits(L[kPoly].thickness / 2));
  // under the spacer only the light implant; further out the silicide
  EXPECT_EQ(rgbText(pixelAt(s.surface, gate - w / 2, shallow)), rgbText(lddn));
  EXPECT_EQ(rgbText(pixelAt(s.surface, s.cs.column(4), shallow)), rgbText(silicide));
  // the spacer is w pixels wide on each side of the gate
  int left = 0;
  while (pixelAt(s.surface, gate - 1 - left, spacerRow) == nitride) ++left;
  EXPECT_NEAR(left, w, 1);
  int right = 0;
  while (pixelAt(s.surface, s.cs.column(11) + 1 + right, spacerRow) == nitride) ++right;
  EXPECT_NEAR(right, w, 1);
  // the gate sits on the thin oxide
  EXPECT_EQ(rgbText(s.at(10, (t1 + t3) / 2 + 0.002)), rgbText(rgb(255, 0, 0)));

  // option flag 2 (the thick-oxide set): no LDD, no spacer, gate on t3
  f.box(-5, -5, 25, 15, kOption, 2);
  Section t(f, {-2, 5, 22, 5});
  EXPECT_EQ(rgbText(pixelAt(t.surface, gate - w / 2, shallow)), rgbText(silicide));
  EXPECT_NE(rgbText(pixelAt(t.surface, gate - 2, spacerRow)), rgbText(nitride));
  // The gate now stands on the thick oxide t3, so the old gate height shows oxide yellow.
  EXPECT_EQ(rgbText(t.at(10, (t1 + t3) / 2 + 0.002)), rgbText(rgb(255, 255, 0)));
  EXPECT_EQ(rgbText(t.at(10, t3 + L[kPoly].thickness / 2)), rgbText(rgb(255, 0, 0)));
}

TEST(CrossSectionStack, SpacerWidthFollowsTheMosSet) {
  struct Case {
    std::int32_t flag;
    double divisor;
  };
  // The divisor of the spacer width follows the option flag: 5 with none, 3 with flag 1, 1.6 with
  // flag 4.
  for (const Case c : {Case{0, 5}, Case{1, 3}, Case{4, 1.6}}) {
    ProcessFixture f;
    f.box(0, 0, 20, 10, kDiffn);
    f.box(9, -2, 11, 12, kPoly);
    if (c.flag) f.box(-5, -5, 25, 15, kOption, c.flag);
    Section s(f, {-2, 5, 22, 5});
    const int w = static_cast<int>(std::nearbyint(f.tech.rule(R301) * s.cs.scale() / c.divisor));
    const int spacerRow = s.cs.row(s.cs.heightUnits(f.db.layers[kPoly].thickness / 2));
    int n = 0;
    while (pixelAt(s.surface, s.cs.column(9) - 1 - n, spacerRow) == rgb(224, 224, 160)) ++n;
    EXPECT_NEAR(n, w, 1) << "flag " << c.flag;
  }
}

TEST(CrossSectionStack, SilicideRemovalFloatingGateAndBuriedLayers) {
  ProcessFixture f;
  f.box(0, 0, 20, 10, kDiffn);
  f.box(9, -2, 11, 12, kPoly);
  // The value 1000 is the floating gate's charge. It changes the gate colour to (255,100,0).
  f.box(9, -2, 11, 12, kPoly2, 1000);  // a floating gate with its charge
  // Flag 16 over -5..5 removes the silicide, so the diffusion at x 2 shows its own colour while x
  // 7 stays silicided.
  f.box(-5, -5, 5, 15, kOption, 16);   // no silicide on the left
  Section s(f, {-2, 5, 22, 5});
  const auto& L = f.db.layers;
  const double shallow = -L[kDiffn].thickness / 8;
  EXPECT_EQ(rgbText(s.at(2, shallow)), rgbText(L[kDiffn].colour));
  EXPECT_EQ(rgbText(s.at(7, -L[kDiffn].thickness / 16)), rgbText(rgb(128, 0, 128)));
  EXPECT_EQ(rgbText(s.at(10, L[kOxyde].thickness + L[kPoly].thickness / 2)), rgbText(rgb(255, 100, 0)));

  // silicon on insulator wins over the epitaxial layer
  f.tech.soi = f.tech.epi = true;
  CrossSection cs;
  cs.compute(f.db, f.tech, {-2, 5, 22, 5}, 1200, 800, {});
  std::vector<std::string> texts;
  for (const auto& t : cs.texts()) texts.push_back(t.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "SiO2"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "P++ epi"), texts.end());
}

TEST(CrossSectionStack, AtomScaleStartsAbove6000PixelsPerMicrometre) {
  // A two-lambda cut is 1 micrometre. The width minus 3 gives the pixels it spans, so 6003 gives
  // exactly 6000 pixels per micrometre, which is not yet atom scale, and 6004 gives 6001.
  ProcessFixture f;  // lambda 0.5: a two-lambda cut at W - 3 = 6000 is 6000 px/um
  CrossSection cs;
  cs.compute(f.db, f.tech, {0, 0, 2, 0}, 6003, 20, {});
  EXPECT_DOUBLE_EQ(cs.scale() / f.tech.lambda, 6000.0);
  EXPECT_FALSE(cs.atomScale());
  EXPECT_EQ(cs.statusInfo(), "");
  cs.compute(f.db, f.tech, {0, 0, 2, 0}, 6004, 20, {});
  EXPECT_TRUE(cs.atomScale());
  // The scale is formatted with F(scale, 4, 2).
  EXPECT_EQ(cs.statusInfo(), "Atom Scale " + F(cs.scale(), 4, 2));
  // any vertical shift keeps the rows in range
  CrossSectionOptions far;
  far.verticalShift = 2147483647;
  cs.compute(f.db, f.tech, {0, 0, 40, 0}, 400, 300, far);
  MemorySurface s(400, 300);
  FakeRandom rnd;
  cs.paint(s, rnd);
  // With the largest shift the rows still come out finite. Height 0 maps to 300 - 2 + 20.
  EXPECT_EQ(cs.row(0), 300 - 2 + 20);
  // too narrow to draw: nothing, and no division by a zero scale
  cs.compute(f.db, f.tech, {0, 0, 2, 0}, 3, 20, {});
  EXPECT_FALSE(cs.drawable());
  EXPECT_TRUE(cs.ops().empty());
}

TEST(CrossSectionStack, AtomsFollowTheSeededGenerator) {
  ProcessFixture f;
  f.box(-5, -5, 5, 5, kDiffn);
  CrossSection cs;
  f.tech.lambda = 0.125;
  CrossSectionOptions up;
  up.verticalShift = 600;  // the surface above the top: the diffusion in view
  // At lambda 0.125 the cut is 0.25 micrometre over 1597 pixels, about 6388 pixels per micrometre,
  // which is above the atom threshold.
  cs.compute(f.db, f.tech, {0, 0, 2, 0}, 1600, 600, up);  // 6388 px/um
  ASSERT_TRUE(cs.atomScale());
  auto picture = [&cs](std::uint64_t seed) {
    MemorySurface s(1600, 600);
    DefaultRandom rnd(seed);
    cs.paint(s, rnd);
    return s.pixels();
  };
  // The same seed gives the same pixels and a different seed different pixels, since the atoms are
  // placed from the generator.
  const auto a = picture(7), b = picture(7), c = picture(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);  // the oxide's atoms move with the generator
  // the diffusion's crystal: atoms on a pitch of two pixels, the black between them
  MemorySurface s(1600, 600);
  DefaultRandom rnd(7);
  cs.paint(s, rnd);
  const int row = cs.row(cs.heightUnits(-0.12));  // in the diffusion, under its silicide
  const Colour crystal = f.db.layers[kDiffn].colour;
  int atoms[2] = {0, 0}, dark[2] = {0, 0};
  for (int k = 0; k < 2; ++k)
    for (int x = 100; x < 200; ++x) {
      atoms[k] += testing::pixelAt(s, x, row + k) == crystal;
      dark[k] += testing::pixelAt(s, x, row + k) == rgb(0, 0, 0);
    }
  // The crystal alternates rows: one of the two adjacent rows has atoms with black between them,
  // and the other is all black, 100 of its 100 pixels.
  const int k = atoms[0] > atoms[1] ? 0 : 1;  // the row that holds atoms
  EXPECT_GT(atoms[k], 30);
  EXPECT_GT(dark[k], 30);
  EXPECT_EQ(dark[1 - k], 100);
}

TEST(CrossSectionStack, MetalRestartsAtItsHeightWithThreeLevels) {
  for (int levels : {2, 3}) {
    ProcessFixture f;
    f.tech.metalLevels = levels;
    // The poly2 height is set above the first metal's height.
    f.db.layers[kPoly2].height = 1.5;  // above the first metal's height
    f.db.layers[kMetal3].height = 3.4;
    f.db.layers[kMetal3].thickness = 0.3;
    f.box(0, 0, 10, 10, kPoly2);
    f.box(0, 0, 10, 10, kMetal);
    Section s(f, {-5, 5, 15, 5});
    const Colour c = s.at(5, f.db.layers[kMetal].height + 0.1);
    // With three levels the metal is drawn at its own height. With two levels the same point shows
    // oxide yellow.
    if (levels == 3) EXPECT_EQ(rgbText(c), rgbText(rgb(0, 0, 255)));
    else EXPECT_EQ(rgbText(c), rgbText(rgb(255, 255, 0)));
  }
}

TEST(CrossSectionStack, NodeTagsOnlyForNamedNodes) {
  ProcessFixture f;
  const int a = f.box(0, 0, 4, 10, kPoly);
  const int b = f.box(6, 0, 10, 10, kMetal);
  const int c = f.box(12, 0, 16, 10, kMetal);
  f.db.box(a).node = 2;
  f.db.box(b).node = 3;
  f.db.box(c).node = 2;  // tagged once
  // Index 0 is the empty name, and node 2 is named "in".
  const std::vector<std::string> names{"", "vdd", "in", "N3"};
  CrossSectionOptions o;
  o.nodeNames = &names;
  o.nodeInfos = true;
  CrossSection cs;
  cs.compute(f.db, f.tech, {-2, 5, 20, 5}, 800, 600, o);
  ASSERT_EQ(cs.nodeTags().size(), 1u);
  // Only node 2 gets a tag, once although two boxes carry it, at the left edge of its first box,
  // the poly at 0. Node 3, named "N3", gets none.
  EXPECT_EQ(cs.nodeTags()[0].text, "(in)");
  EXPECT_EQ(cs.nodeTags()[0].x, cs.column(0));
}

TEST(CrossSectionStack, ConductorsJoinAcrossSlices) {
  ProcessFixture f;
  f.box(0, 0, 40, 10, kMetal);  // one wire over several slices
  f.box(10, 0, 12, 10, kPoly);
  f.box(20, 0, 22, 10, kPoly);
  f.box(50, 0, 60, 10, kMetal);  // a second wire
  f.box(5, 0, 55, 10, kMetal2);
  CrossSection cs;
  // The metal at 0..40 spans the slices cut by the two poly gates yet stays one conductor. The
  // metal2 over 5..55 is another, and the metal at 50..60 a third.
  cs.compute(f.db, f.tech, {-5, 5, 65, 5}, 1400, 800, {});
  ASSERT_EQ(cs.conductors().size(), 3u);
  const auto& c = cs.conductors();
  EXPECT_EQ(c[0].layer, kMetal);
  EXPECT_EQ(c[0].left, cs.column(0));
  EXPECT_EQ(c[0].right, cs.column(40));
  EXPECT_EQ(c[1].layer, kMetal2);
  EXPECT_EQ(c[1].level, 2);
  EXPECT_EQ(c[2].left, cs.column(50));
}

// ---------------------------------------------------------------- KLayout

TEST(CrossSectionKLayout, SlicesMatchTheCutOfTheMergedLayers) {
  QUILL_REQUIRE_KLAYOUT();
  ProcessFixture f;
  f.box(-10, 0, 30, 10, kDiffn);
  f.box(9, -2, 11, 12, kPoly);
  f.box(37, -2, 39, 12, kPoly);
  f.box(30, 0, 45, 10, kDiffn);  // touches the first diffusion
  f.box(-5, 3, 5, 8, kMetal);
  f.box(3, 4, 20, 9, kMetal);  // overlaps it
  f.box(0, 20, 20, 30, kMetal2);  // off the cut
  f.box(-40, -20, 12, 30, kNwell);
  testing::TempDir dir;
  {
    std::ofstream cif(dir.file("l.cif"));
    cif << "DS 1 1 1;\n9 top;\n";
    for (int i = 1; i <= f.db.boxCount(); ++i) {
      const LayoutBox& b = f.db.box(i);
      // The CIF file puts one layer line and one box line per layout box, under the layer's code.
      cif << "L " << f.db.layers[b.layer].code << ";\n";
      // one lambda is 100 units (a micrometre)
      cif << "B " << (b.x2 - b.x1) * 100 << " " << (b.y2 - b.y1) * 100 << " " << (b.x1 + b.x2) * 50 << " "
          << (b.y1 + b.y2) * 50 << ";\n";
    }
    cif << "DF;\nC 1;\nE\n";
  }
  // For each layer the script merges the shapes, intersects them with the cut edge, and prints the
  // layer name followed by the pieces' x ranges in micrometres, which equal lambda here.
  const std::string ruby =
      "ly = RBA::Layout.new\nly.read($infile)\nc = $cut.split(',').map { |v| (v.to_f / ly.dbu).round }\n"
      "top = ly.top_cell\ncut = RBA::Edges.new([RBA::Edge.new(c[0], c[1], c[2], c[3])])\n"
      "ly.layer_indexes.each do |li|\n"
      "  name = ly.get_info(li).name\n"
      "  r = RBA::Region.new(top.begin_shapes_rec(li)).merged\n"
      "  parts = (cut & r).merged.each.map { |e| [e.p1.x, e.p2.x].sort }.sort\n"
      "  puts name + ' ' + parts.map { |a, b| \"#{(a * ly.dbu).round}..#{(b * ly.dbu).round}\" }.join(' ')\n"
      "end\n";
  // The cut matches the one given to compute below, -30..50 at y 5.
  const testing::ToolRun run = testing::runKLayoutSource(ruby, {{"infile", dir.file("l.cif")}, {"cut", "-30,5,50,5"}});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string& out = run.output;

  CrossSection cs;
  cs.compute(f.db, f.tech, {-30, 5, 50, 5}, 1200, 800, {});
  std::map<std::string, std::string> ours;
  for (const auto& [layer, list] : layerIntervals(cs)) {
    std::string s;
    for (auto [a, b] : list) s += (s.empty() ? "" : " ") + std::to_string(a) + ".." + std::to_string(b);
    ours[f.db.layers[layer].code] = s;
  }
  std::istringstream lines(out);
  std::string line;
  int compared = 0;
  while (std::getline(lines, line)) {
    const auto sp = line.find(' ');
    // Only lines whose first space comes after a two-letter layer code are compared.
    if (sp == std::string::npos || sp != 2) continue;
    const std::string code = line.substr(0, 2), theirs = line.substr(3);
    EXPECT_EQ(ours[code], theirs) << code;
    ++compared;
  }
  // The five layers are diffusion, poly, metal, metal2 and n-well. Metal2 lies off the cut, so its
  // line is empty, and so is its missing entry on our side.
  EXPECT_EQ(compared, 5) << out;
  // The two poly gates stay separate intervals. The touching diffusions and the overlapping metals
  // merge.
  EXPECT_EQ(ours["PO"], "9..11 37..39");
}

}  // namespace
}  // namespace quill
