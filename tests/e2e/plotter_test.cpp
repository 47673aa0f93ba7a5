// The real binary on a pseudo-terminal against the virtual ECM: P on the summary page plots
// the live data with the text presenter, L logs while plotting, Esc returns to the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"

namespace gmecm {
namespace {

constexpr float kUpdateTime = 0.25f;

void PrepareDirectory(const test::TempDir& dir) {
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 0;
  settings.UpdateTime = kUpdateTime;
  settings.DiskBufferSize = 1;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  const std::vector<std::uint8_t> colours = uikit::EncodeColourFile(uikit::kDefaultColours);
  std::ofstream(dir / "KLEUR.TAB", std::ios::binary)
      .write(reinterpret_cast<const char*>(colours.data()),
             static_cast<std::streamsize>(colours.size()));
  std::ofstream(dir / "DEFAULT.PLT", std::ios::binary) << " 3 \r\n 64 \r\n 67 \r\n 85 \r\n";
}

// The curve area as the text presenter draws it on a 25-row terminal: rows 1-12.
std::string CurveRows(const test::VtermScreen& vt) {
  std::string rows;
  for (int row = 1; row <= 12; ++row) rows += vt.Row(row) + "\n";
  return rows;
}

// The elapsed times of the records of the data logs in the directory.
std::vector<float> RecordTimes(const test::TempDir& dir) {
  std::vector<float> times;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line))
      if (++number > 2 && !line.empty() && line != "\r")
        times.push_back(static_cast<float>(uikit::TextNumber(line.substr(0, line.find(',')))));
  }
  return times;
}

// The error count the summary page shows ("Err=n").
std::string ErrorCount(const test::VtermScreen& vt) {
  const std::string row = vt.Row(24);
  const std::size_t at = row.find("Err=");
  return at == std::string::npos ? "" : row.substr(at, row.find(' ', at) - at);
}

TEST(PlotterEndToEnd, LiveCurvesMoveWhileLLogsAndEscReturnsToTheSummaryPage) {
  if (!test::HaveEmulator()) GTEST_SKIP() << "the virtual ECM was not built";
  test::TempDir dir;
  PrepareDirectory(dir);
  test::Emulator ecm({"--ecm", "730"});
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("4", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "RPM   Minimum/Maximum", 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Data @")) << s.Vt().Text();
  const std::string errors = ErrorCount(s.Vt());
  ASSERT_FALSE(errors.empty()) << s.Vt().Text();

  // Empty answers: DEFAULT.PLT and live data.
  ASSERT_TRUE(s.Press("P", "Filename for Plot Layout (c/r default='DEFAULT.PLT', F=filelist)"))
      << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "CSV Filename (default=Live Data, F=filelist)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "H=Help")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Log:OFF to GM")) << s.Vt().Text();
  EXPECT_TRUE(s.Shows("Min          Max       Value")) << s.Vt().Text();
  const std::string first = CurveRows(s.Vt());

  ASSERT_TRUE(s.Press("L", "Log:ON  to GM")) << s.Vt().Text();
  // The live curves are drawn again every 3 s with the newest points.
  ASSERT_TRUE(
      s.WaitUntil([&](const test::VtermScreen& vt) { return CurveRows(vt) != first; }, 8000))
      << s.Vt().Text();
  ASSERT_TRUE(s.Press("l", "Log:OFF to GM")) << s.Vt().Text();

  ASSERT_TRUE(s.Press("\x1b", "RPM   Minimum/Maximum")) << s.Vt().Text();
  EXPECT_TRUE(s.Shows("Page 4/5")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Data @")) << s.Vt().Text();
  EXPECT_EQ(ErrorCount(s.Vt()), errors) << "the link held while plotting\n" << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();

  // Every good pack of the logged seconds is a record: one every UpdateTime, no gap.
  const std::vector<float> times = RecordTimes(dir);
  ASSERT_GE(times.size(), 8u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i], times[i - 1]) << "record " << i;
    EXPECT_LE(times[i] - times[i - 1], 1.5f * kUpdateTime + 0.06f) << "record " << i;
  }
}

// The layout editor on a 25-row terminal without pictures: the 25 values available, the
// fields selected and the editor's question all on the screen.
TEST(PlotterEndToEnd, LayoutEditorShowsEveryValueOnA25RowTextTerminal) {
  test::TempDir dir;
  test::StoreSettledFiles(dir.path());
  std::ofstream(dir / "DEFAULT.PLT", std::ios::binary) << " 2 \r\n 64 \r\n 85 \r\n";
  test::AppSession s(dir, {"--graphics", "text"});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("4", "RPM   Minimum/Maximum", 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("P", "Filename for Plot Layout")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "CSV Filename (default=Live Data, F=filelist)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "H=Help")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("K", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  // (the whole frame: the last value's row has come)
  const test::VtermScreen& vt = s.Vt();
  ASSERT_TRUE(s.WaitFor("25: ")) << vt.Text();
  for (int n = 1; n <= 25; ++n)
    EXPECT_EQ(vt.Row(n).substr(0, 4), uikit::Picture("##_: ", {static_cast<float>(n)}))
        << "row " << n << "\n"
        << vt.Text();
  EXPECT_EQ(vt.Row(1).substr(39, 4), " 1: ") << vt.Text();
  EXPECT_EQ(vt.Row(2).substr(39, 4), " 2: ") << vt.Text();
  EXPECT_EQ(vt.Row(25).substr(39, 28), "Press (E)dit, (S)ave, (Q)uit") << vt.Text();
  ASSERT_TRUE(s.Press("E", "Fields to plot (max=12)_")) << s.Vt().Text();
  EXPECT_EQ(vt.Row(24).substr(0, 4), "24: ") << vt.Text();
  EXPECT_EQ(vt.Row(25).substr(0, 4), "25: ") << vt.Text();
  EXPECT_EQ(vt.Row(25).substr(39, 24), "Fields to plot (max=12)_") << vt.Text();
  s.Type("1\r");
  ASSERT_TRUE(s.Press("22\r", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitUntil([](const test::VtermScreen& screen) {
    return screen.Row(1).substr(39, 4) == " 1: " && screen.Row(2).substr(39, 4) != " 2: ";
  })) << s.Vt().Text();
  ASSERT_TRUE(s.Press("Q", "H=Help")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "RPM   Minimum/Maximum")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

}  // namespace
}  // namespace gmecm
