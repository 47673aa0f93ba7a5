/*
 * Drives a TextScreen through cursor moves, colours and text, then reads cells back to check
 * scrolling, wrapping and saved rectangles. Rows count from 1 to 25 and columns from 1 to 80.
 */
#include "video/text_screen.hpp"

#include <gtest/gtest.h>

namespace gmecm::video {
namespace {

TEST(TextScreen, LineEndAtViewportBottomScrollsOnlyTheViewport) {
  TextScreen s;
  s.SetViewport(5, 25);
  s.MoveCursor(1, 1);
  s.PutText("TITLE", false);
  s.MoveCursor(5, 1);
  s.PutText("first", true);
  s.MoveCursor(25, 1);
  s.SetTextColours(14, 1);
  s.PutText("last", true);
  EXPECT_EQ(s.RowText(1).substr(0, 5), "TITLE");
  EXPECT_EQ(s.RowText(5).substr(0, 5), std::string(5, ' ')) << "row 5 scrolled away";
  EXPECT_EQ(s.RowText(24).substr(0, 4), "last");
  EXPECT_EQ(s.ReadCell(25, 1, 1), 0x1E) << "new row takes the current background";
  EXPECT_EQ(s.CurrentRow(), 25);
  EXPECT_EQ(s.CurrentColumn(), 1);
}

TEST(TextScreen, TextPastColumn80WrapsAndAttributesPack) {
  TextScreen s;
  s.MoveCursor(3, 79);
  s.SetTextColours(16 + 12, 3);  // blinking light red on cyan
  s.PutText("abc", false);
  EXPECT_EQ(s.ReadCell(3, 79, 0), 'a');
  EXPECT_EQ(s.ReadCell(3, 80, 0), 'b');
  EXPECT_EQ(s.ReadCell(4, 1, 0), 'c');
  // Foreground 28 is 12 plus 16 for blinking. The 16 moves up to bit 7, which gives 128 + 12 + 48
  // = 188.
  EXPECT_EQ(s.ReadCell(4, 1, 1), 128 + 12 + 16 * 3);
  EXPECT_EQ(s.ReadCell(26, 1, 0), 0);
}

TEST(TextScreen, SaveAndRestoreRectangleGivesTheScreenBack) {
  TextScreen s;
  s.MoveCursor(1, 1);
  for (int r = 0; r < 25; ++r) s.PutText(std::string(80, static_cast<char>('A' + r)), false);
  const TextScreen before = s;
  const SavedRect saved = s.SaveRect(10, 1, 15, 80);
  // The clear must stay inside this viewport: only rows 10 to 15 are put back, yet all 25 are
  // compared.
  s.SetViewport(10, 15);
  s.SetTextColours(1, 2);
  s.ClearScreen();
  s.RestoreRect(saved);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.At(r, c), before.At(r, c)) << r << "," << c;
}

}  // namespace
}  // namespace gmecm::video
