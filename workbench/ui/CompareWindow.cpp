/*
 * Attaches a netlist comparison window to the editor. It registers the CompareNetlist command,
 * which asks for a SPICE netlist file and opens it in the compare form. The form's extract and
 * redraw callbacks lead back to the current circuit and the frame controller, with extraction run
 * inside a long-operation scope. The window is placed once, on its first open, and the destructor
 * unregisters the command.
 */
#include "workbench/ui/CompareWindow.h"

#include <QScreen>
#include <algorithm>

#include "verify/ui/D_Compare.h"
#include "workbench/EditorModel.h"
#include "workbench/ui/Frame.h"

namespace quill {

namespace {

struct CompareWindow {
  CompareWindow(EditorModel& m, Tmdiframe& frame)
      : model(m), main(frame), f(m.frame()), form(m.context(), m.currentCircuit(), &frame) {
    form.extract = [this] {
      ExtractResult r;
      {
        // The inner scope ends the long operation before the redraw, so the redraw runs outside
        // it.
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
      // A cancelled dialog or an empty path does nothing, and the window is not placed.
      if (!path || path->empty()) return;
      if (!placed) place();
      form.Open(*path);
    });
  }
  // beside the main window where the screen has room, else at its right
  // edge over the palette, so the lit boxes stay in sight
  void place() {
    placed = true;
    const QRect g = main.frameGeometry();
    const QScreen* screen = main.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const int w = form.width();
    // Example: a right edge of 1000, a form width of 400 and room up to 1920 give 1408 ≤ 1920, so
    // the form goes to x = 1008. With room only up to 1300, it goes to max(left, 590), 70 pixels
    // below the top.
    if (room.isValid() && g.right() + 8 + w <= room.right()) form.move(g.right() + 8, g.top());
    else form.move(std::max(g.left(), g.right() - w - 10), g.top() + 70);
  }
  // Registering nullptr removes the command, so it can no longer call into this destroyed object.
  ~CompareWindow() { f.registerCommand(Command::CompareNetlist, nullptr); }
  EditorModel& model;
  Tmdiframe& main;
  FrameController& f;
  TFormCompare form;
  bool placed = false;
};

}  // namespace

void compareWindow(EditorModel& m, Tmdiframe& frame) { m.add<CompareWindow>(m, frame); }

}  // namespace quill
