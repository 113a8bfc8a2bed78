// Analysis/Compare with netlist: the file dialog for the reference netlist,
// then the compare window over the program's circuit, its rows lighting
// nodes and devices on the drawing.
#pragma once

namespace quill {

class EditorModel;
class Tmdiframe;

void compareWindow(EditorModel& model, Tmdiframe& frame);

}  // namespace quill
