#include "video/graphics_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace gmecm::video {
namespace {

// The lit pixels of the image, as (x, y) pairs, in reading order.
std::vector<std::pair<int, int>> LitPixels(const GraphicsScreen& g) {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x)
      if (g.Pixel(x, y) != 0) lit.emplace_back(x, y);
  return lit;
}

// The 16 rows of the cell at row, column, '#' for the foreground colour 15.
std::vector<std::string> CellPicture(const GraphicsScreen& g, int row, int column) {
  std::vector<std::string> rows;
  for (int y = 0; y < kGlyphHeight; ++y) {
    std::string line;
    for (int x = 0; x < kGlyphWidth; ++x) {
      const int pixel = g.Pixel((column - 1) * kGlyphWidth + x, (row - 1) * kGlyphHeight + y);
      line += pixel == 15 ? '#' : pixel == 1 ? '.' : '?';
    }
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> Repeat(const std::vector<std::string>& pattern, int times) {
  std::vector<std::string> rows;
  for (int i = 0; i < times; ++i) rows.insert(rows.end(), pattern.begin(), pattern.end());
  return rows;
}

// The pixels come zeroed from the system and are not written when a screen is made: a new
// screen is black even in memory another screen drew on before it, and a copy of a drawn
// screen keeps its pixels.
TEST(GraphicsScreen, ANewScreenIsBlackAndACopyKeepsThePixels) {
  for (int round = 0; round < 3; ++round) {
    GraphicsScreen screen;
    const auto pixels = screen.Pixels();
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kGraphicsWidth * kGraphicsHeight));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; }))
        << "round " << round;
    screen.Clear(15);
    screen.SetPixel(3, 4, 2);
    const GraphicsScreen copy = screen;
    EXPECT_EQ(copy.Pixel(3, 4), 2);
    EXPECT_EQ(copy.Pixel(639, 479), 15);
  }
}

TEST(GraphicsScreen, GlyphsAreTheTerminusBitmapsOfTheCp437Characters) {
  // The block elements are fixed by their Unicode definitions; the shade and the A are
  // ter-u16n's bitmaps (U+2591, U+0041), read off the PCF when the table was first made.
  struct Case {
    std::uint8_t code;
    std::vector<std::string> rows;
  };
  const std::string full = "########", none = "........";
  const std::vector<Case> cases = {
      {0xDB, Repeat({full}, 16)},  // full block
      {0xDF,
       [&] {  // upper half
         auto rows = Repeat({full}, 8);
         for (int i = 0; i < 8; ++i) rows.push_back(none);
         return rows;
       }()},
      {0xDC,
       [&] {  // lower half
         auto rows = Repeat({none}, 8);
         for (int i = 0; i < 8; ++i) rows.push_back(full);
         return rows;
       }()},
      {0xDD, Repeat({"####...."}, 16)},             // left half
      {0xDE, Repeat({"....####"}, 16)},             // right half
      {0xB0, Repeat({"#...#...", "..#...#."}, 8)},  // light shade
      {'A',
       {none, none, "..####..", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.",
        ".#....#.", ".#....#.", ".#....#.", ".#....#.", none, none, none, none}},
  };
  for (const Case& c : cases) {
    GraphicsScreen g;
    const char text[] = {static_cast<char>(c.code)};
    g.PutText(7, 33, std::string_view(text, 1), 15, 1);
    EXPECT_EQ(CellPicture(g, 7, 33), c.rows) << "CP437 code " << int{c.code};
    EXPECT_EQ(g.Overlay(7, 33), (OverlayCell{c.code, 15, 1}));
  }
}

TEST(GraphicsScreen, EveryCodeHasItsOwnGlyph) {
  // Codes 0, 32 and 255 (NBSP) are blanks; every other code shows a glyph of its own.
  std::set<Glyph8x16> distinct;
  const Glyph8x16 blank{};
  for (int code = 0; code < 256; ++code) {
    const Glyph8x16& glyph = kFont8x16[static_cast<std::size_t>(code)];
    if (code == 0 || code == ' ' || code == 0xFF)
      EXPECT_EQ(glyph, blank) << code;
    else
      EXPECT_NE(glyph, blank) << code;
    distinct.insert(glyph);
  }
  EXPECT_EQ(distinct.size(), 256U - 2U);
}

TEST(GraphicsScreen, LinesAlongTheEdgesAndAcrossTheImage) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    std::size_t lit;
    std::pair<int, int> first, last;
  };
  const Case cases[] = {
      {"top edge", 0, 0, 639, 0, 640, {0, 0}, {639, 0}},
      {"bottom edge, drawn leftwards", 639, 479, 0, 479, 640, {0, 479}, {639, 479}},
      {"left edge", 0, 479, 0, 0, 480, {0, 0}, {0, 479}},
      {"right edge, past both ends", 639, -50, 639, 900, 480, {639, 0}, {639, 479}},
      {"diagonal from far outside", -100, -100, 579, 579, 480, {0, 0}, {479, 479}},
      {"row 240 from ends far beyond int reach",
       -2000000000,
       240,
       2000000000,
       240,
       640,
       {0, 240},
       {639, 240}},
      {"column 5 likewise", 5, 2147483647, 5, -2147483647, 480, {5, 0}, {5, 479}},
      {"one point", 17, 23, 17, 23, 1, {17, 23}, {17, 23}},
      {"corner point only", -1, 1, 1, -1, 1, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    GraphicsScreen g;
    g.DrawLine(c.x1, c.y1, c.x2, c.y2, 14);
    const auto lit = LitPixels(g);
    ASSERT_EQ(lit.size(), c.lit) << c.what;
    EXPECT_EQ(lit.front(), c.first) << c.what;
    EXPECT_EQ(lit.back(), c.last) << c.what;
    EXPECT_EQ(g.Pixel(lit.front().first, lit.front().second), 14) << c.what;
  }
  for (const auto& [x1, y1, x2, y2] : std::vector<std::array<int, 4>>{
           {-5, -5, -1, 400}, {640, 0, 900, 479}, {0, 480, 639, 481}, {-10, 5, 5, -10}}) {
    GraphicsScreen g;
    g.DrawLine(x1, y1, x2, y2, 15);
    EXPECT_TRUE(LitPixels(g).empty()) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

TEST(GraphicsScreen, LineLightsOnePixelPerStepTheSameFromEitherEnd) {
  const std::array<int, 4> lines[] = {
      {3, 5, 20, 11}, {100, 50, 10, 300}, {0, 0, 639, 1}, {7, 400, 600, 20}, {9, 9, 15, 15}};
  for (const auto& [x1, y1, x2, y2] : lines) {
    GraphicsScreen forward, backward;
    forward.DrawLine(x1, y1, x2, y2, 9);
    backward.DrawLine(x2, y2, x1, y1, 9);
    const auto lit = LitPixels(forward);
    EXPECT_EQ(lit, LitPixels(backward)) << x1 << "," << y1;
    const std::size_t steps =
        static_cast<std::size_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1))) + 1;
    EXPECT_EQ(lit.size(), steps) << x1 << "," << y1;
    EXPECT_EQ(forward.Pixel(x1, y1), 9);
    EXPECT_EQ(forward.Pixel(x2, y2), 9);
  }
  GraphicsScreen g;
  g.DrawLine(0, 0, 4, 2, 18);  // colour numbers are taken modulo 16
  EXPECT_EQ(LitPixels(g),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
  EXPECT_EQ(g.Pixel(2, 1), 2);
}

TEST(GraphicsScreen, ClippedLineIsThePartOfTheWholeLineInsideTheImage) {
  // Moving a line by whole pixels moves its pixels alike, so the clipped line must be the
  // inner part of the same line drawn fully inside, moved back.
  struct Case {
    int x1, y1, x2, y2, dx, dy;
  };
  const Case cases[] = {
      {-40, 100, 300, 263, 100, 0}, {200, -77, 333, 130, 0, 100}, {500, 50, 701, 389, -80, 0},
      {20, 400, 371, 517, 0, -60},  {-9, -31, 101, 77, 50, 50},
  };
  for (const Case& c : cases) {
    GraphicsScreen clipped, inside;
    clipped.DrawLine(c.x1, c.y1, c.x2, c.y2, 12);
    inside.DrawLine(c.x1 + c.dx, c.y1 + c.dy, c.x2 + c.dx, c.y2 + c.dy, 12);
    std::vector<std::pair<int, int>> expected;
    for (const auto& [x, y] : LitPixels(inside)) {
      const int ox = x - c.dx, oy = y - c.dy;
      if (ox >= 0 && ox < kGraphicsWidth && oy >= 0 && oy < kGraphicsHeight)
        expected.emplace_back(ox, oy);
    }
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) {
      return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(LitPixels(clipped), expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(GraphicsScreen, TextStopsAtTheLastColumnAndClearBlanksEverything) {
  GraphicsScreen g;
  g.PutText(30, 79, "XYZ", 11, 4);
  EXPECT_EQ(g.Overlay(30, 79), (OverlayCell{'X', 11, 4}));
  EXPECT_EQ(g.Overlay(30, 80), (OverlayCell{'Y', 11, 4}));
  EXPECT_EQ(g.Pixel(639, 479), 4) << "the last pixel is background of the Y";
  g.PutText(0, 1, "row 0", 15, 0);
  g.PutText(31, 1, "row 31", 15, 0);
  g.PutText(5, -1, "abc", 15, 2);  // columns -1 and 0 fall off the left
  EXPECT_EQ(g.Overlay(5, 1).ch, 'c');
  EXPECT_EQ(g.Overlay(1, 1), OverlayCell{});
  EXPECT_EQ(g.Overlay(31, 1), OverlayCell{});

  g.SetPixel(320, 240, 13);
  g.SetPixel(640, 0, 13);
  g.SetPixel(0, -1, 13);
  EXPECT_EQ(g.Pixel(320, 240), 13);
  EXPECT_EQ(g.Pixel(640, 0), 0);
  g.Clear(1);
  for (const std::uint8_t pixel : g.Pixels()) ASSERT_EQ(pixel, 1);
  for (int row = 1; row <= kOverlayRows; ++row)
    for (int column = 1; column <= kOverlayColumns; ++column)
      ASSERT_EQ(g.Overlay(row, column), (OverlayCell{' ', 7, 1}));
}

TEST(GraphicsScreen, TextScreenComesBackExactlyAsItWas) {
  TextScreen text;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      text.Set(row, column,
               Cell{static_cast<std::uint8_t>(row * 80 + column),
                    static_cast<std::uint8_t>(row * 7 + column * 3)});
  text.SetViewport(4, 20);
  text.MoveCursor(7, 80, true);
  text.SetTextColours(16 + 14, 5);
  text.PutText("!", false);  // the cursor now stands past the last column
  const TextScreen before = text;

  GraphicsScreen g;
  g.DrawLine(0, 0, 639, 479, 7);
  g.SwitchToGraphics(text);
  EXPECT_TRUE(g.Shown());
  EXPECT_TRUE(LitPixels(g).empty()) << "the graphics screen comes up cleared";
  text.SetViewportWholeScreen();
  text.SetTextColours(7, 0);
  text.ClearScreen();
  text.MoveCursor(1, 1, false);
  g.DrawLine(0, 0, 639, 479, 7);
  g.SwitchToGraphics(text);  // already up: neither saved again nor cleared
  EXPECT_FALSE(LitPixels(g).empty());
  const std::uint64_t generation = text.Generation();
  g.SwitchToText(text);
  EXPECT_FALSE(g.Shown());

  EXPECT_GT(text.Generation(), generation) << "presenters must redraw the text screen";
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      ASSERT_EQ(text.At(row, column), before.At(row, column)) << row << "," << column;
  EXPECT_EQ(text.ViewportTop(), 4);
  EXPECT_EQ(text.ViewportBottom(), 20);
  EXPECT_TRUE(text.CursorVisible());
  EXPECT_EQ(text.TextForeground(), 16 + 14);
  EXPECT_EQ(text.TextBackground(), 5);
  text.PutText("?", false);  // past the last column, the next character wraps
  EXPECT_EQ(text.ReadCell(8, 1, 0), '?');
  EXPECT_EQ(text.ReadCell(8, 1, 1), 0x80 + 14 + 16 * 5);

  g.SwitchToText(text);  // not up: the text screen stays as it is
  EXPECT_EQ(text.ReadCell(8, 1, 0), '?');
}

}  // namespace
}  // namespace gmecm::video
