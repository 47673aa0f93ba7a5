// Marks as a push button in the car makes them: SIGUSR1 to `gmecm log` while it logs from the
// virtual ECM; each lands on a record of the log, in the marks file beside it.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logging/log_reader.hpp"
#include "plotter/log_picture.hpp"
#include "plotter/plot_layout.hpp"
#include "shell/headless_log.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"

namespace gmecm::shell {
namespace {

std::filesystem::path OnlyLog(const test::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".csv") return entry.path();
  return {};
}

// What `command` wrote on stdout.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

TEST(HeadlessLog, EachSigusr1MarksTheNewestRecordInTheMarksFile) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  test::LogProcess run({"--com1", link, "--ecm", "730", "--update", "0.1", "--full", "--dir",
                        dir.path().string(), "--for", "120"},
                       dir / "said.txt");
  const auto said = [&] {
    return std::filesystem::exists(dir / "said.txt") ? run.Said() : std::string();
  };
  ASSERT_TRUE(test::WaitUntil([&] { return said().find("data packs coming") != std::string::npos; },
                              10'000, 20))
      << run.Said();
  for (int mark = 1; mark <= 3; ++mark) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    run.Signal(SIGUSR1);
    ASSERT_TRUE(test::WaitUntil(
        [&] { return said().find("Mark " + std::to_string(mark) + " at ") != std::string::npos; },
        5'000, 20))
        << run.Said();
  }
  // A second more, so that no stop puts its closing record in the last mark's place.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  run.Signal(SIGTERM);
  const std::optional<int> status = run.Wait(20'000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << run.Said();
  EXPECT_EQ(WEXITSTATUS(*status), kLogExitOk) << run.Said();
  EXPECT_NE(run.Said().find("(SIGUSR1) in GM"), std::string::npos) << run.Said();

  const std::filesystem::path log = OnlyLog(dir);
  ASSERT_FALSE(log.empty());
  const std::vector<std::string> lines = test::Lines(test::ReadText(log));
  std::set<std::string> elapsed;
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) elapsed.insert(test::CsvColumns(lines[i])[0]);

  std::filesystem::path marks_path = log;
  marks_path.replace_extension(".marks");
  const std::vector<std::string> marks = test::Lines(test::ReadText(marks_path));
  ASSERT_EQ(marks.size(), 5u) << test::ReadText(marks_path);
  EXPECT_EQ(marks[0], "Marks of " + lines[0]);
  EXPECT_EQ(marks[1], "Mark,Elapsed(s),Date,Time,From");
  double last = -1;
  for (int n = 1; n <= 3; ++n) {
    const std::vector<std::string> mark = test::CsvColumns(marks[static_cast<std::size_t>(n) + 1]);
    ASSERT_EQ(mark.size(), 5u) << marks[static_cast<std::size_t>(n) + 1];
    EXPECT_EQ(mark[0], std::to_string(n));
    EXPECT_EQ(mark[4], "SIGUSR1");
    // The Elapsed of a record of the log, as the log writes it (its padding aside).
    bool found = false;
    for (const std::string& e : elapsed)
      if (e.find_first_not_of(' ') != std::string::npos &&
          e.substr(e.find_first_not_of(' ')) == mark[1])
        found = true;
    EXPECT_TRUE(found) << mark[1];
    // In the order they were made, each at a later record.
    const double at = std::stod(mark[1]);
    EXPECT_GT(at, last);
    last = at;
  }

  // The export's Mark column has them at those records.
  std::string csv;
  if (FILE* pipe = popen(
          ("'" + std::string(GMECM_BINARY) + "' export '" + log.string() + "'").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) csv.append(buffer, got);
    pclose(pipe);
  }
  std::vector<std::string> rows;  // the export's lines end in LF
  for (std::size_t at = 0, end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(csv.substr(at, end - at));
  ASSERT_GT(rows.size(), 10u) << csv;
  std::vector<std::string> marked;  // "mark@elapsed"
  for (const std::string& row : rows) {
    const std::vector<std::string> cells = test::CsvColumns(row);
    ASSERT_GE(cells.size(), 4u);
    if (!cells[cells.size() - 2].empty() && cells[1] != "Elapsed (s)")
      marked.push_back(cells[cells.size() - 2] + "@" + cells[1]);
  }
  std::vector<std::string> expected;
  for (std::size_t m = 2; m < marks.size(); ++m) {
    const std::vector<std::string> mark = test::CsvColumns(marks[m]);
    expected.push_back(mark[0] + "@" + mark[1]);
  }
  EXPECT_EQ(marked, expected) << csv.substr(0, 400);

  // gmecm plot draws them: its picture is the whole-log drawing with the three marks.
  const std::string plotted =
      Output("cd '" + dir.path().string() + "' && '" + GMECM_BINARY + "' plot '" +
             log.filename().string() + "' --png marks.png 2>&1; echo rc=$?");
  EXPECT_TRUE(plotted.ends_with("rc=0\n")) << plotted;
  plotter::LogPictureOptions options;
  options.layout = plotter::FallbackPlotLayout();
  options.log_name = log.filename().string();
  options.marks_text = test::ReadText(marks_path);
  options.marks_name = marks_path.filename().string();
  const std::string log_text = test::ReadText(log);
  logging::TextSource source(log_text);
  const plotter::LogPicture drawn = plotter::DrawLogPicture(source, options);
  EXPECT_EQ(drawn.marks, 3) << drawn.warning;
  test::RgbPicture picture{drawn.width, drawn.height, {}};
  for (const std::uint8_t c : drawn.pixels) picture.pixels.push_back(video::kPcPalette[c]);
  std::string error;
  const test::RgbPicture back = test::DecodePng(test::ReadBytes(dir / "marks.png"), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(test::DifferentPixels(back, picture), 0U);
}

}  // namespace
}  // namespace gmecm::shell
