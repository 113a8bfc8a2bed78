/*
 * Paints the field window onto a Surface: the grid's potential as coloured cells, each conductor
 * as a grey box with its name, the optional segments as white lines, and a 100-band voltage legend
 * at the right edge. The grid is scaled to a 120 by 95 cell space, so a 600 pixel wide surface
 * gives 5 pixels per column, and rows are flipped so row 1 sits at the bottom.
 */
#include "tools/FieldMap.h"

#include <cmath>

#include "core/Text.h"
#include "core/VoltagePalette.h"
#include "platform/Surface.h"

namespace quill {

namespace {

int rnd(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

void drawFieldMap(Surface& s, const FieldGrid& g, double hvdd, bool mono, const std::vector<FieldSegment>* lines) {
  const int width = s.width(), height = s.height();
  if (width <= 0 || height <= 0) return;
  // A supply that is not positive, is NaN or is infinite falls back to 5.0, so the colour steps
  // and the legend still have a scale.
  if (!(hvdd > 0) || !std::isfinite(hvdd)) hvdd = 5.0;
  s.setPenMode(PenMode::Copy);
  s.fillRect(0, 0, width, height, rgb(0, 0, 0));
  const double cw = width / 120.0, ch = height / 95.0;
  // rows count upward from the bottom edge
  auto py = [&](double y) { return height - rnd(y * ch); };
  for (int y = 1; y <= kFieldH; ++y)
    for (int x = 1; x <= kFieldW; ++x)
      s.fillRect(rnd((x - 1) * cw), py(y), rnd(x * cw), py(y - 1), voltagePaletteColour(voltageStep(g.at(x, y), hvdd), mono));
  TextStyle white;
  white.colour = rgb(255, 255, 255);
  white.pointSize = 8;
  for (const FieldConductor& c : g.conductors()) {
    if (c.empty()) continue;
    const int x1 = rnd((c.x1 - 1) * cw), x2 = rnd(c.x2 * cw), y1 = py(c.y2), y2 = py(c.y1 - 1);
    s.fillRect(x1, y1, x2, y2, rgb(128, 128, 128));
    s.outlineRect(x1, y1, x2, y2, rgb(0, 0, 0));
    s.text(x1 + 1, y1 + 1, c.name, white);
  }
  if (lines)
    for (const FieldSegment& l : *lines)
      s.line(rnd(l.x1 * cw), py(l.y1), rnd(l.x2 * cw), py(l.y2), rgb(255, 255, 255));
  // Band i runs from i% to (i+1)% of the height and takes the colour of i% of the supply.
  for (int i = 1; i <= 100; ++i)
    s.fillRect(width - 20, height - rnd((i + 1) / 100.0 * height), width, height - rnd(i / 100.0 * height),
               voltagePaletteColour(voltageStep(i * hvdd / 100, hvdd), mono));
  s.text(width - 60, 2, F(hvdd, 4, 2), white);
  s.text(width - 40, height - 16, "0", white);
}

}  // namespace quill
