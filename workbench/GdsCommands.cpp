/*
 * Wires GDSII export and import to file dialogs and gives the frame an openGds hook that reads a
 * file into the layout. Writing builds the whole stream in memory under a long operation and then
 * saves it through SafeFileWriter. Reading fills the database under a long operation and then
 * reports what was not read as drawn. Both use the technology's lambda and the default layer map.
 * The destructor clears both commands and the hook.
 */
#include "workbench/GdsCommands.h"

#include "core/TextFile.h"
#include "exchange/Gds.h"

namespace quill {

namespace {
constexpr const char* kGdsFilter = "GDSII files (*.gds *.GDS *.gdsii);;All files (*)";
}  // namespace

GdsCommands::GdsCommands(FrameController& frame) : frame_(frame) {
  frame_.registerCommand(Command::ConvertGds, [this] {
    AppContext& ctx = frame_.context();
    // The dialog proposes a name derived from the layout's file name; a cancelled or empty answer
    // writes nothing.
    auto path = ctx.services.dialogs.saveFileName("Convert into GDSII", kGdsFilter, gdsFileName(ctx.db.fileName));
    if (path && !path->empty()) write(*path);
  });
  frame_.registerCommand(Command::ImportGds, [this] {
    // Import stops if the user declines to save the current layout.
    if (!frame_.askToSave()) return;
    auto path = frame_.context().services.dialogs.openFileName("Import GDSII", kGdsFilter);
    if (path && !path->empty()) frame_.openGdsFile(*path);
  });
  frame_.openGds = [this](const std::string& path) { read(path); };
}

GdsCommands::~GdsCommands() {
  frame_.registerCommand(Command::ConvertGds, nullptr);
  frame_.registerCommand(Command::ImportGds, nullptr);
  frame_.openGds = nullptr;
}

bool GdsCommands::write(const std::string& path) {
  AppContext& ctx = frame_.context();
  GdsWriteResult r;
  std::string bytes;
  {
    // Only the encoding is a long operation; the file is saved after it.
    FrameController::LongOperation op(frame_);
    bytes = gdsStream(ctx.db, ctx.tech.lambda, GdsLayerMap::defaults(), GdsWriteOptions{}, r);
  }
  SafeFileWriter f;
  // The comma operator writes the bytes and then tests commit, so a failed open and a failed
  // commit share one message.
  if (!f.open(path) || (f.write(bytes), !f.commit())) {
    ctx.services.dialogs.message("GDSII", "The file was not written:", f.errorText());
    return false;
  }
  frame_.status().write(StatusMessage::Main, "File " + path + " written: " + std::to_string(r.boxes) + " boxes, " +
                                                 std::to_string(r.labels) + " labels");
  return true;
}

bool GdsCommands::read(const std::string& path) {
  AppContext& ctx = frame_.context();
  GdsReadResult r;
  {
    FrameController::LongOperation op(frame_);
    r = readGdsFile(path, ctx.db, ctx.tech.lambda, GdsLayerMap::defaults(), GdsReadOptions{});
  }
  // A failed read shows r.message and returns before any loss summary.
  if (!r.ok) {
    ctx.services.dialogs.message("GDSII", "\"" + path + "\" was not read:", r.message);
    return false;
  }
  frame_.status().write(StatusMessage::Main, r.message);
  // A successful read that lost detail gets a second message listing each nonzero count; 3
  // off-axis shapes and 2 unknown layers give "3 off the axes, 2 unknown layers".
  if (r.lossy()) {
    std::string lost;
    // Zero counts are skipped, and a comma goes only between entries.
    auto note = [&](std::int64_t n, const char* what) {
      if (n) lost += (lost.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    note(r.nonManhattan, "off the axes");
    note(r.roundPaths, "round-ended paths");
    note(r.magnified, "magnified references");
    note(r.recursiveReferences, "recursive references");
    note(r.undefinedReferences, "references to missing cells");
    note(r.offGrid, "moved to the lambda grid");
    note(r.outOfRange, "out of range");
    // Degenerate and malformed shapes are counted together under one entry.
    note(r.degenerate + r.malformed, "without area or incomplete");
    note(static_cast<std::int64_t>(r.unknownLayers.size()), "unknown layers");
    note(r.labelsDropped, "labels dropped");
    // tooLarge is a flag, so its entry has no count.
    if (r.tooLarge) lost += std::string(lost.empty() ? "" : ", ") + "the layout is full";
    ctx.services.dialogs.message("GDSII", r.message, "Not read as drawn: " + lost);
  }
  return true;
}

}  // namespace quill
