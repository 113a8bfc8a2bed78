/*
 * Checks the GDS writer at three levels: the encoding of its eight-byte reals, the record bytes it
 * writes for a box, and, through KLayout, that the boxes read back with the same coordinates in
 * lambda.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"

namespace quill::testing {
namespace {

// Each byte becomes two uppercase hex digits, so byte 13 gives "0D".
std::string hex(const std::string& bytes) {
  std::ostringstream s;
  for (unsigned char c : bytes) s << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
  return s.str();
}

TEST(Gds, EightByteRealsInExcess64) {
  EXPECT_EQ(hex(gdsReal8(0)), "0000000000000000");
  EXPECT_EQ(hex(gdsReal8(1)), "4110000000000000");
  EXPECT_EQ(hex(gdsReal8(-2)), "C120000000000000");
  EXPECT_EQ(hex(gdsReal8(0.5)), "4080000000000000");
  EXPECT_EQ(hex(gdsReal8(1e-9)), "3944B82FA09B5A54");
  EXPECT_EQ(hex(gdsReal8(0.001)), "3E4189374BC6A7F0");
}

TEST(Gds, RecordsOfOneBoxAndNothingForBoxesWithoutArea) {
  const std::string one = gdsBytes({{0, 0, 2, 3, 8}}, 0.5);
  const std::string flat = gdsBytes({{0, 0, 2, 3, 8}, {5, 5, 5, 9, 8}}, 0.5);
  // The second box has x1 equal to x2, so it has no area and adds no bytes.
  EXPECT_EQ(one, flat);
  // HEADER 600 first, ENDLIB last
  EXPECT_EQ(hex(one.substr(0, 6)), "000600020258");
  EXPECT_EQ(hex(one.substr(one.size() - 4)), "00040400");
  // the box: layer 8, datatype 0, five points from (0, 0) round to (0, 0)
  EXPECT_NE(hex(one).find("00040800" "00060D020008" "00060E020000" "002C1003"), std::string::npos);
}

TEST(Gds, KLayoutReadsTheBoxesInLambda) {
  QUILL_REQUIRE_KLAYOUT();
  TempDir dir;
  const std::string gds = dir.file("boxes.gds");
  // The database unit is set to 0.045, so coordinates read back by KLayout are in lambda.
  ASSERT_TRUE(writeGds(gds, {{-4, -2, 6, 8, 8}, {10, 0, 30, 5, 8}, {0, 0, 3, 3, 18}}, 0.045));
  const ToolRun r = runKLayoutSource(R"(
ly = RBA::Layout.new
ly.read($gds)
puts "dbu #{ly.dbu}"
ly.layer_indexes.sort_by { |i| ly.get_info(i).layer }.each do |i|
  reg = RBA::Region.new(ly.top_cell.begin_shapes_rec(i))
  puts "layer #{ly.get_info(i).layer} #{reg.count} #{reg.area} #{reg.bbox}"
end
)",
                                     {{"gds", gds}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("dbu 0.045"), std::string::npos) << r.output;
  // On layer 8 the two boxes cover 10 x 10 = 100 and 20 x 5 = 100, which gives 200, and their
  // bounding box runs from (-4, -2) to (30, 8).
  EXPECT_NE(r.output.find("layer 8 2 200 (-4,-2;30,8)"), std::string::npos) << r.output;
  // Layer 18 holds one box of 3 x 3 = 9.
  EXPECT_NE(r.output.find("layer 18 1 9 (0,0;3,3)"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace quill::testing
