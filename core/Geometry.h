// The one rectangle of the layout and the tests between rectangles. A
// rectangle is closed: [x1, x2] x [y1, y2] in lambda, x1 <= x2 and y1 <= y2
// once normalised. Two rules decide whether two rectangles meet, and each
// test names the one it applies:
// - closed: they share at least one point (an edge or a corner is enough);
//   conductors connect this way.
// - open: their interiors share an area; an overlap of zero width is none.
// Sums and areas are 64-bit, so coordinates near the 32-bit limits never
// overflow.
#pragma once
#include <algorithm>
#include <cstdint>

namespace quill {

struct Rect {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const Rect&) const = default;

  std::int64_t width() const { return std::int64_t{x2} - x1; }
  std::int64_t height() const { return std::int64_t{y2} - y1; }
  std::int64_t area() const { return width() * height(); }
  // no interior: a line or a point
  bool degenerate() const { return x1 >= x2 || y1 >= y2; }
};

// The rectangle of anything that carries x1, y1, x2, y2 (boxes, symbols,
// generated boxes), as stored.
template <class T>
constexpr Rect rectOf(const T& t) {
  return Rect{t.x1, t.y1, t.x2, t.y2};
}
// the same with its corners ordered
template <class T>
constexpr Rect normalisedRectOf(const T& t) {
  return Rect{std::min(t.x1, t.x2), std::min(t.y1, t.y2), std::max(t.x1, t.x2), std::max(t.y1, t.y2)};
}

// closed rule: a shared edge or corner counts
constexpr bool touchesClosed(const Rect& a, const Rect& b) {
  return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}
// open rule: the interiors share an area
constexpr bool overlapsOpen(const Rect& a, const Rect& b) {
  return std::max(a.x1, b.x1) < std::min(a.x2, b.x2) && std::max(a.y1, b.y1) < std::min(a.y2, b.y2);
}
// closed rule: the point lies on or inside the rectangle
constexpr bool containsClosed(const Rect& r, std::int32_t x, std::int32_t y) {
  return r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2;
}
// closed rule: inner lies within outer, edges on edges allowed
constexpr bool insideClosed(const Rect& inner, const Rect& outer) {
  return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}
// the common rectangle; meaningful when touchesClosed holds
constexpr Rect intersection(const Rect& a, const Rect& b) {
  return Rect{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}
// area of the open overlap, 0 when overlapsOpen does not hold
constexpr std::int64_t overlapArea(const Rect& a, const Rect& b) {
  const std::int64_t w = std::int64_t{std::min(a.x2, b.x2)} - std::max(a.x1, b.x1);
  const std::int64_t h = std::int64_t{std::min(a.y2, b.y2)} - std::max(a.y1, b.y1);
  return w > 0 && h > 0 ? w * h : 0;
}
// the smallest rectangle holding both
constexpr Rect boundingUnion(const Rect& a, const Rect& b) {
  return Rect{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// A 64-bit coordinate brought into the 32-bit range (query areas computed
// from a zoomed view may reach beyond it; no box does).
constexpr std::int32_t clampCoordinate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace quill
