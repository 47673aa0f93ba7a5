#pragma once
// The graphics screen made smaller or larger for a picture in the terminal (sixel, kitty):
// the size it gets and its pixels at that size. Needs no picture library.

#include <cstdint>
#include <vector>

#include "pictures/picture_presenter.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::pictures {

// The size of the picture on a terminal of `area` with cells of `cell`: as large as fits
// above the last row, so that the cursor, which a sixel terminal moves to the row under
// the picture, never scrolls the screen.
PictureSize SixelPictureSize(CellArea area, CellSize cell);

// The colour numbers of the graphics screen scaled to width x height (nearest pixel, but
// a coloured pixel of the block a smaller picture merges wins over black).
std::vector<std::uint8_t> ScalePixels(const video::GraphicsScreen& graphics, PictureSize size);

}  // namespace gmecm::pictures
