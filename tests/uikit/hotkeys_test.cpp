#include "uikit/hotkeys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "uikit/diversen.hpp"

namespace gmecm::uikit {
namespace {

namespace scan = keys::scan;
using keys::ExtendedKey;

// Installs the hot keys on top of the plain fixture; the base is built first, so its kit is ready
// for use in the constructor.
struct HotKeyFixture : test::ProgramFixture {
  HotKeyFixture() { InstallHotKeys(kit); }
  // Presses the hot key inside a GetKey wait; GetKey gives an empty key after it.
  void Press(int scan_code) {
    script.Key(ExtendedKey(scan_code), 1);
    EXPECT_EQ(GetKey(kit), "");
  }
};

// Weekdays run from 1 for Monday to 7 for Sunday: 1 October 2023 is a Sunday and gives 7. The
// February rows cover the century rule: 2000 has 29 days, 1900 and 2100 have 28. The first week
// may be 0, as for January 2026.
TEST(Calendar, WeekdayLengthAndFirstWeekOfTheMonth) {
  struct Case {
    int month, year;
    int weekday, days, week;
  } cases[] = {
      {2, 2000, 2, 29, 5},   {2, 1900, 4, 28, 5},   {2, 2024, 4, 29, 5},  {2, 2100, 1, 28, 5},
      {10, 2023, 7, 31, 40}, {12, 2026, 2, 31, 48}, {1, 2024, 1, 31, 1},  {1, 2026, 4, 31, 0},
      {1, 1583, 6, 31, 0},   {3, 2026, 7, 31, 9},   {7, 2026, 3, 31, 27},
  };
  for (const auto& c : cases) {
    const CalendarMonth m = CalendarFor(c.month, c.year);
    EXPECT_EQ(m.first_weekday, c.weekday) << c.month << "-" << c.year;
    EXPECT_EQ(m.days, c.days) << c.month << "-" << c.year;
    EXPECT_EQ(m.first_week, c.week) << c.month << "-" << c.year;
  }
}

// The calendar window's rows as shown, from the heading on, without trailing blanks.
std::vector<std::string> CalendarRows(const video::TextScreen& screen) {
  const auto [row, column] = test::Find(screen, "Week  ");
  std::vector<std::string> rows;
  if (row == 0) return rows;
  for (int r = row; r < row + 9; ++r) {
    std::string text = screen.RowText(r).substr(static_cast<std::size_t>(column - 1));
    text = text.substr(0, text.find('\xBA'));  // up to the frame
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

TEST(Calendar, ShiftTabShowsTheMonthOfTheDateEntered) {
  struct Case {
    std::string date;
    std::string title;
    std::vector<std::string> rows;
    std::string marked;  // the entered day's cell
  } cases[] = {
      {"29022000",
       "February 2000",
       {"Week           5      6      7      8      9", "",
        "Monday                7     14     21     28",
        "Tuesday        1      8     15     22     29", "Wednesday      2      9     16     23",
        "Thursday       3     10     17     24", "Fryday         4     11     18     25",
        "Saterday       5     12     19     26", "Sunday         6     13     20     27"},
       " 29 "},
      {"29021900",
       "February 1900",
       {"Week           5      6      7      8      9", "",
        "Monday                5     12     19     26",
        "Tuesday               6     13     20     27",
        "Wednesday             7     14     21     28", "Thursday       1      8     15     22",
        "Fryday         2      9     16     23", "Saterday       3     10     17     24",
        "Sunday         4     11     18     25"},
       ""},
      {"05102023",
       "Oktober 2023",
       {"Week          40     41     42     43     44     45", "",
        "Monday                2      9     16     23     30",
        "Tuesday               3     10     17     24     31",
        "Wednesday             4     11     18     25",
        "Thursday              5     12     19     26",
        "Fryday                6     13     20     27",
        "Saterday              7     14     21     28",
        "Sunday         1      8     15     22     29"},
       "  5 "},
  };
  for (const auto& c : cases) {
    HotKeyFixture b;
    b.FillPattern();
    const video::TextScreen before = b.screen;
    b.Extended(scan::kShiftTab);
    b.Type(c.date + "\r");
    b.Key("x");  // closes the calendar
    EXPECT_EQ(GetKey(b.kit), "");
    const video::TextScreen& shown = b.input.seen.back();
    EXPECT_NE(test::Find(shown, c.title).first, 0) << c.date << "\n" << test::ScreenDump(shown);
    EXPECT_EQ(CalendarRows(shown), c.rows) << test::ScreenDump(shown);
    if (!c.marked.empty()) {
      const auto [row, column] = test::Find(shown, "   " + c.marked);
      ASSERT_NE(row, 0);
      for (int k = 3; k < 7; ++k)
        EXPECT_EQ(shown.ReadCell(row, column + k, 1), 2 + 16 * 6) << "reversed on brown";
      EXPECT_EQ(shown.ReadCell(row, column + 7, 1), 0 + 16 * 2) << "M on E after it";
    }
    for (int col = 77; col <= 79; ++col) b.screen.Set(23, col, before.At(23, col));
    EXPECT_TRUE(test::SameScreen(b.screen, before)) << c.date;
  }
}

// The prompt lets these dates through, so the calendar has to judge them. Month 13 is made by
// overwriting: six Lefts from the end of 01-12-2026 reach the second month digit, and Insert with
// 3 changes it. An unfinished date and F3 both give the format hint without the error sound.
TEST(Calendar, BadDatesGiveTheirMessagesAndAskAgain) {
  const std::string left = ExtendedKey(scan::kLeft);
  struct Case {
    std::vector<std::string> keys;  // into the date prompt, up to the key that ends it
    std::string message;
    bool error_sound;
  } cases[] = {
      {{"01122026", left, left, left, left, left, left, ExtendedKey(scan::kInsert), "3\r"},
       "Month must be 1-12 !",
       true},
      {{"01011500\r"}, "No date before 1583 !", true},
      {{"0101\r"}, "Insurt data as DD-MM-EEJJ", false},
      {{ExtendedKey(scan::kF1 + 2)}, "Insurt data as DD-MM-EEJJ", false},
  };
  for (const auto& c : cases) {
    HotKeyFixture b;
    b.Extended(scan::kShiftTab);
    for (const auto& k : c.keys) {
      // A named key goes in whole; the other texts are typed character by character.
      if (k.size() == 2 && k[0] == '\0') {
        b.Key(k);
      } else {
        b.Type(k);
      }
    }
    b.Key("x");             // closes the message
    b.Extended(scan::kUp);  // "F2": the prompt comes again
    b.Key("\x1B");          // and is left
    EXPECT_EQ(GetKey(b.kit), "");
    // The last three keys fetched are "x", Up and Esc. The third snapshot from the end is thus the
    // message, seen as "x" was taken, and the last one is the prompt that came back after Up.
    const auto& message = b.input.seen.at(b.input.seen.size() - 3);
    EXPECT_NE(test::Find(message, c.message).first, 0) << test::ScreenDump(message);
    EXPECT_EQ(b.Tones() > 0, c.error_sound) << c.message;
    EXPECT_NE(test::Find(b.input.seen.back(), "Insurt Date").first, 0) << "asked again";
    if (c.message == "No date before 1583 !") {
      EXPECT_NE(test::Find(message, "Ivm gregorian calendar.").first, 0);
    }
  }
}

TEST(ScreenPrint, PrintsTheScreenWithoutItsNoticeAndLeavesItAsItWas) {
  HotKeyFixture b;
  gmecm::test::TempDir dir;
  b.kit.work_dir = dir.path();
  b.kit.printers = {"", "file:" + (dir / "lpt2.prn").string(), "file:lpt3.prn"};
  b.FillPattern();
  const video::TextScreen before = b.screen;
  std::string expected = "\x0F\r\n";
  for (int r = 1; r <= 25; ++r) expected += before.RowText(r) + "\r\n";
  expected += "\x12\x0C\r\n";

  b.Press(scan::kShiftF1 + 1);
  EXPECT_EQ(test::ReadText(dir / "lpt2.prn"), expected);
  EXPECT_TRUE(test::SameScreen(b.screen, before));

  b.Press(scan::kShiftF1 + 2);
  EXPECT_EQ(test::ReadText(dir / "lpt3.prn"), expected)
      << "a relative file lands in the work folder";
  EXPECT_TRUE(test::SameScreen(b.screen, before));
}

TEST(ScreenPrint, UnreachablePrinterGivesAFaultBoxAndChangesNothing) {
  gmecm::test::TempDir dir;
  const std::string fifo = (dir / "lp0").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    int port;
    std::string destination;
    std::string says;
  } cases[] = {
      {1, fifo, "connected"},  // nobody reads it: a printer that is off
      {3, "", "No printer is set up for LPT3."},
  };
  for (const auto& c : cases) {
    HotKeyFixture b;
    b.kit.printers[static_cast<std::size_t>(c.port - 1)] = c.destination;
    b.FillPattern();
    const video::TextScreen before = b.screen;
    b.script.Key(ExtendedKey(scan::kShiftF1 + c.port - 1), 1);
    b.Key("x");  // closes the message
    EXPECT_EQ(GetKey(b.kit), "");
    const auto& box = b.input.seen.back();
    EXPECT_NE(
        test::Find(box, "The screen print on LPT" + std::to_string(c.port) + " failed.").first, 0)
        << test::ScreenDump(box);
    const auto [row, column] = test::Find(box, c.says);
    EXPECT_NE(row, 0) << test::ScreenDump(box);
    EXPECT_EQ(box.ReadCell(row, column, 1), 14 + 16 * 4) << "L on D";
    EXPECT_GT(b.Tones(), 0);
    EXPECT_TRUE(test::SameScreen(b.screen, before));
  }
}

// The notice reaches the terminal (a wait shows it) before the job is written, which may
// take long; a file destination that is a FIFO nobody reads neither blocks nor passes as
// printed.
TEST(ScreenPrint, TheNoticeIsShownBeforeTheJobAndAFifoFileDoesNotBlock) {
  gmecm::test::TempDir dir;
  const std::string fifo = (dir / "queue").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    HotKeyFixture b;
    b.kit.printers = {"file:" + (dir / "lpt1.prn").string(), "", ""};
    b.FillPattern();
    // One Press is enough here: the print succeeds, so no box has to be closed.
    b.Press(scan::kShiftF1);
    EXPECT_FALSE(b.ScreensWith("SCREENPRINT").empty()) << "the notice was never presented";
  }
  {
    HotKeyFixture b;
    b.kit.printers = {"file:" + fifo, "", ""};
    b.FillPattern();
    // Press can't be used, as the failure opens a box that needs a key of its own.
    b.script.Key(ExtendedKey(scan::kShiftF1), 1);
    b.Key("x");  // closes the message
    EXPECT_EQ(GetKey(b.kit), "");
    const auto& box = b.input.seen.back();
    EXPECT_NE(test::Find(box, "The screen print on LPT1 failed.").first, 0)
        << test::ScreenDump(box);
    EXPECT_NE(test::Find(box, "queue").first, 0) << test::ScreenDump(box);
  }
}

// Shift+F1 to a queue's named pipe (named as a device: a file: destination is a regular
// file only) with a reader that takes nothing, its buffer full already: the print waits no
// longer than the printer's time-out (the kit's, a second here instead of the ten the
// program waits), says so in the fault box, and the program goes on with the screen as it
// was.
TEST(ScreenPrint, AQueuePipeThatTakesNothingIsGivenUpWithAMessage) {
  gmecm::test::TempDir dir;
  const std::string fifo = (dir / "queue").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'f');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN) << "the fifo is full";
  ::close(filler);

  HotKeyFixture b;
  b.kit.printers = {fifo, "", ""};
  b.kit.printer_timeout_ms = 1000;
  b.FillPattern();
  const video::TextScreen before = b.screen;
  b.script.Key(ExtendedKey(scan::kShiftF1), 1);
  b.Key("x");  // closes the message
  EXPECT_EQ(GetKey(b.kit), "");
  ::close(reader);
  const auto& box = b.input.seen.back();
  EXPECT_NE(test::Find(box, "The screen print on LPT1 failed.").first, 0) << test::ScreenDump(box);
  for (const char* words : {"took nothing for", " 1 seconds"})
    EXPECT_NE(test::Find(box, words).first, 0) << words << "\n" << test::ScreenDump(box);
  EXPECT_TRUE(test::SameScreen(b.screen, before));
}

TEST(ShowMemory, ShowsFourLinesOfFiguresUntilAKey) {
  HotKeyFixture b;
  b.FillPattern();
  const video::TextScreen before = b.screen;
  b.Extended(scan::kShiftF1 + 9);
  b.Key("x");  // ends the pause and is taken away
  EXPECT_EQ(GetKey(b.kit), "");
  const auto& shown = b.input.seen.back();
  EXPECT_EQ(shown.ReadCell(10, 30, 0), 218);
  EXPECT_EQ(shown.ReadCell(15, 60, 0), 217);
  const char* labels[] = {"String    : ", "Numeriek  : ", "Stack     : ", "Heap      : "};
  std::vector<long long> figures;
  for (int i = 0; i < 4; ++i) {
    const std::string line = shown.RowText(11 + i).substr(31, 28);
    ASSERT_EQ(line.substr(0, 12), labels[i]) << test::ScreenDump(shown);
    const auto bytes = line.find(" bytes");
    ASSERT_NE(bytes, std::string::npos) << test::ScreenDump(shown);
    std::string digits;
    for (char ch : line.substr(12, bytes - 12))
      if (ch != ',' && ch != ' ' && ch != '%') digits += ch;
    ASSERT_FALSE(digits.empty()) << line;
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << line;
    figures.push_back(std::stoll(digits));
  }
  EXPECT_GT(figures[2], 0) << "the stack is never empty";
  EXPECT_EQ(figures[0] + figures[1], figures[3]) << "free and in use make up the heap";
  EXPECT_EQ(b.keyboard.ReadKey(), "") << "the key that ended the report is gone";
  EXPECT_TRUE(test::SameScreen(b.screen, before));
}

TEST(PickCharacter, ArrowsWrapAndEnterOrAClickPicks) {
  const std::string left = ExtendedKey(scan::kLeft), right = ExtendedKey(scan::kRight);
  const std::string up = ExtendedKey(scan::kUp), down = ExtendedKey(scan::kDown);
  struct Case {
    std::vector<std::string> keys;
    int row = 0, column = 0;  // a click after the keys, when row is not 0
    std::string picked;
    int beeps = 0;
  } cases[] = {
      {{"\r"}, 0, 0, "\x80"},
      {{left, "\r"}, 0, 0, "\x8F"},
      {{right, right, "\r"}, 0, 0, "\x82"},
      {{up, "\r"}, 0, 0, "\xF0"},
      {{down, right, "\r"}, 0, 0, "\x91"},
      {{"a", "\r"}, 0, 0, "\x80", 1},
      {{"\x1B"}, 0, 0, ""},
      {{ExtendedKey(scan::kF1)}, 0, 0, ""},
      // The window is under the cursor (5, 10): rows 6-15, columns 11-28.
      {{}, 8, 13, "\x91"},
      {{}, 14, 27, "\xFF"},
      {{"\r"}, 16, 13, "\x80"},  // outside: ignored
  };
  for (const auto& c : cases) {
    test::ProgramFixture b;
    b.InstallMouse();
    b.FillPattern();
    const video::TextScreen before = b.screen;
    if (c.row != 0) b.Click(c.row, c.column);
    for (const auto& k : c.keys) b.Key(k);
    b.screen.MoveCursor(5, 10);
    EXPECT_EQ(PickCharacter(b.kit, 15, 1), c.picked) << c.row << "," << c.column;
    EXPECT_EQ(b.Beeps(), c.beeps);
    EXPECT_TRUE(b.kit.windows.ScrollEnabled);
    EXPECT_TRUE(test::SameScreen(b.screen, before));
    const auto& shown = b.input.seen.at(0);
    EXPECT_EQ(shown.ReadCell(6, 11, 0), 218);
    EXPECT_EQ(shown.ReadCell(7, 12, 0), 128);
    EXPECT_EQ(shown.ReadCell(7, 12, 1), 1 + 16 * 7) << "bg on fg (15 as a background shows as 7)";
    EXPECT_EQ(shown.ReadCell(14, 27, 0), 255);
    EXPECT_EQ(shown.ReadCell(14, 27, 1), 15 + 16 * 1);
  }
}

// With the cursor on row 14 the window does not open under it; its corner is at (8, 29), and the
// first character follows one row and one column further in.
TEST(PickCharacter, LowOrRightCursorPutsTheWindowInTheMiddle) {
  test::ProgramFixture b;
  b.Key("\r");
  b.screen.MoveCursor(14, 10);
  EXPECT_EQ(PickCharacter(b.kit, 15, 1), "\x80");
  EXPECT_EQ(b.input.seen.at(0).ReadCell(8, 29, 0), 218);
  EXPECT_EQ(b.input.seen.at(0).ReadCell(9, 30, 0), 128);
}

}  // namespace
}  // namespace gmecm::uikit
