/*
 * Reads and writes the text layout format, and helps with the files around it. readLayout takes
 * the file line by line, picks each line's kind from its first two letters, and adds the boxes,
 * R/L/C symbols and labels it holds to the LayoutDatabase in the context; a label's "$" property
 * line is read right after it. Counts of what was added, refused or not held go into a ReadReport,
 * and items the tables could not hold are also added to ctx.incompleteRead. saveLayout writes the
 * same lines back and clears that record once the file behind it is replaced, and saveCommand asks
 * for a name or a confirmation first. The rest of the file holds helpers: fixing line ends,
 * finding files without regard to case, and loading rule files that labels name.
 */
#include "core/MskFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "core/ParseValue.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "core/TextFile.h"

namespace quill {

namespace {

// Property letters indexed by LabelKind; the hidden letter is written when the label is not shown
// in simulation and the visible one when it is. On reading, entries 3 and 4 are never matched, so
// "$-" leaves the kind as it was.
const char kHiddenLetter[10] = {'1', 'T', '0', '-', '-', 'P', 'C', 'S', 'W', 'M'};
const char kVisibleLetter[10] = {'O', '2', 'Z', 'v', '-', 'p', 'c', 's', 'w', 'm'};

// Reads the numbers of one line the way the format does: blanks skipped
// (not past the line end), an optional "+", an optional "-", digits; the
// character after the digits is consumed.
struct LineScanner {
  std::string_view s;
  std::size_t pos = 0;
  bool overflow = false;

  bool atEnd() const { return pos >= s.size(); }
  char get() { return pos < s.size() ? s[pos++] : '\0'; }
  void skip(std::size_t n) { pos = std::min(s.size(), pos + n); }

  // Digits stop adding once the value passes 2^32, so the int64 cannot overflow and a long number
  // such as "99999999999" is still flagged. A lone "-" or no digits gives 0 without overflow.
  std::int32_t integer() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (pos < s.size() && s[pos] == '+') ++pos;
    bool neg = false;
    if (pos < s.size() && s[pos] == '-') {
      neg = true;
      ++pos;
    }
    std::int64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (v <= (std::int64_t{1} << 32)) v = v * 10 + (s[pos] - '0');
      ++pos;
    }
    if (pos < s.size()) ++pos;  // the character that ended the digits
    if (neg) v = -v;
    // The bounds are checked after the sign is applied, so -2147483648 is accepted while
    // 2147483648 sets overflow and returns 0.
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) {
      overflow = true;
      return 0;
    }
    return static_cast<std::int32_t>(v);
  }

  // text after the first "#" of the line, cut to 128 characters; empty without "#"
  std::string textAfterHash() const {
    auto h = s.find('#');
    if (h == std::string_view::npos) return {};
    return cutText(s.substr(h + 1));
  }
};

// Blank-separated tokens across lines, for the label property data.
struct TokenStream {
  LineReader& in;
  std::string line;
  std::size_t pos = 0;

  // Returns whether anything but blanks is left on the current line.
  bool skipBlanks() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos < line.size();
  }
  // the next token of the current line, empty at its end
  std::string_view peekToken() {
    skipBlanks();
    std::size_t e = pos;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    return std::string_view(line).substr(pos, e - pos);
  }
  void take(std::string_view tok) { pos += tok.size(); }

  // the next token if it is a number; with crossLines the following lines
  // are looked at when this one is used up, and a line that does not start
  // with a number is given back to the reader
  std::optional<double> number(bool crossLines) {
    for (;;) {
      std::string_view tok = peekToken();
      if (!tok.empty()) {
        double v = 0;
        // The leading "+" is stepped over because from_chars does not take one.
        auto [p, ec] = std::from_chars(tok.data() + (tok[0] == '+' ? 1 : 0), tok.data() + tok.size(), v);
        // A token that is not a whole finite number, such as "5ns", is left unconsumed, so the
        // next call sees it again.
        if (ec != std::errc() || p != tok.data() + tok.size() || !std::isfinite(v)) return std::nullopt;
        take(tok);
        return v;
      }
      if (!crossLines) return std::nullopt;
      std::string nextLine;
      if (!in.next(nextLine)) return std::nullopt;
      std::size_t b = nextLine.find_first_not_of(" \t");
      if (b == std::string::npos) continue;  // blank line between entries
      char c = nextLine[b];
      // A line starting any other way belongs to the main reader, for example the next "TITLE"
      // line, so it is pushed back whole.
      if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) {
        in.unread(std::move(nextLine));
        return std::nullopt;
      }
      line = std::move(nextLine);
      pos = 0;
    }
  }

  // Shares LineScanner's rules from the current position, so the character after the digits is
  // consumed here too.
  std::int32_t integer() {
    LineScanner sc{line, pos};
    std::int32_t v = sc.integer();
    pos = sc.pos;
    return sc.overflow ? 0 : v;
  }
};

// A label seen before any box, held together with its property line until the file's end shows
// whether boxes follow.
struct PendingLabel {
  std::int32_t x, y;
  std::string text;
  std::string property;  // the "$" line, empty when none
};

// Applies a property line to the label at pos; reads PWL entries that go on
// over further lines.
void applyProperty(LayoutLabel& l, const std::string& propLine, LineReader* in, StatusMessage& status) {
  // A line that is missing or too short leaves the label exactly as addLabel made it.
  if (propLine.size() < 2 || propLine[0] != '$') return;
  char letter = propLine[1];
  for (int k = 0; k <= 9; ++k) {
    if (k == kLabelName || k == kLabelUnused) continue;
    if (letter == kHiddenLetter[k]) { l.kind = static_cast<std::uint8_t>(k); l.visibleInSimulation = false; }
    if (letter == kVisibleLetter[k]) { l.kind = static_cast<std::uint8_t>(k); l.visibleInSimulation = true; }
  }
  // 'v' is the visible letter of kind 3, which the loop skips, so it makes the label visible
  // without touching its kind.
  if (letter == 'v') l.visibleInSimulation = true;

  // With no reader, crossLines below is always false, so the empty reader is never asked for a
  // line.
  LineReader dummy;
  // Reading starts at position 2, just after "$" and the letter.
  TokenStream ts{in ? *in : dummy, propLine, 2};
  l.level1 = ts.integer();
  l.level0 = ts.integer();
  switch (letter) {
    case 'C': case 'c': case 'P': case 'p':
      for (int i = 0; i < 4; ++i) {
        // Times are written in ns and kept in seconds: "5" becomes 5e-9. A missing, zero or
        // negative value becomes 1e-11 so none is left at zero or below.
        double v = ts.number(false).value_or(0) * 1e-9;
        l.param[static_cast<std::size_t>(i)] = v > 0 ? v : 1e-11;
      }
      break;
    case 'S': case 's':
      for (int i = 0; i < 4; ++i) l.param[static_cast<std::size_t>(i)] = ts.number(false).value_or(0);
      break;
    case 'W': case 'w': {
      l.pwl = std::make_unique<PwlTable>();
      double n = ts.number(false).value_or(0);
      // The count is truncated and clamped: 2.7 gives 2, and 100 gives 63.
      int count = n <= 0 ? 0 : n >= kMaxPwlEntries ? kMaxPwlEntries : static_cast<int>(n);
      status.write(StatusMessage::Main, "Read pulse with " + std::to_string(count) + " elements");
      int read = 0;
      for (int i = 1; i <= count; ++i) {
        // Entries can run onto following lines, since saveLayout breaks the line after every
        // eighth entry; an entry missing its time or its code ends the table there.
        auto t = ts.number(in != nullptr);
        if (!t) break;
        auto c = ts.number(in != nullptr);
        if (!c) break;
        // A code outside 0..4 or with a fraction becomes 0, kPwlLow.
        int code = (*c >= 0 && *c <= 4 && *c == std::floor(*c)) ? static_cast<int>(*c) : 0;
        l.pwl->time[static_cast<std::size_t>(i)] = *t;
        l.pwl->code[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(code);
        read = i;
      }
      // count is the last entry fully read, so a table cut short keeps only the entries before the
      // cut.
      l.pwl->count = read;
      break;
    }
    default:
      break;
  }
}

// a file of that name in dir, matched without regard to case when the
// exact name is missing (layouts travel between file systems)
std::string findFileNoCase(const std::string& dir, const std::string& name) {
  std::string exact = dir + name;
  if (fileExists(exact)) return exact;
  // Names with a directory part are only tried exactly.
  if (name.find('/') != std::string::npos) return {};
  // An empty dir means the working directory; both the exact try and the returned path then carry
  // no prefix.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // Equal length plus a case-blind prefix match means the whole name matches without regard to
    // case.
    if (n.size() == name.size() && startsWithNoCase(n, name) && fileExists(dir + n)) {
      found = dir + n;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Keeps the trailing slash so a name can be appended directly: "a/b/c.msk" gives "a/b/", and a
// name without a slash gives an empty string.
std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The first line of a layout file is one of the lines the format writes
// (or a legacy one); a rule file or any other text is refused.
bool startsLikeLayout(std::string_view l) {
  for (std::string_view p : {"VERSION", "FIG ", "BB(", "SIMU", "REC(", "RLCR", "RLCL", "RLCC", "TITLE", "FFIG"})
    if (l.substr(0, p.size()) == p) return true;
  if (l.size() < 2) return false;
  std::string_view two = l.substr(0, 2);
  bool legacy = two == "RS" || two == "CA" || two == "SE" || two == "LI" || two == "PR";
  // A legacy prefix counts only when no letter follows it: "RS 10 20" is accepted, "RSTUV" is not.
  return legacy && (l.size() == 2 || !((l[2] >= 'A' && l[2] <= 'Z') || (l[2] >= 'a' && l[2] <= 'z')));
}

// An empty line also counts as blank.
bool blankLine(std::string_view l) { return l.find_first_not_of(" \t") == std::string_view::npos; }

std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void appendInt(std::string& out, std::int64_t v) {
  // 24 characters hold any int64 with its sign, so the conversion cannot run out of room.
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, p);
}

}  // namespace

// Joins the non-zero counts in prose: (3, 1, 0) gives "3 boxes and 1 label", (2, 2, 2) gives "2
// boxes, 2 labels and 2 R/L/C symbols"; all zero gives an empty string.
std::string notReadText(int boxes, int labels, int rlc) {
  std::vector<std::string> parts;
  if (boxes > 0) parts.push_back(counted(boxes, "box", "boxes"));
  if (labels > 0) parts.push_back(counted(labels, "label", "labels"));
  if (rlc > 0) parts.push_back(counted(rlc, "R/L/C symbol", "R/L/C symbols"));
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) s += i + 1 == parts.size() ? " and " : ", ";
    s += parts[i];
  }
  return s;
}

bool sameFile(const std::string& name, const std::string& other) {
  if (name.empty() || other.empty()) return false;
  if (name == other) return true;
  struct stat a{}, b{};
  // Different spellings of one file match by device and inode; a path that cannot be stat'ed never
  // matches.
  return ::stat(name.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// An empty result means no question needs asking: nothing was left unread, or name is another
// file.
std::string incompleteSaveQuestion(const AppContext& ctx, const std::string& name) {
  const IncompleteRead& r = ctx.incompleteRead;
  if (!r.any() || !sameFile(name, r.path)) return {};
  return "This layout was read incompletely: saving will lose " + notReadText(r.boxes, r.labels, r.rlc) +
         ". Save anyway?";
}

std::string withExtension(const std::string& path, const std::string& ext) {
  if (path.empty()) return path;
  // The extension is added only when the path neither ends with it nor names an existing file as
  // given.
  if (endsWithNoCase(path, ext) || fileExists(path)) return path;
  return path + ext;
}

// Writes a copy in which every LF not preceded by CR gets a CR before it, buffered in 64 KiB
// chunks. It returns true only when something was added and the output was committed; otherwise
// the output is abandoned.
bool repairLineEnds(const std::string& path, const std::string& outPath) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  SafeFileWriter out;
  if (!out.open(outPath)) {
    std::fclose(in);
    return false;
  }
  bool added = false;
  int prev = -1, c;
  std::string chunk;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n' && prev != '\r') {
      chunk += '\r';
      added = true;
    }
    chunk += static_cast<char>(c);
    prev = c;
    if (chunk.size() >= (1 << 16)) {
      out.write(chunk);
      chunk.clear();
    }
  }
  out.write(chunk);
  bool readError = std::ferror(in) != 0;
  std::fclose(in);
  if (readError || !added) {
    out.abandon();
    return false;
  }
  return out.commit();
}

void technologyCheck(AppContext& ctx, const std::string& layoutPath) {
  LayoutDatabase& db = ctx.db;
  // Each active label whose text, leading blanks removed, ends in ".RUL" names a rule file; every
  // such label is handled in turn, so the last one found is the one left loaded.
  for (int i = 1; i <= db.labelCount(); ++i) {
    if (!db.label(i).active) continue;
    const std::string& text = db.label(i).text;
    // Texts of four characters or fewer cannot hold a name before ".RUL".
    if (text.size() <= 4) continue;
    // For text that is all blanks, min turns npos into the text's length, giving an empty name
    // that fails the test below before name[0] is read.
    std::string name = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    if (!endsWithNoCase(name, ".RUL")) continue;
    std::string found;
    // A relative name is looked for beside the layout first, then in the working directory.
    if (name[0] != '/' && !dirOf(layoutPath).empty()) found = findFileNoCase(dirOf(layoutPath), name);
    if (found.empty()) found = findFileNoCase("", name);
    if (!found.empty()) {
      loadRuleFile(ctx.tech, db.layers, found, ctx.services.status, ctx.services.debug);
      ctx.services.dialogs.message("Note", "Quillmere was reconfigured in", "in " + name + " technology");
    } else {
      ctx.services.dialogs.message("Warning: RUL file not found", "This layout was designed using",
                                   "rule file " + name);
    }
  }
}

namespace {
// The repaired copy always goes to out.msk in the working directory, and the original file is left
// as it is.
void repairScan(ReadReport& rep, const std::string& path, StatusMessage& status) {
  status.write(StatusMessage::Main, "Scan " + path + " to add missing <cr>...");
  if (repairLineEnds(path, "out.msk")) {
    rep.repaired = true;
    status.write(StatusMessage::Main, "Warning : " + path + " was converted into OUT.MSK ");
  }
}
}  // namespace

ReadReport readLayout(AppContext& ctx, const std::string& path, ReadMode mode, const ReadOptions& options) {
  LayoutDatabase& db = ctx.db;
  StatusMessage& status = ctx.services.status;
  ReadReport rep;
  // The marks are set again after reading; this call records the state before anything is added.
  db.setUndoMarks(kUndoRemoveAdded);
  const int boxesBefore = db.boxCount(), labelsBefore = db.labelCount(), rlcBefore = db.rlcCount();

  std::int64_t dx = 0, dy = 0;
  // An inserted layout goes to the right of the current one: dx is the current right edge plus a
  // sixth of its width, and dy is its bottom edge. A BB line later subtracts the file's own
  // corner. Example: a current box from 0 to 600 with y1 -15 gives dx 700 and dy -15; with
  // BB(100,50,...) they become 600 and -65, so a box at x 100 lands at 700.
  if (mode == ReadMode::Insert) {
    db.computeBoundingBox();
    const Rect& b = db.boundingBox();
    dx = divTrunc(std::int64_t{b.x2} - b.x1, 6) + b.x2;
    dy = b.y1;
  }

  status.write(StatusMessage::Main, "Open " + path + "...");
  LineReader in;
  if (!in.open(path)) {
    db.lastError = ioResultFromErrno(in.errnoValue());
    status.write(StatusMessage::Main, "Error opening " + path);
    return rep;
  }
  rep.opened = true;
  db.lastError = kOk;
  // A NUL near the start is refused before any line is parsed, so a binary file never reaches the
  // table code.
  if (in.headHasNul()) {
    rep.sawNul = true;
    db.lastError = kErrNotLayoutFile;
    status.write(StatusMessage::Main, "Error: \"" + path + "\" is not a text file (it holds NUL bytes)");
    return rep;
  }

  bool boxRead = false, closed = false;
  std::vector<PendingLabel> keptAside;
  int shownCount = 0;
  {
    // Additions in this block are not drawn one by one; the observer is told once when the block
    // closes, after labels kept aside are added too.
    LayoutDatabase::BulkAdd bulk(db);
    std::string line;
    auto fits = [](std::int64_t v) {
      return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    };
    bool first = true;
    while (in.next(line)) {
      if (first) {
        if (blankLine(line)) continue;
        first = false;
        // The first line that is not blank decides whether the file is read at all.
        if (!startsLikeLayout(line)) {
          rep.notLayout = true;
          break;
        }
      }
      if (line.size() < 2) continue;
      const char a = line[0], b = line[1];
      // Position 3 is where the numbers of most kinds of line begin; each branch below skips to
      // its own start from there.
      LineScanner sc{line, std::min<std::size_t>(3, line.size())};

      if (a == 'F' && b == 'F') {
        ++rep.knownLines;
        closed = true;
        break;
      }
      if (a == 'B' && b == 'B') {
        ++rep.knownLines;
        std::int32_t x = sc.integer(), y = sc.integer();
        if (sc.overflow) { ++rep.refusedLines; continue; }
        if (mode == ReadMode::Insert) {
          dx -= x;
          dy -= y;
        }
        continue;
      }
      if (a == 'R' && b == 'E') {
        ++rep.knownLines;
        // Steps over the "(" of "REC(".
        sc.skip(1);
        std::int32_t x = sc.integer(), y = sc.integer(), w = sc.integer(), h = sc.integer();
        std::string code;
        code += sc.get();
        code += sc.get();
        sc.get();  // separator
        // A layer code that findByCode does not know gives 0, and the line is then dropped without
        // being counted as refused.
        int layer = db.layers.findByCode(code);
        std::int32_t value = 0;
        if (layer == kOption || layer == kPoly2) value = sc.integer();
        if (layer == 0) continue;
        // The file stores width and height; adding them in 64 bits lets too-large results be
        // refused instead of wrapping.
        std::int64_t X1 = x + dx, Y1 = y + dy, X2 = std::int64_t{x} + w + dx, Y2 = std::int64_t{y} + h + dy;
        if (sc.overflow || !fits(X1) || !fits(Y1) || !fits(X2) || !fits(Y2)) {
          ++rep.refusedLines;
          continue;
        }
        boxRead = true;
        int pos = db.addBox(static_cast<std::int32_t>(X1), static_cast<std::int32_t>(Y1),
                            static_cast<std::int32_t>(X2), static_cast<std::int32_t>(Y2), layer);
        if (pos) {
          db.box(pos).value = value;
          ++rep.boxesAdded;
          // The progress text is refreshed each time another 256 boxes have been added.
          if (rep.boxesAdded / 256 != shownCount) {
            shownCount = rep.boxesAdded / 256;
            status.progress(StatusMessage::Main, std::to_string(rep.boxesAdded) + " boxes");
          }
        } else if (db.lastError == kErrBoxTableFull) {
          ++rep.boxesNotRead;
        }
        continue;
      }
      if (a == 'R' && b == 'L') {
        ++rep.knownLines;
        // The fourth letter picks the kind, as in "RLCR"; any letter other than R or L gives a
        // capacitor.
        char k = line.size() > 3 ? line[3] : ' ';
        int kind = k == 'R' ? kRlcResistor : k == 'L' ? kRlcInductor : kRlcCapacitor;
        sc.pos = std::min<std::size_t>(4, line.size());
        std::int32_t x1 = sc.integer(), y1 = sc.integer(), x2 = sc.integer(), y2 = sc.integer();
        std::int32_t size = sc.integer();
        std::int64_t X1 = x1 + dx, Y1 = y1 + dy, X2 = x2 + dx, Y2 = y2 + dy;
        if (sc.overflow || !fits(X1) || !fits(Y1) || !fits(X2) || !fits(Y2)) {
          ++rep.refusedLines;
          continue;
        }
        // undoKind is put back after addRlc, so whatever addRlc records does not replace the undo
        // this read sets up at its end.
        int keepUndo = db.undoKind;
        if (db.addRlc(static_cast<std::int32_t>(X1), static_cast<std::int32_t>(Y1), static_cast<std::int32_t>(X2),
                      static_cast<std::int32_t>(Y2), kind, sc.textAfterHash(), size))
          ++rep.rlcAdded;
        else if (db.lastError == kErrTableFull)
          ++rep.rlcNotRead;
        db.undoKind = keepUndo;
        continue;
      }
      if ((a == 'R' && b == 'S') || (a == 'C' && b == 'A') || (a == 'S' && b == 'E')) {
        ++rep.knownLines;
        // Legacy symbol lines start one position later for "RS" and two later for "CA" and "SE".
        sc.skip(a == 'R' ? 1 : 2);
        std::int32_t x = sc.integer(), y = sc.integer();
        std::int64_t X = x + dx, Y = y + dy;
        if (sc.overflow || !fits(X + 5) || !fits(Y + 5) || !fits(X) || !fits(Y)) {
          ++rep.refusedLines;
          continue;
        }
        int kind = a == 'R' ? kRlcResistor : a == 'C' ? kRlcCapacitor : kRlcInductor;
        // Legacy symbols are 5 units wide; only the inductor ("SE") is also 5 tall, the others are
        // flat.
        std::int32_t x2 = static_cast<std::int32_t>(X + 5), y2 = static_cast<std::int32_t>(a == 'S' ? Y + 5 : Y);
        int keepUndo = db.undoKind;
        if (db.addRlc(static_cast<std::int32_t>(X), static_cast<std::int32_t>(Y), x2, y2, kind, sc.textAfterHash(), 1))
          ++rep.rlcAdded;
        else if (db.lastError == kErrTableFull)
          ++rep.rlcNotRead;
        db.undoKind = keepUndo;
        continue;
      }
      if (a == 'S' && b == 'I') {
        ++rep.knownLines;
        auto h = line.find('#');
        if (h != std::string::npos) {
          bool valid = false;
          // The simulation length is taken only when the parser reports the text after "#" as
          // valid; otherwise the current setting stays.
          double v = ParseValue(std::string_view(line).substr(h + 1), 10, 10000, 0, valid);
          if (valid) ctx.layoutSettings.simulationLengthNs = v;
        }
        continue;
      }
      if (a == 'T' && b == 'I') {
        ++rep.knownLines;
        sc.skip(3);
        std::int32_t x = sc.integer(), y = sc.integer();
        std::string text = sc.textAfterHash();
        std::int64_t X = x + dx, Y = y + dy;
        bool refused = sc.overflow || !fits(X) || !fits(Y);
        // the property line belongs to this label; any other line is read normally
        std::string prop;
        // The property line is read even for a label that is refused below, so that line is never
        // taken as a line of its own.
        if (in.next(prop) && !(prop.size() >= 1 && prop[0] == '$')) {
          in.unread(std::move(prop));
          prop.clear();
        }
        if (refused) {
          ++rep.refusedLines;
          continue;
        }
        if (!boxRead) {
          // Kept aside with only its own property line; PWL entries on following lines are not
          // joined to it later.
          keptAside.push_back({static_cast<std::int32_t>(X), static_cast<std::int32_t>(Y), text, prop});
          continue;
        }
        int pos = db.addLabel(static_cast<std::int32_t>(X), static_cast<std::int32_t>(Y), text);
        if (pos) {
          ++rep.labelsAdded;
          applyProperty(db.label(pos), prop, &in, status);
        } else {
          if (db.lastError == kErrTableFull) ++rep.labelsNotRead;
          // read and drop the data of a label that was not added, lines included
          LayoutLabel discarded;
          applyProperty(discarded, prop, &in, status);
        }
        continue;
      }
      // These lines carry nothing to read but count as known, which matters for endedEarly.
      if ((a == 'V' && b == 'E') || (a == 'F' && b == 'I') || (a == 'L' && b == 'I') || (a == 'P' && b == 'R'))
        ++rep.knownLines;
    }
    // The reader's state is taken before close.
    rep.ioError = in.ioError();
    rep.sawNul = in.sawNul();
    rep.bareLf = in.sawBareLf();
    rep.bareCr = in.sawBareCr();
    in.close();
    if (rep.notLayout) {
      status.write(StatusMessage::Main, "Error: \"" + path + "\" is not a layout file");
      // a layout from a system without carriage returns may still be behind it
      if (options.repairScan && rep.bareLf) repairScan(rep, path, status);
      db.lastError = kErrNotLayoutFile;
      return rep;
    }
    // A file with no known line at all is not reported as ending early.
    rep.endedEarly = !closed && !rep.ioError && rep.knownLines > 0;

    // labels before the first box are kept only when the file has no box at all
    if (!boxRead) {
      for (const PendingLabel& p : keptAside) {
        int pos = db.addLabel(p.x, p.y, p.text);
        if (pos) {
          ++rep.labelsAdded;
          // Without a reader only the entries on the property line itself are read.
          applyProperty(db.label(pos), p.property, nullptr, status);
        } else if (db.lastError == kErrTableFull) {
          ++rep.labelsNotRead;
        }
      }
    }
  }

  if (rep.ioError) {
    db.lastError = ioResultFromErrno(in.errnoValue());
    status.write(StatusMessage::Main, "Error closing " + path);
  } else {
    status.write(StatusMessage::Main, std::to_string(db.boxCount()) + " boxes");
    if (rep.endedEarly)
      status.write(StatusMessage::Main, "Warning: \"" + path + "\": file ends early: read " +
                                            std::to_string(rep.boxesAdded) + " boxes");
  }
  if (rep.incomplete()) {
    // said once, with the counts, however many items were refused
    std::string text;
    // Parts are joined with "; " in the order boxes, labels, symbols.
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (rep.boxesNotRead)
      add("Box table full: " + std::to_string(rep.boxesNotRead) + " of " +
          std::to_string(rep.boxesNotRead + rep.boxesAdded) + " boxes not read");
    if (rep.labelsNotRead)
      add("Label table full: " + std::to_string(rep.labelsNotRead) + " of " +
          std::to_string(rep.labelsNotRead + rep.labelsAdded) + " labels not read");
    if (rep.rlcNotRead)
      add("R/L/C table full: " + std::to_string(rep.rlcNotRead) + " of " +
          std::to_string(rep.rlcNotRead + rep.rlcAdded) + " symbols not read");
    // A read error keeps its own code; otherwise a full box table is reported before a full label
    // or symbol table.
    if (!rep.ioError) db.lastError = rep.boxesNotRead ? kErrBoxTableFull : kErrTableFull;
    ctx.services.dialogs.message("Warning", text, "The layout read from \"" + path + "\" is incomplete.");
    IncompleteRead& mark = ctx.incompleteRead;
    // Counts add up over reads of the same path; a different path starts a new record.
    if (mark.path != path) mark = IncompleteRead{path};
    mark.boxes += rep.boxesNotRead;
    mark.labels += rep.labelsNotRead;
    mark.rlc += rep.rlcNotRead;
  } else if (mode == ReadMode::Open) {
    // Only a complete Open clears the record; a complete Insert keeps the one from the earlier
    // read.
    ctx.incompleteRead = {};
  }
  // An undo of kind 0 removes everything beyond the counts taken before the read, that is, all
  // this read added.
  db.undoKind = kUndoRemoveAdded;
  db.undoBoxMark = boxesBefore;
  db.undoLabelMark = labelsBefore;
  db.undoRlcMark = rlcBefore;
  // Only an insert that added something changes the layout and needs a new extraction; an Open is
  // reset by openLayout.
  if (mode == ReadMode::Insert && (rep.boxesAdded || rep.labelsAdded || rep.rlcAdded)) {
    db.modified = true;
    db.extracted = false;
  }

  // A file that yielded nothing yet had bare LFs may be a layout whose line ends the reader did
  // not split, so a repaired copy is offered.
  if (rep.boxesAdded == 0 && rep.labelsAdded == 0 && rep.rlcAdded == 0 && rep.bareLf && options.repairScan)
    repairScan(rep, path, status);
  if (options.technologyCheck) technologyCheck(ctx, path);
  return rep;
}

ReadReport openLayout(AppContext& ctx, const std::string& path, const ReadOptions& options) {
  // The old layout is cleared before reading, so a failed open leaves an empty layout.
  ctx.db.clear();
  ReadReport r = readLayout(ctx, path, ReadMode::Open, options);
  // The name is kept even when the read failed, but fileNamed is set only when the report counts
  // as accepted, so a later save asks for a name.
  ctx.db.fileName = cutText(path);
  ctx.db.fileNamed = r.accepted();
  ctx.db.modified = false;
  return r;
}

bool saveCommand(AppContext& ctx, bool saveAs) {
  std::string name = ctx.db.fileName;
  if (saveAs || !ctx.db.fileNamed) {
    auto chosen = ctx.services.dialogs.saveFileName("Save layout", kLayoutFilter, ctx.db.fileName);
    if (!chosen || chosen->empty()) return false;
    // ".msk" is appended unless the chosen name already ends with it, in any case.
    name = endsWithNoCase(*chosen, ".msk") ? *chosen : *chosen + ".msk";
  }
  const std::string question = incompleteSaveQuestion(ctx, name);
  // Any answer other than Yes keeps the incompletely read file unchanged.
  if (!question.empty() && ctx.services.dialogs.confirm(question, "", false) != ConfirmResult::Yes) {
    ctx.services.status.write(StatusMessage::Main, "Not saved: \"" + name + "\" keeps what the layout could not hold");
    return false;
  }
  return saveLayout(ctx, name);
}

bool saveLayout(AppContext& ctx, const std::string& name) {
  LayoutDatabase& db = ctx.db;
  StatusMessage& status = ctx.services.status;
  status.write(StatusMessage::Main, "Save file...");
  // Compaction removes deleted boxes before their positions are written.
  db.compactBoxes();
  // decided before the file is replaced (a new file is a new inode)
  const bool overIncomplete = ctx.incompleteRead.any() && sameFile(name, ctx.incompleteRead.path);

  SafeFileWriter out;
  if (!out.open(name)) {
    db.lastError = out.errorCode();
    status.write(StatusMessage::Main, out.errorText());
    return false;
  }

  // The BB line carries the current bounding box, which an insert uses to place this layout.
  db.computeBoundingBox();
  const Rect& bb = db.boundingBox();
  std::string buf;
  buf.reserve(1 << 17);
  // The buffer goes to the file whenever it passes 64 KiB, and once more at the end.
  auto flush = [&](bool force) {
    if (force || buf.size() >= (1 << 16)) {
      out.write(buf);
      buf.clear();
    }
  };
  // Lines end in CR LF, so files written here never need repairLineEnds.
  auto endLine = [&] { buf += "\r\n"; };

  buf += "VERSION " + ctx.services.clock.shortDate() + " " + ctx.services.clock.longTime();
  endLine();
  buf += "FIG #" + name;
  endLine();
  buf += "BB(";
  appendInt(buf, bb.x1); buf += ','; appendInt(buf, bb.y1); buf += ',';
  appendInt(buf, bb.x2); buf += ','; appendInt(buf, bb.y2); buf += ')';
  endLine();
  buf += "SIMU #" + F(ctx.layoutSettings.simulationLengthNs, 4, 2);
  endLine();

  const int n = db.boxCount();
  for (int i = 1; i <= n; ++i) {
    const LayoutBox& b = db.box(i);
    if (b.state == 0) continue;
    buf += "REC(";
    appendInt(buf, b.x1); buf += ',';
    appendInt(buf, b.y1); buf += ',';
    // Widths and heights are taken in 64 bits, so a box spanning most of the int32 range does not
    // overflow; readLayout adds them back to x1 and y1.
    appendInt(buf, std::int64_t{b.x2} - b.x1); buf += ',';
    appendInt(buf, std::int64_t{b.y2} - b.y1); buf += ',';
    buf += db.layers[b.layer].code;
    // The value follows only for the two layers whose value readLayout reads back.
    if (b.layer == kOption || b.layer == kPoly2) {
      buf += ',';
      appendInt(buf, b.value);
    }
    buf += ')';
    endLine();
    if (i % 256 == 0) status.progress(StatusMessage::Main, std::to_string(i) + " boxes");
    flush(false);
  }

  for (int i = 1; i <= db.rlcCount(); ++i) {
    const RlcSymbol& r = db.rlc(i);
    if (!r.active) continue;
    // The kind letter sits at index 3, where readLayout looks for it.
    buf += r.kind == kRlcResistor ? "RLCR " : r.kind == kRlcInductor ? "RLCL " : "RLCC ";
    for (std::int32_t v : {r.x1, r.y1, r.x2, r.y2}) {
      appendInt(buf, v);
      buf += ' ';
    }
    appendInt(buf, r.size);
    buf += " #" + r.text;
    endLine();
  }

  for (int i = 1; i <= db.labelCount(); ++i) {
    const LayoutLabel& l = db.label(i);
    if (!l.active) continue;
    buf += "TITLE ";
    appendInt(buf, l.x); buf += ' ';
    appendInt(buf, l.y);
    buf += "  #" + l.text;
    endLine();
    // Every label gets a property line; a kind above 9 is written as "-".
    char letter = l.kind <= 9 ? (l.visibleInSimulation ? kVisibleLetter[l.kind] : kHiddenLetter[l.kind]) : '-';
    buf += '$';
    buf += letter;
    buf += ' ';
    appendInt(buf, l.level1); buf += ' ';
    appendInt(buf, l.level0); buf += ' ';
    switch (letter) {
      case 'C': case 'c': case 'P': case 'p':
        // Times kept in seconds are written in ns, matching the scale applied on reading.
        for (double p : l.param) buf += F(p * 1e9, 6, 4) + " ";
        break;
      case 'S': case 's':
        for (double p : l.param) buf += F(p, 6, 4) + " ";
        break;
      case 'W': case 'w':
        if (l.pwl) {
          int count = std::clamp(l.pwl->count, 0, kMaxPwlEntries);
          appendInt(buf, count);
          buf += ' ';
          for (int e = 1; e <= count; ++e) {
            buf += F(l.pwl->time[static_cast<std::size_t>(e)], 4, 3) + " ";
            // The code is written as one digit, capped at 4.
            buf += static_cast<char>('0' + std::min<int>(l.pwl->code[static_cast<std::size_t>(e)], 4));
            buf += ' ';
            // A line break after each eighth entry, but not after the last, keeps lines short;
            // readLayout joins them again by reading across lines.
            if (e % 8 == 0 && e != count) endLine();
          }
        } else {
          // A W label without a table is written with a count of 0, which reads back as an empty
          // table.
          buf += " 0";
        }
        break;
      default:
        break;
    }
    endLine();
    flush(false);
  }
  // readLayout stops at a line starting "FF", so the end marker closes the read.
  buf += "FFIG " + name;
  endLine();
  flush(true);

  if (!out.commit()) {
    db.lastError = out.errorCode();
    status.write(StatusMessage::Main, out.errorText());
    return false;
  }
  // Only the file the incomplete read came from loses its record once it is replaced.
  if (overIncomplete) ctx.incompleteRead = {};
  db.lastError = kOk;
  db.fileName = cutText(name);
  db.fileNamed = true;
  db.modified = false;
  status.write(StatusMessage::Main, "Saved " + std::to_string(db.boxCount()) + " boxes in \"" + name + "\"");
  return true;
}

}  // namespace quill
