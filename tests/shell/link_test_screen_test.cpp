#include "shell/link_test_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cycle_rig.hpp"
#include "support/program_fixture.hpp"
#include "support/link_bench.hpp"

namespace gmecm::shell {
namespace {

// The program in ECM mode on the real clock, COM1 being `device`, no link made yet.
struct LinkTestBench {
  explicit LinkTestBench(const std::string& device, float mode = 0)
      : rig(Settings(mode), test::RigClock::kReal) {
    rig.Start();
    rig.link.ComDevices[0] = device;
  }
  static config::Settings Settings(float mode) {
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.EcmMode = mode;
    return s;
  }
  // A key once `text` shows, keeping the screen as it was then.
  void KeyWhenShown(const std::string& key, const std::string& text, platform::TextScreen* seen) {
    rig.real_input.Key(key, [this, text, seen] {
      if (test::Find(rig.screen, text).first == 0) return false;
      if (seen != nullptr) *seen = rig.screen;
      return true;
    });
  }
  std::string Trimmed(const platform::TextScreen& screen, int row) const {
    std::string text = screen.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  test::CycleRig rig;
};

TEST(LinkTestScreen, PressingOneLinksWithTheEcmAndTheScreenEnds) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730"});
  LinkTestBench b(ecm.path());
  platform::TextScreen waiting, last;
  b.KeyWhenShown("1", "Press ESC to return to main menu.", &waiting);
  b.rig.real_input.watch = [&] { last = b.rig.screen; };
  LinkTestScreen(b.rig.ctx, 1000);
  b.rig.real_input.watch = nullptr;

  EXPECT_EQ(b.rig.link.LinkVerified, 1);
  EXPECT_LT(b.rig.link.LinksToGo, 1);
  EXPECT_EQ(b.rig.kit.MessageText, "");
  EXPECT_EQ(b.Trimmed(waiting, kLinkTestDeviceRow), "COM1: " + ecm.path() + ", 8192 baud");
  for (const char* line : {"This program is intended for use with a Max-232 type circuit going",
                           "Keep pressing 1 until the program beeps, and then you"})
    EXPECT_NE(test::Find(waiting, line).first, 0) << line << "\n" << test::ScreenDump(waiting);
  // The last turn saw the link; closing the help window then gave back the screen as it
  // was before it opened.
  EXPECT_EQ(last.RowText(25).substr(39, 21), "LINKED OK            ") << test::ScreenDump(last);
  EXPECT_EQ(last.RowText(19).substr(0, 30), "Sending Request:F4-57-1-0-B4  ");
  EXPECT_EQ(last.RowText(24).substr(64, 6), "CkSum:");
  EXPECT_EQ(b.rig.Dump(), test::ScreenDump(platform::TextScreen()));
  ASSERT_EQ(b.rig.speaker.events.size(), 2u);
  EXPECT_EQ(b.rig.speaker.events[0].hz, 1200);
  EXPECT_EQ(b.rig.speaker.events[1].hz, 1400);

  // Later calls pass straight through, on a freshly opened port.
  b.rig.screen.ClearScreen();
  LinkTestScreen(b.rig.ctx, 1000);
  EXPECT_EQ(b.rig.link.LinkVerified, 1);
  EXPECT_TRUE(b.rig.link.port.IsOpen());
  EXPECT_EQ(b.rig.Dump(), test::ScreenDump(platform::TextScreen())) << "nothing drawn";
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
    LinkTestBench b(c.device);
    platform::TextScreen shown;
    // 1 tries to open the port again before any exchange; Esc leaves.
    b.KeyWhenShown("1", "Press ESC", &shown);
    b.rig.real_input.Key("\x1B");
    LinkTestScreen(b.rig.ctx, 1000);

    EXPECT_EQ(b.Trimmed(shown, 23), "COM1: " + words) << test::ScreenDump(shown);
    EXPECT_EQ(b.rig.link.LinkVerified, 0);
    EXPECT_EQ(b.rig.kit.MessageText, "STOP");
    EXPECT_EQ(b.rig.page.PageCommand, "");
    EXPECT_FALSE(b.rig.speaker.events.empty()) << "the refused 1 sounds the error notes";
    EXPECT_EQ(b.rig.Row(19), std::string(80, ' ')) << "no exchange was tried";
    EXPECT_EQ(test::Find(b.rig.screen, "Press ESC").first, 0) << "the help window is closed";
  }
}

TEST(LinkTestScreen, EscEndsABurstAgainstASilentEcm) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--silent", "--verbose"});
  LinkTestBench b(ecm.path());
  b.KeyWhenShown("1", "Press ESC", nullptr);
  b.KeyWhenShown("\x1B", "Receiving Echo/Response:", nullptr);
  LinkTestScreen(b.rig.ctx, 1000);
  EXPECT_EQ(b.rig.kit.MessageText, "STOP");
  EXPECT_EQ(b.rig.link.LinkVerified, 0);
  const std::string log = ecm.ErrorOutput();
  EXPECT_NE(log.find("request: F4 57 01 00 B4"), std::string::npos);
  EXPECT_EQ(log.find("request: F4 57 01 00 B4"), log.rfind("request: F4 57 01 00 B4"))
      << "one exchange, not a thousand";
}

TEST(LinkTestScreen, OfflineItReturnsAtOnce) {
  LinkTestBench b("/nonexistent/device", 1);
  LinkTestScreen(b.rig.ctx, 1000);
  EXPECT_FALSE(b.rig.link.port.IsOpen());
  EXPECT_EQ(b.rig.link.LinkVerified, 0);
  EXPECT_EQ(b.rig.Dump(), test::ScreenDump(platform::TextScreen()));
}

}  // namespace
}  // namespace gmecm::shell
