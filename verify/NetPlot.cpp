/*
 * Draws the interconnect statistics plot and the palette scale onto a Surface, and each starts by
 * filling the whole surface with the face colour in copy mode. The plot maps 0..5000 um across the
 * width and 0..yMax nodes up the height inside a 30-pixel margin, with 50 pixels below for the
 * labels. It then joins the length classes with a red line.
 */
#include "verify/NetPlot.h"

#include <algorithm>
#include <cmath>

#include "core/Text.h"

namespace quill {

namespace {
constexpr Colour kBlack = 0x000000, kRed = 0x0000FF, kGridLine = 0x808080;

// Clamping before rounding keeps the int conversion in range whatever the scale factors produce.
int roundPixel(double v) { return static_cast<int>(roundHalfEven(std::clamp(v, -1e6, 1e6))); }
}  // namespace

void drawNetStatistics(Surface& s, const NetStatistics& stats, int yMax, Colour face) {
  const int W = s.width(), H = s.height();
  // At least 1 so the vertical scale never divides by zero.
  yMax = std::max(1, yMax);
  s.setPenMode(PenMode::Copy);
  s.fillRect(0, 0, W, H, face);
  const int left = 30, right = W - 30, top = 30, bottom = H - 50;
  // A surface too small for the frame gets only the face fill.
  if (right <= left || bottom <= top) return;
  const double sx = (W - 60) / 5000.0, sy = static_cast<double>(H - 80) / yMax;
  s.outlineRect(left - 1, top - 1, right + 2, bottom + 2, kBlack);
  TextStyle ts;
  ts.pointSize = 8;
  ts.colour = kBlack;
  for (int v = 0; v <= 5000; v += 1000) {
    const int c = roundPixel(v * sx) + left;
    if (c < left || c > right) continue;
    s.text(c - 5, H - 45, F(v, 3, 0), ts);
    s.line(c, H - 45, c, bottom, kBlack);
    s.line(c, top, c, bottom, kGridLine, true);
  }
  const int step = statisticsYStep(yMax);
  // Uses long long so that adding the step past a yMax near the int limit cannot overflow.
  for (long long v = 0; v <= yMax; v += step) {
    const int r = bottom - roundPixel(static_cast<double>(v) * sy);
    if (r < top || r > bottom) continue;
    s.text(0, r - 8, std::to_string(v), ts);
    s.line(25, r, left, r, kBlack);
    s.line(left, r, right, r, kGridLine, true);
  }
  s.text(130, H - 30, "Length (\xB5m)", ts);
  s.text(15, 5, "Nbr", ts);
  // from class 0: most nets of a small layout are shorter than 50 um
  auto at = [&](int k) {
    return std::pair{roundPixel(k * 50 * sx) + left,
                     roundPixel(bottom - stats.classes[static_cast<std::size_t>(k)] * sy)};
  };
  // Class k sits at k*50 um, so with W=560 sx is 0.1 and class 10 is drawn at x=80. The curve ends
  // once the next point reaches the right edge, and y is clamped to -H..2H.
  for (int k = 0; k < 500; ++k) {
    const auto [x1, y1] = at(k);
    const auto [x2, y2] = at(k + 1);
    if (x2 >= right) break;
    s.line(x1, std::clamp(y1, -H, 2 * H), x2, std::clamp(y2, -H, 2 * H), kRed);
  }
}

void drawPaletteScale(Surface& s, Colour face) {
  const int W = s.width(), H = s.height();
  s.setPenMode(PenMode::Copy);
  s.fillRect(0, 0, W, H, face);
  // Each bar is 2 pixels high, counted up from the bottom edge and at most 30 pixels wide; colours
  // are masked to 24 bits.
  auto bar = [&](int from, int i, std::uint32_t c) {
    const int y = H - from - 2 * i;
    s.fillRect(0, y - 2, std::min(W, 30), y, c & 0xFFFFFFu);
  };
  for (int i = 0; i < 26; ++i) bar(0, i, 0xFA0000u - static_cast<std::uint32_t>(i) * 652800u);
  for (int i = 0; i < 26; ++i) bar(50, i, 64000u - static_cast<std::uint32_t>(i) * 2550u);
  for (int i = 0; i < 16; ++i) bar(100, i, static_cast<std::uint32_t>(i) * 2560u + 250u);
}

}  // namespace quill
