/*
 * Binds node and interconnect analysis to the editor. NavigatorWindows registers four click
 * states, six commands and two pop-up actions with the frame controller, and wires the Navigator's
 * callbacks back to the view and the controller. Clicks in those states reach its methods through
 * Press adapters; these extract the circuit when needed, query it and show the result in the
 * Navigator or the status line. The model owns the object, and its destructor removes every
 * registration so the controller never calls into it once it is gone.
 */
#include "workbench/ui/NavigatorWindows.h"

#include <QPushButton>

#include "editor/View.h"
#include "verify/NodeAnalysis.h"
#include "verify/ui/D_Interco.h"
#include "verify/ui/D_Navigator.h"
#include "workbench/CircuitCommands.h"
#include "workbench/EditorModel.h"
#include "workbench/ui/Frame.h"
#include "workbench/ui/WindowFeatures.h"

namespace quill {

namespace {

constexpr Colour kWhite = 0xFFFFFF, kYellow = 0x00FFFF, kRed = 0x0000FF;

struct NavigatorWindows {
  // one operation per state, each handing its press to the navigator
  struct Press : StateHandler {
    // Adapts one member function to a state handler, so four states share one handler type.
    Press(NavigatorWindows& n, void (NavigatorWindows::*f)(LambdaPoint)) : nav(n), fn(f) {}
    bool press(FrameController&, LambdaPoint p) override {
      (nav.*fn)(p);
      // Always reports the press as handled.
      return true;
    }
    NavigatorWindows& nav;
    void (NavigatorWindows::*fn)(LambdaPoint);
  };

  NavigatorWindows(EditorModel& m, Tmdiframe& frame)
      : model(m),
        main(frame),
        ctx(m.context()),
        f(m.frame()),
        navigator(m.context(), m.currentCircuit(), &frame),
        interco(m.context(), &frame),
        interconnect(*this, &NavigatorWindows::searchInterconnectAt),
        node(*this, &NavigatorWindows::viewNodeAt),
        crosstalk(*this, &NavigatorWindows::queryCrosstalkAt),
        delay(*this, &NavigatorWindows::queryDelayAt) {
    navigator.redraw = [this] { f.redraw(); };
    navigator.locate = [this](const Rect& v, const Rect& marker) { locate(v, marker); };
    navigator.escape = [this] { f.escape(); };
    navigator.extract = [this] { return extract(); };
    // the extraction options window, then its Extract (which writes the netlist)
    navigator.showSpice = [this] {
      // Does nothing when no extraction window feature exists.
      ExtractionWindows* e = model.find<ExtractionWindows>();
      if (!e) return;
      e->form.show();
      e->form.raise();
      e->form.btnExtract()->click();
    };
    navigator.editLabel = [this](int label) {
      // Labels are numbered from 1; an index out of range, or a controller without a label editor,
      // is ignored.
      if (label < 1 || label > ctx.db.labelCount() || !f.editLabelAt) return;
      f.editLabelAt({ctx.db.label(label).x, ctx.db.label(label).y});
    };

    f.registerHandler(kModeInterconnect, &interconnect);
    f.registerHandler(kModeViewNode, &node);
    f.registerHandler(kModeCrosstalk, &crosstalk);
    f.registerHandler(kModeDelay, &delay);
    f.registerCommand(Command::LabelList, [this] {
      navigator.showLabelList(labelList(ctx.db));
      f.redraw();
    });
    f.registerCommand(Command::MosList, [this] { navigator.showAllDevices(); });
    f.registerCommand(Command::Navigator, [this] { navigator.showOn(TFormNavigator::PageProps); });
    f.registerCommand(Command::GlobalCrosstalk, [this] { globalMap(AnalysisMode::Crosstalk); });
    f.registerCommand(Command::GlobalDelay, [this] { globalMap(AnalysisMode::Delay); });
    f.registerCommand(Command::InterconnectStats, [this] {
      if (!extract().ok()) return;
      f.redraw();
      interco.Open(model.circuit());
    });
    f.popupActions[PopupItem::NodeProperties] = [this](LambdaPoint p) { viewNodeAt(p); };
    f.popupActions[PopupItem::OptionProperties] = [this](LambdaPoint p) {
      // Boxes are scanned from the highest number down, and only the first live option box whose
      // closed rectangle holds the point is edited.
      for (int b = ctx.db.boxCount(); b >= 1; --b) {
        const LayoutBox& box = ctx.db.box(b);
        if (box.state != 0 && box.layer == kOption && containsClosed(normalisedRectOf(box), p.x, p.y)) {
          navigator.editOptionBox(b);
          return;
        }
      }
    };
  }

  ~NavigatorWindows() {
    // Handlers, commands and pop-up actions are set back to null or erased, because the Press
    // members and this object go away with the destructor.
    for (int mode : {kModeInterconnect, kModeViewNode, kModeCrosstalk, kModeDelay}) f.registerHandler(mode, nullptr);
    for (Command c : {Command::LabelList, Command::MosList, Command::Navigator, Command::GlobalCrosstalk,
                      Command::GlobalDelay, Command::InterconnectStats})
      f.registerCommand(c, nullptr);
    f.popupActions.erase(PopupItem::NodeProperties);
    f.popupActions.erase(PopupItem::OptionProperties);
  }

  ExtractResult extract() {
    // The long-operation guard is held for as long as the extraction runs.
    FrameController::LongOperation op(f);
    return model.currentCircuit().ensureExtracted(&model.shortGateView());
  }

  int tolerance() { return pickTolerance(f.view().lambdaGridStep()); }

  void searchInterconnectAt(LambdaPoint p) {
    InterconnectSettings s;
    s.minimumNetLength = model.extractionOptions().minimumNetLength;
    s.status = &ctx.services.status;
    s.clock = &ctx.services.clock;
    InterconnectResult r;
    {
      FrameController::LongOperation op(f);
      // The stop request is cleared before the search, so an earlier request cannot end this one.
      ctx.services.status.clearStop();
      r = searchInterconnect(ctx.db, ctx.tech, model.circuit(), p.x, p.y, s);
    }
    // The guard has already ended here; when nothing is found, nothing is redrawn or shown.
    if (!r.found) return;
    // the net is drawn once the walk has ended
    f.redraw();
    navigator.showInterconnect(r);
    ctx.services.status.write(StatusMessage::Main, r.message);
  }

  void viewNodeAt(LambdaPoint p) {
    // The node view needs an extracted circuit, so it is extracted first, and a failed extraction
    // stops here.
    if (!extract().ok()) return;
    const NodeView v = viewNode(ctx.db, ctx.tech, model.circuit(), p.x, p.y, tolerance());
    f.redraw();
    navigator.showNodeView(v);
    for (const std::string& t : v.statusTexts) ctx.services.status.write(StatusMessage::Main, t);
  }

  void query(LambdaPoint p, bool crosstalkView) {
    const std::string at = std::to_string(p.x) + "," + std::to_string(p.y);
    // For example, a point (12,-3) writes "View crosstalk at 12,-3"; this happens even when no
    // valid circuit exists.
    ctx.services.status.write(StatusMessage::Main, (crosstalkView ? "View crosstalk at " : "View delay at ") + at);
    // Unlike viewNodeAt, this does not extract; it answers only for a circuit that is already
    // valid.
    if (!model.currentCircuit().valid()) return;
    const int n = nodeAt(ctx.db, p.x, p.y, tolerance());
    if (n < 0) return;
    const std::string text = crosstalkView ? showCrosstalkNode(ctx.db, model.circuit(), ctx.tech.lambda, n)
                                           : showDelayNode(ctx.db, model.circuit(), ctx.tech.lambda, n);
    f.redraw();
    if (!text.empty()) ctx.services.status.write(StatusMessage::Main, text);
  }
  void queryCrosstalkAt(LambdaPoint p) { query(p, true); }
  void queryDelayAt(LambdaPoint p) { query(p, false); }

  void globalMap(AnalysisMode mode) {
    main.hidePalette();
    navigator.settings.analysisMode = mode;
    ExtractionOptions& o = model.extractionOptions();
    // A zero cleaning mode is set to 3 before the map is drawn.
    if (o.cleaningMode == 0) o.cleaningMode = 3;
    navigator.drawMap();
    navigator.UpdateOptions();
    navigator.showList();
    navigator.showOn(TFormNavigator::PageCtlk);
    // The click state is switched last, after the map and its page are shown.
    f.setMode(mode == AnalysisMode::Crosstalk ? kModeCrosstalk : kModeDelay);
  }

  // zoom with a margin, then the three nested rectangles round the point or box
  void locate(const Rect& v, const Rect& marker) {
    model.view().SetView(v.x1, v.y1, v.x2, v.y2);
    f.redraw();
    Surface* s = f.view().surface();
    if (!s) return;
    // Pixel corners are taken from (x1, y2) and (x2, y1) of the marker.
    const PixelPoint a = f.view().toPixel({marker.x1, marker.y2});
    const PixelPoint b = f.view().toPixel({marker.x2, marker.y1});
    const Colour colours[] = {kWhite, kYellow, kRed};
    // Each ring lies one pixel further out, drawn after the redraw so the redraw does not erase
    // it. With a = (100,50) and b = (140,80), ring 2 spans (98,48) to (143,83).
    for (int k = 0; k < 3; ++k) s->outlineRect(a.x - k, a.y - k, b.x + k + 1, b.y + k + 1, colours[k]);
    main.PaintLayout->update();
  }

  // Members are set up in declaration order; the Press handlers come last and refer back to this
  // object.
  EditorModel& model;
  Tmdiframe& main;
  AppContext& ctx;
  FrameController& f;
  TFormNavigator navigator;
  TFormInterco interco;
  Press interconnect, node, crosstalk, delay;
};

}  // namespace

// The model takes ownership and destroys it along with the other features.
void navigatorWindows(EditorModel& m, Tmdiframe& frame) { m.add<NavigatorWindows>(m, frame); }

}  // namespace quill
