/*
 * Builds every window feature of the main window and wires it to the frame controller: each
 * creator makes its windows inside the editor model, then hooks commands, mode handlers, pop-up
 * actions and callbacks into the controller, view and palette. windowFeatures() lists the creators
 * in the order they are run, and that order matters where one feature looks up another, as the MOS
 * viewer looks up the simulation. Nearly every callback captures this or a reference into the
 * model. So each destructor unregisters or clears what its constructor hooked up, and leaves no
 * callback pointing at a destroyed window.
 */
#include "workbench/ui/WindowFeatures.h"

#include <QMessageBox>
#include <QTimer>
#include <algorithm>

#include "editor/GeneratorPlacement.h"
#include "editor/ui/D_Generator.h"
#include "editor/ui/EditTools.h"
#include "exchange/ui/D_Cif.h"
#include "platform/ui/QtDebugWindow.h"
#include "process/ui/D_Process2d.h"
#include "process/ui/D_Process3d.h"
#include "sim/ui/D_Parametric.h"
#include "sim/ui/D_ViewMos.h"
#include "synth/ui/D_Compiler.h"
#include "synth/ui/D_Verilog.h"
#include "tools/Ibis.h"
#include "verify/NodeAnalysis.h"
#include "tools/ui/D_Fem.h"
#include "tools/ui/D_Ibis.h"
#include "tools/ui/D_LC.h"
#include "tools/ui/D_Properties.h"
#include "workbench/ui/SimulationWindows.h"
#include "workbench/CircuitCommands.h"
#include "workbench/VerifyCommands.h"
#include "workbench/ui/Frame.h"
#include "workbench/ui/NavigatorWindows.h"
#include "workbench/ui/CompareWindow.h"

namespace quill {

// The dock is owned by this struct and parented to the frame; the form lives inside the dock.
PaletteWindow::PaletteWindow(EditorModel& m, Tmdiframe& frame)
    : model(m), dock(QStringLiteral("Palette"), &frame), form(m.palette(), m.context().db.layers, &dock) {
  dock.setObjectName(QStringLiteral("DockPalette"));
  dock.setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dock.setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  // Without this flag the form, created as a top-level form, would keep its window frame inside
  // the dock.
  form.setWindowFlags(Qt::Widget);  // a part of the dock, not a window of its own
  dock.setWidget(&form);
  frame.addDockWidget(Qt::RightDockWidgetArea, &dock);
  // The palette host is given the model's palette here and loses it again in the destructor, so
  // the two stay in step with this window's lifetime.
  model.paletteHost().setPalette(&model.palette());
}

PaletteWindow::~PaletteWindow() { model.paletteHost().setPalette(nullptr); }

LabelWindows::LabelWindows(EditorModel& m, Tmdiframe& frame)
    : model(m),
      form(&frame),
      host(m.view(), form),
      place(m.context().db, m.context().tech, m.context().services.status, host) {
  FramePaletteHost& palette = model.paletteHost();
  // The property code is read from the host each time a label is placed, not copied now, so the
  // palette's latest choice applies.
  place.propertyCode = [&palette] { return palette.textProperty; };
  // After a placement the chosen text property is reset to 0 and the palette's property buttons
  // pop up, so the next label starts without a property.
  place.onPlaced = [this] {
    model.paletteHost().textProperty = 0;
    model.palette().ReleasePropertyButtons();
  };
  FrameController& f = model.frame();
  // Mode kModeText sends its mouse events to place, which lives in this struct; the destructor
  // registers nullptr again.
  f.registerHandler(kModeText, &place);
  f.layoutReplaced = [this] { place.newLayout(); };
  // Returns false, leaving the mode untouched, when place finds no label to edit at p; only a
  // successful edit drops the frame out of its mode.
  f.editLabelAt = [this](LambdaPoint p) {
    if (!place.editLabelAt(p)) return false;
    model.frame().modeNone();
    return true;
  };
}

// Each hook set in the constructor captures this or place, so all three are cleared before the
// members go.
LabelWindows::~LabelWindows() {
  FrameController& f = model.frame();
  f.registerHandler(kModeText, nullptr);
  f.layoutReplaced = nullptr;
  f.editLabelAt = nullptr;
}

ExtractionWindows::ExtractionWindows(EditorModel& m, Tmdiframe& frame)
    : model(m),
      panel(m.context().db, m.context().tech, m.extractionOptions(), m.circuit(), m.context().services),
      form(panel, &frame) {
  CircuitCommands& c = model.circuitCommands();
  // The extraction options window is shown and brought to the front each time the circuit commands
  // ask for the options.
  c.showOptions = [this] {
    form.show();
    form.raise();
  };
  // The panel writes SPICE through the model's circuit commands; the returned value of
  // spiceNetlist is passed back unchanged.
  panel.writeSpice = [&c](const std::string& path) { return c.spiceNetlist(path); };
}

// Both callbacks capture members of this struct or the commands, so both are reset to nullptr
// here.
ExtractionWindows::~ExtractionWindows() {
  model.circuitCommands().showOptions = nullptr;
  panel.writeSpice = nullptr;
}

namespace {

void about(EditorModel& m, Tmdiframe& frame) {
  m.frame().registerCommand(Command::About, [&frame] {
    QMessageBox::about(&frame, QStringLiteral("About Quillmere3"),
                       QStringLiteral("Quillmere 3.0c\nLayout editor and simulator for teaching CMOS design."));
  });
}

// The rules window is added empty; the command only asks the frame to show the rules.
void designRules(EditorModel& m, Tmdiframe& frame) {
  m.add<RulesWindow>();
  m.frame().registerCommand(Command::DesignRules, [&frame] { frame.showDesignRules(); });
}

void debugWindow(EditorModel& m, Tmdiframe& frame) {
  // the log from now on gets every status text too; the window opens with
  // all of it, below the menu bar at the right of the main window
  DebugLog& log = m.context().services.debug;
  m.frame().registerCommand(Command::Debug, [&log, &frame] {
    // Seeding happens only on an empty log, so a log that already has lines is not given the
    // status texts a second time.
    if (log.lines().empty())  // the window opens on where the program stands
      for (int panel : {StatusMessage::Main, StatusMessage::Info})
        if (!frame.status().text(panel).empty()) log.addLine(frame.status().text(panel));
    // From here on the frame copies status texts into the log as well.
    frame.logStatus(&log);
    log.showWithCaption("Debug");
    // Only a Qt debug window is placed; any other kind of log is just shown with its caption.
    if (auto* debug = dynamic_cast<QtDebugWindow*>(&log)) {
      QWidget* w = debug->window();
      const QRect g = frame.frameGeometry();
      // over the drawing area's lower left, clear of the menus and the palette
      w->move(g.left() + 20, g.bottom() - w->height() - 60);
      w->show();
      w->raise();
    }
  });
}

void labels(EditorModel& m, Tmdiframe& frame) { m.add<LabelWindows>(m, frame); }

void extraction(EditorModel& m, Tmdiframe& frame) { m.add<ExtractionWindows>(m, frame); }

void simulation(EditorModel& m, Tmdiframe& frame) {
  // The simulation takes the model's controller, view and current circuit, with the frame as
  // parent and the short-gate view for extraction warnings.
  FrameSimulation& s =
      m.add<FrameSimulation>(m.frame(), m.view(), m.currentCircuit(), &frame, &m.shortGateView());
  s.hidePalette = [&frame] { frame.hidePalette(); };
  s.showPalette = [&frame] { frame.showPalette(); };
  // Repainting the drawing area shows what the layout simulation drew into its surface.
  s.layoutDrawn = [&frame] { frame.PaintLayout->update(); };
  // the model menu ticks the model in force
  const std::pair<Command, MosModelLevel> models[] = {{Command::ModelLevel1, MosModelLevel::Level1},
                                                      {Command::ModelLevel3, MosModelLevel::Level3},
                                                      {Command::ModelBsim4, MosModelLevel::Bsim4}};
  for (const auto& [c, level] : models) {
    // Before C++20 a lambda cannot capture a structured binding, so level is copied into l, and
    // the lambda keeps that copy.
    const MosModelLevel l = level;
    // The check reads the options on each query, so the tick also follows a model changed
    // elsewhere, as by the MOS viewer or the Verilog window.
    m.frame().registerChecked(c, [&s, l] { return s.options().model == l; });
  }
}

void generatorWindow(EditorModel& m, Tmdiframe& frame) {
  struct GeneratorWindow {
    // g is a reference into the model's generator commands; form is built on it and the model's
    // generator settings.
    GeneratorWindow(EditorModel& model, Tmdiframe& frame)
        : g(model.generators()), form(model.generatorSettings(), model.context(), g, &frame) {
      g.openWindow = [this](GeneratorPage page) { form.showOn(page); };
      Palette& palette = model.palette();
      g.releasePaletteButtons = [&palette] { palette.ReleaseToolButtons(); };
      // The path generator gets a copy of the same function, so both release the palette's tool
      // buttons.
      g.path().releasePaletteButtons = g.releasePaletteButtons;
      // D and U: the palette shows the level the path goes on with
      g.path().selectLayer = [&palette](int layer) { palette.SetLayer(layer, false); };
      form.loadIbis = [this] { return ibis.choosePins(); };
    }
    // Every hook set above captures this or the palette, so all four are reset to nullptr.
    ~GeneratorWindow() {
      g.openWindow = nullptr;
      g.releasePaletteButtons = nullptr;
      g.path().releasePaletteButtons = nullptr;
      g.path().selectLayer = nullptr;
    }
    GeneratorCommands& g;
    TFormGenerator form;
    // ibis is declared after form because it takes &form as its parent, and members are built in
    // declaration order.
    TFormIbis ibis{&form};
  };
  m.add<GeneratorWindow>(m, frame);
}

void editTools(EditorModel& m, Tmdiframe& frame) {
  EditToolWindows& t = m.add<EditToolWindows>(m.frame(), m.view(), &frame);
  Palette& palette = m.palette();
  // When the RLC tool is released, the palette's tool buttons are released too.
  t.commands().rlc.released = [&palette] { palette.ReleaseToolButtons(); };
}

// File/Convert Into .../CIF layout file, File/Import CIF and File/Open of a
// CIF file: the CIF window on its output or input page
void cifWindow(EditorModel& m, Tmdiframe& frame) {
  struct CifWindow {
    CifWindow(EditorModel& model, Tmdiframe& frame) : f(model.frame()), form(model.context(), &frame) {
      // Any layout the CIF window reads is followed by a View All, so the new layout fills the
      // view.
      form.layoutChanged = [this] { f.execute(Command::ViewAll); };
      f.registerCommand(Command::ConvertCif, [this] { form.showOn(TFormCif::Page::Output); });
      f.registerCommand(Command::ImportCif, [this] {
        // Import stops at once if the user declines to save or cancels the save question.
        if (!f.askToSave()) return;
        auto path = f.context().services.dialogs.openFileName("Import CIF", "CIF files (*.cif *.CIF *.Cif);;All files (*)");
        // A cancelled dialog gives no path and an empty path is ignored; only a real path reaches
        // openCifFile.
        if (path && !path->empty()) f.openCifFile(*path);
      });
      // Opening a CIF file from elsewhere in the frame lands on the window's input page with that
      // path.
      f.openCif = [this](const std::string& path) { form.showOn(TFormCif::Page::Input, path); };
    }
    ~CifWindow() {
      f.registerCommand(Command::ConvertCif, nullptr);
      f.registerCommand(Command::ImportCif, nullptr);
      f.openCif = nullptr;
    }
    FrameController& f;
    TFormCif form;
  };
  m.add<CifWindow>(m, frame);
}

// The cross-section (state 33's line, the pop-up's point, Analysis/Generate
// 2D structure) and the 3D process steps (Simulate/Process steps in 3D, sbFactory).
struct ProcessWindows : StateHandler {
  ProcessWindows(EditorModel& m, Tmdiframe& frame)
      : model(m), form2d(m.context(), host(m, frame), &frame), form3d(m.context(), host(m, frame), &frame) {
    FrameController& f = model.frame();
    f.registerHandler(kModeCrossSection, this);
    // A pop-up cross-section is a single point, given as both ends of the line.
    f.popupActions[PopupItem::CrossSection] = [this](LambdaPoint p) { section(p, p, false); };
    f.registerCommand(Command::Generate2D, [this] {
      LayoutDatabase& db = model.context().db;
      db.computeBoundingBox();
      const Rect& bb = db.boundingBox();
      // The sum is formed in 64 bits so that two large 32-bit coordinates cannot overflow.
      // Example: y1 = -100 and y2 = 300 give y = 100, and the line runs from x1 to x1 + 50 at that
      // height.
      const auto y = static_cast<std::int32_t>((std::int64_t{bb.y1} + bb.y2) / 2);
      section({bb.x1, y}, {bb.x1 + 50, y}, true);
    });
    f.registerCommand(Command::Process3D, [this] { form3d.Open(); });
  }
  ~ProcessWindows() override {
    FrameController& f = model.frame();
    f.registerHandler(kModeCrossSection, nullptr);
    f.popupActions.erase(PopupItem::CrossSection);
    f.registerCommand(Command::Generate2D, nullptr);
    f.registerCommand(Command::Process3D, nullptr);
  }
  // The line dragged in cross-section mode, from a to b, opens the cross-section view, not the
  // structure page.
  void release(FrameController&, LambdaPoint a, LambdaPoint b) override { section(a, b, false); }
  void section(LambdaPoint a, LambdaPoint b, bool structurePage) {
    form2d.ShowCrossSection(a.x, a.y, b.x, b.y, structurePage);
    // After a cross-section the frame goes back to box mode, and the view is redrawn.
    model.frame().boxMode();
    model.view().Redraw();
  }
  static ProcessHost host(EditorModel& m, Tmdiframe& frame) {
    ProcessHost h;
    h.hidePalette = [&frame] { frame.hidePalette(); };
    h.showPalette = [&frame] { frame.showPalette(); };
    LayoutView& v = m.view();
    h.background = [&v] { return v.backgroundColour(); };
    h.monochrome = [&v] { return v.monochrome(); };
    h.region = [&v] { return v.viewWindow(); };
    LayoutDatabase& db = m.context().db;
    ExtractedCircuit& c = m.circuit();
    // The shared vector outlives this function inside the lambda, so the pointer it hands out
    // stays valid after later calls; each call rebuilds it from the circuit's nodes.
    auto names = std::make_shared<std::vector<std::string>>();
    h.nodeNames = [&db, &c, names]() -> const std::vector<std::string>* {
      // Until the layout has been extracted there are no node names, and the caller gets nullptr.
      if (!db.extracted) return nullptr;
      names->clear();
      for (const auto& n : c.nodes) names->push_back(n.name);
      return names.get();
    };
    return h;
  }
  EditorModel& model;
  TFormProcess2d form2d;
  TFormProcess3d form3d;
};

void processViews(EditorModel& m, Tmdiframe& frame) { m.add<ProcessWindows>(m, frame); }

// Compile/Compile one Line: the cell compiler window; its rails show on the
// routing grid
void cellCompiler(EditorModel& m, Tmdiframe& frame) {
  struct CompilerWindow {
    CompilerWindow(EditorModel& model, Tmdiframe& frame) : f(model.frame()), form(model.context(), &frame) {
      LayoutView& view = model.view();
      // Output from the compiler is followed by a View All.
      form.layoutChanged = [this] { f.execute(Command::ViewAll); };
      // The grid and spacing values go straight to the view's routing rails.
      form.railsChanged = [&view](std::int32_t g, std::int32_t s) { view.setRoutingRails(g, s); };
      form.openHelp = [this](const std::string& page) {
        f.help(page);
        // Help is always reported as opened.
        return true;
      };
      f.registerCommand(Command::CompileLine, [this] { form.Open(); });
    }
    ~CompilerWindow() { f.registerCommand(Command::CompileLine, nullptr); }
    FrameController& f;
    TFormCompiler form;
  };
  m.add<CompilerWindow>(m, frame);
}

// Compile/Compile Verilog File: the file dialog, then the netlist compiler
// window on that file
void verilogCompiler(EditorModel& m, Tmdiframe& frame) {
  struct VerilogWindow {
    VerilogWindow(EditorModel& model, Tmdiframe& frame) : f(model.frame()), form(model.context(), &frame) {
      LayoutView& view = model.view();
      form.layoutChanged = [this] { f.execute(Command::ViewAll); };
      // The form reads the grid state from the view rather than keeping its own.
      form.gridShown = [&view] { return view.routingGridOn(); };
      // The grid is toggled through the frame's command, and the lambda then returns the state
      // that results.
      form.toggleGrid = [this, &view] {
        f.execute(Command::RoutingGrid);
        return view.routingGridOn();
      };
      form.openHelp = [this](const std::string& page) {
        f.help(page);
        return true;
      };
      CurrentCircuit& circuit = model.currentCircuit();
      // Each flag acts on its own: level1 forces the Level 1 model and fast sets cleaning mode 3.
      // A false flag leaves that option as it was.
      form.largeNetlist = [&circuit](bool level1, bool fast) {
        if (level1) circuit.options.model = MosModelLevel::Level1;
        if (fast) circuit.options.cleaningMode = 3;
      };
      // the pin names for the fixed I/Os: the IBIS import window, modal, on
      // the netlist's own IBIS file (or default.ibs)
      form.loadIbis = [this](std::vector<std::string>& pins, std::string& file) {
        pins = ibis.choosePins(netlist);
        file = ibis.fileName();
        // Succeeds only when at least one pin was chosen.
        return ibis.pinCount() > 0;
      };
      f.registerCommand(Command::CompileVerilog, [this] {
        const auto path =
            f.context().services.dialogs.openFileName("Compile Verilog File", "Verilog (*.v *.V);;All files (*)");
        // A cancelled dialog leaves netlist at the file chosen before.
        if (!path) return;
        // netlist is stored before the form opens, so a later IBIS load looks beside this file.
        netlist = *path;
        form.Open(*path);
      });
    }
    ~VerilogWindow() { f.registerCommand(Command::CompileVerilog, nullptr); }
    FrameController& f;
    TFormVerilog form;
    std::string netlist;  // the file last chosen, whose IBIS file Load looks for
    TFormIbis ibis{&form};
  };
  m.add<VerilogWindow>(m, frame);
}

// Analysis/Interconnect analysis with FEM, Analysis/Resonant frequency and
// File/Properties
void auxiliaryTools(EditorModel& m, Tmdiframe& frame) {
  struct ToolWindows {
    ToolWindows(EditorModel& model, Tmdiframe& frame)
        : f(model.frame()), fem(model.context(), &frame), lc(&frame), properties(model.context(), &frame) {
      f.registerCommand(Command::Fem, [this] { fem.Open(); });
      f.registerCommand(Command::Resonant, [this] { lc.Open(); });
      VerifyCommands& verify = model.verify();
      CurrentCircuit& circuit = model.currentCircuit();
      ExtractionView* shortGate = &model.shortGateView();
      // The inputs are collected afresh on each call from the last verification result and the
      // current circuit.
      properties.inputs = [&verify, &circuit] {
        PropertiesInputs in;
        in.maxXsUsed = verify.lastResult().maxXsUsed;
        in.maxYsUsed = verify.lastResult().maxYsUsed;
        in.extracted = circuit.valid();
        in.nmos = circuit.circuit().deviceCount(Polarity::N);
        in.pmos = circuit.circuit().deviceCount(Polarity::P);
        in.nodes = circuit.circuit().highestNode();
        return in;
      };
      properties.extract = [this, &circuit, shortGate] {
        // The long operation spans the extraction only; the frame is redrawn while op is still
        // alive, since both are in the same scope.
        FrameController::LongOperation op(f);
        circuit.ensureExtracted(shortGate);
        f.redraw();
      };
      properties.showRules = [&frame] { frame.showDesignRules(); };
      properties.routingPitchChanged = [this] { f.redraw(); };
      f.registerCommand(Command::Properties, [this] { properties.Open(); });
    }
    ~ToolWindows() {
      // All three commands capture this, so each is unregistered.
      for (Command c : {Command::Fem, Command::Resonant, Command::Properties}) f.registerCommand(c, nullptr);
    }
    FrameController& f;
    TFormFem fem;
    TFormLC lc;
    TFormProperties properties;
  };
  m.add<ToolWindows>(m, frame);
}

// Simulate/MOS characteristics (state 21: moving names the device under the
// cursor, a press opens the viewer on it), the pop-up's "MOS properties", and
// the viewer's small form beside the simulation on the layout.
struct MosViewerWindow : StateHandler {
  MosViewerWindow(EditorModel& m, Tmdiframe& frame)
      : model(m), main(frame), form(m.context(), &frame), simulation(m.find<FrameSimulation>()) {
    FrameController& f = model.frame();
    f.registerHandler(kModeViewMos, this);
    f.registerCommand(Command::MosCharacteristics, [this] {
      // The circuit is extracted before the mode starts, so hovering can name devices at once.
      extract();
      model.frame().setMode(kModeViewMos);
    });
    f.popupActions[PopupItem::MosProperties] = [this](LambdaPoint p) { open(p); };
    form.closed = [this] {
      // Boxes are only reset and redrawn when a device was actually highlighted.
      if (highlighted) {
        clearHighlighting(model.context().db);
        highlighted = false;
        model.view().Redraw();
      }
      main.showPalette();
      model.frame().boxMode();
    };
    // a device chosen in the size list stands out: every other box dimmed
    form.highlightDevice = [this](Polarity p, int i) {
      LayoutDatabase& db = model.context().db;
      const auto& t = model.circuit().table(p);
      // Index 0 and indices past the table are ignored, so a table's usable devices start at 1.
      if (i <= 0 || static_cast<std::size_t>(i) >= t.size()) return;
      clearHighlighting(db);
      const int gate = t[static_cast<std::size_t>(i)].gateBox;
      for (int k = 1; k <= db.boxCount(); ++k)
        if (k != gate && db.box(k).state != 0) db.box(k).state = 2;
      highlighted = true;
      model.view().Redraw();
    };
    form.modelChanged = [this](MosModelLevel l) { model.currentCircuit().options.model = l; };
    if (simulation) {
      LayoutSimulation& layout = simulation->onLayout();
      SimulationEngine& engine = simulation->engine();
      f.registerCommand(Command::SimOnLayout, [this, &layout] {
        // The small form opens only on a successful extraction, but the layout run starts in
        // either case.
        const ExtractResult r = extract();
        if (r.ok()) {
          form.viewer().models.level = model.currentCircuit().options.model;
          form.OpenSmall(&model.circuit());
          // beside the layout it animates: the main window's lower right
          const QRect g = main.frameGeometry();
          // The max calls keep the form inside the frame's left and top edges. Example: left 0,
          // right 1000 and a 300-pixel form give x = 680.
          form.move(std::max(g.left(), g.right() - form.width() - 20), std::max(g.top(), g.bottom() - form.height() - 40));
        }
        layout.run();
      });
      // the selected device follows its nodes' voltages while the run animates the layout
      layout.coloursDrawn = [this, &engine] {
        const MosViewer& v = form.viewer();
        // Nothing is shown while the form is hidden or no device is selected, and a device past
        // the table's end is skipped.
        if (!form.isVisible() || v.device <= 0) return;
        const ExtractedCircuit& c = model.circuit();
        const auto& t = c.table(v.polarity);
        if (static_cast<std::size_t>(v.device) >= t.size()) return;
        const MosDevice& d = t[static_cast<std::size_t>(v.device)];
        const int n = static_cast<int>(engine.state().size());
        // Nodes outside the engine's state, as before a run has filled it, read as 0 V.
        auto volts = [&engine, n](int node) { return node >= 0 && node < n ? engine.voltage(node) : 0.0; };
        // Devices without a floating gate pass a charge of -1.
        const int charge =
            d.floatingGateBox > 0 ? engine.models.charge(model.context().db, d.floatingGateBox) : -1;
        form.showRunPoint(form.viewer().runOperatingPoint(volts(d.nodeA), volts(d.gate), volts(d.nodeB),
                                                          volts(d.bulk), charge));
      };
      form.viewIdsOnLayout = [&layout](bool on) { layout.viewIds = on; };
      form.layoutRunning = [&engine] { return engine.running(); };
      form.startLayoutRun = [this, &engine, &layout] {
        // A running engine is handed to pause() only while it is paused; a stopped one starts a
        // new layout run.
        if (engine.running()) {
          if (engine.isPaused()) engine.pause();
        } else {
          layout.run();
        }
      };
      form.pauseLayoutRun = [&engine] {
        if (engine.running()) engine.pause();
      };
      form.stopLayoutRun = [this, &engine] {
        engine.stop();
        // A stop also asks the status bar to stop, besides stopping the engine.
        model.frame().status().requestStop();
      };
    }
  }
  ~MosViewerWindow() override {
    FrameController& f = model.frame();
    f.registerHandler(kModeViewMos, nullptr);
    f.registerCommand(Command::MosCharacteristics, nullptr);
    f.popupActions.erase(PopupItem::MosProperties);
    if (simulation) {
      LayoutSimulation& layout = simulation->onLayout();
      // The command captured this, so it is replaced by a plain run of the layout simulation,
      // which keeps Simulate on layout working without the viewer.
      f.registerCommand(Command::SimOnLayout, [&layout] { layout.run(); });
      layout.coloursDrawn = nullptr;
      layout.viewIds = false;
    }
  }
  ExtractResult extract() {
    // The controller is marked busy for as long as the extraction takes.
    FrameController::LongOperation op(model.frame());
    return model.currentCircuit().ensureExtracted();
  }
  // the device under a point of the extracted layout
  std::optional<DeviceRef> deviceAt(LambdaPoint p) {
    // Without a valid extraction no device is looked up.
    if (!model.currentCircuit().valid()) return std::nullopt;
    return pickNode(model.context().db, model.circuit(), p.x, p.y, 0).device;
  }
  void hover(FrameController& f, LambdaPoint p) override {
    const auto d = deviceAt(p);
    if (!d) return;
    // d comes from the extracted circuit, so its index is used on the table of its polarity
    // without a range check.
    const MosDevice& dev = model.circuit().table(d->polarity)[static_cast<std::size_t>(d->index)];
    f.status().write(StatusMessage::Main, mosHoverText(d->polarity, dev, model.context().tech.lambda));
  }
  bool press(FrameController&, LambdaPoint p) override {
    open(p);
    return true;
  }
  // On a failed extraction the viewer still opens, with no circuit, on N device 0; the palette is
  // hidden in every case.
  void open(LambdaPoint p) {
    const ExtractResult r = extract();
    const auto d = r.ok() ? deviceAt(p) : std::nullopt;
    form.viewer().models.level = model.currentCircuit().options.model;
    main.hidePalette();
    form.Open(r.ok() ? &model.circuit() : nullptr, d ? d->polarity : Polarity::N, d ? d->index : 0);
  }
  EditorModel& model;
  Tmdiframe& main;
  TFormViewMos form;
  FrameSimulation* simulation;
  bool highlighted = false;
};

void mosViewer(EditorModel& m, Tmdiframe& frame) { m.add<MosViewerWindow>(m, frame); }


// Analysis/Parametric Analysis (state 39: a line dragged or a click in the
// layout): the modal analysis window on the node under that place.
struct ParametricWindow : StateHandler {
  // The form takes the model's current circuit, and the frame as parent.
  ParametricWindow(EditorModel& m, Tmdiframe& frame)
      : model(m), main(frame), form(m.context(), m.currentCircuit(), &frame) {
    model.frame().registerHandler(kModeParametric, this);
    LayoutView& v = model.view();
    // Scale, colour mode and palette are read through callbacks, so the form always sees the
    // view's current state.
    form.pixelsPerLambda = [&v] { return v.scale(); };
    form.monochrome = [&v] { return v.monochrome(); };
    form.showPalette = [&frame] { frame.showPalette(); };
  }
  ~ParametricWindow() override { model.frame().registerHandler(kModeParametric, nullptr); }
  void release(FrameController& f, LambdaPoint a, LambdaPoint b) override {
    {
      FrameController::LongOperation op(f);
      form.UpdateOptions(a.x, a.y, b.x, b.y);
    }
    f.boxMode();
    model.view().Redraw();
    // The palette is hidden here; the form brings it back through showPalette.
    main.hidePalette();
    // shown once the mouse handler has returned
    QTimer::singleShot(0, &form, [this] { form.exec(); });
  }
  EditorModel& model;
  Tmdiframe& main;
  TFormParametric form;
};

void parametricAnalysis(EditorModel& m, Tmdiframe& frame) { m.add<ParametricWindow>(m, frame); }

}  // namespace

const std::vector<WindowFeature>& windowFeatures() {
  // The list is built once, on the first call. Its order is the creation order, so a feature that
  // looks up another, as the MOS viewer does the simulation, must come after it.
  static const std::vector<WindowFeature> list = {
      {"about", about},
      {"design rules", designRules},
      {"debug", debugWindow},
      {"labels", labels},
      {"extraction", extraction},
      {"simulation", simulation},
      {"generator window", generatorWindow},
      {"edit tools", editTools},
      {"cif", cifWindow},
      {"process views", processViews},
      {"cell compiler", cellCompiler},
      {"verilog compiler", verilogCompiler},
      {"mos viewer", mosViewer},
      {"auxiliary tools", auxiliaryTools},
      {"parametric analysis", parametricAnalysis},
      {"navigator", navigatorWindows},
      {"compare with netlist", compareWindow},
  };
  return list;
}

}  // namespace quill
