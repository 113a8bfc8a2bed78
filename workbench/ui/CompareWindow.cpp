#include "workbench/ui/CompareWindow.h"

#include "verify/ui/D_Compare.h"
#include "workbench/EditorModel.h"
#include "workbench/ui/Frame.h"

namespace quill {

namespace {

struct CompareWindow {
  CompareWindow(EditorModel& m, Tmdiframe& frame)
      : model(m), f(m.frame()), form(m.context(), m.currentCircuit(), &frame) {
    form.extract = [this] {
      ExtractResult r;
      {
        FrameController::LongOperation op(f);
        r = model.currentCircuit().ensureExtracted(&model.shortGateView());
      }
      f.redraw();
      return r;
    };
    form.redraw = [this] { f.redraw(); };
    f.registerCommand(Command::CompareNetlist, [this] {
      const auto path = f.context().services.dialogs.openFileName(
          "Compare with netlist", "SPICE netlists (*.cir *.sp *.spice *.net);;All files (*)");
      if (!path || path->empty()) return;
      form.Open(*path);
    });
  }
  ~CompareWindow() { f.registerCommand(Command::CompareNetlist, nullptr); }
  EditorModel& model;
  FrameController& f;
  TFormCompare form;
};

}  // namespace

void compareWindow(EditorModel& m, Tmdiframe& frame) { m.add<CompareWindow>(m, frame); }

}  // namespace quill
