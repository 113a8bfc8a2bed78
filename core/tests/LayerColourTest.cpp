// Layer colours stay readable on the editor's default black background.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/Layers.h"

using namespace quill;

TEST(ContrastRatio, KnownPairs) {
  EXPECT_NEAR(contrastRatio(rgb(0, 0, 0), rgb(255, 255, 255)), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(rgb(255, 255, 255), rgb(0, 0, 0)), 21.0, 1e-9);  // symmetric
  EXPECT_NEAR(contrastRatio(rgb(90, 90, 90), rgb(90, 90, 90)), 1.0, 1e-12);
  // pure blue and navy on black: the colours that used to vanish
  EXPECT_NEAR(contrastRatio(rgb(0, 0, 255), rgb(0, 0, 0)), 2.444, 1e-3);
  EXPECT_NEAR(contrastRatio(rgb(0, 0, 128), rgb(0, 0, 0)), 1.312, 1e-3);
  EXPECT_NEAR(contrastRatio(rgb(128, 128, 128), rgb(255, 255, 255)), 3.949, 1e-3);
}

TEST(LayerColours, EveryLayerKeepsThreeToOneOnBlack) {
  LayerTable layers;
  const Colour black = rgb(0, 0, 0);
  for (int i = 1; i <= kLayerCount; ++i) {
    const double r = contrastRatio(layers[i].colour, black);
    std::printf("%-8s %6.2f:1\n", layers[i].name.c_str(), r);
    EXPECT_GE(r, 3.0) << layers[i].name;
  }
  // metal and metal2 stay told apart by colour, not only by pattern
  EXPECT_GE(contrastRatio(layers[kMetal].colour, layers[kMetal2].colour), 1.1);
}

TEST(LayerColours, OnWhiteTheDrawnColourIsDarkenedUntilItReads) {
  LayerTable layers;
  const Colour white = rgb(255, 255, 255);
  for (int i = 1; i <= kLayerCount; ++i) {
    const Colour c = layers[i].colour;
    const Colour d = readableOn(c, white);
    std::printf("%-8s on white %5.2f:1, drawn %5.2f:1\n", layers[i].name.c_str(), contrastRatio(c, white),
                contrastRatio(d, white));
    EXPECT_GE(contrastRatio(d, white), 3.0) << layers[i].name;
    if (contrastRatio(c, white) >= 3.0) EXPECT_EQ(d, c) << layers[i].name;  // readable colours stay
  }
  // the hue stays: yellow darkens to an olive, not to grey
  const Colour olive = readableOn(rgb(255, 255, 0), white);
  EXPECT_EQ(redOf(olive), greenOf(olive));
  EXPECT_EQ(blueOf(olive), 0);
  // and on black a dark colour lightens
  EXPECT_GE(contrastRatio(readableOn(rgb(0, 0, 128), rgb(0, 0, 0)), rgb(0, 0, 0)), 3.0);
}
