/*
 * Holds the state behind the simulation window's controls, handles their events, and drives the
 * engine's runs without any toolkit code. Control handlers store texts and list indexes. At each
 * run, applySettings parses them and copies the result into the engine's settings and the plot's
 * options. runOnce then calls RunSimulation with this object as observer, and the callbacks draw
 * on the plot while events are let through the host now and then. The flags running_, runPending_,
 * resetPending_ and resizePending_ let handlers called during a run ask for work that Run performs
 * once the engine returns. A run needs the nodes assigned first, which FormActivate does.
 */
#include "sim/SimulWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/ParseValue.h"
#include "core/Text.h"

namespace quill {

namespace {

// One row per tab, in the order of kModeTabs, with fields in ModeControls' declaration order. For
// example, the third row hides the gain and delay captions, turns on slope and hysteresis, and
// uses the X scale list. The last row has no stop list and a disabled step box.
constexpr ModeControls kControls[5] = {
    {"Display", "between...", "and...", "Bus value", "delay", "min/max/av", ModeControls::StartList,
     ModeControls::StopList, false, true, false, false, true, true, "Step(ps)", true, "Time scale", ModeControls::Time},
    {"Current", "Available I", "Scale I", "Show Iss", "Show Idd", "min/max/av", ModeControls::CurrentList,
     ModeControls::CurrentScale, true, true, false, false, true, true, "Step(ps)", true, "Time scale",
     ModeControls::Time},
    {"Select", "X Axis", "Y Axis", "", "", "X(50%)", ModeControls::StartList, ModeControls::StopList, false, false,
     true, true, true, false, "Precis(V)", true, "X scale", ModeControls::XScale},
    {"Frequency", "Trigger", "Scale F", "Gain", "delay", "min/max/av", ModeControls::Trigger,
     ModeControls::FrequencyScale, false, true, false, false, true, true, "Step(ps)", true, "Time scale",
     ModeControls::Time},
    {"Synchro", "with input", "", "", "", "min/max/av", ModeControls::StartList, ModeControls::NoStop, false, false,
     false, false, false, false, "Step(ps)", false, "Eye", ModeControls::Eye},
};

// Wraps the text in double quotes as it stands, without escaping quotes inside it.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Out-of-range tabs are clamped, so -1 maps like tab 0 and 7 maps like tab 4.
int modeOfTab(int tab) {
  static constexpr int m[5] = {kModeVoltageTime, kModeVoltageCurrent, kModeStatic, kModeFrequency, kModeEye};
  return m[std::clamp(tab, 0, 4)];
}

// Reverses modeOfTab by a linear search over the five tabs; a mode no tab shows falls back to tab
// 0.
int tabOfMode(int mode) {
  for (int t = 0; t < 5; ++t)
    if (modeOfTab(t) == mode) return t;
  return 0;
}

// Clamped like modeOfTab, so any index yields one of the five rows.
const ModeControls& modeControls(int tab) { return kControls[std::clamp(tab, 0, 4)]; }

// Converts seconds to picoseconds with at most three decimals; the default 1e-11 s becomes 10 ps.
std::string SimulationWindow::stepTextOf(double seconds) { return number(seconds * 1e12, 3); }

std::string SimulationWindow::number(double v, int decimals) {
  // Zeros are trimmed only when the text has a decimal point, so "100" keeps its zeros while
  // "2.500" becomes "2.5" and "3.000" becomes "3".
  std::string s = F(v, 1, decimals);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

SimulationWindow::SimulationWindow(SimulationEngine& engine, AppContext& ctx, const ExtractedCircuit& circuit,
                                   ExtractionOptions* extraction)
    : engine_(engine), ctx_(ctx), circuit_(circuit), extraction_(extraction), plot_(engine, ctx.tech) {
  // Runs first so the step, trigger and length come from the technology and layout before the eye
  // list is set up.
  followTechnology();
  // The entry is made before the list is read, the same order used wherever the time and eye lists
  // are refreshed.
  timeEntryFor(eyeLength_);
  eyeItem = timeListFor(eyeLength_).selected;
}

void SimulationWindow::setSurface(Surface* s) {
  // The geometry is refreshed right away so the plot takes the new surface's width and height.
  plot_.setSurface(s);
  updateGeometry();
}

void SimulationWindow::status(int panel, const std::string& text) { ctx_.services.status.write(panel, text); }

std::string SimulationWindow::printHint() const {
  // With no background callback set, black is assumed, so printing counts as disabled.
  const PlotBackground bg = background ? background() : PlotBackground::Black;
  return bg == PlotBackground::Black ? "Printer disabled with black background" : "Print the simulation";
}

std::vector<std::string> SimulationWindow::nodeItems() const {
  std::vector<std::string> items;
  // One entry per trace, in trace order. The "(none)" entry then sits at index traces.size(),
  // which itemOfNode returns for nodes with no trace.
  for (const Trace& t : plot_.traces) items.push_back(circuit_.nodes[static_cast<std::size_t>(t.node)].name);
  items.push_back("(none)");
  return items;
}

std::vector<std::string> SimulationWindow::timeItems() const { return timeListFor(length_).texts; }

std::vector<std::string> SimulationWindow::eyeItems() const { return timeListFor(eyeLength_).texts; }

std::vector<std::string> SimulationWindow::currentScaleItems() const {
  std::vector<std::string> v;
  for (const ScaleEntry& e : kCurrentScale) v.push_back(e.text);
  return v;
}

std::vector<std::string> SimulationWindow::frequencyScaleItems() const {
  std::vector<std::string> v;
  for (const ScaleEntry& e : kFrequencyScale) v.push_back(e.text);
  return v;
}

std::vector<std::string> SimulationWindow::xScaleItems() const {
  return xScaleTexts(plotVoltageMax(circuit_, ctx_.tech.vdd));
}

int SimulationWindow::nodeOfItem(int item) const {
  // Any index beyond the traces, including the "(none)" entry, yields -1 for no node.
  if (item < 0 || item >= static_cast<int>(plot_.traces.size())) return -1;
  return plot_.traces[static_cast<std::size_t>(item)].node;
}

int SimulationWindow::itemOfNode(int node) const {
  const int k = plot_.traceOf(node);
  // A node with no trace maps to the "(none)" entry; with 3 traces that is item 3.
  return k >= 0 ? k : static_cast<int>(plot_.traces.size());
}

std::string SimulationWindow::nodeText(int node) const {
  // The node must index circuit_.nodes; callers pass only nodes that are 0 or greater.
  return "n\xB0" + std::to_string(node) + " " + quoted(circuit_.nodes[static_cast<std::size_t>(node)].name);
}

// The step box follows the technology's DELT whenever another rule file
// came in, and the length the layout's SIMU whenever another layout did.
void SimulationWindow::followTechnology() {
  const TechnologyRules& t = ctx_.tech;
  // The key joins the rule file, technology name, step and supply, so editing the step box
  // survives every call until one of these changes.
  const std::string seen = t.ruleFilePath + "|" + t.technologyName + "|" + F(t.timeStep * 1e15, 1, 3) + "|" +
                           F(t.vdd, 1, 4);
  if (seen != techSeen_) {
    techSeen_ = seen;
    stepSeconds_ = t.timeStep;
    stepText = stepTextOf(stepSeconds_);
    // a threshold halfway up the supply sees every swing
    trigger_ = t.vdd / 2;
    triggerText = F(trigger_, 3, 2);
  }
  const double simu = ctx_.layoutSettings.simulationLengthNs;
  // simuSeen_ starts at -1, so the first call always takes the layout's length; for example, 10 ns
  // gives length_ = 1e-8 s.
  if (simu != simuSeen_) {
    simuSeen_ = simu;
    length_ = simu * 1e-9;
    timeEntryFor(length_);
    timeItem = timeListFor(length_).selected;
  }
}

bool SimulationWindow::UpdateOptions() {
  // Runs first so a new technology or layout length is in force before the engine is reset.
  followTechnology();
  caption_ = "Analog simulation of " + ctx_.db.fileName;
  bool ok = false;
  // A trigger box that does not parse keeps trigger_, and the box is rewritten from the value in
  // force.
  const double v = ParseValue(triggerText, trigger_, 10, -10, ok);
  if (ok) trigger_ = v;
  triggerText = F(trigger_, 3, 2);
  engine_.settings.trigger = trigger_;
  if (extraction_) engine_.settings.couplings = extraction_->lateralCouplings || extraction_->verticalCouplings;
  // The result is returned to Run, which skips the normal run when it is false.
  const bool run = engine_.ResetSimulation(wells_);
  // A stored index beyond the X-scale table falls back to the first entry.
  if (xScaleItem >= kXScaleEntries) xScaleItem = 0;
  host_->controlsChanged();
  return run;
}

void SimulationWindow::fillCurrentItems() {
  // currentItems_ and watchedOf_ are kept parallel, so an item index selects its WatchedElement
  // directly.
  currentItems_.clear();
  watchedOf_.clear();
  for (Polarity p : {Polarity::N, Polarity::P}) {
    const char* letter = p == Polarity::N ? "I(N" : "I(P";
    // Devices are numbered from 1 in both the count and the table. For example, 2 N and 1 P
    // devices give items 0 and 1 for N and item 2 for P.
    for (int i = 1; i <= circuit_.deviceCount(p); ++i) {
      const MosDevice& d = circuit_.table(p)[static_cast<std::size_t>(i)];
      currentItems_.push_back(letter + std::to_string(i) + " " + std::to_string(d.width) + " x " +
                              std::to_string(d.length) + ")");
      watchedOf_.push_back({p == Polarity::N ? WatchedElement::Nmos : WatchedElement::Pmos, i});
    }
  }
  const LayoutDatabase& db = ctx_.db;
  for (int i = 1; i <= db.rlcCount(); ++i) {
    const RlcSymbol& r = db.rlc(i);
    // Inactive symbols get no entry in either list.
    if (!r.active) continue;
    if (r.kind == kRlcResistor) {
      currentItems_.push_back("R(" + r.text + "ohm)");
      watchedOf_.push_back({WatchedElement::Resistor, i});
    } else {
      // inductors and capacitors carry no current of their own here
      currentItems_.push_back((r.kind == kRlcInductor ? "L(" + r.text + "nH)" : "C(" + r.text + "pF)"));
      // An empty WatchedElement keeps the lists aligned, so selecting an L or C entry watches
      // nothing.
      watchedOf_.push_back({});
    }
  }
  currentItems_.push_back("(none)");
  watchedOf_.push_back({});
  // A stale selection after the lists are rebuilt falls back to the final "(none)" entry.
  if (currentItem < 0 || currentItem >= static_cast<int>(currentItems_.size()))
    currentItem = static_cast<int>(currentItems_.size()) - 1;
}

void SimulationWindow::AssignNodes() {
  status(StatusMessage::Main, "Assign nodes");
  plot_.traces = assignTraces(circuit_);
  fillCurrentItems();
  int start = -1, stop = -1;
  for (const Trace& t : plot_.traces) {
    const CircuitNode& n = circuit_.nodes[static_cast<std::size_t>(t.node)];
    // Start becomes the first trace whose node kind is neither 3 nor 4, and stop the first whose
    // kind is 3 or 4. Either stays -1 when no trace qualifies.
    const bool free = n.kind == 3 || n.kind == 4;
    // traces are sorted: the first driven one sorts first
    if (!free && start < 0) start = t.node;
    if (free && stop < 0) stop = t.node;
  }
  // The evaluation node defaults to stop but is matched by name against the last chosen one, so
  // the choice survives a new extraction that renumbers nodes. If several names match, the last
  // one wins.
  int eval = stop;
  for (const Trace& t : plot_.traces)
    if (!lastEvalName_.empty() && circuit_.nodes[static_cast<std::size_t>(t.node)].name == lastEvalName_) eval = t.node;
  engine_.startNode = start;
  engine_.stopNode = stop;
  engine_.frequencyNode = eval;
  // A node of -1 maps to the "(none)" entry of each list.
  startItem = itemOfNode(start);
  stopItem = itemOfNode(stop);
  evalItem = itemOfNode(eval);
  assigned_ = true;
  // Shows -1 as a dash in the status text.
  auto index = [](int n) { return n >= 0 ? std::to_string(n) : std::string("-"); };
  status(StatusMessage::Main, std::to_string(plot_.traces.size()) + " nodes, delay starter is n\xB0" + index(start) +
                                  ", delay end is n\xB0" + index(stop));
  updateGeometry();
  host_->controlsChanged();
}

void SimulationWindow::FormActivate() {
  status(StatusMessage::Main, "Activate the analog simulator");
  // Refreshes both length lists in case the lengths changed while the window was hidden.
  timeEntryFor(length_);
  timeItem = timeListFor(length_).selected;
  timeEntryFor(eyeLength_);
  eyeItem = timeListFor(eyeLength_).selected;
  if (!assigned_) AssignNodes();
  // Clearing this lets later user tab changes start runs again.
  fromCommand_ = false;
  host_->controlsChanged();
  Run();
}

void SimulationWindow::updateGeometry() {
  PlotGeometry& g = plot_.geometry;
  g.mode = mode();
  // The size is left unchanged when no surface is set.
  if (Surface* s = plot_.surface()) {
    g.width = s->width();
    g.height = s->height();
  }
  // The count is at least 1, even when no traces are assigned.
  g.traces = std::max<int>(1, static_cast<int>(plot_.traces.size()));
  g.vmax = plotVoltageMax(circuit_, ctx_.tech.vdd);
  g.zoom = zoom_;
  // Eye mode plots over the eye length, every other mode over the time length.
  g.length = mode() == kModeEye ? eyeLength_ : length_;
  // Both scale indexes are clamped before they are used to index the tables.
  currentScaleItem = std::clamp(currentScaleItem, 0, static_cast<int>(kCurrentScale.size()) - 1);
  frequencyScaleItem = std::clamp(frequencyScaleItem, 0, static_cast<int>(kFrequencyScale.size()) - 1);
  g.currentScale = kCurrentScale[static_cast<std::size_t>(currentScaleItem)].value;
  // The first current-scale entry, or the log check, switches to a logarithmic scale, and the
  // linear scale is then fixed at 1.
  g.logCurrent = currentScaleItem == 0 || checkLog;
  if (g.logCurrent) g.currentScale = 1;
  g.frequencyScale = kFrequencyScale[static_cast<std::size_t>(frequencyScaleItem)].value;
  g.x = xScaleRange(xScaleItem, ctx_.tech.vdd, ctx_.tech.vddHigh, g.vmax);
  plot_.background = background ? background() : PlotBackground::Black;
}

void SimulationWindow::redraw() {
  updateGeometry();
  plot_.drawFrame();
  host_->plotChanged();
}

void SimulationWindow::applySettings() {
  // a box that does not parse keeps the value in force, and shows it again
  bool ok = false;
  double v = ParseValue(stepText, 0, 1000, 0.001, ok);
  // The box is in ps, so "10" gives 1e-11 s.
  if (ok) stepSeconds_ = v * 1e-12;
  stepText = stepTextOf(stepSeconds_);
  v = ParseValue(precisionText, 0, 1000, 0.0001, ok);
  // The box is in mV: "0.1" gives 1e-4 V, which is shown again as "0.1".
  if (ok) precisionVolts_ = v * 1e-3;
  precisionText = number(precisionVolts_ * 1e3, 4);
  v = ParseValue(triggerText, 0, 10, -10, ok);
  if (ok) trigger_ = v;
  triggerText = F(trigger_, 3, 2);
  v = ParseValue(settleText, 0, 10000, 0, ok);
  // The box is in ns and the value is stored in seconds.
  if (ok) settle_ = v * 1e-9;
  settleText = number(settle_ * 1e9, 3);

  // The geometry is updated before the settings are copied, because the sweep range and plot width
  // come from it.
  updateGeometry();
  const int m = mode();
  SimulationSettings& s = engine_.settings;
  s.mode = m;
  s.dt = stepSeconds_;
  s.tsim = length_;
  s.settle = settle_;
  s.eyeLength = eyeLength_;
  s.trigger = trigger_;
  // One DC point per pixel column right of the left margin, with at least 1.
  s.plotWidth = std::max(1, plot_.geometry.width - PlotGeometry::kLeft);
  s.dcPoints = s.plotWidth;
  s.dcPrecision = precisionVolts_;
  s.sweepFrom = plot_.geometry.x.low;
  s.sweepTo = plot_.geometry.x.high;
  s.hysteresis = checkHysteresis;
  s.checkDelayAndIdd = checkDelayAndIdd;
  // Frequency mode always measures frequency, whatever the check box says.
  s.checkFreq = checkFreq || m == kModeFrequency;
  s.minMax = checkMinMax;
  s.checkGainAndIss = checkGainAndIss;
  currentItem = std::clamp(currentItem, 0, static_cast<int>(currentItems_.size()) - 1);
  const bool watching = m == kModeVoltageCurrent && !plot_.traces.empty();
  // A current is watched only in the currents mode and only when traces exist; otherwise an empty
  // element is sent.
  s.watched = watching ? watchedOf_[static_cast<std::size_t>(currentItem)] : WatchedElement{};
  if (extraction_) {
    s.couplings = extraction_->lateralCouplings || extraction_->verticalCouplings;
    s.integrator = extraction_->fixedStepIntegrator ? Integrator::Fixed : Integrator::Accurate;
  }

  PlotOptions& o = plot_.options;
  o.busValues = m == kModeVoltageTime && checkGainAndIss;
  o.showIdd = m == kModeVoltageCurrent && checkDelayAndIdd;
  o.showIss = m == kModeVoltageCurrent && checkGainAndIss;
  // The last item is "(none)", which leaves the watched caption empty.
  const bool none = currentItem == static_cast<int>(currentItems_.size()) - 1;
  o.watchedText = watching && !none ? currentItems_[static_cast<std::size_t>(currentItem)] : std::string();
  o.slope = m == kModeStatic && checkSlope;
  o.switching = m == kModeStatic && checkMinMax;
  o.minMax = checkMinMax;
  o.couplings = s.couplings;
}

void SimulationWindow::runOnce() {
  // This branch is also reached when Run's reset found UpdateOptions false.
  if (engine_.cancelled()) {
    status(StatusMessage::Main, "Simulation stopped. Add N+/metal contact and VDD supply to floating wells.");
    return;
  }
  applySettings();
  // With memory on, the previous curves stay under the new run.
  if (!memory) plot_.drawFrame();
  plot_.beginRun();
  running_ = true;
  host_->runningChanged(true);
  host_->controlsChanged();
  host_->plotChanged();
  // The event pump counts its interval from the run's start, so the first pump happens after at
  // least kPumpIntervalMs.
  lastPump_ = ctx_.services.clock.milliseconds();
  host_->runStarting(engine_);
  // This object receives the engine's drawing callbacks during the call.
  const bool ok = engine_.RunSimulation(this);
  running_ = false;
  plot_.endRun(ok);
  // Recorded so sbFftClick can tell whether the evaluation node changed since this run.
  lastRunEval_ = engine_.frequencyNode;
  const SimulationResults& r = engine_.results;
  // The power labels keep their old text after a failed or static run.
  if (ok && mode() != kModeStatic) {
    powerText_ = r.powerText;
    // The resistor label is empty only when there is no resistor power text and no resistor is
    // watched.
    resistorText_ = r.resistorPowerText.empty() && !(engine_.settings.watched.kind == WatchedElement::Resistor)
                        ? std::string()
                        : "PowerR: " + F(r.resistorPowerMw, 1, 3) + "mW " + r.resistorPowerText;
  }
  host_->plotChanged();
  host_->runningChanged(false);
  host_->controlsChanged();
}

void SimulationWindow::Run() {
  // A call made during a run only flags a rerun and stops the engine. The outer Run's loop
  // performs the rerun once RunSimulation returns, so runs never nest.
  if (running_) {
    runPending_ = true;
    stopRun();
    return;
  }
  do {
    runPending_ = false;
    if (resetPending_) {
      resetPending_ = false;
      if (!UpdateOptions()) {
        runOnce();  // says why nothing runs
        break;
      }
    }
    runOnce();
    // A deferred resize waits while a rerun is pending and is applied after the last run.
    if (resizePending_ && !runPending_) {
      resizePending_ = false;
      resize(pendingW_, pendingH_);
    }
  } while (runPending_);
}

void SimulationWindow::stopRun() {
  if (running_) engine_.stop();
}

void SimulationWindow::btnResetClick() {
  // When a run is going, the flag stays set until the outer loop picks it up.
  resetPending_ = true;
  Run();
}

void SimulationWindow::sbMoreClick() {
  if (!running_) Run();
}

void SimulationWindow::btnCloseClick() {
  // While a run is going, the button acts as Stop, matching closeCaption.
  if (running_) {
    stopRun();
    return;
  }
  memory = false;
  host_->closeWindow();
}

void SimulationWindow::keyPress(char key) {
  // Only letters are case-folded; the model keys are compared as typed.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  auto model = [&](MosModelLevel level, const char* text) {
    // The run is stopped before the model changes.
    stopRun();
    engine_.models.level = level;
    if (extraction_ && extraction_->model != level) {
      // effective lengths depend on the model: the next Simulate extracts again
      extraction_->model = level;
      ctx_.db.extracted = false;
    }
    status(StatusMessage::Main, text);
  };
  if (key == '\x1b' || c == 'Q' || c == 'S') stopRun();
  else if (c == 'P' && running_) engine_.pause();
  else if (key == '&') model(MosModelLevel::Level1, "Select model LEVEL1");
  else if (key == '"') model(MosModelLevel::Level3, "Select model LEVEL3");
}

void SimulationWindow::SimulModeChange(int tab) {
  tab_ = std::clamp(tab, 0, 4);
  status(StatusMessage::Main, "Change to simulation mode " + std::to_string(tab_));
  stopRun();
  // Choosing the frequency tab also switches the frequency check on.
  if (modeOfTab(tab_) == kModeFrequency) checkFreq = true;
  redraw();
  host_->controlsChanged();
  // When the tab was chosen by a mode command, FormActivate runs later and clears fromCommand_.
  if (!fromCommand_) Run();
}

void SimulationWindow::selectModeFromCommand(int tab) {
  fromCommand_ = true;
  SimulModeChange(tab);
}

void SimulationWindow::ComboStartChange(int item) {
  stopRun();
  const int node = nodeOfItem(item);
  startItem = itemOfNode(node);
  switch (mode()) {
    // In frequency mode the start list selects the frequency node, so evalItem follows it.
    case kModeFrequency:
      engine_.frequencyNode = node;
      evalItem = startItem;
      break;
    case kModeVoltageCurrent:
      engine_.startNode = node;
      status(StatusMessage::Main, "Select " + std::to_string(item));
      break;
    default:
      engine_.startNode = node;
      if (node >= 0)
        status(StatusMessage::Main, (mode() == kModeStatic ? "Selected X axis node is " : "Selected start node for delay computation is ") + nodeText(node));
      break;
  }
  host_->controlsChanged();
}

void SimulationWindow::ComboStopChange(int item) {
  stopRun();
  const int node = nodeOfItem(item);
  stopItem = itemOfNode(node);
  switch (mode()) {
    // In frequency mode the stop list likewise selects the frequency node.
    case kModeFrequency:
      engine_.frequencyNode = node;
      evalItem = stopItem;
      break;
    case kModeVoltageCurrent:
      engine_.stopNode = node;
      status(StatusMessage::Main, "Select " + std::to_string(item));
      break;
    default:
      engine_.stopNode = node;
      if (node >= 0)
        status(StatusMessage::Main, (mode() == kModeStatic ? "Selected Y node is " : "Selected stop node for delay computation is ") + nodeText(node));
      break;
  }
  host_->controlsChanged();
}

void SimulationWindow::ComboEvalChange(int item) {
  stopRun();
  const int node = nodeOfItem(item);
  evalItem = itemOfNode(node);
  engine_.frequencyNode = node;
  if (node >= 0) {
    const std::string& name = circuit_.nodes[static_cast<std::size_t>(node)].name;
    // The name is remembered so AssignNodes can find the same node again after re-extraction.
    lastEvalName_ = name;
    if (mode() == kModeFrequency)
      status(StatusMessage::Main, "Select node " + quoted(name) + " for frequency computation (" + F(trigger_, 1, 2) + "V)");
    else
      status(StatusMessage::Main, "Select node " + quoted(name) + " for min/max voltage computation ");
  }
  host_->controlsChanged();
}

void SimulationWindow::ComboListIChange(int item) {
  stopRun();
  currentItem = std::clamp(item, 0, static_cast<int>(currentItems_.size()) - 1);
  status(StatusMessage::Main, "Select " + std::to_string(currentItem));
  host_->controlsChanged();
}

void SimulationWindow::ComboTimeChange(int item) {
  stopRun();
  // The item is clamped against the list built from the length in force before the change.
  const TimeList list = timeListFor(length_);
  timeItem = std::clamp(item, 0, static_cast<int>(list.values.size()) - 1);
  length_ = list.values[static_cast<std::size_t>(timeItem)];
  timeItem = timeListFor(length_).selected;  // the length's own entry goes when a table entry is chosen
  redraw();
  status(StatusMessage::Main, "New time length is " + F(length_ * 1e9, 5, 3) + " ns");
}

void SimulationWindow::ComboEyeChange(int item) {
  stopRun();
  const TimeList list = timeListFor(eyeLength_);
  eyeItem = std::clamp(item, 0, static_cast<int>(list.values.size()) - 1);
  eyeLength_ = list.values[static_cast<std::size_t>(eyeItem)];
  eyeItem = timeListFor(eyeLength_).selected;  // the length's own entry goes when a table entry is chosen
  redraw();
  status(StatusMessage::Main, "New eye time length is " + F(eyeLength_ * 1e9, 5, 3) + " ns");
}

void SimulationWindow::ComboCurrentChange(int item) {
  // The run is not stopped; the new scale applies at the next geometry update, and the plot is
  // redrawn now only when idle.
  currentScaleItem = std::clamp(item, 0, static_cast<int>(kCurrentScale.size()) - 1);
  if (!running_) redraw();
  status(StatusMessage::Main, "Change current scale");
}

void SimulationWindow::ComboFreqChange(int item) {
  frequencyScaleItem = std::clamp(item, 0, static_cast<int>(kFrequencyScale.size()) - 1);
  if (!running_) redraw();
  status(StatusMessage::Main, "Change frequency scale");
}

void SimulationWindow::ComboXScaleChange(int item) {
  // The run is stopped because the X scale sets the engine's sweep range.
  stopRun();
  xScaleItem = std::clamp(item, 0, kXScaleEntries - 1);
  redraw();
}

void SimulationWindow::CheckMinMaxClick(bool on) {
  checkMinMax = on;
  status(StatusMessage::Main, on ? "Enable min/max computing" : "Disable min/max computing");
}

void SimulationWindow::EditDtChange(const std::string& text) {
  // One box serves two texts by mode; the text is parsed at the next applySettings.
  if (mode() == kModeStatic) precisionText = text;
  else stepText = text;
}

void SimulationWindow::EditTriggerChange(const std::string& text) { triggerText = text; }

void SimulationWindow::sbVupClick() {
  // Each press multiplies the zoom by 1.5, so 1 goes to 1.5 and then 2.25. Run restarts a run that
  // is going.
  zoom_ *= kZoomStep;
  Run();
}

void SimulationWindow::sbVDownClick() {
  zoom_ /= kZoomStep;
  Run();
}

void SimulationWindow::sbPrintClick() {
  const PlotBackground bg = background ? background() : PlotBackground::Black;
  if (bg == PlotBackground::Black) {
    status(StatusMessage::Main, "Warning: use File-> Colors -> Monochrom or white background to enable printer");
    // the status line cuts it; the reason and the way out fit a message window
    ctx_.services.dialogs.message("Print", "A plot on a black background is not printed.",
                                  "Choose File -> Colors -> Switch to monochrom or White background, then Print again.");
    return;
  }
  // A cancelled print dialog prints nothing.
  if (!host_->printDialog()) return;
  status(StatusMessage::Main, "Print the simulation...");
  host_->printPlot(ctx_.services.clock.shortDate() + " " + ctx_.services.clock.longTime());
  status(StatusMessage::Main, " Simulation image sent to printer");
}

void SimulationWindow::sbFftClick() {
  // A new run is made only when the evaluation node differs from the one used by the last run.
  if (engine_.frequencyNode != lastRunEval_) Run();
  host_->showFft();
}

void SimulationWindow::resize(int w, int h) {
  if (running_) {
    // the plot is drawn into the present surface until the run ends
    resizePending_ = true;
    pendingW_ = w;
    pendingH_ = h;
    return;
  }
  // Each side is at least 1.
  host_->resizeSurface(std::max(1, w), std::max(1, h));
  redraw();
}

void SimulationWindow::mouseMove(int x, int y) {
  // No cursor readout while dragging or running.
  if (running_ || pressed_) return;
  status(StatusMessage::Main, plot_.cursorText(x, y));
}

void SimulationWindow::mousePress(int x, int y) {
  if (running_) return;
  pressed_ = true;
  pressX_ = x;
  pressY_ = y;
}

void SimulationWindow::mouseRelease(int x, int y) {
  if (!pressed_) return;
  pressed_ = false;
  // A release within 3 pixels of the press on both axes counts as a click, so no measurement is
  // made; for example, (10,10) to (12,11).
  if (running_ || (std::abs(x - pressX_) < 3 && std::abs(y - pressY_) < 3)) return;
  const std::string s = plot_.measure(pressX_, pressY_, x, y);
  if (!s.empty()) status(StatusMessage::Main, s);
  host_->plotChanged();
}

// --- drawing during the run

void SimulationWindow::drawn() {
  // Throttles the event pump: with lastPump_ = 1000, a call at 1010 returns, while one at 1015
  // repaints and pumps.
  const std::int64_t now = ctx_.services.clock.milliseconds();
  if (now - lastPump_ < kPumpIntervalMs) return;
  lastPump_ = now;
  host_->plotChanged();
  host_->pumpEvents();
}

void SimulationWindow::plotted(double t) {
  // Only point callbacks pump events; delay and frequency marks just draw.
  plot_.plotted(t);
  drawn();
}

void SimulationWindow::dcPoint(double vx, double vy, bool converged) {
  plot_.dcPoint(vx, vy, converged);
  drawn();
}

void SimulationWindow::delayStart(double t) { plot_.delayStart(t); }

void SimulationWindow::delayMeasured(double tStart, double tStop, bool rising) {
  plot_.delayMeasured(tStart, tStop, rising);
}

void SimulationWindow::frequencyMeasured(double tPrevious, double t, double hz) {
  plot_.frequencyMeasured(tPrevious, t, hz);
}

void SimulationWindow::paused(double) {
  // Shows the plot before waiting, so the paused state is visible.
  host_->plotChanged();
  host_->waitForEvents();
}

}  // namespace quill
