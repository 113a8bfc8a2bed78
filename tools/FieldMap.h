// The field window's drawing: the potential as a colour map, the
// conductors in grey with their names, the field lines in white and the
// voltage legend at the right edge.
#pragma once
#include <vector>

#include "tools/FieldAnalysis.h"

namespace quill {

class Surface;

// lines may be null (the map alone, as a repaint draws it)
void drawFieldMap(Surface& s, const FieldGrid& g, double hvdd, bool monochrome,
                  const std::vector<FieldSegment>* lines);

}  // namespace quill
