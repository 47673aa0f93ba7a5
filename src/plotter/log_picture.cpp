/*
 * Draws a data log into an array of colour numbers in two passes over the same byte source. The
 * first pass finds each field's column and value range, the time covered and the pace of the
 * records; the second uses them to sort values into pixel columns and to tell gaps. The frame is
 * sized between the passes. Painting comes last and in layers, later ones covering earlier ones:
 * grid and gap bands, curves, marks, then axes and text.
 */
#include "plotter/log_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "decode/value_table.hpp"
#include "logging/log_export.hpp"
#include "logging/log_marks.hpp"
#include "util/printable.hpp"
#include "video/font_8x16.hpp"

namespace gmecm::plotter {
namespace {

constexpr int kFirstValue = decode::kFirstComputedValue;  // 64
constexpr int kGlyphW = video::kGlyphWidth, kGlyphH = video::kGlyphHeight;

// Paints straight into the picture through primitives that all end in Set, which drops points
// outside it, so a label or line may hang over an edge. The picture is held by reference: it must
// outlive the canvas and have its size and pixels set before anything is drawn.
class Canvas {
 public:
  Canvas(LogPicture& p) : p_(p) {}
  void Set(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) return;
    p_.pixels[static_cast<std::size_t>(y * p_.width + x)] = static_cast<std::uint8_t>(colour);
  }
  // Dashes count from row 0 of the picture, not from the start of the line, so lines side by side
  // break on the same rows. With dash 3, rows 0 to 2 are painted and 3 to 5 left out.
  void VLine(int x, int y1, int y2, int colour, int dash = 0) {
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y)
      if (dash == 0 || (y / dash) % 2 == 0) Set(x, y, colour);
  }
  void HLine(int x1, int x2, int y, int colour, int dash = 0) {
    if (x1 > x2) std::swap(x1, x2);
    for (int x = x1; x <= x2; ++x)
      if (dash == 0 || (x / dash) % 2 == 0) Set(x, y, colour);
  }
  // Bresenham's line in whole numbers, with both ends painted; dy is kept negative, so one error
  // term serves every direction. From 0,0 to 2,1 it paints 0,0, then 1,1, then 2,1.
  void Line(int x1, int y1, int x2, int y2, int colour) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int e = dx + dy;
    for (;;) {
      Set(x1, y1, colour);
      if (x1 == x2 && y1 == y2) return;
      const int e2 = 2 * e;
      if (e2 >= dy) e += dy, x1 += sx;
      if (e2 <= dx) e += dx, y1 += sy;
    }
  }
  // Text with its top left corner at x, y; bytes outside printable ASCII as '?'.
  void Text(int x, int y, std::string_view text, int colour) {
    for (const char c : text) {
      // Where char is signed, bytes from 128 up are negative and fail the first test; where it is
      // unsigned, they fail the second.
      const auto code = static_cast<unsigned char>(c >= ' ' && c <= '~' ? c : '?');
      const video::Glyph8x16& glyph = video::kFont8x16[code];
      // The top bit of a row is its leftmost pixel. Clear bits paint nothing, so what lies under
      // the text shows through.
      for (int row = 0; row < kGlyphH; ++row)
        for (int bit = 0; bit < kGlyphW; ++bit)
          if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> bit)) != 0)
            Set(x + bit, y + row, colour);
      x += kGlyphW;
    }
  }

 private:
  LogPicture& p_;
};

int TextWidth(std::string_view text) {
  return static_cast<int>(text.size()) * kGlyphW;
}

std::string Number(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A scale's value in few characters: "5400", "0.85", "-12.5".
std::string ScaleNumber(double value) {
  char text[48];
  // Four significant digits: 54321 comes out as "5.432e+04".
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// 1, 2 or 5 times a power of ten: the least such step that gives at most `most` steps.
double TickStep(double span, int most) {
  // Written as a negation so that a NaN span also gets the step 1.
  if (!(span > 0) || most < 1) return 1;
  // A span of 600 s with at most 16 steps gives rough 37.5 and power 10; 10 and 20 are too small,
  // so the step is 50.
  const double rough = span / most;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= rough) return m * power;
  return 10 * power;
}

// One curve of the layout with its range. The range starts inside out, so the first value sets
// both ends and seen() stays false until there is one.
struct Field {
  int value = 0;    // 64..88
  int column = -1;  // in a record's fields; -1: the log has no such column
  std::string label;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool seen() const { return lo <= hi; }
};

// A record's value in `field`, when it holds one (an overflowed "%..." or a text holds none).
bool ValueOf(const logging::LogRecordView& record, const Field& field, double& value) {
  if (field.column < 0 || static_cast<std::size_t>(field.column) >= record.fields.size())
    return false;
  std::string_view text = record.fields[static_cast<std::size_t>(field.column)];
  if (text.starts_with('+')) text.remove_prefix(1);
  return logging::ParseLogNumber(text, value);
}

// Seconds from the first record of the log.
struct Clock {
  bool started = false;
  std::chrono::sys_seconds start{};
  double elapsed = 0;
  double Of(const logging::LogRecordView& record) {
    if (!started) {
      started = true;
      start = record.start;
      elapsed = record.elapsed;
    }
    // Elapsed seconds count from each record's own start time, so the difference of the starts is
    // added. If the log's first record has elapsed 0.5 and a later run starts 300 s after, its
    // record at 2 s stands at 301.5.
    return static_cast<double>((record.start - start).count()) + record.elapsed - elapsed;
  }
};

// "12-21-2026 10:00:00, ECM 730, Brief" of "Date :12-21-2026 Time :10:00:00, 730, small".
std::string HeaderWords(const std::string& first_line) {
  // The date is the 10 characters from position 6 and the time the 8 from position 23, so the line
  // needs at least 31 characters; a shorter one is shown whole.
  std::string words = first_line.size() >= 31
                          ? first_line.substr(6, 10) + " " + first_line.substr(23, 8)
                          : util::Printable(first_line);
  const std::size_t comma = first_line.find(',');
  if (comma == std::string::npos) return words;
  const std::string rest = first_line.substr(comma + 1);
  const std::size_t second = rest.find(',');
  const auto trim = [](std::string t) {
    const std::size_t a = t.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
  };
  const std::string ecm = trim(rest.substr(0, second));
  const std::string size = second == std::string::npos ? "" : trim(rest.substr(second + 1));
  words += ", ECM " + ecm;
  if (size == "big") words += ", Full";
  if (size == "small") words += ", Brief";
  return words;
}

// Empty words are ignored, so callers can pass on a problem text without testing it first.
void AddWarning(std::string& warning, const std::string& words) {
  if (words.empty()) return;
  if (!warning.empty()) warning += "; ";
  warning += words;
}

// What one pixel column of one field covers.
struct ColumnSpan {
  float lo = 0, hi = 0, first = 0, last = 0;
  bool has = false;
};

}  // namespace

// `from` falls on column `left` and `to` on `right`; times outside are not clamped, so callers
// must check or clamp before using the result as an index. With left 64, right 1215 and 0 to 100
// s, 50 s gives 64 + 576 = 640.
int LogPicture::XOf(double t) const {
  const double span = to > from ? to - from : 1;
  return left + static_cast<int>(std::lround((t - from) / span * (right - left)));
}

LogPicture DrawLogPicture(logging::ByteSource& log, const LogPictureOptions& options) {
  LogPicture p;
  p.width = std::clamp(options.width, kLeastPictureSide, kMostPictureSide);
  p.height = std::clamp(options.height, kLeastPictureSide * 3 / 4, kMostPictureSide);
  p.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);

  // The first reading: the fields' columns and ranges, the time, the pace.
  std::vector<Field> fields;
  logging::StepCounts steps;
  double first = 0, last = 0;
  int records = 0;
  std::string first_line;
  {
    logging::LogReader reader(log);
    if (!reader.ReadHeader()) {
      p.error = reader.Fault();
      return p;
    }
    const logging::LogHeader& header = reader.Header();
    first_line = header.first_line;
    const int columns = static_cast<int>(header.columns.size());
    std::string missing;
    for (int k = 1; k <= options.layout.FieldCount; ++k) {
      Field field;
      field.value = options.layout.ValueNumbers[static_cast<std::size_t>(k)];
      // The computed values are the last columns of a record, so the index is counted back from
      // the end and holds whatever the number of columns before them. With 30 columns, value 64 is
      // at index 5 and value 88 at 29.
      const int index = columns - decode::kComputedValueCount + (field.value - kFirstValue);
      if (field.value >= kFirstValue && field.value <= decode::kValueCount &&
          columns > decode::kComputedValueCount && index > 0 && index < columns) {
        field.column = index;
        field.label = header.columns[static_cast<std::size_t>(index)];
      } else {
        field.label = "value " + std::to_string(field.value);
        missing += (missing.empty() ? "" : ", ") + std::to_string(field.value);
      }
      fields.push_back(field);
    }
    if (!missing.empty())
      AddWarning(p.warning, "the log has no value " + missing + ": no curve for it");
    Clock clock;
    int run = 0;
    double previous = 0;
    while (reader.Next()) {
      const logging::LogRecordView& record = reader.Record();
      const double t = clock.Of(record);
      // Only steps within one run show the pace; the jump from one run to the next would distort
      // it.
      if (record.run == run) steps.Add(record.elapsed - previous);
      run = record.run;
      previous = record.elapsed;
      if (records == 0) first = t;
      last = std::max(last, t);
      ++records;
      // Records outside the asked time still count for the pace and the log's end, but not for the
      // ranges, so the curves are scaled to what is drawn.
      if ((options.from && t < *options.from) || (options.to && t > *options.to)) continue;
      for (Field& field : fields) {
        double value = 0;
        if (!ValueOf(record, field, value)) continue;
        field.lo = std::min(field.lo, value);
        field.hi = std::max(field.hi, value);
      }
    }
    if (reader.ReadFailed()) {
      p.error = reader.Fault();
      return p;
    }
    if (!reader.Fault().empty())
      AddWarning(p.warning, reader.Fault() + "; the " + std::to_string(reader.Records()) +
                                " records before it are drawn");
    records = reader.Records();
  }
  p.from = options.from.value_or(first);
  p.to = options.to.value_or(last);
  // A log of one record, or limits that are equal or reversed, would leave no width to divide by;
  // one second is drawn instead.
  if (p.to <= p.from) p.to = p.from + 1;
  // The first reader has used up the source, and the second must start again at the header.
  if (const os::FileResult r = log.Rewind(); !r.ok) {
    p.error = r.message;
    return p;
  }

  // The frame: title row, curve area, time axis, legend rows.
  Canvas canvas(p);
  // A dry run of the legend's layout, since the number of rows decides where the curve area ends.
  // The widths and the wrapping must stay the same as in the loop that paints the legend.
  int legend_rows = 1, legend_x = 8;
  for (const Field& field : fields) {
    const int w = TextWidth(field.label) + 16 * kGlyphW;
    if (legend_x + w > p.width - 8 && legend_x > 8) {
      ++legend_rows;
      legend_x = 8;
    }
    legend_x += w;
  }
  p.left = 8 * kGlyphW;
  p.right = p.width - 8 * kGlyphW - 1;
  p.top = kGlyphH + 16;
  // With a height of 720 and one legend row this is 719 - (18 + 16 + 14) = 671.
  p.bottom = p.height - 1 - (legend_rows * (kGlyphH + 2) + kGlyphH + 14);
  const int plot_w = p.right - p.left + 1;

  // The second reading: each field's span in each pixel column, the gaps and the marks.
  std::vector<std::vector<ColumnSpan>> spans(
      fields.size(), std::vector<ColumnSpan>(static_cast<std::size_t>(plot_w)));
  std::vector<bool> broken(static_cast<std::size_t>(plot_w), false);  // a gap before it
  std::vector<std::pair<int, int>> gap_bands, mark_lines;             // columns; x, number
  {
    logging::LogReader reader(log);
    if (!reader.ReadHeader()) {
      p.error = reader.Fault();
      return p;
    }
    logging::MarkPlacer marks;
    if (options.marks_text) {
      logging::MarksRead read =
          logging::ParseMarks(*options.marks_text, reader.Header().first_line, options.marks_name);
      AddWarning(p.warning, read.problem);
      marks = logging::MarkPlacer(std::move(read.marks));
    }
    const double gap_step = steps.GapStep();
    Clock clock;
    int run = 0, count = 0;
    double previous_elapsed = 0, previous_t = 0;
    // Stops at the number of records the first pass counted, so no record is drawn that the ranges
    // and the time do not cover.
    while (count < records && reader.Next()) {
      ++count;
      const logging::LogRecordView& record = reader.Record();
      const double t = clock.Of(record);
      const bool gap =
          record.run == run && gap_step > 0 && record.elapsed - previous_elapsed > gap_step;
      // previous_t is 0 before the first record, which could pass for a time inside the window,
      // hence the test of count.
      const bool was_in = count > 1 && previous_t >= p.from && previous_t <= p.to;
      run = record.run;
      previous_elapsed = record.elapsed;
      const double before = previous_t;
      previous_t = t;
      // Asked for each record, before the window is tested, so the placer follows the log from its
      // start; marks found outside the window are not drawn or counted.
      const std::span<const logging::LogMark> here = marks.At(record.elapsed);
      const bool in = t >= p.from && t <= p.to;
      if (gap && (in || was_in)) {
        // The band is cut to the window: with 20 to 60 s drawn, a gap from 10 to 30 s is shaded
        // from 20 to 30.
        const int a = std::max(p.left, p.XOf(std::max(before, p.from)));
        const int b = std::min(p.right, p.XOf(std::min(t, p.to)));
        gap_bands.emplace_back(a, b);
        ++p.gaps;
        // Marks the column where the curve resumes, so that it is not joined to the column before.
        if (in) broken[static_cast<std::size_t>(b - p.left)] = true;
      }
      if (!in) continue;
      ++p.records;
      const int x = p.XOf(t);
      for (const logging::LogMark& mark : here) {
        mark_lines.emplace_back(x, mark.number);
        ++p.marks;
      }
      for (std::size_t f = 0; f < fields.size(); ++f) {
        double value = 0;
        if (!ValueOf(record, fields[f], value)) continue;
        ColumnSpan& s = spans[f][static_cast<std::size_t>(x - p.left)];
        const auto v = static_cast<float>(value);
        if (!s.has) {
          // The first value of a column is its least, greatest, first and last at once. Later ones
          // widen the span and replace `last`, from which the line to the next column starts.
          s = {v, v, v, v, true};
        } else {
          s.lo = std::min(s.lo, v);
          s.hi = std::max(s.hi, v);
          s.last = v;
        }
      }
    }
    AddWarning(p.warning, logging::UnplacedText(marks.Unplaced()));
  }

  // Grid and gap bands under the curves.
  for (int q = 0; q <= 4; ++q)
    canvas.HLine(p.left, p.right, p.bottom - (p.bottom - p.top) * q / 4, kPictureGrid, 2);
  // Even columns paint every second row and odd ones rows in pairs, so the band is a half-filled
  // pattern rather than a solid block.
  for (const auto& [a, b] : gap_bands)
    for (int x = a; x <= b; ++x) canvas.VLine(x, p.top, p.bottom, kPictureGrid, x % 2 + 1);
  const double tick = TickStep(p.to - p.from, std::max(1, plot_w / 70));
  // Just enough decimals to tell the ticks apart: a tick of 0.2 gets one, 0.05 gets two.
  const int tick_decimals = tick >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(tick)));
  // Starts at the first multiple of the tick inside the window. The small slack keeps a last tick
  // that the repeated adding has pushed just past the end.
  for (double t = std::ceil(p.from / tick) * tick; t <= p.to + tick * 1e-9; t += tick) {
    const int x = p.XOf(t);
    canvas.VLine(x, p.top, p.bottom, kPictureGrid, 2);
    canvas.VLine(x, p.bottom, p.bottom + 4, kPictureText);
    const std::string label = Number(t, tick_decimals);
    canvas.Text(x - TextWidth(label) / 2, p.bottom + 6, label, kPictureText);
  }
  canvas.Text(p.right + 8, p.bottom + 6, "s", kPictureText);

  // The curves: each column from its least to its greatest value, joined to the column
  // before unless a gap lies between.
  for (std::size_t f = 0; f < fields.size(); ++f) {
    Field& field = fields[f];
    if (!field.seen()) continue;
    double lo = field.lo, hi = field.hi;
    // A flat field has no span to divide by; widening a constant 5 to 4..6 puts its curve at half
    // height.
    if (hi <= lo) lo -= 1, hi += 1;
    const auto y_of = [&](float value) {
      const auto v = static_cast<double>(value);
      // Rows count downwards, so the least value lands on `bottom` and the greatest on `top`.
      return p.bottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * (p.bottom - p.top)));
    };
    const int colour = kLogPictureColours[f % 12];
    int last_x = -1, last_y = 0;
    for (int c = 0; c < plot_w; ++c) {
      const ColumnSpan& s = spans[f][static_cast<std::size_t>(c)];
      // Columns without a value are skipped and the next one with a value joins across them, which
      // keeps a sparse log's curve connected.
      if (!s.has) continue;
      const int x = p.left + c;
      if (last_x >= 0 && !broken[static_cast<std::size_t>(c)])
        canvas.Line(last_x, last_y, x, y_of(s.first), colour);
      canvas.VLine(x, y_of(s.lo), y_of(s.hi), colour);
      last_x = x;
      last_y = y_of(s.last);
    }
    // The widened range is stored back, so the scale and the legend give the range the curve was
    // drawn on.
    field.lo = lo;
    field.hi = hi;
  }

  // Marks over the curves.
  for (const auto& [x, number] : mark_lines) {
    canvas.VLine(x, p.top, p.bottom, kPictureMark, 3);
    const std::string label = std::to_string(number);
    canvas.Text(x + 2, p.top + 1, label, kPictureMark);
  }

  // The axes, the scales of the first two fields, the title and the legend.
  canvas.HLine(p.left, p.right, p.bottom, kPictureText);
  canvas.VLine(p.left, p.top, p.bottom, kPictureText);
  canvas.VLine(p.right, p.top, p.bottom, kPictureText);
  for (std::size_t f = 0; f < std::min<std::size_t>(2, fields.size()); ++f) {
    if (!fields[f].seen()) continue;
    for (int q = 0; q <= 4; ++q) {
      // The same quarters as the grid lines, so each number stands beside its line.
      const int y = p.bottom - (p.bottom - p.top) * q / 4;
      const std::string label = ScaleNumber(fields[f].lo + (fields[f].hi - fields[f].lo) * q / 4);
      const int x = f == 0 ? p.left - 4 - TextWidth(label) : p.right + 4;
      // The clamp keeps the top and bottom numbers within the height of the curve area.
      canvas.Text(x, std::clamp(y - kGlyphH / 2, p.top, p.bottom - kGlyphH), label,
                  kLogPictureColours[f]);
    }
  }
  std::string title = util::Printable(options.log_name) + ": " + HeaderWords(first_line) + ": " +
                      std::to_string(p.records) + (p.records == 1 ? " record" : " records") + ", " +
                      Number(p.from, 1) + " to " + Number(p.to, 1) + " s";
  if (p.marks > 0) title += ", " + std::to_string(p.marks) + (p.marks == 1 ? " mark" : " marks");
  if (p.gaps > 0) title += ", " + std::to_string(p.gaps) + (p.gaps == 1 ? " gap" : " gaps");
  canvas.Text(8, 6, title, 15);
  int x = 8, y = p.bottom + kGlyphH + 12;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const Field& field = fields[f];
    const std::string range =
        field.seen() ? " " + ScaleNumber(field.lo) + ".." + ScaleNumber(field.hi) : " (none)";
    const int w = TextWidth(field.label) + 16 * kGlyphW;
    if (x + w > p.width - 8 && x > 8) {
      x = 8;
      y += kGlyphH + 2;
    }
    const int colour = kLogPictureColours[f % 12];
    // A colour block 10 pixels wide and 8 high, centred on the 16-pixel text row.
    for (int row = 4; row < 12; ++row) canvas.HLine(x, x + 9, y + row, colour);
    canvas.Text(x + 14, y, util::Printable(field.label) + range, colour);
    x += w;
  }
  return p;
}

}  // namespace gmecm::plotter
