/*
 * Checks the layer table's start values and lookups, then the layout database's start state, node
 * numbering, table limits with their error codes, label rules, compaction, bounding box, observer
 * calls, edge-inclusive area tests and sorting by layer. Each test builds its own database, so no
 * state passes between tests. Boxes, labels and nodes are numbered from 1, except the two supply
 * nodes 0 and 1. The sort test compares the database with referenceSort, a separate run of the
 * same partition passes, because the order of boxes within one layer is also checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/LayoutDatabase.h"

using namespace quill;

TEST(LayerTable, StartValuesAndLookup) {
  LayerTable L;
  EXPECT_EQ(L[kPoly].name, "poly");
  EXPECT_EQ(L[kPoly].code, "PO");
  EXPECT_EQ(L[kSpareLayer].name, "?");
  EXPECT_EQ(L.findByCode("M2"), kMetal2);
  // findByCode returns 0 when no layer carries the code.
  EXPECT_EQ(L.findByCode("m2"), 0);  // codes are case-sensitive
  EXPECT_EQ(L.findByName("metal6"), kMetal6);
  EXPECT_EQ(L[kDiffp].colour, rgb(176, 128, 0));
  EXPECT_EQ(L[kVia4].pattern[0], 0x7F);
  EXPECT_EQ(L[kNwell].thickness, 2.0);
  EXPECT_EQ(L[kPoly2].thickness, 0.0);
  EXPECT_EQ(L[kNitride].height, 5.0);
  EXPECT_EQ(L[kNitride].permittivity, 7.0);
  EXPECT_EQ(L[kPoly].sheetResistance, 100.0);
  EXPECT_EQ(L[kMetal].sheetResistance, 0.01);
  EXPECT_EQ(L[kMetal].cifName, "ii");
  EXPECT_EQ(metalLayer(6), kMetal6);
  EXPECT_EQ(viaLayer(5), kVia5);
}

TEST(LayoutDatabase, StartStateAndNodes) {
  LayoutDatabase db;
  EXPECT_EQ(db.boxCount(), 0);
  // Nodes 0 and 1 exist from the start, so highestNode is 1 and the first added node gets number
  // 2.
  EXPECT_EQ(db.highestNode(), 1);
  EXPECT_EQ(db.node(0).name, "vss");
  EXPECT_EQ(db.node(0).kind, 2);
  EXPECT_EQ(db.node(1).name, "vdd");
  EXPECT_EQ(db.currentLayer, kPoly);
  EXPECT_EQ(db.fileName, "Example.msk");
  EXPECT_EQ(db.undoKind, kUndoNone);
  db.computeBoundingBox();
  // With nothing drawn, the bounding box falls back to a default frame from -15 to 50.
  EXPECT_EQ(db.boundingBox(), (Rect{-15, -15, 50, 50}));
  // An empty name gives "N" followed by the new node's number.
  EXPECT_EQ(db.addNode(""), 2);
  EXPECT_EQ(db.node(2).name, "N2");
  EXPECT_EQ(db.addNode("out"), 3);
  // resetNodes drops the added nodes but keeps the two supplies.
  db.resetNodes();
  EXPECT_EQ(db.highestNode(), 1);
  EXPECT_EQ(db.node(1).name, "vdd");
}

// Each table is filled to its limit, and one more add must fail with that table's code. Boxes and
// labels return 0 and nodes return -1, and the count stays at the limit.
TEST(LayoutDatabase, CapacitiesAreRefusedWithTheirCodes) {
  LayoutDatabase db;
  db.drawImmediately = false;
  for (int i = 0; i < kMaxBoxes; ++i) ASSERT_NE(db.addBox(i, 0, i + 1, 1, kMetal), 0);
  EXPECT_EQ(db.lastError, kOk);
  EXPECT_EQ(db.addBox(0, 0, 1, 1, kMetal), 0);
  EXPECT_EQ(db.lastError, kErrBoxTableFull);
  EXPECT_EQ(db.boxCount(), kMaxBoxes);

  for (int i = 0; i < kMaxLabels; ++i) ASSERT_NE(db.addLabel(i, 0, "a"), 0);
  EXPECT_EQ(db.addLabel(-1, 0, "a"), 0);
  EXPECT_EQ(db.lastError, kErrTableFull);
  for (int i = 0; i < kMaxRlc; ++i) ASSERT_NE(db.addRlc(i, 0, i + 5, 0, 0, "1k", 1), 0);
  EXPECT_EQ(db.addRlc(0, 0, 5, 0, 0, "1k", 1), 0);
  EXPECT_EQ(db.lastError, kErrTableFull);
  // Nodes 0 and 1 already exist, so the loop adds numbers 2 through kMaxNodeIndex before the table
  // is full.
  for (int i = 2; i <= kMaxNodeIndex; ++i) ASSERT_EQ(db.addNode(""), i);
  EXPECT_EQ(db.addNode(""), -1);
  EXPECT_EQ(db.lastError, kErrNodeTableFull);
}

// Empty text and a point held by an active label are both refused with 0, yet lastError stays kOk.
// A refusal here is therefore not an error state.
TEST(LayoutDatabase, LabelsRefuseEmptyTextAndOccupiedPoints) {
  LayoutDatabase db;
  EXPECT_EQ(db.addLabel(1, 2, ""), 0);
  EXPECT_EQ(db.lastError, kOk);
  int a = db.addLabel(1, 2, "in");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(db.addLabel(1, 2, "other"), 0);
  EXPECT_EQ(db.lastError, kOk);
  EXPECT_EQ(db.label(a).kind, kLabelName);
  EXPECT_EQ(db.label(a).level1, 1000);
  EXPECT_FALSE(db.label(a).visibleInSimulation);
  db.label(a).active = 0;
  EXPECT_EQ(db.addLabel(1, 2, "again"), 2);  // a deleted label does not block the point
  int h = db.addLabel(5, 5, "vddh", kLabelHighSupply, 2.5, 3.3);
  EXPECT_EQ(db.label(h).level1, 1320);
  EXPECT_EQ(db.addLabel(9, 9, std::string(200, 'x')), 4);
  // Text longer than 128 characters is cut to 128, and the label is still added.
  EXPECT_EQ(db.label(4).text.size(), 128u);
}

// Copying gives the target the source's kind, parameters and its own copy of the PWL table, while
// the target keeps its text.
TEST(LayoutDatabase, CopyLabelPropertiesMakesAPwlTableForTheTarget) {
  LayoutDatabase db;
  int s = db.addLabel(0, 0, "src");
  int d = db.addLabel(1, 1, "dst");
  db.label(s).kind = kLabelPwl;
  db.label(s).pwl = std::make_unique<PwlTable>();
  db.label(s).pwl->count = 2;
  db.label(s).pwl->time[2] = 4.5;
  db.label(s).param[3] = 7;
  db.copyLabelProperties(s, d);
  ASSERT_TRUE(db.label(d).pwl);
  EXPECT_EQ(db.label(d).pwl->count, 2);
  EXPECT_EQ(db.label(d).pwl->time[2], 4.5);
  EXPECT_EQ(db.label(d).param[3], 7);
  EXPECT_EQ(db.label(d).text, "dst");
  db.label(s).pwl->time[2] = 1;  // tables are not shared
  EXPECT_EQ(db.label(d).pwl->time[2], 4.5);
}

// Boxes marked removed (state 0) and boxes of zero width are both dropped. With x1 = 1..6 and
// holes at slots 2 and 4, box 6 moves into slot 2 and box 5 into slot 4, leaving four boxes.
TEST(LayoutDatabase, CompactionFillsHolesFromTheEndAndDropsEmptyBoxes) {
  LayoutDatabase db;
  for (int i = 1; i <= 6; ++i) db.addBox(i, 0, i + 10, 10, kMetal);
  db.box(2).state = 0;
  db.box(4).x2 = db.box(4).x1;  // zero width
  db.compactBoxes();
  ASSERT_EQ(db.boxCount(), 4);
  // the last live entries fill the earliest holes
  std::vector<int> order;
  for (int i = 1; i <= 4; ++i) order.push_back(db.box(i).x1);
  EXPECT_EQ(order, (std::vector<int>{1, 6, 3, 5}));

  // A database whose only box is removed, and one with no boxes at all, must both compact to zero
  // without error.
  LayoutDatabase one;
  one.addBox(0, 0, 1, 1, kMetal);
  one.box(1).state = 0;
  one.compactBoxes();
  EXPECT_EQ(one.boxCount(), 0);
  LayoutDatabase empty;
  empty.compactBoxes();
  empty.compactAll();
  EXPECT_EQ(empty.boxCount(), 0);
}

// compactAll also removes inactive labels, so "b" moves to slot 1. It resets the nodes to the two
// supplies, sets every box's node back to -1 and clears the extracted flag.
TEST(LayoutDatabase, CompactAllResetsNodesAndExtraction) {
  LayoutDatabase db;
  db.addBox(0, 0, 4, 4, kMetal);
  db.box(1).node = 5;
  db.addNode("n");
  db.extracted = true;
  db.addLabel(0, 0, "a");
  db.addLabel(1, 0, "b");
  db.label(1).active = 0;
  db.compactAll();
  EXPECT_EQ(db.labelCount(), 1);
  EXPECT_EQ(db.label(1).text, "b");
  EXPECT_EQ(db.highestNode(), 1);
  EXPECT_EQ(db.box(1).node, -1);
  EXPECT_FALSE(db.extracted);
}

// A label alone gives a zero-size box at its point, and a symbol's extent reaches beyond its two
// end points. Boxes far from the origin give their own extent without the default frame. Once
// every box is removed, the frame returns.
TEST(LayoutDatabase, BoundingBox) {
  LayoutDatabase db;
  db.addLabel(3, 4, "x");
  db.computeBoundingBox();
  EXPECT_EQ(db.boundingBox(), (Rect{3, 4, 3, 4}));
  LayoutDatabase r;
  r.addRlc(0, 0, 0, 5, kRlcResistor, "1k", 1);
  r.computeBoundingBox();
  EXPECT_EQ(r.boundingBox(), (Rect{0, 0, 40, 10}));
  // boxes far beyond the usual range still give their own extent
  LayoutDatabase far;
  far.addBox(100000, 200000, 100010, 200020, kMetal);
  far.addBox(-2000000000, 5, -1999999990, 6, kMetal);
  far.computeBoundingBox();
  EXPECT_EQ(far.boundingBox(), (Rect{-2000000000, 5, 100010, 200020}));
  far.box(1).state = 0;
  far.box(2).state = 0;
  far.computeBoundingBox();
  EXPECT_EQ(far.boundingBox(), (Rect{-15, -15, 50, 50}));
}

// addBox swaps corners so that x1 <= x2 and y1 <= y2, starts the box on node -1 and widens the
// bounding box at once. Inside a BulkAdd scope, boxAdded is not called for each box; bulkChanged
// fires once when the scope ends, and drawImmediately is true again afterwards.
TEST(LayoutDatabase, AddBoxNormalisesAndWidensWhenDrawing) {
  struct Counter : DatabaseObserver {
    int boxes = 0, bulk = 0;
    void boxAdded(const LayoutDatabase&, int) override { ++boxes; }
    void bulkChanged(const LayoutDatabase&) override { ++bulk; }
  } obs;
  LayoutDatabase db;
  db.setObserver(&obs);
  int p = db.addBox(10, 20, -5, -100, kMetal2);
  EXPECT_EQ(db.box(p).x1, -5);
  EXPECT_EQ(db.box(p).y1, -100);
  EXPECT_EQ(db.box(p).x2, 10);
  EXPECT_EQ(db.box(p).node, -1);
  EXPECT_EQ(db.boundingBox(), (Rect{-15, -100, 50, 50}));
  EXPECT_EQ(obs.boxes, 1);
  {
    LayoutDatabase::BulkAdd bulk(db);
    db.addBox(0, 0, 1000, 1000, kMetal);
    db.addBox(0, 0, 1, 1, kMetal);
  }
  EXPECT_EQ(obs.boxes, 1);
  EXPECT_EQ(obs.bulk, 1);
  EXPECT_TRUE(db.drawImmediately);
}

// Shared edges and corners count as meeting. Boxes 1 and 2 touch only at (10,10), so their overlap
// is that single point.
TEST(LayoutDatabase, AreaTestsIncludeEdges) {
  LayoutDatabase db;
  db.addBox(0, 0, 10, 10, kMetal);
  db.addBox(10, 10, 20, 20, kMetal);
  db.addBox(11, 0, 20, 5, kMetal);
  EXPECT_TRUE(db.boxIntersects(1, 10, 10, 30, 30));
  // An area starting at x = 11 begins one unit past box 1's right edge at 10.
  EXPECT_FALSE(db.boxIntersects(1, 11, 0, 30, 30));
  EXPECT_TRUE(db.boxInside(1, 0, 0, 10, 10));
  EXPECT_FALSE(db.boxInside(1, 1, 0, 10, 10));
  Rect r;
  EXPECT_TRUE(db.overlap(1, 2, r));
  EXPECT_EQ(r, (Rect{10, 10, 10, 10}));
  EXPECT_FALSE(db.overlap(1, 3, r));
  db.box(2).state = 0;
  // A removed box overlaps nothing, even where its coordinates still meet.
  EXPECT_FALSE(db.overlap(1, 2, r));
}

// The order the partition passes leave is observable: check it against a
// plain transcription of the passes, and the layer ranges.
static std::vector<int> referenceSort(std::vector<int> layers, std::vector<int>& first, std::vector<int>& last) {
  // layers[0] is a placeholder, so positions run from 1 to n as in the database.
  int n = static_cast<int>(layers.size()) - 1;
  first.assign(31, 0);
  last.assign(31, -1);
  int a = 1;
  // For each layer i, starting at the first unsettled position a: j moves right past entries <= i,
  // k moves left past entries > i, and a misplaced pair is swapped until j and k meet. last[i]
  // keeps the last position found holding i. A layer with no boxes keeps -1 and leaves a
  // unchanged.
  for (int i = 1; i <= 30; ++i) {
    first[i] = a;
    last[i] = -1;
    int j = a, k = n;
    for (;;) {
      while (j <= n && layers[j] <= i) ++j;
      if (j - 1 >= 1 && layers[j - 1] == i) last[i] = j - 1;
      while (k > j && layers[k] > i) --k;
      if (j < k) std::swap(layers[j], layers[k]);
      else break;
    }
    a = std::max(a, last[i] + 1);
  }
  return layers;
}

// Round 0 sorts an empty database and round 1 a single layer. The other rounds use the odd layers
// 1..23, so the even layers stay empty. Every position must match the reference, and firstOfLayer
// is compared only for layers that have boxes.
TEST(LayoutDatabase, SortByLayerGroupsLayersInThePassOrder) {
  std::mt19937 gen(7);
  for (int round = 0; round < 20; ++round) {
    LayoutDatabase db;
    int n = round == 0 ? 0 : static_cast<int>(gen() % 200) + 1;
    std::vector<int> layers{0};
    for (int i = 0; i < n; ++i) {
      int l = round == 1 ? kMetal : static_cast<int>(gen() % 12) * 2 + 1;  // gaps between layers
      layers.push_back(l);
      db.addBox(i, 0, i + 1, 1, l);
    }
    std::vector<int> first, last;
    std::vector<int> want = referenceSort(layers, first, last);
    db.sortByLayer();
    for (int p = 1; p <= n; ++p) {
      ASSERT_EQ(db.box(p).layer, want[p]) << "round " << round << " position " << p;
      if (p > 1) {
        ASSERT_LE(db.box(p - 1).layer, db.box(p).layer);
      }
    }
    for (int l = 1; l <= 30; ++l) {
      EXPECT_EQ(db.lastOfLayer(l), last[l]) << "layer " << l;
      if (last[l] != -1) {
        EXPECT_EQ(db.firstOfLayer(l), first[l]);
      }
    }
  }
}
