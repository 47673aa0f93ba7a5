#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include "support/headless.hpp"

namespace gmecm::shell {
namespace {

struct SilentSpeaker final : platform::Speaker {
  void Beep() override {}
  void Tone(double, double) override {}
  void Rest(double) override {}
};

struct Bench {
  platform::ManualClock clock{{2026, 12, 21, 10, 0, 0, 300'000}};
  test::ScriptedInput input{clock};
  platform::Keyboard keyboard{input};
  platform::TextScreen screen;
  SilentSpeaker speaker;
  Program program{screen, keyboard, clock, speaker, "."};
};

TEST(Splash, DrawsEveryLineInPlaceInWhiteOnCyan) {
  Bench b;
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
  Bench b;
  StartUp(b.program);
  // 10:00:00.3 + 15 gives the deadline 36015; it has passed at 36015 and a tick.
  const float now = platform::SecondsSinceMidnight(b.clock);
  EXPECT_GT(now, 36015.0f);
  EXPECT_LT(now, 36015.2f);
  EXPECT_EQ(b.screen.RowText(23).substr(41, 4), " 1  ");
  EXPECT_FALSE(b.screen.CursorVisible());
}

TEST(Splash, ShowsTheSecondsLeftOverTheMessage) {
  Bench b;
  SetConstants(b.program);
  DrawSplashScreen(b.program);
  b.input.Key("x", 5'000);
  EXPECT_TRUE(SplashCountdown(b.program, 36015.0f));
  // 10:00:05.3: 36015 - 36005.3 + 1 = 10.7 shows as 10.
  EXPECT_EQ(test::RowUtf8(b.screen, 23).substr(21, 32), "Hit any key, or wait 10 seconds.");
  EXPECT_TRUE(b.input.Exhausted()) << "the key was consumed";
  b.input.Key("y", 4'000);
  SplashCountdown(b.program, 36015.0f);
  EXPECT_EQ(test::RowUtf8(b.screen, 23).substr(21, 32), "Hit any key, or wait 6  seconds.");
}

}  // namespace
}  // namespace gmecm::shell
