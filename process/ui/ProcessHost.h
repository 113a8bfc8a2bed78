// What the process windows take from the main window: the layout view's
// colours and region, the palette, and the names of the extracted nodes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/LayoutDatabase.h"
#include "platform/Colour.h"

namespace quill {

struct ProcessHost {
  std::function<void()> hidePalette, showPalette;
  std::function<Colour()> background;  // the layout view's background colour
  std::function<bool()> monochrome;    // the layout view draws in black and white
  std::function<Rect()> region;        // the part of the layout the view shows (lambda)
  // node names by index while the circuit is extracted, else null
  std::function<const std::vector<std::string>*()> nodeNames;
};

}  // namespace quill
