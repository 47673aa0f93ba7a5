// The real binary plotting the virtual ECM's live data in kitty, under an X server of the
// test's own with software OpenGL: the program's question at start finds the kitty graphics
// protocol by itself, and screenshots of kitty's window are read back against the
// program's own graphics screen, which G writes as a PNG file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pictures/picture_presenter.hpp"
#include "plotter/plot_view.hpp"
#include "support/child_process.hpp"
#include "support/emulator.hpp"
#include "support/plot_terminal.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "support/x_display.hpp"
#include "video/font_8x16.hpp"

namespace gmecm::test {
namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// The real binary in kitty (no configuration of the user's, a window of 800 x 600) on the
// test's X server, in `dir`; the text it wrote read back from kitty's dump of the bytes,
// what kitty itself says kept in kitty.out.
class KittySession : public LoggedTerminal {
 public:
  KittySession(const XDisplay& x, const TempDir& dir, const std::string& port)
      : LoggedTerminal(x.Name(), dir / "kitty.bytes", 60, 160),
        output_(dir / "kitty.out"),
        kitty_({"kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o",
                "initial_window_width=" + std::to_string(kWindowWidth), "-o",
                "initial_window_height=" + std::to_string(kWindowHeight), "--dump-bytes",
                (dir / "kitty.bytes").string(), GMECM_BINARY, "--sound", "off", "--graphics",
                "auto", "--com1", port},
               {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                "LANG=C.UTF-8", "LC_ALL=", "KITTY_CONFIG_DIRECTORY=" + (dir / "kitty").string(),
                "XDG_CACHE_HOME=" + (dir / "cache").string()},
               dir.path(), output_) {}

  // kitty's window once it is mapped; 0 when it did not come (kitty cannot start).
  unsigned long WaitForWindow(const XDisplay& x) {
    for (int look = 0; look < 200 && !kitty_.Ended(); ++look) {
      std::string error;
      for (const XDisplay::TopWindow& window : x.MappedWindows(error))
        if (window.class_name == "kitty") return window.id;
      usleep(100'000);
    }
    return 0;
  }
  // The end of what kitty wrote, for the reason it did not start.
  std::string Said() const {
    const std::string text = std::filesystem::exists(output_) ? ReadText(output_) : "";
    return text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
  }

 private:
  std::filesystem::path output_;
  Child kitty_;
};

RgbPicture WindowShot(const XDisplay& x, unsigned long window) {
  std::string error;
  RgbPicture shot = NearestPcColours(x.WindowScreenshot(window, error));
  EXPECT_EQ(error, "");
  return shot;
}

// The graphics screen's pixels under a screen pixel of the picture: the first and the last
// of those its span covers along one axis. Whichever the terminal samples (the nearest, the
// first, the middle), it shows the colour of one of them.
std::pair<int, int> Under(int offset, int shown, int source) {
  const int first = offset * source / shown;
  const int last = std::max(first, ((offset + 1) * source - 1) / shown);
  return {first, std::min(last, source - 1)};
}

// True when the screen pixel (sx, sy), inside the picture, has the colour of one of the
// pixels of `source(x, y)` under it.
template <typename Source>
bool Agrees(const RgbPicture& screen, const ShownPicture& shown, const Source& source, int sx,
            int sy) {
  const auto [x0, x1] = Under(sx - shown.left, shown.size.width, video::kGraphicsWidth);
  const auto [y0, y1] = Under(sy - shown.top, shown.size.height, video::kGraphicsHeight);
  const video::Rgb colour = screen.At(sx, sy);
  return source(x0, y0) == colour || source(x1, y0) == colour || source(x0, y1) == colour ||
         source(x1, y1) == colour;
}

// The screen pixels showing the graphics screen's rectangle [x0, x1) x [y0, y1) that do not
// agree with `source`, every `step`-th pixel looked at; `skip(x, y)` leaves pixels out.
// Counting stops once more than `limit` are found.
template <typename Source, typename Skip>
int Disagreeing(const RgbPicture& screen, const ShownPicture& shown, const Source& source,
                const Skip& skip, int x0, int y0, int x1, int y1, int step = 1,
                int limit = 1 << 30) {
  int count = 0;
  for (int sy = shown.Y(y0); sy < shown.Y(y1); sy += step) {
    for (int sx = shown.X(x0); sx < shown.X(x1); sx += step) {
      if (sx >= screen.width || sy >= screen.height) return 1 << 30;
      const int x = Under(sx - shown.left, shown.size.width, video::kGraphicsWidth).first;
      const int y = Under(sy - shown.top, shown.size.height, video::kGraphicsHeight).first;
      if (!skip(x, y) && !Agrees(screen, shown, source, sx, sy) && ++count > limit) return count;
    }
  }
  return count;
}

// The overlay cell (rows and columns from 1) that holds the pixel.
constexpr int RowOf(int y) {
  return y / video::kGlyphHeight + 1;
}
constexpr int ColumnOf(int x) {
  return x / video::kGlyphWidth + 1;
}

// The parts of the plot that change from pass to pass without a redraw: the Min, Max and
// Value columns of the fields' rows, and row 30's times; and the note G puts on row 18.
bool InNumbers(int x, int y) {
  const int row = RowOf(y), column = ColumnOf(x);
  return (row >= 19 && row < 19 + kPlotFields && column >= 41) || row == 30;
}
bool InNote(int x, int y) {
  return RowOf(y) == 18 && ColumnOf(x) <= 50;
}

// Where the picture is in kitty's window: the graphics screen made as large as fits the
// character cells, at the top left cell, which kitty puts at the window's top left or in
// its middle. The cell size is kitty's, which the program asked; the test tries every size
// a terminal may have and takes the one under which the screenshot shows the picture.
std::optional<ShownPicture> FindPlacement(const RgbPicture& screen, const RgbPicture& picture) {
  const auto source = [&](int x, int y) { return picture.At(x, y); };
  const auto nowhere = [](int, int) { return false; };
  std::set<std::tuple<int, int, int, int>> tried;
  std::optional<ShownPicture> best;
  int best_count = 1 << 30;
  for (int cell_width = 4; cell_width <= 24; ++cell_width) {
    for (int cell_height = 8; cell_height <= 48; ++cell_height) {
      const pictures::CellArea area{screen.height / cell_height, screen.width / cell_width};
      const pictures::PictureSize fit = pictures::FitPicture(area, cell_width, cell_height);
      const pictures::PictureSize in_cells{fit.width / cell_width * cell_width,
                                           fit.height / cell_height * cell_height};
      for (const pictures::PictureSize size : {fit, in_cells}) {
        for (const bool middle : {false, true}) {
          ShownPicture shown;
          shown.size = size;
          shown.left = middle ? (screen.width - area.columns * cell_width) / 2 : 0;
          shown.top = middle ? (screen.height - area.rows * cell_height) / 2 : 0;
          if (size.width < 1 || size.height < 1 || shown.left + size.width > screen.width ||
              shown.top + size.height > screen.height ||
              !tried.emplace(shown.left, shown.top, size.width, size.height).second)
            continue;
          const int count = Disagreeing(screen, shown, source, nowhere, 0, 0, video::kGraphicsWidth,
                                        video::kGraphicsHeight, 11, best_count);
          if (count < best_count) {
            best_count = count;
            best = shown;
          }
        }
      }
    }
  }
  return best;
}

// The graphics screen with the character `code` of the font written at the overlay cell
// in white on black, as the plot writes its numbers; `picture` elsewhere.
struct WithCharacter {
  const RgbPicture& picture;
  int row, column;
  std::uint8_t code;
  video::Rgb operator()(int x, int y) const {
    if (RowOf(y) != row || ColumnOf(x) != column) return picture.At(x, y);
    const unsigned bits = video::kFont8x16[code][static_cast<std::size_t>(y % video::kGlyphHeight)];
    const bool on = ((bits << (x % video::kGlyphWidth)) & 0x80U) != 0;
    return video::kPcPalette[on ? std::size_t{plotter::kTextColour} : 0];
  }
};

// The character of the font that `picture` has at an overlay cell in white on black; '\0'
// when it has none there.
char PictureCharacter(const RgbPicture& picture, int row, int column) {
  const int x0 = (column - 1) * video::kGlyphWidth, y0 = (row - 1) * video::kGlyphHeight;
  for (int code = 32; code < 127; ++code) {
    const WithCharacter with{picture, row, column, static_cast<std::uint8_t>(code)};
    bool same = true;
    for (int y = y0; y < y0 + video::kGlyphHeight && same; ++y)
      for (int x = x0; x < x0 + video::kGlyphWidth && same; ++x)
        same = with(x, y) == picture.At(x, y);
    if (same) return static_cast<char>(code);
  }
  return '\0';
}

// What the screen shows in one overlay cell: the character of the font it shows in white
// on black, or '\0' for the cell of `picture` as it is when that holds no character (a
// legend line); nothing when it shows neither.
std::optional<char> CellText(const RgbPicture& screen, const ShownPicture& shown,
                             const RgbPicture& picture, int row, int column) {
  const int x0 = (column - 1) * video::kGlyphWidth, y0 = (row - 1) * video::kGlyphHeight;
  const int x1 = x0 + video::kGlyphWidth, y1 = y0 + video::kGlyphHeight;
  const auto nowhere = [](int, int) { return false; };
  const auto as_it_was = [&](int x, int y) { return picture.At(x, y); };
  if (Disagreeing(screen, shown, as_it_was, nowhere, x0, y0, x1, y1, 1, 0) == 0)
    return PictureCharacter(picture, row, column);
  // Of the characters that agree, the one most pixels show exactly (sampled in the middle).
  std::optional<char> found;
  int found_exact = -1;
  for (int code = 32; code < 127; ++code) {
    const WithCharacter with{picture, row, column, static_cast<std::uint8_t>(code)};
    if (Disagreeing(screen, shown, with, nowhere, x0, y0, x1, y1, 1, 0) != 0) continue;
    int exact = 0;
    for (int sy = shown.Y(y0); sy < shown.Y(y1); ++sy)
      for (int sx = shown.X(x0); sx < shown.X(x1); ++sx) {
        const int x = ((sx - shown.left) * 2 + 1) * video::kGraphicsWidth / (2 * shown.size.width);
        const int y = ((sy - shown.top) * 2 + 1) * video::kGraphicsHeight / (2 * shown.size.height);
        exact += with(x, y) == screen.At(sx, sy) ? 1 : 0;
      }
    if (exact > found_exact) {
      found = static_cast<char>(code);
      found_exact = exact;
    }
  }
  return found;
}

// The text of an overlay row's columns [first, last] as the screen shows it: '~' for a
// cell that shows the picture and no character; empty when a cell shows neither.
std::string RowText(const RgbPicture& screen, const ShownPicture& shown, const RgbPicture& picture,
                    int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    const std::optional<char> c = CellText(screen, shown, picture, row, column);
    if (!c) return {};
    text += *c == '\0' ? '~' : *c;
  }
  return text;
}

// The newest of the PNG files G wrote in `dir` once there are `count` of them; empty when
// they did not come.
std::filesystem::path WaitForPictureFile(const TempDir& dir, std::size_t count) {
  for (int look = 0; look < 100; ++look) {
    std::vector<std::filesystem::path> pictures;
    for (const std::string& name : dir.Entries())
      if (name.ends_with(".png")) pictures.push_back(dir / name);
    if (pictures.size() >= count) {
      std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
      });
      return pictures.back();
    }
    usleep(100'000);
  }
  return {};
}

// How many pixels of the graphics screen's rectangle [x0, x1) x [y0, y1) have the colour.
int SourceColourCount(const RgbPicture& picture, int x0, int y0, int x1, int y1,
                      video::Rgb colour) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += picture.At(x, y) == colour ? 1 : 0;
  return count;
}

TEST(PlotOnRealTerminals, KittyShowsTheLiveCurvesAndTheirNumbersAndEscBringsThePageBack) {
  NEED_EMULATOR();
  if (!ProgramThere("kitty")) GTEST_SKIP() << "kitty is not installed (Debian package kitty)";
  if (!ProgramThere("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
  XDisplay x;
  NEED_X_DISPLAY(x);
  TempDir dir;
  PreparePlotDirectory(dir);
  Emulator ecm({"--ecm", "730", "--drive"});
  ASSERT_FALSE(ecm.path().empty());
  KittySession s(x, dir, ecm.path());
  const unsigned long window = s.WaitForWindow(x);
  if (window == 0) GTEST_SKIP() << "kitty did not open its window (OpenGL?): " << s.Said();
  ASSERT_TRUE(s.WaitFor("Ver 8.52")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key space", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key 4", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key 1", "RPM   Minimum/Maximum", 15'000)) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Data @")) << s.Vt().Text();
  const RgbPicture page = WindowShot(x, window);
  ASSERT_EQ(page.width, kWindowWidth);
  ASSERT_EQ(page.height, kWindowHeight);

  ASSERT_TRUE(s.Press("type P", "Filename for Plot Layout (c/r default='DEFAULT.PLT', F=filelist)"))
      << s.Vt().Text();
  ASSERT_TRUE(s.Press("key Return", "CSV Filename (default=Live Data, F=filelist)"))
      << s.Vt().Text();
  s.Keys("key Return");

  // G writes the graphics screen as the program has it. Once the live curves are on it
  // (they come with the redraws, one every 3 s), the window shows that picture pixel for
  // pixel, but for the numbers, which may have moved on by a pass, and the note G writes;
  // a redraw between G and the screenshot moves the curves: then G again.
  const auto curves_in = [](const RgbPicture& picture) {
    bool all = true;
    for (int k = 1; k <= kPlotFields; ++k)
      all = all && SourceColourCount(picture, 0, plotter::kCurveTop, 620, plotter::kCurveBottom + 1,
                                     video::kPcPalette[static_cast<std::size_t>(k)]) >= 20;
    return all;
  };
  const auto numbers_or_note = [](int px, int py) { return InNumbers(px, py) || InNote(px, py); };
  std::optional<ShownPicture> shown, tried;
  RgbPicture picture, plot;
  int disagreeing = -1;
  for (std::size_t take = 1; take <= 20 && !shown; ++take) {
    s.Keys("type G");
    const std::filesystem::path file = WaitForPictureFile(dir, take);
    ASSERT_FALSE(file.empty()) << "G wrote no picture " << take;
    std::string error;
    picture = DecodePng(ReadBytes(file), error);
    ASSERT_EQ(error, "") << file;
    ASSERT_EQ(picture.width, video::kGraphicsWidth);
    ASSERT_EQ(picture.height, video::kGraphicsHeight);
    usleep(150'000);
    plot = WindowShot(x, window);
    if (!curves_in(picture)) continue;
    // (the place found on a screenshot that shows the picture; a stale one finds none)
    if (!tried || disagreeing != 0) tried = FindPlacement(plot, picture);
    const auto source = [&](int px, int py) { return picture.At(px, py); };
    disagreeing = Disagreeing(plot, *tried, source, numbers_or_note, 0, 0, video::kGraphicsWidth,
                              video::kGraphicsHeight);
    if (disagreeing == 0) shown = tried;
  }
  // The program chose kitty's pictures: no window of its own beside kitty's.
  {
    std::string error;
    for (const XDisplay::TopWindow& top : x.MappedWindows(error))
      EXPECT_EQ(top.class_name, "kitty") << "a window beside kitty's";
    EXPECT_EQ(error, "");
  }
  ASSERT_TRUE(tried.has_value()) << "the live curves never came";
  ASSERT_TRUE(shown.has_value()) << disagreeing
                                 << " screen pixels are not the program's picture, at best at "
                                 << tried->size.width << " x " << tried->size.height << " from "
                                 << tried->left << ", " << tried->top;
  for (int k = 1; k <= kPlotFields; ++k) {
    const video::Rgb colour = video::kPcPalette[static_cast<std::size_t>(k)];
    EXPECT_GE(
        CountColour(plot, *shown, 0, plotter::kCurveTop, 620, plotter::kCurveBottom + 1, colour),
        20)
        << "field " << k << "'s curve";
    // Its legend line's part between the label and the Min column's number: every screen
    // column there has the colour on one of the rows that may show the line's pixel row.
    const int legend = plotter::kLegendTop + 16 * k;
    int columns = 0;
    for (int sx = shown->X(200); sx < shown->X(320); ++sx) {
      bool lit = false;
      for (int sy = shown->Y(legend) - 1; sy < shown->Y(legend + 1); ++sy)
        lit = lit || plot.At(sx, sy) == colour;
      columns += lit ? 1 : 0;
    }
    EXPECT_EQ(columns, shown->X(320) - shown->X(200)) << "field " << k << "'s legend line";
    EXPECT_EQ(CountColour(plot, *shown, 200, legend - 8, 320, legend - 7, colour), 0)
        << "between the legend lines of field " << k;
  }
  EXPECT_LT(SameShare(page, plot, *shown), 0.5) << "the picture covers the page";

  // Pass after pass the numbers move on: every cell of theirs shows a character of the
  // font as the program writes it, or the picture as it was at G; the rest stays G's but
  // for the curves, which a redraw moves.
  const auto curves_or_numbers = [](int px, int py) {
    return py <= plotter::kCurveBottom || InNumbers(px, py) || InNote(px, py);
  };
  std::vector<std::string> times, values;
  for (int pass = 0; pass < 3; ++pass) {
    RgbPicture later = WindowShot(x, window);
    if (pass > 0) {
      // The next pass: a shot whose newest point's time on row 30 has moved on.
      test::WaitUntil(
          [&] {
            later = WindowShot(x, window);
            const std::string row30 = RowText(later, *shown, picture, 30, 1, 80);
            return row30.size() == 80 && row30.substr(69) != times.back();
          },
          10'000, 100);
    }
    const auto source = [&](int px, int py) { return picture.At(px, py); };
    EXPECT_EQ(Disagreeing(later, *shown, source, curves_or_numbers, 0, 0, video::kGraphicsWidth,
                          video::kGraphicsHeight),
              0)
        << "pass " << pass << ": the labels and legend lines";
    for (int k = 1; k <= kPlotFields; ++k)
      EXPECT_GE(CountColour(later, *shown, 0, plotter::kCurveTop, 620, plotter::kCurveBottom + 1,
                            video::kPcPalette[static_cast<std::size_t>(k)]),
                20)
          << "pass " << pass << ": field " << k << "'s curve";
    std::string value_column;
    for (int k = 1; k <= kPlotFields; ++k) {
      const std::string text = RowText(later, *shown, picture, 18 + k, 41, 80);
      EXPECT_NE(text, "") << "pass " << pass << ": field " << k << "'s numbers";
      value_column += text.substr(std::min<std::size_t>(text.size(), 30)) + "|";
    }
    values.push_back(value_column);
    const std::string row30 = RowText(later, *shown, picture, 30, 1, 80);
    ASSERT_EQ(row30.size(), 80U) << "pass " << pass << ": row 30";
    EXPECT_NE(row30.find("Log:OFF"), std::string::npos) << row30;
    int hours = -1, minutes = -1;
    float seconds = -1;
    EXPECT_EQ(std::sscanf(row30.c_str() + 69, "%d:%d:%f", &hours, &minutes, &seconds), 3) << row30;
    times.push_back(row30.substr(69));
  }
  for (std::size_t pass = 1; pass < times.size(); ++pass)
    EXPECT_NE(times[pass], times[pass - 1]) << "the newest point's time on row 30";
  EXPECT_NE(values.front(), values.back()) << "the Value column";

  // Esc: the summary page again, the picture gone from where it was.
  ASSERT_TRUE(s.Press("key Escape", "Page 4/5")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("RPM   Minimum/Maximum")) << s.Vt().Text();
  double same = 0;
  for (int look = 0; look < 40 && same < 0.9; ++look) {
    usleep(250'000);
    same = SameShare(page, WindowShot(x, window), *shown);
  }
  EXPECT_GE(same, 0.9) << "the text page where the picture was";
  ASSERT_TRUE(s.Press("key Escape", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("key 9", "Thanks for using the program.")) << s.Vt().Text();
  s.Keys("key space");
}

}  // namespace
}  // namespace gmecm::test
