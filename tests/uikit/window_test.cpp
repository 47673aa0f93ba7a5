/*
 * Opens, writes to and closes text windows on the fixture's screen and compares cells, cursor and
 * colours with what should be there. Open windows form a stack of at most four, numbered from one
 * in kit.windows.entries; writing goes to the top one, and closing it puts back the cells it
 * covered, shadow included. Fixed cases cover wrapping, scrolling and the colour codes that start
 * with a bar. A random test at the end mixes these calls and holds each close against a snapshot
 * taken before the matching open.
 */
#include "uikit/window.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "support/program_fixture.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/string.hpp"

namespace gmecm::uikit {
namespace {

using video::Cell;
using video::MakeAttribute;
using video::TextScreen;

// The characters of a row from `column` on, `count` of them.
std::string Cells(const TextScreen& s, int row, int column, int count) {
  // Columns count from 1 and the string from 0, hence the subtraction; a column of 0 would wrap to
  // a huge offset and make substr throw.
  return s.RowText(row).substr(static_cast<std::size_t>(column - 1),
                               static_cast<std::size_t>(count));
}

// A screen full of different cells, so that a restore that misses one shows.
void Scribble(TextScreen& screen, unsigned seed) {
  // The generator's sequence is fixed by the standard and the braces below draw character before
  // attribute, so a seed gives the same screen on every run.
  std::mt19937 random(seed);
  for (int r = 1; r <= video::kRows; ++r) {
    for (int c = 1; c <= video::kColumns; ++c) {
      screen.Set(r, c,
                 Cell{static_cast<std::uint8_t>(random() % 256),
                      static_cast<std::uint8_t>(random() % 256)});
    }
  }
}

// The widest line has 16 characters, which gives 18 inside the frame and 20 with it: columns 31 to
// 50, with 30 free on either side. Three text lines, a blank row above and below and the frame
// make rows 9 to 15. The 15-character last line also starts at 33, as its odd spare column falls
// on the right.
TEST(TextWindow, CentresThreeLinesAsTheNotFoundBox) {
  test::ProgramFixture b;
  OpenTextWindow(b.kit, "File not found !\r\r< Press ENTER >", 7, 4);
  const WindowRecord& w = b.kit.windows.entries[1];
  EXPECT_EQ(w.SaveTop, 9);
  EXPECT_EQ(w.SaveLeft, 31);
  EXPECT_EQ(w.SaveBottom, 16);  // one row of shadow below row 15
  EXPECT_EQ(w.SaveRight, 51);   // and one column right of column 50
  EXPECT_EQ(b.screen.ReadCell(9, 31, 0), 201);
  EXPECT_EQ(b.screen.ReadCell(15, 50, 0), 188);
  EXPECT_EQ(test::FindOnRow(b.screen, 11, "File not found !"), 33);
  EXPECT_EQ(Cells(b.screen, 12, 32, 18), std::string(18, ' '));
  EXPECT_EQ(test::FindOnRow(b.screen, 13, "< Press ENTER >"), 33);
  EXPECT_EQ(b.screen.ReadCell(11, 33, 1), MakeAttribute(7, 4));
}

// Writes `length` letters into a window `width` wide from `column` and reads back where
// they went.
struct WrapCase {
  const char* name;
  int width, column, length;
  std::vector<int> per_row;  // letters found on rows 1, 2, ... of the window
  int end_row, end_column;   // the window cursor afterwards
};

class WindowWrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WindowWrapping, BreaksByCharacterPosition) {
  const WrapCase& c = GetParam();
  test::ProgramFixture b;
  int fg = 15, bg = 1;
  // The frame takes row 2 and column 10, so window position 1,1 is screen position 3,11. The five
  // text rows are more than any case fills, which keeps scrolling out of this test.
  OpenWindow(b.kit, {2, 10, 8, 10 + c.width + 1}, WindowStyle::kSingle, fg, bg);
  WindowLocate(b.kit, 1, c.column);
  std::string text;
  for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
  WindowWrite(b.kit, text);

  std::string read_back;
  for (std::size_t row = 0; row < c.per_row.size(); ++row) {
    // Only the first row starts at the chosen column; wrapped text goes on at column 1 of the
    // window.
    const int first = row == 0 ? c.column : 1;
    const std::string line =
        Cells(b.screen, 3 + static_cast<int>(row), 11 + first - 1, c.per_row[row]);
    read_back += line;
    // Nothing beyond the letters on that row.
    const int rest = c.width - (first - 1) - c.per_row[row];
    EXPECT_EQ(Cells(b.screen, 3 + static_cast<int>(row), 11 + first - 1 + c.per_row[row], rest),
              std::string(static_cast<std::size_t>(rest), ' '))
        << "row " << row + 1;
  }
  EXPECT_EQ(read_back, text);
  const WindowRecord& w = b.kit.windows.entries[1];
  EXPECT_EQ(w.CursorRow, c.end_row);
  EXPECT_EQ(w.CursorColumn, c.end_column);
  // The screen's own cursor has to follow the window's: window row 3 here is screen row 3 + 3 - 1
  // = 5.
  EXPECT_EQ(b.screen.CurrentRow(), w.TextTop + c.end_row - 1);
}

// In TheRestThenMore, 10 letters fill columns 31 to 40, the other 15 go to row 2 and the cursor
// ends at column 16. A row that is filled exactly moves the cursor on at once, so 30 letters from
// column 11 end at row 2, column 1, not at a column 41.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowWrapping,
    ::testing::Values(WrapCase{"FortyFortyAndTwenty", 40, 1, 100, {40, 40, 20}, 3, 21},
                      WrapCase{"ExactlyTheRest", 40, 11, 30, {30}, 2, 1},
                      WrapCase{"OneShortOfIt", 40, 1, 39, {39}, 1, 40},
                      WrapCase{"TheRestThenMore", 40, 31, 25, {10, 15}, 2, 16},
                      WrapCase{"PiecesEndAtTheEdge", 40, 1, 80, {40, 40}, 2, 1},
                      WrapCase{"ThreeWide", 3, 2, 9, {2, 3, 3, 1}, 4, 2}),
    test::CaseName());

// A new window scrolls unless told otherwise. ScrollOff gives -1 and ScrollOn gives 0 here, which
// matches the setting before each call: -1 for on, 0 for off.
TEST(WindowWrite, LastRowScrollsOnlyWhileScrollingIsOn) {
  for (const bool scroll : {true, false}) {
    SCOPED_TRACE(scroll ? "scroll on" : "scroll off");
    test::ProgramFixture b;
    int fg = 0, bg = 3;
    OpenWindow(b.kit, {5, 5, 8, 20}, WindowStyle::kSingle, fg, bg);  // text rows 6-7
    if (!scroll) {
      EXPECT_EQ(ScrollOff(b.kit), -1);
    }
    WindowWrite(b.kit, "first");
    WindowNewLine(b.kit);
    WindowWrite(b.kit, "second");
    WindowNewLine(b.kit);
    WindowWrite(b.kit, "3rd");
    if (scroll) {
      EXPECT_EQ(Cells(b.screen, 6, 6, 6), "second");
      EXPECT_EQ(Cells(b.screen, 7, 6, 6), "3rd   ");
      // The row that came in is blank, black on the window's background.
      EXPECT_EQ(b.screen.ReadCell(7, 12, 1), MakeAttribute(0, 3));
    } else {
      EXPECT_EQ(Cells(b.screen, 6, 6, 6), "first ");
      // With scrolling off, a new line on the last row only goes back to column 1 and clears
      // nothing, so "3rd" replaces "sec" and leaves "ond".
      EXPECT_EQ(Cells(b.screen, 7, 6, 6), "3rdond");
      EXPECT_EQ(ScrollOn(b.kit), 0);
    }
  }
}

// Foreground and background of each written character.
struct CodeCase {
  const char* name;
  std::string text;
  std::string shown;
  // A foreground can run to 31: 8 is the bright bit and 16 the blink bit, so 7 blinking is 23.
  std::vector<std::pair<int, int>> colours;  // per shown character
};

class ColourCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ColourCodes, ChangeColoursAndVanish) {
  const CodeCase& c = GetParam();
  test::ProgramFixture b;
  int fg = 7, bg = 1;
  // Without a frame the text starts in the window's own corner, at 3,3.
  OpenWindow(b.kit, {3, 3, 6, 40}, WindowStyle::kNone, fg, bg);
  WindowWrite(b.kit, c.text);
  // This stops the test on a mismatch, since the colours below are looked up by the position of
  // each shown character.
  ASSERT_EQ(Cells(b.screen, 3, 3, static_cast<int>(c.shown.size())), c.shown);
  for (std::size_t i = 0; i < c.colours.size(); ++i) {
    EXPECT_EQ(b.screen.ReadCell(3, 3 + static_cast<int>(i), 1),
              MakeAttribute(c.colours[i].first, c.colours[i].second))
        << "character " << i + 1;
  }
  // The colours of the window come back at the end of the text.
  EXPECT_EQ(CurrentForeground(b.kit), 7);
  // BaseColoursKeepTheBrightBit ends its text in 10 on 5 with no code to undo it, and 7 on 1 still
  // has to come back.
  EXPECT_EQ(CurrentBackground(b.kit), 1);
}

// In SwapNewBackgroundAndReset, |D turns 7 on 1 into 1 on 7, |$A6 makes that 1 on 6, and |R
// returns to 7 on 1. The colour number is a single digit, so the blank and the 9 after it are
// text. In BaseColoursKeepTheBrightBit, |V makes 15, and |$V2 then gives 2 + 8 = 10. A doubled bar
// shows one bar; a bar before an unknown letter, or at the end, is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourCodes,
    ::testing::Values(
        CodeCase{"BrightOnAndOff",
                 "a|VENTER|v.",
                 "aENTER.",
                 {{7, 1}, {15, 1}, {15, 1}, {15, 1}, {15, 1}, {15, 1}, {7, 1}}},
        CodeCase{"BlinkOnAndOff", "|Kb|kc", "bc", {{23, 1}, {7, 1}}},
        CodeCase{"SwapNewBackgroundAndReset", "|D|$A6 9|R.", " 9.", {{1, 6}, {1, 6}, {7, 1}}},
        CodeCase{"BaseColoursKeepTheBrightBit", "|V|$V2x|$A5y", "xy", {{10, 1}, {10, 5}}},
        CodeCase{"SwapAndSwapBack", "|Da|db", "ab", {{1, 7}, {7, 1}}},
        CodeCase{
            "BarsThatAreNoCode", "a||b|xc|", "a|bxc", {{7, 1}, {7, 1}, {7, 1}, {7, 1}, {7, 1}}}),
    test::CaseName());

// With the lock on, bright, swap and background codes still vanish from the text, but both letters
// keep 0 on 7. The returns follow the same pattern as for scrolling: 0 when it was off, -1 when it
// was on.
TEST(ColourLock, CodesAreTakenOutButColoursStay) {
  test::ProgramFixture b;
  int fg = 0, bg = 7;
  OpenWindow(b.kit, {3, 3, 6, 40}, WindowStyle::kNone, fg, bg);
  EXPECT_EQ(ColourLockOn(b.kit), 0);
  WindowWrite(b.kit, "|VA|D|$A2B");
  EXPECT_EQ(Cells(b.screen, 3, 3, 2), "AB");
  EXPECT_EQ(b.screen.ReadCell(3, 3, 1), MakeAttribute(0, 7));
  EXPECT_EQ(b.screen.ReadCell(3, 4, 1), MakeAttribute(0, 7));
  EXPECT_EQ(ColourLockOff(b.kit), -1);
}

TEST(OpenWindow, EqualColoursGiveWhiteOnBlackWrittenBack) {
  test::ProgramFixture b;
  int fg = 5, bg = 5;
  EXPECT_EQ(OpenWindow(b.kit, {4, 4, 8, 20}, WindowStyle::kDouble, fg, bg), 1);
  // The colours are passed by reference and replaced in the caller's variables too, so the caller
  // goes on with the pair that was really used.
  EXPECT_EQ(fg, 7);
  EXPECT_EQ(bg, 0);
  EXPECT_EQ(b.screen.ReadCell(6, 10, 1), MakeAttribute(7, 0));
  int got_fg = 0, got_bg = 0;
  GetWindowColours(b.kit, got_fg, got_bg);
  EXPECT_EQ(got_fg, 7);
  EXPECT_EQ(got_bg, 0);
}

TEST(CloseWindow, SecondOfTwoGivesBackTheFirstWithItsShadow) {
  test::ProgramFixture b;
  Scribble(b.screen, 7);
  int fg1 = 14, bg1 = 2;
  ASSERT_EQ(OpenWindow(b.kit, {5, 10, 15, 50}, WindowStyle::kDouble, fg1, bg1), 1);
  WindowWrite(b.kit, "underneath |Vbright|v text");
  // Taken after the first window's text and before the second opens, so it holds exactly what the
  // close has to give back. The second window covers rows 12 to 16 of the first one's shadow in
  // column 51.
  const TextScreen before_second = b.screen;
  const int row = b.screen.CurrentRow(), column = b.screen.CurrentColumn();

  int fg2 = 0, bg2 = 7;
  ASSERT_EQ(OpenWindow(b.kit, {12, 40, 20, 70}, WindowStyle::kSingle, fg2, bg2),
            2);  // over the first's shadow
  WindowWrite(b.kit, "on top");
  ASSERT_NE(CloseWindow(b.kit), 0);

  for (int r = 1; r <= video::kRows; ++r) {
    // Comparing the characters first makes a failure name the row; the cells below also compare
    // the attributes.
    ASSERT_EQ(b.screen.RowText(r), before_second.RowText(r)) << "row " << r;
    for (int c = 1; c <= video::kColumns; ++c) {
      ASSERT_EQ(b.screen.At(r, c), before_second.At(r, c)) << r << "," << c;
    }
  }
  EXPECT_EQ(WindowCount(b.kit), 1);
  EXPECT_EQ(b.screen.CurrentRow(), row);
  EXPECT_EQ(b.screen.CurrentColumn(), column);
  EXPECT_EQ(CurrentForeground(b.kit), 14);
  EXPECT_EQ(CurrentBackground(b.kit), 2);
  // Writing goes on in the first window where it stopped.
  WindowWrite(b.kit, "!");
  EXPECT_EQ(b.screen.ReadCell(row, column, 0), '!');
}

// Four windows can be open at once. The fifth call returns 0 in place of a window number and
// leaves the count at 4; the four then close in turn, and a close with none left returns 0 as
// well.
TEST(OpenWindow, AFifthWindowDrawsNothing) {
  test::ProgramFixture b;
  Scribble(b.screen, 3);
  for (int i = 1; i <= 4; ++i) {
    int fg = i, bg = 0;
    ASSERT_EQ(
        OpenWindow(b.kit, {i * 2, i * 3, i * 2 + 6, i * 3 + 20}, WindowStyle::kSingle, fg, bg), i);
  }
  const TextScreen before = b.screen;
  int fg = 4, bg = 6;
  EXPECT_EQ(OpenWindow(b.kit, {1, 1, 20, 70}, WindowStyle::kDouble, fg, bg), 0);
  for (int r = 1; r <= video::kRows; ++r) EXPECT_EQ(b.screen.RowText(r), before.RowText(r));
  EXPECT_EQ(WindowCount(b.kit), 4);
  for (int i = 4; i >= 1; --i) EXPECT_NE(CloseWindow(b.kit), 0);
  EXPECT_EQ(CloseWindow(b.kit), 0);
}

// A code counts as nothing together with its digit: in "|D|$A6 12|R" only the blank, the 1 and the
// 2 count, which makes 3.
TEST(VisibleLength, CountsCodesAsNothing) {
  const std::pair<std::string, int> cases[] = {
      {"|VENTER|v", 5}, {"|$A6", 0}, {"ab", 2}, {"", 0}, {"|D|$A6 12|R", 3}, {"|$V7x", 1},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(VisibleLength(text), length) << text;
}

// Matches may overlap, so "aa" is found in "aaaa" at 1, 2 and 3. An empty part counts as 0.
TEST(CountOccurrences, ResumesOneCharacterAfterAMatch) {
  const std::tuple<std::string, std::string, int> cases[] = {
      {"aaaa", "aa", 3}, {"a|b|c", "|", 2}, {"abc", "", 0}, {"abc", "abcd", 0}, {"", "a", 0},
  };
  for (const auto& [text, part, count] : cases) {
    EXPECT_EQ(CountOccurrences(text, part), count) << text << " / " << part;
  }
}

// Random stacks of windows, written to with codes and wrapping and closed in order: each
// close gives back the screen as it was before that window opened, and nothing is ever
// written outside the top window's rectangle.
std::string RandomText(std::mt19937& random) {
  static const char* const kCodes[] = {"|V", "|v", "|K", "|k", "|D", "|d", "|R", "|$V", "|$A"};
  std::string text;
  const int pieces = static_cast<int>(random() % 12);
  for (int i = 0; i < pieces; ++i) {
    if (random() % 3 == 0) {
      const std::string code = kCodes[random() % 9];
      text += code;
      // The two three-character codes, |$V and |$A, need a colour digit after them; 8 and 9 are
      // drawn as well.
      if (code.size() == 3) text += static_cast<char>('0' + random() % 10);
    } else {
      const int letters = static_cast<int>(random() % 30);
      // Characters 32 to 255 leave out control characters but include the bar, so unplanned codes
      // turn up too. The text can also stay empty.
      for (int k = 0; k < letters; ++k) text += static_cast<char>(32 + random() % 224);
    }
  }
  return text;
}

bool SameOutside(const TextScreen& a, const TextScreen& b, const WindowRecord& w) {
  for (int r = 1; r <= video::kRows; ++r) {
    for (int c = 1; c <= video::kColumns; ++c) {
      // The saved rectangle includes the shadow, and its edges count as inside.
      const bool inside =
          r >= w.SaveTop && r <= w.SaveBottom && c >= w.SaveLeft && c <= w.SaveRight;
      if (!inside && !(a.At(r, c) == b.At(r, c))) return false;
    }
  }
  return true;
}

// Only the top window is written to, so the screen beneath it stays as it was at its opening, and
// before_open can be a stack in step with the windows. Actions 0 to 2 open a window, or close one
// when four are open; 3 and 4 close; 5 moves the cursor; 6 sets scrolling and starts a new line; 7
// to 9 write. With no window open, 3 to 9 do nothing.
TEST(WindowStackProperty, ClosingGivesBackTheScreenByteForByte) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    test::ProgramFixture b;
    Scribble(b.screen, seed);
    std::vector<TextScreen> before_open;
    for (int step = 0; step < 40; ++step) {
      const int action = static_cast<int>(random() % 10);
      const int open = WindowCount(b.kit);
      if (action < 3 && open < 4) {
        const int top = 1 + static_cast<int>(random() % 20);
        const int left = 1 + static_cast<int>(random() % 70);
        // The bottom lies between top + 2 and 24, and the right edge between left + 2 and 79. That
        // gives at least three rows and columns, room for one text cell inside a frame, and leaves
        // row 25 and column 80 for the shadow. For top 20 the remainder is 0 to 2, so the bottom
        // is 22 to 24.
        const int bottom =
            top + 2 + static_cast<int>(random() % static_cast<unsigned>(24 - top - 1));
        const int right =
            left + 2 + static_cast<int>(random() % static_cast<unsigned>(79 - left - 1));
        // Equal colours can be drawn, which brings in the change to white on black.
        int fg = static_cast<int>(random() % 32), bg = static_cast<int>(random() % 8);
        // Has to be copied before the open, which draws over these cells.
        const TextScreen snapshot = b.screen;
        ASSERT_EQ(OpenWindow(b.kit, {top, left, std::min(bottom, 24), std::min(right, 79)},
                             static_cast<WindowStyle>(random() % 4), fg, bg),
                  open + 1);
        before_open.push_back(snapshot);
      } else if (action < 5 && open > 0) {
        ASSERT_NE(CloseWindow(b.kit), 0);
        for (int r = 1; r <= video::kRows; ++r) {
          for (int c = 1; c <= video::kColumns; ++c) {
            ASSERT_EQ(b.screen.At(r, c), before_open.back().At(r, c)) << r << "," << c;
          }
        }
        before_open.pop_back();
      } else if (open > 0) {
        // Windows are numbered from one, so the number of open windows is also the index of the
        // top one.
        const WindowRecord& w = b.kit.windows.entries[static_cast<std::size_t>(open)];
        const TextScreen before = b.screen;
        if (action == 5) {
          WindowLocate(
              b.kit,
              1 + static_cast<int>(random() % static_cast<unsigned>(w.TextBottom - w.TextTop + 1)),
              1 + static_cast<int>(random() % static_cast<unsigned>(w.TextRight - w.TextLeft + 1)));
        } else if (action == 6) {
          if (random() % 2)
            ScrollOff(b.kit);
          else
            ScrollOn(b.kit);
          WindowNewLine(b.kit);
        } else {
          WindowWrite(b.kit, RandomText(random));
        }
        ASSERT_TRUE(SameOutside(before, b.screen, w)) << "written outside window " << open;
      }
    }
    // Up to four windows can still be open after the last step; closing them newest first has to
    // lead back to the scribbled screen.
    while (!before_open.empty()) {
      ASSERT_NE(CloseWindow(b.kit), 0);
      for (int r = 1; r <= video::kRows; ++r) {
        for (int c = 1; c <= video::kColumns; ++c) {
          ASSERT_EQ(b.screen.At(r, c), before_open.back().At(r, c)) << r << "," << c;
        }
      }
      before_open.pop_back();
    }
  }
}

}  // namespace
}  // namespace gmecm::uikit
