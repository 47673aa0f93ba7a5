#pragma once
// The plot as a picture file: the view a log's first drawing shows, and the PNG of the
// graphics screen under a name of its own beside the others (G in the plot view, and
// `gmecm plot` without the UI, write the same drawing the screen shows).
//
//   names    the log's name without its folder and ending, then "-1.png", "-2.png", ...:
//            the first that is not there yet, so no picture is ever written over; a live
//            plot without a data log name is "LIVE"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "os/files.hpp"
#include "plotter/plot_view.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::plotter {

// The most pictures of one log: past "-9999.png" no name is free.
inline constexpr int kMaxPictureNumber = 9999;

// The view of file mode's first drawing of `points`: pixels per point 5 (fewer points
// than 124 share the 620 pixels), the marker on the first point, the ranges auto-scaled to
// the points shown of the first `field_count` fields.
PlotView FirstFileView(const PlotPoints& points, int field_count);

// "GM122601" for "logs/GM122601.csv"; "LIVE" for an empty name.
std::string PictureStem(std::string_view log_name);

// `dir`/`stem`-n.png for the least n of 1..kMaxPictureNumber with nothing there yet; empty
// when every one is taken.
std::filesystem::path NextPictureName(const std::filesystem::path& dir, std::string_view stem);

struct PictureWritten {
  std::filesystem::path path;  // the file written, when result.ok
  os::FileResult result;
};

// Writes the picture as the next free name of `stem` in `dir`.
PictureWritten WritePlotPicture(const video::GraphicsScreen& g, const std::filesystem::path& dir,
                                std::string_view stem);
// The same of a picture of width x height colour numbers (plotter/log_picture).
PictureWritten WritePlotPicture(std::span<const std::uint8_t> pixels, int width, int height,
                                const std::filesystem::path& dir, std::string_view stem);

}  // namespace gmecm::plotter
