/*
 * Builds the run's view, controller, editing operations and palette in member order, adds the
 * windowless features, and starts on an empty colour layout. The destructor removes the features
 * before it detaches the palette.
 */
#include "workbench/EditorModel.h"

#include "editor/ConnectCuts.h"
#include "editor/EditHandlers.h"
#include "editor/GeneratorPlacement.h"
#include "workbench/CircuitCommands.h"
#include "workbench/GdsCommands.h"
#include "workbench/VerifyCommands.h"

namespace quill {

EditorModel::EditorModel(AppContext& ctx, Surface* surface, FrameWindow& window, HelpOpener& help)
    : ctx_(ctx),
      view_(ctx.db, ctx.tech, ctx.services.status, ctx.services.clock),
      viewLink_(view_),
      frame_(ctx, viewLink_, window, help),
      editOps_(ctx.db, ctx.tech, ctx.services.status),
      paletteHost_(frame_),
      palette_(ctx.db, ctx.tech, ctx.services.status, paletteHost_) {
  view_.setSurface(surface);
  // The short-gate view moves view_, so it must point there before CircuitCommands receives
  // &shortGate_.
  shortGate_.view = &view_;
  // connect layers lays its cuts with the contact generator
  editOps_.cutArrays = contactCutArrays(ctx.db, ctx.tech);
  editing_ = &add<EditingCommands>(frame_, editOps_);
  verify_ = &add<VerifyCommands>(frame_, view_);
  circuitCommands_ = &add<CircuitCommands>(frame_, currentCircuit_, &shortGate_);
  add<GdsCommands>(frame_);
  generators_ = &add<GeneratorCommands>(frame_, generatorSettings_);
  generators_->bindPalette(paletteHost_);
  // colour mode with a black background, an empty layout viewed whole
  ctx.db.clear();
  view_.SetMonochrome(false);
  view_.ViewAll();
}

EditorModel::~EditorModel() {
  removeFeatures();
  paletteHost_.setPalette(nullptr);
}

void EditorModel::removeFeatures() {
  // the palette's placements went through the generators
  paletteHost_.contactGenerator = nullptr;
  paletteHost_.padGenerator = nullptr;
  paletteHost_.generatorWindow = nullptr;
  while (!features_.empty()) features_.pop_back();
  // verify() and the other accessors dereference these pointers without a check, so they must not
  // be called after this.
  editing_ = nullptr;
  verify_ = nullptr;
  circuitCommands_ = nullptr;
  generators_ = nullptr;
}

}  // namespace quill
