/*
 * Binds three menu commands to the one circuit: extraction followed by the options window, SPICE
 * netlist writing, and the floating-node search. Each extraction runs through
 * CurrentCircuit::ensureExtracted under a long operation, so writing a netlist extracts first, and
 * every command redraws the frame when it is done. The destructor registers null for the same
 * three commands because their lambdas capture this.
 */
#include "workbench/CircuitCommands.h"

#include "exchange/SpiceNetlist.h"

namespace quill {

CircuitCommands::CircuitCommands(FrameController& frame, CurrentCircuit& circuit, ExtractionView* shortGate)
    : frame_(frame), circuit_(circuit), shortGate_(shortGate) {
  frame_.registerCommand(Command::ExtractCircuit, [this] { extractCommand(); });
  frame_.registerCommand(Command::ConvertSpice, [this] { spiceNetlist(); });
  frame_.registerCommand(Command::FloatingNodes, [this] { floatingNodes(); });
}

CircuitCommands::~CircuitCommands() {
  frame_.registerCommand(Command::ExtractCircuit, nullptr);
  frame_.registerCommand(Command::ConvertSpice, nullptr);
  frame_.registerCommand(Command::FloatingNodes, nullptr);
}

ExtractResult CircuitCommands::extract() {
  FrameController::LongOperation op(frame_);
  return circuit_.ensureExtracted(shortGate_);
}

ExtractResult CircuitCommands::extractCommand() {
  ExtractResult r = extract();
  frame_.redraw();
  // showOptions stays empty until the window that shows it sets it; until then the command only
  // extracts and redraws.
  if (showOptions) showOptions();
  return r;
}

bool CircuitCommands::spiceNetlist(const std::string& path) {
  const ExtractResult r = extract();
  AppContext& ctx = frame_.context();
  SpiceRequest req;
  // The setting is in nanoseconds and the request takes seconds, so 20 ns becomes 2e-8.
  req.tsim = ctx.layoutSettings.simulationLengthNs * 1e-9;
  req.timeStep = ctx.tech.timeStep;
  req.lateralCouplings = circuit_.options.lateralCouplings;
  req.verticalCouplings = circuit_.options.verticalCouplings;
  req.engineCapacitances = circuit_.options.spiceEngineCapacitances;
  // The extraction result r is passed to the writer whatever its outcome, and only the written
  // flag of the writer's result is kept.
  const bool written =
      writeSpiceNetlist(ctx.db, ctx.tech, circuit_.circuit(), r, req, frame_.status(), path).written;
  frame_.redraw();
  return written;
}

FloatingNodes CircuitCommands::floatingNodes() {
  frame_.status().write(StatusMessage::Main, "Floating nodes...");
  FloatingNodes found;
  {
    FrameController::LongOperation op(frame_);
    AppContext& ctx = frame_.context();
    // The long operation ends at the closing brace, before the redraw.
    found = findFloatingNodes(ctx.db, ctx.tech, circuit_.options, circuit_.mutableCircuit(), ctx.services);
  }
  frame_.redraw();
  return found;
}

}  // namespace quill
