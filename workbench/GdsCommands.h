// GDSII in the editor: File/Convert Into .../GDSII stream file writes the
// layout beside itself (or where the dialog says), File/Import GDSII and
// File/Open of a ".gds" file read one, flattened, into a cleared layout.
// Both use the default layer map (our layer index, datatype 0).
#pragma once
#include <string>

#include "editor/Frame.h"

namespace quill {

class GdsCommands {
 public:
  explicit GdsCommands(FrameController& frame);
  ~GdsCommands();
  GdsCommands(const GdsCommands&) = delete;
  GdsCommands& operator=(const GdsCommands&) = delete;

  // true when written
  bool write(const std::string& path);
  // into the layout as it stands (the frame cleared it); true when read
  bool read(const std::string& path);

 private:
  FrameController& frame_;
};

}  // namespace quill
