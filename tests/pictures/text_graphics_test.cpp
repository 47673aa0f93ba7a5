#include "pictures/text_graphics.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace gmecm::pictures {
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
    video::GraphicsScreen g;
    g.SetPixel(8 * 20 + c.x, 16 * 4 + c.y, 12);
    const TextPicture picture = DrawAsText(g, 30);
    EXPECT_EQ(picture.At(5, 21), (TextCell{c.ch, Attr(12, 0)})) << c.x << "," << c.y;
    EXPECT_EQ(picture.At(5, 20), (TextCell{U' ', Attr(7, 0)}));
  }
}

TEST(TextGraphics, LegendLineReadsAsAColouredBrailleRowOnEveryHeight) {
  // The legend line of field k lies at y = 16 k + 279, in overlay row k + 18.
  for (const int terminal_rows : {25, 30, 48}) {
    video::GraphicsScreen g;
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
    video::GraphicsScreen g;
    g.SetPixel(0, c.y, 10);
    const TextPicture picture = DrawAsText(g, 25);
    EXPECT_EQ(picture.At(c.row, 1), (TextCell{c.ch, Attr(10, 0)})) << "y " << c.y;
  }
}

TEST(TextGraphics, CellTakesTheColourOfMostOfItsDots) {
  video::GraphicsScreen g;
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
  video::GraphicsScreen g;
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
  video::GraphicsScreen g;
  g.Clear(1);
  g.DrawLine(0, 0, 639, 0, 1);
  g.SetPixel(9, 20, 0);  // black on the blue background is lit
  const TextPicture picture = DrawAsText(g, 30);
  EXPECT_EQ(picture.At(1, 1), (TextCell{U' ', Attr(7, 1)}));
  EXPECT_EQ(picture.At(2, 2), (TextCell{0x2802, Attr(0, 1)}));
}

// A picture row as text, characters outside ASCII as '?', trailing blanks cut.
std::string RowText(const TextPicture& picture, int row) {
  std::string text;
  for (int column = 1; column <= picture.Columns(); ++column) {
    const char32_t ch = picture.At(row, column).ch;
    text += ch < 128 ? static_cast<char>(ch) : '?';
  }
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::string OverlayLine(int overlay_row) {
  return "line " + std::to_string(overlay_row);
}

TEST(TextGraphics, TextOnlyScreenKeepsItsRowsOnAShortTerminal) {
  // Overlay rows holding text (each "line N", at column 3 or, beside, at column 43), and the
  // overlay rows each of the 25 terminal rows shows; a screen with a pixel drawn is
  // squeezed as ever.
  struct Case {
    const char* what;
    std::vector<int> text_rows, beside_rows;
    std::vector<std::vector<int>> shown;  // by terminal row 1-25; none: a blank row
  };
  const auto rows = [](int first, int last) {
    std::vector<int> list;
    for (int row = first; row <= last; ++row) list.push_back(row);
    return list;
  };
  const auto one_each = [](const std::vector<int>& overlay_rows) {
    std::vector<std::vector<int>> shown;
    for (const int row : overlay_rows) shown.push_back({row});
    return shown;
  };
  std::vector<int> help_rows = rows(10, 19), editor_rows = rows(3, 28);
  help_rows.erase(help_rows.begin() + 8);  // row 18, the help's empty line
  editor_rows.insert(editor_rows.begin(), 1);
  std::vector<std::vector<int>> help_shown(25);
  for (const int row : help_rows) help_shown[static_cast<std::size_t>(row - 1)] = {row};
  std::vector<int> list_rows = editor_rows;
  list_rows.pop_back();
  std::vector<std::vector<int>> beside_shown = one_each(rows(3, 26));
  beside_shown.push_back({27, 28});
  std::vector<std::vector<int>> apart_shown = one_each(rows(4, 27));
  apart_shown.push_back({30});
  const Case cases[] = {
      {"help: rows 10-19, the trailing blank rows go", help_rows, {}, help_shown},
      {"editor: rows 2, 29, 30 go, then the top rows", editor_rows, {}, one_each(rows(4, 28))},
      {"editor: its question beside the last row of the list", list_rows, {28}, beside_shown},
      {"a row beside another shares none but the row just above it", list_rows, {30}, apart_shown},
      {"all 30 rows: the top ones go", rows(1, 30), {}, one_each(rows(6, 30))},
  };
  for (const Case& c : cases) {
    video::GraphicsScreen g;
    for (const int row : c.text_rows) g.PutText(row, 3, OverlayLine(row), 15, 0);
    for (const int row : c.beside_rows) g.PutText(row, 43, OverlayLine(row), 14, 0);
    ASSERT_TRUE(g.TextOnly());
    const TextPicture short_picture = DrawAsText(g, 25);
    for (int row = 1; row <= 25; ++row) {
      std::string expected;
      for (const int overlay_row : c.shown[static_cast<std::size_t>(row - 1)]) {
        const bool beside = g.Overlay(overlay_row, 43).ch == 'l';
        expected.resize(beside ? 42 : 2, ' ');
        expected += OverlayLine(overlay_row);
      }
      EXPECT_EQ(RowText(short_picture, row), expected) << c.what << ", terminal row " << row;
    }
    const TextPicture tall = DrawAsText(g, 30);
    for (int row = 1; row <= 30; ++row)
      EXPECT_EQ(RowText(tall, row), g.Overlay(row, 3).ch == 'l' ? "  " + OverlayLine(row)
                                    : g.Overlay(row, 43).ch == 'l'
                                        ? std::string(42, ' ') + OverlayLine(row)
                                        : "")
          << c.what << ", 30 rows, row " << row;

    g.SetPixel(600, 470, 4);
    EXPECT_FALSE(g.TextOnly());
    EXPECT_EQ(DrawAsText(g, 25).At(25, 76).ch, char32_t{0x2802}) << c.what;
    g.Clear(0);
    EXPECT_TRUE(g.TextOnly()) << c.what;
  }
}

TEST(TextGraphics, IncrementalConversionEqualsTheWholeOneAfterRandomEdits) {
  // Edits of every kind, in bursts, text-only stretches among them; after each burst the
  // picture kept up to date is the one converted whole, on short and tall terminals.
  for (const int terminal_rows : {25, 30}) {
    std::mt19937 random(static_cast<unsigned>(terminal_rows));
    const auto pick = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    video::GraphicsScreen g;
    TextGraphics text;
    for (int burst = 0; burst < 150; ++burst) {
      const int edits = pick(0, 4);
      for (int e = 0; e < edits; ++e) {
        switch (pick(0, 9)) {
          case 0:
            g.Clear(pick(0, 20) == 0 ? 1 : 0);
            break;
          case 1:
          case 2:
            g.SetPixel(pick(-5, 645), pick(-5, 485), pick(0, 15));
            break;
          case 3:
          case 4:
            g.DrawLine(pick(-50, 700), pick(-50, 530), pick(-50, 700), pick(-50, 530), pick(0, 15));
            break;
          default: {
            std::string line(static_cast<std::size_t>(pick(1, 12)), ' ');
            for (char& c : line) c = pick(0, 3) == 0 ? ' ' : static_cast<char>(pick(33, 254));
            g.PutText(pick(0, 31), pick(-3, 80), line, pick(0, 15), pick(0, 2));
          }
        }
      }
      const TextPicture whole = DrawAsText(g, terminal_rows);
      const TextPicture& kept = text.Draw(g, terminal_rows);
      ASSERT_EQ(kept.Rows(), whole.Rows());
      for (int row = 1; row <= whole.Rows(); ++row)
        for (int column = 1; column <= whole.Columns(); ++column)
          ASSERT_EQ(kept.At(row, column), whole.At(row, column))
              << terminal_rows << " rows, burst " << burst << ", " << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace gmecm::pictures
