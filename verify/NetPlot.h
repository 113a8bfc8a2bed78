// Drawings of the node analysis on any surface: the interconnect statistics
// plot and the colour scale of the crosstalk and delay maps. The windows and
// the command line's pictures draw the same.
#pragma once
#include "platform/Surface.h"
#include "verify/NetAnalysis.h"

namespace quill {

// the plot of node counts over net length (0..5000 um) with its axes, y up to yMax nodes
void drawNetStatistics(Surface& s, const NetStatistics& stats, int yMax, Colour face);

// the map's colour scale: bars from the bottom of the surface, quiet to loud
void drawPaletteScale(Surface& s, Colour face);

}  // namespace quill
