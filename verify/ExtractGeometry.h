// Geometry the extraction works on: a compact copy of the box table, which
// layers conduct and connect, and the box query over it (the core's, each
// box tagged with its layer's bit), in bucket form for real runs and as a
// plain loop for the reference run. Both answer in ascending box position,
// so every sum the extraction makes runs in table order whichever is used.
#pragma once
#include <cstdint>
#include <vector>

#include "core/BoxQuery.h"
#include "core/LayoutDatabase.h"

namespace quill {

struct BoxGeo : Rect {
  std::uint8_t layer = 0;
};

using LayerMask = std::uint32_t;
constexpr LayerMask layerBit(int layer) { return LayerMask{1} << layer; }

// Layers whose boxes carry current and form nodes; option, nitride, aarea
// and the process layers never do. passiv joins the metals it touches but
// never starts a node of its own.
bool conductingLayer(int layer);
bool startsNode(int layer);
bool layersConnect(int a, int b);

// boxes 1..n of the table; entry 0 unused
std::vector<BoxGeo> snapshotBoxes(const LayoutDatabase& db);

// the query over a snapshot, each box tagged with layerBit(layer)
void fillBoxQuery(BoxQuery& q, const std::vector<BoxGeo>& boxes);

}  // namespace quill
