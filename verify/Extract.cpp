/*
 * Extracts a transistor-level circuit from a layout database by running a fixed sequence of steps:
 * prepare and clean the layout, cut conductors under resistor and inductor symbols, split
 * diffusion into gate pieces, build nodes, record devices, then compute capacitances, labels,
 * couplings, symbol values and delays. All of the work sits in one Extraction object, built per
 * call and run once; any step may return a Stop that skips every later step. From step 5 on, the
 * steps share a snapshot of box geometry (geo_), a spatial query over it (query_) and a scratch
 * hit list (hits_), so the box table must keep its numbering after that point. The literal flag
 * selects a plainer form of three parts: a loop query, the diffusion grid read whole, and an
 * unbounded crosstalk grid. Layers changed for the run (gate pieces and cut pieces) are put back
 * to drawable layers at the end, whatever the outcome.
 */
#include "verify/Extract.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <cctype>
#include <type_traits>

#include "core/CellGrid.h"
#include "core/ParseValue.h"
#include "core/Text.h"
#include "verify/Cleaner.h"
#include "verify/ExtractGeometry.h"
#include "verify/ExtractNodes.h"

namespace quill {

namespace {

// poly2 too: a poly2 resistor left whole under its symbol was one node, its value counted from both ends
constexpr int kCutLayers[] = {kNwell, kDiffn, kDiffp, kPoly, kPoly2, kMetal, kMetal2, kMetal3, kMetal4, kMetal5, kMetal6};

std::string num(long long v) { return std::to_string(v); }

// lengths far beyond any layout saturate instead of wrapping
std::int32_t clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// A run that stopped early: what to say and how it ends.
struct Stop {
  ExtractOutcome outcome;
  // An empty message leaves the status line as it stands: run writes only a non-empty one, so a
  // cancelled confirmation keeps the start message.
  std::string message;
};

class Extraction {
 public:
  // literal picks the Loop query method and the Buckets method otherwise; models_ starts from the
  // technology and is brought up to date in prepare once the model level is known.
  Extraction(LayoutDatabase& db, const TechnologyRules& tech, ExtractionOptions& opt, ExtractedCircuit& c,
             Services& sv, const ExtractionLimits& lim, ExtractionView* view, bool literal)
      : db_(db), cdb_(db), tech_(tech), opt_(opt), c_(c), sv_(sv), st_(sv.status), lim_(lim), view_(view),
        literal_(literal), models_(tech), query_(literal ? BoxQuery::Method::Loop : BoxQuery::Method::Buckets, 1) {}

  ExtractResult run();

 private:
  // Polled between steps and inside the grid scans, so a request stops the run at the next check
  // rather than at once.
  bool stopped() const { return st_.stopRequested(); }
  std::optional<Stop> prepare();
  void cutUnderSymbols();
  std::optional<Stop> splitDiffusion();
  double gridUsage(std::int64_t nx, std::int64_t ny, std::int64_t largestCells) const;
  void prepareNodes();
  std::optional<Stop> nodes();
  void devices();
  void gateDevices(Polarity p);
  void diodes();
  void record(Polarity p, int gate, int t1, int t2, int bulk, int width, int length, int variant, int fg, int gateBox);
  void capacitances();
  void labels();
  std::optional<Stop> couplings();
  std::optional<Stop> lateral(int layer, int widthRule, const char* message);
  void worstCase();
  void symbols();
  void delays();
  void restoreLayers();
  std::string finalMessage(double seconds) const;

  // Overwrites hits_ with the boxes whose rectangles meet this box's closed rectangle, so boxes
  // sharing only an edge or corner count; a caller that queries again while walking hits_ must
  // copy it first, as the ferroelectric pass does with hits2_.
  void touching(int box, LayerMask mask) { query_.query(rectOf(box), Meets::Closed, mask, hits_); }
  // Reads the snapshot taken in prepareNodes, so it is valid only from step 5 on and only for
  // boxes that existed when the snapshot was taken.
  Rect rectOf(int box) const { return geo_[static_cast<std::size_t>(box)]; }
  // -1 until buildNodes gives the box a node, because prepareNodes sets every box to -1 first.
  int nodeOfBox(int box) const { return cdb_.box(box).node; }
  int nodeAt(std::int32_t x, std::int32_t y);
  CircuitNode& node(int k) { return c_.nodes[static_cast<std::size_t>(k)]; }
  // Relies on the layer ranges of the last sortByLayer; boxes appended after that sort lie outside
  // every range and are not visited.
  template <class F>
  void forLayer(int layer, F&& f) const {
    if (cdb_.lastOfLayer(layer) < 0) return;
    for (int p = cdb_.firstOfLayer(layer); p <= cdb_.lastOfLayer(layer); ++p) f(p);
  }

  LayoutDatabase& db_;
  const LayoutDatabase& cdb_;
  const TechnologyRules& tech_;
  ExtractionOptions& opt_;
  ExtractedCircuit& c_;
  Services& sv_;
  StatusMessage& st_;
  const ExtractionLimits& lim_;
  ExtractionView* view_;
  bool literal_;
  MosModelContext models_;
  ExtractResult res_;
  // Set in prepare before cleaning starts, so restoreLayers runs even when a later step stops the
  // run.
  bool layersTouched_ = false;  // temporary layers may be present
  std::vector<BoxGeo> geo_;
  BoxQuery query_;
  std::vector<int> hits_, hits2_;
  // The highest percentage reached by any cell grid in the run: the diffusion grid and each
  // lateral grid.
  double gridUsage_ = 0;
  // Box number of the first gate that recordMos shortened; the view zooms onto it.
  int firstShortGate_ = 0;
  // Taken after the confirmation dialog and the label scan, so the time reported excludes the wait
  // for the user.
  std::int64_t start_ = 0;
};

// Skipped runs touch neither the database nor the circuit and return the current main status text
// as their message.
ExtractResult Extraction::run() {
  // skipped only when this very circuit holds the layout as it stands
  if (c_.describes(db_)) {
    res_.outcome = ExtractOutcome::Skipped;
    res_.message = st_.text(StatusMessage::Main);
    return res_;
  }
  LayoutDatabase::BulkAdd bulk(db_);
  std::optional<Stop> stop = prepare();
  // Each step runs only when no earlier step stopped and no stop is requested; steps returning
  // void can stop the run only through a request, while the others may also return a Stop of their
  // own.
  auto step = [&](auto&& f) {
    if (stop) return;
    if (stopped()) {
      stop = Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
      return;
    }
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) f();
    else stop = f();
  };
  step([&] { cutUnderSymbols(); });
  step([&] { return splitDiffusion(); });
  step([&] { prepareNodes(); });
  step([&] { return nodes(); });
  step([&] { devices(); });
  step([&] { capacitances(); });
  step([&] { labels(); });
  step([&] { return couplings(); });
  step([&] { symbols(); });
  step([&] { delays(); });
  // A stop request that arrives during the last step is still caught here, so such a run ends
  // Aborted rather than Complete.
  if (!stop && stopped()) stop = Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};

  // Statistics are filled on every path past the skip test, including stops, from the tables as
  // they stand.
  ExtractionStatistics& s = c_.statistics;
  s.boxes = db_.boxCount();
  s.nodes = c_.highestNode() - 1;  // the extracted ones, from 2
  s.nmos = c_.deviceCount(Polarity::N);
  s.pmos = c_.deviceCount(Polarity::P);
  s.resistors = 0;
  for (int i = 1; i <= db_.rlcCount(); ++i)
    if (db_.rlc(i).active && db_.rlc(i).kind == kRlcResistor) ++s.resistors;
  // Example: 1000 boxes against a capacity of 4000 give 25; finalMessage reports the largest of
  // the three usages.
  s.boxUsage = 100.0 * db_.boxCount() / kMaxBoxes;
  s.nodeUsage = 100.0 * c_.highestNode() / kMaxNodeIndex;
  s.gridUsage = gridUsage_;

  // Comes before the outcome is decided, so gate pieces and cut pieces go back to drawable layers
  // on every path past prepare's reset.
  if (layersTouched_) restoreLayers();
  // a circuit that lost devices or cuts is not the layout's circuit
  if (!stop && (res_.nIgnored || res_.pIgnored || res_.lostCuts)) {
    // Example: 2 lost cuts and 3 ignored nMOS give "Extraction incomplete: box table full, 2
    // symbol cut(s) lost; device table full, 3 nMOS ignored".
    std::string m = "Extraction incomplete: ";
    if (res_.lostCuts) m += "box table full, " + num(res_.lostCuts) + " symbol cut(s) lost";
    if (res_.nIgnored || res_.pIgnored) {
      if (res_.lostCuts) m += "; ";
      m += "device table full, ";
      if (res_.nIgnored) m += num(res_.nIgnored) + " nMOS";
      if (res_.nIgnored && res_.pIgnored) m += " and ";
      if (res_.pIgnored) m += num(res_.pIgnored) + " pMOS";
      m += " ignored";
    }
    stop = Stop{ExtractOutcome::Incomplete, m};
  }
  // Every stopped run, whether cancelled, aborted or incomplete, leaves the database marked as not
  // extracted.
  if (stop) {
    db_.extracted = false;
    res_.outcome = stop->outcome;
    res_.message = stop->message;
    if (!res_.message.empty()) st_.write(StatusMessage::Main, res_.message);
    return res_;
  }
  db_.extracted = true;
  c_.markExtractedFrom(db_, opt_);
  res_.outcome = ExtractOutcome::Complete;
  // Seconds from start_ to now; the run time includes every step, the layer restore excepted.
  res_.message = finalMessage(static_cast<double>(sv_.clock.milliseconds() - start_) / 1000.0);
  st_.write(StatusMessage::Main, res_.message);
  return res_;
}

std::string Extraction::finalMessage(double seconds) const {
  const ExtractionStatistics& s = c_.statistics;
  std::string m = "Extraction complete :" + num(s.boxes) + " boxes, " + num(s.nmos) + " nMOS," + num(s.pmos) + " pMOS, ";
  if (s.resistors > 0) m += num(s.resistors) + " res, ";
  // The fullest of the box, node and grid tables is the one shown as the percentage.
  const double usage = std::max({s.boxUsage, s.nodeUsage, s.gridUsage});
  m += num(s.nodes) + " nodes, in " + F(seconds, 0, 1) + " s, (" + F(usage, 0, 1) + "% full)";
  return m;
}

// ---- steps 1 and 2: announce, confirm, clean

std::optional<Stop> Extraction::prepare() {
  st_.write(StatusMessage::Main, "Start extraction of " + db_.fileName + ", containing " + num(db_.boxCount()) +
                                     " box(es)...");
  // Asks only for large layouts and only in cleaning mode 0; any answer but Yes cancels with an
  // empty message.
  if (db_.boxCount() > lim_.confirmAbove && opt_.cleaningMode == 0 &&
      sv_.dialogs.confirm("Warning : Extraction will take time", "Confirm full circuit extraction ?", false) !=
          ConfirmResult::Yes)
    return Stop{ExtractOutcome::Cancelled, ""};
  // the label switches the model before any effective length is worked out
  for (int i = 1; i <= db_.labelCount(); ++i)
    if (db_.label(i).active && db_.label(i).text.starts_with("BSIM")) opt_.model = MosModelLevel::Bsim4;
  models_.level = opt_.model;
  models_.UpdateDerivedParameters();
  start_ = sv_.clock.milliseconds();
  c_.model = opt_.model;

  // Circuit, box nodes and symbol end nodes are all cleared, so nothing from a previous run
  // survives into this one.
  c_.reset();
  db_.resetNodes();
  for (int i = 1; i <= db_.rlcCount(); ++i) db_.rlc(i).node1 = db_.rlc(i).node2 = 0;
  db_.sortByLayer();
  // Cleared for every box so that marks from an earlier run cannot outlive the option boxes that
  // made them.
  for (int i = 1; i <= db_.boxCount(); ++i) db_.box(i).unsalicided = 0;
  layersTouched_ = true;
  // Only modes 0 to 2 clean; the cycle count is held to 1..100, so 0 becomes 1 and 500 becomes
  // 100.
  if (opt_.cleaningMode >= 0 && opt_.cleaningMode <= 2) {
    CleanResult cr = cleanLayout(db_, opt_.cleaningMode, st_, std::clamp(opt_.cleaningCycles, 1, 100));
    if (cr.aborted) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
  }
  // Cleaning may change the table, so it is compacted and sorted again before the layer ranges are
  // used below.
  db_.compactBoxes();
  db_.sortByLayer();
  // remove-salicide options over poly (and poly2, whose unsalicided sheet the technology gives too)
  std::vector<int> noSal;
  forLayer(kOption, [&](int p) {
    if (cdb_.box(p).value & kOptionNoSalicide) noSal.push_back(p);
  });
  if (!noSal.empty()) {
    // Each poly or poly2 box is tested against every no-salicide option and marked at the first
    // one it touches, an edge contact being enough.
    for (int layer : {kPoly, kPoly2})
      forLayer(layer, [&](int p) {
        const LayoutBox& b = cdb_.box(p);
        for (int o : noSal) {
          const LayoutBox& q = cdb_.box(o);
          if (touchesClosed(quill::rectOf(b), quill::rectOf(q))) {
            db_.box(p).unsalicided = 1;
            break;
          }
        }
      });
  }
  return std::nullopt;
}

// ---- step 3: conductors cut under resistor and inductor symbols

void Extraction::cutUnderSymbols() {
  // Nothing is announced or scanned unless some active resistor or inductor symbol exists.
  bool any = false;
  for (int i = 1; i <= db_.rlcCount(); ++i)
    any = any || (db_.rlc(i).active && (db_.rlc(i).kind == kRlcResistor || db_.rlc(i).kind == kRlcInductor));
  if (!any) return;
  st_.write(StatusMessage::Main, "Handle resistance and inductance symbols...");
  // Box count before any cut; pieces added by the cuts are appended past it.
  const int sorted = db_.boxCount();
  for (int i = 1; i <= db_.rlcCount(); ++i) {
    const RlcSymbol& s = cdb_.rlc(i);
    if (!s.active || (s.kind != kRlcResistor && s.kind != kRlcInductor)) continue;
    const std::int32_t sx1 = std::min(s.x1, s.x2), sx2 = std::max(s.x1, s.x2);
    const std::int32_t sy1 = std::min(s.y1, s.y2), sy2 = std::max(s.y1, s.y2);
    // A symbol with equal x ends is vertical, one with equal y ends horizontal; any other
    // (diagonal) symbol cuts nothing.
    const bool vertical = sx1 == sx2;
    if (!vertical && sy1 != sy2) continue;
    for (int L : kCutLayers) {
      auto cut = [&](int p) {
        // b is a copy, so its original fields stay available while the table is written below.
        const LayoutBox b = cdb_.box(p);
        // The layer test matters for the pieces past sorted, which come from every cut layer.
        if (b.state == 0 || b.layer != L) return;
        // Example: a vertical symbol at x 10 from y 20 to 40 over a box x 5..15, y 0..60 leaves
        // the box as y 0..20, adds a kAarea piece y 20..40 holding L in its value, and adds an L
        // piece y 40..60. A box exactly matching the span becomes kAarea whole; a box only partly
        // covering the span is left alone.
        if (vertical) {
          if (sx1 < b.x1 || sx1 > b.x2) return;
          if (b.y1 == sy1 && b.y2 == sy2) {
            db_.box(p).layer = kAarea;
            db_.box(p).value = L;
          } else if (b.y1 <= sy1 && sy2 <= b.y2) {
            // Room is needed for both new boxes; otherwise the cut is counted lost and run reports
            // the extraction incomplete.
            if (db_.boxCount() + 2 > kMaxBoxes) {
              ++res_.lostCuts;
              return;
            }
            const int a = db_.addBox(b.x1, sy1, b.x2, sy2, kAarea);
            const int c = db_.addBox(b.x1, sy2, b.x2, b.y2, L);
            db_.box(a).value = L;
            // Both new pieces keep the salicide mark of the box they came from.
            db_.box(a).unsalicided = db_.box(c).unsalicided = b.unsalicided;
            db_.box(p).y2 = sy1;
          }
        } else {
          if (sy1 < b.y1 || sy1 > b.y2) return;
          if (b.x1 == sx1 && b.x2 == sx2) {
            db_.box(p).layer = kAarea;
            db_.box(p).value = L;
          } else if (b.x1 <= sx1 && sx2 <= b.x2) {
            if (db_.boxCount() + 2 > kMaxBoxes) {
              ++res_.lostCuts;
              return;
            }
            const int a = db_.addBox(sx1, b.y1, sx2, b.y2, kAarea);
            const int c = db_.addBox(sx2, b.y1, b.x2, b.y2, L);
            db_.box(a).value = L;
            db_.box(a).unsalicided = db_.box(c).unsalicided = b.unsalicided;
            db_.box(p).x2 = sx1;
          }
        }
      };
      forLayer(L, cut);
      // pieces cut by earlier symbols lie beyond the sorted ranges
      const int count = db_.boxCount();
      for (int p = sorted + 1; p <= count; ++p) cut(p);
    }
  }
}

// ---- step 4: diffusion split at the gates

namespace {

// Diffusion cells back into rectangles, as runs up a column widened column
// by column over the cells of the same kind: kinds diffn 1, diffp 2, gaten
// 5, gatep 6, each kind's pieces in the order of their lower-left cell.
struct Piece {
  Rect r;
  int layer;
};
// Pairs each cell value with the layer its pieces get; a poly cell alone holds 4, which is not a
// piece kind, so bare poly and empty cells make no pieces.
constexpr std::pair<std::uint8_t, int> kPieceKinds[] = {{1, kDiffn}, {2, kDiffp}, {5, kGaten}, {6, kGatep}};

// The index 0..3 into kPieceKinds, or -1 for a value that is not a piece kind.
int pieceKind(std::uint8_t v) {
  for (int k = 0; k < 4; ++k)
    if (kPieceKinds[k].first == v) return k;
  return -1;
}

// The rule read literally on one whole grid: the reference.
std::vector<Piece> piecesOfGrid(CellGrid<std::uint8_t>& g) {
  std::vector<Piece> pieces;
  const int nx = g.nx, ny = g.ny;
  for (auto [v, layer] : kPieceKinds) {
    for (int i = 1; i < nx; ++i)
      for (int j = 1; j < ny; ++j) {
        if (g.at(i, j) != v) continue;
        // The run grows up the column as far as cells of the same kind reach and is cleared before
        // any widening.
        int j2 = j;
        while (j2 + 1 < ny && g.at(i, j2 + 1) == v) ++j2;
        for (int k = j; k <= j2; ++k) g.ref(i, k) = 0;
        int i2 = i;
        // The piece widens to the next column only when every row of its run holds the same kind
        // there; rows above or below in that column stay for other pieces.
        while (i2 + 1 < nx) {
          bool all = true;
          for (int k = j; k <= j2 && all; ++k) all = g.at(i2 + 1, k) == v;
          if (!all) break;
          for (int k = j; k <= j2; ++k) g.ref(i2 + 1, k) = 0;
          ++i2;
        }
        // Example: kind v filling columns 1..2 and rows 1..2 gives a piece from x(1), y(1) to
        // x(3), y(3), the far edges being the lines after the last cell.
        pieces.push_back({{g.x(i), g.y(j), g.x(i2 + 1), g.y(j2 + 1)}, layer});
        // Continues the row scan above the run just taken.
        j = j2;
      }
  }
  return pieces;
}

// The same rule column by column, so the grid may come in strips: a piece
// still open at a column goes on when the column holds its whole run,
// before any run of the column starts a piece; pieces keep disjoint rows,
// so the order of extensions never matters.
class PieceStream {
 public:
  // Merges the column's cells into runs of equal value, each run spanning consecutive rows.
  void column(const CellGrid<std::uint8_t>& g, int u) {
    const std::int32_t X = g.x(u);
    runs_.clear();
    for (int v = 1; v < g.ny; ++v) {
      const std::uint8_t val = g.at(u, v);
      if (!runs_.empty() && runs_.back().val == val && runs_.back().yhi == g.y(v)) runs_.back().yhi = g.y(v + 1);
      else runs_.push_back({g.y(v), g.y(v + 1), val, {}});
    }
    next_.clear();
    for (const Open& o : open_) {
      // Runs cover the column in increasing y, so the last run starting at or below the piece's
      // lower edge is the only one that could hold it.
      auto it = std::upper_bound(runs_.begin(), runs_.end(), o.ylo, [](std::int32_t y, const Run& r) { return y < r.ylo; });
      if (it != runs_.begin()) {
        Run& r = *(it - 1);
        // A piece goes on only when a run of its own kind holds its whole span; the span is then
        // claimed so no new piece starts on it.
        if (r.val == o.val && r.ylo <= o.ylo && o.yhi <= r.yhi) {
          r.claimed.push_back({o.ylo, o.yhi});
          next_.push_back(o);
          continue;
        }
      }
      // A piece that cannot go on ends at this column's left edge.
      all_[static_cast<std::size_t>(o.piece)].r.x2 = X;
    }
    for (Run& r : runs_) {
      const int k = pieceKind(r.val);
      if (k < 0) continue;
      // Claimed spans are walked in increasing y so that the gaps between them start new pieces.
      // Example: a diffn run 0..20 with a claim 0..10 starts one new piece 10..20.
      std::sort(r.claimed.begin(), r.claimed.end());
      std::int32_t y = r.ylo;
      auto start = [&](std::int32_t lo, std::int32_t hi) {
        if (lo >= hi) return;
        all_.push_back({{X, lo, X, hi}, k});
        next_.push_back({lo, hi, r.val, static_cast<int>(all_.size()) - 1});
      };
      for (auto [lo, hi] : r.claimed) {
        start(y, lo);
        y = hi;
      }
      start(y, r.yhi);
    }
    std::sort(next_.begin(), next_.end(), [](const Open& a, const Open& b) { return a.ylo < b.ylo; });
    open_.swap(next_);
  }
  // pieces in the reference's order
  std::vector<Piece> finish(std::int32_t lastEdge) {
    for (const Open& o : open_) all_[static_cast<std::size_t>(o.piece)].r.x2 = lastEdge;
    open_.clear();
    std::stable_sort(all_.begin(), all_.end(), [](const Rec& a, const Rec& b) {
      if (a.kind != b.kind) return a.kind < b.kind;
      if (a.r.x1 != b.r.x1) return a.r.x1 < b.r.x1;
      return a.r.y1 < b.r.y1;
    });
    std::vector<Piece> out;
    out.reserve(all_.size());
    for (const Rec& a : all_) out.push_back({a.r, kPieceKinds[a.kind].second});
    return out;
  }

 private:
  struct Run {
    std::int32_t ylo, yhi;
    std::uint8_t val;
    std::vector<std::pair<std::int32_t, std::int32_t>> claimed;
  };
  struct Open {
    std::int32_t ylo, yhi;
    std::uint8_t val;
    int piece;
  };
  struct Rec {
    Rect r;
    int kind;
  };
  std::vector<Run> runs_;
  std::vector<Open> open_, next_;
  std::vector<Rec> all_;
};

}  // namespace

std::optional<Stop> Extraction::splitDiffusion() {
  // Only diffn, diffp and poly boxes shape this grid, with edges added at 0, ten lambda beyond the
  // bounding box, and 32000.
  st_.write(StatusMessage::Main, "Extract MOS devices...");
  db_.computeBoundingBox();
  const Rect bb = db_.boundingBox();
  std::vector<std::int32_t> xs{0, clamp32(std::int64_t{bb.x1} - 10), clamp32(std::int64_t{bb.x2} + 10), 32000};
  std::vector<std::int32_t> ys{0, clamp32(std::int64_t{bb.y1} - 10), clamp32(std::int64_t{bb.y2} + 10), 32000};
  int diffusion = 0;
  for (int p = 1; p <= db_.boxCount(); ++p) {
    const LayoutBox& b = cdb_.box(p);
    if (b.state == 0 || (b.layer != kDiffn && b.layer != kDiffp && b.layer != kPoly)) continue;
    // Counts the diffusion boxes that are deleted below, for the capacity test.
    diffusion += b.layer != kPoly;
    xs.push_back(b.x1), xs.push_back(b.x2), ys.push_back(b.y1), ys.push_back(b.y2);
  }
  settleEdges(xs);
  settleEdges(ys);
  const auto nx = static_cast<std::int64_t>(xs.size()) - 1, ny = static_cast<std::int64_t>(ys.size()) - 1;
  st_.write(StatusMessage::Info, num(nx) + "x" + num(ny));

  // diffn, then diffp, then poly over them
  auto boxes = [&](auto&& f) {
    for (int pass = 0; pass < 3; ++pass) {
      const int layer = pass == 0 ? kDiffn : pass == 1 ? kDiffp : kPoly;
      for (int p = 1; p <= db_.boxCount(); ++p) {
        const LayoutBox& b = cdb_.box(p);
        if (b.state != 0 && b.layer == layer) f(quill::rectOf(b), pass);
      }
    }
  };
  auto paint = [](std::uint8_t& v, int pass) { v = pass == 0 ? 1 : pass == 1 ? 2 : static_cast<std::uint8_t>(v | 4); };
  CellGrid<std::uint8_t> g;
  std::vector<Piece> pieces;
  // The literal run paints the whole grid at once, so its usage is counted over all nx times ny
  // cells.
  if (literal_) {
    g.reset(xs, ys);
    boxes([&](const Rect& r, int pass) { g.paint(r, [&](std::uint8_t& v) { paint(v, pass); }); });
    gridUsage_ = std::max(gridUsage_, gridUsage(nx, ny, nx * ny));
    if (stopped()) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
    pieces = piecesOfGrid(g);
  } else {
    PieceStream stream;
    std::int64_t largest = 0;
    const GridCapacity cap{lim_.maxXs, lim_.maxYs};
    // The grid comes in column strips, each strip's columns fed to the stream in order; false
    // means a stop request or a grid too tall to fit.
    const bool done = forEachStrip<std::uint8_t>(
        true, xs, ys, cap, g, boxes, paint,
        [&](int u0, int u1) {
          for (int u = u0; u <= u1; ++u) stream.column(g, u);
        },
        [&] { return stopped(); }, &largest);
    gridUsage_ = std::max(gridUsage_, gridUsage(nx, ny, largest));
    if (!done) {
      if (stopped()) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
      return Stop{ExtractOutcome::Incomplete, "Data base overflow: too much diffusion in Y"};
    }
    if (stopped()) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
    pieces = stream.finish(xs.back());
  }
  // The grid's memory is freed before the box table is rewritten.
  g.release();
  // never delete diffusion that cannot be stored again
  if (db_.boxCount() - diffusion + static_cast<int>(pieces.size()) > kMaxBoxes)
    return Stop{ExtractOutcome::Incomplete, "Extraction incomplete: box table full, diffusion not split"};
  // Every diffusion box is deleted and the pieces are appended after compaction, so the gate
  // pieces become boxes on kGaten and kGatep until restoreLayers.
  for (int p = 1; p <= db_.boxCount(); ++p) {
    const LayoutBox& b = cdb_.box(p);
    if (b.layer == kDiffn || b.layer == kDiffp) db_.box(p).state = 0;
  }
  db_.compactBoxes();
  db_.compactAll();
  for (const Piece& pc : pieces) db_.addBox(pc.r.x1, pc.r.y1, pc.r.x2, pc.r.y2, pc.layer);
  return std::nullopt;
}

// Example: nx 2500 and ny 600 against capacities of 5000 and 3000 give max(0.5, 0.2), so 50.
double Extraction::gridUsage(std::int64_t nx, std::int64_t ny, std::int64_t largestCells) const {
  // within capacity the share of the larger axis; in strips the largest strip's share of the cells
  if (nx <= lim_.maxXs && ny <= lim_.maxYs)
    return 100.0 * std::max(static_cast<double>(nx) / lim_.maxXs, static_cast<double>(ny) / lim_.maxYs);
  return 100.0 * static_cast<double>(largestCells) / static_cast<double>(GridCapacity{lim_.maxXs, lim_.maxYs}.cells());
}

// ---- step 5

void Extraction::prepareNodes() {
  st_.write(StatusMessage::Main, "Prepare for node extraction...");
  // splitDiffusion appended pieces past the layer ranges, so the table is compacted and sorted
  // before the snapshot and the query index are built from it.
  db_.compactBoxes();
  db_.sortByLayer();
  geo_ = snapshotBoxes(cdb_);
  fillBoxQuery(query_, geo_);
  // Diffusion pieces are new boxes, so they are marked here against no-salicide options, much as
  // prepare marked poly.
  for (int layer : {kDiffn, kDiffp})
    forLayer(layer, [&](int p) {
      touching(p, layerBit(kOption));
      for (int o : hits_)
        if (cdb_.box(o).value & kOptionNoSalicide) {
          db_.box(p).unsalicided = 1;
          break;
        }
    });
  // Every box starts without a node; buildNodes fills them in, and later steps treat -1 as a box
  // with no node.
  for (int p = 1; p <= db_.boxCount(); ++p) db_.box(p).node = -1;
}

// ---- step 6

std::optional<Stop> Extraction::nodes() {
  NodeBuildSettings s;
  s.lengthFilterOn = opt_.lengthFilterOn;
  s.minimumNetLength = opt_.minimumNetLength;
  s.lambda = tech_.lambda;
  s.maxNodeIndex = lim_.maxNodeIndex;
  // The query index is passed only to the non-literal run.
  NodeBuildResult r = buildNodes(db_, geo_, literal_ ? nullptr : &query_, c_, s, st_);
  // Dropped nets are recorded even when node building then aborts or overflows.
  res_.droppedNets = r.dropped;
  if (r.aborted) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
  if (r.overflow) return Stop{ExtractOutcome::Incomplete, "Data base overflow: too much nodes"};
  return std::nullopt;
}

// ---- steps 7 to 9: devices

void Extraction::record(Polarity p, int gate, int t1, int t2, int bulk, int width, int length, int variant, int fg,
                        int gateBox) {
  // The device table's capacity and rule R301 go to recordMos, which may ignore a device or
  // shorten its gate.
  const MosRecorder rec{models_, tech_.rule(R301), lim_.maxDevices};
  RecordOutcome o = recordMos(c_, rec, p, gate, t1, t2, bulk, width, length, variant, fg, gateBox);
  if (o.kind == RecordOutcome::Ignored) {
    // Ignored devices are counted per polarity; run then reports the extraction incomplete.
    ++(p == Polarity::N ? res_.nIgnored : res_.pIgnored);
    return;
  }
  if (o.shortened) {
    if (res_.shortGates++ == 0) firstShortGate_ = gateBox;
  }
  // Progress every 16 devices: at counts 1, 17, 33 and so on.
  if (c_.deviceCount(p) % 16 == 1)
    st_.progress(StatusMessage::Main, num(c_.deviceCount(p)) + " " + (p == Polarity::N ? "N" : "P") + "MOS device");
}

void Extraction::gateDevices(Polarity p) {
  const int gateLayer = p == Polarity::N ? kGaten : kGatep;
  const int diffLayer = p == Polarity::N ? kDiffn : kDiffp;
  forLayer(gateLayer, [&](int g) {
    const BoxGeo& gb = geo_[static_cast<std::size_t>(g)];
    touching(g, layerBit(diffLayer) | layerBit(kOption) | layerBit(kPoly2) | layerBit(kNwell));
    // a is the node of the first diffusion box met; bBox is the first later diffusion box on a
    // different node, so a gate whose touching diffusion lies on one node (or on none) makes no
    // device.
    int a = -1, bBox = 0, variant = 0, fg = 0, bulk = -1;
    for (int q : hits_) {
      const BoxGeo& qb = geo_[static_cast<std::size_t>(q)];
      if (qb.layer == diffLayer) {
        const int k = nodeOfBox(q);
        if (a < 0) a = k;
        else if (bBox == 0 && k != a) bBox = q;
      } else if (qb.layer == kOption) {
        // Masked values 0, 1, 2 and 4 select variants 0 to 3; any other value leaves the variant
        // as it was, and a later option overrides an earlier one.
        switch (cdb_.box(q).value & kOptionMosSet) {
          case 0: variant = 0; break;
          case 1: variant = 1; break;
          case 2: variant = 2; break;
          case 4: variant = 3; break;
          default: break;
        }
      } else if (qb.layer == kPoly2) {
        // fg holds a poly2 box number, not a node; the last touching poly2 box wins.
        fg = q;
      } else if (qb.layer == kNwell && bulk < 0) {
        bulk = nodeOfBox(q);
      }
    }
    if (bBox == 0) return;
    const BoxGeo& bb = geo_[static_cast<std::size_t>(bBox)];
    // Second diffusion against the gate's left or right edge means current flows in x. Example: a
    // gate 4 wide and 10 tall with diffusion on its right gives length 4 and width 10.
    const bool horizontal = bb.x2 == gb.x1 || bb.x1 == gb.x2;
    const int gw = clamp32(std::int64_t{gb.x2} - gb.x1), gh = clamp32(std::int64_t{gb.y2} - gb.y1);
    const int length = horizontal ? gw : gh, width = horizontal ? gh : gw;
    // nMOS bulk is always node 0; a pMOS with no touching nwell gets node 0 too and is counted as
    // missing a well.
    if (p == Polarity::N) bulk = 0;
    else if (bulk < 0) {
      bulk = 0;
      ++res_.missingWells;
    }
    record(p, nodeOfBox(g), a, nodeOfBox(bBox), bulk, width, length, variant, fg, g);
  });
}

void Extraction::diodes() {
  forLayer(kOption, [&](int o) {
    // Only option boxes carrying the diode bit make diodes.
    if (!(cdb_.box(o).value & kOptionDiode)) return;
    touching(o, layerBit(kDiffn) | layerBit(kDiffp) | layerBit(kNwell));
    // The well node defaults to 1 and takes the node of the last touching nwell box, if any.
    int well = 1;
    for (int q : hits_)
      if (geo_[static_cast<std::size_t>(q)].layer == kNwell) well = nodeOfBox(q);
    for (int layer : {kDiffn, kDiffp})
      for (int q : hits_) {
        const BoxGeo& d = geo_[static_cast<std::size_t>(q)];
        if (d.layer != layer) continue;
        const int k = nodeOfBox(q);
        // Width is the diffusion box's half perimeter, so a 6 by 4 box gives 10; the length is
        // fixed at 8.
        const int width = clamp32(std::int64_t{d.x2} - d.x1 + std::int64_t{d.y2} - d.y1);
        // Both kinds are recorded as nMOS: on diffn with gate and bulk at node 0, on diffp with
        // gate and drain on the diffusion node and source and bulk on the well.
        if (layer == kDiffn) record(Polarity::N, 0, k, 0, 0, width, 8, 0, 0, q);
        else record(Polarity::N, k, well, k, well, width, 8, 0, 0, q);
      }
  });
}

void Extraction::devices() {
  // nMOS gates, then pMOS gates, then diodes, so device numbers follow that order; the device
  // lists are built only after all are recorded.
  gateDevices(Polarity::N);
  gateDevices(Polarity::P);
  if (res_.missingWells) st_.write(StatusMessage::Main, "Warning : well missing in pMOS");
  diodes();
  c_.buildDeviceLists();
  if (res_.shortGates > 0) {
    const std::string r301 = num(tech_.rule(R301));
    st_.write(StatusMessage::Info, "Minimum poly:" + r301);
    sv_.dialogs.message("Warning: illegal MOS length detected",
                        num(res_.shortGates) + " MOS device(s) shorter than " + r301 + " lambda",
                        "A " + r301 + " lambda length will be used in simulation");
    if (view_) {
      const Rect bb = db_.boundingBox();
      const std::int64_t size = std::max(std::int64_t{bb.x2} - bb.x1, std::int64_t{bb.y2} - bb.y1);
      // The zoom size is a twentieth of the layout's larger side, at least 30: a 1000-lambda
      // layout gives 50.
      view_->showShortGate(rectOf(firstShortGate_), clamp32(std::max<std::int64_t>(30, size / 20)));
    }
  }
}

// ---- step 10: capacitances and inductance

void Extraction::capacitances() {
  st_.write(StatusMessage::Main, "Compute Capas : clean arrays");
  // All per-node totals are rebuilt from zero, so a second call does not add to the first.
  for (CircuitNode& n : c_.nodes) {
    n.capacitance = n.couplingTotal = n.junctionCapacitance = n.gateCapacitance = n.crosstalkNoise = 0;
  }
  const double cpl = tech_.capacitancePerLambda, cpl2 = tech_.capacitancePerLambda2;
  auto add = [&](int box, double c, bool gate, bool junction) {
    const int k = nodeOfBox(box);
    // Boxes without a node add nothing.
    if (k < 0) return;
    CircuitNode& n = node(k);
    n.capacitance += c;
    if (gate) n.gateCapacitance += c;
    if (junction) n.junctionCapacitance += c;
  };
  auto area = [&](int p) {
    const BoxGeo& b = geo_[static_cast<std::size_t>(p)];
    // Area in lambda squared; half returns the half perimeter in lambda.
    return static_cast<double>(std::int64_t{b.x2 - b.x1} * std::int64_t{b.y2 - b.y1});
  };
  auto half = [&](int p) {
    const BoxGeo& b = geo_[static_cast<std::size_t>(p)];
    return static_cast<double>(std::int64_t{b.x2 - b.x1} + std::int64_t{b.y2 - b.y1});
  };

  st_.write(StatusMessage::Main, "Compute Capas : MOS capas");
  forLayer(kPoly, [&](int p) {
    for (int gl : {kGaten, kGatep}) {
      // Gate capacitance is the poly-gate overlap area, taken separately for each gate piece the
      // poly box covers; edge-only contacts have zero overlap and add nothing.
      touching(p, layerBit(gl));
      for (int g : hits_) {
        const std::int64_t a = overlapArea(geo_[static_cast<std::size_t>(p)], geo_[static_cast<std::size_t>(g)]);
        if (a > 0) add(p, static_cast<double>(a) * tech_.gateAreaCapacitance, true, false);
      }
    }
  });
  forLayer(kDiffn, [&](int p) {
    touching(p, layerBit(kOption));
    for (int o : hits_) {
      if (!(cdb_.box(o).value & kOptionDram)) continue;
      const std::int64_t a = overlapArea(geo_[static_cast<std::size_t>(p)], geo_[static_cast<std::size_t>(o)]);
      if (a > 0) add(p, static_cast<double>(a) * tech_.dramCapacitance, false, false);
    }
  });
  const LayerTable& L = db_.layers;
  forLayer(kPoly, [&](int p) {
    add(p, area(p) * L[kPoly].surfaceCapacitance * cpl2, true, false);
    add(p, half(p) * L[kPoly].perimeterCapacitance * cpl, false, false);
  });

  st_.write(StatusMessage::Main, "Compute Capas : Parasitic N/P junctions");
  // Surface terms of diffusion and wells count as junction capacitance; the diffusion perimeter
  // terms do not.
  forLayer(kDiffn, [&](int p) { add(p, area(p) * L[kDiffn].surfaceCapacitance * cpl2, false, true); });
  forLayer(kNwell, [&](int p) { add(p, area(p) * L[kNwell].surfaceCapacitance * cpl2, false, true); });
  forLayer(kDiffn, [&](int p) { add(p, half(p) * L[kDiffn].perimeterCapacitance * cpl, false, false); });
  forLayer(kDiffp, [&](int p) { add(p, area(p) * L[kDiffp].surfaceCapacitance * cpl2, false, true); });
  forLayer(kPwell, [&](int p) { add(p, area(p) * L[kPwell].surfaceCapacitance * cpl2, false, true); });
  forLayer(kDiffp, [&](int p) { add(p, half(p) * L[kDiffp].perimeterCapacitance * cpl, false, false); });

  // Metals 1 and 2 are always taken; higher levels only up to the technology's metalLevels, the
  // loop ending at the first level that is absent.
  for (int k = 1; k <= 6; ++k) {
    if (k > 2 && tech_.metalLevels < k) break;
    const int layer = metalLayer(k);
    st_.write(StatusMessage::Main, "Compute " + L[layer].name + " capas...");
    forLayer(layer, [&](int p) {
      add(p, area(p) * L[layer].surfaceCapacitance * cpl2 + 2 * half(p) * L[layer].perimeterCapacitance * cpl, false,
          false);
    });
  }

  const double h = L[kMetal2].height, den = tech_.rule(R701) * tech_.lambda + L[kMetal2].thickness;
  // No inductance when the height or the denominator is not positive; node inductance is the
  // node's length in lambda scaled by lambda, 0.001 and perLength.
  if (h > 0 && den > 0) {
    // a wire far below its width would come out negative: no inductance then
    const double perLength = std::max(0.0, 2.0005776e-10 * std::log(8 * h / den));
    for (int k = 2; k <= c_.highestNode(); ++k)
      node(k).inductance = node(k).length * tech_.lambda * 0.001 * perLength;
  }
}

// ---- step 11: labels

void Extraction::labels() {
  // Every node starts visible at level 1; a label marked visible in simulation raises its node to
  // 2.
  for (CircuitNode& n : c_.nodes) n.visible = 1;
  for (int i = 1; i <= db_.labelCount(); ++i) {
    db_.label(i).node = -1;
    db_.label(i).listIndex = 0;
  }
  // each label goes to the last box holding its point; attachments then
  // run from the last box down, labels in table order within a box
  struct Hit {
    int box, label;
  };
  std::vector<Hit> order;
  for (int i = 1; i <= db_.labelCount(); ++i) {
    const LayoutLabel& l = cdb_.label(i);
    if (!l.active) continue;
    query_.query({l.x, l.y, l.x, l.y}, Meets::Closed, BoxQuery::kAllTags, hits_);
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
      if (conductingLayer(geo_[static_cast<std::size_t>(*it)].layer) && nodeOfBox(*it) >= 0) {
        order.push_back({*it, i});
        break;
      }
  }
  // Highest box first, and within one box the labels in table order.
  std::sort(order.begin(), order.end(),
            [](const Hit& a, const Hit& b) { return a.box != b.box ? a.box > b.box : a.label < b.label; });
  for (const Hit& h : order) {
    LayoutLabel& l = db_.label(h.label);
    const int k = nodeOfBox(h.box);
    // Every attached label records its node, even one that no longer changes that node.
    l.node = k;
    CircuitNode& n = node(k);
    // A node takes a label while its kind is still kLabelName; once a label of another kind is
    // applied, later labels no longer rename it.
    if (n.kind != kLabelName) continue;
    n.name = l.text;
    db_.node(k).name = l.text;
    n.levelHigh = l.level1;
    n.levelLow = l.level0;
    n.kind = l.kind;
    db_.node(k).kind = l.kind;
    if (l.visibleInSimulation) n.visible = 2;
    n.label = h.label;
  }
  for (int k = 2; k <= c_.highestNode(); ++k) {
    CircuitNode& n = node(k);
    // Pulse, clock and piecewise-linear nodes are driven, so they never count as floating.
    if (n.kind == kLabelPulse || n.kind == kLabelClock || n.kind == kLabelPwl) n.floating = false;
  }
}

// ---- step 12: couplings

std::optional<Stop> Extraction::couplings() {
  c_.clearCouplings();
  const double cpl2 = tech_.capacitancePerLambda2;
  const LayerTable& L = db_.layers;
  // Nodes of kind 0 or 2 are not ordinary: they take no coupling and receive no plate load.
  auto ordinary = [&](int k) { return node(k).kind != 0 && node(k).kind != 2; };
  const std::pair<int, int> plates[] = {{kMetal, kPoly},     {kPoly2, kPoly},     {kMetal2, kMetal},
                                        {kMetal3, kMetal2}, {kMetal4, kMetal3}, {kMetal5, kMetal4},
                                        {kMetal6, kMetal5}};
  for (auto [upper, lower] : plates) {
    const double factor = L[upper].plateCapacitance * cpl2;
    forLayer(upper, [&](int u) {
      const int i = nodeOfBox(u);
      // Nodes at or past kCouplingNodeLimit have no place in the coupling matrix and are skipped
      // on both sides.
      if (i < 0 || i >= kCouplingNodeLimit) return;
      touching(u, layerBit(lower));
      for (int q : hits_) {
        const int j = nodeOfBox(q);
        if (j < 0 || j >= kCouplingNodeLimit || j == i) continue;
        const std::int64_t a = overlapArea(geo_[static_cast<std::size_t>(u)], geo_[static_cast<std::size_t>(q)]);
        if (a == 0) continue;
        const double c = static_cast<double>(a) * factor;
        // With both sides ordinary and vertical couplings on, the plate enters the matrix both
        // ways and the upper node's ground load drops by the same amount, never below 1e-16; with
        // only one side ordinary, that side takes the plate as ground load.
        if (ordinary(i) && ordinary(j)) {
          if (opt_.verticalCouplings) {
            c_.coupling(i, j) += c;
            c_.coupling(j, i) += c;
            node(i).capacitance = std::max(node(i).capacitance - c, 1e-16);
          } else {
            // nobody reads the matrix: the plate stays a load on both sides
            node(j).capacitance += c;
          }
        } else if (ordinary(i)) {
          node(i).capacitance += c;
        } else if (ordinary(j)) {
          node(j).capacitance += c;
        }
      }
    });
  }
  // embedded ferroelectric capacitors between n diffusion and metal
  forLayer(kDiffn, [&](int d) {
    const int i = nodeOfBox(d);
    if (i < 0 || i >= kCouplingNodeLimit) return;
    touching(d, layerBit(kMetal));
    // The inner query overwrites hits_, so the metal hits are walked from this copy.
    hits2_ = hits_;
    for (int m : hits2_) {
      const int j = nodeOfBox(m);
      if (j < 0 || j >= kCouplingNodeLimit || j == i) continue;
      const BoxGeo& a = geo_[static_cast<std::size_t>(d)];
      const BoxGeo& b = geo_[static_cast<std::size_t>(m)];
      if (overlapArea(a, b) == 0) continue;
      const Rect r = intersection(a, b);
      query_.query(r, Meets::Closed, layerBit(kOption), hits_);
      for (int o : hits_) {
        if (!(cdb_.box(o).value & kOptionFram)) continue;
        const BoxGeo& ob = geo_[static_cast<std::size_t>(o)];
        // The capacitance uses the whole option box's area, not its overlap with the plates; each
        // option adds its own, and the last one is kept as the pair's coupling box.
        const double c = static_cast<double>(std::int64_t{ob.x2 - ob.x1} * std::int64_t{ob.y2 - ob.y1}) *
                         tech_.framCapacitance;
        c_.coupling(i, j) += c;
        c_.coupling(j, i) += c;
        c_.couplingBox(i, j) = c_.couplingBox(j, i) = o;
      }
    }
  });

  if (opt_.lateralCouplings) {
    // Poly uses rule R301 as its width; any Stop from a lateral pass returns at once, skipping the
    // worst-case pass.
    if (auto s = lateral(kPoly, tech_.rule(R301), "Compute crosstalk capa for poly")) return s;
    const int rules[] = {R501, R701, R901, RB01, RD01, RF01};
    for (int k = 1; k <= 6; ++k) {
      if (k > 2 && tech_.metalLevels < k) break;
      if (stopped()) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
      const std::string m = "Compute Capas : Crosstalk metal " + num(k);
      if (auto s = lateral(metalLayer(k), tech_.rule(rules[k - 1]), m.c_str())) return s;
    }
  }
  st_.write(StatusMessage::Main, "Compute worst-case crosstalk");
  worstCase();
  return std::nullopt;
}

std::optional<Stop> Extraction::lateral(int layer, int widthRule, const char* message) {
  st_.write(StatusMessage::Main, message);
  if (cdb_.lastOfLayer(layer) < 0) return std::nullopt;
  // The grid has edges only from this layer's boxes, plus 0.
  std::vector<std::int32_t> xs{0}, ys{0};
  forLayer(layer, [&](int p) {
    const BoxGeo& b = geo_[static_cast<std::size_t>(p)];
    xs.push_back(b.x1), xs.push_back(b.x2), ys.push_back(b.y1), ys.push_back(b.y2);
  });
  settleEdges(xs);
  settleEdges(ys);
  const auto nx = static_cast<std::int64_t>(xs.size()) - 1, ny = static_cast<std::int64_t>(ys.size()) - 1;
  // each box of the layer with a node paints it, later boxes over earlier ones
  auto boxes = [&](auto&& f) {
    forLayer(layer, [&](int p) {
      const int k = nodeOfBox(p);
      if (k > 0) f(rectOf(p), k);
    });
  };
  auto paint = [](std::uint16_t& c, int k) { c = static_cast<std::uint16_t>(k); };
  const double perLength = db_.layers[layer].crosstalkCapacitance * tech_.capacitancePerLambda;
  // Pairs are coupled only when the gap is above 0 and below four times the width rule: with a
  // rule of 3, gaps 1 to 11.
  const std::int64_t reach = std::int64_t{4} * widthRule;
  auto couple = [&](int a, int b, std::int64_t gap, std::int64_t run) {
    if (a == b || a >= kCouplingNodeLimit || b >= kCouplingNodeLimit) return;
    if (gap <= 0 || gap >= reach) return;
    // Example: a run of 10 across a gap of 5 gives 6 times perLength; a quarter of that is taken
    // off each node's ground load, never below 1e-16.
    const double h = perLength * static_cast<double>(run) * 3 / static_cast<double>(gap);
    c_.coupling(a, b) += h;
    c_.coupling(b, a) += h;
    node(a).capacitance = std::max(node(a).capacitance - h / 4, 1e-16);
    node(b).capacitance = std::max(node(b).capacitance - h / 4, 1e-16);
  };
  // along each column, then along each row: a run of one node, a gap, a run of another
  CellGrid<std::uint16_t> g;
  std::int64_t largest = 0;
  // The literal run uses an unbounded capacity, so its grid is never split into strips.
  const GridCapacity cap = literal_ ? GridCapacity{INT32_MAX, INT32_MAX} : GridCapacity{lim_.maxXs, lim_.maxYs};
  for (bool columns : {true, false}) {
    auto scan = [&](int u0, int u1) {
      const GridLines<std::uint16_t> G{g, columns};
      const int nv = G.length();
      // Along a line, prev is the last node seen and prevEnd the far edge of its last cell; a cell
      // that starts a new run next to an earlier node couples the two across the gap, with run
      // length the line's width. Example: node 3 up to 20, empty to 26, node 5 from 26 gives gap
      // 6. Adjacent runs of different nodes have gap 0, and a node resumed after a gap meets
      // itself; couple drops both.
      for (int u = u0; u <= u1 && u < G.lines(); ++u) {
        int prev = 0;
        std::int64_t prevEnd = 0;
        for (int v = 1; v < nv; ++v) {
          const int c = G.at(u, v);
          if (c == 0) continue;
          if (G.at(u, v - 1) != c && prev != 0) couple(prev, c, G.along(v) - prevEnd, std::int64_t{G.across(u + 1)} - G.across(u));
          prev = c;
          prevEnd = G.along(v + 1);
        }
      }
    };
    const bool done = forEachStrip<std::uint16_t>(columns, xs, ys, cap, g, boxes, paint, scan, [&] { return stopped(); },
                                                  &largest);
    // A strip that cannot fit gives an error dialog and an incomplete run; a stop request gives an
    // aborted one.
    if (!done) {
      if (stopped()) return Stop{ExtractOutcome::Aborted, "Extraction procedure aborted..."};
      sv_.dialogs.message("Error", std::string("Too much coordinates in ") + (columns ? "Y" : "X"), "");
      return Stop{ExtractOutcome::Incomplete, "Crosstalk extraction : data base overload"};
    }
  }
  gridUsage_ = std::max(gridUsage_, gridUsage(nx, ny, largest));
  return std::nullopt;
}

void Extraction::worstCase() {
  ExtractionStatistics& s = c_.statistics;
  s.maxCrosstalkCoupling = 0;
  s.crosstalkRatio = 0;
  // Only nodes within the coupling matrix are examined.
  const int top = std::min(kCouplingNodeLimit, c_.highestNode());
  // drive of a set of nodes: total width and smallest length of the devices
  // with a terminal in it, each device once
  std::vector<int> seenN(c_.nmos.size(), -1), seenP(c_.pmos.size(), -1);
  // Stamps mark which devices are already summed, so a device with two terminals in the set counts
  // once; the length starts at 10000 so the first device sets it.
  auto drive = [&](int stamp, auto&& inSet, std::int64_t& width, std::int64_t& length) {
    width = 0;
    length = 10000;
    for (int j = 0; j <= top; ++j) {
      if (!inSet(j)) continue;
      for (const DeviceRef& r : c_.terminalDevices(j)) {
        std::vector<int>& seen = r.polarity == Polarity::N ? seenN : seenP;
        if (seen[static_cast<std::size_t>(r.index)] == stamp) continue;
        seen[static_cast<std::size_t>(r.index)] = stamp;
        const MosDevice& d = c_.table(r.polarity)[static_cast<std::size_t>(r.index)];
        width += d.width;
        length = std::min<std::int64_t>(length, d.length);
      }
    }
  };
  int stamp = 0;
  for (int i = 1; i <= top; ++i) {
    CircuitNode& n = node(i);
    // Nets filtered out by length keep the couplingTotal of zero set in capacitances.
    if (opt_.lengthFilterOn && n.length * tech_.lambda <= opt_.minimumNetLength) continue;
    double total = 0, largest = 0;
    for (int j = 1; j <= top; ++j) {
      if (j == i) continue;
      total += c_.coupling(i, j);
      largest = std::max(largest, c_.coupling(i, j));
    }
    n.couplingTotal = total;
    // The matrix diagonal holds the node's total coupling.
    c_.coupling(i, i) = total;
    s.maxCrosstalkCoupling = std::max(s.maxCrosstalkCoupling, largest);
    if (!(n.capacitance > 0)) continue;
    s.crosstalkRatio = std::max(s.crosstalkRatio, largest / n.capacitance);
    const double w = total / n.capacitance;
    if (w == 0) {
      n.crosstalkNoise = 0;
      continue;
    }
    std::int64_t wv, lv, wa, la;
    drive(++stamp, [i](int j) { return j == i; }, wv, lv);
    // The aggressors are every other node with a nonzero coupling to i.
    drive(++stamp, [&](int j) { return j != i && j >= 1 && c_.coupling(i, j) != 0; }, wa, la);
    // Example: total coupling equal to the ground load (w 1) and vdd 5 give base 2.5; victim drive
    // 10/2 against aggressor drive 5/2 gives d 2, so noise 2.5/3. A side with no devices leaves
    // noise at base.
    const double base = w * tech_.vdd / (w + 1);
    if (wv != 0 && wa != 0 && lv != 0 && la != 0) {
      const double d = (static_cast<double>(wv) / static_cast<double>(lv)) / (static_cast<double>(wa) / static_cast<double>(la));
      n.crosstalkNoise = base / (d + 1);
    } else {
      n.crosstalkNoise = base;
    }
  }
  st_.write(StatusMessage::Main, "Crosstalk coupling ratio " + F(s.crosstalkRatio, 5, 3));
}

// ---- step 13: virtual components

int Extraction::nodeAt(std::int32_t x, std::int32_t y) {
  // Returns the node of the last conducting box with a node at the point, or 0 when there is none.
  query_.query({x, y, x, y}, Meets::Closed, BoxQuery::kAllTags, hits_);
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
    if (conductingLayer(geo_[static_cast<std::size_t>(*it)].layer) && nodeOfBox(*it) >= 0) return nodeOfBox(*it);
  return 0;
}

void Extraction::symbols() {
  const int n = db_.rlcCount();
  for (int i = 1; i <= n; ++i) {
    RlcSymbol& s = db_.rlc(i);
    if (!s.active) continue;
    s.node1 = nodeAt(s.x1, s.y1);
    // A capacitor has one end; its second node is 0.
    s.node2 = s.kind == kRlcCapacitor ? 0 : nodeAt(s.x2, s.y2);
  }
  auto isRl = [](const RlcSymbol& s) { return s.active && (s.kind == kRlcResistor || s.kind == kRlcInductor); };
  auto raise = [&](int k, double c) {
    if (k >= 2 && k <= c_.highestNode() && node(k).capacitance < c) node(k).capacitance = c;
  };
  const double dt = tech_.timeStep;
  for (int i = 1; i <= n; ++i) {
    RlcSymbol& s = db_.rlc(i);
    if (!s.active) continue;
    if (s.kind == kRlcCapacitor) {
      ParsedValue v = ParseValueDetailed(s.text, 0.1, 1e5, 1e-6);
      if (v.empty || v.invalid) {
        // the value follows the text it is given, so a second run agrees
        s.text = "0.1";
        s.value = 0.1;
      } else {
        s.value = v.value;
      }
      if (s.node1 >= 0 && s.node1 <= c_.highestNode()) node(s.node1).capacitance += s.value * 1e-12;
      continue;
    }
    if (!isRl(s)) continue;
    int c1 = 0, c2 = 0;
    // c1 and c2 count the resistor and inductor symbols sharing this symbol's end nodes, itself
    // included, so each shares its ends' resistance. Example: two resistors on a node with rMetal
    // 200 take 100 each from that end.
    for (int j = 1; j <= n; ++j) {
      const RlcSymbol& o = cdb_.rlc(j);
      if (!isRl(o)) continue;
      c1 += o.node1 == s.node1;
      c2 += o.node2 == s.node2;
    }
    c1 = std::max(c1, 1);
    c2 = std::max(c2, 1);
    ParsedValue v = ParseValueDetailed(s.text, 1000, 1e7, 0.001);
    if (!v.empty && !v.invalid) {
      s.value = v.value;
    } else if (s.kind == kRlcInductor) {
      s.text = "1";
    } else {
      // Resistor text that does not start with R or r becomes "R" with value 1.
      if (s.text.empty() || (s.text[0] != 'R' && s.text[0] != 'r')) {
        s.text = "R";
        s.value = 1.0;
      }
      const std::string& t = s.text;
      auto sum = [&](auto field) {
        return static_cast<double>(field(node(s.node1))) / c1 + static_cast<double>(field(node(s.node2))) / c2;
      };
      // The third character picks the resistance: "R", "R=..." or "R(M..." take metal; "R(A...",
      // "R(P..." and "R(D..." take all, poly or diffusion, in either case. Example: "r(poly)"
      // gives the rPoly sum and the text "R(poly)=" with that value.
      const char third = t.size() > 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[2]))) : 0;
      if (t.size() < 2 || t[1] == '=' || third == 'M') {
        s.value = sum([](const CircuitNode& c) { return c.rMetal; });
        s.text = "R(Metal)=" + F(s.value, 0, 0);
      } else if (t.size() > 4 && third == 'A') {
        s.value = sum([](const CircuitNode& c) { return double(c.rMetal) + c.rPoly + c.rDiffusion + c.rVia; });
        s.text = "R(all)=" + F(s.value, 0, 0);
      } else if (t.size() > 4 && third == 'P') {
        s.value = sum([](const CircuitNode& c) { return c.rPoly; });
        s.text = "R(poly)=" + F(s.value, 0, 0);
      } else if (t.size() > 4 && third == 'D') {
        s.value = sum([](const CircuitNode& c) { return c.rDiffusion; });
        s.text = "R(diff)=" + F(s.value, 0, 0);
      }
    }
    // the end nodes must hold at least one time step of charge
    if (!(s.value > 0)) continue;
    // Example: a resistor of 1000 with a time step of 2e-12 needs 1.4e-15 on each end; raise only
    // ever increases the load of nodes 2 and up.
    const double need = s.kind == kRlcResistor ? 0.7 * dt / s.value : dt * dt / (s.value * 1e-9);
    raise(s.node1, need);
    raise(s.node2, need);
  }
}

// ---- step 14: delays

void Extraction::delays() {
  const double vdd = tech_.vdd, lambdaM = tech_.lambda * 1e-6;
  double largest = 0;
  // Widths of a node's nMOS and pMOS devices are summed, and the smallest length of each polarity
  // kept, over every device with a terminal on the node.
  for (int k = 1; k <= c_.highestNode(); ++k) {
    std::int64_t w[2] = {0, 0}, l[2] = {0, 0};
    for (const DeviceRef& r : c_.terminalDevices(k)) {
      const MosDevice& d = c_.table(r.polarity)[static_cast<std::size_t>(r.index)];
      const int t = r.polarity == Polarity::N ? 0 : 1;
      w[t] += d.width;
      l[t] = l[t] == 0 ? d.length : std::min<std::int64_t>(l[t], d.length);
    }
    double rn = 0, rp = 0;
    if (w[0] > 0 && l[0] > 0) {
      const double W = static_cast<double>(w[0]) * lambdaM, L = static_cast<double>(l[0]) * lambdaM;
      // gate at VDD, source and bulk at 0
      const double i1 = std::fabs(models_.ChannelCurrent(Polarity::N, 0, L, W, 0, vdd, vdd, 0));
      const double i2 = std::fabs(models_.ChannelCurrent(Polarity::N, 0, L, W, 0, vdd / 3, vdd, 0));
      // Effective resistance is vdd over the mean of the two currents. Example: 3e-4 and 1e-4 at
      // vdd 1.2 give 2.4 / 4e-4, so 6000.
      if (i1 + i2 > 0) rn = 2 * vdd / (i1 + i2);
    }
    if (w[1] > 0 && l[1] > 0) {
      const double W = static_cast<double>(w[1]) * lambdaM, L = static_cast<double>(l[1]) * lambdaM;
      // source and bulk at VDD, gate at 0: fully on
      const double i1 = std::fabs(models_.ChannelCurrent(Polarity::P, 0, L, W, vdd, 0, 0, vdd));
      const double i2 = std::fabs(models_.ChannelCurrent(Polarity::P, 0, L, W, vdd, vdd / 3, 0, vdd));
      if (i1 + i2 > 0) rp = 2 * vdd / (i1 + i2);
    }
    CircuitNode& n = node(k);
    const double rw = static_cast<double>(n.rMetal) + n.rVia;
    // c is the ground load without gate capacitance, plus the total coupling; the rise delay uses
    // the pMOS resistance and the fall delay the nMOS one.
    const double cg = n.gateCapacitance, c = n.capacitance - cg + n.couplingTotal;
    n.riseDelay = 1e9 * (0.43 * rw * c + 0.92 * (rw * cg + (c + cg) * rp));
    n.fallDelay = 1e9 * (0.43 * rw * c + 0.92 * (rw * cg + (c + cg) * rn));
    largest = std::max({largest, n.riseDelay, n.fallDelay});
  }
  c_.statistics.maxDelay = largest;
  st_.write(StatusMessage::Main, "Delay max " + F(largest, 0, 3));
}

// ---- step 15: back to drawable layers

void Extraction::restoreLayers() {
  for (int p = 1; p <= db_.boxCount(); ++p) {
    const LayoutBox& b = cdb_.box(p);
    // Gate pieces go back to diffusion but stay split; kAarea pieces holding a valid layer return
    // to it with value 0.
    if (b.layer == kGaten) db_.box(p).layer = kDiffn;
    else if (b.layer == kGatep) db_.box(p).layer = kDiffp;
    else if (b.layer == kAarea && b.value != kAarea && LayerTable::validIndex(b.value)) {
      LayoutBox& w = db_.box(p);
      w.layer = static_cast<std::uint8_t>(b.value);
      w.value = 0;
    }
    // Any box state other than 0 and 1 is set to 1.
    if (b.state != 0 && b.state != 1) db_.box(p).state = 1;
  }
}

}  // namespace

ExtractResult extractCircuit(LayoutDatabase& db, const TechnologyRules& tech, ExtractionOptions& options,
                             ExtractedCircuit& circuit, Services& services, const ExtractionLimits& limits,
                             ExtractionView* view) {
  // The run used by the editor, with the view that may show a short gate.
  Extraction e(db, tech, options, circuit, services, limits, view, false);
  return e.run();
}

ExtractResult extractCircuitReference(LayoutDatabase& db, const TechnologyRules& tech, ExtractionOptions& options,
                                      ExtractedCircuit& circuit, Services& services, const ExtractionLimits& limits) {
  // The literal run, with no view.
  Extraction e(db, tech, options, circuit, services, limits, nullptr, true);
  return e.run();
}

FloatingNodes findFloatingNodes(LayoutDatabase& db, const TechnologyRules& tech, ExtractionOptions& options,
                                ExtractedCircuit& circuit, Services& services, const ExtractionLimits& limits) {
  FloatingNodes f;
  services.status.write(StatusMessage::Main, "Floating nodes...");
  f.extraction = extractCircuit(db, tech, options, circuit, services, limits);
  // Nothing is looked for unless the extraction succeeded.
  if (!f.extraction.ok()) return f;
  const int top = circuit.highestNode();
  // Holds the lowest-numbered box of each node, where a new label for that node is placed.
  std::vector<int> firstBox(static_cast<std::size_t>(top) + 1, 0);
  for (int p = 1; p <= db.boxCount(); ++p) {
    const int k = static_cast<const LayoutDatabase&>(db).box(p).node;
    if (k >= 0 && k <= top && firstBox[static_cast<std::size_t>(k)] == 0) firstBox[static_cast<std::size_t>(k)] = p;
  }
  // Only labels that existed before this pass are searched, so labels added here never count as
  // naming a node.
  const int labelsBefore = db.labelCount();
  for (int k = 2; k <= top; ++k) {
    CircuitNode& n = circuit.nodes[static_cast<std::size_t>(k)];
    if (!n.floating) continue;
    f.nodes.push_back(k);
    f.lines.push_back(n.name + " floating");
    bool named = false;
    for (int i = 1; i <= labelsBefore && !named; ++i)
      named = db.label(i).active && db.label(i).text == n.name;
    const int b = firstBox[static_cast<std::size_t>(k)];
    if (named || b == 0) continue;
    const LayoutBox& box = static_cast<const LayoutDatabase&>(db).box(b);
    // The label sits one lambda inside the box's lower-left corner; a position of 0 means no label
    // was added.
    const int pos = db.addLabel(box.x1 + 1, box.y1 + 1, n.name);
    if (pos == 0) continue;
    // the new label names the node it was made for, so the circuit still holds
    db.label(pos).node = k;
    if (n.label == 0) n.label = pos;
    ++f.labelsAdded;
  }
  if (f.labelsAdded) db.modified = true;
  services.status.write(StatusMessage::Main, num(static_cast<long long>(f.nodes.size())) + " floating node found...");
  f.openNavigator = !f.nodes.empty();
  return f;
}

}  // namespace quill
