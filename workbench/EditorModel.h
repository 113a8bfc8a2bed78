// The editor's model for one run, without windows: the layout view, the
// command controller, the per-run records the features share (extraction
// options and circuit, generator settings, the editing operations, the
// palette's logic) and the feature objects, kept in the order they were
// added and taken down in the reverse order, the controller last.
//
// A feature registers itself: its constructor declares its states
// (FrameController::registerMode, one row and one operation each) and its
// commands (registerCommand for an entry of the menu, addCommand for one of
// its own); add<T>() keeps it for the run. The main window adds the
// features with windows the same way (workbench/ui/WindowFeatures.cpp).
#pragma once
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "editor/EditOps.h"
#include "editor/Frame.h"
#include "editor/GeneratorSettings.h"
#include "editor/Palette.h"
#include "editor/View.h"
#include "verify/CurrentCircuit.h"

namespace quill {

class EditingCommands;
class GeneratorCommands;
class VerifyCommands;
class CircuitCommands;

class EditorModel {
 public:
  // surface: the drawing area's (not owned)
  EditorModel(AppContext& ctx, Surface* surface, FrameWindow& window, HelpOpener& help);
  ~EditorModel();
  EditorModel(const EditorModel&) = delete;
  EditorModel& operator=(const EditorModel&) = delete;

  AppContext& context() { return ctx_; }
  LayoutView& view() { return view_; }
  FrameController& frame() { return frame_; }

  // per-run records
  ExtractionOptions& extractionOptions() { return extractionOptions_; }
  ExtractedCircuit& circuit() { return circuit_; }
  // the one owner of the circuit: valid while the layout and the options
  // stay as they were at its extraction
  CurrentCircuit& currentCircuit() { return currentCircuit_; }
  GeneratorSettings& generatorSettings() { return generatorSettings_; }
  EditOperations& editOps() { return editOps_; }
  Palette& palette() { return palette_; }
  FramePaletteHost& paletteHost() { return paletteHost_; }
  // the extraction's short-gate warning shown on the view
  ExtractionView& shortGateView() { return shortGate_; }

  // the features without windows
  VerifyCommands& verify() { return *verify_; }
  CircuitCommands& circuitCommands() { return *circuitCommands_; }
  GeneratorCommands& generators() { return *generators_; }

  // keeps a feature object for the run; it goes before every earlier one
  template <class T, class... A>
  T& add(A&&... args) {
    auto h = std::make_unique<Holder<T>>(std::forward<A>(args)...);
    T& r = h->value;
    features_.push_back(std::move(h));
    return r;
  }
  // the first kept feature of that type, or null
  template <class T>
  T* find() {
    for (auto& f : features_)
      if (auto* h = dynamic_cast<Holder<T>*>(f.get())) return &h->value;
    return nullptr;
  }
  // takes the kept features down, the last added first
  void removeFeatures();

 private:
  struct Kept {
    virtual ~Kept() = default;
  };
  template <class T>
  struct Holder : Kept {
    template <class... A>
    explicit Holder(A&&... args) : value(std::forward<A>(args)...) {}
    T value;
  };
  struct ShortGate : ExtractionView {
    LayoutView* view = nullptr;
    void showShortGate(const Rect& g, int margin) override {
      if (view) view->SetView(g.x1 - margin, g.y1 - margin, g.x2 + margin, g.y2 + margin);
    }
  };

  AppContext& ctx_;
  LayoutView view_;
  LayoutViewFrame viewLink_;
  FrameController frame_;
  ShortGate shortGate_;
  ExtractionOptions extractionOptions_;
  ExtractedCircuit circuit_;
  CurrentCircuit currentCircuit_{ctx_.db, ctx_.tech, ctx_.services, extractionOptions_, circuit_};
  GeneratorSettings generatorSettings_;
  EditOperations editOps_;
  FramePaletteHost paletteHost_;
  Palette palette_;
  std::vector<std::unique_ptr<Kept>> features_;
  EditingCommands* editing_ = nullptr;
  VerifyCommands* verify_ = nullptr;
  CircuitCommands* circuitCommands_ = nullptr;
  GeneratorCommands* generators_ = nullptr;
};

}  // namespace quill
