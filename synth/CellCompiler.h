// The cell compiler: one boolean equation ("nand2=~(a&b)") becomes a static
// CMOS cell: an n-channel network to ground and its dual p-channel network
// to the supply, sharing diffusion where the order allows, gate columns in
// polysilicon, rails, ties, contacts and routes through the routing grid.
// A non-inverting equation gets an inverter after it; exclusive-or and
// exclusive-nor are fixed cells; a single pass device serves the netlist
// compiler (codes 233 and 232 after "=").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/LayoutDatabase.h"
#include "platform/StatusMessage.h"
#include "synth/RoutingGrid.h"

namespace quill {

constexpr int kMaxCellDevices = 32;
constexpr int kMaxCellNodes = 3000;
constexpr char kPassN = static_cast<char>(233);
constexpr char kPassP = static_cast<char>(232);
constexpr char kXnorCode = static_cast<char>(64);

struct CellDevice {
  int gate = 0, left = 0, right = 0;
  std::int32_t w = 0, l = 0;
};

// the equations the window offers when there is no compiler.ini
const std::vector<std::string>& defaultEquations();
// the window's list: compiler.ini's lines after its header when the file
// exists and holds any, else the defaults; each entry cut to 128 characters
std::vector<std::string> equationList(const std::vector<std::string>& iniLines, bool iniExists);

class CellCompiler {
 public:
  CellCompiler(RoutingGrid& grid, StatusMessage& status);

  // 0 compiled, 1 invalid character, 2 "=" not found, 3 parenthesis count,
  // 4 "~" placement, 5 no input, 6 too many devices; nothing is generated
  // on an error
  int CompileEquation(std::string_view equation);

  // the text the window and the batch command end with
  std::string finalText(std::string_view equation, int error) const;

  // settings (lambda)
  std::int32_t groundY = 0;
  std::int32_t supplyY = 60;  // raised to what the devices need
  std::int32_t originX = 0;   // advanced by each compiled cell's width
  int labelOption = 1;        // 0 none, 1 node names, 2 instance-prefixed output, 3 netlist I/O only
  std::string instance;       // prefix of option 2
  std::int32_t wn = 0, ln = 0, wp = 0, lp = 0;  // 0: the technology's
  bool railLabels = true;     // labels vss/vdd once per row
  bool railLabelsPlaced = false;

  // the last compilation
  std::string reason;
  std::vector<std::string> nodes;  // 0 ground, 1 supply, then identifiers and internals
  std::vector<CellDevice> nmos, pmos;
  bool inverter = false;
  std::int32_t cellWidth = 0;
  std::int32_t railGround = 0, railSupply = 0;  // the rails drawn
  std::vector<RouteTerminal> terminals;         // registered by the last compilation
  int routingFailures = 0;                      // of the last compilation
  int boxesAdded = 0;
  bool tableFull = false;

 private:
  int check(std::string& eq, bool& needInverter, int& special);
  int addNode(const std::string& name);
  void buildNetwork(const std::vector<std::string>& tokens, const std::vector<int>& idNodes, bool pChannel,
                    int out, std::vector<CellDevice>& devs);
  void orderForDiffusion(const std::vector<std::string>& tokens, std::vector<CellDevice>& devs, int lo, int hi);
  void layout(const std::string& outputName, int outputNode, int firstStageOut);
  std::string terminalsText(const std::vector<CellDevice>& d) const;

  RoutingGrid& grid_;
  LayoutGenerator& gen_;
  StatusMessage& status_;
  std::vector<bool> isInput_;
  int passSlot_ = 0;  // 1 when column 0 is the empty slot of a pass device
  int passData_ = -1;
};

}  // namespace quill
