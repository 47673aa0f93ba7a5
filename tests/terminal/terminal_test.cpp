/*
 * Tests how the text and graphics screens reach a terminal, at three levels. The first tests call
 * pure functions that turn PC attributes, character codes and window sizes into what curses can
 * show. The next ones run a Terminal in this process on the slave side of a pseudo-terminal: a
 * test draws on a TextScreen, calls Present or WaitForInput, then takes the bytes from the master
 * side and feeds them to an emulator whose cells are compared with the screen. The last ones start
 * the real binary on a pseudo-terminal and check its exits, its size notice and its plain options.
 * The locale, the environment, the quit request and the signal handlers belong to the whole
 * process, so a test that changes one sets it up before the Terminal starts.
 */
#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/clock.hpp"
#include "os/signals.hpp"
#include "support/app_session.hpp"
#include "support/pty.hpp"
#include "support/qemu_user.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"
#include "video/graphics_screen.hpp"
#include "video/text_screen.hpp"

namespace gmecm::terminal {
namespace {

using test::PtyOptions;
using test::PtyProcess;
using test::SttyText;
using test::VtermScreen;

// ---- Pure mappings ------------------------------------------------------------------

struct LookCase {
  // What the ColourPlan is built from. The same attribute can give another result when either
  // number changes: 0x55 keeps its colours with 256 pairs and becomes a blank with 64.
  int colours, pairs;
  std::uint8_t attribute;
  int foreground, background;  // curses colours of the pair used
  // The rest of the expected CellLook. Reverse has no field here because the test expects it to be
  // false in all these cases.
  bool bold, blank;
};

// An attribute holds the foreground in its low four bits and the background in the three above.
// Curses numbers red and blue the other way round from the PC, so 0x1E, foreground 14 on
// background 1, becomes 6 + 8 turned into 3 + 8, on 4.
TEST(ColourPlan, AttributesMapToCursesColours) {
  const LookCase cases[] = {
      // 16 colours and more: bright foregrounds are colours 8-15.
      {256, 65536, 0x1E, 3 + 8, 4, false, false},  // yellow on blue
      {256, 65536, 0x07, 7, 0, false, false},
      {256, 65536, 0x08, 0 + 8, 0, false, false},  // dark grey
      {256, 65536, 0x4C, 1 + 8, 1, false, false},  // light red on red
      {256, 65536, 0x31, 4, 6, false, false},      // blue on cyan
      // 8 colours: the base colour and bold.
      {8, 256, 0x1E, 3, 4, true, false},
      {8, 256, 0x55, 5, 5, false, false},
      {8, 64, 0x1E, 3, 4, true, false},
      {8, 64, 0x08, 0, 0, true, false},  // dark grey on black keeps a pair of its own
      {8, 64, 0x7F, 7, 7, true, false},  // the last combination, given magenta's number
      // 64 pairs for 64 combinations, pair 0 fixed: magenta on magenta is a blank, and
      // light magenta on magenta is drawn bright white.
      {8, 64, 0x55, 7, 5, false, true},
      {8, 64, 0x5D, 7, 5, true, false},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours, " << c.pairs << " pairs, 0x"
                                    << std::hex << int{c.attribute});
    const ColourPlan plan(c.colours, c.pairs);
    const CellLook look = plan.Look(c.attribute);
    const auto& pairs = plan.Pairs();
    // Look gives a pair number, and the number itself is the plan's own choice. The test therefore
    // finds the pair's colours by searching Pairs() for that number.
    const auto pair = std::find_if(pairs.begin(), pairs.end(),
                                   [&](const PairColours& p) { return p.pair == look.pair; });
    // This has to be an ASSERT: the iterator is dereferenced on the next lines, and end() must not
    // be.
    ASSERT_NE(pair, pairs.end()) << "pair " << look.pair << " is not set up";
    EXPECT_EQ(pair->foreground, c.foreground);
    EXPECT_EQ(pair->background, c.background);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.blank, c.blank);
    EXPECT_FALSE(look.reverse);
  }
}

// The tight terminal is {8, 64}: 8 backgrounds times 8 base colours make 64 combinations, but pair
// 0 cannot be changed, which leaves 63 numbers from 1 to 63.
TEST(ColourPlan, PairsFitTheTerminalAndEveryAttributeHasOne) {
  const std::pair<int, int> terminals[] = {{256, 65536}, {16, 256}, {16, 128}, {8, 256}, {8, 64}};
  for (const auto& [colours, pair_count] : terminals) {
    SCOPED_TRACE(testing::Message() << colours << " colours, " << pair_count << " pairs");
    const ColourPlan plan(colours, pair_count);
    std::vector<int> numbers;
    for (const PairColours& p : plan.Pairs()) {
      EXPECT_GE(p.pair, 1) << "pair 0 cannot be changed";
      EXPECT_LT(p.pair, pair_count);
      EXPECT_LT(p.foreground, colours);
      numbers.push_back(p.pair);
    }
    // Sorting brings equal numbers next to each other, which is what adjacent_find needs to see a
    // duplicate.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end())
        << "a pair number is used twice";
    // Seven bits cover sixteen foregrounds on eight backgrounds, 0x00 to 0x7F.
    for (int attribute = 0; attribute < 128; ++attribute) {
      const CellLook look = plan.Look(static_cast<std::uint8_t>(attribute));
      const auto pair = std::find_if(plan.Pairs().begin(), plan.Pairs().end(),
                                     [&](const PairColours& p) { return p.pair == look.pair; });
      ASSERT_NE(pair, plan.Pairs().end()) << "attribute " << attribute;
      // The foreground may be a substitute when pairs run out, but the background has to be right
      // even then: 0x5D gives 0x5D >> 4 = 5, magenta.
      EXPECT_EQ(pair->background, CursesColour(attribute >> 4)) << "attribute " << attribute;
    }
  }
}

// With no pairs to use, the look rests on bold, reverse and blank alone. Black on light grey
// (0x70) is reversed, bright white on black (0x0F) is bold, and black on black (0x00) is drawn as
// a blank so that its text stays invisible.
TEST(ColourPlan, WithoutColoursBackgroundsAreReverseAndBrightIsBold) {
  const ColourPlan plan(0, 0);
  EXPECT_TRUE(plan.Pairs().empty());
  EXPECT_EQ(plan.Look(0x70), (CellLook{0, false, true, false}));
  EXPECT_EQ(plan.Look(0x0F), (CellLook{0, true, false, false}));
  EXPECT_EQ(plan.Look(0x00), (CellLook{0, false, false, true}));
}

// The codes are those of code page 437 and the letters are the names of the VT100 line drawing
// set. Several codes share one letter, since that set has neither double lines nor half blocks:
// 196 and 205 both become 'q'. Codes 0 and 255 have to come out as spaces, not as control or high
// bytes.
TEST(NarrowGlyph, LineAndBlockCharactersUseLineDrawingTheRestAscii) {
  using Kind = NarrowGlyph::Kind;
  const std::pair<std::uint8_t, NarrowGlyph> cases[] = {
      {196, {Kind::kLineDrawing, 'q'}}, {205, {Kind::kLineDrawing, 'q'}},  // ─ ═
      {179, {Kind::kLineDrawing, 'x'}}, {186, {Kind::kLineDrawing, 'x'}},  // │ ║
      {218, {Kind::kLineDrawing, 'l'}}, {201, {Kind::kLineDrawing, 'l'}},  // ┌ ╔
      {191, {Kind::kLineDrawing, 'k'}}, {187, {Kind::kLineDrawing, 'k'}},  // ┐ ╗
      {192, {Kind::kLineDrawing, 'm'}}, {200, {Kind::kLineDrawing, 'm'}},  // └ ╚
      {217, {Kind::kLineDrawing, 'j'}}, {188, {Kind::kLineDrawing, 'j'}},  // ┘ ╝
      {195, {Kind::kLineDrawing, 't'}}, {185, {Kind::kLineDrawing, 'u'}},  // ├ ╣
      {194, {Kind::kLineDrawing, 'w'}}, {202, {Kind::kLineDrawing, 'v'}},  // ┬ ╩
      {197, {Kind::kLineDrawing, 'n'}}, {206, {Kind::kLineDrawing, 'n'}},  // ┼ ╬
      {176, {Kind::kLineDrawing, 'a'}}, {223, {Kind::kLineDrawing, 'a'}},  // ░ ▀
      {219, {Kind::kSolid, ' '}},                                          // █
      {248, {Kind::kLineDrawing, 'f'}},                                    // °
      {'A', {Kind::kAscii, 'A'}},       {'~', {Kind::kAscii, '~'}},
      {174, {Kind::kAscii, '<'}},       {175, {Kind::kAscii, '>'}},  // « »
      {130, {Kind::kAscii, 'e'}},       {154, {Kind::kAscii, 'U'}},  // é Ü
      {0, {Kind::kAscii, ' '}},         {255, {Kind::kAscii, ' '}},
      {24, {Kind::kAscii, '^'}},        {25, {Kind::kAscii, 'v'}},  // ↑ ↓
  };
  for (const auto& [code, glyph] : cases) {
    const NarrowGlyph got = NarrowGlyphFor(code);
    EXPECT_EQ(got.kind, glyph.kind) << "code " << int{code};
    EXPECT_EQ(got.ch, glyph.ch) << "code " << int{code};
  }
}

// Three widths, three forms. The long text has 52 characters and fits in 70 columns; at 30 the
// short one with 23 is used; at 10 even that is cut to its first 10 characters, so the notice
// stays within the row.
TEST(SizeNotice, ShortensToTheWidth) {
  EXPECT_EQ(SizeNotice(70, 20), "gmecm needs a terminal of at least 80x25 (now 70x20)");
  EXPECT_EQ(SizeNotice(30, 10), "needs 80x25 (now 30x10)");
  EXPECT_EQ(SizeNotice(10, 5), "needs 80x2");
}

// ---- The presenter on a real pseudo-terminal, in this process ----------------------

class LocaleScope {
 public:
  // The locale decides whether a Terminal sends UTF-8, so a scope has to be made before the
  // Terminal. It holds for the whole process, threads included.
  explicit LocaleScope(const char* name) { std::setlocale(LC_ALL, name); }
  // Goes back to "C", the locale a C++ program starts in, and not to whatever was set before;
  // nested scopes would not restore the outer one.
  ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
};

// A pseudo-terminal whose slave side the Terminal under test uses, and whose master side
// goes into a terminal emulator.
class PtyTerminal {
 public:
  explicit PtyTerminal(int rows = video::kRows, int columns = video::kColumns)
      : vt_(rows, columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The constructor has no way to hand a failure to the test, and no test on this class can run
    // without both descriptors.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
    // Saved before a Terminal touches the slave, so that InitialSettings() tells what has to be
    // restored.
    tcgetattr(slave_, &initial_);
  }
  // Tests declare the PtyTerminal before the Terminal. Destruction runs in reverse, so the
  // Terminal goes while the slave descriptor is still open.
  ~PtyTerminal() {
    close(master_);
    close(slave_);
  }
  TerminalOptions Options(const char* term) const { return {slave_, slave_, term, true}; }

  // Everything written to the terminal since the last call, fed to the emulator too.
  // A marker written after the output tells where it ends.
  std::string Take() {
    // A device control string ended by ST. It is written through the slave, behind whatever the
    // Terminal has already written, and a pseudo-terminal keeps that order.
    static constexpr std::string_view kMarker = "\x1bP=end-of-output=\x1b\\";
    [[maybe_unused]] const ssize_t w = write(slave_, kMarker.data(), kMarker.size());
    std::string out;
    char buffer[4096];
    // The search covers the whole text collected so far, because the marker may be split between
    // two reads.
    while (out.find(kMarker) == std::string::npos) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 5000) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    out.erase(out.find(kMarker));
    // The marker is cut off before this, so the emulator does not see it and a Present that wrote
    // nothing gives an empty string, which several tests compare with.
    vt_.Feed(out);
    return out;
  }
  // Bytes written to the master side arrive at the slave as if typed at a keyboard.
  void Type(std::string_view bytes) {
    [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
  }
  VtermScreen& Vt() { return vt_; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // Asks the slave anew at each call. As text, two settings can be compared with == and a failure
  // shows what differs.
  std::string Settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return SttyText(now);
  }
  std::string InitialSettings() const { return SttyText(initial_); }

 private:
  int master_ = -1, slave_ = -1;
  termios initial_{};
  VtermScreen vt_;
};

// Gives each row a letter and colours of its own, so that a misplaced row shows: row 3 is 'D' in
// colour 3 on 3, row 10 is 'K' in colour 10 on 2. The last cell of the last row is left as it was.
void FillScreen(video::TextScreen& screen) {
  screen.SetTextColours(7, 0);
  for (int row = 1; row <= video::kRows; ++row) {
    screen.MoveCursor(row, 1);
    screen.SetTextColours(row % 16, row % 8);
    screen.PutText(
        std::string(video::kColumns - (row == video::kRows ? 1 : 0), static_cast<char>('A' + row)),
        false);
  }
}

TEST(TerminalOnPty, SendsOnlyTheCellsThatChanged) {
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  FillScreen(screen);
  terminal.Present();
  const std::string full = pty.Take();
  ASSERT_EQ(pty.Vt().Row(3).substr(0, 4), "DDDD") << pty.Vt().Text();

  screen.Set(10, 40, video::Cell{'#', 0x1E});
  terminal.Present();
  const std::string one = pty.Take();
  // A cursor move, the colours and one character fit well within 64 bytes, while the 80 columns of
  // one row alone would not.
  EXPECT_LT(one.size(), 64u) << "one cell changed, full screen was " << full.size()
                             << " bytes: " << testing::PrintToString(one);
  EXPECT_EQ(pty.Vt().Cell(10, 40).text, "#");
  EXPECT_EQ(pty.Vt().Cell(10, 40).PcAttribute(), 0x1E);
  EXPECT_EQ(pty.Vt().Cell(10, 41).text, "K");

  // Drawing the same again changes the generation but nothing on the terminal.
  screen.Set(10, 40, video::Cell{'#', 0x1E});
  // The cell at 10,40 goes from '#' to 'K' and back to '#' before Present runs. Only a comparison
  // with what the terminal already shows, not a record of what was written, gives no bytes here.
  FillScreen(screen);
  screen.Set(10, 40, video::Cell{'#', 0x1E});
  terminal.Present();
  EXPECT_EQ(pty.Take(), "");
}

// Runs the attributes through curses and back through the emulator: with "xterm-256color" bright
// colours are colour numbers 8 to 15, with "xterm" they are the base colour and bold.
TEST(TerminalOnPty, ColoursArriveAsThePcAttributes) {
  LocaleScope locale("C.UTF-8");
  for (const char* term : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(term);
    PtyTerminal pty;
    video::TextScreen screen;
    os::ManualClock clock;
    Terminal terminal(screen, clock, pty.Options(term));
    for (int attribute = 0; attribute < 128; ++attribute) {
      // The background picks the row and the foreground the column, so 0x1E is at row 2, column
      // 15.
      screen.Set(1 + attribute / 16, 1 + attribute % 16,
                 video::Cell{'A', static_cast<std::uint8_t>(attribute)});
    }
    terminal.Present();
    pty.Take();
    const bool eight_colours = std::string(term) == "xterm";
    for (int attribute = 0; attribute < 128; ++attribute) {
      const auto cell = pty.Vt().Cell(1 + attribute / 16, 1 + attribute % 16);
      // On 8 colours with 64 pairs, magenta on magenta is a blank (it looks the same) and
      // light magenta on magenta is bright white.
      if (eight_colours && attribute == 0x55) {
        EXPECT_EQ(cell.text, " ");
        EXPECT_EQ(cell.PcBackground(), 5);
        continue;
      }
      if (eight_colours && attribute == 0x5D) {
        // The substitute is colour 7 with bold, which the emulator reads back as foreground 15 on
        // background 5, so 0x5F.
        EXPECT_EQ(cell.PcAttribute(), 0x5F);
        continue;
      }
      EXPECT_EQ(cell.PcAttribute(), attribute) << "attribute 0x" << std::hex << attribute;
      // PcAttribute() gives the same number for a bright colour and for base colour plus bold, so
      // bold is checked separately to tell which way was used.
      EXPECT_EQ(cell.bold, eight_colours && (attribute & 8) != 0) << "attribute " << attribute;
    }
  }
}

TEST(TerminalOnPty, LineCharactersWithAndWithoutUtf8) {
  struct Case {
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"C.UTF-8", "┌─┐╔═╗é«» █▄"},
      {"C", "┌─┐┌─┐e<>  ▒"},  // ACS: double lines single; blocks reversed blank or board
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    LocaleScope locale(c.locale);
    PtyTerminal pty;
    video::TextScreen screen;
    os::ManualClock clock;
    Terminal terminal(screen, clock, pty.Options("xterm-256color"));
    // Whether UTF-8 is sent follows from the locale alone here; the terminal type is the same in
    // both cases.
    EXPECT_EQ(terminal.Utf8(), std::string(c.locale) == "C.UTF-8");
    screen.MoveCursor(1, 1);
    // These are code page 437 bytes, as the program draws them. The full block \xDB is the
    // eleventh, which is the column looked at below.
    screen.PutText("\xDA\xC4\xBF\xC9\xCD\xBB\x82\xAE\xAF \xDB\xDC", false);
    terminal.Present();
    pty.Take();
    const std::string expected = c.expected;
    // The length is counted in bytes, and a line character takes three of them in UTF-8. Cutting
    // the row to the size of the expected text compares whole characters as long as the two agree.
    EXPECT_EQ(pty.Vt().Row(1).substr(0, expected.size()), expected);
    if (!terminal.Utf8()) {
      // The row's text has a space both at column 10, a real blank, and at column 11, the block.
      // Only the reverse attribute tells them apart.
      EXPECT_TRUE(pty.Vt().Cell(1, 11).reverse) << "a full block is a reversed blank";
    }
  }
}

TEST(TerminalOnPty, BlinkingCellsBlinkInSoftware) {
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  screen.MoveCursor(2, 5);
  // Adding 16 to the foreground asks for blinking; the colour itself is 14, yellow, on background
  // 1.
  screen.SetTextColours(16 + 14, 1);
  screen.PutText("ON", false);
  // The first number is a step from the phase before, not a time since the start: the cells are
  // looked at after 0, 1 and 2 blink periods. The clock moves only when told to, so the test does
  // not sleep.
  const std::pair<std::int64_t, const char*> phases[] = {
      {0, "ON"}, {Terminal::kBlinkMicros, "  "}, {Terminal::kBlinkMicros, "ON"}};
  for (const auto& [advance, shown] : phases) {
    clock.Advance(advance);
    // Nothing is drawn between the phases. Present has to notice that the time has passed even
    // though the screen is unchanged.
    terminal.Present();
    pty.Take();
    EXPECT_EQ(pty.Vt().Row(2).substr(4, 2), shown) << "after " << clock.MonotonicMicros();
    EXPECT_EQ(pty.Vt().Cell(2, 5).PcBackground(), 1) << "the blank keeps the background";
  }
}

// No cell changes in either step, so this also shows that Present sends a cursor move or a change
// of visibility on its own.
TEST(TerminalOnPty, CursorFollowsTheScreen) {
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  screen.MoveCursor(7, 33, true);
  terminal.Present();
  pty.Take();
  EXPECT_TRUE(pty.Vt().CursorVisible());
  EXPECT_EQ(pty.Vt().CursorRow(), 7);
  EXPECT_EQ(pty.Vt().CursorColumn(), 33);
  screen.SetCursorVisible(false);
  terminal.Present();
  pty.Take();
  EXPECT_FALSE(pty.Vt().CursorVisible());
}

TEST(TerminalOnPty, GraphicsScreenShowsAsBrailleTextAndTheTextScreenComesBack) {
  LocaleScope locale("C.UTF-8");
  const std::string dash = "\u2812";  // the braille dots of a legend line
  // With 30 rows a cell stands for 8 by 16 pixels of the picture; with 25 the picture has to be
  // fitted into fewer rows, which moves the legend line from row 20 to row 15.
  for (const int rows : {25, 30}) {
    PtyTerminal pty(rows, video::kColumns);
    video::TextScreen screen;
    os::ManualClock clock;
    Terminal terminal(screen, clock, pty.Options("xterm-256color"));
    video::GraphicsScreen graphics;
    terminal.ShowGraphics(&graphics);
    FillScreen(screen);
    screen.MoveCursor(4, 9, true);
    terminal.Present();
    pty.Take();

    graphics.SwitchToGraphics(screen);
    graphics.DrawLine(0, 16 * 2 + 279, 639, 16 * 2 + 279, 12);  // field 2's legend line
    graphics.PutText(1, 1, "H=Help", 15, 0);
    graphics.PutText(30, 70, "12:34:56.7", 14, 0);
    terminal.Present();
    pty.Take();
    const int legend_row = rows == 25 ? 15 : 20, last_row = rows == 25 ? 25 : 30;
    EXPECT_EQ(pty.Vt().Row(1).substr(0, 8), "H=Help  ") << pty.Vt().Text();
    EXPECT_EQ(pty.Vt().Cell(1, 1).PcAttribute(), 15);
    for (int column = 1; column <= video::kColumns; ++column) {
      ASSERT_EQ(pty.Vt().Cell(legend_row, column).text, dash) << rows << " rows " << column;
      ASSERT_EQ(pty.Vt().Cell(legend_row, column).PcForeground(), 12);
    }
    EXPECT_EQ(pty.Vt().Row(last_row).substr(69, 10), "12:34:56.7");
    EXPECT_EQ(pty.Vt().Row(3).substr(0, 4), "    ") << "the text screen is gone";
    // The text screen's cursor was made visible at row 4 before the switch and must not show
    // through the picture.
    EXPECT_FALSE(pty.Vt().CursorVisible());

    // One pixel more sends one cell, not the picture.
    graphics.SetPixel(320, 0, 10);
    terminal.Present();
    const std::string one = pty.Take();
    EXPECT_LT(one.size(), 64U) << testing::PrintToString(one);
    EXPECT_EQ(pty.Vt().Cell(1, 41).text, "\u2801");
    EXPECT_EQ(pty.Vt().Cell(1, 41).PcForeground(), 10);
    terminal.Present();
    EXPECT_EQ(pty.Take(), "");

    // The text screen was not drawn on again. What the terminal gets now has to come from the
    // cells and the cursor the TextScreen still holds.
    graphics.SwitchToText(screen);
    terminal.Present();
    pty.Take();
    for (int row = 1; row <= video::kRows; ++row)
      for (int column = 1; column <= video::kColumns; ++column) {
        const video::Cell cell = screen.At(row, column);
        ASSERT_EQ(pty.Vt().Cell(row, column).text, std::string(1, static_cast<char>(cell.ch)))
            << row << "," << column;
        ASSERT_EQ(pty.Vt().Cell(row, column).PcAttribute(), cell.attr) << row << "," << column;
      }
    // On a 30 row terminal the picture reached below the text screen, and those five rows have to
    // be wiped. With 25 rows the loop does not run.
    for (int row = video::kRows + 1; row <= rows; ++row)
      EXPECT_EQ(pty.Vt().Row(row), std::string(video::kColumns, ' ')) << "row " << row;
    EXPECT_TRUE(pty.Vt().CursorVisible());
    EXPECT_EQ(pty.Vt().CursorRow(), 4);
    EXPECT_EQ(pty.Vt().CursorColumn(), 9);
  }
}

// Frame `k`: every cell changes text and colours from the frame before.
void DrawFrame(video::TextScreen& screen, int k) {
  for (int row = 1; row <= video::kRows; ++row) {
    screen.MoveCursor(row, 1);
    // Both colours move on by one from frame to frame, so a cell's attribute changes even where
    // the new digit happens to be the same. Frame 3 has row 7 in colour 10 on 2, with the text
    // "307 307 ".
    screen.SetTextColours((k + row) % 16, (k + row) % 8);
    std::string text;
    while (text.size() < video::kColumns) text += std::to_string(k * 100 + row) + " ";
    // Cuts the repeated number to the width, one less in the last row, as FillScreen does.
    text.resize(
        static_cast<std::size_t>(row == video::kRows ? video::kColumns - 1 : video::kColumns));
    screen.PutText(text, false);
  }
  screen.MoveCursor(1 + k % video::kRows, 1 + k % video::kColumns, true);
}

// Reads the master side on a thread of its own while it runs, from `delay_ms` on; at most
// `chunk` bytes each 10 ms when that is not 0 (a slow link).
class PtyReader {
 public:
  explicit PtyReader(int master, int delay_ms = 0, std::size_t chunk = 0)
      : thread_([this, master, delay_ms, chunk] {
          std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
          char buffer[4096];
          while (!stop_) {
            pollfd fd{master, POLLIN, 0};
            // The short timeout lets the loop look at stop_ again when the terminal has gone
            // quiet; a plain read would block and Stop would hang in join.
            if (poll(&fd, 1, 20) <= 0) continue;
            if (chunk != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The wait before this read and the limit on its size together make the slow link: 128
            // bytes each 10 ms is at most 12.8 kB a second.
            const ssize_t n = read(master, buffer, chunk != 0 ? chunk : sizeof buffer);
            if (n <= 0) break;
            const std::lock_guard lock(mutex_);
            got_.append(buffer, static_cast<std::size_t>(n));
          }
        }) {}
  // Joins the thread even when a failed ASSERT leaves the test early; destroying a std::thread
  // that is still joinable ends the process.
  ~PtyReader() { Stop(); }
  // Stops reading; everything read so far.
  std::string Stop() {
    // The loop ends before its next read, so bytes may still be waiting in the pseudo-terminal.
    // Tests therefore feed what Stop returns and then call Take() for the rest, in that order. A
    // second call finds the thread joined and returns the same text.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string got_;
  // Has to stay the last member. Members are built in the order they are declared, and the thread
  // uses stop_, mutex_ and got_ as soon as it starts.
  std::thread thread_;
};

// Waits (and so flushes and presents) until the terminal has taken everything.
void DrainWhileReading(Terminal& terminal) {
  // At least five rounds are made even if nothing is pending at first, since a round may present a
  // newer screen and so add bytes. With 500 rounds of up to 20 ms, a terminal that takes nothing
  // fails the check below after about ten seconds.
  for (int i = 0; i < 500 && (terminal.PendingBytes() > 0 || i < 5); ++i) {
    terminal.WaitForInput(20, {});
  }
  EXPECT_EQ(terminal.PendingBytes(), 0U);
}

// The emulator shows the screen cell for cell, the cursor where it is.
void ExpectShows(const VtermScreen& vt, const video::TextScreen& screen) {
  for (int row = 1; row <= video::kRows; ++row) {
    for (int column = 1; column <= video::kColumns; ++column) {
      const video::Cell cell = screen.At(row, column);
      ASSERT_EQ(vt.Cell(row, column).text, std::string(1, static_cast<char>(cell.ch)))
          << row << "," << column << "\n"
          << vt.Text();
      ASSERT_EQ(vt.Cell(row, column).PcAttribute(), cell.attr) << row << "," << column;
    }
  }
  EXPECT_EQ(vt.CursorRow(), screen.CurrentRow());
  EXPECT_EQ(vt.CursorColumn(), screen.CurrentColumn());
}

TEST(TerminalOnPty, ATerminalThatDoesNotReadGetsTheLatestScreenWhenItReadsAgain) {
  SKIP_UNDER_QEMU_USER(
      "a write to a full pseudo-terminal the program made non-blocking hangs (not looked into "
      "further)");
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  terminal.Present();
  // Empties the pseudo-terminal and brings the emulator up to date. From here on nobody reads
  // until the PtyReader starts.
  pty.Take();
  // Far more than the pseudo-terminal holds: each Present returns at once.
  for (int k = 1; k <= 200; ++k) {
    DrawFrame(screen, k);
    terminal.Present();
    // Rings at frames 50, 100, 150 and 200, which is where the upper limit of four below comes
    // from.
    if (k % 50 == 0) terminal.Bell();
  }
  EXPECT_GT(terminal.PendingBytes(), 0U) << "the terminal stopped taking bytes";
  // Ten more frames are drawn when the terminal is known to be full. Frame 210 is the one that has
  // to be on the screen in the end.
  for (int k = 201; k <= 210; ++k) {
    DrawFrame(screen, k);
    terminal.Present();
  }

  // It reads again: the wait sends what waited and then the screen as it is now.
  PtyReader reader(pty.Master());
  DrainWhileReading(terminal);
  const std::string got = reader.Stop();
  pty.Vt().Feed(got);
  pty.Take();
  ExpectShows(pty.Vt(), screen);
  const auto bells = std::count(got.begin(), got.end(), '\a');
  // Bells rung while nothing is read may be merged or dropped, so the count is not exact, but at
  // least one has to arrive.
  EXPECT_GE(bells, 1) << "a bell rings once the terminal reads";
  EXPECT_LE(bells, 4);
}

TEST(TerminalOnPty, ASlowTerminalGetsFewerFramesNeverMoreThanOneWaitingAndTheLastOneWhole) {
  SKIP_UNDER_QEMU_USER(
      "a write to a full pseudo-terminal the program made non-blocking hangs (not looked into "
      "further)");
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  DrawFrame(screen, 0);
  terminal.Present();
  // The yardstick for the limits below: the bytes of one complete screen.
  const std::size_t frame = pty.Take().size();  // the whole screen, every cell changed

  PtyReader reader(pty.Master(), 0, 128);  // about 12 kB/s
  constexpr int kFrames = 100;
  std::size_t most_waiting = 0;
  for (int k = 1; k <= kFrames; ++k) {
    DrawFrame(screen, k);
    // This wait also presents, so there is no call of Present here. A frame is drawn about each 5
    // ms, far faster than the slow link carries it.
    terminal.WaitForInput(5, {});
    most_waiting = std::max(most_waiting, terminal.PendingBytes());
  }
  DrainWhileReading(terminal);
  const std::string got = reader.Stop();
  pty.Vt().Feed(got);
  pty.Take();
  ExpectShows(pty.Vt(), screen);
  EXPECT_GT(most_waiting, 0U) << "the terminal kept up: no test";
  // If a frame has 4000 bytes, 6000 may wait. That leaves room for the rest of a started frame,
  // but two whole ones, 8000 bytes, would fail.
  EXPECT_LE(most_waiting, frame + frame / 2) << "never a queue of frames";
  // The limit is the size of 50 frames for 100 drawn: at least about half of them must have been
  // skipped.
  EXPECT_LT(got.size(), frame * kFrames / 2) << "frames in between were dropped";
}

TEST(TerminalOnPty, CloseOnATerminalThatDoesNotReadEndsAndStillLeavesTheScreen) {
  SKIP_UNDER_QEMU_USER(
      "a write to a full pseudo-terminal the program made non-blocking hangs (not looked into "
      "further)");
  LocaleScope locale("C.UTF-8");
  struct Case {
    const char* name;
    int reader_delay_ms;  // -1: never reads
  };
  for (const Case& c : {Case{"reads again while closing", 300}, Case{"never reads", -1}}) {
    SCOPED_TRACE(c.name);
    PtyTerminal pty;
    video::TextScreen screen;
    os::ManualClock clock;
    Terminal terminal(screen, clock, pty.Options("xterm-256color"));
    for (int k = 1; k <= 20; ++k) {
      DrawFrame(screen, k);
      terminal.Present();
    }
    // Without bytes still waiting, Close would have nothing to wait for and both cases would pass
    // without testing it.
    ASSERT_GT(terminal.PendingBytes(), 0U);
    std::optional<PtyReader> reader;
    // The delay runs on the reader's own thread, so reading begins while this thread is already
    // inside Close.
    if (c.reader_delay_ms >= 0) reader.emplace(pty.Master(), c.reader_delay_ms);
    terminal.Close();  // at most Terminal::kLeaveWaitMs when nobody reads
    // The settings are put back in both cases: restoring them does not depend on the terminal
    // taking the last bytes.
    EXPECT_EQ(pty.Settings(), pty.InitialSettings());
    // With no reader the closing sequences may not have gone out, so there is nothing to expect of
    // the emulator.
    if (!reader) continue;
    pty.Vt().Feed(reader->Stop());
    pty.Take();
    EXPECT_FALSE(pty.Vt().AltScreen());
    EXPECT_TRUE(pty.Vt().CursorVisible());
  }
}

TEST(TerminalOnPty, CloseRestoresTheSettingsFound) {
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  // Shows that opening did change the settings; otherwise finding them equal after Close would
  // prove nothing.
  EXPECT_NE(pty.Settings(), pty.InitialSettings()) << "raw mode while open";
  terminal.Close();
  EXPECT_EQ(pty.Settings(), pty.InitialSettings());
  const std::string out = pty.Take();
  EXPECT_NE(out.find("\x1b[?1000l"), std::string::npos) << "mouse reporting off";
  // Take() has to come first, since it feeds the closing sequences to the emulator. The Terminal
  // is destroyed at the end of the test, after having been closed already, and that has to work as
  // well.
  EXPECT_FALSE(pty.Vt().AltScreen());
}

// What ncurses keeps of a screen it could not set up (an unknown terminal type) is its own:
// the leak checker of a sanitizer build does not count it.
#if defined(__SANITIZE_ADDRESS__)
using CursesLeftovers = __lsan::ScopedDisabler;
#else
struct CursesLeftovers {};
#endif

int OpenDescriptors() {
  int count = 0;
  // The iterator has a descriptor of its own open while it counts. It is included at each call, so
  // the difference between two calls is right although the number is one too high.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// A start that fails before the screen is taken leaves nothing open; one that fails after
// it (a window asked for by name where there is no desktop) gives the terminal back first.
// Either way the terminal's settings and its open file's flags are as they were, and the
// process holds the descriptors it held before.
TEST(TerminalOnPty, AStartThatFailsLeavesTheTerminalAndTheDescriptorsAsFound) {
  LocaleScope locale("C.UTF-8");
  struct FailedStart {
    const char* what;
    const char* term;
    bool pipe_input;
    // Asking for the window makes the start fail late, after curses has taken the screen; the
    // other two cases fail before that.
    pictures::GraphicsMode graphics;
    const char* words;
    bool curses_leftovers;  // ncurses keeps what it made of the screen
  };
  const FailedStart cases[] = {
      {"unknown type", "no-such-terminal", false, pictures::GraphicsMode::kText,
       "unknown terminal type \"no-such-terminal\"", true},
      {"input not a terminal", "xterm-256color", true, pictures::GraphicsMode::kText,
       "standard input and output must be a terminal", false},
      {"window without a desktop", "xterm-256color", false, pictures::GraphicsMode::kWindow,
       GMECM_HAS_WINDOW != 0 ? "cannot open a window: " : "built without the window (SDL2)", false},
  };
  // Copied into strings, because the pointer from getenv may no longer be valid once the variable
  // is removed.
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  const std::string wayland =
      std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Done before the first count of descriptors, so that the pipe is in the numbers before and
  // after alike.
  os::InstallSignalHandlers();  // its wake pipe stays for the process
  for (const FailedStart& c : cases) {
    SCOPED_TRACE(c.what);
    PtyTerminal pty;
    int pipe_fds[2] = {-1, -1};
    // Made in each case, even where the input is not replaced, and before the descriptors are
    // counted.
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int flags = fcntl(pty.Slave(), F_GETFL);
    const int descriptors = OpenDescriptors();
    video::TextScreen screen;
    os::ManualClock clock;
    TerminalOptions options = pty.Options(c.term);
    if (c.pipe_input) options.input_fd = pipe_fds[0];
    options.graphics = c.graphics;
    try {
      // Declared before the Terminal, so it outlives it and covers what curses allocates in the
      // constructor. When the constructor throws, it is destroyed before the handler runs, and
      // leak checking is on again for the checks below.
      std::optional<CursesLeftovers> leftovers;
      if (c.curses_leftovers) leftovers.emplace();
      Terminal terminal(screen, clock, options);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "the terminal started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(fcntl(pty.Slave(), F_GETFL), flags);
    EXPECT_EQ(pty.Settings(), pty.InitialSettings());
    // In the window case the terminal was switched to the alternate screen and back, and the
    // emulator has to be fed both before it is asked.
    pty.Take();
    EXPECT_FALSE(pty.Vt().AltScreen());
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

TEST(TerminalOnPty, ControlCRequestsQuitInsteadOfBeingAKey) {
  LocaleScope locale("C.UTF-8");
  PtyTerminal pty;
  video::TextScreen screen;
  os::ManualClock clock;
  Terminal terminal(screen, clock, pty.Options("xterm-256color"));
  // The quit request belongs to the process, so one left by an earlier test would end the wait
  // below at once.
  os::ClearQuitRequest();
  // Typed on the master side; the terminal reads it from the slave.
  struct Typed {
    std::string bytes;
    bool quits;
  };
  // The ordinary key comes first: the request made by Ctrl-C stays set until it is cleared, and a
  // key typed after it would seem to quit too.
  for (const Typed& t : {Typed{"a", false}, Typed{"\x03", true}}) {
    pty.Type(t.bytes);
    std::optional<keys::InputEvent> event;
    // Up to 100 waits of 50 ms give the byte about five seconds to come through. The loop ends
    // with the first event or the request to quit.
    for (int i = 0; i < 100 && !event && !os::QuitRequested(); ++i) {
      terminal.WaitForInput(50, {});
      event = terminal.Poll();
    }
    EXPECT_EQ(os::QuitRequested(), t.quits) << "typed " << int(t.bytes[0]);
    // The byte has to become one or the other: a key event and no request, or a request and no
    // event.
    EXPECT_EQ(event.has_value(), !t.quits) << "typed " << int(t.bytes[0]);
  }
  // The byte was read as input and turned into a request; no signal was recorded on the way.
  EXPECT_EQ(os::PendingSignal(), 0);
  os::ClearQuitRequest();
}

// ---- The real binary ----------------------------------------------------------------

// `options` for the real binary in `dir`, which gets the files of a program set up once.
PtyOptions InSettledDir(const test::TempDir& dir, PtyOptions options = {}) {
  test::StoreSettledFiles(dir.path());
  // The program keeps running in this directory, so the TempDir must outlive the process; the
  // tests declare it first.
  options.working_directory = dir.path().string();
  return options;
}

// Past the splash screen to the main menu, which waits for a key deep in the menu box.
bool ToTheMainMenu(PtyProcess& program, VtermScreen& vt) {
  // Waits for the text before typing, so that the key is meant for the screen it is sent to.
  // Returns false as soon as a text does not come, and the tests then print the emulator's screen.
  if (!test::WaitForRowText(program, vt, 23, "Hit any key")) return false;
  program.Write(" ");
  return test::WaitForText(program, vt, "Make your choice ...");
}

struct ExitCase {
  const char* name;
  int sig;            // sent to the program, or 0
  const char* typed;  // typed at the terminal when no signal is sent
  int exit_signal;    // the signal that ends the program, or 0 for exit status 0
};

TEST(TerminalBinary, LeavesTheTerminalAsItFoundItOnEveryWayOut) {
  // clang-format off
  const ExitCase cases[] = {
      {"9 and a key", 0, "9 ", 0},  // through the exit screen
      {"Ctrl-C typed", 0, "\x03", 0},
      {"SIGINT", SIGINT, "", SIGINT},
      {"SIGTERM", SIGTERM, "", SIGTERM},
      {"SIGHUP", SIGHUP, "", SIGHUP},
      {"SIGQUIT", SIGQUIT, "", SIGQUIT},
      {"SIGSEGV", SIGSEGV, "", SIGSEGV},
      {"SIGABRT", SIGABRT, "", SIGABRT},
      {"SIGBUS", SIGBUS, "", SIGBUS},
      {"SIGFPE", SIGFPE, "", SIGFPE},
  };
  // clang-format on
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    PtyProcess program({GMECM_BINARY, "--sound", "off"}, InSettledDir(dir));
    VtermScreen vt;
    ASSERT_TRUE(ToTheMainMenu(program, vt)) << vt.Text();
    // Checks that the running program did change the settings, so that the comparison after its
    // end means something.
    ASSERT_NE(SttyText(program.SlaveTermios()), SttyText(program.InitialTermios()));
    // Marks where the way out begins: the sequence that turns mouse reporting off has to come
    // after this point.
    const std::size_t mark = program.Output().size();
    if (c.sig != 0) {
      program.Signal(c.sig);
    } else {
      program.Write(c.typed);
    }
    const std::optional<int> status = program.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running";
    if (c.exit_signal == 0) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << test::StatusText(*status);
    } else {
      // The program has to end by the same signal it was sent, after restoring the terminal, so
      // that whoever started it sees the true cause. A normal exit with an error status would not
      // do.
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.exit_signal)
          << test::StatusText(*status);
    }
    EXPECT_EQ(SttyText(program.SlaveTermios()), SttyText(program.InitialTermios()));
    const std::string after = program.Output().substr(mark);
    EXPECT_NE(after.find("\x1b[?1000l"), std::string::npos) << "mouse reporting off";
    // Sync gets the whole output since the start, unlike Feed in the tests above, which is given
    // new bytes only.
    vt.Sync(program.Output());
    EXPECT_FALSE(vt.AltScreen()) << "back on the main screen";
    EXPECT_TRUE(vt.CursorVisible());
  }
}

TEST(TerminalBinary, AClosedTerminalEndsTheProgram) {
  test::TempDir dir;
  PtyProcess program({GMECM_BINARY, "--sound", "off"}, InSettledDir(dir));
  VtermScreen vt;
  ASSERT_TRUE(ToTheMainMenu(program, vt)) << vt.Text();
  // Nothing is typed and no signal is sent by the test itself: the program has to notice by its
  // own means that the terminal is gone.
  program.HangUp();
  const std::optional<int> status = program.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running after its terminal went away";
  // The hang-up signal, or the end of input, whichever the program saw first.
  EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) ||
              (WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
      << test::StatusText(*status);
}

TEST(TerminalBinary, SmallWindowShowsANoticeUntilItFits) {
  test::TempDir dir;
  PtyOptions small;
  small.rows = 20;
  small.columns = 70;
  PtyProcess program({GMECM_BINARY, "--sound", "off"}, InSettledDir(dir, small));
  VtermScreen vt(20, 70);
  EXPECT_TRUE(
      test::WaitForRowText(program, vt, 1, "gmecm needs a terminal of at least 80x25 (now 70x20)"))
      << vt.Text();
  // The emulator has to be resized along with the program's terminal, or the rows drawn for 25 by
  // 80 would be read on a screen of 20 by 70.
  program.Resize(25, 80);
  vt.Resize(25, 80);
  EXPECT_TRUE(test::WaitForRowText(program, vt, 2, "Tarvel Software")) << vt.Text();
  EXPECT_EQ(vt.Row(1).find("needs"), std::string::npos) << vt.Text();
  // One row too few is enough to bring the notice back, although the program has already started
  // on its screens.
  program.Resize(24, 80);
  vt.Resize(24, 80);
  EXPECT_TRUE(test::WaitForRowText(program, vt, 1, "(now 80x24)")) << vt.Text();
  // The keys are typed while the notice covers the screen, and they still have to reach the
  // program behind it.
  program.Write("x9 ");  // past the splash, the main menu and the exit screen
  EXPECT_TRUE(program.WaitExit().has_value());
}

TEST(TerminalBinary, VersionAndHelpNeedNoTerminal) {
  for (const char* option : {"--version", "--help"}) {
    // The program does have a terminal here, so it could have drawn a screen; the checks below
    // show that it printed plain text instead.
    PtyProcess program({GMECM_BINARY, option});
    const std::optional<int> status = program.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_NE(program.Output().find("gmecm"), std::string::npos) << option;
    EXPECT_EQ(program.Output().find("\x1b["), std::string::npos) << "no screen for " << option;
  }
}

}  // namespace
}  // namespace gmecm::terminal
