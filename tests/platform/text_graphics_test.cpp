#include "platform/text_graphics.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gmecm::platform {
namespace {

std::uint8_t Attr(int foreground, int background) {
  return static_cast<std::uint8_t>(foreground + 16 * background);
}

TEST(TextGraphics, EachPixelBlockLightsItsBrailleDot) {
  // On 30 rows a dot is 4 x 4 pixels of the cell's 8 x 16; the dots are numbered down the
  // left column (1, 2, 3, 7) and then the right (4, 5, 6, 8).
  struct Case {
    int x, y;
    char32_t ch;
  };
  const Case cases[] = {
      {0, 0, 0x2801}, {3, 7, 0x2802}, {1, 8, 0x2804},  {2, 15, 0x2840},
      {4, 0, 0x2808}, {7, 5, 0x2810}, {5, 11, 0x2820}, {7, 15, 0x2880},
  };
  for (const Case& c : cases) {
    GraphicsScreen g;
    g.SetPixel(8 * 20 + c.x, 16 * 4 + c.y, 12);
    const TextPicture picture = DrawAsText(g, 30);
    EXPECT_EQ(picture.At(5, 21), (TextCell{c.ch, Attr(12, 0)})) << c.x << "," << c.y;
    EXPECT_EQ(picture.At(5, 20), (TextCell{U' ', Attr(7, 0)}));
  }
}

TEST(TextGraphics, LegendLineReadsAsAColouredBrailleRowOnEveryHeight) {
  // The legend line of field k lies at y = 16 k + 279, in overlay row k + 18.
  for (const int terminal_rows : {25, 30, 48}) {
    GraphicsScreen g;
    g.DrawLine(0, 16 * 3 + 279, 639, 16 * 3 + 279, 3);
    const TextPicture picture = DrawAsText(g, terminal_rows);
    const int row = terminal_rows < 30 ? 3 + 18 - 5 : 3 + 18;
    ASSERT_EQ(picture.Rows(), terminal_rows < 30 ? 25 : 30);
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(picture.At(row, column), (TextCell{0x2812, Attr(3, 0)}))
          << terminal_rows << " rows, column " << column;
    EXPECT_EQ(picture.At(row - 1, 1).ch, U' ');
    EXPECT_EQ(picture.At(row + 1, 1).ch, U' ');
  }
}

TEST(TextGraphics, ShortTerminalSqueezesTheCurveAreaIntoTwelveRows) {
  struct Case {
    int y;
    int row;
    char32_t ch;
  };
  // 272 pixel rows in 48 dot rows: dot row D covers pixel rows 272 D / 48 up to the next.
  const Case cases[] = {
      {0, 1, 0x2801},   {4, 1, 0x2801},    {5, 1, 0x2802},    {21, 1, 0x2840},   {22, 2, 0x2801},
      {135, 6, 0x2840}, {271, 12, 0x2840}, {272, 13, 0x2801}, {479, 25, 0x2840},
  };
  for (const Case& c : cases) {
    GraphicsScreen g;
    g.SetPixel(0, c.y, 10);
    const TextPicture picture = DrawAsText(g, 25);
    EXPECT_EQ(picture.At(c.row, 1), (TextCell{c.ch, Attr(10, 0)})) << "y " << c.y;
  }
}

TEST(TextGraphics, CellTakesTheColourOfMostOfItsDots) {
  GraphicsScreen g;
  g.DrawLine(0, 0, 0, 15, 4);  // four dots in red
  g.SetPixel(4, 0, 9);         // one in light blue
  g.SetPixel(4, 4, 9);
  g.SetPixel(5, 4, 4);  // a dot of two colours goes by most of its pixels: 9
  g.SetPixel(6, 4, 9);
  g.DrawLine(8, 0, 8, 7, 6);  // the next cell: a tie of two dots each
  g.DrawLine(12, 8, 12, 15, 2);
  const TextPicture picture = DrawAsText(g, 30);
  EXPECT_EQ(picture.At(1, 1),
            (TextCell{0x2800 + 0x01 + 0x02 + 0x04 + 0x40 + 0x08 + 0x10, Attr(4, 0)}));
  EXPECT_EQ(picture.At(1, 2), (TextCell{0x2800 + 0x01 + 0x02 + 0x20 + 0x80, Attr(2, 0)}))
      << "a tie goes to the lower colour number";
}

TEST(TextGraphics, OverlayTextShowsAsItsCharactersOverTheDots) {
  GraphicsScreen g;
  g.Clear(0);
  g.DrawLine(0, 8, 639, 8, 14);
  g.PutText(1, 1, "H=Help", 15, 0);
  g.PutText(1, 10, "\xDB\xB0", 2, 0);
  g.PutText(2, 12, "ab", 3, 0);  // shares terminal row 1 with overlay row 1 on 25 rows
  g.PutText(1, 13, "Z", 5, 0);   // the upper row's character wins
  g.PutText(17, 1, "low", 7, 0);
  g.PutText(18, 51, "Min", 7, 1);
  g.PutText(30, 70, "12:34:56.7", 13, 0);

  const TextPicture tall = DrawAsText(g, 30);
  EXPECT_EQ(tall.At(1, 1), (TextCell{U'H', Attr(15, 0)}));
  EXPECT_EQ(tall.At(1, 6), (TextCell{U'p', Attr(15, 0)}));
  EXPECT_EQ(tall.At(1, 7), (TextCell{0x2800 + 0x04 + 0x20, Attr(14, 0)})) << "the line goes on";
  EXPECT_EQ(tall.At(1, 10), (TextCell{0x2588, Attr(2, 0)}));
  EXPECT_EQ(tall.At(1, 11), (TextCell{0x2591, Attr(2, 0)}));
  EXPECT_EQ(tall.At(2, 12).ch, U'a');
  EXPECT_EQ(tall.At(17, 1).ch, U'l');
  EXPECT_EQ(tall.At(18, 51), (TextCell{U'M', Attr(7, 1)}));
  EXPECT_EQ(tall.At(30, 79), (TextCell{U'7', Attr(13, 0)}));

  const TextPicture short_picture = DrawAsText(g, 25);
  EXPECT_EQ(short_picture.At(1, 1).ch, U'H');
  EXPECT_EQ(short_picture.At(1, 12).ch, U'a');
  EXPECT_EQ(short_picture.At(1, 13), (TextCell{U'Z', Attr(5, 0)}));
  EXPECT_EQ(short_picture.At(12, 3).ch, U'w');
  EXPECT_EQ(short_picture.At(13, 53), (TextCell{U'n', Attr(7, 1)}));
  EXPECT_EQ(short_picture.At(25, 70).ch, U'1');
  EXPECT_EQ(short_picture.At(25, 80), TextCell{});
}

TEST(TextGraphics, PixelsInTheBackgroundColourAreNotLit) {
  GraphicsScreen g;
  g.Clear(1);
  g.DrawLine(0, 0, 639, 0, 1);
  g.SetPixel(9, 20, 0);  // black on the blue background is lit
  const TextPicture picture = DrawAsText(g, 30);
  EXPECT_EQ(picture.At(1, 1), (TextCell{U' ', Attr(7, 1)}));
  EXPECT_EQ(picture.At(2, 2), (TextCell{0x2802, Attr(0, 1)}));
}

}  // namespace
}  // namespace gmecm::platform
