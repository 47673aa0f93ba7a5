// The real binary on a pseudo-terminal, from an empty directory: the first start through
// the settings to every menu and out, then a second start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "support/app_session.hpp"
#include "support/pty.hpp"
#include "support/settings_rows.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"

namespace gmecm {
namespace {

using test::PtyOptions;
using test::PtyProcess;
using test::VtermScreen;
using Session = test::AppSession;

// The bytes an xterm-style terminal sends for these keys; in the second sequence the parameter 2
// stands for Shift.
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kShiftF1 = "\x1b[1;2P";

std::string Trimmed(std::string s) {
  // For a string of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
  // everything is erased and an empty row compares as "".
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// "GM" + today's month and day + "01.csv".
std::string TodaysFirstLogName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[40];
  // tm_mon counts from 0, hence the + 1: 5 March gives GM030501.csv. The zero padding keeps the
  // name at 12 characters on every day.
  std::snprintf(name, sizeof name, "GM%02d%02d01.csv", local.tm_mon + 1, local.tm_mday);
  return name;
}

// DEFAULT.DAT as the defaults give it: 17 records of 128 bytes, the last one cut after its
// value, each value little-endian at its record's start.
std::vector<std::uint8_t> DefaultSettingsFile(const std::string& name) {
  // 16 whole records and the 4 bytes of the 17th: 16 * 128 + 4 = 2052. Whatever is not set below
  // is expected to be zero, the padding and the unlisted records included.
  std::vector<std::uint8_t> file(2052, 0);
  // Record 1 holds text, not a number: a 16-bit length, whose high byte stays 0 for so short a
  // name, then the characters from byte 2 on.
  file[0] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) file[2 + i] = static_cast<std::uint8_t>(name[i]);
  const std::vector<std::pair<int, std::vector<std::uint8_t>>> records = {
      {3, {0x00, 0x00, 0x80, 0x3F}},  {4, {0x00, 0x00, 0x00, 0x46}},
      {5, {0x00, 0x00, 0x80, 0x3E}},  {6, {0x00, 0x00, 0x80, 0x3F}},
      {7, {0x00, 0x00, 0xA0, 0x40}},  {8, {0x00, 0x00, 0x80, 0x3F}},
      {12, {0x71, 0x3D, 0x0A, 0x3F}}, {13, {0x00, 0x00, 0x90, 0x40}},
      {14, {0x00, 0x00, 0x80, 0x3F}}, {15, {0x00, 0xC0, 0x5A, 0x45}},
      {17, {0x00, 0x00, 0x80, 0x3F}},
  };
  // Records count from 1, so record 3 starts at byte 2 * 128 = 256 and record 17 at 2048, where
  // its four bytes just fit.
  for (const auto& [record, bytes] : records)
    for (std::size_t i = 0; i < 4; ++i)
      file[static_cast<std::size_t>(record - 1) * 128 + i] = bytes[i];
  return file;
}

// KLEUR.TAB with the built-in scheme: 15 records of 128 bytes, a 16-bit colour in each.
std::vector<std::uint8_t> DefaultColourFile() {
  const int colours[15] = {3, 1, 7, 4, 2, 4, 1, 0, 8, 15, 15, 14, 0, 11, 14};
  std::vector<std::uint8_t> file(15 * 128, 0);
  // The colours are all below 16, so the low byte holds the value and the high byte stays 0; the
  // third colour, 7, lands at byte 256.
  for (std::size_t i = 0; i < 15; ++i) file[i * 128] = static_cast<std::uint8_t>(colours[i]);
  return file;
}

// The two sessions share one directory and must run in this order: the second relies on the
// settings and colour files the first one leaves. Each has its own block, so the first is gone
// before the second starts. Steps that lead to another screen are asserted, because after a miss
// the later keys would go to the wrong screen.
TEST(FirstStartEndToEnd, FromAnEmptyDirectoryThroughTheSettingsToEveryMenuAndOut) {
  test::TempDir dir;
  const std::string name = TodaysFirstLogName();
  {
    Session s(dir);
    ASSERT_TRUE(s.WaitFor("File not found !")) << s.Vt().Text();
    EXPECT_FALSE(s.Shows("Tarvel Software")) << "the colour file is looked for first";
    ASSERT_TRUE(s.Press("\r", "Hit any key, or wait")) << s.Vt().Text();
    EXPECT_FALSE(s.Shows("File not found !"));
    ASSERT_TRUE(s.Press(" ", "Default file is empty and must be filled first.")) << s.Vt().Text();
    ASSERT_TRUE(s.Press(" ", "Com port number               : 1")) << s.Vt().Text();

    const std::vector<std::pair<int, std::string>> rows =
        test::DefaultSettingsRows(" DEFAULT SETTINGS: Data-Log Filename             : " + name);
    for (const auto& [row, text] : rows) {
      const std::string shown = Trimmed(s.Vt().Row(row));
      // Row 5 is compared whole, title included; the others lose their first 19 columns, the width
      // of " DEFAULT SETTINGS: ". The min keeps substr from throwing on a row shorter than that,
      // which then compares as "".
      EXPECT_EQ(row == 5 ? shown : shown.substr(std::min<std::size_t>(19, shown.size())), text);
    }
    ASSERT_TRUE(s.WaitFor("ESC=Save settings")) << s.Vt().Text();
    EXPECT_NE(s.Vt().Row(24).find("ESC=Save settings"), std::string::npos) << s.Vt().Text();

    ASSERT_TRUE(s.Press("\x1b", "Defaults Updated!")) << s.Vt().Text();
    ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
    for (const char* item :
         {"1 = Raw acquired byte values", "8 = Change default settings", "9 = Exit program"})
      EXPECT_TRUE(s.Shows(item)) << item << "\n" << s.Vt().Text();
    // Compared whole, so a wrong file length fails as well as a wrong byte. This comes before the
    // colour editor is opened, while both files can hold only the defaults.
    EXPECT_EQ(test::ReadBytes(dir / "DEFAULT.DAT"), DefaultSettingsFile(name));
    EXPECT_EQ(test::ReadBytes(dir / "KLEUR.TAB"), DefaultColourFile());

    ASSERT_TRUE(s.Press(kF1, "the screens by using the keys 1 to 7")) << s.Vt().Text();
    ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
    EXPECT_FALSE(s.Shows("the screens by using the keys 1 to 7"));

    ASSERT_TRUE(s.Press("8", "1  =  Change default settings.")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("1", "Com port number")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("\x1b", "Defaults Updated!")) << s.Vt().Text();
    // Saving leads back to where the settings were opened from: here the settings menu, on the
    // first start above the main menu.
    ASSERT_TRUE(s.Press(" ", "2  =  Change colors.")) << "back in the settings menu\n"
                                                      << s.Vt().Text();
    ASSERT_TRUE(s.Press("2", "A  =  Common background 3")) << s.Vt().Text();
    EXPECT_TRUE(s.WaitFor("LETTER-COLOR")) << s.Vt().Text();
    // F1 opened the help in the main menu, but in the colour editor it is the key that leaves.
    ASSERT_TRUE(s.Press(kF1, "Make your choice ...")) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("9 = Exit program")) << "the colour editor leads back to the main menu";

    ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("https://github.com/gmecm/gmecm"));
    // Typed without waiting for a text, since the program ends on this key and no further screen
    // follows.
    s.Type(" ");
    s.ExpectEndsWellAndGivesTheTerminalBack();
  }
  {
    // Settings and colours are there now: from the splash straight to the menu. LPT1 is a
    // file, so that Shift+F1 prints the menu into it.
    const std::string print = (dir / "print.txt").string();
    Session s(dir, {"--lpt1", "file:" + print});
    ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
    ASSERT_TRUE(s.Press(kShiftF1, "Make your choice ...")) << s.Vt().Text();
    // ESC in the main menu ends the program just as 9 did in the first session.
    ASSERT_TRUE(s.Press("\x1b", "Thanks for using the program.")) << s.Vt().Text();
    s.Type(" ");
    s.ExpectEndsWellAndGivesTheTerminalBack();
    // The whole output is searched, not the last screen, so a message that was drawn over in the
    // meantime would still be found.
    const std::string output = s.Process().Output();
    EXPECT_EQ(output.find("File not found"), std::string::npos);
    EXPECT_EQ(output.find("Default file is empty"), std::string::npos);
    const std::vector<std::uint8_t> printed = test::ReadBytes(print);
    EXPECT_NE(std::string(printed.begin(), printed.end()).find("9 = Exit program"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace gmecm
