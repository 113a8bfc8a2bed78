/*
 * Turns mouse, wheel, key, pop-up and menu input for the layout window into mode changes,
 * rubber-band feedback and edits on the shared layout database. A static table gives each mode its
 * gesture, rubber shape, tool button and menu command. The controller copies that table, the menu
 * and the tool bar into its own containers, so features can add rows, handlers, commands and check
 * states at run time. Each press or release looks up the current mode's row and StateHandler and
 * wraps the handler call in beginStep and endStep, so the history records one named step. The
 * rubber shape is painted in not-xor pen mode and kept in step with every view change, and
 * FramePaletteHost maps the palette's requests onto the controller.
 */
#include "editor/Frame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "core/Text.h"
#include "editor/EditOps.h"
#include "editor/View.h"

namespace quill {

// ------------------------------------------------------------ state table

// The Part's states. A feature that adds a state registers one more row.
const std::vector<ModeRow>& builtInModes() {
  using C = Command;
  using G = Gesture;
  using R = RubberKind;
  // mode, name, prompt, gesture, rubber, back to box, tool button, menu command, pick at press, debounce
  static const std::vector<ModeRow> rows = {
      {kModeNone, "No command", "", G::None, R::None, false, C::None, C::None},
      {kModeCut, "Cut", "Select in the drawing the portion of layout to cut... ", G::Drag, R::Rect, false, C::Cut,
       C::Cut, false, false, static_cast<int>(kCutDebounceMs)},
      {kModeInterconnect, "View interconnect", "Click in the layout the interconnect...", G::Press, R::None, false,
       C::None, C::ViewInterconnect},
      {kModeRotate, "Rotate 90\xB0", "Select the drawing to rotate...", G::Drag, R::Rect, false, C::None,
       C::Rotate90},
      {kModeRotateBack, "Rotate -90\xB0", "Select the drawing to rotate...", G::Drag, R::Rect, false, C::None,
       C::RotateMinus90},
      {kModeBox, "Draw box", "", G::Drag, R::Rect, false, C::BoxTool, C::None},
      {kModeZoomIn, "Zoom in", "Select the area to zoom in...", G::Drag, R::Rect, true, C::ZoomIn, C::ZoomIn},
      {kModeViewNode, "View node", "In the drawing, select the node to view...", G::Press, R::None, false,
       C::ViewNodeTool, C::ViewNode},
      {kModeRuler, "Measure distance", "Create a point-to-point line in the drawing ...", G::Drag, R::Rect, true,
       C::None, C::MeasureDistance},
      {kModeCopySelect, "Copy", "Select in the drawing the elements to copy ...", G::Drag, R::Rect, false, C::Copy,
       C::Copy},
      {kModeCopyTarget, "Copy", "", G::Target, R::Selection, false, C::Copy, C::None},
      {kModeText, "Add text", "Fix the text location with the cursor...", G::Click, R::None, false, C::TextTool,
       C::TextTool},
      {kModeCrosstalk, "Crosstalk", "", G::Press, R::None, false, C::None, C::GlobalCrosstalk},
      {kModeContact, "Place contact", "", G::Click, R::Element, false, C::None, C::None},
      {kModePathStart, "Path", "", G::PathStart, R::None, false, C::None, C::None},
      {kModeViewMos, "MOS characteristics",
       "Click the desired MOS channel (crossing between poly and diffusion)...", G::Press, R::None, false,
       C::MosCharacteristics, C::MosCharacteristics, false, true},
      {kModeDelay, "Delay analysis", "", G::Press, R::None, false, C::None, C::GlobalDelay},
      {kModePath, "Path", "", G::Path, R::Path, false, C::None, C::None},
      {kModeInvertDiffusion, "Invert diffusion", "Click in the layout the diffusion box to invert...", G::Drag,
       R::Rect, false, C::None, C::None},
      {kModeStretch, "Stretch or move", "In the layout, give the box border to stretch...", G::Drag, R::Rect, false,
       C::MoveStretch, C::MoveStretch, true},
      {kModeStretchTarget, "Stretch", "", G::Target, R::Stretch, false, C::MoveStretch, C::None},
      {kModeMoveTarget, "Move", "", G::Target, R::Selection, false, C::MoveStretch, C::None},
      {kModeGenerator28, "Place generated element", "", G::Click, R::Element, true, C::None, C::None},
      {kModeGenerator29, "Place generated element", "", G::Click, R::Element, true, C::None, C::None},
      {kModeGenerator30, "Place generated element", "", G::Click, R::None, true, C::None, C::None},
      {kModeInductor, "Virtual inductor", "In the layout, fix the virtual inductor position ...", G::Click, R::None,
       false, C::None, C::VirtualInductance},
      {kModeGenerator32, "Place generated element", "", G::Click, R::Element, true, C::None, C::None},
      {kModeCrossSection, "Cross-section",
       "Draw with the mouse the line indicating where the vertical process must be shown...", G::Drag, R::Line,
       false, C::CrossSection2D, C::CrossSection2D},
      {kModeGenerator35, "Place generated element", "", G::Click, R::None, true, C::None, C::None},
      {kModeFlipHorizontal, "Flip horizontal", "Select in the drawing the elements to flip horizontally...", G::Drag,
       R::Rect, false, C::None, C::FlipHorizontal},
      {kModeFlipVertical, "Flip vertical", "Select in the drawing the elements to flip vertically...", G::Drag,
       R::Rect, false, C::None, C::FlipVertical},
      {kModeGenerator38, "Place generated element", "", G::Click, R::None, true, C::None, C::None},
      {kModeParametric, "Parametric analysis", "Select the text for parametric analysis, or click anywhere",
       G::Drag, R::Line, true, C::None, C::Parametric},
      {kModeMoveStep, "Move step by step", "In the layout, select the area to move ...", G::Drag, R::Rect, true,
       C::None, C::MoveStep},
      {kModeDuplicate, "Duplicate", "Select in the drawing the portion of layout to duplicate in X Y... ", G::Drag,
       R::Rect, true, C::None, C::Duplicate},
      {kModePaste, "Paste", "", G::Click, R::Element, false, C::None, C::None},
      {kModeResistor, "Virtual resistance", "In the layout, fix the resistance position ...", G::Click, R::None,
       false, C::None, C::VirtualResistance},
      {kModeGenerator44, "Place generated element", "", G::Click, R::None, true, C::None, C::None},
      {kModeGenerator45, "Place generated element", "", G::Click, R::None, false, C::None, C::None},
      {kModeCapacitor, "Virtual capacitance", "In the layout, fix the capacitance position ...", G::Click, R::None,
       false, C::None, C::VirtualCapacitance},
      {kModeGenerator47, "Place generated element", "", G::Click, R::None, true, C::None, C::None},
      {kModeConnect, "Connect layers", "Fix the location of connector between layers...", G::Drag, R::Rect, false,
       C::LayerConnection, C::LayerConnection},
  };
  // The vector is built once on the first call and lives for the rest of the program, so
  // builtInMode can keep pointers to its rows.
  return rows;
}

// Looks a row up by mode number through a map that is filled on first use, so repeated lookups do
// not scan the vector.
const ModeRow& builtInMode(int mode) {
  static const std::map<int, const ModeRow*> byMode = [] {
    std::map<int, const ModeRow*> m;
    // If two rows carried the same mode number, the later row would overwrite the earlier one in
    // the map.
    for (const ModeRow& r : builtInModes()) m[r.mode] = &r;
    return m;
  }();
  auto it = byMode.find(mode);
  // An unknown mode falls back to the first row, the "No command" row, so callers always get a row
  // to read and never a null.
  return it != byMode.end() ? *it->second : builtInModes().front();
}

// These helpers and buttonForMode read only the static table; a row added later through
// FrameController::registerMode is invisible to them and reads as "No command".
const char* modePrompt(int mode) { return builtInMode(mode).prompt; }
bool isDragMode(int mode) { return builtInMode(mode).gesture == Gesture::Drag; }
bool actsAtPress(int mode) { return builtInMode(mode).gesture == Gesture::Press; }
RubberKind rubberKind(int mode) { return builtInMode(mode).rubber; }

namespace {
// Decimal text for the 64-bit counts and coordinates used in status messages.
std::string str(std::int64_t v) { return std::to_string(v); }
}  // namespace

// ---------------------------------------------------------- command tables

const std::vector<MenuEntry>& menuEntries() {
  using C = Command;
  // Entries of one menu sit next to each other, and addCommand depends on that because it inserts
  // after the last entry whose menu matches. The shortcuts stored here are the classic key map,
  // which shortcutOf returns unless the standard map overrides a command.
  static const std::vector<MenuEntry> entries = {
      {C::New, "&File", "", "&New", "", "mnuNew", false, false},
      {C::Open, "&File", "", "&Open", "F3", "mnuOpen", false, false},
      {C::InsertLayout, "&File", "", "&Insert layout", "", "mnuInsert", false, false},
      {C::ImportCif, "&File", "", "Import CIF", "", "mnuImportCif", false, false},
      {C::ImportGds, "&File", "", "Import GDSII", "", "mnuImportGds", false, false},
      {C::ConvertCif, "&File", "Convert Into ...", "CIF layout file", "", "mnuConvertCif", false, false},
      {C::ConvertGds, "&File", "Convert Into ...", "GDSII stream file", "", "mnuConvertGds", false, false},
      {C::ConvertSpice, "&File", "Convert Into ...", "SPICE netlist", "", "mnuConvertSpice", false, false},
      {C::Save, "&File", "", "&Save layout", "F2", "mnuSave", false, true},
      {C::SaveAs, "&File", "", "Save &As", "", "mnuSaveAs", false, false},
      {C::SelectFoundry, "&File", "", "Select &Foundry", "Ctrl+F", "mnuSelectFoundry", false, true},
      {C::Monochrome, "&File", "Colors ...", "Switch to monochrom", "F5", "mnuMonochrome", false, false},
      {C::WhiteBackground, "&File", "Colors ...", "White background", "", "mnuWhiteBackground", true, false},
      {C::Properties, "&File", "", "Properties", "", "mnuProperties", false, false},
      {C::Print, "&File", "", "Print Layout", "", "mnuPrint", false, true},
      {C::Leave, "&File", "", "&Leave Quillmere3", "Ctrl+Q", "mnuLeave", false, true},

      {C::Refresh, "&View", "", "&Refresh", "", "mnuRefresh", false, false},
      {C::UnselectAll, "&View", "", "&Unselect All", "", "mnuUnselectAll", false, false},
      {C::ViewAll, "&View", "", "View &All", "Ctrl+A", "mnuViewAll", false, true},
      {C::ZoomIn, "&View", "", "&Zoom In", "Ctrl+Z", "mnuZoomIn", false, false},
      {C::ZoomOut, "&View", "", "Zoom &Out", "Ctrl+O", "mnuZoomOut", false, false},
      {C::ViewNode, "&View", "", "View electrical &Node", "Ctrl+N", "mnuViewNode", false, true},
      {C::LambdaGrid, "&View", "", "Lambda grid", "", "mnuLambdaGrid", true, false},
      {C::RoutingGrid, "&View", "", "Routing Grid", "", "mnuRoutingGrid", true, false},
      {C::ViewInterconnect, "&View", "", "View &Interconnect", "Ctrl+I", "mnuViewInterconnect", false, true},
      {C::LabelList, "&View", "", "&Label List", "", "mnuLabelList", false, false},
      {C::MosList, "&View", "", "&MOS List", "", "mnuMosList", false, false},
      {C::Navigator, "&View", "", "Navigator window", "", "mnuNavigator", false, true},
      {C::Palette, "&View", "", "Palette of Layers", "", "mnuPalette", false, false},
      {C::StandardKeys, "&View", "", "Standard keys", "", "mnuStandardKeys", true, true},

      {C::Undo, "&Edit", "", "&Undo", "Ctrl+U", "mnuUndo", false, false},
      {C::Redo, "&Edit", "", "&Redo", "Ctrl+Y", "mnuRedo", false, false},
      {C::Cut, "&Edit", "", "Cut", "Ctrl+X", "mnuCut", false, true},
      {C::Copy, "&Edit", "", "&Copy", "Ctrl+C", "mnuCopy", false, false},
      {C::Paste, "&Edit", "", "&Paste", "Ctrl+V", "mnuPaste", false, false},
      {C::MoveStretch, "&Edit", "", "&Move Area or Stretch", "", "mnuMoveStretch", false, true},
      {C::MoveStep, "&Edit", "", "Move &Step by Step", "Ctrl+M", "mnuMoveStep", false, false},
      {C::FlipHorizontal, "&Edit", "Flip and Rotate", "&Flip horizontal", "", "mnuFlipHorizontal", false, false},
      {C::FlipVertical, "&Edit", "Flip and Rotate", "Flip vertical", "", "mnuFlipVertical", false, false},
      {C::Rotate90, "&Edit", "Flip and Rotate", "&Rotate 90\xB0", "Ctrl+R", "mnuRotate90", false, false},
      {C::RotateMinus90, "&Edit", "Flip and Rotate", "&Rotate -90\xB0", "", "mnuRotateMinus90", false, false},
      {C::ProtectAll, "&Edit", "", "&Protect all", "", "mnuProtectAll", false, true},
      {C::UnprotectAll, "&Edit", "", "Unprotect All", "Ctrl+P", "mnuUnprotectAll", false, false},
      {C::GenerateBox, "&Edit", "Generate", "Box", "", "mnuGenerateBox", false, false},
      {C::GenContacts, "&Edit", "Generate", "Contacts", "", "mnuGenContacts", false, false},
      {C::GenNmos, "&Edit", "Generate", "nMOS Device", "", "mnuGenNmos", false, false},
      {C::GenPmos, "&Edit", "Generate", "pMOS Device", "", "mnuGenPmos", false, false},
      {C::GenResistor, "&Edit", "Generate", "Resistor", "", "mnuGenResistor", false, false},
      {C::GenBus, "&Edit", "Generate", "Metal bus", "", "mnuGenBus", false, false},
      {C::GenPath, "&Edit", "Generate", "Metal path", "", "mnuGenPath", false, false},
      {C::GenInductor, "&Edit", "Generate", "Inductor", "", "mnuGenInductor", false, false},
      {C::GenDiode, "&Edit", "Generate", "Diode", "", "mnuGenDiode", false, false},
      {C::GenCapa, "&Edit", "Generate", "Capa", "", "mnuGenCapa", false, false},
      {C::GenLogo, "&Edit", "Generate", "Logo", "", "mnuGenLogo", false, false},
      {C::GenPads, "&Edit", "Generate", "I/O Pads", "", "mnuGenPads", false, false},
      {C::VirtualResistance, "&Edit", "Virtual R,L or C", "Resistance", "", "mnuVirtualR", false, false},
      {C::VirtualCapacitance, "&Edit", "Virtual R,L or C", "Capacitance", "", "mnuVirtualC", false, false},
      {C::VirtualInductance, "&Edit", "Virtual R,L or C", "Inductance", "", "mnuVirtualL", false, false},
      {C::Duplicate, "&Edit", "", "Duplicate X Y", "", "mnuDuplicate", false, false},
      {C::LayerConnection, "&Edit", "", "Layer connection", "Ctrl+W", "mnuLayerConnection", false, false},
      {C::ChangeBox, "&Edit", "", "Change box size or layer ", "", "mnuChangeBox", false, false},

      {C::ExtractCircuit, "&Simulate", "", "Extract circuit", "", "mnuExtract", false, false},
      {C::SimVoltageTime, "&Simulate", "Run simulation ...", "Voltage vs. Time (Default)", "Ctrl+S",
       "mnuSimVoltageTime", false, false},
      {C::SimVoltageCurrent, "&Simulate", "Run simulation ...", "Voltage, Current vs. Time", "",
       "mnuSimVoltageCurrent", false, false},
      {C::SimStatic, "&Simulate", "Run simulation ...", "Static Voltage vs. Voltage", "", "mnuSimStatic", false,
       false},
      {C::SimFrequency, "&Simulate", "Run simulation ...", "Frequency vs. Time", "", "mnuSimFrequency", false,
       false},
      {C::SimEye, "&Simulate", "Run simulation ...", "Eye Diagram vs. Time", "", "mnuSimEye", false, false},
      {C::ModelLevel1, "&Simulate", "Using model...", "Level 1", "", "mnuModelLevel1", true, false},
      {C::ModelLevel3, "&Simulate", "Using model...", "Level 3 (default)", "", "mnuModelLevel3", true, false},
      {C::ModelBsim4, "&Simulate", "Using model...", "BSim4 (advanced)", "", "mnuModelBsim4", true, false},
      {C::SimOnLayout, "&Simulate", "", "Simulation on &Layout", "", "mnuSimOnLayout", false, false},
      {C::Crosstalk, "&Simulate", "", "With crosstalk", "", "mnuCrosstalk", false, false},
      {C::SimParameters, "&Simulate", "", "Simulation parameters...", "", "mnuSimParameters", false, true},
      {C::UvExposure, "&Simulate", "", "UV exposure to discharge float. gates", "", "mnuUvExposure", false, false},
      {C::MosCharacteristics, "&Simulate", "", "&MOS characteristics", "", "mnuMosCharacteristics", false, true},
      {C::CrossSection2D, "&Simulate", "", "2D vertical cross-section", "", "mnuCrossSection", false, false},
      {C::Process3D, "&Simulate", "", "Process steps in &3D", "", "mnuProcess3D", false, false},

      {C::CompileLine, "&Compile", "", "&Compile one Line", "", "mnuCompileLine", false, false},
      {C::CompileVerilog, "&Compile", "", "Compile &Verilog File", "", "mnuCompileVerilog", false, false},

      {C::Drc, "&Analysis", "", "Design Rule Checker", "Ctrl+D", "mnuDrc", false, false},
      {C::FloatingNodes, "&Analysis", "", "Find Floating Nodes", "", "mnuFloatingNodes", false, false},
      {C::CleanLayout, "&Analysis", "", "Clean layout", "", "mnuCleanLayout", false, false},
      {C::GlobalCrosstalk, "&Analysis", "", "Global Crosstalk", "", "mnuGlobalCrosstalk", false, true},
      {C::GlobalDelay, "&Analysis", "", "Global Delay Analysis", "", "mnuGlobalDelay", false, false},
      {C::Parametric, "&Analysis", "", "Parametric Analysis", "", "mnuParametric", false, false},
      {C::MeasureDistance, "&Analysis", "", "Measure &Distance", "", "mnuMeasureDistance", false, true},
      {C::Resonant, "&Analysis", "", "Resonant frequency", "", "mnuResonant", false, false},
      {C::Fem, "&Analysis", "", "Interconnect analysis with FEM", "", "mnuFem", false, false},
      {C::InterconnectStats, "&Analysis", "", "Statistics on Interconnects", "", "mnuInterconnectStats", false,
       false},
      {C::Debug, "&Analysis", "", "Debug...", "F7", "mnuDebug", false, true},
      {C::Generate2D, "&Analysis", "", "Generate 2D structure", "", "mnuGenerate2D", false, false},
      {C::CompareNetlist, "&Analysis", "", "Compare with netlist...", "", "mnuCompareNetlist", false, true},

      {C::About, "&Help", "", "&About Quillmere3", "", "mnuAbout", false, false},
      {C::DesignRules, "&Help", "", "Design Rules", "", "mnuDesignRules", false, false},
      {C::ReferenceManual, "&Help", "", "Reference Manual", "F1", "mnuReferenceManual", false, false},
  };
  return entries;
}

// The tool bar in display order; addToolButton appends after the last of these, and caption falls
// back to a button's hint when a command has no menu entry.
const std::vector<ToolButtonEntry>& toolButtons() {
  using C = Command;
  static const std::vector<ToolButtonEntry> buttons = {
      {C::Open, "sbfileopen", "Open File", false, false},
      {C::Save, "sbfilesave", "Save this file", false, false},
      {C::BoxTool, "sbBox", "Draw Box", true, true},
      {C::Cut, "sbCut", "Delete some Layout", true, true},
      {C::Copy, "sbCopy", "Copy elements", true, true},
      {C::MoveStretch, "sbStretch", "Stretch, Move", true, true},
      {C::ZoomIn, "sbzoomin", "Zoom In", true, true},
      {C::ZoomOut, "sbzoomout", "Zoom Out", true, true},
      {C::ViewAll, "sbshow", "View All", true, true},
      {C::ViewNodeTool, "viewNode", "View electrical node", true, true},
      {C::SimVoltageTime, "sbSimul", "Run Simulation", false, false},
      {C::RulerTool, "sbRuler", "Measure distance ", false, true},
      {C::CrossSection2D, "sbProcess", "2D vertical cross-section", true, true},
      {C::Process3D, "sbFactory", "Process steps in 3D", true, true},
      {C::Drc, "sbDrc", "Design Rule Checker", true, true},
      {C::TextTool, "sbText", "Add Text to Layout", true, true},
      {C::LayerConnection, "sbConnect", "Connect layers", true, true},
      {C::MosCharacteristics, "sbViewMos", "Simulate MOS Characteristics", true, true},
      {C::Palette, "sbPalette", "Show Palette", false, false},
      {C::ScrollLeft, "sbLeft", "See left layout", false, false},
      {C::ScrollUp, "sbUp", "See upper layout", false, false},
      {C::ScrollDown, "sbDown", "See lower layout", false, false},
      {C::ScrollRight, "sbRight", "See right layout", false, false},
  };
  return buttons;
}

// Gives the tool button that setMode presses for a mode, read from the static table only.
Command buttonForMode(int mode) { return builtInMode(mode).toolButton; }

// Under the standard map a fixed set of commands gets its own shortcut; every other command, and
// every command under the classic map, takes the shortcut from the menu table, or an empty string
// if it has no entry. For example, Save gives "Ctrl+S" under Standard and "F2" under Classic. A
// ';' separates alternative keys, as in "Ctrl+O;F3".
std::string shortcutOf(Command c, KeyMap map) {
  if (map == KeyMap::Standard) {
    switch (c) {
      case Command::Save: return "Ctrl+S";
      case Command::Open: return "Ctrl+O;F3";
      case Command::New: return "Ctrl+N";
      case Command::Undo: return "Ctrl+Z";
      case Command::Redo: return "Ctrl+Shift+Z;Ctrl+Y";
      case Command::Leave: return "Ctrl+Q";
      case Command::SimVoltageTime: return "F5";
      case Command::ZoomIn: return "Ctrl++;Ctrl+=";
      case Command::ZoomOut: return "Ctrl+-";
      case Command::ViewAll: return "Ctrl+0";
      case Command::ViewNode: return "Ctrl+Shift+N";
      case Command::Monochrome: return "";  // F5 simulates
      case Command::SelectFoundry: return "Ctrl+Shift+F";
      // Commands without a standard override fall through to the menu table below.
      default: break;
    }
  }
  for (const MenuEntry& e : menuEntries())
    if (e.command == c) return e.shortcut;
  return {};
}

// The first argument that names a key map decides, either as "--keys standard" or
// "--keys=standard". A trailing "--keys" with no value after it is skipped. Without such an
// argument, the environment string decides, and a null environment gives Classic.
KeyMap keyMapFrom(const std::vector<std::string>& args, const char* environment) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string v;
    if (args[i] == "--keys" && i + 1 < args.size())
      v = args[i + 1];
    else if (args[i].rfind("--keys=", 0) == 0)
      v = args[i].substr(7);
    else
      continue;
    // The comparison is exact, so "--keys=Standard" or any other value gives Classic.
    return v == "standard" ? KeyMap::Standard : KeyMap::Classic;
  }
  return environment && std::string(environment) == "standard" ? KeyMap::Standard : KeyMap::Classic;
}

namespace {
// commands that start a new mode first cancel a pending move
bool cancelsMove(Command c) {
  // Copy, move or stretch, paste, and the flip and rotate commands each start a selection of their
  // own, so execute ends a waiting target before they run.
  return c == Command::Copy || c == Command::MoveStretch || c == Command::Paste || c == Command::FlipHorizontal ||
         c == Command::FlipVertical || c == Command::Rotate90 || c == Command::RotateMinus90;
}
}  // namespace

// ------------------------------------------------------- LayoutView binding

Surface* LayoutViewFrame::surface() { return v_.surface(); }
// Each LayoutViewFrame method forwards straight to v_ and keeps no state of its own; toLambda and
// toPixel convert between screen pixels and lambda coordinates through the view's wx, wy, sx and
// sy.
LambdaPoint LayoutViewFrame::toLambda(PixelPoint p) const { return {v_.wx(p.x), v_.wy(p.y)}; }
PixelPoint LayoutViewFrame::toPixel(LambdaPoint p) const { return {v_.sx(p.x), v_.sy(p.y)}; }
Rect LayoutViewFrame::viewWindow() const { return v_.viewWindow(); }
int LayoutViewFrame::lambdaGridStep() const { return v_.lambdaGridStep(); }
void LayoutViewFrame::redraw() { v_.Redraw(); }
void LayoutViewFrame::viewAll() { v_.ViewAll(); }
void LayoutViewFrame::zoomInArea(PixelPoint a, PixelPoint b) { v_.ZoomInArea(a.x, a.y, b.x, b.y); }
void LayoutViewFrame::zoomOut() { v_.ZoomOut(); }
void LayoutViewFrame::scrollHorizontal(int d) { v_.ScrollHorizontal(d); }
void LayoutViewFrame::scrollVertical(int d) { v_.ScrollVertical(d); }
void LayoutViewFrame::ruler(PixelPoint a, PixelPoint b) { v_.Ruler(a.x, a.y, b.x, b.y); }
void LayoutViewFrame::clearRuler() { v_.ClearRuler(); }
bool LayoutViewFrame::monochrome() const { return v_.monochrome(); }
void LayoutViewFrame::setMonochrome(bool on) { v_.SetMonochrome(on); }
bool LayoutViewFrame::whiteBackground() const { return v_.whiteBackground(); }
void LayoutViewFrame::toggleBackground() { v_.ToggleBackground(); }
bool LayoutViewFrame::lambdaGridOn() const { return v_.lambdaGridOn(); }
void LayoutViewFrame::toggleLambdaGrid() { v_.ToggleLambdaGrid(); }
bool LayoutViewFrame::routingGridOn() const { return v_.routingGridOn(); }
void LayoutViewFrame::toggleRoutingGrid() { v_.ToggleRoutingGrid(); }
void LayoutViewFrame::setPrintHeader(bool on) { v_.setPrintHeader(on); }
void LayoutViewFrame::boxesAt(LambdaPoint p, std::vector<int>& out) { v_.boxesAt(p.x, p.y, out); }

// ------------------------------------------------------------- controller

// The operations the controller brings itself: box mode's (until the
// editing commands take the state: the editing operation that stores a
// box), the zoom to an area and the ruler.
struct FrameController::Builtins {
  // On release, builds an EditOperations over the database, technology and status sink, then
  // stores the box spanned by the two lambda corners of the drag; while dragging it shows the box
  // size and the width-rule check.
  struct StoreBox : StateHandler {
    void release(FrameController& f, LambdaPoint a, LambdaPoint b) override {
      EditOperations ops(f.context().db, f.context().tech, f.status());
      ops.storeBox({a.x, a.y, b.x, b.y});
    }
    std::string dragText(FrameController& f, LambdaPoint a, LambdaPoint b) override { return f.boxSizeText(a, b); }
  } box;
  // Zooms to the pixel rectangle from anchor_ to last_. mouseUp has already put the release point
  // into last_, so the lambda arguments are not needed, and the view's redraw requires the rubber
  // state to be reset.
  struct Zoom : StateHandler {
    void release(FrameController& f, LambdaPoint, LambdaPoint) override {
      f.view_.zoomInArea(f.anchor_, f.last_);
      f.afterViewChange();
    }
  } zoom;
  // rulerOn_ keeps the ruler tool checked after the release returns the mode to box, which happens
  // because the ruler row asks to go back to box mode.
  struct Ruler : StateHandler {
    void release(FrameController& f, LambdaPoint, LambdaPoint) override {
      f.view_.ruler(f.anchor_, f.last_);
      f.afterViewChange();
      f.rulerOn_ = true;
    }
  } ruler;
};

// Copies the built-in rows, menu and tool bar into this controller, so registerMode, addCommand
// and addToolButton change only this instance's tables and never the static ones.
FrameController::FrameController(AppContext& ctx, FrameView& view, FrameWindow& window, HelpOpener& help)
    : ctx_(ctx), view_(view), window_(window), help_(help), builtins_(std::make_unique<Builtins>()) {
  for (const ModeRow& r : builtInModes()) rows_[r.mode] = r;
  menu_ = menuEntries();
  toolBar_ = toolButtons();
}

FrameController::~FrameController() = default;

// changed() lets the window re-query enabled(), because Palette, ProtectAll and UnprotectAll
// depend on whether palette_ is set.
void FrameController::setPalette(FramePalette* p) {
  palette_ = p;
  changed();
}

// A null handler removes the registration; for box, zoom and ruler modes that brings back the
// built-in operation through handler().
void FrameController::registerHandler(int mode, StateHandler* h) {
  if (h)
    handlers_[mode] = h;
  else
    handlers_.erase(mode);
  changed();
}

// A registered handler wins over a built-in one, so registering for kModeBox replaces StoreBox.
// Any other mode without a registration has no handler, and modeAvailable treats it as
// unavailable.
StateHandler* FrameController::handler(int mode) const {
  auto it = handlers_.find(mode);
  if (it != handlers_.end()) return it->second;
  switch (mode) {
    case kModeBox: return &builtins_->box;
    case kModeZoomIn: return &builtins_->zoom;
    case kModeRuler: return &builtins_->ruler;
    default: return nullptr;
  }
}

// A row with an existing mode number replaces that mode's row in this controller.
void FrameController::registerMode(const ModeRow& row, StateHandler* h) {
  rows_[row.mode] = row;
  registerHandler(row.mode, h);
}

// Same fallback as builtInMode: an unknown mode reads as the "No command" row.
const ModeRow& FrameController::modeRow(int mode) const {
  auto it = rows_.find(mode);
  return it != rows_.end() ? it->second : builtInModes().front();
}

// Returns the mode whose row lists c as its menu command, for example Command::ZoomIn gives
// kModeZoomIn. Command::None is rejected first because many rows carry None and would match it.
int FrameController::modeOfCommand(Command c) const {
  if (c == Command::None) return -1;
  for (const auto& [m, r] : rows_)
    if (r.menuCommand == c) return m;
  return -1;
}

// Gives the new entry the next free command id, places it in menu_, and registers its action,
// which also calls changed(). The returned id is what the menu should pass back to execute.
Command FrameController::addCommand(const MenuEntry& entry, std::function<void()> action, Command after) {
  const Command c = static_cast<Command>(nextCommand_++);
  MenuEntry e = entry;
  e.command = c;
  // after the given entry, else after the last entry of its menu, else at the end
  auto at = menu_.end();
  for (auto it = menu_.begin(); it != menu_.end(); ++it) {
    // The loop keeps overwriting at, so the insertion point ends up after the last match; with
    // after set to None and menu "&Help", the entry goes after "Reference Manual".
    if (after != Command::None ? it->command == after : std::string_view(it->menu) == e.menu) at = it + 1;
  }
  // The insertion happens after the scan, so the loop never walks iterators that the insertion
  // invalidates.
  menu_.insert(at, e);
  registerCommand(c, std::move(action));
  return c;
}

// Appends with no check for a duplicate command; caption and stepName take the first button whose
// command matches.
void FrameController::addToolButton(const ToolButtonEntry& button) {
  toolBar_.push_back(button);
  changed();
}

// A registered predicate overrides the built-in checks in checked(); an empty function removes it.
void FrameController::registerChecked(Command c, std::function<bool()> isChecked) {
  if (isChecked)
    checks_[c] = std::move(isChecked);
  else
    checks_.erase(c);
  changed();
}

// Linear search that returns a pointer into menu_; the pointer is only usable until menu_ grows,
// since an insert into a vector can move its elements.
const MenuEntry* FrameController::menuEntry(Command c) const {
  for (const MenuEntry& e : menu_)
    if (e.command == c) return &e;
  return nullptr;
}

// A registered action takes precedence over the built-in switch in execute and makes the command
// enabled in enabled(); an empty function removes it.
void FrameController::registerCommand(Command c, std::function<void()> action) {
  if (action)
    commands_[c] = std::move(action);
  else
    commands_.erase(c);
  changed();
}

// kModeNone is always available; any other mode needs a handler, whether registered or built-in.
bool FrameController::modeAvailable(int mode) const { return mode == kModeNone || handler(mode) != nullptr; }

// The listed commands only touch the view, windows, help or key map, so they stay enabled during a
// long operation and execute does not open an undo step for them. Anything else, including
// commands added at run time, counts as an edit.
bool FrameController::changesTables(Command c) const {
  switch (c) {
    case Command::Refresh: case Command::ViewAll: case Command::ZoomOut: case Command::LambdaGrid:
    case Command::RoutingGrid: case Command::Monochrome: case Command::WhiteBackground: case Command::Palette:
    case Command::Navigator: case Command::About: case Command::DesignRules: case Command::ReferenceManual:
    case Command::Debug: case Command::ScrollLeft: case Command::ScrollUp: case Command::ScrollDown:
    case Command::ScrollRight: case Command::Leave: case Command::StandardKeys:
      return false;
    default: return true;
  }
}

// Checks run in order: the Stop entry, blocking during a long operation, undo and redo, registered
// actions, mode-backed commands, then a fixed list. For example, Cut with no registered action is
// enabled only if a handler exists for kModeCut.
bool FrameController::enabled(Command c) const {
  if (c == Command::ExtractCircuit && firstSimulateCaption_ == "Stop simulation") return true;  // the Stop entry
  if (busy() && changesTables(c)) return false;
  if (c == Command::Undo)
    return history_.canUndo() || (commands_.count(c) > 0 && ctx_.db.undoKind != kUndoNone);
  if (c == Command::Redo) return history_.canRedo();
  if (commands_.count(c)) return true;
  const int m = modeOfCommand(c);
  if (m >= 0) return modeAvailable(m);
  switch (c) {
    case Command::New: case Command::Open: case Command::InsertLayout: case Command::Save: case Command::SaveAs:
    case Command::SelectFoundry: case Command::Monochrome: case Command::WhiteBackground: case Command::Print:
    case Command::Leave: case Command::Refresh: case Command::UnselectAll: case Command::ViewAll:
    case Command::ZoomOut: case Command::LambdaGrid: case Command::RoutingGrid: case Command::BoxTool:
    case Command::RulerTool: case Command::ScrollLeft: case Command::ScrollUp: case Command::ScrollDown:
    case Command::ScrollRight: case Command::ReferenceManual: case Command::StandardKeys:
      return true;
    // Box generation only arms box mode and shows the palette if there is one, so it is always
    // offered.
    case Command::GenerateBox: return true;
    // execute calls these three through palette_ without a null test, which is why they are
    // enabled only while a palette is set.
    case Command::Palette: case Command::ProtectAll: case Command::UnprotectAll: return palette_ != nullptr;
    // The view-node tool button follows the availability of its mode, just as the menu entry does
    // through modeOfCommand.
    case Command::ViewNodeTool: return modeAvailable(kModeViewNode);
    default: return false;
  }
}

// A predicate registered with registerChecked is consulted first; the built-in cases read the
// view's toggles or the controller's own state.
bool FrameController::checked(Command c) const {
  if (auto it = checks_.find(c); it != checks_.end()) return it->second();
  switch (c) {
    case Command::WhiteBackground: return view_.whiteBackground();
    case Command::LambdaGrid: return view_.lambdaGridOn();
    case Command::RoutingGrid: return view_.routingGridOn();
    // The ruler button stays checked while a measured ruler is still on screen, as well as while
    // the ruler mode is armed.
    case Command::RulerTool: return rulerOn_ || mode_ == kModeRuler;
    case Command::StandardKeys: return keyMap_ == KeyMap::Standard;
    default: return false;
  }
}

// Monochrome, ExtractCircuit and Crosstalk have captions that change with state. Any other command
// gets its menu caption, then its tool-button hint, then an empty string.
std::string FrameController::caption(Command c) const {
  switch (c) {
    case Command::Monochrome: return view_.monochrome() ? "Switch to color" : "Switch to monochrom";
    // firstSimulateCaption_ doubles as a flag: while it reads "Stop simulation", this entry stops
    // the simulation instead of extracting.
    case Command::ExtractCircuit: return firstSimulateCaption_;
    case Command::Crosstalk: return crosstalk_ ? "Without crosstalk" : "With crosstalk";
    default: break;
  }
  if (const MenuEntry* e = menuEntry(c)) return e->caption;
  for (const ToolButtonEntry& b : toolBar_)
    if (b.command == c) return b.hint;
  return {};
}

// While a copy, move or stretch waits for its target, what it took away
// belongs to the step its release closes.
void FrameController::beginStep() {
  // what a tool window changed since the last step is a step of its own
  if (stepDepth_++ == 0 && modeRow(mode_).gesture != Gesture::Target && history_.record("edit")) changed();
}

// Steps nest through stepDepth_, and only the outermost endStep records. The Target test uses the
// mode at the time of the call, so a release that moves from the copy selection into its target
// records nothing, while the later release that leaves the target records the whole copy. record
// reports whether a step was stored; changed() follows only then.
void FrameController::endStep(const std::string& what) {
  if (--stepDepth_ == 0 && modeRow(mode_).gesture != Gesture::Target && history_.record(what)) changed();
}

namespace {
// Turns a caption into a step name by removing '&', trailing dots and spaces, and lowercasing. For
// example, "Move &Step by Step" gives "move step by step", and "Change box size or layer " gives
// "change box size or layer".
std::string lowered(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}
}  // namespace

// Box mode is always named "draw"; any other mode uses its row name, so kModeFlipHorizontal gives
// "flip horizontal".
std::string FrameController::stepName(int mode) const {
  if (mode == kModeBox) return "draw";
  return lowered(modeRow(mode).name);
}

// Takes the menu caption, then the tool-button hint, then "edit"; BoxTool has no menu entry, so
// its hint "Draw Box" gives "draw box".
std::string FrameController::stepName(Command c) const {
  const MenuEntry* e = menuEntry(c);
  if (e) return lowered(e->caption);
  for (const ToolButtonEntry& b : toolBar_)
    if (b.command == c) return lowered(b.hint);
  return "edit";
}

// changed() makes the window re-read shortcuts and the checked state of StandardKeys.
void FrameController::setKeyMap(KeyMap m) {
  keyMap_ = m;
  changed();
}

// Ids below Command::Count are built-in and follow the active key map. Ids added with addCommand
// are at or past Count and always use the shortcut stored in their menu entry, whatever the key
// map.
std::string FrameController::shortcut(Command c) const {
  if (static_cast<int>(c) < static_cast<int>(Command::Count)) return shortcutOf(c, keyMap_);
  const MenuEntry* e = menuEntry(c);
  return e ? e->shortcut : "";
}

// The window title always shows the database's current file name, including a suggested name that
// has not been saved yet.
std::string FrameController::title() const { return "Quillmere 3 - " + ctx_.db.fileName; }
void FrameController::setTitleFromFile() { window_.setTitle(title()); }

// --- states

void FrameController::setMode(int mode) { setMode(mode, modeRow(mode).prompt); }

// An empty prompt leaves the status text as it is, and the mode's tool button, mode name,
// modeChanged callback and changed() are updated every time.
void FrameController::setMode(int mode, const std::string& prompt) {
  if (dragging_) {
    // The rubber is erased before mode_ changes because paintRubber picks the shape from the
    // current mode; erasing after the switch would paint a different shape and leave the old one
    // on screen.
    eraseRubber();
    dragging_ = false;
  }
  mode_ = mode;
  if (!prompt.empty()) status().write(StatusMessage::Main, prompt);
  window_.pressModeButton(modeRow(mode).toolButton);
  window_.showMode(modeRow(mode).name);
  if (modeChanged) modeChanged(mode);
  changed();
}

// Lets a handler move the path start during a release; erasing first removes the old not-xor shape
// before its anchors change.
void FrameController::setPathPoint(LambdaPoint p) {
  eraseRubber();
  pathStart_ = anchor_ = view_.toPixel(p);
  drawRubber();
}

// Leaving view-node mode clears the highlighted node, and the empty prompt keeps whatever the last
// operation wrote to the status line.
void FrameController::boxMode() {
  if (mode_ == kModeViewNode) unselectAll();
  setMode(kModeBox, "");
}

void FrameController::modeNone() {
  if (mode_ == kModeViewNode) unselectAll();
  setMode(kModeNone, "");
}

// A mode without a handler is ignored silently; enabled() already greys out its command.
void FrameController::enterCommandMode(int mode) {
  if (!modeAvailable(mode)) return;
  setMode(mode);
}

// Starts a Target gesture at last_, which mouseUp has set to the release point. The scroll offsets
// are reset, and dragging_ is switched on so the rubber follows the mouse with no button held.
void FrameController::beginTarget(int mode, const std::string& prompt) {
  setMode(mode, prompt);
  anchor_ = current_ = last_;
  accX_ = accY_ = 0;
  dragging_ = true;
  drawRubber();
}

// elementSize_ is a lambda rectangle relative to the pointer, which the Element rubber draws
// around it; the placement starts at the current cursor position.
void FrameController::beginPlacement(int mode, const Rect& size, const std::string& prompt) {
  setMode(mode, prompt);
  elementSize_ = size;
  anchor_ = current_ = cursor_;
  dragging_ = true;
  drawRubber();
}

// Records what a move took away, so cancelPendingMove can bring back exactly these boxes and
// labels.
void FrameController::setPickedUp(std::vector<int> boxes, std::vector<int> labels) {
  pickedBoxes_ = std::move(boxes);
  pickedLabels_ = std::move(labels);
}

// Box and label indices run from 1 to the count. A box in state 0 is skipped and left as it is;
// any other state becomes 1 and is counted. For example, states 0, 2 and 1 give n = 2 and the
// status "(2 boxes)". Labels above 1 drop to 1, and labels at 0 stay at 0.
void FrameController::unselectAll() {
  LayoutDatabase& db = ctx_.db;
  int n = 0;
  for (int i = 1; i <= db.boxCount(); ++i) {
    LayoutBox& b = db.box(i);
    if (b.state == 0) continue;
    b.state = 1;
    ++n;
  }
  for (int i = 1; i <= db.labelCount(); ++i)
    if (db.label(i).active > 1) db.label(i).active = 1;
  // redraw() also repaints the rubber after the full view refresh.
  redraw();
  status().write(StatusMessage::Main, "Redraw " + db.fileName + " (" + str(n) + " boxes)");
}

// Does nothing outside a Target mode. For a move, each picked box or label still marked removed is
// restored; the bounds checks skip indices that no longer exist in the table. The handler's
// cancel, the unselect and the return to box mode then leave no tool armed.
void FrameController::cancelPendingMove() {
  if (modeRow(mode_).gesture != Gesture::Target) return;
  eraseRubber();
  dragging_ = false;
  LayoutDatabase& db = ctx_.db;
  if (mode_ == kModeMoveTarget) {
    // only what this move took away comes back, not what was deleted before
    for (int p : pickedBoxes_)
      if (p >= 1 && p <= db.boxCount() && db.box(p).state == 0) db.box(p).state = 1;
    for (int p : pickedLabels_)
      if (p >= 1 && p <= db.labelCount() && db.label(p).active == 0) db.label(p).active = 1;
  }
  pickedBoxes_.clear();
  pickedLabels_.clear();
  if (StateHandler* h = handler(mode_)) h->cancel(*this);
  unselectAll();
  boxMode();
}

// Escape first asks any long operation to stop and brings the window forward, then ends the
// current gesture. A waiting target goes through cancelPendingMove so a move's picked elements
// come back; other modes just cancel their handler and return to box mode.
void FrameController::escape() {
  status().requestStop();
  window_.bringToFront();
  eraseRubber();
  dragging_ = false;
  // Resets the simulate entry from its Stop form, so the menu offers extraction again.
  if (firstSimulateCaption_ == "Stop simulation") firstSimulateCaption_ = "Extract circuit";
  if (modeRow(mode_).gesture == Gesture::Target) {
    cancelPendingMove();
  } else {
    if (StateHandler* h = handler(mode_)) h->cancel(*this);
    unselectAll();
    boxMode();
  }
  // escaped runs last, when the mode is already box; FramePaletteHost uses it to release the
  // palette's tool buttons.
  if (escaped) escaped();
}

// --- rubber shapes

void FrameController::drawRubber() {
  // rubberShown_ makes drawRubber and eraseRubber strictly alternate, because painting the same
  // shape twice in not-xor removes it again.
  if (!dragging_ || rubberShown_) return;
  paintRubber();
  rubberShown_ = true;
  window_.areaChanged();
}

// Erasing paints the identical shape again, which restores the pixels as long as anchor_, current_
// and the mode are unchanged since it was drawn.
void FrameController::eraseRubber() {
  if (!rubberShown_) return;
  paintRubber();
  rubberShown_ = false;
  window_.areaChanged();
}

namespace {
// each pixel of the outline is touched once, so not-xor twice restores it
void rubberRect(Surface& s, int x1, int y1, int x2, int y2) {
  // Corners are put in order so the side lines below cover y1+1 to y2-1 and never repaint a
  // corner.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  s.line(x1, y1, x2, y1, kRubberColour, true);
  if (y2 != y1) s.line(x1, y2, x2, y2, kRubberColour, true);
  // With a height of 0 or 1 there are no pixels between the top and bottom lines, so no sides are
  // drawn. For example, (0,0)-(4,4) gives top and bottom lines plus sides from y=1 to y=3.
  if (y2 - y1 >= 2) {
    s.line(x1, y1 + 1, x1, y2 - 1, kRubberColour, true);
    if (x2 != x1) s.line(x2, y1 + 1, x2, y2 - 1, kRubberColour, true);
  }
}
}  // namespace

// Saves the pen mode, draws in not-xor, and restores the pen mode, so other drawing on the surface
// is not affected. A view with no surface yet draws nothing.
void FrameController::paintRubber() {
  Surface* s = view_.surface();
  if (!s) return;
  const PenMode saved = s->penMode();
  s->setPenMode(PenMode::NotXor);
  const RubberKind kind = modeRow(mode_).rubber;
  switch (kind) {
    case RubberKind::None: break;
    // Rect joins the anchor and the current point as opposite corners; Line is a single segment
    // between them.
    case RubberKind::Rect: rubberRect(*s, anchor_.x, anchor_.y, current_.x, current_.y); break;
    case RubberKind::Line: s->line(anchor_.x, anchor_.y, current_.x, current_.y, kRubberColour, true); break;
    case RubberKind::Selection:
    case RubberKind::Stretch: {
      StateHandler* h = handler(mode_);
      if (!h) break;
      std::vector<Rect> rects;
      // The handler returns outlines in lambda for the anchor and current point. A Selection
      // rubber shifts them by the pointer's pixel displacement, while Stretch draws them exactly
      // as returned.
      h->rubberOutlines(*this, view_.toLambda(anchor_), view_.toLambda(current_), rects);
      const bool displaced = kind == RubberKind::Selection;
      // For example, an anchor at (100,50) and current at (130,40) give dx = 30 and dy = -10, so
      // every outline moves 30 pixels right and 10 up.
      const int dx = displaced ? current_.x - anchor_.x : 0, dy = displaced ? current_.y - anchor_.y : 0;
      for (const Rect& r : rects) {
        PixelPoint a = view_.toPixel({r.x1, r.y1}), b = view_.toPixel({r.x2, r.y2});
        rubberRect(*s, a.x + dx, a.y + dy, b.x + dx, b.y + dy);
      }
      break;
    }
    // The element is drawn around the lambda point under the pointer; an elementSize_ of
    // (-2,-2,2,2) at lambda (10,5) gives the rectangle (8,3)-(12,7).
    case RubberKind::Element: {
      LambdaPoint c = view_.toLambda(current_);
      PixelPoint a = view_.toPixel({c.x + elementSize_.x1, c.y + elementSize_.y1});
      PixelPoint b = view_.toPixel({c.x + elementSize_.x2, c.y + elementSize_.y2});
      rubberRect(*s, a.x, a.y, b.x, b.y);
      break;
    }
    case RubberKind::Path: {
      const PixelPoint a = pathStart_, c = current_;
      // The first leg runs along the axis with the larger movement, and a tie goes horizontal. For
      // example, a start at (0,0) and current at (10,3) give a corner at (10,0), and the second
      // leg runs from (10,1) to (10,3).
      const PixelPoint corner =
          std::abs(c.x - a.x) >= std::abs(c.y - a.y) ? PixelPoint{c.x, a.y} : PixelPoint{a.x, c.y};
      s->line(a.x, a.y, corner.x, corner.y, kRubberColour, true);
      if (!(corner == c)) {
        // the second leg starts one pixel past the shared corner
        const int sx = (c.x > corner.x) - (c.x < corner.x), sy = (c.y > corner.y) - (c.y < corner.y);
        s->line(corner.x + sx, corner.y + sy, c.x, c.y, kRubberColour, true);
      }
      break;
    }
  }
  s->setPenMode(saved);
}

// The view has already repainted everything, including where the rubber was, so the flag is
// cleared rather than erasing, and the shape is drawn once on the fresh picture.
void FrameController::afterViewChange() {
  rubberShown_ = false;  // the view drew the whole area again
  drawRubber();
}

void FrameController::redraw() {
  view_.redraw();
  afterViewChange();
}

// --- mouse

void FrameController::mouseDown(PixelPoint p, Button b) {
  // While the layout simulation runs, presses are ignored entirely. During another long operation
  // the position is still tracked, but nothing starts.
  if (layoutSimBusy_) return;
  last_ = cursor_ = p;
  if (b != Button::Left || busy()) return;
  StateHandler* h = handler(mode_);
  const ModeRow& r = modeRow(mode_);
  const LambdaPoint lp = view_.toLambda(p);
  // A Press mode acts at once in a step of its own. The step name is taken before the call because
  // the handler may switch modes.
  if (r.gesture == Gesture::Press) {
    if (h) {
      const std::string what = stepName(mode_);
      beginStep();
      h->press(*this, lp);
      endStep(what);
    }
    return;
  }
  // A handler that picks at the press may consume it by returning true, in which case no drag
  // starts.
  if (r.pickAtPress && h && h->press(*this, lp)) return;
  // A press during a waiting selection move starts a fresh displacement from this point. The old
  // anchor and offsets are kept so mouseUp can restore them if the press turns out to be a plain
  // click.
  if (r.gesture == Gesture::Target && r.rubber == RubberKind::Selection && dragging_) {
    // the displacement counts from here if the mouse is dragged
    eraseRubber();
    targetPressed_ = true;
    savedAnchor_ = anchor_;
    savedAccX_ = accX_;
    savedAccY_ = accY_;
    anchor_ = view_.toPixel(lp);
    current_ = p;
    accX_ = accY_ = 0;
    drawRubber();
    return;
  }
  // A drag starts at the press point converted to lambda and back, and dragging_ lets mouseMove
  // update the rubber.
  if (r.gesture == Gesture::Drag) {
    anchor_ = current_ = view_.toPixel(lp);  // snapped to the nearest lambda
    dragging_ = true;
    drawRubber();
    return;
  }
  // beginStep followed by the decrement leaves no step open: it only records earlier edits as a
  // separate "edit" step, so the path's own edits are not mixed with them. The undo marks are then
  // set before the handler adds anything.
  if (r.gesture == Gesture::PathStart) {
    beginStep();
    --stepDepth_;
    status().write(StatusMessage::Main, "Path start...");
    ctx_.db.setUndoMarks(kUndoRemoveAdded);
    if (h) h->press(*this, lp);
  }
}

// A path measures from pathStart_. A Target subtracts the lambda the view scrolled while it
// waited. For example, an anchor read at lambda (20,20) after the window moved 10 lambda right
// gives (10,20), the place where it was picked.
LambdaPoint FrameController::releaseAnchor() const {
  const ModeRow& r = modeRow(mode_);
  LambdaPoint a = view_.toLambda(r.gesture == Gesture::Path ? pathStart_ : anchor_);
  if (r.gesture == Gesture::Target) a = {a.x - accX_, a.y - accY_};
  return a;
}

// The cursor readout updates on every move. While dragging, the rubber follows even during a long
// operation, but the handler's drag text is skipped then. Hover modes go to their handler;
// otherwise the node names under the pointer are shown.
void FrameController::mouseMove(PixelPoint p) {
  if (layoutSimBusy_) return;
  cursor_ = p;
  window_.showCursor(cursorText(view_.toLambda(p)));
  if (dragging_) {
    eraseRubber();
    current_ = p;
    drawRubber();
    if (busy()) return;
    StateHandler* h = handler(mode_);
    if (!h) return;
    std::string t = h->dragText(*this, releaseAnchor(), view_.toLambda(p));
    if (!t.empty()) status().write(StatusMessage::Main, t);
    return;
  }
  if (modeRow(mode_).hovers) {
    if (StateHandler* h = handler(mode_)) h->hover(*this, view_.toLambda(p));
    return;
  }
  showNodeNames(p);
}

// Only left releases outside long operations count. last_ is updated first, so a Target mode the
// release enters, through beginTarget, starts from this point.
void FrameController::mouseUp(PixelPoint p, Button b) {
  if (layoutSimBusy_ || b != Button::Left) return;
  if (busy()) return;
  last_ = cursor_ = p;  // a target state entered now starts here
  const bool wasDragging = dragging_;
  if (dragging_) {
    // A finished move redraws its elements at their new place, which wipes the rubber, so only the
    // flag is cleared; painting it again would mark the new drawing.
    if (mode_ == kModeMoveTarget)
      rubberShown_ = false;  // the move redraws the elements at their new place
    else
      eraseRubber();
    dragging_ = false;
  }
  if (targetPressed_) {
    targetPressed_ = false;
    // Lambda equality decides between click and drag. For a click, the displacement keeps counting
    // from where the selection ended, so the old anchor returns and the offsets saved at the press
    // are added back.
    if (view_.toLambda(p) == view_.toLambda(anchor_)) {
      // a click: the displacement from where the selection ended
      anchor_ = savedAnchor_;
      accX_ += savedAccX_;
      accY_ += savedAccY_;
    }
  }
  const int m = mode_;
  const ModeRow& r = modeRow(m);
  // These gestures did their work at the press or have none, so the release opens no step.
  if (r.gesture == Gesture::None || r.gesture == Gesture::Press) return;
  // The step name comes from the mode at the start of the release, since the release may switch to
  // box mode or to a target.
  beginStep();
  releaseStep(p, wasDragging);
  endStep(stepName(m));
}

// Computes the anchor before any case moves pathStart_ or anchor_, so a path segment gets the
// previous start as its first point.
void FrameController::releaseStep(PixelPoint p, bool wasDragging) {
  const int m = mode_;
  const ModeRow& r = modeRow(m);
  StateHandler* h = handler(m);
  LambdaPoint a = releaseAnchor();
  const LambdaPoint lp = view_.toLambda(p);

  switch (r.gesture) {
    case Gesture::None:
    case Gesture::Press: return;
    // The handler sees the start as both points. If it changed the mode, the path does not begin;
    // otherwise the mode switches to Path, keeping any start the handler moved through
    // setPathPoint.
    case Gesture::PathStart: {
      // the operation may move the start (setPathPoint)
      pathStart_ = anchor_ = current_ = view_.toPixel(lp);
      if (h) h->release(*this, lp, lp);
      // setMode inside the handler has already cleared dragging and shown its own prompt, so
      // nothing more is done here.
      if (mode_ != m) return;
      const PixelPoint start = pathStart_;
      setMode(kModePath, "Start path...");
      pathStart_ = anchor_ = start;
      current_ = view_.toPixel(lp);
      dragging_ = true;
      drawRubber();
      return;
    }
    // Each release ends one segment, from the previous start held in a to the release point, and
    // the release point becomes the next start, with the rubber running on from it.
    case Gesture::Path: {
      pathStart_ = anchor_ = current_ = view_.toPixel(lp);
      if (h) h->release(*this, a, lp);
      if (mode_ != m) return;
      current_ = view_.toPixel(lp);
      dragging_ = true;
      drawRubber();
      return;
    }
    default: break;
  }
  if (!h) return;
  // dragging_ was false, so there was no press in this mode, for example after a mode switch
  // between the press and the release.
  if (r.gesture == Gesture::Drag && !wasDragging) return;  // a release without its press
  // Once a release has passed, a later release within debounceMs is dropped. If debounceMs were
  // 200, releases at 1000 and 1150 ms would let only the first through. The time is measured from
  // the last accepted release, since dropped ones do not update lastDebounced_.
  if (r.debounceMs > 0) {
    const std::int64_t now = ctx_.services.clock.milliseconds();
    if (debounced_ && now - lastDebounced_ < r.debounceMs) return;
    debounced_ = true;
    lastDebounced_ = now;
  }
  // A Click gesture has no anchor of its own, so both points are the release point.
  if (r.gesture == Gesture::Click) a = lp;
  h->release(*this, a, lp);
  // The mode returns to box only if the handler stayed in the same mode; a handler that entered a
  // target keeps it.
  if (r.backToBox && mode_ == m) boxMode();
}

// Shows up to kMaxNodeNamesShown distinct, non-empty node names of the boxes under the pointer, in
// the order boxesAt returns them. scratch_ is reused to avoid allocating on every move.
void FrameController::showNodeNames(PixelPoint p) {
  const LayoutDatabase& db = ctx_.db;
  // node numbers are only meaningful while the extraction is valid
  if (!db.extracted) return;
  view_.boxesAt(view_.toLambda(p), scratch_);
  std::string text;
  std::vector<const std::string*> shown;
  for (int pos : scratch_) {
    if (pos < 1 || pos > db.boxCount()) continue;
    const int n = db.box(pos).node;
    // Boxes with a node number outside 0 to highestNode are skipped, so the node table is never
    // indexed out of range.
    if (n < 0 || n > db.highestNode()) continue;
    const std::string& name = db.node(n).name;
    if (name.empty()) continue;
    bool seen = false;
    for (const std::string* s : shown)
      if (*s == name) seen = true;
    if (seen) continue;
    shown.push_back(&name);
    if (!text.empty()) text += ' ';
    text += name;
    if (static_cast<int>(shown.size()) >= kMaxNodeNamesShown) break;
  }
  // The status is written only when the text differs, so a pointer moving over the same boxes
  // causes no repaint.
  if (text != status().text(StatusMessage::Info)) status().write(StatusMessage::Info, text);
}

// Width and height are taken in 64 bits so the difference of two 32-bit coordinates cannot
// overflow, then converted to microns with the technology's lambda. For example, (0,0) to (4,-6)
// with a lambda of 0.25 gives 4 x 6 lambda, or 1.0 x 1.5 microns; if the current layer's width
// rule is 5, the 4 is below it and "(too small)" is added.
std::string FrameController::boxSizeText(LambdaPoint a, LambdaPoint b) const {
  const LayoutDatabase& db = ctx_.db;
  const std::int64_t w = std::llabs(std::int64_t{b.x} - a.x), h = std::llabs(std::int64_t{b.y} - a.y);
  const double lambda = ctx_.tech.lambda;
  const LayerRecord& layer = db.layers[db.currentLayer];
  std::string s = layer.name + " box size " + F(double(w) * lambda, 5, 3) + " x " + F(double(h) * lambda, 5, 3) +
                  " \xB5m, (" + str(w) + " x " + str(h) + " lambda) ";
  if (w < layer.widthRule || h < layer.widthRule) s += "(too small)";
  return s;
}

// Shows the lambda position and its micron value with the technology's lambda, for example lambda
// (10,-4) at 0.25 shows 2.5 and -1.0 microns.
std::string FrameController::cursorText(LambdaPoint p) const {
  const double l = ctx_.tech.lambda;
  return "x " + str(p.x) + "  y " + str(p.y) + " lambda  (" + F(p.x * l, 1, 3) + ", " + F(p.y * l, 1, 3) + " \xB5m)";
}

// Only the sign of steps counts: a positive value zooms in one halving and a negative one zooms
// out. A pending drag, target or path keeps its view, because its displacement is measured in
// screen pixels, and so does paste.
void FrameController::wheel(PixelPoint p, int steps) {
  if (layoutSimBusy_ || busy() || steps == 0) return;
  // the displacement of a pending copy, move or paste is measured on the screen
  const Gesture g = modeRow(mode_).gesture;
  if (dragging_ && (g == Gesture::Drag || g == Gesture::Target || g == Gesture::Path)) return;
  if (mode_ == kModePaste) return;
  eraseRubber();
  if (steps > 0) {
    // half as wide and high, the point under the cursor staying under it
    const Rect w = view_.viewWindow();
    const PixelPoint a = view_.toPixel({w.x1, w.y1}), b = view_.toPixel({w.x2, w.y2});
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // For example, a window spanning pixels 0-800 by 0-600 with the pointer at (200,300) zooms to
    // (100,150)-(500,450): half the width and height, with the pointer still a quarter of the way
    // across and half way down.
    view_.zoomInArea({p.x - (p.x - left) / 2, p.y - (p.y - top) / 2},
                     {p.x + (right - p.x) / 2, p.y + (bottom - p.y) / 2});
  } else {
    view_.zoomOut();
  }
  afterViewChange();
  window_.showCursor(cursorText(view_.toLambda(p)));
}

// Order of priority: node properties during a simulation, then an RLC element, then a label, then
// entering view-node at the pointer. Cut and copy selection ignore double clicks so they do not
// lose their selection.
void FrameController::doubleClick() {
  if (layoutSimBusy_ || busy()) return;
  const LambdaPoint lp = view_.toLambda(last_);
  if (simulationRunning_) {
    auto it = popupActions.find(PopupItem::NodeProperties);
    if (it != popupActions.end() && it->second) it->second(lp);
    return;
  }
  if (editRlcAt && editRlcAt(lp)) {
    modeNone();
    return;
  }
  if (editLabelAt && editLabelAt(lp)) return;
  if (mode_ == kModeCut || mode_ == kModeCopySelect) return;
  StateHandler* h = handler(kModeViewNode);
  if (!h) return;
  if (dragging_) {
    eraseRubber();
    dragging_ = false;
  }
  // mode_ is set directly, not through setMode, so no prompt is written and modeChanged and
  // showMode are not called; only the tool button and changed() are updated.
  mode_ = kModeViewNode;
  window_.pressModeButton(Command::ViewNodeTool);
  h->press(*this, lp);
  changed();
}

// --- keys

void FrameController::keyPress(FrameKey k, char ch, bool ctrl) {
  // During a simulation any key asks it to stop and does nothing else.
  if (simulationRunning_) {
    status().requestStop();
    return;
  }
  // Control chords and the bare Control key end here without action.
  if (k == FrameKey::Control || ctrl) return;
  if (busy()) {
    if (k == FrameKey::Escape) status().requestStop();
    return;
  }
  switch (k) {
    case FrameKey::Left: case FrameKey::Right: case FrameKey::Up: case FrameKey::Down:
      scroll(k, false);
      return;
    case FrameKey::Escape: escape(); return;
    case FrameKey::Character: {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // In path mode, D and U go to the path handler as a step of their own named "path".
      if (mode_ == kModePath && (c == 'D' || c == 'U')) {
        if (StateHandler* h = handler(mode_)) {
          beginStep();
          h->key(*this, c);
          endStep("path");
        }
        return;
      }
      // N or P turns the diffusion under the cursor to that type in one undo step; other
      // characters are ignored.
      if (c == 'N' || c == 'P') {
        beginStep();
        applyNP(c == 'N');
        endStep(c == 'N' ? "turn to n diffusion" : "turn to p diffusion");
      }
      return;
    }
    default: return;
  }
}

// Scrolls one step and keeps the rubber attached to the layout point under its anchor, measured in
// pixels before and after the scroll. Copy and move targets, and scrolls from tool buttons, add
// the window's lambda shift to accX_ and accY_ for releaseAnchor.
void FrameController::scroll(FrameKey k, bool toolButton) {
  const Rect before = view_.viewWindow();
  // a layout point under the anchor (26) or the path start (23), to follow it
  const LambdaPoint follow = view_.toLambda(mode_ == kModePath ? pathStart_ : anchor_);
  const PixelPoint p0 = view_.toPixel(follow);
  eraseRubber();
  switch (k) {
    case FrameKey::Left: view_.scrollHorizontal(-1); break;
    case FrameKey::Right: view_.scrollHorizontal(1); break;
    case FrameKey::Up: view_.scrollVertical(1); break;
    case FrameKey::Down: view_.scrollVertical(-1); break;
    default: break;
  }
  const Rect after = view_.viewWindow();
  if (toolButton || mode_ == kModeCopyTarget || mode_ == kModeMoveTarget) {
    accX_ += after.x1 - before.x1;
    accY_ += after.y1 - before.y1;
  }
  const PixelPoint p1 = view_.toPixel(follow);
  // A stretch anchor moves only along its stretch axis, so the other coordinate keeps following
  // the pointer; a path start moves on both axes.
  if (mode_ == kModeStretchTarget) {
    if (stretchAxisX_)
      anchor_.x += p1.x - p0.x;
    else
      anchor_.y += p1.y - p0.y;
  } else if (mode_ == kModePath) {
    pathStart_.x += p1.x - p0.x;
    pathStart_.y += p1.y - p0.y;
    anchor_ = pathStart_;
  }
  afterViewChange();
}

// Changes diffusion boxes of the opposite type that touch a square around the cursor. The square's
// half-size is 3 lambda when the grid step is above 25, 1 when above 10, and 0 otherwise. Removed
// boxes are skipped, and nothing is redrawn or marked modified when no box changed.
void FrameController::applyNP(bool toN) {
  LayoutDatabase& db = ctx_.db;
  const int step = view_.lambdaGridStep();
  const std::int32_t d = step > 25 ? 3 : step > 10 ? 1 : 0;
  const LambdaPoint c = view_.toLambda(cursor_);
  const int target = toN ? kDiffn : kDiffp;
  const int source = toN ? kDiffp : kDiffn;
  // protected layers are left alone, on either side of the change
  if (db.layers[source].isProtected || db.layers[target].isProtected) return;
  const std::int64_t xmin = std::int64_t{c.x} - d, xmax = std::int64_t{c.x} + d;
  const std::int64_t ymin = std::int64_t{c.y} - d, ymax = std::int64_t{c.y} + d;
  bool any = false;
  for (int i = 1; i <= db.boxCount(); ++i) {
    LayoutBox& b = db.box(i);
    if (b.state == 0 || b.layer != source) continue;
    // Edges count as touching. For example, a cursor at (10,10) with d = 1 gives the square 9..11,
    // so a box with x1 = 11 still changes.
    if (b.x2 < xmin || b.x1 > xmax || b.y2 < ymin || b.y1 > ymax) continue;
    b.layer = static_cast<std::uint8_t>(target);
    any = true;
  }
  if (!any) return;
  // The layer change invalidates the node extraction, so showNodeNames stops until it is extracted
  // again.
  db.modified = true;
  db.extracted = false;
  redraw();
}

// --- pop-up

PopupMenu FrameController::preparePopup(PixelPoint p) {
  // Fixed items are enabled only when idle and when a matching popupActions hook exists. The
  // option item appears only when a box under the point is on the option layer. Then one delete
  // entry follows per unprotected layer under the point, each carrying the box index it would
  // remove.
  last_ = cursor_ = p;
  PopupMenu menu;
  menu.at = view_.toLambda(p);
  auto hook = [this](PopupItem::Kind k) {
    auto it = popupActions.find(k);
    return it != popupActions.end() && it->second;
  };
  const bool idle = !busy();
  menu.items.push_back({PopupItem::NodeProperties, "Node properties", idle && hook(PopupItem::NodeProperties)});
  menu.items.push_back({PopupItem::MosProperties, "MOS properties", idle && hook(PopupItem::MosProperties)});
  menu.items.push_back(
      {PopupItem::TextProperties, "Text properties", idle && (bool(editRlcAt) || bool(editLabelAt))});
  view_.boxesAt(menu.at, scratch_);
  const LayoutDatabase& db = ctx_.db;
  bool option = false;
  for (int pos : scratch_)
    if (pos >= 1 && pos <= db.boxCount() && db.box(pos).layer == kOption) option = true;
  if (option)
    menu.items.push_back(
        {PopupItem::OptionProperties, "Option layer properties", idle && hook(PopupItem::OptionProperties)});
  menu.items.push_back({PopupItem::CrossSection, "View cross section", idle && hook(PopupItem::CrossSection)});
  menu.items.push_back({PopupItem::ConnectLayers, "Connect layers", idle && hook(PopupItem::ConnectLayers)});
  // one entry per layer, from the last box to the first
  std::vector<int> layersSeen;
  for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it) {
    const int pos = *it;
    if (pos < 1 || pos > db.boxCount()) continue;
    const int layer = db.box(pos).layer;
    if (db.layers[layer].isProtected) continue;
    // A layer already listed is skipped, so the delete entry is for the last box of that layer in
    // the boxesAt order; the list stops at kMaxPopupLayers layers.
    if (std::find(layersSeen.begin(), layersSeen.end(), layer) != layersSeen.end()) continue;
    layersSeen.push_back(layer);
    menu.items.push_back({PopupItem::DeleteBox, db.layers[layer].name, idle, pos});
    if (static_cast<int>(layersSeen.size()) >= kMaxPopupLayers) break;
  }
  return menu;
}

// An index past the end, a disabled item, or a long operation ignores the choice. A delete step is
// named "delete"; others take their caption, for example "node properties".
void FrameController::choosePopup(const PopupMenu& menu, std::size_t index) {
  if (index >= menu.items.size() || busy()) return;
  const PopupItem& item = menu.items[index];
  if (!item.enabled) return;
  beginStep();
  choosePopupItem(menu, item);
  endStep(item.kind == PopupItem::DeleteBox ? "delete" : lowered(item.caption));
}

void FrameController::choosePopupItem(const PopupMenu& menu, const PopupItem& item) {
  LayoutDatabase& db = ctx_.db;
  switch (item.kind) {
    case PopupItem::DeleteBox: {
      // the table may have changed since the menu opened
      if (item.box < 1 || item.box > db.boxCount()) return;
      LayoutBox& b = db.box(item.box);
      // A box already removed, or one whose layer was protected after the menu opened, is left
      // alone.
      if (b.state == 0 || db.layers[b.layer].isProtected) return;
      db.setUndoMarks(kUndoRestoreDeleted);
      b.state = 0;
      db.undoKind = kUndoRestoreDeleted;
      db.modified = true;
      db.extracted = false;
      modeNone();
      redraw();
      return;
    }
    // The RLC editor gets the point first, and the label editor only when no RLC element took it.
    case PopupItem::TextProperties:
      modeNone();
      if (editRlcAt && editRlcAt(menu.at)) return;
      if (editLabelAt) editLabelAt(menu.at);
      return;
    default: {
      auto it = popupActions.find(item.kind);
      if (it != popupActions.end() && it->second) it->second(menu.at);
      return;
    }
  }
}

// --- long operations

void FrameController::beginLongOperation() {
  // busy_ counts nested long operations, and only the first begin notifies the window.
  if (busy_++ == 0) changed();
}

// Extra ends are ignored. The last end re-enables the window's commands and completes a leave that
// was asked for while busy, which leave() records in closePending_.
void FrameController::endLongOperation() {
  if (busy_ == 0) return;
  if (--busy_ > 0) return;
  changed();
  if (closePending_) {
    closePending_ = false;
    if (leave()) window_.closeProgram();
  }
}

// --- File commands

bool FrameController::askToSave(const std::string& question) {
  // An unmodified layout may always be discarded. Yes saves, No discards, and Cancel keeps the
  // layout.
  if (!ctx_.db.modified) return true;
  switch (ctx_.services.dialogs.confirm("Warning: layout modified.", question)) {
    case ConfirmResult::Yes:
      // a save that failed must not let the layout be discarded
      return save(false);
    case ConfirmResult::No: return true;
    case ConfirmResult::Cancel: return false;
  }
  // Reached only for a result outside the three cases, and then the layout is kept.
  return false;
}

// A pending move is cancelled before the table is cleared, since it restores boxes by index into
// the current table. History and single-level undo are reset after layoutReplaced, so no step of
// the old layout can be applied to the new one.
void FrameController::newLayout() {
  if (!askToSave()) return;
  cancelPendingMove();
  eraseRubber();
  dragging_ = false;
  LayoutDatabase& db = ctx_.db;
  db.clear();
  db.extracted = false;
  db.fileName = "Example.msk";
  // As with the file importers, fileNamed is cleared to mark the name as one the user has not
  // chosen.
  db.fileNamed = false;
  setTitleFromFile();
  view_.viewAll();
  afterViewChange();
  if (layoutReplaced) layoutReplaced();
  history_.clear();
  db.undoKind = kUndoNone;
  boxMode();  // no tool stays armed over a new layout
}

void FrameController::openLayoutCommand() {
  if (!askToSave()) return;
  auto path = ctx_.services.dialogs.openFileName("Open", kLayoutFilter);
  if (!path || path->empty()) return;
  // The test is on the ending without a dot, case-insensitive, and the size checks stop a bare
  // extension from matching. For example, "chip.cif" opens as CIF, and "chip.GDSII" as GDSII
  // below.
  if (path->size() >= 5 && endsWithNoCase(*path, "CIF")) {
    openCifFile(*path);
    return;
  }
  if ((path->size() >= 5 && endsWithNoCase(*path, ".GDS")) || (path->size() >= 7 && endsWithNoCase(*path, ".GDSII"))) {
    openGdsFile(*path);
    return;
  }
  openLayoutFile(*path);
}

// The suggested file name replaces the part after the last dot. For example, "/tmp/chip.gds" gives
// "/tmp/chip.msk"; a path with no dot keeps the whole path and adds ".msk". The reader runs before
// the title and view are reset, so they show what it read.
void FrameController::openGdsFile(const std::string& path) {
  if (!openGds) {
    status().write(StatusMessage::Main, "Cannot open \"" + path + "\": GDSII files are not read here");
    return;
  }
  cancelPendingMove();
  eraseRubber();
  dragging_ = false;
  ctx_.db.clear();
  ctx_.db.extracted = false;
  const auto dot = path.find_last_of('.');
  ctx_.db.fileName = path.substr(0, dot) + ".msk";  // a suggestion: the first save asks
  ctx_.db.fileNamed = false;
  openGds(path);
  setTitleFromFile();
  view_.viewAll();
  afterViewChange();
  if (layoutReplaced) layoutReplaced();
}

void FrameController::openCifFile(const std::string& path) {
  if (!openCif) {
    status().write(StatusMessage::Main, "Cannot open \"" + path + "\": CIF files are not read yet");
    return;
  }
  cancelPendingMove();
  eraseRubber();
  dragging_ = false;
  ctx_.db.clear();
  ctx_.db.extracted = false;
  // The last four characters are dropped, so "chip.cif" gives "chip.msk". Unlike GDSII, the reader
  // runs at the end, after the view is reset and listeners are told.
  ctx_.db.fileName = path.substr(0, path.size() - 4) + ".msk";  // a suggestion: the first save asks
  ctx_.db.fileNamed = false;
  setTitleFromFile();
  view_.viewAll();
  afterViewChange();
  if (layoutReplaced) layoutReplaced();
  openCif(path);
}

// The read runs inside a LongOperation scope that ends before the view is touched. The title and
// view are reset and the history cleared whatever the result; layoutReplaced and the undo reset
// happen only if the file opened.
bool FrameController::openLayoutFile(const std::string& path) {
  cancelPendingMove();  // the selection belongs to the table being replaced
  eraseRubber();
  dragging_ = false;
  ReadReport r;
  {
    LongOperation op(*this);
    r = openLayout(ctx_, path);
  }
  ctx_.db.extracted = false;
  setTitleFromFile();
  view_.viewAll();
  afterViewChange();
  if (r.opened && layoutReplaced) layoutReplaced();
  history_.clear();
  if (r.opened) ctx_.db.undoKind = kUndoNone;
  boxMode();  // no tool stays armed over another layout
  return r.opened;
}

// The current layout stays, so nothing is asked about saving. The inserted boxes mark it modified
// and invalidate the extraction, and no pending move is cancelled.
void FrameController::insertLayout() {
  status().write(StatusMessage::Main, "Insert file...");
  auto path = ctx_.services.dialogs.openFileName("Insert layout", kLayoutFilter);
  if (!path || path->empty()) return;
  eraseRubber();
  dragging_ = false;
  {
    LongOperation op(*this);
    readLayout(ctx_, *path, ReadMode::Insert);
  }
  ctx_.db.modified = true;
  ctx_.db.extracted = false;
  view_.viewAll();
  afterViewChange();
}

// The status names the file with ".MSK" added when it has no ".msk" ending, for example "chip"
// shows "chip.MSK". The title is refreshed afterwards because Save As may have changed the name.
// The result is what askToSave and leave rely on.
bool FrameController::save(bool saveAs) {
  const std::string& name = ctx_.db.fileName;
  if (!saveAs)
    status().write(StatusMessage::Main,
                   "Save \"" + (endsWithNoCase(name, ".msk") ? name : name + ".MSK") + "\"");
  bool ok;
  {
    LongOperation op(*this);
    ok = saveCommand(ctx_, saveAs);
  }
  setTitleFromFile();
  return ok;
}

// The metal buttons are shown even if the rule file failed to load, and the redraw applies the new
// layers and technology to the view.
bool FrameController::selectFoundry() {
  status().write(StatusMessage::Main, "Select a Rule file");
  modeNone();
  auto path = ctx_.services.dialogs.openFileName("Select Foundry", kRuleFilter);
  if (!path || path->empty()) return false;
  bool ok;
  {
    LongOperation op(*this);
    ok = loadRuleFile(ctx_.tech, ctx_.db.layers, *path, status(), ctx_.services.debug);
  }
  if (palette_) palette_->showMetalButtons(true);
  if (ok)
    status().write(StatusMessage::Main, "The current technology is  \"" + ctx_.tech.technologyName + "\", " +
                                            " power supply " + F(ctx_.tech.vdd, 5, 2) + "V");
  redraw();
  return ok;
}

// The tool bars are hidden and a header is switched on while the drawing area is printed. The
// background toggle is what redraws with the header, so afterViewChange follows it, and the header
// is switched off only after the final redraw.
void FrameController::print() {
  if (!window_.printDialog()) return;
  status().write(StatusMessage::Main, "Print the layout...");
  window_.setBarsVisible(false);
  view_.setPrintHeader(true);
  view_.toggleBackground();  // redraws, with the header
  afterViewChange();
  window_.printDrawingArea();
  window_.setBarsVisible(true);
  status().write(StatusMessage::Main, "Print complete");
  redraw();
  view_.setPrintHeader(false);
}

// During a long operation the request is remembered and refused; endLongOperation repeats it when
// the operation ends. A failed save or a Cancel keeps the program open, and the last question must
// be answered Yes.
bool FrameController::leave() {
  if (busy()) {
    closePending_ = true;
    return false;
  }
  Dialogs& d = ctx_.services.dialogs;
  if (ctx_.db.modified) {
    switch (d.confirm("Warning: layout modified.", "Save the layout before leaving ?")) {
      case ConfirmResult::Yes:
        if (!save(false)) return false;
        break;
      case ConfirmResult::No: break;
      case ConfirmResult::Cancel: return false;
    }
  }
  return d.confirm("Do you really want to leave me?", "", false) == ConfirmResult::Yes;
}

void FrameController::help(const std::string& page) {
  // A page the help opener cannot open is reported in the status line instead of failing silently.
  if (!help_.open(page)) status().write(StatusMessage::Main, "Could not find \"" + page + "\"");
}

// --- commands

void FrameController::toggleViewNode() {
  // A second use turns view-node off and redraws to remove the node highlight.
  if (mode_ == kModeViewNode) {
    modeNone();
    redraw();
    status().write(StatusMessage::Main, "Quit the viewNode command...");
    return;
  }
  if (!modeAvailable(kModeViewNode)) return;
  setMode(kModeViewNode, "Select a node in the drawing...");
}

void FrameController::toggleRuler() {
  // Turning the ruler off clears the drawn measurement and leaves ruler mode if it is armed;
  // otherwise the ruler mode is armed with its prompt.
  if (rulerOn_ || mode_ == kModeRuler) {
    rulerOn_ = false;
    view_.clearRuler();
    if (mode_ == kModeRuler) boxMode();
    redraw();
    changed();
    return;
  }
  setMode(kModeRuler);
}

// Order: enabled check, the Stop entry, undo and redo, opening a step, cancelling a waiting move,
// a registered action, then the built-in switch. The step is closed with the command's step name
// and the window is refreshed.
void FrameController::execute(Command c) {
  if (!enabled(c)) return;
  if (c == Command::ExtractCircuit && firstSimulateCaption_ == "Stop simulation") {
    status().requestStop();
    return;
  }
  // beginStep records any pending edits as their own step before undo or redo runs. The decrement
  // closes the depth without recording, so the undo is not stored as a new step. An empty message
  // means nothing changed.
  if ((c == Command::Undo && history_.canUndo()) || c == Command::Redo) {
    beginStep();
    const std::string said = c == Command::Undo ? history_.undo() : history_.redo();
    --stepDepth_;
    if (!said.empty()) {
      cancelPendingMove();
      status().write(StatusMessage::Main, said);
      redraw();
    }
    changed();
    return;
  }
  // Undo with no history goes to the registered single-level undo and is not wrapped in a step, so
  // it cannot record itself.
  const bool step = changesTables(c) && c != Command::Undo;
  if (step) beginStep();
  if (cancelsMove(c)) cancelPendingMove();
  auto registered = commands_.find(c);
  // A registered action replaces the built-in behaviour for its command.
  if (registered != commands_.end()) {
    registered->second();
    if (step) endStep(stepName(c));
    changed();
    return;
  }
  switch (c) {
    case Command::New: newLayout(); break;
    case Command::Open: openLayoutCommand(); break;
    case Command::InsertLayout: insertLayout(); break;
    case Command::Save: save(false); break;
    case Command::SaveAs: save(true); break;
    case Command::SelectFoundry: selectFoundry(); break;
    case Command::Monochrome:
      view_.setMonochrome(!view_.monochrome());
      afterViewChange();
      break;
    case Command::WhiteBackground:
      view_.toggleBackground();
      afterViewChange();
      break;
    case Command::Print: print(); break;
    case Command::Leave:
      if (leave()) window_.closeProgram();
      break;
    case Command::Refresh: redraw(); break;
    case Command::UnselectAll: unselectAll(); break;
    case Command::ViewAll:
      view_.viewAll();
      afterViewChange();
      break;
    case Command::ZoomIn:
      // Zooming to an area would start a drag while a copy or paste waits for its target, so it is
      // refused with a message.
      if (mode_ == kModeCopyTarget || mode_ == kModePaste) {
        status().write(StatusMessage::Main, "Zoom in is not possible with the active command");
        break;
      }
      setMode(kModeZoomIn);
      break;
    case Command::ZoomOut:
      // During a move target, zoom out is ignored because the displacement is measured on the
      // screen.
      if (mode_ == kModeMoveTarget) break;
      eraseRubber();
      view_.zoomOut();
      afterViewChange();
      break;
    case Command::LambdaGrid:
      view_.toggleLambdaGrid();
      afterViewChange();
      break;
    case Command::RoutingGrid:
      view_.toggleRoutingGrid();
      afterViewChange();
      break;
    case Command::Palette:
      status().write(StatusMessage::Main, "Show palette menu...");
      palette_->showPalette();
      break;
    case Command::ProtectAll:
      status().write(StatusMessage::Main, "Protect all");
      palette_->protectAll();
      break;
    case Command::UnprotectAll:
      status().write(StatusMessage::Main, "Unprotect layers ...");
      palette_->unprotectAll();
      break;
    case Command::GenerateBox:
      boxMode();
      if (palette_) palette_->showPalette();
      break;
    case Command::BoxTool: boxMode(); break;
    case Command::ViewNodeTool: toggleViewNode(); break;
    case Command::RulerTool: toggleRuler(); break;
    case Command::ScrollLeft: scroll(FrameKey::Left, true); break;
    case Command::ScrollUp: scroll(FrameKey::Up, true); break;
    case Command::ScrollDown: scroll(FrameKey::Down, true); break;
    case Command::ScrollRight: scroll(FrameKey::Right, true); break;
    case Command::ReferenceManual: help(kHelpIndexPage); break;
    case Command::StandardKeys:
      setKeyMap(keyMap_ == KeyMap::Standard ? KeyMap::Classic : KeyMap::Standard);
      // The message reports the map now active, read after setKeyMap has changed it.
      status().write(StatusMessage::Main, keyMap_ == KeyMap::Standard ? "Standard keys: Ctrl+S saves, Ctrl+Z undoes, F5 simulates"
                                                                       : "The lab sheets' keys: F2 saves, Ctrl+U undoes, Ctrl+S simulates");
      break;
    default: {
      // Any other command that names a mode arms that mode, if it has a handler.
      const int m = modeOfCommand(c);
      if (m >= 0) enterCommandMode(m);
      break;
    }
  }
  if (step) endStep(stepName(c));
  changed();
}

// ------------------------------------------------------------ palette host

FramePaletteHost::FramePaletteHost(FrameController& f) : f_(f) {}

// The host registers itself as the contact-placement handler, or unregisters when given null. The
// callbacks it installs test palette_, so after a null palette they do nothing.
void FramePaletteHost::setPalette(Palette* p) {
  palette_ = p;
  f_.registerHandler(kModeContact, p ? this : nullptr);
  if (!p) return;
  // a command the palette started that ends otherwise releases its buttons
  f_.escaped = [this] {
    if (palette_) palette_->ReleaseToolButtons();
  };
  // Palette-driven modes (contact, text, inductor, resistor, capacitor) keep their palette button
  // pressed; switching to any other mode releases a pressed tool.
  f_.modeChanged = [this](int m) {
    if (palette_ && m != kModeContact && m != kModeText && m != kModeInductor && m != kModeResistor &&
        m != kModeCapacitor && palette_->pressedTool())
      palette_->ReleaseToolButtons();
  };
}

// Reports the feature as unavailable and releases the palette's buttons; the result is always
// true.
bool FramePaletteHost::refuse(const std::string& what) {
  f_.status().write(StatusMessage::Main, what + " is not available yet");
  if (palette_) palette_->ReleaseToolButtons();
  return true;
}

void FramePaletteHost::boxMode() { f_.boxMode(); }

// Without a handler the mode is refused with a name chosen by state; any state other than inductor
// or resistor is reported as the capacitance.
void FramePaletteHost::setEditMode(int state, std::string_view prompt) {
  if (!f_.handler(state)) {
    refuse(state == kModeInductor ? "The virtual inductor" : state == kModeResistor ? "The virtual resistance"
                                                                                      : "The virtual capacitance");
    return;
  }
  f_.setMode(state, std::string(prompt));
}

// textProperty is stored before the mode starts, so the text handler can read it at the click.
void FramePaletteHost::placeText(int propertyCode, std::string_view prompt) {
  if (!f_.handler(kModeText)) {
    refuse("Placing labels");
    return;
  }
  textProperty = propertyCode;
  f_.setMode(kModeText, std::string(prompt));
}

// Contact placement needs the contactGenerator callback, not a registered handler, since this host
// is the contact handler and passes the click on.
void FramePaletteHost::placeContact(const Rect& shape, std::string_view prompt) {
  if (!contactGenerator) {
    refuse("The contact generator");
    return;
  }
  f_.beginPlacement(kModeContact, shape, std::string(prompt));
}

void FramePaletteHost::openGenerator(std::string_view page) {
  if (!generatorWindow) {
    refuse("The generator window");
    return;
  }
  generatorWindow(page);
}

// Without a generator callback a contact or pad request does nothing.
void FramePaletteHost::addContact(std::int32_t x, std::int32_t y, int kind) {
  if (contactGenerator) contactGenerator(x, y, kind);
}

void FramePaletteHost::addBondingPad(std::int32_t x, std::int32_t y, std::int32_t size) {
  if (padGenerator) padGenerator(x, y, size);
}

void FramePaletteHost::redraw() { f_.redraw(); }

void FramePaletteHost::bringToFront() {
  if (frontWindow) frontWindow();
}

void FramePaletteHost::escape() { f_.escape(); }

// Contact mode is a Click gesture, so both points are the release point; the palette places the
// contact there.
void FramePaletteHost::release(FrameController&, LambdaPoint, LambdaPoint point) {
  if (palette_) palette_->PlaceContact(point.x, point.y);
}

}  // namespace quill
