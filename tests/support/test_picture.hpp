#pragma once
// A known graphics screen picture for the presenters' tests and the pixels they are read
// back into.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "video/graphics_screen.hpp"

namespace gmecm::test {

// Every colour in bands, lines across them, and overlay text: a picture whose every part
// a presenter must carry over.
video::GraphicsScreen TestPicture();

// A picture of RGB pixels, row by row.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<video::Rgb> pixels;
  video::Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The graphics screen's pixels in the PC palette's colours.
RgbPicture RgbOf(const video::GraphicsScreen& graphics);

// Decodes a PNG file's bytes (libpng, independently of the program's encoder); the error
// words in `error` when it cannot.
RgbPicture DecodePng(std::span<const std::uint8_t> bytes, std::string& error);

// Decodes sixel bytes (libsixel's decoder), the colours as their percentages give them;
// in builds with sixel pictures only.
RgbPicture DecodeSixel(std::string_view bytes, std::string& error);

// The picture with every colour taken to the PC palette colour nearest to it.
RgbPicture NearestPcColours(const RgbPicture& picture);

// How many pixels differ; pictures of different sizes differ in all of them.
std::size_t DifferentPixels(const RgbPicture& a, const RgbPicture& b);

// Draws `piece` over `onto` with its top left at (x, y), as a terminal draws a picture
// over one it has; what falls outside `onto` is cut off.
void Paste(RgbPicture& onto, const RgbPicture& piece, int x, int y);

}  // namespace gmecm::test
