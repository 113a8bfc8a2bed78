#include "workbench/ui/WindowFeatures.h"

#include <QMessageBox>

#include "editor/GeneratorPlacement.h"
#include "editor/ui/D_Generator.h"
#include "editor/ui/EditTools.h"
#include "exchange/ui/D_Cif.h"
#include "platform/ui/QtDebugWindow.h"
#include "sim/ui/D_simul.h"
#include "workbench/CircuitCommands.h"
#include "workbench/ui/Frame.h"

namespace quill {

PaletteWindow::PaletteWindow(EditorModel& m, Tmdiframe& frame)
    : model(m), dock(QStringLiteral("Palette"), &frame), form(m.palette(), m.context().db.layers, &dock) {
  dock.setObjectName(QStringLiteral("DockPalette"));
  dock.setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dock.setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  dock.setWidget(&form);
  frame.addDockWidget(Qt::RightDockWidgetArea, &dock);
  model.paletteHost().setPalette(&model.palette());
}

PaletteWindow::~PaletteWindow() { model.paletteHost().setPalette(nullptr); }

LabelWindows::LabelWindows(EditorModel& m, Tmdiframe& frame)
    : model(m),
      form(&frame),
      host(m.view(), form),
      place(m.context().db, m.context().tech, m.context().services.status, host) {
  FramePaletteHost& palette = model.paletteHost();
  place.propertyCode = [&palette] { return palette.textProperty; };
  place.onPlaced = [this] {
    model.paletteHost().textProperty = 0;
    model.palette().ReleasePropertyButtons();
  };
  FrameController& f = model.frame();
  f.registerHandler(kModeText, &place);
  f.layoutReplaced = [this] { place.newLayout(); };
  f.editLabelAt = [this](LambdaPoint p) {
    if (!place.editLabelAt(p)) return false;
    model.frame().modeNone();
    return true;
  };
}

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
  c.showOptions = [this] {
    form.show();
    form.raise();
  };
  panel.writeSpice = [&c](const std::string& path) { return c.spiceNetlist(path); };
}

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

void designRules(EditorModel& m, Tmdiframe& frame) {
  m.add<RulesWindow>();
  m.frame().registerCommand(Command::DesignRules, [&frame] { frame.showDesignRules(); });
}

void debugWindow(EditorModel& m, Tmdiframe&) {
  if (auto* debug = dynamic_cast<QtDebugWindow*>(&m.context().services.debug))
    m.frame().registerCommand(Command::Debug, [debug] {
      debug->window()->show();
      debug->window()->raise();
    });
}

void labels(EditorModel& m, Tmdiframe& frame) { m.add<LabelWindows>(m, frame); }

void extraction(EditorModel& m, Tmdiframe& frame) { m.add<ExtractionWindows>(m, frame); }

void simulation(EditorModel& m, Tmdiframe& frame) {
  FrameSimulation& s =
      m.add<FrameSimulation>(m.frame(), m.view(), m.extractionOptions(), m.circuit(), &frame, &m.shortGateView());
  s.hidePalette = [&frame] { frame.hidePalette(); };
  s.showPalette = [&frame] { frame.showPalette(); };
  s.layoutDrawn = [&frame] { frame.PaintLayout->update(); };
}

void generatorWindow(EditorModel& m, Tmdiframe& frame) {
  struct GeneratorWindow {
    GeneratorWindow(EditorModel& model, Tmdiframe& frame)
        : g(model.generators()), form(model.generatorSettings(), model.context(), g, &frame) {
      g.openWindow = [this](GeneratorPage page) { form.showOn(page); };
      Palette& palette = model.palette();
      g.releasePaletteButtons = [&palette] { palette.ReleaseToolButtons(); };
    }
    ~GeneratorWindow() {
      g.openWindow = nullptr;
      g.releasePaletteButtons = nullptr;
    }
    GeneratorCommands& g;
    TFormGenerator form;
  };
  m.add<GeneratorWindow>(m, frame);
}

void editTools(EditorModel& m, Tmdiframe& frame) {
  EditToolWindows& t = m.add<EditToolWindows>(m.frame(), m.view(), &frame);
  Palette& palette = m.palette();
  t.commands().rlc.released = [&palette] { palette.ReleaseToolButtons(); };
}

// File/Convert Into .../CIF layout file, File/Import CIF and File/Open of a
// CIF file: the CIF window on its output or input page
void cifWindow(EditorModel& m, Tmdiframe& frame) {
  struct CifWindow {
    CifWindow(EditorModel& model, Tmdiframe& frame) : f(model.frame()), form(model.context(), &frame) {
      form.layoutChanged = [this] { f.execute(Command::ViewAll); };
      f.registerCommand(Command::ConvertCif, [this] { form.showOn(TFormCif::Page::Output); });
      f.registerCommand(Command::ImportCif, [this] {
        if (!f.askToSave()) return;
        auto path = f.context().services.dialogs.openFileName("Import CIF", "CIF files (*.cif *.CIF *.Cif);;All files (*)");
        if (path && !path->empty()) f.openCifFile(*path);
      });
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

}  // namespace

const std::vector<WindowFeature>& windowFeatures() {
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
  };
  return list;
}

}  // namespace quill
