// The circuit's commands in the editor: Simulate/Extract circuit (then the
// extraction options window), File/Convert Into .../SPICE netlist (also the
// options window's "Generate SPICE") and Analysis/Find Floating Nodes. Each
// runs as a long operation over the program's one circuit and draws the
// layout again after it.
#pragma once
#include <functional>
#include <string>

#include "editor/Frame.h"
#include "verify/CurrentCircuit.h"

namespace quill {

class CircuitCommands {
 public:
  // the program's circuit; shortGate shows a gate shorter than the rules
  // (may be null)
  CircuitCommands(FrameController& frame, CurrentCircuit& circuit, ExtractionView* shortGate);
  ~CircuitCommands();
  CircuitCommands(const CircuitCommands&) = delete;
  CircuitCommands& operator=(const CircuitCommands&) = delete;

  // extraction, then the options window
  ExtractResult extractCommand();
  // extracts and writes the netlist (empty path: beside the layout); true when written
  bool spiceNetlist(const std::string& path = "");
  FloatingNodes floatingNodes();

  // the extraction options window (set by the window that shows it)
  std::function<void()> showOptions;

 private:
  ExtractResult extract();
  FrameController& frame_;
  CurrentCircuit& circuit_;
  ExtractionView* shortGate_;
};

}  // namespace quill
