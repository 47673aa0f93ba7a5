#include "pictures/sixel_presenter.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/clock.hpp"
#include "support/terminal_pty.hpp"
#include "support/test_picture.hpp"
#include "support/vterm_screen.hpp"
#include "terminal/terminal.hpp"

namespace gmecm::pictures {
namespace {

// The DCS ... ST of the first sixel picture in `bytes`, empty when there is none.
std::string SixelPictureIn(const std::string& bytes) {
  const std::size_t start = bytes.find("\x1bP");
  if (start == std::string::npos) return {};
  const std::size_t end = bytes.find("\x1b\\", start);
  if (end == std::string::npos) return {};
  return bytes.substr(start, end + 2 - start);
}

// The picture as a sixel terminal would show it, the colours taken back to the PC's.
test::RgbPicture ShownPicture(const std::string& sixel, PictureSize size) {
  std::string error;
  test::RgbPicture decoded = test::DecodeSixel(sixel, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(decoded.width, size.width);
  // Sixel bands are 6 pixels high: rows below the picture's own are cut off.
  EXPECT_GE(decoded.height, size.height);
  decoded.height = std::min(decoded.height, size.height);
  decoded.pixels.resize(static_cast<std::size_t>(decoded.width * decoded.height));
  return test::NearestPcColours(decoded);
}

// What a sixel terminal with cells of `cell` shows after `bytes` over `shown`: each picture
// drawn from the cell the cursor was sent to before it ("\x1b[H", "\x1b[row;columnH"),
// as large as its raster attributes say.
test::RgbPicture Apply(test::RgbPicture shown, const std::string& bytes, CellSize cell) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    EXPECT_EQ(bytes.compare(at, 2, "\x1b["), 0) << "a picture without its place at " << at;
    if (bytes.compare(at, 2, "\x1b[") != 0) break;
    const std::size_t h = bytes.find('H', at);
    int row = 1, column = 1;
    if (h > at + 2) {
      EXPECT_EQ(std::sscanf(bytes.c_str() + at + 2, "%d;%d", &row, &column), 2);
    }
    const std::size_t end = bytes.find("\x1b\\", h);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a picture without its end";
      break;
    }
    const std::string sixel = bytes.substr(h + 1, end + 2 - h - 1);
    int width = 0, height = 0;
    const std::size_t raster = sixel.find('"');
    EXPECT_NE(raster, std::string::npos);
    EXPECT_EQ(std::sscanf(sixel.c_str() + raster, "\"1;1;%d;%d", &width, &height), 2);
    test::RgbPicture piece = ShownPicture(sixel, {width, height});
    test::Paste(shown, piece, (column - 1) * cell.width, (row - 1) * cell.height);
    at = end + 2;
  }
  return shown;
}

// Made smaller (an 80 x 25 xterm of 6 x 13 cells takes 416 x 312), the picture keeps its
// one-pixel lines, a legend line or a flat curve, on whatever row or column they are.
TEST(SixelPicture, ThinLinesSurviveAPictureMadeSmaller) {
  for (const PictureSize size : {PictureSize{416, 312}, PictureSize{480, 360}}) {
    const auto holds = [&](const video::GraphicsScreen& picture, std::uint8_t colour) {
      for (const std::uint8_t c : ScalePixels(picture, size))
        if (c == colour) return true;
      return false;
    };
    for (int y = 0; y < video::kGraphicsHeight; ++y) {
      video::GraphicsScreen picture;
      picture.DrawLine(0, y, video::kGraphicsWidth - 1, y, 12);
      ASSERT_TRUE(holds(picture, 12)) << size.width << "x" << size.height << ", row " << y;
    }
    for (int x = 0; x < video::kGraphicsWidth; ++x) {
      video::GraphicsScreen picture;
      picture.DrawLine(x, 0, x, video::kGraphicsHeight - 1, 9);
      ASSERT_TRUE(holds(picture, 9)) << size.width << "x" << size.height << ", column " << x;
    }
  }
}

TEST(SixelPicture, DecodesToTheSamePixelsAtEverySize) {
  const video::GraphicsScreen picture = test::TestPicture();
  for (const PictureSize size : {PictureSize{640, 480}, PictureSize{480, 360},
                                 PictureSize{1280, 960}, PictureSize{723, 542}}) {
    const test::RgbPicture shown = ShownPicture(EncodeSixel(picture, size), size);
    test::RgbPicture expected{size.width, size.height, {}};
    for (const std::uint8_t colour : ScalePixels(picture, size))
      expected.pixels.push_back(video::kPcPalette[colour]);
    EXPECT_EQ(test::DifferentPixels(shown, expected), 0U) << size.width << "x" << size.height;
    // The scaling keeps every band where it was: the middle of band n is colour n.
    for (int band = 0; band < 16; ++band) {
      const int x = (band * 40 + 20) * size.width / video::kGraphicsWidth;
      const int y = 100 * size.height / video::kGraphicsHeight;
      ASSERT_EQ(shown.At(x, y), video::kPcPalette[static_cast<std::size_t>(band)])
          << size.width << "x" << size.height << " band " << band;
    }
  }
  // Unscaled, the picture itself.
  const test::RgbPicture plain = ShownPicture(EncodeSixel(picture, {}), {});
  EXPECT_EQ(test::DifferentPixels(plain, test::RgbOf(picture)), 0U);
}

TEST(SixelPicture, FitsTheTerminalWithItsShapeKept) {
  struct Case {
    CellArea area;
    int cell_width, cell_height;
    PictureSize size;
  };
  const Case cases[] = {
      {{25, 80}, 0, 0, {640, 480}},    // the terminal did not say
      {{25, 80}, 6, 13, {433, 325}},   // xterm's default font: the height limits
      {{30, 80}, 8, 16, {640, 480}},   // the PC's own
      {{25, 80}, 10, 40, {800, 600}},  // tall cells: the width limits
      {{50, 200}, 9, 18, {1200, 900}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitPicture(c.area, c.cell_width, c.cell_height), c.size)
        << c.area.rows << "x" << c.area.columns << " cells of " << c.cell_width << "x"
        << c.cell_height;
}

TEST(SixelPresenter, SendsOnlyWhenThePictureChanged) {
  video::GraphicsScreen picture = test::TestPicture();
  SixelPresenter presenter({6, 13});
  const CellArea area{25, 80};
  const std::string first = presenter.Show(picture, area, false);
  ASSERT_TRUE(first.starts_with("\x1b[H\x1bP")) << first.substr(0, 10);
  EXPECT_EQ(test::DifferentPixels(ShownPicture(SixelPictureIn(first), {416, 312}),
                                  ShownPicture(EncodeSixel(picture, {416, 312}), {416, 312})),
            0U);
  EXPECT_EQ(presenter.Show(picture, area, false), "") << "nothing changed";
  picture.PutText(1, 1, "H", 15, 1);  // drawn again, the same
  EXPECT_EQ(presenter.Show(picture, area, false), "");
  EXPECT_NE(presenter.Show(picture, area, true), "") << "the terminal was cleared";
  picture.SetPixel(300, 200, 14);
  EXPECT_NE(presenter.Show(picture, area, false), "");
  EXPECT_NE(presenter.Show(picture, {30, 100}, false), "") << "the terminal grew";
  EXPECT_EQ(presenter.Hide(), "");
  EXPECT_NE(presenter.Show(picture, {30, 100}, false), "") << "up again";
}

// Once the picture is there, a change is sent as the blocks of cells that changed, which
// drawn over it give the new picture: the live plot's numbers, a marker moved, a pixel in
// the last cell; a change of most of the picture sends it whole.
TEST(SixelPresenter, SendsOnlyTheCellsThatChanged) {
  struct Case {
    const char* what;
    void (*change)(video::GraphicsScreen&);
    bool whole;
  };
  const Case cases[] = {
      {"numbers",
       [](video::GraphicsScreen& g) {
         g.PutText(20, 74, "1234.5", 12, 0);
         g.PutText(21, 74, "  17.0", 13, 0);
         g.PutText(30, 70, "12:34:57.1", 15, 0);
       },
       false},
      {"the marker moved",
       [](video::GraphicsScreen& g) {
         g.DrawLine(101, 0, 101, 270, 10);
         g.DrawLine(102, 0, 102, 270, 10);
         g.DrawLine(106, 0, 106, 270, 10);
       },
       false},
      {"the last pixel", [](video::GraphicsScreen& g) { g.SetPixel(639, 479, 15); }, false},
      {"the curves drawn again",
       [](video::GraphicsScreen& g) {
         for (int y = 0; y < 300; ++y) g.DrawLine(0, y, 639, 300 - y, y % 16);
       },
       true},
  };
  // 640 x 480 pixels on 8 x 16 cells, and made smaller on 6 x 13 cells (416 x 312).
  const struct {
    CellSize cell;
    CellArea area;
    PictureSize size;
  } terminals[] = {{{8, 16}, {31, 80}, {640, 480}}, {{6, 13}, {25, 80}, {416, 312}}};
  for (const auto& terminal : terminals) {
    for (const Case& c : cases) {
      video::GraphicsScreen picture = test::TestPicture();
      SixelPresenter presenter(terminal.cell);
      const std::string first = presenter.Show(picture, terminal.area, false);
      const test::RgbPicture before = ShownPicture(SixelPictureIn(first), terminal.size);
      c.change(picture);
      const std::string update = presenter.Show(picture, terminal.area, false);
      const std::string whole = EncodeSixel(picture, terminal.size);
      EXPECT_EQ(test::DifferentPixels(Apply(before, update, terminal.cell),
                                      ShownPicture(whole, terminal.size)),
                0U)
          << c.what << " at " << terminal.size.width;
      if (c.whole) {
        EXPECT_EQ(update, "\x1b[H" + whole) << c.what;
      } else {
        EXPECT_FALSE(update.starts_with("\x1b[H")) << c.what;
        EXPECT_LT(update.size() * 3, whole.size()) << c.what << " at " << terminal.size.width;
      }
    }
  }
}

// A cell size worked out from a text area that leaves more than a cell over may be a
// little off: every change then sends the whole picture, which stands at the top left.
// Less than a cell over is the terminal's padding (xterm's ws_xpixel counts its border).
TEST(SixelPresenter, SendsThePictureWholeWhenTheCellsAreNotExact) {
  TerminalGraphics said;
  said.area_width = 646;  // xterm, 107 x 38 cells of 6 x 13 and 2 pixels of border each side
  said.area_height = 498;
  const CellSize xterm = CellSizeOf(said, {38, 107});
  EXPECT_EQ(xterm.width, 6);
  EXPECT_EQ(xterm.height, 13);
  EXPECT_TRUE(xterm.exact);
  said.area_width = 1000;  // 12.5 pixels a column
  said.area_height = 400;
  const CellSize cell = CellSizeOf(said, {25, 80});
  EXPECT_FALSE(cell.exact);
  SixelPresenter presenter(cell);
  video::GraphicsScreen picture = test::TestPicture();
  presenter.Show(picture, {25, 80}, false);
  picture.SetPixel(300, 200, 14);
  EXPECT_TRUE(presenter.Show(picture, {25, 80}, false).starts_with("\x1b[H\x1bP"));
  said.area_width = 960;
  EXPECT_TRUE(CellSizeOf(said, {25, 80}).exact);
}

// The terminal, told to use sixel, shows the graphics screen as a picture and gives the
// text screen back when it goes down.
TEST(SixelPresenter, TerminalShowsThePictureAndTheTextComesBack) {
  test::TerminalPty pty;
  test::VtermScreen vt(25, 80);
  const auto take = [&] {
    const std::string bytes = pty.Take();
    vt.Feed(bytes);
    return bytes;
  };
  {
    video::TextScreen screen;
    os::ManualClock clock;
    // The terminal answers the start-up question as xterm with 6 x 13 cells would.
    pty.Answer("\x1b[6;13;6t\x1b[?63;1;4c");
    terminal::Terminal terminal(screen, clock, pty.Options(GraphicsMode::kSixel));
    EXPECT_EQ(terminal.Graphics().mode, GraphicsMode::kSixel);
    EXPECT_EQ(terminal.Graphics().terminal.cell_width, 6);
    screen.MoveCursor(3, 1);
    screen.PutText("Summary page", false);
    terminal.Present();
    take();
    ASSERT_TRUE(vt.Shows("Summary page"));

    video::GraphicsScreen graphics = test::TestPicture();
    terminal.ShowGraphics(&graphics);
    graphics.SwitchToGraphics(screen);
    const video::GraphicsScreen picture = test::TestPicture();
    for (int y = 0; y < video::kGraphicsHeight; ++y)
      for (int x = 0; x < video::kGraphicsWidth; ++x) graphics.SetPixel(x, y, picture.Pixel(x, y));
    terminal.Present();
    const std::string shown = take();
    EXPECT_FALSE(vt.Shows("Summary page")) << "the text screen is cleared under the picture";
    EXPECT_EQ(test::DifferentPixels(ShownPicture(SixelPictureIn(shown), {416, 312}),
                                    ShownPicture(EncodeSixel(picture, {416, 312}), {416, 312})),
              0U);
    terminal.Present();
    EXPECT_EQ(take(), "") << "the same picture is not sent again";

    graphics.SwitchToText(screen);
    terminal.Present();
    const std::string back = take();
    EXPECT_TRUE(vt.Shows("Summary page"));
    EXPECT_NE(back.find("\x1b[H\x1b[2J"), std::string::npos)
        << "the picture is cleared away: " << testing::PrintToString(back.substr(0, 40));
    terminal.ShowGraphics(nullptr);
  }
}

}  // namespace
}  // namespace gmecm::pictures
