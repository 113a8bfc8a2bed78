// The pad ring's name list: supply pairs spread over the pads, given names in
// order, pairs that would fall outside or on a taken entry moved, the list's
// 512 entries never read past, and the pads per side for an IBIS pin count.
#include <gtest/gtest.h>

#include "editor/GeneratorPads.h"

namespace quill {
namespace {

TEST(PadNames, TwoPairsOnFiveByFivePads) {
  PadNameList l;
  std::string why;
  ASSERT_TRUE(makePadNameList({}, 5, 5, 2, l, why)) << why;
  ASSERT_EQ(l.entries.size(), 20u);
  for (std::int64_t k = 1; k <= 20; ++k) {
    const char* want = k == 12 || k == 4 ? "VDD" : k == 13 || k == 5 ? "VSS" : "NC";
    EXPECT_EQ(padName(l, k), want) << k;
  }
  EXPECT_EQ(l.pairsPlaced, 2);
}

TEST(PadNames, PairsBeyondTheListMoveToTheNextFreeEntries) {
  PadNameList l;
  std::string why;
  // 8 pads: pair 0 at 6/7, pair 1 at 4/5, pair 2 would be 10/11 and wraps to 1/2
  ASSERT_TRUE(makePadNameList({}, 2, 2, 3, l, why)) << why;
  EXPECT_EQ(l.entries, (std::vector<std::string>{"VDD", "VSS", "NC", "VDD", "VSS", "VDD", "VSS", "NC"}));
  EXPECT_EQ(l.pairsPlaced, 3);
  // a fourth pair would want 8/9: from entry 1 no two adjacent entries are free
  // (3 and 8 are): refused, and nothing is claimed
  EXPECT_FALSE(makePadNameList({}, 2, 2, 4, l, why));
  EXPECT_NE(why.find("no room for supply pair 4"), std::string::npos) << why;
  EXPECT_TRUE(l.entries.empty());
  EXPECT_EQ(l.pairsPlaced, 0);
}

TEST(PadNames, GivenNamesInOrderAndNoReadPastTheList) {
  PadNameList l;
  std::string why;
  ASSERT_TRUE(makePadNameList({"VDD", "a0", "VSS"}, 2, 2, 2, l, why));
  EXPECT_EQ(l.entries, (std::vector<std::string>{"VDD", "a0", "VSS", "NC", "NC", "NC", "NC", "NC"}));
  // 600 pads: 512 entries, the rest "NC"
  ASSERT_TRUE(makePadNameList({}, 150, 150, 2, l, why));
  EXPECT_EQ(l.entries.size(), 512u);
  EXPECT_EQ(padName(l, 600), "NC");
  EXPECT_EQ(padName(l, 0), "NC");
}

TEST(PadNames, PadsForAnIbisPinCountHoldEveryPin) {
  struct Case {
    std::size_t count;
    std::int32_t nx, ny;
  };
  for (const Case& c : {Case{9, 2, 3}, Case{10, 2, 3}, Case{11, 3, 3}, Case{1, 2, 1}, Case{600, 128, 128}}) {
    std::int32_t nx = 0, ny = 0;
    padsForPinCount(c.count, nx, ny);
    EXPECT_EQ(nx, c.nx) << c.count;
    EXPECT_EQ(ny, c.ny) << c.count;
    EXPECT_GE(std::size_t(2 * nx + 2 * ny), std::min<std::size_t>(c.count, kMaxPadNames)) << c.count;
  }
}

}  // namespace
}  // namespace quill
