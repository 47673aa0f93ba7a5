// The real binary on a pseudo-terminal: the live pages against the virtual ECM for each
// ECM type, a data log on disk, and offline mode without the emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"

namespace gmecm {
namespace {

// Settings and colours in place, so the start goes from the splash to the menu.
void PrepareDirectory(const test::TempDir& dir, float ecm_type, float ecm_mode,
                      float disk_buffer = 1) {
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = ecm_type;
  settings.EcmMode = ecm_mode;
  settings.DiskBufferSize = disk_buffer;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  const std::vector<std::uint8_t> colours = uikit::EncodeColourFile(uikit::kDefaultColours);
  std::ofstream(dir / "KLEUR.TAB", std::ios::binary)
      .write(reinterpret_cast<const char*>(colours.data()),
             static_cast<std::streamsize>(colours.size()));
}

// Record lines of the data logs in the directory (lines after the two header lines that
// start with a number).
int LoggedRecords(const test::TempDir& dir) {
  int records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("GM", 0) != 0 || entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line))
      if (++number > 2 && !line.empty() && line != "\r") ++records;
  }
  return records;
}

struct EcmCase {
  const char* emulator_type;
  float ecm_type;
  const char* raw_row;  // a row of the raw byte page: coolant 0xAA, or the PROM ID's 0x34
  const char* banner;
};

TEST(LivePagesEndToEnd, EveryPageShowsTheEmulatorsValuesAndLogsToTheDaysFile) {
  if (!test::HaveEmulator()) GTEST_SKIP() << "the virtual ECM was not built";
  const EcmCase cases[] = {
      {"165", 1, " 8 = 170 : ", "GM 165 ECM Link"},
      {"730", 2, " 8 = 170 : ", "GM 730 ECM Link"},
      {"lt1", 3, " 2 =  52 : ", "GM LT1 ECM Link"},
  };
  for (const EcmCase& c : cases) {
    SCOPED_TRACE(c.emulator_type);
    test::TempDir dir;
    PrepareDirectory(dir, c.ecm_type, 0, 50);
    test::Emulator ecm({"--ecm", c.emulator_type});
    ASSERT_FALSE(ecm.path().empty());
    test::AppSession s(dir, {"--com1", ecm.path()});
    ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();

    // The link test comes first in ECM mode; 1 makes the link and the page starts.
    ASSERT_TRUE(s.Press("1", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
    EXPECT_TRUE(s.WaitFor(ecm.path())) << "names the device it opened\n" << s.Vt().Text();
    ASSERT_TRUE(s.Press("1", c.banner, 10000)) << s.Vt().Text();
    ASSERT_TRUE(s.WaitFor(c.raw_row)) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("Page 1/5")) << s.Vt().Text();

    // L logs to the day's file.
    ASSERT_TRUE(s.Press("L", "saving to file : GM")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("2", "press 2 to switch")) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("Page 2/5")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("4", "RPM   Minimum/Maximum")) << s.Vt().Text();
    // Records gather in the disk buffer of 50 while the page runs.
    EXPECT_TRUE(s.WaitFor("Disk queue:")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("5", "(trigger speed =")) << s.Vt().Text();
    // Esc ends the page and the menu writes the log out.
    ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
    EXPECT_GT(LoggedRecords(dir), 0);

    // After a good link no link-test window shows again.
    ASSERT_TRUE(s.Press("4", "RPM   Minimum/Maximum")) << s.Vt().Text();
    EXPECT_FALSE(s.Shows("Keep pressing 1")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
    s.Type(" ");
    s.ExpectEndsWellAndGivesTheTerminalBack();
  }
}

// Page 3 on the real binary against the virtual ECM's closed-loop drive (its clock 20 times
// the wall's, so that the engine is warm and learning within seconds): the idle cell's
// trim settles at the fuel error the ECM was given, and G shows the grid.
TEST(LivePagesEndToEnd, TheCellPageShowsTheTrimTheVirtualEcmLearns) {
  if (!test::HaveEmulator()) GTEST_SKIP() << "the virtual ECM was not built";
  test::TempDir dir;
  PrepareDirectory(dir, 2, 0);
  test::Emulator ecm({"--ecm", "730", "--drive", "--time-scale", "20", "--fuel-error", "0:6"});
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("3", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "Fuel-trim cells by ECM cell", 10000)) << s.Vt().Text();
  // Cell 0, the idle cell: samples, and the mean trim within a count (0.8 %) of +6 %.
  double trim = 0;
  const bool settled = s.WaitUntil(
      [&](const test::VtermScreen& vt) {
        for (int row = 5; row <= 21; ++row) {
          const std::string text = vt.Row(row);
          if (text.size() < 34 || text.substr(1, 4).find_first_not_of(" >") != 3 ||
              text.substr(4, 1) != "0")
            continue;
          if (std::stoi(text.substr(5, 8)) < 20) return false;
          trim = std::stod(text.substr(27, 7));
          return trim > 5.2 && trim < 6.8;
        }
        return false;
      },
      60000);
  EXPECT_TRUE(settled) << trim << "\n" << s.Vt().Text();
  ASSERT_TRUE(s.Press("G", "Fuel-trim cells by RPM x100 and MAP kPa")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

TEST(LivePagesEndToEnd, TheLinkHoldsThroughBadChecksumsAndNoise) {
  if (!test::HaveEmulator()) GTEST_SKIP() << "the virtual ECM was not built";
  test::TempDir dir;
  PrepareDirectory(dir, 2, 0);
  test::Emulator ecm({"--ecm", "730", "--bad-checksum", "3", "--stray-bytes", "2/5"});
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("4", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "RPM   Minimum/Maximum", 10000)) << s.Vt().Text();
  // The summary counts the failed exchanges (status 3: checksum) and goes on.
  ASSERT_TRUE(s.WaitFor("Err=3")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Data @")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", " 8 = 170 : ")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

TEST(LivePagesEndToEnd, OfflineModeRunsEveryPageWithoutAnEcm) {
  test::TempDir dir;
  PrepareDirectory(dir, 1, 1);
  test::AppSession s(dir);
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "NOT CONNECTING, OFFLINE MODE!!")) << s.Vt().Text();
  EXPECT_FALSE(s.Shows("Keep pressing 1")) << "no link test offline";
  ASSERT_TRUE(s.WaitFor("Subpage 1/3, press 1 to switch")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("2", "press 2 to switch")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("3", "Fuel-trim cells by ECM cell")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("4", "RPM   Minimum/Maximum")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("5", "(trigger speed =")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

}  // namespace
}  // namespace gmecm
