// The real binary on a pseudo-terminal saving under names a user types: the plot layout
// (K, S in the plotter's layout editor) and the memory dump. A data log under the name is
// kept, an earlier file of the same kind is replaced only after a Y, a name out of the
// folder is refused in words, and the program goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"

namespace gmecm {
namespace {

// A data log of some 35 KB, as a day's drive leaves it.
std::string DayLog() {
  std::string log =
      "Date :01-03-2027 Time :09:00:00, 730, small\r\nElapsed(s),Engine speed RPM,Knock\r\n";
  for (int i = 0; log.size() < 35'000; ++i)
    log += "   " + std::to_string(1000 + i) + ".2500,  800,  0\r\n";
  return log;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(SafeSavesEndToEnd, TheLayoutEditorKeepsALogAsksBeforeReplacingAndStaysInTheFolder) {
  test::TempDir dir;
  test::StoreSettledFiles(dir.path());
  WriteText(dir / "DEFAULT.PLT", " 2 \r\n 64 \r\n 85 \r\n");
  WriteText(dir / "race.plt", " 1 \r\n 66 \r\n");
  const std::string log = DayLog();
  WriteText(dir / "GM010399.csv", log);
  const std::string saved = " 2 \r\n 64 \r\n 85 \r\n";  // the layout the editor holds

  test::AppSession s(dir, {"--graphics", "text"});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("4", "RPM   Minimum/Maximum", 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("P", "Filename for Plot Layout")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "CSV Filename (default=Live Data, F=filelist)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "H=Help")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("K", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  const auto save_as = [&](const std::string& name, const std::string& then) {
    EXPECT_TRUE(s.Press("S", "Enter filename (must have extension of .plt !)")) << s.Vt().Text();
    EXPECT_TRUE(s.Press(name, name)) << s.Vt().Text();
    return s.Press("\r", then);
  };

  // A data log's name: the layout goes beside it as a .plt file, the log stays.
  ASSERT_TRUE(save_as("GM010399.csv", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitUntil(
      [&](const test::VtermScreen&) { return std::filesystem::exists(dir / "GM010399.csv.plt"); }));
  EXPECT_EQ(test::ReadText(dir / "GM010399.csv"), log);
  EXPECT_EQ(test::ReadText(dir / "GM010399.csv.plt"), saved);

  // An earlier layout: N keeps it, Y replaces it ("race" is "race.plt").
  ASSERT_TRUE(save_as("race.plt", "race.plt is there already. Replace it? (Y/N)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("n", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  EXPECT_EQ(test::ReadText(dir / "race.plt"), " 1 \r\n 66 \r\n");
  ASSERT_TRUE(save_as("race", "race.plt is there already. Replace it? (Y/N)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("y", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  ASSERT_TRUE(s.WaitUntil([&](const test::VtermScreen&) {
    return test::ReadText(dir / "race.plt") == saved;
  })) << test::ReadText(dir / "race.plt");

  // Out of the folder: refused in a box on the text screen, then the editor again.
  ASSERT_TRUE(save_as("../up.plt", "The layout is not saved.")) << s.Vt().Text();
  EXPECT_TRUE(s.Shows("the name leads out of the")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "Press (E)dit, (S)ave, (Q)uit")) << s.Vt().Text();
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "up.plt"));

  ASSERT_TRUE(s.Press("Q", "H=Help")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "RPM   Minimum/Maximum")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
  EXPECT_EQ(test::ReadText(dir / "GM010399.csv"), log);
}

TEST(SafeSavesEndToEnd, TheMemoryDumpKeepsALogAndReplacesAnEarlierDumpAfterAYes) {
  if (!test::HaveEmulator()) GTEST_SKIP() << "the virtual ECM was not built";
  test::TempDir dir;
  test::StoreSettledFiles(dir.path());
  {
    os::SystemClock clock;
    config::Settings settings;
    config::LoadDefaultSettings(settings, clock);
    settings.EcmType = 2;
    settings.EcmMode = 0;
    ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  }
  const std::string log = DayLog();
  WriteText(dir / "GM010399.csv", log);
  WriteText(dir / "dump.bin", "an earlier dump");
  test::Emulator ecm({"--ecm", "730"});
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  // The addresses of one window: its eight bytes, (A + A / 256) mod 256 in the emulator.
  // (the link test comes before the first dump only)
  bool link_made = false;
  const auto dump_to = [&](const std::string& name, const std::string& then) {
    if (!link_made) {
      EXPECT_TRUE(s.Press("7", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
      EXPECT_TRUE(s.Press("1", "Filename (default='dump.bin')", 10000)) << s.Vt().Text();
      link_made = true;
    } else {
      EXPECT_TRUE(s.Press("7", "Filename (default='dump.bin')")) << s.Vt().Text();
    }
    EXPECT_TRUE(s.Press(name + "\r", "Starting decimal memory location")) << s.Vt().Text();
    EXPECT_TRUE(s.Press("32768\r", "Ending decimal memory location")) << s.Vt().Text();
    return s.Press("32775\r", then);
  };

  ASSERT_TRUE(dump_to("GM010399.csv", "Nothing was dumped.")) << s.Vt().Text();
  EXPECT_TRUE(s.Shows("it is a data log, which")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "Make your choice ...")) << s.Vt().Text();
  EXPECT_EQ(test::ReadText(dir / "GM010399.csv"), log);

  ASSERT_TRUE(dump_to("", "Replace it? (Y/N)")) << s.Vt().Text();
  EXPECT_TRUE(s.Shows("dump.bin is there already.")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("n", "Make your choice ...")) << s.Vt().Text();
  EXPECT_EQ(test::ReadText(dir / "dump.bin"), "an earlier dump");

  ASSERT_TRUE(dump_to("", "Replace it? (Y/N)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("y", "Make your choice ...", 10000)) << s.Vt().Text();
  EXPECT_EQ(test::ReadText(dir / "dump.bin"), "\x80\x81\x82\x83\x84\x85\x86\x87");

  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
}  // namespace gmecm
