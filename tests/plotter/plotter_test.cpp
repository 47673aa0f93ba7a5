// The plotter as the P key of a live page runs it: the whole program on the headless
// screen, keys on the manual clock, the files in a temporary directory, and the graphics
// screen looked at while the plot is up.
#include "plotter/plotter.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "os/signals.hpp"
#include "pictures/text_graphics.hpp"
#include "plotter/log_loader.hpp"
#include "plotter/plot_picture.hpp"
#include "plotter/plot_screens.hpp"
#include "plotter/plot_view.hpp"
#include "shell/program.hpp"
#include "support/program_fixture.hpp"
#include "support/test_picture.hpp"
#include "uikit/picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::plotter {
namespace {

using test::ProgramFixture;

constexpr const char* kEsc = "\x1b";

std::string OverlayText(const video::GraphicsScreen& g, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text += static_cast<char>(g.Overlay(row, c).ch);
  return text;
}

std::string OverlayRow(const video::GraphicsScreen& g, int row) {
  std::string text = OverlayText(g, row, 1, video::kOverlayColumns);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// How many pixels of the curve area (above the legend rows) are in `colour`.
int CurvePixels(const video::GraphicsScreen& g, int colour) {
  int count = 0;
  for (int y = kCurveTop + 16; y <= kCurveBottom; ++y)
    for (int x = 0; x < video::kGraphicsWidth; ++x) count += g.Pixel(x, y) == colour ? 1 : 0;
  return count;
}

// The graphics screen as it stands at chosen moments while it is up: the first poll for
// keys at or after each time (seconds on the manual clock).
struct GraphicsLooks {
  GraphicsLooks(ProgramFixture& f, std::vector<double> at) : times(std::move(at)) {
    f.on_poll = [this, &f] {
      // (within a microsecond: the key times are sums of milliseconds in doubles)
      while (seen.size() < times.size() && f.Seconds() >= times[seen.size()] - 1e-6)
        seen.push_back(f.program.graphics);
    };
  }
  std::vector<double> times;
  std::vector<video::GraphicsScreen> seen;
};

// The summary page of an offline ECM 730 with the shipped forms at four packs a second.
void StartSummary(ProgramFixture& f) {
  f.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
  f.input.keep_shown = false;
}

// Keys on the manual clock, each so many milliseconds after the one before, and the time
// (seconds on the manual clock) each comes at: a look at that time sees the screen just
// before the key.
struct Keys {
  explicit Keys(ProgramFixture& fixture) : f(fixture), at(fixture.Seconds()) {}
  double Key(const std::string& key, std::int64_t after_ms) {
    f.Key(key, after_ms);
    at += static_cast<double>(after_ms) / 1000;
    return at;
  }
  // Each character of `text`, 20 ms apart, the first `after_ms` after the key before.
  double Type(const std::string& text, std::int64_t after_ms) {
    for (char c : text) {
      Key(std::string(1, c), after_ms);
      after_ms = 20;
    }
    return at;
  }
  // P, then each answer typed and Enter, each answer 300 ms after the key before (the
  // plotter starts at the paced cycle after P).
  double Plot(std::int64_t after_ms, std::initializer_list<std::string> answers) {
    Key("P", after_ms);
    for (const std::string& answer : answers) {
      if (answer.empty()) {
        Key("\r", 300);
      } else {
        Type(answer, 300);
        Key("\r", 20);
      }
    }
    return at;
  }
  ProgramFixture& f;
  double at;
};

void WriteLayout(const ProgramFixture& f, const std::string& name, const std::string& text) {
  test::WriteBytes(f.dir / name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A data log of `records` records written by the program's own logging code, value 64 the
// record's number and value 85 a zigzag. Returns its name.
std::string WriteLog(ProgramFixture& f, int records) {
  EXPECT_EQ(f.StartLogging(), "");
  const std::string name = f.program.settings.LogFileName;
  for (int r = 1; r <= records; ++r) {
    util::At(f.program.decode.ValueTable, 64) = static_cast<float>(r);
    util::At(f.program.decode.ValueTable, 85) = static_cast<float>((r * 7) % 40);
    EXPECT_EQ(f.LogCycle(), "");
  }
  EXPECT_EQ(f.StopLogging(), "");
  return name;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(Plotter, EmptyAnswersPlotLiveDataWhileLTogglesTheLogAndEscReturnsToThePage) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 3 \r\n 64 \r\n 67 \r\n 85 \r\n");
  Keys keys(f);
  keys.Plot(500, {"", ""});                   // plotting from 1.1 s
  const double log_on = keys.Key("L", 3000);  // the log starts
  keys.Key("2", 1000);                        // a digit switches no page while plotting
  keys.Key("p", 1000);                        // and P starts no second plotter
  keys.Key("l", 1000);                        // and the log stops
  const double leave = keys.Key(kEsc, 3000);  // back to the summary page
  keys.Key(kEsc, 500);                        // and to the menu
  GraphicsLooks looks(f, {log_on, leave});

  EXPECT_EQ(f.RunPages(4), (std::vector<int>{4, 4}));
  ASSERT_EQ(looks.seen.size(), 2u);
  for (const video::GraphicsScreen& g : looks.seen) {
    EXPECT_TRUE(g.Shown());
    EXPECT_EQ(OverlayText(g, 1, 1, 6), "H=Help");
    EXPECT_EQ(OverlayRow(g, 19).substr(0, 12),
              util::At(f.program.forms.ValueLabels, 64).substr(0, 12));
  }
  // the points slide in from the right: the newest are off the middle line, where the
  // zero points the plot started with lie
  int off_middle = 0;
  for (int x = 400; x < 620; ++x)
    for (int y = kCurveTop + 16; y <= kCurveBottom; ++y) {
      const int colour = looks.seen[1].Pixel(x, y);
      off_middle += colour >= 1 && colour <= 3 && y != kCurveMiddle ? 1 : 0;
    }
  EXPECT_GT(off_middle, 50);
  // the curves moved on between the two looks
  std::size_t differing = 0;
  for (std::size_t i = 0; i < 271u * 640u; ++i)
    differing += looks.seen[0].Pixels()[i] != looks.seen[1].Pixels()[i] ? 1u : 0u;
  EXPECT_GT(differing, 100u);
  EXPECT_EQ(OverlayRow(looks.seen[0], 30).substr(29, 23), "Log:OFF to GM122101.csv");

  // the log ran from 4 s to 7 s: about twelve records, and the link never failed
  const int records = f.LogRecords("GM122101.csv");
  EXPECT_GE(records, 11);
  EXPECT_LE(records, 14);
  EXPECT_EQ(f.program.cycle.ErrorCount, 0);
  EXPECT_EQ(f.program.log.LogState, logging::kLogOff);

  // the summary page came back afresh, with its banner, and the plotter let go
  EXPECT_EQ(f.program.pages.PlotterActive, 0);
  EXPECT_FALSE(f.program.graphics.Shown());
  const video::TextScreen& back = f.LastSeen();
  EXPECT_TRUE(test::Shows(back, "Page 4/5")) << test::ScreenDump(back);
  EXPECT_TRUE(test::Shows(back, "Calculated horsepower:")) << test::ScreenDump(back);
}

TEST(Plotter, FileModeLoadsTheFirstThousandRecordsOfALogTypedInAnyCase) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 64 \r\n");
  const std::string name = WriteLog(f, 1500);
  const LoadedLog log = LoadDataLog(test::ReadText(f.dir / name));
  ASSERT_EQ(log.Points.size(), 1000u);
  ASSERT_TRUE(log.MoreRecords);

  Keys keys(f);
  keys.Plot(500, {"", LowerCase(name)});
  // X four times: all 1000 points across the screen
  const double first_x = keys.Key("X", 500);
  for (int i = 0; i < 3; ++i) keys.Key("X", 300);
  const double leave = keys.Key(kEsc, 500);
  keys.Key(kEsc, 300);
  GraphicsLooks looks(f, {first_x, leave});
  f.RunPages(4);
  ASSERT_EQ(looks.seen.size(), 2u);

  const std::string picture = util::At(f.program.forms.ValuePictures, 1);
  const int width = static_cast<int>(picture.size());
  // at first 124 points from point 1, the marker on point 1
  const video::GraphicsScreen& first = looks.seen[0];
  EXPECT_EQ(OverlayText(first, 30, 1, 10), PlotTimeText(log.Points[0].Time));
  EXPECT_EQ(OverlayText(first, 30, 25, 24), "Marker time = " + PlotTimeText(log.Points[0].Time));
  EXPECT_EQ(OverlayText(first, 30, 70, 10), PlotTimeText(log.Points[999].Time));
  EXPECT_EQ(OverlayText(first, 19, 65 - width, width + 2), uikit::Picture("##" + picture, {124}));
  // then all 1000: the largest value shown is that of record 1000
  const video::GraphicsScreen& all = looks.seen[1];
  EXPECT_EQ(OverlayText(all, 19, 52 - width, width + 2), uikit::Picture("##" + picture, {1}));
  EXPECT_EQ(OverlayText(all, 19, 65 - width, width + 2), uikit::Picture("##" + picture, {1000}));
  EXPECT_EQ(OverlayText(all, 30, 70, 10), PlotTimeText(log.Points[999].Time));
  // the ramp climbs from the bottom left to the top right corner
  EXPECT_EQ(all.Pixel(619, kCurveTop), 1);
  EXPECT_EQ(all.Pixel(310, kCurveMiddle), 1);
}

TEST(Plotter, LayoutEditorShowsTheValuesAndSavesTheLayoutFramedBySpaces) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 66 \r\n");
  Keys keys(f);
  keys.Plot(500, {"", "x"});  // a short name: 1000 zero points
  keys.Key("K", 500);         // the editor
  keys.Key("7", 500);         // digits do nothing there
  const double edit = keys.Key("E", 500);
  for (const std::string answer : {"3", "1", "0", "4", "22"}) {  // 0 asks again for field 2
    keys.Type(answer, 50);
    keys.Key("\r", 50);
  }
  const double save = keys.Key("S", 500);
  const double name = keys.at + 0.3;  // as the name's first key comes
  keys.Type("NEW.PLT", 300);
  keys.Key("\r", 100);
  keys.Key("Q", 500);
  keys.Key(kEsc, 500);
  keys.Key(kEsc, 500);
  GraphicsLooks looks(f, {edit, save, name});
  f.RunPages(4);
  ASSERT_EQ(looks.seen.size(), 3u);

  EXPECT_EQ(test::ReadText(f.dir / "NEW.PLT"), " 3 \r\n 64 \r\n 67 \r\n 85 \r\n");

  const logging::FormTables& forms = f.program.forms;
  const video::GraphicsScreen& editor = looks.seen[0];
  EXPECT_EQ(OverlayText(editor, 1, 1, 33), "Variables available for plotting:");
  EXPECT_EQ(OverlayText(editor, 1, 40, 19), "Variables selected:");
  const std::string label66 = util::At(forms.ValueLabels, 66);
  EXPECT_EQ(OverlayRow(editor, 3).substr(39), " 1: " + label66);
  EXPECT_EQ(editor.Overlay(3, 41).foreground, 10);
  for (int n = 64; n <= 88; ++n) {
    const std::string shown = OverlayText(editor, n - 61, 1, 4);
    EXPECT_EQ(shown, uikit::Picture("##_: ", {static_cast<float>(n - 63)})) << n;
    EXPECT_EQ(editor.Overlay(n - 61, 2).foreground, 11);
  }
  EXPECT_EQ(OverlayText(editor, 28, 40, 28), "Press (E)dit, (S)ave, (Q)uit");
  EXPECT_EQ(editor.Overlay(28, 40).foreground, 15);

  // after E the three fields are listed; S asks on row 28 from column 1
  const video::GraphicsScreen& edited = looks.seen[1];
  EXPECT_EQ(OverlayRow(edited, 5).substr(39), " 3: " + util::At(forms.ValueLabels, 85));
  EXPECT_EQ(OverlayRow(looks.seen[2], 28), "Enter filename (must have extension of .plt !)_");
}

// A row of the graphics screen as the text presenter draws it for a terminal of
// `terminal_rows` rows, trailing blanks cut.
std::string PresentedRow(const video::GraphicsScreen& g, int terminal_rows, int row) {
  const pictures::TextPicture picture = pictures::DrawAsText(g, terminal_rows);
  std::string text;
  for (int column = 1; column <= picture.Columns(); ++column) {
    const char32_t ch = picture.At(row, column).ch;
    text += ch < 128 ? static_cast<char>(ch) : '?';
  }
  return text.erase(text.find_last_not_of(' ') + 1);
}

TEST(Plotter, HelpAndLayoutEditorReadRowForRowOnTheTextPresenter) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 66 \r\n");
  Keys keys(f);
  keys.Plot(500, {"", "x"});
  keys.Key("H", 500);
  const double help = keys.Key(" ", 1000);
  keys.Key("K", 500);
  const double editor = keys.Key("E", 500);
  const double count = keys.Type("12", 300);  // as "2" comes: "1" typed
  keys.Key("\r", 20);
  for (int k = 1; k <= 12; ++k) {
    keys.Type("1", 50);
    keys.Key("\r", 50);
  }
  keys.Key("S", 500);
  keys.Type("NEW.PLT", 300);
  const double name = keys.Key("\r", 100);
  keys.Key("Q", 500);
  keys.Key(kEsc, 500);
  keys.Key(kEsc, 500);
  GraphicsLooks looks(f, {help, editor, count, name});
  f.RunPages(4);
  ASSERT_EQ(looks.seen.size(), 4u);

  // On 30 rows and on 25 each line of the help is its own terminal row.
  for (const int rows : {25, 30})
    for (int row = 1; row <= rows; ++row)
      EXPECT_EQ(PresentedRow(looks.seen[0], rows, row), OverlayRow(looks.seen[0], row))
          << rows << " rows, row " << row;
  EXPECT_EQ(PresentedRow(looks.seen[0], 25, 22), "Press any key to return to plot...");

  // The editor's 28 rows on 25: the blank rows 2, 29 and 30 go, the question row shares the
  // last row with value 25 (left of column 40), and the headings go, so that all 25 values
  // available show with the selected ones, the question and what is typed. A file name is
  // typed across the whole row: the list moves up one more row meanwhile. On 30 rows each
  // row is itself.
  for (std::size_t look = 1; look < looks.seen.size(); ++look) {
    const video::GraphicsScreen& g = looks.seen[look];
    for (int row = 1; row <= 30; ++row)
      EXPECT_EQ(PresentedRow(g, 30, row), OverlayRow(g, row)) << "look " << look << ", row " << row;
    const bool name_typed = look == 3;
    const int first = name_typed ? 4 : 3;  // the overlay row on terminal row 1
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(PresentedRow(g, 25, row), OverlayRow(g, row + first - 1))
          << "look " << look << ", row " << row;
    const std::string last =
        name_typed ? OverlayRow(g, 28) : OverlayText(g, 27, 1, 39) + OverlayRow(g, 28).substr(39);
    EXPECT_EQ(PresentedRow(g, 25, 25), last) << look;
  }
  for (int n = 1; n <= 25; ++n) {
    std::string item = uikit::Picture("##_: ", {static_cast<float>(n)}) +
                       util::At(f.program.forms.ValueLabels, n + 63).substr(0, 34);
    item.erase(item.find_last_not_of(' ') + 1);
    EXPECT_EQ(PresentedRow(looks.seen[1], 25, n).substr(0, item.size()), item) << n;
  }
  EXPECT_EQ(PresentedRow(looks.seen[1], 25, 1).substr(39),
            " 1: " + util::At(f.program.forms.ValueLabels, 66));
  EXPECT_EQ(PresentedRow(looks.seen[1], 25, 25).substr(39), "Press (E)dit, (S)ave, (Q)uit");
  EXPECT_EQ(PresentedRow(looks.seen[2], 25, 25).substr(39), "Fields to plot (max=12)1_");
  EXPECT_EQ(PresentedRow(looks.seen[3], 25, 25),
            "Enter filename (must have extension of .plt !)NEW.PLT_");
}

TEST(Plotter, TheSameValueTwiceGivesTwoIdenticalCurves) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "TWICE.PLT", " 2 \r\n 85 \r\n 85 \r\n");
  const std::string name = WriteLog(f, 300);
  Keys keys(f);
  keys.Plot(500, {"TWICE.PLT", name});
  const double leave = keys.Key(kEsc, 1000);
  keys.Key(kEsc, 300);
  GraphicsLooks looks(f, {leave});
  f.RunPages(4);
  ASSERT_EQ(looks.seen.size(), 1u);
  const video::GraphicsScreen& g = looks.seen[0];
  // field 2, drawn last, covers every pixel of field 1
  EXPECT_GT(CurvePixels(g, 2), 500);
  EXPECT_EQ(CurvePixels(g, 1), 0);
  EXPECT_EQ(OverlayText(g, 19, 40, 40), OverlayText(g, 20, 40, 40));
}

TEST(Plotter, MissingFilesGoThroughTheFileErrorHandlingAndTheHelpScreenWaitsForAKey) {
  ProgramFixture f;
  StartSummary(f);
  Keys keys(f);
  keys.Plot(500, {"", "NOSUCH.csv"});  // and no DEFAULT.PLT
  keys.Key("\r", 300);                 // the layout's box
  keys.Key("\r", 300);                 // the log's
  keys.Key("H", 500);
  const double on_help = keys.Key(" ", 1000);
  const double leave = keys.Key(kEsc, 500);
  keys.Key(kEsc, 500);
  GraphicsLooks looks(f, {on_help, leave});
  EXPECT_EQ(f.RunPages(4), (std::vector<int>{4, 4}));

  int boxes = 0;
  for (const video::TextScreen& s : f.input.seen) boxes += test::Shows(s, "File not found !");
  EXPECT_EQ(boxes, 2);
  ASSERT_EQ(looks.seen.size(), 2u);
  const video::GraphicsScreen& help = looks.seen[0];
  const char* lines[] = {
      "Q & W keys: Move marker left and right one click at a time.",
      "A & S keys: Move marker left and right 1/5th of the screen at a time.",
      "Z & X keys: Zoom & unzoom x-axis data view coverage.",
      "    C key : Auto-scaling for Y-axis (default).",
      "    V key : Zoom out y-axis by 2x.",
      "    B key : Zoom in y-axis by 2x.",
      "    K key : Select points for display, save configuration.",
      "    L key : Data log on and off.",
      "    G key : Save the plot as a picture (PNG file).",
      "    H key : This help.",
      "Escape key: Return to main program.",
      "",
      "Press any key to return to plot...",
  };
  for (int i = 0; i < 13; ++i) EXPECT_EQ(OverlayRow(help, 10 + i), lines[i]) << "row " << 10 + i;
  EXPECT_EQ(OverlayRow(help, 9), "");
  EXPECT_EQ(OverlayRow(help, 23), "");
  // back on the plot: no log, so no points, but the frame, and without DEFAULT.PLT the
  // first six values, as gmecm plot takes them, and the words that say so
  const video::GraphicsScreen& plot = looks.seen[1];
  EXPECT_EQ(OverlayText(plot, 1, 1, 6), "H=Help");
  EXPECT_EQ(OverlayText(plot, 18, 51, 3), "Min");
  EXPECT_EQ(OverlayRow(plot, 18).substr(0, 37), "No DEFAULT.PLT: plotting values 64-69");
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(OverlayRow(plot, 18 + k).substr(0, 12),
              util::At(f.program.forms.ValueLabels, 63 + k).substr(0, 12))
        << "field " << k;
  EXPECT_EQ(OverlayRow(plot, 25), "");
}

TEST(Plotter, ALogWithoutRecordsSaysSoAndPlotsNothing) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 64 \r\n");
  // the two header lines of a log the program wrote, and no record
  const std::vector<std::string> lines = f.LogLines(WriteLog(f, 2));
  ASSERT_GE(lines.size(), 2u);
  WriteLayout(f, "GM122199.csv", lines[0] + "\r\n" + lines[1] + "\r\n");
  Keys keys(f);
  keys.Plot(500, {"", "GM122199.csv"});
  keys.Key("\r", 500);  // the fault box
  keys.Key("X", 500);
  keys.Key("Z", 300);
  const double leave = keys.Key(kEsc, 300);
  keys.Key(kEsc, 300);
  GraphicsLooks looks(f, {leave});
  EXPECT_EQ(f.RunPages(4), (std::vector<int>{4, 4}));
  bool said = false;
  for (const video::TextScreen& s : f.input.seen)
    said = said || test::Shows(s, "GM122199.csv: The log holds no records");
  EXPECT_TRUE(said);
  ASSERT_EQ(looks.seen.size(), 1u);
  EXPECT_EQ(CurvePixels(looks.seen[0], 1), 0);
  EXPECT_EQ(OverlayText(looks.seen[0], 1, 1, 6), "H=Help");
}

TEST(Plotter, EscReturnsToThePageThatStartedIt) {
  for (int page : {1, 2, 4}) {
    SCOPED_TRACE("page " + std::to_string(page));
    ProgramFixture f;
    StartSummary(f);
    WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 64 \r\n");
    Keys keys(f);
    keys.Plot(500, {"", ""});
    keys.Key(kEsc, 1000);
    keys.Key(kEsc, 500);
    EXPECT_EQ(f.RunPages(page), (std::vector<int>{page, page}));
    EXPECT_EQ(f.program.pages.PlotterActive, 0);
  }
}

TEST(Plotter, FListsTheFilesOfTheKindAndEscAtAQuestionReturnsToThePage) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 64 \r\n");
  WriteLayout(f, "race.plt", " 1 \r\n 64 \r\n");
  WriteLayout(f, "notes.txt", "");
  std::filesystem::create_directory(f.dir / "folder.plt");
  Keys keys(f);
  keys.Plot(500, {"f"});
  keys.Key("\r", 300);  // the default after all
  keys.Key("F", 300);   // no .csv file: the handler's box
  keys.Key("\r", 20);
  keys.Key("\r", 300);
  keys.Key(kEsc, 300);  // Esc at the question: back to the page
  keys.Key(kEsc, 500);
  f.input.keep_shown = true;
  EXPECT_EQ(f.RunPages(4), (std::vector<int>{4, 4}));
  EXPECT_EQ(f.program.pages.PlotterActive, 0);

  const video::TextScreen* list = nullptr;
  const video::TextScreen* box = nullptr;
  for (const video::TextScreen& s : f.input.seen) {
    if (list == nullptr && test::Shows(s, "race.plt")) list = &s;
    if (box == nullptr && test::Shows(s, "File not found !")) box = &s;
  }
  ASSERT_NE(list, nullptr);
  const int prompt = static_cast<int>(kLayoutPrompt.size());
  EXPECT_EQ(test::TextAt(*list, 1, 1, prompt + 2), std::string(kLayoutPrompt) + "f ");
  EXPECT_EQ(test::TextAt(*list, 2, 1, 33), "DEFAULT.PLT     race.plt         ");
  EXPECT_EQ(test::TextAt(*list, 3, 1, prompt + 1), std::string(kLayoutPrompt) + " ");
  EXPECT_FALSE(test::Shows(*list, "notes.txt"));
  EXPECT_FALSE(test::Shows(*list, "folder.plt"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(test::Shows(*box, std::string(kLogPrompt) + "F")) << test::ScreenDump(*box);
}

TEST(Plotter, AFaultBoxWhilePlottingShowsOnTheTextScreenAndTheGraphicsComeBack) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 64 \r\n");
  Keys keys(f);
  keys.Plot(500, {"", ""});
  keys.Key("L", 1000);
  const double box = keys.Key("\r", 8000);  // the disk filled up a few records in
  const double back = keys.Key(kEsc, 1000);
  keys.Key(kEsc, 500);
  GraphicsLooks looks(f, {box, back});
  {
    const test::FileSizeLimit full_disk(3000);
    EXPECT_EQ(f.RunPages(4), (std::vector<int>{4, 4}));
  }
  const video::TextScreen& boxed = f.input.seen.at(f.input.seen.size() - 3);
  EXPECT_TRUE(test::Shows(boxed, "< Press any key >")) << test::ScreenDump(boxed);
  EXPECT_TRUE(test::Shows(boxed, "GM122101.csv")) << test::ScreenDump(boxed);
  ASSERT_EQ(looks.seen.size(), 2u);
  EXPECT_FALSE(looks.seen[0].Shown()) << "the box is on the text screen";
  EXPECT_TRUE(looks.seen[1].Shown());
  EXPECT_EQ(OverlayText(looks.seen[1], 1, 1, 6), "H=Help");
  EXPECT_EQ(OverlayText(looks.seen[1], 18, 51, 3), "Min");
  EXPECT_EQ(f.program.log.LogState, logging::kLogOff);
}

// A quit request (SIGTERM to this process) while the plot is up unwinds it: the cycle's
// context gets its key poll and fault boxes back, the text screen comes back and
// PlotterActive is 0 again, and the shutdown stops the log.
TEST(Plotter, AQuitRequestWhilePlottingLetsTheScreenAndTheCycleGo) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 1 \r\n 64 \r\n");
  Keys keys(f);
  keys.Plot(500, {"", ""});
  const double log_on = keys.Key("L", 500);
  os::InstallSignalHandlers();
  os::ClearQuitRequest();
  bool raised = false;
  f.on_poll = [&] {
    if (!raised && f.Seconds() > log_on + 1) {
      raised = true;
      std::raise(SIGTERM);
    }
  };
  const std::string problems = shell::RunUntilQuit(f.program, [&f] { f.RunPages(4); });
  os::ClearQuitRequest();
  os::DrainSignalWake();
  EXPECT_TRUE(raised);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(f.program.pages.PlotterActive, 0);
  EXPECT_FALSE(f.program.graphics.Shown());
  EXPECT_FALSE(f.program.log.File.IsOpen());
  EXPECT_GT(f.LogRecords("GM122101.csv"), 0);
  EXPECT_FALSE(f.Cycle().ReportProblems) << "the screens' fault boxes again";
  // the exchange's key poll is the cycle's again: it files a key into PageCommand
  f.program.pages.PageCommand.Clear();
  f.Key("S", 0);
  f.Wiring().exchange.PollKeys();
  EXPECT_EQ(f.program.pages.PageCommand, "S");
}

// `text` and spaces to 50 columns: the note's part of row 18.
std::string Padded(std::string text) {
  text.resize(50, ' ');
  return text;
}

// G writes the picture as it stands, before its note goes on it, under the log's name with
// the first free number; the note stays on row 18 until the next key.
TEST(Plotter, GWritesThePictureUnderTheFirstFreeNameAndSaysSo) {
  ProgramFixture f;
  StartSummary(f);
  WriteLayout(f, "DEFAULT.PLT", " 2 \r\n 64 \r\n 85 \r\n");
  const std::string name = WriteLog(f, 37);
  const std::string stem = PictureStem(name);
  test::WriteBytes(f.dir / (stem + "-1.png"), {1});
  Keys keys(f);
  keys.Plot(500, {"", name});
  keys.Key("G", 500);
  const double second_g = keys.Key("G", 500);
  const double q = keys.Key("Q", 500);
  const double leave = keys.Key(kEsc, 500);
  // then, from the summary page again, live: named after the data log name of the settings
  keys.Plot(1000, {"", ""});
  keys.Key("G", 1000);
  const double live_leave = keys.Key(kEsc, 500);
  keys.Key(kEsc, 300);
  GraphicsLooks looks(f, {second_g, q, leave, live_leave});
  f.RunPages(4);
  ASSERT_EQ(looks.seen.size(), 4u);

  EXPECT_EQ(test::ReadBytes(f.dir / (stem + "-1.png")), std::vector<std::uint8_t>{1});
  EXPECT_EQ(OverlayText(looks.seen[0], 18, 1, 50), Padded("Picture written: " + stem + "-2.png"));
  EXPECT_EQ(OverlayText(looks.seen[1], 18, 1, 50), Padded("Picture written: " + stem + "-3.png"));
  EXPECT_EQ(OverlayText(looks.seen[2], 18, 1, 50), std::string(50, ' '));

  // the first view of the log as the plot view draws it
  std::vector<std::string> problems;
  const PlotLayout layout = ParsePlotLayout(" 2 \r\n 64 \r\n 85 \r\n", problems);
  const PlotPoints points = PointsOfLog(LoadDataLog(test::ReadText(f.dir / name)), layout);
  video::GraphicsScreen drawn;
  DrawPlotFrame(drawn, FirstFileView(points, layout.FieldCount),
                {layout, points, f.program.forms, PlotSource::kFile, nullptr, "", ""});
  for (const char* number : {"-2.png", "-3.png"}) {
    std::string error;
    const test::RgbPicture back = test::DecodePng(test::ReadBytes(f.dir / (stem + number)), error);
    ASSERT_EQ(error, "") << number;
    EXPECT_EQ(test::DifferentPixels(back, test::RgbOf(drawn)), 0U) << number;
  }
  EXPECT_GT(CurvePixels(drawn, 1), 100);

  const std::string live = PictureStem(f.program.settings.LogFileName) + "-1.png";
  ASSERT_NE(live, stem + "-1.png");
  EXPECT_EQ(OverlayText(looks.seen[3], 18, 1, 50), Padded("Picture written: " + live));
  std::string error;
  const test::RgbPicture back = test::DecodePng(test::ReadBytes(f.dir / live), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.width, video::kGraphicsWidth);
}

}  // namespace
}  // namespace gmecm::plotter
