#pragma once
// A known graphics screen picture for the presenters' tests and the pixels they are read
// back into.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics_screen.hpp"

namespace gmecm::test {

// Every colour in bands, lines across them, and overlay text: a picture whose every part
// a presenter must carry over.
platform::GraphicsScreen TestPicture();

// A picture of RGB pixels, row by row.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<platform::Rgb> pixels;
  platform::Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The graphics screen's pixels in the PC palette's colours.
RgbPicture RgbOf(const platform::GraphicsScreen& graphics);

// Decodes a PNG file's bytes (libpng, independently of the program's encoder); the error
// words in `error` when it cannot.
RgbPicture DecodePng(std::span<const std::uint8_t> bytes, std::string& error);

// How many pixels differ; pictures of different sizes differ in all of them.
std::size_t DifferentPixels(const RgbPicture& a, const RgbPicture& b);

}  // namespace gmecm::test
