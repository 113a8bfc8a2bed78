// The netlist compiler: a gate-level module of structural Verilog becomes a
// placed and routed layout. Each gate is one or more cells of the cell
// compiler, placed left to right in rows of limited width; nets inside a row
// are joined by bridges over the cells, nets that leave a row run down to
// horizontal tracks under it (and, optionally, to a vertical bus at its
// left); stimuli come from comments after ENDMODULE.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppContext.h"
#include "synth/CellCompiler.h"

namespace quill {

constexpr std::size_t kMaxVerilogNames = 512;
constexpr std::size_t kMaxVerilogInstances = 2000;
constexpr std::size_t kVerilogLineLength = 128;
constexpr int kMaxPwlPoints = 63;

// the window's settings, kept between compilations
struct VerilogSettings {
  // device sizes in µm; at most 1000, below the minimum (4 LAMB widths,
  // 2 LAMB lengths) the minimum
  double wnUm = 0, lnUm = 0, wpUm = 0, lpUm = 0;
  int labelOption = 2;  // 1 all, 2 cell name and module I/O, 3 module I/O only, 0 none
  bool addClocks = true;
  bool makeVisible = true;
  double timeScale = 0.1;  // 0.001 .. 1000
  int routing = 1;         // 0 metal 1-2, 1 metal 1-3, 2 metal 1-4, 3 metal 1-5
  bool verticalBus = false;
  bool freePlacement = false;
  bool limitRowWidth = true;
  double rowWidthUm = 2000;  // 0 .. 20000
  bool fixedIbis = false;
  int pairs = 1;                     // supply pad pairs of free placement
  std::vector<std::string> ibisPins;  // pad names of the fixed I/Os
  std::string ibisFile;
};

struct VerilogInstance {
  int line = 0;
  std::string name;
  std::vector<std::string> args;  // at most 8
};

// one pin of the compiled module (also kept in the context for the pad ring)
struct VerilogPin {
  std::string name;
  std::int32_t trackX = 0, trackY = 0, coreX = 0;
  bool clocked = false;
  int row = 0;  // the last row that gave it a track
};

// the pad the ring placed for a name
struct VerilogPad {
  std::string name;
  std::string side;  // "west", "south", "east" or "north"
};

// the netlist's lines; false with the reason when the file cannot be read
// or is not text
bool readNetlist(const std::string& path, std::vector<std::string>& lines, std::string& why);

class VerilogCompiler {
 public:
  VerilogCompiler(AppContext& ctx, std::int32_t routingPitch);
  ~VerilogCompiler();

  // the netlist's lines (CP1252, any line ends)
  void load(std::vector<std::string> lines);
  const std::vector<std::string>& lines() const { return lines_; }

  // Counts the gate instances and records them; logs the lines it cannot
  // understand. Returns the instance count. Raises the label option to 3
  // past 64 instances and sets the routing to its second item.
  int preScan();
  bool suggestLevel1() const { return total_ > 64; }
  bool suggestFastExtraction() const { return total_ > 10; }

  // Compiles the loaded netlist into the layout; returns the error count.
  // The status line's stop request is checked after each line.
  int compile();

  VerilogSettings settings;

  // MemoOperate: every line logged, in order (CP1252)
  std::vector<std::string> log;
  std::function<void(const std::string&)> onLog;
  std::function<void(int percent)> onProgress;
  // "Compiled cells : ", "Routed wires : ", "Pads ..." as they change
  std::function<void()> onCounts;

  // results
  std::string module;
  int total() const { return total_; }
  int compiled = 0, wires = 0, errors = 0, rows = 0;
  bool aborted = false;
  double widthUm = 0, heightUm = 0;
  std::vector<VerilogPin> pins;
  std::vector<VerilogPad> pads;
  std::string padsText;  // "Pads IO:..." after a pad ring
  std::string message;   // "Compiling complete, " + the error text
  std::string errorText() const;
  int prescanErrors = 0;
  const std::vector<VerilogInstance>& instances() const { return instances_; }
  const std::vector<std::string>& inputs() const { return inputs_; }
  const std::vector<std::string>& ioNames() const { return ioNames_; }
  // grid rows and columns the router may be asked to show
  RoutingGrid& grid() { return *grid_; }

  // helpers the tests reach
  // the line as the compiler reads it: cut to 128, leading blanks skipped,
  // delays blanked; truncated tells whether it was longer than 128
  static std::string readLine(std::string_view raw, bool& truncated);
  static std::string firstWord(std::string_view line);
  static std::vector<std::string> gateArguments(std::string_view line);
  static std::string instanceName(std::string_view line);
  static std::vector<std::string> declarationWords(std::string_view text);

 private:
  void say(const std::string& text);
  void error(const std::string& text) {
    ++errors;
    say(text);
  }
  void counts();
  bool skipped(const std::string& line) const;
  void startModule(std::size_t& i, const std::string& line, int n);
  bool primitive(const std::string& line, const std::string& word, int n);
  bool cell(const std::string& equation, int n, std::int32_t wn = 0, std::int32_t ln = 0, std::int32_t wp = 0,
            std::int32_t lp = 0);
  std::string newNet(const std::string& base);
  std::int32_t railSpacing(std::int32_t wn, std::int32_t wp);
  void beginRow();
  bool newRow();
  bool routeRow();
  bool moduleRouting();
  void ioRouting();
  void shiftBelow(std::int32_t line, std::int32_t amount);
  void placeRailLabels();
  void verticalBus();
  void stimuli(std::size_t from);
  void padRingStep();
  int label(const std::string& name) const;
  void raiseEnd(double ns);

  AppContext& ctx_;
  std::int32_t q_;
  std::unique_ptr<LayoutGenerator> gen_;
  std::unique_ptr<RoutingGrid> grid_;
  std::unique_ptr<CellCompiler> cc_;
  std::vector<std::string> lines_;
  std::vector<VerilogInstance> instances_;
  std::map<std::string, int> lastLine_;  // last netlist line using a name as a gate argument
  std::vector<std::string> inputs_, ioNames_;
  int total_ = 0;

  // per compilation
  std::int32_t wn_ = 0, ln_ = 0, wp_ = 0, lp_ = 0;
  std::int32_t rowSpacing_ = 0, maxPassN_ = 0, maxPassP_ = 0;
  std::int32_t rowGround_ = 0, rowSupply_ = 0;
  std::int32_t prevTop_ = 0, highestBridge_ = 0, lowestTrack_ = 0;
  bool haveTrack_ = false;
  int netCounter_ = 0, cxCounter_ = 0;
  double nextClock_ = 0;
  std::vector<int> internalLine_;  // netlist line of each internal terminal
  int lastPwl_ = 0;                // label of the last piece-wise-linear source
  bool stop_ = false;
  bool gridStale_ = false;
  bool busOn_ = false;
  std::set<std::string> crossing_;  // nets with tracks in several rows
};

}  // namespace quill
