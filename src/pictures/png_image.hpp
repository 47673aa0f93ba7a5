#pragma once
// The graphics screen as a PNG picture: 640 x 480 pixels in the 16 PC colours as a
// palette image (libpng), for the picture files of the plotter and for terminals that take
// PNG pictures. libpng is the module gmecm-png.so (os/module), loaded at the first picture:
// `gmecm log` maps neither it nor zlib.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "os/files.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::pictures {

struct PngBytes {
  std::vector<std::uint8_t> bytes;  // the whole PNG file when `error` is empty
  std::string error;                // libpng's words when it failed
};

// The picture as the bytes of a PNG file.
PngBytes EncodePng(const video::GraphicsScreen& graphics);
// Colour numbers 0-15 of a picture of width x height pixels, row by row, as a PNG file.
// A module that cannot be loaded is said in `error`, as libpng's failures are.
PngBytes EncodePng(std::span<const std::uint8_t> pixels, int width, int height);

// The module's one entry point: EncodePng of colour numbers.
using EncodePngFunction = PngBytes (*)(std::span<const std::uint8_t> pixels, int width, int height);
inline constexpr const char* kPngModule = "gmecm-png.so";
inline constexpr const char* kEncodePngName = "GmecmEncodePng";

// Writes the picture to `path` as a new PNG file: a name that is taken (by anything, a
// symbolic link too) is refused with EEXIST, so choosing a free name is the caller's part.
// The result says what failed, in words naming the path.
os::FileResult WritePng(const video::GraphicsScreen& graphics, const std::filesystem::path& path);
// The same of colour numbers 0-15 of a picture of width x height pixels.
os::FileResult WritePng(std::span<const std::uint8_t> pixels, int width, int height,
                        const std::filesystem::path& path);

}  // namespace gmecm::pictures
