// The real binary plotting the virtual ECM's live data on real terminals, through the
// presenter each one gets at start: xterm with sixel under an X server of the test's own,
// read back from screenshots (and from xterm's log of what the program wrote); tmux, which
// shows no pictures, read back as the braille text it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/sixel_presenter.hpp"
#include "plotter/plot_view.hpp"
#include "support/child_process.hpp"
#include "support/emulator.hpp"
#include "support/plot_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_session.hpp"
#include "support/vterm_screen.hpp"
#include "support/x_display.hpp"

namespace gmecm::test {
namespace {

constexpr int kFields = kPlotFields;

// xterm's geometry: with its built-in 6 x 13 font the picture above the last row is a
// little larger than 640 x 480, so that every pixel row of the graphics screen shows.
constexpr int kXtermColumns = 107;
constexpr int kXtermRows = 38;
constexpr pictures::CellSize kXtermCell{6, 13};

// The real binary in xterm -ti vt340 on the test's X server, in `dir`; keys typed through
// the X server (xdotool), the text it wrote read back from xterm's log.
class XtermSession : public LoggedTerminal {
 public:
  XtermSession(const XDisplay& x, const TempDir& dir, const std::string& port)
      : LoggedTerminal(x.Name(), dir / "xterm.log", kXtermRows, kXtermColumns),
        xterm_(
            {"xterm", "-ti", "vt340", "-geometry",
             std::to_string(kXtermColumns) + "x" + std::to_string(kXtermRows) + "+0+0", "-l", "-lf",
             (dir / "xterm.log").string(), "-e", GMECM_BINARY, "--sound", "off", "--com1", port},
            {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=", "LANG=C.UTF-8", "LC_ALL="}, dir.path()) {}

 private:
  Child xterm_;
};

// How many whole sixel pictures (at the top left) the program wrote.
int WholePictures(const std::string& log) {
  int count = 0;
  for (std::size_t at = 0; (at = log.find("\x1b[H\x1bP", at)) != std::string::npos; ++at) ++count;
  return count;
}

// The picture that the sixel bytes the program wrote leave on a terminal of `cell` cells:
// the last whole picture (at the top left) with the blocks sent after it drawn over it at
// their cells. `blocks` tells how many there were.
RgbPicture PictureFromLog(const std::string& log, pictures::CellSize cell, int& blocks) {
  blocks = 0;
  const std::size_t whole = log.rfind("\x1b[H\x1bP");
  if (whole == std::string::npos) return {};
  RgbPicture picture;
  for (std::size_t at = whole; (at = log.find("\x1bP", at)) != std::string::npos;) {
    const std::size_t end = log.find("\x1b\\", at);
    if (end == std::string::npos) break;  // not all written yet
    const std::size_t place = log.rfind("\x1b[", at);
    int row = 1, column = 1;
    if (place != at - 3) std::sscanf(log.c_str() + place + 2, "%d;%d", &row, &column);
    std::string error;
    RgbPicture piece = NearestPcColours(DecodeSixel(log.substr(at, end + 2 - at), error));
    EXPECT_EQ(error, "");
    int width = 0, height = 0;
    std::sscanf(log.c_str() + log.find('"', at), "\"1;1;%d;%d", &width, &height);
    piece.height = std::min(piece.height, height);  // the last band's rows below it
    piece.pixels.resize(static_cast<std::size_t>(piece.width * piece.height));
    if (picture.width == 0) {
      picture = piece;
    } else {
      Paste(picture, piece, (column - 1) * cell.width, (row - 1) * cell.height);
      ++blocks;
    }
    at = end;
  }
  return picture;
}

RgbPicture Screenshot(const XDisplay& x) {
  std::string error;
  RgbPicture screen = NearestPcColours(x.Screenshot(error));
  EXPECT_EQ(error, "");
  return screen;
}

TEST(PlotOnRealTerminals, XtermShowsTheLiveCurvesInTheirColoursAndEscBringsThePageBack) {
  NEED_EMULATOR();
  if (!ProgramThere("xterm")) GTEST_SKIP() << "xterm is not installed (Debian package xterm)";
  if (!ProgramThere("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
  XDisplay x;
  NEED_X_DISPLAY(x);
  TempDir dir;
  PreparePlotDirectory(dir);
  Emulator ecm({"--ecm", "730", "--drive"});
  ASSERT_FALSE(ecm.path().empty());
  XtermSession s(x, dir, ecm.path());
  ASSERT_TRUE(s.WaitFor("Ver 8.52")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key space", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key 4", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key 1", "RPM   Minimum/Maximum", 15'000)) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Data @")) << s.Vt().Text();

  // xterm's window at the screen's top left, the picture at its text area's: inside the
  // window's border of 1 pixel and the text area's of 2.
  ShownPicture shown;
  shown.size = pictures::SixelPictureSize({kXtermRows, kXtermColumns}, kXtermCell);
  ASSERT_GE(shown.size.width, video::kGraphicsWidth);
  ASSERT_GE(shown.size.height, video::kGraphicsHeight);
  shown.left = shown.top = 3;
  const RgbPicture page = Screenshot(x);

  ASSERT_TRUE(s.Press("type P", "Filename for Plot Layout (c/r default='DEFAULT.PLT', F=filelist)"))
      << s.Vt().Text();
  ASSERT_TRUE(s.Press("key Return", "CSV Filename (default=Live Data, F=filelist)"))
      << s.Vt().Text();
  s.Keys("key Return");
  s.Keys("type L");  // a log to plot from its file below

  // The live curves come with the redraws, one every 3 s: field k in colour k of the PC
  // palette over the curve area's black, its legend line across row 279 + 16 k.
  const auto curve_pixels = [&](const RgbPicture& screen, int k) {
    return CountColour(screen, shown, 0, plotter::kCurveTop, 620, plotter::kCurveBottom + 1,
                       video::kPcPalette[static_cast<std::size_t>(k)]);
  };
  RgbPicture plot;
  for (int look = 0; look < 120; ++look) {
    plot = Screenshot(x);
    bool all = true;
    for (int k = 1; k <= kFields; ++k) all = all && curve_pixels(plot, k) >= 20;
    if (all) break;
    usleep(250'000);
  }
  for (int k = 1; k <= kFields; ++k) {
    const video::Rgb colour = video::kPcPalette[static_cast<std::size_t>(k)];
    EXPECT_GE(curve_pixels(plot, k), 20) << "field " << k << "'s curve";
    // The line's part between the label and the Min column's number.
    const int legend = plotter::kLegendTop + 16 * k;
    EXPECT_EQ(CountColour(plot, shown, 200, legend, 320, legend + 1, colour),
              shown.X(320) - shown.X(200))
        << "field " << k << "'s legend line";
    EXPECT_EQ(CountColour(plot, shown, 200, legend - 8, 320, legend - 7, colour), 0)
        << "between the legend lines of field " << k;
  }
  const int curve_area = (shown.X(620) - shown.X(0)) * (shown.Y(271) - shown.Y(0));
  EXPECT_GT(CountColour(plot, shown, 0, 0, 620, plotter::kCurveBottom + 1, video::kPcPalette[0]),
            curve_area * 8 / 10)
      << "the curve area is mostly black";
  EXPECT_LT(SameShare(page, plot, shown), 0.5) << "the picture covers the page";

  // Esc: the summary page again, drawn over the picture.
  s.Keys("type L");  // the log is closed
  ASSERT_TRUE(s.Press("key Escape", "Page 4/5")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("RPM   Minimum/Maximum")) << s.Vt().Text();
  double same = 0;
  for (int look = 0; look < 40 && same < 0.9; ++look) {
    usleep(250'000);
    same = SameShare(page, Screenshot(x), shown);
  }
  EXPECT_GE(same, 0.9) << "the text page where the picture was";

  // The log in file mode: moving the marker changes its lines, the numbers at it and its
  // time, which go as blocks of the cells that changed. Drawn over the picture by xterm
  // they give the same screen as the program's bytes read back here.
  std::string log_name;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".csv") log_name = entry.path().filename().string();
  ASSERT_NE(log_name, "") << "the live plot's log";
  ASSERT_TRUE(s.Press("type P", "Filename for Plot Layout (c/r default='DEFAULT.PLT', F=filelist)"))
      << s.Vt().Text();
  ASSERT_TRUE(s.Press("key Return", "CSV Filename (default=Live Data, F=filelist)"))
      << s.Vt().Text();
  s.Keys("type " + log_name);
  s.Keys("key Return");
  const int whole_pictures = WholePictures(s.QuietLog());
  for (const char* key : {"w", "w", "s", "q"}) {
    s.Keys(std::string("type ") + key);
    s.QuietLog();
  }
  const std::string log = s.QuietLog();
  int blocks = 0;
  const RgbPicture sent = PictureFromLog(log, kXtermCell, blocks);
  EXPECT_GE(blocks, 4) << "a block or more for each key";
  EXPECT_EQ(WholePictures(log), whole_pictures) << "no key sent the whole picture";
  const RgbPicture screen = Screenshot(x);
  ASSERT_EQ(sent.width, shown.size.width);
  ASSERT_EQ(sent.height, shown.size.height);
  int different = 0;
  for (int y = 0; y < sent.height; ++y)
    for (int x0 = 0; x0 < sent.width; ++x0)
      different += screen.At(shown.left + x0, shown.top + y) == sent.At(x0, y) ? 0 : 1;
  EXPECT_EQ(different, 0) << "after " << blocks << " blocks";
  ASSERT_TRUE(s.Press("key Escape", "Page 4/5")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key Escape", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key 9", "Thanks for using the program.")) << s.Vt().Text();
  s.Keys("key space");
}

// The braille cells (U+2800-U+28FF, E2 A0 80 - E2 A3 BF in UTF-8) in a row.
int BrailleCells(const std::string& row) {
  int cells = 0;
  for (std::size_t i = 0; i + 2 < row.size(); ++i)
    if (static_cast<unsigned char>(row[i]) == 0xE2 &&
        (static_cast<unsigned char>(row[i + 1]) & 0xFC) == 0xA0)
      ++cells;
  return cells;
}

TEST(PlotOnRealTerminals, TmuxShowsTheLiveCurvesAsBrailleAndEscBringsThePageBack) {
  NEED_EMULATOR();
  if (!ProgramThere("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  TempDir dir;
  PreparePlotDirectory(dir);
  Emulator ecm({"--ecm", "730", "--drive"});
  ASSERT_FALSE(ecm.path().empty());
  TmuxSession s(dir, "plot",
                std::string(GMECM_BINARY) + " --sound off --graphics auto --com1 " + ecm.path());
  ASSERT_TRUE(s.Started());
  std::vector<std::string> rows = s.WaitFor("Ver 8.52");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Ver 8.52")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("' '")) << "' '";
  rows = s.WaitFor("Make your choice ...");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Make your choice ...")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("4")) << "4";
  rows = s.WaitFor("Keep pressing 1 until the program beeps");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Keep pressing 1")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("1")) << "1";
  rows = s.WaitFor("Data @", 15'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "RPM   Minimum/Maximum")) << TmuxSession::Text(rows);

  ASSERT_TRUE(s.Keys("P")) << "P";
  rows = s.WaitFor("Filename for Plot Layout (c/r default='DEFAULT.PLT', F=filelist)");
  ASSERT_TRUE(TmuxSession::Shows(rows, "DEFAULT.PLT")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("Enter")) << "Enter";
  rows = s.WaitFor("CSV Filename (default=Live Data, F=filelist)");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Live Data")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("Enter")) << "Enter";

  // The curve area in rows 1-12 of the 25 as braille, the overlay's rows as text.
  const auto curves_drawn = [](const std::vector<std::string>& pane) {
    if (pane.size() < 25) return false;
    int cells = 0;
    for (int row = 0; row < 12; ++row) cells += BrailleCells(pane[static_cast<std::size_t>(row)]);
    return cells >= 10 && TmuxSession::Shows(pane, "Value");
  };
  rows = s.WaitUntil(curves_drawn, 15'000);
  ASSERT_TRUE(curves_drawn(rows)) << TmuxSession::Text(rows);
  EXPECT_TRUE(rows[0].starts_with("H=Help")) << rows[0];
  EXPECT_TRUE(TmuxSession::Shows(rows, "Min")) << TmuxSession::Text(rows);
  EXPECT_TRUE(TmuxSession::Shows(rows, "Max")) << TmuxSession::Text(rows);
  // Overlay row 18 + k, field k's, on row 13 + k: its label, its legend line in dots.
  const char* const labels[kFields] = {"Engine run time", "Vehicle speed", "Throttle"};
  for (int k = 1; k <= kFields; ++k) {
    const std::string& row = rows[static_cast<std::size_t>(12 + k)];
    EXPECT_TRUE(row.starts_with(labels[k - 1])) << row;
    EXPECT_GE(BrailleCells(row), 20) << row;
  }
  for (std::size_t row = 13 + kFields; row < rows.size(); ++row)
    EXPECT_EQ(BrailleCells(rows[row]), 0) << "row " << row + 1 << ": " << rows[row];

  ASSERT_TRUE(s.Keys("Escape")) << "Escape";
  rows = s.WaitFor("Page 4/5");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Page 4/5")) << TmuxSession::Text(rows);
  // (the title row comes first: the page's rows may still be on their way)
  rows = s.WaitFor("RPM   Minimum/Maximum");
  ASSERT_TRUE(TmuxSession::Shows(rows, "RPM   Minimum/Maximum")) << TmuxSession::Text(rows);
  for (const std::string& row : rows) EXPECT_EQ(BrailleCells(row), 0) << row;
  ASSERT_TRUE(s.Keys("Escape")) << "Escape";
  rows = s.WaitFor("Make your choice ...");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Make your choice ...")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("9")) << "9";
  rows = s.WaitFor("Thanks for using the program.");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Thanks for using")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("' '")) << "' '";
}

}  // namespace
}  // namespace gmecm::test
