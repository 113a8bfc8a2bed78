// The node and interconnect analysis bound to the editor: states 5 (view
// interconnect), 12 (view node), 17 (crosstalk) and 22 (delay), the View and
// Analysis entries, the pop-up's node and option-box entries, over the
// Navigator and the interconnect statistics window.
#pragma once

namespace quill {

class EditorModel;
class Tmdiframe;

void navigatorWindows(EditorModel& model, Tmdiframe& frame);

}  // namespace quill
