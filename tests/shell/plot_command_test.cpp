// `gmecm plot` on logs the program's own logging code wrote, in a temporary folder: the
// picture read back against the plotter's drawing of the same view, its names, and the
// files that are missing, empty or already there.
#include "shell/plot_command.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plotter/log_loader.hpp"
#include "plotter/plot_picture.hpp"
#include "plotter/plot_view.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

// What one run of the command said and returned.
struct PlotRun {
  int status = -1;
  std::string out, err;
};

std::string TextOf(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

PlotRun Plot(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  PlotRun run;
  run.status = RunPlot(args, dir, out, err);
  run.out = TextOf(out);
  run.err = TextOf(err);
  return run;
}

constexpr const char* kLayout = " 3 \r\n 64 \r\n 66 \r\n 85 \r\n";

void WriteText(const std::filesystem::path& path, const std::string& text) {
  test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A data log of `records` records written by the program's logging code for `ecm_type`,
// Full or Abbreviated, with the shipped form file and DEFAULT.PLT in the fixture's folder:
// every value a zigzag of its own.
std::string WriteLog(test::ProgramFixture& f, float ecm_type, float log_size, int records) {
  config::Settings s = test::FixtureSettings(ecm_type, "GM122101.csv");
  s.LogSize = log_size;
  s.DatalogMode = 1;
  f.Prepare(s, test::FormFile::kShipped);
  EXPECT_EQ(f.LoadFormsAndOpenLog(), "");
  EXPECT_EQ(f.StartLogging(), "");
  const std::string name = f.program.settings.LogFileName;
  for (int r = 1; r <= records; ++r) {
    for (int slot = 64; slot <= 88; ++slot) {
      util::At(f.program.decode.ValueTable, slot) = test::FittingValue(
          util::At(f.program.forms.ValuePictures, slot - 63), (r * (slot - 60)) % 23);
    }
    EXPECT_EQ(f.LogCycle(), "");
  }
  EXPECT_EQ(f.StopLogging(), "");
  WriteText(f.dir / "DEFAULT.PLT", kLayout);
  return name;
}

// The plotter's own drawing of file mode's first view of `log_text`.
test::RgbPicture Drawn(const std::string& log_text, const std::string& layout_text,
                       const logging::FormTables& forms) {
  std::vector<std::string> problems;
  const plotter::PlotLayout layout = plotter::ParsePlotLayout(layout_text, problems);
  const plotter::PlotPoints points = plotter::PointsOfLog(plotter::LoadDataLog(log_text), layout);
  const plotter::PlotView view = plotter::FirstFileView(points, layout.FieldCount);
  video::GraphicsScreen g;
  plotter::DrawPlotFrame(g, view,
                         {layout, points, forms, plotter::PlotSource::kFile, nullptr, "", ""});
  return test::RgbOf(g);
}

test::RgbPicture ReadPicture(const std::filesystem::path& path) {
  std::string error;
  test::RgbPicture picture = test::DecodePng(test::ReadBytes(path), error);
  EXPECT_EQ(error, "") << path;
  return picture;
}

// Pixels of the curve area in field k's colour.
int CurvePixels(const test::RgbPicture& picture, int k) {
  const video::Rgb colour = video::kPcPalette[static_cast<std::size_t>(k)];
  int count = 0;
  for (int y = 16; y <= plotter::kCurveBottom; ++y)
    for (int x = 0; x < picture.width; ++x) count += picture.At(x, y) == colour ? 1 : 0;
  return count;
}

struct LogCase {
  float ecm_type, log_size;
  int records;
};

TEST(PlotCommand, LogsOfEveryEcmTypeAndSizeGiveThePlottersPicture) {
  const LogCase cases[] = {{1, 1, 37}, {1, 0, 130}, {2, 1, 40}, {2, 0, 200}, {3, 1, 63}, {3, 0, 9}};
  for (const LogCase& c : cases) {
    SCOPED_TRACE("ECM type " + std::to_string(c.ecm_type) + ", size " + std::to_string(c.log_size) +
                 ", " + std::to_string(c.records) + " records");
    test::ProgramFixture f;
    const std::string name = WriteLog(f, c.ecm_type, c.log_size, c.records);
    const PlotRun run = Plot(f.dir.path(), {name});
    ASSERT_EQ(run.status, kPlotExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string picture_name = plotter::PictureStem(name) + "-1.png";
    EXPECT_EQ(run.out, picture_name + "\n");
    const test::RgbPicture back = ReadPicture(f.dir / picture_name);
    ASSERT_EQ(back.width, video::kGraphicsWidth);
    ASSERT_EQ(back.height, video::kGraphicsHeight);
    const test::RgbPicture drawn = Drawn(test::ReadText(f.dir / name), kLayout, f.program.forms);
    EXPECT_EQ(test::DifferentPixels(back, drawn), 0U);
    // the labels the program shows and three curves: the picture is the plot, not a blank
    for (int k = 1; k <= 3; ++k) EXPECT_GT(CurvePixels(back, k), 100) << k;
  }
}

TEST(PlotCommand, PicturesAreNeverWrittenOverAndTheLogIsFoundInAnyCase) {
  test::ProgramFixture f;
  const std::string name = WriteLog(f, 2, 1, 20);
  const std::string stem = plotter::PictureStem(name);
  std::string lower = name;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_NE(lower, name);

  EXPECT_EQ(Plot(f.dir.path(), {lower}).out, stem + "-1.png\n");
  EXPECT_EQ(Plot(f.dir.path(), {name}).out, stem + "-2.png\n");
  test::WriteBytes(f.dir / (stem + "-3.png"), {3});
  EXPECT_EQ(Plot(f.dir.path(), {name}).out, stem + "-4.png\n");
  EXPECT_EQ(test::ReadBytes(f.dir / (stem + "-3.png")), std::vector<std::uint8_t>{3});

  // --png: a new name is written, one that is there is refused and kept
  const PlotRun named = Plot(f.dir.path(), {name, "--png", "forum.png"});
  EXPECT_EQ(named.status, kPlotExitOk) << named.err;
  EXPECT_EQ(named.out, "forum.png\n");
  EXPECT_EQ(test::DifferentPixels(ReadPicture(f.dir / "forum.png"),
                                  ReadPicture(f.dir / (stem + "-1.png"))),
            0U);
  const PlotRun again = Plot(f.dir.path(), {name, "--png=" + stem + "-3.png"});
  EXPECT_EQ(again.status, kPlotExitFailed);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find(stem + "-3.png is there already"), std::string::npos) << again.err;
  EXPECT_EQ(test::ReadBytes(f.dir / (stem + "-3.png")), std::vector<std::uint8_t>{3});

  // a log in another folder: the picture goes beside it, named in the words typed
  std::filesystem::create_directory(f.dir / "logs");
  std::filesystem::copy_file(f.dir / name, f.dir / "logs" / name);
  EXPECT_EQ(Plot(f.dir.path(), {"logs/" + name}).out, "logs/" + stem + "-1.png\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(f.dir / "logs" / (stem + "-1.png")));
}

TEST(PlotCommand, MissingFilesAndWrongArgumentsAreToldAndWriteNothing) {
  test::ProgramFixture f;
  const std::string name = WriteLog(f, 2, 0, 5);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"GM010101.csv"}, kPlotExitFailed, "there is no data log GM010101.csv"},
      {{name, "--layout", "NONE.PLT"}, kPlotExitFailed, "there is no file NONE.PLT"},
      {{name, "--png", "no-such-folder/p.png"}, kPlotExitFailed, "Cannot create a new copy of"},
      {{}, kPlotExitUsage, "name the data log to plot"},
      {{name, "--layout"}, kPlotExitUsage, "option --layout needs a value"},
      {{name, "--png="}, kPlotExitUsage, "option --png needs a value"},
      {{name, "--size", "2"}, kPlotExitUsage, "unknown option '--size'"},
      {{name, name}, kPlotExitUsage, "one data log at a time"},
  };
  const std::vector<std::string> before = f.dir.Entries();
  for (const Case& c : cases) {
    const PlotRun run = Plot(f.dir.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.said;
    EXPECT_EQ(run.out, "") << c.said;
    EXPECT_TRUE(run.err.starts_with("gmecm plot: ")) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(f.dir.Entries(), before);

  const PlotRun help = Plot(f.dir.path(), {"--help"});
  EXPECT_EQ(help.status, kPlotExitOk);
  EXPECT_EQ(help.out, PlotHelpText());
}

TEST(PlotCommand, WithoutALayoutTheFirstSixValuesArePlotted) {
  test::ProgramFixture f;
  const std::string name = WriteLog(f, 3, 1, 30);
  std::filesystem::remove(f.dir / "DEFAULT.PLT");
  const PlotRun run = Plot(f.dir.path(), {name});
  ASSERT_EQ(run.status, kPlotExitOk) << run.err;
  EXPECT_EQ(run.err, "gmecm plot: no DEFAULT.PLT here: plotting values 64-69\n");
  const test::RgbPicture drawn =
      Drawn(test::ReadText(f.dir / name), " 6 \r\n 64 \r\n 65 \r\n 66 \r\n 67 \r\n 68 \r\n 69 \r\n",
            f.program.forms);
  EXPECT_EQ(
      test::DifferentPixels(ReadPicture(f.dir / (plotter::PictureStem(name) + "-1.png")), drawn),
      0U);
}

// A log without a record, and one cut short: the loader's words on stderr and a picture of
// what could be read.
TEST(PlotCommand, EmptyAndFaultyLogsAreToldAndStillDrawn) {
  test::ProgramFixture f;
  const std::string name = WriteLog(f, 2, 1, 12);
  const std::string text = test::ReadText(f.dir / name);
  const std::vector<std::string> lines = test::Lines(text);
  struct Case {
    const char* file;
    std::string text;
    bool no_record;
    bool labelled;  // the header names the ECM, whose form file gives the labels
  } cases[] = {
      {"EMPTY.csv", "", true, false},
      {"HEADER.csv", lines[0] + "\r\n" + lines[1] + "\r\n", true, true},
      // the last record cut at its last comma: an item and the line end gone
      {"CUT.csv", text.substr(0, text.rfind(',')), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteText(f.dir / c.file, c.text);
    const plotter::LoadedLog log = plotter::LoadDataLog(c.text);
    ASSERT_NE(log.Problem, "");
    const PlotRun run = Plot(f.dir.path(), {c.file});
    ASSERT_EQ(run.status, kPlotExitOk) << run.err;
    EXPECT_NE(run.err.find(std::string("gmecm plot: ") + c.file + ": " + log.Problem),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("holds no record") != std::string::npos, c.no_record) << run.err;
    const test::RgbPicture back = ReadPicture(f.dir / (plotter::PictureStem(c.file) + "-1.png"));
    const logging::FormTables forms = c.labelled ? f.program.forms : logging::FormTables{};
    EXPECT_EQ(test::DifferentPixels(back, Drawn(c.text, kLayout, forms)), 0U);
    EXPECT_EQ(CurvePixels(back, 1) > 0, !c.no_record);
  }
}

// An escape sequence in a log, a layout or a file's name (a window title, a screen clear)
// reaches stderr escaped, never raw.
TEST(PlotCommand, EscapeSequencesFromFilesAndNamesReachStderrEscaped) {
  test::TempDir dir;
  WriteText(dir / "GM122101.csv",
            "Date :12-21-2026 Time :10:00:00, \x1b]0;owned\x07, small\r\nElapsed(s)\r\n");
  WriteText(dir / "bad.plt", " 1 \r\n \x1b[2J \r\n");
  const std::string odd_name = "GM\x1b[2J.csv";
  const struct {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{"GM122101.csv", "--layout", "bad.plt"}, "\\x1b]0;owned\\x07"},
      {{"GM122101.csv", "--layout", "bad.plt"}, "\\x1b[2J"},
      {{odd_name}, "there is no data log GM\\x1b[2J.csv"},
  };
  for (const auto& c : cases) {
    const PlotRun run = Plot(dir.path(), c.args);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    for (const char ch : run.err)
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << run.err;
  }
}

}  // namespace
}  // namespace gmecm::shell
