/*
 * Checks the GDSII reader and writer against exact bytes. Stream builds a file record by record,
 * so each test states precisely what it holds; read parses those bytes from memory with the
 * default layer map, and boxesOf reduces a database to a multiset of live boxes that compares
 * whole. The tests run from round trips and reference flattening through polygon and path
 * decomposition and counted losses to malformed, huge and deeply nested input, windowed file
 * reading, top-cell choice and layer-map parsing.
 */
#include "exchange/Gds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "testing/Gds.h"
#include "testing/TestFiles.h"

using namespace quill;

namespace {

// a stream written record by record, so a test can say exactly what a file holds
struct Stream {
  std::string o;
  // A record header: a big-endian length counting these four bytes plus n data bytes, then the
  // record type and data type; one short gives length 6.
  void head(std::size_t n, int type, int dt) {
    o.push_back(static_cast<char>(((n + 4) >> 8) & 0xFF));
    o.push_back(static_cast<char>((n + 4) & 0xFF));
    o.push_back(static_cast<char>(type));
    o.push_back(static_cast<char>(dt));
  }
  Stream& none(int type) {
    head(0, type, 0);
    return *this;
  }
  // Each value goes out big-endian in two bytes.
  Stream& shorts(int type, std::vector<int> v) {
    head(2 * v.size(), type, 2);
    for (int x : v) {
      o.push_back(static_cast<char>((x >> 8) & 0xFF));
      o.push_back(static_cast<char>(x & 0xFF));
    }
    return *this;
  }
  Stream& ints(int type, std::vector<std::int32_t> v) {
    head(4 * v.size(), type, 3);
    // Each 32-bit value is written big-endian through unsigned, so negative coordinates keep their
    // two's-complement bytes.
    for (std::int32_t x : v)
      for (int k = 3; k >= 0; --k) o.push_back(static_cast<char>((static_cast<std::uint32_t>(x) >> (8 * k)) & 0xFF));
    return *this;
  }
  Stream& str(int type, std::string s) {
    // An odd string gets one NUL byte so the record length stays even.
    if (s.size() % 2) s.push_back('\0');
    head(s.size(), type, 6);
    o += s;
    return *this;
  }
  Stream& reals(int type, std::vector<double> v) {
    head(8 * v.size(), type, 5);
    // Eight-byte reals come from the testing helper in the format's own encoding.
    for (double x : v) o += quill::testing::gdsReal8(x);
    return *this;
  }
  // a library whose database unit is one micrometre
  Stream& begin() {
    shorts(0x00, {600}).shorts(0x01, std::vector<int>(12, 1)).str(0x02, "T");
    return reals(0x03, {1.0, 1e-6});
  }
  Stream& cell(const std::string& name) { return shorts(0x05, std::vector<int>(12, 1)).str(0x06, name); }
  Stream& endCell() { return none(0x07); }
  Stream& end() { return none(0x04); }
  Stream& box(int layer, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // The outline closes on its first point: five points for four corners.
    return polygon(layer, {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1});
  }
  Stream& polygon(int layer, std::vector<std::int32_t> xy) {
    // Every polygon and path is written with data type 0.
    none(0x08).shorts(0x0D, {layer}).shorts(0x0E, {0}).ints(0x10, xy);
    return none(0x11);
  }
  Stream& path(int layer, int type, std::int32_t width, std::vector<std::int32_t> xy) {
    none(0x09).shorts(0x0D, {layer}).shorts(0x0E, {0}).shorts(0x21, {type}).ints(0x0F, {width}).ints(0x10, xy);
    return none(0x11);
  }
  Stream& text(const std::string& s, std::int32_t x, std::int32_t y) {
    // Text always goes on layer 63 with text type 0.
    none(0x0C).shorts(0x0D, {63}).shorts(0x16, {0}).ints(0x10, {x, y}).str(0x19, s);
    return none(0x11);
  }
  Stream& sref(const std::string& name, std::int32_t x, std::int32_t y, bool mirror = false, double angle = 0,
               double mag = 1) {
    none(0x0A).str(0x12, name);
    // The transformation record is written only when something is transformed; the top bit marks a
    // reflection.
    if (mirror || angle != 0 || mag != 1) shorts(0x1A, {mirror ? 0x8000 : 0});
    if (mag != 1) reals(0x1B, {mag});
    if (angle != 0) reals(0x1C, {angle});
    ints(0x10, {x, y});
    return none(0x11);
  }
  Stream& aref(const std::string& name, int cols, int rows, std::vector<std::int32_t> xy) {
    // xy holds three points: the origin, the point past the last column and the point past the
    // last row.
    none(0x0B).str(0x12, name).shorts(0x13, {cols, rows}).ints(0x10, xy);
    return none(0x11);
  }
};

using Box = std::tuple<int, int, int, int, int>;  // layer, x1, y1, x2, y2

// Boxes with state 0 are left out; a multiset keeps duplicates, so a doubled box shows.
std::multiset<Box> boxesOf(const LayoutDatabase& db) {
  std::multiset<Box> s;
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.state) s.insert({b.layer, b.x1, b.y1, b.x2, b.y2});
  }
  return s;
}

// lambda is micrometres per internal unit; an empty top lets the reader choose.
GdsReadResult read(const std::string& bytes, LayoutDatabase& db, double lambda = 1.0, const std::string& top = {}) {
  GdsReadOptions o;
  o.topCell = top;
  return readGdsStream(bytes, db, lambda, GdsLayerMap::defaults(), o);
}

TEST(Gds, EveryLayerAndLabelComesBackAsWritten) {
  LayoutDatabase db;
  for (int l = 1; l <= kLayerCount; ++l) db.addBox(l * 10, -l, l * 10 + 4 + l, 7, l);
  // A box far wider than the rest checks that large coordinates survive.
  db.addBox(-100000, -3, 100000, 3, kMetal);
  db.addLabel(3, 4, "vdd");
  db.addLabel(-7, 9, "a long node name");  // odd and even lengths pad differently
  db.addLabel(0, 0, "x");
  GdsWriteResult w;
  // Written with a 0.125 µm database unit, the same as the lambda used to read back, so
  // coordinates should return unchanged.
  const std::string bytes = gdsStream(db, 0.125, GdsLayerMap::defaults(), GdsWriteOptions{}, w);
  EXPECT_EQ(w.boxes, kLayerCount + 1);
  EXPECT_EQ(w.labels, 3);

  LayoutDatabase back;
  const GdsReadResult r = read(bytes, back, 0.125);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.lossy());
  EXPECT_DOUBLE_EQ(r.dbUnitUm, 0.125);
  EXPECT_DOUBLE_EQ(r.userUnitUm, 1.0);
  EXPECT_EQ(boxesOf(back), boxesOf(db));
  std::set<std::tuple<int, int, std::string>> a, b;
  for (int i = 1; i <= db.labelCount(); ++i) a.insert({db.label(i).x, db.label(i).y, db.label(i).text});
  for (int i = 1; i <= back.labelCount(); ++i) b.insert({back.label(i).x, back.label(i).y, back.label(i).text});
  EXPECT_EQ(a, b);

  // another lambda scales the coordinates: one database unit is 0.125 um, lambda 0.25
  LayoutDatabase half;
  const GdsReadResult h = read(bytes, half, 0.25);
  // With lambda 0.25 each internal unit is two database units, so odd values such as -7 fall
  // between lambdas.
  EXPECT_GT(h.offGrid, 0);  // odd coordinates fall between lambdas
}

TEST(Gds, ReferencesAreFlattenedInEveryOrientation) {
  // leaf: a 2 x 1 box at the origin; expected images under each transformation
  struct Case {
    bool mirror;
    double angle;
    Box expect;
  } cases[] = {
      {false, 0, {kMetal, 100, 100, 102, 101}},   {false, 90, {kMetal, 99, 100, 100, 102}},
      {false, 180, {kMetal, 98, 99, 100, 100}},   {false, 270, {kMetal, 100, 98, 101, 100}},
      {true, 0, {kMetal, 100, 99, 102, 100}},     {true, 90, {kMetal, 100, 100, 101, 102}},
      {true, 180, {kMetal, 98, 100, 100, 101}},   {true, 270, {kMetal, 99, 98, 100, 100}},
      {false, -90, {kMetal, 100, 98, 101, 100}},  {false, 450, {kMetal, 99, 100, 100, 102}},
  };
  // With the leaf at 100,100, 90 degrees maps x,y to -y,x: the box 0..2 by 0..1 becomes x -1..0, y
  // 0..2, then 99..100 by 100..102. A mirror flips y before rotating; -90 and 450 must equal 270
  // and 90.
  for (const Case& c : cases) {
    Stream s;
    s.begin().cell("leaf").box(kMetal, 0, 0, 2, 1).endCell();
    s.cell("top").sref("leaf", 100, 100, c.mirror, c.angle).endCell().end();
    LayoutDatabase db;
    const GdsReadResult r = read(s.o, db);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.topCell, "top");
    EXPECT_EQ(boxesOf(db), std::multiset<Box>{c.expect}) << "mirror " << c.mirror << " angle " << c.angle;
  }

  // an array of a rotated cell inside a mirrored reference
  Stream s;
  s.begin().cell("leaf").box(kPoly, 0, 0, 2, 1).endCell();
  // Pitch: 30 over 3 columns and 20 over 2 rows give 10 each way.
  s.cell("row").aref("leaf", 3, 2, {0, 0, 30, 0, 0, 20}).endCell();
  s.cell("top").sref("row", 0, 0, true, 0).endCell().end();
  LayoutDatabase db;
  const GdsReadResult r = read(s.o, db);
  ASSERT_TRUE(r.ok) << r.message;
  // One reference plus six array elements.
  EXPECT_EQ(r.references, 1 + 6);
  std::multiset<Box> want;
  // The mirror puts each row below the axis: row r's box lies at y -10r-1 to -10r.
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 2; ++row) want.insert({kPoly, 10 * col, -10 * row - 1, 10 * col + 2, -10 * row});
  EXPECT_EQ(boxesOf(db), want);
}

TEST(Gds, PolygonsAndPathsBecomeBoxesOfTheSameArea) {
  Stream s;
  s.begin().cell("top");
  // 30 by 30 is 900, less the 10 by 20 slot: 700.
  s.polygon(kMetal, {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30, 0, 0});  // a U: 700
  s.path(kPoly, 0, 4, {0, 100, 20, 100, 20, 120});   // flush ends, a square corner: 20x4 + 4x18 = 148 ... joined
  s.path(kPoly2, 2, 2, {0, 200, 10, 200});           // half-width ends: 12 x 2
  s.endCell().end();
  LayoutDatabase db;
  const GdsReadResult r = read(s.o, db);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.lossy());
  long long metal = 0, poly2 = 0;
  std::vector<Rect> poly;
  // Metal and the second poly are summed by area; the first poly path is checked by sample points
  // instead.
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    const long long a = static_cast<long long>(b.x2 - b.x1) * (b.y2 - b.y1);
    if (b.layer == kMetal) metal += a;
    if (b.layer == kPoly2) poly2 += a;
    if (b.layer == kPoly) poly.push_back({b.x1, b.y1, b.x2, b.y2});
  }
  EXPECT_EQ(metal, 700);  // boxes of a polygon do not overlap
  EXPECT_EQ(poly2, 24);
  // the path's union: x 0..22 at y 98..102, x 18..22 up to 120
  for (auto [x, y, inside] : std::vector<std::tuple<int, int, bool>>{
           {1, 99, true}, {21, 119, true}, {21, 99, true}, {-1, 99, false}, {17, 110, false}, {23, 101, false}}) {
    // A point is inside a box when x1 <= x < x2 and likewise in y.
    const bool in = std::any_of(poly.begin(), poly.end(), [&](const Rect& b) { return b.x1 <= x && x < b.x2 && b.y1 <= y && y < b.y2; });
    EXPECT_EQ(in, inside) << x << "," << y;
  }
}

TEST(Gds, WhatCannotBePlacedIsCountedAndTheRestRead) {
  Stream s;
  s.begin();
  // a places b and b places a, so following the references would never end.
  s.cell("a").box(kMetal, 0, 0, 1, 1).sref("b", 0, 0).endCell();
  s.cell("b").box(kMetal, 5, 5, 6, 6).sref("a", 10, 0).endCell();  // a cycle
  s.cell("top");
  s.sref("a", 0, 0);
  s.polygon(kMetal, {0, 0, 10, 0, 0, 10, 0, 0});  // a triangle
  s.path(kPoly, 1, 2, {0, 0, 10, 0});              // round ends
  // Magnified, rotated 45 degrees or naming a missing cell: each is counted, and the two boxes
  // expected below show none of them placed anything.
  s.sref("a", 0, 0, false, 0, 2.0);                // magnified
  s.sref("a", 0, 0, false, 45);                    // off the axes
  s.sref("nowhere", 0, 0);
  s.box(99, 0, 0, 5, 5);                           // a layer the map leaves out
  s.endCell().end();
  LayoutDatabase db;
  const GdsReadResult r = read(s.o, db);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.lossy());
  // The triangle and the 45-degree reference.
  EXPECT_EQ(r.nonManhattan, 2);
  EXPECT_EQ(r.roundPaths, 1);
  EXPECT_EQ(r.magnified, 1);
  EXPECT_EQ(r.undefinedReferences, 1);
  EXPECT_EQ(r.recursiveReferences, 1);
  EXPECT_EQ(r.unknownLayers, std::vector<std::string>{"99/0"});
  // Only a's box and b's box remain, both reached through the top's first placement of a.
  EXPECT_EQ(boxesOf(db), (std::multiset<Box>{{kMetal, 0, 0, 1, 1}, {kMetal, 5, 5, 6, 6}}));

  // a text with line ends and control bytes stays one line of a layout file
  Stream t;
  t.begin().cell("top").box(kMetal, 0, 0, 4, 4).text("a\r\nREC(0,0,9,9,ME)\tb", 1, 1).endCell().end();
  LayoutDatabase tdb;
  ASSERT_TRUE(read(t.o, tdb).ok);
  ASSERT_EQ(tdb.labelCount(), 1);
  // Carriage return, line feed and tab each become one underscore.
  EXPECT_EQ(tdb.label(1).text, "a__REC(0,0,9,9,ME)_b");
}

TEST(Gds, HostileFilesAreRefusedOrBounded) {
  Stream good;
  good.begin().cell("top").box(kMetal, 0, 0, 4, 4).endCell().end();
  struct Bad {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string zero = good.o;
  // The last record is ENDLIB, four bytes long; its first two bytes are the length.
  zero[zero.size() - 4] = 0;  // ENDLIB's length becomes 0
  zero[zero.size() - 3] = 0;
  std::string odd = good.o;
  // Sets the low length byte to 5, an odd length.
  odd[odd.size() - 3] = 5;
  const Bad bad[] = {
      {"truncated", good.o.substr(0, good.o.size() - 30), "ends inside"},
      {"cut in a header", good.o.substr(0, good.o.size() - 2), "ends inside"},
      {"record length 0", zero, "record length 0"},
      {"odd length", odd, "record length 5"},
      {"empty", "", "not a GDSII"},
      {"text", "HEADER 600\n", "not a GDSII"},
      {"no ENDLIB", good.o.substr(0, good.o.size() - 4), "before its ENDLIB"},
  };
  for (const Bad& b : bad) {
    LayoutDatabase db;
    const GdsReadResult r = read(b.bytes, db);
    EXPECT_FALSE(r.ok) << b.what;
    EXPECT_NE(r.message.find(b.message), std::string::npos) << b.what << ": " << r.message;
    // A refused file must leave the database empty.
    EXPECT_EQ(db.boxCount(), 0) << b.what;
  }

  // every prefix of a real stream is refused without reading past its end,
  // from memory and from a file alike
  quill::testing::TempDir dir;
  // Every prefix from 0 bytes to all but the last, so every cut point inside every record is
  // tried.
  for (std::size_t n = 0; n < good.o.size(); ++n) {
    LayoutDatabase db, fromFile;
    const GdsReadResult m = read(good.o.substr(0, n), db);
    EXPECT_FALSE(m.ok) << n;
    quill::testing::writeBytes(dir.file("cut.gds"), good.o.substr(0, n));
    const GdsReadResult f = readGdsFile(dir.file("cut.gds"), fromFile, 1.0, GdsLayerMap::defaults(), GdsReadOptions{});
    // The file reader must fail with the same message as the memory reader at each cut.
    EXPECT_EQ(f.message, m.message) << n;
  }

  // an array of arrays asks for 32767^4 empty boxes: bounded work
  Stream huge;
  // The leaf's box has zero width, so no boxes are expected; the reader must still flag the size.
  huge.begin().cell("leaf").box(kMetal, 0, 0, 0, 5).endCell();
  huge.cell("mid").aref("leaf", 32767, 32767, {0, 0, 32767, 0, 0, 32767}).endCell();
  huge.cell("top").aref("mid", 32767, 32767, {0, 0, 32767, 0, 0, 32767}).endCell().end();
  LayoutDatabase db;
  const GdsReadResult r = read(huge.o, db);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.tooLarge);
  EXPECT_EQ(db.boxCount(), 0);

  // more boxes than the table holds: it fills, and the count says how many were asked for
  Stream many;
  many.begin().cell("leaf").box(kMetal, 0, 0, 1, 1).endCell();
  // 1000 columns by 400 rows ask for 400000 boxes.
  many.cell("top").aref("leaf", 1000, 400, {0, 0, 2000, 0, 0, 800}).endCell().end();
  LayoutDatabase full;
  const GdsReadResult m = read(many.o, full);
  EXPECT_TRUE(m.tooLarge);
  EXPECT_EQ(m.needed, 400000u);
  EXPECT_EQ(full.boxCount(), kMaxBoxes);

  // a chain of cells deeper than any layout
  Stream deep;
  deep.begin();
  // 3000 cells, each placing the next; the reader counts the chain as recursive instead of
  // following it to the end.
  for (int i = 0; i < 3000; ++i) {
    deep.cell("c" + std::to_string(i)).box(kMetal, 0, 0, 1, 1);
    if (i + 1 < 3000) deep.sref("c" + std::to_string(i + 1), 1, 0);
    deep.endCell();
  }
  deep.end();
  LayoutDatabase d;
  // Read from c0, the head of the chain.
  const GdsReadResult dr = read(deep.o, d, 1.0, "c0");
  EXPECT_TRUE(dr.ok);
  EXPECT_GT(dr.recursiveReferences, 0);
}

TEST(Gds, AFileLargerThanTheReadingWindowReadsAsFromMemory) {
  // 30000 boxes in shapes of every kind: records straddle the window's edges
  Stream s;
  s.begin().cell("leaf").box(kPoly, 0, 0, 3, 1).endCell().cell("top");
  for (int i = 0; i < 30000; ++i) {
    // 300 per row, 10 apart each way; i mod 4 picks the kind of shape.
    const int x = (i % 300) * 10, y = (i / 300) * 10;
    switch (i % 4) {
      case 0: s.box(kMetal, x, y, x + 4, y + 3); break;
      case 1: s.polygon(kMetal2, {x, y, x + 6, y, x + 6, y + 2, x + 2, y + 2, x + 2, y + 6, x, y + 6, x, y}); break;
      case 2: s.path(kPoly2, 0, 2, {x, y, x + 5, y}); break;
      // References alternate the mirror and turn by 0, 90 or 180 degrees.
      default: s.sref("leaf", x, y, i % 8 == 3, 90.0 * (i % 3)); break;
    }
    // i from 0 to 29910 in steps of 997 gives 31 labels.
    if (i % 997 == 0) s.text("n" + std::to_string(i), x, y);
  }
  s.endCell().end();
  // 4 << 18 is 1048576 bytes; the stream must be larger.
  ASSERT_GT(s.o.size(), 4u << 18);
  quill::testing::TempDir dir;
  quill::testing::writeBytes(dir.file("big.gds"), s.o);
  LayoutDatabase a, b;
  const GdsReadResult m = read(s.o, a);
  const GdsReadResult f = readGdsFile(dir.file("big.gds"), b, 1.0, GdsLayerMap::defaults(), GdsReadOptions{});
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_EQ(f.boxes, m.boxes);
  EXPECT_EQ(f.labels, 31);
  EXPECT_EQ(boxesOf(a), boxesOf(b));
  LayoutDatabase c;
  // A missing file is refused.
  EXPECT_FALSE(readGdsFile(dir.file("none.gds"), c, 1.0, GdsLayerMap::defaults(), GdsReadOptions{}).ok);
}

TEST(Gds, TopCellChoiceAndLayerMaps) {
  Stream s;
  s.begin().cell("first").box(kMetal, 0, 0, 1, 1).endCell().cell("second").box(kPoly, 0, 0, 2, 2).endCell().end();
  LayoutDatabase a, b, c;
  GdsReadResult r = read(s.o, a);
  EXPECT_EQ(r.topCells, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(r.topCell, "second");  // the last one written, as writers put the top last
  r = read(s.o, b, 1.0, "first");
  EXPECT_EQ(boxesOf(b), (std::multiset<Box>{{kMetal, 0, 0, 1, 1}}));
  // A named top cell that is absent is refused, with its name in the message.
  r = read(s.o, c, 1.0, "third");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("third"), std::string::npos);

  LayerTable layers;
  GdsLayerMap m;
  std::string error;
  // The map text mixes CRLF, a comment line, a trailing comment and a blank line; the TEXT line
  // sets the text layer and type.
  ASSERT_TRUE(parseGdsMap("# ours\r\nME 16 0\nPO 7 2  # gate poly\nTEXT 16 5\n\n", layers, m, error)) << error;
  EXPECT_EQ(m.layerOf(16, 0), kMetal);
  EXPECT_EQ(m.layerOf(7, 2), kPoly);
  // A pair the map leaves out gives layer 0.
  EXPECT_EQ(m.layerOf(8, 0), 0);
  EXPECT_EQ(m.textLayer, 16);
  EXPECT_EQ(m.textType, 5);
  // the default map's text reads back to the default map
  GdsLayerMap d;
  // Writing the default map as text and parsing it back must give layer l for each pair l/0.
  ASSERT_TRUE(parseGdsMap(gdsMapText(GdsLayerMap::defaults(), layers), layers, d, error)) << error;
  for (int l = 1; l <= kLayerCount; ++l) EXPECT_EQ(d.layerOf(l, 0), l);
  for (const char* bad : {"ZZ 1 0\n", "ME 1\n", "ME -1 0\n", "ME 1 0 7\n", "ME 40000 0\n"}) {
    EXPECT_FALSE(parseGdsMap(bad, layers, m, error)) << bad;
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

}  // namespace
