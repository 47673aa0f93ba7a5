#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include "support/program_fixture.hpp"
#include "uikit/colours.hpp"

namespace gmecm::shell {
namespace {

using test::kProgramStart;
using test::ProgramFixture;

TEST(Splash, DrawsEveryLineInPlaceInWhiteOnCyan) {
  ProgramFixture b(kProgramStart);
  SetConstants(b.program);
  DrawSplashScreen(b.program);
  const std::vector<std::pair<int, std::string>> rows = {
      {2, "                          'Tarvel Software'"},
      {4, "         ▄██████████▄          ▄██████████▄          ▄████▄▄████▄"},
      {5, "        ██                    ██                    ██    ██    ██"},
      {8, "  GM -  ██████████            ██                    ██    ██    ██"},
      {11, "        ██                    ██                    ██          ██"},
      {12, "         ▀███████████▄   ▓▓    ▀███████████▄   ▓▓   ██          ██   ▓▓"},
      {14, "                      Automotive Diagnostic Software"},
      {16, "     GM ECM Communications Program for MAF & SD 8192-baud TPI cars 1986-92"},
      {18, "          Ver 8.52, updated ??/??/2002"},
      {23, "                     Hit any key, or wait 15 seconds."},
  };
  for (const auto& [row, text] : rows) {
    std::string expected = text;
    std::string got = test::RowUtf8(b.screen, row);
    // Compare without the trailing blanks of the row.
    got.erase(got.find_last_not_of(' ') + 1);
    EXPECT_EQ(got, expected) << "row " << row << "\n" << test::ScreenDump(b.screen);
  }
  for (int row : {1, 3, 13, 15, 17, 19, 20, 21, 22, 24, 25})
    EXPECT_EQ(b.screen.RowText(row), std::string(80, ' ')) << "row " << row;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(b.screen.ReadCell(row, col, 1), 15 + 16 * 3) << row << "," << col;
  EXPECT_EQ(b.screen.ReadCell(8, 9, 0), 219);
  EXPECT_EQ(b.screen.ReadCell(4, 10, 0), 220);
  EXPECT_EQ(b.screen.ReadCell(12, 10, 0), 223);
  EXPECT_EQ(b.screen.ReadCell(12, 26, 0), 178);
}

TEST(Splash, CountsDownFrom15AndEndsAtTheDeadlineWithoutSpinning) {
  ProgramFixture b(kProgramStart);
  b.StoreSettings(b.Defaults());
  b.StoreColours();
  StartUp(b.program);
  // 10:00:00.3 + 15 gives the deadline 36015; it has passed at 36015 and a tick.
  const float now = os::SecondsSinceMidnight(b.clock);
  EXPECT_GT(now, 36015.0f);
  EXPECT_LT(now, 36015.2f);
  EXPECT_EQ(b.screen.RowText(23).substr(41, 4), " 1  ");
  EXPECT_FALSE(b.screen.CursorVisible());
}

TEST(StartUp, AFirstStartMakesTheColourFileThenAsksForTheSettings) {
  ProgramFixture b(kProgramStart);
  b.Key("\r");  // closes "File not found !"
  b.Key(" ");   // ends the countdown
  b.Key(" ");   // closes "Default file is empty ..."
  b.Key("\x1b");
  b.Key(" ");  // closes "Defaults Updated!"
  StartUp(b.program);

  EXPECT_TRUE(test::Shows(b.Seen(0), "File not found !")) << test::ScreenDump(b.Seen(0));
  EXPECT_FALSE(test::Shows(b.Seen(0), "Tarvel Software"));
  EXPECT_TRUE(test::Shows(b.Seen(1), "Hit any key, or wait")) << test::ScreenDump(b.Seen(1));
  EXPECT_FALSE(test::Shows(b.Seen(1), "File not found !"));
  EXPECT_TRUE(test::Shows(b.Seen(2), "Default file is empty and must be filled first."))
      << test::ScreenDump(b.Seen(2));
  EXPECT_TRUE(test::Shows(b.Seen(3), " DEFAULT SETTINGS: Data-Log Filename"))
      << test::ScreenDump(b.Seen(3));
  EXPECT_TRUE(test::Shows(b.Seen(4), "Defaults Updated!"));

  EXPECT_EQ(test::ReadBytes(b.dir / "KLEUR.TAB"), uikit::EncodeColourFile(uikit::kDefaultColours));
  EXPECT_EQ(b.program.settings, b.Defaults());
  EXPECT_EQ(b.program.forms.StatusByteCount, 16) << "the ECM 165 form file was read";
  EXPECT_EQ(b.program.log.DiskBuffer.Size, 1);
}

TEST(StartUp, StoredSettingsGoStraightOnAfterTheSplash) {
  ProgramFixture b(kProgramStart);
  config::Settings s = b.Defaults();
  s.EcmType = 3;
  s.DiskBufferSize = 12;
  b.StoreSettings(s);
  b.StoreColours();
  b.Key(" ");
  StartUp(b.program);
  EXPECT_TRUE(b.script.Exhausted());
  EXPECT_EQ(b.input.seen.size(), 1u) << "no box waited for a key";
  EXPECT_EQ(b.program.forms.StatusByteCount, 19);
  EXPECT_EQ(b.program.log.DiskBuffer.Size, 12);
}

TEST(StartUp, AStoredEcmTypeThatRoundsToZeroCountsAsNoSettings) {
  ProgramFixture b(kProgramStart);
  config::Settings s = b.Defaults();
  s.EcmType = 0.4f;
  s.VehicleWeight = 2000;
  b.StoreSettings(s);
  b.StoreColours();
  b.Key(" ");     // ends the countdown
  b.Key(" ");     // closes "Default file is empty ..."
  b.Key("\x1b");  // saves the settings the editor starts from
  b.Key(" ");     // closes "Defaults Updated!"
  StartUp(b.program);

  EXPECT_TRUE(b.script.Exhausted());
  EXPECT_TRUE(test::Shows(b.Seen(1), "Default file is empty and must be filled first."))
      << test::ScreenDump(b.Seen(1));
  EXPECT_EQ(b.program.settings, b.Defaults()) << "the editor started from the defaults";
  EXPECT_EQ(b.program.forms.StatusByteCount, 16) << "the ECM 165 form file was read";
}

TEST(Splash, ShowsTheSecondsLeftOverTheMessage) {
  ProgramFixture b(kProgramStart);
  SetConstants(b.program);
  DrawSplashScreen(b.program);
  b.script.Key("x", 5'000);
  EXPECT_TRUE(SplashCountdown(b.program, 36015.0f));
  // 10:00:05.3: 36015 - 36005.3 + 1 = 10.7 shows as 10.
  EXPECT_EQ(test::RowUtf8(b.screen, 23).substr(21, 32), "Hit any key, or wait 10 seconds.");
  EXPECT_TRUE(b.script.Exhausted()) << "the key was consumed";
  b.script.Key("y", 4'000);
  SplashCountdown(b.program, 36015.0f);
  EXPECT_EQ(test::RowUtf8(b.screen, 23).substr(21, 32), "Hit any key, or wait 6  seconds.");
}

}  // namespace
}  // namespace gmecm::shell
