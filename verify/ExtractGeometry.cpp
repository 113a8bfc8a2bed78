/*
 * Builds the layer connection rules and the flat copy of the box table that extraction reads. A
 * symmetric table, built once on first use, says which pairs of layers join into one node.
 * snapshotBoxes copies each box's rectangle and layer into a vector indexed like the database.
 * fillBoxQuery loads that vector into a BoxQuery and tags each box with its layer's bit, so a scan
 * can be limited to a layer mask.
 */
#include "verify/ExtractGeometry.h"

#include <algorithm>
#include <array>

namespace quill {

namespace {

// Indexed [a][b] by layer number, with row and column 0 unused. A layer connects to itself only
// when it conducts. pair sets every other entry in both directions, so the table stays symmetric.
struct ConnectTable {
  std::array<std::array<bool, kLayerCount + 1>, kLayerCount + 1> t{};
  ConnectTable() {
    for (int l = 1; l <= kLayerCount; ++l) t[static_cast<std::size_t>(l)][static_cast<std::size_t>(l)] = conductingLayer(l);
    auto pair = [this](int a, int b) {
      t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = true;
      t[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = true;
    };
    pair(kNwell, kDiffn);
    for (int l : {kDiffp, kDiffn, kPoly, kPoly2, kMetal}) pair(kContact, l);
    for (int g : {kGaten, kGatep})
      for (int l : {kPoly, kPoly2, kContact}) pair(g, l);
    for (int k = 1; k <= 5; ++k) {
      pair(metalLayer(k), viaLayer(k));
      pair(viaLayer(k), metalLayer(k + 1));
    }
    // passiv is paired with metals 2 to 6 only, never with the first metal or with any via.
    for (int k = 2; k <= 6; ++k) pair(kPassiv, metalLayer(k));
  }
};

const ConnectTable& connectTable() {
  // A function-local static: it is built on the first call, and the language makes that first
  // construction thread-safe.
  static const ConnectTable t;
  return t;
}

}  // namespace

bool conductingLayer(int layer) {
  switch (layer) {
    case kNwell: case kDiffp: case kDiffn: case kContact: case kPoly2: case kPoly:
    case kMetal: case kVia: case kMetal2: case kVia2: case kMetal3: case kVia3: case kMetal4:
    case kVia4: case kMetal5: case kVia5: case kMetal6: case kPassiv: case kGatep: case kGaten: case kPwell:
      return true;
    default:
      return false;
  }
}

bool startsNode(int layer) { return layer != kPassiv && conductingLayer(layer); }

bool layersConnect(int a, int b) {
  if (!LayerTable::validIndex(a) || !LayerTable::validIndex(b)) return false;
  return connectTable().t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

std::vector<BoxGeo> snapshotBoxes(const LayoutDatabase& db) {
  std::vector<BoxGeo> g(static_cast<std::size_t>(db.boxCount()) + 1);
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    g[static_cast<std::size_t>(i)] = {rectOf(b), b.layer};
  }
  return g;
}

void fillBoxQuery(BoxQuery& q, const std::vector<BoxGeo>& boxes) {
  // The count is boxes.size() - 1 because entry 0 of a snapshot is unused; each Rect is sliced out
  // of its BoxGeo.
  q.assign(static_cast<int>(boxes.size()) - 1, [&](int i, Rect& r, std::uint32_t& tag) {
    r = boxes[static_cast<std::size_t>(i)];
    tag = layerBit(boxes[static_cast<std::size_t>(i)].layer);
  });
}

}  // namespace quill
