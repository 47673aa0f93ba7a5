// The real binary on a pseudo-terminal, read back through a terminal emulator.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/app_session.hpp"
#include "support/pty.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"

namespace gmecm {
namespace {

using test::PtyOptions;
using test::PtyProcess;
using test::VtermScreen;

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(SplashEndToEnd, ShowsTheSplashCharacterForCharacterAndColourForColour) {
  const std::vector<std::pair<int, std::string>> rows = {
      {1, ""},
      {2, "                          'Tarvel Software'"},
      {3, ""},
      {4, "         ▄██████████▄          ▄██████████▄          ▄████▄▄████▄"},
      {5, "        ██                    ██                    ██    ██    ██"},
      {6, "        ██                    ██                    ██    ██    ██"},
      {7, "        ██                    ██                    ██    ██    ██"},
      {8, "  GM -  ██████████            ██                    ██    ██    ██"},
      {9, "        ██                    ██                    ██    ██    ██"},
      {10, "        ██                    ██                    ██    ██    ██"},
      {11, "        ██                    ██                    ██          ██"},
      {12, "         ▀███████████▄   ▓▓    ▀███████████▄   ▓▓   ██          ██   ▓▓"},
      {13, ""},
      {14, "                      Automotive Diagnostic Software"},
      {15, ""},
      {16, "     GM ECM Communications Program for MAF & SD 8192-baud TPI cars 1986-92"},
      {17, ""},
      {18, "          Ver 8.52, updated ??/??/2002"},
      {19, ""},
      {20, ""},
      {21, ""},
      {22, ""},
      {24, ""},
      {25, ""},
  };
  // 16-colour, 8-colour (bold for bright) and tmux-style terminals.
  for (const char* term : {"xterm-256color", "xterm", "screen-256color"}) {
    SCOPED_TRACE(term);
    test::TempDir dir;
    test::StoreSettledFiles(dir.path());
    PtyOptions options;
    options.env = {std::string("TERM=") + term, "LANG=C.UTF-8", "LC_ALL=", "LINES=", "COLUMNS="};
    options.working_directory = dir.path().string();
    PtyProcess program({GMECM_BINARY, "--sound", "off"}, options);
    VtermScreen vt;
    ASSERT_TRUE(test::WaitForRowText(program, vt, 18, "Ver 8.52")) << vt.Text();
    // The whole screen has arrived once every cell shows white on cyan.
    ASSERT_TRUE(test::WaitForScreen(program, vt, [](const VtermScreen& v) {
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
          if (v.Cell(r, c).PcAttribute() != 15 + 16 * 3) return false;
      return v.Row(23).find("seconds.") != std::string::npos;
    })) << vt.Text();
    for (const auto& [row, text] : rows) EXPECT_EQ(Trimmed(vt.Row(row)), text) << "row " << row;
    const std::string countdown = Trimmed(vt.Row(23));
    // The first number shown is 15, or 16 when the start fell on a whole second (the
    // clock ticks 18.2 times a second); it may have moved on by one meanwhile.
    const std::string prefix = "                     Hit any key, or wait ";
    ASSERT_EQ(countdown.substr(0, prefix.size()), prefix);
    const std::string seconds = countdown.substr(prefix.size());
    EXPECT_TRUE(seconds == "16 seconds." || seconds == "15 seconds." || seconds == "14 seconds.")
        << countdown;
    EXPECT_FALSE(vt.CursorVisible());

    // A key leads on: with settings stored, to the main menu.
    program.Write(" ");
    EXPECT_TRUE(test::WaitForText(program, vt, "Make your choice ...")) << vt.Text();
    program.Write("9 ");
    const auto status = program.WaitExit();
    ASSERT_TRUE(status.has_value()) << "9 and a key leave through the exit screen";
    EXPECT_EQ(test::StatusText(*status), "exit 0");
  }
}

}  // namespace
}  // namespace gmecm
