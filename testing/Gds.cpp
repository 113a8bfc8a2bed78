/*
 * Builds a minimal GDSII stream: one library, one structure and one boundary per box, written as
 * length-prefixed big-endian records by record(). gdsBoxesOf gathers the live boxes of a
 * LayoutDatabase, gdsBytes encodes them, and writeGds saves those bytes to a file.
 */
#include "testing/Gds.h"

#include <cmath>
#include <fstream>
#include <initializer_list>

namespace quill::testing {

namespace {

enum : std::uint8_t {
  kHeader = 0x00, kBgnLib = 0x01, kLibName = 0x02, kUnits = 0x03, kEndLib = 0x04, kBgnStr = 0x05,
  kStrName = 0x06, kEndStr = 0x07, kBoundary = 0x08, kLayer = 0x0D, kDatatype = 0x0E, kXy = 0x10, kEndEl = 0x11
};
enum : std::uint8_t { kNoData = 0, kInt2 = 2, kInt4 = 3, kReal8 = 5, kAscii = 6 };

void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void put32(std::string& s, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((u >> shift) & 0xFF);
}
// The length field covers the 4 header bytes plus the payload.
void record(std::string& s, std::uint8_t type, std::uint8_t data, const std::string& payload = {}) {
  put16(s, static_cast<std::uint16_t>(4 + payload.size()));
  s += static_cast<char>(type);
  s += static_cast<char>(data);
  s += payload;
}
std::string int2s(std::initializer_list<int> values) {
  std::string p;
  for (int v : values) put16(p, static_cast<std::uint16_t>(v));
  return p;
}
// Odd-length text is padded with one NUL to keep records even, e.g. "QUILL" becomes 6 bytes.
std::string ascii(std::string text) {
  if (text.size() % 2) text += '\0';
  return text;
}

}  // namespace

// Base-16 excess-64 real. For 1.0: one division gives m = 1/16 and e = 65, so the mantissa is 2^52
// and the bytes are 41 10 00 00 00 00 00 00. Zero and non-finite values give eight zero bytes.
std::string gdsReal8(double v) {
  std::string out(8, '\0');
  if (v == 0 || !std::isfinite(v)) return out;
  const bool negative = v < 0;
  double m = std::fabs(v);
  int e = 64;
  while (m >= 1) {
    m /= 16;
    ++e;
  }
  while (m < 1.0 / 16) {
    m *= 16;
    --e;
  }
  auto mantissa = static_cast<std::uint64_t>(std::llround(std::ldexp(m, 56)));
  // A value just under 1 that rounds to 2^56 is shifted down one hex digit and the exponent is
  // raised by one.
  if (mantissa >> 56) {  // rounded up to 1.0
    mantissa >>= 4;
    ++e;
  }
  out[0] = static_cast<char>((negative ? 0x80 : 0) | (e & 0x7F));
  for (int i = 1; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((mantissa >> (8 * (7 - i))) & 0xFF);
  return out;
}

std::vector<GdsBox> gdsBoxesOf(const LayoutDatabase& db) {
  std::vector<GdsBox> out;
  // Boxes are indexed from 1; those with state 0 are skipped.
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    if (b.state == 0) continue;
    out.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
  }
  return out;
}

std::string gdsBytes(const std::vector<GdsBox>& boxes, double lambdaMicrons, const std::string& cell) {
  std::string s;
  const std::string stamp = int2s({2026, 1, 1, 0, 0, 0, 2026, 1, 1, 0, 0, 0});
  record(s, kHeader, kInt2, int2s({600}));
  record(s, kBgnLib, kInt2, stamp);
  record(s, kLibName, kAscii, ascii("QUILL"));
  // the user unit is the micrometre; one database unit is one lambda
  record(s, kUnits, kReal8, gdsReal8(lambdaMicrons) + gdsReal8(lambdaMicrons * 1e-6));
  record(s, kBgnStr, kInt2, stamp);
  record(s, kStrName, kAscii, ascii(cell));
  for (const GdsBox& b : boxes) {
    if (b.x1 == b.x2 || b.y1 == b.y2) continue;  // no area, nothing to check
    record(s, kBoundary, kNoData);
    record(s, kLayer, kInt2, int2s({b.layer}));
    record(s, kDatatype, kInt2, int2s({0}));
    std::string xy;
    // The first point is repeated to close the outline, so each XY payload is 40 bytes.
    const std::int32_t pts[5][2] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}, {b.x1, b.y1}};
    for (const auto& p : pts) {
      put32(xy, p[0]);
      put32(xy, p[1]);
    }
    record(s, kXy, kInt4, xy);
    record(s, kEndEl, kNoData);
  }
  record(s, kEndStr, kNoData);
  record(s, kEndLib, kNoData);
  return s;
}

bool writeGds(const std::string& path, const std::vector<GdsBox>& boxes, double lambdaMicrons,
              const std::string& cell) {
  std::ofstream f(path, std::ios::binary);
  f << gdsBytes(boxes, lambdaMicrons, cell);
  // Returns false when the file could not be opened or the write failed.
  return static_cast<bool>(f);
}

}  // namespace quill::testing
