// Text logos: each character a glyph of 8 by 18 pixels from the program's
// own font, each pixel one box of the chosen layer.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "editor/Generator.h"

namespace quill {

constexpr int kGlyphCount = 200, kGlyphColumns = 8, kGlyphRows = 18;
// row 0 at the bottom; the most significant bit is the leftmost column.
// Codes without a glyph (and codes 200 to 255) are blank.
using Glyph = std::array<std::uint8_t, kGlyphRows>;
const Glyph& logoGlyph(unsigned code);

struct LogoRequest {
  std::string text;     // CP1252
  double size = 100;    // letter height, µm
  int layer = kMetal;
};
// The pixel: the letter height over 18 rows, at least the layer's width and
// spacing rules (a one-pixel gap between strokes stays legal).
std::int64_t logoPixel(const TechnologyRules& tech, const LogoRequest& r);
// character i at x + 8*d*i; false (see the generator's status) when it
// could not be placed whole
bool AddLogo(LayoutGenerator& g, const LogoRequest& r, std::int64_t x, std::int64_t y);

}  // namespace quill
