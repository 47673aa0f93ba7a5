#include "plotter/plot_picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::plotter {
namespace {

PlotPoints Ramp(int count) {
  PlotPoints points;
  points.Count = count;
  for (int p = 1; p <= count; ++p) {
    PlotPoint& point = util::At(points.Slots, p);
    point.Time = 36000.0f + static_cast<float>(p);
    point.Filled = true;
    util::At(point.Values, 1) = static_cast<float>(p);
  }
  return points;
}

// Every count of points gets a settled first view: the marker on point 1, the view from
// point 1, 5 pixels a point or as many as share the 620 (at most 40), and the ranges about
// the points. A count whose 620 / (620 / count) comes out a hair above it (37, 63, 126, ...)
// must settle too, not ask for the same zoom again and again.
TEST(PlotPicture, FirstViewSettlesForEveryCountOfPoints) {
  for (int count = 0; count <= kMaxPlotPoints; ++count) {
    const PlotPoints points = Ramp(count);
    PlotView view = FirstFileView(points, 1);
    ASSERT_EQ(view.N, 1) << count;
    ASSERT_EQ(view.Marker, 1) << count;
    const float pixels =
        count >= 124 || count == 0 ? 5.0f : std::min(kPlotWidth / static_cast<float>(count), 40.0f);
    ASSERT_FLOAT_EQ(view.PixelsPerPoint, pixels) << count;
    ASSERT_EQ(util::At(view.Minimum, 1), count == 0 ? 0.0f : 1.0f) << count;
    ASSERT_EQ(util::At(view.Maximum, 1),
              count == 0 ? 0.0f : static_cast<float>(std::min(count, LastShown(view))))
        << count;
    ASSERT_TRUE(SettleView(view, count, PlotSource::kFile)) << count << " is not settled";
  }
}

TEST(PlotPicture, NamesAreTheLogsWithTheFirstFreeNumber) {
  EXPECT_EQ(PictureStem("GM122601.csv"), "GM122601");
  EXPECT_EQ(PictureStem("logs/run.2.csv"), "run.2");
  EXPECT_EQ(PictureStem("GM122601"), "GM122601");
  EXPECT_EQ(PictureStem(""), "LIVE");

  test::TempDir dir;
  EXPECT_EQ(NextPictureName(dir.path(), "GM122601"), dir / "GM122601-1.png");
  test::WriteBytes(dir / "GM122601-1.png", {1});
  test::WriteBytes(dir / "GM122601-3.png", {3});
  test::WriteBytes(dir / "GM122602-2.png", {2});  // another log's
  const video::GraphicsScreen picture = test::TestPicture();
  const PictureWritten second = WritePlotPicture(picture, dir.path(), "GM122601");
  ASSERT_TRUE(second.result.ok) << second.result.message;
  EXPECT_EQ(second.path, dir / "GM122601-2.png");
  const PictureWritten fourth = WritePlotPicture(picture, dir.path(), "GM122601");
  EXPECT_EQ(fourth.path, dir / "GM122601-4.png");
  // the pictures there before are as they were
  EXPECT_EQ(test::ReadBytes(dir / "GM122601-1.png"), std::vector<std::uint8_t>{1});
  EXPECT_EQ(test::ReadBytes(dir / "GM122601-3.png"), std::vector<std::uint8_t>{3});
  std::string error;
  const test::RgbPicture back = test::DecodePng(test::ReadBytes(fourth.path), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(test::DifferentPixels(back, test::RgbOf(picture)), 0U);

  const PictureWritten nowhere = WritePlotPicture(picture, dir / "no-such-folder", "GM122601");
  EXPECT_FALSE(nowhere.result.ok);
  EXPECT_NE(nowhere.result.message.find("no-such-folder"), std::string::npos)
      << nowhere.result.message;
}

}  // namespace
}  // namespace gmecm::plotter
