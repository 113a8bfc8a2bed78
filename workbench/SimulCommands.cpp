/*
 * Registers five mode commands and three model commands, all of which end in PrepareSimulation.
 * That call extracts, redraws after a complete extraction, copies the model level into the engine
 * and updates the window's options. It then shows the simulation window modally between hiding and
 * restoring the tool windows. The destructor unregisters all eight commands.
 */
#include "workbench/SimulCommands.h"

namespace quill {

namespace {
constexpr Command kModeCommands[5] = {Command::SimVoltageTime, Command::SimVoltageCurrent, Command::SimStatic,
                                      Command::SimFrequency, Command::SimEye};
constexpr Command kModelCommands[3] = {Command::ModelLevel1, Command::ModelLevel3, Command::ModelBsim4};
}  // namespace

SimulationCommands::SimulationCommands(FrameController& frame, SimulationWindow& window, CurrentCircuit& circuit,
                                       SimulationCommandHost& host)
    : frame_(frame), window_(window), circuit_(circuit), host_(host) {
  // the tabs in the order of the menu: voltage, current, static, frequency, eye
  for (int tab = 0; tab < 5; ++tab) frame_.registerCommand(kModeCommands[tab], [this, tab] { modeCommand(tab); });
  for (int m = 0; m < 3; ++m)
    frame_.registerCommand(kModelCommands[m], [this, m] { modelCommand(static_cast<MosModelLevel>(m)); });
}

SimulationCommands::~SimulationCommands() {
  for (Command c : kModeCommands) frame_.registerCommand(c, nullptr);
  for (Command c : kModelCommands) frame_.registerCommand(c, nullptr);
}

bool SimulationCommands::PrepareSimulation() {
  StatusMessage& st = frame_.status();
  st.clearStop();
  SimulationEngine& engine = window_.engine();
  engine.clearRequests();
  ExtractResult r;
  {
    FrameController::LongOperation op(frame_);
    // view may be null.
    r = circuit_.ensureExtracted(view);
  }
  if (r.outcome == ExtractOutcome::Complete) {
    window_.circuitChanged();
    frame_.redraw();  // diffusion was split under the gates
  }
  if (!r.ok()) return false;  // the extraction said why
  // a "BSIM" label may have chosen the model
  engine.models.level = circuit_.options.model;
  // A false UpdateOptions is reported as floating wells, and the window is not shown.
  if (!window_.UpdateOptions()) {
    st.write(StatusMessage::Main, "Simulation stopped. Add N+/metal contact and VDD supply to floating wells.");
    return false;
  }
  // showSimulationWindow returns only when the window closes, so the tool windows stay hidden for
  // the whole session.
  host_.hideToolWindows();
  host_.showSimulationWindow();
  host_.showToolWindows();
  return true;
}

void SimulationCommands::modeCommand(int tab) {
  // The tab is chosen first, so the window opens on it.
  window_.selectModeFromCommand(tab);
  PrepareSimulation();
}

void SimulationCommands::modelCommand(MosModelLevel level) {
  // Setting the engine level here keeps it right even if PrepareSimulation stops before copying
  // it.
  circuit_.options.model = level;  // effective lengths follow the model: extracted again
  window_.engine().models.level = level;
  PrepareSimulation();
}

}  // namespace quill
