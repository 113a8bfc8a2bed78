/*
 * Turns a structural gate-level netlist into layout. A pre-scan counts the known primitive
 * instances and records, for each net, the last netlist line that names it. compile then walks the
 * lines and turns each primitive into one or more boolean equations; the cell compiler places them
 * side by side in a row between ground and supply rails. When a row ends, at NEWROW, the width
 * limit or ENDMODULE, moduleRouting bridges pairs of same-named terminals within the row.
 * ioRouting then runs each net still needed outside the row onto a horizontal track below it, and
 * a vertical metal2 bus per pin can join those tracks across rows. Comments after ENDMODULE give
 * stimuli to labels, and a pad ring may be added last.
 */
#include "synth/VerilogCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/TextFile.h"
#include "editor/EditOps.h"
#include "editor/GeneratorPads.h"

namespace quill {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// These words count as instances in the pre-scan; they are compared after upper-casing, and ASSIGN
// is among them.
const char* const kPrimitives[] = {"AND", "NAND", "OR", "NOR", "INV", "NOT", "XOR", "XNOR", "NMOS",
                                   "PMOS", "BUF", "NOTIF1", "MUX", "DREG", "ASSIGN"};

bool knownPrimitive(const std::string& w) {
  return std::find(std::begin(kPrimitives), std::end(kPrimitives), w) != std::end(kPrimitives);
}

// "// 8 1" after a pass device: width and length in µm (each 1 to 1000)
bool sizeComment(std::string_view line, double& w, double& l) {
  // The first two numbers after "//" are read. "// 8" alone fails, and out-of-range sizes fail
  // without touching w and l.
  const std::size_t c = line.find("//");
  if (c == std::string_view::npos) return false;
  const std::string rest(line.substr(c + 2));
  char* end = nullptr;
  const double a = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str()) return false;
  const char* p = end;
  const double b = std::strtod(p, &end);
  if (end == p) return false;
  if (a < 1 || a > 1000 || b < 1 || b > 1000) return false;
  w = a, l = b;
  return true;
}

// The whole string must be one finite number, so "1.5ns" and "inf" fail.
bool parseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(v);
}

}  // namespace

// Fails on an unreadable file, on a NUL byte near its start, or on a read error partway through.
// In the last case, lines holds what was read up to the error.
bool readNetlist(const std::string& path, std::vector<std::string>& lines, std::string& why) {
  lines.clear();
  LineReader r;
  if (!r.open(path)) {
    why = "cannot read \"" + path + "\"";
    return false;
  }
  if (r.headHasNul()) {
    why = "\"" + path + "\" is not a text file";
    return false;
  }
  for (std::string l; r.next(l);) lines.push_back(std::move(l));
  if (r.ioError()) {
    why = "cannot read \"" + path + "\"";
    return false;
  }
  return true;
}

// Each object is built on the previous one: the generator writes into the context's database, the
// grid draws through the generator, and the cell compiler routes through the grid. The pitch is at
// least 1.
VerilogCompiler::VerilogCompiler(AppContext& ctx, std::int32_t routingPitch)
    : ctx_(ctx),
      q_(std::max<std::int32_t>(1, routingPitch)),
      gen_(std::make_unique<LayoutGenerator>(ctx.db, ctx.tech)),
      grid_(std::make_unique<RoutingGrid>(*gen_, q_)),
      cc_(std::make_unique<CellCompiler>(*grid_, ctx.services.status)) {}

VerilogCompiler::~VerilogCompiler() = default;

void VerilogCompiler::load(std::vector<std::string> lines) { lines_ = std::move(lines); }

// Line ends are stripped first, so a CR/LF pair does not count toward the length limit.
std::string VerilogCompiler::readLine(std::string_view raw, bool& truncated) {
  std::string s(raw);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  truncated = s.size() > kVerilogLineLength;
  if (truncated) s.resize(kVerilogLineLength);
  std::size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  s.erase(0, b);
  // a delay, "#5" or "#(5)", is blanked to its end
  const std::size_t h = s.rfind('#');
  if (h != std::string::npos) {
    std::size_t j = h + 1;
    while (j < s.size() && blank(s[j])) ++j;
    std::size_t end;
    if (j < s.size() && s[j] == '(') {
      end = s.find(')', j);
      // A "#(" without ")" blanks to the end of the line.
      end = end == std::string::npos ? s.size() : end + 1;
    } else {
      end = j;
      while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '.' ||
                                s[end] == '_' || s[end] == '\''))
        ++end;
    }
    for (std::size_t k = h; k < end; ++k) s[k] = ' ';
  }
  return s;
}

std::string VerilogCompiler::firstWord(std::string_view line) {
  std::size_t e = 0;
  while (e < line.size() && !blank(line[e]) && line[e] != '(' && line[e] != ';') ++e;
  return std::string(line.substr(0, e));
}

// Takes the text between the first '(' and the next ')' and splits it at commas. Each piece loses
// leading blanks and is cut at a blank or ';', and empty pieces are dropped, so "( y, a ,b);"
// gives y, a, b.
std::vector<std::string> VerilogCompiler::gateArguments(std::string_view line) {
  std::vector<std::string> args;
  const std::size_t o = line.find('(');
  if (o == std::string_view::npos) return args;
  std::size_t c = line.find(')', o);
  if (c == std::string_view::npos) c = line.size();
  const std::string_view inside = line.substr(o + 1, c - o - 1);
  std::size_t i = 0;
  // The <= lets the piece after the last comma be read; i = j + 1 passes the end once j reaches
  // the size.
  while (i <= inside.size()) {
    std::size_t j = inside.find(',', i);
    if (j == std::string_view::npos) j = inside.size();
    std::string_view a = inside.substr(i, j - i);
    while (!a.empty() && blank(a.front())) a.remove_prefix(1);
    std::size_t e = 0;
    while (e < a.size() && !blank(a[e]) && a[e] != ';') ++e;
    if (e > 0) args.emplace_back(a.substr(0, e));
    i = j + 1;
  }
  return args;
}

// The word just before the first '(': "nand g1 (y,a,b)" gives "g1", while "nand(y,a,b)" and "nand
// (y,a,b)" give an empty name.
std::string VerilogCompiler::instanceName(std::string_view line) {
  const std::size_t o = line.find('(');
  if (o == std::string_view::npos) return "";
  std::size_t e = o;
  while (e > 0 && blank(line[e - 1])) --e;
  std::size_t b = e;
  while (b > 0 && !blank(line[b - 1])) --b;
  if (b == 0) return "";  // only the keyword before "("
  return std::string(line.substr(b, e - b));
}

// "input a, b;" gives input, a, b. Words stop at the first ';'.
std::vector<std::string> VerilogCompiler::declarationWords(std::string_view text) {
  std::vector<std::string> words;
  std::string w;
  for (const char c : text) {
    if (c == ';') break;
    if (blank(c) || c == '/' || c == ',' || c == ')' || c == '(') {
      if (!w.empty()) words.push_back(w), w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

// Every message is kept in log and also passed to onLog when it is set.
void VerilogCompiler::say(const std::string& text) {
  log.push_back(text);
  if (onLog) onLog(text);
}

void VerilogCompiler::counts() {
  if (onCounts) onCounts();
}

bool VerilogCompiler::skipped(const std::string& line) const {
  // Applied after readLine trimming. Lines of three characters or fewer, and those starting '*',
  // '/' or '>', are ignored.
  return line.size() <= 3 || line[0] == '*' || line[0] == '/' || line[0] == '>';
}

int VerilogCompiler::preScan() {
  instances_.clear();
  lastLine_.clear();
  total_ = 0;
  prescanErrors = 0;
  bool header = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    bool cut = false;
    const std::string line = readLine(lines_[i], cut);
    if (skipped(line)) continue;
    const std::string word = upper(firstWord(line));
    // A module header goes on over following lines until one holds ')' or ';'. Those lines are
    // neither counted nor reported as errors.
    if (header) {
      header = line.find(')') == std::string::npos && line.find(';') == std::string::npos;
      continue;
    }
    if (word == "ENDMODULE") break;
    if (word == "MODULE") {
      header = line.find(')') == std::string::npos && line.find(';') == std::string::npos;
      continue;
    }
    if (line.find('(') != std::string::npos && knownPrimitive(word)) {
      ++total_;
      VerilogInstance in{n, instanceName(line), gateArguments(line)};
      // At most eight arguments are kept. Each named net records the latest netlist line naming
      // it, which moduleRouting uses later.
      if (in.args.size() > 8) in.args.resize(8);
      for (const std::string& a : in.args) lastLine_[a] = n;
      // total_ counts every instance, even those past the table's capacity.
      if (instances_.size() < kMaxVerilogInstances) instances_.push_back(std::move(in));
      continue;
    }
    if (word == "WIRE" || word == "INPUT" || word == "OUTPUT" || word == "NEWROW") continue;
    ++prescanErrors;
    say("! Error : could not understand line " + std::to_string(n) + " \"" + word + "...\"");
  }
  // Over 64 instances forces label option 3, and routing is always set to 1 here.
  if (total_ > 64) settings.labelOption = 3;
  settings.routing = 1;
  return total_;
}

std::string VerilogCompiler::errorText() const {
  return errors == 0 ? "No error" : std::to_string(errors) + " compilation error(s)";
}

std::string VerilogCompiler::newNet(const std::string& base) { return base + "$" + std::to_string(++netCounter_); }

std::int32_t VerilogCompiler::railSpacing(std::int32_t wn, std::int32_t wp) {
  // A throwaway database holding only the layers, with both rails at 0, so compiling one inverter
  // does not touch the real layout.
  LayoutDatabase scratch;
  scratch.layers = ctx_.db.layers;
  LayoutGenerator g(scratch, ctx_.tech);
  RoutingGrid grid(g, q_);
  SilentStatus s;
  CellCompiler c(grid, s);
  c.wn = wn, c.wp = wp, c.ln = ln_, c.lp = lp_;
  c.groundY = 0, c.supplyY = 0, c.labelOption = 0;
  if (c.CompileEquation("x=~a") != 0) return 12 * q_;
  // The rail distance the cell compiler chose for these widths. A failed compile falls back to 12
  // pitches.
  return c.railSupply - c.railGround;
}

// Gives the 1-based index of the first active label with exactly this text, or 0 when there is
// none.
int VerilogCompiler::label(const std::string& name) const {
  for (int i = 1; i <= ctx_.db.labelCount(); ++i) {
    const LayoutLabel& l = ctx_.db.label(i);
    if (l.active != 0 && l.text == name) return i;
  }
  return 0;
}

void VerilogCompiler::raiseEnd(double ns) {
  // The simulation length only grows, is capped at 10000 ns, and non-finite times are ignored.
  if (std::isfinite(ns))
    ctx_.layoutSettings.simulationLengthNs = std::max(ctx_.layoutSettings.simulationLengthNs, std::min(ns, 10000.0));
}

int VerilogCompiler::compile() {
  const TechnologyRules& t = ctx_.tech;
  StatusMessage& status = ctx_.services.status;
  const double lam = t.lambda > 0 ? t.lambda : 1;
  say("---(Compiler starts)---(" + ctx_.services.clock.longTime() + ")---");
  // sizes: µm to lambda, the minimum also being the default
  const auto size = [lam](double um, double minUm) {
    // !(um >= minUm) also catches NaN, so NaN and sizes below the minimum become the minimum. With
    // lambda 0.5 and wnUm 3, wn_ is 6 lambda.
    const double v = !(um >= minUm) ? minUm : std::min(um, 1000.0);
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(v / lam)));
  };
  wn_ = size(settings.wnUm, 4 * lam), wp_ = size(settings.wpUm, 4 * lam);
  ln_ = size(settings.lnUm, 2 * lam), lp_ = size(settings.lpUm, 2 * lam);
  // p-channel devices narrower than the cell compiler's own (a contact and a
  // routing pitch) leave no room for the exclusive-nor cell's wiring
  wp_ = std::max(wp_, std::max<std::int32_t>(1, t.contactPadSize) + q_);
  // A non-positive scale becomes 0.1. The clamped value is written back for stimuli.
  const double scale = std::clamp(settings.timeScale > 0 ? settings.timeScale : 0.1, 0.001, 1000.0);
  settings.timeScale = scale;
  // Row width in µm, 2000 by default, turned into lambda and compared with the cell origin after
  // each primitive.
  const double limitUm = settings.limitRowWidth ? std::clamp(settings.rowWidthUm, 0.0, 20000.0) : 2000.0;
  const auto limit = static_cast<std::int64_t>(std::llround(limitUm / lam));

  status.write(StatusMessage::Main, "Compile Verilog file");
  std::size_t chars = 0;
  for (const std::string& l : lines_) chars += l.size();
  status.write(StatusMessage::Main,
               "Scan " + std::to_string(chars) + " characters (" + std::to_string(lines_.size()) + " lines)");
  // Messages written by the pre-scan are discarded; only its tables are kept.
  if (instances_.empty() && total_ == 0) {
    // the counts of "Compiled cells" and the later-use table come from the pre-scan
    const std::vector<std::string> keep = log;
    preScan();
    log = keep;
  }

  // counters and lists
  errors = compiled = wires = 0;
  rows = 1;
  aborted = stop_ = false;
  module.clear();
  pins.clear();
  pads.clear();
  padsText.clear();
  inputs_.clear();
  ioNames_.clear();
  internalLine_.clear();
  crossing_.clear();
  netCounter_ = cxCounter_ = 0;
  lastPwl_ = 0;
  nextClock_ = 10 * t.riseTime;
  haveTrack_ = false;
  grid_->ioTerminals.clear();
  grid_->internalTerminals.clear();
  grid_->ioNames.clear();
  // With collection on, port terminals go to the I/O list; grid_->ioNames is filled by
  // startModule.
  grid_->collectIo = true;
  grid_->bridgeOnMetal3 = settings.routing > 0 && t.metalLevels >= 3;
  // the pad ring's lines climb the pins' vertical tracks: pads bring the bus
  busOn_ = settings.verticalBus || settings.freePlacement || settings.fixedIbis;
  grid_->routingFailures = 0;
  ctx_.db.extracted = false;
  // The map is rebuilt from any existing layout before the first cell is placed.
  grid_->RebuildGrid();

  CellCompiler& cc = *cc_;
  cc.labelOption = settings.labelOption;
  // Rail labels are placed per row by placeRailLabels instead.
  cc.railLabels = false;
  // every cell of a row between the same rails: the rails fit the widest
  // device the netlist asks for (doubled reset devices, sized pass devices)
  const std::int32_t wc = std::max<std::int32_t>(1, t.contactPadSize);
  // 2 * wn_ is the width of DREG's reset pass devices.
  const std::int32_t s0 = railSpacing(std::max(2 * wn_, wn_), wp_);
  // Half of the rail distance left after rules R203 and R204 is the widest pass device that fits.
  // The same bound is used for n and p.
  maxPassN_ = maxPassP_ = (s0 - t.rule(R203) - t.rule(R204)) / 2;
  std::int32_t needN = std::max(2 * wn_, wn_), needP = wp_;
  for (const VerilogInstance& in : instances_) {
    const std::string& raw = lines_[static_cast<std::size_t>(in.line - 1)];
    bool cut = false;
    const std::string line = readLine(raw, cut);
    const std::string w = upper(firstWord(line));
    double um = 0, lum = 0;
    if ((w == "NMOS" || w == "PMOS") && sizeComment(line, um, lum)) {
      // Width is clamped between the contact size and maxPassN_; wider requests are split into
      // pieces by primitive.
      const std::int32_t width = std::min(maxPassN_, std::max(wc, static_cast<std::int32_t>(std::lround(um / lam))));
      (w == "NMOS" ? needN : needP) = std::max(w == "NMOS" ? needN : needP, width);
    }
  }
  // A second trial compile happens only when some sized device needs more than the default
  // spacing.
  rowSpacing_ = needN > std::max(2 * wn_, wn_) || needP > wp_ ? railSpacing(needN, needP) : s0;
  ctx_.db.computeBoundingBox();
  rowGround_ = 0;
  if (ctx_.db.boxCount() > 0) {
    // above what is there, leaving room for the first row's tracks (at most
    // one per net) and the bus below it
    const std::int64_t top = ctx_.db.boundingBox().y2;
    const auto nets = static_cast<std::int64_t>(lastLine_.size());
    // For example, with the top at 95, pitch 10 and 12 nets: 95/10 + 1 = 10, plus 12 plus 8, is 30
    // pitches, so the first ground sits at 300.
    const std::int64_t above = std::max<std::int64_t>(0, top / q_ + 1) + nets + 8;
    rowGround_ = static_cast<std::int32_t>(std::min<std::int64_t>(above, RoutingGrid::kMaxY / 2) * q_);
  }
  rowSupply_ = rowGround_ + rowSpacing_;
  // Bridges and the previous top start two pitches above supply, and the lowest track at ground.
  prevTop_ = highestBridge_ = rowSupply_ + 2 * q_;
  lowestTrack_ = rowGround_;
  cc.originX = 0;

  std::size_t end = lines_.size();
  bool moduleEnded = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (onProgress) onProgress(static_cast<int>(static_cast<long long>(n) * 100 / static_cast<long long>(lines_.size())));
    bool cut = false;
    const std::string line = readLine(lines_[i], cut);
    if (cut)
      error("! Error: line " + std::to_string(n) + " has been truncated (more than 128 characters)");
    if (!skipped(line)) {
      const std::string word = upper(firstWord(line));
      if (word == "ENDMODULE") {
        say("# End of module " + module);
        ctx_.db.fileName = (module.empty() ? std::string("Example") : module) + ".msk";
        // The bus is drawn only after the last row's routing succeeds. end marks the line after
        // ENDMODULE, where the stimulus comments start.
        if (routeRow() && busOn_) verticalBus();
        end = i + 1;
        moduleEnded = true;
        break;
      } else if (word == "INPUT") {
        std::vector<std::string> words = declarationWords(line);
        int k = 0;
        for (std::size_t w = 1; w < words.size(); ++w)
          if (inputs_.size() < kMaxVerilogNames) inputs_.push_back(words[w]), ++k;
        say("# Line " + std::to_string(n) + ", store " + std::to_string(k) + " inputs");
      } else if (word == "NEWROW") {
        newRow();
      } else if (word == "MODULE") {
        startModule(i, line, n);
      } else if (word == "OUTPUT") {
        const std::vector<std::string> words = declarationWords(line);
        say("# Line " + std::to_string(n) + ", store " + std::to_string(words.empty() ? 0 : words.size() - 1) +
            " outputs");
      } else if (word == "WIRE") {
      } else if (line.find('(') != std::string::npos) {
        primitive(line, word, n);
        // The width limit opens a new row after the cell that crossed it.
        if (!stop_ && cc.originX > limit) newRow();
      } else {
        error("!Error: line " + std::to_string(n) + ", word \"" + word + "\" unknown...");
      }
    }
    // stop_ is set by fatal errors such as a cell failure or an impossible bridge.
    if (stop_) break;
    if (status.stopRequested()) {
      aborted = true;
      say("! Compilation aborted after line " + std::to_string(n));
      break;
    }
  }
  if (!moduleEnded && !stop_ && !aborted) {
    // a netlist without ENDMODULE still gets its last row routed
    if (routeRow() && busOn_) verticalBus();
  }
  // tracks of one net in several rows meet only on the bus: without it the
  // layout would pass for compiled with those nets open
  if (!busOn_ && !crossing_.empty() && !stop_ && !aborted)
    error("! Error : " + std::to_string(crossing_.size()) +
          " net(s) cross rows and stay open without the vertical bus (\"" + *crossing_.begin() + "\"...)");
  // Runs whenever ENDMODULE was reached, even after routing set stop_.
  if (moduleEnded) stimuli(end);
  if (!stop_ && !aborted) {
    ctx_.db.computeBoundingBox();
    const Rect& b = ctx_.db.boundingBox();
    if (ctx_.db.boxCount() > 0) {
      // Sizes are in µm, rounded to whole numbers.
      widthUm = std::round((std::int64_t{b.x2} - b.x1) * lam);
      heightUm = std::round((std::int64_t{b.y2} - b.y1) * lam);
    }
    if (moduleEnded) {
      const std::string w = fixed(widthUm, 0), h = fixed(heightUm, 0);
      say("Layout width=" + w + "\xB5m, height=" + h + "\xB5m");
      status.write(StatusMessage::Info, w + "x" + h + "\xB5m");
    }
    if (settings.freePlacement || settings.fixedIbis) padRingStep();
  }
  // the pad ring's records
  ctx_.pads.names.assign(ioNames_.begin(), ioNames_.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(ioNames_.size(), kMaxVerilogNames)));
  ctx_.pads.ioPins.clear();
  for (const VerilogPin& p : pins) ctx_.pads.ioPins.push_back({p.name, p.trackX, p.trackY, p.coreX});
  // One pitch below the lowest track, where the pad ring's lines can start.
  ctx_.pads.trackBottom = lowestTrack_ - q_;
  ctx_.db.extracted = false;
  ctx_.db.modified = true;

  // 100% is reported only for a full run. The returned error count is the same as errors.
  if (onProgress && !aborted && !stop_) onProgress(100);
  const std::string text = errorText();
  say("--(Compiler End - " + text + ")---(" + ctx_.services.clock.longTime() + ")---");
  message = "Compiling complete, " + text;
  status.write(StatusMessage::Main, message);
  counts();
  return errors;
}

// i is advanced past the header's continuation lines, so the caller's loop resumes after them.
void VerilogCompiler::startModule(std::size_t& i, const std::string& line, int n) {
  // the name: the second word
  std::size_t b = firstWord(line).size();
  while (b < line.size() && blank(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !blank(line[e]) && line[e] != '(' && line[e] != ';') ++e;
  module = line.substr(b, e - b);
  ctx_.services.status.write(StatusMessage::Main, module);
  say("# Line " + std::to_string(n) + ", module " + module + " starts");
  // the ports: the words between "(" and ")", over as many lines as it takes
  std::string text = line.substr(e);
  // "module top(a, b," followed by "y);" is joined with a space into one text.
  std::size_t j = i;
  while (text.find(')') == std::string::npos && text.find(';') == std::string::npos && j + 1 < lines_.size()) {
    bool cut = false;
    ++j;
    text += " " + readLine(lines_[j], cut);
  }
  i = j;
  const std::size_t close = text.find(')');
  if (close != std::string::npos) text.resize(close);
  int k = 0;
  bool input = false;
  for (const std::string& w : declarationWords(text)) {
    const std::string u = upper(w);
    // A direction keyword sets whether the following names are inputs; only names after INPUT go
    // to inputs_.
    if (u == "INPUT" || u == "OUTPUT" || u == "INOUT" || u == "WIRE" || u == "REG") {
      input = u == "INPUT";
      continue;
    }
    if (ioNames_.size() >= kMaxVerilogNames) break;
    // A repeated name is not added to ioNames_ again but is still counted and still added to
    // inputs_.
    if (std::find(ioNames_.begin(), ioNames_.end(), w) == ioNames_.end()) ioNames_.push_back(w);
    if (input && inputs_.size() < kMaxVerilogNames) inputs_.push_back(w);
    ++k;
  }
  // The grid gets the port names so that RegisterTerminal sends their terminals to the I/O list.
  grid_->ioNames = ioNames_;
  say("# Line " + std::to_string(n) + ", " + std::to_string(k) + " I/Os in " + module);
}

bool VerilogCompiler::cell(const std::string& equation, int n, std::int32_t wn, std::int32_t ln, std::int32_t wp,
                           std::int32_t lp) {
  CellCompiler& cc = *cc_;
  // Zero sizes mean the compile-wide defaults.
  cc.wn = wn > 0 ? wn : wn_, cc.ln = ln > 0 ? ln : ln_;
  cc.wp = wp > 0 ? wp : wp_, cc.lp = lp > 0 ? lp : lp_;
  cc.groundY = rowGround_, cc.supplyY = rowSupply_;
  const std::size_t before = grid_->internalTerminals.size();
  const int err = cc.CompileEquation(equation);
  // Each terminal the cell added records netlist line n, for moduleRouting's comparison with
  // lastLine_.
  internalLine_.resize(grid_->internalTerminals.size(), n);
  if (before > grid_->internalTerminals.size()) internalLine_.resize(grid_->internalTerminals.size());
  const std::string at = "! Error : line " + std::to_string(n) + ", ";
  // Compile errors and a full box table stop compilation. Failed routes and rails that differ from
  // the row's are only reported.
  if (err != 0) {
    error(at + cc.finalText(equation, err));
    stop_ = true;
    return false;
  }
  if (cc.tableFull) {
    error(at + "box table full");
    stop_ = true;
    return false;
  }
  if (cc.routingFailures > 0)
    error(at + std::to_string(cc.routingFailures) + " route(s) failed in cell \"" + equation + "\"");
  if (cc.railSupply != rowSupply_ || cc.railGround != rowGround_)
    error(at + "cell \"" + equation + "\" does not fit between the rails of its row");
  // Cell terminals can reach above the supply, and the next row must start above them.
  for (const RouteTerminal& term : cc.terminals) highestBridge_ = std::max(highestBridge_, term.yhigh);
  return true;
}

bool VerilogCompiler::primitive(const std::string& line, const std::string& word, int n) {
  const std::vector<std::string> a = gateArguments(line);
  const std::string ln = std::to_string(n);
  CellCompiler& cc = *cc_;
  cc.instance = instanceName(line);
  // Counts one compiled primitive and notifies the counts listener.
  const auto count = [this] {
    ++compiled;
    counts();
  };
  // Builds an equation of the form "out=K(x,g)", where K is the pass device's code.
  const auto pass = [](const std::string& out, char kind, const std::string& x, const std::string& g) {
    return out + "=" + std::string(1, kind) + "(" + x + "," + g + ")";
  };
  if (word == "AND" || word == "NAND" || word == "OR" || word == "NOR") {
    const std::string op = word == "AND" || word == "NAND" ? "&" : "|";
    std::string rhs;
    // The first argument is the output and the rest are inputs, so nand(y,a,b) gives "y=~(a&b)".
    for (std::size_t k = 1; k < a.size(); ++k) rhs += (k > 1 ? op : "") + a[k];
    const bool inv = word == "NAND" || word == "NOR";
    if (!cell((a.empty() ? "" : a[0]) + "=" + (inv ? "~(" : "(") + rhs + ")", n)) return false;
  } else if (word == "INV" || word == "NOT") {
    if (!cell((a.empty() ? "" : a[0]) + "=~(" + (a.size() > 1 ? a[1] : "") + ")", n)) return false;
  } else if (word == "XOR" || word == "XNOR") {
    // Three to five arguments: an output and two to four inputs.
    if (a.size() < 3) {
      error(">>Line " + ln + ", Xor has not enough parameters");
      stop_ = true;
      return false;
    }
    if (a.size() > 5) {
      error(">>Line " + ln + ", Xor has too many inputs");
      stop_ = true;
      return false;
    }
    // only the last stage inverts: an exclusive-nor of an exclusive-nor
    // would give back the exclusive-or
    const std::string last = word == "XOR" ? "^" : std::string(1, kXnorCode);
    if (a.size() == 3) {
      if (!cell(a[0] + "=(" + a[1] + last + a[2] + ")", n)) return false;
    } else if (a.size() == 4) {
      say(". Line " + ln + ", Xor3");
      // xor(y,a,b,c) gives "y$1=(a^b)" then "y=(c^y$1)". newNet adds a numbered suffix that is
      // unique within the compile.
      const std::string m = newNet(a[0]);
      if (!cell(m + "=(" + a[1] + "^" + a[2] + ")", n) || !cell(a[0] + "=(" + a[3] + last + m + ")", n)) return false;
    } else {
      say(". Line " + ln + ", Xor4");
      const std::string m1 = newNet(a[0]), m2 = newNet(a[0]);
      if (!cell(m1 + "=(" + a[1] + "^" + a[2] + ")", n) || !cell(m2 + "=(" + a[3] + "^" + a[4] + ")", n) ||
          !cell(a[0] + "=(" + m1 + last + m2 + ")", n))
        return false;
    }
  } else if (word == "NMOS" || word == "PMOS") {
    // The three arguments are the output, the input and the gate.
    if (a.size() != 3) {
      error(">Error: line " + ln + ", " + (word == "NMOS" ? "nmos" : "pmos") + " description should have 3 parameters");
      return false;
    }
    const TechnologyRules& t = ctx_.tech;
    const double lam = t.lambda > 0 ? t.lambda : 1;
    const std::int32_t wc = std::max<std::int32_t>(1, t.contactPadSize);
    const bool nch = word == "NMOS";
    std::int32_t w = nch ? wn_ : wp_, l = nch ? ln_ : lp_;
    double um = 0, lum = 0;
    if (sizeComment(line, um, lum)) {
      // The width is at least the contact size and the length at least rule R301.
      w = std::max(wc, static_cast<std::int32_t>(std::lround(um / lam)));
      l = std::max(t.rule(R301), static_cast<std::int32_t>(std::lround(lum / lam)));
    }
    const std::int32_t most = nch ? maxPassN_ : maxPassP_;
    // When even the contact width does not fit between the rails, the primitive fails without
    // stopping compilation.
    if (most < wc) {
      error(">Error: line " + ln + ", no pass device fits between the rails");
      return false;
    }
    const std::string eq = pass(a[0], nch ? kPassN : kPassP, a[1], a[2]);
    // wider than what fits between the rails: cells of the largest width
    // while what is left is at least the minimum width
    for (std::int32_t left = w; left >= wc;) {
      // For w 30, most 12 and wc 4, the pieces are 12, 12 and 6. For w 26 they are 12 and 12, and
      // the 2 left over is below wc and is dropped.
      const std::int32_t piece = std::min(left, most);
      // An n-device gets wn and ln, a p-device wp and lp. Zeros keep the other type at its
      // defaults.
      if (!cell(eq, n, nch ? piece : 0, nch ? l : 0, nch ? 0 : piece, nch ? 0 : l)) return false;
      left -= piece;
    }
  } else if (word == "BUF") {
    if (a.size() != 2) {
      error(">Error: line " + ln + ", Buffer description should have 2 parameters");
      return false;
    }
    say(". Line " + ln + ", Buffer");
    // One inverter makes the inverted input, and four inverters all driving a[0] from it follow.
    const std::string m = newNet(a[1]);
    if (!cell(m + "=~(" + a[1] + ")", n)) return false;
    for (int k = 0; k < 4; ++k)
      if (!cell(a[0] + "=~(" + m + ")", n)) return false;
  } else if (word == "NOTIF1") {
    if (a.size() != 3) {
      error(">Error: 3-state inv description should have 3 parameters");
      // With more than three arguments the error is reported and the extra ones are ignored.
      if (a.size() < 3) return false;
    }
    say(". Line " + ln + ", 3 state inverter");
    const std::string ni = newNet(a[1]), ne = newNet(a[2]);
    // An n-pass gated by the enable and a p-pass gated by its inverse both pass the inverted input
    // to the output.
    if (!cell(ni + "=~(" + a[1] + ")", n) || !cell(pass(a[0], kPassN, ni, a[2]), n) ||
        !cell(pass(a[0], kPassP, ni, ne), n) || !cell(ne + "=~(" + a[2] + ")", n))
      return false;
  } else if (word == "MUX") {
    if (a.size() != 4) {
      error(">Error: Mux description should have 4 parameters");
      if (a.size() < 4) return false;
    }
    say(". Line " + ln + ", mux");
    const std::string ns = newNet(a[3]);
    // a[1] reaches the output through an n-pass gated by a[3] and a p-pass gated by its inverse.
    // a[2] reaches it through the opposite pair, so a[3] high selects a[1].
    if (!cell(ns + "=~(" + a[3] + ")", n) || !cell(pass(a[0], kPassN, a[1], a[3]), n) ||
        !cell(pass(a[0], kPassP, a[1], ns), n) || !cell(pass(a[0], kPassN, a[2], ns), n) ||
        !cell(pass(a[0], kPassP, a[2], a[3]), n))
      return false;
  } else if (word == "DREG") {
    if (a.size() != 5) {
      error(">Error: Dreg description should have 5 parameters");
      if (a.size() < 5) return false;
    }
    // The arguments are taken as q, nq, d, reset and clock.
    const std::string &q = a[0], &nq = a[1], &d = a[2], &r = a[3], &c = a[4];
    const std::string n0 = newNet(d), n1 = newNet(d), n2 = newNet(d), n3 = newNet(d);
    say(". Line " + ln + ", compile Dreg " + cc.instance + "(" + n0 + "," + c + "," + q + ")");
    const std::int32_t reset = 2 * wn_;
    // d enters n0 through an n-pass on c. Two inverters give n2, which feeds back to n0 through a
    // p-pass on c. n2 reaches n3 through a p-pass on c; n3 drives nq and q through inverters, and
    // q feeds n3 through an n-pass on c. Both n0 and n3 are pulled to vss through doubled-width
    // n-passes on the reset.
    if (!cell(pass(n0, kPassN, d, c), n) || !cell(n1 + "=~(" + n0 + ")", n) || !cell(n2 + "=~(" + n1 + ")", n) ||
        !cell(pass(n0, kPassP, n2, c), n) || !cell(pass(n0, kPassN, "vss", r), n, reset) ||
        !cell(pass(n3, kPassP, n2, c), n) || !cell(nq + "=~(" + n3 + ")", n) || !cell(q + "=~(" + nq + ")", n) ||
        !cell(pass(n3, kPassN, "vss", r), n, reset) || !cell(pass(n3, kPassN, q, c), n))
      return false;
  } else if (word == "ASSIGN") {
    // The equation is the rest of the line, with commas, slashes and semicolons blanked.
    std::string eq = line.substr(firstWord(line).size());
    for (char& ch : eq)
      if (ch == ',' || ch == '/' || ch == ';') ch = ' ';
    std::string shown = eq;
    while (!shown.empty() && blank(shown.front())) shown.erase(0, 1);
    while (!shown.empty() && blank(shown.back())) shown.pop_back();
    say(". Line " + ln + ", compile complex gate " + shown);
    cc.instance = "cxGate" + std::to_string(++cxCounter_);
    if (!cell(eq, n)) return false;
  } else {
    // An unknown word is reported but does not stop compilation.
    error("! Error: line " + ln + ", primitive \"" + word + "\" unknown...");
    return false;
  }
  count();
  return true;
}

void VerilogCompiler::placeRailLabels() {
  if (settings.labelOption == 0) return;
  // Row 1's labels are "vss" and "vdd"; later rows add the row number.
  const std::string k = rows == 1 ? "" : std::to_string(rows);
  const TechnologyRules& t = ctx_.tech;
  ctx_.db.addLabel(5, rowGround_, "vss" + k, kLabelGround, t.vdd, t.vddHigh);
  // The supply label goes near the row's right end, at origin - 5 and no less than 10.
  ctx_.db.addLabel(std::max(cc_->originX - 5, 10), rowSupply_, "vdd" + k, kLabelSupply, t.vdd, t.vddHigh);
}

bool VerilogCompiler::routeRow() {
  placeRailLabels();
  // I/O routing follows only when module routing succeeded.
  if (!moduleRouting()) return false;
  ioRouting();
  return true;
}

bool VerilogCompiler::newRow() {
  // rows is raised only for the message and then lowered again, so the finishing row's labels and
  // pins still carry its own number.
  ++rows;
  say("#--- Start row n\xB0" + std::to_string(rows) + " ---");
  --rows;
  const bool ok = routeRow();
  ++rows;
  if (!ok) return false;
  prevTop_ = highestBridge_;
  cc_->originX = 0;
  // The next row starts five pitches above the highest bridge, snapped to the pitch. With 347 and
  // pitch 10: (34 + 5) * 10 = 390.
  rowGround_ = (highestBridge_ / q_ + 5) * q_;
  rowSupply_ = rowGround_ + rowSpacing_;
  highestBridge_ = rowSupply_ + 2 * q_;
  return true;
}

bool VerilogCompiler::moduleRouting() {
  StatusMessage& status = ctx_.services.status;
  status.write(StatusMessage::Main, "Start module routing");
  std::vector<RouteTerminal>& list = grid_->internalTerminals;
  say("------(\"" + module + "\" module routing, " + std::to_string(list.size()) + " wires)----");
  internalLine_.resize(list.size(), 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    RouteTerminal& a = list[i];
    std::size_t j = i + 1;
    while (j < list.size() && list[j].name != a.name) ++j;
    if (!a.done && j < list.size()) {
      // Searches upward from the terminal's top, and a failure stops compilation.
      const auto y = grid_->Bridge(a.x, list[j].x, a.yhigh, 1);
      if (!y) {
        error(std::to_string(wires + 1) + ".### Routing of wire \"" + a.name + "\" impossible ###");
        stop_ = true;
        return false;
      }
      ++wires;
      status.progress(StatusMessage::Info, "Routed wires : " + std::to_string(wires));
      counts();
      a.done = true;
      highestBridge_ = std::max(highestBridge_, *y);
      continue;
    }
    const auto last = lastLine_.find(a.name);
    // A net named on a netlist line after the one whose cell made this terminal must leave the
    // row, so it becomes an I/O name and gets a track.
    if (last != lastLine_.end() && last->second > internalLine_[i]) {
      if (std::find(ioNames_.begin(), ioNames_.end(), a.name) == ioNames_.end() && ioNames_.size() < kMaxVerilogNames)
        ioNames_.push_back(a.name);
      grid_->ioNames = ioNames_;
      if (grid_->ioTerminals.size() < static_cast<std::size_t>(RoutingGrid::kMaxTerminals))
        grid_->ioTerminals.push_back({a.name, a.x, a.ylow, a.yhigh, false});
      say(". Add bridge for \"" + a.name + "\"");
    }
  }
  // The next row starts with empty terminal lists.
  list.clear();
  internalLine_.clear();
  return true;
}

void VerilogCompiler::shiftBelow(std::int32_t line, std::int32_t amount) {
  EditOperations ops(ctx_.db, ctx_.tech, ctx_.services.status);
  // Moves everything below the line down by amount; pins' tracks, prevTop_ and lowestTrack_ below
  // it follow.
  ops.verticalShift(-amount, line, line);
  for (VerilogPin& p : pins)
    if (p.trackY < line) p.trackY -= amount;
  prevTop_ -= amount;
  if (lowestTrack_ < line) lowestTrack_ -= amount;
  // the tracks only mark the grid: it is rebuilt once the row's tracks are done
  gridStale_ = true;
}

void VerilogCompiler::ioRouting() {
  const TechnologyRules& t = ctx_.tech;
  StatusMessage& status = ctx_.services.status;
  status.write(StatusMessage::Main, "Start IO Routing of " + module);
  std::vector<RouteTerminal>& list = grid_->ioTerminals;
  say("------(\"" + module + "\" IO routing, " + std::to_string(list.size()) + " wires)----");
  if (list.empty()) return;
  const std::int32_t wc = std::max<std::int32_t>(1, t.contactPadSize);
  // the cell pitch, but at least a routing pitch: a smaller one would put
  // the shift's line above the row's last track and stretch it downward
  const std::int32_t P =
      std::max({2 * t.rule(R604) + t.rule(R601) + t.rule(R702), wc + t.rule(R301) + 2,
                2 * t.rule(R403) + t.rule(R401) + t.rule(R202), q_});
  const bool m3 = t.metalLevels > 2;
  const std::int32_t wh = 2 * ((t.rule(R501) + 1) / 2);
  // The first track is one pitch below the first terminal's bottom, and each later net one pitch
  // lower.
  std::int32_t trackY = list[0].ylow;
  int k = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].done) continue;
    const std::string name = list[i].name;
    if (rows >= 2 && trackY - q_ < prevTop_ + P) shiftBelow(prevTop_ + q_ / 2, 2 * P + prevTop_ - trackY);
    trackY -= q_;
    int count = 0;
    std::int32_t coreX = list[i].x;
    for (std::size_t j = i; j < list.size(); ++j) {
      if (list[j].name != name) continue;
      // A via at the track and a metal2 vertical up to each terminal of the net. coreX ends up at
      // the net's last terminal.
      grid_->TrackVia(list[j].x, trackY, list[j].ylow);
      list[j].done = true;
      ++count;
      ++wires;
      status.progress(StatusMessage::Info, "Routed wires : " + std::to_string(wires));
      counts();
      coreX = list[j].x;
    }
    auto pin = std::find_if(pins.begin(), pins.end(), [&](const VerilogPin& p) { return p.name == name; });
    // A pin left by an earlier row means the net spans rows and needs the bus.
    if (pin != pins.end() && pin->row != rows) crossing_.insert(name);
    if (pin == pins.end()) {
      // With the pin table full, the net keeps its verticals but gets no track or label.
      if (pins.size() >= kMaxVerilogNames) continue;
      pins.push_back({name, 0, 0, 0, false});
      pin = pins.end() - 1;
    }
    const auto index = static_cast<std::int32_t>(pin - pins.begin());
    pin->row = rows;
    // Bus columns lie left of x 0, one pitch apart: pin 0 at -2q, pin 1 at -3q.
    pin->trackX = -(index + 2) * q_;
    pin->trackY = trackY;
    pin->coreX = coreX;
    lowestTrack_ = haveTrack_ ? std::min(lowestTrack_, trackY) : trackY;
    haveTrack_ = true;
    std::int32_t x1 = 0;
    if (busOn_) {
      x1 = pin->trackX;
      // With the bus, the track starts at the pin's bus column with a via; without it, at x 0.
      gen_->AddContact(x1, trackY, m3 ? kMetal3 : kMetal2);
    }
    grid_->addMarked(std::int64_t{x1} - wh / 2, trackY - wh / 2, std::int64_t{coreX} + wh / 2, trackY + wh / 2,
                     m3 ? kMetal3 : kMetal);
    // with the bus, on the pin's own wire just right of its bar: a label
    // further along could fall past the wire's end or on another net's
    // vertical crossing it
    const std::int32_t lx = busOn_ ? pin->trackX + q_ / 2 : 2;
    const int at = ctx_.db.addLabel(lx, trackY, name);
    if (at > 0) {
      LayoutLabel& l = ctx_.db.label(at);
      // Names with 'I' or 'i', then a digit, then 'W' as the third or fourth character are kept
      // out of simulation.
      const bool hidden = name.size() >= 3 && (name[0] == 'I' || name[0] == 'i') &&
                          std::isdigit(static_cast<unsigned char>(name[1])) &&
                          (name[2] == 'W' || (name.size() >= 4 && name[3] == 'W'));
      l.visibleInSimulation = settings.makeVisible && !hidden;
      if (settings.addClocks && !pin->clocked &&
          std::find(inputs_.begin(), inputs_.end(), name) != inputs_.end()) {
        // Each newly clocked input gets a slower clock. With rise 0.1 ns, the first has tl 1.0 ns
        // and edges at 1.0, 1.1, 2.1 and 2.2 ns; the next starts from 2.1.
        const double tl = nextClock_, r = t.riseTime;
        l.kind = kLabelClock;
        l.level1 = 1000, l.level0 = 0;
        // The times are stored in seconds.
        l.param = {tl * 1e-9, (tl + r) * 1e-9, (2 * tl + r) * 1e-9, (2 * tl + 2 * r) * 1e-9};
        raiseEnd(2 * tl + 2 * r);
        nextClock_ = 2 * tl + r;
        pin->clocked = true;
      }
    }
    say(std::to_string(++k) + ". Routed " + std::to_string(count) + " wires \"" + name + "\"");
  }
  list.clear();
  // Rebuilt once after any shift, instead of after each one.
  if (gridStale_) grid_->RebuildGrid();
  gridStale_ = false;
}

void VerilogCompiler::verticalBus() {
  const TechnologyRules& t = ctx_.tech;
  const std::int32_t wv = 2 * ((t.rule(R701) + 1) / 2);
  const std::int64_t lo = std::int64_t{lowestTrack_} - q_;
  // Drawn after the last row, each vertical spans from a pitch below the lowest track to a pitch
  // above the highest row top or bridge, joining every row's track of that pin.
  const std::int64_t hi = std::int64_t{std::max(rowSupply_ + 2 * q_, highestBridge_)} + q_;
  for (const VerilogPin& p : pins) grid_->addMarked(p.trackX - wv / 2, lo, p.trackX + wv / 2, hi, kMetal2);
}

void VerilogCompiler::stimuli(std::size_t from) {
  say("# Scan Clocks and Pwl");
  const TechnologyRules& t = ctx_.tech;
  const double scale = settings.timeScale, rise = t.riseTime;
  std::string lastName;
  const auto fillPwl = [&](LayoutLabel& l, const std::vector<std::string>& w, std::size_t first) {
    if (!l.pwl) l.pwl = std::make_unique<PwlTable>();
    PwlTable& p = *l.pwl;
    int dropped = 0;
    // Words come in time/level pairs, and an odd last word is ignored. A pair whose time does not
    // parse is skipped whole.
    for (std::size_t k = first; k + 1 < w.size(); k += 2) {
      double time = 0;
      if (!parseNumber(w[k], time)) continue;
      if (p.count >= kMaxPwlPoints) {
        ++dropped;
        continue;
      }
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(w[k + 1][0])));
      // '1' is high, '2' hvdd, 'x' release, 'r' random, and anything else low.
      const std::uint8_t code = c == '1' ? kPwlHigh : c == '2' ? kPwlHvdd : c == 'x' ? kPwlRelease
                                : c == 'r' ? kPwlRandom : kPwlLow;
      // count is raised before writing, so the table's entries start at index 1.
      ++p.count;
      p.time[static_cast<std::size_t>(p.count)] = time * scale;
      p.code[static_cast<std::size_t>(p.count)] = code;
      raiseEnd(time * scale);
    }
    if (dropped > 0)
      say("! Pwl " + l.text + ", " + std::to_string(dropped) + " point(s) dropped (" +
          std::to_string(kMaxPwlPoints) + " at most)");
  };
  for (std::size_t i = from; i < lines_.size(); ++i) {
    std::string s = lines_[i];
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && blank(s[b])) ++b;
    s.erase(0, b);
    // Only lines starting with "//" and longer than five characters are read; words start after
    // the "//".
    if (s.size() <= 5 || s.compare(0, 2, "//") != 0) continue;
    std::vector<std::string> w;
    std::string cur;
    for (std::size_t k = 2; k <= s.size(); ++k) {
      if (k == s.size() || blank(s[k])) {
        if (!cur.empty()) w.push_back(cur), cur.clear();
      } else {
        cur += s[k];
      }
    }
    if (w.empty()) continue;
    if (upper(w[0]) == "NOBUS") {
      // This changes only the setting; whether this compile uses the bus was decided at its start.
      settings.verticalBus = false;
      continue;
    }
    if (w[0] == "+") {
      // "+" continues the last PWL label, and it is ignored before any PWL.
      if (lastPwl_ == 0) continue;
      LayoutLabel& l = ctx_.db.label(lastPwl_);
      fillPwl(l, w, 1);
      say("+ " + l.text + ", " + std::to_string(l.pwl ? l.pwl->count : 0) + " total");
      continue;
    }
    if (w.size() < 2) continue;
    const std::string kind = upper(w[1]);
    if (kind != "GND" && kind != "VSS" && kind != "CLK" && kind != "PWL") continue;
    const int at = label(w[0]);
    if (at == 0) {
      say("! No label \"" + w[0] + "\" for " + w[1]);
      continue;
    }
    LayoutLabel& l = ctx_.db.label(at);
    if (kind == "GND" || kind == "VSS") {
      l.kind = kLabelGround;
      l.level0 = 0;
      say("# GND " + w[0]);
    } else if (kind == "CLK") {
      double a = 0, c = 0;
      if (w.size() < 4 || !parseNumber(w[2], a) || !parseNumber(w[3], c)) {
        say("! Clock " + w[0] + " needs two times");
        continue;
      }
      // Low and high times are scaled, less one rise time, and at least 0.001 ns. Times 10 and 10
      // with scale 0.1 and rise 0.1 give edges at 0.9, 1.0, 1.9 and 2.0 ns, a period of 2 ns.
      const double tl = std::max(a * scale - rise, 0.001), th = std::max(c * scale - rise, 0.001);
      l.kind = kLabelClock;
      l.level1 = 1000, l.level0 = 0;
      l.param = {tl * 1e-9, (tl + rise) * 1e-9, (tl + rise + th) * 1e-9, (tl + th + 2 * rise) * 1e-9};
      const double period = (a + c) * scale;
      say("# Clock " + w[0] + ", period " + fixed(period, 2) + "ns");
      raiseEnd(tl + th + 2 * rise);
    } else {
      l.kind = kLabelPwl;
      l.level1 = 1000, l.level0 = 0;
      // A new table replaces any earlier one on this label.
      l.pwl = std::make_unique<PwlTable>();
      fillPwl(l, w, 2);
      lastPwl_ = at;
      say("# Pwl " + w[0] + ", " + std::to_string(l.pwl->count) + " elements");
    }
  }
}

void VerilogCompiler::padRingStep() {
  std::vector<std::string> names;
  std::int64_t perSide = 0;
  const int pairs = std::max(0, settings.pairs);
  if (settings.fixedIbis) {
    if (settings.ibisPins.empty()) {
      error("Error: IBIS information empty");
      return;
    }
    say(">Load IBIS I/O from " + settings.ibisFile);
    names = settings.ibisPins;
    // IBIS pins fill four sides evenly, counted before the list is cut to kMaxPadNames.
    perSide = static_cast<std::int64_t>((names.size() + 3) / 4);
  } else {
    names = ioNames_;
    // the supply pairs spread over the list at regular intervals
    if (pairs > 0) {
      // With 10 names and 2 pairs, every is (4 + 10) / 2 = 7, so VDD/VSS go in at 0 and 7 of the
      // growing list, and perSide is (4 + 10 + 3) / 4 = 4.
      const std::size_t every = (2 * static_cast<std::size_t>(pairs) + ioNames_.size()) / static_cast<std::size_t>(pairs);
      std::size_t at = 0;
      for (int p = 0; p < pairs; ++p) {
        at = std::min(at, names.size());
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), {"VDD", "VSS"});
        at += every;
      }
    }
    perSide = static_cast<std::int64_t>((2 * static_cast<std::size_t>(pairs) + ioNames_.size() + 3) / 4);
  }
  if (names.size() > kMaxPadNames) names.resize(kMaxPadNames);
  PadRecords records;
  records.names = names;
  for (const VerilogPin& p : pins) records.ioPins.push_back({p.name, p.trackX, p.trackY, p.coreX});
  records.trackBottom = lowestTrack_ - q_;
  PadRingRequest req;
  // Each side has at least two pads.
  req.padsX = req.padsY = std::max<std::int64_t>(perSide, 2);
  req.pairs = pairs;
  req.supplyVolts = ctx_.tech.vdd;
  req.routingPitch = q_;
  PadRingResult res;
  if (!AddPadRing(*gen_, req, records, res)) {
    error("! Pads : " + res.message);
    return;
  }
  say("-----(I/O Pads)------------");
  int io = 0;
  for (std::size_t k = 0; k < res.pads.size(); ++k) {
    const PlacedPad& p = res.pads[k];
    pads.push_back({p.name, p.side});
    // Only I/O pads not named "NC" are counted.
    if (p.kind == PadKind::Io && p.name != "NC") ++io;
    say(".pad n\xB0" + std::to_string(k + 1) + " " + p.name);
  }
  padsText = "Pads IO:" + std::to_string(io) + " Vdd:" + std::to_string(pairs) + ", Vss:" + std::to_string(pairs);
  ctx_.services.status.write(StatusMessage::Info, padsText);
  counts();
}

}  // namespace quill
