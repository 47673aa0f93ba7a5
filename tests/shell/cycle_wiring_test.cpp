/*
 * Runs the link test and the memory dump through their Program-level entry points, each ended by a
 * scripted key, and checks the screen and the state they leave.
 */
#include "shell/cycle_wiring.hpp"

#include <gtest/gtest.h>

#include "support/program_fixture.hpp"

namespace gmecm::shell {
namespace {

TEST(LinkTestScreenInTheProgram, SaysWhatIsWrongWithTheProgramsPortAndEscReturnsStop) {
  test::ProgramFixture b(test::kProgramStart);
  config::Settings s = b.Defaults();
  // 0 is the mode that needs a link; with 1 the link test returns at once and reports no port.
  s.EcmMode = 0;
  b.StoreSettings(s);
  b.Ready();
  b.program.link.ComDevices[0] = "/dev/ttyUSB97";
  b.Key("\x1B");
  RunLinkTestScreen(b.program);
  // 66 is the length of the expected text, which keeps the blanks behind it on row 23 out of the
  // comparison.
  EXPECT_EQ(test::TextAt(b.LastSeen(), 23, 1, 66),
            "COM1: there is no device /dev/ttyUSB97: is the adapter plugged in?");
  EXPECT_TRUE(test::Shows(b.LastSeen(), "Press ESC to return to main menu."));
  EXPECT_EQ(b.program.kit.MessageText, "STOP");
  EXPECT_EQ(b.program.pages.PageCommand, "");
  EXPECT_EQ(b.program.link.LinkVerified, 0);
}

TEST(LinkTestScreenInTheProgram, OfflineTheDumpSaysItNeedsTheEcm) {
  test::ProgramFixture b(test::kProgramStart);
  b.Ready();
  b.Key("x");
  RunMemoryDumpPage(b.program);
  EXPECT_TRUE(test::Shows(b.LastSeen(), "Dumping data from ECM is only possible"));
}

}  // namespace
}  // namespace gmecm::shell
