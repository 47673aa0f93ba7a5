#include "pictures/picture_scale.hpp"

#include <algorithm>

namespace gmecm::pictures {

PictureSize SixelPictureSize(CellArea area, CellSize cell) {
  return FitPicture({std::max(1, area.rows - 1), area.columns}, cell.width, cell.height);
}

std::vector<std::uint8_t> ScalePixels(const video::GraphicsScreen& graphics, PictureSize size) {
  const std::span<const std::uint8_t> pixels = graphics.Pixels();
  if (size.width == video::kGraphicsWidth && size.height == video::kGraphicsHeight)
    return {pixels.begin(), pixels.end()};
  // Each pixel of the scaled picture stands for a block of the graphics screen's (one pixel
  // when the picture grows). It takes the block's first pixel, unless that is black: then
  // the first coloured one of the block, so that a one-pixel line on a row or column the
  // nearest pixel would skip stays in the picture.
  const auto starts = [](int to, int from) {
    std::vector<std::size_t> start(static_cast<std::size_t>(to) + 1);
    for (int i = 0; i <= to; ++i)
      start[static_cast<std::size_t>(i)] = static_cast<std::size_t>(i * from / to);
    return start;
  };
  const std::vector<std::size_t> x_start = starts(size.width, video::kGraphicsWidth);
  const std::vector<std::size_t> y_start = starts(size.height, video::kGraphicsHeight);
  constexpr std::size_t kRow = video::kGraphicsWidth;
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(size.width * size.height));
  std::size_t out = 0;
  for (std::size_t y = 0; y < static_cast<std::size_t>(size.height); ++y) {
    const std::size_t y_end = std::max(y_start[y + 1], y_start[y] + 1);
    for (std::size_t x = 0; x < static_cast<std::size_t>(size.width); ++x) {
      const std::size_t x_end = std::max(x_start[x + 1], x_start[x] + 1);
      std::uint8_t colour = pixels[y_start[y] * kRow + x_start[x]];
      for (std::size_t sy = y_start[y]; colour == 0 && sy < y_end; ++sy)
        for (std::size_t sx = x_start[x]; colour == 0 && sx < x_end; ++sx)
          colour = pixels[sy * kRow + sx];
      scaled[out++] = colour;
    }
  }
  return scaled;
}

}  // namespace gmecm::pictures
