/*
 * Converts between a lambda-based layout database and GDSII stream bytes in both directions.
 * Writing emits the library header, UNITS and a single structure, then each live box as a
 * five-point BOUNDARY stamped from a 64-byte template, then each label as a TEXT, passing the
 * bytes to a sink in chunks of about 64 kB. Reading runs in stages: Reader turns records into
 * per-cell shapes, labels and references in doubled database units; readWith resolves reference
 * names and picks a top cell; count sizes the flattened hierarchy; Placer then walks it, composing
 * transforms and rounding to lambda as it adds boxes and labels. Everything skipped is tallied in
 * the GdsReadResult counters, which every stage shares.
 */
#include "exchange/Gds.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace quill {

namespace {

// GDSII record types, carried in the third byte of every record header.
enum Rec : int {
  kHeader = 0x00, kBgnLib = 0x01, kLibName = 0x02, kUnits = 0x03, kEndLib = 0x04, kBgnStr = 0x05,
  kStrName = 0x06, kEndStr = 0x07, kBoundary = 0x08, kPath = 0x09, kSref = 0x0A, kAref = 0x0B,
  kText = 0x0C, kLayerRec = 0x0D, kDatatype = 0x0E, kWidth = 0x0F, kXy = 0x10, kEndEl = 0x11,
  kSname = 0x12, kColRow = 0x13, kNode = 0x15, kTextType = 0x16, kPresentation = 0x17, kString = 0x19,
  kStrans = 0x1A, kMag = 0x1B, kAngle = 0x1C, kPathType = 0x21, kBox = 0x2D, kBoxType = 0x2E,
  kBgnExtn = 0x30, kEndExtn = 0x31,
};

// ---------------------------------------------------------------- writing

void put16(std::string& o, int v) {
  // Big-endian, high byte first; only the low 16 bits of v are kept.
  o.push_back(static_cast<char>((v >> 8) & 0xFF));
  o.push_back(static_cast<char>(v & 0xFF));
}
// Big-endian two's complement, so negative coordinates round-trip through get32.
void put32(std::string& o, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  o.push_back(static_cast<char>(u >> 24));
  o.push_back(static_cast<char>((u >> 16) & 0xFF));
  o.push_back(static_cast<char>((u >> 8) & 0xFF));
  o.push_back(static_cast<char>(u & 0xFF));
}
// The length field counts these four header bytes too, and put16 keeps only its low 16 bits; every
// caller here passes an even payload, as the format needs.
void head(std::string& o, std::size_t payload, int type, int dataType) {
  put16(o, static_cast<int>(payload + 4));
  o.push_back(static_cast<char>(type));
  o.push_back(static_cast<char>(dataType));
}
void recNone(std::string& o, int type) { head(o, 0, type, 0); }
// Data type 2 is a signed 16-bit integer.
void recShort(std::string& o, int type, int v) {
  head(o, 2, type, 2);
  put16(o, v);
}
void recString(std::string& o, int type, std::string_view s) {
  // ASCII data is padded to an even length with one NUL, e.g. "TOP" has 3 bytes, so n is 4 and a
  // NUL follows.
  const std::size_t n = s.size() + (s.size() % 2);
  head(o, n, type, 6);
  o.append(s);
  if (s.size() % 2) o.push_back('\0');
}

// excess-64, base-16 eight-byte real
void putReal8(std::string& o, double v) {
  // Zero and non-finite values are both written as eight zero bytes. For v = 0.001, the second
  // loop runs twice (0.016, then 0.256), giving m = 0.256 and e = -2, so the exponent byte is 62
  // and 0.256 × 16^-2 = 0.001.
  std::uint64_t bits = 0;
  if (v != 0 && std::isfinite(v)) {
    const bool negative = v < 0;
    double m = std::fabs(v);
    int e = 0;
    // Normalises m into [1/16, 1), so the first hex digit of the 56-bit mantissa is never zero.
    while (m >= 1) {
      m /= 16;
      ++e;
    }
    while (m < 1.0 / 16) {
      m *= 16;
      --e;
    }
    auto mant = static_cast<std::uint64_t>(std::llround(std::ldexp(m, 56)));
    // Rounding m just under 1 can reach 2^56; dropping one hex digit and raising e keeps the same
    // value.
    if (mant >= (std::uint64_t{1} << 56)) {
      mant >>= 4;
      ++e;
    }
    // Sign in bit 63, exponent biased by 64 in the next seven bits, mantissa in the low 56.
    bits = (static_cast<std::uint64_t>(negative) << 63) | (static_cast<std::uint64_t>(e + 64) << 56) | mant;
  }
  for (int i = 7; i >= 0; --i) o.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// BGNLIB and BGNSTR hold two timestamps of six 16-bit fields each, which is 24 bytes; both are
// filled from d.
void dates(std::string& o, int type, const std::array<int, 6>& d) {
  head(o, 24, type, 2);
  for (int k = 0; k < 2; ++k)
    for (int v : d) put16(o, v);
}

// ---------------------------------------------------------------- reading

std::int64_t get16(const unsigned char* p) { return static_cast<std::int16_t>((p[0] << 8) | p[1]); }
// Sign-extends like get16, so coordinates below zero come back negative.
std::int64_t get32(const unsigned char* p) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
                                   (static_cast<std::uint32_t>(p[2]) << 8) | p[3]);
}
// The inverse of putReal8: mantissa × 16^e / 2^56, written as a single ldexp. For example, 1.0 is
// stored as exponent byte 0x41 with mantissa 2^52, and 2^52 × 2^(4−56) = 1.
double getReal8(const unsigned char* p) {
  std::uint64_t mant = 0;
  for (int i = 1; i < 8; ++i) mant = (mant << 8) | p[i];
  const int e = (p[0] & 0x7F) - 64;
  const double v = std::ldexp(static_cast<double>(mant), 4 * e - 56);
  return (p[0] & 0x80) ? -v : v;
}

// coordinates are kept doubled, so half a path width stays whole
struct R2 {
  // Lower-left and upper-right corners of one piece from splitPolygon, in doubled units.
  std::int64_t x1, y1, x2, y2;
};
// in a cell, doubled database units; 20 bytes, as a large cell holds hundreds of thousands
struct Shape {
  std::int32_t layer;  // ours
  // Lower-left then upper-right; addShape has already checked that they fit in 32 bits.
  std::int32_t x1, y1, x2, y2;
};
// Position in doubled units; the text has already been cut to length and cleaned of control bytes.
struct Label {
  std::int64_t x, y;
  std::string text;
};
// One SREF or AREF as it was read; readWith later resolves name to an index in cell.
struct Ref {
  std::string name;
  // -1 until readWith finds a cell of that name; if none exists it stays -1, and Placer counts it
  // as undefined.
  int cell = -1;
  bool reflect = false;
  int quarter = 0;  // counter-clockwise quarter turns
  // offAxis means the angle is not a whole number of quarter turns; magnified means MAG is not 1.
  // Both count and Placer skip these references.
  bool offAxis = false, magnified = false;
  std::int64_t x = 0, y = 0;      // origin (doubled)
  // Both stay 1 for an SREF; for an AREF they come from COLROW.
  int cols = 1, rows = 1;
  std::int64_t cx = 0, cy = 0, rx = 0, ry = 0;  // column and row steps (doubled)
};
// One GDSII structure, holding what the file gives directly; its own boxes are not flattened into
// it.
struct Cell {
  std::string name;
  std::vector<Shape> shapes;
  std::vector<Label> labels;
  std::vector<Ref> refs;
  // Set only when a different cell refers to this one, so a cell that refers only to itself can
  // still be a top cell.
  bool referenced = false;
  // flattened counts, saturating; state 0 unknown, 1 counting, 2 known
  int state = 0;
  // Flattened totals written by count, saturating at kSat; the placement budget and the instance
  // skipping in Placer rely on them.
  std::uint64_t boxes = 0, texts = 0;
};

constexpr std::uint64_t kSat = ~std::uint64_t{0};
// For example, a = kSat − 1 and b = 5 gives kSat rather than wrapping around.
std::uint64_t satAdd(std::uint64_t a, std::uint64_t b) { return a > kSat - b ? kSat : a + b; }
// A zero b gives 0 without dividing by it.
std::uint64_t satMul(std::uint64_t a, std::uint64_t b) { return b && a > kSat / b ? kSat : a * b; }

// x' = a x + b y + tx, y' = c x + d y + ty
struct Xf {
  // The matrix entries are only ever -1, 0 or 1, as refTransform builds them; compose keeps them
  // in that range.
  int a = 1, b = 0, c = 0, d = 1;
  std::int64_t tx = 0, ty = 0;
  void apply(std::int64_t x, std::int64_t y, std::int64_t& ox, std::int64_t& oy) const {
    ox = a * x + b * y + tx;
    oy = c * x + d * y + ty;
  }
  // this after inner
  Xf compose(const Xf& in) const {
    // This is the matrix product this·in, and the new translation is this applied to in's
    // translation. For example, this shifting by (10,0) after in's offset (0,5) gives (10,5).
    Xf r;
    r.a = a * in.a + b * in.c;
    r.b = a * in.b + b * in.d;
    r.c = c * in.a + d * in.c;
    r.d = c * in.b + d * in.d;
    apply(in.tx, in.ty, r.tx, r.ty);
    return r;
  }
};

// Each row of cs is (a, b, c, d) for 0 to 3 counter-clockwise quarter turns. Reflection negates y
// before the rotation, which flips the signs of b and d. With quarter = 1 and reflect set, (x, y)
// maps to (y, x).
Xf refTransform(const Ref& r, std::int64_t x, std::int64_t y) {
  // reflection about x first, then the rotation, then the placement
  static const int cs[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
  // element stores quarter in 0..3 already; the mask keeps the index in range anyway.
  const int* m = cs[r.quarter & 3];
  Xf t;
  const int s = r.reflect ? -1 : 1;
  t.a = m[0];
  t.b = m[1] * s;
  t.c = m[2];
  t.d = m[3] * s;
  t.tx = x;
  t.ty = y;
  return t;
}

constexpr std::int64_t kCoordLimit = std::int64_t{1} << 29;  // lambda; differences fit in 32 bits

// a closed Manhattan polygon as boxes (even-odd inside); false when an edge is off the axes
bool splitPolygon(const std::vector<std::pair<std::int64_t, std::int64_t>>& pts, std::vector<R2>& out) {
  // A closing point that repeats the first is dropped, so n counts distinct vertices.
  std::size_t n = pts.size();
  if (n >= 2 && pts.front() == pts.back()) --n;
  // Fewer than three vertices enclose no area: nothing is added, and the result still counts as
  // Manhattan.
  if (n < 3) return true;
  struct Edge {
    std::int64_t x, ylo, yhi;
  };
  std::vector<Edge> edges;
  std::vector<std::int64_t> ys;
  // Zero-length edges pass the axis test. Only vertical edges are kept, because the sweep only
  // counts crossings of horizontal lines.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = pts[i];
    const auto& q = pts[(i + 1) % n];
    if (p.first != q.first && p.second != q.second) return false;
    if (p.first == q.first && p.second != q.second)
      edges.push_back({p.first, std::min(p.second, q.second), std::max(p.second, q.second)});
    ys.push_back(p.second);
  }
  // the common case: a rectangle
  if (n == 4 && edges.size() == 2) {
    // Four vertices with two vertical edges form a rectangle, so its bounding box is the answer;
    // e.g. (0,0),(0,4),(6,4),(6,0) gives {0,0,6,4}.
    std::int64_t x1 = pts[0].first, x2 = x1, y1 = pts[0].second, y2 = y1;
    for (std::size_t i = 0; i < 4; ++i) {
      x1 = std::min(x1, pts[i].first);
      x2 = std::max(x2, pts[i].first);
      y1 = std::min(y1, pts[i].second);
      y2 = std::max(y2, pts[i].second);
    }
    out.push_back({x1, y1, x2, y2});
    return true;
  }
  // The distinct vertex heights bound horizontal slabs that contain no vertex inside them.
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Sorting by lower end lets edges join the active set in the same order the sweep rises.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ylo < b.ylo; });
  std::vector<Edge> active;
  std::vector<std::int64_t> xs;
  std::size_t next = 0;
  struct Open {
    std::int64_t x1, x2, y1;
  };
  std::vector<Open> open, still;
  // Works slab by slab. For the L shape (0,0),(4,0),(4,2),(2,2),(2,6),(0,6): slab 0–2 has span
  // 0–4, and slab 2–6 has span 0–2. The span 0–4 does not continue, so it closes as {0,0,4,2}, and
  // the end emits {0,2,2,6}.
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const std::int64_t y = ys[i], y2 = ys[i + 1];
    // Edges ending at or below the slab's bottom no longer cross it.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge& e) { return e.yhi <= y; }), active.end());
    while (next < edges.size() && edges[next].ylo <= y) active.push_back(edges[next++]);
    xs.clear();
    // Only edges that span the whole slab count. Pairing sorted xs gives the inside spans by the
    // even-odd rule.
    for (const Edge& e : active)
      if (e.ylo <= y && e.yhi >= y2) xs.push_back(e.x);
    std::sort(xs.begin(), xs.end());
    still.clear();
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
      if (xs[k] < xs[k + 1]) spans.push_back({xs[k], xs[k + 1]});
    // a span the slab below had too grows upwards
    for (const auto& s : spans) {
      // A span that exactly matches a rectangle open from the slab below extends it; any other
      // span opens a new rectangle at y.
      auto it = std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.x1 == s.first && o.x2 == s.second; });
      if (it != open.end()) {
        still.push_back(*it);
        open.erase(it);
      } else {
        still.push_back({s.first, s.second, y});
      }
    }
    // Rectangles that no span continued are closed at this slab's bottom.
    for (const Open& o : open) out.push_back({o.x1, o.y1, o.x2, y});
    open.swap(still);
  }
  // Whatever is still open is closed at the highest vertex.
  if (!ys.empty())
    for (const Open& o : open) out.push_back({o.x1, o.y1, o.x2, ys.back()});
  return true;
}

class Reader {
 public:
  // bytes: the whole stream, or (with more) the first of it; more fills a
  // buffer with the next bytes and returns how many (0 at the end)
  Reader(std::string_view bytes, const GdsLayerMap& map, GdsReadResult& res,
         std::function<std::size_t(char*, std::size_t)> more = {}, std::size_t total = 0)
      : b_(bytes), map_(map), res_(res), more_(std::move(more)), total_(more_ ? total : bytes.size()) {}
  // Reads records up to ENDLIB into cells; on failure it returns false with res_.message set.
  bool parse();
  // In file order; each Ref's cell refers to an index here.
  std::vector<Cell> cells;
  // The first cell with a given name wins; later duplicates stay in cells but cannot be reached by
  // name.
  std::unordered_map<std::string, int> byName;

 private:
  // Loads the next record into type_, dt_, data_ and len_, moving the window when it has to.
  bool record();
  // Reads the records of one element through ENDEL, then turns them into shapes, a label or a
  // reference.
  bool element(int kind);
  // Consumes a rectangle BOUNDARY directly from the bytes, or returns false with nothing consumed.
  bool quickRectangle();
  // a shape in doubled units; beyond 32 bits it lies far outside any layout
  void addShape(Cell& c, int layer, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    constexpr std::int64_t lo = INT32_MIN, hi = INT32_MAX;
    // Callers always pass x1 ≤ x2 and y1 ≤ y2, so only the low corner is checked against the
    // minimum and the high corner against the maximum.
    if (x1 < lo || y1 < lo || x2 > hi || y2 > hi) {
      ++res_.outOfRange;
      return;
    }
    c.shapes.push_back({layer, static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1), static_cast<std::int32_t>(x2),
                        static_cast<std::int32_t>(y2)});
  }
  // Holds splitPolygon output and is reused across elements to keep its capacity.
  std::vector<R2> pieces_;
  // The offset base_ + at_ is where the failing record starts in the whole file, even while
  // streaming. Returning false lets callers write return fail(...).
  bool fail(const std::string& why) {
    std::ostringstream s;
    s << why << " (record at byte " << base_ + at_ << ")";
    res_.message = s.str();
    return false;
  }
  // Each "layer/datatype" pair appears once, found by a linear search of the list.
  void unknownLayer(int layer, int datatype) {
    const std::string k = std::to_string(layer) + "/" + std::to_string(datatype);
    if (std::find(res_.unknownLayers.begin(), res_.unknownLayers.end(), k) == res_.unknownLayers.end())
      res_.unknownLayers.push_back(k);
  }

  // our layer for a GDS pair, through a table of the pairs seen
  int ours(int layer, int datatype) {
    // datatype 0 of the low layers, the usual case, through a table
    if (datatype == 0 && layer >= 0 && layer < static_cast<int>(direct_.size())) {
      // Datatype 0 on layers 0–1023 is cached here; -1 means the pair has not been looked up yet.
      std::int8_t& d = direct_[static_cast<std::size_t>(layer)];
      if (d < 0) d = static_cast<std::int8_t>(map_.layerOf(layer, 0));
      return d;
    }
    // Other pairs are keyed on 16 bits each. lastKey_ answers runs of the same pair without
    // touching the hash map.
    const auto key = (static_cast<std::uint32_t>(layer & 0xFFFF) << 16) | static_cast<std::uint32_t>(datatype & 0xFFFF);
    if (key == lastKey_) return lastLayer_;
    auto it = layerCache_.find(key);
    // A miss stores whatever layerOf returns, 0 included, so unmapped pairs are also looked up
    // only once.
    const int l = it != layerCache_.end() ? it->second : (layerCache_[key] = map_.layerOf(layer, datatype));
    lastKey_ = key;
    lastLayer_ = l;
    return l;
  }
  // Either the caller's whole input or a view over buf_ while streaming.
  std::string_view b_;
  const GdsLayerMap& map_;
  GdsReadResult& res_;
  std::unordered_map<std::uint32_t, int> layerCache_;
  std::array<std::int8_t, 1024> direct_ = [] {
    std::array<std::int8_t, 1024> a{};
    a.fill(-1);
    return a;
  }();
  std::uint32_t lastKey_ = ~0u;
  int lastLayer_ = 0;
  // one element's records, kept between elements
  std::vector<std::pair<std::int64_t, std::int64_t>> xy_;
  std::string str_, sname_;
  // pos_ is the next unread byte in the window; at_ is where the current record starts, used in
  // messages.
  std::size_t pos_ = 0, at_ = 0;
  // streaming: the window b_ over buf_ starts at byte base_ of the file
  std::function<std::size_t(char*, std::size_t)> more_;
  // total_ is only a size hint for reserving shapes; base_ is the file offset of b_[0].
  std::size_t total_ = 0, base_ = 0;
  std::vector<char> buf_;
  // Set once more_ returns 0; no read is tried after that.
  bool ended_ = false;
  // at least n bytes from pos_ in the window, unless the file ends first
  bool ensure(std::size_t n) {
    if (b_.size() - pos_ >= n) return true;
    if (!more_ || ended_) return false;
    // a window that stays in the processor's cache; records are at most 64 kB
    constexpr std::size_t kWindow = 1 << 18;
    // The unread tail moves to the front of the buffer, so a record split across refills stays in
    // one piece.
    const std::size_t keep = b_.size() - pos_;
    // The first refill allocates 256 kB and copies the tail, which may still lie in the caller's
    // bytes; later refills shift it within buf_.
    if (buf_.size() < kWindow) {
      std::vector<char> bigger(kWindow);
      std::copy(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.end(), bigger.begin());
      buf_.swap(bigger);
    } else {
      std::memmove(buf_.data(), b_.data() + pos_, keep);
    }
    // base_ grows by the bytes consumed, so base_ + pos_ stays the file offset; at_ is rebased to
    // match.
    base_ += pos_;
    at_ -= std::min(at_, pos_);
    std::size_t have = keep;
    // Keeps reading until the buffer is full or the source ends, so short reads are fine.
    while (have < buf_.size()) {
      const std::size_t got = more_(buf_.data() + have, buf_.size() - have);
      if (got == 0) {
        ended_ = true;
        break;
      }
      have += got;
    }
    b_ = std::string_view(buf_.data(), have);
    pos_ = 0;
    // A record of at most 65534 bytes always fits the 262144-byte window, so this fails only at
    // the end of the file.
    return have >= n;
  }
  // the present record
  int type_ = -1, dt_ = 0;
  // Points into the window and stays valid only until the next ensure moves it.
  const unsigned char* data_ = nullptr;
  std::size_t len_ = 0;
};

bool Reader::record() {
  at_ = pos_;
  // No bytes left means a clean end without ENDLIB; otherwise a header was cut short.
  if (!ensure(4)) {
    at_ = pos_;
    if (pos_ == b_.size()) return fail("the file ends before its ENDLIB record");
    return fail("the file ends inside a record");
  }
  // ensure may have moved the window, so the position and p are taken again after each call.
  at_ = pos_;
  auto* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
  const std::size_t n = (static_cast<std::size_t>(p[0]) << 8) | p[1];
  // The length includes the four header bytes and must be even; e.g. a length of 6 leaves len_ =
  // 2.
  if (n < 4 || n % 2) return fail("record length " + std::to_string(n) + " is not a record's");
  if (!ensure(n)) return fail("the file ends inside a record of " + std::to_string(n) + " bytes");
  at_ = pos_;
  p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
  type_ = p[2];
  dt_ = p[3];
  data_ = p + 4;
  len_ = n - 4;
  pos_ += n;
  return true;
}

// Drops only the trailing NUL padding; NULs inside the string stay.
std::string text(const unsigned char* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

bool Reader::parse() {
  // The first record must be HEADER before anything else is trusted.
  if (!record() || type_ != kHeader) {
    res_.message = "not a GDSII stream file (no HEADER record at its start)";
    return false;
  }
  bool units = false;
  // Index of the open structure, or -1 between ENDSTR and the next BGNSTR.
  int cell = -1;
  for (;;) {
    if (!record()) return false;
    switch (type_) {
      case kUnits:
        if (len_ < 16) return fail("UNITS record too short");
        // The second real is the database unit in metres; the first is user units per database
        // unit. For example, 0.001 and 1e-9 give dbUnitUm 0.001 and userUnitUm 1.
        res_.userUnitUm = 0;
        res_.dbUnitUm = getReal8(data_ + 8) * 1e6;
        if (getReal8(data_) > 0) res_.userUnitUm = res_.dbUnitUm / getReal8(data_);
        if (!(res_.dbUnitUm > 0) || !std::isfinite(res_.dbUnitUm)) return fail("the database unit is not a length");
        units = true;
        break;
      case kBgnStr:
        cells.emplace_back();
        cell = static_cast<int>(cells.size()) - 1;
        // Only the first cell reserves room, guessing one shape per 64 bytes of file, capped at
        // kMaxBoxes.
        if (cell == 0) cells[0].shapes.reserve(std::min<std::size_t>(total_ / 64, kMaxBoxes));
        break;
      case kStrName:
        if (cell < 0) return fail("STRNAME outside a cell");
        cells[static_cast<std::size_t>(cell)].name = text(data_, len_);
        // try_emplace keeps the first index when names repeat.
        byName.try_emplace(cells[static_cast<std::size_t>(cell)].name, cell);
        break;
      case kEndStr:
        cell = -1;
        break;
      case kBoundary:
        // These are the same conditions element checks, so a misplaced BOUNDARY still reaches the
        // errors below. A non-matching rectangle has consumed nothing and falls through.
        if (cell >= 0 && units && quickRectangle()) break;
        [[fallthrough]];
      case kPath:
      case kSref:
      case kAref:
      case kText:
      case kBox:
      case kNode:
        if (cell < 0) return fail("an element outside a cell");
        if (!units) return fail("an element before the UNITS record");
        if (!element(type_)) return false;
        break;
      case kEndLib:
        if (!units) return fail("no UNITS record");
        return true;
      // Records outside elements are ignored here; those inside elements are read by element.
      default:
        break;  // library attributes, fonts, properties
    }
  }
}

// BOUNDARY, LAYER, DATATYPE, a five-point XY and ENDEL exactly as most
// writers lay out a rectangle: read straight from the bytes. Anything else
// goes the general way.
bool Reader::quickRectangle() {
  // LAYER and DATATYPE of 6 bytes each, XY of 44 bytes (five points) and ENDEL of 4: headers at
  // offsets 0, 6, 12 and 56, 60 bytes in all.
  static const unsigned char kLayerHead[4] = {0, 6, kLayerRec, 2}, kTypeHead[4] = {0, 6, kDatatype, 2},
                             kXyHead[4] = {0, 44, kXy, 3}, kEnd[4] = {0, 4, kEndEl, 0};
  // With fewer than 60 bytes left, the general path decides.
  if (!ensure(60)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
  if (std::memcmp(p, kLayerHead, 4) || std::memcmp(p + 6, kTypeHead, 4) || std::memcmp(p + 12, kXyHead, 4) ||
      std::memcmp(p + 56, kEnd, 4))
    return false;
  std::int64_t x[5], y[5];
  for (int k = 0; k < 5; ++k) {
    // Doubled at once so the cell stores the same units element would produce.
    x[k] = 2 * get32(p + 16 + 8 * k);
    y[k] = 2 * get32(p + 20 + 8 * k);
  }
  if (x[4] != x[0] || y[4] != y[0]) return false;
  // a means the first edge is vertical; b means it is horizontal. Either way, points 0 and 2 are
  // opposite corners.
  const bool a = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
  const bool b = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
  if (!a && !b) return false;
  // Consumed only after every check has passed; p is still valid because no ensure has run since.
  pos_ += 60;
  const int layer = ours(static_cast<int>(get16(p + 4)), static_cast<int>(get16(p + 10)));
  // Layer 0 means the pair is unmapped: the rectangle is consumed and only the pair is recorded.
  if (!layer) {
    unknownLayer(static_cast<int>(get16(p + 4)), static_cast<int>(get16(p + 10)));
    return true;
  }
  addShape(cells.back(), layer, std::min(x[0], x[2]), std::min(y[0], y[2]), std::max(x[0], x[2]), std::max(y[0], y[2]));
  return true;
}

bool Reader::element(int kind) {
  // parse calls this only while a cell is open, and that cell is always the last one created.
  Cell& c = cells.back();
  int layer = 0, datatype = 0, pathType = 0, colsRows[2] = {0, 0};
  std::int64_t width = 0, bgnExtn = 0, endExtn = 0;
  // Member buffers keep their capacity from one element to the next.
  auto& xy = xy_;
  std::string& str = str_;
  std::string& sname = sname_;
  xy.clear();
  str.clear();
  sname.clear();
  int strans = 0;
  double mag = 1, angle = 0;
  // A record too short for its value marks the element; it is still read up to ENDEL and then
  // dropped.
  bool malformed = false;
  for (;;) {
    if (!record()) return false;
    if (type_ == kEndEl) break;
    // Hitting a structure or library boundary before ENDEL ends the whole read.
    if (type_ == kEndStr || type_ == kEndLib || type_ == kBgnStr) return fail("an element without ENDEL");
    const bool has2 = len_ >= 2, has4 = len_ >= 4, has8 = len_ >= 8;
    switch (type_) {
      case kLayerRec: if (has2) layer = static_cast<int>(get16(data_)); else malformed = true; break;
      case kDatatype:
      case kTextType:
      case kBoxType: if (has2) datatype = static_cast<int>(get16(data_)); else malformed = true; break;
      case kPathType: if (has2) pathType = static_cast<int>(get16(data_)); else malformed = true; break;
      case kWidth: if (has4) width = get32(data_); else malformed = true; break;
      case kBgnExtn: if (has4) bgnExtn = get32(data_); else malformed = true; break;
      case kEndExtn: if (has4) endExtn = get32(data_); else malformed = true; break;
      // Bit 15 of STRANS is reflection about the x axis.
      case kStrans: if (has2) strans = static_cast<int>(get16(data_)) & 0xFFFF; else malformed = true; break;
      case kMag: if (has8) mag = getReal8(data_); else malformed = true; break;
      case kAngle: if (has8) angle = getReal8(data_); else malformed = true; break;
      case kColRow:
        if (has4) {
          colsRows[0] = static_cast<int>(get16(data_));
          colsRows[1] = static_cast<int>(get16(data_ + 2));
        } else {
          malformed = true;
        }
        break;
      case kSname: sname.assign(reinterpret_cast<const char*>(data_), len_); while (!sname.empty() && sname.back() == '\0') sname.pop_back(); break;
      case kString: str.assign(reinterpret_cast<const char*>(data_), len_); while (!str.empty() && str.back() == '\0') str.pop_back(); break;
      case kXy:
        xy.clear();
        // A later XY replaces an earlier one; trailing bytes short of a whole point are ignored.
        for (std::size_t k = 0; k + 8 <= len_; k += 8) xy.push_back({2 * get32(data_ + k), 2 * get32(data_ + k + 4)});
        break;
      default: break;
    }
  }
  // Counted and skipped before any check for the element's kind.
  if (malformed) {
    ++res_.malformed;
    return true;
  }
  switch (kind) {
    case kNode: return true;
    case kBoundary:
    case kBox: {
      // BOUNDARY and BOX share the layer lookup and the rectangle shortcut.
      const int ours = this->ours(layer, datatype);
      if (!ours) {
        unknownLayer(layer, datatype);
        return true;
      }
      // Fewer than four points cannot close an area.
      if (xy.size() < 4) {
        ++res_.degenerate;
        return true;
      }
      // the common case: a closed rectangle, corners in either turning order
      if (xy.size() == 5 && xy[4] == xy[0] &&
          ((xy[0].first == xy[1].first && xy[1].second == xy[2].second && xy[2].first == xy[3].first &&
            xy[3].second == xy[0].second) ||
           (xy[0].second == xy[1].second && xy[1].first == xy[2].first && xy[2].second == xy[3].second &&
            xy[3].first == xy[0].first))) {
        addShape(c, ours, std::min(xy[0].first, xy[2].first), std::min(xy[0].second, xy[2].second),
                 std::max(xy[0].first, xy[2].first), std::max(xy[0].second, xy[2].second));
        return true;
      }
      // A BOX that is not a closed rectangle becomes the bounding box of its points.
      if (kind == kBox) {
        std::int64_t x1 = xy[0].first, x2 = x1, y1 = xy[0].second, y2 = y1;
        for (auto [x, y] : xy) {
          x1 = std::min(x1, x);
          x2 = std::max(x2, x);
          y1 = std::min(y1, y);
          y2 = std::max(y2, y);
        }
        addShape(c, ours, x1, y1, x2, y2);
      } else {
        // splitPolygon returns false before adding anything, so a non-Manhattan boundary adds no
        // pieces and is only counted.
        pieces_.clear();
        if (!splitPolygon(xy, pieces_)) ++res_.nonManhattan;
        for (const R2& r : pieces_) addShape(c, ours, r.x1, r.y1, r.x2, r.y2);
      }
      return true;
    }
    case kPath: {
      const int ours = this->ours(layer, datatype);
      if (!ours) {
        unknownLayer(layer, datatype);
        return true;
      }
      // Path type 1 (round ends) is counted and not converted.
      if (pathType == 1) {
        ++res_.roundPaths;
        return true;
      }
      // Since coordinates are doubled, the full width equals half the width in doubled units; e.g.
      // width 3 gives h = 3, which is 1.5 database units each side.
      const std::int64_t h = std::llabs(width);  // half the width, doubled
      if (h == 0 || xy.size() < 2) {
        ++res_.degenerate;
        return true;
      }
      // Type 2 extends both ends by half the width, type 4 by its BGNEXTN/ENDEXTN values doubled,
      // and any other type ends flush.
      const std::int64_t start = pathType == 2 ? h : pathType == 4 ? 2 * bgnExtn : 0;
      const std::int64_t end = pathType == 2 ? h : pathType == 4 ? 2 * endExtn : 0;
      // A single diagonal segment drops the whole path.
      for (std::size_t k = 0; k + 1 < xy.size(); ++k)
        if (xy[k].first != xy[k + 1].first && xy[k].second != xy[k + 1].second) {
          ++res_.nonManhattan;
          return true;
        }
      const std::size_t first = c.shapes.size();
      for (std::size_t k = 0; k + 1 < xy.size(); ++k) {
        auto [x1, y1] = xy[k];
        auto [x2, y2] = xy[k + 1];
        if (x1 == x2 && y1 == y2) continue;
        // a joint gets half the width, so corners are square
        const std::int64_t e1 = k == 0 ? start : h, e2 = k + 2 == xy.size() ? end : h;
        if (y1 == y2) {
          const bool right = x2 > x1;
          const std::int64_t a = right ? x1 - e1 : x1 + e1, b = right ? x2 + e2 : x2 - e2;
          addShape(c, ours, std::min(a, b), y1 - h, std::max(a, b), y1 + h);
        } else {
          const bool up = y2 > y1;
          const std::int64_t a = up ? y1 - e1 : y1 + e1, b = up ? y2 + e2 : y2 - e2;
          addShape(c, ours, x1 - h, std::min(a, b), x1 + h, std::max(a, b));
        }
      }
      // Every segment had zero length.
      if (c.shapes.size() == first) ++res_.degenerate;
      return true;
    }
    case kText: {
      if (xy.empty()) {
        ++res_.degenerate;
        return true;
      }
      // a label is one line of the layout file: control bytes would break it
      std::string t = str.substr(0, 255);
      for (char& ch : t)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '_';
      c.labels.push_back({xy[0].first, xy[0].second, std::move(t)});
      return true;
    }
    case kSref:
    case kAref: {
      Ref r;
      r.name = sname;
      r.reflect = strans & 0x8000;
      // The angle is in degrees. 270 gives quarter 3, and −90 gives qr = −1, which ((−1 % 4) + 4)
      // % 4 maps to 3.
      const double q = angle / 90.0;
      const double qr = std::round(q);
      // The 1e9 bound keeps the conversion to long long in range.
      if (!std::isfinite(q) || std::fabs(q) > 1e9 || std::fabs(q - qr) > 1e-9) r.offAxis = true;
      else r.quarter = static_cast<int>(((static_cast<long long>(qr) % 4) + 4) % 4);
      // Written as a negated ≤ so that a NaN magnification also counts as magnified.
      if (!(std::fabs(mag - 1.0) <= 1e-12)) r.magnified = true;
      // An AREF needs an origin, a point cols steps along the columns and a point rows steps along
      // the rows.
      if (xy.empty() || (kind == kAref && xy.size() < 3)) {
        ++res_.malformed;
        return true;
      }
      r.x = xy[0].first;
      r.y = xy[0].second;
      if (kind == kAref) {
        r.cols = colsRows[0];
        r.rows = colsRows[1];
        if (r.cols <= 0 || r.rows <= 0) {
          ++res_.degenerate;
          return true;
        }
        // the steps in the parent's coordinates, whole in doubled units or rounded
        auto step = [](std::int64_t d, int n) {
          return static_cast<std::int64_t>(std::llround(static_cast<double>(d) / n));
        };
        r.cx = step(xy[1].first - r.x, r.cols);
        r.cy = step(xy[1].second - r.y, r.cols);
        r.rx = step(xy[2].first - r.x, r.rows);
        r.ry = step(xy[2].second - r.y, r.rows);
      }
      c.refs.push_back(std::move(r));
      return true;
    }
    default: return true;
  }
}

// Depth bound shared by count and Placer::place.
constexpr int kMaxDepth = 1000;  // deeper hierarchies are hostile files, not layouts

// the flattened counts of cell i, saturating; cycles and what lies too deep count nothing
void count(std::vector<Cell>& cells, int i, int depth) {
  // State 1 marks a cell on the recursion stack, so a reference back into it adds nothing and
  // cycles end.
  Cell& c = cells[static_cast<std::size_t>(i)];
  // Past kMaxDepth a cell is left in state 0 with its totals at zero.
  if (c.state || depth > kMaxDepth) return;
  c.state = 1;
  std::uint64_t boxes = c.shapes.size(), texts = c.labels.size();
  for (const Ref& r : c.refs) {
    // These are the same references Placer skips, so the totals match what can actually be placed.
    if (r.cell < 0 || r.offAxis || r.magnified) continue;
    Cell& d = cells[static_cast<std::size_t>(r.cell)];
    if (d.state == 1) continue;
    count(cells, r.cell, depth + 1);
    // Every instance of an array adds the child's totals, so cols × rows multiplies them.
    const std::uint64_t n = satMul(static_cast<std::uint64_t>(r.cols), static_cast<std::uint64_t>(r.rows));
    boxes = satAdd(boxes, satMul(d.boxes, n));
    texts = satAdd(texts, satMul(d.texts, n));
  }
  c.boxes = boxes;
  c.texts = texts;
  c.state = 2;
}

class Placer {
 public:
  // Placement starts from the top cell with an identity Xf; readWith sets factor to lambda per
  // doubled database unit.
  Placer(std::vector<Cell>& cells, LayoutDatabase& db, double factor, GdsReadResult& res)
      : cells_(cells), db_(db), f_(factor), res_(res), onPath_(cells.size(), 0) {
    // doubled units per lambda, when whole
    const double k = 1.0 / factor;
    // k is doubled units per lambda. For a 0.001 µm unit and a 0.128 µm lambda, factor is 1/256,
    // so k_ = 256 and shift_ = 8; with a 0.05 µm lambda, k_ = 100 and shift_ stays −1.
    if (std::isfinite(k) && k >= 1 && k < 1e9 && std::fabs(k - std::round(k)) < 1e-9 * k)
      k_ = static_cast<std::int64_t>(std::llround(k));
    // shift_ is set only when k_ is a power of two below 2^40.
    for (int b = 0; b < 40; ++b)
      if (k_ == (std::int64_t{1} << b)) shift_ = b;
  }
  void place(int cell, const Xf& t, int depth);
  // Set when the database refuses a box or the work budget runs out; nothing more is placed after
  // that.
  bool full = false;
  std::uint64_t dropped = 0;  // texts past a full label table

 private:
  // Converts one doubled coordinate by shifting or dividing exactly when possible, otherwise by
  // multiplying and rounding. off is set when rounding moves the value by more than 1e-6 lambda,
  // and false means the result is beyond kCoordLimit.
  bool lambda(std::int64_t v2, std::int64_t& out, bool& off) {
    if (shift_ >= 0 && (v2 & ((std::int64_t{1} << shift_) - 1)) == 0) {
      out = v2 >> shift_;
      if (out < -kCoordLimit || out > kCoordLimit) return false;
      return true;
    }
    if (k_ > 0 && v2 % k_ == 0) {
      out = v2 / k_;
      if (out < -kCoordLimit || out > kCoordLimit) return false;
      return true;
    }
    const double v = static_cast<double>(v2) * f_;
    const double r = std::round(v);
    if (std::fabs(v - r) > 1e-6) off = true;
    if (!(std::fabs(r) <= static_cast<double>(kCoordLimit))) return false;
    out = static_cast<std::int64_t>(r);
    return true;
  }
  std::vector<Cell>& cells_;
  LayoutDatabase& db_;
  double f_;
  std::int64_t k_ = 0;
  int shift_ = -1;  // k_ as a power of two
  GdsReadResult& res_;
  // Flags for the cells on the current placement path.
  std::vector<char> onPath_;
  bool labelsFull_ = false;
  // shapes and instances visited: a file of empty arrays could ask for billions
  std::uint64_t work_ = 0;
  // Each shape and each instance costs one unit, up to 5,000,000 in all.
  bool spend() {
    if (++work_ <= 5'000'000) return true;
    full = true;
    res_.tooLarge = true;
    return false;
  }
};

void Placer::place(int ci, const Xf& t, int depth) {
  Cell& c = cells_[static_cast<std::size_t>(ci)];
  // Stops at once when full, even partway through a cell.
  for (const Shape& s : c.shapes) {
    if (full || !spend()) return;
    std::int64_t ax, ay, bx, by;
    t.apply(s.x1, s.y1, ax, ay);
    t.apply(s.x2, s.y2, bx, by);
    std::int64_t x1, y1, x2, y2;
    bool off = false;
    // Rotation or reflection can swap corners, so they are sorted again.
    const std::int64_t lx = std::min(ax, bx), ly = std::min(ay, by), hx = std::max(ax, bx), hy = std::max(ay, by);
    // the usual case: every corner on the lambda grid, a power of two apart
    if (shift_ >= 0 && ((lx | ly | hx | hy) & ((std::int64_t{1} << shift_) - 1)) == 0) {
      x1 = lx >> shift_;
      y1 = ly >> shift_;
      x2 = hx >> shift_;
      y2 = hy >> shift_;
      if (x1 < -kCoordLimit || y1 < -kCoordLimit || x2 > kCoordLimit || y2 > kCoordLimit) {
        ++res_.outOfRange;
        continue;
      }
    } else if (!lambda(std::min(ax, bx), x1, off) || !lambda(std::min(ay, by), y1, off) || !lambda(std::max(ax, bx), x2, off) ||
        !lambda(std::max(ay, by), y2, off)) {
      ++res_.outOfRange;
      continue;
    }
    if (off) ++res_.offGrid;
    // A box that rounding collapses to zero width or height is dropped.
    if (x1 == x2 || y1 == y2) {
      ++res_.degenerate;
      continue;
    }
    // addBox returns 0 when the database is full; that ends all placement.
    if (db_.addBox(static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1), static_cast<std::int32_t>(x2),
                   static_cast<std::int32_t>(y2), s.layer) == 0) {
      full = true;
      res_.tooLarge = true;
      return;
    }
    ++res_.boxes;
    ++res_.perLayer[static_cast<std::size_t>(s.layer)];
  }
  for (const Label& l : c.labels) {
    // Once the label table is full, every later label only adds to dropped.
    if (labelsFull_) {
      ++dropped;
      continue;
    }
    std::int64_t px, py, x, y;
    t.apply(l.x, l.y, px, py);
    bool off = false;
    if (!lambda(px, x, off) || !lambda(py, y, off)) {
      ++res_.outOfRange;
      continue;
    }
    if (off) ++res_.offGrid;
    // Only a full table is treated as the end of labels; any other failure skips just this one
    // label.
    if (db_.addLabel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), l.text) != 0) {
      ++res_.labels;
    } else if (db_.lastError == kErrTableFull) {
      labelsFull_ = true;
      ++dropped;
    }
  }
  // At this depth, this cell's references are counted rather than followed.
  if (depth >= kMaxDepth) {
    res_.recursiveReferences += static_cast<std::int64_t>(c.refs.size());
    return;
  }
  // Set before the references are walked and cleared after, so a cell can be placed many times but
  // never inside itself.
  onPath_[static_cast<std::size_t>(ci)] = 1;
  for (const Ref& r : c.refs) {
    if (full) break;
    if (r.cell < 0) {
      ++res_.undefinedReferences;
      continue;
    }
    if (r.offAxis) {
      ++res_.nonManhattan;
      continue;
    }
    if (r.magnified) {
      ++res_.magnified;
      continue;
    }
    if (onPath_[static_cast<std::size_t>(r.cell)]) {
      ++res_.recursiveReferences;
      continue;
    }
    // count has given the child's flattened totals. If it brings no boxes and its labels cannot
    // land, its instances are skipped, adding texts × cols × rows to dropped when the table is
    // full.
    const Cell& d = cells_[static_cast<std::size_t>(r.cell)];
    // nothing more can land: skip the instances instead of walking them
    if (d.boxes == 0 && (d.texts == 0 || labelsFull_)) {
      if (labelsFull_) dropped = satAdd(dropped, satMul(d.texts, static_cast<std::uint64_t>(r.cols) * static_cast<std::uint64_t>(r.rows)));
      continue;
    }
    for (int row = 0; row < r.rows && !full; ++row)
      for (int col = 0; col < r.cols && !full; ++col) {
        // Each instance costs work, so huge arrays of empty cells stop at the budget.
        if (!spend()) break;
        ++res_.references;
        // The instance origin is the array origin plus col column steps and row row steps; e.g.
        // col 2 with cx = 200 adds 400.
        const Xf inner = refTransform(r, r.x + col * r.cx + row * r.rx, r.y + col * r.cy + row * r.ry);
        // The child's coordinates go through inner first, then through t.
        place(r.cell, t.compose(inner), depth + 1);
      }
  }
  onPath_[static_cast<std::size_t>(ci)] = 0;
}

}  // namespace

// A dot before the last slash belongs to a directory name: "a.b/top" becomes "a.b/top.gds", while
// "chip.lay" becomes "chip.gds".
std::string gdsFileName(const std::string& layout) {
  const auto slash = layout.find_last_of("/\\");
  const auto dot = layout.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return layout + ".gds";
  return layout.substr(0, dot) + ".gds";
}

// Maps our layer i to GDS layer i, datatype 0, for i from 1 to kLayerCount; entry 0 is left as it
// is.
GdsLayerMap GdsLayerMap::defaults() {
  GdsLayerMap m;
  for (int i = 1; i <= kLayerCount; ++i) m.layers[static_cast<std::size_t>(i)] = {true, i, 0};
  return m;
}

// A linear search where the lowest matching layer wins; 0 means unmapped, which Reader treats as
// an unknown layer.
int GdsLayerMap::layerOf(int gdsLayer, int datatype) const {
  for (int i = 1; i <= kLayerCount; ++i) {
    const Entry& e = layers[static_cast<std::size_t>(i)];
    if (e.mapped && e.layer == gdsLayer && e.datatype == datatype) return i;
  }
  return 0;
}

// Writes the format parseGdsMap reads: code, layer, datatype and a '#' comment on each line with
// CRLF endings, with the TEXT line last.
std::string gdsMapText(const GdsLayerMap& map, const LayerTable& layers) {
  std::string s = "# our layer code, GDS layer, GDS datatype\r\n";
  for (int i = 1; i <= kLayerCount; ++i) {
    const auto& e = map.layers[static_cast<std::size_t>(i)];
    if (!e.mapped) continue;
    s += layers[i].code + " " + std::to_string(e.layer) + " " + std::to_string(e.datatype) + "   # " + layers[i].name +
         "\r\n";
  }
  s += "TEXT " + std::to_string(map.textLayer) + " " + std::to_string(map.textType) + "   # labels\r\n";
  return s;
}

// The map is reset first, so layers not listed stay unmapped; on an error, lines read so far stay
// in the map.
bool parseGdsMap(std::string_view text, const LayerTable& layers, GdsLayerMap& map, std::string& error) {
  map = GdsLayerMap{};
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Everything after '#' is a comment, and a blank line is skipped.
    if (auto h = line.find('#'); h != std::string::npos) line.erase(h);
    std::istringstream l(line);
    std::string code;
    if (!(l >> code)) continue;
    long layer = -1, datatype = -1;
    std::string rest;
    // Exactly two numbers in 0..32767 must follow, with nothing after them.
    if (!(l >> layer >> datatype) || (l >> rest) || layer < 0 || layer > 32767 || datatype < 0 || datatype > 32767) {
      error = "line " + std::to_string(number) + ": expected a layer code and two numbers 0..32767";
      return false;
    }
    std::string upper = code;
    // Codes are compared in upper case; TEXT sets the label layer rather than naming one of ours.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper == "TEXT") {
      map.textLayer = static_cast<int>(layer);
      map.textType = static_cast<int>(datatype);
      continue;
    }
    const int ours = layers.findByCode(upper);
    if (!ours) {
      error = "line " + std::to_string(number) + ": \"" + code + "\" is not a layer code";
      return false;
    }
    // A later line for the same layer replaces an earlier one.
    map.layers[static_cast<std::size_t>(ours)] = {true, static_cast<int>(layer), static_cast<int>(datatype)};
  }
  return true;
}

void writeGdsStream(const LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map, const GdsWriteOptions& options,
                    GdsWriteResult& result, const std::function<void(std::string_view)>& sink) {
  // flush(false) sends o only once it holds at least a chunk; flush(true) sends whatever is left.
  constexpr std::size_t kChunk = 1 << 16;
  std::string o;
  o.reserve(kChunk + 1024);
  auto flush = [&](bool always) {
    if (o.size() >= kChunk || (always && !o.empty())) {
      sink(o);
      o.clear();
    }
  };
  recShort(o, kHeader, 600);
  dates(o, kBgnLib, options.date);
  recString(o, kLibName, options.libraryName);
  // the user unit is the micrometre; one database unit is one lambda
  head(o, 16, kUnits, 5);
  // For example, lambdaUm = 0.25 writes 0.25 and 2.5e-7, which Reader reads back as dbUnitUm 0.25
  // and userUnitUm 1.
  putReal8(o, lambdaUm);
  putReal8(o, lambdaUm * 1e-6);
  dates(o, kBgnStr, options.date);
  recString(o, kStrName, options.topCell);
  // every box is the same 64 bytes but for its layer and corners
  std::string tmpl;
  // BOUNDARY 4 + LAYER 6 + DATATYPE 6 + XY 44 + ENDEL 4 = 64 bytes, with the layer value at offset
  // 8, the datatype at 14 and the XY data from 20.
  recNone(tmpl, kBoundary);
  recShort(tmpl, kLayerRec, 0);
  recShort(tmpl, kDatatype, 0);
  head(tmpl, 40, kXy, 3);
  tmpl.append(40, '\0');
  recNone(tmpl, kEndEl);
  auto be16 = [](char* p, int v) {
    p[0] = static_cast<char>((v >> 8) & 0xFF);
    p[1] = static_cast<char>(v & 0xFF);
  };
  auto be32 = [](char* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<char>(u >> 24);
    p[1] = static_cast<char>((u >> 16) & 0xFF);
    p[2] = static_cast<char>((u >> 8) & 0xFF);
    p[3] = static_cast<char>(u & 0xFF);
  };
  // the boxes straight into a block of their own, 64 bytes each
  flush(true);
  // The pending header records in o were sent just above, so the boxes, written into a block of
  // their own, follow them in order.
  const auto block = std::make_unique_for_overwrite<char[]>(kChunk);
  std::size_t used = 0;
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    // A state of 0 marks an empty slot, which is skipped.
    if (b.state == 0) continue;
    // An out-of-range layer uses entry 0, which defaults and parseGdsMap never set.
    const auto& e = map.layers[LayerTable::validIndex(b.layer) ? b.layer : 0];
    if (!e.mapped) {
      ++result.unmapped;
      continue;
    }
    // 65536 / 64 gives exactly 1024 boxes per block.
    if (used + 64 > kChunk) {
      sink(std::string_view(block.get(), used));
      used = 0;
    }
    char* p = block.get() + used;
    used += 64;
    std::memcpy(p, tmpl.data(), 64);
    be16(p + 8, e.layer);
    be16(p + 14, e.datatype);
    // Four corners followed by the first again, which closes the boundary.
    const std::int32_t xs[5] = {b.x1, b.x2, b.x2, b.x1, b.x1}, ys[5] = {b.y1, b.y1, b.y2, b.y2, b.y1};
    for (int k = 0; k < 5; ++k) {
      be32(p + 20 + 8 * k, xs[k]);
      be32(p + 24 + 8 * k, ys[k]);
    }
    ++result.boxes;
    ++result.perLayer[b.layer];
  }
  if (used) sink(std::string_view(block.get(), used));
  // Labels follow all boxes and go through o and flush like the headers.
  for (int i = 1; i <= db.labelCount(); ++i) {
    const LayoutLabel& l = db.label(i);
    if (!l.active || l.text.empty()) continue;
    recNone(o, kText);
    recShort(o, kLayerRec, map.textLayer);
    recShort(o, kTextType, map.textType);
    head(o, 8, kXy, 3);
    put32(o, l.x);
    put32(o, l.y);
    // Text is cut at 512 bytes, then padded to an even length by recString.
    recString(o, kString, std::string_view(l.text).substr(0, 512));
    recNone(o, kEndEl);
    ++result.labels;
    flush(false);
  }
  recNone(o, kEndStr);
  recNone(o, kEndLib);
  flush(true);
}

// Collects every piece the sink receives into one string, reserving 64 bytes per box slot plus
// room for the rest.
std::string gdsStream(const LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map,
                      const GdsWriteOptions& options, GdsWriteResult& result) {
  std::string s;
  s.reserve(static_cast<std::size_t>(db.boxCount()) * 64 + 1024);
  writeGdsStream(db, lambdaUm, map, options, result, [&s](std::string_view piece) { s.append(piece); });
  return s;
}

namespace {
// Declared here so the two public readers above its definition can share it.
GdsReadResult readWith(Reader& rd, GdsReadResult& res, LayoutDatabase& db, double lambdaUm, const GdsReadOptions& options);
}  // namespace

// The whole input is in memory, so the Reader never refills.
GdsReadResult readGdsStream(std::string_view bytes, LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map,
                            const GdsReadOptions& options) {
  GdsReadResult res;
  Reader rd(bytes, map, res);
  return readWith(rd, res, db, lambdaUm, options);
}

GdsReadResult readGdsFile(const std::string& path, LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map,
                          const GdsReadOptions& options) {
  GdsReadResult res;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    res.message = "cannot read \"" + path + "\"";
    return res;
  }
  // The size only guides the first reserve; if seeking fails it stays 0.
  std::size_t total = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long n = std::ftell(f);
    if (n > 0) total = static_cast<std::size_t>(n);
    std::fseek(f, 0, SEEK_SET);
  }
  // The window starts empty and every byte arrives through fread; f must outlive readWith, which
  // is why it is closed only afterwards.
  Reader rd({}, map, res, [f](char* to, std::size_t n) { return std::fread(to, 1, n, f); }, total);
  readWith(rd, res, db, lambdaUm, options);
  std::fclose(f);
  return res;
}

namespace {
// res is the object the Reader already writes into; the returned copy carries all counters and the
// message.
GdsReadResult readWith(Reader& rd, GdsReadResult& res, LayoutDatabase& db, double lambdaUm, const GdsReadOptions& options) {
  if (!(lambdaUm > 0)) {
    res.message = "lambda must be positive";
    return res;
  }
  // parse has already set the message on failure.
  if (!rd.parse()) return res;
  std::vector<Cell>& cells = rd.cells;
  res.cells = static_cast<int>(cells.size());
  // Names resolve to the first cell with that name; a name with no cell leaves cell at -1.
  for (Cell& c : cells)
    for (Ref& r : c.refs) {
      auto it = rd.byName.find(r.name);
      if (it == rd.byName.end()) continue;
      r.cell = it->second;
      // A reference to its own cell does not mark it, so it can still be a top cell.
      if (&cells[static_cast<std::size_t>(r.cell)] != &c) cells[static_cast<std::size_t>(r.cell)].referenced = true;
    }
  // Top cells are those never referenced, leaving out later duplicates of a name.
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (!cells[i].referenced && rd.byName[cells[i].name] == static_cast<int>(i)) res.topCells.push_back(cells[i].name);
  int top = -1;
  if (!options.topCell.empty()) {
    auto it = rd.byName.find(options.topCell);
    if (it == rd.byName.end()) {
      res.message = "the library has no cell named \"" + options.topCell + "\"";
      return res;
    }
    top = it->second;
  } else if (!res.topCells.empty()) {
    top = rd.byName[res.topCells.back()];  // writers put the top cell last
  } else {
    res.message = cells.empty() ? "the library holds no cell" : "every cell is referenced by another: no top cell";
    return res;
  }
  res.topCell = cells[static_cast<std::size_t>(top)].name;
  // The flattened totals feed res.needed and the instance skipping in Placer.
  count(cells, top, 0);
  res.needed = cells[static_cast<std::size_t>(top)].boxes;
  // doubled database units to lambda
  const double factor = res.dbUnitUm / lambdaUm / 2.0;
  Placer placer(cells, db, factor, res);
  {
    // Placement runs within the lifetime of a BulkAdd on db, which ends before the result is
    // summed up.
    LayoutDatabase::BulkAdd bulk(db);
    placer.place(top, Xf{}, 0);
  }
  // Capped at 2^30 so it fits the int field.
  res.labelsDropped = static_cast<int>(std::min<std::uint64_t>(placer.dropped, 1u << 30));
  // Still counts as success when the database filled up; tooLarge and the message report the
  // shortfall.
  res.ok = true;
  std::ostringstream m;
  m << res.boxes << " boxes and " << res.labels << " labels read from cell " << res.topCell;
  if (res.tooLarge) m << "; the layout holds at most " << kMaxBoxes << " boxes, the cell " << res.needed;
  res.message = m.str();
  return res;
}
}  // namespace

}  // namespace quill
