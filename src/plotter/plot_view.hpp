#pragma once
// The plot view: which of the points show, where the marker is, the value range of each
// field, and the drawing of all that on the graphics screen. Nothing here reads keys or
// files; the plotter's run (plotter/plotter) feeds it keys and points, and the drawing is
// the one the screen, a PNG of the screen or a plot without the UI all use.
//
// The curves take 620 pixels across and y 0 (top of a field's range) to 270 (its bottom);
// text rows 18-30 carry the labels, legend lines and numbers, row 1 "H=Help".
//
//   pixels per point   starts at 5, at most 40; Z doubles it, X halves it, and when the
//                      points across would outnumber the points it becomes 620 / count
//   D                  points across the screen: 620 / pixels per point (a real; one
//                      a rounding error below a whole number counts as that number, so
//                      the zoom 620 / count shows all the points)
//   N                  the first point shown: the marker less half of D, kept within the
//                      points; the points shown are N to N + D - 1, rounded down
//   marker             file mode: a point of the view (Q W one point, A S a fifth of D);
//                      live mode: the one before the newest, with the view on the newest
//
// Point numbers count from 1; a plot of zero points (a log without a record) draws the
// labels and legend lines and nothing that needs a point, and so does a view of points that
// nothing filled (live, before the first good pack).

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/value_table.hpp"
#include "logging/forms.hpp"
#include "logging/log_marks.hpp"
#include "plotter/log_loader.hpp"
#include "plotter/plot_layout.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::plotter {

inline constexpr float kPlotWidth = 620;
inline constexpr float kStartPixelsPerPoint = 5;
inline constexpr float kMaxPixelsPerPoint = 40;
inline constexpr int kCurveTop = 0;
inline constexpr int kCurveMiddle = 135;
inline constexpr int kCurveBottom = 270;
inline constexpr float kLeastHalfRange = 0.1f;
inline constexpr int kMarkerColour = 10;
inline constexpr int kTextColour = 15;
// File mode: a mark of the log (logging/log_marks) is a dashed line in this colour.
inline constexpr int kMarkColour = 14;
// The pixel row of field k's legend line is kLegendTop + 16 k.
inline constexpr int kLegendTop = 279;
// Slots 0..1001 of the points; 1..1000 hold points.
inline constexpr int kPlotSlots = kMaxPlotPoints + 2;

struct PlotPoint {
  float Time = 0;                                  // seconds since midnight
  std::array<float, kMaxPlotFields + 1> Values{};  // [1..12], one per field
  // A record of the log, or live a good pack: a point that nothing filled (the live
  // window's empty start, the zero points of a short name) is neither drawn nor counted
  // in a range, and shows no value or time.
  bool Filled = false;
  int Mark = 0;  // file mode: the number of the (first) mark at this record; 0 for none
};

// The points of one plotter run and how many are in use.
struct PlotPoints {
  std::vector<PlotPoint> Slots = std::vector<PlotPoint>(kPlotSlots);
  int Count = 0;
  const PlotPoint& At(int point) const;  // a slot outside 0..1001: an all-zero point
};

// The points of `log` laid out in `layout`'s fields: each field takes the value its value
// number names (a value number outside 64-88 leaves its field at zero).
PlotPoints PointsOfLog(const LoadedLog& log, const PlotLayout& layout);

// Puts each of `marks` on the first point of `log`'s whose Elapsed is not below it; the
// words for the marks no point took (empty when every one found its point).
std::string PlaceMarks(PlotPoints& points, const LoadedLog& log,
                       std::vector<logging::LogMark> marks);

// Live mode: every point one slot down (slot 1 dropped) and slot 1000 the newest: `time`
// and, for each field, the value table's value of its value number. The plotter adds one
// for each good pack, from a table that holds it.
void AddLivePoint(PlotPoints& points, const PlotLayout& layout, float time,
                  const decode::ValueSlots& values);

enum class PlotSource { kLive, kFile };

struct PlotView {
  float PixelsPerPoint = kStartPixelsPerPoint;
  float D = kPlotWidth / kStartPixelsPerPoint;  // points across the screen
  int Marker = 0;
  int N = 0;  // the first point shown
  bool AutoScale = true;
  std::array<float, kMaxPlotFields + 1> Maximum{}, Minimum{};  // [1..12]
  bool Redraw = true;
};

// The last point shown: N + D - 1, rounded down.
int LastShown(const PlotView& view);

// A range change a key asks for.
enum class RangeChange { kNone, kWider, kNarrower };

// The key of one pass of the plot loop (upper-cased; empty: none) on the view: any key sets
// the redraw flag; Q W A S move the marker, Z X zoom the time axis, C turns auto-scaling
// on, V and B turn it off and ask for the range change the answer says.
RangeChange ApplyKey(PlotView& view, std::string_view key);

// D, N and the marker for `count` points; false when the zoom had to be put back within
// its limits (the pass ends there, to be drawn on the next with the new zoom).
bool SettleView(PlotView& view, int count, PlotSource source);

// The ranges: `change` applied, reset when auto-scaling, then widened to cover every
// filled point shown of each of the first `field_count` fields (auto-scaling with none
// shown: 0 to 0).
void UpdateRanges(PlotView& view, const PlotPoints& points, int field_count, RangeChange change);

// What a frame shows beside the view: the layout with its labels and pictures, the
// points, and in live mode the current values and the data log's state and name.
struct PlotContent {
  const PlotLayout& layout;
  const PlotPoints& points;
  const logging::FormTables& forms;
  PlotSource source = PlotSource::kFile;
  // Live mode: the value table while it holds a good pack; nullptr shows no values.
  const decode::ValueSlots* live_values = nullptr;
  std::string_view LogState;  // live mode: row 30
  std::string_view LogFileName;
};

// A time of day as "hh:mm:ss.s" through the picture "##_:##_:##.#".
std::string PlotTimeText(float time);

// The screen cleared; the headings, each field's label and legend line, its curve over the
// points shown, and in file mode the log's marks (dashed, kMarkColour) and the marker's two
// lines.
void DrawPlotCurves(video::GraphicsScreen& g, const PlotView& view, const PlotContent& content);
// The numbers: each field's minimum, maximum and value (the marker's in file mode, the
// value table's live), "H=Help", the times of row 30 and the marker time or the log line.
// Only filled points give numbers: the minimum and maximum while one is shown, the first
// time that of the first one shown, the marker's value and time and the last point's time
// when those are filled; blanks stand where there is none. Only text that differs from what
// the overlay holds is written.
void DrawPlotNumbers(video::GraphicsScreen& g, const PlotView& view, const PlotContent& content);
// The whole picture: the curves, then the numbers.
void DrawPlotFrame(video::GraphicsScreen& g, const PlotView& view, const PlotContent& content);

}  // namespace gmecm::plotter
