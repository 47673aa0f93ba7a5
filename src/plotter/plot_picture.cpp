/*
 * Builds the names of plot pictures, writes them, and sets up the view that a log's first picture
 * shows. Both WritePlotPicture overloads hand a small write function to WriteUnderNextName, which
 * picks the next free name, tries it and picks again if the name was taken in the meantime.
 */
#include "plotter/plot_picture.hpp"

#include <cerrno>

#include "pictures/png_image.hpp"

namespace gmecm::plotter {

PlotView FirstFileView(const PlotPoints& points, int field_count) {
  PlotView view;
  // A pass that puts the zoom within its limits ends there, as on the screen; the next
  // starts within them and settles the view.
  if (!SettleView(view, points.Count, PlotSource::kFile))
    SettleView(view, points.Count, PlotSource::kFile);
  // The ranges come last because UpdateRanges reads the settled N and D to know which points are
  // shown.
  UpdateRanges(view, points, field_count, RangeChange::kNone);
  return view;
}

std::string PictureStem(std::string_view log_name) {
  if (log_name.empty()) return "LIVE";
  // Only the last ending goes, so "logs/a.b.csv" gives "a.b". A name ending in a slash has no file
  // part and also becomes "LIVE".
  const std::string stem = std::filesystem::path(log_name).stem().string();
  return stem.empty() ? std::string("LIVE") : stem;
}

std::filesystem::path NextPictureName(const std::filesystem::path& dir, std::string_view stem) {
  for (int n = 1; n <= kMaxPictureNumber; ++n) {
    std::filesystem::path path = dir / (std::string(stem) + "-" + std::to_string(n) + ".png");
    if (!os::NameTaken(path)) return path;
  }
  return {};
}

namespace {

PictureWritten WriteUnderNextName(
    const std::function<os::FileResult(const std::filesystem::path&)>& write,
    const std::filesystem::path& dir, std::string_view stem) {
  PictureWritten written;
  // A name taken between the look and the write (another instance's picture) is passed by.
  for (int attempt = 0; attempt < 10; ++attempt) {
    written.path = NextPictureName(dir, stem);
    if (written.path.empty()) {
      written.result =
          os::Failure(EEXIST, "Cannot name a picture",
                      dir / (std::string(stem) + "-" + std::to_string(kMaxPictureNumber) + ".png"));
      return written;
    }
    written.result = write(written.path);
    // Only EEXIST leads to another look. Any other result goes back at once, and after ten tries
    // the last EEXIST result does.
    if (written.result.error_number != EEXIST) break;
  }
  return written;
}

}  // namespace

PictureWritten WritePlotPicture(const video::GraphicsScreen& g, const std::filesystem::path& dir,
                                std::string_view stem) {
  return WriteUnderNextName(
      [&](const std::filesystem::path& path) { return pictures::WritePng(g, path); }, dir, stem);
}

PictureWritten WritePlotPicture(std::span<const std::uint8_t> pixels, int width, int height,
                                const std::filesystem::path& dir, std::string_view stem) {
  return WriteUnderNextName(
      [&](const std::filesystem::path& path) {
        return pictures::WritePng(pixels, width, height, path);
      },
      dir, stem);
}

}  // namespace gmecm::plotter
