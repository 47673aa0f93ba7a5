// `gmecm plot` on logs the program's own logging code wrote, in a temporary folder: the
// picture read back against the drawing of the whole log, its pixels where a spike, a mark,
// a gap and the axis labels belong, its names, and the files that are missing, empty or
// already there.
#include "shell/plot_command.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logging/log_reader.hpp"
#include "plotter/log_picture.hpp"
#include "plotter/plot_picture.hpp"
#include "support/command_run.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

using test::CommandRun;

CommandRun Plot(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return test::RunCommand(RunPlot, dir, args);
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

// The whole-log drawing of `log_text` with `layout_text`, as the command draws it.
plotter::LogPicture DrawnLog(const std::string& log_text, const std::string& layout_text,
                             const std::string& log_name, plotter::LogPictureOptions options = {}) {
  std::vector<std::string> problems;
  options.layout = plotter::ParsePlotLayout(layout_text, problems);
  options.log_name = log_name;
  logging::TextSource source(log_text);
  return plotter::DrawLogPicture(source, options);
}

test::RgbPicture RgbOf(const plotter::LogPicture& p) {
  test::RgbPicture rgb{p.width, p.height, {}};
  for (const std::uint8_t c : p.pixels) rgb.pixels.push_back(video::kPcPalette[c]);
  return rgb;
}

test::RgbPicture ReadPicture(const std::filesystem::path& path) {
  std::string error;
  test::RgbPicture picture = test::DecodePng(test::ReadBytes(path), error);
  EXPECT_EQ(error, "") << path;
  return picture;
}

// Pixels of the curve area in field k's colour (k from 1).
int CurvePixels(const test::RgbPicture& picture, const plotter::LogPicture& frame, int k) {
  const video::Rgb colour =
      video::kPcPalette[static_cast<std::size_t>(plotter::kLogPictureColours[k - 1])];
  int count = 0;
  for (int y = frame.top; y <= frame.bottom; ++y)
    for (int x = frame.left + 1; x < frame.right; ++x) count += picture.At(x, y) == colour ? 1 : 0;
  return count;
}

struct LogCase {
  float ecm_type, log_size;
  int records;
};

TEST(PlotCommand, LogsOfEveryEcmTypeAndSizeGiveTheWholeLogsPicture) {
  const LogCase cases[] = {{1, 1, 37}, {1, 0, 130}, {2, 1, 40}, {2, 0, 200}, {3, 1, 63}, {3, 0, 9}};
  for (const LogCase& c : cases) {
    SCOPED_TRACE("ECM type " + std::to_string(c.ecm_type) + ", size " + std::to_string(c.log_size) +
                 ", " + std::to_string(c.records) + " records");
    test::ProgramFixture f;
    const std::string name = WriteLog(f, c.ecm_type, c.log_size, c.records);
    const CommandRun run = Plot(f.dir.path(), {name});
    ASSERT_EQ(run.status, kPlotExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string picture_name = plotter::PictureStem(name) + "-1.png";
    EXPECT_EQ(run.out, picture_name + "\n");
    const test::RgbPicture back = ReadPicture(f.dir / picture_name);
    ASSERT_EQ(back.width, plotter::kLogPictureWidth);
    ASSERT_EQ(back.height, plotter::kLogPictureHeight);
    const plotter::LogPicture drawn = DrawnLog(test::ReadText(f.dir / name), kLayout, name);
    EXPECT_EQ(drawn.records, f.LogRecords(name));  // the records and the closing one
    EXPECT_EQ(test::DifferentPixels(back, RgbOf(drawn)), 0U);
    // three curves: the picture is the plot, not a blank
    for (int k = 1; k <= 3; ++k) EXPECT_GT(CurvePixels(back, drawn, k), 100) << k;
  }
}

// A 130 s log at 10 records a second, engine speed a slow wave but for one record at 100 s,
// a lost link from 60 to 63 s and marks at 30 and 90 s.
std::string DriveLog() {
  std::string log = "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s)";
  for (int v = 64; v <= 88; ++v) log += ",value " + std::to_string(v);
  log += "\r\n";
  for (int i = 1; i <= 1300; ++i) {
    const double t = 0.1 * i;
    if (t > 60.05 && t < 62.95) continue;
    const int rpm = i == 1000 ? 6500 : 1500 + (i % 200) * 5;
    char line[64];
    std::snprintf(line, sizeof line, "%11.4f,%5d", t, rpm);
    log += line;
    for (int v = 65; v <= 88; ++v) log += ",  " + std::to_string((i + v) % 50);
    log += "\r\n";
  }
  return log + "\r\n";
}

constexpr const char* kDriveMarks =
    "Marks of Date :12-21-2026 Time :10:00:00, 730, small\r\nMark,Elapsed(s),Date,Time,From\r\n"
    "1,30.0000,12-21-2026,10:00:30,SIGUSR1\r\n2,90.0000,12-21-2026,10:01:30,M key\r\n";

TEST(PlotCommand, EveryRecordCountsAndTheSpikeMarksGapAndTicksStandWhereTheyBelong) {
  plotter::LogPictureOptions options;
  options.marks_text = kDriveMarks;
  options.marks_name = "GM122101.marks";
  const plotter::LogPicture p = DrawnLog(DriveLog(), " 1 \r\n 64 \r\n", "GM122101.csv", options);
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.warning, "");
  EXPECT_EQ(p.records, 1300 - 29);
  EXPECT_EQ(p.marks, 2);
  EXPECT_EQ(p.gaps, 1);
  const int rpm = plotter::kLogPictureColours[0];
  // The spike reaches the top in its own column only, though a column holds some 1.1 records.
  const int spike = p.XOf(100.0 - 0.1);
  EXPECT_EQ(p.Pixel(spike, p.top), rpm);
  for (const int x : {spike - 4, spike + 4}) EXPECT_NE(p.Pixel(x, p.top + 2), rpm) << x;
  // A tick and its label under every 10 s from the first record, "100" centred under 100 s.
  for (int t = 0; t <= 120; t += 10)
    EXPECT_EQ(p.Pixel(p.XOf(t), p.bottom + 3), plotter::kPictureText) << t;
  int label = 0;
  for (int y = p.bottom + 6; y < p.bottom + 22; ++y)
    for (int x = p.XOf(100) - 12; x <= p.XOf(100) + 12; ++x)
      label += p.Pixel(x, y) == plotter::kPictureText ? 1 : 0;
  EXPECT_GT(label, 20);
  // The marks: a dashed white line at their records.
  for (const double at : {30.0, 90.0}) {
    int white = 0;
    for (int y = p.top + 20; y < p.bottom; ++y)
      white += p.Pixel(p.XOf(at - 0.1), y) == plotter::kPictureMark ? 1 : 0;
    EXPECT_GT(white, (p.bottom - p.top) / 4) << at;
  }
  // The gap: a band without the curve in it.
  const int middle = p.XOf(61.5);
  int band = 0;
  for (int y = p.top; y <= p.bottom; ++y) {
    EXPECT_NE(p.Pixel(middle, y), rpm) << y;
    band += p.Pixel(middle, y) == plotter::kPictureGrid ? 1 : 0;
  }
  EXPECT_GT(band, (p.bottom - p.top) / 3);

  // --from and --to draw a part, on the same seconds.
  options.from = 95;
  options.to = 105;
  const plotter::LogPicture part = DrawnLog(DriveLog(), " 1 \r\n 64 \r\n", "GM122101.csv", options);
  EXPECT_EQ(part.records, 101);
  EXPECT_EQ(part.marks, 0);
  EXPECT_EQ(part.Pixel(part.XOf(99.9), part.top), rpm);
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
  const CommandRun named = Plot(f.dir.path(), {name, "--png", "forum.png"});
  EXPECT_EQ(named.status, kPlotExitOk) << named.err;
  EXPECT_EQ(named.out, "forum.png\n");
  EXPECT_EQ(test::DifferentPixels(ReadPicture(f.dir / "forum.png"),
                                  ReadPicture(f.dir / (stem + "-1.png"))),
            0U);
  const CommandRun again = Plot(f.dir.path(), {name, "--png=" + stem + "-3.png"});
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
      {{name, "--size", "2"}, kPlotExitUsage, "--size takes WIDTHxHEIGHT"},
      {{name, "--size", "100000x20"}, kPlotExitUsage, "--size takes WIDTHxHEIGHT"},
      {{name, "--from", "x"}, kPlotExitUsage, "--from takes seconds"},
      {{name, "--from", "9", "--to", "3"}, kPlotExitUsage, "--to must come after --from"},
      {{name, "--unknown"}, kPlotExitUsage, "unknown option '--unknown'"},
      {{name, name, "--png", "p.png"}, kPlotExitUsage, "--png names one picture"},
  };
  const std::vector<std::string> before = f.dir.Entries();
  for (const Case& c : cases) {
    const CommandRun run = Plot(f.dir.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.said;
    EXPECT_EQ(run.out, "") << c.said;
    EXPECT_TRUE(run.err.starts_with("gmecm plot: ")) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(f.dir.Entries(), before);

  const CommandRun help = Plot(f.dir.path(), {"--help"});
  EXPECT_EQ(help.status, kPlotExitOk);
  EXPECT_EQ(help.out, PlotHelpText());
}

TEST(PlotCommand, WithoutALayoutTheFirstSixValuesArePlotted) {
  test::ProgramFixture f;
  const std::string name = WriteLog(f, 3, 1, 30);
  std::filesystem::remove(f.dir / "DEFAULT.PLT");
  const CommandRun run = Plot(f.dir.path(), {name});
  ASSERT_EQ(run.status, kPlotExitOk) << run.err;
  EXPECT_EQ(run.err, "gmecm plot: no DEFAULT.PLT here: plotting values 64-69\n");
  const plotter::LogPicture drawn =
      DrawnLog(test::ReadText(f.dir / name),
               " 6 \r\n 64 \r\n 65 \r\n 66 \r\n 67 \r\n 68 \r\n 69 \r\n", name);
  const test::RgbPicture back = ReadPicture(f.dir / (plotter::PictureStem(name) + "-1.png"));
  EXPECT_EQ(test::DifferentPixels(back, RgbOf(drawn)), 0U);
  for (int k = 1; k <= 6; ++k) EXPECT_GT(CurvePixels(back, drawn, k), 0) << k;
}

// A log without a record, one cut short, and several logs in one go: the reader's words on
// stderr and a picture of what could be read, one for each log.
TEST(PlotCommand, EmptyAndFaultyLogsAreToldAndStillDrawn) {
  test::ProgramFixture f;
  const std::string name = WriteLog(f, 2, 1, 12);
  const std::string text = test::ReadText(f.dir / name);
  const std::vector<std::string> lines = test::Lines(text);
  struct Case {
    const char* file;
    std::string text;
    const char* said;
    int records;
  } cases[] = {
      {"HEADER.csv", lines[0] + "\r\n" + lines[1] + "\r\n", "holds no record to draw", 0},
      // the last record cut at its last comma: an item and the line end gone
      {"CUT.csv", text.substr(0, text.rfind(',')), "the last record is cut short", 12},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    WriteText(f.dir / c.file, c.text);
    names.push_back(c.file);
  }
  WriteText(f.dir / "EMPTY.csv", "");
  names.push_back("EMPTY.csv");
  const CommandRun run = Plot(f.dir.path(), names);
  EXPECT_EQ(run.status, kPlotExitFailed) << run.err;  // EMPTY.csv is no data log
  EXPECT_EQ(run.out, "HEADER-1.png\nCUT-1.png\n");
  EXPECT_NE(run.err.find("gmecm plot: EMPTY.csv: not a gmecm data log"), std::string::npos)
      << run.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_NE(run.err.find(std::string("gmecm plot: ") + c.file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const plotter::LogPicture drawn = DrawnLog(c.text, kLayout, c.file);
    EXPECT_EQ(drawn.records, c.records);
    const test::RgbPicture back = ReadPicture(f.dir / (plotter::PictureStem(c.file) + "-1.png"));
    EXPECT_EQ(test::DifferentPixels(back, RgbOf(drawn)), 0U);
    EXPECT_EQ(CurvePixels(back, drawn, 1) > 0, c.records > 0);
  }
}

// An escape sequence in a log, a layout or a file's name (a window title, a screen clear)
// reaches stderr escaped, never raw.
TEST(PlotCommand, EscapeSequencesFromFilesAndNamesReachStderrEscaped) {
  test::TempDir dir;
  WriteText(dir / "GM122101.csv", "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s)\r\n");
  WriteText(dir / "bad.plt", " 1 \r\n \x1b[2J \r\n");
  const std::string odd_name = "GM\x1b[2J.csv";
  const struct {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{"GM122101.csv", "--layout", "bad.plt"}, "\\x1b[2J"},
      {{odd_name}, "there is no data log GM\\x1b[2J.csv"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Plot(dir.path(), c.args);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    for (const char ch : run.err)
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << run.err;
  }
}

}  // namespace
}  // namespace gmecm::shell
