/*
 * Makes a fixed test screen and the means to compare it with encoded images of it. TestPicture
 * draws the screen and RgbOf turns its colour numbers into RGB; DecodePng and DecodeSixel bring
 * encoded bytes into the same RgbPicture form, so DifferentPixels can count mismatches. The
 * decoders report failure through `error` and leave it untouched on success, so the caller should
 * pass it in empty.
 */
#include "support/test_picture.hpp"

#include <png.h>
#if GMECM_HAS_SIXEL
#include <sixel.h>
#endif

#include <cstdlib>

#include <algorithm>

namespace gmecm::test {

video::GraphicsScreen TestPicture() {
  using namespace video;
  GraphicsScreen g;
  g.Clear(0);
  // 16 vertical bands of 40 pixels, one per colour, over the upper half.
  for (int x = 0; x < kGraphicsWidth; ++x)
    for (int y = 16; y < 240; ++y) g.SetPixel(x, y, x / 40);
  // A few lines over the lower half, as curves would be.
  g.DrawLine(0, 300, 639, 460, 12);
  g.DrawLine(0, 460, 639, 300, 10);
  g.DrawLine(0, 380, 639, 380, 14);
  for (int x = 0; x < kGraphicsWidth; x += 8) g.DrawLine(x, 470, x + 3, 479, 11);
  g.PutText(1, 1, "H=Help  Z=Zoom  X=Expand", 15, 1);
  g.PutText(30, 60, "12:34:56.7 13:00:00", 14, 4);
  return g;
}

RgbPicture RgbOf(const video::GraphicsScreen& graphics) {
  RgbPicture picture{video::kGraphicsWidth, video::kGraphicsHeight, {}};
  picture.pixels.reserve(graphics.Pixels().size());
  // The mask keeps the palette index within 0 to 15.
  for (const std::uint8_t colour : graphics.Pixels())
    picture.pixels.push_back(video::kPcPalette[colour & 15U]);
  return picture;
}

RgbPicture DecodePng(std::span<const std::uint8_t> bytes, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    error = image.message;
    return {};
  }
  // Set between the two calls: libpng then converts any PNG to three bytes per pixel, and
  // PNG_IMAGE_SIZE depends on this format.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return {};
  }
  RgbPicture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  // The row stride of 0 given above means rows without padding, so the loop can run straight
  // across row ends.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    picture.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return picture;
}

#if GMECM_HAS_SIXEL
RgbPicture DecodeSixel(std::string_view bytes, std::string& error) {
  // The decoder takes a pointer to non-const bytes, hence the copy.
  std::string copy(bytes);
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  const SIXELSTATUS status =
      sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                       &pixels, &width, &height, &palette, &colours, nullptr);
  if (SIXEL_FAILED(status)) {
    error = sixel_helper_format_error(status);
    return {};
  }
  RgbPicture picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    const int index = pixels[i];
    // Stops before reading past the palette, which has three bytes per colour: index 5 uses bytes
    // 15 to 17. The break still reaches the frees below, and the picture returned is then short of
    // pixels.
    if (index >= colours) {
      error = "a pixel of colour " + std::to_string(index) + " beyond the palette";
      break;
    }
    picture.pixels.push_back({palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]});
  }
  std::free(pixels);
  std::free(palette);
  return picture;
}
#endif  // GMECM_HAS_SIXEL

RgbPicture NearestPcColours(const RgbPicture& picture) {
  RgbPicture nearest = picture;
  for (video::Rgb& pixel : nearest.pixels) {
    // The largest possible distance, 3 * 255 * 255 = 195075, is below 1 << 30, so the first entry
    // is always taken. Later ones must be strictly closer, so a tie goes to the lower index.
    int best = 0, best_distance = 1 << 30;
    for (std::size_t i = 0; i < video::kPcPalette.size(); ++i) {
      const video::Rgb& pc = video::kPcPalette[i];
      const int dr = pixel.red - pc.red, dg = pixel.green - pc.green, db = pixel.blue - pc.blue;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        best = static_cast<int>(i);
      }
    }
    pixel = video::kPcPalette[static_cast<std::size_t>(best)];
  }
  return nearest;
}

std::size_t DifferentPixels(const RgbPicture& a, const RgbPicture& b) {
  // Pictures of different sizes have no matching positions, so the whole of the larger one counts
  // as different.
  if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] == b.pixels[i] ? 0U : 1U;
  return count;
}

// What reaches past the right or bottom edge is cut off; without the width check it would wrap
// onto the next row. `x` and `y` must not be negative. On a picture 10 wide, a piece at x = 2, y =
// 1 starts at pixel 12.
void Paste(RgbPicture& onto, const RgbPicture& piece, int x, int y) {
  for (int py = 0; py < piece.height; ++py)
    for (int px = 0; px < piece.width; ++px)
      if (x + px < onto.width && y + py < onto.height)
        onto.pixels[static_cast<std::size_t>((y + py) * onto.width + x + px)] = piece.At(px, py);
}

}  // namespace gmecm::test
