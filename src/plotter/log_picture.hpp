#pragma once
// The picture of a whole data log (`gmecm plot`), drawn as the log streams by, so memory
// stays flat whatever its size: every record counts, and each pixel column of a curve runs
// from the least to the greatest value of the records it covers, so no spike is lost. The
// plotter's own screens (P) are not this: they stay as they are.
//
//   title    the log's file name, its start date and time, ECM type and size, how many
//            records, the time drawn, the marks and gaps
//   curves   the fields of the plot layout (values 64-88), each in a colour of its own that
//            reads on black (kLogPictureColours), each on its own scale: the least to the
//            greatest value drawn, a flat field in the middle
//   axes     a time axis at the bottom in seconds from the first record (or from --from),
//            ticks at 1, 2 or 5 times a power of ten; the first field's scale on the left,
//            the second's on the right, in their colours; a legend row under the axis with
//            each field's label and range
//   marks    a dashed white line at the record each mark stands at, its number at the top
//   gaps     a lost link (logging/log_export's rule) as a dark band with no curve across it
//
// The log is read twice through logging::LogReader's fixed buffer: the first time for the
// time drawn, the ranges and the pace, the second to draw. A log that stops at a fault is
// drawn up to it, and the fault is told.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logging/log_reader.hpp"
#include "plotter/plot_layout.hpp"

namespace gmecm::plotter {

inline constexpr int kLogPictureWidth = 1280;
inline constexpr int kLogPictureHeight = 720;
inline constexpr int kLeastPictureSide = 320;
inline constexpr int kMostPictureSide = 8192;
// The fields' colours, of the 16 PC colours, in the order of the layout's fields.
inline constexpr int kLogPictureColours[12] = {14, 10, 11, 12, 13, 9, 6, 3, 2, 5, 7, 4};
inline constexpr int kPictureText = 7;   // titles, axis and its labels
inline constexpr int kPictureGrid = 8;   // grid lines, gap bands
inline constexpr int kPictureMark = 15;  // mark lines and numbers

struct LogPictureOptions {
  int width = kLogPictureWidth, height = kLogPictureHeight;
  std::optional<double> from, to;  // seconds from the first record
  PlotLayout layout;
  std::string log_name;  // for the title
  std::optional<std::string> marks_text;
  std::string marks_name;
};

struct LogPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers 0-15, row by row
  // The curve area: columns left..right, rows top..bottom.
  int left = 0, right = 0, top = 0, bottom = 0;
  double from = 0, to = 0;  // the time drawn, seconds from the first record
  int records = 0;          // records drawn
  int marks = 0, gaps = 0;  // drawn
  std::string error;        // not a data log, a read failed: nothing drawn
  std::string warning;      // a fault it stopped at, fields without data, marks not used
  bool ok() const { return error.empty(); }

  // The column of time `t` (seconds from the first record) in the curve area.
  int XOf(double t) const;
  int Pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

LogPicture DrawLogPicture(logging::ByteSource& log, const LogPictureOptions& options);

}  // namespace gmecm::plotter
