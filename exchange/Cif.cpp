/*
 * Converts between the layout database and CIF text. writeCif groups the live boxes by layer,
 * scales lambda coordinates to CIF units, and streams polygons, optional active-area copies of the
 * diffusions, and labels through a SafeFileWriter that is committed at the end. Reading goes
 * through ByteSource into CifParser, which collects shapes, texts and calls for each symbol.
 * importCif then resolves the calls, refuses undefined and recursive ones, checks the flattened
 * size against the box table, and flattens with each call's transform. It also removes the
 * overetch, folds diffusions into active areas and bulk-adds the result. cifLayerNames is used by
 * both directions, so a renamed layer reads back as the layer it was written from.
 */
#include "exchange/Cif.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/Text.h"
#include "core/TextFile.h"

namespace quill {

// ---------------------------------------------------------------- shared

CifLayerNames cifLayerNames(const LayerTable& layers) {
  CifLayerNames n;
  for (int i = 1; i <= kLayerCount; ++i) {
    bool shared = false;
    // Quadratic check over every other layer. When two layers share a CIF name, both get "Q" plus
    // their code, so each layer is written under a distinct name. Index 0 is unused.
    for (int j = 1; j <= kLayerCount && !shared; ++j) shared = j != i && layers[j].cifName == layers[i].cifName;
    n.renamed[static_cast<std::size_t>(i)] = shared;
    n.name[static_cast<std::size_t>(i)] = shared ? "Q" + layers[i].code : layers[i].cifName;
  }
  return n;
}

std::string cifFileName(const std::string& layoutFileName) {
  // Example: "dir/a.msk" gives "dir/a.CIF". For "dir.v/a" the last dot lies before the last slash,
  // so the result is "dir.v/a.CIF".
  const std::size_t slash = layoutFileName.find_last_of('/');
  const std::size_t dot = layoutFileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return layoutFileName + ".CIF";
  return layoutFileName.substr(0, dot) + ".CIF";
}

bool cifScaleFraction(double unitUm, std::int64_t& a, std::int64_t& b) {
  const double r = unitUm * 100.0;  // units of 0.01 µm
  // The negated comparison also rejects NaN.
  if (!(r > 0) || !std::isfinite(r) || r > 1e12) return false;
  // continued fraction: the first convergent that matches closely
  double x = r;
  std::int64_t h0 = 1, h1 = 0, k0 = 0, k1 = 1;  // h/k convergents
  for (int i = 0; i < 40; ++i) {
    const double fl = std::floor(x);
    if (fl > 1e12) return false;
    const auto ai = static_cast<std::int64_t>(fl);
    const std::int64_t h2 = ai * h0 + h1, k2 = ai * k0 + k1;
    // Denominators above 1e9 count as no usable fraction. The same holds after 40 terms without a
    // match.
    if (k2 > 1000000000) return false;
    h1 = h0; h0 = h2; k1 = k0; k0 = k2;
    if (std::fabs(static_cast<double>(h0) / static_cast<double>(k0) - r) <= 1e-9 * r) {
      a = h0;
      b = k0;
      return h0 > 0;
    }
    const double frac = x - fl;
    if (frac <= 0) break;
    x = 1.0 / frac;
  }
  return false;
}

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

void appendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------- writer

CifWriteResult writeCif(const LayoutDatabase& db, const TechnologyRules& tech, const CifWriteOptions& options,
                        StatusMessage& status, const Clock& clock) {
  CifWriteResult res;
  const std::string name = options.fileName.empty() ? cifFileName(db.fileName) : options.fileName;
  res.fileName = name;
  status.write(StatusMessage::Main, "Convert MSK to CIF ...");
  const double unit = options.unitUm;
  // a/b becomes the DS scale, which turns CIF coordinates into hundredths of a micrometre.
  if (!(unit > 0) || !std::isfinite(unit) || !cifScaleFraction(unit, res.dsA, res.dsB)) {
    res.message = "# Error: " + quoted(name) + " scale of the CIF unit not usable...";
    status.write(StatusMessage::Main, res.message);
    return res;
  }
  // k: CIF units per lambda; whole in the usual cases, then exact in integers
  double k = tech.lambda / unit;
  const double kr = std::nearbyint(k);
  // The relative tolerance lets a quotient such as 49.999999999 count as 50. When k is whole,
  // cif() multiplies exactly in integers; otherwise it rounds half to even. Example: k = 2.5 maps
  // 3 to 8 and 1 to 2.
  const bool kWhole = kr >= 1 && std::fabs(k - kr) <= 1e-9 * k;
  if (kWhole) k = kr;
  const auto kInt = static_cast<std::int64_t>(kWhole ? kr : 0);
  auto cif = [&](std::int64_t c) -> std::int64_t {
    return kWhole ? c * kInt : static_cast<std::int64_t>(roundHalfEven(static_cast<double>(c) * k));
  };

  const LayerTable& L = db.layers;
  const CifLayerNames names = cifLayerNames(L);
  std::array<std::int64_t, kLayerCount + 1> grow{};
  // The outward growth of each layer in whole CIF units on every side. The reader subtracts the
  // same length again through its shrink values.
  for (int i = 1; i <= kLayerCount; ++i) grow[static_cast<std::size_t>(i)] =
      static_cast<std::int64_t>(roundHalfEven(L[i].cifNumber / unit));

  // live boxes grouped by layer, in table order (the table itself stays put)
  std::array<std::vector<int>, kLayerCount + 1> byLayer;
  double maxAbs = 0;
  int total = 0;
  for (int p = 1; p <= db.boxCount(); ++p) {
    const LayoutBox& b = db.box(p);
    // Boxes with state 0, no area or an invalid layer are left out of the counts and the output.
    // The order within each layer's list is the table order.
    if (b.state == 0 || b.x1 >= b.x2 || b.y1 >= b.y2 || !LayerTable::validIndex(b.layer)) continue;
    byLayer[b.layer].push_back(p);
    maxAbs = std::max({maxAbs, std::fabs(double(b.x1)), std::fabs(double(b.x2)), std::fabs(double(b.y1)),
                       std::fabs(double(b.y2))});
    ++total;
  }
  for (int i = 1; i <= db.labelCount(); ++i) {
    const LayoutLabel& l = db.label(i);
    if (l.active) maxAbs = std::max({maxAbs, std::fabs(double(l.x)), std::fabs(double(l.y))});
  }
  std::int64_t maxGrow = 0;
  for (auto g : grow) maxGrow = std::max(maxGrow, g < 0 ? -g : g);
  // The largest scaled coordinate plus the largest growth must stay within the integers a double
  // holds exactly, because cif() may compute in doubles.
  if (maxAbs * k + static_cast<double>(maxGrow) > 9007199254740992.0) {  // 2^53
    res.message = "# Error: " + quoted(name) + " coordinates beyond 2^53 CIF units at this scale...";
    status.write(StatusMessage::Main, res.message);
    return res;
  }

  SafeFileWriter w;
  // On an open failure nothing is written, and res.written stays false.
  if (!w.open(name)) {
    res.ioError = w.errorCode();
    res.message = "# Error: " + quoted(name) + " output file open error...";
    status.write(StatusMessage::Main, res.message);
    return res;
  }
  status.write(StatusMessage::Main, "Open " + quoted(name) + " as output CIF file...");

  std::string out;
  out.reserve(1 << 20);
  // Output collects in a string of about 1 MiB and is handed to the writer whenever it grows past
  // that, plus once at the end.
  auto flush = [&] {
    w.write(out);
    out.clear();
  };
  auto line = [&](const std::string& s) {
    out += s;
    out += "\r\n";
  };
  // CIF comments sit in parentheses. Every line ends in CR LF.
  line("( File : " + quoted(name) + ");");
  line("( Conversion from Quillmere 3.0c to CIF);");
  line("( Version " + clock.shortDate() + "," + clock.longTime() + ");");
  line("");
  line("");
  {
    // The whole layout forms symbol 1 with scale a/b. The "9" line names it after topCell, DF
    // closes it, and the single "C 1" at the end places it.
    std::string ds = "DS 1 ";
    appendInt(ds, res.dsA);
    ds += ' ';
    appendInt(ds, res.dsB);
    ds += ';';
    line(ds);
  }
  line("9 " + options.topCell + ";");

  int written = 0;
  std::size_t current = 0;  // entry of res.layers being written
  std::int64_t lastShown = clock.milliseconds();
  // Emits the L command and finds or adds the res.layers entry for that name. Later polygons count
  // into it, so a name that opens several runs (active area then diffusion) has one total. The
  // warning for a renamed layer is added only once.
  auto layerLine = [&](int layer) {
    line("L " + names.name[static_cast<std::size_t>(layer)] + ";");
    const std::string& n = names.name[static_cast<std::size_t>(layer)];
    auto it = std::find_if(res.layers.begin(), res.layers.end(), [&](const auto& e) { return e.first == n; });
    if (it == res.layers.end()) it = res.layers.emplace(res.layers.end(), n, 0);
    current = static_cast<std::size_t>(it - res.layers.begin());
    if (names.renamed[static_cast<std::size_t>(layer)]) {
      std::string warn = "Layer " + L[layer].name + " written as " + n + " (its CIF name " + L[layer].cifName +
                         " is shared)";
      if (std::find(res.warnings.begin(), res.warnings.end(), warn) == res.warnings.end())
        res.warnings.push_back(warn);
    }
  };
  // one polygon under the CIF name of `as`, grown by u CIF units
  auto polygon = [&](const LayoutBox& b, int as, std::int64_t u) {
    const std::int64_t x1 = cif(b.x1) - u, y1 = cif(b.y1) - u, x2 = cif(b.x2) + u, y2 = cif(b.y2) + u;
    out += "P ";
    appendInt(out, x1); out += ','; appendInt(out, y1); out += ' ';
    appendInt(out, x2); out += ','; appendInt(out, y1); out += ' ';
    appendInt(out, x2); out += ','; appendInt(out, y2); out += ' ';
    appendInt(out, x1); out += ','; appendInt(out, y2); out += ";\r\n";
    ++res.perLayer[static_cast<std::size_t>(as)];
    ++res.polygons;
    ++res.layers[current].second;
    ++written;
    if (out.size() > (1u << 20)) flush();
    // Progress is checked on the 1st, 101st, 201st... polygon and shown at most every 15 ms.
    if (written % 100 == 1 && total > 0) {
      const std::int64_t now = clock.milliseconds();
      if (now - lastShown >= 15) {
        lastShown = now;
        const int pct = std::min(static_cast<int>(roundHalfEven(written * 100.0 / total)), 100);
        status.progress(StatusMessage::Main, std::to_string(pct) + "% converted into CIF...");
      }
    }
  };
  auto growOf = [&](const LayoutBox& b, int as) -> std::int64_t {
    // Contacts and vias are grown only when their width equals the standard cut width of rule R401
    // or R601. The reader applies the same test before shrinking.
    if (as == kContact && b.x2 - b.x1 != tech.rule(R401)) return 0;
    if (as == kVia && b.x2 - b.x1 != tech.rule(R601)) return 0;
    return grow[static_cast<std::size_t>(as)];
  };

  for (int layer = 1; layer <= kLayerCount; ++layer) {
    // The diffusions are held back, so the file ends with the active-area copies of every N+ then
    // P+ box, followed by the N+ and P+ boxes themselves in that same order. The reader pairs them
    // up by this order.
    if (layer == kDiffp || layer == kDiffn || byLayer[layer].empty()) continue;
    layerLine(layer);
    for (int p : byLayer[layer]) polygon(db.box(p), layer, growOf(db.box(p), layer));
  }
  const auto& dn = byLayer[kDiffn];
  const auto& dp = byLayer[kDiffp];
  // Each diffusion box is written twice: once as an active-area polygon with the active-area
  // growth, then under its own layer.
  if (options.makeActiveArea && (!dn.empty() || !dp.empty())) {
    layerLine(kAarea);
    for (int p : dn) polygon(db.box(p), kAarea, grow[kAarea]);
    for (int p : dp) polygon(db.box(p), kAarea, grow[kAarea]);
  }
  for (int layer : {kDiffn, kDiffp}) {
    if (byLayer[layer].empty()) continue;
    layerLine(layer);
    for (int p : byLayer[layer]) polygon(db.box(p), layer, grow[static_cast<std::size_t>(layer)]);
  }

  for (int i = 1; i <= db.labelCount(); ++i) {
    const LayoutLabel& l = db.label(i);
    if (!l.active || l.text.empty()) continue;
    std::string text = l.text;
    bool changed = false;
    // A blank or a semicolon would end the label's text or the whole command. Each one becomes
    // '_', and the change is recorded as a warning.
    for (char& c : text)
      if (c == ' ' || c == ';') {
        c = '_';
        changed = true;
      }
    if (changed) {
      res.labelTextChanged = true;
      res.warnings.push_back("Label \"" + l.text + "\" written as " + text);
    }
    // Written as the textLayer prefix, the text, then the x,y position in CIF units. Empty texts
    // are skipped.
    out += options.textLayer;
    out += ' ';
    out += text;
    out += ' ';
    appendInt(out, cif(l.x));
    out += ',';
    appendInt(out, cif(l.y));
    out += ";\r\n";
    ++res.labels;
  }
  line("DF;");
  line("C 1;");
  line("E");
  flush();

  // Nothing counts as written until commit succeeds. A failed commit keeps written false and
  // records the writer's error code.
  if (!w.commit()) {
    res.ioError = w.errorCode();
    res.message = "Error closing file " + quoted(name) + "...";
  } else {
    res.written = true;
    res.message = "Conversion into CIF file completed. Output file is " + quoted(name) + ".";
  }
  status.write(StatusMessage::Main, res.message);
  return res;
}

// ---------------------------------------------------------------- preview

CifPreview previewCif(const std::string& path, bool unixLines, StatusMessage& status) {
  // Reads the file in 64 KiB chunks. It keeps the first 200 lines, each cut to
  // LineReader::kMaxLine, and counts every line that starts with "DS". Without unixLines, CR, LF
  // and CR LF each end one line, and pendingCr carries a CR across chunk boundaries.
  CifPreview pv;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    pv.message = "# Error: " + quoted(path) + " input file open error...";
    status.write(StatusMessage::Main, pv.message);
    return pv;
  }
  pv.opened = true;
  status.write(StatusMessage::Main, "Open " + quoted(path) + " as input CIF file...");
  std::string cur;
  bool atStart = true, inLine = false;
  char first = 0;
  auto endLine = [&] {
    if (pv.lines.size() < 200) pv.lines.push_back(cur);
    cur.clear();
    atStart = true;
    inLine = false;
  };
  std::vector<char> buf(1 << 16);
  std::size_t n;
  bool pendingCr = false;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (!unixLines && pendingCr) {
        pendingCr = false;
        if (c == '\n') continue;  // CR LF is one line end
      }
      const bool end = c == '\n' || (!unixLines && c == '\r');
      if (end) {
        endLine();
        if (c == '\r') pendingCr = true;
        continue;
      }
      inLine = true;
      if (atStart) {
        first = c;
        atStart = false;
      } else if (cur.size() == 1 && first == 'D' && c == 'S') {
        ++pv.dsCount;
      }
      if (pv.lines.size() < 200 && cur.size() < LineReader::kMaxLine) cur += c;
      else if (cur.size() < 2) cur += c;
    }
  }
  // A last line without a line end is still kept.
  if (inLine) endLine();
  std::fclose(f);
  pv.message = "End reading " + quoted(path);
  status.write(StatusMessage::Main, pv.message);
  return pv;
}

// ---------------------------------------------------------------- reader

namespace {

// Bytes of a file through a fixed buffer, or of text in memory.
class ByteSource {
 public:
  // In text mode f_ stays null, so refill fails and the input ends at the text's length.
  explicit ByteSource(std::string_view text) : data_(text.data()), len_(text.size()) {}
  // len_ starts at 0, so the first peek triggers a refill from the file.
  explicit ByteSource(std::FILE* f) : f_(f), buf_(1 << 16) {}
  // Returns the byte as 0..255, or -1 at the end. advance() may only follow a peek that returned a
  // byte.
  int peek() {
    if (pos_ < len_) return static_cast<unsigned char>(data_[pos_]);
    return refill() ? static_cast<unsigned char>(data_[pos_]) : -1;
  }
  void advance() { ++pos_; }
  int get() {
    const int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }

 private:
  bool refill() {
    if (!f_) return false;
    const std::size_t n = std::fread(buf_.data(), 1, buf_.size(), f_);
    if (n == 0) {
      // The file is dropped at its end, so later peeks return -1 without calling fread again.
      f_ = nullptr;
      return false;
    }
    data_ = buf_.data();
    len_ = n;
    pos_ = 0;
    return true;
  }
  std::FILE* f_ = nullptr;
  std::vector<char> buf_;
  const char* data_ = nullptr;
  std::size_t len_ = 0, pos_ = 0;
};

struct Shape {
  double x1, y1, x2, y2;  // in the symbol's own units
  // Example: -1 stands for unknown_[0].
  int layer;              // 1..30, or -(index into the unknown list + 1)
};
struct Text {
  std::string text;
  double x, y;
};
// x' = m11 x + m12 y + tx, y' = m21 x + m22 y + ty
struct Matrix {
  int m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  double tx = 0, ty = 0;
  // this followed by o
  Matrix then(const Matrix& o) const {
    Matrix r;
    r.m11 = o.m11 * m11 + o.m12 * m21;
    r.m12 = o.m11 * m12 + o.m12 * m22;
    r.m21 = o.m21 * m11 + o.m22 * m21;
    r.m22 = o.m21 * m12 + o.m22 * m22;
    r.tx = o.m11 * tx + o.m12 * ty + o.tx;
    r.ty = o.m21 * tx + o.m22 * ty + o.ty;
    return r;
  }
};
struct Call {
  std::int64_t id;
  Matrix m;  // translation in the caller's own units
  // Index into the symbol list. importCif sets it and the refused flag.
  int callee = -1;
  bool refused = false;
};
struct Symbol {
  std::int64_t id = 0;
  // The DS a/b, which multiplies the symbol's own coordinates.
  double scale = 1;
  std::vector<Shape> shapes;
  std::vector<Text> texts;
  std::vector<Call> calls;
  bool hadCalls = false;  // refused ones included
  bool called = false;
};

constexpr std::uint64_t kSat = std::numeric_limits<std::uint64_t>::max();
// Saturates at the maximum, so flattened counts of a deep hierarchy cap there rather than wrap.
std::uint64_t satAdd(std::uint64_t a, std::uint64_t b) { return a > kSat - b ? kSat : a + b; }

class CifParser {
 public:
  CifParser(ByteSource& src, const LayerTable& layers, const CifReadOptions& options, StatusMessage& status,
            const Clock& clock, CifReadResult& res)
      : src_(src), layers_(layers), names_(cifLayerNames(layers)), opt_(options), status_(status), clock_(clock),
        res_(res) {
    // Entry 0 is the top level: shapes outside any DS go there, and its id stays 0.
    syms_.emplace_back();  // the top level
    lastShown_ = clock_.milliseconds();
  }

  void parse();
  std::vector<Symbol>& symbols() { return syms_; }
  const std::vector<std::string>& unknown() const { return unknown_; }
  std::vector<std::string> scaleErrors;

 private:
  enum class Num { Ok, Overflow, Stop };
  bool isBlank(int c) const {
    // Every character other than a digit, a sign, an uppercase letter, ';' or a parenthesis
    // separates tokens, including lowercase letters and commas. The end (-1) is not blank.
    return !(c < 0 || (c >= '0' && c <= '9') || c == '-' || c == '+' || (c >= 'A' && c <= 'Z') || c == ';' ||
             c == '(' || c == ')');
  }
  void skipComment();
  void skipToSemicolon();
  // skips blanks (and comments) inside a command; returns the next character
  int skipBlanks();
  Num readInt(std::int64_t& v, bool stopAtLetter);
  void element();
  void layerCommand();
  void boxCommand();
  void polygonCommand();
  void wireCommand();
  void callCommand();
  void defineCommand();
  void labelCommand();
  void addShape(double x1, double y1, double x2, double y2);
  void polygonToShapes(const std::vector<std::pair<std::int64_t, std::int64_t>>& pts);
  // reads numbers up to ';'; false (after skipping) when one did not fit
  bool readList(std::vector<std::int64_t>& v, bool& ended);

  ByteSource& src_;
  const LayerTable& layers_;
  CifLayerNames names_;
  const CifReadOptions& opt_;
  StatusMessage& status_;
  const Clock& clock_;
  CifReadResult& res_;
  std::vector<Symbol> syms_;
  std::unordered_map<std::int64_t, int> index_;
  int cur_ = 0;  // symbol being defined (0 the top level)
  int layer_ = kMetal;
  std::vector<std::string> unknown_;
  int wireEnds_ = 1;  // 98: 0 flush, else half the width out
  std::int64_t elements_ = 0;
  std::int64_t lastShown_ = 0;
  std::vector<std::int64_t> nums_;  // reused by every element
  std::vector<std::pair<std::int64_t, std::int64_t>> points_;
};

void CifParser::skipComment() {
  // at "(": comments nest
  int depth = 0;
  for (int c; (c = src_.get()) >= 0;) {
    if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) return;
  }
}

void CifParser::skipToSemicolon() {
  // Consumes the ';' itself. A semicolon inside a comment does not end the command.
  for (int c; (c = src_.peek()) >= 0;) {
    if (c == '(') {
      skipComment();
      continue;
    }
    src_.advance();
    if (c == ';') return;
  }
}

int CifParser::skipBlanks() {
  for (;;) {
    const int c = src_.peek();
    if (c == '(') {
      skipComment();
      continue;
    }
    // A stray ')' is skipped as a blank. The end returns -1 without consuming anything.
    if (c >= 0 && (isBlank(c) || c == ')')) {
      src_.advance();
      continue;
    }
    return c;
  }
}

CifParser::Num CifParser::readInt(std::int64_t& v, bool stopAtLetter) {
  // never past ";": an integer belongs to its command
  bool neg = false;
  for (;;) {
    const int c = skipBlanks();
    if (c < 0 || c == ';') return Num::Stop;
    // Without stopAtLetter, letters before a number are skipped and each one clears the sign. With
    // it, a letter ends the number, so the transforms T, M and R of a call stay readable.
    if (c >= 'A' && c <= 'Z') {
      if (stopAtLetter) return Num::Stop;
      src_.advance();
      neg = false;
      continue;
    }
    if (c == '-') {
      // Each '-' flips the sign, so "--5" reads as 5.
      neg = !neg;
      src_.advance();
      continue;
    }
    if (c == '+') {
      src_.advance();
      continue;
    }
    break;  // a digit
  }
  std::uint64_t u = 0;
  bool over = false;
  for (int c; (c = src_.peek()) >= '0' && c <= '9';) {
    src_.advance();
    // Digits after an overflow are still consumed, so the input stays at the next token.
    if (over) continue;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (u > (std::numeric_limits<std::uint64_t>::max() - d) / 10) over = true;
    else u = u * 10 + d;
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Magnitudes above INT64_MAX fail, so INT64_MIN itself cannot be read.
  if (over || u > kMax) return Num::Overflow;
  v = neg ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
  return Num::Ok;
}

// Reads up to ';' even after a bad number, so the whole command is consumed. ended is false only
// when the input ran out first.
bool CifParser::readList(std::vector<std::int64_t>& v, bool& ended) {
  bool ok = true;
  for (;;) {
    std::int64_t x;
    const Num r = readInt(x, false);
    if (r == Num::Stop) break;
    // beyond 2^53 a double no longer holds every integer
    if (r == Num::Overflow || x > (std::int64_t{1} << 53) || x < -(std::int64_t{1} << 53)) ok = false;
    else v.push_back(x);
  }
  ended = src_.peek() == ';';
  if (ended) src_.advance();
  return ok;
}

void CifParser::parse() {
  for (;;) {
    // Checked before every element, so a stop request ends reading at the next element.
    if (status_.stopRequested()) {
      res_.stopped = true;
      return;
    }
    const int c = src_.peek();
    if (c < 0) return;
    if (c == '(') {
      skipComment();
      continue;
    }
    // 'E' ends the reading without being consumed.
    if (c == 'E') return;
    if (c == 'P' || c == 'B' || c == 'W' || c == 'L' || c == 'C' || c == 'D' || (c >= '0' && c <= '9')) {
      element();
      // Every 4096 elements, progress is shown, at most every 15 ms.
      if ((++elements_ & 4095) == 0) {
        if (status_.stopRequested()) {
          res_.stopped = true;
          return;
        }
        const std::int64_t now = clock_.milliseconds();
        if (now - lastShown_ >= 15) {
          lastShown_ = now;
          status_.progress(StatusMessage::Main, std::to_string(elements_) + " CIF elements read...");
        }
      }
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      skipToSemicolon();  // a command this reader has no use for
      continue;
    }
    // Blanks, lowercase letters, stray ';' and ')' between commands are consumed one at a time.
    src_.advance();
  }
}

void CifParser::element() {
  const int c = src_.get();
  switch (c) {
    case 'L': layerCommand(); return;
    case 'B': boxCommand(); return;
    case 'P': polygonCommand(); return;
    case 'W': wireCommand(); return;
    case 'C': callCommand(); return;
    case 'D': defineCommand(); return;
    default: break;
  }
  // user extensions: 94 label, 98 wire ends, any other skipped
  if (c == '9' && src_.peek() == '4') {
    src_.advance();
    labelCommand();
    return;
  }
  if (c == '9' && src_.peek() == '8') {
    src_.advance();
    std::int64_t n = 1;
    // 98 0 selects flush wire ends. Any other number makes ends extend by half the width, and a
    // missing number keeps the current choice.
    if (readInt(n, false) == Num::Ok) wireEnds_ = n == 0 ? 0 : 1;
    skipToSemicolon();
    return;
  }
  skipToSemicolon();
}

// The name is everything up to ';', trimmed of blanks and commas, and cut to kMaxText.
void CifParser::layerCommand() {
  std::string name;
  for (int c; (c = src_.peek()) >= 0 && c != ';';) {
    src_.advance();
    if (name.size() < kMaxText) name += static_cast<char>(c);
  }
  if (src_.peek() == ';') src_.advance();
  auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ','; };
  while (!name.empty() && blank(name.back())) name.pop_back();
  std::size_t s = 0;
  while (s < name.size() && blank(name[s])) ++s;
  name.erase(0, s);
  // Written names are tried first, so a "Q"-plus-code name maps back to its layer, and each such
  // mapping is noted once. Raw CIF names come next, and a shared raw name resolves to the
  // lowest-numbered layer.
  for (int i = 1; i <= kLayerCount; ++i)
    if (names_.name[static_cast<std::size_t>(i)] == name) {
      layer_ = i;
      if (names_.renamed[static_cast<std::size_t>(i)]) {
        std::string note = name + " " + layers_[i].name;
        if (std::find(res_.renamedLayers.begin(), res_.renamedLayers.end(), note) == res_.renamedLayers.end())
          res_.renamedLayers.push_back(note);
      }
      return;
    }
  for (int i = 1; i <= kLayerCount; ++i)
    if (layers_[i].cifName == name) {
      layer_ = i;
      return;
    }
  // A name matched by neither is kept in unknown_ and encoded as a negative layer, so the same
  // unknown name always maps to the same value.
  auto it = std::find(unknown_.begin(), unknown_.end(), name);
  if (it == unknown_.end()) {
    unknown_.push_back(name);
    it = unknown_.end() - 1;
  }
  layer_ = -static_cast<int>(it - unknown_.begin()) - 1;
}

// Puts the corners in order and drops shapes without width or height. The shape goes to the
// current symbol on the current layer.
void CifParser::addShape(double x1, double y1, double x2, double y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return;
  syms_[static_cast<std::size_t>(cur_)].shapes.push_back({x1, y1, x2, y2, layer_});
}

void CifParser::boxCommand() {
  std::vector<std::int64_t>& v = nums_;
  v.clear();
  bool ended;
  // geometryRead counts every box, polygon and wire command, including those rejected below.
  ++res_.geometryRead;
  if (!readList(v, ended)) {
    ++res_.outOfRange;
    return;
  }
  if (!ended || v.size() < 4) {
    ++res_.malformed;
    return;
  }
  double l = static_cast<double>(v[0]), w = static_cast<double>(v[1]);
  const double cx = static_cast<double>(v[2]), cy = static_cast<double>(v[3]);
  // The whole condition holds exactly when v[5] is nonzero. A direction along x, or no direction
  // at all, keeps the box as given.
  if (v.size() >= 6 && !(v[4] == 0 && v[5] == 0) && v[5] != 0) {
    if (v[4] == 0) {
      std::swap(l, w);  // along the y axis
    } else {
      // a turned box: its bounding box stands in for it
      const double a = static_cast<double>(v[4]), b = static_cast<double>(v[5]);
      // Example: length 4 and width 2 in direction (1,1) give c = s of about 0.707, so hx = hy of
      // about 2.12 around the centre. It counts as four non-Manhattan edges.
      const double n = std::hypot(a, b), c = std::fabs(a / n), s = std::fabs(b / n);
      const double hx = (l * c + w * s) / 2, hy = (l * s + w * c) / 2;
      res_.nonManhattanEdges += 4;
      addShape(cx - hx, cy - hy, cx + hx, cy + hy);
      return;
    }
  }
  addShape(cx - l / 2, cy - w / 2, cx + l / 2, cy + w / 2);
}

void CifParser::polygonCommand() {
  std::vector<std::int64_t>& v = nums_;
  v.clear();
  bool ended;
  ++res_.geometryRead;
  if (!readList(v, ended)) {
    ++res_.outOfRange;
    return;
  }
  if (!ended) {
    ++res_.malformed;
    return;
  }
  auto& pts = points_;
  pts.clear();
  // An odd trailing number is dropped. Fewer than three points add nothing and count as no error.
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) pts.emplace_back(v[i], v[i + 1]);
  if (pts.size() < 3) return;
  polygonToShapes(pts);
}

// Splits a polygon into boxes: every slanted edge becomes a vertical then a
// horizontal edge; a scanline over the distinct y values emits the runs of
// non-zero winding, a run continuing the same run of the band below
// extending that box.
void CifParser::polygonToShapes(const std::vector<std::pair<std::int64_t, std::int64_t>>& pts) {
  const std::size_t n = pts.size();
  std::int64_t slanted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % n];
    if (a.first != b.first && a.second != b.second) ++slanted;
  }
  // Four points with no slanted edge form a rectangle, so points 0 and 2 are opposite corners.
  if (n == 4 && slanted == 0) {  // a rectangle, the usual case
    addShape(double(pts[0].first), double(pts[0].second), double(pts[2].first), double(pts[2].second));
    return;
  }
  // A four-point polygon with a slanted edge is replaced by its bounding box.
  if (n == 4 && slanted > 0) {
    std::int64_t x1 = pts[0].first, x2 = x1, y1 = pts[0].second, y2 = y1;
    for (const auto& p : pts) {
      x1 = std::min(x1, p.first); x2 = std::max(x2, p.first);
      y1 = std::min(y1, p.second); y2 = std::max(y2, p.second);
    }
    res_.nonManhattanEdges += slanted;
    addShape(double(x1), double(y1), double(x2), double(y2));
    return;
  }
  res_.nonManhattanEdges += slanted;
  struct Edge {
    std::int64_t x, ylo, yhi;
    int dir;
  };
  std::vector<Edge> edges;
  edges.reserve(n + static_cast<std::size_t>(slanted));
  // Horizontal edges add nothing to the scan. dir is +1 for an edge going up and -1 for one going
  // down.
  auto vertical = [&](std::int64_t x, std::int64_t ya, std::int64_t yb) {
    if (ya == yb) return;
    edges.push_back({x, std::min(ya, yb), std::max(ya, yb), ya < yb ? 1 : -1});
  };
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % n];
    vertical(a.first, a.second, b.second);  // a slanted edge's vertical part stands at a's x
  }
  if (edges.empty()) return;
  std::vector<std::int64_t> ys;
  ys.reserve(edges.size() * 2);
  for (const auto& e : edges) {
    ys.push_back(e.ylo);
    ys.push_back(e.yhi);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Edges enter the active set in order of their lower end, and they leave once the band starts at
  // or above their upper end.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ylo < b.ylo; });
  std::vector<Edge> active;
  struct Run {
    std::int64_t x1, x2;
    std::size_t shape;
  };
  std::vector<Run> prev, now;
  auto& shapes = syms_[static_cast<std::size_t>(cur_)].shapes;
  std::size_t next = 0;
  // Example: the L shape (0,0) (4,0) (4,2) (2,2) (2,4) (0,4) has vertical edges at x=4 over 0..2,
  // x=2 over 2..4 and x=0 over 0..4. The band 0..2 yields the run 0..4 and the band 2..4 the run
  // 0..2, so it gives two boxes.
  for (std::size_t bi = 0; bi + 1 < ys.size(); ++bi) {
    const std::int64_t y = ys[bi], y2 = ys[bi + 1];
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge& e) { return e.yhi <= y; }),
                 active.end());
    while (next < edges.size() && edges[next].ylo <= y) active.push_back(edges[next++]);
    std::sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
    now.clear();
    int wind = 0;
    std::int64_t start = 0;
    std::size_t pi = 0;
    for (const Edge& e : active) {
      const int before = wind;
      wind += e.dir;
      if (before == 0 && wind != 0) start = e.x;
      else if (before != 0 && wind == 0 && e.x > start) {
        while (pi < prev.size() && prev[pi].x1 < start) ++pi;
        // A run with the same ends as one in the band below stretches that box upward instead of
        // adding a new one.
        if (pi < prev.size() && prev[pi].x1 == start && prev[pi].x2 == e.x) {
          shapes[prev[pi].shape].y2 = double(y2);
          now.push_back({start, e.x, prev[pi].shape});
        } else {
          shapes.push_back({double(start), double(y), double(e.x), double(y2), layer_});
          now.push_back({start, e.x, shapes.size() - 1});
        }
      }
    }
    std::swap(prev, now);
  }
}

void CifParser::wireCommand() {
  std::vector<std::int64_t> v;
  bool ended;
  ++res_.geometryRead;
  if (!readList(v, ended)) {
    ++res_.outOfRange;
    return;
  }
  if (!ended || v.empty()) {
    ++res_.malformed;
    return;
  }
  // W takes the width, then the points. An odd trailing number is dropped.
  const double half = static_cast<double>(v[0]) / 2;
  const std::size_t n = (v.size() - 1) / 2;
  auto px = [&](std::size_t i) { return static_cast<double>(v[1 + 2 * i]); };
  auto py = [&](std::size_t i) { return static_cast<double>(v[2 + 2 * i]); };
  // Inner joints always extend by half the width so that corners are filled. The two outer ends
  // extend only when 98 did not select flush ends.
  const double endOut = wireEnds_ == 0 ? 0 : half;
  // A single point gives a square of the width, and nothing with flush ends.
  if (n == 1) {
    if (endOut > 0) addShape(px(0) - half, py(0) - half, px(0) + half, py(0) + half);
    return;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double ea = i == 0 ? endOut : half, eb = i + 2 == n ? endOut : half;
    const double ax = px(i), ay = py(i), bx = px(i + 1), by = py(i + 1);
    if (ay == by && ax != bx) {
      // Example: width 2 from (0,0) to (10,0), with extended ends, gives x -1..11 and y -1..1.
      const double lo = std::min(ax, bx) - (ax < bx ? ea : eb), hi = std::max(ax, bx) + (ax < bx ? eb : ea);
      addShape(lo, ay - half, hi, ay + half);
    } else if (ax == bx && ay != by) {
      const double lo = std::min(ay, by) - (ay < by ? ea : eb), hi = std::max(ay, by) + (ay < by ? eb : ea);
      addShape(ax - half, lo, ax + half, hi);
    } else if (ax != bx) {
      ++res_.ignoredWireSegments;
    }
  }
}

void CifParser::callCommand() {
  ++res_.calls;
  // hadCalls is set even when the call is later rejected, so a top level holding only calls still
  // counts as having content.
  syms_[static_cast<std::size_t>(cur_)].hadCalls = true;
  std::int64_t id = 0;
  if (readInt(id, true) != Num::Ok) {
    ++res_.malformed;
    skipToSemicolon();
    return;
  }
  Call call{id, {}, -1, false};
  bool bad = false;
  std::string reason;
  // Transforms apply in the order written: each new one acts after those before it.
  for (;;) {
    const int c = skipBlanks();
    if (c < 0) {
      ++res_.malformed;
      return;
    }
    if (c == ';') {
      src_.advance();
      break;
    }
    src_.advance();
    Matrix op;
    if (c == 'T') {
      std::int64_t x = 0, y = 0;
      const Num a = readInt(x, true);
      const Num b = a == Num::Ok ? readInt(y, true) : a;
      if (a == Num::Overflow || b == Num::Overflow) {
        bad = true;
        reason = "range";
      } else if (a != Num::Ok || b != Num::Ok) {
        bad = true;
        reason = "malformed";
      }
      op.tx = double(x);
      op.ty = double(y);
    } else if (c == 'M') {
      const int d = skipBlanks();
      // MX negates x and MY negates y. Any other letter makes the call malformed.
      if (d == 'X') op.m11 = -1;
      else if (d == 'Y') op.m22 = -1;
      else {
        bad = true;
        reason = "malformed";
        continue;
      }
      src_.advance();
    } else if (c == 'R') {
      std::int64_t a = 0, b = 0;
      const Num ra = readInt(a, true);
      const Num rb = ra == Num::Ok ? readInt(b, true) : ra;
      // Only the four axis directions are accepted. R 1 0 is no turn, R -1 0 a half turn, R 0 1 a
      // quarter turn counterclockwise ((1,0) goes to (0,1)), and R 0 -1 the opposite. Any other
      // direction refuses the call with the reason "rotation".
      if (ra != Num::Ok || rb != Num::Ok || (a != 0 && b != 0) || (a == 0 && b == 0)) {
        if (!bad) reason = "rotation";
        bad = true;
      } else if (a > 0) {
      } else if (a < 0) {
        op.m11 = -1; op.m22 = -1;
      } else if (b > 0) {
        op.m11 = 0; op.m12 = -1; op.m21 = 1; op.m22 = 0;
      } else {
        op.m11 = 0; op.m12 = 1; op.m21 = -1; op.m22 = 0;
      }
    } else {
      // Unknown letters are skipped, and so are the characters that follow them, one per pass.
      continue;  // a letter this reader does not know
    }
    call.m = call.m.then(op);
  }
  // Range and malformed problems only raise counters. A refused rotation is listed by cell id.
  if (bad) {
    if (reason == "range") ++res_.outOfRange;
    else if (reason == "malformed") ++res_.malformed;
    else res_.refusedCalls.push_back({id, reason});
    return;
  }
  syms_[static_cast<std::size_t>(cur_)].calls.push_back(call);
}

void CifParser::defineCommand() {
  const int c = src_.peek();
  if (c == 'S') {
    src_.advance();
    std::vector<std::int64_t> v;
    bool ended;
    const bool ok = readList(v, ended);
    // The contents go to a fresh symbol with id INT64_MIN. importCif leaves that id out of its
    // index, so the symbol is never called nor placed.
    if (!ok || v.empty()) {
      // a symbol number beyond 64 bits: its contents go to a symbol no one calls
      if (!ok) ++res_.outOfRange;
      else ++res_.malformed;
      syms_.emplace_back();
      syms_.back().id = std::numeric_limits<std::int64_t>::min();
      cur_ = static_cast<int>(syms_.size()) - 1;
      return;
    }
    const std::int64_t id = v[0];
    std::int64_t a = 1, b = 1;
    // With fewer than three numbers the scale is 1/1.
    if (v.size() >= 3) {
      a = v[1];
      b = v[2];
    }
    if (a <= 0 || b <= 0) {
      scaleErrors.push_back("Error: cell " + std::to_string(id) + " scale " + std::to_string(a) + "/" +
                            std::to_string(b) + " read as 1/1");
      a = b = 1;
    }
    auto it = index_.find(id);
    if (it == index_.end()) {
      syms_.emplace_back();
      it = index_.emplace(id, static_cast<int>(syms_.size()) - 1).first;
    } else {
      // The slot is reused, so calls resolved later by this id reach the newest contents.
      syms_[static_cast<std::size_t>(it->second)] = Symbol{};  // a new definition replaces the old
    }
    cur_ = it->second;
    Symbol& s = syms_[static_cast<std::size_t>(cur_)];
    s.id = id;
    s.scale = static_cast<double>(a) / static_cast<double>(b);
    return;
  }
  // DF returns to the top level. Other D commands are skipped.
  if (c == 'F') cur_ = 0;
  skipToSemicolon();
}

void CifParser::labelCommand() {
  // text: a quoted text whole, else up to a blank
  int c = src_.peek();
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    src_.advance();
    c = src_.peek();
  }
  std::string text;
  if (c == '\'' || c == '"') {
    const int q = c;
    src_.advance();
    for (; (c = src_.peek()) >= 0 && c != q && c != ';'; src_.advance())
      if (text.size() < kMaxText) text += static_cast<char>(c);
    if (c == q) src_.advance();
  } else {
    for (; (c = src_.peek()) >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';'; src_.advance())
      if (text.size() < kMaxText) text += static_cast<char>(c);
  }
  std::int64_t x = 0, y = 0;
  const Num a = readInt(x, false);
  const Num b = a == Num::Ok ? readInt(y, false) : a;
  // Anything after the two coordinates, up to ';', is skipped.
  skipToSemicolon();
  if (a == Num::Overflow || b == Num::Overflow) {
    ++res_.outOfRange;
    return;
  }
  // Missing coordinates or an empty text make the label malformed.
  if (a != Num::Ok || b != Num::Ok || text.empty()) {
    ++res_.malformed;
    return;
  }
  syms_[static_cast<std::size_t>(cur_)].texts.push_back({std::move(text), double(x), double(y)});
}

// Containment of boxes in active-area boxes through a coarse grid: a box
// inside another holds its lower-left corner in the same cell.
class AreaGrid {
 public:
  explicit AreaGrid(const std::vector<Rect>& boxes) : boxes_(boxes) {
    double w = 0;
    for (const Rect& r : boxes) w += double(r.x2 - r.x1) + double(r.y2 - r.y1);
    // The cell is the even number near the mean of width plus height. Example: a 10x6 box and a
    // 4x4 box give 24/4 = 6, so a cell of 12.
    cell_ = boxes.empty() ? 1 : std::max<std::int64_t>(1, static_cast<std::int64_t>(w / (2.0 * boxes.size())) * 2);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Rect& r = boxes[i];
      const std::int64_t cx1 = cellOf(r.x1), cx2 = cellOf(r.x2), cy1 = cellOf(r.y1), cy2 = cellOf(r.y2);
      // A box touching more than 64 cells goes to big_ and is tested on every query instead.
      if ((cx2 - cx1 + 1) * (cy2 - cy1 + 1) > 64) {
        big_.push_back(i);
        continue;
      }
      for (std::int64_t cx = cx1; cx <= cx2; ++cx)
        for (std::int64_t cy = cy1; cy <= cy2; ++cy) cells_[key(cx, cy)].push_back(i);
    }
  }
  template <class F>
  void containing(const Rect& g, F&& f) const {
    auto test = [&](std::size_t i) {
      const Rect& a = boxes_[i];
      if (a.x1 <= g.x1 && a.y1 <= g.y1 && a.x2 >= g.x2 && a.y2 >= g.y2) f(i);
    };
    auto it = cells_.find(key(cellOf(g.x1), cellOf(g.y1)));
    if (it != cells_.end())
      for (std::size_t i : it->second) test(i);
    for (std::size_t i : big_) test(i);
  }

 private:
  std::int64_t cellOf(std::int32_t v) const {
    const std::int64_t x = v;
    // Rounds toward minus infinity. Example: with cell 12, -1 falls in cell -1 and 11 in cell 0.
    return x >= 0 ? x / cell_ : -((-x + cell_ - 1) / cell_);
  }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
  }
  // Held by reference, so the vector must outlive the grid.
  const std::vector<Rect>& boxes_;
  std::int64_t cell_ = 1;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
  std::vector<std::size_t> big_;
};

struct PlacedBox {
  Rect r;
  int layer;
};

// Without a source nothing is parsed, but the database is still updated and a report is still
// built, as after reading an empty file.
CifReadResult importCif(LayoutDatabase& db, const TechnologyRules& tech, ByteSource* src,
                        const CifReadOptions& options, StatusMessage& status, const Clock& clock,
                        const std::string& name) {
  CifReadResult res;
  status.write(StatusMessage::Main, "Convert CIF into MSK ...");
  const LayerTable& L = db.layers;
  std::vector<Symbol> syms;
  std::vector<std::string> unknown;
  std::vector<std::string> scaleErrors;
  if (!src) {
    res.message = "# Error: " + quoted(name) + " input file open error...";
    status.write(StatusMessage::Main, res.message);
  } else {
    res.opened = true;
    CifParser p(*src, L, options, status, clock, res);
    p.parse();
    syms = std::move(p.symbols());
    unknown = p.unknown();
    scaleErrors = std::move(p.scaleErrors);
  }
  // Keeps index 0 as the top level even when nothing was parsed.
  if (syms.empty()) syms.emplace_back();
  res.unknownLayers = unknown;

  // calls to their symbols
  std::unordered_map<std::int64_t, int> index;
  // Each id maps to its one slot, because a redefinition reuses the old one. The INT64_MIN
  // placeholder symbols stay out.
  for (std::size_t i = 1; i < syms.size(); ++i)
    if (syms[i].id != std::numeric_limits<std::int64_t>::min()) index[syms[i].id] = static_cast<int>(i);
  for (std::size_t i = 1; i < syms.size(); ++i) {
    if (syms[i].id == std::numeric_limits<std::int64_t>::min()) continue;
    auto it = index.find(syms[i].id);
    if (it == index.end() || it->second != static_cast<int>(i)) continue;  // replaced definitions stay out
    ++res.cells;
  }
  for (auto& s : syms)
    for (auto& c : s.calls) {
      auto it = index.find(c.id);
      // A call to an id that was never defined is refused and listed as undefined.
      if (it == index.end()) {
        c.refused = true;
        res.refusedCalls.push_back({c.id, "undefined"});
      } else {
        c.callee = it->second;
      }
    }
  // calls closing a cycle are refused; a depth-first walk without the
  // machine stack, which also gives every symbol after those it calls
  const std::size_t ns = syms.size();
  // Colour 0 means unvisited, 1 on the current path, and 2 finished. A call reaching a colour-1
  // symbol would close a cycle and is refused. A finished one is a shared subcell and is kept.
  std::vector<std::uint8_t> colour(ns, 0);
  std::vector<int> order;
  order.reserve(ns);
  std::vector<std::pair<int, std::size_t>> stack;
  for (std::size_t s0 = 0; s0 < ns; ++s0) {
    if (colour[s0]) continue;
    stack.push_back({static_cast<int>(s0), 0});
    colour[s0] = 1;
    while (!stack.empty()) {
      // s and ci refer into the stack and are not used after a push, which may move it.
      auto& [s, ci] = stack.back();
      auto& calls = syms[static_cast<std::size_t>(s)].calls;
      if (ci < calls.size()) {
        Call& c = calls[ci++];
        if (c.refused) continue;
        const auto v = static_cast<std::size_t>(c.callee);
        if (colour[v] == 1) {
          c.refused = true;
          res.refusedCalls.push_back({c.id, "recursive"});
        } else if (colour[v] == 0) {
          colour[v] = 1;
          stack.push_back({c.callee, 0});
        }
        continue;
      }
      colour[static_cast<std::size_t>(s)] = 2;
      // order lists each symbol after every symbol it calls without refusal.
      order.push_back(s);
      stack.pop_back();
    }
  }
  // flat counts per symbol, saturating; diffusions under active-area handling
  // usually fold into the active area, so they are counted apart
  const bool aa = options.handleActiveArea;
  auto isGate = [&](int layer) { return aa && (layer == kDiffn || layer == kDiffp); };
  std::vector<std::uint64_t> flatBoxes(ns, 0), flatGates(ns, 0), flatTexts(ns, 0);
  for (int s : order) {
    const Symbol& sym = syms[static_cast<std::size_t>(s)];
    std::uint64_t b = 0, g = 0, t = sym.texts.size();
    // Each call adds the callee's full count, so a cell called three times counts three times.
    for (const Shape& sh : sym.shapes) (isGate(sh.layer) ? g : b)++;
    for (const Call& c : sym.calls) {
      if (c.refused) continue;
      const auto v = static_cast<std::size_t>(c.callee);
      b = satAdd(b, flatBoxes[v]);
      g = satAdd(g, flatGates[v]);
      t = satAdd(t, flatTexts[v]);
      // called is set by calls from any symbol, reachable or not.
      syms[v].called = true;
    }
    flatBoxes[static_cast<std::size_t>(s)] = b;
    flatGates[static_cast<std::size_t>(s)] = g;
    flatTexts[static_cast<std::size_t>(s)] = t;
  }
  for (std::size_t i = 1; i < ns; ++i) {
    const Symbol& s = syms[i];
    if (s.id != std::numeric_limits<std::int64_t>::min() && index[s.id] == static_cast<int>(i) && s.shapes.empty() &&
        s.texts.empty() && s.calls.empty())
      res.emptyCells.push_back(s.id);
  }
  // what is placed: the top level, or when it holds nothing every symbol no one calls
  std::vector<int> roots;
  const Symbol& top = syms[0];
  // A top level with shapes, texts or any call is the only root. Otherwise each uncalled current
  // definition is placed. Example: DS 1, then DS 2 calling 1, and no top-level call places only
  // symbol 2.
  if (!top.shapes.empty() || !top.texts.empty() || top.hadCalls) {
    roots.push_back(0);
  } else {
    for (std::size_t i = 1; i < ns; ++i)
      if (!syms[i].called && syms[i].id != std::numeric_limits<std::int64_t>::min() &&
          index[syms[i].id] == static_cast<int>(i))
        roots.push_back(static_cast<int>(i));
  }
  std::uint64_t needBoxes = 0, needGates = 0, needTexts = 0;
  for (int r : roots) {
    needBoxes = satAdd(needBoxes, flatBoxes[static_cast<std::size_t>(r)]);
    needGates = satAdd(needGates, flatGates[static_cast<std::size_t>(r)]);
    needTexts = satAdd(needTexts, flatTexts[static_cast<std::size_t>(r)]);
  }
  const std::uint64_t room = static_cast<std::uint64_t>(std::max(0, kMaxBoxes - db.boxCount()));
  res.needed = satAdd(needBoxes, needGates);
  constexpr std::uint64_t kTextBound = 100000;  // fifty times the label table
  // Diffusions under active-area handling mostly fold away, so they get a looser bound here. The
  // actual placed count is checked again after folding.
  if (needBoxes > room || needGates > 2 * static_cast<std::uint64_t>(kMaxBoxes) || needTexts > kTextBound)
    res.tooLarge = true;

  // placement: lambda per CIF unit, overetch in lambda
  const double f = options.unitNm / (tech.lambda * 1000.0);
  std::array<double, kLayerCount + 1> shrink{};
  for (int i = 1; i <= kLayerCount; ++i) shrink[static_cast<std::size_t>(i)] = L[i].cifNumber / tech.lambda;
  std::vector<PlacedBox> placed, aareas, gates;
  struct PlacedText {
    std::int32_t x, y;
    std::string text;
  };
  std::vector<PlacedText> texts;
  std::int64_t lastShown = clock.milliseconds();
  constexpr double kLo = std::numeric_limits<std::int32_t>::min(), kHi = std::numeric_limits<std::int32_t>::max();
  // Rounds half to even and fails for NaN or anything outside int32.
  auto toLambda = [&](double v, std::int32_t& out) {
    const double r = roundHalfEven(v);
    if (!(r >= kLo && r <= kHi)) return false;
    out = static_cast<std::int32_t>(r);
    return true;
  };
  // The flattening keeps its own stack. first is true while the top frame's shapes and texts are
  // still to be placed. It is set on each push, and stays false after a pop, so the parent goes on
  // with its next call.
  struct Frame {
    int sym;
    Matrix m;  // the symbol's scaled coordinates to top-level units
    std::size_t call;
  };
  std::vector<Frame> frames;
  std::uint64_t work = 0;
  // a stop while reading places what was read; a stop while placing ends it
  const bool readStopped = res.stopped;
  bool placeStopped = false;
  if (!res.tooLarge) {
    for (int r : roots) {
      frames.push_back({r, Matrix{}, 0});
      bool first = true;
      while (!frames.empty() && !placeStopped) {
        Frame& fr = frames.back();
        const Symbol& sym = syms[static_cast<std::size_t>(fr.sym)];
        const double s = sym.scale;
        if (first) {
          first = false;
          const Matrix& m = fr.m;
          for (const Shape& sh : sym.shapes) {
            // The corners are scaled by the symbol, transformed, and put back in order because
            // mirrors and turns can swap them. Only then are they converted to lambda.
            const double ax = sh.x1 * s, ay = sh.y1 * s, bx = sh.x2 * s, by = sh.y2 * s;
            double x1 = m.m11 * ax + m.m12 * ay + m.tx, y1 = m.m21 * ax + m.m22 * ay + m.ty;
            double x2 = m.m11 * bx + m.m12 * by + m.tx, y2 = m.m21 * bx + m.m22 * by + m.ty;
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
            x1 *= f; y1 *= f; x2 *= f; y2 *= f;
            int layer = sh.layer;
            if (layer > 0) {
              const double t = shrink[static_cast<std::size_t>(layer)];
              bool doShrink = t != 0;
              // cuts are grown only at their standard width
              if (doShrink && layer == kContact) doShrink = std::fabs(x2 - x1 - 2 * t - tech.rule(R401)) < 1e-6;
              if (doShrink && layer == kVia) doShrink = std::fabs(x2 - x1 - 2 * t - tech.rule(R601)) < 1e-6;
              if (doShrink) {
                x1 += t; y1 += t; x2 -= t; y2 -= t;
              }
            }
            PlacedBox pb{};
            if (!toLambda(x1, pb.r.x1) || !toLambda(y1, pb.r.y1) || !toLambda(x2, pb.r.x2) ||
                !toLambda(y2, pb.r.y2)) {
              ++res.outOfRange;
              continue;
            }
            // A box that rounds to no width or height is dropped without any count.
            if (pb.r.x1 >= pb.r.x2 || pb.r.y1 >= pb.r.y2) continue;  // below one lambda
            if (layer < 0) {
              const std::string& lname = unknown[static_cast<std::size_t>(-layer - 1)];
              // Drop discards the box. Locate adds a label with the layer's name at its lower-left
              // corner and places the box on kMetal2. Any other choice places it on kMetal2 with
              // no label.
              if (options.invalidLayers == CifInvalidLayers::Drop) continue;
              if (options.invalidLayers == CifInvalidLayers::Locate) texts.push_back({pb.r.x1, pb.r.y1, lname});
              layer = kMetal2;
            }
            pb.layer = layer;
            // With active-area handling, active-area and diffusion boxes are held back for the
            // folding below.
            if (aa && layer == kAarea) aareas.push_back(pb);
            else if (isGate(layer)) gates.push_back(pb);
            else placed.push_back(pb);
          }
          for (const Text& t : sym.texts) {
            const double ax = t.x * s, ay = t.y * s;
            PlacedText pt;
            if (!toLambda((m.m11 * ax + m.m12 * ay + m.tx) * f, pt.x) ||
                !toLambda((m.m21 * ax + m.m22 * ay + m.ty) * f, pt.y)) {
              ++res.outOfRange;
              continue;
            }
            pt.text = t.text;
            texts.push_back(std::move(pt));
          }
          // Stop requests and progress are polled once roughly 4096 items have passed.
          work += sym.shapes.size() + sym.texts.size() + 1;
          if (work > 4096) {
            work = 0;
            if (!readStopped && status.stopRequested()) placeStopped = res.stopped = true;
            const std::int64_t now = clock.milliseconds();
            if (now - lastShown >= 15) {
              lastShown = now;
              status.progress(StatusMessage::Info, "Convert " + std::to_string(placed.size()) + " boxes");
            }
          }
        }
        if (fr.call < sym.calls.size()) {
          const Call& c = sym.calls[fr.call++];
          const auto v = static_cast<std::size_t>(c.callee);
          // Calls to symbols that flatten to nothing get no frame.
          if (c.refused || (flatBoxes[v] == 0 && flatGates[v] == 0 && flatTexts[v] == 0)) continue;
          Matrix cm = c.m;
          // The call's translation is in the caller's units, so it takes the caller's scale. The
          // callee's own scale applies when its frame places its shapes.
          cm.tx *= s;
          cm.ty *= s;
          const Matrix child = cm.then(fr.m);
          frames.push_back({c.callee, child, 0});
          first = true;
          continue;
        }
        frames.pop_back();
      }
      frames.clear();
    }
  }

  // active area: an active-area box is N+ diffusion around an N+ box read
  // under the N+ name, else P+ around a P+ one; it stays active area around
  // neither. Diffusion inside no active-area box is kept as it was read.
  if (!aareas.empty() || !gates.empty()) {
    std::vector<Rect> ar;
    ar.reserve(aareas.size());
    for (const auto& a : aareas) ar.push_back(a.r);
    // Priority for each active-area box: an N+ twin, a P+ twin, a contained N+, a contained P+,
    // and otherwise it stays active area.
    std::vector<std::uint8_t> has(aareas.size(), 0);  // bit 1 N, 2 P, 4 equal N, 8 equal P
    // a diffusion pairs with the identical active-area box it was written
    // with; only one without such a twin marks the boxes around it
    auto less = [](const Rect& a, const Rect& b) {
      return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
    };
    std::vector<std::size_t> sorted;
    std::unique_ptr<AreaGrid> grid;
    std::size_t cursor = 0;  // our own files give both in the same order
    for (const auto& g : gates) {
      const bool n = g.layer == kDiffn;
      std::size_t twin = ar.size();
      // When the gates come in the same order as the active-area boxes, as writeCif produces them,
      // the cursor finds each twin without a search. Otherwise a sorted index is built once and
      // searched.
      if (cursor < ar.size() && ar[cursor] == g.r) {
        twin = cursor++;
      } else {
        if (sorted.empty() && !ar.empty()) {
          sorted.resize(ar.size());
          for (std::size_t i = 0; i < ar.size(); ++i) sorted[i] = i;
          std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return less(ar[a], ar[b]); });
        }
        auto it = std::lower_bound(sorted.begin(), sorted.end(), g.r,
                                   [&](std::size_t i, const Rect& r) { return less(ar[i], r); });
        if (it != sorted.end() && ar[*it] == g.r) twin = *it;
      }
      if (twin < ar.size()) {
        // A diffusion with a twin is not placed itself; the twin box takes its layer.
        has[twin] |= static_cast<std::uint8_t>(n ? 4 : 8);
        continue;
      }
      if (!grid) grid = std::make_unique<AreaGrid>(ar);
      bool covered = false;
      grid->containing(g.r, [&](std::size_t i) {
        covered = true;
        has[i] |= static_cast<std::uint8_t>(n ? 1 : 2);
      });
      // A contained diffusion is dropped, since the box around it takes its layer. Only one inside
      // no active-area box is placed as read.
      if (!covered) placed.push_back(g);
    }
    for (std::size_t i = 0; i < aareas.size(); ++i) {
      const std::uint8_t h = has[i];
      int layer = kAarea;
      if (h & 4) layer = kDiffn;
      else if (h & 8) layer = kDiffp;
      else if (h & 1) layer = kDiffn;
      else if (h & 2) layer = kDiffp;
      placed.push_back({aareas[i].r, layer});
    }
  }
  // Folding can change the count, so the real number is checked against the room again.
  if (!res.tooLarge && placed.size() > room) {
    res.tooLarge = true;
    res.needed = placed.size();
  }
  if (!res.tooLarge) {
    LayoutDatabase::BulkAdd bulk(db);
    for (const auto& pb : placed) {
      // A failed add ends the box loop. Boxes already added stay.
      if (db.addBox(pb.r.x1, pb.r.y1, pb.r.x2, pb.r.y2, pb.layer) == 0) break;
      ++res.boxes;
      ++res.perLayer[static_cast<std::size_t>(pb.layer)];
    }
    for (const auto& t : texts) {
      // Only failures from a full table are counted. Other failures drop the label silently.
      if (db.addLabel(t.x, t.y, t.text) > 0) ++res.labels;
      else if (db.lastError == kErrTableFull) ++res.labelsDropped;
    }
  }
  // The bounding box and undo state are reset even when nothing was placed. The modified flags
  // change only when something was read or added.
  db.computeBoundingBox();
  db.undoKind = kUndoNone;
  if (res.geometryRead > 0 || res.boxes > 0 || res.labels > 0) {
    db.extracted = false;
    db.modified = true;
  }

  // report
  auto& rep = res.report;
  if (!unknown.empty()) {
    std::string list;
    for (const auto& u : unknown) {
      // The list is cut at the first name that would pass kMaxText characters.
      if (list.size() + u.size() + 1 > kMaxText) break;
      list += u + " ";
    }
    res.labelMessage = "Unknow layers :" + list;
    rep.push_back("---(Warning)-------------------------");
    rep.push_back("Warning: unknown layers in this CIF file");
    rep.push_back(list);
  }
  // Each entry holds the CIF name and the layer name, split at the first space.
  for (const auto& r : res.renamedLayers) rep.push_back("Layer " + r.substr(0, r.find(' ')) + " read as " +
                                                        r.substr(r.find(' ') + 1));
  if (res.nonManhattanEdges > 0) {
    rep.push_back("---(Error)--------------------------");
    rep.push_back("Error: " + std::to_string(res.nonManhattanEdges) + " geometries with non-90\xB0 angle ignored");
  }
  for (const auto& rc : res.refusedCalls) {
    rep.push_back("---(Error)---------------------------");
    rep.push_back("Error: call of cell n\xB0 " + std::to_string(rc.cell) + " refused (" + rc.reason + ")");
  }
  if (res.outOfRange > 0) {
    rep.push_back("---(Error)---------------------------");
    rep.push_back("Error: " + std::to_string(res.outOfRange) + " elements out of range ignored");
  }
  if (res.malformed > 0) {
    rep.push_back("---(Error)---------------------------");
    rep.push_back("Error: " + std::to_string(res.malformed) + " incomplete elements ignored");
  }
  for (const auto& e : scaleErrors) {
    rep.push_back("---(Error)---------------------------");
    rep.push_back(e);
  }
  if (res.tooLarge) {
    rep.push_back("---(Error)---------------------------");
    // The label message is chosen only when the boxes would have fit.
    if (needTexts > kTextBound && res.needed <= room)
      rep.push_back("Error: the layout needs " + std::to_string(needTexts) +
                    " labels, far beyond the label table; nothing placed");
    else
      rep.push_back("Error: the layout needs " + std::to_string(res.needed) + " boxes, the table has room for " +
                    std::to_string(room) + "; nothing placed");
  }
  if (res.labelsDropped > 0) {
    rep.push_back("---(Error)---------------------------");
    rep.push_back("Error: label table full, " + std::to_string(res.labelsDropped) + " labels dropped");
  }
  for (auto e : res.emptyCells) {
    rep.push_back("---(Error)---------------------------");
    rep.push_back("Error: cell " + std::to_string(e) + " is empty.");
  }
  if (res.stopped) status.write(StatusMessage::Main, "Abort reading");
  // The summary is shown only when the input could be opened.
  if (res.opened) {
    res.message = std::to_string(res.boxes) + " CIF box(es) converted into MSK, " +
                  std::to_string(res.ignoredWireSegments) + " ignored";
    status.write(StatusMessage::Main, res.message);
  }
  return res;
}

}  // namespace

CifReadResult readCif(LayoutDatabase& db, const TechnologyRules& tech, const std::string& path,
                      const CifReadOptions& options, StatusMessage& status, const Clock& clock) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // An open failure still goes through importCif, which reports it and resets the database state.
  if (!f) return importCif(db, tech, nullptr, options, status, clock, path);
  ByteSource src(f);
  CifReadResult r = importCif(db, tech, &src, options, status, clock, path);
  // The file stays open for the whole import, because ByteSource reads from it on demand.
  std::fclose(f);
  return r;
}

CifReadResult readCifText(LayoutDatabase& db, const TechnologyRules& tech, std::string_view text,
                          const CifReadOptions& options, StatusMessage& status, const Clock& clock) {
  ByteSource src(text);
  // Reads from memory, and messages show an empty file name.
  return importCif(db, tech, &src, options, status, clock, "");
}

}  // namespace quill
