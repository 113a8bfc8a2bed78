// The features with windows, made once when the main window binds the
// model, in the order of windowFeatures(); each keeps its windows in the
// model (taken down with it, the last made first) and registers its
// commands with the controller. A new window is one entry here.
#pragma once
#include <QDockWidget>
#include <memory>
#include <vector>

#include "core/ui/D_Rules.h"
#include "editor/Labels.h"
#include "editor/ui/D_Palette.h"
#include "editor/ui/D_addname.h"
#include "verify/ExtractPanel.h"
#include "verify/ui/D_SimuOpt.h"
#include "workbench/EditorModel.h"

namespace quill {

class Tmdiframe;

struct WindowFeature {
  const char* name;
  void (*create)(EditorModel& model, Tmdiframe& frame);
};
// in the order they are made
const std::vector<WindowFeature>& windowFeatures();

// The design-rules window, made when first asked for.
struct RulesWindow {
  std::unique_ptr<TFormRules> form;
};

// The layer palette's window, made after the start-up's files were read,
// docked beside the drawing area (the user may float it).
struct PaletteWindow {
  PaletteWindow(EditorModel& model, Tmdiframe& frame);
  ~PaletteWindow();
  EditorModel& model;
  QDockWidget dock;
  TFormPalette form;
};

// The label window with the place-text command (state 16) and the
// double-click on a label.
struct LabelWindows {
  LabelWindows(EditorModel& model, Tmdiframe& frame);
  ~LabelWindows();
  EditorModel& model;
  TFormAddText form;
  AddTextHost host;
  PlaceText place;
};

// The extraction options window over its panel.
struct ExtractionWindows {
  ExtractionWindows(EditorModel& model, Tmdiframe& frame);
  ~ExtractionWindows();
  EditorModel& model;
  ExtractionPanel panel;
  TFormSimuOpt form;
};

}  // namespace quill
