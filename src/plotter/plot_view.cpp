/*
 * Turns log records or live values into plot points, keeps the window and ranges over them, and
 * draws the result. ApplyKey changes the view without checking limits, SettleView then brings
 * zoom, first point and marker into bounds, and UpdateRanges fits the values in that window, so
 * they have to run in that order. The drawing functions only read the view and the points. Points
 * sit in slots counted from 1, and an unfilled point is passed over throughout.
 */
#include "plotter/plot_view.hpp"

#include <algorithm>
#include <cmath>

#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::plotter {
namespace {

constexpr int kLabelWidth = 50;
constexpr int kHeadingRow = 18;
constexpr int kTimeRow = 30;
// The farthest a curve's pixel row may lie off the image before it is cut (a value far
// outside its range, as after the layout changed under loaded points).
constexpr float kFarOff = 100000;

// PlotPoints::At returns a reference to this for slots out of bounds, so it has to outlive the
// call.
const PlotPoint kNoPoint{};

// Guards the lookups by value number. A field for which none was read holds 0 and fails here, so
// it gets no label, no picture and no value.
bool HasValue(int value_number) {
  return value_number >= decode::kFirstComputedValue &&
         value_number < decode::kFirstComputedValue + decode::kComputedValueCount;
}

std::string LabelOf(const logging::FormTables& forms, int value_number) {
  if (!HasValue(value_number)) return {};
  return uikit::Left(util::At(forms.ValueLabels, value_number), kLabelWidth);
}

std::string PictureOf(const logging::FormTables& forms, int value_number) {
  if (!HasValue(value_number)) return {};
  // The pictures are indexed from 1 for value 64, whereas the labels above are indexed by the
  // value number itself.
  return util::At(forms.ValuePictures, value_number - decode::kFirstComputedValue + 1);
}

// A number through a picture; the standard number text when the picture has no field.
std::string Pictured(std::string_view picture, float value) {
  const float values[] = {value};
  const uikit::PictureResult result = uikit::RenderPicture(picture, values);
  return result.ok ? result.text : uikit::NumberText(value);
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

// Writes `text` unless the overlay shows it already in those colours.
void PutChanged(video::GraphicsScreen& g, int row, int column, std::string_view text,
                int foreground) {
  // One differing cell is enough to write the whole text again. A shorter text does not erase the
  // end of a longer one, so callers pass blanks to keep the width.
  bool same = true;
  for (std::size_t i = 0; i < text.size() && same; ++i) {
    const video::OverlayCell cell = g.Overlay(row, column + static_cast<int>(i));
    same = cell.ch == static_cast<std::uint8_t>(text[i]) && cell.foreground == foreground &&
           cell.background == 0;
  }
  if (!same) g.PutText(row, column, text, foreground, 0);
}

// The middle of the range falls on row 135, its top on 0 and its bottom on 270. With a range of 0
// to 100, the value 70 gives 135 - 20 * 135 / 50 = 81. half_range must not be zero; the caller
// sees to that.
int PixelRow(float value, float middle, float half_range) {
  const float y = static_cast<float>(kCurveMiddle) -
                  (value - middle) * static_cast<float>(kCurveMiddle) / half_range;
  // The clamp comes before the rounding, so that a huge value cannot overflow the int.
  return uikit::RoundToInt(std::clamp(y, -kFarOff, kFarOff));
}

int PixelColumn(float offset, float pixels_per_point) {
  return uikit::RoundToInt(std::clamp(offset * pixels_per_point, -kFarOff, kFarOff));
}

// How far off a whole number D may come out of its division and still be that number.
constexpr float kAcrossTolerance = 1e-5f;

// Points shown: IntPart(D), at least one. A D within a rounding error below a whole
// number is that number: 620 / (620 / 51) comes out as 50.999996, and the zoom that fits
// 51 points shows all 51.
int Across(const PlotView& view) {
  const float whole = std::round(view.D);
  const float d = std::fabs(view.D - whole) <= whole * kAcrossTolerance ? whole : view.D;
  return std::max(1, uikit::IntPart(d));
}

// The first filled point of N..last, or 0 when none is.
int FirstFilled(const PlotPoints& points, int first, int last) {
  for (int p = std::max(first, 0); p <= last; ++p)
    if (points.At(p).Filled) return p;
  // 0 can stand for none because points are stored from slot 1 up.
  return 0;
}

// `text` where there is a number, else as many blanks.
std::string OrBlank(bool shown, std::string text) {
  // As many blanks as the text had characters, so that they cover a number drawn there earlier.
  if (!shown) text.assign(text.size(), ' ');
  return text;
}

}  // namespace

const PlotPoint& PlotPoints::At(int point) const {
  if (point < 0 || point >= static_cast<int>(Slots.size())) return kNoPoint;
  return Slots[static_cast<std::size_t>(point)];
}

PlotPoints PointsOfLog(const LoadedLog& log, const PlotLayout& layout) {
  PlotPoints points;
  int slot = 0;
  for (const LogPoint& loaded : log.Points) {
    // Records beyond the slots that hold points are left out of the plot.
    if (slot == kMaxPlotPoints) break;
    // The increment comes first, so the first record lands in slot 1 and slot 0 stays unfilled.
    PlotPoint& point = points.Slots[static_cast<std::size_t>(++slot)];
    point.Time = loaded.Time;
    point.Filled = true;
    for (int k = 1; k <= layout.FieldCount; ++k) {
      const int value_number = util::At(layout.ValueNumbers, k);
      if (HasValue(value_number))
        util::At(point.Values, k) =
            util::At(loaded.Values, value_number - decode::kFirstComputedValue + 1);
    }
  }
  points.Count = slot;
  return points;
}

std::string PlaceMarks(PlotPoints& points, const LoadedLog& log,
                       std::vector<logging::LogMark> marks) {
  logging::MarkPlacer placer(std::move(marks));
  // `log` must be the one the points were made from, since slot n is matched with record n - 1.
  // The smaller count keeps both lookups in bounds when the log had more records than slots.
  const int count = std::min(points.Count, static_cast<int>(log.Points.size()));
  for (int slot = 1; slot <= count; ++slot) {
    const std::span<const logging::LogMark> here =
        placer.At(static_cast<double>(log.Points[static_cast<std::size_t>(slot - 1)].Elapsed));
    // A point has room for one mark, so of several that fall on the same record only the first
    // number is kept.
    if (!here.empty()) points.Slots[static_cast<std::size_t>(slot)].Mark = here.front().number;
  }
  return logging::UnplacedText(placer.Unplaced());
}

void AddLivePoint(PlotPoints& points, const PlotLayout& layout, float time,
                  const decode::ValueSlots& values) {
  auto first = points.Slots.begin() + 1;
  // Slots 2 to 1000 move to 1 to 999. Moving upward from the front is sound here because each
  // target lies before its source. Count is not changed; it is up to the caller.
  std::move(first + 1, first + kMaxPlotPoints, first);
  PlotPoint& newest = util::At(points.Slots, kMaxPlotPoints);
  // After the move the last slot still holds the previous point. Without the reset, a field with
  // no valid value number would repeat its old value.
  newest = PlotPoint{};
  newest.Time = time;
  newest.Filled = true;
  for (int k = 1; k <= layout.FieldCount; ++k) {
    const int value_number = util::At(layout.ValueNumbers, k);
    // The live table is indexed by the value number itself, unlike the values of a loaded record.
    if (HasValue(value_number)) util::At(newest.Values, k) = util::At(values, value_number);
  }
}

int LastShown(const PlotView& view) {
  // This can lie beyond the last point when few points are plotted, so the callers here cut it to
  // Count.
  return view.N + Across(view) - 1;
}

RangeChange ApplyKey(PlotView& view, std::string_view key) {
  if (key.empty()) return RangeChange::kNone;
  view.Redraw = true;
  // A fifth of the present width, cut to a whole number: at the starting zoom 124 / 5 = 24.8 moves
  // the marker 24 points.
  const int fifth = uikit::IntPart(view.D / 5);
  if (key == "Q") view.Marker -= 1;
  if (key == "W") view.Marker += 1;
  if (key == "A") view.Marker -= fifth;
  if (key == "S") view.Marker += fifth;
  // Neither the zoom nor the marker is checked here; SettleView puts both back within limits.
  if (key == "Z") view.PixelsPerPoint *= 2;
  if (key == "X") view.PixelsPerPoint /= 2;
  if (key == "C") view.AutoScale = true;
  if (key == "V" || key == "B") {
    view.AutoScale = false;
    return key == "V" ? RangeChange::kWider : RangeChange::kNarrower;
  }
  return RangeChange::kNone;
}

// A false return means N and the marker are not final yet, so the caller has to settle again
// before the view is used.
bool SettleView(PlotView& view, int count, PlotSource source) {
  view.D = kPlotWidth / view.PixelsPerPoint;
  int across = Across(view);
  // Centres the window on the marker: with D at 124 and the marker on 200, N is 138.
  view.N = view.Marker - uikit::IntPart(view.D / 2);
  // Live mode sets N and the marker from the count alone, so the marker keys have no lasting
  // effect there.
  if (source == PlotSource::kLive) {
    view.N = count - across;
    view.Marker = count - 1;
  }
  if (view.Marker > view.N + across - 1) view.N = view.Marker - across + 1;
  if (view.Marker < view.N) view.N = view.Marker;

  // From 40 pixels per point, Z gives 80; it is put back to 40 here and the pass ends.
  if (view.PixelsPerPoint > kMaxPixelsPerPoint) {
    view.PixelsPerPoint = kMaxPixelsPerPoint;
    view.D = kPlotWidth / view.PixelsPerPoint;
    view.Redraw = true;
    return false;
  }
  view.D = kPlotWidth / view.PixelsPerPoint;
  // Fewer points than the widest zoom shows: they take the screen's left part. (A zoom
  // fitted already stays: 620 / (620 / count) can come out a hair above the count.)
  const float fitted =
      count >= 1 ? std::min(kPlotWidth / static_cast<float>(count), kMaxPixelsPerPoint) : 0;
  if (count >= 1 && view.D > static_cast<float>(count) &&
      view.PixelsPerPoint < kMaxPixelsPerPoint && view.PixelsPerPoint != fitted) {
    view.PixelsPerPoint = fitted;
    view.D = kPlotWidth / view.PixelsPerPoint;
    view.Redraw = true;
    return false;
  }
  across = Across(view);
  view.N = std::min(view.N, count - across);
  // The lower limit comes after the upper one because count - across can be zero or negative. With
  // no points, N and the marker both end at 1, a slot that is not filled.
  view.N = std::max(view.N, 1);
  view.Marker = std::max(view.Marker, view.N);
  view.Marker = std::min({view.Marker, view.N + across - 1, std::max(count, 1)});
  return true;
}

void UpdateRanges(PlotView& view, const PlotPoints& points, int field_count, RangeChange change) {
  const int last = std::min(LastShown(view), points.Count);
  const bool any_filled = FirstFilled(points, view.N, last) != 0;
  for (int k = 1; k <= field_count; ++k) {
    float& maximum = util::At(view.Maximum, k);
    float& minimum = util::At(view.Minimum, k);
    if (change != RangeChange::kNone) {
      // Widening 0 to 100 gives -50 to 150, and narrowing it gives 25 to 75. The middle stays
      // where it was.
      const float factor = change == RangeChange::kWider ? 2.0f : 0.5f;
      const float middle = (maximum + minimum) / 2;
      const float half = (maximum - minimum) / 2;
      maximum = middle + half * factor;
      minimum = middle - half * factor;
    }
    if (view.AutoScale) {
      // The limits start crossed, so that the first value, if it lies between them, sets both
      // maximum and minimum.
      maximum = -10000;
      minimum = 10000;
      // Nothing to fit: a plot without points, or none filled in view, keeps a range
      // about zero.
      if (!any_filled) maximum = minimum = 0;
    }
    // This also runs with auto-scaling off, so the range grows to take in the points shown, and
    // narrowing cannot cut them off.
    for (int p = view.N; p <= last; ++p) {
      if (!points.At(p).Filled) continue;
      const float value = util::At(points.At(p).Values, k);
      if (value > maximum) maximum = value;
      if (value < minimum) minimum = value;
    }
  }
}

// For 45296.5 seconds the hours are 12, the minutes 754 - 720 = 34 and the seconds 56.5, which
// gives 12:34:56.5.
std::string PlotTimeText(float time) {
  const float hours = static_cast<float>(uikit::IntPart(time / 3600));
  const float minutes = static_cast<float>(uikit::IntPart(time / 60)) - 60 * hours;
  const float seconds = time - 3600 * hours - 60 * minutes;
  return uikit::Picture("##_:##_:##.#", {hours, minutes, seconds});
}

void DrawPlotCurves(video::GraphicsScreen& g, const PlotView& view, const PlotContent& content) {
  g.Clear(0);
  g.PutText(kHeadingRow, 51, "Min", kTextColour, 0);
  g.PutText(kHeadingRow, 64, "Max", kTextColour, 0);
  g.PutText(kHeadingRow, 74, "Value", kTextColour, 0);
  const PlotPoints& points = content.points;
  const int last = std::min(LastShown(view), points.Count);
  for (int k = 1; k <= content.layout.FieldCount; ++k) {
    const int value_number = util::At(content.layout.ValueNumbers, k);
    const std::string label = LabelOf(content.forms, value_number);
    const std::string picture = PictureOf(content.forms, value_number);
    const int legend_y = kLegendTop + 16 * k;
    // Characters are 8 pixels wide. The line starts 10 pixels after the label and stops short of
    // the space the value needs, so a 12-character label starts it at x 106.
    g.DrawLine(8 * Length(label) + 10, legend_y, video::kGraphicsWidth - 8 * Length(picture) - 30,
               legend_y, k);
    g.PutText(kHeadingRow + k, 1, label, kTextColour, 0);

    const float maximum = util::At(view.Maximum, k), minimum = util::At(view.Minimum, k);
    const float middle = (maximum + minimum) / 2;
    // A field that stays constant has equal limits. The least half range avoids a division by zero
    // and draws it as a level line through the middle.
    const float half_range = std::max((maximum - minimum) / 2, kLeastHalfRange);
    for (int p = view.N + 1; p <= last; ++p) {
      // A segment needs both of its ends filled, so a gap in the points stays a gap in the curve.
      if (!points.At(p - 1).Filled || !points.At(p).Filled) continue;
      const auto offset = static_cast<float>(p - view.N);
      g.DrawLine(PixelColumn(offset - 1, view.PixelsPerPoint),
                 PixelRow(util::At(points.At(p - 1).Values, k), middle, half_range),
                 PixelColumn(offset, view.PixelsPerPoint),
                 PixelRow(util::At(points.At(p).Values, k), middle, half_range), k);
    }
  }
  if (content.source == PlotSource::kFile) {
    for (int p = std::max(view.N, 1); p <= last; ++p) {
      if (points.At(p).Mark == 0) continue;
      const int x = PixelColumn(static_cast<float>(p - view.N), view.PixelsPerPoint);
      // A dash starts every 8 pixels and runs 4 down.
      for (int y = kCurveTop; y <= kCurveBottom; y += 8)
        g.DrawLine(x, y, x, std::min(y + 4, kCurveBottom), kMarkColour);
    }
  }
  // With no points the settled marker is still 1, so the count decides whether its line is drawn.
  if (content.source == PlotSource::kFile && points.Count >= 1) {
    const int x = PixelColumn(static_cast<float>(view.Marker - view.N), view.PixelsPerPoint);
    g.DrawLine(x, kCurveTop, x, kCurveBottom, kMarkerColour);
    g.DrawLine(x + 1, kCurveTop, x + 1, kCurveBottom, kMarkerColour);
  }
}

void DrawPlotNumbers(video::GraphicsScreen& g, const PlotView& view, const PlotContent& content) {
  const PlotPoints& points = content.points;
  const bool live = content.source == PlotSource::kLive;
  const int first_filled = FirstFilled(points, view.N, std::min(LastShown(view), points.Count));
  const bool ranges = first_filled != 0;
  const PlotPoint& marker = points.At(view.Marker);
  if (points.Count >= 1) {
    for (int k = 1; k <= content.layout.FieldCount; ++k) {
      const int value_number = util::At(content.layout.ValueNumbers, k);
      const std::string picture = PictureOf(content.forms, value_number);
      const int row = kHeadingRow + k;
      const int width = Length(picture);
      // The two extra places give limits room for more digits than the picture has. Starting at 52
      // less the picture's width keeps the right edges in one column.
      PutChanged(g, row, 52 - width,
                 OrBlank(ranges, Pictured("##" + picture, util::At(view.Minimum, k))), kTextColour);
      PutChanged(g, row, 65 - width,
                 OrBlank(ranges, Pictured("##" + picture, util::At(view.Maximum, k))), kTextColour);
      float value = util::At(marker.Values, k);
      bool shown = marker.Filled;
      // Live values come from the current table and not from the point under the marker, so they
      // vanish as soon as there is no good pack.
      if (live) {
        shown = content.live_values != nullptr;
        value =
            shown && HasValue(value_number) ? util::At(*content.live_values, value_number) : 0.0f;
      }
      PutChanged(g, row, 79 - width, OrBlank(shown, Pictured(picture, value)), kTextColour);
    }
  }
  PutChanged(g, 1, 1, "H=Help", kTextColour);
  if (points.Count < 1) return;
  // With nothing filled this reads slot 0, whose time is then blanked.
  PutChanged(g, kTimeRow, 1, OrBlank(ranges, PlotTimeText(points.At(first_filled).Time)),
             kTextColour);
  if (!live) {
    PutChanged(g, kTimeRow, 25,
               "Marker time = " + OrBlank(marker.Filled, PlotTimeText(marker.Time)), kTextColour);
  }
  const PlotPoint& last = points.At(points.Count);
  PutChanged(g, kTimeRow, 70, OrBlank(last.Filled, PlotTimeText(last.Time)), kTextColour);
  if (live) {
    const std::string line =
        "Log:" + std::string(content.LogState) + " to " + std::string(content.LogFileName);
    // Forty characters from column 30 end at column 69, just before the time at column 70.
    PutChanged(g, kTimeRow, 30, uikit::Left(line, 40), kTextColour);
  }
}

void DrawPlotFrame(video::GraphicsScreen& g, const PlotView& view, const PlotContent& content) {
  // The curves go first because they clear the screen, which would wipe out the numbers.
  DrawPlotCurves(g, view, content);
  DrawPlotNumbers(g, view, content);
}

}  // namespace gmecm::plotter
