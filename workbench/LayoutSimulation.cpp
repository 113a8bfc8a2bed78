/*
 * Runs the simulation engine with the layout as its display. run() extracts, checks that there are
 * transistors, resets the engine, copies the window's length, step and settle time into the
 * settings, and runs with this object as the observer. The engine calls plotted and paused back,
 * and these repaint each node's boxes in its voltage colour, optionally with each device's current
 * at its gate, and then fire the hooks that show the surface and pump events. The colour scale is
 * drawn once before the run; the normal drawing returns only at the next redraw.
 */
#include "workbench/LayoutSimulation.h"

#include <algorithm>
#include <cmath>

#include "core/Text.h"

namespace quill {

LayoutSimulation::LayoutSimulation(FrameController& frame, LayoutView& view, SimulationWindow& window,
                                   CurrentCircuit& circuit)
    : frame_(frame), view_(view), window_(window), circuit_(circuit) {
  frame_.registerCommand(Command::SimOnLayout, [this] { run(); });
}

LayoutSimulation::~LayoutSimulation() { frame_.registerCommand(Command::SimOnLayout, nullptr); }

bool LayoutSimulation::run() {
  StatusMessage& st = frame_.status();
  // The stop flag is cleared first, so only a stop given during this run counts.
  st.clearStop();
  SimulationEngine& engine = window_.engine();
  engine.clearRequests();
  ExtractResult r;
  {
    FrameController::LongOperation op(frame_);
    // shortGate may be null.
    r = circuit_.ensureExtracted(shortGate);
  }
  // Only a Complete outcome tells the window its circuit changed; any result that is not ok() then
  // ends the run.
  if (r.outcome == ExtractOutcome::Complete) window_.circuitChanged();
  if (!r.ok()) return false;
  const ExtractedCircuit& circuit = circuit_.circuit();
  // No device of either polarity means there is nothing to simulate.
  if (circuit.deviceCount(Polarity::N) + circuit.deviceCount(Polarity::P) == 0) {
    st.write(StatusMessage::Main, "Sorry, no MOS device found in this layout. Try again.");
    return false;
  }
  engine.models.level = circuit_.options.model;
  // wells may be null; a false reset is reported as floating wells.
  if (!engine.ResetSimulation(wells)) {
    st.write(StatusMessage::Main, "Simulation stopped. Add N+/metal contact and VDD supply to floating wells.");
    return false;
  }
  SimulationSettings& s = engine.settings;
  s.mode = kModeVoltageTime;
  s.tsim = window_.length();
  s.dt = window_.step();
  s.settle = window_.settle();
  s.integrator = circuit_.options.fixedStepIntegrator ? Integrator::Fixed : Integrator::Accurate;
  // the decimation of the window's plot; a window never shown has no width yet
  const int width = window_.plot().geometry.width;
  // The left margin is taken off a known width. A width of at most twice kLeft, such as 0 for a
  // window never shown, falls back to 1000.
  s.plotWidth = width > 2 * PlotGeometry::kLeft ? width - PlotGeometry::kLeft : 1000;
  s.dump = false;  // the dump belongs to the window's runs
  // Reset so that redrawInterval counts from the start of this run.
  plots_ = 0;
  frame_.setSimulationRunning(true);  // a key in the main window now stops the run
  view_.Redraw();
  // The scale and the first colours are drawn before the run, so the layout shows voltages from
  // the start.
  drawScale();
  drawColours();
  {
    FrameController::LongOperation op(frame_);
    engine.RunSimulation(this);
  }
  // the voltages at the end stay on the layout (a short run would otherwise
  // show nothing); the next redraw gives every box its layer's drawing back
  drawColours();
  frame_.setSimulationRunning(false);
  return true;
}

void LayoutSimulation::drawScale() {
  Surface* s = view_.surface();
  if (!s) return;
  const double hvdd = frame_.context().tech.vddHigh;
  TextStyle st;
  st.pointSize = 7;
  st.colour = view_.textColour();
  // Sixteen swatches 30 pixels apart and 28 wide, at i*vddHigh/10. The scale therefore reaches 1.5
  // times vddHigh, and only the eleventh swatch, at vddHigh, carries the V unit.
  for (int i = 0; i < 16; ++i) {
    const int x = 10 + 30 * i;
    s->fillRect(x, 10, x + 28, 24, view_.VoltageColour(i * hvdd / 10));
    s->text(x, 26, F(i * hvdd / 10, 4, 2) + (i == 10 ? "V" : ""), st);
  }
}

void LayoutSimulation::drawColours() {
  Surface* s = view_.surface();
  if (!s) return;
  const LayoutDatabase& db = frame_.context().db;
  const SimulationEngine& engine = window_.engine();
  const int n = static_cast<int>(engine.state().size());
  const int w = s->width(), h = s->height();
  // Box indices run from 1 to boxCount.
  for (int i = 1; i <= db.boxCount(); ++i) {
    const LayoutBox& b = db.box(i);
    // Boxes in state 0, and boxes whose node lies outside the engine's state, keep their drawing.
    if (b.state == 0 || b.node < 0 || b.node >= n) continue;
    const int x1 = std::max(0, view_.sx(b.x1)), x2 = std::min(w, view_.sx(b.x2) + 1);
    // Screen y is flipped, so the box's top y2 gives the smaller screen y. The +1 includes the far
    // edge, and both ends are clipped to the surface.
    const int y1 = std::max(0, view_.sy(b.y2)), y2 = std::min(h, view_.sy(b.y1) + 1);
    if (x1 >= x2 || y1 >= y2) continue;
    s->fillRect(x1, y1, x2, y2, view_.VoltageColour(engine.voltage(b.node)));
  }
  // Currents go on top of the colours, then the hooks fire in this order.
  if (viewIds) drawCurrents();
  if (coloursDrawn) coloursDrawn();
  if (areaChanged) areaChanged();
  if (pumpEvents) pumpEvents();
}

void LayoutSimulation::drawCurrents() {
  Surface* s = view_.surface();
  if (!s) return;
  SimulationEngine& engine = window_.engine();
  const ExtractedCircuit& c = circuit_.circuit();
  const LayoutDatabase& db = frame_.context().db;
  const int n = static_cast<int>(engine.state().size());
  auto volts = [&engine, n](int node) { return node >= 0 && node < n ? engine.voltage(node) : 0.0; };
  TextStyle st;
  st.pointSize = 7;
  st.colour = view_.textColour();
  for (Polarity p : {Polarity::N, Polarity::P}) {
    const std::vector<MosDevice>& t = c.table(p);
    // Device tables start at index 1.
    for (std::size_t i = 1; i < t.size(); ++i) {
      const MosDevice& d = t[i];
      if (d.gateBox < 1 || d.gateBox > db.boxCount()) continue;
      std::string text;
      // An N device with a floating gate shows its stored charge instead of a current.
      if (p == Polarity::N && d.floatingGateBox > 0) {
        text = F(engine.models.charge(db, d.floatingGateBox) / 20.0, 1, 0) + "%e-";
      } else {
        double vg = volts(d.gate);
        // Other devices with a floating-gate box use the model's floating-gate voltage in place of
        // the gate node's voltage.
        if (d.floatingGateBox > 0) vg = engine.models.FloatingGateVoltage(db, d.floatingGateBox, vg);
        const double i = engine.models.ChannelCurrent(p, d.variant, d.effectiveLength, d.widthMetres, volts(d.bulk),
                                                      volts(d.nodeA), vg, volts(d.nodeB));
        // The magnitude of the current, scaled by 1e6, is printed with no decimals.
        text = F(std::fabs(i) * 1e6, 5, 0) + (p == Polarity::N ? "\xB5" : "");
      }
      const LayoutBox& b = db.box(d.gateBox);
      // The midpoint is summed in 64 bits, because two 32-bit coordinates near 2e9 would overflow.
      const int x = view_.sx(static_cast<std::int32_t>((std::int64_t{b.x1} + b.x2) / 2));
      const int y = view_.sy(static_cast<std::int32_t>((std::int64_t{b.y1} + b.y2) / 2));
      s->text(x - s->textWidth(text, st) / 2, y - 6, text, st);
    }
  }
}

void LayoutSimulation::plotted(double) {
  // With an interval of 5, the colours redraw on plotted steps 5, 10, 15 and so on. max(1, ...)
  // makes an interval of zero or less redraw on every step instead of dividing by zero.
  if (++plots_ % std::max(1, redrawInterval) == 0) drawColours();
}

// A pause repaints at once, so the layout shows the paused state.
void LayoutSimulation::paused(double) { drawColours(); }

}  // namespace quill
