#include "plotter/plot_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/one_based.hpp"

namespace gmecm::plotter {
namespace {

// Points 1..count at one a second from 10:00:00, field k of point p holding value(k, p).
template <class Value>
PlotPoints MakePoints(int count, Value value) {
  PlotPoints points;
  points.Count = count;
  for (int p = 1; p <= count; ++p) {
    PlotPoint& point = util::At(points.Slots, p);
    point.Time = 36000.0f + static_cast<float>(p);
    point.Filled = true;
    for (int k = 1; k <= kMaxPlotFields; ++k) util::At(point.Values, k) = value(k, p);
  }
  return points;
}

PlotPoints Ramp(int count) {
  return MakePoints(count, [](int, int p) { return static_cast<float>(p); });
}

// One pass of the plot loop's view arithmetic per key ("" for a pass without one).
PlotView Passes(int count, PlotSource source, const std::vector<std::string>& keys,
                PlotView view = {}) {
  SettleView(view, count, source);
  for (const std::string& key : keys) {
    ApplyKey(view, key);
    SettleView(view, count, source);
  }
  return view;
}

struct ViewCase {
  const char* what;
  int count;
  PlotSource source;
  float start_pixels;  // pixels per point before the keys
  std::vector<std::string> keys;
  float pixels, across;
  int n, marker;
};

TEST(PlotView, KeysMoveTheMarkerAndZoomWithinTheLimits) {
  const ViewCase cases[] = {
      {"300 points at 5 px", 300, PlotSource::kFile, 5, {}, 5, 124, 1, 1},
      {"X halves", 300, PlotSource::kFile, 5, {"X"}, 2.5f, 248, 1, 1},
      // 496 across would outnumber the 300 points: 620 / 300 px, all of them across
      // (the pass of the second X ends there; the next one draws)
      {"X again", 300, PlotSource::kFile, 5, {"X", "X", ""}, 620.0f / 300, 300, 1, 1},
      {"Z from 40 stays 40", 300, PlotSource::kFile, 40, {"Z", ""}, 40, 15.5f, 1, 1},
      {"Z doubles", 300, PlotSource::kFile, 5, {"Z"}, 10, 62, 1, 1},
      {"marker cannot go left of point 1", 300, PlotSource::kFile, 5, {"Q", "A"}, 5, 124, 1, 1},
      {"S moves a fifth of 124: 24 points", 300, PlotSource::kFile, 5, {"S"}, 5, 124, 1, 25},
      {"A moves 24 back", 300, PlotSource::kFile, 5, {"S", "S", "S", "A"}, 5, 124, 1, 49},
      {"W one point", 300, PlotSource::kFile, 5, {"W", "W"}, 5, 124, 1, 3},
      // centred on the marker once it passes half a screen: N = 97 - 62
      {"the view follows the marker",
       300,
       PlotSource::kFile,
       5,
       {"S", "S", "S", "S"},
       5,
       124,
       35,
       97},
      // the last view ends at point count - 1
      {"marker stops at the view's end", 300, PlotSource::kFile, 5,
       std::vector<std::string>(20, "S"), 5, 124, 176, 299},
      {"live: newest 124 but one", 1000, PlotSource::kLive, 5, {}, 5, 124, 876, 999},
      {"live: marker keys do nothing", 1000, PlotSource::kLive, 5, {"Q", "A"}, 5, 124, 876, 999},
      {"live: X", 1000, PlotSource::kLive, 5, {"X"}, 2.5f, 248, 752, 999},
      // fewer points than the widest zoom shows: 40 px, and they take the left part
      {"7 points", 7, PlotSource::kFile, 5, {"", ""}, 40, 15.5f, 1, 1},
      {"7 points, marker to the last",
       7,
       PlotSource::kFile,
       5,
       {"", "", "S", "S", "S", "S"},
       40,
       15.5f,
       1,
       7},
      {"no points at all", 0, PlotSource::kFile, 5, {"", "Z", "X", "S"}, 5, 124, 1, 1},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlotView start;
    start.PixelsPerPoint = c.start_pixels;
    const PlotView view = Passes(c.count, c.source, c.keys, start);
    EXPECT_FLOAT_EQ(view.PixelsPerPoint, c.pixels);
    EXPECT_FLOAT_EQ(view.D, c.across);
    EXPECT_EQ(view.N, c.n);
    EXPECT_EQ(view.Marker, c.marker);
  }
}

TEST(PlotView, AllPointsShowWhenTheZoomFitsThemToTheScreen) {
  // 620 / (620 / count) comes out a hair below the count for some counts (51, 102, ...);
  // the view still shows every point, and the marker reaches the last. 300 for comparison.
  const struct {
    int count;
    std::vector<std::string> zoom;  // the keys until the points fit
  } cases[] = {{51, {""}},
               {102, {""}},
               {255, {"X", "X", ""}},
               {300, {"X", "X", ""}},
               {996, {"X", "X", "X", "X", ""}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    PlotView view = Passes(c.count, PlotSource::kFile, c.zoom);
    ASSERT_FLOAT_EQ(view.PixelsPerPoint, kPlotWidth / static_cast<float>(c.count));
    EXPECT_EQ(view.N, 1);
    EXPECT_EQ(LastShown(view), c.count);
    view = Passes(c.count, PlotSource::kFile,
                  std::vector<std::string>(static_cast<std::size_t>(c.count / 4), "S"), view);
    EXPECT_EQ(view.N, 1);
    EXPECT_EQ(view.Marker, c.count);
  }
}

TEST(PlotView, ZoomPutBackEndsThePassWithARedraw) {
  PlotView view;
  view.PixelsPerPoint = 40;
  SettleView(view, 300, PlotSource::kFile);
  view.Redraw = false;
  ApplyKey(view, "Z");
  view.Redraw = false;
  EXPECT_FALSE(SettleView(view, 300, PlotSource::kFile));
  EXPECT_TRUE(view.Redraw);
  EXPECT_TRUE(SettleView(view, 300, PlotSource::kFile));

  PlotView other;
  EXPECT_TRUE(SettleView(other, 300, PlotSource::kFile));
  ApplyKey(other, "X");
  EXPECT_TRUE(SettleView(other, 300, PlotSource::kFile));
  ApplyKey(other, "X");
  EXPECT_FALSE(SettleView(other, 300, PlotSource::kFile));
}

TEST(PlotView, RangesFitTheShownPointsAndOnlyGrowWithoutAutoScaling) {
  // field k of point p: k x p
  const PlotPoints points = MakePoints(300, [](int k, int p) { return static_cast<float>(k * p); });
  PlotView view;
  SettleView(view, 300, PlotSource::kFile);  // points 1..124
  UpdateRanges(view, points, 2, RangeChange::kNone);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 1), 1);
  EXPECT_FLOAT_EQ(util::At(view.Maximum, 1), 124);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 2), 2);
  EXPECT_FLOAT_EQ(util::At(view.Maximum, 2), 248);

  // V: twice the distance from the middle 62.5
  EXPECT_EQ(ApplyKey(view, "V"), RangeChange::kWider);
  EXPECT_FALSE(view.AutoScale);
  UpdateRanges(view, points, 2, RangeChange::kWider);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 1), -60.5f);
  EXPECT_FLOAT_EQ(util::At(view.Maximum, 1), 185.5f);

  // B twice: half, then a quarter, but never narrower than the points shown
  EXPECT_EQ(ApplyKey(view, "B"), RangeChange::kNarrower);
  UpdateRanges(view, points, 2, RangeChange::kNarrower);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 1), 1);
  EXPECT_FLOAT_EQ(util::At(view.Maximum, 1), 124);
  UpdateRanges(view, points, 2, RangeChange::kNarrower);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 1), 1);
  EXPECT_FLOAT_EQ(util::At(view.Maximum, 1), 124);

  // without auto-scaling a view further on widens the range; C fits it again
  for (int i = 0; i < 10; ++i) ApplyKey(view, "S");
  SettleView(view, 300, PlotSource::kFile);
  UpdateRanges(view, points, 2, RangeChange::kNone);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 1), 1);
  EXPECT_FLOAT_EQ(util::At(view.Maximum, 1), static_cast<float>(LastShown(view)));
  ApplyKey(view, "C");
  UpdateRanges(view, points, 2, RangeChange::kNone);
  EXPECT_FLOAT_EQ(util::At(view.Minimum, 1), static_cast<float>(view.N));

  PlotView empty;
  SettleView(empty, 0, PlotSource::kFile);
  UpdateRanges(empty, PlotPoints{}, 2, RangeChange::kNone);
  EXPECT_FLOAT_EQ(util::At(empty.Minimum, 1), 0);
  EXPECT_FLOAT_EQ(util::At(empty.Maximum, 1), 0);
}

TEST(PlotView, LogPointsTakeTheirFieldsValuesAndLivePointsSlideIn) {
  LoadedLog log;
  for (int r = 1; r <= 3; ++r) {
    LogPoint point;
    point.Time = static_cast<float>(r);
    for (int v = 1; v <= 25; ++v) util::At(point.Values, v) = static_cast<float>(100 * r + v);
    log.Points.push_back(point);
  }
  PlotLayout layout;
  layout.FieldCount = 3;
  layout.ValueNumbers = {0, 85, 85, 99};  // 85 twice; 99 is no value
  const PlotPoints points = PointsOfLog(log, layout);
  EXPECT_EQ(points.Count, 3);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_FLOAT_EQ(util::At(points.At(p).Values, 1), static_cast<float>(100 * p + 22));
    EXPECT_FLOAT_EQ(util::At(points.At(p).Values, 2), util::At(points.At(p).Values, 1));
    EXPECT_FLOAT_EQ(util::At(points.At(p).Values, 3), 0);
  }

  PlotPoints live = Ramp(1000);
  decode::ValueSlots values{};
  util::At(values, 85) = 42;
  AddLivePoint(live, layout, 99999, values);
  EXPECT_FLOAT_EQ(live.At(1).Time, 36002);
  EXPECT_FLOAT_EQ(live.At(999).Time, 37000);
  EXPECT_FLOAT_EQ(live.At(1000).Time, 99999);
  EXPECT_FLOAT_EQ(util::At(live.At(1000).Values, 1), 42);
  EXPECT_FLOAT_EQ(util::At(live.At(1000).Values, 2), 42);
  EXPECT_FLOAT_EQ(util::At(live.At(1000).Values, 3), 0);
  EXPECT_FLOAT_EQ(util::At(live.At(999).Values, 1), 1000);
}

// --- the frame

logging::FormTables Forms() {
  logging::FormTables forms;
  for (int v = 64; v <= 88; ++v) {
    util::At(forms.ValueLabels, v) = "Value " + std::to_string(v);
    util::At(forms.ValuePictures, v - 63) = "####.#";
  }
  util::At(forms.ValueLabels, 64) = "Engine speed";
  util::At(forms.ValuePictures, 1) = "####";
  util::At(forms.ValueLabels, 65) = std::string(60, 'L');  // cut at 50
  util::At(forms.ValuePictures, 2) = "#";
  return forms;
}

PlotLayout Layout(std::initializer_list<int> value_numbers) {
  PlotLayout layout;
  layout.FieldCount = static_cast<int>(value_numbers.size());
  int k = 0;
  for (int v : value_numbers) util::At(layout.ValueNumbers, ++k) = v;
  return layout;
}

std::string OverlayText(const video::GraphicsScreen& g, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text += static_cast<char>(g.Overlay(row, c).ch);
  return text;
}

PlotContent FileContent(const PlotLayout& layout, const PlotPoints& points,
                        const logging::FormTables& forms) {
  return {layout, points, forms, PlotSource::kFile, nullptr, "", ""};
}

struct Drawn {
  video::GraphicsScreen g;
  PlotView view;
};

// A whole frame as the plot loop draws it after `keys`.
void Draw(Drawn& d, const PlotContent& content, const std::vector<std::string>& keys = {}) {
  d.view = Passes(content.points.Count, content.source, keys, d.view);
  UpdateRanges(d.view, content.points, content.layout.FieldCount, RangeChange::kNone);
  DrawPlotFrame(d.g, d.view, content);
}

TEST(PlotFrame, FlatFieldLiesInTheMiddleAndARampFillsItsRange) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({66, 64});
  // field 1 a ramp, field 2 flat at 5
  const PlotPoints points =
      MakePoints(300, [](int k, int p) { return k == 2 ? 5.0f : static_cast<float>(p); });
  Drawn d;
  Draw(d, FileContent(layout, points, forms));
  // 124 points shown at 5 px: the flat field lies on y = 135 from x 0 to 615
  for (int x = 0; x <= 615; ++x) {
    if (x == 0 || x == 1) continue;  // the marker's lines on point 1
    ASSERT_EQ(d.g.Pixel(x, 135), 2) << x;
  }
  EXPECT_NE(d.g.Pixel(616, 135), 2);
  for (int x = 2; x <= 615; x += 7) {
    EXPECT_NE(d.g.Pixel(x, 134), 2);
    EXPECT_NE(d.g.Pixel(x, 136), 2);
  }
  // the ramp fills its range: point 1 at the bottom (y 270), point 124 at the top (y 0)
  EXPECT_EQ(d.g.Pixel(615, 0), 1);
  EXPECT_EQ(d.g.Pixel(5, 268), 1);
}

TEST(PlotFrame, FittedPointsReachTheRightEnd) {
  // 51 points at 620 / 51 pixels: the ramp ends at point 51, x = 50 x 620 / 51, at the top
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({64});
  const PlotPoints points = Ramp(51);
  Drawn d;
  Draw(d, FileContent(layout, points, forms), {""});
  EXPECT_EQ(d.g.Pixel(608, 0), 1);
  EXPECT_EQ(OverlayText(d.g, 19, 61, 6), "    51");  // the maximum shown
}

TEST(PlotFrame, MarkerLinesLegendLinesAndNumbers) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({64, 65, 70});
  const PlotPoints points = Ramp(300);
  Drawn d;
  Draw(d, FileContent(layout, points, forms), {"S", "S", "W"});  // marker at 50, N 1
  ASSERT_EQ(d.view.Marker, 50);
  // the marker: two lines in colour 10 at x = 49 x 5 and one right of it, y 0 to 270
  for (int y = kCurveTop; y <= kCurveBottom; ++y) {
    ASSERT_EQ(d.g.Pixel(245, y), kMarkerColour) << y;
    ASSERT_EQ(d.g.Pixel(246, y), kMarkerColour) << y;
  }
  EXPECT_NE(d.g.Pixel(245, 271), kMarkerColour);
  EXPECT_NE(d.g.Pixel(244, 100), kMarkerColour);
  EXPECT_NE(d.g.Pixel(247, 100), kMarkerColour);

  struct Legend {
    int k, label_length, picture_length;
    bool start_shows;  // field 2's start lies under its minimum's text
  };
  for (const Legend& l : {Legend{1, 12, 4, true}, Legend{2, 50, 1, false}, Legend{3, 8, 6, true}}) {
    SCOPED_TRACE(l.k);
    const int y = 16 * l.k + 279;
    const int from = 8 * l.label_length + 10, to = 640 - 8 * l.picture_length - 30;
    if (l.start_shows) {
      EXPECT_NE(d.g.Pixel(from - 1, y), l.k);
      EXPECT_EQ(d.g.Pixel(from, y), l.k);
    }
    EXPECT_EQ(d.g.Pixel(8 * 53, y), l.k);
    EXPECT_EQ(d.g.Pixel(to, y), l.k);
    EXPECT_NE(d.g.Pixel(to + 1, y), l.k);
    EXPECT_NE(d.g.Pixel(from, y - 1), l.k);
  }

  EXPECT_EQ(OverlayText(d.g, 1, 1, 6), "H=Help");
  EXPECT_EQ(OverlayText(d.g, 18, 51, 3), "Min");
  EXPECT_EQ(OverlayText(d.g, 18, 64, 3), "Max");
  EXPECT_EQ(OverlayText(d.g, 18, 74, 5), "Value");
  EXPECT_EQ(OverlayText(d.g, 19, 1, 13), "Engine speed ");
  EXPECT_EQ(OverlayText(d.g, 20, 1, 51), std::string(50, 'L') + " ");
  // Min with "##" and the field's picture from column 52 less its length; Max from 65 less
  // it; the value at the marker with the field's own picture from column 79 less it
  EXPECT_EQ(OverlayText(d.g, 19, 48, 6), "     1");
  EXPECT_EQ(OverlayText(d.g, 19, 61, 6), "   124");
  EXPECT_EQ(OverlayText(d.g, 19, 75, 4), "  50");
  EXPECT_EQ(OverlayText(d.g, 21, 46, 8), "     1.0");
  EXPECT_EQ(OverlayText(d.g, 21, 59, 8), "   124.0");
  EXPECT_EQ(OverlayText(d.g, 21, 73, 6), "  50.0");
  // row 30: the first point's time, the marker's, the last point's
  EXPECT_EQ(OverlayText(d.g, 30, 1, 10), "10: 0: 1.0");
  EXPECT_EQ(OverlayText(d.g, 30, 25, 24), "Marker time = 10: 0:50.0");
  EXPECT_EQ(OverlayText(d.g, 30, 70, 10), "10: 5: 0.0");
  // the overlay's text is in the pixels too
  video::GraphicsScreen text_only;
  text_only.PutText(30, 70, "10: 5: 0.0", kTextColour, 0);
  for (int y = 29 * 16; y < 480; ++y)
    for (int x = 69 * 8; x < 640; ++x) ASSERT_EQ(d.g.Pixel(x, y), text_only.Pixel(x, y));
}

TEST(PlotFrame, LiveViewShowsTheNewestPointsButOneAndTheLogLine) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({64});
  const PlotPoints points = Ramp(1000);
  decode::ValueSlots values{};
  util::At(values, 64) = 1234;
  Drawn d;
  Draw(d, {layout, points, forms, PlotSource::kLive, &values, "ON ", "GM122101.csv"});
  EXPECT_EQ(d.view.N, 876);
  EXPECT_EQ(LastShown(d.view), 999);
  // points 876..999 fill the range: 876 at the bottom left, 999 at the top right
  EXPECT_EQ(d.g.Pixel(0, 270), 1);
  EXPECT_EQ(d.g.Pixel(615, 0), 1);
  EXPECT_EQ(d.g.Pixel(616, 0), 0);
  EXPECT_EQ(d.g.Pixel(1, 0), 0);  // no marker lines live
  EXPECT_EQ(OverlayText(d.g, 19, 48, 6), "   876");
  EXPECT_EQ(OverlayText(d.g, 19, 61, 6), "   999");
  EXPECT_EQ(OverlayText(d.g, 19, 75, 4), "1234");
  EXPECT_EQ(OverlayText(d.g, 30, 1, 10), "10:14:36.0");
  EXPECT_EQ(OverlayText(d.g, 30, 25, 5), "     ");
  EXPECT_EQ(OverlayText(d.g, 30, 30, 23), "Log:ON  to GM122101.csv");
  EXPECT_EQ(OverlayText(d.g, 30, 70, 10), "10:16:40.0");  // point 1000's time
}

// The live window as the plotter finds it at the start: points that no pack filled, then
// the newest few. Those draw nothing and count for nothing: the ranges, the curve and the
// first time are the filled points' alone.
TEST(PlotFrame, LivePointsNoPackFilledAreNeitherDrawnNorCounted) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({64, 70});
  decode::ValueSlots values{};
  util::At(values, 64) = 800;
  util::At(values, 70) = 189.5f;
  PlotPoints points;
  points.Count = kMaxPlotPoints;
  float time = 45000;
  for (const float rpm : {800.0f, 825.0f, 850.0f, 800.0f, 775.0f, 800.0f}) {
    util::At(values, 64) = rpm;
    AddLivePoint(points, layout, time += 0.25f, values);
  }
  Drawn d;
  Draw(d, {layout, points, forms, PlotSource::kLive, &values, "OFF", "GM122101.csv"});
  ASSERT_EQ(d.view.N, 876);
  // points 995..999 are shown filled: 800 825 850 800 775
  EXPECT_EQ(OverlayText(d.g, 19, 48, 6), "   775");
  EXPECT_EQ(OverlayText(d.g, 19, 61, 6), "   850");
  EXPECT_EQ(OverlayText(d.g, 20, 46, 8), "   189.5");
  EXPECT_EQ(OverlayText(d.g, 20, 59, 8), "   189.5");
  EXPECT_EQ(OverlayText(d.g, 30, 1, 10), PlotTimeText(45000.25f)) << "point 995's time";
  EXPECT_EQ(OverlayText(d.g, 30, 70, 10), PlotTimeText(45001.5f));
  // no curve left of point 995 (x = 119 x 5): the empty points are not drawn at 0
  // (below "H=Help")
  for (int x = 0; x < 119 * 5; ++x)
    for (int y = 16; y <= kCurveBottom; ++y) ASSERT_EQ(d.g.Pixel(x, y), 0) << x << "," << y;
  EXPECT_EQ(d.g.Pixel(123 * 5, kCurveBottom), 1) << "point 999, 775 rpm, is the range's bottom";

  // Before the first good pack: no numbers, no times, no curve.
  Drawn none;
  const PlotPoints empty_window = [] {
    PlotPoints p;
    p.Count = kMaxPlotPoints;
    return p;
  }();
  Draw(none, {layout, empty_window, forms, PlotSource::kLive, nullptr, "OFF", "GM122101.csv"});
  EXPECT_EQ(OverlayText(none.g, 19, 44, 36), std::string(36, ' '));
  EXPECT_EQ(OverlayText(none.g, 20, 44, 36), std::string(36, ' '));
  EXPECT_EQ(OverlayText(none.g, 30, 1, 10), std::string(10, ' '));
  EXPECT_EQ(OverlayText(none.g, 30, 70, 10), std::string(10, ' '));
  for (int x = 0; x < 640; ++x)
    for (int y = 16; y <= kCurveBottom; ++y) ASSERT_EQ(none.g.Pixel(x, y), 0);
}

TEST(PlotFrame, NoPointsDrawsLabelsAndLegendOnly) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({64, 64});
  const PlotPoints points;
  Drawn d;
  Draw(d, FileContent(layout, points, forms), {"", "Z", "X", "V", "B"});
  EXPECT_EQ(OverlayText(d.g, 19, 1, 12), "Engine speed");
  EXPECT_EQ(d.g.Pixel(106, 16 + 279), 1);
  EXPECT_EQ(OverlayText(d.g, 1, 1, 6), "H=Help");
  EXPECT_EQ(OverlayText(d.g, 30, 1, 10), std::string(10, ' '));
  for (int x = 0; x < 640; ++x)
    for (int y = 16; y <= kCurveBottom; ++y) ASSERT_EQ(d.g.Pixel(x, y), 0);
}

TEST(PlotFrame, NumbersAloneLeaveTheImageAsItIsWhenNothingChanged) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({64});
  const PlotPoints points = Ramp(300);
  Drawn d;
  Draw(d, FileContent(layout, points, forms));
  const std::uint64_t generation = d.g.Generation();
  DrawPlotNumbers(d.g, d.view, FileContent(layout, points, forms));
  EXPECT_EQ(d.g.Generation(), generation);
}

TEST(PlotFrame, TimeOfDayGoesThroughItsPicture) {
  // "##" fields: blank-padded, as the picture writes them
  EXPECT_EQ(PlotTimeText(0), " 0: 0: 0.0");
  EXPECT_EQ(PlotTimeText(36000.25f), "10: 0: 0.3");
  EXPECT_EQ(PlotTimeText(86399.5f), "23:59:59.5");
  EXPECT_EQ(PlotTimeText(3723.4f), " 1: 2: 3.4");
}

// A log's marks stand at the first record not before them, as dashed lines in their own
// colour under the marker; one past the last record is told.
TEST(PlotFrame, TheLogsMarksAreDashedLinesAtTheirRecords) {
  const logging::FormTables forms = Forms();
  const PlotLayout layout = Layout({66});
  PlotPoints points = MakePoints(300, [](int, int) { return 5.0f; });  // flat, in the middle
  LoadedLog log;
  for (int p = 1; p <= 300; ++p)
    log.Points.push_back({36000.0f + static_cast<float>(p), static_cast<float>(p), {}});
  std::vector<logging::LogMark> marks(3);
  marks[0].number = 1, marks[0].elapsed = 20;
  marks[1].number = 2, marks[1].elapsed = 29.5;  // between two records: the later one
  marks[2].number = 3, marks[2].elapsed = 301;
  EXPECT_EQ(PlaceMarks(points, log, marks),
            "mark 3 (at 301.0000 s) is past the log's last record and not shown");
  EXPECT_EQ(util::At(points.Slots, 20).Mark, 1);
  EXPECT_EQ(util::At(points.Slots, 30).Mark, 2);
  EXPECT_EQ(util::At(points.Slots, 29).Mark, 0);
  Drawn d;
  Draw(d, FileContent(layout, points, forms), {"S", "S", "W"});  // marker at 50, N 1
  for (const int p : {20, 30}) {
    const int x = (p - 1) * 5;
    EXPECT_EQ(d.g.Pixel(x, 0), kMarkColour) << p;
    EXPECT_EQ(d.g.Pixel(x, 4), kMarkColour) << p;
    EXPECT_EQ(d.g.Pixel(x, 6), 0) << p;  // the dash's gap
    EXPECT_NE(d.g.Pixel(x + 1, 2), kMarkColour) << p;
  }
  EXPECT_EQ(d.g.Pixel(245, 2), kMarkerColour);  // the marker over it all
}

}  // namespace
}  // namespace gmecm::plotter
