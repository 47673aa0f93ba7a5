#include "shell/link_test_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/emulator.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::shell {
namespace {

// The program in ECM mode on the real clock, COM1 being `device`, no link made yet.
struct LinkTestFixture : test::ProgramFixture {
  explicit LinkTestFixture(const std::string& device, float mode = 0)
      : ProgramFixture(test::FixtureClock::kReal) {
    Start(Settings(mode));
    program.link.ComDevices[0] = device;
  }
  static config::Settings Settings(float mode) {
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.EcmMode = mode;
    return s;
  }
  static std::string Trimmed(const platform::TextScreen& screen, int row) {
    std::string text = screen.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST(LinkTestScreen, PressingOneLinksWithTheEcmAndTheScreenEnds) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730"});
  LinkTestFixture b(ecm.path());
  platform::TextScreen waiting, last;
  b.KeyWhenShown("1", "Press ESC to return to main menu.", &waiting);
  b.on_poll = [&] { last = b.screen; };
  LinkTestScreen(b.Cycle(), 1000);
  b.on_poll = nullptr;

  EXPECT_EQ(b.program.link.LinkVerified, 1);
  EXPECT_LT(b.program.link.LinksToGo, 1);
  EXPECT_EQ(b.kit.MessageText, "");
  EXPECT_EQ(b.Trimmed(waiting, kLinkTestDeviceRow), "COM1: " + ecm.path() + ", 8192 baud");
  for (const char* line : {"This program is intended for use with a Max-232 type circuit going",
                           "Keep pressing 1 until the program beeps, and then you"})
    EXPECT_NE(test::Find(waiting, line).first, 0) << line << "\n" << test::ScreenDump(waiting);
  // The last turn saw the link; closing the help window then gave back the screen as it
  // was before it opened.
  EXPECT_EQ(last.RowText(25).substr(39, 21), "LINKED OK            ") << test::ScreenDump(last);
  EXPECT_EQ(last.RowText(19).substr(0, 30), "Sending Request:F4-57-1-0-B4  ");
  EXPECT_EQ(last.RowText(24).substr(64, 6), "CkSum:");
  EXPECT_EQ(b.Dump(), test::ScreenDump(platform::TextScreen()));
  ASSERT_EQ(b.speaker.events.size(), 2u);
  EXPECT_EQ(b.speaker.events[0].hz, 1200);
  EXPECT_EQ(b.speaker.events[1].hz, 1400);

  // Later calls pass straight through, on a freshly opened port.
  b.screen.ClearScreen();
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_EQ(b.program.link.LinkVerified, 1);
  EXPECT_TRUE(b.program.link.port.IsOpen());
  EXPECT_EQ(b.Dump(), test::ScreenDump(platform::TextScreen())) << "nothing drawn";
}

struct DeviceCase {
  const char* what;
  std::string device;
  std::string words;  // on the device row, after "COM1: "
};

TEST(LinkTestScreen, APortThatCannotBeOpenedIsSaidInWordsAndEscGivesUp) {
  const DeviceCase cases[] = {
      {"no device", "/dev/ttyUSB97",
       "there is no device /dev/ttyUSB97: is the adapter plugged in?"},
      {"not a serial port", "/dev/null", "/dev/null is not a serial port"},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& words = c.words;
    LinkTestFixture b(c.device);
    platform::TextScreen shown;
    // 1 tries to open the port again before any exchange; Esc leaves.
    b.KeyWhenShown("1", "Press ESC", &shown);
    b.input.RealTimeKey("\x1B");
    LinkTestScreen(b.Cycle(), 1000);

    EXPECT_EQ(b.Trimmed(shown, 23), "COM1: " + words) << test::ScreenDump(shown);
    EXPECT_EQ(b.program.link.LinkVerified, 0);
    EXPECT_EQ(b.kit.MessageText, "STOP");
    EXPECT_EQ(b.program.pages.PageCommand, "");
    EXPECT_FALSE(b.speaker.events.empty()) << "the refused 1 sounds the error notes";
    EXPECT_EQ(b.Row(19), std::string(80, ' ')) << "no exchange was tried";
    EXPECT_EQ(test::Find(b.screen, "Press ESC").first, 0) << "the help window is closed";
  }
}

TEST(LinkTestScreen, EscEndsABurstAgainstASilentEcm) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--silent", "--verbose"});
  LinkTestFixture b(ecm.path());
  b.KeyWhenShown("1", "Press ESC", nullptr);
  b.KeyWhenShown("\x1B", "Receiving Echo/Response:", nullptr);
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_EQ(b.kit.MessageText, "STOP");
  EXPECT_EQ(b.program.link.LinkVerified, 0);
  const std::string log = ecm.ErrorOutput();
  EXPECT_NE(log.find("request: F4 57 01 00 B4"), std::string::npos);
  EXPECT_EQ(log.find("request: F4 57 01 00 B4"), log.rfind("request: F4 57 01 00 B4"))
      << "one exchange, not a thousand";
}

TEST(LinkTestScreen, OfflineItReturnsAtOnce) {
  LinkTestFixture b("/nonexistent/device", 1);
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_FALSE(b.program.link.port.IsOpen());
  EXPECT_EQ(b.program.link.LinkVerified, 0);
  EXPECT_EQ(b.Dump(), test::ScreenDump(platform::TextScreen()));
}

}  // namespace
}  // namespace gmecm::shell
