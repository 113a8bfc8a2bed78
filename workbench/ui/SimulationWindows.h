// What the main window holds of the simulation: the engine over the
// program's circuit, the simulation window, the floating-well warning, the
// Simulate commands and the simulation on the layout.
#pragma once
#include <functional>
#include <memory>

#include "editor/View.h"
#include "sim/ui/D_simul.h"
#include "workbench/LayoutSimulation.h"
#include "workbench/SimulCommands.h"

namespace quill {

class FrameSimulation : public SimulationCommandHost {
 public:
  // options and circuit are the program's (not owned); view takes the
  // extraction's short-gate warning
  FrameSimulation(FrameController& frame, LayoutView& view, CurrentCircuit& circuit, QWidget* parent,
                  ExtractionView* shortGate = nullptr);
  // over the program's options and circuit (not owned)
  FrameSimulation(FrameController& frame, LayoutView& view, ExtractionOptions& options, ExtractedCircuit& circuit,
                  QWidget* parent, ExtractionView* shortGate = nullptr);
  ~FrameSimulation() override;

  ExtractionOptions& options() { return circuit_.options; }
  const ExtractedCircuit& circuit() const { return circuit_.circuit(); }
  CurrentCircuit& current() { return circuit_; }
  SimulationEngine& engine() { return engine_; }
  SimulationWindow& window() { return window_; }
  SimulationCommands& commands() { return *commands_; }
  LayoutSimulation& onLayout() { return *layout_; }
  TFormSimul* FormSimul() const { return form_.get(); }
  TFormWell* FormWell() const { return wells_.get(); }

  // the palette goes while the window is open, and comes back with Close
  std::function<void()> hidePalette, showPalette;
  // the simulation on the layout drew into the drawing area's surface
  std::function<void()> layoutDrawn;

  // SimulationCommandHost
  void hideToolWindows() override;
  void showToolWindows() override;
  void showSimulationWindow() override;

 private:
  FrameController& frame_;
  QWidget* parent_;
  FrameSimulation(FrameController& frame, LayoutView& view, std::unique_ptr<CurrentCircuit> own, QWidget* parent,
                  ExtractionView* shortGate);
  std::unique_ptr<CurrentCircuit> own_;
  CurrentCircuit& circuit_;
  SimulationEngine engine_;
  SimulationWindow window_;
  std::unique_ptr<TFormWell> wells_;
  std::unique_ptr<TFormSimul> form_;
  std::unique_ptr<SimulationCommands> commands_;
  std::unique_ptr<LayoutSimulation> layout_;
};

}  // namespace quill
