/*
 * Builds the simulation for the frame around an engine and its window over the current circuit.
 * The window is hooked to a modal TFormSimul host, its plot surface and a well dialog, and the
 * simulation commands and the layout-side simulation are added on top. The first two constructors
 * delegate to the third; the one taking options and a circuit creates a CurrentCircuit that this
 * object then owns. The destructor releases the commands and layout parts first, then detaches the
 * window from the form, the surface and the dialog before the members are destroyed.
 */
#include "workbench/ui/SimulationWindows.h"

#include <QCoreApplication>
#include <algorithm>

namespace quill {

FrameSimulation::FrameSimulation(FrameController& frame, LayoutView& view, ExtractionOptions& options,
                                 ExtractedCircuit& circuit, QWidget* parent, ExtractionView* shortGate)
    : FrameSimulation(frame, view,
                      std::make_unique<CurrentCircuit>(frame.context().db, frame.context().tech,
                                                       frame.context().services, options, circuit),
                      parent, shortGate) {}

FrameSimulation::FrameSimulation(FrameController& frame, LayoutView& view, std::unique_ptr<CurrentCircuit> own,
                                 QWidget* parent, ExtractionView* shortGate)
    : FrameSimulation(frame, view, *own, parent, shortGate) {
  // The reference was taken from the pointee; moving the unique_ptr leaves that object in place,
  // so the reference stays valid.
  own_ = std::move(own);
}

FrameSimulation::FrameSimulation(FrameController& frame, LayoutView& view, CurrentCircuit& circuit,
                                 QWidget* parent, ExtractionView* shortGate)
    : frame_(frame),
      parent_(parent),
      circuit_(circuit),
      engine_(frame.context().db, frame.context().tech, circuit_.circuit(), frame.context().services),
      window_(engine_, frame.context(), circuit_.circuit(), &circuit_.options) {
  wells_ = std::make_unique<TFormWell>(parent);
  form_ = std::make_unique<TFormSimul>(window_, frame.context().services, parent);
  window_.setWellDialog(wells_.get());
  window_.setHost(form_.get());
  window_.setSurface(&form_->DrawSimu->plotSurface());
  // Asked each time it is needed: monochrome comes first, then a white background, else black.
  window_.background = [&view] {
    return view.monochrome() ? PlotBackground::Monochrome
                             : view.whiteBackground() ? PlotBackground::White : PlotBackground::Black;
  };
  // The controller learns when a run starts and ends; handleKey uses that state to pass unmapped
  // keys on.
  form_->onRunning = [this](bool on) { frame_.setSimulationRunning(on); };
  commands_ = std::make_unique<SimulationCommands>(frame, window_, circuit_, *this);
  commands_->view = shortGate;
  layout_ = std::make_unique<LayoutSimulation>(frame, view, window_, circuit_);
  layout_->wells = wells_.get();
  layout_->shortGate = shortGate;
  layout_->areaChanged = [this] {
    // Forwards only when a listener has been set.
    if (layoutDrawn) layoutDrawn();
  };
  layout_->pumpEvents = [] {
    // Lets Qt handle pending events while the layout simulation is running.
    QCoreApplication::processEvents();
    clearUpperVectorState();
  };
}

FrameSimulation::~FrameSimulation() {
  layout_.reset();
  commands_.reset();
  window_.setHost(nullptr);
  window_.setSurface(nullptr);
  window_.setWellDialog(nullptr);
}

void FrameSimulation::hideToolWindows() {
  // Both tool-window calls do nothing when their callback is unset.
  if (hidePalette) hidePalette();
}

void FrameSimulation::showToolWindows() {
  if (showPalette) showPalette();
}

void FrameSimulation::showSimulationWindow() {
  // Fits the form inside the parent with a margin but never below 400 by 300: a 1200 by 800 parent
  // gives 1170 by 720.
  if (parent_) form_->resize(std::max(400, parent_->width() - 30), std::max(300, parent_->height() - 80));
  form_->exec();
}

}  // namespace quill
